// A ray's path through a gradient-index medium against the closed form of a
// linear index profile, and the end of a path on a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "film_fixture.hpp"
#include "interface_fixture.hpp"

using namespace interface_fixture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A surface with air on GLS1 and the gradient-index medium n0 + g . p (medium
// frame) on GLS2; a ray in it at pos along dir.
struct Grin_Side {
    Grin_Side(double n0, const V& g) {
        s.gls2_material.set(0, Model_Medium::make_grin("G", n0, g));
        s.update_medium(GLS2);
    }
    k_Param_RayTrace ray(const V& dir, const V& pos = V::Zero()) const {
        return ray_at(s.medium_name(GLS2, 0), dir, pos);
    }
    k_SurfRay_Intrf s;
};

}  // namespace

TEST(GrinPath, HomogeneousMediumGivesAStraightLine) {
    Grin_Side m(1.5, V::Zero());
    k_Param_RayTrace in = m.ray(tilted(25.0), V(1, 2, 3));
    in.status = S::in_grin;
    in.state.phase = 4.0;
    in.state.sur = k_Surf_ID{0, 4};
    in.state.E = Eigen::Vector3cd(1.0, 0.0, 0.0);
    const k_Grin_Path path = m.s.trace_grin(in);
    ASSERT_EQ(path.size(), 10u);
    for (std::size_t k = 0; k < path.size(); ++k) {
        const k_Param_RayTrace& p = path[k];
        const double steps = double(k + 1);
        EXPECT_LT((p.state.pos - (in.state.pos + steps * 0.1 * 1.5 * in.state.dir)).norm(), 1e-14) << k;
        EXPECT_NEAR(p.state.phase, 4.0 + steps * 0.1 * 2.25, 1e-14) << k;
        EXPECT_EQ(p.state.type, k_Type_SegKind::G);
        EXPECT_EQ(p.status, S::in_grin);
        EXPECT_TRUE(p.state.medium == in.state.medium);
        EXPECT_EQ(p.state.sur, in.state.sur);
        EXPECT_EQ(p.state.E, in.state.E);
    }
}

TEST(GrinPath, LinearProfileAgainstItsClosedForm) {
    // n = N0 + g y_m along the medium's y axis: a ray starting along z at y_m
    // where the index is N0 follows N0 cosh(g t) = n, z = N0 t, with direction
    // (tanh(g t), 1 / cosh(g t)) in the plane of the gradient and the step h = 0.1
    // in t. The optical path is the integral of n^2 dt,
    // N0^2 (t / 2 + sinh(2 g t) / (4 g)).
    const double n0 = 1.5, g = 0.05, h = 0.1;
    Eigen::Matrix3d y_along_x;  // rows: the medium's axes in global coordinates
    y_along_x << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    const struct {
        const char* what;
        V origin;
        Eigen::Matrix3d rotation;
        double N0;
        V bend;  // global direction of the gradient
    } cases[] = {{"medium frame = global", V::Zero(), Eigen::Matrix3d::Identity(), n0, V(0, 1, 0)},
                 {"medium origin at y = -2", V(0, -2, 0), Eigen::Matrix3d::Identity(), n0 + 2 * g, V(0, 1, 0)},
                 {"medium y along global x", V::Zero(), y_along_x, n0, V(1, 0, 0)}};
    for (const auto& c : cases) {
        Grin_Side m(n0, V(0, g, 0));
        m.s.gls2_position.set(0, c.origin);
        m.s.gls2_rotation.set(0, c.rotation);
        k_Param_RayTrace in = m.ray(V(0, 0, 1));
        // In the plane of the bend, where it must turn with the ray, and across it.
        in.state.E = c.bend.cast<cd>() + cd(0.0, 0.5) * (V(1, 1, 0) - c.bend).cast<cd>();
        const k_Grin_Path path = m.s.trace_grin(in);
        ASSERT_EQ(path.size(), 10u) << c.what;
        for (std::size_t k = 0; k < path.size(); ++k) {
            const double t = h * double(k + 1);
            const double opl = c.N0 * c.N0 * (t / 2 + std::sinh(2 * g * t) / (4 * g));
            const V pos = c.bend * (c.N0 * (std::cosh(g * t) - 1.0) / g) + V(0, 0, c.N0 * t);
            const V dir = c.bend * std::tanh(g * t) + V(0, 0, 1.0 / std::cosh(g * t));
            const k_Param_RayTrace& p = path[k];
            EXPECT_LT((p.state.pos - pos).norm(), 1e-11) << c.what << " step " << k;
            EXPECT_LT((p.state.dir - dir).norm(), 1e-11) << c.what << " step " << k;
            // Fourth order: about 1.5e-12 a step here, where a sum of n^2 h with
            // the start index of each step is 2e-6 off after one.
            EXPECT_NEAR(p.state.phase, opl, 2e-12 * double(k + 1)) << c.what << " step " << k;
            EXPECT_LE(std::abs(p.state.E.dot(p.state.dir.cast<cd>())), 1e-15) << c.what;
            EXPECT_NEAR(p.state.E.norm(), in.state.E.norm(), 1e-15) << c.what;
        }
    }
}

TEST(GrinPath, RayThatCannotStart) {
    Grin_Side null(0.0, V::Zero());
    EXPECT_TRUE(null.s.trace_grin(null.ray(V(0, 0, 1))).empty());
    Grin_Side m(1.5, V(0, 0.1, 0));
    EXPECT_TRUE(m.s.trace_grin(m.ray(V(0, kNaN, 1))).empty());
    EXPECT_TRUE(m.s.trace_grin(m.ray(V(0, 0, 1), V(kNaN, 0, 0))).empty());
}

class GrinPathEnd : public film_fixture::FilmOptics {
protected:
    GrinPathEnd() { set_media(s, 1.5, 1.0, "GLASS", "B"); }
    // A ray in GLS1 that arrives at point along dir from two units back.
    k_Param_RayTrace arriving(const V& dir, k_Type_SegKind kind = k_Type_SegKind::G) const {
        k_Param_RayTrace r = ray_at("GLASS", dir, point - 2.0 * dir);
        r.state.type = kind;
        r.state.phase = 1.0;
        r.state.E = Eigen::Vector3cd(cd(0.0, 0.6), 0.8, 0.0);
        return r;
    }
    k_SurfRay_Intrf s;
    const V point{0.0, 0.1, 0.0};
    const V normal{0.0, 0.0, -1.0};
};

TEST_F(GrinPathEnd, PutsTheRayOnTheSurface) {
    for (const k_Type_SegKind kind : {k_Type_SegKind::O, k_Type_SegKind::G}) {
        k_Param_RayTrace r = arriving(tilted(20.0), kind);
        const Eigen::Vector3cd e = r.state.E;
        s.end_grin_path(r, point, normal);
        EXPECT_EQ(r.status, S::success);
        EXPECT_EQ(r.state.type, k_Type_SegKind::I);
        EXPECT_EQ(r.state.pos, point);
        EXPECT_NEAR(r.state.phase, 1.0 + 2.0 * 1.5, 1e-15);
        EXPECT_NEAR(std::abs(r.state.ncost - 1.5 * std::cos(20.0 * kDeg)), 0.0, 1e-15);
        // A ray that starts here gets an amplitude for its medium; one that comes
        // along a path keeps its own.
        const double scale = kind == k_Type_SegKind::O ? 1.0 / std::sqrt(1.5) : 1.0;
        EXPECT_LT((r.state.E - e * scale).norm(), 1e-15);
    }
}

TEST_F(GrinPathEnd, BacksOffTheCoatingOfTheFarSide) {
    const double T = 2e-3, c = std::cos(30.0 * kDeg);
    s.film.set(0, film_fixture::make_stack({{1.38, T * 1e6}}));
    k_Param_RayTrace r = arriving(tilted(30.0));
    s.end_grin_path(r, point, normal);
    EXPECT_EQ(r.status, S::success);
    EXPECT_LT((r.state.pos - (point - tilted(30.0) * (T / c))).norm(), 1e-16);
    EXPECT_NEAR(r.state.phase, 1.0 + 1.5 * (2.0 - T / c), 1e-15);

    // The film on the ray's own side: nothing to back off.
    s.film_on_gls1.set(0, true);
    r = arriving(tilted(30.0));
    s.end_grin_path(r, point, normal);
    EXPECT_EQ(r.state.pos, point);
}

TEST_F(GrinPathEnd, Statuses) {
    // Nearly tangent, from the side without film, film or not: the ray is still
    // put on the surface.
    k_Param_RayTrace r = arriving(tilted(89.95));
    s.end_grin_path(r, point, normal);
    EXPECT_EQ(r.status, S::too_steep_aoi);
    EXPECT_EQ(r.state.type, k_Type_SegKind::I);
    EXPECT_NEAR(r.state.phase, 1.0 + 2.0 * 1.5, 1e-14);

    // A medium that does not belong on the side it arrives from.
    r = arriving(tilted(20.0));
    r.state.medium = k_Medium_Name("B");
    const k_Param_RayTrace before = r;
    s.end_grin_path(r, point, normal);
    EXPECT_EQ(r.status, S::undefined_boundary);
    EXPECT_EQ(r.state.pos, before.state.pos);
    EXPECT_EQ(r.state.type, before.state.type);
    EXPECT_EQ(r.state.phase, before.state.phase);

    // Arithmetic trouble: a normal, direction or point that is not finite.
    const struct {
        V dir, point, normal;
    } faults[] = {{tilted(20.0), point, V(0, kNaN, -1)},
                  {V(0, std::numeric_limits<double>::infinity(), 1), point, normal},
                  {tilted(20.0), V(kNaN, 0, 0), normal}};
    for (const auto& f : faults) {
        k_Param_RayTrace q = arriving(tilted(20.0));
        q.state.dir = f.dir;
        s.end_grin_path(q, f.point, f.normal);
        EXPECT_EQ(q.status, S::arithmetic_fault);
    }

    // The index of the medium the ray arrives in: exactly 0, or of negative real
    // part (no amplitude stands for its power).
    const struct {
        cd n;
        S status;
    } media[] = {{0.0, S::null_index}, {cd(-1.5, 0.0), S::arithmetic_fault}};
    for (const auto& m : media) {
        set_media(s, m.n, 1.0, "GLASS", "B");
        r = arriving(tilted(20.0), k_Type_SegKind::O);
        s.end_grin_path(r, point, normal);
        EXPECT_EQ(r.status, m.status);
        EXPECT_TRUE(k_SurfRay_Intrf::is_finite_state(r.state));
    }
}
