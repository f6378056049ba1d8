#pragma once

// The generated data set, written by the generator's own code into a
// test's directory: what the whole-program tests give the program.
#include <fstream>
#include <vector>

#include "assetgen.h"
#include "host/scratch.h"

// Every file of the generated data set, made once per test binary.
inline const std::vector<assetgen::DataFile>& data_set() {
  static const std::vector<assetgen::DataFile> files = [] {
    std::vector<assetgen::DataFile> all;
    for (auto make : {assetgen::make_pictures, assetgen::make_globe, assetgen::make_song}) {
      for (assetgen::DataFile& file : make()) all.push_back(std::move(file));
    }
    return all;
  }();
  return files;
}

inline void write_data_file(const ScratchDir& dir, const assetgen::DataFile& file) {
  std::ofstream(dir / file.name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.bytes.data()),
             static_cast<std::streamsize>(file.bytes.size()));
}
