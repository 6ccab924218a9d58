#pragma once
// The hand-written yardstick of the tracer benchmarks: a loop over a lens of
// plain refracting spheres and planes that does, per ray and surface, all the
// work the tracer does there, and writes the same path record:
//   - at the surface the ray stands on: the unit normal (reused from the
//     arrival), n cos, Snell's law, the Fresnel amplitudes t_s and t_p, the
//     complex field carried from the incoming s-p basis into the outgoing one;
//   - to the next surface: the robust intersection (from the point of the line
//     nearest the vertex, the stable quadratic, the root on the vertex side),
//     the aperture test (a ray outside goes on without power), the optical
//     path, n cos at the arrival, the power Re(n) |E|^2 there, one finiteness
//     check;
//   - a k_Ray_Segment (departure and arrival states, with kinds, surfaces and
//     media) appended to the ray's path; or, for a ray read at the last
//     surface only (a spot, the cost), the segment that ends there alone.
// Light goes forwards through the lens, each surface's GLS1 side before it.
// The lens comes from the tracer's own plain-surface table (frames, curvature,
// indices per wavelength, media), read before the timed loops; the apertures
// are the automatic circles.
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "ray_records/ray.hpp"
#include "rays/plain_path.hpp"
#include "surfaces/sphere.hpp"

struct k_Reference_Surface {
    Eigen::Vector3d position;
    double c = 0.0, R = 1e13;
    bool plane = true;
    double aperture2 = 0.0;
    // Per wavelength: the index before and behind the surface.
    std::vector<double> n1, n2;
    k_Medium_Name behind;
    k_Surf_ID id;
};

// The lens of the table at zoom position z, every wavelength; empty when a
// surface is not plain.
inline std::vector<k_Reference_Surface> reference_lens(const k_Plain_Path& t, std::uint64_t z) {
    std::vector<k_Reference_Surface> lens;
    for (std::uint64_t k = 0; k < t.size(z); ++k) {
        const k_Plain_Surface& e = t.at(z, k);
        if (!e.plain) return {};
        k_Reference_Surface s;
        s.position = e.position;
        s.c = e.curvature;
        s.R = e.radius;
        s.plane = e.plane;
        const double a = e.surface->aut_ape.value_at(z);
        s.aperture2 = a * a;
        for (std::uint64_t w = 0; w < t.wavelengths(); ++w) {
            s.n1.push_back(t.index(e, w, e.enter_from_gls1));
            s.n2.push_back(t.index(e, w, !e.enter_from_gls1));
        }
        s.behind = e.name(!e.enter_from_gls1);
        s.id = e.id;
        lens.push_back(s);
    }
    return lens;
}

// The unit normal of s at p (its frame), against light towards +z at the vertex.
inline Eigen::Vector3d reference_normal(const k_Reference_Surface& s, const Eigen::Vector3d& p) {
    if (s.plane) return Eigen::Vector3d(0.0, 0.0, -1.0);
    return Eigen::Vector3d(s.c * p.x(), s.c * p.y(), s.c * (p.z() - s.R));
}

// Traces a ray placed on lens[0] (its global state `first`) at wavelength w
// through the lens, appending a segment per surface reached to `path` (with
// `whole` false only the last one); returns false when it fails (total
// internal reflection, a miss, a value that is not finite). `power` gets the
// power at each arrival added; `crossed` the surfaces reached.
inline bool reference_trace(const std::vector<k_Reference_Surface>& lens, const k_Ray_State& first,
                            std::uint64_t w, std::vector<k_Ray_Segment>& path, double& power,
                            bool whole = true, std::uint64_t* crossed = nullptr) {
    using V = Eigen::Vector3d;
    k_Ray_State st = first;
    k_Ray_Segment last;
    V N = reference_normal(lens[0], st.pos - lens[0].position);
    for (std::size_t i = 0; i + 1 < lens.size(); ++i) {
        const k_Reference_Surface& A = lens[i];
        const k_Reference_Surface& B = lens[i + 1];
        // Refraction at A.
        const V& d = st.dir;
        const double dn = d.dot(N);
        const V np = dn > 0.0 ? N : V(-N);
        V s = d.cross(np);
        const double w2 = s.squaredNorm();
        const double sin_i = std::sqrt(w2);
        if (w2 > 1e-26)
            s /= sin_i;
        else
            s = V(1.0, 0.0, 0.0);  // along the normal: any s across it
        const V u = s.cross(np);
        const double n1 = A.n1[w], n2 = A.n2[w];
        const double cos_i = std::fabs(dn), beta = sin_i * n1;
        const double x = n2 * n2 - beta * beta;
        if (!(x > 0.0)) return false;
        const double xi = std::sqrt(x);
        const double xi_i = cos_i * n1, psi_i = cos_i / n1, psi_x = xi / (n2 * n2);
        const double ts = 2.0 * xi_i / (xi_i + xi);
        const double tp = 2.0 * psi_i / (psi_i + psi_x) * (n1 / n2);
        const V d_out = (xi / n2) * np - (beta / n2) * u;
        const V p_in = d.cross(s), p_out = d_out.cross(s);
        const Eigen::Vector3cd& E = st.E;
        const std::complex<double> es = ts * (s.x() * E.x() + s.y() * E.y() + s.z() * E.z());
        const std::complex<double> ep = tp * (p_in.x() * E.x() + p_in.y() * E.y() + p_in.z() * E.z());
        const std::complex<double> ed = d.x() * E.x() + d.y() * E.y() + d.z() * E.z();
        for (int k = 0; k < 3; ++k) st.E[k] = es * s[k] + ep * p_out[k] + ed * d_out[k];
        st.dir = d_out;
        st.type = k_Type_SegKind::T;
        st.medium = A.behind;
        st.ncost = xi;
        const bool kept = whole || i + 2 == lens.size();
        k_Ray_Segment& seg = kept ? path.emplace_back(st, st) : last;
        if (!kept) seg.before = st;
        // The robust intersection with B.
        const V q = st.pos - B.position;
        double t;
        if (B.plane) {
            t = -q.z() / d_out.z();
        } else {
            const double t0 = -q.dot(d_out);
            const V m = q + t0 * d_out;
            const double a = B.c;
            const double b = 2.0 * (B.c * m.dot(d_out) - d_out.z());
            const double g = B.c * m.squaredNorm() - 2.0 * m.z();
            const double disc = b * b - 4.0 * a * g;
            if (disc < 0.0) return false;
            const double h = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            const double t1 = h / a + t0, t2 = g / h + t0;
            // The root on the vertex side.
            t = std::fabs(q.z() + t1 * d_out.z()) < std::fabs(q.z() + t2 * d_out.z()) ? t1 : t2;
        }
        const V P = q + t * d_out;
        if (P.x() * P.x() + P.y() * P.y() > B.aperture2) st.E.setZero();
        N = reference_normal(B, P);
        st.pos = B.position + P;
        st.phase += n2 * t;
        st.ncost = std::fabs(d_out.dot(N)) * n2;
        st.type = k_Type_SegKind::I;
        st.sur = B.id;
        power += n2 * st.E.squaredNorm();
        if (!std::isfinite(st.pos.sum() + st.phase + d_out.sum() + st.E.real().sum() + st.E.imag().sum()))
            return false;
        seg.after = st;
        if (crossed) ++*crossed;
    }
    return true;
}

// The timed loop of a reference benchmark: every ray (placed, its `first` set)
// traced again by reference_trace into its own path (whole, or its last
// segment), interactions per second.
inline void run_reference(benchmark::State& state, const std::vector<k_Reference_Surface>& lens,
                          const std::vector<k_Ray*>& rays, bool whole = true) {
    if (lens.empty()) state.SkipWithError("a surface is not plain");
    double power = 0.0;
    std::uint64_t interactions = 0;
    for (auto _ : state) {
        interactions = 0;
        for (k_Ray* r : rays) {
            r->segments.clear();
            if (!reference_trace(lens, r->first, r->start.wl, r->segments, power, whole, &interactions))
                state.SkipWithError("a ray failed");
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(power);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * interactions));
}
