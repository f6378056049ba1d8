#include "pictures.h"

namespace assetgen {

std::vector<DataFile> make_scroll_layers() {
  return {};
}

}  // namespace assetgen
