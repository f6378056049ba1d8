// The software mixer of the mod module: one call, one tick.

#include <tmmintrin.h>

#include <algorithm>

#include "music/mod.h"
#include "music/sound.h"
#include "sounddev/sounddev.h"

// The byte shuffle that picks each output's source byte from a window
// needs SSSE3; every other x86-64 takes the plain loop alone.
bool MixWithByteShuffle = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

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
  // Blocks start only at positions below this one, so that the window they
  // load lies inside the data; 0 when the step is too long for the window.
  uint32_t WindowEnd;
};

// A block is 16 output samples taken from a window of 32 source bytes, so
// steps up to 31/15 of a byte keep every index inside the window.
constexpr uint32_t kBlock = 16;
constexpr uint32_t kWindow = 32;
constexpr uint32_t kMaxWindowStep = (kWindow - 1) * 65536 / (kBlock - 1);
// Steps of one byte or less keep every index in the window's first half.
constexpr uint32_t kMaxNarrowStep = 65536;

// Mixes Blocks blocks of 16 samples into Out, exactly as the plain loop
// would: per block, the 16 positions' whole parts relative to the first are
// found from the first's fraction by one carry compare per output, the bytes
// are shuffled out of the window, and (s * v) >> 7 is the high half of
// (s << 8) * 2v.
template <bool First, bool Narrow>
__attribute__((target("ssse3"))) void Mix_Blocks(uint8_t* Out, uint32_t Blocks, const Voice& V,
                                                 uint32_t& Pos) {
  alignas(16) uint16_t whole[kBlock], carry_above[kBlock];
  for (uint32_t i = 0; i < kBlock; ++i) {
    const uint32_t offset = i * V.Step;
    whole[i] = static_cast<uint16_t>(offset >> 16);
    // frac + (offset & 0xFFFF) carries when frac > 0xFFFF - (offset & 0xFFFF);
    // the bias turns that unsigned compare into the signed one SSE has.
    carry_above[i] = static_cast<uint16_t>((0xFFFF - (offset & 0xFFFF)) ^ 0x8000);
  }
  const __m128i whole_lo = _mm_load_si128(reinterpret_cast<const __m128i*>(whole));
  const __m128i whole_hi = _mm_load_si128(reinterpret_cast<const __m128i*>(whole + 8));
  const __m128i carry_lo = _mm_load_si128(reinterpret_cast<const __m128i*>(carry_above));
  const __m128i carry_hi = _mm_load_si128(reinterpret_cast<const __m128i*>(carry_above + 8));
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(2 * V.Factor));
  const __m128i low_half = _mm_set1_epi8(0x70);
  const __m128i high_half = _mm_set1_epi8(16);
  const __m128i silence = _mm_set1_epi8(static_cast<char>(kSilence));
  const __m128i zero = _mm_setzero_si128();
  const uint32_t block_step = kBlock * V.Step;
  // The fraction advances modulo 65536 in 16-bit lanes, bias included.
  const __m128i frac_step = _mm_set1_epi16(static_cast<int16_t>(block_step & 0xFFFF));
  uint32_t pos = Pos;
  __m128i frac = _mm_set1_epi16(static_cast<int16_t>((pos & 0xFFFF) ^ 0x8000));
  for (uint32_t b = 0; b < Blocks;
       ++b, Out += kBlock, pos += block_step, frac = _mm_add_epi16(frac, frac_step)) {
    const int8_t* window = V.Data + (pos >> 16);
    const __m128i index =
        _mm_packus_epi16(_mm_sub_epi16(whole_lo, _mm_cmpgt_epi16(frac, carry_lo)),
                         _mm_sub_epi16(whole_hi, _mm_cmpgt_epi16(frac, carry_hi)));
    // An index with its top bit set selects 0, so each half of the window
    // gives only the bytes that lie in it.
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const __m128i s =
        Narrow ? _mm_shuffle_epi8(low, index)
               : _mm_or_si128(_mm_shuffle_epi8(low, _mm_adds_epu8(index, low_half)),
                              _mm_shuffle_epi8(
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16)),
                                  _mm_sub_epi8(index, high_half)));
    const __m128i w = _mm_packs_epi16(_mm_mulhi_epi16(_mm_unpacklo_epi8(zero, s), factor),
                                      _mm_mulhi_epi16(_mm_unpackhi_epi8(zero, s), factor));
    __m128i* out = reinterpret_cast<__m128i*>(Out);
    _mm_storeu_si128(out, First ? _mm_sub_epi8(silence, w) : _mm_add_epi8(_mm_loadu_si128(out), w));
  }
  Pos = pos;
}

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
    uint32_t i = 0;
    if (MixWithByteShuffle) {
      const uint32_t blocks =
          std::min(run / kBlock, Samples_Before(V.WindowEnd, pos, step) / kBlock);
      if (step <= kMaxNarrowStep) {
        Mix_Blocks<First, true>(out, blocks, V, pos);
      } else {
        Mix_Blocks<First, false>(out, blocks, V, pos);
      }
      i = blocks * kBlock;
    }
    for (; i < run; ++i) {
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
  const bool windowed = step <= kMaxWindowStep && data_end >= static_cast<int32_t>(kWindow);
  const Voice voice{
      .Data = info->Data,
      .Step = step,
      .Factor = Status->TrackVolume[k] >> 1,
      .WindowEnd = windowed ? static_cast<uint32_t>(data_end - (kWindow - 1)) << 16 : 0};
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
