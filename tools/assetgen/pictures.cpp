#include "assetgen.h"
// Placeholder until the pictures are designed.
namespace assetgen {
std::vector<DataFile> make_pictures() { return {}; }
}  // namespace assetgen
