#include "trig.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// atan(t) in radians for |t| <= 1: two halvings of the angle bring t
// under 0.21, where the series' terms fall below 1e-16 within 12 terms.
double arc_tangent_of(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
  const double t2 = t * t;
  double term = t, sum = t;
  for (int k = 1; k <= 12; ++k) {
    term *= -t2;
    sum += term / (2 * k + 1);
  }
  return 4 * sum;
}

}  // namespace

// By a Taylor series on [-1/4, 1/4] turn (error < 1e-12).
double sine(double turns) {
  double t = turns - std::floor(turns);  // [0, 1)
  if (t > 0.75) {
    t -= 1.0;
  } else if (t > 0.25) {
    t = 0.5 - t;
  }
  const double x = 2 * kPi * t, x2 = x * x;
  double term = x, sum = x;
  for (int k = 1; k <= 9; ++k) {
    term *= -x2 / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

double cosine(double turns) {
  return sine(turns + 0.25);
}

double arc_tangent(double y, double x) {
  if (x == 0 && y == 0) return 0;
  double a;
  if (std::fabs(y) <= std::fabs(x)) {
    a = arc_tangent_of(y / x);
    if (x < 0) a += y < 0 ? -kPi : kPi;
  } else {
    a = (y > 0 ? kPi / 2 : -kPi / 2) - arc_tangent_of(x / y);
  }
  return a / (2 * kPi);
}

double arc_sine(double v) {
  v = std::clamp(v, -1.0, 1.0);
  return arc_tangent(v, std::sqrt(1 - v * v));
}

}  // namespace assetgen
