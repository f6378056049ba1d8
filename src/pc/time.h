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

}  // namespace pc
