// The ray aimer against exact geometry: the chief ray of a singlet through
// the vertex of its stop, a parallel ray onto a point of a tilted plane, a ray
// through a point of a reference plane behind the target; the miss test, the
// failures, the ownership of the ray.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "first_order/ray_aimer.hpp"
#include "first_order/single_ray_tracer.hpp"
#include "rays/ray_geometry.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;
using V2 = Eigen::Vector2d;

class RayAimer : public TraceFixture {};

// Where the aimer's ray arrives at surface i, in that surface's frame.
V arrival_local(const k_Ray_Aimer& a, std::uint64_t i) {
    const k_Ray_State* s = find_ray_state(*a.ray, {0, i}, true);
    if (!s) {
        ADD_FAILURE() << "no arrival at " << i;
        return V::Constant(1e300);
    }
    return g_seq_surf_list.get_surface(i)->point_to_local(s->pos, 0);
}

}  // namespace

// From the object point (0, 5) 40 before the singlet, the ray through the
// vertex of the stop (its front surface) has the direction (0, -5, 40); the
// field vector stays transverse and of unit length across the tilts.
TEST_F(RayAimer, DirectionModeAimsTheChiefRayOfASinglet) {
    singlet(0.02, -0.015, 6.0, "NBK7", 40.0, 60.0);
    open_apertures();
    k_Ray_Aimer a(start_at(0, V(0, 5, 0), V(0, 0, 1)), {0, 1}, V2(0, 0));
    a.run();
    ASSERT_EQ(a.status, S::success);
    EXPECT_TRUE(a.on_target);
    EXPECT_GT(a.iterations, 1u);
    EXPECT_LT(arrival_local(a, 1).head<2>().norm(), 1e-10);
    EXPECT_NEAR((a.start.state.dir - V(0, -5, 40).normalized()).norm(), 0.0, 1e-11);
    EXPECT_NEAR(a.start.state.pos.y(), 5.0, 0.0);
    EXPECT_LT(std::abs(a.start.state.E.dot(a.start.state.dir.cast<std::complex<double>>())), 1e-12);
    EXPECT_NEAR(a.start.state.E.norm(), 1.0, 1e-12);
    EXPECT_EQ(a.ray->status, S::success);
}

// A parallel ray meets a plane tilted by 20 degrees about x at local
// (x0, y0 / cos 20): to reach (0.5, 2) it starts at (0.5, 2 cos 20).
TEST_F(RayAimer, PositionModeAimsOntoATiltedSurface) {
    fresh_system();
    set(0, P::THI, 10.0);
    set(1, P::REPOS, std::string("BASIC"));
    set(1, P::ALPHA, 20.0);
    open_apertures();
    k_Ray_Aimer a(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, V2(0.5, 2.0));
    a.set_modes(true, false);
    a.run();
    ASSERT_EQ(a.status, S::success);
    EXPECT_TRUE(a.on_target);
    EXPECT_LT((arrival_local(a, 1).head<2>() - V2(0.5, 2.0)).norm(), 1e-10);
    const double c = std::cos(20.0 * std::numbers::pi / 180);
    EXPECT_NEAR((a.start.state.pos - V(0.5, 2.0 * c, 0)).norm(), 0.0, 1e-10 * c);
    EXPECT_EQ(a.start.state.dir, V(0, 0, 1));
}

// Through a reference plane 20 behind the target plane (its frame), on the
// ray leaving the target: from the object point 10 before the target, the
// ray through (1, 0) of the plane runs along (1, 0, 30).
TEST_F(RayAimer, AReferencePlaneTakesThePointOnThePlane) {
    fresh_system();
    set(0, P::THI, 10.0);
    open_apertures();
    Eigen::Matrix3d pupil;
    pupil.col(0) = V(0, 0, 1);
    pupil.col(1) = V(0, 0, 20);
    pupil.col(2) = V(1, 0, 0);
    k_Ray_Aimer a(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, pupil, false);
    EXPECT_TRUE(a.use_reference);
    EXPECT_EQ(a.aim_point, V2(1, 0));
    a.run();
    ASSERT_EQ(a.status, S::success);
    EXPECT_TRUE(a.on_target);
    EXPECT_NEAR((a.start.state.dir - V(1, 0, 30).normalized()).norm(), 0.0, 1e-10 / 30);
}

// Misses are measured against the size of the target. Without corrections an
// aim ends on its first trace: within 1e-6 of the size it is on target, at
// 1e-6 or beyond it has failed (iterator_trouble, never success), for a target
// of size 1 as for one of size 0.004. With corrections Newton goes on to 1e-10
// of the size. A start on target costs one trace.
TEST_F(RayAimer, TheMissTestAndAStartOnTarget) {
    build_lens({{0.0, 10.0}, {0.0, 5.0}, {0.0, 0.0}}, 1);
    open_apertures();
    struct Case {
        double size, aim_x;
        std::uint64_t max_iterations;
        bool on_target;
        S status;
    };
    const Case cases[] = {
        {1.0, 0.0, 10, true, S::success},           {1.0, 0.9e-6, 0, true, S::success},
        {1.0, 1e-6, 0, false, S::iterator_trouble}, {0.004, 3.9e-9, 0, true, S::success},
        {0.004, 4e-9, 0, false, S::iterator_trouble}, {0.004, 1e-3, 0, false, S::iterator_trouble},
        {0.004, 1e-3, 10, true, S::success},        {1.0, 0.7, 10, true, S::success},
    };
    for (const Case& c : cases) {
        k_Ray_Aimer a(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, V2(c.aim_x, 0));
        a.max_iterations = c.max_iterations;
        a.set_scale(c.size);
        a.run();
        const std::string what = std::to_string(c.size) + " " + std::to_string(c.aim_x);
        EXPECT_EQ(a.status, c.status) << what;
        EXPECT_EQ(a.on_target, c.on_target) << what;
        if (c.max_iterations == 0) {
            EXPECT_EQ(a.iterations, 0u) << what;
            EXPECT_NEAR(a.miss_sq, c.aim_x * c.aim_x, 1e-20) << what;
        } else {
            EXPECT_EQ(a.iterations == 1, c.aim_x == 0.0) << what;
            EXPECT_LT(std::abs(arrival_local(a, 1).x() - c.aim_x), 1e-10 * c.size) << what;
        }
    }
    // A size that is no length leaves the size as it was.
    k_Ray_Aimer a(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, V2(0, 0));
    for (const double size : {0.0, -1.0, std::nan(""), 1e308 * 10}) a.set_scale(size);
    EXPECT_EQ(a.scale, 1.0);
}

// What an aim reports instead of raising.
TEST_F(RayAimer, FailuresAreStatuses) {
    singlet(0.02, -0.015, 6.0, "NBK7", 40.0, 60.0);
    open_apertures();
    set(2, P::IGNR, true);
    k_Param_RayTrace along = start_at(0, V(0, 1, 0), V(0, 0, 1));
    along.state.E = Eigen::Vector3cd(0, 0, 1);
    struct Case {
        k_Param_RayTrace start;
        k_Surf_ID target;
        bool positions_only;
        S status;
    };
    const Case cases[] = {
        {along, {0, 1}, false, S::illegal_surface},                                    // field along the ray
        {start_at(0, V(0, 1, 0), V(0, 0, 1)), {0, 2}, false, S::illegal_surface},     // ignored target
        {start_at(0, V(0, 1, 0), V(0, 0, 1)), {0, 9}, false, S::illegal_surface},     // no such surface
        {start_at(0, V(0, 1, 0), V(0, 0, 1)), {0, 1}, true, S::arithmetic_fault},     // no direction columns
        {start_at(0, V(0, 1, 0), V(0, 0, 1)), {0, 3}, false, S::skips_surface},       // the image: no engine
    };
    for (const Case& c : cases) {
        k_Ray_Aimer a(c.start, c.target, V2(0, 0));
        a.set_modes(c.positions_only, false);
        a.aim(false, false, V2(0.001, 1e-4));
        EXPECT_EQ(a.status, c.status) << surface_id_text(c.target);
        EXPECT_FALSE(a.on_target);
    }
}

// The COLLIMATED axes of a direction near the axis come from an angle taken
// with acos, and their rounding leaves the field rebuilt along a tilted start
// with a part along the ray of up to some 1e-13, which no start may have.
// Aims from an axial object point 30 before a singlet onto points near the
// axis of its faces, carrying the field with those axes: every corrected
// start is a valid one, and every aim reaches its point.
TEST_F(RayAimer, ACorrectedStartKeepsItsFieldTransverse) {
    singlet(0.05, -0.05, 6.0, "NBK7", 30.0, 40.0);
    open_apertures();
    for (int k = 1; k <= 200; ++k)
        for (const std::uint64_t target : {1u, 2u}) {
            const V2 point(0.6e-4 * k, 2e-4 * k);
            k_Ray_Aimer a(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, target}, point);
            a.set_modes(false, true);
            a.run();
            const std::string what = std::to_string(k) + " on " + std::to_string(target);
            EXPECT_TRUE(a.on_target) << what << ": " << static_cast<int>(a.status);
            EXPECT_TRUE(is_valid_ray_start(a.start)) << what;
            EXPECT_LT((arrival_local(a, target).head<2>() - point).norm(), 1e-10) << what;
        }
}

// The caller's ray stays the caller's; the aimer's own ray can be taken over.
TEST_F(RayAimer, OwnershipOfTheRay) {
    singlet(0.02, -0.015, 6.0, "NBK7", 40.0, 60.0);
    open_apertures();
    k_Ray_Aimer none(static_cast<k_Ray*>(nullptr), {0, 1}, V2(1, 1));
    EXPECT_EQ(none.ray, nullptr);
    EXPECT_EQ(none.target, k_Surf_ID{});
    EXPECT_EQ(none.aim_point, V2(0, 0));

    k_Ray mine(start_at(0, V(0, 5, 0), V(0, 0, 1)));
    {
        k_Ray_Aimer a(&mine, {0, 1}, V2(0, 0));
        a.run();
        EXPECT_TRUE(a.on_target);
        EXPECT_EQ(a.ray, &mine);
        EXPECT_EQ(a.release_ray(), nullptr);
    }
    EXPECT_EQ(mine.status, S::success);
    EXPECT_LT(g_seq_surf_list.get_surface(1)->point_to_local(find_ray_state(mine, {0, 1}, true)->pos, 0).head<2>().norm(),
              1e-10);

    std::unique_ptr<k_Ray> taken;
    {
        k_Ray_Aimer a(start_at(0, V(0, 5, 0), V(0, 0, 1)), {0, 1}, V2(0, 0));
        a.run();
        taken = a.release_ray();
        EXPECT_EQ(a.ray, taken.get());
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->segments.empty());
}

// The report: five lines.
TEST_F(RayAimer, ReportText) {
    build_lens({{0.0, 10.0}, {0.0, 5.0}, {0.0, 0.0}}, 1);
    open_apertures();
    k_Ray_Aimer a(start_at(0, V(0, 0, 0), V(0, 0, 1)), {0, 1}, V2(0, 0));
    a.run();
    EXPECT_EQ(a.report_text(), "Success: 1\nFinal err: 0\nItr_Count: 1\nYZ dtrmnt: 0\nFinal dlp: 0\n");
}

// An aim as steps is the iteration's, bit for bit: the outcome, the miss, the
// iterations, the engine's figures, the corrected start and the traced ray;
// aims stepping side by side through one tracer are each what it is alone. A
// singlet 40 behind the object: starts tilted onto points of its faces, moved
// onto a point of its rear face, a target the engines cannot end on (the
// image) and an aim cut short (one correction). Then points far out on the
// front face (R 50): at y 25, where the face is tilted by 30 degrees; at y 40
// and at (10, -35), where the first correction overshoots the face and is
// halved; at y 45, which no ray from the start reaches (it would meet the
// face beyond grazing), and at y 1000, beyond the face, whose correction
// cannot be made; and the point at y 45 reached by a parallel ray moved there.
TEST_F(RayAimer, StepsAreTheIterationBitForBit) {
    singlet(0.02, -0.015, 6.0, "NBK7", 40.0, 60.0);
    open_apertures();
    struct Case {
        V pos, dir;
        std::uint64_t target;
        V2 aim;
        bool moves;
        std::uint64_t max_iterations;
        S status;
    };
    const V z(0, 0, 1), y5(0, 5, 0);
    const Case cases[] = {
        {y5, z, 1, V2(0, 0), false, 20, S::success},
        {y5, z, 2, V2(0.3, -0.4), false, 20, S::success},
        {V(0, 0, 0), V(0, 0.05, 1), 2, V2(1, 0.5), true, 20, S::success},
        {y5, z, 3, V2(0, 0), false, 20, S::skips_surface},
        {y5, z, 2, V2(2, 1), false, 1, S::iterator_trouble},
        {y5, z, 1, V2(0, 25), false, 20, S::success},
        {y5, z, 1, V2(0, 40), false, 20, S::success},
        {y5, z, 1, V2(10, -35), false, 20, S::success},
        {y5, z, 1, V2(0, 45), false, 20, S::skips_surface},
        {y5, z, 1, V2(0, 1000), false, 20, S::arithmetic_fault},
        {V(0, 0, 0), z, 1, V2(0, 45), true, 20, S::success},
    };
    const auto make = [](const Case& c) {
        auto a = std::make_unique<k_Ray_Aimer>(start_at(0, c.pos, c.dir), k_Surf_ID{0, c.target}, c.aim);
        a->set_modes(c.moves, false);
        a->max_iterations = c.max_iterations;
        return a;
    };
    const auto expect_same = [](const k_Ray_Aimer& a, const k_Ray_Aimer& b, const std::string& what) {
        EXPECT_EQ(a.status, b.status) << what;
        EXPECT_EQ(a.on_target, b.on_target) << what;
        EXPECT_EQ(a.iterations, b.iterations) << what;
        for (const auto& [x, y] : {std::pair{a.miss_sq, b.miss_sq}, {a.last_det, b.last_det}, {a.last_step, b.last_step}})
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << what;
        EXPECT_TRUE(identical_states(a.start.state, b.start.state)) << what << ", start";
        expect_same_path(*a.ray, *b.ray, what);
    };
    std::vector<std::unique_ptr<k_Ray_Aimer>> iterated, together;
    for (const Case& c : cases) {
        const std::string what = "target " + std::to_string(c.target) + ", aim " + std::to_string(c.aim.x());
        k_Ray_Aimer::steps_by_default = false;
        iterated.push_back(make(c));
        iterated.back()->run();
        k_Ray_Aimer::steps_by_default = true;
        const auto alone = make(c);
        ASSERT_TRUE(alone->runs_as_steps()) << what;
        alone->run();
        expect_same(*iterated.back(), *alone, what + ", alone");
        together.push_back(make(c));
    }
    for (std::size_t k = 0; k < iterated.size(); ++k) {
        const k_Ray_Aimer& a = *iterated[k];
        EXPECT_EQ(a.status, cases[k].status) << "case " << k;
        EXPECT_EQ(a.on_target, cases[k].status == S::success) << "case " << k;
        if (a.on_target) {
            EXPECT_LT((arrival_local(a, cases[k].target).head<2>() - cases[k].aim).norm(), 1e-10) << k;
        }
    }
    const k_Single_Ray_Tracer tracer;
    std::vector<k_Ray_Aimer*> list;
    for (std::size_t k = 0; k < together.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_TRUE(together[k]->begin_steps(c.moves, false, V2(together[k]->position_step, together[k]->direction_step)));
        list.push_back(together[k].get());
    }
    k_Ray_Aimer::run_steps(list.data(), list.size(), tracer);
    for (std::size_t k = 0; k < together.size(); ++k) {
        together[k]->end_steps(tracer);
        expect_same(*iterated[k], *together[k], "case " + std::to_string(k) + ", together");
    }
}
