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

}  // namespace host
