#pragma once
// The Zernike circle polynomials of radial degree 0 to 10 (66 terms, OSA/ANSI
// single-index order) at one point of the unit disk, with their first and second
// partial derivatives, their normalisation and weighted sums: the basis of the
// ZERNIKE diffractive term of a surface.
//
// Term j = n(n+1)/2 + k (k = 0 to n) has azimuthal order m = 2k - n and is
// R_n^|m|(ρ)·cos(mθ) for m >= 0, R_n^|m|(ρ)·sin(|m|θ) for m < 0, with R(1) = 1:
// 1, y, x, 2xy, 2(x² + y²) - 1, x² - y², ... Times zernike_norm()[j] they are the
// orthonormal polynomials of the standard. Values and derivatives come from a
// recurrence in x and y: no trigonometry, no powers, no allocation.
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include <Eigen/Core>

inline constexpr std::uint64_t zernike_terms = 66;

// Rows: value, d/dx, d/dy, d²/dx², d²/dxdy, d²/dy²; column j: term j.
using k_Zernike_Table = Eigen::Matrix<double, 6, 66>;
// The six weighted sums: value, two slopes, three curvatures.
using k_Zernike_Sums = Eigen::Matrix<double, 6, 1>;

// [n][k] = n(n+1)/2 + k for k <= n, 0 above the diagonal.
inline constexpr std::array<std::array<std::uint64_t, 11>, 11> zernike_index = [] {
    std::array<std::array<std::uint64_t, 11>, 11> t{};
    for (std::uint64_t n = 0; n <= 10; ++n)
        for (std::uint64_t k = 0; k <= n; ++k) t[n][k] = n * (n + 1) / 2 + k;
    return t;
}();

// (n, k) of term j.
inline constexpr std::array<std::pair<std::uint64_t, std::uint64_t>, 66> zernike_order = [] {
    std::array<std::pair<std::uint64_t, std::uint64_t>, 66> t{};
    for (std::uint64_t n = 0; n <= 10; ++n)
        for (std::uint64_t k = 0; k <= n; ++k) t[n * (n + 1) / 2 + k] = {n, k};
    return t;
}();

// √(n + 1) for m = 0, √(2n + 2) otherwise.
const std::array<double, 66>& zernike_norm();

class k_Zernike_Basis {
public:
    // The point already scaled to the unit disk; count is raised to 3 at least.
    k_Zernike_Basis(const Eigen::Vector2d& point, std::uint64_t terms);

    // Zero-fills the table, then values and first derivatives of terms 0 to
    // count - 1, and their second derivatives when asked.
    void evaluate(k_Zernike_Table& table, bool second) const;
    // Columns 0 to count - 1 times their normalisation factor (rows 0 to 2, and
    // 3 to 5 when asked).
    void normalize(k_Zernike_Table& table, bool second) const;
    // Columns 0 to count - 1 times their weights, in place (rows 0 to 2, and 3 to
    // 5 when asked); then the sum of the first count entries of every row.
    k_Zernike_Sums weighted_sum(k_Zernike_Table& table, std::span<const double> weights, bool second) const;

    // More than 66 terms, or fewer weights than terms, are refused by Eigen's
    // block-range check (E_ception) in every operation.
    double x;
    double y;
    std::uint64_t count;
};
