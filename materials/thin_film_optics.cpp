#include "materials/thin_film_optics.hpp"

#include <algorithm>
#include <cmath>

namespace Film_Optics {

namespace {

using cd = std::complex<double>;

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// m := m * [[c, a], [b, c]] for one 2x2 block
inline void mul_block(cd& m00, cd& m01, cd& m10, cd& m11, cd c, cd a, cd b) {
    const cd n00 = m00 * c + m01 * b;
    const cd n01 = m00 * a + m01 * c;
    const cd n10 = m10 * c + m11 * b;
    const cd n11 = m10 * a + m11 * c;
    m00 = n00;
    m01 = n01;
    m10 = n10;
    m11 = n11;
}

// 1/z. In the range where |z|^2 neither overflows nor underflows the direct
// formula is as accurate as the library division and several times faster;
// outside it (and for zero, infinities, NaN) the library division decides.
inline cd recip(cd z) {
    const double a = std::fabs(z.real()), b = std::fabs(z.imag());
    const double m = a > b ? a : b;
    if (m > 1e-150 && m < 1e150) {
        const double d = z.real() * z.real() + z.imag() * z.imag();
        return {z.real() / d, -z.imag() / d};
    }
    return 1.0 / z;
}

// The principal square root, as std::sqrt gives it, without the library call
// when the imaginary part is zero: sqrt(x) for x >= 0 (the sign of the zero
// imaginary part kept), i sqrt(-x) for x < 0.
inline cd csqrt_of(cd z) {
    const double x = z.real(), y = z.imag();
    if (y != 0.0 || !std::isfinite(x)) return std::sqrt(z);
    if (x < 0.0) return {0.0, std::copysign(std::sqrt(-x), y)};
    return {std::fabs(std::sqrt(x)), std::copysign(0.0, y)};
}

// recip of a complex number whose imaginary part is zero, read as a real: the
// same value; false where recip would take the library division.
inline bool recip_real(double v, double& r) {
    const double a = std::fabs(v);
    if (!(a > 1e-150 && a < 1e150)) return false;
    r = v / (v * v);
    return true;
}

inline double norm2(cd z) {
    return z.real() * z.real() + z.imag() * z.imag();
}

inline double arg_deg(cd z) {
    return std::atan2(z.imag(), z.real()) * 180.0 / pi;
}

}  // namespace

int apply_char_matrix(k_LayerQuery& l, const k_LayerOptics& layer, double wl, k_CharMatrix& m) {
    const cd n = layer.n;
    if (n.real() == 0.0) return Film_Status::null_index;

    const cd n2 = n * n;
    const cd xi = csqrt_of(n2 - l.beta * l.beta);
    const cd psi = xi * recip(n2);

    const double k = 0.001 * layer.thickness * (1.0 + l.thick_offset) * two_pi / wl;

    // A thick absorbing layer ends the stack and plays the exit medium. So does
    // any layer that would grow the accumulated matrix past what double
    // arithmetic holds, whichever the sign of its attenuation: the light
    // beyond it is negligible and its cosine and sine would overflow.
    const double g = k * xi.imag();
    const double growth = l.growth + std::fabs(g);
    if (g < -10.0 || !(growth <= max_growth)) {
        l.xi_stop = xi;
        l.psi_stop = psi;
        l.n_stop = n;
        return xi.real() != 0.0 ? Film_Status::thick_metal : Film_Status::thick_tir;
    }
    l.growth = growth;

    int status = Film_Status::normal;
    if (xi.real() != 0.0)
        l.shift += layer.thickness * 1e-6 * (1.0 + l.thick_offset) * l.beta.real() / xi.real();
    else
        status = Film_Status::evanescent;

    // cos(x + iy) = cos x cosh y - i sin x sinh y
    // -i sin(x + iy) = cos x sinh y - i sin x cosh y
    // |y| stays below max_growth, so neither overflows.
    const double x = k * xi.real(), y = g;
    const double cx = std::cos(x), sx = std::sin(x);
    // A layer without loss (y = 0, exactly) needs no hyperbolic functions:
    // cosh 0 = 1, sinh(+-0) = +-0.
    const double chy = y == 0.0 ? 1.0 : std::cosh(y), shy = y == 0.0 ? y : std::sinh(y);
    const cd c{cx * chy, -sx * shy};
    const cd mis{cx * shy, -sx * chy};

    // (-i sin)/psi = ((-i sin)/xi) n^2, and -i k n^2 in the limit psi = 0.
    const cd a_s = (xi == 0.0) ? cd(0.0, -k) : mis * recip(xi);
    const cd b_s = xi * mis;
    const cd a_p = a_s * n2;
    const cd b_p = psi * mis;

    mul_block(m.s00, m.s01, m.s10, m.s11, c, a_s, b_s);
    mul_block(m.p00, m.p01, m.p10, m.p11, c, a_p, b_p);
    return status;
}

// The sine of the angle of incidence. Near the normal sqrt(1 - cos^2) keeps only
// about 1e-16 / theta^2 of relative precision (a ray 1e-4 off the normal would
// be bent by parts in 1e9 at an interface between equal indices), so the
// caller's own sine, formed as |d x N|, is used where it has one.
static double incidence_sine(const k_FilmQuery& q) {
    if (q.sin_inc >= 0.0) return std::min(1.0, q.sin_inc);
    return std::sqrt(std::max(0.0, 1.0 - q.cos_inc * q.cos_inc));
}

k_LayerQuery start_walk(const k_FilmQuery& q) {
    k_LayerQuery l;
    l.forward = q.forward;
    l.wl_index = q.wl_index;
    l.zoom = q.zoom;
    l.thick_offset = q.thick_offset;
    l.beta = incidence_sine(q) * q.n_inc;
    return l;
}

int finish_amplitudes(k_FilmQuery& q, const k_LayerQuery& l, int status, const k_CharMatrix& m,
                      bool bare, k_AmplitudeView out) {
    q.shift = l.shift;
    if (status == Film_Status::null_index || q.n_inc.real() == 0.0) return Film_Status::null_index;

    const cd psi_inc = q.cos_inc * recip(q.n_inc);
    const cd xi_inc = q.cos_inc * q.n_inc;

    // The medium the stack ends in: the exit medium, or the layer that ended
    // the walk. inv_n_end = 1/n there, scaling t_p from magnetic to electric
    // field amplitudes.
    cd xi_x, psi_x, inv_n_end;
    if (status == Film_Status::thick_metal || status == Film_Status::thick_tir) {
        xi_x = l.xi_stop;
        psi_x = l.psi_stop;
        inv_n_end = recip(l.n_stop);
    } else {
        if (q.n_exit.real() == 0.0) return Film_Status::null_index;
        const cd n2 = q.n_exit * q.n_exit;
        const cd inv_n2 = recip(n2);
        xi_x = csqrt_of(n2 - l.beta * l.beta);
        psi_x = xi_x * inv_n2;
        inv_n_end = q.n_exit * inv_n2;
    }

    q.xi_exit = xi_x;
    q.psi_exit = psi_x;
    q.xi_inc = xi_inc;
    q.psi_inc = psi_inc;
    q.beta = l.beta;

    // B = m * (1, xi_x, 1, psi_x); m is the identity for a bare interface.
    cd b0 = 1.0, b1 = xi_x, b2 = 1.0, b3 = psi_x;
    if (!bare) {
        b0 = m.s00 + m.s01 * xi_x;
        b1 = m.s10 + m.s11 * xi_x;
        b2 = m.p00 + m.p01 * psi_x;
        b3 = m.p10 + m.p11 * psi_x;
    }

    const cd inv_ds = recip(xi_inc * b0 + b1);
    const cd inv_dp = recip(psi_inc * b2 + b3);
    out(0, 0) = (xi_inc * b0 - b1) * inv_ds;
    out(0, 1) = 2.0 * xi_inc * inv_ds;
    out(1, 0) = (psi_inc * b2 - b3) * inv_dp;
    out(1, 1) = (2.0 * psi_inc * inv_dp) * (q.n_inc * inv_n_end);
    return status;
}

bool real_bare_amplitudes(k_FilmQuery& q, k_AmplitudeView out) {
    // start_walk and finish_amplitudes of an empty stack, step by step, with
    // every imaginary part zero: each product, sum and quotient below is the
    // real part of the complex one there, to the bit.
    const double ni = q.n_inc.real(), ne = q.n_exit.real(), c = q.cos_inc;
    if (q.n_inc.imag() != 0.0 || q.n_exit.imag() != 0.0 || ni == 0.0 || ne == 0.0) return false;
    const double beta = incidence_sine(q) * ni;
    double inv_ni, inv_n2, inv_ds, inv_dp;
    if (!recip_real(ni, inv_ni)) return false;
    const double psi_inc = c * inv_ni;
    const double xi_inc = c * ni;
    const double n2 = ne * ne;
    if (!recip_real(n2, inv_n2)) return false;
    // A wave that does not propagate into the exit medium has a complex xi.
    const double x = n2 - beta * beta;
    if (!(x >= 0.0) || !std::isfinite(x)) return false;
    const double xi_x = std::sqrt(x);
    const double psi_x = xi_x * inv_n2;
    const double inv_n_end = ne * inv_n2;
    if (!recip_real(xi_inc + xi_x, inv_ds) || !recip_real(psi_inc + psi_x, inv_dp)) return false;
    q.shift = 0.0;
    q.xi_exit = xi_x;
    q.psi_exit = psi_x;
    q.xi_inc = xi_inc;
    q.psi_inc = psi_inc;
    q.beta = beta;
    out(0, 0) = (xi_inc - xi_x) * inv_ds;
    out(0, 1) = 2.0 * xi_inc * inv_ds;
    out(1, 0) = (psi_inc - psi_x) * inv_dp;
    out(1, 1) = (2.0 * psi_inc * inv_dp) * (ni * inv_n_end);
    return true;
}

namespace {

// Re(|n|^2 psi) = Re(conj(n) cos): the p wave's power through the boundary
// per |E|^2 (see p_power_factor).
inline cd p_flux(cd n, cd psi) { return norm2(n) * psi; }

// Neither medium has loss: the p factor is the s factor.
inline bool lossless(const k_FilmQuery& q) { return q.n_inc.imag() == 0.0 && q.n_exit.imag() == 0.0; }

}  // namespace

double p_power_factor(const k_FilmQuery& q) {
    if (lossless(q)) return (q.xi_exit / q.xi_inc).real();
    return (p_flux(q.n_exit, q.psi_exit) / p_flux(q.n_inc, q.psi_inc)).real();
}

double p_flux_scale(const k_FilmQuery& q) {
    if (q.n_exit.imag() == 0.0) return 1.0;
    const double s = q.xi_exit.real();
    const double p = p_flux(q.n_exit, q.psi_exit).real();
    if (!(s > 0.0) || !(p >= 0.0)) return 1.0;
    return std::sqrt(p / s);
}

void rt_row(const k_FilmQuery& q, const double& angle_deg, int status,
            const std::complex<double> (&a)[4], std::vector<double>& row) {
    const cd rs = a[0], rp = a[1];
    cd ts = a[2], tp = a[3];
    double f = 0.0, f_p = 0.0;
    if (status == Film_Status::thick_metal || status == Film_Status::thick_tir) {
        // A layer that ended the stack holds the light back: t_s, t_p are what
        // enters it, not what leaves the stack. Through it the amplitude falls by
        // exp(-10) at least (exp(-max_growth) when the walk stopped on the
        // overflow bound), so the power that leaves is below 2.1e-9 of what came
        // in, with a bound this walk cannot sharpen: it is reported as none.
        ts = tp = 0.0;
    } else if (status != Film_Status::null_index) {
        // (Without coefficients nothing is transmitted; the exit terms of q are
        // not this evaluation's and are not used.)
        f = (q.xi_exit / q.xi_inc).real();
        f_p = p_power_factor(q);
    }
    row.assign({angle_deg, norm2(rs), norm2(rp), norm2(ts) * f, norm2(tp) * f_p, arg_deg(rs),
                arg_deg(rp), arg_deg(ts), arg_deg(tp)});
}

}  // namespace Film_Optics
