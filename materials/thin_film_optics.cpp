#include "materials/thin_film_optics.hpp"

#include <algorithm>
#include <cmath>

namespace Film_Optics {

namespace {

using cd = std::complex<double>;

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// -i * z
inline cd minus_i(cd z) {
    return {z.imag(), -z.real()};
}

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
    const cd xi = std::sqrt(n2 - l.beta * l.beta);
    const cd psi = xi / n2;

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

    const cd delta = k * xi;
    const cd c = std::cos(delta);
    const cd mis = minus_i(std::sin(delta));

    const cd a_s = (xi == 0.0) ? cd(0.0, -k) : mis / xi;
    const cd b_s = xi * mis;
    const cd a_p = (psi == 0.0) ? minus_i(k * n2) : mis / psi;
    const cd b_p = psi * mis;

    mul_block(m.s00, m.s01, m.s10, m.s11, c, a_s, b_s);
    mul_block(m.p00, m.p01, m.p10, m.p11, c, a_p, b_p);
    return status;
}

int walk_layers(k_LayerQuery& l, std::span<const k_LayerOptics> layers, double wl,
                k_CharMatrix& m) {
    int status = Film_Status::normal;
    const std::size_t count = layers.size();
    for (std::size_t i = 0; i < count; ++i) {
        const k_LayerOptics& layer = l.forward ? layers[i] : layers[count - 1 - i];
        status = apply_char_matrix(l, layer, wl, m);
        if (status == Film_Status::null_index || status == Film_Status::thick_metal ||
            status == Film_Status::thick_tir)
            break;
    }
    return status;
}

int calc_amplitudes(k_FilmQuery& q, std::span<const k_LayerOptics> layers, double wl,
                    k_AmplitudeView out) {
    k_CharMatrix m;
    k_LayerQuery l;
    l.forward = q.forward;
    l.wl_index = q.wl_index;
    l.zoom = q.zoom;
    l.thick_offset = q.thick_offset;
    const double sin_t = std::sqrt(std::max(0.0, 1.0 - q.cos_inc * q.cos_inc));
    l.beta = sin_t * q.n_inc;

    const int status = walk_layers(l, layers, wl, m);
    q.shift = l.shift;
    if (status == Film_Status::null_index || q.n_inc.real() == 0.0) return Film_Status::null_index;

    const cd psi_inc = q.cos_inc / q.n_inc;
    const cd xi_inc = q.cos_inc * q.n_inc;

    cd xi_x, psi_x, n_end;
    if (status == Film_Status::thick_metal || status == Film_Status::thick_tir) {
        xi_x = l.xi_stop;
        psi_x = l.psi_stop;
        n_end = l.n_stop;
    } else {
        if (q.n_exit.real() == 0.0) return Film_Status::null_index;
        const cd n2 = q.n_exit * q.n_exit;
        xi_x = std::sqrt(n2 - l.beta * l.beta);
        psi_x = xi_x / n2;
        n_end = q.n_exit;
    }

    q.xi_exit = xi_x;
    q.psi_exit = psi_x;
    q.xi_inc = xi_inc;
    q.psi_inc = psi_inc;
    q.beta = l.beta;

    const cd b0 = m.s00 + m.s01 * xi_x;
    const cd b1 = m.s10 + m.s11 * xi_x;
    const cd b2 = m.p00 + m.p01 * psi_x;
    const cd b3 = m.p10 + m.p11 * psi_x;

    const cd ds = xi_inc * b0 + b1;
    const cd dp = psi_inc * b2 + b3;
    out(0, 0) = (xi_inc * b0 - b1) / ds;
    out(0, 1) = 2.0 * xi_inc / ds;
    out(1, 0) = (psi_inc * b2 - b3) / dp;
    out(1, 1) = (2.0 * psi_inc / dp) * (q.n_inc / n_end);
    return status;
}

int calc_rt(k_FilmQuery& q, const double& angle_deg, std::span<const k_LayerOptics> layers,
            double wl, std::vector<double>& row) {
    q.cos_inc = std::cos(angle_deg * pi / 180.0);
    std::complex<double> a[4] = {};
    const int status = calc_amplitudes(q, layers, wl, k_AmplitudeView{a, 2});
    const cd rs = a[0], rp = a[1], ts = a[2], tp = a[3];

    // Without coefficients nothing is transmitted; the exit terms of q are
    // not this evaluation's and are not used.
    const double f = (status == Film_Status::null_index) ? 0.0 : (q.xi_exit / q.xi_inc).real();

    row.assign({angle_deg, norm2(rs), norm2(rp), norm2(ts) * f, norm2(tp) * f, arg_deg(rs),
                arg_deg(rp), arg_deg(ts), arg_deg(tp)});
    return status;
}

}  // namespace Film_Optics
