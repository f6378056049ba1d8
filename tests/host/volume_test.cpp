/*
 * Runs host::at_volume on 8-bit and 16-bit blocks at several percentages, comparing the scaled
 * bytes with a table and checking that start, rate and the source bytes stay unchanged.
 */
#include "host/volume.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VolumeTest, SamplesScaleAboutTheirSilenceAndTheCardsBlockStaysAsItWas) {
  // Silence is 0x80 here, so at 50 percent 0xFF, 127 above it, plays as 0x80 + 63, the half
  // dropped.
  const std::vector<uint8_t> unsigned8 = {0x80, 0xFF, 0x00, 0x90};
  // Signed, low byte first, silence at 0: 0x7FFF halves to 0x3FFF.
  const std::vector<uint8_t> signed16 = {0xFF, 0x7F, 0x00, 0x80, 0x64, 0x00, 0x9C, 0xFF};
  const struct {
    const std::vector<uint8_t>* card;
    uint8_t bits;
    int percent;
    std::vector<uint8_t> played;
  } cases[] = {
      {&unsigned8, 8, 100, {0x80, 0xFF, 0x00, 0x90}},
      {&unsigned8, 8, 50, {0x80, 0x80 + 63, 0x80 - 64, 0x88}},
      {&unsigned8, 8, 0, {0x80, 0x80, 0x80, 0x80}},
      // 32767, -32768, 100, -100
      {&signed16, 16, 50, {0xFF, 0x3F, 0x00, 0xC0, 0x32, 0x00, 0xCE, 0xFF}},
      {&signed16, 16, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Cases share the card vectors by pointer, so a write through one block would also spoil later
    // cases.
    const std::vector<uint8_t> before = *c.card;
    pc::AudioBlock block;
    block.start = 1234;
    block.rate = 22222;
    block.bits = c.bits;
    block.data = *c.card;
    std::vector<uint8_t> out;
    const pc::AudioBlock scaled = host::at_volume(block, c.percent, out);
    EXPECT_EQ(std::vector<uint8_t>(scaled.data.begin(), scaled.data.end()), c.played)
        << int{c.bits} << " bits at " << c.percent;
    EXPECT_EQ(scaled.start, block.start);
    EXPECT_EQ(scaled.rate, block.rate);
    EXPECT_EQ(*c.card, before);
  }
}

}  // namespace
