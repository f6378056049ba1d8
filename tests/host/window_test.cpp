#include "host/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "draw_pattern.h"
#include "host/frame_colors.h"
#include "host/picture.h"
#include "host/png_file.h"
#include "pc/machine.h"
#include "pc/vga.h"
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

// A present that takes as long as the lead lands on its sound; one that
// takes `took` lands took - lead after it. The lead covers most presents
// and, where it can, the slowest of late and an instant one both within
// a frame; it leans no earlier than that needs.
TEST(WindowTest, PresentsLeadTheirSoundSoThatTheSlowestOfLateStaysWithinAFrame) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  // 1/70 s, less the margin.
  const std::chrono::nanoseconds frame =
      std::chrono::nanoseconds(1'000'000'000 * pc::Vga::kDotsPerFrame / pc::Vga::kDotHz) -
      host::kSyncMargin;
  const struct {
    milliseconds most, slowest;
  } cases[] = {
      {milliseconds(2), milliseconds(3)},    // a quiet machine
      {milliseconds(2), milliseconds(15)},   // one slow present: within a frame as it is
      {milliseconds(2), milliseconds(26)},   // a busy display server
      {milliseconds(5), milliseconds(27)},   // as slow as a frame's lead can cover
      {milliseconds(2), milliseconds(80)},   // beyond what any lead covers
      {milliseconds(16), milliseconds(20)},  // presents slower than a frame
  };
  for (const auto& c : cases) {
    const auto lead = host::present_lead(c.most, c.slowest);
    EXPECT_GE(lead, c.most) << c.most.count() << ", " << c.slowest.count();
    if (c.slowest - c.most <= frame) {
      EXPECT_EQ(lead, c.most) << c.slowest.count() << " ms is within a frame as it is";
    } else if (c.slowest <= 2 * frame) {
      EXPECT_LE(c.slowest - lead, frame) << c.slowest.count() << " ms lands late";
      EXPECT_LE(lead, frame) << "an instant present lands early";
      EXPECT_GT(c.slowest - lead, frame - microseconds(10)) << "leans earlier than needed";
    } else {
      EXPECT_EQ(lead, std::max<std::chrono::nanoseconds>(c.most, frame))
          << c.slowest.count() << " ms: as early as an instant present allows";
    }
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

void push_key(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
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
  // The window's thread reads them in its own time.
  std::vector<uint8_t> typed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (typed.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    window->frame(pc::Frame{});
    while (machine.keyboard().key_waiting()) typed.push_back(machine.keyboard().take());
  }
  // The arrow: a key with no ASCII code.
  EXPECT_EQ(typed, (std::vector<uint8_t>{'x', 0}));
  window->frame(pc::Frame{});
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      window->frame(pc::Frame{});
      machine.bus_cycle();
    }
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
  const std::string command = without_settings() + "xvfb-run -a -s '-screen 0 960x720x24' sh -c '" +
                              inside + "' >" + (dir / "out") + " 2>" + (dir / "err");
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

// DISPLAY unset, set but empty, or naming a server that is not running:
// the same one line each time, and the run goes on headless (its summary
// has no window's part).
TEST(WindowTest, NoRunningDisplayServerRunsHeadlessWithTheSameLine) {
  int unused = 300;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  std::string lines[3];
  const std::string displays[3] = {"-u DISPLAY", "DISPLAY=", "DISPLAY=:" + std::to_string(unused)};
  for (int i = 0; i < 3; ++i) {
    ScratchDir dir;
    const std::string command =
        without_settings() + "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY " + displays[i] +
        " TAVIMOR_TIME_LIMIT=1 TAVIMOR_STATS=1 ASAN_OPTIONS=detect_leaks=0 " + DRAW_PROGRAM + " >" +
        (dir / "out") + " 2>" + (dir / "err");
    ASSERT_EQ(run_shell(command), 0) << displays[i] << "\n" << read_file(dir / "err");
    const std::string err = read_file(dir / "err");
    const auto line = line_after(err, "tavimor: no display server");
    ASSERT_TRUE(line) << displays[i] << "\n" << err;
    lines[i] = *line;
    const auto stats = line_after(err, "tavimor: status 0, ");
    ASSERT_TRUE(stats) << err;
    EXPECT_EQ(stats->find("presented"), std::string::npos) << displays[i] << ": " << *stats;
  }
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2], lines[0]);
}

TEST(WindowTest, TheViewerKeepsItsOwnKeys) {
  using host::ViewerKey;
  const struct {
    SDL_Keycode key;
    Uint16 modifiers;
    ViewerKey own;
  } cases[] = {
      {SDLK_F11, KMOD_NONE, ViewerKey::kFullScreen},
      {SDLK_RETURN, KMOD_LALT, ViewerKey::kFullScreen},
      {SDLK_KP_ENTER, KMOD_RALT, ViewerKey::kFullScreen},
      {SDLK_RETURN, KMOD_NONE, ViewerKey::kNone},  // Enter alone is the program's
      {SDLK_RETURN, KMOD_LCTRL, ViewerKey::kNone},
      {SDLK_PAUSE, KMOD_NONE, ViewerKey::kPause},
      {SDLK_F9, KMOD_NONE, ViewerKey::kPause},
      {SDLK_F12, KMOD_LSHIFT, ViewerKey::kScreenshot},
      {SDLK_F10, KMOD_NONE, ViewerKey::kMute},
      {SDLK_SPACE, KMOD_LALT, ViewerKey::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::viewer_key(c.key, c.modifiers), c.own) << SDL_GetKeyName(c.key);
  }
}

// The draw program's picture as a frame.
pc::Frame drawn_frame(uint64_t number) {
  pc::Frame frame;
  frame.number = number;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) frame.pixels[y * 320 + x] = draw_pattern::pixel(x, y);
  }
  for (int i = 0; i < 256; ++i) {
    frame.dac[3 * i] = draw_pattern::red(i);
    frame.dac[3 * i + 1] = draw_pattern::green(i);
    frame.dac[3 * i + 2] = draw_pattern::blue(i);
  }
  return frame;
}

// F12 twice, in a directory that already holds the first name: the file
// there is kept, the shots take the next names, each the frame on screen
// as the capture writes it, and with a scale also at 4:3.
TEST(WindowTest, F12WritesTheFrameShownUnderANameNeverUsed) {
  ScratchDir dir;
  const InDirectory in_dir(dir.path());
  std::ofstream(dir / "tavimor_000007.png") << "keep";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  const auto window = host::WindowPresenter::open({.scale = 1, .screenshot_scale = 2}, error);
  ASSERT_TRUE(window) << error;
  pc::Machine machine(*window);
  window->attach(machine);
  const pc::Frame frame = drawn_frame(7);
  // The keys once it is on screen; then frames until both shots are written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (window->presented() == 0 && std::chrono::steady_clock::now() < deadline) {
    window->frame(frame);
  }
  push_key(SDLK_F12);
  push_key(SDLK_F12);
  // The window reads its events in order: once the key after them reaches
  // the keyboard, both shots are written.
  push_key(SDLK_z);
  while (!machine.keyboard().key_waiting() && std::chrono::steady_clock::now() < deadline) {
    window->frame(frame);
  }
  EXPECT_EQ(machine.keyboard().take(), 'z');
  EXPECT_FALSE(machine.keyboard().key_waiting());

  ASSERT_TRUE(host::write_png(dir / "captured.png", frame));
  const RgbImage captured = read_png(dir / "captured.png");
  EXPECT_EQ(read_file(dir / "tavimor_000007.png"), "keep");
  for (const char* name : {"tavimor_000007-2", "tavimor_000007-3"}) {
    EXPECT_EQ(read_file(dir / (std::string(name) + ".png")), read_file(dir / "captured.png"))
        << name;
    // Each pixel 2 wide and 2.4 tall, rows picked by the centre of each line.
    const RgbImage wide = read_png(dir / (std::string(name) + "_640x480.png"));
    ASSERT_EQ(wide.width, 640) << name;
    ASSERT_EQ(wide.height, 480) << name;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint8_t* want = captured.at(x / 2, (2 * y + 1) * 200 / 960);
        wrong += !std::equal(want, want + 3, wide.at(x, y));
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            6);
}

// A test body that needs a real X server: run as it is when this process
// is the one started under xvfb-run, else started again there on its own,
// with SDL's x11 driver. True when the body is to run here.
constexpr const char* kOnXvfb = "TAVIMOR_TEST_ON_XVFB";
bool on_x_server() {
  if (std::getenv(kOnXvfb)) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
  }
  if (run_shell("command -v xvfb-run >/dev/null") != 0) {
    ADD_FAILURE() << "xvfb-run is not installed";
    return false;
  }
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  ScratchDir dir;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = without_settings() + kOnXvfb +
                              "=1 xvfb-run -a -s '-screen 0 1280x1024x24' " + self +
                              " --gtest_filter=" + test->test_suite_name() + "." + test->name() +
                              " >" + (dir / "log") + " 2>&1";
  EXPECT_EQ(run_shell(command), 0) << read_file(dir / "log");
  return false;
}

std::unique_ptr<host::WindowPresenter> x11_window(const host::WindowOptions& options) {
  std::string error;
  auto window = host::WindowPresenter::open(options, error);
  EXPECT_TRUE(window) << error;
  return window;
}

// The X server answers in its own time: frames until the window is as
// asked, ten seconds at most.
template <typename Done>
bool shown_until(host::WindowPresenter& window, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    window.frame(drawn_frame(0));
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool full_screen(const host::WindowPresenter& window) {
  return SDL_GetWindowFlags(window.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// On a 1280x1024 screen: F11 and Alt+Enter go to full screen and back, the
// picture letterboxed at 4:3 in the middle; resizing the window refits it;
// TAVIMOR_FULLSCREEN's start is full screen. None of the keys is typed.
TEST(WindowXTest, FullScreenAndResizeRefitThePicture) {
  if (!on_x_server()) return;
  const auto window = x11_window({.scale = 1});
  ASSERT_TRUE(window);
  pc::Machine machine(*window);
  window->attach(machine);
  const host::Rect small{0, 0, 320, 240};
  const host::Rect full{0, 32, 1280, 960};  // scale 4, bars above and below
  ASSERT_TRUE(shown_until(*window, [&] { return window->picture() == small; }));
  for (const auto& [key, modifiers] : {std::pair{SDLK_F11, KMOD_NONE}, {SDLK_RETURN, KMOD_LALT}}) {
    push_key(key, modifiers);
    EXPECT_TRUE(shown_until(*window, [&] { return window->picture() == full; }))
        << SDL_GetKeyName(key);
    EXPECT_TRUE(full_screen(*window));
    push_key(key, modifiers);
    EXPECT_TRUE(shown_until(*window, [&] { return window->picture() == small; }))
        << SDL_GetKeyName(key) << ": " << testing::PrintToString(window->picture());
    EXPECT_FALSE(full_screen(*window));
  }
  ASSERT_EQ(run_shell("xdotool search --name '^tavimor$' windowsize 700 500"), 0);
  EXPECT_TRUE(shown_until(*window, [&] {
    return window->picture() == host::Rect{30, 10, 640, 480};
  }));
  EXPECT_FALSE(machine.keyboard().key_waiting());
}

TEST(WindowXTest, TheFullScreenSettingStartsFullScreen) {
  if (!on_x_server()) return;
  const auto window = x11_window({.scale = 1, .fullscreen = true});
  ASSERT_TRUE(window);
  pc::Machine machine(*window);
  window->attach(machine);
  EXPECT_TRUE(full_screen(*window));
  EXPECT_TRUE(shown_until(*window, [&] {
    return window->picture() == host::Rect{0, 32, 1280, 960};
  }));
}

// A screenshot of the whole X screen.
RgbImage screen_shot() {
  ScratchDir dir;
  const std::string shot = dir / "screen.png";
  EXPECT_EQ(run_shell("import -window root PNG24:" + shot), 0);
  return read_png(shot);
}

// The drawing's pixels that differ in a shot of the screen where the
// picture fills `picture`.
int pixels_unlike_the_drawing(const RgbImage& shot, const host::Rect& picture) {
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int sx = picture.x + (2 * x + 1) * picture.w / 640;
      const int sy = picture.y + (2 * y + 1) * picture.h / 400;
      const uint8_t* rgb = shot.at(sx, sy);
      const int i = draw_pattern::pixel(x, y);
      wrong += rgb[0] != host::dac_to_8bit(draw_pattern::red(i)) ||
               rgb[1] != host::dac_to_8bit(draw_pattern::green(i)) ||
               rgb[2] != host::dac_to_8bit(draw_pattern::blue(i));
    }
  }
  return wrong;
}

// With no window manager to honour it, full screen is the window's own
// doing: the X window covers the screen and the picture fills it at 4:3,
// none of it cut off.
TEST(WindowXTest, FullScreenOnABareServerShowsTheWholePicture) {
  if (!on_x_server()) return;
  const auto window = x11_window({.scale = 3});
  ASSERT_TRUE(window);
  pc::Machine machine(*window);
  window->attach(machine);
  const host::Rect full{0, 32, 1280, 960};
  ASSERT_TRUE(shown_until(*window, [&] {
    return window->picture() == host::Rect{0, 0, 960, 720};
  }));
  push_key(SDLK_F11);
  ASSERT_TRUE(shown_until(*window, [&] { return window->picture() == full; }));
  // The server draws in its own time: shots until the picture is there.
  int wrong = -1;
  for (int i = 0; i < 50 && wrong != 0; ++i) {
    shown_until(*window, [] { return true; });
    wrong = pixels_unlike_the_drawing(screen_shot(), full);
  }
  EXPECT_EQ(wrong, 0) << "pixels of the full-screen picture unlike the drawing";
}

// The pointer shows while it moves over the window and hides two seconds
// after it stopped, and always in full screen.
TEST(WindowXTest, ThePointerHidesInFullScreenAndAtRest) {
  if (!on_x_server()) return;
  const auto window = x11_window({.scale = 1});
  ASSERT_TRUE(window);
  pc::Machine machine(*window);
  window->attach(machine);
  const auto shown = [] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; };
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(window->window(), &x, &y);
  const auto move = [&](int dx) {
    return run_shell("xdotool mousemove " + std::to_string(x + 100 + dx) + " " +
                     std::to_string(y + 100)) == 0;
  };
  ASSERT_TRUE(move(0));
  EXPECT_TRUE(shown_until(*window, shown));
  const auto rested = std::chrono::steady_clock::now();
  EXPECT_TRUE(shown_until(*window, [&] { return !shown(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - rested, std::chrono::milliseconds(1900));
  ASSERT_TRUE(move(5));
  EXPECT_TRUE(shown_until(*window, shown)) << "moved, the pointer shows again";
  push_key(SDLK_F11);
  EXPECT_TRUE(shown_until(*window, [&] { return full_screen(*window) && !shown(); }));
}

// Pause, then F9 from another thread once the pause has held a while: a
// frame call holds all that time (the machine inside it stands still), the
// audio device takes nothing of its queue meanwhile, the window goes on
// redrawing, and a key typed while paused waits for the program.
TEST(WindowXTest, PauseHoldsTheFrameAndTheSoundUntilResumed) {
  if (!on_x_server()) return;
  const auto window = x11_window({.scale = 1});
  ASSERT_TRUE(window);
  const host::AudioQueue* queue = window->audio_queue();
  ASSERT_TRUE(queue) << "no dummy audio device";
  pc::Machine machine(*window);
  window->attach(machine);
  // Half a second of a 22222 Hz card, which the device starts on.
  const std::vector<uint8_t> samples(11111, 0x90);
  window->audio(pc::AudioBlock{0, 22222, 8, 1, samples});

  push_key(SDLK_PAUSE);
  pc::Time played_paused = -1;
  pc::Time played_later = -1;
  // Frames, as the machine would give them, until the pause is over; one
  // of them holds all that time.
  std::atomic<bool> resumed = false;
  std::thread resume([&] {
    while (!window->paused()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    played_paused = queue->played();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    played_later = queue->played();
    push_key(SDLK_a);
    push_key(SDLK_F9);
    while (window->paused()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    resumed = true;
  });
  const pc::Time before = machine.now();
  std::chrono::steady_clock::duration held{};
  while (!resumed) {
    const auto start = std::chrono::steady_clock::now();
    window->frame(drawn_frame(0));
    held = std::max(held, std::chrono::steady_clock::now() - start);
  }
  resume.join();
  window->frame(drawn_frame(0));
  EXPECT_GE(held, std::chrono::milliseconds(300));
  EXPECT_EQ(machine.now(), before);
  EXPECT_EQ(played_later, played_paused) << "the device played while paused";
  EXPECT_EQ(machine.keyboard().take(), 'a');
  EXPECT_FALSE(machine.keyboard().key_waiting());
  // Resumed, it plays again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (queue->played() == played_paused && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(queue->played(), played_paused);
}

}  // namespace
