// "tavimor.mod": an 8-channel song in A minor at tempo 125, composed here.
//
// Its layout is the presentation's clock:
//   positions 0-1   intro at speed 7 (17.9 s): the four hits the
//                   interference shows its pictures on, 4.5, 9.0, 12.3 and
//                   15.7 s in, each faded by volume slides and played out
//                   before the next;
//   position 2      the drop, speed 6, where the globe starts;
//   positions 2-19  the letters dance on the pluck that strikes every beat
//                   on channel 5; 32-row patterns (a break at row 31) keep
//                   the dance near 77 s;
//   positions 20-26 the scroller's music, then back to the start.
// Channels: 0 kick, 1 snare, 2 hats (and the third hit), 3 the other hits
// and the crash, 4 bass, 5 hats in the intro then the pluck, 6 pad, 7 lead.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "assetgen.h"
#include "instruments.h"
#include "mod_writer.h"

namespace assetgen {
namespace {

enum Channel { kKickCh, kSnareCh, kHatCh, kHitCh, kBassCh, kPluckCh, kPadCh, kLeadCh, kChannels };

constexpr uint8_t kSetVolume = 0xC, kVolumeSlide = 0xA, kBreak = 0xD, kSpeed = 0xF;
constexpr int kBar = 16;

struct Chord {
  int bass;  // root, lowest octave
  Instrument pad;
  int pluck[4];  // one note a beat
};

constexpr Chord kAm{33, kPadAm, {69, 64, 72, 64}};
constexpr Chord kF{29, kPadF, {65, 72, 69, 60}};
constexpr Chord kC{36, kPadC, {72, 67, 64, 67}};
constexpr Chord kG{31, kPadG, {67, 74, 71, 74}};
constexpr Chord kDm{38, kPadDm, {74, 69, 65, 69}};
constexpr Chord kEm{28, kPadEm, {64, 71, 67, 71}};
constexpr Chord kE{28, kPadE, {64, 71, 68, 71}};

struct Melody {
  int row, note, rows;
};

class Writer {
 public:
  explicit Writer(ModPattern& p) : p_(p) {}

  void note(int row, Channel ch, Instrument s, uint16_t period, int volume = -1) {
    ModCell& c = p_.at(row, ch);
    c.sample = s;
    c.period = period;
    if (volume >= 0) effect(row, ch, kSetVolume, static_cast<uint8_t>(volume));
  }
  void effect(int row, Channel ch, uint8_t e, uint8_t x) {
    ModCell& c = p_.at(row, ch);
    if (c.effect != 0 || c.parameter != 0) throw std::logic_error("two effects in one cell");
    c.effect = e;
    c.parameter = x;
  }
  void drum(int row, Channel ch, Instrument s, int volume = -1) {
    note(row, ch, s, kReferencePeriod, volume);
  }

  void chord_bar(int row, const Chord& c) {
    drum(row, kPadCh, c.pad);
    for (int beat = 0; beat < 4; ++beat)
      note(row + 4 * beat, kPluckCh, kPluck, period_for(c.pluck[beat], kPluckReferenceNote));
  }
  // Eighths with octave leaps, the drive of the main part.
  void bass_eighths(int row, const Chord& c) {
    const int steps[8] = {0, 0, 12, 0, 0, 12, 0, 7};
    for (int i = 0; i < 8; ++i)
      note(row + 2 * i, kBassCh, kBass, period_for(c.bass + steps[i], kBassReferenceNote));
  }
  void bass_every(int row, const Chord& c, int rows) {
    for (int r = 0; r < kBar; r += rows)
      note(row + r, kBassCh, kBass, period_for(c.bass + 12, kBassReferenceNote));
  }
  void four_on_the_floor(int row) {
    for (int r = 0; r < kBar; r += 4) drum(row + r, kKickCh, kKick);
  }
  void backbeat(int row) {
    drum(row + 4, kSnareCh, kSnare);
    drum(row + 12, kSnareCh, kSnare);
  }
  void hats_offbeat(int row, Channel ch, int volume = -1) {
    for (int r = 2; r < kBar; r += 4) drum(row + r, ch, kClosedHat, volume);
  }
  void hats_eighths(int row, Channel ch, int volume) {
    for (int r = 0; r < kBar; r += 2) drum(row + r, ch, kClosedHat, r % 4 == 2 ? -1 : volume);
  }
  // Closed on the beat, open off it.
  void hats_open(int row) {
    for (int r = 0; r < kBar; r += 2) drum(row + r, kHatCh, r % 4 == 2 ? kOpenHat : kClosedHat);
  }
  // Snares growing louder, one every `rows`, over [from, to).
  void roll(int from, int to, int rows, int low, int high) {
    for (int r = from; r < to; r += rows)
      drum(r, kSnareCh, kSnare, low + (high - low) * (r - from) / std::max(1, to - rows - from));
  }
  // Notes that run to `last_row` carry on into the next pattern's first note.
  void melody(const std::vector<Melody>& notes, int last_row = kRows) {
    for (size_t i = 0; i < notes.size(); ++i) {
      const Melody& m = notes[i];
      note(m.row, kLeadCh, kLead, period_for(m.note, kLeadReferenceNote));
      // A quick fade where the next note does not take over.
      const int end = m.row + m.rows;
      if (end < last_row && (i + 1 == notes.size() || notes[i + 1].row != end))
        effect(end, kLeadCh, kVolumeSlide, 0x0F);
    }
  }
  // A hit held loud while it rings, then faded out by slides while it plays
  // itself out: its picture stays clear for the rows held, then dissolves.
  void hit(int row, Channel ch, Instrument s, int held_rows = 6) {
    drum(row, ch, s);
    for (int r = row + held_rows; r < row + held_rows + 4; ++r) effect(r, ch, kVolumeSlide, 0x01);
    for (int r = row + held_rows + 4; r < row + held_rows + 8; ++r)
      effect(r, ch, kVolumeSlide, 0x02);
  }
  void crash(int row) { drum(row, kHitCh, kCrash); }
  // Ends a pattern after 32 rows; on the last channel, so the row is read whole.
  void break_at_32() { effect(31, kLeadCh, kBreak, 0); }

 private:
  ModPattern& p_;
};

void intro_calm(ModPattern& p) {
  Writer w(p);
  w.effect(0, kKickCh, kSpeed, 7);  // a slower row for the intro's half time
  w.effect(0, kSnareCh, kSpeed, 125);
  const Chord* chords[4] = {&kAm, &kF, &kAm, &kF};
  for (int bar = 0; bar < 4; ++bar) w.drum(bar * kBar, kPadCh, chords[bar]->pad);
  for (int bar = 2; bar < 4; ++bar) {
    w.bass_every(bar * kBar, *chords[bar], 8);
    w.hats_offbeat(bar * kBar, kPluckCh, 40);
  }
  w.hit(32, kHitCh, kOrchestraHit);
  w.melody({{36, 76, 4}, {40, 74, 2}, {42, 72, 6}, {52, 72, 2}, {54, 74, 2}, {56, 76, 6}});
}

void intro_rising(ModPattern& p) {
  Writer w(p);
  const Chord* chords[4] = {&kDm, &kG, &kF, &kE};
  for (int bar = 0; bar < 4; ++bar) {
    const int row = bar * kBar;
    w.drum(row, kPadCh, chords[bar]->pad);
    w.bass_every(row, *chords[bar], 4);
    w.hats_eighths(row, kPluckCh, 24);
    if (bar < 3) {
      w.drum(row, kKickCh, kKick);
      w.drum(row + 10, kKickCh, kKick);
    } else {
      w.four_on_the_floor(row);
    }
    if (bar == 1 || bar == 2) w.drum(row + 8, kSnareCh, kSnare);
  }
  w.roll(52, 56, 2, 24, 32);
  w.roll(56, 64, 1, 36, 64);
  w.hit(0, kHitCh, kMinorStab);
  w.hit(24, kHatCh, kBoomHit);
  w.hit(48, kHitCh, kFinalHit, 3);  // the globe follows soon after
  w.melody({{0, 69, 6},
            {6, 74, 2},
            {8, 77, 8},
            {16, 74, 8},
            {24, 71, 4},
            {28, 74, 4},
            {32, 72, 8},
            {40, 69, 4},
            {44, 72, 4},
            {48, 71, 8},
            {56, 68, 6}});
}

// Four bars over Am F C G: the drop, the chorus and its variants.
void progression(Writer& w, bool with_snare_from_bar_2) {
  const Chord* chords[4] = {&kAm, &kF, &kC, &kG};
  for (int bar = 0; bar < 4; ++bar) {
    const int row = bar * kBar;
    w.chord_bar(row, *chords[bar]);
    w.bass_eighths(row, *chords[bar]);
    w.four_on_the_floor(row);
    if (with_snare_from_bar_2 || bar >= 2) w.backbeat(row);
  }
}

void groove(ModPattern& p) {
  Writer w(p);
  w.effect(0, kSnareCh, kSpeed, 6);
  w.crash(0);
  progression(w, false);
  for (int bar = 0; bar < 4; ++bar) w.hats_offbeat(bar * kBar, kHatCh);
  w.drum(47, kSnareCh, kSnare, 24);
  w.roll(60, 64, 1, 32, 56);
}

void chorus(ModPattern& p, bool last) {
  Writer w(p);
  w.crash(0);
  w.crash(32);
  progression(w, true);
  for (int bar = 0; bar < 4; ++bar) w.hats_open(bar * kBar);
  w.drum(30, kKickCh, kKick);
  w.drum(47, kSnareCh, kSnare, 20);
  std::vector<Melody> tune = {{0, 81, 3},  {3, 79, 1},  {4, 76, 4},  {8, 72, 2},  {10, 74, 2},
                              {12, 76, 4}, {16, 77, 3}, {19, 76, 1}, {20, 72, 4}, {24, 69, 2},
                              {26, 72, 2}, {28, 77, 4}, {32, 79, 3}, {35, 77, 1}, {36, 76, 4},
                              {40, 72, 2}, {42, 76, 2}, {44, 79, 4}};
  if (last) {
    tune.insert(tune.end(), {{48, 71, 4}, {52, 74, 4}, {56, 79, 7}});
    w.roll(56, 64, 1, 36, 64);
  } else {
    tune.insert(tune.end(), {{48, 74, 4}, {52, 79, 4}, {56, 77, 2}, {58, 76, 2}, {60, 74, 4}});
    w.drum(62, kKickCh, kKick);
  }
  w.melody(tune);
}

// Two bars of the verse: the chords, the full beat and a lead phrase.
void verse(ModPattern& p, const Chord& first, const Chord& second, const std::vector<Melody>& tune,
           bool fill) {
  Writer w(p);
  const Chord* chords[2] = {&first, &second};
  for (int bar = 0; bar < 2; ++bar) {
    const int row = bar * kBar;
    w.chord_bar(row, *chords[bar]);
    w.bass_eighths(row, *chords[bar]);
    w.hats_eighths(row, kHatCh, 24);
    if (bar == 0 || !fill) {
      w.four_on_the_floor(row);
      w.backbeat(row);
    }
  }
  if (fill) {
    w.four_on_the_floor(16);
    w.drum(20, kSnareCh, kSnare);
    w.roll(24, 32, 1, 30, 60);
  } else {
    w.drum(30, kKickCh, kKick);
  }
  w.melody(tune, 31);
  w.break_at_32();
}

// Two bars without the kick, or with it coming back under a snare roll.
void breakdown(ModPattern& p, const Chord& first, const Chord& second,
               const std::vector<Melody>& tune, bool build) {
  Writer w(p);
  const Chord* chords[2] = {&first, &second};
  for (int bar = 0; bar < 2; ++bar) {
    const int row = bar * kBar;
    w.chord_bar(row, *chords[bar]);
    w.bass_every(row, *chords[bar], 8);
    w.hats_offbeat(row, kHatCh, 28);
  }
  if (build) {
    w.four_on_the_floor(16);
    w.roll(8, 16, 4, 16, 24);
    w.roll(16, 24, 2, 28, 40);
    w.roll(24, 32, 1, 44, 64);
  }
  w.melody(tune, 31);
  w.break_at_32();
}

const std::vector<Melody> kVerseA = {{0, 76, 3},  {3, 74, 1},  {4, 72, 2},  {6, 71, 2},
                                     {8, 72, 4},  {12, 69, 4}, {16, 69, 2}, {18, 72, 2},
                                     {20, 77, 4}, {24, 76, 3}, {27, 72, 1}, {28, 74, 3}};
const std::vector<Melody> kVerseB = {{0, 76, 2},  {2, 79, 2},  {4, 76, 2},  {6, 74, 2},
                                     {8, 72, 2},  {10, 74, 2}, {12, 76, 4}, {16, 74, 6},
                                     {22, 71, 2}, {24, 67, 4}, {28, 74, 3}};
const std::vector<Melody> kVerseEnd = {{0, 76, 2},  {2, 79, 2},  {4, 81, 4},
                                       {8, 79, 2},  {10, 76, 2}, {12, 74, 4},
                                       {16, 71, 4}, {20, 74, 4}, {24, 76, 7}};
const std::vector<Melody> kBreakA = {{0, 77, 8},  {8, 76, 4},  {12, 74, 4},
                                     {16, 76, 8}, {24, 79, 4}, {28, 71, 3}};
const std::vector<Melody> kBreakB = {{0, 81, 8}, {8, 79, 4}, {12, 77, 4}, {16, 80, 8}, {24, 76, 7}};
const std::vector<Melody> kCodaA = {{0, 81, 8}, {8, 76, 8}, {16, 77, 8}, {24, 81, 7}};
const std::vector<Melody> kCodaB = {{0, 79, 8}, {8, 76, 8}, {16, 74, 8}, {24, 71, 6}};

enum PatternName { kIntro1, kIntro2, kGroove, kV1, kV2, kV3, kB1, kB2, kC1, kC2, kCoda1, kCoda2 };

}  // namespace

std::vector<DataFile> make_song() {
  ModFile mod;
  mod.name = "tavimor";
  mod.channels = kChannels;
  mod.samples = make_instruments();
  mod.patterns.assign(kCoda2 + 1, ModPattern(kChannels));
  intro_calm(mod.patterns[kIntro1]);
  intro_rising(mod.patterns[kIntro2]);
  groove(mod.patterns[kGroove]);
  verse(mod.patterns[kV1], kAm, kF, kVerseA, false);
  verse(mod.patterns[kV2], kC, kG, kVerseB, false);
  verse(mod.patterns[kV3], kC, kG, kVerseEnd, true);
  breakdown(mod.patterns[kB1], kDm, kEm, kBreakA, false);
  breakdown(mod.patterns[kB2], kF, kE, kBreakB, true);
  chorus(mod.patterns[kC1], false);
  chorus(mod.patterns[kC2], true);
  verse(mod.patterns[kCoda1], kAm, kF, kCodaA, false);
  verse(mod.patterns[kCoda2], kC, kG, kCodaB, true);
  mod.orders = {kIntro1, kIntro2, kGroove, kV1, kV2, kV1, kV3, kB1, kB2,
                kC1,     kC2,     kV1,     kV2, kV1, kV3, kB1, kB2, kC1,
                kCoda1,  kCoda2,  kGroove, kV1, kV2, kV1, kV3, kC1, kC2};
  return {{"tavimor.mod", write_mod(mod)}};
}

}  // namespace assetgen
