// The software mixer of the mod module: one call, one tick.

#include <algorithm>

#include "music/mod.h"
#include "music/sound.h"
#include "sounddev/sounddev.h"

namespace {

constexpr uint32_t kTickSamples = 111110;
constexpr uint32_t kStepClock = 10663140;
constexpr uint8_t kSilence = 128;
constexpr uint32_t kRingMask = 0xFFFF;
// Positions are 16.16, so no byte at or past 65535 can be reached; longer
// samples and loops are cut there rather than let the position wrap.
constexpr int32_t kLastByte = 0xFFFF;

uint32_t Samples_Before(uint32_t End, uint32_t Pos, uint32_t Step) {
  return End > Pos ? (End - Pos) / Step : 0;
}

// What one channel plays in this call.
struct Voice {
  const int8_t* Data;
  uint32_t Step;
  int32_t Factor;
};

// One stretch of a channel: count samples, none of which reaches the end of
// what may be read, so the loop tests no position. The ring's end splits it
// in two runs, so that no output index needs wrapping either.
template <bool First>
void Mix_Stretch(uint8_t* Buffer, uint32_t& At, uint32_t Count, const Voice& V, uint32_t& Pos) {
  const int8_t* __restrict data = V.Data;
  const uint32_t step = V.Step;
  const int32_t factor = V.Factor;
  uint32_t pos = Pos;
  while (Count > 0) {
    const uint32_t start = At & kRingMask;
    const uint32_t run = std::min(Count, kRingMask + 1 - start);
    uint8_t* __restrict out = Buffer + start;
    for (uint32_t i = 0; i < run; ++i) {
      const int32_t w = (data[pos >> 16] * factor) >> 7;
      out[i] = First ? static_cast<uint8_t>(kSilence - w) : static_cast<uint8_t>(out[i] + w);
      pos += step;
    }
    At += run;
    Count -= run;
  }
  Pos = pos;
}

void Mix_Part(bool First, uint8_t* Buffer, uint32_t& At, uint32_t Count, const Voice& V,
              uint32_t& Pos) {
  if (First) {
    Mix_Stretch<true>(Buffer, At, Count, V, Pos);
  } else {
    Mix_Stretch<false>(Buffer, At, Count, V, Pos);
  }
}

void Fill_Silence(uint8_t* Buffer, uint32_t At, uint32_t Count) {
  for (uint32_t i = 0; i < Count; ++i) Buffer[(At + i) & kRingMask] = kSilence;
}

// Mixes n samples of channel k from At on; returns false when its unlooped
// sample ran out during the tick.
bool Mix_Channel(SongStatus* Status, int k, bool First, uint8_t* Buffer, uint32_t At, uint32_t n) {
  const SampleInfo* info = Status->TrackSample[k];
  const uint32_t step = kStepClock / static_cast<uint32_t>(Status->TrackPitch[k]);
  uint32_t pos = Status->SSampleOffset[k];
  const int32_t data_end = std::min(info->Length, kLastByte);
  const Voice voice{.Data = info->Data, .Step = step, .Factor = Status->TrackVolume[k] >> 1};
  const int32_t loop_start = info->RepeatStart;
  // A loop reaching past the data is cut at the data's end.
  const int32_t loop_end = std::min(info->RepeatStart + info->RepeatLength, data_end);
  bool sounding = true;
  if (info->RepeatLength > 2 && loop_end > loop_start) {
    const uint32_t start = static_cast<uint32_t>(loop_start) << 16;
    const uint32_t end = static_cast<uint32_t>(loop_end) << 16;
    for (uint32_t left = n;;) {
      uint32_t m = Samples_Before(end, pos, step);
      // A loop shorter than one step would never advance: its first byte is
      // held, one sample per pass, so that the tick still fills.
      if (m == 0 && pos == start) m = 1;
      if (m > left) {
        Mix_Part(First, Buffer, At, left, voice, pos);
        break;
      }
      Mix_Part(First, Buffer, At, m, voice, pos);
      left -= m;
      pos = start;
      if (left == 0) break;
    }
  } else {
    const uint32_t m = Samples_Before(static_cast<uint32_t>(data_end) << 16, pos, step);
    if (m > n) {
      Mix_Part(First, Buffer, At, n, voice, pos);
    } else {
      Mix_Part(First, Buffer, At, m, voice, pos);
      if (First) Fill_Silence(Buffer, At, n - m);
      sounding = false;
    }
  }
  Status->SSampleOffset[k] = pos;
  return sounding;
}

}  // namespace

int32_t Get_Block_To_Play(int32_t Device, SongStatus* Status, int32_t Offset) {
  Song* song = Status->Song;
  Status->Ticks = static_cast<int8_t>((Status->Ticks + 1) % Status->Speed);
  const bool row_read = Status->Ticks == 0;
  if (row_read) Status->NextNote = Read_Current_Notes(song, Status->NextNote, Status);
  const uint32_t n = kTickSamples / (2u * Status->BPM);
  uint8_t* buffer = SoundBuffer[Device];
  const uint32_t at = static_cast<uint32_t>(Offset);
  bool first = true;
  for (int k = 0; k < song->NumChannels; ++k) {
    if (Status->SampleNumber[k] == 0) continue;
    if (!row_read && Status->EffectRoutine[k] != nullptr) Status->EffectRoutine[k](Status, k);
    // A channel given an instrument before any period has no pitch: it
    // stays active but plays nothing until a period comes.
    if (Status->TrackPitch[k] == 0) continue;
    if (!Mix_Channel(Status, k, first, buffer, at, n)) Status->SampleNumber[k] = 0;
    first = false;
  }
  if (first) Fill_Silence(buffer, at, n);
  return static_cast<int32_t>((at + n) & kRingMask);
}
