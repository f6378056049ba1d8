#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "effects/scroll.h"
#include "effects/scroll_layers.h"
#include "effects/scroll_reference.h"
#include "pc/machine.h"
#include "program_fixture.h"
#include "services/pc_services.h"
#include "services/timer.h"

namespace {

constexpr uint16_t kPageA = 3680;
constexpr uint16_t kPageB = 16000;
constexpr size_t kIterations = 250;

struct Recorder : pc::Host {
  std::vector<pc::Frame> frames;
  std::vector<uint16_t> starts;  // the start address each frame was scanned from
  void frame(const pc::Frame& f) override {
    frames.push_back(f);
    starts.push_back(pc::Machine::current().vga().latched_start());
  }
};

// What one pass of the frame loop left in the page it had just shown, read
// when the tick it waits for comes.
struct Pass {
  uint16_t start;
  int32_t y;
  int32_t shift;
  std::vector<uint8_t> page;  // kept for the first two passes
};

uint8_t Page_Pixel(uint16_t start, uint32_t x, uint32_t r) {
  return pc::Machine::current().vga().memory()[4 * (start + 80 * r + x / 4) + x % 4];
}

class ScrollSectionTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    passes_.clear();
    DOS_Set_Vector(0x08, {Get_CS(), Tick});
    outp(0x43, 0x36);
    outp(0x40, 17000 & 0xFF);
    outp(0x40, 17000 >> 8);
    Scroll_Section(layers_.pic1, layers_.pic2, layers_.pic3, palette_.data());
  }

  // Stands in for the sync timer: a tick per frame that also reads back each
  // composed page. The front layer's row marker gives the position; the back
  // layer's group colour, where nothing covers it in row 0, gives the shift.
  static void Tick() {
    const uint16_t start = pc::Machine::current().vga().start_address();
    if (start == kPageA || start == kPageB) {
      Pass pass{start,
                Page_Pixel(start, 4 * scroll_layers::kMarkerGroup, 0) - 1,
                (Page_Pixel(start, 4 * scroll_layers::kBackProbeGroup, 0) - 128 + 80 -
                 static_cast<int32_t>(scroll_layers::kBackProbeGroup)) %
                    80,
                {}};
      if (passes_.size() < 2) {
        for (uint32_t i = 0; i < 320 * 154; ++i)
          pass.page.push_back(Page_Pixel(start, i % 320, i / 320));
      }
      passes_.push_back(pass);
      if (passes_.size() == kIterations) pc::Machine::current().keyboard().press('x');
    }
    RetraceCount = RetraceCount + 1;
    outp(0x20, 0x20);
  }
  static inline std::vector<Pass> passes_;

  Recorder host_;
  pc::Machine m_{host_};
  scroll_layers::Set layers_;
  std::vector<uint8_t> palette_ = scroll_layers::Palette();
};

TEST_F(ScrollSectionTest, PositionsRiseTurnAndWrapOnePassAtATime) {
  ASSERT_EQ(passes_.size(), kIterations);
  for (size_t i = 1; i <= kIterations; ++i) {
    const Pass& pass = passes_[i - 1];
    const int32_t n = static_cast<int32_t>(i);
    // 1, 2, .. 120, 119, .. 0, 1, ..: each turning point once.
    const int32_t y = n <= 120 ? n : n <= 240 ? 240 - n : n - 240;
    EXPECT_EQ(pass.y, y) << "pass " << i;
    EXPECT_EQ(pass.shift, (n - 1) % 80) << "pass " << i;
    EXPECT_EQ(pass.start, i % 2 ? kPageB : kPageA) << "pass " << i;
  }
}

TEST_F(ScrollSectionTest, FirstPassComposesPageBAtPositionOne) {
  ASSERT_GE(passes_.size(), 2u);
  const uint8_t* mask = layers_.pic1 + 128000;
  for (size_t i = 0; i < 2; ++i) {
    // The pages start cleared, so a pixel no layer covers shows 0.
    const scroll_reference::Page expected =
        scroll_reference::Compose(layers_.front, mask, layers_.middle, layers_.back,
                                  static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i), 0);
    EXPECT_EQ(passes_[i].page, expected.pixels) << "pass " << i + 1;
  }
  // Its last row is the picture's row 154 wherever the front layer is opaque.
  const std::vector<uint8_t>& first = passes_[0].page;
  for (uint32_t x = 0; x < 320; ++x) {
    if (layers_.front[320 * 154 + x] != 0) {
      ASSERT_EQ(first[320 * 153 + x], layers_.front[320 * 154 + x]) << x;
    }
  }
  // It is the first composed picture the display shows, from the next frame.
  const auto shown = std::find_if(host_.starts.begin(), host_.starts.end(),
                                  [](uint16_t start) { return start != 0; });
  ASSERT_NE(shown, host_.starts.end());
  EXPECT_EQ(*shown, kPageB);
  const pc::Frame& frame = host_.frames[static_cast<size_t>(shown - host_.starts.begin())];
  EXPECT_TRUE(std::equal(first.begin(), first.end(), frame.pixels.begin()));
}

TEST_F(ScrollSectionTest, StripStaysAndTheKeyEndsInTextMode) {
  size_t graphics_frames = 0;
  for (const pc::Frame& f : host_.frames) {
    if (f.text) continue;
    ++graphics_frames;
    ASSERT_TRUE(std::equal(f.pixels.begin() + 320 * 154, f.pixels.end(),
                           layers_.middle.begin() + 320 * 154))
        << "frame " << f.number;
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(f.dac[i], palette_[i] >> 2) << "frame " << f.number;
  }
  EXPECT_GE(graphics_frames, kIterations - 10);
  pc::Frame now;
  m_.vga().compose(now);
  EXPECT_TRUE(now.text);
  EXPECT_TRUE(m_.keyboard().key_waiting());  // the key is left for whoever comes next
}

TEST(ScrollSectionWithoutPicturesTest, EndsInTextModeAtOnce) {
  pc::Machine m;
  BIOS_Set_Video_Mode(0x13);
  std::vector<uint8_t> palette = scroll_layers::Palette();
  Scroll_Section(nullptr, nullptr, nullptr, palette.data());
  pc::Frame now;
  m.vga().compose(now);
  EXPECT_TRUE(now.text);
}

}  // namespace
