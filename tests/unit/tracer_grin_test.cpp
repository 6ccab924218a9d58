// Rays through gradient-index media traced by the tracer, against an
// integration of the ray equation of the test's own (classical Runge-Kutta in
// arc length, steps of 1e-3 mm, refraction at the plane faces by Snell's law):
// a radial rod and a Maxwell fish-eye slab, at the default step and refined.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "trace_fixture.hpp"

namespace {

using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

class TracerGrin : public TraceFixture {};

double air_index() { return g_seq_surf_list.get_surface(0)->get_medium_index(false, 0, 0).real(); }
double vertex_z(std::uint64_t i) { return g_seq_surf_list.get_glb_position(i, 0).z(); }
const k_Ray_State& arrival(const k_Ray& r, std::uint64_t surface) {
    for (const k_Ray_Segment& s : r.segments)
        if (s.after.sur == k_Surf_ID{0, surface}) return s.after;
    ADD_FAILURE() << "no arrival at " << surface;
    return r.first;
}

// An index profile: n at a point, its gradient written to grad.
using Index = std::function<double(const V& p, V& grad)>;

struct Ray_Point {
    V pos, dir;
    double opl = 0.0;
};

// dr/ds = u, du/ds = (grad n - (grad n . u) u) / n, dL/ds = n.
struct Derivative {
    V dr, du;
    double dL;
};
Derivative derivative(const Index& n_of, const V& r, const V& u) {
    V g;
    const double n = n_of(r, g);
    return {u, (g - g.dot(u) * u) / n, n};
}
Ray_Point rk4_step(const Index& n_of, const Ray_Point& y, double ds) {
    const Derivative k1 = derivative(n_of, y.pos, y.dir);
    const Derivative k2 = derivative(n_of, y.pos + ds / 2 * k1.dr, y.dir + ds / 2 * k1.du);
    const Derivative k3 = derivative(n_of, y.pos + ds / 2 * k2.dr, y.dir + ds / 2 * k2.du);
    const Derivative k4 = derivative(n_of, y.pos + ds * k3.dr, y.dir + ds * k3.du);
    Ray_Point out;
    out.pos = y.pos + ds / 6 * (k1.dr + 2 * k2.dr + 2 * k3.dr + k4.dr);
    out.dir = (y.dir + ds / 6 * (k1.du + 2 * k2.du + 2 * k3.du + k4.du)).normalized();
    out.opl = y.opl + ds / 6 * (k1.dL + 2 * k2.dL + 2 * k3.dL + k4.dL);
    return out;
}
// From y inside the medium to the plane z = z_end.
Ray_Point integrate_to_plane(const Index& n_of, Ray_Point y, double z_end) {
    const double ds = 1e-3;
    while (y.pos.z() + 1.5 * ds * y.dir.z() < z_end) y = rk4_step(n_of, y, ds);
    for (int i = 0; i < 4; ++i) y = rk4_step(n_of, y, (z_end - y.pos.z()) / y.dir.z());
    return y;
}
// Snell's law at a face normal to z: the tangential part of n u is kept.
V refract_at_z_face(const V& u, double n1, double n2) {
    V t = n1 / n2 * V(u.x(), u.y(), 0.0);
    return V(t.x(), t.y(), std::sqrt(1.0 - t.squaredNorm()));
}

}  // namespace

// Object 10 before a slab of 20 whose medium frame is its front face, image
// plane 10 behind it. A ray from the object in air enters the slab, bends, and
// arrives at the rear face: position, direction and optical path there, and the
// direction in air behind it, as the test's own integration has them.
TEST_F(TracerGrin, PathsAgainstAnIntegrationOfTheirOwn) {
    struct Case {
        const char* what;
        k_Type_GRIN profile;
        std::vector<double> gp;  // GP0 (the step), GP1, GP2
        V start;                 // on the object surface
        V dir;
        double tol;  // of positions (mm), directions and optical paths (mm)
    } cases[] = {
        // The integration is of fourth order: a tenth of the step gains about
        // four digits, down to what the test's own integration holds.
        {"radial rod", k_Type_GRIN::RADIAL, {0.1, -0.002}, V(0, 2, 0), V(0.02, -0.05, 1), 2e-10},
        {"radial rod, a tenth of the step", k_Type_GRIN::RADIAL, {0.01, -0.002}, V(0, 2, 0), V(0.02, -0.05, 1),
         2e-12},
        {"fish-eye", k_Type_GRIN::MAX_EYE, {0.1, 10.0, 10.0}, V(0, 3, 0), V(0.03, 0.1, 1), 5e-8},
        {"fish-eye, a hundredth of the step", k_Type_GRIN::MAX_EYE, {0.001, 10.0, 10.0}, V(0, 3, 0),
         V(0.03, 0.1, 1), 2e-12},
    };
    int count = 0;
    for (const Case& c : cases) {
        const std::string glass = "GRIN" + std::to_string(++count);
        add_grin_glass(glass, c.profile, c.gp);
        build_lens({{0.0, 10.0}, {0.0, 20.0, glass}, {0.0, 10.0}, {0.0, 0.0}});
        open_apertures();
        const k_Ray r = trace(start_at(0, c.start, c.dir));
        ASSERT_EQ(r.status, S::success) << c.what;

        // The profile in the medium frame, which is the front face's, the
        // global frame here.
        ASSERT_EQ(vertex_z(1), 0.0);
        const double n0 = glasses_in_use().find_glass(glass)->get_index(0, 0).real();
        const double b = c.gp[1], z0 = c.gp.size() > 2 ? c.gp[2] : 0.0;
        const Index n_of = [&](const V& p, V& g) {
            if (c.profile == k_Type_GRIN::RADIAL) {
                g = V(2 * n0 * b * p.x(), 2 * n0 * b * p.y(), 0);
                return n0 * (1 + b * (p.x() * p.x() + p.y() * p.y()));
            }
            const V q = p - V(0, 0, z0);
            const double f = 1 + q.squaredNorm() / (b * b);
            g = -2 * n0 / (b * b * f * f) * q;
            return n0 / f;
        };
        const double na = air_index();
        const V u0 = c.dir.normalized();
        const V p0(c.start.x(), c.start.y(), vertex_z(0));
        Ray_Point y;
        y.pos = p0 + u0 * (-p0.z() / u0.z());
        V g;
        y.dir = refract_at_z_face(u0, na, n_of(y.pos, g));
        y.opl = na * (y.pos - p0).norm();
        const Ray_Point e = integrate_to_plane(n_of, y, 20.0);
        const V out = refract_at_z_face(e.dir, n_of(e.pos, g), na);

        const k_Ray_State& a = arrival(r, 2);
        EXPECT_LT((a.pos - e.pos).norm(), c.tol) << c.what;
        EXPECT_LT((a.dir - e.dir).norm(), c.tol) << c.what;
        EXPECT_NEAR(a.phase, e.opl, c.tol) << c.what;
        EXPECT_LT((arrival(r, 3).dir - out).norm(), c.tol) << c.what;
        EXPECT_LT((arrival(r, 3).pos - (e.pos + out * (10.0 / out.z()))).norm(), 2 * c.tol) << c.what;
        // The path nodes are spaced along the path, whatever the step.
        EXPECT_LT(r.segments.size(), 40u) << c.what;
    }
}

// A fish-eye of radius 1 about a point 1 behind the front face of a slab 100
// thick: a ray entering 3 from the axis runs on a circle some 3 across and
// never reaches the rear face. The walk ends at its own step limit, with a
// bounded path record, however fine the step.
TEST_F(TracerGrin, RayThatNeverLeavesTheMedium) {
    int count = 0;
    for (const double step : {0.1, 0.001}) {
        const std::string glass = "LOOP" + std::to_string(++count);
        add_grin_glass(glass, k_Type_GRIN::MAX_EYE, {step, 1.0, 1.0});
        build_lens({{0.0, 10.0}, {0.0, 100.0, glass}, {0.0, 10.0}, {0.0, 0.0}});
        open_apertures();
        const k_Ray r = trace(start_at(0, V(0, 3, 0), V(0, 0, 1)));
        EXPECT_EQ(r.status, S::too_many_segments) << step;
        EXPECT_LE(r.segments.size(), std::size_t(k_Tracer::k_segment_limit)) << step;
        EXPECT_LT(r.current.pos.z(), 5.0) << step;
    }
}

// Maxwell's fish-eye n0 / (1 + |p - c|^2 / R^2) images every point p - c onto
// -R^2 (p - c) / |p - c|^2, along every ray, with the optical path pi n0 R / 2
// (half a great circle of the sphere whose stereographic image the medium is).
// Here it fills the object space, centred 5 behind the object surface (R = 5):
// rays from (0, 1) on the object surface meet at the conjugate point on the
// first surface, placed on the conjugate plane. The global origin is the first
// surface's vertex, so a medium left in the global frame would be centred
// the object distance away from where it belongs.
TEST_F(TracerGrin, ObjectSpaceFishEyeImagesOntoTheConjugatePoint) {
    const double R = 5.0;
    add_grin_glass("EYE", k_Type_GRIN::MAX_EYE, {0.01, R, 5.0});
    const V x(0, 1, -5);  // the object point from the centre
    const V image = -R * R * x / x.squaredNorm();
    const double thi = 5.0 + image.z();
    build_lens({{0.0, thi, "EYE"}, {0.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    const double n0 = glasses_in_use().find_glass("EYE")->get_index(0, 0).real();
    ASSERT_EQ(seq(0).medium_kind(false, 0), 1u);
    for (const V& dir : {V(0, 0, 1), V(0, -0.3, 1), V(0.2, 0.1, 1), V(-0.25, -0.4, 1)}) {
        const k_Ray r = trace(start_at(0, V(0, 1, 0), dir));
        ASSERT_EQ(r.status, S::success) << dir.transpose();
        const k_Ray_State& a = arrival(r, 1);
        EXPECT_LT((a.pos - V(image.x(), image.y(), vertex_z(1))).norm(), 1e-9) << dir.transpose();
        EXPECT_NEAR(a.phase, M_PI * n0 * R / 2, 1e-9) << dir.transpose();
    }
}
