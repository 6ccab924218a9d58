// The sphere and the plane: sag, slopes, curvatures and normals against the
// closed forms of the sphere, the equator and what lies beyond it, the
// intersection in each branch of the candidate selection, the vertex radius,
// the sag range and bounding box across zoom positions, and the memento.
#include <gtest/gtest.h>

#include <cmath>

#include "shape_fixture.hpp"

using namespace shape_test;

class SphereShape : public ShapeLists {};

TEST_F(SphereShape, NewSphereIsAPlane) {
    const auto s = add_shape();
    EXPECT_EQ(s->surf_type, 0);
    EXPECT_EQ(s->kind_name(), "SPHERE");
    EXPECT_EQ(s->get_N(), 82u);
    EXPECT_EQ(s->vertex_radius.value_at(0), 1e13);
    EXPECT_EQ(s->get_symmetry(), k_Type_Symmetry::ROT);
    EXPECT_EQ(s->get_script(), "SphereTODO:");
    V n;
    ASSERT_EQ(s->normal_at(V(3, -4, 0), n, 0), S::success);
    EXPECT_EQ(n, V(0, 0, -1));
    EXPECT_TRUE(std::signbit(n.x()) && std::signbit(n.y()));
    double sag = 1.0;
    EXPECT_EQ(s->sag_at(V2(1e6, -3e5), sag, 0), S::success);
    EXPECT_EQ(sag, 0.0);
}

// The sphere written the other way, z = (1 - sqrt(1 - c^2 r^2)) / c, and its
// Cartesian derivatives: z_x = c x / sqrt(q), z_xx = c / sqrt(q) + c^3 x^2 / q^1.5,
// z_xy = c^3 x y / q^1.5 with q = 1 - c^2 r^2; the normal (z_x, z_y, -1) normalised.
TEST_F(SphereShape, SagSlopesCurvaturesAndNormalsAgainstTheClosedForm) {
    struct Case {
        double c, x, y;
    };
    const Case cases[] = {{0.1, 0, 6}, {0.1, 3, -4}, {-0.1, 2, 5}, {0.5, 1.2, -0.9}, {0.02, 0, 0}, {-3.0, 0.1, 0.2}};
    for (const Case& k : cases) {
        const auto s = sphere(k.c);
        const double c = k.c, x = k.x, y = k.y, q = 1 - c * c * (x * x + y * y);
        const double zx = c * x / std::sqrt(q), zy = c * y / std::sqrt(q);
        const double q32 = q * std::sqrt(q);
        k_Sag_Data d;
        ASSERT_EQ(s->sag_and_normal(V2(x, y), d, 0), S::success) << c << " " << x << " " << y;
        const double tol = 1e-14 * (1 + std::abs(c) * 10);
        EXPECT_NEAR(d.sag, (1 - std::sqrt(q)) / c, tol);
        EXPECT_NEAR(d.dz_dx, zx, tol);
        EXPECT_NEAR(d.dz_dy, zy, tol);
        EXPECT_NEAR(d.d2z_dx2, c / std::sqrt(q) + c * c * c * x * x / q32, tol);
        EXPECT_NEAR(d.d2z_dy2, c / std::sqrt(q) + c * c * c * y * y / q32, tol);
        EXPECT_NEAR(d.d2z_dxdy, c * c * c * x * y / q32, tol);
        EXPECT_LT((d.normal - V(zx, zy, -1).normalized()).norm(), tol);
    }

    // The figures of the sphere c = 0.1 at rho = 6.
    const auto s = sphere(0.1);
    double sag = 0;
    ASSERT_EQ(s->sag_at(V2(0, 6), sag, 0), S::success);
    EXPECT_NEAR(sag, 2.0, 1e-15);
    V2 d;
    ASSERT_EQ(s->sag_derivatives(6.0, d, 0), S::success);
    EXPECT_NEAR(d[0], 0.75, 1e-15);
    EXPECT_NEAR(d[1], 0.1953125, 1e-15);
    V n;
    ASSERT_EQ(s->normal_at(V(0, 6, 2), n, 0), S::success);
    EXPECT_LT((n - V(0, 0.6, -0.8)).norm(), 1e-15);
    // Either sign of R: (0, 0, -1) at the vertex.
    for (const double c : {0.1, -0.1}) {
        ASSERT_EQ(sphere(c)->normal_at(V::Zero(), n, 0), S::success);
        EXPECT_EQ(n, V(0, 0, -1)) << c;
    }
    // On the axis: slopes 0, curvatures c.
    k_Sag_Data axis;
    ASSERT_EQ(s->sag_and_normal(V2::Zero(), axis, 0), S::success);
    EXPECT_EQ(axis.dz_dx, 0.0);
    EXPECT_EQ(axis.d2z_dx2, 0.1);
    EXPECT_EQ(axis.d2z_dy2, 0.1);
    EXPECT_EQ(axis.d2z_dxdy, 0.0);
}

// c = 0.5 (R = 2): the sag is defined up to the equator; beyond it, and at any
// point that is not a number, every operation says arithmetic_fault and writes
// nothing (the slope used to come back as NaN with success there).
TEST_F(SphereShape, TheEquatorIsTheLastPointOfTheSag) {
    const auto s = sphere(0.5);
    double sag = 0;
    ASSERT_EQ(s->sag_at(V2(2, 0), sag, 0), S::success);
    EXPECT_EQ(sag, 2.0);
    V2 d(7, 7);
    EXPECT_EQ(s->sag_derivatives(2.0, d, 0), S::arithmetic_fault);  // vertical
    for (const double r : {2.001, 1e300}) {
        sag = 7;
        EXPECT_EQ(s->sag_at(V2(r, 0), sag, 0), S::arithmetic_fault) << r;
        EXPECT_EQ(s->sag_derivatives(r, d, 0), S::arithmetic_fault) << r;
        V n(7, 7, 7);
        EXPECT_EQ(s->normal_at(V(r, 0, 0), n, 0), S::arithmetic_fault) << r;
        EXPECT_EQ(sag, 7.0);
        EXPECT_EQ(d, V2(7, 7));
        EXPECT_EQ(n, V(7, 7, 7));
    }
    V n(7, 7, 7);
    EXPECT_EQ(s->sag_at(V2(nan_, 0), sag, 0), S::arithmetic_fault);
    EXPECT_EQ(s->sag_derivatives(nan_, d, 0), S::arithmetic_fault);
    EXPECT_EQ(s->normal_at(V(0.5, 0.5, nan_), n, 0), S::arithmetic_fault);
    EXPECT_EQ(n, V(7, 7, 7));

    // At the equator the sag and the normal are written before the slope fails.
    k_Sag_Data equator;
    EXPECT_EQ(s->sag_and_normal(V2(2, 0), equator, 0), S::arithmetic_fault);
    EXPECT_EQ(equator.sag, 2.0);
    EXPECT_EQ(equator.normal, V(1, 0, 0));
}

TEST_F(SphereShape, VertexRadiusFollowsTheCurvature) {
    const auto s = add_shape();
    const struct {
        double c, R;
    } cases[] = {{0.02, 50}, {-1e-14, -1e13}, {0, 1e13}, {-0.25, -4}, {5e-14, 1e13}};
    for (const auto& k : cases) {
        set(0, P::CUY, k.c);
        EXPECT_EQ(s->vertex_radius.value_at(0), k.R) << k.c;
    }
    // 5e-14 is a plane for the normal and the intersection; the sag still
    // follows the formula.
    V n, hit;
    ASSERT_EQ(s->normal_at(V(5, 0, 0), n, 0), S::success);
    EXPECT_EQ(n, V(0, 0, -1));
    ASSERT_EQ(s->intersect_shape(ray_at(V(0, 0, -1), V(0, 0, 1)), hit), S::success);
    EXPECT_EQ(hit, V::Zero());
    double sag = 0;
    ASSERT_EQ(s->sag_at(V2(1000, 0), sag, 0), S::success);
    EXPECT_NEAR(sag, 5e-14 * 1e6 / 2, 1e-20);
}

TEST_F(SphereShape, PlaneIntersections) {
    const auto s = add_shape();
    s->aut_ape.set(0, 3.0);
    struct Case {
        V p, d;
        S status;
        V hit;
    };
    const Case cases[] = {
        {V(1, 2, -5), V(0, 0, 1), S::success, V(1, 2, 0)},
        {V(3, 2, -5), V(0, 0, 1), S::out_of_ape, V(3, 2, 0)},   // point written
        {V(0, 0, 5), V(0, 0, 1), S::success, V(0, 0, 0)},      // behind the start
        {V(0, -1, -2), V(0, 0.6, 0.8), S::success, V(0, 0.5, 0)},
        {V(30, 0, 0), V(1, 0, 0), S::success, V(30, 0, 0)},    // in the plane: no aperture test
        {V(30, 0, 1), V(1, 0, 0), S::skips_surface, V(7, 7, 7)},
        // A hit so far off that it lies at infinity: no point, not out_of_ape.
        {V(0, 0, -1e300), V(1, 0, 1e-12), S::arithmetic_fault, V(7, 7, 7)},
    };
    for (const Case& k : cases) {
        V hit(7, 7, 7);
        k_Param_RayTrace r = ray_at(k.p, k.d);
        r.state.dir = k.d;
        EXPECT_EQ(s->intersect_shape(r, hit), k.status) << k.p.transpose() << " / " << k.d.transpose();
        EXPECT_LT((hit - k.hit).norm(), 1e-15) << hit.transpose();
    }
}

// R = 10 (c = 0.1), centre (0, 0, 10), aperture radius 10.
TEST_F(SphereShape, SphereIntersections) {
    const auto s = sphere(0.1);
    s->aut_ape.set(0, 10.0);
    const double w = std::sqrt(91.0);  // the sphere at y = 3: z = 10 - sqrt(91)
    // A point of the sphere, and a tilted direction towards it.
    const V on(0, 6, 2), tilt = V(0.1, -0.3, 1).normalized();
    struct Case {
        V p, d;
        bool sequential, from_gls1;
        S status;
        V hit;
    };
    const Case cases[] = {
        {V(0, 0, -5), V(0, 0, 1), true, true, S::success, V(0, 0, 0)},
        // Arriving from the other side: the vertex does not face the ray and the
        // far pole (0, 0, 20) lies outside the sag's hemisphere.
        {V(0, 0, -5), V(0, 0, 1), true, false, S::skips_surface, V(7, 7, 7)},
        {V(0, 3, -5), V(0, 0, 1), true, true, S::success, V(0, 3, 10 - w)},
        {V(0, 3, 40), V(0, 0, 1), true, true, S::success, V(0, 3, 10 - w)},  // behind the start
        {on - 7 * tilt, tilt, true, true, S::success, on},
        {on - 1e6 * tilt, tilt, true, true, S::success, on},
        {V(0, 11, -5), V(0, 0, 1), true, true, S::skips_surface, V(7, 7, 7)},
        // Non-sequential, the ray standing on this surface (its `sur` names
        // the surface's own identifier): a start on the vertex is no hit; the
        // far pole is not in the sag domain.
        {V(0, 0, 0), V(0, 0, 1), false, true, S::skips_surface, V(7, 7, 7)},
        {V(0, 0, 5), V(0, 0, -1), false, true, S::success, V(0, 0, 0)},
        {V(0, 3, -5), V(0, 0, 1), false, false, S::success, V(0, 3, 10 - w)},
    };
    for (const Case& k : cases) {
        s->enter_from_gls1.set(0, k.from_gls1);
        V hit(7, 7, 7);
        EXPECT_EQ(s->intersect_shape(ray_at(k.p, k.d, k.sequential), hit), k.status)
            << k.p.transpose() << " / " << k.d.transpose();
        EXPECT_LT((hit - k.hit).norm(), 1e-9 * (1 + k.p.norm() * 1e-6)) << hit.transpose();
    }
    s->enter_from_gls1.set(0, true);
    // Standing on another surface, a ray meets this one at its own point, or
    // a hair behind it; further behind, not.
    for (const auto& [z0, status] : {std::pair{0.0, S::success}, std::pair{-5e-14, S::success},
                                     std::pair{-2e-13, S::skips_surface}}) {
        k_Param_RayTrace elsewhere = ray_at(V(0, 0, -z0), V(0, 0, 1), false);
        elsewhere.state.sur = {1, 4};
        V hit(7, 7, 7);
        EXPECT_EQ(s->intersect_shape(elsewhere, hit), status) << z0;
        if (status == S::success) {
            EXPECT_LT(hit.norm(), 1e-15) << z0;
        }
    }
    // Outside a small aperture the sequential hit is written with out_of_ape;
    // a non-sequential ray passes it by.
    s->aut_ape.set(0, 2.0);
    V hit(7, 7, 7);
    EXPECT_EQ(s->intersect_shape(ray_at(V(0, 3, -5), V(0, 0, 1)), hit), S::out_of_ape);
    EXPECT_LT((hit - V(0, 3, 10 - w)).norm(), 1e-14);
    hit = V(7, 7, 7);
    EXPECT_EQ(s->intersect_shape(ray_at(V(0, 3, -5), V(0, 0, 1), false), hit), S::skips_surface);
    EXPECT_EQ(hit, V(7, 7, 7));
}

// A sphere of radius 5e12 differs from the plane by 9e-13 at y = 3: the hit
// keeps that, although a solution about the centre 5e12 away would round the
// ray parameter to a millimetre's thousandth.
TEST_F(SphereShape, NearlyFlatSpheresKeepTheirSag) {
    const double c = 2e-13;
    const auto s = sphere(c);
    s->aut_ape.set(0, 10.0);
    for (const double z0 : {-5.123456789, -123.456789}) {
        V hit;
        ASSERT_EQ(s->intersect_shape(ray_at(V(0, 3, z0), V(0, 0, 1)), hit), S::success);
        // The hit is p + t d: its z is as good as the rounding of z0 + t.
        const double tol = 2e-16 * std::abs(z0);
        EXPECT_NEAR(hit.z(), c * 9 / 2, tol) << z0;
        const V d = V(0, 0.01, 1).normalized();
        ASSERT_EQ(s->intersect_shape(ray_at(V(0, 3, z0), d), hit), S::success);
        const double y = hit.y();
        EXPECT_NEAR(hit.z(), c * y * y / 2, tol) << z0;
        EXPECT_NEAR((hit - V(0, 3, z0)).normalized().dot(d), 1.0, 1e-15);
    }
}

// sag_range and the box: the vertex and the sag at the semi-aperture set,
// widened by 1e-13; without an aperture, or with an automatic one whatever its
// size, the sphere's own extent.
TEST_F(SphereShape, SagRangeAndBoundingBox) {
    const double e = 1e-13;
    const auto plane = add_shape();
    V2 range;
    EXPECT_FALSE(plane->sag_range(range, 0));
    EXPECT_EQ(range, V2(0, 1e13));
    set(0, P::THI, 1.0);  // no change of the box
    set(0, P::CUY, 0.0);
    EXPECT_EQ(plane->box_min.ref_at(0), V(-1e13, -1e13, -e));
    EXPECT_EQ(plane->box_max.ref_at(0), V(1e13, 1e13, 1e13));

    const auto s = sphere(0.02);  // R = 50
    bound(*s, 10.0);
    const double sag10 = 50 - std::sqrt(2400.0);
    EXPECT_TRUE(s->sag_range(range, 0));
    EXPECT_NEAR(range[1], sag10, 1e-14);
    EXPECT_EQ(range[0], 0.0);
    EXPECT_EQ(s->box_min.ref_at(0), V(-10 - e, -10 - e, -e));
    EXPECT_NEAR(s->box_max.ref_at(0).z(), sag10 + e, 1e-14);
    EXPECT_EQ(s->box_max.ref_at(0).head<2>(), V2(10 + e, 10 + e));
    // A rectangle off centre: the box follows the outline.
    set(1, P::APE, std::string("REC"));
    set(1, P::MX_APE, 20.0);
    set(1, P::SZX, 2.0);
    set(1, P::SZY, 3.0);
    set(1, P::DX, 4.0);
    EXPECT_LT((s->box_min.ref_at(0) - V(2 - e, -3 - e, -e)).norm(), 1e-15);
    EXPECT_NEAR(s->box_max.ref_at(0).x(), 6 + e, 1e-15);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), 50 - std::sqrt(2500.0 - 400.0), 1e-13);  // sag at MX_APE 20

    // The automatic circle is the beam an update found and clips only at a
    // stop: it bounds no box, so a ray beyond it is still a candidate of the
    // non-sequential search.
    const auto beam = sphere(0.02);
    beam->aut_ape.set(0, 10.0);
    EXPECT_FALSE(beam->sag_range(range, 0));
    EXPECT_EQ(range, V2(0, 50));
    EXPECT_EQ(beam->box_min.ref_at(0), V(-50 - e, -50 - e, -e));
    EXPECT_EQ(beam->box_max.ref_at(0), V(50 + e, 50 + e, 50 + e));
    EXPECT_TRUE(beam->box_test(shape_test::ray_at(V(0, 20, -5), V(0, 0, 1), false)));

    // Concave, no aperture: (R, 0), and the x-y extent of the sphere narrowed
    // by 1e-13.
    const auto concave = sphere(-0.1);
    EXPECT_FALSE(concave->sag_range(range, 0));
    EXPECT_EQ(range, V2(-10, 0));
    EXPECT_EQ(concave->box_min.ref_at(0), V(-10 + e, -10 + e, -10 - e));
    EXPECT_EQ(concave->box_max.ref_at(0), V(10 - e, 10 - e, e));
    // An aperture beyond the equator: the sag fails, the range is the sphere's.
    bound(*concave, 12.0);
    EXPECT_FALSE(concave->sag_range(range, 0));
    EXPECT_EQ(range, V2(-10, 0));
}

TEST_F(SphereShape, ZoomingTheCurvatureZoomsTheRadiusAndTheBox) {
    const Zooms zooms(2);
    const auto s = sphere(0.1);
    bound(*s, 5.0);
    s->zoom_param(P::THI);
    EXPECT_TRUE(s->vertex_radius.not_zoomed());
    EXPECT_TRUE(s->box_min.not_zoomed());
    s->zoom_param(P::CUY);
    EXPECT_FALSE(s->vertex_radius.not_zoomed());
    EXPECT_FALSE(s->box_min.not_zoomed());
    EXPECT_FALSE(s->box_max.not_zoomed());
    EXPECT_FALSE(s->is_shape_unzoomed());
    set(0, P::CUY, 0.05, 1);
    set(0, P::CUY, -0.2, 2);
    const double R[] = {10, 20, -5};
    const double sag[] = {10 - std::sqrt(75.0), 20 - std::sqrt(375.0), -5.0};
    for (std::uint64_t z = 0; z <= 2; ++z) {
        EXPECT_EQ(s->vertex_radius.value_at(z), R[z]) << z;
        const double lo = std::min(0.0, sag[z]) - 1e-13, hi = std::max(0.0, sag[z]) + 1e-13;
        EXPECT_NEAR(s->box_min.ref_at(z).z(), lo, 1e-14) << z;
        EXPECT_NEAR(s->box_max.ref_at(z).z(), hi, 1e-14) << z;
    }
    // An aperture change rebuilds the box at every position.
    bound(*s, 4.0);
    EXPECT_NEAR(s->box_max.ref_at(1).z(), 20 - std::sqrt(384.0) + 1e-13, 1e-14);
    EXPECT_NEAR(s->box_min.ref_at(2).z(), -5 + 3 - 1e-13, 1e-14);

    // Dezooming THI while CUY stays zoomed leaves the box zoomed; dezooming CUY
    // to position 2 leaves position 2's radius and box.
    s->dezoom_param(P::THI, 1);
    EXPECT_FALSE(s->box_min.not_zoomed());
    s->dezoom_param(P::CUY, 2);
    EXPECT_TRUE(s->is_shape_unzoomed());
    EXPECT_TRUE(s->vertex_radius.not_zoomed());
    EXPECT_TRUE(s->box_min.not_zoomed());
    EXPECT_TRUE(s->box_max.not_zoomed());
    EXPECT_EQ(s->vertex_radius.value_at(0), -5.0);
    EXPECT_NEAR(s->box_min.ref_at(0).z(), -2 - 1e-13, 1e-14);
    // A zoomed position that goes keeps nothing of it.
    sys_dezoom_to(0);
    EXPECT_EQ(s->vertex_radius.value_at(0), -5.0);
}

// Empty target: a new plane sphere; an existing one gets its saved state back,
// the derived radius and box with it.
TEST_F(SphereShape, MementoMakesAPlaneOrRestores) {
    const auto s = sphere(0.1);
    s->aut_ape.set(0, 5.0);
    const k_Denizen_Memento m = s->get_memento();
    std::shared_ptr<k_Denizens_Interface> empty;
    const auto made = std::dynamic_pointer_cast<k_Sphere>(m(empty, false));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->get_N(), 82u);
    EXPECT_EQ(made->surf_type, 0);
    EXPECT_EQ(made->vertex_radius.value_at(0), 1e13);
    EXPECT_EQ(made->curvature(0), 0.0);

    const V box_max = s->box_max.ref_at(0);
    set(0, P::CUY, -0.5);
    set(0, P::THI, 3.0);
    std::shared_ptr<k_Denizens_Interface> target = s;
    EXPECT_EQ(m(target, false), target);
    EXPECT_EQ(m(target, true), target);
    EXPECT_EQ(number(0, P::CUY), 0.1);
    EXPECT_EQ(number(0, P::THI), 0.0);
    EXPECT_EQ(s->vertex_radius.value_at(0), 10.0);
    EXPECT_EQ(s->box_max.ref_at(0), box_max);
}
