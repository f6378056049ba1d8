/*
 * Parses the generated table into one record a column and checks the texels' reads against the
 * texture, then replays both phases of the globe's path on plain pictures and compares the copies
 * with a background that carries only the current globe. Each test that needs the files builds its
 * own GlobeFiles, so no state passes between tests. The palette test reads the generated colours
 * alone.
 */
#include "globe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "globe_model.h"

namespace {

using globe_model::Record;

constexpr size_t kObjectData = 64000;

// Members are initialised in this order, and it matters: parse_table reads table and writes
// table_end, so a table_end declared after records would be reset to 0. scene refers to the
// vectors beside it, so a copy of this struct would still read the original's.
struct GlobeFiles {
  std::vector<uint8_t> table = assetgen::globe_table();
  std::vector<uint8_t> texture = assetgen::globe_texture();
  std::vector<uint8_t> background = assetgen::globe_background();
  size_t table_end = 0;
  std::vector<Record> records =
      globe_model::parse_table(table, assetgen::kGlobeColumns, &table_end);
  globe_model::Scene scene{records, texture, background};
};

TEST(GlobeTable, RecordsFitAndEveryReadStaysInTheTextureAndItsRamp) {
  const GlobeFiles files;
  EXPECT_EQ(files.table_end, files.table.size());
  EXPECT_LE(files.table.size(), kObjectData);
  int widest = 0, tallest = 0;
  for (size_t c = 0; c < files.records.size(); ++c) {
    const Record& r = files.records[c];
    EXPECT_LE(r.texels.size(), 181u) << "column " << c;
    // These columns are margin only. Between two draws into one copy x changes by at most one
    // wait, 1 or 2, so two columns a side cover what the move uncovers.
    const bool outer = c < 2 || c >= files.records.size() - 2;
    EXPECT_EQ(r.texels.empty(), outer) << "column " << c;
    EXPECT_GT(r.margin, 0) << "column " << c;
    if (!r.texels.empty()) ++widest;
    tallest = std::max(tallest, static_cast<int>(r.texels.size()));
    for (const Record::Texel& t : r.texels) {
      ASSERT_LT(t.offset + assetgen::kTextureTravel, static_cast<int>(files.texture.size()));
      for (int base = 0; base <= assetgen::kTextureTravel; ++base) {
        const int b = files.texture[base + t.offset];
        // A difference of 2 or more keeps shaded() off its fallback of 1, and equal quotients
        // below mean the shade stays in the texel's own ramp.
        ASSERT_GE(b - t.shade, 2) << "column " << c << " base " << base;
        ASSERT_EQ((b - t.shade) / assetgen::kRampSize, b / assetgen::kRampSize)
            << "column " << c << " base " << base;
      }
    }
  }
  // Round on a display whose pixels are 1.2 times as tall as wide.
  EXPECT_NEAR(widest / 1.2, tallest, 1.5);
}

TEST(GlobeTable, LitFromTheUpperLeft) {
  const GlobeFiles files;
  const Record& left = files.records[30];
  const Record& right = files.records[74];
  // Left is sampled a quarter from the top, right as far from the bottom. A quarter of 0 would
  // index one past right's last texel.
  const size_t quarter = left.texels.size() / 4;
  EXPECT_LT(left.texels[quarter].shade, right.texels[right.texels.size() - quarter].shade);
  std::set<int> shades;
  for (const Record& r : files.records) {
    for (const Record::Texel& t : r.texels) shades.insert(t.shade);
  }
  EXPECT_EQ(*shades.begin(), 0);
  EXPECT_EQ(*shades.rbegin(), assetgen::kMaxShade);
}

// The margins must erase the globe's old position in a copy, whatever the
// waits return (1 or 2 frames): after every draw the copy is exactly the
// background with the globe where it is now.
TEST(GlobeSection, EveryDrawLeavesOnlyTheCurrentGlobeInItsCopy) {
  const GlobeFiles files;
  struct Case {
    const char* name;
    std::vector<int> waits;  // repeated
    bool full_speed;
  };
  const Case cases[] = {
      {"all 1", {1}, true},
      {"all 2", {2}, false},
      {"mixed", {1, 2, 2, 1, 1, 1, 2, 1, 2, 2, 2, 1, 1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t next = 0;
    int draws = 0, max_base = 0;
    bool stale = false;
    globe_model::Draw last{};
    globe_model::run_section(
        files.scene, [&] { return c.waits[next++ % c.waits.size()]; },
        [&](const globe_model::Draw& d, const std::vector<uint8_t>& copy) {
          ++draws;
          max_base = std::max(max_base, d.base);
          last = d;
          // A leftover pixel can stay for many draws, so only the first mismatch is reported; the
          // counts above still run to the end.
          if (stale) return;
          const std::vector<uint8_t> want =
              globe_model::expected_copy(files.scene, d.base, d.x, d.y);
          const auto wrong = std::mismatch(copy.begin(), copy.end(), want.begin());
          if (wrong.first == copy.end()) return;
          stale = true;
          const auto at = wrong.first - copy.begin();
          ADD_FAILURE() << "draw " << draws << " into copy " << d.copy + 1 << " at " << d.x << ","
                        << d.y << " leaves pixel " << at % globe_model::kWidth << ","
                        << at / globe_model::kWidth;
        });
    EXPECT_LE(max_base, assetgen::kTextureTravel);
    // With each wait 1 the first phase loops 200 times, and x grows in the last 124, once the
    // shrinking max_y clamps y: it ends at 124,90. The second then moves 16 left and 16 * 2 + 15
    // up, to 108,43.
    if (c.full_speed) {
      // 400 + 31 frames, the rise ending in copy 2.
      EXPECT_EQ(draws, 431);
      EXPECT_EQ(last.copy, 1);
      EXPECT_EQ(last.x, 108);
      EXPECT_EQ(last.y, 43);
    }
  }
}

// Each texture colour darkens within its own ramp as the shade grows.
TEST(GlobePalette, RampsDarkenOneColour) {
  const assetgen::Palette palette = assetgen::globe_palette();
  for (int ramp = 0; ramp < 256 / assetgen::kRampSize; ++ramp) {
    SCOPED_TRACE(ramp);
    const int top = 3 * ((ramp + 1) * assetgen::kRampSize - 1);
    const int dominant =
        static_cast<int>(std::max_element(&palette[top], &palette[top] + 3) - &palette[top]);
    // Level 0 has no darker neighbour in its ramp, so the comparison starts at 1.
    for (int level = 1; level < assetgen::kRampSize; ++level) {
      const int at = 3 * (ramp * assetgen::kRampSize + level);
      int brighter = 0;
      for (int k = 0; k < 3; ++k) {
        ASSERT_LE(palette[at - 3 + k], palette[at + k]) << "level " << level;
        brighter += palette[at + k] - palette[at - 3 + k];
      }
      EXPECT_GT(brighter, 0) << "level " << level;
      EXPECT_EQ(std::max_element(&palette[at], &palette[at] + 3) - &palette[at], dominant)
          << "level " << level;
    }
  }
}

}  // namespace
