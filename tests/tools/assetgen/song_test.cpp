// "tavimor.mod" as the presentation hears it: our player steps it tick by
// tick, as the music pump does, and the sections' cues are checked on what
// SongStatus shows; the peers load and play the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "assetgen.h"
#include "host/scratch.h"
#include "music/mod.h"
#include "music/render.h"
#include "music/song_cues.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "sounddev/sounddev.h"

namespace {

// The rate the Sound Blaster runs the requested 22000 at.
constexpr double kOutputRate = 22222;
// From the globe's start to the dance's: 431 + 96 frames at 70.086 Hz.
constexpr double kGlobeAndRotation = 527 / 70.086;
// The emulated time the interference builds its noise table in, from the
// card's start to its first frame.
constexpr double kNoiseTable = 0.19;
// The dance reads its four letters from the disk when the rotation is over:
// five opens of 12 ms and some 145 KB at 400 KB/s.
constexpr double kDanceLoads = 0.45;

std::vector<uint8_t> song_bytes() {
  const std::vector<assetgen::DataFile> files = assetgen::make_song();
  return files.size() == 1 && files[0].name == "tavimor.mod" ? files[0].bytes
                                                             : std::vector<uint8_t>{};
}

// One tick of the song as our player mixed it.
struct Tick {
  size_t offset;      // samples of output before it
  double time;        // the same in seconds
  int position, row;  // the row sounding
  int order_after;    // OrderNumber once the tick is mixed: what the sections read
  std::array<uint8_t, kMaxChannels> sample;
  std::array<int8_t, kMaxChannels> volume;
  // The largest distance from 128 that the tick's channels can reach
  // together, from their volumes and the peaks of the sample bytes they
  // played; and the bytes actually written.
  int bound;
  int low, high;
};

// The largest |byte| of the part of a sample a tick can have played.
int peak(const SampleInfo* s, uint32_t from, uint32_t to) {
  if (s->RepeatLength > 2) {
    from = 0;
    to = static_cast<uint32_t>(s->RepeatStart + s->RepeatLength);
  }
  to = std::min(to, static_cast<uint32_t>(s->Length));
  int p = 0;
  for (uint32_t i = from; i < to; ++i) p = std::max(p, std::abs(int{s->Data[i]}));
  return p;
}

// Every tick of one loop of the song, from the first row until position 0
// row 0 comes round again.
std::vector<Tick> play_one_loop(Song* song) {
  std::vector<Tick> ticks;
  SongStatus* status = Start_Playing_Mod(song);
  std::vector<uint8_t> ring(65536);
  SoundBuffer[0] = ring.data();
  int32_t offset = 0;
  size_t samples = 0;
  int position = 0, row = 0;
  for (;;) {
    const bool reads_row = (status->Ticks + 1) % status->Speed == 0;
    if (!ticks.empty() && reads_row && status->OrderNumber == 0 && status->PatternLine == 0) break;
    if (reads_row) {
      position = status->OrderNumber;
      row = status->PatternLine;
    }
    const SongStatus before = *status;
    const int32_t from = offset;
    offset = Get_Block_To_Play(0, status, offset);
    Tick t{samples, samples / kOutputRate, position, row, status->OrderNumber, {}, {}, 0, 255, 0};
    for (int k = 0; k < song->NumChannels; ++k) {
      t.sample[k] = status->SampleNumber[k];
      t.volume[k] = status->TrackVolume[k];
      if (before.SampleNumber[k] == 0 && status->SampleNumber[k] == 0) continue;
      const SampleInfo* s = status->TrackSample[k];
      const bool restarted = reads_row || before.TrackSample[k] != s;
      const uint32_t first = restarted ? 0 : before.SSampleOffset[k] >> 16;
      const uint32_t last = status->SampleNumber[k] != 0 ? (status->SSampleOffset[k] >> 16) + 2
                                                         : static_cast<uint32_t>(s->Length);
      EXPECT_GE(status->TrackVolume[k], 0);
      t.bound += (peak(s, first, last) * (status->TrackVolume[k] >> 1) + 127) / 128;
    }
    for (int32_t i = from; i != offset; i = (i + 1) & 0xFFFF) {
      t.low = std::min<int>(t.low, ring[i]);
      t.high = std::max<int>(t.high, ring[i]);
      ++samples;
    }
    ticks.push_back(t);
    if (ticks.size() > 20'000) break;  // ten minutes: the song never came back
  }
  SoundBuffer[0] = nullptr;
  std::free(status);
  return ticks;
}

// Stretches of consecutive ticks that hold a condition: [first, end).
struct Stretch {
  size_t first, end;
};

std::vector<Stretch> runs(const std::vector<Tick>& ticks,
                          const std::function<bool(const Tick&)>& holds) {
  std::vector<Stretch> found;
  for (size_t i = 0; i < ticks.size(); ++i) {
    if (!holds(ticks[i])) continue;
    if (found.empty() || found.back().end != i) found.push_back({i, i});
    found.back().end = i + 1;
  }
  return found;
}

class SongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = song_bytes();
    ASSERT_FALSE(bytes_.empty());
    FILE* file = fmemopen(bytes_.data(), bytes_.size(), "rb");
    ASSERT_NE(file, nullptr);
    song_ = Load_Mod_Stream(file);
    std::fclose(file);
    ASSERT_NE(song_, nullptr);
    ticks_ = play_one_loop(song_);
    ASSERT_FALSE(ticks_.empty());
  }
  void TearDown() override { Free_Mod_File(song_); }

  double time_of(size_t tick) const {
    return tick < ticks_.size() ? ticks_[tick].time : ticks_.back().time + 444 / kOutputRate;
  }
  // When the sections first see OrderNumber at `order` or beyond.
  double seen(int order) const {
    for (const Tick& t : ticks_) {
      if (t.order_after >= order) return t.time;
    }
    return -1;
  }

  pc::Machine machine_;
  std::vector<uint8_t> bytes_;
  Song* song_ = nullptr;
  std::vector<Tick> ticks_;
};

TEST_F(SongTest, LoadsAsAnEightChannelSongWithItsTriggersPlayingOnce) {
  EXPECT_EQ(machine_.console().transcript(), "Song is 8 channel mod\n");
  EXPECT_EQ(song_->NumChannels, 8);
  EXPECT_EQ(song_->Length, 46);
  std::vector<int> cues = {DANCE_SAMPLE};
  for (const SongTrigger& t : INTERFERENCE_TRIGGERS) cues.push_back(t.Sample);
  for (int n : cues) {
    const SampleInfo* s = song_->SampleInfos[n - 1];
    EXPECT_LE(s->RepeatLength, 2) << "sample " << n << " must play itself out";
    EXPECT_GT(s->Length, 0) << n;
  }
  for (const SampleInfo* s : song_->SampleInfos) EXPECT_LT(s->Length, 0xFFFF);
  // Players that honour the restart byte loop back to the scroller's music.
  EXPECT_EQ(bytes_.at(951), DANCE_END_ORDER);
}

// The music pump mixes 1 KB into each half of its buffer before it waits
// for the card: a cue whose first tick starts within a tick past that
// point is seen only once the card has reached the half, some 46 ms before
// it is heard, where anywhere else it would be seen up to half a second
// before.
bool just_past_the_pumps_wait(const Tick& t) {
  constexpr size_t kHalf = 0x8000, kLeadIn = 0x400;
  return t.offset % kHalf >= kLeadIn && t.offset % kHalf < kLeadIn + 460;
}

TEST_F(SongTest, InterferenceHitsComeInOrderFadeAndStopBeforeTheNext) {
  std::vector<Stretch> hits;
  for (const SongTrigger& trigger : INTERFERENCE_TRIGGERS) {
    const std::vector<Stretch> found = runs(ticks_, [&](const Tick& t) {
      return t.position < GLOBE_START_ORDER && t.sample[trigger.Channel] == trigger.Sample;
    });
    ASSERT_EQ(found.size(), 1u) << "sample " << int{trigger.Sample};
    hits.push_back(found[0]);
  }
  // The interference shows its first picture with the first frame it draws
  // once its noise table is built: the first hit sounds in step with that
  // frame (seen at most 50 ms before it is heard, 30 ms after). Its first
  // look at SongStatus is where the pump's fill ended (0xC000 bytes in): it
  // must still be loud there.
  EXPECT_GE(time_of(hits[0].first), kNoiseTable - 0.030);
  EXPECT_LE(time_of(hits[0].first), kNoiseTable + 0.050);
  for (const Tick& t : ticks_) {
    if (t.offset + 460 >= 0xC000) {
      EXPECT_GE(t.volume[INTERFERENCE_TRIGGERS[0].Channel], 62) << "at " << t.time << " s";
      break;
    }
  }
  const double globe_starts = seen(GLOBE_START_ORDER);
  for (size_t h = 0; h < hits.size(); ++h) {
    const int channel = INTERFERENCE_TRIGGERS[h].Channel;
    const Stretch& run = hits[h];
    if (h > 0) {
      EXPECT_TRUE(just_past_the_pumps_wait(ticks_[run.first])) << "hit " << h;
    }
    EXPECT_GE(ticks_[run.first].volume[channel], 62) << "hit " << h << " starts loud";
    int lowest = 64;
    for (size_t i = run.first + 1; i < run.end; ++i) {
      EXPECT_LE(ticks_[i].volume[channel], ticks_[i - 1].volume[channel]) << "hit " << h;
      lowest = std::min<int>(lowest, ticks_[i].volume[channel]);
    }
    EXPECT_LE(lowest, 4) << "hit " << h << " fades into the noise";
    // Behind full noise the next picture needs a frame without a trigger.
    const double next = h + 1 < hits.size() ? time_of(hits[h + 1].first) : globe_starts;
    EXPECT_GE(next - time_of(run.end), 0.1) << "after hit " << h;
  }
}

TEST_F(SongTest, GlobeAndDanceStartAndEndWhereTheSongPutsThem) {
  const double dance = seen(DANCE_END_ORDER) - seen(GLOBE_START_ORDER) - kGlobeAndRotation;
  EXPECT_GE(dance, 25);
  EXPECT_LE(dance, 45);
  EXPECT_GT(seen(ROTATION_LAST_ORDER) - seen(GLOBE_START_ORDER), kGlobeAndRotation)
      << "the rotation is never cut short";
}

TEST_F(SongTest, PluckStrikesEveryBarOfTheDanceLongEnoughToRead) {
  const double from = seen(GLOBE_START_ORDER) + kGlobeAndRotation, to = seen(DANCE_END_ORDER);
  const std::vector<Stretch> strikes = runs(ticks_, [&](const Tick& t) {
    return t.time >= from && t.time < to && t.sample[DANCE_CHANNEL] == DANCE_SAMPLE &&
           t.volume[DANCE_CHANNEL] > 1;
  });
  // E L M I M E, two rests, three times over.
  ASSERT_GE(strikes.size(), 22u);
  // A strike that sounds while the dance still loads puts its letter up
  // late: the first comes once the letters are in.
  EXPECT_GE(time_of(strikes[0].first), from + kDanceLoads)
      << "the dance loads from " << from << " s";
  for (size_t s = 0; s < strikes.size(); ++s) {
    if (s > 0) {
      EXPECT_TRUE(just_past_the_pumps_wait(ticks_[strikes[s].first])) << "strike " << s;
    }
    if (s + 1 == strikes.size()) break;
    EXPECT_GE(time_of(strikes[s].end) - time_of(strikes[s].first), 0.8) << "strike " << s;
    // The section sees the end of one strike before the next begins.
    EXPECT_GE(strikes[s + 1].first - strikes[s].end, 1u) << "strike " << s;
  }
}

TEST_F(SongTest, NoTickOfTheLoopCanWrapTheEightBitSum) {
  int loudest = 0;
  for (size_t i = 0; i < ticks_.size(); ++i) {
    const Tick& t = ticks_[i];
    ASSERT_LE(t.bound, 127) << "tick " << i << " at " << t.time << " s";
    // The mixer's bytes stay inside the bound: it counts what was played.
    ASSERT_GE(t.low, 128 - t.bound) << "tick " << i;
    ASSERT_LE(t.high, 128 + t.bound) << "tick " << i;
    loudest = std::max({loudest, 128 - t.low, t.high - 128});
  }
  EXPECT_GT(loudest, 48) << "the song is not near silent";
}

TEST(Song, SameBytesOnEveryRun) {
  const std::vector<uint8_t> first = song_bytes();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, song_bytes());
}

TEST(Song, PeersLoadItWithoutWarningsAndPlayItAsLong) {
  if (!music_test::have_program("openmpt123") || !music_test::have_program("xmp"))
    GTEST_SKIP() << "openmpt123 and xmp not installed";
  pc::Machine machine;
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "tavimor.mod";
  const std::vector<uint8_t> bytes = song_bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  for (const std::string& command :
       {"openmpt123 --info '" + path + "'", "xmp --load-only '" + path + "'"}) {
    const std::string log = dir / "log";
    ASSERT_EQ(run_shell(command + " >'" + log + "' 2>&1"), 0) << command;
    std::string said = read_file(log);
    std::transform(said.begin(), said.end(), said.begin(), [](char c) { return std::tolower(c); });
    EXPECT_NE(said.find("8chn"), std::string::npos) << said;
    for (const char* word : {"warn", "error", "unsupported", "invalid"})
      EXPECT_EQ(said.find(word), std::string::npos) << command << ": " << said;
  }
  const size_t ours = music_test::render_ours(path).out.size();
  EXPECT_GT(ours, 120 * kOutputRate);
  for (const music_test::Signal& theirs :
       {music_test::render_openmpt(path), music_test::render_xmp(path)})
    EXPECT_NEAR(double(theirs.size()), double(ours), kOutputRate);
}

}  // namespace
