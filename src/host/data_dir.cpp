/*
 * Finds the data directory by looking for a marker file, with file system errors taken as codes
 * and turned into a plain "not here" or a message. installed_data_directory() gives an empty path
 * when it fails, which find_data_directory() skips as a candidate.
 */
#include "host/data_dir.h"

#include <system_error>

#include "host/settings.h"

namespace host {

namespace {

bool holds(const std::filesystem::path& dir, const char* marker) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(dir / marker, ignored);
}

}  // namespace

std::optional<std::filesystem::path> find_data_directory(const std::string& given,
                                                         const char* marker,
                                                         const std::filesystem::path& installed,
                                                         std::string& error) {
  std::error_code failed;
  if (!given.empty()) {
    // The user's word wins: what is missing in it the program itself
    // reports, file by file, as it always did.
    if (std::filesystem::is_directory(given, failed)) return given;
    // A path that exists but is, say, a plain file sets no error code, so the reason is supplied
    // here.
    error = "data directory " + escaped(given) + ": " +
            (failed ? failed.message() : std::string("not a directory"));
    return std::nullopt;
  }
  if (holds(".", marker)) return std::filesystem::path(".");
  // Joined to an empty path, the marker would be looked for in the current directory again.
  if (!installed.empty() && holds(installed, marker)) return installed;
  const std::filesystem::path here = std::filesystem::current_path(failed);
  error = std::string("no data set found: ") + marker + " is neither in the current directory (" +
          escaped(here.string()) + ") nor in " + escaped(installed.string()) +
          "; --data DIR or TAVIMOR_DATA says where it is";
  return std::nullopt;
}

std::filesystem::path installed_data_directory() {
  std::error_code failed;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  // From /opt/x/bin/prog, a value of ../share/x gives /opt/x/share/x; the ".." is folded as text,
  // without a look at the disk.
  return (executable.parent_path() / TAVIMOR_DATA_FROM_BIN).lexically_normal();
}

}  // namespace host
