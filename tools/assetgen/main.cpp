// Writes the data set into the directory given as the only argument.
// Each file is written beside its final name and renamed into place, so a
// failed run never leaves a half-written file under a name the program reads.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "assetgen.h"

namespace {

void write_file(const std::filesystem::path& dir, const assetgen::DataFile& file) {
  const std::filesystem::path final_path = dir / file.name;
  const std::filesystem::path temp_path = dir / (file.name + ".part");
  {
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temp_path.string());
  }
  std::filesystem::rename(temp_path, final_path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen OUTPUT_DIRECTORY\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (auto make : {assetgen::make_pictures, assetgen::make_globe, assetgen::make_song}) {
      for (const assetgen::DataFile& file : make()) write_file(dir, file);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
