// The tracer's curved stepping through a gradient-index medium: the surface
// the ray entered through integrates the path in batches; each step of a batch
// is tested as straight from its start in its start direction, and the walk
// ends in the first step that reaches the next surface (sequential) or the
// nearest surface ahead (non-sequential). There the path goes on in shorter
// steps of the same integration until what is left to the surface is a
// straight piece of no length, so that the ray arrives with the direction and
// optical path of its curved path.
//
// The number of steps is bounded by a limit of its own, not by the ray's
// segment limit (which counts surfaces): the step can be refined freely. The
// ray records batch ends as path nodes, spaced along the path independently of
// the step, while it holds fewer than its segment limit of segments.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

// A batch that holds more records than this (its start included) was a full
// one: the integrator can go on from its last record.
constexpr std::size_t k_full_batch = 9;
// The path is recorded at the ends of batches at least this far (mm) apart
// along it: about every batch at the default step, and as many nodes for a
// refined step.
constexpr double k_node_spacing = 1.0;
// A straight piece this short (mm) is left to the surface unintegrated.
constexpr double k_landing_length = 1e-12;
// The most shortened steps onto a surface; each leaves of the order of the
// square of what was left, so a few suffice.
constexpr int k_landing_steps = 8;

}  // namespace

void k_Tracer::land_grin_path(const k_Sphere& medium, k_Sphere& N, k_Param_RayTrace& W, Eigen::Vector3d& point,
                              k_Type_RayStatus& status) const {
    for (int i = 0; i < k_landing_steps; ++i) {
        const double left = distance_along_ray(W, point);
        if (!(std::fabs(left) > k_landing_length)) return;
        const k_Param_RayTrace next = medium.grin_advance(W, left);
        if (next.status == S::arithmetic_fault) return;
        Eigen::Vector3d p;
        const S st = N.intersect(next, p);
        // A step that loses the surface, or brings it no nearer, is not taken.
        if (!has_point(st) || !(std::fabs(distance_along_ray(next, p)) < std::fabs(left))) return;
        W = next;
        point = p;
        status = st;
    }
}

k_Type_RayStatus k_Tracer::step_through_grin(k_Param_RayTrace& W, k_Ray* R, std::uint64_t& held) const {
    const k_Sphere* s = surface_of(W.state.sur);
    if (!s) return S::illegal_surface;
    k_Param_RayTrace Q = W;
    double unrecorded = 0.0;  // path length since the last node
    for (std::uint64_t steps = 0;;) {
        if (steps >= k_grin_step_limit) return S::too_many_segments;
        // The path of the batch: its start, then the integrator's steps.
        const k_Grin_Path batch = s->trace_grin(Q);
        steps += batch.size();
        const std::size_t length = batch.size() + 1;
        // Q moves on with the walk: the batch start is kept apart.
        const k_Param_RayTrace start = Q;
        auto at = [&](std::size_t i) -> const k_Param_RayTrace& { return i == 0 ? start : batch[i - 1]; };

        if (W.sequential) {
            k_Sphere* N = next_surface(W);
            if (!N) return S::illegal_surface;
            for (std::size_t i = 0; i + 1 < length; ++i) {
                const k_Param_RayTrace& a = at(i);
                const k_Param_RayTrace& b = at(i + 1);
                Eigen::Vector3d point;
                S st = N->intersect(a, point);
                if (st == S::arithmetic_fault) return st;  // no point to test
                const double step = (b.state.pos - a.state.pos).squaredNorm();
                if (st != S::skips_surface && step >= (point - a.state.pos).squaredNorm()) {
                    W = a;
                    land_grin_path(*s, *N, W, point, st);
                    if (st == S::nss_in) W.sequential = false;
                    N->end_grin_path(W, point);
                    return st;
                }
                unrecorded += std::sqrt(step);
                Q = b;
            }
        } else {
            for (std::size_t i = 0; i + 1 < length; ++i) {
                const k_Param_RayTrace& a = at(i);
                const k_Param_RayTrace& b = at(i + 1);
                k_Surf_Hit h;
                const double step = (b.state.pos - a.state.pos).norm();
                if (nearest_hit(a, h) && step >= h.distance) {
                    W = a;
                    S st = h.status;
                    land_grin_path(*s, *h.surface, W, h.point, st);
                    if (h.status == S::nss_out) W.sequential = true;
                    h.surface->end_grin_path(W, h.point);
                    return S::success;
                }
                unrecorded += step;
                Q = b;
            }
        }
        // No surface in this batch: go on only after a full one.
        if (length <= k_full_batch) return S::arithmetic_fault;
        if (unrecorded >= k_node_spacing && held < max_segments) {
            R->append_segment(Q);
            ++held;
            unrecorded = 0.0;
        }
    }
}
