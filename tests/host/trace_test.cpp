#include "host/trace.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "scratch.h"

namespace {

std::vector<uint8_t> bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// What xxhsum says of each file, in the order given.
std::vector<std::string> xxhsum(const ScratchDir& dir, const std::vector<std::string>& names) {
  // Lines "XXH3 (name) = hash".
  std::string command = "cd '" + dir.path().string() + "' && xxhsum -H3 --tag";
  for (const std::string& name : names) command += " " + name;
  EXPECT_EQ(run_shell(command + " >sums 2>errors"), 0) << "xxhsum (package xxhash) is needed";
  std::vector<std::string> sums;
  std::ifstream in(dir / "sums");
  for (std::string line; std::getline(in, line);) sums.push_back(line.substr(line.rfind(' ') + 1));
  return sums;
}

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

// Each of the hash's ways with an input, at both ends of its sizes: none,
// 1 to 3, 4 to 8, 9 to 16, 17 to 128 (by pairs of 16 bytes), 129 to 240, and
// the long form in stripes of 64 and blocks of 1024 bytes, ending short of
// a stripe, on one, and on a block; a palette and a frame's pixels.
TEST(TraceTest, HashIsTheOneTheReferenceToolComputes) {
  ScratchDir dir;
  const std::vector<size_t> sizes = {0,   1,   2,   3,   4,    5,    8,    9,    16,   17,   32,
                                     33,  64,  65,  96,  97,   128,  129,  143,  144,  239,  240,
                                     241, 255, 256, 768, 1023, 1024, 1025, 2048, 2049, 64000};
  std::vector<std::string> names;
  std::vector<std::string> ours;
  for (const size_t size : sizes) {
    const std::vector<uint8_t> data = bytes(size, static_cast<uint32_t>(size));
    names.push_back("b" + std::to_string(size));
    write(dir / names.back(), data.data(), data.size());
    ours.push_back(hex(host::xxh3(data.data(), data.size())));
  }
  EXPECT_EQ(ours, xxhsum(dir, names));
}

// A frame's line hashes its picture, its palette, and the card's bytes
// since the frame before as one run, however the card handed them over;
// the bytes after the last frame get a line of their own.
TEST(TraceTest, FrameLineHashesPictureDacAndTheSoundSinceTheFrameBefore) {
  ScratchDir dir;
  std::string error;
  auto trace =
      host::TracePresenter::open(std::make_unique<host::HeadlessPresenter>(), dir / "trace", error);
  ASSERT_TRUE(trace) << error;
  pc::Machine machine(*trace);
  trace->attach(machine);

  const std::vector<uint8_t> sound = bytes(3000, 7);
  const std::vector<uint8_t> tail = bytes(5, 8);
  trace->audio(pc::AudioBlock{0, 22050, 8, 1, std::span(sound).first(1234)});
  trace->audio(pc::AudioBlock{0, 22050, 8, 1, std::span(sound).subspan(1234)});
  pc::Frame frame;
  const std::vector<uint8_t> pixels = bytes(frame.pixels.size(), 1);
  const std::vector<uint8_t> dac = bytes(frame.dac.size(), 2);
  std::copy(pixels.begin(), pixels.end(), frame.pixels.begin());
  std::copy(dac.begin(), dac.end(), frame.dac.begin());
  trace->frame(frame);
  trace->frame(frame);
  trace->audio(pc::AudioBlock{0, 22050, 8, 1, tail});
  ASSERT_EQ(trace->finish(0), 0);

  write(dir / "pixels", pixels.data(), pixels.size());
  write(dir / "dac", dac.data(), dac.size());
  write(dir / "sound", sound.data(), sound.size());
  write(dir / "none", nullptr, 0);
  write(dir / "tail", tail.data(), tail.size());
  const std::vector<std::string> sum = xxhsum(dir, {"pixels", "dac", "sound", "none", "tail"});
  ASSERT_EQ(sum.size(), 5u);
  std::ostringstream read;
  read << std::ifstream(dir / "trace").rdbuf();
  const std::string lines = "F 0 0 0 0 1023 " + sum[0] + " " + sum[1] + " 3000 " + sum[2] +
                            "\nF 0 0 0 0 1023 " + sum[0] + " " + sum[1] + " 0 " + sum[3] +
                            "\nA 5 " + sum[4] + "\nS 0\n";
  EXPECT_EQ(read.str(), lines);
}

}  // namespace
