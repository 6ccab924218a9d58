#pragma once
// The conic of revolution: the sphere with one more shape parameter, the conic
// constant CONY (k). Its sag is z = c r^2 / (1 + sqrt(1 - (1 + k) c^2 r^2)):
// k = 0 sphere, -1 paraboloid, below -1 hyperboloid, between -1 and 0 prolate
// and above 0 oblate ellipsoid. The base of the shapes that add a departure to
// a conic.
//
// A plane (|CUY| < 1e-13) or a sphere (|CONY| < 1e-13) is intersected as the
// sphere is; every other conic from its implicit equation
// c (x^2 + y^2 + (1 + k) z^2) - 2 z = 0. The branch of the sag is the half of
// a closed conic that holds the vertex, or the sheet of a hyperboloid through it.
#include <cstdint>
#include <string>
#include <vector>

#include "surfaces/sphere.hpp"

class k_Conic : public k_Sphere {
public:
    // N is 83 for a conic, more for a shape built on it; CONY at index 82.
    explicit k_Conic(std::uint64_t N = k_surface_common_params + 1);

    // ---- the item hooks ----
    void setup_prm_map() override;
    // CUY, then CONY right after it.
    std::vector<k_Type_Params> get_active_params() const override;
    // CONY rebuilds the box at its position.
    using k_Sphere::param_changed;
    void param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) override;
    // CONY zooms the box corners with it.
    void zoom_param(k_Type_Params code) override;
    k_Denizen_Memento get_memento() const override;

    // ---- the shape operations ----
    bool is_shape_unzoomed() const override;
    bool in_sag_domain(const Eigen::Vector3d& p, std::uint64_t z) const override;
    k_Type_RayStatus intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const override;
    // The sphere's range through the conic's sag; beyond the conic's rim the
    // range from the vertex to R / (1 + k).
    bool sag_range(Eigen::Vector2d& range, std::uint64_t z) const override;
    k_Type_RayStatus sag_derivatives(double r, Eigen::Vector2d& d, std::uint64_t z) const override;
    // Only x and y of p are read.
    k_Type_RayStatus normal_at(const Eigen::Vector3d& p, Eigen::Vector3d& n, std::uint64_t z) const override;
    k_Type_RayStatus sag_at(const Eigen::Vector2d& p, double& sag, std::uint64_t z) const override;
    // "\nCONY: " the value at the display zoom and its zoom marker.
    std::string shape_listing() const override;

    // CONY at z, read in place.
    double conic_constant(std::uint64_t z) const { return params[cony_index].value_at(z); }

    static constexpr std::uint64_t cony_index = 82;
};
