// The toric surface: the cylinder's figures, sag and derivatives against the
// swept circle z = R - sqrt((R - f(y))^2 - x^2) over the closed-form Qcon
// profile f, where the sag ends, Newton hits on the closed-form sag, the
// bounding box with its XZ sections inside it, zoom, scaling and memento.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qcon_closed_form.hpp"
#include "shape_fixture.hpp"
#include "surfaces/toric.hpp"

using namespace shape_test;
using qcon_closed_form::Profile;

namespace {

// The torus over the profile f with x curvature cx, in closed form.
struct Torus {
    Profile f;
    double cx = 0.0;
    double sag(double x, double y) const {
        const double fy = f.at(y)[0];
        if (cx == 0.0) return fy;
        const double R = 1.0 / cx, g = R - fy;
        return R - std::copysign(std::sqrt(g * g - x * x), g);
    }
};

}  // namespace

class ToricShape : public ShapeLists {
public:
    std::shared_ptr<k_Toric> toric(const Torus& t) {
        const auto s = profile_shape<k_Toric>(t.f.c, t.f.k, t.f.rn, t.f.a);
        set(surfaces.size() - 1, P::CUX, t.cx);
        return s;
    }
};

TEST_F(ToricShape, ParameterTableAndType) {
    const auto s = add_shape<k_Toric>();
    EXPECT_EQ(s->surf_type, 3);
    EXPECT_EQ(s->kind_name(), "TORIC");
    EXPECT_EQ(s->get_N(), 92u);
    EXPECT_EQ(s->prm_index(P::CUX), 91u);
    EXPECT_EQ(s->prm_index(P::NRAD), 83u);
    EXPECT_EQ(s->prm_index(P::IGNR), 92u);
    EXPECT_EQ(message_of([&] { number(0, P::CONX); }), "CONX: S 1: Parameter not valid!");
    EXPECT_EQ(s->get_active_params().back(), P::CUX);
    EXPECT_EQ(s->get_symmetry(), k_Type_Symmetry::XZ);
    EXPECT_EQ(s->get_script(), "SphereTODO:");
}

// RDX 10 alone: the circular cylinder with its axis along y at z = 10.
TEST_F(ToricShape, CylinderFigures) {
    const auto s = toric({{}, 0.1});
    k_Sag_Data d;
    ASSERT_EQ(s->sag_and_normal(V2(6, 3), d, 0), S::success);
    EXPECT_NEAR(d.sag, 2.0, 1e-15);
    EXPECT_NEAR(d.dz_dx, 0.75, 1e-15);
    EXPECT_EQ(d.dz_dy, 0.0);
    EXPECT_NEAR(d.d2z_dx2, 0.1953125, 1e-15);
    EXPECT_EQ(d.d2z_dy2, 0.0);
    EXPECT_EQ(d.d2z_dxdy, 0.0);
    EXPECT_LT((d.normal - V(0.6, 0, -0.8)).norm(), 1e-15);
    V n;
    ASSERT_EQ(s->normal_at(V(6, 3, 2), n, 0), S::success);
    EXPECT_LT((n - V(0.6, 0, -0.8)).norm(), 1e-15);
}

// Tori over conic and Qcon profiles, convex and saddle-shaped: the sag against
// the swept circle, its slopes and curvatures against central differences of
// it; on x = 0 the profile itself; CUX 0 extrudes the profile.
TEST_F(ToricShape, SagAndDerivativesAgainstTheSweptCircle) {
    const Torus tori[] = {{{0.05, -0.5, 10, {0.01, -0.02, 0.005, 0, 0, 0, 0}}, 0.12},
                          {{0.04, 0.0, 8, {0, 0.002, 0, 0.001, 0, 0, 0}}, -0.08},
                          {{-0.03, -2.0, 6, {}}, 0.02},
                          {{0.05, -0.5, 10, {0.01, -0.02, 0.005, 0, 0, 0, 0}}, 0.0}};
    const V2 points[] = {{1, 2}, {-3, 4}, {2.5, -5}, {5, 0.5}, {0, -3}};
    const double h = 1e-4;
    for (const Torus& t : tori) {
        const auto s = toric(t);
        for (const V2& p : points) {
            const double x = p.x(), y = p.y();
            k_Sag_Data d;
            ASSERT_EQ(s->sag_and_normal(p, d, 0), S::success) << t.cx << " " << x << " " << y;
            EXPECT_NEAR(d.sag, t.sag(x, y), 1e-13);
            auto z = [&](double u, double v) { return t.sag(u, v); };
            const double zx = (z(x + h, y) - z(x - h, y)) / (2 * h);
            const double zy = (z(x, y + h) - z(x, y - h)) / (2 * h);
            const double zxx = (z(x + h, y) - 2 * z(x, y) + z(x - h, y)) / (h * h);
            const double zyy = (z(x, y + h) - 2 * z(x, y) + z(x, y - h)) / (h * h);
            const double zxy = (z(x + h, y + h) - z(x + h, y - h) - z(x - h, y + h) + z(x - h, y - h)) / (4 * h * h);
            EXPECT_NEAR(d.dz_dx, zx, 1e-8);
            EXPECT_NEAR(d.dz_dy, zy, 1e-8);
            EXPECT_NEAR(d.d2z_dx2, zxx, 2e-5);
            EXPECT_NEAR(d.d2z_dy2, zyy, 2e-5);
            EXPECT_NEAR(d.d2z_dxdy, zxy, 2e-5);
            EXPECT_LT((d.normal - V(zx, zy, -1).normalized()).norm(), 1e-8);
            double sag = 0;
            ASSERT_EQ(s->sag_at(p, sag, 0), S::success);
            EXPECT_EQ(sag, d.sag);
        }
        // The line x = 0 is the profile, its slope changing sign with y.
        for (const double y : {-4.0, 4.0}) {
            k_Sag_Data d;
            ASSERT_EQ(s->sag_and_normal(V2(0, y), d, 0), S::success);
            const std::array<double, 3> f = t.f.at(std::abs(y));
            EXPECT_NEAR(d.sag, f[0], 1e-14);
            EXPECT_NEAR(d.dz_dy, y > 0 ? f[1] : -f[1], 1e-13);
            EXPECT_NEAR(d.d2z_dy2, f[2], 1e-12);
            if (t.cx == 0.0) {
                EXPECT_EQ(d.dz_dx, 0.0);
            }
        }
    }
}

// No sag where the XZ circle has no point: 1 - CUX f within 1e-13 of 0, or
// |x| beyond the circle's radius.
TEST_F(ToricShape, WhereTheSagEnds) {
    // Sphere profile R = 10: f(8) = 4, and CUX 0.25 puts the axis at z = 4.
    const auto s = toric({{0.1, 0.0, 1, {}}, 0.25});
    double sag = 7;
    V n(7, 7, 7);
    k_Sag_Data d;
    EXPECT_EQ(s->sag_at(V2(1, 8), sag, 0), S::arithmetic_fault);
    EXPECT_EQ(s->normal_at(V(1, 8, 0), n, 0), S::arithmetic_fault);
    EXPECT_EQ(s->sag_and_normal(V2(1, 8), d, 0), S::arithmetic_fault);
    const auto cylinder = toric({{}, 0.1});
    EXPECT_EQ(cylinder->sag_at(V2(10.5, 0), sag, 0), S::arithmetic_fault);
    EXPECT_EQ(cylinder->sag_and_normal(V2(-10.5, 2), d, 0), S::arithmetic_fault);
    EXPECT_EQ(sag, 7.0);
    EXPECT_EQ(n, V(7, 7, 7));
    cylinder->aut_ape.set(0, 20.0);
    V hit(7, 7, 7);
    EXPECT_EQ(cylinder->intersect_shape(ray_at(V(10.5, 0, -5), V(0, 0, 1)), hit), S::skips_surface);
    EXPECT_EQ(hit, V(7, 7, 7));
}

TEST_F(ToricShape, NewtonHitsLieOnTheClosedFormSag) {
    const Torus tori[] = {{{0.05, -0.5, 10, {0.01, -0.02, 0.005, 0, 0, 0, 0}}, 0.12},
                          {{0.04, 0.0, 8, {0, 0.002, 0, 0.001, 0, 0, 0}}, -0.08}};
    struct Ray {
        V p, d;
    };
    const Ray rays[] = {{{0, 0, -10}, {0, 0, 1}},   {{3, 4, -10}, {0.05, -0.1, 1}}, {{-5, 2, -5}, {0.1, 0.02, 1}},
                        {{4, -4, -20}, {-0.1, 0.2, 1}}, {{-2, -6, -1}, {0.02, 0.1, 1}}};
    for (const Torus& t : tori) {
        const auto s = toric(t);
        s->aut_ape.set(0, 9.0);
        for (const Ray& r : rays) {
            const V d = r.d.normalized();
            V hit;
            ASSERT_EQ(s->intersect_shape(ray_at(r.p, d), hit), S::success) << r.p.transpose();
            const double t_hit = (hit - r.p).dot(d);
            // The root of the closed form by bisection.
            auto g = [&](double u) {
                const V X = r.p + u * d;
                return t.sag(X.x(), X.y()) - X.z();
            };
            double a = 0, b = 30;
            ASSERT_LT(g(a) * g(b), 0.0);
            for (int i = 0; i < 200; ++i) ((g(a) < 0) == (g(0.5 * (a + b)) < 0) ? a : b) = 0.5 * (a + b);
            EXPECT_NEAR(t_hit, 0.5 * (a + b), k_Itr_Surf::newton_tolerance) << r.p.transpose();
            EXPECT_NEAR(t.sag(hit.x(), hit.y()), hit.z(), 1e-12);
        }
    }
}

// Every point of the surface within its aperture lies inside its box: also a
// strongly curved XZ section over a flat or gently curved profile, and a
// section that closes before the rim.
TEST_F(ToricShape, TheBoxHoldsTheXZSections) {
    struct Case {
        Torus t;
        double aperture;
    };
    const Case cases[] = {{{{}, 0.2}, 4.0},
                          {{{0.02, 0.0, 10, {}}, -0.2}, 4.0},
                          {{{0.05, -0.5, 10, {0.01, -0.02, 0.005, 0, 0, 0, 0}}, 0.12}, 8.0},
                          {{{-0.01, 0.0, 10, {0.02, 0, 0, 0, 0, 0, 0}}, 0.3}, 4.0}};
    for (const Case& c : cases) {
        const auto s = toric(c.t);
        bound(*s, c.aperture);
        const V lo = s->box_min.ref_at(0), hi = s->box_max.ref_at(0);
        int inside = 0;
        for (double x = -c.aperture; x <= c.aperture; x += c.aperture / 40) {
            for (double y = -c.aperture; y <= c.aperture; y += c.aperture / 40) {
                if (x * x + y * y > c.aperture * c.aperture) continue;
                double z = 0;
                if (s->sag_at(V2(x, y), z, 0) != S::success) continue;
                ++inside;
                EXPECT_LE(lo.z(), z) << c.t.cx << " at " << x << ", " << y;
                EXPECT_GE(hi.z(), z) << c.t.cx << " at " << x << ", " << y;
            }
        }
        EXPECT_GT(inside, 3000);
    }
    // The cylinder RDX 5 at x = 4 rises to 2.
    const auto cylinder = toric({{}, 0.2});
    bound(*cylinder, 4.0);
    EXPECT_NEAR(cylinder->box_max.ref_at(0).z(), 2.0 + 1e-13, 1e-14);
    EXPECT_NEAR(cylinder->box_min.ref_at(0).z(), -1e-13, 1e-14);
}

// Zooming CUX zooms the box; a change at one position refreshes that position;
// scaling divides CUX.
TEST_F(ToricShape, ZoomScaleAndMemento) {
    const Zooms zooms(2);
    const auto s = toric({{}, 0.2});
    bound(*s, 4.0);
    EXPECT_TRUE(s->box_max.not_zoomed());
    s->zoom_param(P::CUX);
    EXPECT_FALSE(s->box_max.not_zoomed());
    EXPECT_FALSE(s->box_min.not_zoomed());
    EXPECT_FALSE(s->is_shape_unzoomed());
    set(0, P::CUX, 0.1, 1);  // RDX 10: 10 - sqrt(84) at x = 4
    EXPECT_NEAR(s->box_max.ref_at(1).z(), 10 - std::sqrt(84.0) + 1e-13, 1e-14);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), 2 + 1e-13, 1e-14);
    EXPECT_NEAR(s->box_max.ref_at(2).z(), 2 + 1e-13, 1e-14);
    s->dezoom_param(P::CUX, 1);
    EXPECT_TRUE(s->box_max.not_zoomed());
    EXPECT_NEAR(s->box_max.ref_at(0).z(), 10 - std::sqrt(84.0) + 1e-13, 1e-14);

    set(0, P::NRAD, 5.0);
    set(0, P::CUY, 0.04);
    s->scale(2.0);
    EXPECT_EQ(number(0, P::CUX), 0.05);
    EXPECT_EQ(number(0, P::CUY), 0.02);
    EXPECT_EQ(number(0, P::NRAD), 10.0);

    const k_Denizen_Memento m = s->get_memento();
    std::shared_ptr<k_Denizens_Interface> empty;
    const auto made = std::dynamic_pointer_cast<k_Toric>(m(empty, false));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->get_N(), 92u);
    EXPECT_EQ(made->surf_type, 3);
    set(0, P::CUX, -1.0);
    std::shared_ptr<k_Denizens_Interface> target = s;
    EXPECT_EQ(m(target, false), target);
    EXPECT_EQ(number(0, P::CUX), 0.05);
}
