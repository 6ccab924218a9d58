#pragma once
// The Qcon profile written out independently of the surface code: the Jacobi
// polynomials of the Q-con basis from their explicit sum
//   Q_m(x) = sum_s C(m, m - s) C(m + 4, s) (x - 1)^s x^(m - s),
// expanded into powers of x, and the sag of a conic plus u^4 S(u^2) with its
// first and second radial derivatives in closed form.
#include <array>
#include <cmath>
#include <vector>

namespace qcon_closed_form {

inline double binomial(int n, int k) {
    double b = 1.0;
    for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
    return b;
}

// The power-basis coefficients of Q_m (index = power of x).
inline std::vector<double> jacobi_power(int m) {
    std::vector<double> p(static_cast<std::size_t>(m) + 1, 0.0);
    for (int s = 0; s <= m; ++s) {
        const double w = binomial(m, m - s) * binomial(m + 4, s);
        // (x - 1)^s = sum_j C(s, j) x^j (-1)^(s - j), times x^(m - s).
        for (int j = 0; j <= s; ++j)
            p[static_cast<std::size_t>(j + m - s)] += w * binomial(s, j) * ((s - j) % 2 ? -1.0 : 1.0);
    }
    return p;
}

// The power-basis coefficients of S = sum a_m Q_m.
inline std::vector<double> series_power(const std::array<double, 7>& a) {
    std::vector<double> p(7, 0.0);
    for (int m = 0; m < 7; ++m) {
        const std::vector<double> q = jacobi_power(m);
        for (std::size_t k = 0; k < q.size(); ++k) p[k] += a[static_cast<std::size_t>(m)] * q[k];
    }
    return p;
}

// The n-th derivative of the polynomial p at x.
inline double poly(const std::vector<double>& p, double x, int n = 0) {
    double v = 0.0;
    for (std::size_t k = static_cast<std::size_t>(n); k < p.size(); ++k) {
        double f = 1.0;
        for (int i = 0; i < n; ++i) f *= static_cast<double>(k) - i;
        v += p[k] * f * std::pow(x, static_cast<double>(k) - n);
    }
    return v;
}

// The profile z(r) of curvature c, conic constant k, normalisation radius rn
// and coefficients a: its value and first two derivatives in r.
struct Profile {
    double c = 0.0, k = 0.0, rn = 1.0;
    std::array<double, 7> a{};

    // (z, dz/dr, d2z/dr2) at r; NaN beyond the conic's rim.
    std::array<double, 3> at(double r) const {
        const double D = 1.0 - (1.0 + k) * c * c * r * r;
        const double s = std::sqrt(D);
        std::array<double, 3> z = {c * r * r / (1.0 + s), c * r / s, c / (s * s * s)};
        // u^4 S(u^2) = sum p_j u^(4 + 2j), u = r / rn.
        const std::vector<double> p = series_power(a);
        for (std::size_t j = 0; j < p.size(); ++j) {
            const double e = 4.0 + 2.0 * static_cast<double>(j);
            z[0] += p[j] * std::pow(r / rn, e);
            z[1] += p[j] * e * std::pow(r, e - 1) / std::pow(rn, e);
            z[2] += p[j] * e * (e - 1) * std::pow(r, e - 2) / std::pow(rn, e);
        }
        return z;
    }
};

}  // namespace qcon_closed_form
