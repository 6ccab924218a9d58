#pragma once
// The physics of a ray at a plain surface (rays/plain_path.hpp), written once
// for the fused step (tracer_plain.cpp) and the batch kernels (batch_trace.cpp):
// the normal at a hit, the incidence (the normal turned along the ray, the s
// vector, the tangential index), the refraction (Snell's law, the bare
// interface's amplitudes t_s and t_p, the field through the s and p bases),
// the roots of a line on a sphere and the one the sequential intersection
// takes, the meeting with a plane, and the arrival (the side check, |cos|).
//
// Each is a small inline function over plain doubles, without a branch but
// selects: every candidate is computed and what the plain case cannot take is
// raised in a flag `bad` (the fused step then leaves the ray to the general
// path, a batch lets it leave), so that the batch's loops over them vectorise.
// The fused step and every build of the kernels run the same operations in
// the same order, so every path gives the same bits; the files that include
// this build without multiply-add contraction where their targets have it.
//
// The arithmetic is that of the surfaces' own operations to rounding: the
// normal of a sphere is c (P - C) rather than normalised, the refracted cosine
// xi / n rather than from the tangent, the path of a piece its root's
// parameter along the unit direction.
#include <cmath>
#include <cstdint>

#include "base/near_zero.hpp"
#include "rays/plain_path.hpp"

// What the intersection and the arrival read of the surface a ray meets, for
// the medium the ray comes in.
struct k_Plain_Arrival {
    // CUY, the vertex radius and its size.
    double c, R, abs_R;
    // A root faces the ray when d.n < 0 (light from GLS1: face 1) or d.n > 0
    // (face -1): face d.n < 0.
    double face;
    // The plane z = 0; the medium belongs on the GLS1-entry side (on_a) or
    // the other (on_b); the ray meets the coating first (coat_forward).
    bool plane, on_a, on_b, coat_forward;
    // The index of the arrival side.
    double n_arrive;
};

// The arrival at B of rays of the medium m at wavelength w.
inline k_Plain_Arrival plain_arrival(const k_Plain_Path& table, const k_Plain_Surface& B, std::uint64_t w,
                                     const k_Medium_Name& m) {
    k_Plain_Arrival a;
    a.c = B.curvature;
    a.R = B.radius;
    a.abs_R = std::fabs(B.radius);
    a.face = B.enter_from_gls1 ? 1.0 : -1.0;
    a.plane = B.plane;
    a.on_a = m == B.name(B.enter_from_gls1);
    a.on_b = m == B.name(!B.enter_from_gls1);
    a.coat_forward = !(m == B.name(B.film_on_gls1));
    a.n_arrive = table.index(B, w, B.side_of(m));
    return a;
}

// Where a line meets the surface: the point H of the surface's frame, the
// normal M there, the parameter len of H along the line's direction.
struct k_Plain_Meet {
    double Hx, Hy, Hz, Mx, My, Mz, len;
};

// Whether the point (x, y) of a sphere of curvature c lies within its reach
// (not beyond its equator), where it has a normal.
[[gnu::always_inline]] inline bool within_reach(double c, double x, double y) {
    return 1.0 - c * c * (x * x + y * y) >= 0.0;
}

// The normal of the surface of shape (c, R) at the hit h of its frame: c (h - C),
// C the centre (0, 0, R), turned against a ray towards +z at the vertex; -z for
// a plane.
[[gnu::always_inline]] inline void plain_normal_at(bool plane, double c, double R, double hx, double hy,
                                                   double hz, double& Nx, double& Ny, double& Nz) {
    Nx = plane ? -0.0 : c * hx;
    Ny = plane ? -0.0 : c * hy;
    Nz = plane ? -1.0 : c * (hz - R);
}

// The parameters lo <= hi of the line (c, o) of the frame where it meets the
// sphere of curvature `cv` (the roots of conic_roots, k = 0, from the point of
// the line nearest the vertex); bad for a miss or a line all but in the plane.
[[gnu::always_inline]] inline void plain_sphere_roots(double cv, double cx, double cy, double cz, double ox, double oy,
                                                double oz, double& lo, double& hi, bool& bad) {
    const double c = cv;
    const double t0 = -cx * ox + -cy * oy + -cz * oz;
    const double kx = cx + t0 * ox, ky = cy + t0 * oy, kz = cz + t0 * oz;
    const double qa = c * (ox * ox + oy * oy + oz * oz);
    const double qb = 2.0 * (c * (kx * ox + ky * oy + kz * oz) - oz);
    const double qg = c * (kx * kx + ky * ky + kz * kz) - 2.0 * kz;
    const double disc = qb * qb - 4.0 * qa * qg;
    bad |= (!(disc >= 0.0)) | ((-k_zero < qa) & (qa < k_zero));
    const double h = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
    const double t1 = h / qa;
    const double t2 = h != 0.0 ? qg / h : t1;
    lo = (t2 < t1 ? t2 : t1) + t0;
    hi = (t1 < t2 ? t2 : t1) + t0;
}

// The root of lo, hi on the line (c, o) that the sequential intersection
// takes, its point and normal; bad for none, or a grazing one.
[[gnu::always_inline]] inline void plain_sphere_choice(double cx, double cy, double cz, double ox, double oy, double oz,
                                                 double lo, double hi, const k_Plain_Arrival& B, k_Plain_Meet& m,
                                                 bool& bad) {
    const double c = B.c;
    // Each candidate: in the hemisphere of the vertex, within the sphere's
    // reach, facing the ray.
    const double Ax = cx + lo * ox, Ay = cy + lo * oy, Az = cz + lo * oz;
    const double Bx = cx + hi * ox, By = cy + hi * oy, Bz = cz + hi * oz;
    double nax, nay, naz, nbx, nby, nbz;
    plain_normal_at(false, c, B.R, Ax, Ay, Az, nax, nay, naz);
    plain_normal_at(false, c, B.R, Bx, By, Bz, nbx, nby, nbz);
    const double fa = ox * nax + oy * nay + oz * naz, fb = ox * nbx + oy * nby + oz * nbz;
    // (Where both hold the normal is finite: |c| |P - C| is at most about 2.)
    const bool in_a = (std::fabs(Az) < B.abs_R) & within_reach(c, Ax, Ay);
    const bool in_b = (std::fabs(Bz) < B.abs_R) & within_reach(c, Bx, By);
    const bool take_a = in_a & (fa * B.face < 0.0);
    const bool take_b = in_b & (fb * B.face < 0.0);
    // A grazing candidate is left to the general path, whose normal may round
    // to the other side.
    bad |= (!(take_a | take_b)) | (in_a & (std::fabs(fa) < 1e-9)) | ((!take_a) & in_b & (std::fabs(fb) < 1e-9));
    m.Hx = take_a ? Ax : Bx;
    m.Hy = take_a ? Ay : By;
    m.Hz = take_a ? Az : Bz;
    m.len = take_a ? lo : hi;
    m.Mx = take_a ? nax : nbx;
    m.My = take_a ? nay : nby;
    m.Mz = take_a ? naz : nbz;
}

// The plane z = 0 of the frame met along o from c; bad for a line all but in
// the plane.
[[gnu::always_inline]] inline void plain_plane_meet(double cx, double cy, double cz, double ox, double oy, double oz,
                                              k_Plain_Meet& m, bool& bad) {
    bad |= (-k_zero < oz) & (oz < k_zero);
    const double f = cz / oz;
    m.Hx = cx - f * ox;
    m.Hy = cy - f * oy;
    m.Hz = cz - f * oz;
    m.len = -f;
    plain_normal_at(true, 0.0, 0.0, 0.0, 0.0, 0.0, m.Mx, m.My, m.Mz);
}

// The line (c, o) of B's frame met as the sequential intersection meets B.
template <bool Plane>
[[gnu::always_inline]] inline k_Plain_Meet plain_meet(double cx, double cy, double cz, double ox, double oy,
                                                      double oz, const k_Plain_Arrival& B, bool& bad) {
    k_Plain_Meet m;
    if constexpr (Plane) {
        plain_plane_meet(cx, cy, cz, ox, oy, oz, m, bad);
    } else {
        double lo, hi;
        plain_sphere_roots(B.c, cx, cy, cz, ox, oy, oz, lo, hi, bad);
        plain_sphere_choice(cx, cy, cz, ox, oy, oz, lo, hi, B, m, bad);
    }
    return m;
}

// The arrival at m along the unit direction o: |cos| there (at most 1); bad
// when the ray's medium does not belong on the side it comes from, or it meets
// B's coating all but tangent.
[[gnu::always_inline]] inline double plain_arrive(double ox, double oy, double oz, const k_Plain_Meet& m,
                                                  const k_Plain_Arrival& B, bool& bad) {
    const double xs = ox * m.Mx + oy * m.My + oz * m.Mz;
    const bool matched = ((xs < 0.0) & B.on_a) | ((xs > 0.0) & B.on_b) | ((xs == 0.0) & (B.on_a | B.on_b));
    const double axs = std::fabs(xs);
    bad |= (!matched) | (B.coat_forward & !(axs > 0.001));
    return axs < 1.0 ? axs : 1.0;
}

// The incidence of the unit direction D on the normal N: the normal turned
// along the ray (m), s across the plane of incidence, |cos|, the tangential
// index beta and xi of the exit medium (index^2 n2), for the entry index ni.
struct k_Plain_Incidence {
    double mx, my, mz, sx, sy, sz, cos_i, beta, xi;
};

// bad for total internal reflection, and for a ray along the normal, whose
// plane of incidence plain_normal_incidence chooses (as the general path).
[[gnu::always_inline]] inline k_Plain_Incidence plain_incidence(double Dx, double Dy, double Dz, double Nx,
                                                                double Ny, double Nz, double ni, double n2,
                                                                bool& bad) {
    k_Plain_Incidence in;
    const double dN = Dx * Nx + Dy * Ny + Dz * Nz;
    const double mx = dN > 0.0 ? Nx : -Nx, my = dN > 0.0 ? Ny : -Ny, mz = dN > 0.0 ? Nz : -Nz;
    const double wx = Dy * mz - Dz * my, wy = Dz * mx - Dx * mz, wz = Dx * my - Dy * mx;
    const double w2 = wx * wx + wy * wy + wz * wz;
    const double wn = std::sqrt(w2);
    const double adN = std::fabs(dN);
    const double sin_i = wn < 1.0 ? wn : 1.0;
    const double beta = sin_i * ni;
    const double x = n2 - beta * beta;
    const double xi = std::sqrt(x);
    bad |= !(x >= 0.0) | !(xi >= k_zero) | !(w2 > k_zero);
    const double inv_s = 1.0 / wn;
    in.mx = mx;
    in.my = my;
    in.mz = mz;
    in.sx = inv_s * wx;
    in.sy = inv_s * wy;
    in.sz = inv_s * wz;
    in.cos_i = adN < 1.0 ? adN : 1.0;
    in.beta = beta;
    in.xi = xi;
    return in;
}

// The incidence of a ray exactly along the normal (D x N = 0), which goes
// straight on: its plane of incidence is the one the general path chooses
// there, s the direction (1, 0, 1) without its part along the normal turned
// along the ray (or (0, 1, 0) so for a normal along (1, 0, 1) itself). bad as
// for plain_incidence. The fused step takes it; the batch leaves such rays.
inline k_Plain_Incidence plain_normal_incidence(double Dx, double Dy, double Dz, double Nx, double Ny, double Nz,
                                                double ni, double n2, bool& bad) {
    k_Plain_Incidence in;
    const double dN = Dx * Nx + Dy * Ny + Dz * Nz;
    in.mx = dN > 0.0 ? Nx : -Nx, in.my = dN > 0.0 ? Ny : -Ny, in.mz = dN > 0.0 ? Nz : -Nz;
    const double adN = std::fabs(dN);
    in.cos_i = adN < 1.0 ? adN : 1.0;
    in.beta = 0.0 * ni;
    in.xi = std::sqrt(n2);
    bad |= !(n2 >= 0.0) | !(in.xi >= k_zero);
    double ux = 1.0, uy = 0.0, uz = 1.0;
    double um = ux * in.mx + uy * in.my + uz * in.mz;
    ux -= um * in.mx, uy -= um * in.my, uz -= um * in.mz;
    if (ux * ux + uy * uy + uz * uz <= k_zero) {
        ux = 0.0, uy = 1.0, uz = 0.0;
        um = in.my;
        ux -= um * in.mx, uy -= um * in.my, uz -= um * in.mz;
    }
    const double u2 = ux * ux + uy * uy + uz * uz;
    const double inv_u = u2 > 0.0 ? 1.0 / std::sqrt(u2) : 1.0;
    in.sx = ux * inv_u, in.sy = uy * inv_u, in.sz = uz * inv_u;
    return in;
}

// Snell's law for the incidence `in` into the index of reciprocal inv_ne: the
// direction leaving, the normal turned along the ray (m) turned towards -u
// (u = s x m) by the angle of refraction, cos xi / n, sin beta / n. bad when it
// leaves the plane of incidence, which refraction keeps to rounding (the
// outgoing s vector is then the incoming one).
struct k_Plain_Direction {
    double ox, oy, oz;
};

[[gnu::always_inline]] inline k_Plain_Direction plain_snell(const k_Plain_Incidence& in, double inv_ne, bool& bad) {
    const double mx = in.mx, my = in.my, mz = in.mz, sx = in.sx, sy = in.sy, sz = in.sz;
    const double ux = sy * mz - sz * my, uy = sz * mx - sx * mz, uz = sx * my - sy * mx;
    const double cos_t = in.xi * inv_ne;
    const double sc = in.beta * inv_ne;
    k_Plain_Direction o;
    o.ox = cos_t * mx - sc * ux;
    o.oy = cos_t * my - sc * uy;
    o.oz = cos_t * mz - sc * uz;
    bad |= !(std::fabs(sx * o.ox + sy * o.oy + sz * o.oz) < k_zero);
    return o;
}

// The field (real parts e, imaginary parts f) refracted from the index ni
// (reciprocal inv_ni) into the index of reciprocal inv_ne along the direction
// o that plain_snell gave: carried through the s-p bases, the bare interface's
// amplitudes t_s on s and t_p on p, the longitudinal part kept. The field out:
// real parts E0 to E2, imaginary F0 to F2.
struct k_Plain_Field {
    double E0, E1, E2, F0, F1, F2;
};

[[gnu::always_inline]] inline k_Plain_Field plain_field(double Dx, double Dy, double Dz, const k_Plain_Incidence& in,
                                                        const k_Plain_Direction& o, double ni, double inv_ni,
                                                        double inv_ne, double e0, double e1, double e2, double f0,
                                                        double f1, double f2) {
    const double sx = in.sx, sy = in.sy, sz = in.sz, cos_i = in.cos_i, xi_x = in.xi;
    const double ox = o.ox, oy = o.oy, oz = o.oz;
    // The bare interface's amplitudes: xi and psi of both media.
    const double psi_i = cos_i * inv_ni, xi_i = cos_i * ni;
    const double psi_x = xi_x * (inv_ne * inv_ne);
    const double ts = 2.0 * xi_i / (xi_i + xi_x);
    const double tp = (2.0 * psi_i / (psi_i + psi_x)) * (ni * inv_ne);
    // The field in the incoming basis (s, D x s, D), the amplitudes on s and
    // p, then the outgoing basis (s, o x s, o).
    const double px = Dy * sz - Dz * sy, py = Dz * sx - Dx * sz, pz = Dx * sy - Dy * sx;
    const double re0 = ts * (sx * e0 + sy * e1 + sz * e2);
    const double re1 = tp * (px * e0 + py * e1 + pz * e2);
    const double re2 = Dx * e0 + Dy * e1 + Dz * e2;
    const double im0 = ts * (sx * f0 + sy * f1 + sz * f2);
    const double im1 = tp * (px * f0 + py * f1 + pz * f2);
    const double im2 = Dx * f0 + Dy * f1 + Dz * f2;
    const double vx = oy * sz - oz * sy, vy = oz * sx - ox * sz, vz = ox * sy - oy * sx;
    k_Plain_Field r;
    r.E0 = re0 * sx + re1 * vx + re2 * ox;
    r.E1 = re0 * sy + re1 * vy + re2 * oy;
    r.E2 = re0 * sz + re1 * vz + re2 * oz;
    r.F0 = im0 * sx + im1 * vx + im2 * ox;
    r.F1 = im0 * sy + im1 * vy + im2 * oy;
    r.F2 = im0 * sz + im1 * vz + im2 * oz;
    return r;
}

// Whether v is finite (neither infinite nor NaN), without a branch.
[[gnu::always_inline]] inline bool plain_finite(double v) { return v - v == 0.0; }
