// The reference-ray store: its status report on constructed failures, the
// object geometry and aiming steps of a zoom position, and the first-order
// record of thick lenses against the thick-lens formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "system/field_point.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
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
    // The thick singlet 100 behind the object, a second field at
    // 5 degrees, the snapshot and the primary chief rays.
    static void singlet_with_oblique_field(k_Ref_Rays& R) {
        singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N160", 100.0, 66.0);
        open_apertures();
        g_fields.ins_denizen(1, std::make_shared<k_DenField>());
        g_fields.set_value(1, P::Y, 0, 5.0);
        snapshot(R);
        R.update_chief_rays(true);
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
    // The engine's finite differences resolve lengths to some parts in 1e10;
    // the figures here are rounded to 1e-6.
    const double tol = 1e-9 * f, rounded = 1e-6;
    EXPECT_NEAR(e.F2, 67.297581, rounded);
    EXPECT_NEAR(e.F2 + e.PP2, 66.035752, rounded);  // BFL
    EXPECT_NEAR(e.F2, f, tol);
    EXPECT_NEAR(e.F1, -f, tol);
    EXPECT_NEAR(e.PP1, h1, tol);
    EXPECT_NEAR(e.PP2, h2, tol);
    EXPECT_NEAR(e.NP1, h1, tol);  // air on both sides
    EXPECT_NEAR(e.NP2, h2, tol);
    EXPECT_NEAR(e.PP1 + e.F1, -66.035752, rounded);  // front focal point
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

// The chief-ray step and the estimate together: the primary chief ray aimed
// through the centre of the stop (the front vertex), the first order from
// it, then an oblique field's chief ray aimed there too. In air the 5 degree
// chief ray through the vertex starts 100 tan 5 below the axis.
TEST_F(RefRays, ChiefRaysAreAimedAtTheCentreOfTheStop) {
    const double phi = 0.015 - 0.0075 * 0.0075 * 4.0 / 1.6;
    k_Ref_Rays R;
    singlet_with_oblique_field(R);
    const k_Ray* axial = R.get_ref_ray({0, 0, 0, 0});
    ASSERT_NE(axial, nullptr);
    EXPECT_TRUE(is_ray_status_ok(axial->status));
    EXPECT_EQ(R.get_ref_ray({0, 0, 0, 1}), nullptr);  // no slot content before the estimate
    R.estimate_first_order();
    ASSERT_TRUE(R.has_first_order(0)) << R.diagnostics;
    EXPECT_NEAR(R.get_focal_length(false, 0), 1.0 / phi, 1e-6 / phi);

    R.update_chief_rays(false);
    const k_Ray* oblique = R.get_ref_ray({0, 0, 0, 1});
    ASSERT_NE(oblique, nullptr);
    ASSERT_TRUE(is_ray_status_ok(oblique->status)) << R.status_text();
    Eigen::Vector3d at_stop;
    ASSERT_TRUE(get_ray_pos_after(oblique, {0, 1}, at_stop));
    EXPECT_LT(at_stop.head<2>().norm(), 1e-3);
    EXPECT_NEAR(oblique->first.pos.y(), -100.0 * std::tan(5.0 * M_PI / 180.0), 1e-3);
    EXPECT_NEAR(oblique->first.pos.x(), 0.0, 1e-9);
    EXPECT_EQ(R.diagnostics, "");

    // A stop 10 behind a plano-convex lens: the paraxial entrance pupil is
    // only the first guess of a 10 degree chief ray; the aim brings it onto
    // the stop's centre.
    build_lens({{0.0, 200.0}, {1.0 / 50.0, 6.0, "N150"}, {0.0, 10.0}, {0.0, 90.0}, {0.0, 0.0}}, 3);
    open_apertures();
    g_fields.set_value(1, P::Y, 0, 10.0);
    snapshot(R);
    R.update_chief_rays(true);
    R.estimate_first_order();
    R.update_chief_rays(false);
    ASSERT_TRUE(is_ray_status_ok(oblique->status)) << R.status_text();
    ASSERT_TRUE(get_ray_pos_after(oblique, {0, 3}, at_stop));
    EXPECT_LT(at_stop.head<2>().norm(), 1e-3);
    g_fields.reset();
}

// A field direction without length and a HEIGHT field outside the object
// sphere's domain have no start: skips_surface, and one line for a zoom
// position with first order; the retrace keeps that status.
TEST_F(RefRays, ChiefRaysWithoutAStartAreReportedAndKeptFailed) {
    k_Ref_Rays R;
    singlet_with_oblique_field(R);
    R.estimate_first_order();
    ASSERT_TRUE(R.has_first_order(0));
    k_Ref_Rays::put(R.field_type, 0, 7ULL);  // no such field kind
    R.update_chief_rays(false);
    EXPECT_EQ(R.diagnostics, "CH F02 W01 Z01: unknown field type.\nCH F02 W01 Z01: failed to start.\n");
    const k_Ray* r = R.get_ref_ray({0, 0, 0, 1});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, S::skips_surface);
    R.retrace_all();
    EXPECT_EQ(r->status, S::skips_surface);
    EXPECT_TRUE(is_ray_status_ok(R.get_ref_ray({0, 0, 0, 0})->status));

    // HEIGHT 100 on an object sphere of radius 50.
    set(0, P::CUY, 0.02);
    g_fields.set_value(0, P::FTYP, 0, std::string("HEIGHT"));
    g_fields.set_value(1, P::Y, 0, 100.0);
    snapshot(R);
    k_Ref_Rays::put(R.field_type, 0, 1ULL);
    R.diagnostics.clear();
    R.update_chief_rays(false);
    EXPECT_EQ(R.diagnostics, "CH F02 W01 Z01: failed to start.\n");
    EXPECT_EQ(r->status, S::skips_surface);
    g_fields.reset();
}

// One aim with fallbacks: a start that cannot be traced (its surface does not
// exist) fails, the next fallback is taken and aimed, and the ray keeps it. A
// 5 degree ray aimed at the centre of the stop (the front vertex, 100 away in
// air) starts 100 tan 5 below the axis. With no fallback that aims, the ray is
// iterator_trouble.
TEST_F(RefRays, AimingFallsBackInTurnAndFailsAsIteratorTrouble) {
    k_Ref_Rays R;
    singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N160", 100.0, 66.0);
    open_apertures();
    snapshot(R);
    const V dir = field_angles_to_direction(Eigen::Vector2d(0, 5));
    k_Param_RayTrace lost = start_at(0, V(0, -5, 0), dir);
    lost.state.sur = {0, 99};
    const k_Param_RayTrace good = start_at(0, V(0, -5, 0), dir);

    k_Ray ray(lost);
    R.iterate_ray(&ray, {lost, good}, Eigen::Vector2d::Zero());
    ASSERT_TRUE(is_ray_status_ok(ray.status));
    EXPECT_EQ(ray.start.state.sur.list_index, 0u);
    EXPECT_NEAR(ray.first.pos.y(), -100.0 * std::tan(5.0 * M_PI / 180.0), 1e-3);
    EXPECT_LT((ray.first.dir - dir).norm(), 1e-12);  // the angle field keeps the direction
    // The iteration's traces stop at the stop; the aimed ray goes on to the image.
    EXPECT_EQ(ray.current.sur.list_index, g_seq_surf_list.size() - 1);

    k_Ray stuck(lost);
    R.iterate_ray(&stuck, {lost}, Eigen::Vector2d::Zero());
    EXPECT_EQ(stuck.status, S::iterator_trouble);
    k_Ray none(lost);
    R.iterate_ray(&none, {}, Eigen::Vector2d::Zero());
    EXPECT_EQ(none.status, S::iterator_trouble);
}

// The paraxial image of a finite object obeys 1/v - 1/s = 1/f from the
// principal planes (s negative in front of H1); reported from the last
// surface.
TEST_F(RefRays, ParaxialImageOfAFiniteObjectFollowsTheGaussianFormula) {
    const double n = 1.6, t = 4.0, p = 0.6 / 80.0;
    const double phi = 2 * p - p * p * t / n, f = 1.0 / phi;
    const double h1 = p * t / (n * phi), h2 = -h1;
    for (double L : {200.0, 1000.0, 40.0}) {
        singlet(1.0 / 80.0, -1.0 / 80.0, t, "N160", L, 66.0);
        k_Ref_Rays R;
        ASSERT_TRUE(estimate_on_axis(R).valid);
        const double s = -(L + h1);
        const double v = 1.0 / (1.0 / f + 1.0 / s);
        const std::optional<double> d = R.paraxial_image_distance(0);
        ASSERT_TRUE(d.has_value());
        EXPECT_NEAR(*d, h2 + v, 1e-6 * std::fabs(v) + 1e-5) << L;
    }
    k_Ref_Rays R;
    snapshot(R);
    EXPECT_FALSE(R.paraxial_image_distance(0).has_value());  // no first order
}

// The process-wide store, live for one test: its updates follow the system.
class RefRaysUpdate : public RefRays {
public:
    ~RefRaysUpdate() override {
        g_ref_rays.live = false;
        g_ref_rays.clear_pim_reactions();
        g_user_rays.reset_user_rays();
        g_analysis_rays.reset_user_rays();
        g_fields.reset();
        g_system_settings.reset();
        if (g_system_wavelengths.size() > 1) g_system_wavelengths.del_denizen(1);
        g_system_wavelengths.set_value(0, P::WL, 0, 0.5);
    }
    // An equiconvex singlet in air (radii 80 mm, 4 mm thick), EPD 1, stop at its front vertex.
    static void equiconvex_singlet(const std::string& glass = "N160", double d1 = 100.0) {
        singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, glass, d1, 66.0);
        g_ref_rays.update_all();
    }
    // A triplet of NBK7 and N150, the object far away, the stop at list
    // position 4; fields at 0, 10 and 14 degrees.
    static void triplet_with_fields() {
        build_lens({{0.0, 1e10}, {1.0 / 22.0, 3.3, "NBK7"}, {-1.0 / 435.0, 6.0}, {-1.0 / 22.2, 1.0, "N150"},
                    {1.0 / 20.3, 4.8}, {1.0 / 79.7, 3.0, "NBK7"}, {-1.0 / 18.4, 42.2}, {0.0, 0.0}},
                   4);
        for (double y : {10.0, 14.0}) {
            g_fields.ins_denizen(g_fields.size(), std::make_shared<k_DenField>());
            g_fields.set_value(g_fields.size() - 1, P::Y, 0, y);
        }
    }
    static const k_Ray& ref(std::uint64_t k, std::uint64_t w = 0, std::uint64_t f = 0) {
        const k_Ray* r = g_ref_rays.get_ref_ray({k, w, 0, f});
        EXPECT_NE(r, nullptr);
        return *r;
    }
};

// Marginal rays: without iteration through the paraxial rim points (pulled in
// by the vignetting), with it onto the rim of the stop; the automatic
// apertures follow the marginal rays, and both switches go back on update_all.
TEST_F(RefRaysUpdate, MarginalRaysPassThePupilRimAndSizeTheApertures) {
    equiconvex_singlet();
    k_Ref_Rays& R = g_ref_rays;
    ASSERT_TRUE(R.store_is_complete());
    ASSERT_TRUE(R.has_first_order(0)) << R.status_text();
    for (std::uint64_t k = 0; k < 5; ++k) EXPECT_TRUE(is_ray_status_ok(ref(k).status)) << R.status_text();
    // From the object point at 100 to (0, 0.5) of the first vertex plane.
    EXPECT_LT((ref(3).first.dir - V(0, 0.5, 100).normalized()).norm(), 1e-9);
    EXPECT_LT((ref(2).first.dir - V(-0.5, 0, 100).normalized()).norm(), 1e-9);

    g_fields.set_value(0, P::VYP, 0, 0.5);  // a notice: the store follows
    EXPECT_LT((ref(3).first.dir - V(0, 0.25, 100).normalized()).norm(), 1e-9);

    R.iterate_marginals(true);
    Eigen::Vector3d p;
    ASSERT_TRUE(get_ray_pos_after(&ref(3), {0, 1}, p));
    EXPECT_LT((p.head<2>() - Eigen::Vector2d(0, 0.5)).norm(), 1e-3);
    // The stop's aperture is the largest marginal height on it.
    EXPECT_NEAR(g_seq_surf_list.get_surface(1)->get_semi_aperture(), 0.5, 1e-3);
    EXPECT_EQ(g_seq_surf_list.get_surface(0)->get_semi_aperture(), 0.0);

    R.iterate_all_chiefs(false);
    R.update_all();
    EXPECT_TRUE(R.get_chief_flag());
    EXPECT_FALSE(R.get_marginal_flag());
    EXPECT_LT((ref(3).first.dir - V(0, 0.25, 100).normalized()).norm(), 1e-9);
}

// A stop that no marginal ray reaches takes its aperture from the first-order
// pupil, and only from a valid one: an estimate that failed leaves the figures
// of an earlier one behind, which the aperture must not show.
TEST_F(RefRaysUpdate, TheStopsApertureComesFromAValidFirstOrderOnly) {
    equiconvex_singlet();
    k_Ref_Rays& R = g_ref_rays;
    ASSERT_TRUE(R.has_first_order(0)) << R.status_text();
    R.rays.clear();  // no ray reaches any surface
    R.fo_props[0].stop_radius = 0.75;
    R.set_auto_apertures();
    EXPECT_EQ(g_seq_surf_list.get_surface(1)->get_semi_aperture(), 0.75);
    EXPECT_EQ(g_seq_surf_list.get_surface(2)->get_semi_aperture(), 0.0);
    R.fo_props[0].valid = false;
    R.set_auto_apertures();
    EXPECT_EQ(g_seq_surf_list.get_surface(1)->get_semi_aperture(), 0.0);
    R.update_all();
}

// The apertures the update sets with the surface list muted reach every store
// of rays through the reference rays' notice, not only the stores the process
// names.
TEST_F(RefRaysUpdate, EveryStoreOfRaysHearsTheAperturesTheUpdateSets) {
    equiconvex_singlet();
    k_Ray_List store(10, k_Type_SystemData::NONE);
    ASSERT_FALSE(store.is_dirty());
    g_ref_rays.set_auto_apertures();
    EXPECT_TRUE(store.is_dirty());
    g_ref_rays.update_all();
}

// Every ray of the store as traced (its states bit for bit, its status).
std::vector<std::string> traced_rays(const k_Ref_Rays& R) {
    std::vector<std::string> out;
    const auto bits = [](const k_Ray_State& s) {
        std::string b;
        for (const double v : {s.pos.x(), s.pos.y(), s.pos.z(), s.dir.x(), s.dir.y(), s.dir.z(), s.E.x().real(),
                               s.E.x().imag(), s.E.y().real(), s.E.y().imag(), s.E.z().real(), s.E.z().imag(),
                               s.phase})
            b.append(reinterpret_cast<const char*>(&v), sizeof v);
        return b;
    };
    for (const auto& f : R.rays)
        for (const auto& w : f)
            for (const auto& slot : w)
                for (const auto& r : slot) {
                    std::string t = std::to_string(static_cast<int>(r->status)) + bits(r->first);
                    for (const k_Ray_Segment& g : r->segments) t += bits(g.before) + bits(g.after);
                    out.push_back(t);
                }
    return out;
}

// The update keeps the traces that the automatic apertures it sets cannot
// change: whatever the apertures were, growing (the rays first traced through
// apertures too small for them, their power cut) or shrinking, the store is
// what tracing every ray again gives.
TEST_F(RefRaysUpdate, TheRaysAreThoseOfATraceThroughTheNewApertures) {
    equiconvex_singlet();
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 3.0);
    k_Ref_Rays& R = g_ref_rays;
    ASSERT_TRUE(R.store_is_complete()) << R.status_text();
    for (const double c : {1.0 / 60.0, 1.0 / 80.0, 1.0 / 120.0}) {
        const double before = g_seq_surf_list.get_surface(2)->get_semi_aperture();
        set(1, P::CUY, c);
        ASSERT_NE(g_seq_surf_list.get_surface(2)->get_semi_aperture(), before);
        const std::vector<std::string> kept = traced_rays(R);
        R.retrace_all();
        EXPECT_EQ(traced_rays(R), kept) << c;
    }
    // Three zoom positions whose object distances differ: each position's
    // rays are tested against the apertures that every position sizes.
    zooms(3);
    g_seq_surf_list.zoom_param(0, P::THI);
    set(0, P::THI, 150.0, 1);
    set(0, P::THI, 60.0, 2);
    ASSERT_TRUE(R.store_is_complete()) << R.status_text();
    for (const double c : {1.0 / 70.0, 1.0 / 90.0}) {
        set(1, P::CUY, c);
        const std::vector<std::string> kept = traced_rays(R);
        R.retrace_all();
        EXPECT_EQ(traced_rays(R), kept) << c << " at 3 zoom positions";
    }
}

// A change of THI moves the object: the object distance and the marginal
// directions follow, the first order (from the first surface on) does not.
// A new field grows the store by one field of aimed rays; a new wavelength
// of a dispersive glass gets the thick-lens focal length of its index.
TEST_F(RefRaysUpdate, ChangesOfThicknessFieldAndWavelengthRefreshTheirParts) {
    equiconvex_singlet();
    k_Ref_Rays& R = g_ref_rays;
    const double f = R.get_focal_length(false, 0);
    set(0, P::THI, 200.0);
    EXPECT_NEAR(R.object_distance.value_at(0), 200.0, 1e-12);
    EXPECT_NEAR(R.get_focal_length(false, 0), f, 1e-9 * f);
    EXPECT_LT((ref(3).first.dir - V(0, 0.5, 200).normalized()).norm(), 1e-9);

    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 3.0);
    ASSERT_EQ(R.rays.size(), 3u);  // two fields and the axial row
    EXPECT_TRUE(R.store_is_complete());
    Eigen::Vector3d p;
    ASSERT_TRUE(get_ray_pos_after(&ref(0, 0, 1), {0, 1}, p));
    EXPECT_LT(p.head<2>().norm(), 1e-3);
    EXPECT_NEAR(ref(0, 0, 1).first.pos.y(), -200.0 * std::tan(3.0 * M_PI / 180.0), 1e-3);

    // N-BK7 at 0.5 and, as a second wavelength, 0.6 micrometres.
    equiconvex_singlet("NBK7", 200.0);
    g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
    g_system_wavelengths.set_value(1, P::WL, 0, 0.6);
    ASSERT_EQ(R.rays[0].size(), 2u);
    EXPECT_TRUE(R.store_is_complete());
    auto efl = [](double wl) {
        const double B[3] = {1.03961212, 0.231792344, 1.01046945}, C[3] = {0.00600069867, 0.0200179144, 103.560653};
        double n2 = 1.0;
        for (int i = 0; i < 3; ++i) n2 += B[i] * wl * wl / (wl * wl - C[i]);
        const double p = (std::sqrt(n2) - 1.0) / 80.0;
        return 1.0 / (2 * p - p * p * 4.0 / std::sqrt(n2));
    };
    EXPECT_NEAR(R.get_focal_length(false, 0), efl(0.5), 1e-6 * efl(0.5));
    // The primary wavelength moves to the second one: the record follows it.
    g_system_wavelengths.set_pwl(1, 0);
    EXPECT_NEAR(R.get_focal_length(false, 0), efl(0.6), 1e-6 * efl(0.6));
    g_system_wavelengths.set_pwl(0, 0);
}

// The image thickness made to follow the paraxial image distance: set on
// every update to the Gaussian image of the object; kept, with a line in the
// diagnostics, when a zoom position has no first order.
TEST_F(RefRaysUpdate, ImageThicknessFollowsTheParaxialImage) {
    const double n = 1.6, t = 4.0, p = 0.6 / 80.0;
    const double phi = 2 * p - p * p * t / n, f = 1.0 / phi;
    const double h1 = p * t / (n * phi), h2 = -h1;
    equiconvex_singlet();
    g_seq_surf_list.set_reaction(2, P::THI, {"___pim_dist___", 0, 0, 1.0, 0.0});
    set(0, P::THI, 150.0);
    const double v = 1.0 / (1.0 / f - 1.0 / (150.0 + h1));
    EXPECT_NEAR(std::get<double>(g_seq_surf_list.get_value(2, P::THI, 0)), h2 + v, 1e-6 * v);
    EXPECT_EQ(g_ref_rays.diagnostics, "");

    // HEIGHT 100 on an object sphere of radius 50: field 1's chief ray cannot
    // start; the axial point's can, and first order stays.
    set(0, P::CUY, 0.02);
    g_fields.set_value(0, P::FTYP, 0, std::string("HEIGHT"));
    g_fields.set_value(0, P::Y, 0, 100.0);
    const double kept = std::get<double>(g_seq_surf_list.get_value(2, P::THI, 0));
    EXPECT_TRUE(g_ref_rays.has_first_order(0));
    EXPECT_EQ(g_ref_rays.diagnostics, "CH F01 W01 Z01: failed to start.\n");
    // Field heights with an object at infinity: no chief ray starts, not even
    // the axial point's, and no field's can stand in for it.
    set(0, P::CUY, 0.0);
    set(0, P::THI, 1e10);
    EXPECT_FALSE(g_ref_rays.has_first_order(0));
    EXPECT_EQ(std::get<double>(g_seq_surf_list.get_value(2, P::THI, 0)), kept);
    EXPECT_EQ(g_ref_rays.diagnostics,
              "Error: field height not compatible with large object distance.\n"
              "CH AX W01 Z01: failed to start.\n"
              "Error: the axial object point cannot be traced for zoom 1 (skips_surface), and no field traces in its "
              "place.\n"
              "Error: no paraxial image distance for zoom 1, the image distance is kept.\n");
}

// Pupil definitions that cannot give a pupil: an STP pupil on an AUTO stop,
// an NA at the object-space index. Both give a zero pupil and their line.
TEST_F(RefRaysUpdate, PupilDefinitionsWithoutAPupilSayWhy) {
    equiconvex_singlet();
    g_system_settings.set_value(0, P::PUPIL, 0, std::string("STP"));
    EXPECT_EQ(g_ref_rays.get_ref_pupil(true, 0), 0.0);
    EXPECT_EQ(g_ref_rays.get_fo_entry(0).stop_radius, 0.0);
    EXPECT_NE(g_ref_rays.diagnostics.find("Error: stop surface aperture is auto, incompatible with the pupil type.\n"),
              std::string::npos);
    g_system_settings.set_value(0, P::PUPIL, 0, std::string("ONA"));
    // The index of the object space (air at 0.5 micrometres).
    const double n = g_seq_surf_list.get_surface(0)->get_medium_index(false, 0, 0).real();
    g_system_settings.set_value(0, P::P_VAL, 0, 1.0001 * n);
    EXPECT_EQ(g_ref_rays.get_ref_pupil(true, 0), 0.0);
    EXPECT_NE(g_ref_rays.diagnostics.find("Error: NA too large, will be set to zero.\n"), std::string::npos);
    // NA 0.1 n from the object point 100 before the pupil (the front vertex).
    g_system_settings.set_value(0, P::P_VAL, 0, 0.1 * n);
    EXPECT_NEAR(g_ref_rays.get_ref_pupil(true, 0), 2 * 100.0 * 0.1 / std::sqrt(1 - 0.01), 1e-6);
    g_system_settings.reset();
}

// Three zoom positions: the per-zoom members become zoomed, every zoom has its
// record, and a zoom position of its own thickness its own object distance.
// Scene fans: n rays each side, at most 169.
TEST_F(RefRaysUpdate, ZoomPositionsAndSceneFans) {
    equiconvex_singlet();
    zooms(2);
    g_seq_surf_list.zoom_param(0, P::THI);
    set(0, P::THI, 150.0, 2);
    k_Ref_Rays& R = g_ref_rays;
    EXPECT_FALSE(R.object_distance.not_zoomed());
    EXPECT_FALSE(R.first_surf.not_zoomed());
    ASSERT_EQ(R.fo_props.size(), 3u);
    EXPECT_NEAR(R.object_distance.value_at(0), 100.0, 1e-12);
    EXPECT_NEAR(R.object_distance.value_at(2), 150.0, 1e-12);
    for (std::uint64_t z = 0; z < 3; ++z) EXPECT_TRUE(R.has_first_order(z)) << R.status_text();
    EXPECT_TRUE(R.store_is_complete());

    EXPECT_TRUE(R.trace_scene_rays({0, 0, 0, 0}, 0, true).empty());
    EXPECT_EQ(R.trace_scene_rays({0, 0, 1, 0}, 3, true).size(), 6u);
    EXPECT_EQ(R.trace_scene_rays({0, 0, 0, 0}, 500, false).size(), 338u);
    EXPECT_TRUE(R.trace_scene_rays({0, 0, 3, 0}, 3, true).empty());  // no such zoom position
    // The middle of three rays from the chief to YP starts halfway up.
    const auto fan = R.trace_scene_rays({0, 0, 0, 0}, 3, true);
    EXPECT_LT((fan[1]->first.dir - V(0, 0.25, 100).normalized()).norm(), 1e-6);
}

// A distant object: the rays start on the first surface, the marginal starts
// parallel to the chief's and offset by the pupil radius across it (the
// offsets of the entrance-pupil rim in the plane across the chief ray). A
// surface ignored before the lens is passed over by first_surf. A field
// removed shrinks the store at its end.
TEST_F(RefRaysUpdate, DistantObjectIgnoredSurfaceAndRemovedField) {
    const double phi = 0.015 - 0.0075 * 0.0075 * 4.0 / 1.6;
    build_lens({{0.0, 1e10}, {0.0, 50.0}, {1.0 / 80.0, 4.0, "N160"}, {-1.0 / 80.0, 66.0}, {0.0, 0.0}}, 2);
    set(1, P::IGNR, true);
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 2.0);
    k_Ref_Rays& R = g_ref_rays;
    R.update_all();
    EXPECT_EQ(R.first_surf.value_at(0), 2u);
    EXPECT_EQ(R.last_surf.value_at(0), 3u);
    EXPECT_TRUE(R.get_zoom_flag(0));
    ASSERT_TRUE(R.has_first_order(0)) << R.status_text();
    EXPECT_NEAR(R.get_focal_length(false, 0), 1.0 / phi, 1e-6 / phi);
    const std::vector<k_Param_RayTrace> set = R.get_ref_ray_set({0, 0, 0, 0});
    ASSERT_EQ(set.size(), 5u);
    // Read back from the traced rays, the starts stand on the first surface:
    // the rim ones at its sag for r = 0.5.
    const double c = 1.0 / 80.0, sag = c * 0.25 / (1.0 + std::sqrt(1.0 - c * c * 0.25));
    const V offsets[5] = {V(0, 0, 0), V(0.5, 0, sag), V(-0.5, 0, sag), V(0, 0.5, sag), V(0, -0.5, sag)};
    for (int k = 0; k < 5; ++k) {
        EXPECT_LT((set[k].state.dir - V::UnitZ()).norm(), 1e-9) << k;
        EXPECT_LT((set[k].state.pos - set[0].state.pos - offsets[k]).norm(), 1e-9) << k;
    }
    const k_Ray* oblique = R.get_ref_ray({0, 0, 0, 1});
    ASSERT_TRUE(oblique && is_ray_status_ok(oblique->status)) << R.status_text();
    EXPECT_LT((oblique->first.dir - field_angles_to_direction(Eigen::Vector2d(0, 2))).norm(), 1e-12);

    g_fields.del_denizen(1);
    EXPECT_EQ(R.rays.size(), 2u);  // one field and the axial row
    EXPECT_EQ(R.get_ref_ray({0, 0, 0, 1}), nullptr);
    EXPECT_TRUE(R.store_is_complete());
}

// Notices held back and delivered at once reach the store as MULTIPLE: it
// takes the whole snapshot, so a field and a wavelength added together both
// reach the store's shape.
TEST_F(RefRaysUpdate, HeldBackNoticesRefreshTheWholeStore) {
    equiconvex_singlet();
    {
        k_NoticeHold hold;
        g_fields.ins_denizen(1, std::make_shared<k_DenField>());
        g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
        hold.deliver();
    }
    k_Ref_Rays& R = g_ref_rays;
    ASSERT_EQ(R.rays.size(), 3u);  // two fields and the axial row
    for (const auto& f : R.rays) EXPECT_EQ(f.size(), 2u);
    EXPECT_TRUE(R.store_is_complete());
    EXPECT_TRUE(R.has_first_order(0));
    EXPECT_TRUE(is_ray_status_ok(ref(3, 1, 1).status)) << R.status_text();
}

// The automatic apertures are set with the surface list's notices off, so the
// ray lists hear of them only from the store. All four vignettings 0.5 size the
// rear face to 0.25 (the stop keeps the pupil's 0.5); a ray from the object
// point to height 0.4 on the stop crosses the rear face above that and keeps
// its field all the same: an automatic aperture other than the stop's limits
// no ray. Iterating the marginal rays onto the rim of the stop widens the
// rear face to 0.5: both lists must retrace on their next read.
TEST_F(RefRaysUpdate, QuietApertureChangesMakeTheRayListsRetrace) {
    equiconvex_singlet();
    for (P v : {P::VXP, P::VXM, P::VYP, P::VYM}) g_fields.set_value(0, v, 0, 0.5);
    // The stop keeps the pupil's radius; the rear face takes the vignetted beam.
    ASSERT_NEAR(g_seq_surf_list.get_surface(1)->get_semi_aperture(), 0.5, 1e-6);
    ASSERT_NEAR(g_seq_surf_list.get_surface(2)->get_semi_aperture(), 0.2516, 1e-4);
    k_Param_RayTrace start = start_at(0, V(0, 0, 0), V(0, 0.4, 100));
    apply_pol_state(start);
    ASSERT_GT(start.state.E.norm(), 0.5);
    for (k_Ray_List* L : {&g_user_rays, &g_analysis_rays}) L->reset_user_rays();  // shaped to the system
    g_user_rays.add_user_ray(start, 0);
    g_analysis_rays.make_grid_rays({0, 0, 0, 0}, {start});
    const k_Ray_ID id{0, 0, 0, 0};
    for (k_Ray_List* L : {&g_user_rays, &g_analysis_rays}) {
        ASSERT_NE(L->get_user_ray(id), nullptr);
        EXPECT_NEAR(L->get_user_ray(id)->current.E.norm(), 1.0, 0.1);
        EXPECT_FALSE(L->is_dirty());
    }

    g_ref_rays.iterate_marginals(true);
    ASSERT_NEAR(g_seq_surf_list.get_surface(1)->get_semi_aperture(), 0.5, 1e-3);
    ASSERT_NEAR(g_seq_surf_list.get_surface(2)->get_semi_aperture(), 0.5031, 1e-4);
    for (k_Ray_List* L : {&g_user_rays, &g_analysis_rays}) {
        EXPECT_TRUE(L->is_dirty());
        EXPECT_NEAR(L->get_user_ray(id)->current.E.norm(), 1.0, 0.1);
    }
}

// Chief rays without iteration: the stop 10 behind a plano-convex lens (n 1.5,
// R1 +50, thickness 6, f 100); the entrance pupil is the stop imaged back
// through the lens. Iteration off, a 10 degree chief ray is only traced along
// the paraxial guess, the line through the entrance pupil's centre, and misses
// the stop's centre; the flag holds over later changes (an object moved to
// 300). Iteration on again aims it onto the centre.
TEST_F(RefRaysUpdate, ChiefRaysWithoutIterationFollowTheParaxialPupil) {
    const double f = 100.0, s_img = 10.0 + 6.0 / 1.5;
    const double s_obj = 1.0 / (1.0 / s_img - 1.0 / f);  // from the front vertex (H1)
    const double tan10 = std::tan(10.0 * M_PI / 180.0);
    build_lens({{0.0, 200.0}, {1.0 / 50.0, 6.0, "N150"}, {0.0, 10.0}, {0.0, 90.0}, {0.0, 0.0}}, 3);
    g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, 10.0);
    k_Ref_Rays& R = g_ref_rays;
    R.update_all();
    auto miss_at_stop = [&] {
        Eigen::Vector3d p;
        EXPECT_TRUE(get_ray_pos_after(&ref(0, 0, 1), {0, 3}, p));
        return p.head<2>().norm();
    };
    ASSERT_LT(miss_at_stop(), 1e-3) << R.status_text();

    R.iterate_all_chiefs(false);
    EXPECT_FALSE(R.get_chief_flag());
    EXPECT_TRUE(is_ray_status_ok(ref(0, 0, 1).status)) << R.status_text();
    EXPECT_NEAR(ref(0, 0, 1).first.pos.y(), -(200.0 + s_obj) * tan10, 1e-6);
    EXPECT_GT(miss_at_stop(), 1e-2);
    set(0, P::THI, 300.0);
    EXPECT_FALSE(R.get_chief_flag());
    EXPECT_NEAR(ref(0, 0, 1).first.pos.y(), -(300.0 + s_obj) * tan10, 1e-6);

    R.iterate_all_chiefs(true);
    EXPECT_LT(miss_at_stop(), 1e-3);
}

// A plano-convex lens (n 1.5, R1 +50, flat back, thickness 6: f 100, the rear
// principal plane 4 inside the rear vertex) with the stop s' behind the rear
// principal plane. Seen from the object, the stop's image has the size ratio
// m = 1 - s'/f. With the stop on the rear focal plane (s' = f) the entrance
// pupil is at infinity: an STP pupil has no size, and says so. With the stop
// at s' = 54 the pupil is the stop's diameter over m.
TEST_F(RefRaysUpdate, StpPupilOfAnObjectSpaceTelecentricSystemIsRefused) {
    k_Ref_Rays& R = g_ref_rays;
    for (double s_img : {100.0, 54.0}) {
        build_lens({{0.0, 200.0}, {1.0 / 50.0, 6.0, "N150"}, {0.0, s_img - 4.0}, {0.0, 50.0}, {0.0, 0.0}}, 3);
        set(3, P::APE, std::string("CIR"));
        set(3, P::MX_APE, 5.0);
        g_system_settings.set_value(0, P::PUPIL, 0, std::string("STP"));
        R.update_all();
        ASSERT_TRUE(R.has_first_order(0)) << R.status_text();
        const double m = 1.0 - s_img / 100.0;
        EXPECT_NEAR(R.get_fo_entry(0).m_ENP, m, 1e-6) << s_img;
        const std::string line = "Error: object space telecentric, incompatible with the pupil type.\n";
        if (m == 0.0) {
            EXPECT_EQ(R.get_ref_pupil(true, 0), 0.0);
            EXPECT_EQ(R.get_fo_entry(0).stop_radius, 0.0);
            EXPECT_NE(R.diagnostics.find(line), std::string::npos) << R.status_text();
        } else {
            EXPECT_NEAR(R.get_ref_pupil(true, 0), 10.0 / m, 1e-4);
            EXPECT_NEAR(R.get_fo_entry(0).stop_radius, 5.0, 1e-6);
            EXPECT_EQ(R.diagnostics.find(line), std::string::npos) << R.status_text();
        }
        g_system_settings.reset();
    }
}


// A biconvex singlet of N150 (radii 50 and -50, thickness 6) with the object
// at infinity and a plane stop d in front of it. In reduced coordinates
// (y, n u) the stop-to-rear-vertex matrix is M = R2 T R1 T(d / n_air); the
// exit pupil is the stop imaged through the lens, m_XP = 1 / D(M) (the start
// is on the stop). With d the front focal distance s = -n_air D_lens / C, D(M)
// is 0: the exit pupil lies at infinity. A stop ds off it has
// m_XP = n_air / (C ds), resolved as a figure down to some ds = 1e-2; the
// paraxial image lies at the back focal distance -n_air A / C in both cases.
TEST_F(RefRaysUpdate, StopOnTheFrontFocalPlaneSendsTheExitPupilToInfinity) {
    const double c1 = 1.0 / 50.0, c2 = -1.0 / 50.0, t = 6.0;
    build_lens({{0.0, 1e10}, {0.0, 10.0}, {c1, t, "N150"}, {c2, 50.0}, {0.0, 0.0}}, 1);
    k_Param_RayTrace r;
    r.state.sur = {0, 1};
    const double na = seq(1).get_ray_index(r, false).real();
    r.state.sur = {0, 2};
    const double ng = seq(2).get_ray_index(r, false).real();
    const double p1 = (ng - na) * c1, p2 = (na - ng) * c2;
    const double A = 1.0 - p1 * t / ng, C = -p1 - p2 + p1 * p2 * t / ng, D = 1.0 - p2 * t / ng;
    const double s = -na * D / C, bfd = -na * A / C;
    struct Case {
        double ds;
        double tol;  // relative, on m_XP
    };
    for (const Case& c : {Case{0.0, 0.0}, Case{1.0, 1e-6}, Case{-2.0, 1e-6}, Case{1e-2, 1e-3}}) {
        set(1, P::THI, s + c.ds);
        g_ref_rays.update_all();
        ASSERT_TRUE(g_ref_rays.has_first_order(0)) << g_ref_rays.status_text();
        const k_FirstOrder_Props& e = g_ref_rays.get_fo_entry(0);
        if (c.ds == 0.0) {
            EXPECT_EQ(e.m_XP, 1e13);
            EXPECT_EQ(e.XP_POS, 1e13);
        } else {
            const double m_xp = na / (C * c.ds);
            EXPECT_NEAR(e.m_XP, m_xp, c.tol * std::fabs(m_xp)) << c.ds;
        }
        const std::optional<double> v = g_ref_rays.paraxial_image_distance(0);
        ASSERT_TRUE(v.has_value());
        EXPECT_NEAR(*v, bfd, 1e-6) << c.ds;
    }
}


// Everything an update derives, bit for bit: the automatic apertures and the
// thicknesses (one follows the paraxial image), the first-order records, and
// every reference ray's status, start and path end.
std::vector<double> derived_state() {
    std::vector<double> v;
    for (std::uint64_t s = 0; s < g_seq_surf_list.size(); ++s) {
        v.push_back(g_seq_surf_list.get_surface(s)->get_ape_info().aut_ape);
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
            v.push_back(std::get<double>(g_seq_surf_list.get_value(s, k_Type_Params::THI, z)));
    }
    const k_Ref_Rays& R = g_ref_rays;
    for (std::uint64_t z = 0; z < R.fo_props.size(); ++z) {
        const k_FirstOrder_Props e = R.get_fo_entry(z);
        v.push_back(e.valid ? 1.0 : 0.0);
        for (double x : e.values()) v.push_back(x);
        v.insert(v.end(), {e.ref_enp, e.stop_radius, e.enp_point.x(), e.enp_point.y(), e.enp_point.z()});
    }
    for (const auto& f : R.rays)
        for (const auto& w : f)
            for (const auto& slot : w)
                for (const auto& r : slot) {
                    v.push_back(static_cast<double>(r->status));
                    v.push_back(static_cast<double>(r->segments.size()));
                    for (const V& p : {r->start.state.pos, r->start.state.dir, r->first.pos, r->current.pos})
                        v.insert(v.end(), {p.x(), p.y(), p.z()});
                }
    return v;
}

// The first index at which a and b differ (the shorter one's size when one
// is a prefix of the other), -1 when they are equal.
long first_difference(const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (!(a[k] == b[k])) return static_cast<long>(k);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// The update is a function of the system alone: after any sequence of changes
// it gives bit for bit what a rebuild from scratch gives. A triplet of N150
// and NBK7 at two zoom positions, three fields, two wavelengths, the object
// far away. An STP pupil on an automatic stop (no pupil, the rays aimed at a
// stop of no size of its own) must not feed its own apertures back; chief
// rays that fail to start (a HEIGHT field of a far object) recover when the
// field is an angle again; a thickness tied to the paraxial image follows,
// and once a surface is inserted after it, stays as it is.
TEST_F(RefRaysUpdate, TheUpdateIsAFunctionOfTheSystemAlone) {
    triplet_with_fields();
    zooms(1);
    g_seq_surf_list.zoom_param(4, P::THI);
    set(4, P::THI, 5.5, 1);
    g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
    g_system_wavelengths.set_value(1, P::WL, 0, 0.6);
    g_system_settings.set_value(0, P::P_VAL, 0, 10.0);
    k_Ref_Rays& R = g_ref_rays;
    R.update_all();
    ASSERT_TRUE(R.has_first_order(0) && R.has_first_order(1)) << R.status_text();

    const auto settings = [](P code, const k_Prm_Value& v) { g_system_settings.set_value(0, code, 0, v); };
    const auto field_type = [](const std::string& t) { g_fields.set_value(0, P::FTYP, 0, t); };
    struct Step {
        std::string what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"a thickness", [] { set(2, P::THI, 6.2); }},
        {"the STP pupil", [&] { settings(P::PUPIL, std::string("STP")); }},
        {"a thickness under STP", [] { set(2, P::THI, 6.0); }},
        {"the same thickness again", [] { set(2, P::THI, 6.0); }},
        {"the stop zoomed", [] { g_seq_surf_list.stop_position.zoom(); }},
        {"the stop dezoomed", [] { g_seq_surf_list.dezoom_stop(1); }},
        {"the EPD pupil", [&] { settings(P::PUPIL, std::string("EPD")); }},
        {"a HEIGHT field far away", [&] { field_type("HEIGHT"); }},
        {"an ANGLE field again", [&] { field_type("ANGLE"); }},
        {"the image tied to the paraxial image",
         [] { g_seq_surf_list.set_reaction(6, P::THI, {"___pim_dist___", 0, 0, 1.0, 0.0}); }},
        {"a radius under the tie", [] { set(5, P::CUY, 1.0 / 75.0); }},
        {"a surface inserted after the tie", [] { insert(7); }},
        {"the marginal rays aimed", [&] { R.iterate_marginals(true); }},
        {"a field under aimed marginals", [] { g_fields.set_value(1, P::Y, 0, 12.0); }},
    };
    for (const Step& s : steps) {
        s.change();
        if (s.what == "a HEIGHT field far away") {
            EXPECT_FALSE(R.has_first_order(0));
            EXPECT_EQ(R.get_ref_ray({0, 0, 0, 0})->status, S::skips_surface);
        }
        const bool marginals = R.get_marginal_flag();
        const std::vector<double> incremental = derived_state();
        R.update_all();
        R.iterate_marginals(marginals);
        EXPECT_EQ(first_difference(incremental, derived_state()), -1) << "after " << s.what;
    }
    EXPECT_TRUE(R.has_first_order(0) && R.has_first_order(1)) << R.status_text();
    EXPECT_EQ(R.get_ref_ray({0, 0, 0, 0})->status, S::success);
    // The tie left inside the lens is no longer set.
    EXPECT_NE(R.diagnostics.find("Error: no thickness before the image follows the paraxial image distance"),
              std::string::npos);
    g_system_settings.reset();
}

// Every aim and trace of an update on the workers, sharing the update's
// tracer, gives bit for bit what one worker gives (the pool taken for work
// of any size).
TEST_F(RefRaysUpdate, TheUpdateIsTheSameOnEveryWorkerCount) {
    triplet_with_fields();
    k_Ref_Rays& R = g_ref_rays;
    std::vector<double> states[2];
    Task_Helpers::small_work_on_caller = false;
    for (const std::uint64_t workers : {1, 4}) {
        set_worker_threads(workers);
        R.update_all();
        R.iterate_marginals(true);
        set(2, P::THI, 6.2);
        states[workers == 1 ? 0 : 1] = derived_state();
        set(2, P::THI, 6.0);
    }
    Task_Helpers::small_work_on_caller = true;
    set_worker_threads(1);
    ASSERT_TRUE(R.has_first_order(0)) << R.status_text();
    EXPECT_EQ(first_difference(states[0], states[1]), -1);
}

// The aims run as steps, side by side, as the iteration runs each: with the
// steps off every aim is the iteration's, and every update derives the same
// bits. A triplet of N150 and NBK7 with three fields and two wavelengths: the
// object far away (the starts moved), near (the directions tilted, where an
// engine's step control may try further steps), the marginal rays aimed too,
// a conic before the stop (the rays leave the batch there), the first surface
// decentred (the axial chief ray off its aim at first), two zoom positions.
TEST_F(RefRaysUpdate, AimsAsStepsAreThoseOfTheIteration) {
    triplet_with_fields();
    g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
    g_system_wavelengths.set_value(1, P::WL, 0, 0.6);
    g_system_settings.set_value(0, P::P_VAL, 0, 10.0);
    k_Ref_Rays& R = g_ref_rays;
    struct Step {
        std::string what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"the object far away", [] {}},
        {"the marginal rays aimed", [&] { R.iterate_marginals(true); }},
        {"the object near", [] { set(0, P::THI, 120.0); }},
        {"the marginal rays traced", [&] { R.iterate_marginals(false); }},
        {"a conic before the stop",
         [] {
             g_seq_surf_list.del_denizen(2);
             insert<k_Conic>(2);
             set(2, P::CUY, -1.0 / 435.0);
             set(2, P::CONY, -2.0);
             set(2, P::THI, 6.0);
         }},
        {"the first surface decentred",
         [] {
             set(1, P::REPOS, std::string("BASIC"));
             set(1, P::Y, 0.05);
         }},
        {"two zoom positions",
         [] {
             zooms(1);
             g_seq_surf_list.zoom_param(0, P::THI);
             set(0, P::THI, 1e10, 1);
         }},
    };
    R.update_all();
    for (const Step& step : steps) {
        step.change();
        R.update_for_switch();
        ASSERT_TRUE(R.has_first_order(0)) << step.what << "\n" << R.status_text();
        const std::vector<double> as_steps = derived_state();
        k_Ray_Aimer::steps_by_default = false;
        R.update_for_switch();
        const std::vector<double> iterated = derived_state();
        k_Ray_Aimer::steps_by_default = true;
        EXPECT_EQ(first_difference(as_steps, iterated), -1) << step.what;
    }
}

}  // namespace
