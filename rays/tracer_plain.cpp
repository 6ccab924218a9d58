// The fused sequential step between two plain surfaces (rays/plain_path.hpp):
// the transmission at the surface the ray stands on, the intersection with the
// next one and the arrival there, in one pass over the working record, with the
// values the surfaces' own operations would give (to rounding: the normal of a
// sphere is formed as c (P - C) rather than normalised, the refracted cosine as
// xi / n rather than from the tangent, the path as the root's parameter rather
// than the length of the step).
//
// Whatever the general path treats apart (a ray along the normal, total
// internal reflection, a miss, an arrival from the wrong side, a grazing
// arrival, anything that is not finite) the fused step declines before it
// writes anything: the general path then takes the whole step and gives its
// own status.
#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "base/near_zero.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

// A 3-vector of plain doubles: the step's arithmetic, kept in registers and
// free of Eigen's run-time checks (which this build keeps in every build).
struct V3 {
    double x, y, z;
};
V3 v3(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
void put(Eigen::Vector3d& out, const V3& v) {
    double* o = out.data();
    o[0] = v.x, o[1] = v.y, o[2] = v.z;
}
void put(Eigen::Vector3cd& out, const V3& re, const V3& im) {
    std::complex<double>* o = out.data();
    o[0] = {re.x, im.x}, o[1] = {re.y, im.y}, o[2] = {re.z, im.z};
}
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator-(const V3& a) { return {-a.x, -a.y, -a.z}; }
V3 operator*(double f, const V3& a) { return {f * a.x, f * a.y, f * a.z}; }
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double sum(const V3& a) { return a.x + a.y + a.z; }

// The unit normal at a point p of a plain surface's frame, as normal_at gives
// it; false where the sphere has none (beyond its equator).
bool plain_normal(const k_Plain_Surface& e, const V3& p, V3& n) {
    if (e.plane) {
        n = {-0.0, -0.0, -1.0};
        return true;
    }
    const double c = e.curvature;
    if (!(1.0 - c * c * (p.x * p.x + p.y * p.y) >= 0.0)) return false;
    // (P - C) / |R| turned against a ray towards +z at the vertex: c (P - C).
    n = {c * p.x, c * p.y, c * (p.z - e.radius)};
    return true;
}

// Where the ray (q, d) of e's frame meets e as the sequential intersection
// finds it: the parameter t of the point q + t d and the normal there; false
// for a miss or a case the general path decides (a ray in the plane, a tangent
// or grazing hit).
bool plain_hit(const k_Plain_Surface& e, const V3& q, const V3& d, double& t, V3& n) {
    if (e.plane) {
        if (near_zero(d.z)) return false;
        t = -(q.z / d.z);
        n = {-0.0, -0.0, -1.0};
        return true;
    }
    // The roots of conic_roots (k = 0), from the point of the line nearest the
    // vertex.
    const double c = e.curvature;
    const double t0 = -dot(q, d);
    const V3 m = q + t0 * d;
    const double a = c * dot(d, d);
    const double b = 2.0 * (c * dot(m, d) - d.z);
    const double g = c * dot(m, m) - 2.0 * m.z;
    const double disc = b * b - 4.0 * a * g;
    if (!(disc >= 0.0) || near_zero(a)) return false;
    const double h = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    const double t1 = h / a;
    const double t2 = h != 0.0 ? g / h : t1;
    const double roots[2] = {std::min(t1, t2) + t0, std::max(t1, t2) + t0};
    for (const double ti : roots) {
        const V3 P = q + ti * d;
        if (!(std::abs(P.z) < std::abs(e.radius))) continue;
        V3 ni;
        if (!plain_normal(e, P, ni)) continue;
        const double s = dot(d, ni);
        // A grazing hit is left to the general path, whose normal may round
        // to the other side.
        if (std::fabs(s) < 1e-9) return false;
        if (e.enter_from_gls1 ? s < 0.0 : s > 0.0) {
            t = ti;
            n = ni;
            return true;
        }
    }
    return false;
}

}  // namespace

bool k_Tracer::plain_place_of(const k_Param_RayTrace& W, std::uint64_t& k) const {
    if (!W.sequential || !W.state.sur.is_sequential()) return false;
    const std::uint64_t z = W.zoom;
    if (!zoom_exists(z) || W.wl >= plain.wavelengths()) return false;
    const std::uint64_t all = seq.all->size(), at = W.state.sur.list_index;
    if (at >= all) return false;
    k = seq.place[z * all + at];
    // Not active, or no table at z.
    return k < plain.size(z) && plain.at(z, k).plain;
}

bool k_Tracer::plain_step(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const {
    std::uint64_t k;
    // After a fused step the ray stands on the entry that step reached.
    if (carry.valid && carry.placed)
        k = carry.place;
    else if (!plain_place_of(W, k))
        return false;
    const std::uint64_t z = W.zoom, w = W.wl;
    const std::uint64_t count = plain.size(z);
    if (forward ? k + 1 >= count : k == 0) return false;
    const std::uint64_t next = forward ? k + 1 : k - 1;
    const k_Plain_Surface& A = plain.at(z, k);
    const k_Plain_Surface& B = plain.at(z, next);
    if (!A.plain || !B.plain) return false;

    // ---- the transmission at A (A's frame) ----
    const V3 A0 = v3(A.position);
    const V3 p = v3(W.state.pos) - A0;
    const V3 d = v3(W.state.dir);
    V3 N;
    if (carry.valid)
        N = {carry.n[0], carry.n[1], carry.n[2]};
    else if (!plain_normal(A, p, N))
        return false;
    const double dn = dot(d, N);
    const V3 np = dn > 0.0 ? N : -N;
    const V3 across = cross(d, np);
    const double w2 = dot(across, across);
    // Along the normal the plane of incidence is the general path's to choose.
    if (!(w2 > k_zero)) return false;
    const double sin_w = std::sqrt(w2);
    const bool side = A.side_of(W.state.medium);
    const double ni = plain.index(A, w, side), ne = plain.index(A, w, !side);
    const double inv_ni = plain.inverse_index(A, w, side), inv_ne = plain.inverse_index(A, w, !side);
    // The bare interface (real_bare_amplitudes): beta the tangential index,
    // xi and psi of both media.
    const double cos_i = std::min(1.0, std::fabs(dn));
    const double beta = std::min(1.0, sin_w) * ni;
    const double x = ne * ne - beta * beta;
    if (!(x >= 0.0)) return false;  // total internal reflection
    const double xi = std::sqrt(x);
    if (xi < k_zero) return false;
    const double xi_i = cos_i * ni, psi_i = cos_i * inv_ni, psi_x = xi * (inv_ne * inv_ne);
    const double t_s = 2.0 * xi_i / (xi_i + xi);
    const double t_p = (2.0 * psi_i / (psi_i + psi_x)) * (ni * inv_ne);
    // Snell's law: np turned towards the tangential direction -u by the angle
    // of refraction, cos = xi / n_exit, sin = beta / n_exit.
    const V3 s = (1.0 / sin_w) * across;
    const V3 u = cross(s, np);
    const V3 d_out = (xi * inv_ne) * np - (beta * inv_ne) * u;
    // The outgoing s vector is the incoming one while the ray stays in the
    // plane of incidence, which refraction keeps to rounding.
    if (!(std::fabs(dot(s, d_out)) < k_zero)) return false;

    // ---- the intersection with B (B's frame) ----
    const V3 B0 = v3(B.position);
    const V3 q = (A0 + p) - B0;
    double t;
    V3 NB;
    if (!plain_hit(B, q, d_out, t, NB)) return false;
    const V3 P = q + t * d_out;

    // ---- the arrival on B ----
    // The medium the ray leaves A in must be the one B expects on the side it
    // arrives from (ray_matches_side).
    const k_Medium_Name& medium = A.name(!side);
    const double x_in = dot(d_out, NB);
    const bool a = B.enter_from_gls1;
    const bool matches = x_in < 0.0 ? medium == B.name(a) : x_in > 0.0 ? medium == B.name(!a) : true;
    if (!matches) return false;
    const bool side_b = B.side_of(medium);
    const double n_in = plain.index(B, w, side_b);
    const double cos_in = std::min(1.0, std::fabs(x_in));
    // A ray that meets the (thickless) coating first is refused at grazing
    // incidence, by the general path.
    if (!(medium == B.name(B.film_on_gls1)) && !(cos_in > 0.001)) return false;
    const double phase = W.state.phase + n_in * t;

    // ---- the field through the s-p bases: t_s on s, t_p on p, the
    // longitudinal part kept (formed last, from the record, which is still as
    // it came) ----
    const Eigen::Vector3cd& E = W.state.E;
    const V3 Er = {E.x().real(), E.y().real(), E.z().real()}, Ei = {E.x().imag(), E.y().imag(), E.z().imag()};
    const V3 p_in = cross(d, s), p_out = cross(d_out, s);
    const V3 out_re = (t_s * dot(s, Er)) * s + (t_p * dot(p_in, Er)) * p_out + dot(d, Er) * d_out;
    const V3 out_im = (t_s * dot(s, Ei)) * s + (t_p * dot(p_in, Ei)) * p_out + dot(d, Ei) * d_out;
    const V3 departure = A0 + p;
    const V3 arrival = B0 + P;

    // One check of everything written.
    if (!std::isfinite(sum(d_out) + sum(out_re) + sum(out_im) + sum(departure) + sum(arrival) + phase + xi +
                       sum(NB)))
        return false;

    // ---- the segment, in place ----
    k_Ray_State& st = W.state;
    st.type = k_Type_SegKind::T;
    st.medium = medium;
    put(st.dir, d_out);
    put(st.pos, departure);
    put(st.E, out_re, out_im);
    st.ncost = {xi, 0.0};
    if (R.keeps(B.id)) {
        k_Ray_Segment& seg = R.segments.emplace_back(st, st);
        k_Ray_State& after = seg.after;
        after.type = k_Type_SegKind::I;
        after.sur = B.id;
        put(after.pos, arrival);
        after.phase = phase;
        after.ncost = {cos_in * n_in, 0.0};
    }
    st.type = k_Type_SegKind::I;
    st.sur = B.id;
    put(st.pos, arrival);
    st.phase = phase;
    st.ncost = {cos_in * n_in, 0.0};
    W.status = B.surface->contains(Eigen::Vector3d(P.x, P.y, P.z)) ? S::success : S::out_of_ape;
    carry.n[0] = NB.x, carry.n[1] = NB.y, carry.n[2] = NB.z;
    carry.valid = true;
    carry.last = forward ? next + 1 >= count : next == 0;
    carry.placed = true;
    carry.place = next;
    return true;
}

bool k_Tracer::plain_place(k_Param_RayTrace& W, Plain_Normal& carry, bool& outside) const {
    std::uint64_t k;
    if (!plain_place_of(W, k)) return false;
    const std::uint64_t w = W.wl;
    const k_Plain_Surface& A = plain.at(W.zoom, k);

    // The start in A's frame meets A (intersect_local, with the direction as
    // given) ...
    const V3 p0 = v3(W.state.pos), d0 = v3(W.state.dir);
    double t;
    V3 N;
    if (!plain_hit(A, p0, d0, t, N)) return false;
    const V3 P = p0 + t * d0;
    // ... and arrives there along the unit direction (end_grin_path).
    const double d2 = dot(d0, d0);
    if (!(d2 > 0.0)) return false;
    const double length = std::sqrt(d2);
    const V3 d = (1.0 / length) * d0;
    const k_Medium_Name& medium = W.state.medium;
    const double x_in = dot(d, N);
    const bool a = A.enter_from_gls1;
    const bool matches = x_in < 0.0 ? medium == A.name(a) : x_in > 0.0 ? medium == A.name(!a) : true;
    if (!matches) return false;
    const double n_in = plain.index(A, w, A.side_of(medium));
    const double cos_in = std::min(1.0, std::fabs(x_in));
    if (!(medium == A.name(A.film_on_gls1)) && !(cos_in > 0.001)) return false;
    // A start's field, given for unit power, becomes an amplitude in its medium.
    const double scale = W.state.type == k_Type_SegKind::O ? 1.0 / std::sqrt(n_in) : 1.0;
    const double phase = W.state.phase + n_in * (t * length);
    const V3 arrival = v3(A.position) + P;
    const Eigen::Vector3cd& E = W.state.E;
    const V3 Er = {E.x().real(), E.y().real(), E.z().real()}, Ei = {E.x().imag(), E.y().imag(), E.z().imag()};
    const V3 out_re = scale * Er, out_im = scale * Ei;
    if (!std::isfinite(sum(d) + sum(arrival) + phase + sum(out_re) + sum(out_im) + sum(N))) return false;

    k_Ray_State& st = W.state;
    put(st.pos, arrival);
    put(st.dir, d);
    put(st.E, out_re, out_im);
    st.phase = phase;
    st.ncost = {cos_in * n_in, 0.0};
    st.type = k_Type_SegKind::I;
    st.sur = A.id;
    // The object surface is where rays come from, not a stop: it clips none.
    outside = W.state.sur.list_index != 0 && !A.surface->contains(Eigen::Vector3d(P.x, P.y, P.z));
    carry.n[0] = N.x, carry.n[1] = N.y, carry.n[2] = N.z;
    carry.valid = true;
    carry.placed = true;
    carry.place = k;
    return true;
}

bool k_Tracer::stop_after_plain_step(k_Ray* R, const k_Param_RayTrace& W, const Plain_Normal& carry,
                                     std::uint64_t arrivals) const {
    // check_stop of a sequential ray, whose node is W's until the ray takes it;
    // the step found whether W's surface is the last active one.
    const bool limit = arrivals >= max_segments;
    if (!limit && !carry.last) {
        R->status = S::success;
        return false;
    }
    R->restore_state(W);
    R->status = limit ? S::too_many_segments : S::success;
    return true;
}
