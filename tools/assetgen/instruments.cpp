// Synthesis in double precision with only the operations IEEE arithmetic
// defines exactly (+, -, *, /, floor, rounding): no libm transcendental, and
// the build keeps the compiler from fusing multiply-adds, so the bytes are
// the same with every compiler and library.

#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "trig.h"

namespace assetgen {
namespace {

// Bytes per second of every sample at the reference period, as a PAL
// tracker plays them; our player's clock is 2 % faster, which only moves
// the whole song's tuning.
constexpr double kRate = 3546895.0 / kReferencePeriod;

using Wave = std::vector<double>;

// xorshift32: the same noise everywhere, one generator per instrument.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// A decay that falls to 1/e in `seconds`, one multiplication a sample.
double decay_factor(double seconds) {
  return 1.0 - 1.0 / (seconds * kRate);
}

size_t samples_for(double seconds) {
  return static_cast<size_t>(seconds * kRate) & ~size_t{1};
}

double frequency_of(int note) {
  // Semitones from A4 by repeated factors of the twelfth root of two, with
  // the root itself found by Newton's method: no pow().
  double root = 1.06;
  for (int i = 0; i < 8; ++i) {
    double r11 = 1;
    for (int k = 0; k < 11; ++k) r11 *= root;
    root -= (r11 * root - 2) / (12 * r11);
  }
  double f = 440;
  for (int k = 69; k < note; ++k) f *= root;
  for (int k = 69; k > note; --k) f /= root;
  return f;
}

// The reference period plays C4 for a 64-byte cycle; every note's
// frequency is in that tuning.
double cycles_per_sample(int note) {
  return frequency_of(note) / frequency_of(60) / 64.0;
}

// Scales to a peak of exactly `peak` and rounds. The peaks are what keeps
// the eight channels' sum inside a byte; the song's test checks it.
std::vector<int8_t> to_bytes(const Wave& wave, int peak) {
  double top = 0;
  for (double v : wave) top = std::max(top, std::fabs(v));
  std::vector<int8_t> out(wave.size() + (wave.size() & 1), 0);
  for (size_t i = 0; i < wave.size(); ++i) {
    const long v = std::lround(wave[i] * peak / top);
    out[i] = static_cast<int8_t>(std::clamp<long>(v, -peak, peak));
  }
  return out;
}

// A short linear fade at the end of a one-shot, so it never stops on a step.
void fade_out(Wave& wave, size_t length) {
  length = std::min(length, wave.size());
  for (size_t i = 0; i < length; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / length;
}

Wave kick() {
  Wave w(samples_for(0.36));
  Noise noise(0x1234567u);
  double phase = 0, amp = 1, sweep = 1;
  const double amp_decay = decay_factor(0.16), sweep_decay = decay_factor(0.035);
  for (size_t i = 0; i < w.size(); ++i) {
    phase += (44 + 120 * sweep) / kRate;
    const double click = i < 60 ? noise.next() * (60.0 - i) / 60 * 0.5 : 0;
    w[i] = (sine(phase) + click) * amp;
    amp *= amp_decay;
    sweep *= sweep_decay;
  }
  fade_out(w, 400);
  return w;
}

Wave snare() {
  Wave w(samples_for(0.26));
  Noise noise(0xBEEF01u);
  double tone_amp = 1, noise_amp = 1, low = 0;
  const double tone_decay = decay_factor(0.045), noise_decay = decay_factor(0.075);
  for (size_t i = 0; i < w.size(); ++i) {
    const double n = noise.next();
    low += 0.25 * (n - low);  // keep the top and the middle, drop the rumble
    const double tone = sine(185.0 * i / kRate) + 0.5 * sine(330.0 * i / kRate);
    w[i] = 0.55 * tone * tone_amp + (n - 0.6 * low) * noise_amp;
    tone_amp *= tone_decay;
    noise_amp *= noise_decay;
  }
  fade_out(w, 300);
  return w;
}

// High-passed noise: the difference of white noise and its low-pass.
Wave hat(double seconds, double length, uint32_t seed) {
  Wave w(samples_for(length));
  Noise noise(seed);
  double amp = 1, low = 0;
  const double d = decay_factor(seconds);
  for (size_t i = 0; i < w.size(); ++i) {
    const double n = noise.next();
    low += 0.45 * (n - low);
    w[i] = (n - low) * amp;
    amp *= d;
  }
  fade_out(w, 200);
  return w;
}

Wave crash() {
  Wave w(samples_for(1.7));
  Noise noise(0xC0FFEEu);
  double amp = 1, low = 0;
  const double d = decay_factor(0.45);
  const double rings[] = {2873, 3517, 4261, 5119};  // inharmonic, as a cymbal's modes are
  for (size_t i = 0; i < w.size(); ++i) {
    const double n = noise.next();
    low += 0.5 * (n - low);
    double ring = 0;
    for (double f : rings) ring += sine(f * i / kRate);
    w[i] = ((n - low) + 0.08 * ring * (n > 0 ? 1 : -1)) * amp;
    amp *= d;
  }
  fade_out(w, 3000);
  return w;
}

// A brass-like stack of sawtooth notes that darkens as it decays, with a
// burst of noise in front: the orchestra hits of the intro.
Wave stab(const std::vector<int>& notes, double seconds, double length, uint32_t seed,
          double boom = 0) {
  Wave w(samples_for(length));
  Noise noise(seed);
  double amp = 1, bright = 1, burst = 1, boom_phase = 0, boom_sweep = 1;
  const double d = decay_factor(seconds), bright_decay = decay_factor(0.25),
               burst_decay = decay_factor(0.03), sweep_decay = decay_factor(0.08);
  std::vector<double> cycles;
  for (int note : notes) cycles.push_back(cycles_per_sample(note));
  for (size_t i = 0; i < w.size(); ++i) {
    double v = 0;
    for (size_t n = 0; n < notes.size(); ++n) {
      const double c = cycles[n];
      for (int h = 1; h <= 10 && h * c < 0.45; ++h) {
        const double a = (h <= 2 ? 1.0 : bright) / h;
        v += a * sine(h * c * i + 0.13 * n);
      }
    }
    v /= static_cast<double>(notes.size());
    v += burst * noise.next() * 0.8;
    if (boom > 0) {
      boom_phase += (38 + 60 * boom_sweep) / kRate;
      v += boom * sine(boom_phase);
      boom_sweep *= sweep_decay;
    }
    const double attack = i < 40 ? i / 40.0 : 1.0;
    w[i] = v * amp * attack;
    amp *= d;
    bright *= bright_decay;
    burst *= burst_decay;
  }
  fade_out(w, w.size() / 5);
  return w;
}

// A plucked string whose upper partials fade first. It rings through the
// whole of a strike on every note the song gives it (the song fades it out
// in the bar's last row), so the letter it puts up stays for the strike.
Wave pluck() {
  Wave w(samples_for(1.8));
  const double c = cycles_per_sample(kPluckReferenceNote);
  double amps[6] = {1, 0.6, 0.45, 0.3, 0.2, 0.12};
  double decays[6];
  for (int h = 0; h < 6; ++h) decays[h] = decay_factor(0.45 / (1 + 0.6 * h));
  for (size_t i = 0; i < w.size(); ++i) {
    double v = 0;
    for (int h = 0; h < 6; ++h) {
      v += amps[h] * sine((h + 1) * c * i);
      amps[h] *= decays[h];
    }
    w[i] = i < 16 ? v * i / 16.0 : v;
  }
  fade_out(w, 300);
  return w;
}

// A looped instrument: an attack of `attack` bytes whose harmonics move
// from `start` to `end`, then one loop in which they hold `end`. The cycle
// divides the loop and every harmonic is periodic in it, so the loop point
// is seamless.
struct Harmonics {
  std::vector<double> start, end;
  double start_level, end_level;
};

ModSample looped(const std::string& name, const Harmonics& h, size_t cycle, size_t attack,
                 size_t loop, double detune_cycles, int peak) {
  Wave w(attack + loop);
  for (size_t i = 0; i < w.size(); ++i) {
    double e = i < attack ? 1.0 - static_cast<double>(i) / attack : 0.0;
    e = e * e * e;
    double v = 0;
    for (size_t k = 0; k < h.end.size(); ++k) {
      const double a = h.end[k] + (h.start[k] - h.end[k]) * e;
      const double harmonic = static_cast<double>(k + 1);
      v += a * sine(harmonic * i / cycle);
      // A second oscillator a few cycles per loop sharper: slow beating.
      if (detune_cycles > 0) v += a * sine(harmonic * (loop / cycle + detune_cycles) * i / loop);
    }
    const double level = h.end_level + (h.start_level - h.end_level) * e;
    w[i] = v * level * (i < 24 ? i / 24.0 : 1.0);
  }
  return {name, to_bytes(w, peak), 64, static_cast<uint32_t>(attack), static_cast<uint32_t>(loop)};
}

ModSample bass() {
  Harmonics h;
  for (int k = 1; k <= 12; ++k) {
    h.start.push_back(1.0 / k);
    h.end.push_back(k <= 3 ? 1.0 / k : 1.0 / (k * k));
  }
  h.start_level = 1;
  h.end_level = 0.75;
  return looped("bass", h, 128, 128 * 40, 128, 0, 72);
}

ModSample lead() {
  Harmonics h;
  // Mostly odd harmonics, a hollow reed; brighter at the start of a note.
  const double odd[8] = {1, 0.12, 0.45, 0.08, 0.25, 0.05, 0.14, 0.03};
  for (int k = 0; k < 8; ++k) {
    h.start.push_back(odd[k] * (k < 2 ? 1.0 : 1.4));
    h.end.push_back(odd[k]);
  }
  h.start_level = 1;
  h.end_level = 0.85;
  return looped("lead", h, 32, 2048, 4096, 1, 56);
}

// A chord held for good: each note two slightly detuned oscillators with
// soft harmonics, whole numbers of cycles in the loop, after a slow swell.
ModSample pad(const std::string& name, const std::vector<int>& notes) {
  constexpr size_t kAttack = 4096, kLoop = 8192;
  Wave w(kAttack + kLoop);
  const double harmonics[4] = {1, 0.4, 0.18, 0.08};
  for (size_t n = 0; n < notes.size(); ++n) {
    const double k = std::round(cycles_per_sample(notes[n]) * kLoop);
    for (size_t i = 0; i < w.size(); ++i) {
      double v = 0;
      for (int h = 0; h < 4; ++h) {
        v += harmonics[h] * (sine((h + 1) * k * i / kLoop + 0.21 * n) +
                             sine((h + 1) * (k + 1) * i / kLoop + 0.37 * n));
      }
      w[i] += v;
    }
  }
  for (size_t i = 0; i < kAttack; ++i) w[i] *= static_cast<double>(i) / kAttack;
  return {name, to_bytes(w, 56), 64, kAttack, kLoop};
}

ModSample one_shot(const std::string& name, const Wave& w, int peak) {
  return {name, to_bytes(w, peak), 64, 0, 0};
}

}  // namespace

uint16_t period_for(int note, int reference_note) {
  // ProTracker's periods, finetune 0, C-1 to B-3.
  static constexpr uint16_t kPeriods[36] = {
      856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
      302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  const int index = 24 + note - reference_note;
  if (index < 0 || index >= 36) throw std::invalid_argument("note outside the period table");
  return kPeriods[index];
}

std::array<ModSample, 31> make_instruments() {
  std::array<ModSample, 31> s{};
  auto at = [&s](Instrument i) -> ModSample& { return s[i - 1]; };
  at(kKick) = one_shot("kick", kick(), 104);
  at(kSnare) = one_shot("snare", snare(), 72);
  at(kClosedHat) = one_shot("closed hat", hat(0.018, 0.07, 0x51u), 32);
  at(kOpenHat) = one_shot("open hat", hat(0.11, 0.34, 0x77u), 30);
  at(kCrash) = one_shot("crash", crash(), 64);
  // The hits ring for as long as the song holds their pictures: 3.4 s.
  at(kBoomHit) = one_shot("boom hit G", stab({43, 50, 55, 62}, 0.5, 3.4, 0x404u, 1.6), 104);
  at(kMinorStab) = one_shot("stab Dm", stab({50, 57, 62, 65, 69}, 0.5, 3.4, 0x505u), 104);
  at(kOrchestraHit) =
      one_shot("orchestra hit Am", stab({45, 57, 60, 64, 69}, 0.5, 3.4, 0x606u), 104);
  at(kFinalHit) =
      one_shot("big hit E", stab({40, 52, 56, 59, 64, 68}, 0.8, 2.4, 0x1717u, 1.0), 104);
  at(kBass) = bass();
  at(kLead) = lead();
  at(kPluck) = one_shot("pluck", pluck(), 48);
  at(kPadAm) = pad("pad Am", {57, 60, 64, 69});
  at(kPadF) = pad("pad F", {53, 57, 60, 65});
  at(kPadC) = pad("pad C", {55, 60, 64, 67});
  at(kPadG) = pad("pad G", {55, 59, 62, 67});
  at(kPadDm) = pad("pad Dm", {57, 62, 65, 69});
  at(kPadEm) = pad("pad Em", {55, 59, 64, 67});
  at(kPadE) = pad("pad E", {56, 59, 64, 68});
  return s;
}

}  // namespace assetgen
