// The conic: sag, slope and normal against closed forms for each kind of conic,
// the rim of an ellipsoid, the branches of the hyperboloid, the intersection
// (the sphere's when CONY is 0, the linear case of the paraboloid), the sag
// range, zoom, memento and its listing line.
#include <gtest/gtest.h>

#include <cmath>

#include "base/console.hpp"
#include "shape_fixture.hpp"

using namespace shape_test;

class ConicShape : public ShapeLists {};

TEST_F(ConicShape, ParameterTableAndType) {
    const auto s = add_shape<k_Conic>();
    EXPECT_EQ(s->surf_type, 1);
    EXPECT_EQ(s->kind_name(), "CONIC");
    EXPECT_EQ(s->get_N(), 83u);
    EXPECT_EQ(s->prm_index(P::CONY), 82u);
    EXPECT_EQ(s->prm_index(P::IGNR), 83u);
    EXPECT_EQ(s->prm_index(P::REPOS), 103u);
    set(0, P::CONY, -1.5);
    EXPECT_EQ(number(0, P::CONY), -1.5);
    const std::vector<P> active = s->get_active_params();
    const auto cuy = std::find(active.begin(), active.end(), P::CUY);
    ASSERT_NE(cuy, active.end());
    EXPECT_EQ(*(cuy + 1), P::CONY);
    EXPECT_EQ(std::count(active.begin(), active.end(), P::CONY), 1);
}

// The sag written the other way, z = (1 - sqrt(D)) / (c (1 + k)) with
// D = 1 - (1 + k) c^2 r^2 (or c r^2 / 2 for the paraboloid), its slope
// c r / sqrt(D) and normal (c x, c y, -sqrt(D)) normalised, differentiated
// once more by central differences for the second derivative.
TEST_F(ConicShape, SagSlopeAndNormalAgainstTheClosedForms) {
    // The stated figures first.
    struct Figure {
        double c, k, rho, sag;
    };
    const Figure figures[] = {{0.1, -1, 10, 5.0},
                              {0.1, -2, 10, 10 * (std::sqrt(2.0) - 1)},
                              // c rho^2 / (1 + sqrt(1 - (1 + k) c^2 rho^2)) = 2.5 / (1 + sqrt(0.625))
                              {0.1, 0.5, 5, 1.3962038997193678}};
    for (const Figure& f : figures) {
        const auto s = conic(f.c, f.k);
        double sag = 0;
        ASSERT_EQ(s->sag_at(V2(0, f.rho), sag, 0), S::success);
        EXPECT_NEAR(sag, f.sag, 2e-15) << f.k;
    }
    const auto parabola = conic(0.1, -1);
    V2 d;
    ASSERT_EQ(parabola->sag_derivatives(10, d, 0), S::success);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 0.1);
    V n;
    ASSERT_EQ(parabola->normal_at(V(0, 10, 5), n, 0), S::success);
    EXPECT_LT((n - V(0, 1, -1) / std::sqrt(2.0)).norm(), 1e-15);

    struct Case {
        double c, k, x, y;
    };
    const Case cases[] = {{0.1, -1, 3, -4},  {0.1, -2, 7, 2},   {-0.05, -4, 10, -6},
                          {0.1, 0.5, 4, 3},  {0.2, -0.6, 1, 2}, {-0.3, 2, 0.5, -1}};
    for (const Case& k : cases) {
        const auto s = conic(k.c, k.k);
        const double c = k.c, e = 1 + k.k;
        auto closed = [&](double r) { return e == 0 ? c * r * r / 2 : (1 - std::sqrt(1 - e * c * c * r * r)) / (c * e); };
        const double r = std::hypot(k.x, k.y), D = 1 - e * c * c * r * r;
        k_Sag_Data data;
        ASSERT_EQ(s->sag_and_normal(V2(k.x, k.y), data, 0), S::success) << k.k;
        EXPECT_NEAR(data.sag, closed(r), 1e-14) << k.k;
        EXPECT_NEAR(data.dz_dx, c * k.x / std::sqrt(D), 1e-14) << k.k;
        EXPECT_NEAR(data.dz_dy, c * k.y / std::sqrt(D), 1e-14) << k.k;
        EXPECT_LT((data.normal - V(c * k.x, c * k.y, -std::sqrt(D)).normalized()).norm(), 1e-15) << k.k;
        const double h = 1e-4;
        const double second = (closed(r + h) - 2 * closed(r) + closed(r - h)) / (h * h);
        ASSERT_EQ(s->sag_derivatives(r, d, 0), S::success);
        EXPECT_NEAR(d[1], second, 1e-6 * (1 + std::abs(second))) << k.k;
        // The Cartesian curvature along the radius is the radial one.
        const double ux = k.x / r, uy = k.y / r;
        EXPECT_NEAR(data.d2z_dx2 * ux * ux + 2 * data.d2z_dxdy * ux * uy + data.d2z_dy2 * uy * uy, d[1], 1e-13);
    }
}

// An ellipsoid c = 0.1, k = 0.5 ends at rho = 1 / (c sqrt(1.5)).
TEST_F(ConicShape, BeyondTheRimOfAnEllipsoid) {
    const auto s = conic(0.1, 0.5);
    const double rim = 1 / (0.1 * std::sqrt(1.5));
    double sag = 7;
    V n(7, 7, 7);
    V2 d(7, 7);
    ASSERT_EQ(s->sag_at(V2(rim * (1 - 1e-15), 0), sag, 0), S::success);
    // k = 3, c = 0.5: the rim at rho = 1 exactly, where the sag is still defined.
    const auto round = conic(0.5, 3);
    ASSERT_EQ(round->sag_at(V2(0, 1), sag, 0), S::success);
    EXPECT_EQ(sag, 0.5);
    EXPECT_EQ(round->sag_derivatives(1, d, 0), S::arithmetic_fault);
    const double near_rim = std::sqrt((1 - 5e-14) / (1.5 * 0.01));  // D = 5e-14
    EXPECT_EQ(s->sag_derivatives(near_rim, d, 0), S::arithmetic_fault);
    ASSERT_EQ(s->sag_derivatives(std::sqrt((1 - 1e-12) / (1.5 * 0.01)), d, 0), S::success);
    d = V2(7, 7);
    sag = 7;
    EXPECT_EQ(s->sag_at(V2(0, 9), sag, 0), S::arithmetic_fault);
    EXPECT_EQ(s->normal_at(V(0, 9, 0), n, 0), S::arithmetic_fault);
    EXPECT_EQ(s->sag_derivatives(9, d, 0), S::arithmetic_fault);
    EXPECT_EQ(s->normal_at(V(nan_, 0, 0), n, 0), S::arithmetic_fault);
    EXPECT_EQ(sag, 7.0);
    EXPECT_EQ(n, V(7, 7, 7));
    EXPECT_EQ(d, V2(7, 7));
    // The half of the ellipsoid that holds the vertex: |z| < R / (1 + k).
    EXPECT_TRUE(s->in_sag_domain(V(0, 0, 6.66), 0));
    EXPECT_FALSE(s->in_sag_domain(V(0, 0, 6.67), 0));
}

TEST_F(ConicShape, BranchesOfTheHyperboloid) {
    const auto s = conic(0.1, -2);  // the far sheet's vertex at z = -2 / c = -20
    EXPECT_TRUE(s->in_sag_domain(V(0, 0, -1e-11), 0));
    EXPECT_FALSE(s->in_sag_domain(V(0, 0, -2e-11), 0));
    EXPECT_TRUE(s->in_sag_domain(V(0, 0, 1e6), 0));
    const auto concave = conic(-0.1, -2);
    EXPECT_TRUE(concave->in_sag_domain(V(0, 0, 1e-11), 0));
    EXPECT_FALSE(concave->in_sag_domain(V(0, 0, 2e-11), 0));
    const auto parabola = conic(0.1, -1);
    EXPECT_TRUE(parabola->in_sag_domain(V(0, 0, -1e9), 0));

    // From z = -50 along the axis the ray meets the far sheet first (t = 30),
    // which is refused, then the vertex.
    s->aut_ape.set(0, 10.0);
    V hit(7, 7, 7);
    ASSERT_EQ(s->intersect_shape(ray_at(V(0, 0, -50), V(0, 0, 1)), hit), S::success);
    EXPECT_LT(hit.norm(), 1e-13);
    // Off axis at y = 4: z = (sqrt(1 + 0.16) - 1) / 0.1 on the near sheet.
    ASSERT_EQ(s->intersect_shape(ray_at(V(0, 4, -50), V(0, 0, 1)), hit), S::success);
    EXPECT_NEAR(hit.z(), (std::sqrt(1.16) - 1) / 0.1, 1e-13);
}

TEST_F(ConicShape, Intersections) {
    // CONY 0 and a plane are the sphere's cases, bit for bit.
    const auto sphere_like = conic(0.1, 0.0);
    const auto sphere_ref = sphere(0.1);
    const auto plane_like = conic(1e-14, -3.0);
    for (const auto& s : {sphere_like, plane_like}) s->aut_ape.set(0, 8.0);
    sphere_ref->aut_ape.set(0, 8.0);
    const V tilt = V(0.05, -0.2, 1).normalized();
    for (const V& p : {V(0, 0, -5), V(1, 3, -7), V(-2, 7, -1)}) {
        V a(7, 7, 7), b(7, 7, 7);
        const S sa = sphere_like->intersect_shape(ray_at(p, tilt), a);
        EXPECT_EQ(sa, sphere_ref->intersect_shape(ray_at(p, tilt), b));
        EXPECT_EQ(a, b);
        ASSERT_EQ(plane_like->intersect_shape(ray_at(p, tilt), a), S::success);
        EXPECT_NEAR(a.z(), 0.0, 1e-15);
    }

    // A paraboloid and a ray along its axis: alpha = 0, the linear root twice.
    const auto parabola = conic(0.1, -1);
    parabola->aut_ape.set(0, 20.0);
    V hit;
    ASSERT_EQ(parabola->intersect_shape(ray_at(V(0, 4, -10), V(0, 0, 1)), hit), S::success);
    EXPECT_LT((hit - V(0, 4, 0.8)).norm(), 1e-14);
    // Far out on the paraboloid the slope is steep; a tilted ray to a point on it.
    const V on(0, 15, 0.05 * 225), d = V(0, -0.3, 1).normalized();
    ASSERT_EQ(parabola->intersect_shape(ray_at(on - 40 * d, d), hit), S::success);
    EXPECT_LT((hit - on).norm(), 1e-12);

    // An oblate ellipsoid that a ray passes by, and one it grazes.
    const auto oblate = conic(0.1, 0.5);
    oblate->aut_ape.set(0, 10.0);
    hit = V(7, 7, 7);
    EXPECT_EQ(oblate->intersect_shape(ray_at(V(0, 9, -5), V(0, 0, 1)), hit), S::skips_surface);
    EXPECT_EQ(hit, V(7, 7, 7));
    // c = 0.5, k = 3 is y^2 + (2z - 1)^2 = 1 in y-z: a ray along z at y = 1
    // touches it at z = 0.5, one root twice; at y = 1.01 it misses.
    V2 t;
    ASSERT_EQ(k_Sphere::conic_roots(0.5, 3, V(0, 1, -20), V(0, 0, 1), t), S::success);
    EXPECT_EQ(t, V2(20.5, 20.5));
    EXPECT_EQ(k_Sphere::conic_roots(0.5, 3, V(0, 1.01, -20), V(0, 0, 1), t), S::skips_surface);
}

TEST_F(ConicShape, SagRangeBeyondTheDomain) {
    const auto s = conic(0.1, 0.5);
    bound(*s, 5.0);
    V2 range;
    EXPECT_TRUE(s->sag_range(range, 0));
    // The sag at the rim r = 5: 2.5 / (1 + sqrt(1 - 1.5 * 0.01 * 25)).
    EXPECT_NEAR(range[1], 1.3962038997193678, 1e-15);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), 1.3962038997193678 + 1e-13, 1e-15);
    bound(*s, 9.0);  // past the rim
    EXPECT_FALSE(s->sag_range(range, 0));
    EXPECT_EQ(range, V2(0, 10 / 1.5));
    const auto hyper = conic(-0.1, -3);  // R / (1 + k) = 5
    bound(*hyper, 1e9);          // the sag is defined everywhere
    EXPECT_TRUE(hyper->sag_range(range, 0));
    const auto bare = conic(-0.1, -3);
    EXPECT_FALSE(bare->sag_range(range, 0));
    EXPECT_EQ(range, V2(0, 5));
    const auto parabola = conic(0.1, -1);
    EXPECT_FALSE(parabola->sag_range(range, 0));
    EXPECT_EQ(range, V2(0, 10));
    // A change of CONY alone rebuilds the box.
    bound(*s, 5.0);
    set(0, P::CONY, -1.0);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), 1.25 + 1e-13, 1e-15);
}

TEST_F(ConicShape, ZoomMementoAndListing) {
    const Zooms zooms(1);
    const auto s = conic(0.1, 0.5);
    bound(*s, 5.0);
    s->zoom_param(P::CONY);
    EXPECT_FALSE(s->box_min.not_zoomed());
    EXPECT_TRUE(s->vertex_radius.not_zoomed());
    EXPECT_FALSE(s->is_shape_unzoomed());
    set(0, P::CONY, -1.0, 1);
    // The rim sag of k = 0.5 (2.5 / (1 + sqrt(0.625))) and of the paraboloid
    // (c r^2 / 2 = 1.25), each with the box's margin.
    EXPECT_NEAR(s->box_max.ref_at(0).z(), 1.3962038997193678 + 1e-13, 1e-15);
    EXPECT_NEAR(s->box_max.ref_at(1).z(), 1.25 + 1e-13, 1e-15);

    const std::uint64_t precision = g_console.numeric_precision;
    EXPECT_EQ(s->shape_listing(), "\nCONY: 0.5z  ");
    g_display_zoom = 1;
    EXPECT_EQ(s->shape_listing(), "\nCONY: -1z  ");
    g_display_zoom = 0;

    const k_Denizen_Memento m = s->get_memento();
    s->dezoom_param(P::CONY, 1);
    EXPECT_TRUE(s->box_min.not_zoomed());
    EXPECT_EQ(s->shape_listing(), "\nCONY: -1   ");
    std::shared_ptr<k_Denizens_Interface> target = s;
    EXPECT_EQ(m(target, false), target);
    m(target, true);
    EXPECT_EQ(number(0, P::CONY, 0), 0.5);
    EXPECT_EQ(number(0, P::CONY, 1), -1.0);
    EXPECT_NEAR(s->box_max.ref_at(1).z(), 1.25 + 1e-13, 1e-15);
    std::shared_ptr<k_Denizens_Interface> empty;
    const auto made = std::dynamic_pointer_cast<k_Conic>(m(empty, false));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->get_N(), 83u);
    EXPECT_EQ(made->surf_type, 1);
    EXPECT_EQ(made->conic_constant(0), 0.0);
    EXPECT_EQ(g_console.numeric_precision, precision);
}
