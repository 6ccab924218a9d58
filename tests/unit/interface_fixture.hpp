#pragma once
// An interface between two model media of constant index, and rays that meet
// it, for the tests of what happens to a ray at a surface. The normal the
// shapes would hand in is built by hand: (0, 0, -1), the normal of the plane at
// its vertex, unless a case says otherwise. Rays travel in the y-z plane, so the
// s direction is x.
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "materials/glasses_in_use.hpp"
#include "model_medium.hpp"
#include "surfaces/surface_media.hpp"

namespace interface_fixture {

using V = Eigen::Vector3d;
using cd = std::complex<double>;
using S = k_Type_RayStatus;
const bool GLS1 = true, GLS2 = false;
constexpr double kDeg = std::numbers::pi / 180.0;
// The default system wavelength, micrometres: an air wavelength.
constexpr double kWl = 0.5;
// The wavelength the grating meets the absolute indices with: in vacuum,
// kWl times the index of the system's air.
inline double vacuum_wl() { return kWl * air_index(0, 0); }

// GLS1 of index n1 named name1, GLS2 of index n2 named name2.
inline void set_media(k_SurfRay_Intrf& s, cd n1, cd n2, const std::string& name1 = "M1",
                      const std::string& name2 = "M2") {
    s.gls1_material.set(0, Model_Medium::make(name1, n1));
    s.gls2_material.set(0, Model_Medium::make(name2, n2));
    s.update_medium(GLS1);
    s.update_medium(GLS2);
}

// The unit direction at angle a (degrees) from +z towards +y.
inline V tilted(double a) { return V(0.0, std::sin(a * kDeg), std::cos(a * kDeg)); }

inline k_Param_RayTrace ray_at(const std::string& medium, const V& dir, const V& pos = V::Zero()) {
    k_Param_RayTrace r;
    r.state.medium = k_Medium_Name(medium);
    r.state.dir = dir;
    r.state.pos = pos;
    return r;
}

// The power a ray carries across the surface it last met: |E|^2 Re(n cos).
inline double weight(const k_Param_RayTrace& r) { return r.state.E.squaredNorm() * r.state.ncost.real(); }

// A ray of unit weight in a medium of index n1 at angle a (degrees) to the
// normal, polarised along the unit field e.
inline k_Param_RayTrace unit_ray(const std::string& medium, double n1, double a, const Eigen::Vector3cd& e) {
    k_Param_RayTrace r = ray_at(medium, tilted(a));
    const double c = std::cos(a * kDeg);
    r.state.ncost = n1 * c;
    r.state.E = e / std::sqrt(n1 * c);
    return r;
}

// The s and p unit fields of a ray at angle a in the y-z plane (p = d x s).
inline Eigen::Vector3cd s_field() { return Eigen::Vector3cd(1.0, 0.0, 0.0); }
inline Eigen::Vector3cd p_field(double a) {
    const V p = tilted(a).cross(V::UnitX());
    return p.cast<cd>();
}

}  // namespace interface_fixture
