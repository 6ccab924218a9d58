#pragma once
// The state of a ray at one node of its path, and the start record from which a
// ray is traced, which the tracer and the surfaces also pass from step to step as
// their working record.
//
// Positions and directions are in the frame their owner works in: a start
// record's state is given in the local frame of the surface its `sur` names; the
// states a traced ray records are global. Every member is held by value (the
// medium as an interned name), so states and records copy without allocating.
// The complex field vector makes both types 16-byte aligned.
#include <complex>
#include <cstdint>
#include <iosfwd>

#include <Eigen/Core>

#include "core/keyword_tables.hpp"
#include "ray_records/medium_name.hpp"
#include "ray_records/surface_id.hpp"

struct k_Ray_State {
    // How the ray arrived at this node.
    k_Type_SegKind type = k_Type_SegKind::O;
    // The surface the node lies on (for a start: the surface it is given on).
    k_Surf_ID sur;
    // The medium the ray travels in from this node on.
    k_Medium_Name medium;
    // Direction of travel.
    Eigen::Vector3d dir{0.0, 0.0, 1.0};
    Eigen::Vector3d pos{0.0, 0.0, 0.0};
    // Electric field (polarisation and amplitude); zero when the ray carries no power.
    Eigen::Vector3cd E{1.0, 0.0, 0.0};
    // Optical path length from the start.
    double phase = 0.0;
    // Complex index of the current medium times |cos| of the angle between the
    // ray and the normal of the last surface met.
    std::complex<double> ncost{1.0, 0.0};
    // False after an odd number of reflections: the propagation sense is -dir.
    bool forward_sense = true;
    // The ray arrived here outside the aperture of the surface the node lies
    // on (a start: was placed there outside it): the node keeps the field the
    // ray came with, and the ray carries none past it. Set by the tracer on
    // the arrival (and on the current node while it is that arrival); a
    // start record's own is cleared (k_Ray::set_start).
    bool blocked = false;

    // Moves pos along dir onto the plane z = 0 and returns the new z. A direction
    // whose z component is within 1e-13 of zero leaves pos as it was (and so
    // returns the old z). Nothing else changes; the phase is not advanced.
    double propagate_to_z0();
};

// "S 1 D: 0 0 1 P: 0 0 0", a line break, "E: ", a line break and the field as a
// column, one coefficient per line ("(1,0)"), no line break after the last; the
// vectors are written as Eigen writes them, at the stream's precision.
std::ostream& operator<<(std::ostream& out, const k_Ray_State& state);

struct k_Param_RayTrace {
    // 0-based system wavelength and zoom position the ray is traced at.
    std::uint64_t wl = 0;
    std::uint64_t zoom = 0;
    // False while the ray is inside the non-sequential system.
    bool sequential = true;
    k_Type_RayStatus status = k_Type_RayStatus::success;
    k_Ray_State state;
};

// The ray as it came, ended by arithmetic trouble.
inline k_Param_RayTrace faulted(k_Param_RayTrace ray) {
    ray.status = k_Type_RayStatus::arithmetic_fault;
    return ray;
}
