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

#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

constexpr double k_zero = 1e-13;

bool near_zero(double v) { return -k_zero < v && v < k_zero; }

// The unit normal at a point p of a plain surface's frame, as normal_at gives
// it; false where the sphere has none (beyond its equator).
bool plain_normal(const k_Plain_Surface& e, const Eigen::Vector3d& p, Eigen::Vector3d& n) {
    if (e.plane) {
        n = Eigen::Vector3d(-0.0, -0.0, -1.0);
        return true;
    }
    const double c = e.curvature;
    if (!(1.0 - c * c * (p.x() * p.x() + p.y() * p.y()) >= 0.0)) return false;
    // (P - C) / |R| turned against a ray towards +z at the vertex: c (P - C).
    n = Eigen::Vector3d(c * p.x(), c * p.y(), c * (p.z() - e.radius));
    return true;
}

// Where the ray (q, d) of e's frame meets e as the sequential intersection
// finds it: the parameter t of the point q + t d and the normal there; false
// for a miss or a case the general path decides (a ray in the plane, a tangent
// or grazing hit).
bool plain_hit(const k_Plain_Surface& e, const Eigen::Vector3d& q, const Eigen::Vector3d& d, double& t,
               Eigen::Vector3d& n) {
    if (e.plane) {
        if (near_zero(d.z())) return false;
        t = -(q.z() / d.z());
        n = Eigen::Vector3d(-0.0, -0.0, -1.0);
        return true;
    }
    // The roots of conic_roots (k = 0), from the point of the line nearest the
    // vertex.
    const double c = e.curvature;
    const double t0 = -q.dot(d);
    const Eigen::Vector3d m = q + t0 * d;
    const double a = c * d.squaredNorm();
    const double b = 2.0 * (c * m.dot(d) - d.z());
    const double g = c * m.squaredNorm() - 2.0 * m.z();
    const double disc = b * b - 4.0 * a * g;
    if (!(disc >= 0.0) || near_zero(a)) return false;
    const double h = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    const double t1 = h / a;
    const double t2 = h != 0.0 ? g / h : t1;
    const double roots[2] = {std::min(t1, t2) + t0, std::max(t1, t2) + t0};
    for (const double ti : roots) {
        const Eigen::Vector3d P = q + ti * d;
        if (!(std::abs(P.z()) < std::abs(e.radius))) continue;
        Eigen::Vector3d ni;
        if (!plain_normal(e, P, ni)) continue;
        const double s = d.dot(ni);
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

bool k_Tracer::plain_step(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const {
    if (!W.sequential || !W.state.sur.is_sequential()) return false;
    const std::uint64_t z = W.zoom, w = W.wl;
    if (!zoom_exists(z) || w >= plain.wavelengths()) return false;
    const std::uint64_t all = seq.all->size(), at = W.state.sur.list_index;
    if (at >= all) return false;
    const std::uint64_t k = seq.place[z * all + at];
    const std::uint64_t count = plain.size(z);
    if (k >= count) return false;  // not active, or no table at z
    if (forward ? k + 1 >= count : k == 0) return false;
    const k_Plain_Surface& A = plain.at(z, k);
    const k_Plain_Surface& B = plain.at(z, forward ? k + 1 : k - 1);
    if (!A.plain || !B.plain) return false;

    // ---- the transmission at A (A's frame) ----
    const Eigen::Vector3d p = W.state.pos - A.position;
    const Eigen::Vector3d d = W.state.dir;
    Eigen::Vector3d N;
    if (carry.valid)
        N = carry.n;
    else if (!plain_normal(A, p, N))
        return false;
    const double dn = d.dot(N);
    const Eigen::Vector3d np = dn > 0.0 ? N : Eigen::Vector3d(-N);
    const Eigen::Vector3d across = d.cross(np);
    const double w2 = across.squaredNorm();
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
    const Eigen::Vector3d s = across * (1.0 / sin_w);
    const Eigen::Vector3d u = s.cross(np);
    const Eigen::Vector3d d_out = (xi * inv_ne) * np - (beta * inv_ne) * u;
    // The outgoing s vector is the incoming one while the ray stays in the
    // plane of incidence, which refraction keeps to rounding.
    if (!(std::fabs(s.dot(d_out)) < k_zero)) return false;
    // The field through the s-p bases: t_s on s, t_p on p, the longitudinal
    // part kept.
    const Eigen::Vector3d p_in = d.cross(s), p_out = d_out.cross(s);
    const Eigen::Vector3d Er = W.state.E.real(), Ei = W.state.E.imag();
    const double fr0 = t_s * s.dot(Er), fr1 = t_p * p_in.dot(Er), fr2 = d.dot(Er);
    const double fi0 = t_s * s.dot(Ei), fi1 = t_p * p_in.dot(Ei), fi2 = d.dot(Ei);
    const Eigen::Vector3d out_re = fr0 * s + fr1 * p_out + fr2 * d_out;
    const Eigen::Vector3d out_im = fi0 * s + fi1 * p_out + fi2 * d_out;
    const Eigen::Vector3d departure = A.position + p;

    // ---- the intersection with B (B's frame) ----
    const Eigen::Vector3d q = departure - B.position;
    double t;
    Eigen::Vector3d NB;
    if (!plain_hit(B, q, d_out, t, NB)) return false;
    const Eigen::Vector3d P = q + t * d_out;

    // ---- the arrival on B ----
    // The medium the ray leaves A in must be the one B expects on the side it
    // arrives from (ray_matches_side).
    const k_Medium_Name& medium = A.name(!side);
    const double x_in = d_out.dot(NB);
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
    const Eigen::Vector3d arrival = B.position + P;

    // One check of everything written.
    const double all_values = d_out.sum() + out_re.sum() + out_im.sum() + departure.sum() + arrival.sum() +
                              phase + xi + NB.sum();
    if (!std::isfinite(all_values)) return false;

    // ---- the segment, in place ----
    k_Ray_State& st = W.state;
    st.type = k_Type_SegKind::T;
    st.medium = medium;
    st.dir = d_out;
    st.pos = departure;
    st.E.real() = out_re;
    st.E.imag() = out_im;
    st.ncost = {xi, 0.0};
    k_Ray_Segment& seg = R.segments.emplace_back(st, st);
    k_Ray_State& after = seg.after;
    after.type = st.type = k_Type_SegKind::I;
    after.sur = st.sur = B.id;
    after.pos = st.pos = arrival;
    after.phase = st.phase = phase;
    after.ncost = st.ncost = {cos_in * n_in, 0.0};
    W.status = B.surface->contains(P) ? S::success : S::out_of_ape;
    carry.n = NB;
    carry.valid = true;
    return true;
}

bool k_Tracer::stop_after_plain_step(k_Ray* R, const k_Param_RayTrace& W, std::uint64_t arrivals) const {
    // check_stop of a sequential ray, whose node is W's until the ray takes it.
    const bool limit = arrivals >= max_segments;
    if (!limit && next_after(W.state.sur, W.zoom)) {
        R->status = S::success;
        return false;
    }
    R->restore_state(W);
    R->status = limit ? S::too_many_segments : S::success;
    return true;
}
