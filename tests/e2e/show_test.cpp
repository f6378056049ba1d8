// The whole show on the generated data against its golden trace: every
// frame shown, every byte heard and every console line, in the release and
// the sanitizer builds alike. tools/regress/show_trace.py update BUILD_DIR
// records it again and says what changed, section by section.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/scratch.h"

namespace {

const std::string kScript = std::string(TAVIMOR_SOURCE_DIR) + "/tools/regress/show_trace.py";
const std::string kGolden = std::string(TAVIMOR_SOURCE_DIR) + "/tests/e2e/show.trace";

// What the report says of a section, up to the first frame it names.
std::string section_line(const std::string& report, const std::string& section) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(section + " ", 0) != 0) continue;
    const size_t from = line.find_first_not_of(' ', section.size());
    const size_t to = line.find("; first at");
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }
  return "";
}

std::string script(const std::string& words, const ScratchDir& dir, int* status) {
  *status = run_shell("python3 " + kScript + " " + words + " >" + (dir / "report") + " 2>&1");
  return read_file(dir / "report");
}

TEST(ShowTest, EveryFrameSoundAndLineIsAsRecorded) {
  ScratchDir dir;
  int status = 0;
  const std::string recorded = script(
      std::string("record ") + TAVIMOR_BINARY_DIR + " " + (dir / "show.trace"), dir, &status);
  ASSERT_EQ(status, 0) << recorded;
  const std::string report =
      script("compare " + kGolden + " " + (dir / "show.trace"), dir, &status);
  EXPECT_EQ(status, 0) << "The show changed:\n"
                       << report << TAVIMOR_FONT_MISMATCH
                       << "\nIf the change is meant, record it again with\n  " << kScript
                       << " update " << TAVIMOR_BINARY_DIR;
}

// One pixel of one frame or one byte of sound is enough, and the report
// names the section it falls in.
TEST(ShowTest, ReportNamesTheSectionOfOneChangedFrame) {
  ScratchDir dir;
  int status = 0;
  std::istringstream sections(script("sections " + kGolden, dir, &status));
  ASSERT_EQ(status, 0);
  // The 100th frame of the interference changes its picture, the 100th of
  // the scroller its sound.
  std::map<std::string, std::string> changed_frame;
  std::map<std::string, int> seen;
  std::string number, section;
  while (sections >> number >> section) {
    if ((section == "interference" || section == "scroller") && ++seen[section] == 100) {
      changed_frame[number] = section;
    }
  }
  std::ifstream golden(kGolden);
  std::ofstream changed(dir / "changed.trace");
  std::string line;
  while (std::getline(golden, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    const auto hit = f.size() == 10 && f[0] == "F" ? changed_frame.find(f[1]) : changed_frame.end();
    if (hit != changed_frame.end()) {
      (hit->second == "interference" ? f[6] : f[9]) = "0000000000000001";
      line = f[0];
      for (size_t i = 1; i < f.size(); ++i) line += " " + f[i];
    }
    changed << line << '\n';
  }
  changed.close();
  const std::string report =
      script("compare " + kGolden + " " + (dir / "changed.trace"), dir, &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(section_line(report, "interference"),
            "CHANGED: 1 frames differ in pixels, 0 in palette, 0 in sound")
      << report;
  EXPECT_EQ(section_line(report, "scroller"),
            "CHANGED: 0 frames differ in pixels, 0 in palette, 1 in sound")
      << report;
  EXPECT_EQ(section_line(report, "globe").rfind("unchanged", 0), 0u) << report;
}

// On an emulated CPU twenty times slower every frame of the paced sections
// takes longer than a frame tick, and the water crawls: the song still ends
// every section, in order.
TEST(ShowTest, ASlowCpuStillEndsEverySection) {
  ScratchDir dir;
  const std::string trace = dir / "slow.trace";
  ASSERT_EQ(run_shell(std::string("cd ") + TAVIMOR_BINARY_DIR + "/data && " + without_settings() +
                      "TAVIMOR_PRESENTER=headless TAVIMOR_CPU=5000000 TAVIMOR_KEY_AT=125 "
                      "TAVIMOR_TRACE=" +
                      trace + " " + TAVIMOR_BINARY_DIR + "/tavimor >/dev/null"),
            0);
  int status = 0;
  std::istringstream sections(script("sections " + trace, dir, &status));
  ASSERT_EQ(status, 0);
  std::vector<std::string> order;
  std::string number, section;
  while (sections >> number >> section) {
    if (order.empty() || order.back() != section) order.push_back(section);
  }
  // The blank text screen of power-on while the title comes from the disk;
  // the key in the scroller ended the run with status 0.
  EXPECT_EQ(order, (std::vector<std::string>{"start", "title", "interference", "globe", "rotation",
                                             "dance", "scroller"}));
}

}  // namespace
