// The whole program on the show song, with pictures drawn here, run
// through the presenters: writes every file main reads into the current
// directory first. Letters are white (217) block strokes on calm water
// (128), so that they read in the water's colours as in grey.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/show_song.h"
#include "driver/tavimor.h"
#include "effects/scroll_layers.h"
#include "host/run.h"
#include "pcx_files.h"

namespace {

using Picture = std::vector<uint8_t>;
constexpr uint8_t kStroke = 217;
constexpr uint8_t kGround = 128;

struct Box {
  int x0, y0, x1, y1;
};

Picture Letter(std::initializer_list<Box> strokes) {
  Picture p(320 * 200, kGround);
  for (const Box& b : strokes) {
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x) p[320 * y + x] = kStroke;
    }
  }
  return p;
}

void Write_Pcx(const std::string& name, const Picture& pixels, int height,
               const pcx_test::Bytes& palette) {
  pcx_test::Write_File(
      name, pcx_test::Pcx_File(pcx_test::Header(0, 0, 319, static_cast<uint16_t>(height - 1), 320),
                               pcx_test::Encode(pixels), palette));
}

void Write_Assets() {
  pcx_test::Bytes grey(768);
  for (size_t i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>(i / 3);
  Picture title(320 * 200);
  for (uint32_t i = 0; i < title.size(); ++i)
    title[i] = static_cast<uint8_t>((i % 320 + i / 320) / 2);
  Write_Pcx("disk.pcx", title, 200, grey);
  // Block letters 100 wide and 120 high, in the middle of the screen.
  Write_Pcx(
      "e.pcx",
      Letter({{110, 40, 135, 160}, {110, 40, 210, 60}, {110, 90, 190, 110}, {110, 140, 210, 160}}),
      200, grey);
  Write_Pcx("l.pcx", Letter({{110, 40, 135, 160}, {110, 140, 210, 160}}), 200, grey);
  Write_Pcx("m.pcx",
            Letter({{110, 40, 130, 160},
                    {190, 40, 210, 160},
                    {130, 40, 150, 80},
                    {170, 40, 190, 80},
                    {150, 70, 170, 110}}),
            200, grey);
  Write_Pcx("i.pcx", Letter({{150, 40, 170, 160}, {130, 40, 190, 55}, {130, 145, 190, 160}}), 200,
            grey);
  // The interference's pictures two to four: rings, a checkerboard and
  // diagonal bands.
  Picture rings(320 * 200), checks(320 * 200), bands(320 * 400);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int dx = x - 160, dy = y - 100;
      rings[320 * y + x] =
          static_cast<uint8_t>(static_cast<int>(std::sqrt(dx * dx + dy * dy)) / 12 % 2 ? 200 : 60);
      checks[320 * y + x] = static_cast<uint8_t>((x / 40 + y / 40) % 2 ? 180 : 40);
    }
  }
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x)
      bands[320 * y + x] = static_cast<uint8_t>((x + y) / 20 % 2 ? 230 : 90);
  }
  Write_Pcx("believe.pcx", rings, 200, grey);
  Write_Pcx("elm_red2.pcx", checks, 200, grey);
  Write_Pcx("mc_spin1.pcx", bands, 400, grey);
  const std::vector<uint8_t> layers = scroll_layers::Palette();
  const pcx_test::Bytes layer_palette(layers.begin(), layers.end());
  Write_Pcx("scroll1.pcx", scroll_layers::Front(), 400, layer_palette);
  Write_Pcx("scroll2.pcx", scroll_layers::Middle(), 200, layer_palette);
  Write_Pcx("scroll3.pcx", scroll_layers::Back(), 200, layer_palette);
  show_song::Write("tavimor.mod");
}

}  // namespace

// The program keeps what it loaded until it ends, as the DOS program did;
// that is not a leak worth a report.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  Write_Assets();
  return host::run(argc, argv, tavimor::main);
}
