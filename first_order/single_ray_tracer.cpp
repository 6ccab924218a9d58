/*
 * Keeps one prepared tracer and passes rays on to it, so that the set-up is paid for once and the
 * trace calls only read it. Each constructor runs a refresh, which chooses the zoom positions;
 * take then prepares the tables and notes whether both surface lists are empty. That note is as
 * old as the last refresh, so a change of the lists needs a refresh before the next trace.
 */
#include "first_order/single_ray_tracer.hpp"

#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"

k_Single_Ray_Tracer::k_Single_Ray_Tracer() : tracer(1e-6, k_Tracer::k_segment_limit) { refresh(); }

k_Single_Ray_Tracer::k_Single_Ray_Tracer(std::uint64_t zoom) : tracer(1e-6, k_Tracer::k_segment_limit) {
    refresh(zoom);
}

void k_Single_Ray_Tracer::refresh() {
    // Every zoom position: the rays of one computation may be at any.
    take(std::vector<bool>(g_seq_surf_list.active_surfaces().size(), true));
}

void k_Single_Ray_Tracer::refresh(std::uint64_t zoom) {
    // Of three positions, zoom 1 flags {false, true, false}; zoom 3 is past the end and flags
    // none.
    std::vector<bool> one(g_seq_surf_list.active_surfaces().size(), false);
    if (zoom < one.size()) one[zoom] = true;
    take(one);
}

void k_Single_Ray_Tracer::take(const std::vector<bool>& zooms) {
    tracer.fused = k_Tracer::fused_by_default;
    tracer.batch = k_Tracer::batch_by_default;
    tracer.prepare(true, zooms);
    no_surfaces = g_seq_surf_list.get_surfaces().empty() && g_nseq_surf_list.get_surfaces().empty();
}

void k_Single_Ray_Tracer::trace(k_Ray& ray, const k_Surf_ID* until) const {
    if (no_surfaces) return;
    try {
        if (until)
            tracer.trace_one_ray_until(&ray, *until);
        else
            tracer.trace_one_ray(&ray);
    } catch (...) {
        // Memory, most likely: the ray is failed, nothing escapes.
        ray.status = k_Type_RayStatus::arithmetic_fault;
    }
}

void k_Single_Ray_Tracer::trace_all(std::vector<k_Ray*>& rays, bool restart) const {
    tracer.trace_prepared(rays.data(), rays.size(), restart);
}

void k_Single_Ray_Tracer::trace_set(k_Ray* const* rays, std::uint64_t n) const {
    if (no_surfaces) return;
    tracer.trace_block(rays, n);
}

void k_Single_Ray_Tracer::trace_arrivals(const k_Param_RayTrace* starts, const k_Surf_ID* targets, std::uint64_t n,
                                         k_Ray_Arrival* arrivals) const {
    if (no_surfaces) {
        // Only the flag is written; the rest of each arrival keeps what the caller put there.
        for (std::uint64_t k = 0; k < n; ++k) arrivals[k].arrived = false;
        return;
    }
    tracer.trace_arrivals(starts, targets, n, arrivals);
}
