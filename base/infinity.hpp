#pragma once
// The optics infinity, and the conversions between a radius and a curvature.
#include "base/near_zero.hpp"

// A length, radius or position this large stands for infinity: the vertex
// radius of a flat surface, an object, image or pupil at infinity.
inline constexpr double k_infinity = 1e13;

// A curvature from a radius, or a radius from a curvature, as the user writes
// and reads them (RDY, CUY): the reciprocal, or 0 (flat) for |v| < k_zero.
constexpr double reciprocal_or_flat(double v) { return near_zero(v) ? 0.0 : 1.0 / v; }

// The vertex radius of the curvature c: 1 / c, or k_infinity with the sign of c
// (+ for 0) when |c| < k_zero.
constexpr double vertex_radius_of(double c) {
    return (c <= -k_zero || c >= k_zero) ? 1.0 / c : (c < 0.0 ? -k_infinity : k_infinity);
}
