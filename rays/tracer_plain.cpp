// The fused sequential step between two plain surfaces (rays/plain_path.hpp):
// the transmission at the surface the ray stands on, the intersection with the
// next one and the arrival there, in one pass over the working record, with the
// physics the batch kernels run too (rays/plain_physics.hpp), so that both
// give the same bits.
//
// Whatever the general path treats apart (a ray all but along the normal, total
// internal reflection, a miss, an arrival from the wrong side, a grazing
// arrival, anything that is not finite) the fused step declines before it
// writes anything: the general path then takes the whole step and gives its
// own status.
#include <cmath>

#include <Eigen/Geometry>

#include "rays/plain_physics.hpp"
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
void put(Eigen::Vector3cd& out, double e0, double e1, double e2, double f0, double f1, double f2) {
    std::complex<double>* o = out.data();
    o[0] = {e0, f0}, o[1] = {e1, f1}, o[2] = {e2, f2};
}
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double f, const V3& a) { return {f * a.x, f * a.y, f * a.z}; }
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double sum(const V3& a) { return a.x + a.y + a.z; }

// Where the line (q, d) of e's frame meets e as the sequential intersection
// finds it; bad for a miss or a case the general path decides.
[[gnu::always_inline]] inline k_Plain_Meet meet(const k_Plain_Arrival& e, const V3& q, const V3& d, bool& bad) {
    return e.plane ? plain_meet<true>(q.x, q.y, q.z, d.x, d.y, d.z, e, bad)
                   : plain_meet<false>(q.x, q.y, q.z, d.x, d.y, d.z, e, bad);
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

template <bool along_normal>
bool k_Tracer::plain_step_as(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const {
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
    if (carry.valid) {
        N = {carry.n[0], carry.n[1], carry.n[2]};
    } else {
        // No normal beyond the sphere's equator.
        if (!A.plane && !within_reach(A.curvature, p.x, p.y)) return false;
        plain_normal_at(A.plane, A.curvature, A.radius, p.x, p.y, p.z, N.x, N.y, N.z);
    }
    const bool side = A.side_of(W.state.medium);
    const double ni = plain.index(A, w, side), ne = plain.index(A, w, !side);
    const double inv_ni = plain.inverse_index(A, w, side), inv_ne = plain.inverse_index(A, w, !side);
    bool bad = false;
    if (along_normal) {
        const V3 w = {d.y * N.z - d.z * N.y, d.z * N.x - d.x * N.z, d.x * N.y - d.y * N.x};
        if (!(w.x == 0.0 && w.y == 0.0 && w.z == 0.0)) return false;
    }
    // Exactly along the normal the ray goes straight on.
    const k_Plain_Incidence in = along_normal ? plain_normal_incidence(d.x, d.y, d.z, N.x, N.y, N.z, ni, ne * ne, bad)
                                              : plain_incidence(d.x, d.y, d.z, N.x, N.y, N.z, ni, ne * ne, bad);
    const k_Plain_Direction o = along_normal ? k_Plain_Direction{d.x, d.y, d.z} : plain_snell(in, inv_ne, bad);
    if (bad) return false;
    const V3 d_out = {o.ox, o.oy, o.oz};

    // ---- the intersection with B (B's frame) and the arrival there ----
    // The medium the ray leaves A in must be the one B expects on the side it
    // arrives from (ray_matches_side).
    const k_Medium_Name& medium = A.name(!side);
    const k_Plain_Arrival at_B = plain_arrival(plain, B, w, medium);
    const V3 B0 = v3(B.position);
    const V3 departure = A0 + p;
    const k_Plain_Meet m = meet(at_B, departure - B0, d_out, bad);
    const double cos_in = plain_arrive(d_out.x, d_out.y, d_out.z, m, at_B, bad);
    if (bad) return false;
    const double n_in = at_B.n_arrive;
    const double phase = W.state.phase + n_in * m.len;
    const V3 arrival = B0 + V3{m.Hx, m.Hy, m.Hz};
    // The field, formed last from the record, which is still as it came.
    const Eigen::Vector3cd& E = W.state.E;
    const k_Plain_Field out = plain_field(d.x, d.y, d.z, in, o, ni, inv_ni, inv_ne, E.x().real(), E.y().real(),
                                          E.z().real(), E.x().imag(), E.y().imag(), E.z().imag());

    // One check of everything written.
    if (!plain_finite(sum(d_out) + (out.E0 + out.E1 + out.E2) + (out.F0 + out.F1 + out.F2) + sum(departure) +
                      sum(arrival) + phase + in.xi + (m.Mx + m.My + m.Mz)))
        return false;

    // ---- the segment, in place ----
    k_Ray_State& st = W.state;
    st.type = k_Type_SegKind::T;
    st.medium = medium;
    put(st.dir, d_out);
    put(st.pos, departure);
    put(st.E, out.E0, out.E1, out.E2, out.F0, out.F1, out.F2);
    st.ncost = {in.xi, 0.0};
    const bool outside = !B.surface->contains(Eigen::Vector3d(m.Hx, m.Hy, m.Hz), W.zoom);
    if (R.keeps(B.id)) {
        k_Ray_Segment& seg = R.segments.emplace_back(st, st);
        k_Ray_State& after = seg.after;
        after.type = k_Type_SegKind::I;
        after.sur = B.id;
        put(after.pos, arrival);
        after.phase = phase;
        after.ncost = {cos_in * n_in, 0.0};
        after.blocked = outside;
    }
    st.type = k_Type_SegKind::I;
    st.sur = B.id;
    put(st.pos, arrival);
    st.phase = phase;
    st.ncost = {cos_in * n_in, 0.0};
    st.blocked = outside;
    W.status = outside ? S::out_of_ape : S::success;
    carry.n[0] = m.Mx, carry.n[1] = m.My, carry.n[2] = m.Mz;
    carry.valid = true;
    carry.last = forward ? next + 1 >= count : next == 0;
    carry.placed = true;
    carry.place = next;
    return true;
}

bool k_Tracer::plain_step(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const {
    return plain_step_as<false>(W, R, carry);
}

bool k_Tracer::plain_step_along_normal(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const {
    return plain_step_as<true>(W, R, carry);
}

bool k_Tracer::plain_place(k_Param_RayTrace& W, Plain_Normal& carry, bool& outside) const {
    std::uint64_t k;
    if (!plain_place_of(W, k)) return false;
    const std::uint64_t w = W.wl;
    const k_Plain_Surface& A = plain.at(W.zoom, k);

    // The start in A's frame meets A (intersect_local, with the direction as
    // given) ...
    const V3 p0 = v3(W.state.pos), d0 = v3(W.state.dir);
    const k_Medium_Name& medium = W.state.medium;
    const k_Plain_Arrival at_A = plain_arrival(plain, A, w, medium);
    bool bad = false;
    const k_Plain_Meet m = meet(at_A, p0, d0, bad);
    // ... and arrives there along the unit direction (end_grin_path).
    const double d2 = dot(d0, d0);
    bad |= !(d2 > 0.0);
    const double length = std::sqrt(d2);
    const V3 d = (1.0 / length) * d0;
    const double cos_in = plain_arrive(d.x, d.y, d.z, m, at_A, bad);
    if (bad) return false;
    const double n_in = at_A.n_arrive;
    // A start's field, given for unit power, becomes an amplitude in its medium.
    const double scale = W.state.type == k_Type_SegKind::O ? 1.0 / std::sqrt(n_in) : 1.0;
    const double phase = W.state.phase + n_in * (m.len * length);
    const V3 arrival = v3(A.position) + V3{m.Hx, m.Hy, m.Hz};
    const Eigen::Vector3cd& E = W.state.E;
    const V3 Er = {E.x().real(), E.y().real(), E.z().real()}, Ei = {E.x().imag(), E.y().imag(), E.z().imag()};
    const V3 out_re = scale * Er, out_im = scale * Ei;
    if (!plain_finite(sum(d) + sum(arrival) + phase + sum(out_re) + sum(out_im) + (m.Mx + m.My + m.Mz)))
        return false;

    k_Ray_State& st = W.state;
    put(st.pos, arrival);
    put(st.dir, d);
    put(st.E, out_re.x, out_re.y, out_re.z, out_im.x, out_im.y, out_im.z);
    st.phase = phase;
    st.ncost = {cos_in * n_in, 0.0};
    st.type = k_Type_SegKind::I;
    st.sur = A.id;
    // The object surface is where rays come from, not a stop: it clips none.
    outside = W.state.sur.list_index != 0 && !A.surface->contains(Eigen::Vector3d(m.Hx, m.Hy, m.Hz), W.zoom);
    carry.n[0] = m.Mx, carry.n[1] = m.My, carry.n[2] = m.Mz;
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
