/*
 * Walks a song row by row and turns its cells into the per-channel state that the mixer plays
 * from. Start_Playing_Mod builds that state; Read_Current_Notes plays one row on its first tick
 * and returns the cells of the next. Volume slides are left in EffectRoutine for the mixer to call
 * on the row's other ticks. NextNote must stay the row that OrderNumber and PatternLine name, so
 * the caller stores the returned pointer back.
 */
#include "music/sound.h"

#include <cstdlib>

namespace {

constexpr int kRows = 64;
constexpr int kMaxInstrument = 31;

enum : uint32_t {
  kEffectArpeggio = 0,
  kEffectTonePortamento = 3,
  kEffectTonePortaVolumeSlide = 5,
  kEffectVolumeSlide = 10,
  kEffectSetVolume = 12,
  kEffectPatternBreak = 13,
  kEffectExtended = 14,
  kEffectSetSpeed = 15,
};
constexpr uint32_t kExtendedNoteDelay = 0xD;
constexpr uint32_t kFirstTempo = 32;

Note* Row_Cell(Song* Song, int32_t Order, int32_t Row) {
  return Song->Patterns[Song->Positions[Order]].Notes + Row * Song->NumChannels;
}

int32_t Next_Order(const Song* Song, int32_t Order) {
  return Order + 1 >= Song->Length ? 0 : Order + 1;
}

// An instrument not already sounding starts at its first byte even without a period, at the pitch
// left from before. The same one again reloads the volume, and restarts only if a period comes
// without a slide. The mixer zeroes SampleNumber when an unlooped sample ends, so naming that
// instrument again counts as new.
void Play_Note(Song* Song, SongStatus* Status, int k, uint32_t s, uint32_t p, uint32_t e,
               uint32_t x) {
  if (s != 0 && s != Status->SampleNumber[k]) {
    SampleInfo* info = Song->SampleInfos[s - 1];
    Status->TrackSample[k] = info;
    Status->SSampleOffset[k] = 0;
    Status->TrackVolume[k] = static_cast<int8_t>(info->Volume);
    Status->SampleNumber[k] = static_cast<uint8_t>(s);
    if (p != 0) Status->TrackPitch[k] = static_cast<int32_t>(p);
  } else if (s != 0) {
    Status->TrackVolume[k] = static_cast<int8_t>(Status->TrackSample[k]->Volume);
    if (p != 0) {
      Status->TrackPitch[k] = static_cast<int32_t>(p);
      const bool slides = e == kEffectTonePortamento || e == kEffectTonePortaVolumeSlide ||
                          (e == kEffectExtended && x >> 4 == kExtendedNoteDelay);
      if (!slides) Status->SSampleOffset[k] = 0;
    }
  } else if (p != 0) {
    Status->TrackPitch[k] = static_cast<int32_t>(p);
    // Effect 0 is also what a cell without an effect holds, so a plain period restarts the sample;
    // with another effect it goes on from its position.
    if (e == kEffectArpeggio) Status->SSampleOffset[k] = 0;
  }
}

void Start_Effect(SongStatus* Status, int k, uint32_t e, uint32_t x) {
  switch (e) {
    case kEffectVolumeSlide:
      // Only one nibble may be set: hex 40 slides up by 4, 04 down by 4, and 42 or 00 starts
      // nothing.
      if ((x & 0x0F) == 0 && x != 0) {
        Status->EffectRoutine[k] = Slide_Volume_Up;
        Status->EffectParameter[k] = static_cast<int32_t>(x >> 4);
      } else if ((x & 0xF0) == 0 && x != 0) {
        Status->EffectRoutine[k] = Slide_Volume_Down;
        Status->EffectParameter[k] = static_cast<int32_t>(x);
      }
      break;
    case kEffectSetVolume:
      // Kept unlimited on purpose: up to 255, read as signed from then on.
      Status->TrackVolume[k] = static_cast<int8_t>(x);
      break;
    case kEffectSetSpeed:
      // Speed 0 would stop the tick count dividing; F00 is ignored, so the
      // song goes on at the speed it had.
      if (x >= kFirstTempo) {
        // The mixer reads this after the row, so the same tick already has the new length: 125
        // gives 111110 / 250 = 444 samples.
        Status->BPM = static_cast<uint8_t>(x);
      } else if (x != 0) {
        Status->Speed = static_cast<uint8_t>(x);
      }
      break;
    default:
      break;
  }
}

}  // namespace

SongStatus* Start_Playing_Mod(struct Song* Song) {
  if (Song == nullptr) return nullptr;
  SongStatus* status = static_cast<SongStatus*>(std::calloc(1, sizeof(SongStatus)));
  if (status == nullptr) return nullptr;
  status->Speed = 6;
  status->BPM = 125;
  // The mixer adds 1 before taking the remainder, so its first call gets tick 0 and reads row 0.
  status->Ticks = -1;
  status->Song = Song;
  status->NextNote = Row_Cell(Song, 0, 0);
  return status;
}

Note* Read_Current_Notes(struct Song* Song, Note* NextNote, SongStatus* Status) {
  for (int k = 0; k < Song->NumChannels; ++k) {
    // Cleared before the test for an empty cell, so a slide ends with its row.
    Status->EffectRoutine[k] = nullptr;
    const uint32_t value = NextNote[k].NoteValue;
    if (value == 0) continue;
    // Hex 20C1AC01 is sample 1, period 1AC (428), effect C, parameter 20.
    uint32_t s = value & 0xFF;
    const uint32_t p = value >> 8 & 0xFFF, e = value >> 20 & 0xF, x = value >> 24;
    // Numbers past the 31 instruments name nothing: the cell plays as one
    // without an instrument.
    if (s > kMaxInstrument) s = 0;
    Play_Note(Song, Status, k, s, p, e, x);
    if (e == kEffectPatternBreak) {
      // The rest of the row is not read: its channels keep their routines.
      const int32_t target = static_cast<int32_t>((x >> 4) * 10 + (x & 0x0F));
      // The parameter is two decimal digits: hex 16 means row 16, while hex 64 is past the last
      // row and gives row 0.
      Status->PatternLine = target >= kRows ? 0 : target;
      Status->OrderNumber = Next_Order(Song, Status->OrderNumber);
      return Row_Cell(Song, Status->OrderNumber, Status->PatternLine);
    }
    Start_Effect(Status, k, e, x);
  }
  if (++Status->PatternLine < kRows) return NextNote + Song->NumChannels;
  Status->PatternLine = 0;
  Status->OrderNumber = Next_Order(Song, Status->OrderNumber);
  return Row_Cell(Song, Status->OrderNumber, 0);
}

// From 62 a step of 4 gives 66, which is held at 64 and ends the slide.
void Slide_Volume_Up(SongStatus* Status, int32_t Channel) {
  const int8_t volume = static_cast<int8_t>(static_cast<uint8_t>(Status->TrackVolume[Channel]) +
                                            static_cast<uint8_t>(Status->EffectParameter[Channel]));
  Status->TrackVolume[Channel] = volume;
  if (volume >= 64) {
    Status->TrackVolume[Channel] = 64;
    Status->EffectRoutine[Channel] = nullptr;
  }
}

// A volume set to 200 is held as -56, so a step of 4 down makes it 0 at once.
void Slide_Volume_Down(SongStatus* Status, int32_t Channel) {
  const int8_t volume = static_cast<int8_t>(static_cast<uint8_t>(Status->TrackVolume[Channel]) -
                                            static_cast<uint8_t>(Status->EffectParameter[Channel]));
  Status->TrackVolume[Channel] = volume;
  if (volume <= 0) {
    Status->TrackVolume[Channel] = 0;
    Status->EffectRoutine[Channel] = nullptr;
  }
}

// Defined last: from here on the names hide the types.
struct Song* Song = nullptr;
struct SongStatus* SongStatus = nullptr;
