#pragma once
// Ray statuses (k_Type_RayStatus and its keyword table: core/keyword_tables.hpp).
// Codes 0 to 6 leave the ray going; NIL (7) and every code above it end the ray.
#include <cstdint>

#include "core/keyword_tables.hpp"

// True for the good statuses 0 to 6; false for 7 and above and for any negative
// code (compared as an unsigned number).
constexpr bool is_ray_status_ok(k_Type_RayStatus status) {
    return static_cast<std::uint32_t>(status) <= static_cast<std::uint32_t>(k_Type_RayStatus::out_of_ape);
}

// Whether an intersection status comes with its point on the surface.
constexpr bool has_point(k_Type_RayStatus status) {
    return status != k_Type_RayStatus::skips_surface && status != k_Type_RayStatus::arithmetic_fault;
}
