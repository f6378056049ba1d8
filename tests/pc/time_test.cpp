#include "pc/time.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The cached periods agree with the plain division at every instant asked,
// in any order: at and around periods' first edges, at and just before
// edges within periods, back in time, and hours into a run.
TEST(ClockPeriodsTest, AgreesWithThePlainDivision) {
  const struct {
    int64_t hz;
    int64_t period;
  } clocks[] = {{25'175'000, 800 * 449}, {1'193'182, 65536}, {1'000'000, 1000}, {22222, 1}};
  for (const auto& c : clocks) {
    pc::ClockPeriods periods(c.hz, c.period);
    std::vector<pc::Time> instants;
    for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{7}, int64_t{1000}, int64_t{12345},
                      int64_t{3'600} * c.hz / c.period}) {
      const pc::Time first = pc::clock_edge_time(n * c.period, c.hz);
      for (pc::Time t :
           {first - 1, first, first + 1, pc::clock_edge_time(n * c.period + 1, c.hz) - 1,
            pc::clock_edge_time((n + 1) * c.period, c.hz) - 1}) {
        if (t >= 0) instants.push_back(t);
      }
    }
    std::mt19937_64 random(c.hz);
    for (int i = 0; i < 20000; ++i) {
      instants.push_back(instants.back() + static_cast<pc::Time>(random() % (pc::kSecond / 50)));
    }
    for (int i = 0; i < 2000; ++i) {
      instants.push_back(static_cast<pc::Time>(random() % (10'000 * pc::kSecond)));
    }
    // Exactly at edges and just before them, where a picosecond decides.
    for (int i = 0; i < 20000; ++i) {
      const pc::Time edge =
          pc::clock_edge_time(static_cast<int64_t>(random() % (1000 * c.hz)), c.hz);
      instants.push_back(edge);
      instants.push_back(edge - 1);
    }
    for (pc::Time t : instants) {
      const int64_t edges = pc::clock_edges_by(t, c.hz);
      ASSERT_EQ(periods.period_of(t), edges / c.period) << c.hz << " Hz at " << t;
      ASSERT_EQ(periods.edge_in_period(t), edges % c.period) << c.hz << " Hz at " << t;
    }
  }
}

}  // namespace
