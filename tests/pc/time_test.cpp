#include "pc/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/sample_stream.h"

namespace {

// The conversions' plain forms, with a 128-bit product and quotient.
int64_t wide_edge_time(int64_t n, int64_t hz) {
  return static_cast<int64_t>((static_cast<__int128>(n) * pc::kSecond + hz - 1) / hz);
}
int64_t wide_edges_by(int64_t t, int64_t hz) {
  return static_cast<int64_t>(static_cast<__int128>(t) * hz / pc::kSecond);
}
// The most edges a clock can count in the time a Time holds, as an int64_t.
int64_t most_edges(int64_t hz) {
  const __int128 edges = static_cast<__int128>(INT64_MAX - pc::kSecond) * hz / pc::kSecond;
  return static_cast<int64_t>(std::min<__int128>(edges, INT64_MAX - 1));
}
int64_t wide_duration(int64_t n, int64_t hz) {
  return static_cast<int64_t>(static_cast<__int128>(n) * pc::kSecond / hz);
}

// The devices' clocks, rates at the ends of the range, and awkward primes.
const int64_t kRates[] = {1,
                          2,
                          3,
                          7,
                          44'100,
                          48'000,
                          1'000'000,
                          1'193'182,
                          24'576'000,
                          25'175'000,
                          100'000'000,
                          999'999'937,
                          1'000'000'000'000,
                          9'200'000'000'000};

// Values of n or t around the multiples of hz, of 10^6 and of 10^12 where
// a split could go wrong, the largest whose result still fits, and random ones.
std::vector<int64_t> values_for(int64_t hz, int64_t largest) {
  std::vector<int64_t> v = {0, 1, largest};
  for (const int64_t base : {hz, pc::kMega, pc::kSecond, largest / 2}) {
    for (const int64_t m : {int64_t{1}, int64_t{2}, int64_t{1000}, int64_t{999'983}}) {
      if (base > largest / m) continue;
      for (const int64_t d : {-1, 0, 1}) {
        const int64_t x = base * m + d;
        if (x >= 0 && x <= largest) v.push_back(x);
      }
    }
  }
  std::mt19937_64 rng(static_cast<uint64_t>(hz));
  for (int i = 0; i < 2000; ++i)
    v.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(largest)));
  return v;
}

TEST(TimeTest, ConversionsEqualTheirWideFormsOverTheWholeRange) {
  for (const int64_t hz : kRates) {
    SCOPED_TRACE(hz);
    for (const int64_t n : values_for(hz, most_edges(hz))) {
      ASSERT_EQ(pc::clock_edge_time(n, hz), wide_edge_time(n, hz)) << n;
      ASSERT_EQ(pc::periods_time(n, hz, 0), wide_duration(n, hz)) << n;
    }
    // The latest instant whose count of edges an int64_t holds.
    const __int128 latest = static_cast<__int128>(INT64_MAX) * pc::kSecond / hz - 1;
    for (const int64_t t :
         values_for(hz, static_cast<int64_t>(std::min<__int128>(latest, INT64_MAX - 1)))) {
      ASSERT_EQ(pc::clock_edges_by(t, hz), wide_edges_by(t, hz)) << t;
    }
  }
}

TEST(TimeTest, SampleClockEdgesEqualTheirWideForms) {
  // The card's crystals and dividers, and the DSP's time constants.
  const pc::SampleClock clocks[] = {{24'576'000, 3072}, {16'934'400, 384}, {1'000'000, 256},
                                    {1'000'000, 1},     {1'000'000, 90},   {7, 3}};
  for (const pc::SampleClock& c : clocks) {
    SCOPED_TRACE(testing::Message() << c.numerator << " Hz / " << c.denominator);
    const __int128 scale = static_cast<__int128>(pc::kSecond) * c.denominator;
    for (const int64_t k :
         values_for(c.denominator, wide_edges_by(INT64_MAX / 2, c.numerator) / c.denominator)) {
      const int64_t t = static_cast<int64_t>((k * scale + c.numerator - 1) / c.numerator);
      ASSERT_EQ(c.edge_time(k), t) << k;
      for (const int64_t d : {-1, 0, 1}) {
        if (t + d < 0) continue;
        ASSERT_EQ(c.edges_by(t + d),
                  static_cast<int64_t>((t + d) * static_cast<__int128>(c.numerator) / scale))
            << k;
      }
      ASSERT_EQ(c.first_edge_from(t), k);
    }
  }
}

}  // namespace
