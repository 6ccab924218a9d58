// The tracer's curved stepping through a gradient-index medium: the surface
// the ray entered through integrates the path in batches; each step of a batch
// is taken as straight from its start in its start direction, and the walk
// ends at the first step that reaches the next surface (sequential) or the
// nearest surface ahead (non-sequential). Every step that ends short of a
// surface becomes a segment of the ray.
#include <cstddef>

#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

// A batch that holds more records than this (its start included) was a full
// one: the integrator can go on from its last record.
constexpr std::size_t k_full_batch = 9;

}  // namespace

k_Type_RayStatus k_Tracer::step_through_grin(k_Param_RayTrace& W, k_Ray* R) const {
    const k_Sphere* s = surface_of(W.state.sur);
    if (!s) return S::illegal_surface;
    k_Param_RayTrace Q = W;
    for (;;) {
        if (R->segments.size() >= max_segments) return S::too_many_segments;
        // The path of the batch: its start, then the integrator's steps.
        const k_Grin_Path steps = s->trace_grin(Q);
        const std::size_t length = steps.size() + 1;
        // Q moves on with the walk: the batch start is kept apart.
        const k_Param_RayTrace start = Q;
        auto at = [&](std::size_t i) -> const k_Param_RayTrace& { return i == 0 ? start : steps[i - 1]; };

        if (W.sequential) {
            k_Sphere* N = next_surface(W);
            if (!N) return S::illegal_surface;
            for (std::size_t i = 0; i + 1 < length; ++i) {
                const k_Param_RayTrace& a = at(i);
                const k_Param_RayTrace& b = at(i + 1);
                Eigen::Vector3d point;
                const S st = N->intersect(a, point);
                if (st == S::arithmetic_fault) return st;  // no point to test
                if (st != S::skips_surface &&
                    (b.state.pos - a.state.pos).squaredNorm() >= (point - a.state.pos).squaredNorm()) {
                    W = a;
                    if (st == S::nss_in) W.sequential = false;
                    N->end_grin_path(W, point);
                    return st;
                }
                Q = b;
                R->append_segment(Q);
            }
        } else {
            for (std::size_t i = 0; i + 1 < length; ++i) {
                const k_Param_RayTrace& a = at(i);
                const k_Param_RayTrace& b = at(i + 1);
                k_Surf_Hit h;
                if (nearest_hit(a, h) && (b.state.pos - a.state.pos).norm() >= h.distance) {
                    W = a;
                    if (h.status == S::nss_out) W.sequential = true;
                    h.surface->end_grin_path(W, h.point);
                    return S::success;
                }
                Q = b;
                R->append_segment(Q);
            }
        }
        // No surface in this batch: go on only after a full one.
        if (length <= k_full_batch) return S::arithmetic_fault;
    }
}
