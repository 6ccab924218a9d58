#pragma once
// The entry and exit ports of the non-sequential group: spheres in the
// sequential list that mark where rays enter (k_NSIn_Surf) and leave
// (k_NSOut_Surf) the non-sequential surface list. A ray that meets a port gets
// nss_in (1) or nss_out (2) in place of success; the tracer acts on these (both
// are good statuses, so the ray goes on). A miss stays skips_surface, a hit
// outside the aperture out_of_ape, an intersection whose arithmetic failed
// arithmetic_fault.
#include <cstdint>
#include <string>

#include "surfaces/sphere.hpp"

// A sphere whose hits carry the status Hit, of surface type Type.
template <k_Type_RayStatus Hit, k_Type_SurfType Type>
class k_NS_Port : public k_Sphere {
public:
    explicit k_NS_Port(std::uint64_t N = k_surface_common_params) : k_Sphere(N) {
        surf_type = static_cast<std::int32_t>(Type);
    }

    k_Type_RayStatus intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const override {
        const k_Type_RayStatus s = k_Sphere::intersect_shape(ray, point);
        if (s == k_Type_RayStatus::skips_surface || s == k_Type_RayStatus::out_of_ape ||
            s == k_Type_RayStatus::arithmetic_fault)
            return s;
        return Hit;
    }
};

class k_NSIn_Surf final : public k_NS_Port<k_Type_RayStatus::nss_in, k_Type_SurfType::NSIN> {
public:
    using k_NS_Port::k_NS_Port;
    // The sphere's memento; an empty target gets a new entry port.
    k_Denizen_Memento get_memento() const override { return shape_memento<k_NSIn_Surf>(k_Surface::get_memento()); }
    std::string get_script() const override { return "NSInSurfTODO:"; }
};

class k_NSOut_Surf final : public k_NS_Port<k_Type_RayStatus::nss_out, k_Type_SurfType::NSOUT> {
public:
    using k_NS_Port::k_NS_Port;
    k_Denizen_Memento get_memento() const override { return shape_memento<k_NSOut_Surf>(k_Surface::get_memento()); }
    std::string get_script() const override { return "NSOutSurfTODO:"; }
};
