/*
 * Measures Load_PCX on a picture generated at run time. The file is made once, before the timed
 * loop; each iteration loads it and frees the block, and the temporary directory goes at the end.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/pcx_load.h"
#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

// A 320x400 picture of the presentation's size, written by ImageMagick:
// plasma in 256 colours, mostly single pixels with short runs.
constexpr char kPicture[] = "convert -seed 1 -size 320x400 plasma:fractal -colors 256 ";

void BM_Load_PCX(benchmark::State& state) {
  pc::Machine machine;
  std::string dir = (std::filesystem::temp_directory_path() / "bench-pcx-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the path can be built from dir only after this call.
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string path = dir + "/plasma.pcx";
  if (std::system((kPicture + ("'" + path + "'")).c_str()) != 0) {
    std::filesystem::remove_all(dir);
    state.SkipWithError("convert failed");
    return;
  }
  for (auto _ : state) {
    int32_t width = 0, height = 0;
    uint8_t* picture = Load_PCX(path.c_str(), &width, &height);
    benchmark::DoNotOptimize(picture);
    std::free(picture);
  }
  // Counts decoded pixels, 128000 bytes an iteration, not the bytes of the compressed file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 400);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Load_PCX)->Unit(benchmark::kMicrosecond);

}  // namespace
