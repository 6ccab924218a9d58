/*
 * Compares the table of Zernike terms and derivatives with independent formulas. Columns are
 * terms; rows hold the value, d/dx, d/dy, d2/dx2, d2/dxdy and d2/dy2. evaluate() fills the table
 * for one point, normalize() scales it in place, and weighted_sum() then combines its columns, so
 * the calls must come in that order. The tests cover values, derivatives, orthonormality over the
 * disk, term counts and refused sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <Eigen/Eigenvalues>

#include "base/exceptions.hpp"
#include "surfaces/zernike_basis.hpp"
#include "test_support.hpp"

namespace {

// Term j written out from its definition: the radial polynomial by its factorial
// sum, times cos(mθ) or sin(|m|θ).
double closed_form(std::uint64_t j, double x, double y) {
    // The pair is (n, k) with m = 2k - n. Term 4 is (2, 1), so m = 0 and the sum gives 2ρ² - 1.
    const int n = static_cast<int>(zernike_order[j].first), k = static_cast<int>(zernike_order[j].second);
    const int m = 2 * k - n, am = std::abs(m);
    // The centre needs no special case: atan2(0, 0) is 0 and pow(0, 0) is 1.
    const double rho = std::hypot(x, y), theta = std::atan2(y, x);
    double radial = 0.0;
    // tgamma(i + 1) is i!, so for term 4 the step s = 0 gives 2!/(0!·1!·1!) = 2 and s = 1 gives
    // -1.
    for (int s = 0; s <= (n - am) / 2; ++s)
        radial += (s % 2 ? -1.0 : 1.0) * std::tgamma(n - s + 1) /
                  (std::tgamma(s + 1) * std::tgamma((n + am) / 2 - s + 1) * std::tgamma((n - am) / 2 - s + 1)) *
                  std::pow(rho, n - 2 * s);
    return radial * (m >= 0 ? std::cos(m * theta) : std::sin(am * theta));
}

k_Zernike_Table table_at(double x, double y, std::uint64_t count = 66, bool second = true) {
    k_Zernike_Table t;
    // The filler makes an entry that evaluate() fails to write show up as 99 instead of a
    // plausible 0.
    t.setConstant(99.0);
    k_Zernike_Basis(Eigen::Vector2d(x, y), count).evaluate(t, second);
    return t;
}

const double points[][2] = {{0.3, 0.4}, {-0.7, 0.2}, {0.05, -0.9}, {-0.45, -0.55}, {0.999, 0.0}, {0.0, 0.0}};

TEST(ZernikeBasis, ValuesAreTheCirclePolynomials) {
    for (const auto& p : points) {
        const k_Zernike_Table t = table_at(p[0], p[1]);
        for (std::uint64_t j = 0; j < zernike_terms; ++j)
            EXPECT_NEAR(t(0, j), closed_form(j, p[0], p[1]), 1e-12) << "term " << j << " at " << p[0] << ", " << p[1];
    }
    // At (1, 0) every cosine term is 1 and every sine term 0; at the centre only
    // the rotationally symmetric ones remain, alternating from 1.
    const k_Zernike_Table edge = table_at(1.0, 0.0), centre = table_at(0.0, 0.0);
    for (std::uint64_t j = 0; j < zernike_terms; ++j) {
        const auto [n, k] = zernike_order[j];
        EXPECT_NEAR(edge(0, j), 2 * k >= n ? 1.0 : 0.0, 1e-13) << j;
        // The symmetric terms have 2k = n: n = 2 gives -1 and n = 4 gives 1.
        EXPECT_EQ(centre(0, j), 2 * k == n ? (n % 4 == 0 ? 1.0 : -1.0) : 0.0) << j;
    }
    // Term 2 is x and term 1 is y, so these slopes are 1 even at the centre.
    EXPECT_EQ(centre(1, 2), 1.0);
    EXPECT_EQ(centre(2, 1), 1.0);
}

TEST(ZernikeBasis, DerivativesMatchFiniteDifferences) {
    // Central differences: first derivatives are checked against closed_form(), second ones
    // against differences of the table's own first derivatives. They therefore rest on the first
    // check.
    const double h = 1e-5;
    for (const auto& p : points) {
        const double x = p[0], y = p[1];
        const k_Zernike_Table t = table_at(x, y), xp = table_at(x + h, y), xm = table_at(x - h, y),
                              yp = table_at(x, y + h), ym = table_at(x, y - h);
        for (std::uint64_t j = 0; j < zernike_terms; ++j) {
            const double dx = (closed_form(j, x + h, y) - closed_form(j, x - h, y)) / (2 * h);
            const double dy = (closed_form(j, x, y + h) - closed_form(j, x, y - h)) / (2 * h);
            // Grows with the size of the derivative, since the high-order terms are steep near the
            // rim.
            const double tol = 1e-6 * (1.0 + std::abs(dx) + std::abs(dy));
            EXPECT_NEAR(t(1, j), dx, tol) << "d/dx of term " << j << " at " << x << ", " << y;
            EXPECT_NEAR(t(2, j), dy, tol) << "d/dy of term " << j;
            // Second derivatives from the differences of the first.
            const double dxx = (xp(1, j) - xm(1, j)) / (2 * h), dxy = (yp(1, j) - ym(1, j)) / (2 * h),
                         dyx = (xp(2, j) - xm(2, j)) / (2 * h), dyy = (yp(2, j) - ym(2, j)) / (2 * h);
            const double tol2 = 1e-5 * (1.0 + std::abs(dxx) + std::abs(dyy) + std::abs(dxy));
            EXPECT_NEAR(t(3, j), dxx, tol2) << "d2/dx2 of term " << j;
            // One row serves both mixed derivatives, so it is compared with the differences taken
            // in either order.
            EXPECT_NEAR(t(4, j), dxy, tol2) << "d2/dxdy of term " << j;
            EXPECT_NEAR(t(4, j), dyx, tol2) << "d2/dydx of term " << j;
            EXPECT_NEAR(t(5, j), dyy, tol2) << "d2/dy2 of term " << j;
        }
    }
}

TEST(ZernikeBasis, NormalisedTermsAreOrthonormalOnTheDisk) {
    const double x = 0.3, y = 0.4, r2 = x * x + y * y;
    k_Zernike_Table t = table_at(x, y);
    const k_Zernike_Basis basis(Eigen::Vector2d(x, y), 66);
    basis.normalize(t, true);
    // Here r2 is 0.25, so the term is √3 · (0.5 - 1). The factor is √(n+1) for m = 0 and √(2(n+1))
    // otherwise, hence √6 for terms 3 and 5.
    EXPECT_DOUBLE_EQ(t(0, 4), -0.8660254037844386);
    EXPECT_DOUBLE_EQ(t(0, 4), std::sqrt(3.0) * (2 * r2 - 1));
    EXPECT_DOUBLE_EQ(t(0, 3), std::sqrt(6.0) * 2 * x * y);
    EXPECT_DOUBLE_EQ(t(0, 5), std::sqrt(6.0) * (x * x - y * y));
    EXPECT_NEAR(t(0, 12), std::sqrt(5.0) * (6 * r2 * r2 - 6 * r2 + 1), 1e-15);
    EXPECT_DOUBLE_EQ(t(1, 4), std::sqrt(3.0) * 4 * x);
    EXPECT_DOUBLE_EQ(t(5, 5), std::sqrt(6.0) * -2);

    // (1/π) ∫ Z_i Z_j over the unit disk = δ_ij: Gauss-Legendre in ρ (exact for
    // the degree-21 radial integrands), evenly spaced angles (exact up to order 31).
    const int nr = 12, nt = 32;
    Eigen::MatrixXd jacobi = Eigen::MatrixXd::Zero(nr, nr);
    // The eigenvalues of this symmetric tridiagonal matrix are the Gauss-Legendre nodes on [-1,
    // 1], and the squared first components of its eigenvectors are the weights, scaled to sum to
    // 1.
    for (int i = 1; i < nr; ++i) jacobi(i, i - 1) = jacobi(i - 1, i) = i / std::sqrt(4.0 * i * i - 1);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> gauss(jacobi);
    Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(66, 66);
    for (int a = 0; a < nr; ++a) {
        const double rho = 0.5 * (gauss.eigenvalues()(a) + 1.0);
        const double w = std::pow(gauss.eigenvectors()(0, a), 2);  // weights sum to 1 on [0, 1]
        for (int b = 0; b < nt; ++b) {
            const double th = 2 * std::numbers::pi * b / nt;
            k_Zernike_Table z = table_at(rho * std::cos(th), rho * std::sin(th), 66, false);
            // The basis was built for another point, which is fine because the normalisation
            // factors depend only on the term.
            basis.normalize(z, false);
            // The area element ρ dρ dθ divided by π, with dθ = 2π/nt, leaves the factor 2ρw/nt.
            gram += (2.0 * rho * w / nt) * z.row(0).transpose() * z.row(0);
        }
    }
    EXPECT_LE((gram - Eigen::MatrixXd::Identity(66, 66)).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(ZernikeBasis, CountsAndWeightedSums) {
    // Fewer than three terms: three. Four: term 3 only beyond the seeds.
    for (const std::uint64_t c : {0, 1, 2}) EXPECT_EQ(k_Zernike_Basis(Eigen::Vector2d(0.3, 0.4), c).count, 3u);
    const k_Zernike_Table four = table_at(0.3, 0.4, 4);
    EXPECT_DOUBLE_EQ(four(0, 3), 0.24);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(four(r, 4), 0.0);
        EXPECT_EQ(four(r, 5), 0.0);
        // Columns 4 to 65 must be cleared by evaluate(), as table_at() had filled them with 99.
        EXPECT_EQ(four.block(r, 4, 1, 62).cwiseAbs().maxCoeff(), 0.0);
    }

    std::vector<double> weights(66, 0.0);
    k_Zernike_Basis basis(Eigen::Vector2d(-0.7, 0.2), 66);
    k_Zernike_Table t;
    basis.evaluate(t, true);
    EXPECT_EQ(basis.weighted_sum(t, weights, true), k_Zernike_Sums::Zero());

    // 1 + 0.5·Z4 - 2·Z12, normalised, written out.
    weights[0] = 1.0, weights[4] = 0.5, weights[12] = -2.0;
    // The count must exceed the highest weighted index, 12, or that term would be left out of the
    // sum.
    basis.count = 13;
    basis.evaluate(t, true);
    basis.normalize(t, true);
    const k_Zernike_Sums s = basis.weighted_sum(t, weights, true);
    const double x = -0.7, y = 0.2, r2 = x * x + y * y;
    const double a = 0.5 * std::sqrt(3.0), b = -2.0 * std::sqrt(5.0);
    EXPECT_NEAR(s(0), 1 + a * (2 * r2 - 1) + b * (6 * r2 * r2 - 6 * r2 + 1), 1e-14);
    EXPECT_NEAR(s(1), a * 4 * x + b * (24 * r2 - 12) * x, 1e-14);
    EXPECT_NEAR(s(2), a * 4 * y + b * (24 * r2 - 12) * y, 1e-14);
    EXPECT_NEAR(s(3), a * 4 + b * (24 * r2 + 48 * x * x - 12), 1e-13);
    // Term 4 has no mixed derivative, so only term 12 contributes here.
    EXPECT_NEAR(s(4), b * 48 * x * y, 1e-13);
    EXPECT_NEAR(s(5), a * 4 + b * (24 * r2 + 48 * y * y - 12), 1e-13);
}

TEST(ZernikeBasis, MoreThanSixtySixTermsAreRefused) {
    k_Zernike_Basis basis(Eigen::Vector2d(0.1, 0.2), 67);
    k_Zernike_Table t;
    t.setZero();
    std::vector<double> weights(67, 1.0);
    // Construction accepts 67 terms; the refusal comes from each later call. There are 67 weights
    // as well, so a short weight list is not the cause.
    EXPECT_THROW(basis.evaluate(t, false), E_ception);
    EXPECT_THROW(basis.normalize(t, false), E_ception);
    EXPECT_THROW(basis.weighted_sum(t, weights, false), E_ception);
    EXPECT_NE(message_of<E_ception>([&] { basis.normalize(t, false); }).find("blockCols"), std::string::npos);
    basis.count = 10;
    weights.resize(9);  // fewer weights than terms
    EXPECT_THROW(basis.weighted_sum(t, weights, false), E_ception);
}

}  // namespace
