#pragma once
// The ideal (paraxial) surface: a flat terse surface that acts as a perfect
// lens of effective focal length EFL and magnification MAG. Each ray is mapped
// by two reference spheres through the vertex (planes for a point at
// infinity): one centred on the ray's object point, one on the conjugate image
// point. The ray goes from where it meets the first sphere parallel to the axis
// to the second, then heads for the image point; its optical path is completed
// through the two sphere points, so every ray from one object point reaches its
// image with the same optical path.
//
// Conjugates: the thin-lens distances s = (1/m - 1) f, s' = (1 - m) f from the
// vertex along z (object at infinity for |MAG| <= 1e-6, image at infinity for
// |MAG| >= 1e6; 1e13 stands for infinity), per zoom position, kept by
// param_changed and dezoom_param. They enter the mapping as reduced distances
// n s and n' s' with the indices of the two sides at the primary wavelength.
//
// Per ray nothing is built: the reference spheres are intersected in their own
// frames by the sphere's root solver, with the sphere's choice of root.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "base/infinity.hpp"
#include "surfaces/terse_surface.hpp"

// The two reference spheres of one ray: curvature (0 for a plane), axis (the
// unit direction from the vertex towards the centre, or the ray's direction for
// a point at infinity) and the centre itself (1e13 along the axis at infinity).
struct k_Ideal_Reference {
    double curvature1 = 0.0;
    double curvature2 = 0.0;
    Eigen::Vector3d axis1 = Eigen::Vector3d::UnitZ();
    Eigen::Vector3d axis2 = Eigen::Vector3d::UnitZ();
    Eigen::Vector3d object_point = Eigen::Vector3d::UnitZ();
    Eigen::Vector3d image_point = Eigen::Vector3d::UnitZ();
};

// The rotation that turns v (or -v when v points towards -z) onto the z axis,
// about their common normal; the identity for v along z.
Eigen::Matrix3d rotation_onto_z(Eigen::Vector3d v);

class k_Ideal : public k_Terse_Base {
public:
    // N is 84: EFL at 82, MAG at 83. A new ideal surface has EFL 1, MAG 0.
    explicit k_Ideal(std::uint64_t N = k_surface_common_params + 2);

    // ---- the item hooks ----
    // The terse table with EFL and MAG.
    void setup_prm_map() override;
    // The terse list with MAG and EFL just before IGNR.
    std::vector<k_Type_Params> get_active_params() const override;
    using k_Terse_Base::param_changed;
    void param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) override;
    void dezoom_param(k_Type_Params code, std::uint64_t z) override;
    // EFL times f (MAG is a pure number), then the surface's scaling.
    void scale(double f) override;
    k_Denizen_Memento get_memento() const override;
    // "\nEFL: " and "\nMAG: " with value and marker.
    std::string shape_listing() const override;

    // ---- the ray ----
    // The ideal mapping (the ray in the surface frame at its point on the
    // plane): arithmetic_fault for |EFL| < 1e-6 or a reference point that
    // cannot be found, too_steep_aoi for a ray along the plane, null_index for a
    // side of index 0.
    k_Param_RayTrace transmit(const k_Param_RayTrace& ray) const override;
    // The sphere's reflection, with no field left.
    k_Param_RayTrace reflect(const k_Param_RayTrace& ray) const override;

    // ---- the steps of the mapping ----
    // (s, s') at z from EFL and MAG.
    std::pair<double, double> conjugate_distances(std::uint64_t z) const;
    // The distance members zoomed when EFL or MAG is, else one value; the last
    // position to compute.
    std::uint64_t match_conjugate_zoom();
    void update_conjugates();
    // The reduced distances (a, b) for the ray: towards the side it travels to,
    // swapped or negated for a ray along -z or a surface met from GLS2. May set
    // the ray's status (too_steep_aoi, null_index), then (0, 0).
    std::pair<double, double> reduced_conjugates(k_Param_RayTrace& ray) const;
    // The reference spheres for the ray (direction d, position p on the plane);
    // the lateral magnification is 1/MAG for a ray that crosses from the image
    // side.
    k_Ideal_Reference reference_geometry(const k_Param_RayTrace& in, double a, double b) const;
    // Where the ray meets the sphere of curvature c through the origin whose
    // frame (origin at the vertex) has the rotation R; the root a sequential
    // ray would take at a sphere met from its GLS1 side. Status as intersect:
    // skips_surface for no root, arithmetic_fault for a ray or result that is
    // not finite; the point is written otherwise.
    static k_Type_RayStatus reference_point(double c, const Eigen::Matrix3d& R, const k_Param_RayTrace& ray,
                                            Eigen::Vector3d& point);

    double focal_length(std::uint64_t z) const { return params[efl_index].value_at(z); }
    double magnification(std::uint64_t z) const { return params[mag_index].value_at(z); }

    static constexpr std::uint64_t efl_index = 82;
    static constexpr std::uint64_t mag_index = 83;

    k_Zoom_P<double> object_distance{-k_infinity};
    k_Zoom_P<double> image_distance{1.0};
    double mag_min = 1e-6;
    double mag_max = 1e6;
    double efl_min = 1e-6;
};
