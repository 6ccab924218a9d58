// One identified ray traced to a point of a surface or through a pupil point,
// checked where it lands, and the refusals before anything is traced.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exceptions.hpp"
#include "first_order/ray_ident.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "surfaces/ideal.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "trace_fixture.hpp"

namespace {

using S = k_Type_RayStatus;

class RayIdent : public TraceFixture {
public:
    RayIdent() { add_constant_index("N160", 1.6); }
    ~RayIdent() override {
        g_ref_rays.live = false;
        g_user_rays.reset_user_rays();
        g_fields.reset();
        fresh_system();
        g_system_settings.reset();
    }
    // A singlet in air, object 100 before it, EPD 1, stop at its front vertex.
    static void lens() {
        singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N160", 100.0, 66.0);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    }
    static Eigen::Vector3d landing(std::uint64_t surface) {
        Eigen::Vector3d p = Eigen::Vector3d::Constant(1e9);
        EXPECT_TRUE(get_ray_pos_after(g_user_rays.get_last_ray(), {0, surface}, p));
        return p;
    }
    // The object at infinity, a plane stop (surface 1, entrance pupil 10) and,
    // d behind it, an ideal lens of focal length 1000 (surface 2) with the
    // image at its focus b = f (in air), which it returns. The lens images the
    // stop's plane at v = b d / (d - b) from itself, magnified b / (b - d).
    static double stop_before_ideal_lens(double d) {
        fresh_system();
        insert<k_Ideal>(2);
        set(0, P::THI, 1e10);
        set(1, P::THI, d);
        set(2, P::EFL, 1000.0);
        const double b = 1000.0;  // EFL is the focal length in the system's air
        set(2, P::THI, b);
        g_seq_surf_list.set_stop(1, 0);
        g_system_settings.set_value(0, P::P_VAL, 0, 10.0);
        return b;
    }
    // Where the last single ray, leaving surface 2, crosses the plane z = v of
    // that surface's frame.
    static Eigen::Vector2d crossing_behind_lens(double v, std::uint64_t z = 0) {
        const k_Ray_State* s = find_ray_state(*g_user_rays.get_last_ray(), {0, 2}, false);
        if (s == nullptr) return Eigen::Vector2d::Constant(1e9);
        const Eigen::Vector3d p = seq(2).point_to_local(s->pos, z), d = seq(2).dir_to_local(s->dir, z);
        return (p + (v - p.z()) / d.z() * d).head<2>();
    }
    static std::string refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const APPception& e) {
            return e.what();
        }
        return "(none)";
    }
};

// Targeted points on the rear and the front surface, and two ray indexes
// of one slot that trace the same ray.
TEST_F(RayIdent, ATracedRayLandsOnTheSurfacePoint) {
    lens();
    const Eigen::Vector2d targets[] = {{0.3, 0.2}, {-0.4, 0.0}, {0.0, 0.45}};
    for (const auto& t : targets) {
        k_Ray_Ident id({7, 0, 0, 0});
        EXPECT_EQ(id.trace_ray_to_surface(t, {0, 2}), S::success);
        EXPECT_LT((landing(2).head<2>() - t).norm(), 1e-3);
        EXPECT_EQ(k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface(t, {0, 1}), S::success);
        EXPECT_LT((landing(1).head<2>() - t).norm(), 1e-3);
    }
}

// Points of the object surface of the default system (object 1 before the
// stop). The identified ray starts on the object at the chief ray's start,
// the axial point: aimed there it is on target with its first trace. Its
// start direction is what the aim may change, and no tilt moves the point
// where it leaves the object: the Jacobian's direction block is zero, the
// correction fails (arithmetic_fault), and that ray is still the last single
// ray. With the object at infinity the ray starts at the stop and never
// meets the object surface: skips_surface.
TEST_F(RayIdent, APointOfTheObjectSurfaceIsReachedOnlyWhereTheRayStarts) {
    struct Case {
        double object_distance;
        Eigen::Vector2d target;
        S status;
    };
    const Case cases[] = {{1.0, {0.0, 0.0}, S::success},
                          {1.0, {0.5, -0.2}, S::arithmetic_fault},
                          {1e10, {0.0, 0.0}, S::skips_surface}};
    for (const Case& c : cases) {
        fresh_system();
        set(0, P::THI, c.object_distance);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
        const k_Ray* before = g_user_rays.get_last_ray();
        EXPECT_EQ(k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface(c.target, {0, 0}), c.status) << c.target.transpose();
        const k_Ray* ray = g_user_rays.get_last_ray();
        ASSERT_NE(ray, nullptr);
        EXPECT_NE(ray, before);
        if (c.object_distance == 1.0) {
            const Eigen::Vector3d p = seq(0).point_to_local(ray->first.pos, 0);
            EXPECT_LT(p.head<2>().norm(), 1e-12);
            EXPECT_EQ(ray->first.sur, (k_Surf_ID{0, 0}));
        }
    }
}

// Points of a flat and of a curved image surface, with the object near (the
// start direction is aimed) and at infinity (the start position is). The
// transfer matrices never end on the image: the corrections come from the
// ray leaving the rear surface, and the ray lands where it was sent.
TEST_F(RayIdent, ATracedRayLandsOnAnImagePoint) {
    struct Case {
        double object_distance, image_curvature;
    };
    for (const Case& c : {Case{100.0, 0.0}, Case{100.0, -0.02}, Case{1e10, 0.0}, Case{1e10, 0.03}}) {
        singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N160", c.object_distance, 30.0);
        set(3, P::CUY, c.image_curvature);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
        for (const Eigen::Vector2d& t : {Eigen::Vector2d(0.3, 0.2), Eigen::Vector2d(-1.5, 0.4), Eigen::Vector2d(0.0, 2.0)}) {
            EXPECT_EQ(k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface(t, {0, 3}), S::success) << c.object_distance;
            const k_Ray_State* s = find_ray_state(*g_user_rays.get_last_ray(), {0, 3}, true);
            ASSERT_NE(s, nullptr);
            const Eigen::Vector3d p = seq(3).point_to_local(s->pos, 0);
            EXPECT_LT((p.head<2>() - t).norm(), 1e-3) << c.object_distance << " " << c.image_curvature;
            // On the sphere through the vertex: sag c r^2 / (1 + sqrt(1 - c^2 r^2)).
            const double r2 = t.squaredNorm(), k = c.image_curvature;
            EXPECT_NEAR(p.z(), k * r2 / (1.0 + std::sqrt(1.0 - k * k * r2)), 1e-4);
        }
    }
}

// An image-space pupil point (px, py) is a point of the stop's image: the ray
// leaving the lens crosses the plane v at R (px, py), R = 5 b / (b - d), and
// in object space it passed the stop at 5 (px, py) (up to the lens's own
// h^2 / 2b^2, 1.3e-5 at the rim).
TEST_F(RayIdent, ImageSpacePupilPointsCrossTheExitPupilAtTheirHeight) {
    const double d = 250.0, b = stop_before_ideal_lens(d);
    const double R = 5.0 * b / (b - d), v = b * d / (d - b);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    k_Ray_Ident id({0, 0, 0, 0});
    ASSERT_FALSE(id.get_telecentric().image_space);
    EXPECT_NEAR(id.xp_radius, R, 1e-6 * R);
    for (const Eigen::Vector2d& q : {Eigen::Vector2d(0.0, 1.0), Eigen::Vector2d(0.6, -0.8), Eigen::Vector2d(-0.5, 0.25)}) {
        EXPECT_EQ(id.trace_reference_ray(q, false), S::success);
        EXPECT_LT((crossing_behind_lens(v) - R * q).norm(), 1e-3) << q.transpose();
        EXPECT_LT((landing(1).head<2>() - 5.0 * q).norm(), 1e-3) << q.transpose();
    }
}

// Two zoom positions: the object at infinity (the start position is aimed)
// and the stop on the lens's front focal plane (d = b), so that the stop's
// image lies at infinity; then the object 2000 before the stop (the start
// direction is aimed) with the stop 250 before the lens. Position 1 is
// image-space telecentric and refuses image-space pupil points; position 2
// keeps its pupil, its mode and its image-space traces.
TEST_F(RayIdent, TelecentricityAndAimingModeBelongToTheirZoomPosition) {
    const double d = 250.0, b = stop_before_ideal_lens(d);
    zooms(1);
    g_seq_surf_list.zoom_param(0, P::THI);
    g_seq_surf_list.zoom_param(1, P::THI);
    set(0, P::THI, 2000.0, 1);
    set(1, P::THI, b, 0);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(0) && g_ref_rays.has_first_order(1)) << g_ref_rays.status_text();
    k_Ray_Ident telecentric({0, 0, 0, 0}), plain({0, 0, 1, 0});
    EXPECT_TRUE(telecentric.get_telecentric().image_space);
    EXPECT_FALSE(telecentric.get_telecentric().object_space);
    EXPECT_FALSE(plain.get_telecentric().image_space);
    EXPECT_TRUE(telecentric.large_object);
    EXPECT_FALSE(plain.large_object);
    EXPECT_EQ(refusal([&] { telecentric.trace_reference_ray({0, 1}, false); }), "Image space telecentric!");
    EXPECT_EQ(telecentric.trace_reference_ray({0, 1}, true), S::success);
    EXPECT_LT((landing(1).head<2>() - Eigen::Vector2d(0.0, 5.0)).norm(), 1e-3);
    const Eigen::Vector2d q(0.6, -0.8);
    EXPECT_EQ(plain.trace_reference_ray(q, false), S::success);
    EXPECT_LT((crossing_behind_lens(b * d / (d - b), 1) - 5.0 * b / (b - d) * q).norm(), 1e-3);
}

// The entrance pupil is the stop at the front vertex (radius 0.5): a pupil
// point (px, py) reaches the first surface at 0.5 (px, py).
TEST_F(RayIdent, ObjectSpacePupilPointsMeetTheStopAtTheirHeight) {
    lens();
    k_Ray_Ident id({0, 0, 0, 0});
    EXPECT_FALSE(id.get_telecentric().object_space);
    EXPECT_EQ(id.trace_reference_ray({0.0, 1.0}, true), S::success);
    EXPECT_LT((landing(1).head<2>() - Eigen::Vector2d(0.0, 0.5)).norm(), 1e-3);
    EXPECT_EQ(id.trace_reference_ray({-0.6, 0.2}, true), S::success);
    EXPECT_LT((landing(1).head<2>() - Eigen::Vector2d(-0.3, 0.1)).norm(), 1e-3);
}

// An aim that converges leaves the ray traced to its end. A ray outside the
// stop's circle is traced on through it (without power), no failure: the
// trace succeeds. One that then misses a surface is no success: the trace
// answers the ray's own status, and the ray keeps its path as far as it went.
TEST_F(RayIdent, ARayLostAfterItsAimIsNoSuccess) {
    lens();
    k_Ray_Ident id({0, 0, 0, 0});
    EXPECT_EQ(id.trace_reference_ray({0.0, 1.4}, true), S::success);
    EXPECT_EQ(g_user_rays.get_last_ray()->status, S::success);
    EXPECT_LT((landing(1).head<2>() - Eigen::Vector2d(0.0, 0.7)).norm(), 1e-3);
    landing(3);
    // The rear face a sphere of radius 0.6: the ray 0.7 off the axis misses it.
    singlet(1.0 / 80.0, -1.0 / 0.6, 4.0, "N160", 100.0, 66.0);
    g_ref_rays.update_all();
    ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
    k_Ray_Ident steep({0, 0, 0, 0});
    EXPECT_EQ(steep.trace_reference_ray({0.0, 0.2}, true), S::success);
    EXPECT_EQ(steep.trace_reference_ray({0.0, 1.4}, true), S::skips_surface);
    EXPECT_EQ(g_user_rays.get_last_ray()->status, S::skips_surface);
    EXPECT_LT((landing(1).head<2>() - Eigen::Vector2d(0.0, 0.7)).norm(), 1e-3);
    EXPECT_EQ(steep.trace_ray_to_surface({0.0, 0.7}, {0, 1}), S::skips_surface);
    EXPECT_LT((landing(1).head<2>() - Eigen::Vector2d(0.0, 0.7)).norm(), 1e-9);
}

TEST_F(RayIdent, RefusalsComeBeforeAnyTrace) {
    lens();
    EXPECT_EQ(refusal([] { k_Ray_Ident({169, 0, 0, 0}); }), "Invalid ray identification parameters!");
    EXPECT_EQ(refusal([] { k_Ray_Ident({0, 1, 0, 0}); }), "Invalid ray identification parameters!");
    EXPECT_EQ(refusal([] { k_Ray_Ident({0, 0, 1, 0}); }), "Invalid ray identification parameters!");
    EXPECT_EQ(refusal([] { k_Ray_Ident({0, 0, 0, 1}); }), "Invalid ray identification parameters!");
    k_Ray_Ident ok({168, 0, 0, 0});
    EXPECT_EQ(refusal([&] { ok.trace_ray_to_surface({0, 0}, {0, 9}); }), "Invalid surface ID!");
    EXPECT_EQ(refusal([&] { ok.trace_ray_to_surface({0, 0}, {1, 0}); }), "Invalid surface ID!");

    // A zoom position without first order: no start records, iterator_trouble;
    // the last single ray is left alone.
    g_ref_rays.fo_props[0].valid = false;
    k_Ray_Ident none({0, 0, 0, 0});
    EXPECT_EQ(none.get_start_state().state, S::iterator_trouble);
    EXPECT_FALSE(none.get_start_state().first_order);
    EXPECT_EQ(g_user_rays.get_last_ray(), nullptr);
    EXPECT_EQ(refusal([&] { none.trace_ray_to_surface({0, 0}, {0, 2}); }), "Could not start: iterator_trouble");
    EXPECT_EQ(refusal([&] { none.trace_reference_ray({0, 0}, true); }), "Could not start: iterator_trouble");
    EXPECT_EQ(refusal([&] { none.trace_ray_to_surface({0, 0}, {0, 9}); }), "Invalid surface ID!");
    EXPECT_EQ(g_user_rays.get_last_ray(), nullptr);
}

// A chief reference ray with a non-failure status starts normally; a failed
// one leaves the slot without start records, so the start is iterator_trouble.
TEST_F(RayIdent, TheChiefRaysStatusDecidesTheStart) {
    lens();
    k_Ray& chief = *g_ref_rays.rays[0][0][0][0];
    chief.status = S::out_of_ape;
    k_Ray_Ident id({3, 0, 0, 0});
    EXPECT_EQ(id.get_start_state().state, S::out_of_ape);
    EXPECT_EQ(id.trace_ray_to_surface({0.1, 0.1}, {0, 2}), S::success);
    chief.status = S::skips_surface;
    k_Ray_Ident failed({3, 0, 0, 0});
    EXPECT_EQ(refusal([&] { failed.trace_reference_ray({0, 1}, false); }), "Could not start: iterator_trouble");
    chief.status = S::success;
}

// Telecentricity bounds are strict; a failed trace still becomes the last ray.
TEST_F(RayIdent, TelecentricPupilsAndFailedTraces) {
    lens();
    k_Ray_Ident id({0, 0, 0, 0});
    id.object_telecentric = true;
    EXPECT_EQ(refusal([&] { id.trace_reference_ray({0, 1}, true); }), "Object space telecentric!");
    EXPECT_EQ(id.trace_reference_ray({0, 0}, false), S::success);  // the image side still traces
    id.object_telecentric = false;
    id.image_telecentric = true;
    EXPECT_EQ(refusal([&] { id.trace_reference_ray({0, 1}, false); }), "Image space telecentric!");

    // The bounds: |m_ENP| below 1e-13, |m_XP| above 1e11, both strict.
    k_FirstOrder_Props& fo = g_ref_rays.fo_props[0];
    const double m_enp = fo.m_ENP, m_xp = fo.m_XP;
    struct Case {
        double m_enp, m_xp;
        bool object, image;
    };
    for (const Case& c : {Case{1e-13, 1e11, false, false}, Case{-5e-14, -2e11, true, true}, Case{0.0, 1.0, true, false}}) {
        fo.m_ENP = c.m_enp;
        fo.m_XP = c.m_xp;
        const k_Ray_Ident::Telecentric t = k_Ray_Ident({0, 0, 0, 0}).get_telecentric();
        EXPECT_EQ(t.object_space, c.object) << c.m_enp;
        EXPECT_EQ(t.image_space, c.image) << c.m_xp;
    }
    fo.m_ENP = m_enp;
    fo.m_XP = m_xp;

    // Beyond the rim of the rear sphere (radius 80): no ray meets it there.
    const k_Ray* before = g_user_rays.get_last_ray();
    const S s = k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface({0.0, 100.0}, {0, 2});
    EXPECT_NE(s, S::success);
    EXPECT_NE(g_user_rays.get_last_ray(), nullptr);
    EXPECT_NE(g_user_rays.get_last_ray(), before);
    // It carries the failure, and nothing of the traces the aim tried reads
    // as its path: here, and where every trace of the aim went through (a
    // correction that cannot reach a point far beyond the rim).
    for (const double y : {100.0, 1000.0}) {
        const S failure = k_Ray_Ident({0, 0, 0, 0}).trace_ray_to_surface({0.0, y}, {0, 2});
        EXPECT_FALSE(is_ray_status_ok(failure)) << y;
        const k_Ray& last = *g_user_rays.get_last_ray();
        EXPECT_EQ(last.status, failure) << y;
        EXPECT_TRUE(last.segments.empty()) << y;
        EXPECT_EQ(last.current.pos, last.first.pos) << y;
    }
}

}  // namespace
