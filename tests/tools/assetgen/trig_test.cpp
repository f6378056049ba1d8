// The generator's own sine and arc tangent against the maths library's,
// over whole turns and every quadrant.
#include "trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kTau = 2 * std::numbers::pi;

TEST(Trig, SineAndArcTangentAgreeWithTheLibraryToTwelveDigits) {
  for (int i = -800; i <= 800; ++i) {
    // Covers about two and a half turns each way. As 317 is prime, the steps meet a quarter-turn
    // multiple only at whole turns.
    const double turns = i / 317.0;
    EXPECT_NEAR(assetgen::sine(turns), std::sin(turns * kTau), 1e-12) << turns;
    EXPECT_NEAR(assetgen::cosine(turns), std::cos(turns * kTau), 1e-12) << turns;
  }
  for (int i = 0; i < 360; ++i) {
    for (const double r : {1e-3, 0.7, 250.0}) {
      // The extra 0.01 radian keeps the points off the axes, where rounding could flip a sign and
      // jump half a turn to its negative.
      const double x = r * std::cos(i * kTau / 360 + 0.01), y = r * std::sin(i * kTau / 360 + 0.01);
      EXPECT_NEAR(assetgen::arc_tangent(y, x), std::atan2(y, x) / kTau, 1e-12) << x << " " << y;
    }
  }
  EXPECT_EQ(assetgen::arc_tangent(0, -1), 0.5);
  EXPECT_EQ(assetgen::arc_tangent(0, 0), 0);
  for (const double v : {-1.0, -0.999, -0.5, 0.0, 0.3, 0.99999, 1.0})
    EXPECT_NEAR(assetgen::arc_sine(v), std::asin(v) / kTau, 1e-12) << v;
  // Arguments past 1 give the result for 1, where std::asin would return NaN.
  EXPECT_EQ(assetgen::arc_sine(2.0), assetgen::arc_sine(1.0));
}

}  // namespace
