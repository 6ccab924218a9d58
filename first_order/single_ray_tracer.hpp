#pragma once
// Rays traced through the surface lists as they stood when the tracer was made
// (or last refreshed): the look-up tables of the next surface and the
// plain-surface table are built once, not per ray. For the users that trace
// rays many times over while nothing changes the system (the transfer-matrix
// engine, the ray aimer, the reference-ray update), which make or refresh one
// of these per computation.
//
// The tracer has the standard limits (minimum power 1e-6, 1000 segments) and
// traces forwards through the sequential list. Tracing only reads it: jobs on
// several threads may share one, as long as nobody refreshes it meanwhile.
#include <cstdint>
#include <vector>

#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"

class k_Single_Ray_Tracer {
public:
    k_Single_Ray_Tracer();
    // For rays traced at zoom position z only: the plain-surface table of z
    // alone (at any other position the rays take the general path).
    explicit k_Single_Ray_Tracer(std::uint64_t zoom);

    // The lists taken again, as a new tracer would take them (with the
    // tracer defaults of now); the tables keep their storage.
    void refresh();
    void refresh(std::uint64_t zoom);

    // As k_Tracer::trace_rays on a list of this one ray, on the calling
    // thread: raises nothing (a failure that throws anyway ends the ray with
    // arithmetic_fault); with no surface in either list the ray is left as it
    // is. With `until`, as k_Tracer::trace_one_ray: the ray stops at its
    // first arrival on that surface.
    void trace(k_Ray& ray, const k_Surf_ID* until = nullptr) const;
    // As k_Tracer::trace_rays on the list (each ray reset first with
    // `restart`), through the tables taken here.
    void trace_all(std::vector<k_Ray*>& rays, bool restart = false) const;
    // rays[0, n) traced together on the calling thread, as trace traces each
    // (the batch path takes them through the plain surfaces side by side).
    void trace_set(k_Ray* const* rays, std::uint64_t n) const;
    // As k_Tracer::trace_arrivals, on the calling thread: no ray arrives
    // when there is no surface in either list.
    void trace_arrivals(const k_Param_RayTrace* starts, const k_Surf_ID* targets, std::uint64_t n,
                        k_Ray_Arrival* arrivals) const;
    // The plain-surface table the traces go through.
    const k_Plain_Path& plain_path() const { return tracer.plain_path(); }

private:
    // The tables of the zoom positions flagged (index: zoom position).
    void take(const std::vector<bool>& zooms);

    k_Tracer tracer;
    bool no_surfaces = false;
};
