#pragma once

// Anti-aliased lettering through FreeType, from fonts fontconfig finds.

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Coverage of a line of text, 0 (none) to 255 (full), row-major.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> alpha;
};

// The file of the given face ("DejaVuSans-Bold.ttf"), as fontconfig found
// it when the build was configured; throws for a face it did not look for.
std::string font_path(const std::string& face);

// Renders text at pixel_height (the em size in pixels), tightly cropped to
// the inked area.
Coverage render_text(const std::string& face, int pixel_height, const std::string& text);

}  // namespace assetgen
