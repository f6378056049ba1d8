// Runs the draw program headless, as a user would, and looks at what the
// capture kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "draw_pattern.h"
#include "host/frame_colors.h"
#include "png_read.h"
#include "scratch.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The program with the given settings (a prefix of NAME=value words for
// env) in the scratch directory, its capture going to capture/.
Outcome run_draw(const ScratchDir& dir, const std::string& settings) {
  const std::string command = without_settings() + settings +
                              " TAVIMOR_CAPTURE_DIR=" + (dir / "capture") + " " + DRAW_PROGRAM +
                              " >" + (dir / "out") + " 2>" + (dir / "err");
  Outcome run;
  run.status = run_shell(command);
  run.out = read_file(dir / "out");
  run.err = read_file(dir / "err");
  return run;
}

std::set<std::string> captured(const ScratchDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void expect_drawn_picture(const std::string& png) {
  const RgbImage image = read_png(png);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int i = draw_pattern::pixel(x, y);
      const uint8_t* rgb = image.at(x, y);
      // 6-bit levels to 8 bits as v << 2 | v >> 4.
      const uint8_t r = draw_pattern::red(i), g = draw_pattern::green(i), b = draw_pattern::blue(i);
      if (rgb[0] != (r << 2 | r >> 4) || rgb[1] != (g << 2 | g >> 4) ||
          rgb[2] != (b << 2 | b >> 4)) {
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from the drawing in " << png;
}

TEST(DrawProgramTest, HeadlessCaptureShowsExactlyThePixelsDrawn) {
  ScratchDir dir;
  // Frames end their displayed lines about 12.7 ms after power-on and every
  // 14.27 ms after that: frames 0 to 6 are shown before the key at 100 ms.
  const Outcome run = run_draw(dir, "TAVIMOR_PRESENTER=headless TAVIMOR_KEY_AT=0.1");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "drawn\nexit handler ran\n");
  EXPECT_EQ(run.err, "");
  const std::set<std::string> expected = {
      "frame_000000.png", "frame_000001.png", "frame_000002.png", "frame_000003.png",
      "frame_000004.png", "frame_000005.png", "frame_000006.png"};
  EXPECT_EQ(captured(dir), expected);  // and no WAV: no card played
  // Frame 0's first rows were scanned while the palette went in, before
  // the picture was drawn; from frame 1 on it is all there.
  expect_drawn_picture(dir / "capture/frame_000001.png");
  expect_drawn_picture(dir / "capture/frame_000006.png");
}

TEST(DrawProgramTest, TheSameRunTwiceGivesIdenticalBytes) {
  ScratchDir first;
  ScratchDir second;
  const std::string settings = "TAVIMOR_PRESENTER=headless TAVIMOR_KEY_AT=0.05";
  ASSERT_EQ(run_draw(first, settings).status, 3);
  ASSERT_EQ(run_draw(second, settings).status, 3);
  const std::set<std::string> names = captured(first);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(captured(second), names);
  for (const std::string& name : names) {
    EXPECT_EQ(read_file(first / ("capture/" + name)), read_file(second / ("capture/" + name)))
        << name;
  }
}

TEST(DrawProgramTest, TimeLimitEndsTheRunCleanlyAndEveryNthFrameIsKept) {
  ScratchDir dir;
  const Outcome run =
      run_draw(dir, "TAVIMOR_PRESENTER=headless TAVIMOR_TIME_LIMIT=0.1 TAVIMOR_CAPTURE_EVERY=3");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "drawn\nexit handler ran\n");
  const std::set<std::string> expected = {"frame_000000.png", "frame_000003.png",
                                          "frame_000006.png"};
  EXPECT_EQ(captured(dir), expected);
}

TEST(DrawProgramTest, WithNoDisplayServerTheWindowSaysSoAndGoesOnHeadless) {
  ScratchDir dir;
  const Outcome run = run_draw(dir,
                               "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                               "TAVIMOR_PRESENTER=window TAVIMOR_KEY_AT=0.03");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "drawn\nexit handler ran\n");
  EXPECT_EQ(run.err,
            "tavimor: no display server (neither DISPLAY nor WAYLAND_DISPLAY names a running "
            "display server); running headless\n");
  expect_drawn_picture(dir / "capture/frame_000001.png");
}

TEST(DrawProgramTest, AnUnusableSettingStopsBeforeTheProgramStarts) {
  ScratchDir dir;
  const Outcome run = run_draw(dir, "TAVIMOR_PRESENTER=headless TAVIMOR_KEY_AT=soon");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tavimor: TAVIMOR_KEY_AT=\"soon\": expected seconds of virtual time, such as 90 or "
            "2.5\nTry 'tavimor --help' for more information.\n");
}

}  // namespace
