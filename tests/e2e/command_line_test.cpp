// The built program as a user starts it from wherever they stand: its
// command line, where it finds its data, and where its output goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/scratch.h"
#include "host/settings.h"

namespace {

const std::string kData = std::string(TAVIMOR_BINARY_DIR) + "/data";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `command_line` (the program and its arguments) in `where` with no
// setting but those in `settings`.
Outcome run_in(const std::filesystem::path& where, const std::string& settings,
               const std::string& command_line, const ScratchDir& scratch) {
  Outcome run;
  run.status = run_shell("cd '" + where.string() + "' && " + without_settings() + settings + " " +
                         command_line + " >" + (scratch / "out") + " 2>" + (scratch / "err"));
  run.out = read_file(scratch / "out");
  run.err = read_file(scratch / "err");
  return run;
}

// Short enough to be quick, long enough to load every file of the set.
const std::string kShort = " --headless --time-limit=1";

TEST(CommandLineTest, HelpAndVersionPrintAndExit) {
  ScratchDir here;
  // No display and no data: neither starts the show.
  Outcome run = run_in(here.path(), "", std::string(TAVIMOR_PROGRAM) + " --help", here);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, host::help_text());
  EXPECT_EQ(run.err, "");
  run = run_in(here.path(), "", std::string(TAVIMOR_PROGRAM) + " --version", here);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("tavimor 1.", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(" (commit "), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(CommandLineTest, ABadOptionOrValueIsOneLineWithTheHint) {
  ScratchDir here;
  const struct {
    const char* settings;
    const char* arguments;
    const char* line;
  } cases[] = {
      {"", "--bogus", "tavimor: unrecognized option '--bogus'"},
      {"", "--volume=101", "tavimor: --volume=\"101\": expected a whole number from 0 to 100"},
      {"", "--headless extra", "tavimor: unexpected argument 'extra'"},
      {"TAVIMOR_STATS=yes", "", "tavimor: TAVIMOR_STATS=\"yes\": expected 1 or 0"},
  };
  for (const auto& c : cases) {
    const Outcome run =
        run_in(here.path(), c.settings, std::string(TAVIMOR_PROGRAM) + " " + c.arguments, here);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, std::string(c.line) + "\nTry 'tavimor --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
}

// Each run but one starts in a directory that is not the data directory.
// A decoy holds the song and nothing else: a run that reads from it ends
// at once with status 1, having found no title picture.
TEST(CommandLineTest, TheDataDirectoryIsFoundInItsOrder) {
  ScratchDir here, decoy, prefix;
  std::filesystem::copy_file(kData + "/tavimor.mod", decoy / "tavimor.mod");
  // An install: the program in PREFIX/bin, the data set in
  // PREFIX/share/tavimor.
  std::filesystem::create_directories(prefix.path() / "bin");
  std::filesystem::create_directories(prefix.path() / "share");
  std::filesystem::copy_file(TAVIMOR_PROGRAM, prefix / "bin/tavimor");
  std::filesystem::create_directory_symlink(kData, prefix / "share/tavimor");
  const std::string built = TAVIMOR_PROGRAM;
  const std::string installed = prefix / "bin/tavimor";

  const struct {
    const char* what;
    std::filesystem::path where;
    std::string settings;
    std::string command_line;
    int status;
  } cases[] = {
      {"--data", here.path(), "", built + " --data " + kData, 0},
      {"TAVIMOR_DATA", here.path(), "TAVIMOR_DATA=" + kData, built, 0},
      {"--data over TAVIMOR_DATA", here.path(), "TAVIMOR_DATA=" + decoy.path().string(),
       built + " --data=" + kData, 0},
      {"the current directory", kData, "", built, 0},
      {"the current directory before the installed set", decoy.path(), "", installed, 1},
      {"the installed set", here.path(), "", installed, 0},
      {"--data before the installed set", here.path(), "",
       installed + " --data " + decoy.path().string(), 1},
  };
  for (const auto& c : cases) {
    const Outcome run = run_in(c.where, c.settings, c.command_line + kShort, here);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
    if (c.status == 1) {
      EXPECT_NE(run.out.find("disk.pcx"), std::string::npos) << c.what;
    }
  }

  // Nowhere: one line says where it looked.
  Outcome run = run_in(here.path(), "", built + kShort, here);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "tavimor: no data set found: tavimor.mod is neither in the current directory (" +
          std::filesystem::canonical(here.path()).string() + ") nor in " +
          (std::filesystem::path(TAVIMOR_PROGRAM).parent_path().parent_path() / "share/tavimor")
              .lexically_normal()
              .string() +
          "; --data DIR or TAVIMOR_DATA says where it is\n");
  EXPECT_EQ(run.out, "");
  run = run_in(here.path(), "", built + kShort + " --data absent", here);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tavimor: data directory absent: No such file or directory\n");
}

TEST(CommandLineTest, OutputPathsAreTakenFromTheUsersDirectory) {
  ScratchDir here;
  const Outcome run = run_in(here.path(), "TAVIMOR_TRACE=show.trace",
                             // Long enough for the card to play: the sound
                             // starts once the title has loaded everything.
                             std::string(TAVIMOR_PROGRAM) + " --data " + kData +
                                 " --headless --time-limit=3"
                                 " --capture captured/frames --capture-every 35",
                             here);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(here / "captured/frames/frame_000035.png"));
  EXPECT_TRUE(std::filesystem::is_regular_file(here / "captured/frames/audio.wav"));
  EXPECT_NE(read_file(here / "show.trace").find("\nS 0\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(kData + "/captured"));
  EXPECT_FALSE(std::filesystem::exists(kData + "/show.trace"));
}

TEST(CommandLineTest, AnUnknownVariableIsNamedWithTheNearestSetting) {
  ScratchDir here;
  const Outcome run = run_in(here.path(), "TAVIMOR_FULSCREEN=1",
                             std::string(TAVIMOR_PROGRAM) + " --data " + kData + kShort, here);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "tavimor: warning: TAVIMOR_FULSCREEN is not a setting of this program and is ignored "
            "(the nearest is TAVIMOR_FULLSCREEN)\n");
}

}  // namespace
