// Our sequencer against libxmp's, tick by tick on the same files: song
// position, row, tick, speed, tempo, and per channel the instrument
// sounding and its volume.
//
// How libxmp's frame info maps onto our status (checked on these files):
// - pos, row, frame, speed and bpm are those of the frame just played, as
//   ours after the call; our row is the one named by OrderNumber and
//   PatternLine before the call that read it, as those name the next row.
// - instrument is 0-based, 255 before the channel's first instrument; ours
//   counts from 1.
// - volume is on our 0..64 scale, but 0 once the sample has ended, where our
//   TrackVolume keeps its value and SampleNumber goes to 0 instead.
// - The channel info is taken before the frame is mixed, so a sample that
//   runs out while a frame is mixed shows as ended (position at the sample's
//   length) only in the next frame's info. Ours is read after the mix. An
//   end in the very tick before the channel's next note would be hidden by
//   that note; the files here have none.
// - Our clock is 1.94% faster than xmp's, so samples run out sooner: their
//   lengths and periods are chosen to end in the same tick on both.

#include <xmp.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "music_fixture.h"
#include "peer_songs.h"

namespace music_test {
namespace {

constexpr int kChannels = 4;

struct Channel {
  int sample = 0;  // 0: silent
  int volume = 0;  // only while sounding
  bool operator==(const Channel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Channel& c) {
  return out << c.sample << "/" << c.volume;
}

struct TickState {
  int pos = 0, row = 0, tick = 0, speed = 0, bpm = 0;
  std::array<Channel, kChannels> channels{};
  bool operator==(const TickState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TickState& s) {
  out << "pos " << s.pos << " row " << s.row << " tick " << s.tick << " speed " << s.speed
      << " bpm " << s.bpm << " |";
  for (const Channel& c : s.channels) out << " " << c;
  return out;
}

struct Trace {
  std::vector<TickState> ticks;
  // Ours only: the position and row that OrderNumber and PatternLine name
  // after each tick.
  std::vector<std::pair<int, int>> next_rows;
};

class XmpTraceTest : public MusicTest {
 protected:
  Trace ours(const ModBuilder& mod, int count) {
    Trace trace;
    if (play(mod) == nullptr) return trace;
    int pos = 0, row = 0;
    for (int t = 0; t < count; ++t) {
      const int next_pos = status_->OrderNumber, next_row = status_->PatternLine;
      tick();
      if (status_->Ticks == 0) pos = next_pos, row = next_row;
      TickState s{.pos = pos,
                  .row = row,
                  .tick = status_->Ticks,
                  .speed = status_->Speed,
                  .bpm = status_->BPM};
      for (int c = 0; c < kChannels; ++c) {
        const int sample = status_->SampleNumber[c];
        s.channels[c] = {sample, sample ? status_->TrackVolume[c] : 0};
      }
      trace.ticks.push_back(s);
      trace.next_rows.emplace_back(status_->OrderNumber, status_->PatternLine);
    }
    return trace;
  }

  static Trace theirs(const std::string& path, int count) {
    Trace trace;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, path.c_str()) != 0) {
      xmp_free_context(ctx);
      return trace;
    }
    std::vector<xmp_frame_info> frames;
    xmp_module_info module{};
    if (xmp_start_player(ctx, 22222, XMP_FORMAT_MONO) == 0 &&
        xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER) == 0) {
      xmp_get_module_info(ctx, &module);
      // One frame more: it shows the ends of samples during the last one.
      for (int t = 0; t <= count && xmp_play_frame(ctx) == 0; ++t) {
        frames.emplace_back();
        xmp_get_frame_info(ctx, &frames.back());
      }
    }
    auto ended = [&](const xmp_frame_info& f, int c) {
      const xmp_channel_info& ci = f.channel_info[c];
      if (ci.instrument == 255) return true;
      const xmp_sample& s = module.mod->xxs[ci.sample];
      return (s.flg & XMP_SAMPLE_LOOP) == 0 && static_cast<int>(ci.position) >= s.len;
    };
    for (size_t t = 0; t + 1 < frames.size(); ++t) {
      const xmp_frame_info& f = frames[t];
      TickState s{.pos = f.pos, .row = f.row, .tick = f.frame, .speed = f.speed, .bpm = f.bpm};
      for (int c = 0; c < kChannels; ++c) {
        const xmp_channel_info& ci = f.channel_info[c];
        // Silent after this frame's mix: ended before it, or during it.
        if (!ended(f, c) && !ended(frames[t + 1], c))
          s.channels[c] = {ci.instrument + 1, ci.volume};
      }
      trace.ticks.push_back(s);
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return trace;
  }

  // Both traces; equal up to the given tick (all of them by default).
  std::pair<Trace, Trace> traces(const ModBuilder& mod, int count, int equal_to = -1) {
    std::pair<Trace, Trace> both{ours(mod, count), theirs(mod.write(file_name()), count)};
    const auto& [a, b] = both;
    EXPECT_EQ(a.ticks.size(), size_t(count));
    EXPECT_EQ(b.ticks.size(), size_t(count));
    if (HasFailure()) return both;
    for (int t = 0; t < (equal_to < 0 ? count : equal_to); ++t) {
      EXPECT_EQ(a.ticks[t], b.ticks[t]) << "tick " << t;
      if (HasFailure()) break;
    }
    return both;
  }

  void compare(const ModBuilder& mod, int count) {
    const auto [a, b] = traces(mod, count);
    if (HasFailure()) return;
    // What the sections read: while a row sounds, ours already names the
    // row that xmp reads next.
    for (int t = 0, read = 0; t < count; ++t) {
      while (read <= t || (read < count && b.ticks[read].tick != 0)) ++read;
      if (read == count) break;
      ASSERT_EQ(a.next_rows[t], std::pair(b.ticks[read].pos, b.ticks[read].row)) << "tick " << t;
    }
  }
};

// Instrument 1 runs out within a row, 2 loops, 3 runs out within a row; at
// the periods used, both clocks end each one in the same tick.
ModBuilder melody() {
  ModBuilder mod;
  mod.length = 2;
  mod.orders = {0, 1};
  mod.instruments[0] = square(600);
  mod.instruments[1] = square(4000, 40, 16);
  mod.instruments[2] = square(1000, 50);
  mod.cell(0, 0, 0, {.sample = 1, .period = 428});
  mod.cell(0, 0, 1, {.sample = 2, .period = 320, .effect = 0xF, .parameter = 0x7D});
  mod.cell(0, 0, 3, {.sample = 3, .period = 254});
  mod.cell(0, 4, 0, {.sample = 3, .period = 254});  // another instrument, channel silent
  mod.cell(0, 4, 3, {.sample = 3, .period = 254});  // the same one, channel silent
  mod.cell(0, 8, 1, {.period = 285});               // period alone restarts
  mod.cell(0, 9, 1, {.effect = 0xC, .parameter = 0x20});
  mod.cell(0, 10, 1, {.sample = 2});  // same instrument alone: default volume
  mod.cell(0, 12, 1, {.sample = 1, .period = 428});
  mod.cell(0, 16, 2, {.sample = 2, .period = 214, .effect = 0xC, .parameter = 0x18});
  mod.cell(0, 20, 0, {.sample = 1, .period = 381});
  mod.cell(0, 30, 2, {.sample = 3, .period = 254});
  mod.cell(1, 0, 0, {.sample = 3, .period = 226});
  mod.cell(1, 0, 3, {.sample = 1, .period = 428});
  mod.cell(1, 2, 0, {.sample = 2, .period = 190});
  mod.cell(1, 8, 3, {.sample = 3, .period = 300});
  mod.cell(1, 32, 1, {.sample = 1, .period = 214});
  for (int c = 0; c < 3; ++c) mod.cell(1, 48, c, {.sample = c + 1, .period = 254});
  return mod;
}

ModBuilder volume_slides() {
  ModBuilder mod;
  mod.instruments[0] = square(600);
  mod.instruments[1] = square(4000, 40, 16);
  mod.cell(0, 0, 0, {.sample = 2, .period = 428});
  mod.cell(0, 0, 3, {.effect = 0xF, .parameter = 0x7D});
  // A00 has no memory of the slide before it.
  const std::pair<int, int> slides[] = {{0xA, 0x04}, {0xA, 0x00}, {0xA, 0x0F}, {0xA, 0x30},
                                        {0xA, 0xF0}, {0xC, 0x10}, {0xA, 0x20}};
  for (int r = 0; r < 7; ++r)
    mod.cell(0, r + 1, 0, {.effect = slides[r].first, .parameter = slides[r].second});
  // Row 8 is empty: the slide of row 7 ends with its row.
  mod.cell(0, 9, 0, {.sample = 2});
  mod.cell(0, 10, 0, {.effect = 0xC, .parameter = 0x40});
  mod.cell(0, 11, 0, {.effect = 0xA, .parameter = 0x01});
  // Down to 0, where the channel keeps sounding.
  mod.cell(0, 16, 2, {.sample = 2, .period = 300, .effect = 0xA, .parameter = 0x0A});
  for (int r = 17; r < 20; ++r) mod.cell(0, r, 2, {.effect = 0xA, .parameter = 0x0A});
  mod.cell(0, 20, 3, {.sample = 1, .period = 428, .effect = 0xA, .parameter = 0x02});
  mod.cell(0, 24, 1, {.sample = 2, .period = 320, .effect = 0xC, .parameter = 0x00});
  for (int r = 25; r < 30; ++r) mod.cell(0, r, 1, {.effect = 0xA, .parameter = 0x90});
  return mod;
}

// Breaks stand in the last channel: both peers read the rest of a row after
// a break, where ours does not.
ModBuilder pattern_breaks() {
  ModBuilder mod;
  mod.length = 4;
  mod.orders = {0, 2, 1, 2};
  mod.instruments[0] = square(600);
  mod.instruments[1] = square(4000, 40, 16);
  mod.cell(0, 0, 0, {.sample = 2, .period = 428});
  mod.cell(0, 0, 1, {.effect = 0xF, .parameter = 0x7D});
  mod.cell(0, 4, 3, {.effect = 0xD, .parameter = 0x10});
  mod.cell(0, 63, 3, {.effect = 0xD, .parameter = 0x0A});  // row 10
  mod.cell(2, 10, 0, {.sample = 1, .period = 320});
  mod.cell(2, 20, 3, {.effect = 0xD, .parameter = 0x32});
  mod.cell(2, 40, 3, {.effect = 0xD, .parameter = 0x70});  // row 0
  mod.cell(1, 32, 2, {.sample = 1, .period = 214});
  mod.cell(1, 40, 3, {.effect = 0xD, .parameter = 0x00});
  mod.cell(1, 50, 3, {.effect = 0xD, .parameter = 0x64});  // row 0
  return mod;
}

ModBuilder speed_and_tempo() {
  ModBuilder mod;
  mod.instruments[1] = square(4000, 40, 16);
  for (int r = 0; r < 64; r += 4) mod.cell(0, r, 0, {.sample = 2, .period = 300});
  add_speed_and_tempo_changes(mod);
  mod.cell(0, 32, 3, {.effect = 0xF, .parameter = 0x00});  // ignored
  mod.cell(0, 56, 2, {.effect = 0xF, .parameter = 0x1F});
  return mod;
}

TEST_F(XmpTraceTest, Melody) {
  compare(melody(), 800);
}
TEST_F(XmpTraceTest, VolumeSlides) {
  compare(volume_slides(), 300);
}
TEST_F(XmpTraceTest, PatternBreaks) {
  compare(pattern_breaks(), 700);
}
TEST_F(XmpTraceTest, SpeedAndTempo) {
  compare(speed_and_tempo(), 600);
}

// Where ProTracker's rules, which xmp follows, and ours part: the traces
// agree up to the tick given and there show these states of the channel.
struct Difference {
  const char* name;
  ModBuilder (*make)();
  int tick, channel;
  Channel ours, xmp;
};

// Instrument 1 runs out after three ticks at period 428, instrument 2 loops.
ModBuilder two_instruments() {
  ModBuilder mod;
  mod.instruments[0] = square(600);
  mod.instruments[1] = square(4000, 40, 16);
  mod.cell(0, 0, 3, {.effect = 0xF, .parameter = 0x7D});
  return mod;
}

const Difference kDifferences[] = {
    // Ours reads nothing after a break in its row; xmp plays the note.
    {"BreakEndsTheRow",
     [] {
       ModBuilder mod = two_instruments();
       mod.cell(0, 0, 0, {.sample = 2, .period = 428});
       mod.cell(0, 4, 1, {.effect = 0xD, .parameter = 0x10});
       mod.cell(0, 4, 2, {.sample = 1, .period = 300});
       return mod;
     },
     24,
     2,
     {0, 0},
     {1, 64}},
    // Another instrument alone: ours starts it at once and it runs out;
    // xmp keeps the old loop playing until the new sample takes over.
    {"InstrumentAloneStartsAtOnce",
     [] {
       ModBuilder mod = two_instruments();
       mod.cell(0, 0, 0, {.sample = 2, .period = 428});
       mod.cell(0, 2, 0, {.sample = 1});
       return mod;
     },
     15,
     0,
     {0, 0},
     {1, 64}},
    // A period alone after the sample ran out: ours stays silent, xmp
    // plays the sample again.
    {"PeriodAloneDoesNotWake",
     [] {
       ModBuilder mod = two_instruments();
       mod.cell(0, 0, 0, {.sample = 1, .period = 428});
       mod.cell(0, 2, 0, {.period = 300});
       return mod;
     },
     12,
     0,
     {0, 0},
     {1, 64}},
    // Ours keeps a volume above 64; xmp limits it.
    {"SetVolumeAbove64",
     [] {
       ModBuilder mod = two_instruments();
       mod.cell(0, 0, 0, {.sample = 2, .period = 428});
       mod.cell(0, 2, 0, {.effect = 0xC, .parameter = 0x50});
       return mod;
     },
     12,
     0,
     {2, 80},
     {2, 64}},
    // A slide with both halves set: ours does nothing, xmp slides up.
    {"SlideWithBothHalves",
     [] {
       ModBuilder mod = two_instruments();
       mod.cell(0, 0, 0, {.sample = 2, .period = 428});
       mod.cell(0, 2, 0, {.effect = 0xA, .parameter = 0x55});
       return mod;
     },
     13,
     0,
     {2, 40},
     {2, 45}},
};

class XmpDifferenceTest : public XmpTraceTest, public ::testing::WithParamInterface<Difference> {};

TEST_P(XmpDifferenceTest, PartsAtTheTickGiven) {
  const Difference& d = GetParam();
  const auto [a, b] = traces(d.make(), d.tick + 1, d.tick);
  if (HasFailure()) return;
  EXPECT_EQ(a.ticks[d.tick].channels[d.channel], d.ours);
  EXPECT_EQ(b.ticks[d.tick].channels[d.channel], d.xmp);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmpDifferenceTest, ::testing::ValuesIn(kDifferences),
                         [](const ::testing::TestParamInfo<Difference>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace music_test
