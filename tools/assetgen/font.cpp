/*
 * Turns a line of text into a tightly cropped 8-bit coverage map through FreeType. The face name
 * is looked up in a table compiled in from fonts.inc, so no font search happens at run time.
 * Glyphs are drawn onto an oversized canvas and the inked rectangle is then copied out, so the
 * result keeps no side bearings or baseline position.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace assetgen {

namespace {

// Each face and where fontconfig found it when the build was configured.
struct FontFile {
  const char* face;
  const char* path;
};
constexpr FontFile kFonts[] = {
#include "fonts.inc"
};

}  // namespace

std::string font_path(const std::string& face) {
  for (const FontFile& font : kFonts) {
    if (face == font.face) return font.path;
  }
  throw std::runtime_error("font " + face +
                           " is not one the build looked for (tools/assetgen/CMakeLists.txt)");
}

Coverage render_text(const std::string& face, int pixel_height, const std::string& text) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  FT_Face ft_face;
  if (FT_New_Face(library, font_path(face).c_str(), 0, &ft_face) != 0) {
    FT_Done_FreeType(library);
    throw std::runtime_error("FreeType cannot read " + face);
  }
  FT_Set_Pixel_Sizes(ft_face, 0, static_cast<FT_UInt>(pixel_height));

  // Lay the glyphs out on a canvas with room around the baseline, then crop.
  const int pad = pixel_height;
  // For 62 pixels and "ELMIME" the canvas is 62 * 6 + 124 = 496 wide and 186 high, with the
  // baseline at row 124.
  const int canvas_w = pixel_height * static_cast<int>(text.size()) + 2 * pad;
  const int canvas_h = 3 * pixel_height;
  const int baseline = 2 * pixel_height;
  std::vector<uint8_t> canvas(static_cast<size_t>(canvas_w) * canvas_h, 0);
  int pen = pad;
  for (const char c : text) {
    // The cast keeps bytes above 127 from becoming negative character codes. A character that
    // fails to load is skipped without moving the pen.
    if (FT_Load_Char(ft_face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = ft_face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = pen + g->bitmap_left + static_cast<int>(col);
        const int y = baseline - g->bitmap_top + static_cast<int>(r);
        if (x < 0 || y < 0 || x >= canvas_w || y >= canvas_h) continue;
        uint8_t& dst = canvas[static_cast<size_t>(y) * canvas_w + x];
        // Taking the maximum keeps a glyph whose box overlaps its neighbour from erasing ink
        // already drawn.
        dst = std::max(dst, g->bitmap.buffer[r * g->bitmap.pitch + col]);
      }
    }
    // The advance is in 1/64 pixel, so the shift drops any fraction.
    pen += static_cast<int>(g->advance.x >> 6);
  }
  FT_Done_Face(ft_face);
  FT_Done_FreeType(library);

  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  for (int y = 0; y < canvas_h; ++y) {
    for (int x = 0; x < canvas_w; ++x) {
      if (canvas[static_cast<size_t>(y) * canvas_w + x] == 0) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  Coverage out;
  // Without any ink, as for empty text or spaces, x1 is still -1 and the result is 0 by 0.
  if (x1 < 0) return out;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.alpha.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    std::copy_n(&canvas[static_cast<size_t>(y0 + y) * canvas_w + x0], out.width,
                &out.alpha[static_cast<size_t>(y) * out.width]);
  }
  return out;
}

}  // namespace assetgen
