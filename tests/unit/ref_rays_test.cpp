// The reference-ray store: its status report on constructed failures, the
// object geometry and aiming steps of a zoom position, and the first-order
// record of thick lenses against the thick-lens formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "rays/ref_rays.hpp"
#include "rays/tracer.hpp"
#include "trace_fixture.hpp"

namespace {

using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

// A store shaped by hand: fields x wavelengths at one zoom position, every
// slot five rays of status success.
void shape_store(k_Ref_Rays& R, std::uint64_t fields, std::uint64_t waves) {
    R.field_count = fields;
    R.wavelength_count = waves;
    R.zoom_count = 1;
    R.rays.resize(fields);
    for (auto& f : R.rays) {
        f.resize(waves);
        for (auto& w : f) {
            w.resize(1);
            for (int k = 0; k < 5; ++k) w[0].push_back(std::make_unique<k_Ray>(k_Param_RayTrace{}));
        }
    }
}

TEST(RefRaysReport, LabelsCarryTwoDigitOneBasedNumbers) {
    k_Ref_Rays R;
    EXPECT_EQ(R.ray_label({0, 1, 0, 0}), "CH F01 W02 Z01");
    EXPECT_EQ(R.ray_label({4, 2, 9, 11}), "YM F12 W03 Z10");
    EXPECT_EQ(R.ray_label({2, 0, 24, 24}), "XM F25 W01 Z25");
}

TEST(RefRaysReport, ListsFailuresBySlotAndPrimaryChiefOnce) {
    k_Ref_Rays R;
    shape_store(R, 2, 1);
    const std::string head = "F1 PWL ray errors:\n\nRemaining rays errors:\nZ01:\nDiagnostic errors:\n";
    EXPECT_EQ(R.status_text(), head);
    EXPECT_EQ(R.ray_errors_text(0, 0, 0), "");

    R.rays[1][0][0][2]->status = S::iterator_trouble;
    EXPECT_EQ(R.status_text(),
              "F1 PWL ray errors:\n\nRemaining rays errors:\nZ01:\n  XM F02 W01 Z01: iterator_trouble\n\n"
              "Diagnostic errors:\n");

    // The axial chief at the primary wavelength under the first heading
    // only; two failures of one slot on consecutive lines; the diagnostics last.
    R.rays[0][0][0][0]->status = S::skips_surface;
    R.rays[1][0][0][4]->status = S::too_many_segments;
    R.diagnostics = "Error: unknown pupil type.\n";
    EXPECT_EQ(R.status_text(),
              "F1 PWL ray errors:\nZ01:\n CH F01 W01 Z01: skips_surface\n\nRemaining rays errors:\nZ01:\n"
              "  XM F02 W01 Z01: iterator_trouble\n  YM F02 W01 Z01: too_many_segments\n\n"
              "Diagnostic errors:\nError: unknown pupil type.\n");
}

TEST(RefRaysReport, AccessorsAnswerZerosOutOfRangeAndOnEmptyLists) {
    k_Ref_Rays R;
    shape_store(R, 0, 0);  // an empty field list: no slot, no wrap-around
    EXPECT_EQ(R.get_ref_ray({0, 0, 0, 0}), nullptr);
    EXPECT_TRUE(R.get_ray_fan(0, 0, 0).empty());
    EXPECT_FALSE(R.has_first_order(0));
    EXPECT_EQ(R.get_focal_length(false, 3), 0.0);
    EXPECT_EQ(R.get_zoom_settings(7)[0], 0u);
    EXPECT_EQ(R.get_fo_entry(5).ref_enp, 0.0);
    EXPECT_TRUE(R.store_is_complete());
    EXPECT_EQ(R.status_text(), "F1 PWL ray errors:\n\nRemaining rays errors:\nZ01:\nDiagnostic errors:\n");
}

class RefRays : public TraceFixture {
public:
    RefRays() { add_constant_index("N160", 1.6); }

    // The snapshot steps of an update, without rays.
    static void snapshot(k_Ref_Rays& R) {
        R.copy_system_settings();
        R.update_surfaces();
        R.update_object_geometry();
        R.resize_store();
        R.resize_first_order();
    }
    // The primary chief ray of zoom 0 given by hand: from the object point
    // (x, y, 0) along dir, traced.
    static void place_chief(k_Ref_Rays& R, const V& pos, const V& dir) {
        auto& slot = R.rays[0][R.pwl.value_at(0)][0];
        slot.clear();
        slot.push_back(std::make_unique<k_Ray>(start_at(0, pos, dir)));
        std::vector<k_Ray*> list{slot[0].get()};
        k_Tracer().trace_rays(list, true);
        ASSERT_TRUE(is_ray_status_ok(slot[0]->status));
    }
    // The record of the lens built, from an axial chief ray on the object.
    static k_FirstOrder_Props estimate_on_axis(k_Ref_Rays& R) {
        open_apertures();
        snapshot(R);
        place_chief(R, V(0, 0, 0), V(0, 0, 1));
        R.estimate_first_order();
        return R.get_fo_entry(0);
    }
};

TEST_F(RefRays, AimingStepsFollowThePupilAndTheObjectDistance) {
    k_Ref_Rays R;
    singlet(0.0125, -0.0125, 4.0, "N160", 100.0, 66.0);
    snapshot(R);
    EXPECT_NEAR(R.object_distance.value_at(0), 100.0, 1e-12);
    k_Ref_Rays::put(R.pupil_value, 0, 10.0);  // EPD 10
    R.update_object_geometry();
    EXPECT_NEAR(R.position_step.value_at(0), 0.05, 1e-15);
    EXPECT_NEAR(R.max_direction_step.value_at(0), 0.005, 1e-15);
    EXPECT_NEAR(R.direction_step.value_at(0), 0.0005, 1e-15);
    EXPECT_FALSE(R.large_object.value_at(0));
    EXPECT_EQ(R.diagnostics, "");

    // A distant object with a HEIGHT field and then an ONA pupil.
    singlet(0.0125, -0.0125, 4.0, "N160", 1e9, 66.0);
    snapshot(R);
    k_Ref_Rays::put(R.pupil_value, 0, 10.0);
    k_Ref_Rays::put(R.field_type, 0, 1ULL);
    R.diagnostics.clear();
    R.update_object_geometry();
    EXPECT_TRUE(R.large_object.value_at(0));
    EXPECT_EQ(R.max_direction_step.value_at(0), k_Ref_Rays::min_direction_step);
    EXPECT_EQ(R.diagnostics, "Error: field height not compatible with large object distance.\n");
    k_Ref_Rays::put(R.pupil_type, 0, 1ULL);
    k_Ref_Rays::put(R.pupil_value, 0, 1e-6);
    R.diagnostics.clear();
    R.update_object_geometry();
    EXPECT_EQ(R.diagnostics,
              "Error: field height not compatible with large object distance.\n"
              "Error: ONA pupil not compatible with large object distance.\n");

    // An object on the first surface: finite steps, no division by zero.
    singlet(0.0125, -0.0125, 4.0, "N160", 0.0, 66.0);
    snapshot(R);
    for (double v : {R.max_direction_step.value_at(0), R.direction_step.value_at(0), R.position_step.value_at(0)})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_FALSE(R.large_object.value_at(0));
}

// n 1.6, R1 +80, R2 -80, thickness 4 in air, stop at the front vertex.
// Powers p1 = p2 = 0.6/80, phi = p1 + p2 - p1 p2 t / n; principal planes
// d1 = p2 t/(n phi) behind the front vertex and -p1 t/(n phi) from the rear
// one; the exit pupil is the front vertex imaged by the rear surface.
TEST_F(RefRays, ThickSingletFromTheChiefRaysArrivalAtTheFirstSurface) {
    const double n = 1.6, t = 4.0, p1 = 0.6 / 80.0, p2 = 0.6 / 80.0;
    const double phi = p1 + p2 - p1 * p2 * t / n, f = 1.0 / phi;
    const double h1 = p2 * t / (n * phi), h2 = -p1 * t / (n * phi);
    const double u = -t, xp = 1.0 / (p2 + n / u), m_xp = n * xp / u;

    k_Ref_Rays R;
    singlet(1.0 / 80.0, -1.0 / 80.0, t, "N160", 100.0, 66.0);
    const k_FirstOrder_Props e = estimate_on_axis(R);
    ASSERT_TRUE(e.valid) << R.diagnostics;
    // The engine's finite differences resolve lengths to some parts in 1e7.
    const double tol = 1e-6 * f;
    EXPECT_NEAR(e.F2, 67.297581, tol);
    EXPECT_NEAR(e.F2 + e.PP2, 66.035752, tol);  // BFL
    EXPECT_NEAR(e.F2, f, tol);
    EXPECT_NEAR(e.F1, -f, tol);
    EXPECT_NEAR(e.PP1, h1, tol);
    EXPECT_NEAR(e.PP2, h2, tol);
    EXPECT_NEAR(e.NP1, h1, tol);  // air on both sides
    EXPECT_NEAR(e.NP2, h2, tol);
    EXPECT_NEAR(e.PP1 + e.F1, -66.035752, tol);  // front focal point
    EXPECT_NEAR(e.ENP_POS, 0.0, 1e-7);
    EXPECT_NEAR(e.m_ENP, 1.0, 1e-7);
    EXPECT_NEAR(e.XP_POS, xp, 1e-5);
    EXPECT_NEAR(e.m_XP, m_xp, 1e-6);
    EXPECT_NEAR(R.get_determinant(0), 1.0, 1e-6);

    // EPD 1 (the default pupil): the pupils, the stop radius and the rim on
    // the first surface's axes.
    EXPECT_DOUBLE_EQ(e.ref_enp, 1.0);
    EXPECT_NEAR(e.ref_xp, m_xp, 1e-6);
    EXPECT_NEAR(e.stop_radius, 0.5, 1e-7);
    EXPECT_LT((e.enp_point - V::Zero()).norm(), 1e-7);
    EXPECT_LT((e.enp_dir - V::UnitZ()).norm(), 1e-12);
    EXPECT_LT((e.xp_point - V(0, 0, xp)).norm(), 1e-5);
    const V rim[4] = {V(0.5, 0, 0), V(-0.5, 0, 0), V(0, 0.5, 0), V(0, -0.5, 0)};
    for (int i = 0; i < 4; ++i) EXPECT_LT((e.enp_rim[i] - rim[i]).norm(), 1e-7) << i;
    EXPECT_EQ(R.diagnostics, "");
}

// A second lens: a plano-convex element (n 1.5, R1 +50, flat back, thickness
// 6) with the stop on a plane 10 behind it in air, the last surface before the
// image. f = R1/(n - 1) = 100; the front principal plane on the front vertex,
// the rear one t/n in front of the rear vertex. The entrance pupil is the stop
// imaged back through the lens (1/s' - 1/s = 1/f from the principal planes);
// nothing follows the stop, so the exit pupil is the stop itself.
TEST_F(RefRays, PlanoConvexWithARearStopHasItsPupilsWhereGaussPutsThem) {
    const double n = 1.5, t = 6.0, f = 50.0 / (n - 1.0);
    const double h2 = -t / n;                          // rear principal plane from the rear vertex
    const double s_img = 10.0 - h2;                    // the stop from H2
    const double s_obj = 1.0 / (1.0 / s_img - 1.0 / f);  // its conjugate from H1 (the front vertex)
    const double m = s_img / s_obj;                    // stop size over entrance-pupil size

    k_Ref_Rays R;
    build_lens({{0.0, 200.0}, {1.0 / 50.0, t, "N150"}, {0.0, 10.0}, {0.0, 90.0}, {0.0, 0.0}}, 3);
    const k_FirstOrder_Props e = estimate_on_axis(R);
    ASSERT_TRUE(e.valid) << R.diagnostics;
    EXPECT_NEAR(e.F2, f, 1e-4);
    EXPECT_NEAR(e.F1, -f, 1e-4);
    EXPECT_NEAR(e.PP1, 0.0, 1e-4);
    EXPECT_NEAR(e.PP2, t + h2 - (t + 10.0), 1e-4);  // from the stop plane, the last surface
    EXPECT_NEAR(e.ENP_POS, s_obj, 1e-4);
    EXPECT_NEAR(e.m_ENP, m, 1e-6);
    EXPECT_NEAR(e.XP_POS, 0.0, 1e-6);
    EXPECT_NEAR(e.m_XP, m, 1e-6);
    EXPECT_NEAR(e.stop_radius, 0.5 * m, 1e-6);  // EPD 1
    EXPECT_LT((e.enp_point - V(0, 0, s_obj)).norm(), 1e-4);
}

}  // namespace
