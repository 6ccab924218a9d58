// The field of a ray at an interface: the s direction, the bases, the coating
// phase, the user's Jones matrix in the ray's own axes, the apodization and the
// turn of the field with the ray, against hand-worked geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "interface_fixture.hpp"
#include "system/system_settings.hpp"

using namespace interface_fixture;

namespace {

void expect_near(const Eigen::Vector3cd& a, const Eigen::Vector3cd& b, double tol, const std::string& what) {
    EXPECT_LT((a - b).norm(), tol) << what << ": (" << a.transpose() << ") vs (" << b.transpose() << ")";
}

// The POL_PLANE setting for one test.
struct Pol_Plane {
    explicit Pol_Plane(k_Type_PolPlane p) { g_system_settings.pol_plane.set(0, static_cast<unsigned long long>(p)); }
    ~Pol_Plane() { g_system_settings.pol_plane.set(0, 0); }
};

}  // namespace

TEST(SurfacePolarisation, SVectorPerpendicularToThePlaneOfIncidence) {
    const V n45 = V(1, 0, 1).normalized();
    const struct {
        const char* what;
        V d_in, d_out, normal, s;
    } cases[] = {
        {"oblique", tilted(30.0), tilted(19.47), V(0, 0, -1), V(1, 0, 0)},
        {"oblique, other normal", tilted(30.0), tilted(19.47), V(0, 0, 1), V(1, 0, 0)},
        {"both along the normal", V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(1, 0, 0)},
        {"along a normal across (1, 0, 1)", V(0, 1, 0), V(0, 1, 0), V(0, 1, 0), V(1, 0, 1).normalized()},
        {"along (1, 0, 1) itself", n45, n45, n45, V(0, 1, 0)},
        {"normal incidence, deflected forward", V(0, 0, 1), V(0, 0.6, 0.8), V(0, 0, -1), V(1, 0, 0)},
        {"normal incidence, deflected back", V(0, 0, 1), V(0, 0.6, -0.8), V(0, 0, -1), V(-1, 0, 0)},
    };
    for (const auto& c : cases) {
        const V s = k_SurfRay_Intrf::s_vector(c.d_in, c.d_out, c.normal);
        EXPECT_LT((s - c.s).norm(), 1e-15) << c.what << ": " << s.transpose();
    }
}

TEST(SurfacePolarisation, FieldThroughTheInterfaceMatrix) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    const k_DOE_Term term{V(0, 0, -1)};
    const double a = 40.0, t = std::asin(std::sin(a * kDeg) / 1.5) / kDeg;
    k_Param_RayTrace in = ray_at("M1", tilted(a));
    in.state.E = p_field(a) * cd(0.0, 2.0);
    in.state.phase = 1.0;
    k_Param_RayTrace out = in;
    out.state.dir = tilted(t);

    // The identity only re-expresses the field in the outgoing basis.
    s.apply_polarisation(out, in, Eigen::Matrix3cd::Identity(), term);
    expect_near(out.state.E, p_field(t) * cd(0.0, 2.0), 1e-15, "identity");
    EXPECT_EQ(out.state.phase, 1.0);

    // t_s = t_p = -1: the phase pi is the field's sign, and only there; the
    // optical path does not count it again.
    out = in;
    out.state.dir = tilted(t);
    Eigen::Matrix3cd J = Eigen::Matrix3cd::Identity();
    J(0, 0) = J(1, 1) = -1.0;
    s.apply_polarisation(out, in, J, term);
    EXPECT_EQ(out.state.phase, 1.0);
    expect_near(out.state.E, -p_field(t) * cd(0.0, 2.0), 1e-15, "minus one");
}

TEST(SurfacePolarisation, ConicalDiffractionKeepsTheFieldTransverse) {
    // A grating across the plane of incidence sends the ray out of it.
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.5);
    const k_DOE_Term term{V(0, 0, -1), V(1, 0, 0), 800.0, 1.0, 0.0};
    for (const Eigen::Vector3cd& e : {s_field(), p_field(30.0)}) {
        const k_Param_RayTrace out = s.refract(unit_ray("M1", 1.0, 30.0, e), term);
        ASSERT_EQ(out.status, S::success);
        EXPECT_NEAR(out.state.dir.x(), vacuum_wl() / 1000.0 * 800.0 / 1.5, 1e-15);
        EXPECT_NEAR(out.state.dir.y(), std::sin(30.0 * kDeg) / 1.5, 1e-15);
        EXPECT_LE(std::abs(out.state.E.dot(out.state.dir.cast<cd>())), 1e-15);
        // The outgoing s direction is the one nearest the incoming s (+x), so t_s > 0
        // keeps an s field pointing along +x.
        if (e == s_field()) {
            EXPECT_GT(out.state.E.x().real(), 0.5);
        }
    }
}

TEST(SurfacePolarisation, UserJonesMatrixActsInTheRaysOwnAxes) {
    Eigen::Matrix3cd J = Eigen::Matrix3cd::Identity();
    J(1, 1) = -1.0;  // a half-wave plate with its fast axis along the local x
    {
        const Pol_Plane plane(k_Type_PolPlane::COLLIMATED);
        k_Param_RayTrace in = ray_at("M1", V(0, 0, 1));
        in.state.E = Eigen::Vector3cd(cd(0.6, 0.1), cd(0.0, 0.8), 0.0);
        expect_near(k_SurfRay_Intrf::apply_user_jones(in, J), Eigen::Vector3cd(cd(0.6, 0.1), cd(0.0, -0.8), 0.0),
                    1e-16, "along z");
    }
    {
        // RAYLOCAL: local x horizontal, across the global y axis; local y = d x x.
        const Pol_Plane plane(k_Type_PolPlane::RAYLOCAL);
        const V d = V(1, 1, 1).normalized();
        const V x = V(d.z(), 0, -d.x()).normalized();
        const V y = d.cross(x);
        k_Param_RayTrace in = ray_at("M1", d);
        in.state.E = x.cast<cd>() * 0.5 + y.cast<cd>() * cd(0.0, 0.3);
        expect_near(k_SurfRay_Intrf::apply_user_jones(in, J), x.cast<cd>() * 0.5 - y.cast<cd>() * cd(0.0, 0.3),
                    1e-15, "raylocal");
    }
}

TEST(SurfacePolarisation, Apodization) {
    k_SurfRay_Intrf s;
    set_media(s, 1.0, 1.0);  // t_s = t_p = 1
    const struct {
        Eigen::Vector4d apdz;
        V pos;
        double factor;
    } cases[] = {
        {Eigen::Vector4d(0, 0, 1e-13, 1e-13), V(1, 1, 0), 1.0},
        {Eigen::Vector4d(0, 0, 1, 0), V(1, 0, 0), std::exp(-1.0)},
        {Eigen::Vector4d(1, 2, 0.5, 2), V(2, 3, 0), std::exp(-0.5 - 2.0)},
    };
    for (const auto& c : cases) {
        s.apodization.set(0, c.apdz);
        k_Param_RayTrace in = ray_at("M1", V(0, 0, 1), c.pos);
        in.state.E = Eigen::Vector3cd(cd(0.6, 0.0), cd(0.0, 0.8), 0.0);
        const k_Param_RayTrace out = s.refract(in, k_DOE_Term{V(0, 0, -1)});
        expect_near(out.state.E, in.state.E * c.factor, 1e-16, "apodization");
    }
}

TEST(SurfacePolarisation, RotateFieldFollowsTheDirection) {
    k_Param_RayTrace from = ray_at("M1", V(0, 0, 1));
    k_Param_RayTrace to = from;
    to.state.E = Eigen::Vector3cd(cd(0.3, 0.0), cd(0.0, 1.0), 0.0);
    const Eigen::Vector3cd e = to.state.E;
    k_SurfRay_Intrf::rotate_field(from, to);
    EXPECT_EQ(to.state.E, e);  // the same direction

    to.state.dir = tilted(30.0);
    k_SurfRay_Intrf::rotate_field(from, to);
    const double c = std::cos(30.0 * kDeg), sn = std::sin(30.0 * kDeg);
    expect_near(to.state.E, Eigen::Vector3cd(cd(0.3, 0.0), cd(0.0, c), cd(0.0, -sn)), 1e-15, "30 degrees");
    EXPECT_LE(std::abs(to.state.E.dot(to.state.dir.cast<cd>())), 1e-16);
}
