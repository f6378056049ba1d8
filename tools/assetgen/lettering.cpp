// The dance's letters and the interference's word, drawn in colour indexes
// that read through two palettes: the grey ramp (index i is grey i / 4)
// and, for the letters, the water's generated rainbow.

#include <algorithm>
#include <cmath>

#include "paint.h"
#include "pictures.h"

namespace assetgen {

namespace {

constexpr int kW = kScreenWidth, kH = kScreenHeight;

uint8_t index_of(float v) {
  return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// In the water's rainbow, from blue (124) on, brightness climbs through
// magenta (155), yellow (186) and white (217) to cyan (248) as it does in
// the grey ramp. The letters stand on the calm water's blue (128, a little
// teal at the top) and their edges run up that stretch: a purple and salmon
// halo, then the letter, yellow at the top, white in the middle, pale cyan
// at the foot; in grey, a light letter in a soft glow on mid grey.
constexpr float kWaterTop = 112;     // teal blue; grey 28
constexpr float kWaterBottom = 130;  // blue violet; grey 32
constexpr float kHalo = 172;         // salmon; grey 43
constexpr float kBodyTop = 196;      // pale yellow; grey 49
constexpr float kBodyBottom = 236;   // pale cyan; grey 59

constexpr const char* kLetterFace = "DejaVuSans-Bold.ttf";

// The capitals all stand on the baseline and reach the cap height, so
// centring each inked box puts them all on one line.
std::vector<uint8_t> letter(const char* text, int size) {
  const Stamp glyph = centred_text(kLetterFace, size, text, kW / 2, kH / 2);
  const Stamp halo = glyph.blurred(5);
  std::vector<uint8_t> pixels(kW * kH);
  for (int y = 0; y < kH; ++y) {
    const float body =
        kBodyTop + (kBodyBottom - kBodyTop) * clamp01(static_cast<float>(y - glyph.y) /
                                                      static_cast<float>(glyph.coverage.height));
    for (int x = 0; x < kW; ++x) {
      const float dx = static_cast<float>(x - kW / 2), dy = static_cast<float>(y - kH / 2);
      const float rings = 2.5f * wave(std::sqrt(dx * dx + dy * dy) / 26.0f);
      const float water =
          kWaterTop + (kWaterBottom - kWaterTop) * static_cast<float>(y) / (kH - 1) + rings;
      const float glow = clamp01(1.8f * halo.at(x, y));
      const float around = water + (kHalo - water) * glow;
      pixels[static_cast<size_t>(y) * kW + x] = index_of(around + (body - around) * glyph.at(x, y));
    }
  }
  return pixels;
}

// Brushed metal in the grey ramp: bright above a horizon line, a darker
// reflection rising below it.
float chrome(float t) {
  return t < 0.48f ? 255 - 70 * t / 0.48f : 120 + 120 * (t - 0.48f) / 0.52f;
}

std::vector<uint8_t> believe() {
  const char* text = "BELIEVE";
  const Stamp word =
      centred_text(kLetterFace, fitting_size(kLetterFace, text, 292, 120), text, kW / 2, kH / 2);
  const Stamp glow = word.blurred(6);
  const Stamp shadow = word.moved(5, 6).blurred(2);
  const int rule_above = word.y - 16, rule_below = word.y + word.coverage.height + 15;
  std::vector<uint8_t> pixels(kW * kH);
  for (int y = 0; y < kH; ++y) {
    const float t =
        clamp01(static_cast<float>(y - word.y) / static_cast<float>(word.coverage.height - 1));
    for (int x = 0; x < kW; ++x) {
      const float dx = static_cast<float>(x - kW / 2) / kW,
                  dy = static_cast<float>(y - kH / 2) / kH;
      float v = 10 + 34 * static_cast<float>(y) / (kH - 1);
      v *= 1 - 1.6f * (dx * dx + dy * dy);
      if (y % 4 == 0) v += 4;  // faint raster lines
      const float fade = 1 - smoothstep(70, 130, std::abs(static_cast<float>(x - kW / 2)));
      if (y == rule_above || y == rule_below) v += 150 * fade;
      if (y == rule_above + 1 || y == rule_below - 1) v += 50 * fade;
      v *= 1 - 0.8f * clamp01(shadow.at(x, y));
      v += 90 * clamp01(1.5f * glow.at(x, y));
      const float c = word.at(x, y);
      pixels[static_cast<size_t>(y) * kW + x] = index_of(v + (chrome(t) - v) * c);
    }
  }
  return pixels;
}

}  // namespace

std::vector<DataFile> make_lettering() {
  const Palette grey = grey_palette();
  // M, the widest, sets the size of all four: about 150 pixels high.
  const int size = fitting_size(kLetterFace, "M", 250, 206);
  std::vector<DataFile> files;
  for (const char* name : {"e", "l", "m", "i"}) {
    const char text[2] = {static_cast<char>(name[0] - 'a' + 'A'), 0};
    files.push_back(pcx_file(std::string(name) + ".pcx", kH, letter(text, size), grey));
  }
  files.push_back(pcx_file("believe.pcx", kH, believe(), grey));
  return files;
}

}  // namespace assetgen
