#pragma once
// The toric shape: its section in the YZ plane is the Qcon profile z = f(y)
// (CUY, CONY, NRAD, EP0 .. EP6), and every section parallel to XZ is a
// circular arc: the profile swept about the axis parallel to y through
// z = R = 1/CUX,
//
//   z(x, y) = f(y) + c' x^2 / (1 + sqrt(1 - c'^2 x^2)),  c' = CUX / (1 - CUX f(y)),
//
// the form of R - sqrt((R - f)^2 - x^2) that stays finite for CUX = 0 (the
// profile extruded along x). Intersected by Newton iteration (k_Itr_Surf);
// symmetric about the XZ plane.
#include <cstdint>
#include <optional>
#include <vector>

#include "surfaces/qcon.hpp"

class k_Toric : public k_Qcon {
public:
    // N is 92: the Qcon's parameters and CUX at 91.
    explicit k_Toric(std::uint64_t N = k_surface_common_params + 10);

    // ---- the item hooks ----
    void setup_prm_map() override;
    // The Qcon's list, then CUX.
    std::vector<k_Type_Params> get_active_params() const override;
    using k_Qcon::param_changed;
    void param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) override;
    void zoom_param(k_Type_Params code) override;
    // CUX divided by f, then the Qcon's scaling.
    void scale(double f) override;
    k_Denizen_Memento get_memento() const override;
    // The Qcon's lines, then CUX.
    std::string shape_listing() const override;

    // ---- the shape operations ----
    bool is_shape_unzoomed() const override;
    k_Type_Symmetry get_symmetry() const override { return k_Type_Symmetry::XZ; }
    // The profile's range (the Qcon's, along y) plus what the XZ sections add
    // at the semi-aperture (or at the box's half-width without aperture): an
    // arc that closes before it reaches up to its axis height 1/CUX.
    bool sag_range(Eigen::Vector2d& range, std::uint64_t z) const override;
    // arithmetic_fault where the sag is undefined (1 - CUX f within 1e-13 of 0,
    // or c'^2 x^2 > 1 - 1e-13); a failure of the profile's radial derivatives
    // is returned after sag, slopes and normal were written.
    k_Type_RayStatus sag_and_normal(const Eigen::Vector2d& p, k_Sag_Data& out, std::uint64_t z) const override;
    std::optional<k_Sag_Terms> sag_and_gradient(const Eigen::Vector3d& p, Eigen::Vector3d& g,
                                                std::uint64_t z) const override;

    // CUX at z, read in place.
    double x_curvature(std::uint64_t z) const { return params[cux_index].value_at(z); }

    static constexpr std::uint64_t cux_index = 91;

private:
    // The profile sag f at y (gradient (0, f', -1) in g), then c' and
    // s = sqrt(1 - c'^2 x^2); false where the toric sag is undefined.
    bool section(double x, double y, std::uint64_t z, Eigen::Vector3d& g, k_Sag_Terms& terms, double& cp,
                 double& s) const;
};
