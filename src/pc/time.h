#pragma once

#include <cstdint>

namespace pc {

// Virtual time in picoseconds. Every device derives its instants from whole
// counts of its own clock through the exact conversions below, so no rounding
// error accumulates however long a run lasts.
using Time = int64_t;

inline constexpr Time kPicosecond = 1;
inline constexpr Time kNanosecond = 1'000;
inline constexpr Time kMicrosecond = 1'000'000;
inline constexpr Time kMillisecond = 1'000'000'000;
inline constexpr Time kSecond = 1'000'000'000'000;
inline constexpr Time kNever = INT64_MAX;

// The conversions below hold exactly for n, t >= 0 and hz below 9.2 * 10^12,
// in 64-bit steps only: kSecond is 10^6 * 10^6, so the work is split at each
// factor of 10^6 and no partial product overflows. (A 128-bit product and
// quotient would be a library call in a loop on targets without a 128-bit
// divide, and they are on the hot path of every device.)
inline constexpr int64_t kMega = 1'000'000;

// n periods of a clock running at hz, in picoseconds, rounded down (round 0)
// or up (round hz - 1).
constexpr Time periods_time(int64_t n, int64_t hz, int64_t round) {
  const int64_t part = n % hz * kMega;
  return n / hz * kSecond + part / hz * kMega + (part % hz * kMega + round) / hz;
}

// Instant of the n-th edge of a clock running at hz (edge 0 at time 0): the
// first picosecond at or after the exact instant, so that
// clock_edges_by(clock_edge_time(n, hz), hz) == n.
constexpr Time clock_edge_time(int64_t n, int64_t hz) {
  return periods_time(n, hz, hz - 1);
}

// Number of whole clock periods of a clock running at hz that have ended by t
// (t >= 0): the index of the last edge at or before t.
constexpr int64_t clock_edges_by(Time t, int64_t hz) {
  const int64_t part = t % kSecond;
  return t / kSecond * hz + (part / kMega * hz + part % kMega * hz / kMega) / kMega;
}

// First edge index strictly after t.
constexpr int64_t clock_edge_after(Time t, int64_t hz) {
  return clock_edges_by(t, hz) + 1;
}

// clock_edges_by(t, hz) as whole periods of `period` edges and the edge
// within the period. A device polled on the phase of its clock (the VGA's
// retrace, thousands of times a frame) asks about one period after another:
// within the period asked about last, the edge is found in 64-bit
// arithmetic, with no 128-bit division, for t >= 0 and periods of up to a
// few million edges (period * kSecond must fit in 63 bits).
class ClockPeriods {
 public:
  constexpr ClockPeriods(int64_t hz, int64_t period) : hz_(hz), period_(period) {}

  // clock_edges_by(t, hz) / period.
  int64_t period_of(Time t) {
    find(t);
    return index_;
  }
  // clock_edges_by(t, hz) % period.
  int64_t edge_in_period(Time t) {
    find(t);
    return (excess_ + (t - start_) * hz_) / kSecond;
  }

 private:
  void find(Time t) {
    if (t >= start_ && t < end_) return;
    index_ = clock_edges_by(t, hz_) / period_;
    start_ = clock_edge_time(index_ * period_, hz_);
    end_ = clock_edge_time((index_ + 1) * period_, hz_);
    // start_ falls at or just after the period's first edge, by less than
    // one picosecond: this much, in picoseconds times hz.
    excess_ = static_cast<int64_t>(static_cast<__int128>(start_) * hz_ -
                                   static_cast<__int128>(index_ * period_) * kSecond);
  }

  int64_t hz_;
  int64_t period_;
  int64_t index_ = 0;
  Time start_ = 0;
  Time end_ = 0;
  int64_t excess_ = 0;
};

}  // namespace pc
