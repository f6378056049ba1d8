// The install as a user makes it: into a prefix of their own, then the
// program started from a directory with no data in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/scratch.h"

namespace {

TEST(InstallTest, TheInstalledProgramRunsFromItsOwnFilesAnywhere) {
  ScratchDir prefix, here;
  ASSERT_EQ(run_shell(std::string("cmake --install ") + TAVIMOR_BINARY_DIR + " --prefix " +
                      prefix.path().string() + " >" + (here / "install.log")),
            0)
      << read_file(here / "install.log");
  for (const char* file :
       {"bin/tavimor", "share/tavimor/tavimor.mod", "share/tavimor/disk.pcx",
        "share/applications/tavimor.desktop", "share/icons/hicolor/48x48/apps/tavimor.png",
        "share/icons/hicolor/128x128/apps/tavimor.png",
        "share/icons/hicolor/256x256/apps/tavimor.png", "share/doc/tavimor/README.md",
        "share/doc/tavimor/LICENSE", "share/doc/tavimor/copyright"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix.path() / file)) << file;
  }
  // The show to its key, headless, from the installed data set alone.
  EXPECT_EQ(run_shell("cd " + here.path().string() + " && " + without_settings() +
                      prefix / "bin/tavimor" + " --headless --key-at=180 --trace=show.trace >" +
                      (here / "out") + " 2>" + (here / "err")),
            0)
      << read_file(here / "err");
  EXPECT_EQ(read_file(here / "err"), "");
  // With no time limit, a status of 0 is the key's end of the show.
  const std::string trace = read_file(here / "show.trace");
  EXPECT_NE(trace.find("\nS 0\n"), std::string::npos);
  const size_t last = trace.rfind("\nF ");
  ASSERT_NE(last, std::string::npos);
  std::istringstream frame(trace.substr(last + 3));
  uint64_t number = 0, time = 0;
  frame >> number >> time;
  // The key's frame may not be finished before the program leaves.
  EXPECT_GT(time, 179'900'000'000'000u) << trace.substr(last, 80);
  EXPECT_FALSE(std::filesystem::exists(here / "tavimor.mod"));

  EXPECT_EQ(run_shell("desktop-file-validate " + prefix / "share/applications/tavimor.desktop"), 0);
  const std::string manual = prefix / "share/man/man6/tavimor.6.gz";
  if (!std::filesystem::exists(manual)) GTEST_SKIP() << "no manual: help2man is not installed";
  ASSERT_EQ(run_shell("MANWIDTH=200 man -l " + manual + " >" + (here / "manual") + " 2>&1"), 0);
  const std::string page = read_file(here / "manual");
  for (const char* part : {"--data=DIR", "--volume=N", "Exit status:", "F10"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  }
}

}  // namespace
