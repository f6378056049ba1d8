#pragma once

// The data set the end-to-end tests give the program, written into the
// test's own directory: the generated one, by the generator's own code. A
// test that reads the song's waveform gives it a small song built in code
// instead; the recordings have smooth pictures of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "driver/show_song.h"
#include "host/scratch.h"

// The title alone, and the same picture as ImageMagick decodes it, as PNG.
inline void make_title(const ScratchDir& dir) {
  for (const assetgen::DataFile& file : data_set()) {
    if (file.name == "disk.pcx") write_data_file(dir, file);
  }
  ASSERT_EQ(run_shell("convert " + (dir / "disk.pcx") + " " + (dir / "disk.png")), 0);
}

// Every file main loads, the scroller's layers only when asked, the song
// unless told otherwise; and the title as ImageMagick decodes it.
inline void make_data_set(const ScratchDir& dir, bool with_scroller, bool with_song = true) {
  std::vector<std::string_view> without;
  if (!with_scroller) without.insert(without.end(), {"scroll1.pcx", "scroll2.pcx", "scroll3.pcx"});
  if (!with_song) without.push_back("tavimor.mod");
  for (const assetgen::DataFile& file : data_set()) {
    if (std::find(without.begin(), without.end(), file.name) == without.end()) {
      write_data_file(dir, file);
    }
  }
  ASSERT_EQ(run_shell("convert " + (dir / "disk.pcx") + " " + (dir / "disk.png")), 0);
}

// The song with the sections' trigger samples and a square wave, for a
// test that reads its waveform; they are over by 12 s. Without the
// globe's table, which would wait for a song position this song reaches
// late.
inline void make_square_wave_song(const ScratchDir& dir) {
  show_song::Write(dir / "tavimor.mod");
  std::filesystem::remove(dir.path() / "globedat.dat");
}

// Every picture main loads, made by ImageMagick at the sizes the sections
// assume, smooth enough that a video codec keeps them within a few levels,
// and the square-wave song: for the recordings, whose first frame is
// compared through the codec's loss. The scroller's layers have
// transparent (colour 0) areas.
inline void make_assets(const ScratchDir& dir, bool with_scroller) {
  make_square_wave_song(dir);
  const std::string palette = " -colors 255 -type palette ";
  std::string command =
      "cd " + dir.path().string() +
      " && convert -size 320x200 gradient:yellow-navy \\( -size 320x200 "
      "pattern:checkerboard -negate \\) -compose multiply -composite -colors 256 -type palette "
      "disk.pcx && convert -size 320x200 gradient:white-black +level-colors black,yellow" +
      palette + "e.pcx" + " && for f in l m i; do cp e.pcx $f.pcx; done" +
      " && convert -size 320x200 radial-gradient:red-blue" + palette +
      "believe.pcx && convert -size 320x400 gradient:green-black" + palette +
      "mc_spin1.pcx && convert -seed 7 -size 320x200 plasma:red-yellow" + palette + "elm_red2.pcx";
  if (with_scroller) {
    command += " && convert -size 320x400 pattern:hexagons +level-colors black,gold" + palette +
               "scroll1.pcx && convert -size 320x200 pattern:bricks +level-colors black,red" +
               palette + "scroll2.pcx && convert -size 320x200 gradient:orange-purple" + palette +
               "scroll3.pcx";
  }
  ASSERT_EQ(run_shell(command), 0);
}
