/*
 * Saves one frame as a PNG in the current directory and, on request, a scaled copy beside it. The
 * first free name is found by trying to create the file, not by looking for it first, so two runs
 * cannot pick the same one. The scaled copy is tried only after the plain one is written.
 */
#include "host/screenshot.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/file.h"
#include "host/picture.h"
#include "host/png_file.h"

namespace host {

namespace {

// Past this many shots of one frame, something else is wrong.
constexpr int kMaxTries = 1000;

// Frame 42 gives tavimor_000042 on the first attempt and tavimor_000042-2 on the second.
std::string base_name(uint64_t number, int attempt) {
  char name[48];
  if (attempt == 1) {
    std::snprintf(name, sizeof name, "tavimor_%06" PRIu64, number);
  } else {
    std::snprintf(name, sizeof name, "tavimor_%06" PRIu64 "-%d", number, attempt);
  }
  return name;
}

// The frame as it is (the same bytes as its capture) or scaled.
template <typename Picture>
bool write_new(File file, const Picture& picture) {
  const bool written = write_png(file.get(), picture);
  // The file is closed even when the writing failed. Closing flushes the last buffered bytes, so a
  // full disk may show only here.
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace

std::vector<std::string> save_screenshot(const pc::Frame& frame, int scale, std::string& error) {
  std::error_code code;
  const std::filesystem::path directory = std::filesystem::current_path(code);
  if (code) {
    error = "no current directory: " + code.message();
    return {};
  }
  std::vector<std::string> written;
  const auto reason = [&error](const std::string& path) {
    error = "cannot write " + path + ": " + std::strerror(errno);
  };
  // Only a file this call made is removed when its writing fails.
  const auto write = [&](File file, const std::string& path, const auto& picture) {
    if (!file) {
      reason(path);
      return false;
    }
    if (!write_new(std::move(file), picture)) {
      // The reason reads errno, so it comes before the removal, which may change it.
      reason(path);
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      return false;
    }
    written.push_back(path);
    return true;
  };
  std::string path;
  File file;
  for (int attempt = 1; attempt <= kMaxTries && !file; ++attempt) {
    path = (directory / base_name(frame.number, attempt)).string() + ".png";
    file = create_new(path);
    // Only a taken name is worth another attempt; any other error would come back for the next
    // name too. The file is then empty, and write reports errno.
    if (!file && errno != EEXIST) break;
  }
  if (!write(std::move(file), path, frame) || scale < 1) return written;
  const RgbPicture picture = rgb_picture(frame, scale);
  // Drops the ".png" and keeps any attempt number, as in tavimor_000042-2_640x480.png.
  const std::string scaled = path.substr(0, path.size() - 4) + "_" + std::to_string(picture.width) +
                             "x" + std::to_string(picture.height) + ".png";
  write(create_new(scaled), scaled, picture);
  return written;
}

}  // namespace host
