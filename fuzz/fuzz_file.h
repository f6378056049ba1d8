#pragma once

// The loaders read named files: each input becomes the one file of a
// directory of the process's own.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& Input_File(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "tavimor_fuzz_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/input";
  }();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);
  return path;
}

// Reads every byte of a block, so that the sanitizer sees a block shorter
// than its caller may read.
inline uint32_t Touch(const uint8_t* block, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += block[i];
  return sum;
}

}  // namespace fuzz
