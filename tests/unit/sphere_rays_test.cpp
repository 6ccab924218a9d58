// Rays through the shapes in global coordinates: refraction at a tilted sphere
// against the vector form of Snell's law with the sphere's own normal, a tilted
// plane mirror, the linear and Zernike diffractive terms, the conversions and
// intersections, the backward transmission, the end of a gradient-index path,
// the queries, and no allocation per ray.
#include <gtest/gtest.h>

// The counting operator new and delete of the header pair malloc with free; g++
// cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cmath>
#include <numbers>

#include <Eigen/Geometry>

#include "allocation_counter.hpp"
#include "materials/glasses_in_use.hpp"
#include "model_medium.hpp"
#include "shape_fixture.hpp"

using namespace shape_test;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// The frame turned by a degrees about x, its origin at t: rows are its axes.
Eigen::Matrix3d turned(double a) { return Eigen::AngleAxisd(a * kDeg, V::UnitX()).toRotationMatrix().transpose(); }

// Vector Snell's law with the normal N facing the ray: c = -d.N, eta = n1/n2.
V snell(const V& d, const V& N, double eta) {
    const double c = -d.dot(N);
    return eta * d + (eta * c - std::sqrt(1 - eta * eta * (1 - c * c))) * N;
}

}  // namespace

class ShapeRays : public ShapeLists {
public:
    // GLS1 of index n1 and GLS2 of index n2 on the shape at pos, named M1 and M2
    // unless named otherwise.
    void media(std::uint64_t pos, std::complex<double> n1, std::complex<double> n2, const char* name1 = "M1",
               const char* name2 = "M2") {
        const auto s = std::dynamic_pointer_cast<k_Sphere>(surfaces.get_denizen(pos));
        s->gls1_material.set(0, Model_Medium::make(name1, n1));
        s->gls2_material.set(0, Model_Medium::make(name2, n2));
    }
    static k_Param_RayTrace in(const char* medium, const V& p, const V& d) {
        k_Param_RayTrace r = ray_at(p, d);
        r.state.medium = k_Medium_Name(medium);
        return r;
    }
};

// A sphere R = 10 turned 20 degrees about x and moved to (1, -2, 10): rays from
// its front meet it and leave by Snell's law about the sphere's own normal,
// (P - C) / R with C the centre in global coordinates.
TEST_F(ShapeRays, RefractionAtATiltedSphereFollowsSnell) {
    const auto s = sphere(0.1);
    s->aut_ape.set(0, 9.0);
    media(0, 1.0, 1.5);
    const V t(1, -2, 10);
    const Eigen::Matrix3d R = turned(20);
    s->set_frame(t, R, 0);
    const V C = t + R.transpose() * V(0, 0, 10);
    for (const V& start : {V(1, -2, 0), V(1, 2, 0), V(-3, 1, -4), V(4, -6, 2)}) {
        const V d = (t + R.transpose() * V(0.5, 1, 3) - start).normalized();
        const k_Param_RayTrace ray = in("M1", start, d);
        V P;
        ASSERT_EQ(s->intersect(ray, P), S::success) << start.transpose();
        EXPECT_NEAR((P - C).norm(), 10.0, 1e-13);
        EXPECT_NEAR((P - start).normalized().dot(d), 1.0, 1e-15);
        const V N = (P - C) / 10.0;
        k_Param_RayTrace at = ray;
        at.state.pos = P;
        const k_Param_RayTrace out = s->transmit_global(at);
        EXPECT_EQ(out.status, S::success);
        EXPECT_EQ(out.state.type, k_Type_SegKind::T);
        EXPECT_EQ(out.state.medium.str(), "M2");
        EXPECT_LT((out.state.dir - snell(d, N, 1 / 1.5)).norm(), 1e-15) << start.transpose();
        EXPECT_LT((out.state.pos - P).norm(), 1e-14);
    }
}

// A plane mirror turned 30 degrees: d - 2 (d.N) N, the parity inverted, the
// medium kept.
TEST_F(ShapeRays, PlaneMirrorReflects) {
    const auto s = add_shape();
    s->aut_ape.set(0, 50.0);
    media(0, 1.0, 1.0);
    set(0, P::RFR, std::string("REFLECT"));
    const Eigen::Matrix3d R = turned(30);
    s->set_frame(V(0, 0, 5), R, 0);
    const V N = R.transpose() * V(0, 0, -1);
    for (const V& d : {V(0, 0, 1), V(0.3, -0.2, 1).normalized(), V(-0.5, 0.4, 0.7).normalized()}) {
        const k_Param_RayTrace ray = in("M1", V(0, 1, 0), d);
        V P;
        ASSERT_EQ(s->intersect(ray, P), S::success);
        k_Param_RayTrace at = ray;
        at.state.pos = P;
        const k_Param_RayTrace out = s->reflect_global(at);
        EXPECT_EQ(out.status, S::success);
        EXPECT_EQ(out.state.type, k_Type_SegKind::R);
        EXPECT_FALSE(out.state.forward_sense);
        EXPECT_EQ(out.state.medium.str(), "M1");
        EXPECT_LT((out.state.dir - (d - 2 * d.dot(N) * N)).norm(), 1e-15);
    }
}

TEST_F(ShapeRays, LinearDiffractiveTerm) {
    const auto s = sphere(0.1);
    set(0, P::DOE, std::string("LINEAR"));  // direction (0, 1, 0)
    set(0, P::DE1, 0.01);                   // 100 lines per millimetre
    const V P(0, 6, 2), n(0, 0.6, -0.8);
    // DE0 = 0: no term although the type is LINEAR.
    k_DOE_Term t = s->doe_term(P, n, 0);
    EXPECT_EQ(t.frequency, 0.0);
    EXPECT_EQ(t.order, 0.0);
    set(0, P::DE0, 2.0);
    // The lines projected on the tilted surface: the tangent (0, 0.8, 0.6), 80
    // lines per millimetre along it; phase (g.P) f m.
    t = s->doe_term(P, n, 0);
    EXPECT_LT((t.grating_direction - V(0, 0.8, 0.6)).norm(), 1e-15);
    EXPECT_NEAR(t.frequency, 80.0, 1e-12);
    EXPECT_NEAR(t.phase, 6 * 100 * 2.0, 1e-10);
    EXPECT_EQ(t.normal, n);
    // A grating vector along the normal: the tangent is left as it is, no term.
    set(0, P::DE2, 0.0);
    set(0, P::DE3, 0.6);
    set(0, P::DE4, -0.8);
    t = s->doe_term(P, n, 0);
    EXPECT_LT(t.grating_direction.norm(), 1e-15);
    EXPECT_EQ(t.frequency, 0.0);
    EXPECT_EQ(t.phase, 0.0);

    // End to end: a plane grating of 100 lines/mm, order 1, normal incidence
    // from a model index 1 into 1.5 at 0.5 um in air: the absolute indices meet
    // the vacuum wavelength, sin theta = 0.5e-3 n_air 100 / 1.5.
    const auto g = add_shape();
    g->aut_ape.set(0, 10.0);
    media(1, 1.0, 1.5);
    set(1, P::DOE, std::string("LINEAR"));
    set(1, P::DE0, 1.0);
    set(1, P::DE1, 0.01);
    const k_Param_RayTrace out = g->transmit_global(in("M1", V(0, 1, 0), V(0, 0, 1)));
    EXPECT_EQ(out.status, S::success);
    EXPECT_NEAR(out.state.dir.y(), 0.05 * air_index(0, 0) / 1.5, 1e-15);
    EXPECT_NEAR(out.state.dir.norm(), 1.0, 1e-15);
}

// Only DP4 = a: W = a sqrt(3) (2 (u^2 + v^2) - 1) with u = (x - DE2) / rho,
// v = (y - DE3) / rho, gradient a sqrt(3) 4 (u, v) / rho.
TEST_F(ShapeRays, ZernikeDiffractiveTerm) {
    const auto s = add_shape();
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DE0, 2.0);
    const V n(0, 0, -1), P(1.5, 2, 0);
    k_DOE_Term t = s->doe_term(P, n, 0);  // every coefficient 0
    EXPECT_EQ(t.phase, 0.0);
    EXPECT_EQ(t.frequency, 0.0);

    const double a = 0.25, r3 = std::sqrt(3.0);
    set(0, P::DP4, a);
    set(0, P::DE2, 0.5);
    struct Case {
        double de1, aut_ape, rho;
    };
    // The normalisation radius: |DE1|, else the semi-aperture, else 1.
    for (const Case& k : {Case{-2.0, 7.0, 2.0}, Case{0.0, 4.0, 4.0}, Case{0.0, 0.0, 1.0}}) {
        set(0, P::DE1, k.de1);
        s->aut_ape.set(0, k.aut_ape);
        const double u = (P.x() - 0.5) / k.rho, v = P.y() / k.rho;
        const V G = a * r3 * 4 * V(u, v, 0) / k.rho;
        t = s->doe_term(P, n, 0);
        EXPECT_NEAR(t.phase, 2.0 * a * r3 * (2 * (u * u + v * v) - 1), 1e-14) << k.rho;
        EXPECT_NEAR(t.frequency, G.norm(), 1e-14) << k.rho;
        EXPECT_LT((t.grating_direction - G.normalized()).norm(), 1e-15) << k.rho;
    }
    // A coefficient that is not a number stops the ray, not the program.
    set(0, P::DP7, nan_);
    media(0, 1.0, 1.5);
    const k_Param_RayTrace out = s->transmit_global(in("M1", P, V(0, 0, 1)));
    EXPECT_EQ(out.status, S::arithmetic_fault);
}

TEST_F(ShapeRays, ConversionsAndIntersections) {
    const auto s = add_shape();
    bound(*s, 2.0);
    const V t(0, 1, 5);
    const Eigen::Matrix3d R = turned(-40);
    s->set_frame(t, R, 0);
    k_Param_RayTrace ray = ray_at(V(1, 2, -3), V(0.2, 0.1, 1));
    ray.state.E = Eigen::Vector3cd(1, std::complex<double>(0, 2), 0);
    const k_Param_RayTrace local = s->ray_to_local(ray);
    EXPECT_LT((local.state.pos - R * (ray.state.pos - t)).norm(), 1e-15);
    EXPECT_LT((local.state.dir - R * ray.state.dir).norm(), 1e-15);
    EXPECT_LT((local.state.E - R.cast<std::complex<double>>() * ray.state.E).norm(), 1e-15);
    const k_Param_RayTrace back = s->ray_to_global(local);
    EXPECT_LT((back.state.pos - ray.state.pos).norm(), 1e-14);
    EXPECT_LT((back.state.E - ray.state.E).norm(), 1e-15);
    k_Param_RayTrace still = ray;
    still.state.dir = V::Zero();
    EXPECT_EQ(s->ray_to_local(still).state.dir, V::Zero());

    // A hit inside, a hit outside the aperture (written), a miss, and rays
    // that are not finite (the point untouched).
    V P(7, 7, 7);
    EXPECT_EQ(s->intersect(ray_at(t - 3 * R.row(2).transpose(), R.row(2).transpose()), P), S::success);
    EXPECT_LT((P - t).norm(), 1e-14);
    const V off = t + 3 * R.row(0).transpose();
    EXPECT_EQ(s->intersect(ray_at(off - R.row(2).transpose(), R.row(2).transpose()), P), S::out_of_ape);
    EXPECT_LT((P - off).norm(), 1e-14);
    P = V(7, 7, 7);
    EXPECT_EQ(s->intersect(ray_at(t + R.row(2).transpose(), R.row(0).transpose()), P), S::skips_surface);
    for (const V& bad : {V(nan_, 0, 1), V(0, INFINITY, 1)}) {
        k_Param_RayTrace r = ray_at(V(0, 0, 0), V(0, 0, 1));
        r.state.dir = bad;
        EXPECT_EQ(s->intersect(r, P), S::arithmetic_fault);
        r.state.dir = V(0, 0, 1);
        r.state.pos = bad;
        EXPECT_EQ(s->intersect_local(r, P), S::arithmetic_fault);
        EXPECT_EQ(r.state.dir, V(0, 0, 1));  // not made global
    }
    EXPECT_EQ(P, V(7, 7, 7));

    // intersect_local: a miss leaves the ray local, a hit makes it global.
    k_Param_RayTrace r = ray_at(V(0, 0, 1), V(1, 0, 0));
    EXPECT_EQ(s->intersect_local(r, P), S::skips_surface);
    EXPECT_EQ(r.state.pos, V(0, 0, 1));
    r = ray_at(V(0.5, 0, -1), V(0, 0, 1));
    EXPECT_EQ(s->intersect_local(r, P), S::success);
    EXPECT_LT((P - (t + R.transpose() * V(0.5, 0, 0))).norm(), 1e-15);
    EXPECT_LT((r.state.pos - (t + R.transpose() * V(0.5, 0, -1))).norm(), 1e-15);
    EXPECT_LT((r.state.dir - R.row(2).transpose()).norm(), 1e-15);

    // The box of the plane of semi-aperture 2: a ray along the local axis meets
    // it, one beside it does not.
    EXPECT_TRUE(s->box_test(ray_at(t - R.row(2).transpose(), R.row(2).transpose())));
    EXPECT_FALSE(s->box_test(ray_at(t + 3 * R.row(1).transpose(), R.row(2).transpose())));
}

TEST_F(ShapeRays, ThicknessPointAndMediumQueries) {
    const auto s = add_shape();
    s->set_position(V(1, 2, 3), 0);
    EXPECT_EQ(s->get_thi_point(0), V(1, 2, 3));
    set(0, P::THI, 5.0);
    EXPECT_EQ(s->get_thi_point(0), V(1, 2, 8));
    // The frame's own axes: z along global y.
    Eigen::Matrix3d R;
    R << 1, 0, 0, 0, 0, -1, 0, 1, 0;
    s->set_frame(V(1, 2, 3), R, 0);
    EXPECT_LT((s->get_thi_point(0) - V(1, 7, 3)).norm(), 1e-15);

    media(0, 1.0, {1.5, 0.01});
    EXPECT_EQ(s->get_medium_index(false, 0, 0), std::complex<double>(1.5, 0.01));
    EXPECT_EQ(s->get_medium_index(true, 0, 0), std::complex<double>(1.0, 0.0));
    EXPECT_EQ(s->get_medium_omega(false, 0), 0.0);
}

// Backwards through a plane between n = 1 (GLS1) and 1.5: a ray in the glass
// travelling +z at 30 degrees comes out travelling +z at asin(0.75).
TEST_F(ShapeRays, BackwardTransmission) {
    const auto s = add_shape();
    s->aut_ape.set(0, 10.0);
    media(0, 1.0, 1.5);
    const V d(0, 0.5, std::sqrt(0.75));
    k_Param_RayTrace r = in("M2", V(0, -1, -2), d);
    s->transmit_reversed(r);
    EXPECT_EQ(r.status, S::success);
    EXPECT_EQ(r.state.medium.str(), "M1");
    EXPECT_LT((r.state.dir - V(0, 0.75, std::sqrt(1 - 0.5625))).norm(), 1e-15);
    EXPECT_LT((r.state.pos - V(0, -1 + 2 / std::sqrt(3.0), 0)).norm(), 1e-15);
    // A miss: only the status changes.
    k_Param_RayTrace miss = in("M2", V(0, 0, 1), V(0, 1, 0));
    const V before = miss.state.dir;
    s->transmit_reversed(miss);
    EXPECT_EQ(miss.status, S::skips_surface);
    EXPECT_EQ(miss.state.dir, before);
    EXPECT_EQ(miss.state.type, k_Type_SegKind::O);
}

TEST_F(ShapeRays, EndOfAGradientIndexPath) {
    const auto s = sphere(0.5);  // R = 2
    media(0, 1.0, 1.5);
    s->set_position(V(0, 0, 10), 0);
    // Where the sphere has no normal the ray keeps its place and carries 22.
    k_Param_RayTrace r = in("M1", V(0, 2.5, 8), V(0, 0, 1));
    s->end_grin_path(r, V(0, 2.5, 10));
    EXPECT_EQ(r.status, S::arithmetic_fault);
    EXPECT_EQ(r.state.pos, V(0, 2.5, 8));
    EXPECT_EQ(r.state.dir, V(0, 0, 1));
    // On the sphere: put there, segment I, naming this surface, global again.
    const double z = 2 - std::sqrt(3.0);  // the sphere at y = 1
    r = in("M1", V(0, 1, 8), V(0, 0, 1));
    r.state.type = k_Type_SegKind::G;
    s->end_grin_path(r, V(0, 1, 10 + z));
    EXPECT_EQ(r.status, S::success);
    EXPECT_EQ(r.state.type, k_Type_SegKind::I);
    EXPECT_EQ(r.state.sur, s->surf_id);
    EXPECT_LT((r.state.pos - V(0, 1, 10 + z)).norm(), 1e-15);
    EXPECT_NEAR(r.state.phase, 2 + z, 1e-15);
}

// A frame without rotation gives what the product with the identity gives: the
// same numbers (a zero may change its sign), for finite records and for
// records with an infinity or a NaN in them, whose parts the product mixes.
TEST_F(ShapeRays, FrameWithoutRotationActsAsTheIdentityProduct) {
    using C = std::complex<double>;
    using V3c = Eigen::Vector3cd;
    const auto s = add_shape();
    const V t(0.25, -1e-300, 7.0);
    s->set_frame(t, Eigen::Matrix3d::Identity(), 0);
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const auto same_v = [&](const auto& a, const auto& b) {
        for (int k = 0; k < 3; ++k)
            if (!same(std::real(a[k]), std::real(b[k])) || !same(std::imag(a[k]), std::imag(b[k]))) return false;
        return true;
    };
    const double inf = INFINITY;
    const struct {
        V pos, dir;
        V3c E;
    } cases[] = {
        {V(1, 2, -3), V(0.2, 0.1, 1).normalized(), V3c(1, C(0, 2), 0)},
        {V(-0.0, 0.0, 1e300), V(0, 0, -1), V3c(C(-0.0, 0.0), 0, 0)},
        {V(0.3, -0.7, 1.1), V(3, 4, 12), V3c(1, 0, 0)},  // not of unit length
        {V(inf, 0, 0), V(0, 0, 1), V3c(1, 0, 0)},
        {V(0, 0, 0), V(0, nan_, 1), V3c(1, 0, 0)},
        {V(0, 0, 0), V(0, 0, 1), V3c(C(inf, 0), 0, 0)},
        {V(0, -1.7e308, 0), V(0, 0, 1), V3c(1, 0, 0)},
    };
    for (const auto& c : cases) {
        k_Param_RayTrace ray = ray_at(V::Zero(), V::UnitZ());
        ray.state.pos = c.pos;
        ray.state.dir = c.dir;
        ray.state.E = c.E;
        // The field's real and imaginary parts each turned.
        V3c turned_E;
        turned_E.real() = I * c.E.real();
        turned_E.imag() = I * c.E.imag();
        const auto unit = [](V d) { return d.squaredNorm() > 0.0 ? V(d / std::sqrt(d.squaredNorm())) : d; };
        const k_Param_RayTrace local = s->ray_to_local(ray);
        EXPECT_TRUE(same_v(local.state.pos, V(I * (c.pos - t)))) << c.pos.transpose();
        EXPECT_TRUE(same_v(local.state.dir, unit(I * c.dir))) << c.dir.transpose();
        EXPECT_TRUE(same_v(local.state.E, turned_E)) << c.E.transpose();
        const k_Param_RayTrace global = s->ray_to_global(ray);
        EXPECT_TRUE(same_v(global.state.pos, V(t + I.transpose() * c.pos))) << c.pos.transpose();
        EXPECT_TRUE(same_v(global.state.dir, unit(I.transpose() * c.dir))) << c.dir.transpose();
        EXPECT_TRUE(same_v(global.state.E, turned_E)) << c.E.transpose();
        EXPECT_TRUE(same_v(s->point_to_local(c.pos, 0), V(I * (c.pos - t))));
        EXPECT_TRUE(same_v(s->point_to_global(c.pos, 0), V(t + I.transpose() * c.pos)));
        EXPECT_TRUE(same_v(s->dir_to_local(c.dir, 0), V(I * c.dir)));
        EXPECT_TRUE(same_v(s->dir_to_global(c.dir, 0), V(I.transpose() * c.dir)));
    }
}

// One ray meeting a surface and passing it, as a tracing worker does it: no
// heap allocation, with a grating and a coating on the surface too.
TEST_F(ShapeRays, NoAllocationPerRay) {
    const auto s = sphere(0.05);
    s->aut_ape.set(0, 10.0);
    media(0, 1.0, 1.5);
    set(0, P::FLM, std::string("AR"));
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DE0, 1.0);
    set(0, P::DP2, 5.0);
    s->set_position(V(0, 0, 10), 0);
    const auto c = conic(0.05, -1.5);
    media(1, 1.5, 1.0, "M2", "M3");
    c->set_position(V(0, 0, 20), 0);
    c->aut_ape.set(0, 10.0);
    k_Param_RayTrace ray = in("M1", V(0, 3, 0), V(0, 0.1, 1));
    const Allocation_Count count;
    V P;
    ASSERT_EQ(s->intersect(ray, P), S::success);
    ray.state.pos = P;
    ray = s->transmit_global(ray);
    ASSERT_EQ(ray.status, S::success);
    ASSERT_EQ(c->intersect(ray, P), S::success);
    ray.state.pos = P;
    const k_Param_RayTrace reflected = c->reflect_global(ray);
    ray = c->transmit_global(ray);
    EXPECT_EQ(count.made(), 0u);
    EXPECT_EQ(ray.status, S::success);
    EXPECT_EQ(reflected.status, S::success);
}
