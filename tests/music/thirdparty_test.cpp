// Songs that other programs ship: they load, their pass lasts as long as
// openmpt123 says when their timing uses only what we support, and a minute
// of each plays (under the sanitizers in the asan build).

#include <algorithm>
#include <filesystem>
#include <set>

#include "music_fixture.h"
#include "render.h"

namespace music_test {
namespace {

// Songs installed by Debian packages (see the demo script's list), with the
// channel counts each package is known to ship.
struct SongSource {
  const char* package;
  const char* directory;
  std::set<int> channels;
};

void PrintTo(const SongSource& source, std::ostream* out) {
  *out << source.package;
}

const SongSource kSources[] = {
    {"tecnoballz-data", "/usr/share/games/tecnoballz/musics", {4}},
    {"ironseed-data", "/usr/share/games/ironseed/sound", {4, 6, 8}},
};

// Extensions in either case: some packages keep the DOS names.
std::vector<std::string> installed_songs(const char* directory) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".mod" || extension == ".MOD") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Timing depends only on effects B (position jump), D, E6 (loop), EE (row
// delay) and F. We follow D and F; F00 we ignore.
bool timing_is_supported(const Song& song) {
  for (int p = 0; p < song.NumPatterns; ++p) {
    for (int i = 0; i < 64 * song.NumChannels; ++i) {
      const uint32_t v = song.Patterns[p].Notes[i].NoteValue;
      const uint32_t e = v >> 20 & 0xF, x = v >> 24;
      if (e == 0xB || (e == 0xE && (x >> 4 == 0x6 || x >> 4 == 0xE)) || (e == 0xF && x == 0))
        return false;
    }
  }
  return true;
}

class InstalledSongs : public MusicTest, public ::testing::WithParamInterface<SongSource> {};

TEST_P(InstalledSongs, LoadKeepTimeAndPlayAMinute) {
  const SongSource& source = GetParam();
  const std::vector<std::string> paths = installed_songs(source.directory);
  if (paths.empty()) GTEST_SKIP() << source.package << " is not installed";
  // openmpt123 writes its rendering next to the song: the copies go to the
  // test's own directory.
  const std::filesystem::path& copies = scratch_.path();
  std::set<int> channels;
  int compared = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Song* song = Load_Mod_File(path.c_str());
    char tag[5] = {};
    std::ifstream(path, std::ios::binary).seekg(1080).read(tag, 4);
    if (std::string(tag) != "M.K." && std::string(tag) != "6CHN" && std::string(tag) != "8CHN") {
      EXPECT_EQ(song, nullptr);
      continue;
    }
    ASSERT_NE(song, nullptr);
    channels.insert(song->NumChannels);
    SongStatus* status = Start_Playing_Mod(song);
    int32_t offset = 0;
    for (size_t samples = 0; samples < 60 * 22222;) {
      const int32_t next = Get_Block_To_Play(0, status, offset);
      samples += static_cast<uint32_t>(next - offset) & 0xFFFF;
      offset = next;
    }
    const bool supported = timing_is_supported(*song);
    std::free(status);
    Free_Mod_File(song);
    if (!supported || !have_program("openmpt123")) continue;
    const std::string copy = (copies / std::filesystem::path(path).filename()).string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    const Rendering ours = render_ours(path);
    // openmpt123 takes a 4-channel song for an Amiga tracker's, where a
    // tempo change counts from the tick after its row; a 6- or 8-channel
    // one for a PC tracker's, where it counts at once, as ours does.
    const size_t length = std::string(tag) == "M.K." ? ours.late_tempo_length() : ours.out.size();
    EXPECT_EQ(length, render_openmpt(copy).size());
    ++compared;
  }
  EXPECT_EQ(channels, source.channels);
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Packages, InstalledSongs, ::testing::ValuesIn(kSources),
                         [](const auto& info) {
                           std::string name = info.param.package;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace music_test
