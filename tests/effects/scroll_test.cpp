#include "effects/scroll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/pscrollw.h"
#include "effects/scroll_layers.h"
#include "effects/scroll_reference.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "pcx_files.h"
#include "program_fixture.h"
#include "services/pc_services.h"

namespace {

constexpr uint32_t kPageA = 3680;
constexpr uint32_t kPageB = 16000;
constexpr uint32_t kLayer1 = 28320;
constexpr uint32_t kLayer2 = 40640;
constexpr uint32_t kLayer3 = 52960;

TEST(GenerateMaskTest, FlagsWhereThePlanesChange) {
  // Groups with opaque bits 15, 15, 3, 0, 3, 12, then 12 again and a clear
  // group: a flag compares with the last group that had any opaque pixel.
  const std::vector<uint8_t> pixels = {9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0,
                                       7, 7, 0, 0, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0, 0, 0};
  auto* picture = static_cast<uint8_t*>(std::malloc(pixels.size()));
  std::copy(pixels.begin(), pixels.end(), picture);
  uint8_t* masked = Generate_Mask(picture, 8, 4);
  ASSERT_NE(masked, nullptr);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), masked));
  const std::vector<uint8_t> mask(masked + 32, masked + 40);
  EXPECT_EQ(mask, (std::vector<uint8_t>{15, 15, 131, 0, 3, 140, 12, 0}));
  std::free(masked);
}

TEST(LoadScrollPcxTest, MasksTheLoadedPictureOrGivesNull) {
  pc::Machine m;
  ScratchDir dir;
  const pcx_test::Bytes pixels = {0, 0, 0, 0, 5, 0, 0, 5, 1, 2, 3, 4, 0, 0, 0, 0};
  pcx_test::Write_File((dir / "layer.pcx"), pcx_test::Pcx_File(pcx_test::Header(0, 0, 7, 1, 8),
                                                               pcx_test::Encode(pixels)));
  int32_t xSize = 0, ySize = 0;
  uint8_t* masked = Load_Scroll_PCX((dir / "layer.pcx").c_str(), &xSize, &ySize);
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(xSize, 8);
  EXPECT_EQ(ySize, 2);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), masked));
  EXPECT_EQ(std::vector<uint8_t>(masked + 16, masked + 20),
            (std::vector<uint8_t>{0, 0x89, 0x8F, 0}));
  std::free(masked);

  xSize = ySize = -1;
  EXPECT_EQ(Load_Scroll_PCX((dir / "missing.pcx").c_str(), &xSize, &ySize), nullptr);
  EXPECT_EQ(xSize, -1);
}

// The scroller's display memory after its set-up, with the movers driven one
// frame at a time as its loop does.
class MoversTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    Setup_Screen_ModeX();
    Write_Screen(154, layers_.pic1, kLayer1);
    Write_Screen(154, layers_.pic2, kLayer2);
    Write_Screen(154, layers_.pic3, kLayer3);
    std::copy(pic1_mask_, pic1_mask_ + 16000, layer1_mask_.begin());
  }

  void Compose(uint32_t page, int32_t y, uint32_t shift) {
    MoveTopLayer(layer1_mask_.data(), screen_mask_.data(), y, page, kLayer1);
    MoveOneLayer(layers_.pic2 + 64000, screen_mask_.data(), page, kLayer2);
    MoveOneLayer(pic3_mask_shifted(shift), screen_mask_.data(), page, kLayer3 + shift);
  }
  const uint8_t* pic3_mask_shifted(uint32_t shift) const { return layers_.pic3 + 64000 + shift; }

  std::vector<uint8_t> Page(uint32_t page) {
    std::vector<uint8_t> pixels(320 * 154);
    for (uint32_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = m_.vga().memory()[4 * (page + i / 4) + i % 4];
    }
    return pixels;
  }

  pc::Machine m_;
  scroll_layers::Set layers_;
  const uint8_t* pic1_mask_ = layers_.pic1 + 128000;
  std::vector<uint8_t> layer1_mask_ = std::vector<uint8_t>(16000);
  std::vector<uint8_t> screen_mask_ = std::vector<uint8_t>(16000);
};

TEST_F(MoversTest, ComposedPagesMatchAPainterDrawingThePictures) {
  const std::vector<uint8_t> fill(320 * 154, scroll_layers::kPageFill);
  scroll_reference::Page totals;
  int32_t y = 0;
  // Up to the top and some way down, the back layer through its wrap.
  for (uint32_t frame = 1; frame <= 130; ++frame) {
    if (frame <= 120) {
      Scroll_Layer_Up(&y, layers_.pic1, pic1_mask_, kLayer1, layer1_mask_.data());
    } else {
      Scroll_Layer_Down(&y, layers_.pic1, pic1_mask_, kLayer1, layer1_mask_.data());
    }
    const uint32_t shift = (frame - 1) % 80;
    const uint32_t page = frame % 2 ? kPageB : kPageA;
    Write_Screen(154, fill.data(), static_cast<uint16_t>(page));
    Compose(page, y, shift);
    const scroll_reference::Page expected =
        scroll_reference::Compose(layers_.front, pic1_mask_, layers_.middle, layers_.back,
                                  static_cast<uint32_t>(y), shift, scroll_layers::kPageFill);
    const std::vector<uint8_t> got = Page(page);
    for (uint32_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], expected.pixels[i]) << "frame " << frame << " y " << y << " shift " << shift
                                            << " row " << i / 320 << " x " << i % 320;
    }
    // The coverage is the front layer's mask, then what the others added.
    for (uint32_t k = 0; k < 80 * 154; ++k) {
      ASSERT_EQ(screen_mask_[k] & 0x0F, (pic1_mask_[80 * y + k] | layers_.pic2[64000 + k] |
                                         layers_.pic3[64000 + shift + k]) &
                                            0x0F)
          << "frame " << frame << " offset " << k;
    }
    totals.early_pixels += expected.early_pixels;
    totals.kept_pixels += expected.kept_pixels;
    totals.past_end_pixels += expected.past_end_pixels;
  }
  EXPECT_EQ(y, 110);
  // The layers were made so that every case of the painter's rule happened.
  EXPECT_GT(totals.early_pixels, 0u);
  EXPECT_GT(totals.kept_pixels, 0u);
  EXPECT_GT(totals.past_end_pixels, 0u);
}

TEST_F(MoversTest, ClearGroupsAreNeverWritten) {
  // Every layer clear in the same group: the page keeps what it held there.
  for (uint8_t* mask : {layer1_mask_.data() + 80 * 5, layers_.pic2 + 64000, layers_.pic3 + 64000})
    mask[7] = 0;
  m_.vga().memory()[4 * (kPageB + 7)] = 0x5C;
  Compose(kPageB, 5, 0);
  EXPECT_EQ(screen_mask_[7], 0);
  EXPECT_EQ(m_.vga().memory()[4 * (kPageB + 7)], 0x5C);
}

TEST_F(MoversTest, RingHoldsTheRowsAboveAndBelowThePosition) {
  int32_t y = 0;
  for (int i = 0; i < 3; ++i)
    Scroll_Layer_Up(&y, layers_.pic1, pic1_mask_, kLayer1, layer1_mask_.data());
  Scroll_Layer_Down(&y, layers_.pic1, pic1_mask_, kLayer1, layer1_mask_.data());
  ASSERT_EQ(y, 2);
  // Ring rows 0 and 1 hold picture rows 154 and 155; row 2 is row 2 again.
  for (const auto& [ring_row, pic_row] :
       {std::pair{0u, 154u}, {1u, 155u}, {2u, 2u}, {153u, 153u}}) {
    for (uint32_t x = 0; x < 320; ++x) {
      ASSERT_EQ(m_.vga().memory()[4 * (kLayer1 + 80 * ring_row + x / 4) + x % 4],
                layers_.front[320 * pic_row + x])
          << ring_row;
    }
    EXPECT_TRUE(std::equal(&layer1_mask_[80 * ring_row], &layer1_mask_[80 * ring_row + 80],
                           pic1_mask_ + 80 * pic_row))
        << ring_row;
  }
  // Below 0 the position stays 0 and nothing is written.
  y = 0;
  const std::vector<uint8_t> before(m_.vga().memory().begin(), m_.vga().memory().end());
  Scroll_Layer_Down(&y, layers_.pic1, pic1_mask_, kLayer1, layer1_mask_.data());
  EXPECT_EQ(y, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), m_.vga().memory().begin()));
}

// The movers against their group-by-group form, on masks of every kind:
// long runs under one map mask (block moves), runs broken by groups of
// other planes and by flags (groups one at a time), and clear groups. Both
// must leave the same display memory, coverage, map mask and latches, and
// take the same time (the same port writes).
TEST(MoversByGroupTest, SameMemoryCoverageAndTime) {
  struct Result {
    std::vector<uint8_t> memory;
    std::vector<uint8_t> screen_mask;
    pc::Time time;
    uint8_t map_mask;
  };
  std::vector<uint8_t> front(16000), middle(16000), back(16000 + 80);
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  for (std::vector<uint8_t>* mask : {&front, &middle, &back}) {
    uint8_t planes = 15;
    for (size_t k = 0; k < mask->size(); ++k) {
      const uint32_t r = next();
      // Mostly a run of the same planes; now and then other planes or none.
      if (r % 97 == 0) planes = static_cast<uint8_t>(r / 97 % 16);
      uint8_t m = r % 5 == 0 ? 0 : planes;
      if (mask == &front && m != 0 && r % 311 == 0) m |= 0x80;
      (*mask)[k] = m;
    }
  }
  const auto run = [&](bool by_group, int32_t y, uint32_t shift) {
    pc::Machine m;
    Setup_Screen_ModeX();
    for (uint32_t i = 0; i < pc::Vga::kMemorySize; ++i)
      m.vga().memory()[i] = static_cast<uint8_t>(i * 13 + (i >> 10));
    std::vector<uint8_t> screen_mask(16000);
    const pc::Time start = m.now();
    if (by_group) {
      MoveTopLayer_By_Group(front.data(), screen_mask.data(), y, kPageB, kLayer1);
      MoveOneLayer_By_Group(middle.data(), screen_mask.data(), kPageB, kLayer2);
      MoveOneLayer_By_Group(back.data() + shift, screen_mask.data(), kPageB, kLayer3 + shift);
    } else {
      MoveTopLayer(front.data(), screen_mask.data(), y, kPageB, kLayer1);
      MoveOneLayer(middle.data(), screen_mask.data(), kPageB, kLayer2);
      MoveOneLayer(back.data() + shift, screen_mask.data(), kPageB, kLayer3 + shift);
    }
    // The latches show in one more copy, to a cell no mover writes.
    m.vga().window_write(100, 0);
    return Result{{m.vga().memory().begin(), m.vga().memory().end()},
                  screen_mask,
                  m.now() - start,
                  m.vga().sequencer(pc::Vga::kSeqMapMask)};
  };
  for (const auto& [y, shift] : {std::pair{0, 0u}, {1, 7u}, {77, 79u}, {153, 40u}}) {
    const Result fast = run(false, y, shift);
    const Result plain = run(true, y, shift);
    EXPECT_TRUE(fast.memory == plain.memory) << "y " << y;
    EXPECT_EQ(fast.screen_mask, plain.screen_mask) << "y " << y;
    EXPECT_EQ(fast.time, plain.time) << "y " << y;
    EXPECT_EQ(fast.map_mask, plain.map_mask) << "y " << y;
  }
}

}  // namespace
