/*
 * Evaluates the Zernike terms at one point by building each column from columns of the one or two
 * degrees below it, so the columns must be filled in ascending order. evaluate() has to come
 * first; normalize() and weighted_sum() then multiply the same table in place, and a repeated call
 * multiplies again. The second flag should agree between the calls: curvature rows evaluated with
 * it but weighted without it would be summed unweighted.
 */
#include "surfaces/zernike_basis.hpp"

#include <algorithm>
#include <cmath>

const std::array<double, 66>& zernike_norm() {
    static const std::array<double, 66> norm = [] {
        std::array<double, 66> t{};
        for (std::uint64_t j = 0; j < zernike_terms; ++j) {
            const auto [n, k] = zernike_order[j];
            // 2k = n means m = 0: term 4 (n = 2, k = 1) gets √3, while term 3 (n = 2, k = 0) gets
            // √6.
            t[j] = std::sqrt(static_cast<double>(2 * k == n ? n + 1 : 2 * n + 2));
        }
        return t;
    }();
    return norm;
}

k_Zernike_Basis::k_Zernike_Basis(const Eigen::Vector2d& point, std::uint64_t terms)
    : x(point.x()), y(point.y()), count(std::max<std::uint64_t>(terms, 3)) {}

void k_Zernike_Basis::evaluate(k_Zernike_Table& table, bool second) const {
    table.setZero();
    (void)table.leftCols(count);  // refuses more than 66 terms
    auto V = table.row(0), X = table.row(1), Y = table.row(2);
    auto XX = table.row(3), XY = table.row(4), YY = table.row(5);
    V(0) = 1.0;
    if (count > 1) {
        V(1) = y;
        Y(1) = 1.0;
    }
    if (count > 2) {
        V(2) = x;
        X(2) = 1.0;
    }
    // The constant curvatures of the three quadratic terms, which the loop leaves out by starting
    // its own at j = 6. They are written even if count is below 6; scaling and summing stop at
    // count, so the extra columns have no effect.
    if (second) {
        XY(3) = 2.0;
        XX(4) = YY(4) = 4.0;
        XX(5) = 2.0;
        YY(5) = -2.0;
    }
    // Every term from lower ones: a = (n-1, 0), c = (n-1, n-1), p = (n-1, k-1),
    // q = (n-1, n-k-1), t = (n-1, k), r = (n-1, n-k), s = (n-2, k-1). The second
    // derivatives differentiate the first-derivative formulas once more.
    const auto& at = zernike_index;
    for (std::uint64_t j = 3; j < count; ++j) {
        const auto [n, k] = zernike_order[j];
        const double d = static_cast<double>(n);
        const bool curvatures = second && j >= 6;
        // The two outermost terms have no s, as k - 1 would fall outside degree n - 2. For j = 3,
        // a is y and c is x, giving x·y + y·x = 2xy; for j = 5 the roles swap and the sign gives
        // x² - y².
        if (k == 0 || k == n) {
            const std::uint64_t a = at[n - 1][0], c = at[n - 1][n - 1];
            const double sign = k == 0 ? 1.0 : -1.0;
            const std::uint64_t along_x = k == 0 ? a : c, along_y = k == 0 ? c : a;
            V(j) = x * V(along_x) + sign * y * V(along_y);
            X(j) = d * V(along_x);
            Y(j) = sign * d * V(along_y);
            if (curvatures) {
                XX(j) = d * X(along_x);
                XY(j) = d * Y(along_x);
                YY(j) = sign * d * Y(along_y);
            }
            continue;
        }
        // Here 0 < k < n, so none of these unsigned subtractions wraps.
        const std::uint64_t p = at[n - 1][k - 1], q = at[n - 1][n - k - 1], t = at[n - 1][k],
                            r = at[n - 1][n - k], s = at[n - 2][k - 1];
        // The rotationally symmetric term: for j = 4, t is x, p is y and s is 1, giving 2x² + 2y²
        // - 1. At 2k = n the columns p and q coincide, so YY may read q where Y reads p.
        if (n % 2 == 0 && 2 * k == n) {
            V(j) = 2.0 * x * V(t) + 2.0 * y * V(p) - V(s);
            X(j) = 2.0 * d * V(t) + X(s);
            Y(j) = 2.0 * d * V(p) + Y(s);
            if (curvatures) {
                XX(j) = 2.0 * d * X(t) + XX(s);
                XY(j) = 2.0 * d * Y(t) + XY(s);
                YY(j) = 2.0 * d * Y(q) + YY(s);
            }
            continue;
        }
        // The general case, of which the two middle terms of an odd degree drop
        // the t part (2k = n - 1) or the r part (2k = n + 1).
        const double with_t = (n % 2 == 1 && 2 * k == n - 1) ? 0.0 : 1.0;
        const double with_r = (n % 2 == 1 && 2 * k == n + 1) ? 0.0 : 1.0;
        V(j) = x * V(p) + y * V(q) + with_t * x * V(t) - with_r * y * V(r) - V(s);
        X(j) = d * V(p) + with_t * d * V(t) + X(s);
        Y(j) = d * V(q) - with_r * d * V(r) + Y(s);
        if (curvatures) {
            XX(j) = d * X(p) + with_t * d * X(t) + XX(s);
            XY(j) = d * Y(p) + with_t * d * Y(t) + XY(s);
            YY(j) = d * Y(q) - with_r * d * Y(r) + YY(s);
        }
    }
}

namespace {

// Rows 0 to 2 (and 3 to 5) of the first `count` columns, times factors[j].
void scale_columns(k_Zernike_Table& table, const double* factors, std::uint64_t count, bool second) {
    const Eigen::Index rows = second ? 6 : 3;
    auto block = table.topLeftCorner(rows, static_cast<Eigen::Index>(count));
    const Eigen::Map<const Eigen::RowVectorXd> f(factors, static_cast<Eigen::Index>(count));
    block.array().rowwise() *= f.array();
}

}  // namespace

void k_Zernike_Basis::normalize(k_Zernike_Table& table, bool second) const {
    (void)table.leftCols(count);
    scale_columns(table, zernike_norm().data(), count, second);
}

k_Zernike_Sums k_Zernike_Basis::weighted_sum(k_Zernike_Table& table, std::span<const double> weights,
                                             bool second) const {
    (void)table.leftCols(count);
    // The map spans all weights so that head() can compare the lengths; scale_columns() gets a
    // bare pointer and could not notice a short span. Weights beyond count are ignored.
    const Eigen::Map<const Eigen::RowVectorXd> all(weights.data(), static_cast<Eigen::Index>(weights.size()));
    (void)all.head(count);  // refuses fewer weights than terms
    scale_columns(table, weights.data(), count, second);
    return table.leftCols(count).rowwise().sum();
}
