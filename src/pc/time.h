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

// Instant of the n-th edge of a clock running at hz (edge 0 at time 0): the
// first picosecond at or after the exact instant, so that
// clock_edges_by(clock_edge_time(n, hz), hz) == n.
constexpr Time clock_edge_time(int64_t n, int64_t hz) {
  return static_cast<Time>((static_cast<__int128>(n) * kSecond + hz - 1) / hz);
}

// Number of whole clock periods of a clock running at hz that have ended by t
// (t >= 0): the index of the last edge at or before t.
constexpr int64_t clock_edges_by(Time t, int64_t hz) {
  return static_cast<int64_t>(static_cast<__int128>(t) * hz / kSecond);
}

// First edge index strictly after t.
constexpr int64_t clock_edge_after(Time t, int64_t hz) {
  return clock_edges_by(t, hz) + 1;
}

}  // namespace pc
