/*
 * Joins the title, the lettering and the scroll layers into one list, in that order, and encodes
 * screen-wide pictures, whose pixel count must be 320 times their height.
 */
#include "pictures.h"

#include <utility>

namespace assetgen {

DataFile pcx_file(std::string name, int height, const std::vector<uint8_t>& pixels,
                  const Palette& palette) {
  return {std::move(name), encode_pcx(kScreenWidth, height, pixels, palette)};
}

std::vector<DataFile> make_pictures() {
  std::vector<DataFile> files;
  files.push_back(make_title());
  for (DataFile& file : make_lettering()) files.push_back(std::move(file));
  for (DataFile& file : make_scroll_layers()) files.push_back(std::move(file));
  return files;
}

}  // namespace assetgen
