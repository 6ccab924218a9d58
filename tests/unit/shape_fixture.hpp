#pragma once
// Shapes in the test surface list S (labelled, so that their parameters call
// back), rays in a surface frame, and the system zoom positions of a test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include <Eigen/Core>

#include "core/zoom_state.hpp"
#include "surface_fixture.hpp"
#include "surfaces/conic.hpp"
#include "surfaces/qcon.hpp"
#include "surfaces/sphere.hpp"

namespace shape_test {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;
using V2 = Eigen::Vector2d;
inline const double nan_ = std::numeric_limits<double>::quiet_NaN();

// n + 1 system zoom positions for the scope.
struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

// A ray at p travelling along d (normalised), at zoom position z.
inline k_Param_RayTrace ray_at(const V& p, const V& d, bool sequential = true, std::uint64_t z = 0) {
    k_Param_RayTrace r;
    r.zoom = z;
    r.sequential = sequential;
    r.state.pos = p;
    r.state.dir = d.normalized();
    return r;
}

}  // namespace shape_test

class ShapeLists : public SurfaceLists {
public:
    // A new shape of its own size at the end of S.
    template <class Shape = k_Sphere>
    std::shared_ptr<Shape> add_shape() {
        auto s = std::make_shared<Shape>();
        surfaces.ins_denizen(surfaces.size(), s);
        return s;
    }
    // The last shape added, with CUY c (and CONY k for a conic).
    std::shared_ptr<k_Sphere> sphere(double c) {
        auto s = add_shape<k_Sphere>();
        set(surfaces.size() - 1, P::CUY, c);
        return s;
    }
    std::shared_ptr<k_Conic> conic(double c, double k) {
        auto s = add_shape<k_Conic>();
        set(surfaces.size() - 1, P::CUY, c);
        set(surfaces.size() - 1, P::CONY, k);
        return s;
    }
    // A round aperture of semi-aperture a set on shape s (CIR, SZY and MX_APE
    // a): the semi-aperture that bounds its sag range and box. An automatic
    // aperture bounds neither.
    void bound(const k_Sphere& s, double a) {
        for (std::uint64_t pos = 0; pos < surfaces.size(); ++pos)
            if (surfaces.get_denizen(pos).get() == &s) {
                set(pos, P::APE, std::string("CIR"));
                set(pos, P::SZY, a);
                set(pos, P::MX_APE, a);
                return;
            }
        FAIL() << "bound: the shape is not in the list";
    }
    // A Qcon surface (or a shape built on it) with CUY c, CONY k, NRAD rn and
    // EP0 .. EP6 a (each set, so the derived members follow).
    template <class Shape = k_Qcon>
    std::shared_ptr<Shape> profile_shape(double c, double k, double rn, const std::array<double, 7>& a) {
        auto s = add_shape<Shape>();
        const std::uint64_t pos = surfaces.size() - 1;
        set(pos, P::CUY, c);
        set(pos, P::CONY, k);
        set(pos, P::NRAD, rn);
        for (std::int32_t m = 0; m < 7; ++m) set(pos, param_offset(P::EP0, m), a[static_cast<std::size_t>(m)]);
        return s;
    }
};
