#pragma once
// The floor of the batch trace into bundle rows: a loop over the same lens of
// plain refracting spheres and planes that does only the physics a row needs,
// over arrays per quantity (one array per coordinate), a chunk of rays of one
// wavelength at a time, the chunk staying in the L1 cache through all
// surfaces:
//   - the start: the direction made a unit vector, the robust intersection
//     with the first face, its aperture (a ray outside goes on without
//     power), the field made an amplitude in the first medium;
//   - per surface: the unit normal, Snell's law, the Fresnel amplitudes t_s
//     and t_p, the complex field carried from the incoming s-p basis into the
//     outgoing one; then the robust intersection with the next surface (from
//     the point of the line nearest the vertex, the stable quadratic, the
//     root on the vertex side), its aperture;
//   - at the last surface: the row (the position there and the power weight
//     |E|^2 n cos).
// No path record, no optical path, no per-ray checks but one flag per lane
// (total internal reflection, a miss, a number that is not finite), read once
// per chunk. Built, like the batch tracer, for SSE2, AVX2 and AVX-512, taken
// at run time, and compiled with its options (without errno from square
// roots, without trapping: CMakeLists.txt gives them to the benchmark that
// includes this).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/plain_reference.hpp"
#include "ray_records/ray_state.hpp"

namespace rows_floor {

constexpr std::size_t k_floor_lanes = 128;

// One surface of the lens as the loop reads it, at one wavelength.
struct Surface {
    double x, y, z, c, R, aperture2, n1, n2;
    bool plane;
};

struct Lanes {
    alignas(64) double px[k_floor_lanes], py[k_floor_lanes], pz[k_floor_lanes];
    alignas(64) double dx[k_floor_lanes], dy[k_floor_lanes], dz[k_floor_lanes];
    alignas(64) double er0[k_floor_lanes], er1[k_floor_lanes], er2[k_floor_lanes];
    alignas(64) double ei0[k_floor_lanes], ei1[k_floor_lanes], ei2[k_floor_lanes];
    // n cos at the last arrival; non-zero: the ray failed.
    alignas(64) double nc[k_floor_lanes], bad[k_floor_lanes];
};

inline bool finite(double v) { return v - v == 0.0; }

// The parameter along the unit direction o from c (B's frame) to B, on the
// vertex side; bad set for a miss.
template <bool Plane>
[[gnu::always_inline]] inline double meet(double cx, double cy, double cz, double ox, double oy, double oz,
                                          double c, bool& bad) {
    if constexpr (Plane) {
        return -cz / oz;
    } else {
        const double t0 = -(cx * ox + cy * oy + cz * oz);
        const double mx = cx + t0 * ox, my = cy + t0 * oy, mz = cz + t0 * oz;
        const double b = 2.0 * (c * (mx * ox + my * oy + mz * oz) - oz);
        const double g = c * (mx * mx + my * my + mz * mz) - 2.0 * mz;
        const double disc = b * b - 4.0 * c * g;
        bad |= !(disc >= 0.0);
        const double h = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        const double t1 = h / c + t0, t2 = g / h + t0;
        return std::fabs(cz + t1 * oz) < std::fabs(cz + t2 * oz) ? t1 : t2;
    }
}

// Rays [0, n), given in A's frame (a direction of any length, a field for unit
// power), placed on A, global afterwards.
template <bool Plane>
[[gnu::always_inline]] inline void start(Lanes& L, std::size_t n, const Surface& surface) {
    const Surface A = surface;
    const double inv_root_n = 1.0 / std::sqrt(A.n1);
    for (std::size_t i = 0; i < n; ++i) {
        const double d2 = L.dx[i] * L.dx[i] + L.dy[i] * L.dy[i] + L.dz[i] * L.dz[i];
        const double inv = 1.0 / std::sqrt(d2);
        const double ox = inv * L.dx[i], oy = inv * L.dy[i], oz = inv * L.dz[i];
        bool bad = false;
        const double t = meet<Plane>(L.px[i], L.py[i], L.pz[i], ox, oy, oz, A.c, bad);
        const double hx = L.px[i] + t * ox, hy = L.py[i] + t * oy, hz = L.pz[i] + t * oz;
        const double keep = hx * hx + hy * hy > A.aperture2 ? 0.0 : inv_root_n;
        L.px[i] = A.x + hx;
        L.py[i] = A.y + hy;
        L.pz[i] = A.z + hz;
        L.dx[i] = ox;
        L.dy[i] = oy;
        L.dz[i] = oz;
        L.er0[i] *= keep;
        L.er1[i] *= keep;
        L.er2[i] *= keep;
        L.ei0[i] *= keep;
        L.ei1[i] *= keep;
        L.ei2[i] *= keep;
        L.bad[i] = bad | !finite(hx + hy + hz) ? 1.0 : 0.0;
    }
}

// Refraction at A, then the arrival at B, for rays [0, n) in place.
template <bool Plane>
[[gnu::always_inline]] inline void pass(Lanes& L, std::size_t n, const Surface& a, const Surface& b) {
    const Surface A = a, B = b;
    const double n1 = A.n1, n2 = A.n2, inv_n2 = 1.0 / A.n2, ratio = A.n1 / A.n2;
    const double ka = A.plane ? 0.0 : A.c, za = A.plane ? -1.0 : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double qx = L.px[i] - A.x, qy = L.py[i] - A.y, qz = L.pz[i] - A.z;
        // The unit normal at A: c (P - C) for a sphere, -z for a plane.
        const double Nx = ka * qx, Ny = ka * qy, Nz = ka * (qz - A.R) + za;
        const double Dx = L.dx[i], Dy = L.dy[i], Dz = L.dz[i];
        const double dN = Dx * Nx + Dy * Ny + Dz * Nz;
        const double mx = dN > 0.0 ? Nx : -Nx, my = dN > 0.0 ? Ny : -Ny, mz = dN > 0.0 ? Nz : -Nz;
        double sx = Dy * mz - Dz * my, sy = Dz * mx - Dx * mz, sz = Dx * my - Dy * mx;
        const double w2 = sx * sx + sy * sy + sz * sz;
        const double sin_i = std::sqrt(w2);
        const bool normal = !(w2 > 1e-26);
        const double inv_s = 1.0 / sin_i;
        sx = normal ? 1.0 : sx * inv_s;
        sy = normal ? 0.0 : sy * inv_s;
        sz = normal ? 0.0 : sz * inv_s;
        const double ux = sy * mz - sz * my, uy = sz * mx - sx * mz, uz = sx * my - sy * mx;
        const double cos_i = std::fabs(dN), beta = sin_i * n1;
        const double x = n2 * n2 - beta * beta;
        bool bad = !(x > 0.0);
        const double xi = std::sqrt(x);
        const double xi_i = cos_i * n1, psi_i = cos_i / n1, psi_x = xi * (inv_n2 * inv_n2);
        const double ts = 2.0 * xi_i / (xi_i + xi);
        const double tp = 2.0 * psi_i / (psi_i + psi_x) * ratio;
        const double ct = xi * inv_n2, st = beta * inv_n2;
        const double ox = ct * mx - st * ux, oy = ct * my - st * uy, oz = ct * mz - st * uz;
        const double rx = Dy * sz - Dz * sy, ry = Dz * sx - Dx * sz, rz = Dx * sy - Dy * sx;
        const double vx = oy * sz - oz * sy, vy = oz * sx - ox * sz, vz = ox * sy - oy * sx;
        const double e0 = L.er0[i], e1 = L.er1[i], e2 = L.er2[i], f0 = L.ei0[i], f1 = L.ei1[i], f2 = L.ei2[i];
        const double res = ts * (sx * e0 + sy * e1 + sz * e2), ims = ts * (sx * f0 + sy * f1 + sz * f2);
        const double rep = tp * (rx * e0 + ry * e1 + rz * e2), imp = tp * (rx * f0 + ry * f1 + rz * f2);
        const double red = Dx * e0 + Dy * e1 + Dz * e2, imd = Dx * f0 + Dy * f1 + Dz * f2;
        // The arrival at B (its frame: a shift).
        const double cx = L.px[i] - B.x, cy = L.py[i] - B.y, cz = L.pz[i] - B.z;
        const double t = meet<Plane>(cx, cy, cz, ox, oy, oz, B.c, bad);
        const double hx = cx + t * ox, hy = cy + t * oy, hz = cz + t * oz;
        const double keep = hx * hx + hy * hy > B.aperture2 ? 0.0 : 1.0;
        const double Mx = Plane ? -0.0 : B.c * hx, My = Plane ? -0.0 : B.c * hy, Mz = Plane ? -1.0 : B.c * (hz - B.R);
        L.px[i] = B.x + hx;
        L.py[i] = B.y + hy;
        L.pz[i] = B.z + hz;
        L.dx[i] = ox;
        L.dy[i] = oy;
        L.dz[i] = oz;
        L.er0[i] = keep * (res * sx + rep * vx + red * ox);
        L.er1[i] = keep * (res * sy + rep * vy + red * oy);
        L.er2[i] = keep * (res * sz + rep * vz + red * oz);
        L.ei0[i] = keep * (ims * sx + imp * vx + imd * ox);
        L.ei1[i] = keep * (ims * sy + imp * vy + imd * oy);
        L.ei2[i] = keep * (ims * sz + imp * vz + imd * oz);
        L.nc[i] = std::fabs(ox * Mx + oy * My + oz * Mz) * n2;
        L.bad[i] += bad | !finite(hx + hy + hz + ox + oy + oz) ? 1.0 : 0.0;
    }
}

__attribute__((target_clones("avx512f", "avx2", "default"))) inline void sphere_start(Lanes& L, std::size_t n,
                                                                                       const Surface& A) {
    start<false>(L, n, A);
}
__attribute__((target_clones("avx512f", "avx2", "default"))) inline void plane_start(Lanes& L, std::size_t n,
                                                                                      const Surface& A) {
    start<true>(L, n, A);
}
__attribute__((target_clones("avx512f", "avx2", "default"))) inline void sphere_pass(Lanes& L, std::size_t n,
                                                                                      const Surface& A,
                                                                                      const Surface& B) {
    pass<false>(L, n, A, B);
}
__attribute__((target_clones("avx512f", "avx2", "default"))) inline void plane_pass(Lanes& L, std::size_t n,
                                                                                     const Surface& A,
                                                                                     const Surface& B) {
    pass<true>(L, n, A, B);
}

// The lens at each wavelength.
inline std::vector<std::vector<Surface>> lens_per_wavelength(const std::vector<k_Reference_Surface>& lens) {
    std::vector<std::vector<Surface>> out;
    for (std::size_t w = 0; !lens.empty() && w < lens[0].n1.size(); ++w) {
        std::vector<Surface> l;
        for (const k_Reference_Surface& s : lens)
            l.push_back({s.position.x(), s.position.y(), s.position.z(), s.c, s.R, s.aperture2, s.n1[w], s.n2[w],
                         s.plane});
        out.push_back(l);
    }
    return out;
}

// The rows (position at the last surface, power weight) of the start records
// `order` (of one wavelength, whose lens is `lens`) into rows; the number of
// rays that failed.
inline std::uint64_t trace_rows(Lanes& L, const std::vector<Surface>& lens, const k_Param_RayTrace* starts,
                                const std::uint32_t* order, std::size_t count, double* rows) {
    std::uint64_t failed = 0;
    for (std::size_t c = 0; c < count; c += k_floor_lanes) {
        const std::size_t n = std::min(k_floor_lanes, count - c);
        for (std::size_t i = 0; i < n; ++i) {
            const k_Ray_State& s = starts[order[c + i]].state;
            L.px[i] = s.pos.x();
            L.py[i] = s.pos.y();
            L.pz[i] = s.pos.z();
            L.dx[i] = s.dir.x();
            L.dy[i] = s.dir.y();
            L.dz[i] = s.dir.z();
            L.er0[i] = s.E[0].real();
            L.er1[i] = s.E[1].real();
            L.er2[i] = s.E[2].real();
            L.ei0[i] = s.E[0].imag();
            L.ei1[i] = s.E[1].imag();
            L.ei2[i] = s.E[2].imag();
        }
        if (lens[0].plane)
            plane_start(L, n, lens[0]);
        else
            sphere_start(L, n, lens[0]);
        for (std::size_t k = 0; k + 1 < lens.size(); ++k) {
            if (lens[k + 1].plane)
                plane_pass(L, n, lens[k], lens[k + 1]);
            else
                sphere_pass(L, n, lens[k], lens[k + 1]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            double* row = rows + 4 * order[c + i];
            row[0] = L.px[i];
            row[1] = L.py[i];
            row[2] = L.pz[i];
            row[3] = (L.er0[i] * L.er0[i] + L.ei0[i] * L.ei0[i] + L.er1[i] * L.er1[i] + L.ei1[i] * L.ei1[i] +
                      L.er2[i] * L.er2[i] + L.ei2[i] * L.ei2[i]) *
                     L.nc[i];
            failed += L.bad[i] != 0.0;
        }
    }
    return failed;
}

}  // namespace rows_floor
