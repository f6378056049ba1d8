#include "assetgen.h"
// Placeholder until the song is composed.
namespace assetgen {
std::vector<DataFile> make_song() { return {}; }
}  // namespace assetgen
