#pragma once

// Sine and arc tangent of the generator's own, from + - * / and sqrt alone
// (each rounded exactly by IEEE arithmetic): no maths library's rounding
// reaches the data, so every machine writes the same bytes. Angles are in
// turns (1 is a full circle).

namespace assetgen {

double sine(double turns);
double cosine(double turns);
// The angle of the point (x, y), in (-1/2, 1/2].
double arc_tangent(double y, double x);
// The angle whose sine is v (clamped to [-1, 1]), in [-1/4, 1/4].
double arc_sine(double v);

}  // namespace assetgen
