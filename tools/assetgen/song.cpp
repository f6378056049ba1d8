// "tavimor.mod": an 8-channel song in A minor, composed here.
//
// Its layout is the presentation's clock. The music pump mixes one tick
// per frame of the sync timer, 1.45 times as fast as the card plays it,
// runs 1 KB into each half of the DMA buffer and then waits for the card
// to leave the other half: what the sections see of the song runs ahead of
// what is heard by 46 ms at each half's start and by up to 0.5 s at its
// end. So every cue sits just past the point where the pump waits: each
// bar of the first 20 positions lasts a half of the buffer exactly (12 rows
// of 6 ticks at tempo 122, 32760 bytes, with a row at tempo 121 every
// third bar for the 24 bytes three bars lack), and the first two rows, one
// long and one short, put every later bar's first row 1040 to 1056 bytes
// past a half's start. A cue on such a row is seen 33 to 48 ms before it
// is heard.
//   positions 0-1   the intro, in bars of three beats: the four hits the
//                   interference shows its pictures on, the first on the
//                   second row, as the interference draws its first frame,
//                   one every two bars, each held loud and faded out just
//                   before the next;
//   position 2      the drop, where the globe starts;
//   positions 2-19  the letters dance on the pluck struck on every bar's
//                   first row on channel 5 but the one in which the dance
//                   loads its letters, some 36 s of dance;
//   positions 20-   the scroller's music, in four beats, two minutes of it;
//                   players that honour the restart byte go back to
//                   position 20 after the last.
// Channels: 0 kick, 1 snare, 2 hats (and the third hit), 3 the other hits
// and the crash, 4 bass, 5 hats in the intro then the pluck, 6 pad, 7 lead.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "assetgen.h"
#include "instruments.h"
#include "mod_writer.h"
#include "music/song_cues.h"

namespace assetgen {
namespace {

enum Channel { kKickCh, kSnareCh, kHatCh, kHitCh, kBassCh, kPluckCh, kPadCh, kLeadCh, kChannels };

static_assert(kPluckCh == DANCE_CHANNEL && kPluck == DANCE_SAMPLE);

constexpr uint8_t kSetVolume = 0xC, kVolumeSlide = 0xA, kBreak = 0xD, kSpeed = 0xF;
constexpr uint8_t kTempo = 122, kRowTicks = 6;
// The first two rows' tempi (ticks of 771 and 315 bytes, not 455), which
// together put every later bar's first row just past the pump's wait, and
// the one that makes up three bars' shortfall (459).
constexpr uint8_t kFirstRowTempo = 72, kHitRowTempo = 176, kCatchUpTempo = 121;
constexpr int kBar = 16;       // four beats, after the dance
constexpr int kShortBar = 12;  // three beats, a half of the DMA buffer
constexpr int kCatchUpBars = 3;
// The interference builds its noise table for some 0.19 s after the card
// starts and shows its first picture with its first frame: the first hit
// sounds on the second row, which the first row's tempo starts 0.21 s in.
constexpr int kFirstHitRow = 1;
// The bar, counted from the globe's start, in which the dance reads its
// letters from the disk once the rotation's 7.5 s are over: the pluck
// rests in it, since a strike the dance meets only when it is ready would
// put its letter up late. The first letter goes up with the next bar.
constexpr int kDanceLoadsBar = 5;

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
  // One of the interference's hits, trigger k of the cues: held loud while
  // it rings, so that its picture stays clear, then faded out over two
  // rows, and ended by a silent note on its channel, after which the noise
  // takes the picture away and the next one goes in behind it.
  void hit(int row, int k, int held_rows) {
    const SongTrigger& t = INTERFERENCE_TRIGGERS[k];
    const auto ch = static_cast<Channel>(t.Channel);
    drum(row, ch, static_cast<Instrument>(t.Sample));
    for (int r = row + held_rows; r < row + held_rows + 2; ++r) effect(r, ch, kVolumeSlide, 0x08);
    drum(row + held_rows + 2, ch, kClosedHat, 0);
  }
  void crash(int row) { drum(row, kHitCh, kCrash); }
  // Ends a pattern after `rows`; on the last channel, so the row is read
  // whole.
  void break_after(int rows) { effect(rows - 1, kLeadCh, kBreak, 0); }

 private:
  ModPattern& p_;
};

// Two bars a hit over a quiet pad, so that each hit stands well out of
// the bar before it. The pump has mixed the song's first 2.2 s before the
// card starts, so the interference sees the first hit held loud from its
// first frame wherever in them it sounds: it is put where that frame is
// drawn, once the noise table is built. Each is held until the bar before
// the next hit and faded out in its last rows, which the sections see
// while the pump waits for the card.
void intro(ModPattern& p, int first_hit, const Chord* const (&chords)[4], bool last) {
  Writer w(p);
  for (int bar = 0; bar < 4; ++bar) {
    const int row = bar * kShortBar;
    w.note(row, kPadCh, chords[bar]->pad, kReferencePeriod, 14);
    w.drum(row + 4, kPluckCh, kClosedHat, 10);
    w.drum(row + 8, kPluckCh, kClosedHat, 10);
    if (last && bar >= 2)
      w.note(row, kBassCh, kBass, period_for(chords[bar]->bass + 12, kBassReferenceNote), 40);
  }
  // The song's first hit waits for the second row, which begins as the
  // interference, its noise table built, draws its first frame.
  const int row = first_hit == 0 ? kFirstHitRow : 0;
  w.hit(row, first_hit, 2 * kShortBar - 3 - row);
  // The last hit ends the interference; the globe follows at the drop.
  w.hit(2 * kShortBar, first_hit + 1, last ? kShortBar - 3 : 2 * kShortBar - 3);
  if (last) w.roll(40, 48, 1, 30, 64);
  w.break_after(4 * kShortBar);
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
  w.break_after(32);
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
  w.break_after(32);
}

// Bars of the dance, three beats each: bass and kick on the first, the pad
// and a snare on the others, and the pluck struck on the first row and
// held for the bar, faded out in its last row: the letter it puts up stays
// while the pump runs ahead, and the water runs while it waits for the
// card.
void dance_bars(ModPattern& p, const std::vector<const Chord*>& chords, int first_bar) {
  Writer w(p);
  std::vector<Melody> tune;
  const int rows = kShortBar * static_cast<int>(chords.size());
  for (size_t b = 0; b < chords.size(); ++b) {
    const Chord& c = *chords[b];
    const int row = kShortBar * static_cast<int>(b);
    w.drum(row, kPadCh, c.pad);
    if (first_bar + static_cast<int>(b) != kDanceLoadsBar) {
      w.note(row, kPluckCh, kPluck, period_for(c.pluck[0], kPluckReferenceNote));
      w.effect(row + kShortBar - 1, kPluckCh, kVolumeSlide, 0x0F);
    }
    w.note(row, kBassCh, kBass, period_for(c.bass, kBassReferenceNote));
    w.note(row + 6, kBassCh, kBass, period_for(c.bass + 12, kBassReferenceNote));
    w.drum(row, kKickCh, kKick);
    w.drum(row + 4, kSnareCh, kSnare, 40);
    w.drum(row + 8, kSnareCh, kSnare, 48);
    for (int r = 2; r < kShortBar; r += 4) w.drum(row + r, kHatCh, kClosedHat);
    // A phrase of the chord's notes an octave up (within the lead's
    // range), a different shape every other bar.
    auto up = [&c](int k) { return c.pluck[k] + 12 < 84 ? c.pluck[k] + 12 : c.pluck[k]; };
    if ((first_bar + static_cast<int>(b)) % 2 == 0) {
      tune.insert(tune.end(), {{row, up(1), 4}, {row + 4, up(2), 2}, {row + 6, up(3), 6}});
    } else {
      tune.insert(tune.end(), {{row, up(2), 6}, {row + 6, up(1), 2}, {row + 8, up(0), 3}});
    }
  }
  w.crash(0);
  w.melody(tune, rows - 1);
  w.break_after(rows);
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

enum PatternName { kGroove, kV1, kV2, kV3, kB1, kB2, kC1, kC2, kCoda1, kCoda2, kFirstOwn };
// From kFirstOwn on, the patterns of positions 0-19, one each: the rows
// that make up the bars' shortfall sit at rows counted from the song's
// start.

void catch_up(ModFile& mod) {
  int song_row = 0;
  for (int position = 0; position < DANCE_END_ORDER; ++position) {
    ModPattern& p = mod.patterns[kFirstOwn + position];
    Writer w(p);
    int rows = 1;
    while (rows < kRows && p.at(rows - 1, kLeadCh).effect != kBreak) ++rows;
    for (int r = 0; r < rows; ++r, ++song_row) {
      const int in_group = song_row % (kCatchUpBars * kShortBar);
      if (song_row == 0) {
        w.effect(r, kKickCh, kSpeed, kFirstRowTempo);
        w.effect(r, kSnareCh, kSpeed, kRowTicks);
      } else if (song_row == 1) {
        w.effect(r, kKickCh, kSpeed, kHitRowTempo);
      } else if (song_row == 2 || in_group == 0) {
        w.effect(r, kKickCh, kSpeed, kTempo);
      } else if (in_group == kCatchUpBars * kShortBar - 1) {
        w.effect(r, kKickCh, kSpeed, kCatchUpTempo);
      }
    }
  }
}

}  // namespace

std::vector<DataFile> make_song() {
  ModFile mod;
  mod.name = "tavimor";
  mod.channels = kChannels;
  mod.samples = make_instruments();
  mod.patterns.assign(kFirstOwn + DANCE_END_ORDER, ModPattern(kChannels));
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
  const Chord* const calm[4] = {&kAm, &kF, &kAm, &kF};
  const Chord* const rising[4] = {&kDm, &kG, &kF, &kE};
  intro(mod.patterns[kFirstOwn], 0, calm, false);
  intro(mod.patterns[kFirstOwn + 1], 2, rising, true);
  // Positions 2-19: 30 bars, two to a position but for six of one.
  const std::vector<const Chord*> cycle = {&kAm, &kF, &kC, &kG, &kAm, &kF, &kDm, &kE};
  int bar = 0;
  for (int position = GLOBE_START_ORDER; position < DANCE_END_ORDER; ++position) {
    const int bars = position % 3 == 0 ? 1 : 2;
    std::vector<const Chord*> chords;
    for (int b = 0; b < bars; ++b) chords.push_back(cycle[(bar + b) % cycle.size()]);
    dance_bars(mod.patterns[kFirstOwn + position], chords, bar);
    bar += bars;
  }
  catch_up(mod);
  for (int position = 0; position < DANCE_END_ORDER; ++position)
    mod.orders.push_back(static_cast<uint8_t>(kFirstOwn + position));
  mod.restart = static_cast<uint8_t>(mod.orders.size());
  // Two minutes of it: the song comes round again only after the 180 s at
  // which a headless run or a recording presses its key.
  for (uint8_t p : {kGroove, kV1, kV2, kV1, kV3, kB1, kB2, kC1, kC2, kV1, kV2, kV1,    kV3,
                    kB1,     kB2, kC1, kC2, kV1, kV2, kV1, kV3, kB1, kB2, kC1, kCoda1, kCoda2})
    mod.orders.push_back(p);
  return {{"tavimor.mod", write_mod(mod)}};
}

}  // namespace assetgen
