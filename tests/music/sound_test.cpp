#include "music_fixture.h"

namespace music_test {
namespace {

constexpr int kP = 428;  // step 24913: 168 source bytes per tick of 444

// Instrument 1: long, unlooped, volume 40. Instrument 2: volume 50.
// Instrument 3: 4 bytes, over within a tick.
ModBuilder song_with_instruments(int positions = 1) {
  ModBuilder mod;
  mod.length = static_cast<uint8_t>(positions);
  for (int i = 0; i < positions; ++i) mod.orders[i] = static_cast<uint8_t>(i);
  mod.instruments[0] = {.name = {}, .data = std::vector<int8_t>(20000, 64), .volume = 40};
  mod.instruments[1] = {.name = {}, .data = std::vector<int8_t>(20000, 32), .volume = 50};
  mod.instruments[2] = {.name = {}, .data = std::vector<int8_t>(4, 64), .volume = 30};
  return mod;
}

class SequencerTest : public MusicTest {
 protected:
  // Calls until the next row has been read (inclusive); returns the count.
  int calls_to_next_row() {
    int calls = 0;
    do {
      tick();
      ++calls;
    } while (status_->Ticks != 0);
    return calls;
  }
};

TEST_F(SequencerTest, StartReadsRowZeroAtOnceAndRowsLastSpeedTicks) {
  ModBuilder mod = song_with_instruments();
  mod.cell(0, 2, 0, {.effect = 0xF, .parameter = 3});
  ASSERT_NE(play(mod), nullptr);
  EXPECT_EQ(status_->Speed, 6);
  EXPECT_EQ(status_->BPM, 125);
  EXPECT_EQ(status_->Ticks, -1);
  EXPECT_EQ(status_->NextNote, song_->Patterns[0].Notes);
  EXPECT_EQ(tick().size(), 444u);
  EXPECT_EQ(status_->Ticks, 0);
  EXPECT_EQ(status_->PatternLine, 1);
  EXPECT_EQ(status_->OrderNumber, 0);
  EXPECT_EQ(status_->NextNote, song_->Patterns[0].Notes + 4);
  EXPECT_EQ(calls_to_next_row(), 6);  // row 1 at call 7
  EXPECT_EQ(calls_to_next_row(), 6);  // row 2, with F03, at call 13
  EXPECT_EQ(status_->Speed, 3);
  EXPECT_EQ(calls_to_next_row(), 3);  // the F03 row itself lasts 3 ticks
  EXPECT_EQ(status_->PatternLine, 4);
}

TEST_F(SequencerTest, FxxBelow32SetsSpeedFromTheNextTickAndAboveSetsTempoAtOnce) {
  ModBuilder mod = song_with_instruments();
  mod.cell(0, 0, 1, {.effect = 0xF, .parameter = 0x20});
  mod.cell(0, 1, 2, {.effect = 0xF, .parameter = 0xFF});
  mod.cell(0, 1, 3, {.effect = 0xF, .parameter = 0x1F});
  mod.cell(0, 2, 0, {.effect = 0xF, .parameter = 0x00});
  ASSERT_NE(play(mod), nullptr);
  EXPECT_EQ(tick().size(), 1736u);  // BPM 32 counts in the tick that reads it
  EXPECT_EQ(status_->BPM, 32);
  EXPECT_EQ(status_->Speed, 6);
  ticks(5);
  EXPECT_EQ(tick().size(), 217u);
  EXPECT_EQ(status_->Speed, 31);
  EXPECT_EQ(calls_to_next_row(), 31);
  // F00 is ignored: the song keeps its speed rather than stopping.
  EXPECT_EQ(status_->Speed, 31);
  EXPECT_EQ(status_->PatternLine, 3);
  EXPECT_EQ(calls_to_next_row(), 31);
}

TEST_F(SequencerTest, APatternBreakSkipsTheRestOfTheRowAndShowsItsTargetAtOnce) {
  ModBuilder mod = song_with_instruments(3);
  mod.cell(0, 0, 1, {.sample = 1, .period = kP, .effect = 0xA, .parameter = 0x01});
  mod.cell(0, 1, 0, {.effect = 0xD, .parameter = 0x10});
  mod.cell(0, 1, 1, {.sample = 2, .period = kP});  // never read
  mod.cell(0, 1, 2, {.sample = 2, .period = kP});
  mod.cell(1, 10, 2, {.sample = 1, .period = kP});
  ASSERT_NE(play(mod), nullptr);
  ticks(7);
  EXPECT_EQ(status_->PatternLine, 10);
  EXPECT_EQ(status_->OrderNumber, 1);
  EXPECT_EQ(status_->NextNote, song_->Patterns[1].Notes + 10 * 4);
  EXPECT_EQ(status_->SampleNumber[1], 1);
  EXPECT_EQ(status_->SampleNumber[2], 0);
  // Channel 1 keeps the previous row's slide: 40 - 5 (row 0) - 5 (row 1).
  ticks(5);
  EXPECT_EQ(status_->TrackVolume[1], 30);
  tick();
  EXPECT_EQ(status_->SampleNumber[2], 1);
  EXPECT_EQ(status_->PatternLine, 11);
}

TEST_F(SequencerTest, BreakTargetsAndTheWrapAtTheLastPosition) {
  for (auto [parameter, row] : {std::pair{0x64, 0}, {0x70, 0}, {0x09, 9}, {0x19, 19}, {0x00, 0}}) {
    ModBuilder mod = song_with_instruments(2);
    mod.byte_951 = 1;  // a restart byte the song must not follow
    mod.cell(0, 0, 3, {.effect = 0xD, .parameter = 0x01});
    mod.cell(1, 1, 2, {.effect = 0xD, .parameter = parameter});
    ASSERT_NE(play(mod), nullptr);
    tick();
    EXPECT_EQ(status_->OrderNumber, 1);
    EXPECT_EQ(status_->PatternLine, 1);
    ticks(6);
    EXPECT_EQ(status_->OrderNumber, 0) << parameter;
    EXPECT_EQ(status_->PatternLine, row) << parameter;
    std::free(status_);
    Free_Mod_File(song_);
    status_ = nullptr;
    song_ = nullptr;
  }
}

TEST_F(SequencerTest, TheLastRowMovesOnToTheNextPositionAndTheSongWraps) {
  ModBuilder mod = song_with_instruments(2);
  mod.orders = {1, 0};
  mod.cell(0, 5, 0, {.effect = 0xB, .parameter = 0x05});
  ASSERT_NE(play(mod), nullptr);
  EXPECT_EQ(status_->NextNote, song_->Patterns[1].Notes);
  ticks(63 * 6);
  EXPECT_EQ(status_->PatternLine, 63);
  tick();
  EXPECT_EQ(status_->PatternLine, 0);
  EXPECT_EQ(status_->OrderNumber, 1);
  EXPECT_EQ(status_->NextNote, song_->Patterns[0].Notes);
  ticks(6 * 6);  // B05 in row 5 jumps nowhere
  EXPECT_EQ(status_->PatternLine, 6);
  EXPECT_EQ(status_->OrderNumber, 1);
  ticks(58 * 6);
  EXPECT_EQ(status_->PatternLine, 0);
  EXPECT_EQ(status_->OrderNumber, 0);
}

struct NoteCase {
  const char* name;
  Cell second;  // the cell of row 1, after instrument 1 at period kP and C10
  int sample_number, pitch, volume;
  bool restarts;
};

class NoteRuleTest : public SequencerTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteRuleTest, InstrumentAndPeriodDecideRestartPitchAndVolume) {
  const NoteCase c = GetParam();
  ModBuilder mod = song_with_instruments();
  mod.cell(0, 0, 0, {.sample = 1, .period = kP, .effect = 0xC, .parameter = 0x10});
  mod.cell(0, 1, 0, c.second);
  ASSERT_NE(play(mod), nullptr);
  ticks(7);
  EXPECT_EQ(status_->SampleNumber[0], c.sample_number);
  EXPECT_EQ(status_->TrackPitch[0], c.pitch);
  EXPECT_EQ(status_->TrackVolume[0], c.volume);
  // A restart leaves one tick's worth of position, a continuing sample seven.
  const uint32_t step = 10663140 / static_cast<uint32_t>(c.pitch);
  const uint32_t old_step = 10663140 / kP;
  EXPECT_EQ(status_->SSampleOffset[0], c.restarts ? 444 * step : 6 * 444 * old_step + 444 * step);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NoteRuleTest,
    ::testing::Values(
        NoteCase{"SameInstrumentOnly", {.sample = 1}, 1, kP, 40, false},
        NoteCase{"OtherInstrumentOnly", {.sample = 2}, 2, kP, 50, true},
        NoteCase{"OtherInstrumentWithPortamento",
                 {.sample = 2, .period = 200, .effect = 3},
                 2,
                 200,
                 50,
                 true},
        NoteCase{"PeriodOnly", {.period = 300}, 1, 300, 16, true},
        NoteCase{
            "PeriodWithEffect", {.period = 300, .effect = 1, .parameter = 1}, 1, 300, 16, false},
        NoteCase{"PeriodWithSetVolume",
                 {.period = 300, .effect = 0xC, .parameter = 9},
                 1,
                 300,
                 9,
                 false},
        NoteCase{"SameInstrumentAndPeriod", {.sample = 1, .period = 300}, 1, 300, 40, true},
        NoteCase{
            "SameWithPortamento", {.sample = 1, .period = 300, .effect = 3}, 1, 300, 40, false},
        NoteCase{
            "SameWithPortaSlide", {.sample = 1, .period = 300, .effect = 5}, 1, 300, 40, false},
        NoteCase{"SameWithNoteDelay",
                 {.sample = 1, .period = 300, .effect = 0xE, .parameter = 0xD2},
                 1,
                 300,
                 40,
                 false},
        NoteCase{"SameWithOtherExtended",
                 {.sample = 1, .period = 300, .effect = 0xE, .parameter = 0xC2},
                 1,
                 300,
                 40,
                 true},
        // Numbers past 31 name no instrument: the period alone counts.
        NoteCase{"InstrumentPast31", {.sample = 0x20, .period = 300}, 1, 300, 16, true},
        NoteCase{"InstrumentPast31NoPeriod",
                 {.sample = 0xFF, .effect = 0xC, .parameter = 5},
                 1,
                 kP,
                 5,
                 false}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST_F(SequencerTest, APeriodDoesNotWakeASilentChannel) {
  ModBuilder mod = song_with_instruments();
  mod.cell(0, 0, 0, {.sample = 3, .period = kP});
  mod.cell(0, 1, 0, {.period = 200});
  mod.cell(0, 2, 0, {.sample = 3});
  ASSERT_NE(play(mod), nullptr);
  tick();
  EXPECT_EQ(status_->SampleNumber[0], 0);  // 4 bytes run out in the first tick
  ticks(6);
  EXPECT_EQ(status_->SampleNumber[0], 0);
  EXPECT_EQ(status_->TrackPitch[0], 200);
  ticks(6);
  EXPECT_EQ(status_->SampleNumber[0], 0);  // woke at 200 and ran out again
  // The position that would land within the last step is not played.
  EXPECT_EQ(status_->SSampleOffset[0], 4 * (10663140u / 200));
}

TEST_F(SequencerTest, VolumeSlidesRunFromTheSecondTickAndStopAtTheirLimits) {
  ModBuilder mod = song_with_instruments(1);
  mod.cell(0, 0, 0, {.sample = 1, .period = kP, .effect = 0xA, .parameter = 0x05});
  mod.cell(0, 0, 1, {.sample = 1, .period = kP, .effect = 0xA, .parameter = 0x50});
  mod.cell(0, 0, 2, {.sample = 1, .period = kP, .effect = 0xA, .parameter = 0x55});
  mod.cell(0, 0, 3, {.sample = 1, .period = kP, .effect = 0xA, .parameter = 0x00});
  mod.cell(0, 1, 0, {.sample = 1, .effect = 0xA, .parameter = 0x0F});
  mod.cell(0, 1, 1, {.sample = 1, .effect = 0xA, .parameter = 0x10});
  ASSERT_NE(play(mod), nullptr);
  const std::vector<std::array<int, 4>> expected = {
      {40, 40, 40, 40},
      {35, 45, 40, 40},
      {30, 50, 40, 40},
      {25, 55, 40, 40},
      {20, 60, 40, 40},
      {15, 64, 40, 40},
      // Row 1: each instrument resets to 40, then 15 down stops at 0, 1 up.
      {40, 40, 40, 40},
      {25, 41, 40, 40},
      {10, 42, 40, 40},
      {0, 43, 40, 40},
      {0, 44, 40, 40},
      {0, 45, 40, 40},
      // Row 2 is empty: the slides are gone.
      {0, 45, 40, 40},
      {0, 45, 40, 40}};
  for (size_t t = 0; t < expected.size(); ++t) {
    const std::vector<uint8_t> out = tick();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(status_->TrackVolume[k], expected[t][k]) << t << " " << k;
    // The mixer uses the volume of this tick: sample bytes are 64 on every
    // channel, so the first (subtracted) and the three added give this.
    int sum = 128 - ((64 * (expected[t][0] >> 1)) >> 7);
    for (int k = 1; k < 4; ++k) sum += (64 * (expected[t][k] >> 1)) >> 7;
    EXPECT_EQ(out[0], static_cast<uint8_t>(sum)) << t;
  }
  EXPECT_EQ(status_->EffectRoutine[0], nullptr);
  EXPECT_EQ(status_->SampleNumber[0], 1);  // volume 0 keeps the channel active
}

TEST_F(SequencerTest, SetVolumeIsNotLimitedAndSlidesFromItKeepEightBitRules) {
  ModBuilder mod = song_with_instruments();
  mod.cell(0, 0, 0, {.sample = 1, .period = kP, .effect = 0xC, .parameter = 0x50});
  mod.cell(0, 0, 1, {.sample = 1, .period = kP, .effect = 0xC, .parameter = 200});
  mod.cell(0, 1, 0, {.effect = 0xA, .parameter = 0x10});
  mod.cell(0, 1, 1, {.effect = 0xA, .parameter = 0x01});
  mod.cell(0, 1, 2, {.effect = 0xC, .parameter = 200});
  mod.cell(0, 2, 2, {.effect = 0xA, .parameter = 0x10});
  ASSERT_NE(play(mod), nullptr);
  const std::vector<uint8_t> out = tick();
  EXPECT_EQ(status_->TrackVolume[0], 80);
  EXPECT_EQ(status_->TrackVolume[1], -56);
  // Factors 40 and -28 on bytes of 64: 128 - 20 + (-14).
  EXPECT_EQ(out[0], 94);
  ticks(6);
  EXPECT_EQ(status_->TrackVolume[0], 80);
  EXPECT_EQ(status_->TrackVolume[1], -56);
  tick();
  EXPECT_EQ(status_->TrackVolume[0], 64);  // 81 is past the top
  EXPECT_EQ(status_->TrackVolume[1], 0);   // -57 reads as below zero
  ticks(5);
  EXPECT_EQ(status_->TrackPitch[2], 0);  // channel 2 never sounded
  ticks(2);
  // Set volume reaches a silent channel; its slide does not run there.
  EXPECT_EQ(status_->TrackVolume[2], -56);
}

TEST_F(SequencerTest, NoRoutineRunsOnASilentChannel) {
  ModBuilder mod = song_with_instruments();
  mod.cell(0, 0, 0, {.sample = 3, .period = kP, .effect = 0xA, .parameter = 0x01});
  ASSERT_NE(play(mod), nullptr);
  ticks(6);
  EXPECT_EQ(status_->SampleNumber[0], 0);
  EXPECT_EQ(status_->TrackVolume[0], 30);
  EXPECT_NE(status_->EffectRoutine[0], nullptr);
}

}  // namespace
}  // namespace music_test
