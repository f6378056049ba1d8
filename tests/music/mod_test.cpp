/*
 * Loads small MOD files, and a few paths that hold no readable song, through Load_Mod_File and
 * checks the resulting Song and the console text. Fixtures come from a ModBuilder, or from plain
 * byte vectors where the bytes must be malformed or cut short, and are written to a scratch
 * directory first. A refusal shows as a null result, in several tests together with the exact
 * console message. Songs loaded through the fixture's load() stay in song_ and are freed with the
 * fixture; tests that get a song straight from Load_Mod_File free it themselves.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "host/scratch.h"
#include "music_fixture.h"

namespace music_test {
namespace {

// Follows the file name directly in the expected text, hence the leading colon.
constexpr char kNotAMod[] =
    ": not a 4, 6 or 8 channel MOD (no M.K., 6CHN or 8CHN at offset 1080)\n";

struct TagCase {
  const char* tag;
  int channels;  // 0: refused
};

class TagTest : public MusicTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagTest, OnlyTheThreeTagsLoad) {
  const TagCase c = GetParam();
  // A refused tag still gets a complete four-channel file, so the tag alone is the reason for the
  // refusal.
  ModBuilder mod(c.tag, c.channels == 0 ? 4 : c.channels);
  Song* song = load(mod);
  if (c.channels == 0) {
    EXPECT_EQ(song, nullptr);
    EXPECT_EQ(console(), std::string("Not a recognised file ident (") + c.tag + ")\n" +
                             file_name() + kNotAMod);
  } else {
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->NumChannels, c.channels);
    EXPECT_EQ(console(), "Song is " + std::to_string(c.channels) + " channel mod\n");
  }
}

// M.KK and 6CHM differ from an accepted tag in the last character alone, so a comparison of fewer
// than four bytes would let them through.
INSTANTIATE_TEST_SUITE_P(Tags, TagTest,
                         ::testing::Values(TagCase{"M.K.", 4}, TagCase{"6CHN", 6},
                                           TagCase{"8CHN", 8}, TagCase{"M!K!", 0},
                                           TagCase{"M.KK", 0}, TagCase{"4CHN", 0},
                                           TagCase{"7CHN", 0}, TagCase{"FLT4", 0},
                                           TagCase{"6CHM", 0}));

TEST_F(MusicTest, AFifteenInstrumentFileIsRefusedWithTheBytesAtTheTagsPlace) {
  // Such a file has its pattern data at 600: offset 1080 holds cells.
  std::vector<uint8_t> bytes(600 + 1024, 0);
  // Offset 1080 is 480 bytes into the pattern, the first cell of row 30. Its fourth byte is 0 and
  // ends the printed text, so the message shows three characters, the last being 0x3C, '<'.
  std::memcpy(&bytes[1080], "\x1A\xC8\x3C\x00", 4);
  EXPECT_EQ(Load_Mod_File(ModBuilder::write_bytes(scratch_ / "old.mod", bytes).c_str()), nullptr);
  EXPECT_EQ(console(),
            "Not a recognised file ident (\x1A\xC8<)\n" + (scratch_ / "old.mod") + kNotAMod);
}

TEST_F(MusicTest, ControlBytesOfATagShowAsDots) {
  std::vector<uint8_t> bytes(1084 + 1024, 0);
  // The message shows this tag as M.K., the same as an accepted one, yet the file is refused: the
  // dots belong to the display and must not reach the comparison.
  std::memcpy(&bytes[1080], "M\rK\n", 4);
  EXPECT_EQ(Load_Mod_File(ModBuilder::write_bytes(scratch_ / "cr.mod", bytes).c_str()), nullptr);
  EXPECT_EQ(console(), "Not a recognised file ident (M.K.)\n" + (scratch_ / "cr.mod") + kNotAMod);
}

TEST_F(MusicTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  EXPECT_EQ(Load_Mod_File(nullptr), nullptr);
  EXPECT_EQ(console(), "");
  EXPECT_EQ(Load_Mod_File("/nonexistent/no-such.mod"), nullptr);
  EXPECT_EQ(console(), "/nonexistent/no-such.mod: No such file or directory\n");
}

TEST_F(MusicTest, AFifoInPlaceOfTheSongIsRefusedAtOnce) {
  ScratchDir dir;
  const std::string fifo = dir / "tavimor.mod";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO has no writer, so a blocking open would hang the whole run. SIGALRM, left unhandled,
  // ends the process instead; alarm(0) cancels it once the call returns.
  alarm(10);  // opening it for reading blocked for ever
  EXPECT_EQ(Load_Mod_File(fifo.c_str()), nullptr);
  alarm(0);
  EXPECT_EQ(console(), fifo + ": not a regular file\n");
}

TEST_F(MusicTest, TheWholeOrderListCountsPatternsAndSampleDataFollowThem) {
  ModBuilder mod;
  mod.length = 10;
  for (int i = 0; i < 10; ++i) mod.orders[i] = static_cast<uint8_t>(i);
  // Position 100 lies past the song length of 10 but still counts: 12 + 1 = 13 patterns, so sample
  // data start at 1084 + 13 * 1024 = 14396. Counting the played positions alone would give 10
  // patterns and read samples 3072 bytes too early.
  mod.orders[100] = 12;
  mod.cell(12, 63, 3, {.sample = 1, .period = 428, .effect = 0xC, .parameter = 0x20});
  mod.instruments[0].data = make_sample(6, [](size_t i) { return 10 + i; });
  // Instrument 2 is empty: instrument 3's data follow instrument 1's directly.
  mod.instruments[2].data = make_sample(4, [](size_t i) { return -1 - static_cast<int>(i); });
  Song* song = load(mod);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->NumPatterns, 13);
  EXPECT_EQ(song->Length, 10);
  EXPECT_EQ(song->Positions[100], 12);
  // A note packs the sample in bits 0-7, the period from bit 8, the effect from bit 20 and the
  // parameter from bit 24.
  EXPECT_EQ(song->Patterns[12].Notes[63 * 4 + 3].NoteValue,
            1u | 428u << 8 | 0xCu << 20 | 0x20u << 24);
  EXPECT_EQ(song->Patterns[13].Notes, nullptr);
  EXPECT_EQ(std::vector<int8_t>(song->SampleInfos[0]->Data, song->SampleInfos[0]->Data + 6),
            mod.instruments[0].data);
  EXPECT_EQ(song->SampleInfos[1]->Length, 0);
  EXPECT_TRUE(song->SampleInfos[1]->Data == nullptr);
  EXPECT_EQ(std::vector<int8_t>(song->SampleInfos[2]->Data, song->SampleInfos[2]->Data + 4),
            mod.instruments[2].data);
}

TEST_F(MusicTest, InstrumentHeadersAreStoredAsRead) {
  ModBuilder mod;
  // This name fills its 20 bytes and the first instrument's name its 22, leaving no terminating
  // zero in the file; the string comparisons below need one in the loaded song.
  mod.name = "twenty-byte-songname";
  mod.instruments[0] = {.name = "twenty-two-bytes-name!",
                        .data = std::vector<int8_t>(10),
                        .fine_tune = 0x0F,
                        .volume = 200,
                        .loop_start_words = 2,
                        .loop_length_words = 1};
  mod.instruments[1] = {.name = "a",
                        .data = {},
                        .fine_tune = 0xF8,
                        .volume = 64,
                        .loop_start_words = 0x1234,
                        .loop_length_words = 0x8000};
  mod.instruments[2].fine_tune = 0x07;
  Song* song = load(mod);
  ASSERT_NE(song, nullptr);
  EXPECT_STREQ(song->Name, "twenty-byte-songname");
  const SampleInfo& a = *song->SampleInfos[0];
  EXPECT_STREQ(a.Name, "twenty-two-bytes-name!");
  EXPECT_EQ(a.Length, 10);
  // The low four bits are a signed number: 0x0F gives 15 - 16 = -1, while 0x07 stays 7.
  EXPECT_EQ(a.FineTune, -1);
  EXPECT_EQ(a.Volume, 200);
  EXPECT_EQ(a.RepeatStart, 4);
  EXPECT_EQ(a.RepeatLength, 2);
  const SampleInfo& b = *song->SampleInfos[1];
  EXPECT_EQ(b.FineTune, -8);
  EXPECT_EQ(b.RepeatStart, 0x2468);
  // Loop fields are stored in words and doubled to bytes. 0x8000 words make 0x10000 bytes, which
  // no longer fits in 16 bits.
  EXPECT_EQ(b.RepeatLength, 0x10000);
  EXPECT_EQ(song->SampleInfos[2]->FineTune, 7);
}

TEST_F(MusicTest, CellsAreConvertedToTheNoteLayout) {
  ModBuilder mod;
  mod.raw_cell(0, 0, 0, {0x1A, 0xC8, 0x3C, 0x20});
  mod.raw_cell(0, 0, 1, {0xF0, 0x00, 0xFF, 0xFF});
  Song* song = load(mod);
  ASSERT_NE(song, nullptr);
  const uint32_t v = song->Patterns[0].Notes[0].NoteValue;
  // The sample number is split across the cell: the high half of 0x1A gives 1 and the high half of
  // 0x3C gives 3, together 0x13.
  EXPECT_EQ(v & 0xFF, 0x13u);
  EXPECT_EQ(v >> 8 & 0xFFF, 0xAC8u);
  EXPECT_EQ(v >> 20 & 0xF, 0xCu);
  EXPECT_EQ(v >> 24, 0x20u);
  EXPECT_EQ(song->Patterns[0].Notes[1].NoteValue, 0xFFF000FFu);
  EXPECT_EQ(song->Patterns[0].Notes[2].NoteValue, 0u);
}

TEST_F(MusicTest, PatternNumbersPastTheTableRefuseTheFile) {
  ModBuilder mod;
  // The builder writes 65 patterns for this order, so the file is complete and the number itself
  // is what gets refused.
  mod.orders[127] = 64;
  EXPECT_EQ(load(mod), nullptr);
  EXPECT_NE(console().find(file_name() + ": the order list names a pattern above 63\n"),
            std::string::npos)
      << console();
  ModBuilder wraps;
  wraps.orders[5] = 255;  // 255 + 1 in 8 bits would claim no pattern at all
  EXPECT_EQ(load(wraps), nullptr);
  ModBuilder fits;
  fits.orders[127] = 63;
  // load() overwrites song_ without freeing it, which leaks nothing here because the two refusals
  // before left it null.
  ASSERT_NE(load(fits), nullptr);
  EXPECT_EQ(song_->NumPatterns, 64);
}

TEST_F(MusicTest, SongLengthIsHeldToTheOrderList) {
  // A stored 0 becomes 1 and anything above 128, the size of the order list, becomes 128.
  for (auto [stored, kept] : {std::pair{0, 1}, {128, 128}, {129, 128}, {255, 128}}) {
    ModBuilder mod;
    mod.length = static_cast<uint8_t>(stored);
    Song* song = Load_Mod_File(mod.write(scratch_ / "length.mod").c_str());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->Length, kept) << stored;
    Free_Mod_File(song);
  }
}

TEST_F(MusicTest, ATruncatedFileLoadsWhatIsThereAndTheRestIsSilent) {
  ModBuilder mod;
  mod.cell(0, 0, 0, {.sample = 1, .period = 428});
  mod.cell(0, 63, 3, {.sample = 1, .period = 428});
  mod.instruments[0].data = make_sample(100, [](size_t) { return 50; });
  mod.instruments[1].data = make_sample(100, [](size_t) { return 60; });
  std::vector<uint8_t> bytes = mod.bytes();
  const size_t cut = 1084 + 1024 + 40;  // inside instrument 1's data
  // The larger size must come first: resize() can cut the same vector again, but growing it would
  // add zeros instead of the lost bytes.
  for (size_t size : {cut, size_t{1084 + 500}}) {
    bytes.resize(size);
    Song* song = Load_Mod_File(ModBuilder::write_bytes(scratch_ / "cut.mod", bytes).c_str());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->Patterns[0].Notes[0].NoteValue, 1u | 428u << 8);
    // Note 255 occupies pattern bytes 1020 to 1023, present in the first cut and missing when 500
    // pattern bytes remain.
    EXPECT_EQ(song->Patterns[0].Notes[255].NoteValue, size > 1084 + 1024 ? 1u | 428u << 8 : 0u);
    const int8_t* a = song->SampleInfos[0]->Data;
    EXPECT_EQ(a[0], size == cut ? 50 : 0);
    EXPECT_EQ(a[39], size == cut ? 50 : 0);
    // The header still promises 100 bytes, so the buffer has that size and reads as zero from the
    // cut onwards.
    EXPECT_EQ(a[40], 0);
    EXPECT_EQ(a[99], 0);
    EXPECT_EQ(song->SampleInfos[1]->Data[0], 0);
    Free_Mod_File(song);
  }
}

}  // namespace
}  // namespace music_test
