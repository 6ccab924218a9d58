#include "first_order/single_ray_tracer.hpp"

#include "surfaces/seq_surf_list.hpp"

k_Single_Ray_Tracer::k_Single_Ray_Tracer() : tracer(1e-6, k_Tracer::k_segment_limit) {
    tracer.forward = true;
    tracer.refresh_surface_lists();
    no_surfaces = g_seq_surf_list.get_surfaces().empty() && g_nseq_surf_list.get_surfaces().empty();
}

void k_Single_Ray_Tracer::trace(k_Ray& ray) const {
    if (no_surfaces) return;
    try {
        tracer.trace_one_ray(&ray);
    } catch (...) {
        // Memory, most likely: the ray is failed, nothing escapes.
        ray.status = k_Type_RayStatus::arithmetic_fault;
    }
}
