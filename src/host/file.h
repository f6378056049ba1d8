#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace host {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A file the host writes, closed when it goes.
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File open_for_writing(const std::string& path) {
  return File(std::fopen(path.c_str(), "wb"));
}

// A file made by this call, never one that was there (O_EXCL): null when
// the name is taken, errno EEXIST.
inline File create_new(const std::string& path) {
  return File(std::fopen(path.c_str(), "wbx"));
}

}  // namespace host
