// One identified ray traced to a point of a surface or through a pupil point,
// checked where it lands, and the refusals before anything is traced.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exceptions.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_ident.hpp"
#include "rays/ray_list.hpp"
#include "rays/ref_rays.hpp"
#include "system/field_list.hpp"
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
    static std::string refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const APPception& e) {
            return e.what();
        }
        return "(none)";
    }
};

// Targeted points on the rear surface and on the image, and two ray indexes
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
}

}  // namespace
