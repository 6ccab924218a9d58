// The Qcon surface and the Newton intersection it inherits: the polynomials
// against the explicit Jacobi sum, sag, slopes, curvatures and normals against
// the closed form of a conic plus u^4 S(u^2), the derived members, hits on the
// closed-form sag, the sag range, zoom and dezoom, scaling and the memento.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qcon_closed_form.hpp"
#include "shape_fixture.hpp"

using namespace shape_test;
using qcon_closed_form::Profile;

namespace {

using Coefs = std::array<double, 7>;

P ep(std::int32_t m) { return param_offset(P::EP0, m); }

// The first root of z(rho(t)) - Z(t) along p + t d after t_from, by scanning
// and bisection on the closed-form sag.
template <class Sag>
double closed_form_hit(const Sag& sag, const V& p, const V& d, double t_from, double t_to) {
    auto g = [&](double t) {
        const V X = p + t * d;
        return sag(X.x(), X.y()) - X.z();
    };
    double a = t_from;
    for (double b = a + 0.01; b <= t_to; a = b, b += 0.01) {
        if ((g(a) < 0) == (g(b) < 0)) continue;
        for (int i = 0; i < 200; ++i) {
            const double m = 0.5 * (a + b);
            ((g(a) < 0) == (g(m) < 0) ? a : b) = m;
        }
        return 0.5 * (a + b);
    }
    return std::nan("");
}

}  // namespace

class QconShape : public ShapeLists {};

TEST_F(QconShape, ParameterTableAndType) {
    const auto s = add_shape<k_Qcon>();
    EXPECT_EQ(s->surf_type, 2);
    EXPECT_EQ(s->kind_name(), "QCON");
    EXPECT_EQ(s->get_N(), 91u);
    EXPECT_EQ(s->prm_index(P::CONY), 82u);
    EXPECT_EQ(s->prm_index(P::NRAD), 83u);
    EXPECT_EQ(s->prm_index(ep(0)), 84u);
    EXPECT_EQ(s->prm_index(ep(6)), 90u);
    EXPECT_EQ(s->prm_index(P::IGNR), 91u);
    EXPECT_EQ(message_of([&] { number(0, P::CUX); }), "CUX: S 1: Parameter not valid!");
    EXPECT_EQ(message_of([&] { number(0, P::CONX); }), "CONX: S 1: Parameter not valid!");
    std::vector<P> active = s->get_active_params();
    const auto cuy = std::find(active.begin(), active.end(), P::CUY);
    ASSERT_GE(active.end() - cuy, 10);
    const std::vector<P> shape(cuy, cuy + 10);
    EXPECT_EQ(shape, (std::vector<P>{P::CUY, P::CONY, P::NRAD, ep(0), ep(1), ep(2), ep(3), ep(4), ep(5), ep(6)}));
    // An untouched surface evaluates with rho_n = 1 and all seven terms.
    EXPECT_EQ(s->norm_radius.value_at(0), 1.0);
    EXPECT_EQ(s->top_term.value_at(0), 6u);
    EXPECT_EQ(s->coef_norm.value_at(0), 0.0);
}

// Each Q_m alone and a mixture, with two derivatives, at points inside and
// outside [0, 1]; Q_m(1) = 1 and Q_m(0) = (-1)^m C(m + 4, 4).
TEST_F(QconShape, PolynomialsMatchTheExplicitJacobiSum) {
    const double at_zero[] = {1, -5, 15, -35, 70, -126, 210};
    for (std::int32_t m = 0; m < 7; ++m) {
        Coefs a{};
        a[static_cast<std::size_t>(m)] = 1.0;
        const std::uint64_t M = std::max(m, 2);
        const std::vector<double> q = qcon_closed_form::jacobi_power(m);
        EXPECT_NEAR(k_Qcon::qcon_derivatives(M, a, 0, 1.0)[0], 1.0, 1e-13) << m;
        EXPECT_NEAR(k_Qcon::qcon_derivatives(M, a, 0, 0.0)[0], at_zero[m], 1e-12) << m;
        for (const double x : {0.0, 0.1, 0.37, 0.5, 0.81, 1.0, 1.25}) {
            const std::array<double, 3> v = k_Qcon::qcon_derivatives(M, a, 2, x);
            for (int n = 0; n < 3; ++n) {
                const double exact = qcon_closed_form::poly(q, x, n);
                EXPECT_NEAR(v[static_cast<std::size_t>(n)], exact, 1e-11 * (1 + std::abs(exact))) << m << " " << x;
            }
        }
    }
    const Coefs mix = {0.3, -1.2, 0.7, 2.5, -0.4, 0.05, 1.5};
    const std::vector<double> p = qcon_closed_form::series_power(mix);
    for (const double x : {0.05, 0.6, 0.99}) {
        const std::array<double, 3> v = k_Qcon::qcon_derivatives(6, mix, 2, x);
        for (int n = 0; n < 3; ++n)
            EXPECT_NEAR(v[static_cast<std::size_t>(n)], qcon_closed_form::poly(p, x, n), 1e-10) << x << " " << n;
    }
    // With only the first terms in use, the last ones are not read.
    const Coefs low = {1.0, 2.0, 3.0, 99.0, 99.0, 99.0, 99.0};
    EXPECT_NEAR(k_Qcon::qcon_derivatives(2, low, 0, 0.0)[0], 1 - 10 + 45, 1e-12);
}

// EP1 = 1 alone with rho_n = 1 is z = u^4 (6u^2 - 5): at rho = 1 the sag is 1,
// the slope 16 and the second derivative 120; EP2 = 1 alone is
// u^4 (28x^2 - 42x + 15) with x = u^2.
TEST_F(QconShape, DepartureFigures) {
    const auto s = profile_shape(0.0, 0.0, 1.0, {0, 1, 0, 0, 0, 0, 0});
    double sag = 0;
    ASSERT_EQ(s->sag_at(V2(0, 1), sag, 0), S::success);
    EXPECT_NEAR(sag, 1.0, 1e-15);
    V2 d;
    ASSERT_EQ(s->sag_derivatives(1.0, d, 0), S::success);
    EXPECT_NEAR(d[0], 16.0, 1e-13);
    EXPECT_NEAR(d[1], 120.0, 1e-12);
    ASSERT_EQ(s->sag_at(V2(0.01, 0), sag, 0), S::success);
    EXPECT_NEAR(sag, 1e-8 * (6e-4 - 5), 1e-22);
    EXPECT_EQ(s->top_term.value_at(0), 2u);
    EXPECT_EQ(s->coef_norm.value_at(0), 1.0);

    const auto two = profile_shape(0.0, 0.0, 2.0, {0, 0, 1, 0, 0, 0, 0});
    const double u = std::sqrt(0.5);  // rho = 2u
    ASSERT_EQ(two->sag_at(V2(2 * u, 0), sag, 0), S::success);
    EXPECT_NEAR(sag, 0.25 * (28 * 0.25 - 42 * 0.5 + 15), 1e-14);
}

// Conics of each kind with departures: sag, slopes, normal and the radial
// curvature against the closed form; on the axis both curvatures are CUY.
TEST_F(QconShape, SagSlopesAndNormalAgainstTheClosedForm) {
    const Profile profiles[] = {{0.02, -0.8, 10, {0.01, -0.02, 0.005, 0.001, 0, 0, 0}},
                                {-0.05, 0.0, 8, {0, 0.003, 0, -0.002, 0, 0.001, 0.0005}},
                                {0.1, -2.5, 5, {0.2, 0.1, -0.05, 0.02, 0.01, -0.01, 0.005}},
                                {0.0, 0.0, 7, {0, 0, 0, 0, 0, 0, 0.01}}};
    const V2 points[] = {{1, 2}, {-3, 4}, {0.5, -6}, {4, 0}};
    for (const Profile& f : profiles) {
        const auto s = profile_shape(f.c, f.k, f.rn, f.a);
        for (const V2& p : points) {
            const double r = p.norm();
            const std::array<double, 3> z = f.at(r);
            k_Sag_Data data;
            ASSERT_EQ(s->sag_and_normal(p, data, 0), S::success) << f.c << " " << r;
            EXPECT_NEAR(data.sag, z[0], 1e-13 * (1 + std::abs(z[0])));
            EXPECT_NEAR(data.dz_dx, z[1] * p.x() / r, 1e-12 * (1 + std::abs(z[1])));
            EXPECT_NEAR(data.dz_dy, z[1] * p.y() / r, 1e-12 * (1 + std::abs(z[1])));
            EXPECT_LT((data.normal - V(z[1] * p.x() / r, z[1] * p.y() / r, -1).normalized()).norm(), 1e-13);
            const double ux = p.x() / r, uy = p.y() / r;
            const double along = data.d2z_dx2 * ux * ux + 2 * data.d2z_dxdy * ux * uy + data.d2z_dy2 * uy * uy;
            EXPECT_NEAR(along, z[2], 1e-11 * (1 + std::abs(z[2])));
            V n;
            ASSERT_EQ(s->normal_at(V(p.x(), p.y(), 0), n, 0), S::success);
            EXPECT_LT((n - data.normal).norm(), 1e-15);
        }
        k_Sag_Data axis;
        ASSERT_EQ(s->sag_and_normal(V2(0, 0), axis, 0), S::success);
        EXPECT_EQ(axis.sag, 0.0);
        EXPECT_EQ(axis.normal, V(0, 0, -1));
        EXPECT_EQ(axis.d2z_dx2, f.c);
        EXPECT_EQ(axis.d2z_dy2, f.c);
    }
    // Beyond the rim of an ellipsoidal base nothing is defined.
    const auto rim = profile_shape(0.1, 0.5, 5, {0, 1, 0, 0, 0, 0, 0});
    double sag = 7;
    V n(7, 7, 7);
    EXPECT_EQ(rim->sag_at(V2(0, 9), sag, 0), S::arithmetic_fault);
    EXPECT_EQ(rim->normal_at(V(9, 0, 0), n, 0), S::arithmetic_fault);
    k_Sag_Data data;
    EXPECT_EQ(rim->sag_and_normal(V2(9, 0), data, 0), S::arithmetic_fault);
    EXPECT_EQ(sag, 7.0);
    EXPECT_EQ(n, V(7, 7, 7));
}

TEST_F(QconShape, NormalisationRadiusAndTopTerm) {
    const auto s = add_shape<k_Qcon>();
    set(0, P::NRAD, 0.0);
    EXPECT_EQ(s->norm_radius.value_at(0), 1.0);  // no aperture
    s->aut_ape.set(0, 12.5);
    EXPECT_EQ(s->norm_radius.value_at(0), 1.0);  // only NRAD changes it
    set(0, P::NRAD, 0.0);
    EXPECT_EQ(s->norm_radius.value_at(0), 12.5);
    set(0, P::NRAD, -20.0);
    EXPECT_EQ(s->norm_radius.value_at(0), 20.0);
    set(0, ep(0), 3.0);
    EXPECT_EQ(s->top_term.value_at(0), 2u);
    EXPECT_EQ(s->coef_norm.value_at(0), 3.0);
    set(0, ep(4), 4.0);
    EXPECT_EQ(s->top_term.value_at(0), 4u);
    EXPECT_EQ(s->coef_norm.value_at(0), 5.0);
    set(0, ep(4), 0.0);
    EXPECT_EQ(s->top_term.value_at(0), 2u);
}

// Newton's root against the root of the closed-form sag along each ray; an
// axial ray starts on the vertex and stays there; rays that miss.
TEST_F(QconShape, NewtonHitsLieOnTheClosedFormSag) {
    const Profile f{0.02, -0.8, 10, {0.01, -0.02, 0.005, 0.001, 0, 0, 0}};
    const auto s = profile_shape(f.c, f.k, f.rn, f.a);
    s->aut_ape.set(0, 10.0);
    auto sag = [&](double x, double y) { return f.at(std::hypot(x, y))[0]; };
    struct Ray {
        V p, d;
    };
    const Ray rays[] = {{{0, 0, -10}, {0, 0, 1}},    {{3, 4, -10}, {0.05, -0.1, 1}},  {{-6, 2, -5}, {0.1, 0.02, 1}},
                        {{0, 8, -20}, {0, -0.2, 1}}, {{5, -5, -3}, {-0.1, 0.1, 1}}, {{1, 1, 0.5}, {0.3, 0.2, 1}}};
    for (const Ray& r : rays) {
        const k_Param_RayTrace ray = ray_at(r.p, r.d);
        V hit(7, 7, 7);
        ASSERT_EQ(s->intersect_shape(ray, hit), S::success) << r.p.transpose();
        const V d = r.d.normalized();
        const double t = (hit - r.p).dot(d);
        EXPECT_LT((hit - (r.p + t * d)).norm(), 1e-14);
        const double exact = closed_form_hit(sag, r.p, d, -10.0, 30.0);
        EXPECT_NEAR(t, exact, k_Itr_Surf::newton_tolerance) << r.p.transpose();
        EXPECT_NEAR(sag(hit.x(), hit.y()), hit.z(), 1e-12);
    }
    V hit;
    ASSERT_EQ(s->intersect_shape(ray_at(V(0, 0, -3), V(0, 0, 1)), hit), S::success);
    EXPECT_EQ(hit, V(0, 0, 0));
    // A hit outside the aperture is still reported, with its point.
    ASSERT_EQ(s->intersect_shape(ray_at(V(0, 11, -3), V(0, 0, 1)), hit), S::out_of_ape);
    EXPECT_NEAR(hit.z(), sag(0, 11), 1e-12);

    // An ellipsoidal base ends at rho = 1/(c sqrt(1 + k)) = 8.16: a ray beyond
    // it, and a ray running along the plane far off, meet nothing.
    const auto closed = profile_shape(0.1, 0.5, 5, {0, 0.001, 0, 0, 0, 0, 0});
    closed->aut_ape.set(0, 20.0);
    hit = V(7, 7, 7);
    EXPECT_EQ(closed->intersect_shape(ray_at(V(0, 9, -5), V(0, 0, 1)), hit), S::skips_surface);
    EXPECT_EQ(closed->intersect_shape(ray_at(V(0, -30, -40), V(0, 1, 0)), hit), S::skips_surface);
    EXPECT_EQ(hit, V(7, 7, 7));
}

// The range of the conic at the semi-aperture widened by 5 sigma; all
// coefficients 0 leave the conic's.
TEST_F(QconShape, SagRangeAndBox) {
    const auto plain = profile_shape(0.02, 0.0, 10, {});
    bound(*plain, 10.0);
    const double sag10 = 50 - std::sqrt(2400.0);
    V2 range;
    EXPECT_TRUE(plain->sag_range(range, 0));
    EXPECT_EQ(range[0], 0.0);
    EXPECT_NEAR(range[1], sag10, 1e-14);
    EXPECT_EQ(plain->top_term.value_at(0), 2u);
    EXPECT_EQ(plain->coef_norm.value_at(0), 0.0);

    const auto s = profile_shape(0.02, 0.0, 10, {0.3, 0, 0, 0.4, 0, 0, 0});  // sigma 0.5
    bound(*s, 10.0);
    EXPECT_TRUE(s->sag_range(range, 0));
    EXPECT_NEAR(range[0], sag10 - 2.5, 1e-14);
    EXPECT_NEAR(range[1], sag10 + 2.5, 1e-14);
    EXPECT_NEAR(s->box_min.ref_at(0).z(), sag10 - 2.5 - 1e-13, 1e-14);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), sag10 + 2.5 + 1e-13, 1e-14);
    // Beyond the rim or without an aperture: R / (1 + k).
    const auto rim = profile_shape(0.1, 1.0, 5, {0.1, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(rim->sag_range(range, 0));
    EXPECT_EQ(range[0], 0.0);
    EXPECT_NEAR(range[1], 5.5, 1e-14);
}

// Zooming a coefficient zooms the terms and the box; dezooming one while
// another stays zoomed keeps them zoomed, with every position brought up to
// date; a coefficient held once shapes every position.
TEST_F(QconShape, ZoomAndDezoom) {
    const Zooms zooms(2);
    const auto s = profile_shape(0.02, 0.0, 10, {});
    bound(*s, 10.0);
    s->zoom_param(P::NRAD);
    EXPECT_FALSE(s->norm_radius.not_zoomed());
    EXPECT_TRUE(s->top_term.not_zoomed());
    EXPECT_FALSE(s->box_min.not_zoomed());
    set(0, P::NRAD, 5.0, 2);
    EXPECT_EQ(s->norm_radius.value_at(2), 5.0);
    EXPECT_EQ(s->norm_radius.value_at(1), 10.0);
    // Back to the value of position 1, within the aperture (the boxes below
    // are those of a departure bounded at the normalisation radius).
    s->dezoom_param(P::NRAD, 1);
    EXPECT_TRUE(s->norm_radius.not_zoomed());
    EXPECT_EQ(s->norm_radius.value_at(0), 10.0);
    EXPECT_TRUE(s->box_min.not_zoomed());

    s->zoom_param(ep(3));
    s->zoom_param(ep(5));
    EXPECT_FALSE(s->top_term.not_zoomed());
    EXPECT_FALSE(s->coef_norm.not_zoomed());
    EXPECT_FALSE(s->box_max.not_zoomed());
    set(0, ep(3), 3.0, 1);
    set(0, ep(5), 4.0, 2);
    EXPECT_EQ(s->top_term.value_at(0), 2u);
    EXPECT_EQ(s->top_term.value_at(1), 3u);
    EXPECT_EQ(s->top_term.value_at(2), 5u);
    // EP0 is one value: every position's terms and box follow it.
    set(0, ep(0), 4.0);
    EXPECT_EQ(s->coef_norm.value_at(0), 4.0);
    EXPECT_EQ(s->coef_norm.value_at(1), 5.0);
    EXPECT_EQ(s->coef_norm.value_at(2), std::sqrt(32.0));
    const double sag10 = 50 - std::sqrt(2400.0);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), sag10 + 20 + 1e-13, 1e-13);
    EXPECT_NEAR(s->box_max.ref_at(1).z(), sag10 + 25 + 1e-13, 1e-13);
    // EP3 back to one value (that of position 1) while EP5 stays zoomed.
    s->dezoom_param(ep(3), 1);
    EXPECT_FALSE(s->top_term.not_zoomed());
    EXPECT_EQ(s->coef_norm.value_at(0), 5.0);
    EXPECT_EQ(s->coef_norm.value_at(2), std::sqrt(41.0));
    EXPECT_EQ(s->top_term.value_at(0), 3u);
    EXPECT_NEAR(s->box_max.ref_at(0).z(), sag10 + 25 + 1e-13, 1e-13);
    s->dezoom_param(ep(5), 2);
    EXPECT_TRUE(s->top_term.not_zoomed());
    EXPECT_TRUE(s->coef_norm.not_zoomed());
    EXPECT_TRUE(s->box_max.not_zoomed());
    EXPECT_EQ(s->coef_norm.value_at(0), std::sqrt(41.0));
    EXPECT_TRUE(s->is_shape_unzoomed());
}

// Scaling by 2 doubles NRAD and the coefficients and halves CUY: the new sag at
// 2 rho is twice the old one at rho.
TEST_F(QconShape, ScalingDoublesTheSag) {
    const auto s = profile_shape(0.03, -0.5, 6, {0.01, 0.02, -0.01, 0.004, 0.002, 0, 0.001});
    const V2 points[] = {{1, 2}, {-3, 1.5}, {0, 5}};
    double before[3];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s->sag_at(points[i], before[i], 0), S::success);
    s->scale(2.0);
    EXPECT_EQ(number(0, P::NRAD), 12.0);
    EXPECT_EQ(number(0, ep(1)), 0.04);
    EXPECT_EQ(number(0, P::CUY), 0.015);
    EXPECT_EQ(number(0, P::CONY), -0.5);
    EXPECT_EQ(s->norm_radius.value_at(0), 12.0);
    for (int i = 0; i < 3; ++i) {
        double after = 0;
        ASSERT_EQ(s->sag_at(2 * points[i], after, 0), S::success);
        EXPECT_NEAR(after, 2 * before[i], 1e-14);
    }
}

TEST_F(QconShape, MementoMakesAQconOrRestores) {
    const auto s = profile_shape(0.02, -1.0, 7, {0, 0.5, 0, 0, 0, 0, 0});
    const k_Denizen_Memento m = s->get_memento();
    std::shared_ptr<k_Denizens_Interface> empty;
    const auto made = std::dynamic_pointer_cast<k_Qcon>(m(empty, false));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->get_N(), 91u);
    EXPECT_EQ(made->surf_type, 2);
    set(0, P::NRAD, 3.0);
    set(0, ep(1), 0.0);
    set(0, ep(5), 2.0);
    std::shared_ptr<k_Denizens_Interface> target = s;
    EXPECT_EQ(m(target, false), target);
    EXPECT_EQ(number(0, P::NRAD), 7.0);
    EXPECT_EQ(number(0, ep(5)), 0.0);
    EXPECT_EQ(s->norm_radius.value_at(0), 7.0);
    EXPECT_EQ(s->top_term.value_at(0), 2u);
    EXPECT_EQ(s->coef_norm.value_at(0), 0.5);
}
