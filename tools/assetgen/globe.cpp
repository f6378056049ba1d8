#include "assetgen.h"
// Placeholder until the globe is designed.
namespace assetgen {
std::vector<DataFile> make_globe() { return {}; }
}  // namespace assetgen
