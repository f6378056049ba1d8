#pragma once

// The song's instruments, synthesised from arithmetic alone.

#include <array>
#include <cstdint>

#include "mod_writer.h"
#include "music/song_cues.h"

namespace assetgen {

// Sample numbers as the patterns name them. The four hits and the pluck
// carry the numbers the presentation's sections watch for.
enum Instrument : uint8_t {
  kKick = 1,
  kSnare = 2,
  kClosedHat = 3,
  kBoomHit = INTERFERENCE_TRIGGERS[2].Sample,       // the third picture's trigger
  kMinorStab = INTERFERENCE_TRIGGERS[1].Sample,     // the second picture's trigger
  kOrchestraHit = INTERFERENCE_TRIGGERS[0].Sample,  // the first picture's trigger
  kOpenHat = 7,
  kBass = 8,
  kLead = 9,
  kCrash = 10,
  kPluck = DANCE_SAMPLE,  // the letters' strikes
  kPadAm = 12,
  kPadF = 13,
  kPadC = 14,
  kPadG = 15,
  kPadDm = 16,
  kFinalHit = INTERFERENCE_TRIGGERS[3].Sample,  // the fourth picture's trigger
  kPadEm = 18,
  kPadE = 19,
};

// Every sample is made to be played at this period (C-3) except the
// pitched ones, whose note at that period is given below.
constexpr uint16_t kReferencePeriod = 214;
constexpr int kBassReferenceNote = 48;  // C3, as MIDI numbers count
constexpr int kLeadReferenceNote = 72;  // C5
constexpr int kPluckReferenceNote = 72;

// The period that plays a note (MIDI number) on an instrument whose
// reference period sounds reference_note; throws outside the three octaves
// of the period table.
uint16_t period_for(int note, int reference_note);

std::array<ModSample, 31> make_instruments();

}  // namespace assetgen
