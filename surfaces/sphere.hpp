#pragma once
// The sphere, the base of every surface shape: a surface whose vertex curvature
// CUY makes it the sphere through the vertex with its centre at (0, 0, R),
// R = 1/CUY, or the plane z = 0 when |CUY| < 1e-13.
//
// The shape operations below (sag, normal, intersection, passing a ray through)
// are the contract every shape honours; a shape overrides those its geometry
// changes, and every operation that combines them (sag_and_normal, select_root,
// faces_ray, sag_range, the global operations, the bounding box) reaches them
// through the virtual table, so an override takes part everywhere.
//
// Frames. The shape operations work in the surface frame: the vertex at the
// origin, the axis along z. The global operations (ray_to_local, intersect,
// transmit_global, end_grin_path, ...) take rays to and from it.
//
// Statuses. Shape operations raise nothing: they return a ray status, and leave
// their output untouched unless they say they write it:
//   success         the value or point is written
//   out_of_ape      the intersection lies outside the aperture (point written)
//   skips_surface   no intersection
//   arithmetic_fault  the sag, a derivative or the normal is undefined there
//                   (beyond the equator of a sphere, the rim of an ellipsoid),
//                   or the input is not finite; never a success with NaN inside
//
// Threads. The shape and global ray operations only read the surface and write
// their outputs: the tracer's workers call them at once on one surface, while
// nothing writes. They allocate nothing, take no lock and read every surface
// value in place. Parameters, vertex_radius and the box change on the main
// thread only.
//
// A new shape derives from k_Sphere (or k_Conic) and overrides:
//   - the shape operations its geometry changes (sag_at, sag_derivatives,
//     normal_at, in_sag_domain, intersect_shape, sag_range, is_shape_unzoomed,
//     get_symmetry; transmit and reflect only for another interaction);
//   - param_changed(code, label, z) (calling its parent's first, with
//     `using k_Sphere::param_changed;`), running update_bounding_box(z) after a
//     change of its own shape parameters; zoom_param (zooming box_max and
//     box_min with its own codes) and is_shape_unzoomed (dezoom_param then
//     dezooms the box);
//   - get_active_params for its own codes, get_memento (shape_memento<Self>),
//     shape_listing for its own listing lines, and scale for its own lengths.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "base/infinity.hpp"
#include "ray_records/ray_state.hpp"
#include "surfaces/doe_term.hpp"
#include "surfaces/surface.hpp"

// Sag and derivatives at a point (x, y) of the surface frame, with the unit normal.
struct k_Sag_Data {
    double sag = 0.0;
    double dz_dx = 0.0;
    double dz_dy = 0.0;
    double d2z_dx2 = 0.0;
    double d2z_dy2 = 0.0;
    double d2z_dxdy = 0.0;
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
};

// A sampled sag profile: (s, z) pairs, s along the sampled axis.
using k_Profile = std::vector<std::pair<double, double>>;
// One profile per clear interval of the aperture along the axis.
using k_Section_Profile = std::vector<k_Profile>;

class k_Sphere : public k_Surface {
public:
    // The common parameters and the shape's own (N - 82 of them); a new sphere
    // is the plane (CUY 0, vertex radius 1e13), surf_type SPHERE.
    explicit k_Sphere(std::uint64_t N = k_surface_common_params);
    ~k_Sphere() override;

    // ---- the item hooks ----
    // CUY keeps vertex_radius and the box at its position; an aperture change
    // rebuilds the box at every position it holds.
    using k_Surface::param_changed;
    void param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) override;
    // CUY zooms (dezooms) vertex_radius with it and the box corners; any code
    // dezooms the box when the shape is then one value.
    void zoom_param(k_Type_Params code) override;
    void dezoom_param(k_Type_Params code, std::uint64_t z) override;
    // The surface memento; for an empty target a new plane sphere.
    k_Denizen_Memento get_memento() const override;
    std::string get_script() const override { return "SphereTODO:"; }
    // surface_listing() followed by shape_listing().
    std::string listing() override;

    // ---- the surface listing, at the display zoom position ----
    // The two-line table (header, values) of the surface, then each block that
    // has something to show, "\n" before each: media, diffractor, repositioning,
    // aperture. The surface's label must be an item ID (its list says whether it
    // is the sequential layout, one medium column, or the non-sequential one).
    std::string surface_listing() const;
    // Film and taper, Jones matrix, apodization; "" when none applies.
    std::string media_listing() const;
    // DE0 to DE4 (and the 66 Zernike coefficients); "" without DOE.
    std::string diffractor_listing() const;
    // Decenter, tilts and offsets; "" when REPOS is NONE.
    std::string repositioning_listing() const;

    // ---- the shape operations (surface frame; z the zoom position) ----
    // The ray (at its intersection point) transmitted or reflected with the
    // normal and diffractive term there; a failed normal comes back as the
    // ray's status, nothing else changed.
    virtual k_Param_RayTrace transmit(const k_Param_RayTrace& ray) const;
    virtual k_Param_RayTrace reflect(const k_Param_RayTrace& ray) const;
    // True when no shape parameter is zoomed (sphere: CUY).
    virtual bool is_shape_unzoomed() const;
    // Whether p lies on the part of the closed surface the sag describes (the
    // hemisphere of the vertex: |z| < |R|).
    virtual bool in_sag_domain(const Eigen::Vector3d& p, std::uint64_t z) const;
    // The intersection of the ray (position, unit direction, zoom, sequential
    // flag) with the shape: success or out_of_ape with the point written,
    // skips_surface.
    virtual k_Type_RayStatus intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const;
    // (lowest, highest) sag over the aperture, vertex included: true when the
    // sag at the bounding semi-aperture was evaluated, false for the shape's
    // own bound (an automatic aperture bounds nothing).
    virtual bool sag_range(Eigen::Vector2d& range, std::uint64_t z) const;
    // (dz/dr, d2z/dr2) at radius r; arithmetic_fault where the slope is
    // vertical or undefined.
    virtual k_Type_RayStatus sag_derivatives(double r, Eigen::Vector2d& d, std::uint64_t z) const;
    virtual k_Type_Symmetry get_symmetry() const { return k_Type_Symmetry::ROT; }
    // The unit normal at p, pointing against a ray that travels towards +z at
    // the vertex.
    virtual k_Type_RayStatus normal_at(const Eigen::Vector3d& p, Eigen::Vector3d& n, std::uint64_t z) const;
    virtual k_Type_RayStatus sag_at(const Eigen::Vector2d& p, double& sag, std::uint64_t z) const;
    // Sag, normal, then slopes and curvatures; the first step that fails ends
    // it, what was written before stays.
    virtual k_Type_RayStatus sag_and_normal(const Eigen::Vector2d& p, k_Sag_Data& out, std::uint64_t z) const;
    // The lines a shape adds to the surface's listing after its surface line
    // (the sphere: none).
    virtual std::string shape_listing() const { return {}; }

    // ---- shared steps of the shapes ----
    // The first candidate parameter (ascending) whose point lies in the sag
    // domain and, for a sequential ray, faces it (then success or out_of_ape);
    // for a non-sequential ray the first in the domain and inside the aperture
    // at t >= 1e-13 when the ray stands on this surface (its `sur` names it),
    // at t > -1e-13 (its own point included) when it stands on another.
    // skips_surface when none passes.
    k_Type_RayStatus select_root(const k_Param_RayTrace& ray, std::span<const double> t,
                                 Eigen::Vector3d& point) const;
    // The five slopes and curvatures of out from the radial derivatives d1, d2
    // at (x, y); c is the curvature on the axis.
    static void cartesian_derivatives(double d1, double d2, double x, double y, double c, k_Sag_Data& out);
    // The sag c r^2 / (1 + sqrt(D)) and the radial derivatives c r / sqrt(D),
    // c / sqrt(D)^3 of the conic of curvature c and constant k (0: the sphere),
    // D = 1 - (1 + k) c^2 r^2: arithmetic_fault for D < 0 (the sag), D < 1e-13
    // (the derivatives) or a value that is not a number; nothing written then.
    static k_Type_RayStatus conic_sag(double c, double k, double r2, double& sag);
    static k_Type_RayStatus conic_sag_derivatives(double c, double k, double r, Eigen::Vector2d& d);
    // S becomes the point of the line p + x d nearest it; returns x (|d| = 1).
    static double closest_approach(const Eigen::Vector3d& d, const Eigen::Vector3d& p, Eigen::Vector3d& S);
    // The two parameters (ascending; a tangent gives one twice) where the line
    // p + t d meets c (x^2 + y^2 + (1 + k) z^2) - 2 z = 0, solved from the
    // point of the line nearest the vertex with the quadratic's stable form;
    // skips_surface for no real root.
    static k_Type_RayStatus conic_roots(double c, double k, const Eigen::Vector3d& p, const Eigen::Vector3d& d,
                                        Eigen::Vector2d& t);
    // Whether the surface at P (through normal_at) faces the ray from the side
    // the sequential light is expected on.
    bool faces_ray(const k_Param_RayTrace& ray, const Eigen::Vector3d& P) const;
    k_Type_RayStatus plane_intersect(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const;
    // Where the line p + t d meets z = 0 (any t), or p itself when the line lies
    // in the plane (in_plane set); skips_surface for a line parallel to it
    // elsewhere, arithmetic_fault for a point that is not finite.
    static k_Type_RayStatus plane_point(const Eigen::Vector3d& p, const Eigen::Vector3d& d, Eigen::Vector3d& point,
                                        bool& in_plane);
    // The unit normal at p of the sphere of curvature c (|c| >= 1e-13) and
    // vertex radius R, as normal_at gives it.
    static k_Type_RayStatus sphere_normal(double c, double R, const Eigen::Vector3d& p, Eigen::Vector3d& n);
    k_Type_RayStatus sphere_roots(const k_Param_RayTrace& ray, Eigen::Vector2d& t) const;
    // The diffractive term at P with normal n: the LINEAR or ZERNIKE grating
    // there, or {n, (0, 1, 0), 0, DE0, 0} when none acts.
    k_DOE_Term doe_term(const Eigen::Vector3d& P, const Eigen::Vector3d& n, std::uint64_t z) const;
    void linear_doe_term(const Eigen::Vector3d& P, std::uint64_t z, k_DOE_Term& term) const;
    void zernike_doe_term(const Eigen::Vector3d& P, std::uint64_t z, k_DOE_Term& term) const;
    // box_min and box_max at z from sag_range and the aperture's rectangle;
    // the shape's own extent when the aperture bounds nothing (automatic, or
    // a semi-aperture of 0).
    void update_bounding_box(std::uint64_t z);
    // After a shape parameter changed at z: the box at z, or at every position
    // when the parameter is one value while the box is zoomed (a value held once
    // shapes every position).
    void refresh_bounding_box(const k_Variator& changed, std::uint64_t z);
    // update_bounding_box at 0, or at every position when the box is zoomed.
    void update_bounding_box_everywhere();

    // ---- global ray operations (ray records in global coordinates) ----
    // Position and direction into (out of) the surface frame at the ray's zoom,
    // the direction renormalised (a zero one stays zero), the field rotated.
    // The ray operations below take a ray that is already traced, whose
    // direction is a unit one, through the frames without renormalising it.
    k_Param_RayTrace ray_to_local(const k_Param_RayTrace& ray) const;
    k_Param_RayTrace ray_to_global(const k_Param_RayTrace& ray) const;
    // intersect_shape of a global ray; the point is written in global
    // coordinates for every status but skips_surface and arithmetic_fault. A
    // ray whose position or direction is not finite is arithmetic_fault.
    k_Type_RayStatus intersect(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const;
    // intersect as though the ray stood on this surface: a non-sequential ray
    // meets it only 1e-13 or more ahead, never at the point it stands on.
    // (Defined here, so that intersect itself stays whole where it is built.)
    k_Type_RayStatus intersect_past_point(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
        k_Param_RayTrace standing = ray;
        standing.state.sur = surf_id;
        return intersect(standing, point);
    }
    // The same for a ray in the surface frame, which then comes back global.
    k_Type_RayStatus intersect_local(k_Param_RayTrace& ray, Eigen::Vector3d& point) const;
    // The ray, global and at its intersection point, passed through the surface.
    k_Param_RayTrace transmit_global(const k_Param_RayTrace& ray) const;
    k_Param_RayTrace reflect_global(const k_Param_RayTrace& ray) const;
    // A ray of the surface frame passed through the surface travelling
    // backwards: it meets the surface, is transmitted as if it came the other
    // way, and goes on in its own sense (segment code I). skips_surface leaves
    // it as it was, with that status.
    void transmit_reversed(k_Param_RayTrace& ray) const;
    // Ends a global ray's gradient-index path at the global point of this
    // surface: the normal there, then the interface's end of path; the ray
    // names this surface and comes back global. A failed normal is the ray's
    // status, nothing else changed.
    void end_grin_path(k_Param_RayTrace& ray, const Eigen::Vector3d& point) const;
    // Whether the global ray can meet the bounding box.
    bool box_test(const k_Param_RayTrace& ray) const;
    // The medium of side GLS1 (true) or GLS2: its index at wavelength w and
    // zoom z, its OMEGA at z.
    std::complex<double> get_medium_index(bool gls1, std::uint64_t w, std::uint64_t z) const;
    double get_medium_omega(bool gls1, std::uint64_t z) const;
    // The point THI along the outgoing frame's axis from its origin.
    Eigen::Vector3d get_thi_point(std::uint64_t z) const;

    // ---- profiles (main thread) ----
    // n samples of the sag from the axis to h along y (true) or x; samples
    // whose sag fails are left out; empty for n <= 1.
    k_Profile sample_sag_line(bool along_y, std::uint64_t z, std::uint64_t n, double h) const;
    // Along y to the semi-aperture.
    k_Profile sample_profile(std::uint64_t z, std::uint64_t n) const;
    // Along an axis to the half-width of the aperture's section.
    k_Profile sample_section(bool along_y, std::uint64_t z, std::uint64_t n) const;
    // About n samples spread over the clear intervals of the aperture along the
    // axis, one profile per interval long enough for two.
    k_Section_Profile get_section_profile(bool along_y, std::uint64_t z, std::uint64_t n) const;

    // CUY at z, read in place.
    double curvature(std::uint64_t z) const { return params[cuy_index].value_at(z); }

    static constexpr std::uint64_t cuy_index = 81;

    // R = 1/CUY per zoom position, or 1e13 with the sign of CUY (+ for 0) when
    // |CUY| < 1e-13; zoomed with CUY. No label, no change callback.
    k_Zoom_P<double> vertex_radius{k_infinity};

protected:
    // "\n" the name of the parameter at index, ": ", its value at the display
    // zoom position and its zoom marker: a line of a shape's listing.
    std::string parameter_line(std::uint64_t index) const;

    // The memento of k_Surface wrapped so that an empty target gets a new Shape
    // (default size), with nothing restored into it.
    template <class Shape>
    static k_Denizen_Memento shape_memento(k_Denizen_Memento held);

private:
    // The normal and diffractive term at the ray's position, or false with the
    // status that stops the ray there.
    bool interface_term(const k_Param_RayTrace& ray, k_DOE_Term& term, k_Type_RayStatus& status) const;
};

template <class Shape>
k_Denizen_Memento k_Sphere::shape_memento(k_Denizen_Memento held) {
    return [held = std::move(held)](std::shared_ptr<k_Denizens_Interface>& target,
                                    bool reactions) -> std::shared_ptr<k_Denizens_Interface> {
        if (!target) return std::make_shared<Shape>();
        held(target, reactions);
        return target;
    };
}
