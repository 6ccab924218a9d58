#pragma once
// The hand-written reference of the ray-surface benchmarks: Snell refraction
// of a unit direction d at a unit normal N facing it (d.N < 0) between real
// indices n1 and n2, the Fresnel transmission amplitudes t_s, t_p, and the
// complex field E carried from the incoming s-p basis into the outgoing one
// (s = d x N / |d x N|, p = d x s before and u x s after; the x axis as s along
// the normal), with n cos of the refracted ray. Plain doubles and std::complex,
// no status, no special case beyond the axial ray.
#include <cmath>
#include <complex>

struct k_Minimal_Refraction {
    double u[3];
    double ncos;
    std::complex<double> E[3];
};

inline void minimal_fresnel_field(const double d[3], const double N[3], double n1, double n2,
                                  const std::complex<double> E[3], k_Minimal_Refraction& r) {
    const double eta = n1 / n2;
    const double c = -(d[0] * N[0] + d[1] * N[1] + d[2] * N[2]);
    const double ct = std::sqrt(1.0 - eta * eta * (1.0 - c * c));
    const double m = eta * c - ct;
    const double ux = eta * d[0] + m * N[0], uy = eta * d[1] + m * N[1], uz = eta * d[2] + m * N[2];
    const double ts = 2.0 * n1 * c / (n1 * c + n2 * ct);
    const double tp = 2.0 * n1 * c / (n2 * c + n1 * ct);
    double sx = d[1] * N[2] - d[2] * N[1], sy = d[2] * N[0] - d[0] * N[2], sz = d[0] * N[1] - d[1] * N[0];
    const double s2 = sx * sx + sy * sy + sz * sz;
    if (s2 > 1e-13) {
        const double sl = 1.0 / std::sqrt(s2);
        sx *= sl, sy *= sl, sz *= sl;
    } else {
        sx = 1.0, sy = sz = 0.0;
    }
    const double pix = d[1] * sz - d[2] * sy, piy = d[2] * sx - d[0] * sz, piz = d[0] * sy - d[1] * sx;
    const double pox = uy * sz - uz * sy, poy = uz * sx - ux * sz, poz = ux * sy - uy * sx;
    const std::complex<double> es = ts * (sx * E[0] + sy * E[1] + sz * E[2]);
    const std::complex<double> ep = tp * (pix * E[0] + piy * E[1] + piz * E[2]);
    const std::complex<double> ed = d[0] * E[0] + d[1] * E[1] + d[2] * E[2];
    r.u[0] = ux, r.u[1] = uy, r.u[2] = uz;
    r.ncos = n2 * ct;
    r.E[0] = es * sx + ep * pox + ed * ux;
    r.E[1] = es * sy + ep * poy + ed * uy;
    r.E[2] = es * sz + ep * poz + ed * uz;
}
