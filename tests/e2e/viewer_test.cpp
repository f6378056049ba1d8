// The built program in a window on a virtual X server, with keys pressed
// as a user would (xdotool): what a pause does to the show.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "assets.h"
#include "host/scratch.h"

namespace {

std::set<std::string> names_in(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Four seconds of the show with a pause of over a second in the middle,
// and F12 while paused: the capture holds still while paused, then gives
// the same bytes, frames and sound, as a run never paused; the screenshot
// is the captured frame that was on screen.
TEST(ViewerTest, APausedRunGivesTheSameFramesAndSoundAsOneNeverPaused) {
  if (run_shell("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  }
  ScratchDir dir;
  make_data_set(dir, true);
  const std::string settings = "TAVIMOR_TIME_LIMIT=4 TAVIMOR_STATS=1 SDL_AUDIODRIVER=dummy ";
  ASSERT_EQ(run_shell("cd " + dir.path().string() + " && " + without_settings() + settings +
                      "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=plain " + TAVIMOR_PROGRAM +
                      " >/dev/null 2>&1"),
            0);
  const std::string inside =
      std::string(settings) + "TAVIMOR_PRESENTER=window TAVIMOR_CAPTURE_DIR=paused " +
      TAVIMOR_PROGRAM +
      " >out 2>err & "
      "sleep 1; xdotool search --sync --name ^tavimor$ windowfocus --sync; xdotool key Pause; "
      "sleep 0.3; ls paused >during_1; sleep 1; ls paused >during_2; xdotool key F12; sleep 0.2; "
      "xdotool key F9; wait $!";
  ASSERT_EQ(run_shell("cd " + dir.path().string() + " && " + without_settings() +
                      "xvfb-run -a -s '-screen 0 960x720x24' sh -c '" + inside + "'"),
            0)
      << read_file(dir / "err");

  const std::string err = read_file(dir / "err");
  const auto shot = line_after(err, "tavimor: screenshot ");
  ASSERT_TRUE(shot) << err;
  const size_t name = shot->rfind("/tavimor_");
  ASSERT_NE(name, std::string::npos) << *shot;
  const std::string frame = shot->substr(name + 9, 6);
  const auto wall = line_after(err, "4.000 s virtual, ");
  ASSERT_TRUE(wall) << err;
  EXPECT_GT(std::stod(*wall), 5.2) << "the pause did not hold the run";

  const std::string during = read_file(dir / "during_1");
  EXPECT_NE(during, "");
  EXPECT_EQ(read_file(dir / "during_2"), during) << "frames were captured while paused";
  EXPECT_EQ(read_file(*shot), read_file(dir / ("paused/frame_" + frame + ".png")));

  const std::set<std::string> names = names_in(dir.path() / "plain");
  ASSERT_TRUE(names.count("audio.wav"));
  EXPECT_EQ(names_in(dir.path() / "paused"), names);
  int differ = 0;
  for (const std::string& name : names) {
    differ += read_file(dir / ("plain/" + name)) != read_file(dir / ("paused/" + name));
  }
  EXPECT_EQ(differ, 0) << "captured files that differ between the runs";
}

}  // namespace
