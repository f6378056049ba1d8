#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// A directory of its own for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavimor_host_XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What follows `marker` on its line (the first one holding it), or
// nothing when no line does.
inline std::optional<std::string> line_after(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + marker.size();
  return text.substr(start, text.find('\n', start) - start);
}

// The start of a command line that runs a program with none of the user's
// TAVIMOR_* settings, so that a test's own settings are the only ones.
inline constexpr const char* kWithoutSettings =
    "env -u TAVIMOR_PRESENTER -u TAVIMOR_CAPTURE_DIR -u TAVIMOR_CAPTURE_EVERY -u TAVIMOR_KEY_AT "
    "-u TAVIMOR_TIME_LIMIT -u TAVIMOR_CPU -u TAVIMOR_WINDOW_SCALE -u TAVIMOR_STATS -u "
    "TAVIMOR_FULLSCREEN -u TAVIMOR_VSYNC "
    "-u TAVIMOR_SCREENSHOT_SCALE -u TAVIMOR_VIDEO ";

// Runs a shell command; its exit status, or -1 when it did not exit.
inline int run_shell(const std::string& command) {
  const int result = std::system(command.c_str());
  return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}
