#pragma once
// Rays traced one at a time on the calling thread, through the surface lists
// as they stood when the tracer was made: the look-up tables of the next
// surface are built once, not per ray. For the users that trace one ray many
// times over (the transfer-matrix engine, the ray aimer), which make one of
// these per computation while nothing changes the system.
//
// The tracer has the standard limits (minimum power 1e-6, 1000 segments) and
// traces forwards through the sequential list. A tracer belongs to one thread;
// parallel jobs each make their own.
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"

class k_Single_Ray_Tracer {
public:
    k_Single_Ray_Tracer();

    // As k_Tracer::trace_rays on a list of this one ray: raises nothing (a
    // failure that throws anyway ends the ray with arithmetic_fault); with no
    // surface in either list the ray is left as it is.
    void trace(k_Ray& ray) const;

private:
    k_Tracer tracer;
    bool no_surfaces = false;
};
