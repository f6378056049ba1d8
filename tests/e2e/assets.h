#pragma once

// The data set the end-to-end tests give the program, made in the test's
// own directory: pictures by ImageMagick, the song built in code.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "driver/show_song.h"
#include "host/scratch.h"

// A 256-colour title made by ImageMagick, and the same picture as PNG.
inline void make_title(const ScratchDir& dir) {
  ASSERT_EQ(run_shell("convert -size 320x200 gradient:yellow-navy \\( -size 320x200 "
                      "pattern:checkerboard -negate \\) -compose multiply -composite "
                      "-colors 256 -type palette " +
                      (dir / "disk.pcx") + " && convert " + (dir / "disk.pcx") + " " +
                      (dir / "disk.png")),
            0);
}

// The song with the sections' trigger samples; they are over by 12 s.
inline void make_song(const ScratchDir& dir) {
  show_song::Write(dir / "tavimor.mod");
}

// Every picture main loads, made by ImageMagick at the sizes the sections
// assume; the scroller's layers have transparent (colour 0) areas.
inline void make_assets(const ScratchDir& dir, bool with_scroller, bool with_song = true) {
  make_title(dir);
  if (with_song) make_song(dir);
  const std::string palette = " -colors 255 -type palette ";
  std::string command =
      "cd " + dir.path().string() +
      " && convert -size 320x200 gradient:white-black +level-colors black,yellow" + palette +
      "e.pcx" + " && for f in l m i; do cp e.pcx $f.pcx; done" +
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
