#pragma once
// The zero of the optics code: a length, curvature, cosine or determinant v
// counts as zero when -k_zero < v < k_zero.
inline constexpr double k_zero = 1e-13;

constexpr bool near_zero(double v) { return -k_zero < v && v < k_zero; }
