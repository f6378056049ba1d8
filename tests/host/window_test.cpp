#include "host/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "draw_pattern.h"
#include "host/frame_colors.h"
#include "png_read.h"
#include "scratch.h"

namespace host {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << r.w << "x" << r.h << " at " << r.x << "," << r.y;
}
}  // namespace host

namespace {

TEST(WindowTest, PictureIsTheLargestWholeScaleAt4To3Centred) {
  const struct {
    int w, h;
    host::Rect rect;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},        // the default: scale 3
      {1920, 1080, {320, 60, 1280, 960}},  // scale 4, bars at the sides
      {1000, 1000, {20, 140, 960, 720}},  {320, 240, {0, 0, 320, 240}},
      {639, 479, {159, 119, 320, 240}},  // not yet 2: stays at 1
      {200, 300, {0, 75, 200, 150}},     // under 320x240: the largest 4:3
      {400, 150, {100, 0, 200, 150}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::picture_rect(c.w, c.h), c.rect) << c.w << "x" << c.h;
  }
}

TEST(WindowTest, KeysGiveTheirAsciiCodeOrZeroAndModifiersNothing) {
  EXPECT_EQ(host::bios_key(SDLK_SPACE), ' ');
  EXPECT_EQ(host::bios_key(SDLK_a), 'a');
  EXPECT_EQ(host::bios_key(SDLK_RETURN), '\r');
  EXPECT_EQ(host::bios_key(SDLK_LEFT), 0);
  EXPECT_EQ(host::bios_key(SDLK_F1), 0);
  EXPECT_EQ(host::bios_key(SDLK_LSHIFT), std::nullopt);
  EXPECT_EQ(host::bios_key(SDLK_RCTRL), std::nullopt);
}

// SDL's offscreen driver: a real window presenter with no display at all.
std::unique_ptr<host::WindowPresenter> offscreen_window() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto window = host::WindowPresenter::open({.scale = 1}, error);
  EXPECT_TRUE(window) << error;
  return window;
}

void push_key(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

TEST(WindowTest, KeysReachTheKeyboardWhenTheNextFrameIsShown) {
  const auto window = offscreen_window();
  ASSERT_TRUE(window);
  pc::Machine machine(*window);
  window->attach(machine);
  push_key(SDLK_x);
  push_key(SDLK_LSHIFT);
  push_key(SDLK_UP);
  EXPECT_FALSE(machine.keyboard().key_waiting());
  window->frame(pc::Frame{});
  EXPECT_EQ(machine.keyboard().take(), 'x');
  EXPECT_EQ(machine.keyboard().take(), 0);  // the arrow: a key with no ASCII code
  EXPECT_FALSE(machine.keyboard().key_waiting());
}

void say_goodbye() {
  std::fputs("exit handler ran\n", stderr);
}

// Escape and closing the window end the program at its next step: its exit
// handlers run and the process ends with status 0.
TEST(WindowDeathTest, EscapeOrClosingTheWindowEndsTheProgramThroughItsExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto end_with = [](const SDL_Event& event) {
    const auto window = offscreen_window();
    pc::Machine machine(*window);
    window->attach(machine);
    machine.at_exit(say_goodbye);
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
    window->frame(pc::Frame{});
    machine.bus_cycle();
    std::fputs("still running\n", stderr);
  };
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EXIT(end_with(escape), testing::ExitedWithCode(0), "^exit handler ran\n$");
  EXPECT_EXIT(end_with(quit), testing::ExitedWithCode(0), "^exit handler ran\n$");
}

// The draw program in a real window on a virtual X server: a screenshot of
// the whole screen, which the 960x720 window fills, shows the drawing at
// scale 3 (each pixel 3 wide and 3.6 tall).
TEST(WindowTest, ShowsTheFrameOnAnXServer) {
  if (run_shell("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0) {
    GTEST_SKIP() << "xvfb-run or ImageMagick's import is not installed: no X server to show on";
  }
  ScratchDir dir;
  const std::string shot = dir / "shot.png";
  // Real time in a window: the program runs 4 s, the screenshot is taken
  // after 2. In a sanitizer build, the X11 and D-Bus libraries under SDL keep
  // allocations to the end of the process (see without_leak_checks.cpp).
  const std::string inside =
      std::string("env -u SDL_VIDEODRIVER TAVIMOR_PRESENTER=window TAVIMOR_TIME_LIMIT=4 ") +
      "ASAN_OPTIONS=detect_leaks=0 " + "TAVIMOR_STATS=1 SDL_AUDIODRIVER=dummy " + DRAW_PROGRAM +
      " & " + "sleep 2; import -window root PNG24:" + shot + "; wait $!";
  const std::string command = std::string(kWithoutSettings) +
                              "xvfb-run -a -s '-screen 0 960x720x24' sh -c '" + inside + "' >" +
                              (dir / "out") + " 2>" + (dir / "err");
  ASSERT_EQ(run_shell(command), 0) << read_file(dir / "err");
  const std::string err = read_file(dir / "err");
  EXPECT_NE(err.find("tavimor: status 0,"), std::string::npos) << err;
  EXPECT_EQ(err.find("no display server"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir / "out"), "drawn\nexit handler ran\n");

  const RgbImage image = read_png(shot);
  ASSERT_EQ(image.width, 960) << "no screenshot";
  ASSERT_EQ(image.height, 720);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The middle of the pixel's 3 x 3.6 patch.
      const uint8_t* rgb = image.at(3 * x + 1, (720 * y + 360) / 200);
      const int i = draw_pattern::pixel(x, y);
      if (rgb[0] != host::dac_to_8bit(draw_pattern::red(i)) ||
          rgb[1] != host::dac_to_8bit(draw_pattern::green(i)) ||
          rgb[2] != host::dac_to_8bit(draw_pattern::blue(i))) {
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of the screenshot that differ from the drawing";
}

}  // namespace
