// The tracer through the system's lists, against exact traces computed apart:
// a singlet, a plate, a paraboloid mirror, a radial gradient-index rod; the
// statuses the tracer sets; non-sequential stepping; the fault paths; results
// that do not depend on the worker count.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "core/worker_threads.hpp"
#include "materials/film_library.hpp"
#include "surfaces/conic.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

class Tracer : public TraceFixture {};

const k_Ray_State& departure(const k_Ray& r, std::uint64_t surface) {
    for (const k_Ray_Segment& s : r.segments)
        if (s.before.sur == k_Surf_ID{0, surface}) return s.before;
    ADD_FAILURE() << "no departure from " << surface;
    return r.first;
}
const k_Ray_State& arrival(const k_Ray& r, std::uint64_t surface) {
    for (const k_Ray_Segment& s : r.segments)
        if (s.after.sur == k_Surf_ID{0, surface}) return s.after;
    ADD_FAILURE() << "no arrival at " << surface;
    return r.first;
}
std::string message_of(void (*f)()) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}
double vertex_z(std::uint64_t i) { return g_seq_surf_list.get_glb_position(i, 0).z(); }
// Indices are absolute: the model's air has its own index, and a glass's index
// is relative to air.
double air_index() { return g_seq_surf_list.get_surface(0)->get_medium_index(false, 0, 0).real(); }

// A shape whose intersection throws (as an allocation failure would).
class Throwing_Sphere : public k_Sphere {
public:
    k_Type_RayStatus intersect_shape(const k_Param_RayTrace&, Eigen::Vector3d&) const override {
        throw std::bad_alloc();
    }
};
// A shape that reports a hit without a usable point.
class NaN_Sphere : public k_Sphere {
public:
    k_Type_RayStatus intersect_shape(const k_Param_RayTrace&, Eigen::Vector3d& p) const override {
        p = V::Constant(std::nan(""));
        return S::success;
    }
};

}  // namespace

// n = 1.5, R1 = +100, R2 = -100, thickness 5: a ray parallel to the axis at
// height 5 crosses the axis 98.754880255 behind the rear vertex (traced apart
// in plain doubles: 98.75488025480406).
TEST_F(Tracer, SingletCrossesTheAxisWhereTheExactTraceDoes) {
    singlet(0.01, -0.01, 5.0, "N150", 10.0, 150.0);
    open_apertures();
    const k_Ray r = trace(start_at(0, V(0, 5, 0), V(0, 0, 1)));
    ASSERT_EQ(r.status, S::success);
    EXPECT_EQ(r.segments.size(), 3u);  // object -> front -> rear -> image
    const k_Ray_State& out = departure(r, 2);
    EXPECT_NEAR(axis_crossing_z(out.pos, out.dir) - vertex_z(2), 98.75488025480406, 1e-9);
    EXPECT_EQ(r.current.sur, (k_Surf_ID{0, 3}));
    EXPECT_EQ(r.current.type, k_Type_SegKind::I);
    // A ray along the axis meets the vertices with the optical path n t in the glass.
    const k_Ray a = trace(start_at(0, V::Zero(), V(0, 0, 1)));
    EXPECT_NEAR(arrival(a, 2).phase - departure(a, 1).phase, air_index() * 1.5 * 5.0, 1e-12);
}

// A plate of thickness 10 and index 1.5 shifts a ray at 30 degrees sideways by
// t sin(u) (1 - cos(u) / sqrt(n^2 - sin^2(u))) = 1.938137822, parallel to itself.
TEST_F(Tracer, PlateShiftsARaySideways) {
    build_lens({{0.0, 10.0}, {0.0, 10.0, "N150"}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    const double u = M_PI / 6;
    const k_Ray r = trace(start_at(0, V::Zero(), V(0, std::sin(u), std::cos(u))));
    ASSERT_EQ(r.status, S::success);
    const k_Ray_State& in = arrival(r, 1);
    const k_Ray_State& out = departure(r, 2);
    EXPECT_NEAR((out.dir - in.dir).norm(), 0.0, 1e-15);
    EXPECT_NEAR((out.pos - in.pos).cross(in.dir).norm(), 1.938137822, 1e-9);
    // Inside: n times the path length 10 / cos(u'), sin(u') = sin(u) / 1.5.
    const double cos_inner = std::sqrt(1.0 - std::pow(0.5 / 1.5, 2));
    EXPECT_NEAR(arrival(r, 2).phase - departure(r, 1).phase, air_index() * 1.5 * 10.0 / cos_inner, 1e-12);
}

// A plate of N150 (thickness 5) coated on both faces with one layer of index
// 1.38 (relative to air, as the glasses are), 1000 nm thick, rays from a point
// 10 before it to the image plane 10 behind it. The coating's phase is the
// field's: the optical path is the traced geometry alone, computed here face
// by face with the ray invariant s = n_air sin(u). Each film lies on its face
// in the air (the glass stays 5 thick): the ray meets the film's outer face,
// walks w = d tan(t), tan(t) = s / sqrt(n_L^2 - s^2), along it and leaves the
// film d further along the normal, the plane wave ahead there by s w.
TEST_F(Tracer, CoatedPlateKeepsTheGeometricPath) {
    add_constant_index("N138", 1.38);
    film_library().film_add_recipe("AR1000", {"N138"}, {1000.0});
    build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 0.0}});
    set(1, P::FLM, std::string("AR1000"));
    set(2, P::FLM, std::string("AR1000"));
    open_apertures();
    const double n_a = air_index(), n_g = seq(1).get_medium_index(false, 0, 0).real();
    const double n_l = glasses_in_use().find_glass("N138")->get_index(0, 0).real();
    const double d = 1e-3;
    for (const double deg : {0.0, 2.0, 10.0, 25.0, 40.0}) {
        const double u = deg * M_PI / 180.0, s = n_a * std::sin(u);
        const double walk = d * s / std::sqrt(n_l * n_l - s * s);
        const double cos_g = std::sqrt(1.0 - s * s / (n_g * n_g));
        const double path = n_a * (20.0 - 2.0 * d) / std::cos(u) + n_g * 5.0 / cos_g + 2.0 * s * walk;
        const double height = (20.0 - 2.0 * d) * std::tan(u) + 5.0 * s / (n_g * cos_g) + 2.0 * walk;
        const k_Ray r = trace(start_at(0, V::Zero(), V(0, std::sin(u), std::cos(u))));
        ASSERT_EQ(r.status, S::success) << deg;
        EXPECT_NEAR(r.current.phase, path, 1e-12) << deg;
        EXPECT_NEAR(r.current.pos.y(), height, 1e-12) << deg;
    }
    fresh_system();
    film_library().film_remove_all();
}

// A paraboloid mirror |c| = 1/200, k = -1: every ray parallel to the axis
// passes through the focus 100 from the vertex with the same optical path
// (plane to mirror to focus: 50 + 100). Concave towards the light, the focus
// is real and the image plane stands on it; convex (c = +1/200), the reflected
// rays come from the virtual focus 100 behind the vertex.
TEST_F(Tracer, ParaboloidMirrorFocusesWithEqualOpticalPaths) {
    for (const double c : {-1.0 / 200, 1.0 / 200}) {
        fresh_system();
        g_seq_surf_list.del_denizen(1);
        insert<k_Conic>(1);
        set(0, P::THI, 50.0);
        set(1, P::CUY, c);
        set(1, P::CONY, -1.0);
        set(1, P::THI, c < 0 ? -100.0 : -10.0);
        set(1, P::RFR, std::string("REFLECT"));
        set(1, P::USE_JM, true);  // a lossless mirror
        open_apertures();
        const V F(0, 0, vertex_z(1) + (c < 0 ? -100.0 : 100.0));
        for (const double h : {0.0, 3.0, 10.0, 25.0, 40.0}) {
            const k_Ray r = trace(start_at(0, V(0, h, 0), V(0, 0, 1)));
            ASSERT_EQ(r.status, S::success) << c << " " << h;
            const k_Ray_State& m = departure(r, 1);
            EXPECT_FALSE(m.forward_sense);
            // Distance of the focus from the reflected line.
            EXPECT_NEAR((F - m.pos).cross(m.dir).norm(), 0.0, 1e-10) << c << " " << h;
            if (c < 0) {
                EXPECT_NEAR((r.current.pos - F).norm(), 0.0, 1e-10) << h;
                EXPECT_NEAR(r.current.phase, air_index() * 150.0, 1e-10) << h;
                // A lossless mirror in air keeps the power.
                EXPECT_NEAR(r.current.E.squaredNorm() * air_index(), 1.0, 1e-12) << h;
            } else {
                EXPECT_NEAR(m.phase - air_index() * (F - m.pos).norm(), air_index() * (50.0 - 100.0), 1e-10) << h;
            }
        }
    }
}

// n = n0 (1 + b r^2), b = -0.001: a parallel ray at r = 0.01 reaches the axis
// after the paraxial quarter pitch pi / (2 sqrt(-2 b)) = 35.124074.
TEST_F(Tracer, RadialGradientRodBringsAParallelRayToTheAxis) {
    add_radial_grin(-0.001);
    build_lens({{0.0, 10.0}, {0.0, 60.0, "GRAD"}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    const k_Ray r = trace(start_at(0, V(0, 0.01, 0), V(0, 0, 1)));
    ASSERT_EQ(r.status, S::success);
    const double z1 = vertex_z(1);
    double crossing = 0.0;
    int crossings = 0;
    for (const k_Ray_Segment& s : r.segments) {
        if (s.after.type != k_Type_SegKind::G || s.before.pos.y() <= 0.0 || s.after.pos.y() > 0.0) continue;
        const double t = s.before.pos.y() / (s.before.pos.y() - s.after.pos.y());
        crossing = s.before.pos.z() + t * (s.after.pos.z() - s.before.pos.z()) - z1;
        ++crossings;
    }
    ASSERT_EQ(crossings, 1);
    EXPECT_NEAR(crossing, M_PI / (2 * std::sqrt(0.002)), 1e-4);
    // The path ends on the rear face and goes on to the image.
    EXPECT_NEAR(arrival(r, 2).pos.z(), vertex_z(2), 1e-12);
    EXPECT_EQ(arrival(r, 2).type, k_Type_SegKind::I);
    EXPECT_EQ(r.current.sur, (k_Surf_ID{0, 3}));
}

// The statuses the tracer sets itself, with the segments the ray then holds.
TEST_F(Tracer, StatusesAndSegmentCounts) {
    build_lens({{0.0, 10.0}, {0.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    set(2, P::IGNR, true);
    struct Case {
        const char* what;
        k_Param_RayTrace start;
        std::uint64_t max_segments;
        S status;
        std::size_t segments;
    } cases[] = {
        {"start on the last surface", start_at(3, V::Zero(), V(0, 0, 1)), 1000, S::skips_surface, 0},
        {"start on an ignored surface", start_at(2, V::Zero(), V(0, 0, 1)), 1000, S::illegal_surface, 0},
        {"start on no surface", start_at(9, V::Zero(), V(0, 0, 1)), 1000, S::illegal_surface, 0},
        {"missing the start surface", start_at(1, V(0, 0, -1), V(1, 0, 0)), 1000, S::skips_surface, 0},
        {"the ignored surface is skipped", start_at(0, V::Zero(), V(0, 0, 1)), 1000, S::success, 2},
        {"segment limit before the end", start_at(0, V::Zero(), V(0, 0, 1)), 2, S::too_many_segments, 2},
        {"limit one short", start_at(0, V::Zero(), V(0, 0, 1)), 1, S::too_many_segments, 1},
    };
    for (const Case& c : cases) {
        const k_Ray r = trace(c.start, true, c.max_segments);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.segments.size(), c.segments) << c.what;
    }
    // A tracer without segments only places the ray.
    const k_Ray placed = trace(start_at(0, V(0, 1, 0), V(0, 0, 1)), true, 0);
    EXPECT_TRUE(placed.segments.empty());
    EXPECT_EQ(placed.first.type, k_Type_SegKind::O);
    EXPECT_EQ(placed.first.pos, V(0, 1, vertex_z(0)));
    EXPECT_EQ(placed.current.dir, V(0, 0, 1));  // current untouched: still the start
}

// A trace to the first arrival on a surface stops there, with the path of
// the whole trace up to it; a ray that starts on that surface stops where it
// is placed, its first node its current one.
TEST_F(Tracer, TracesToAFirstArrivalStopThere) {
    build_lens({{0.0, 10.0}, {0.02, 5.0, "N150"}, {-0.02, 10.0}, {0.0, 0.0}});
    open_apertures();
    k_Tracer t;
    t.refresh_surface_lists();
    for (const std::uint64_t start : {0u, 1u}) {
        const k_Ray whole = trace(start_at(start, V(0, 1, 0), V(0, 0.02, 1)));
        for (std::uint64_t until = start; until < 4; ++until) {
            const std::string what = "from " + std::to_string(start) + " to " + std::to_string(until);
            k_Ray r(start_at(start, V(0, 1, 0), V(0, 0.02, 1)));
            t.trace_one_ray_until(&r, {0, until});
            EXPECT_EQ(r.status, S::success) << what;
            ASSERT_EQ(r.segments.size(), until - start) << what;
            EXPECT_TRUE(identical_states(r.first, whole.first)) << what;
            for (std::size_t k = 0; k < r.segments.size(); ++k)
                EXPECT_TRUE(identical_states(r.segments[k].after, whole.segments[k].after)) << what;
            const k_Ray_State& last = r.segments.empty() ? whole.first : whole.segments[until - start - 1].after;
            EXPECT_EQ(r.current.pos, last.pos) << what;
            EXPECT_EQ(r.current.sur, (k_Surf_ID{0, until})) << what;
        }
    }
}

// Out of the aperture a sequential ray goes on geometrically with no field,
// and ends with success: power is not tested in sequential stepping.
TEST_F(Tracer, OutOfApertureGoesOnWithoutPower) {
    build_lens({{0.0, 10.0}, {0.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    g_seq_surf_list.set_auto_aperture(1, 2.0);
    const k_Ray r = trace(start_at(0, V(0, 3, 0), V(0, 0, 1)));
    EXPECT_EQ(r.status, S::success);
    ASSERT_EQ(r.segments.size(), 3u);
    EXPECT_GT(r.segments[0].after.E.norm(), 0.5);  // arrives with its field
    EXPECT_EQ(r.segments[1].before.E.norm(), 0.0);
    EXPECT_EQ(r.segments[2].after.E.norm(), 0.0);
    EXPECT_EQ(r.current.pos, V(0, 3, vertex_z(3)));
}

// Rays come from the object surface, which clips none of them: off the axis
// of an object plane whose automatic aperture is 0, a ray keeps its field.
// Through a plate of index 1.5 (relative to the air) at normal incidence each
// face passes 4n / (1 + n)^2 = 0.96 of the power.
TEST_F(Tracer, TheObjectSurfaceClipsNoStart) {
    build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    g_seq_surf_list.set_auto_aperture(0, 0.0);
    for (const double h : {0.0, 3.0, -40.0}) {
        const k_Ray r = trace(start_at(0, V(0, h, 0), V(0, 0, 1)));
        ASSERT_EQ(r.status, S::success) << h;
        EXPECT_NEAR(r.current.E.squaredNorm() * air_index(), 0.96 * 0.96, 1e-12) << h;
    }
}

// Backwards, sequential stepping walks the list towards position 0.
TEST_F(Tracer, BackwardsTowardsTheObject) {
    build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    const k_Ray r = trace(start_at(3, V(0, 0, 0), V(0, 0, -1)), false);
    EXPECT_EQ(r.status, S::success);
    ASSERT_EQ(r.segments.size(), 3u);
    EXPECT_EQ(r.segments[0].after.sur, (k_Surf_ID{0, 2}));
    EXPECT_EQ(r.current.sur, (k_Surf_ID{0, 0}));
    EXPECT_NEAR(r.current.pos.z(), vertex_z(0), 1e-12);
}

// Non-sequential stepping among the surfaces of both lists: the nearest
// surface ahead, apertures, power, and no surface ahead.
TEST_F(Tracer, NonSequentialStepping) {
    for (std::uint64_t i = 0; i < 3; ++i) {
        insert_nseq(i);
        set_nseq(i, P::REPOS, std::string("BASIC"));
    }
    set_nseq(0, P::Z, 100.0);
    set_nseq(1, P::Z, 300.0);
    set_nseq(2, P::Z, 200.0);
    open_apertures();
    const k_Param_RayTrace from_n0 = start_on({1, 0}, V(0, 1, 0), V(0, 0, 1), false);

    k_Ray r = trace(from_n0);
    EXPECT_EQ(r.status, S::skips_all_surfaces);
    ASSERT_EQ(r.segments.size(), 2u);  // N1 at 200 first, then N2 at 300
    EXPECT_EQ(r.segments[0].after.sur, (k_Surf_ID{1, 2}));
    EXPECT_EQ(r.segments[1].after.sur, (k_Surf_ID{1, 1}));
    EXPECT_EQ(r.segments[1].after.pos, V(0, 1, 300));
    EXPECT_FALSE(r.current_sequential);

    // Outside its aperture a hit does not count: the ray passes N2 by.
    g_nseq_surf_list.set_auto_aperture(2, 0.5);
    r = trace(from_n0);
    ASSERT_EQ(r.segments.size(), 1u);
    EXPECT_EQ(r.segments[0].after.sur, (k_Surf_ID{1, 1}));

    // Starting outside the aperture the ray carries no power: it stops after
    // its first segment.
    g_nseq_surf_list.set_auto_aperture(0, 0.5);
    r = trace(from_n0);
    EXPECT_EQ(r.status, S::negligible_power);
    EXPECT_EQ(r.segments.size(), 1u);
}

// A hit without a usable point is dropped before the nearest is chosen.
TEST_F(Tracer, HitsWithoutAFiniteDistanceAreDropped) {
    insert_nseq(0);
    insert_nseq<NaN_Sphere>(1);
    insert_nseq(2);
    for (std::uint64_t i = 0; i < 3; ++i) set_nseq(i, P::REPOS, std::string("BASIC"));
    set_nseq(0, P::Z, 100.0);
    set_nseq(1, P::Z, 150.0);
    set_nseq(2, P::Z, 200.0);
    open_apertures();
    k_Tracer tracer;
    tracer.refresh_surface_lists();
    k_Param_RayTrace w = start_on({1, 0}, V(0, 0, 100), V(0, 0, 1), false);
    const std::vector<k_Surf_Hit> hits = tracer.sorted_hits(w, tracer.box_candidates(w));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].surface, &nseq(2));
    EXPECT_DOUBLE_EQ(hits[0].distance, 100.0);
    const k_Ray r = trace(start_on({1, 0}, V::Zero(), V(0, 0, 1), false));
    ASSERT_EQ(r.segments.size(), 1u);
    EXPECT_EQ(r.segments[0].after.sur, (k_Surf_ID{1, 2}));
}

// A job that throws fails its ray with arithmetic_fault; trace_rays raises
// nothing, and skips a null entry.
TEST_F(Tracer, AThrowingJobFailsOnlyItsRay) {
    build_lens({{0.0, 10.0}, {0.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}});
    g_seq_surf_list.del_denizen(2);
    insert<Throwing_Sphere>(2);
    set(2, P::IGNR, true);
    open_apertures();
    k_Ray passing(start_at(0, V::Zero(), V(0, 0, 1)));
    k_Ray failing(start_at(0, V::Zero(), V(0, 0, 1)));
    std::vector<k_Ray*> first{&passing, nullptr};
    EXPECT_NO_THROW(k_Tracer().trace_rays(first, true));
    EXPECT_EQ(passing.status, S::success);  // the ignored shape is never asked
    set(2, P::IGNR, false);
    std::vector<k_Ray*> second{nullptr, &failing};
    EXPECT_NO_THROW(k_Tracer().trace_rays(second, true));
    EXPECT_EQ(failing.status, S::arithmetic_fault);
}

// Entering a gradient-index medium at the last active surface: nowhere to go.
TEST_F(Tracer, GradientIndexAfterTheLastSurface) {
    add_radial_grin(-0.001);
    fresh_system();
    set(2, P::GLS2, std::string("GRAD"));
    open_apertures();
    const k_Ray r = trace(start_at(2, V::Zero(), V(0, 0, 1)));
    EXPECT_EQ(r.status, S::illegal_surface);
    EXPECT_TRUE(r.segments.empty());
}

TEST_F(Tracer, LimitsOfTheConstructor) {
    EXPECT_EQ(message_of([] { k_Tracer(0.0, 1000); }), "Minimum ray power must be > 0.0 !");
    EXPECT_EQ(message_of([] { k_Tracer(std::nan(""), 1000); }), "Minimum ray power must be > 0.0 !");
    EXPECT_EQ(message_of([] { k_Tracer(1e-6, 1001); }), "Maximum ray segments must be <= 1000 !");
    EXPECT_NO_THROW(k_Tracer(1e-6, 0));
}

// Both lists empty: nothing is traced, the rays keep what they had.
TEST_F(Tracer, NoSurfacesLeavesTheRays) {
    g_seq_surf_list.del_all();
    k_Ray r(start_at(0, V::Zero(), V(0, 0, 1)));
    r.status = S::iterator_trouble;
    std::vector<k_Ray*> rays{&r};
    k_Tracer().trace_rays(rays, true);
    EXPECT_EQ(r.status, S::iterator_trouble);
    EXPECT_EQ(r.first.dir, V::Zero());
}

// The same rays traced on 1 and on 8 workers give the same bits.
TEST_F(Tracer, ResultsDoNotDependOnTheWorkerCount) {
    ten_surface_lens();
    open_apertures();
    const std::uint64_t saved = get_worker_threads();
    auto run = [](std::uint64_t workers) {
        set_worker_threads(workers);
        std::vector<k_Ray> rays;
        for (int i = 0; i < 997; ++i) {
            const double f = std::sqrt((i + 0.5) / 997), a = 2.399963 * i;
            rays.emplace_back(start_at(0, V(0, 0, 0), V(0.1 * f * std::cos(a), 0.1 * f * std::sin(a), 1)));
        }
        std::vector<k_Ray*> p;
        for (k_Ray& r : rays) p.push_back(&r);
        k_Tracer().trace_rays(p, true);
        return rays;
    };
    const std::vector<k_Ray> one = run(1), eight = run(8);
    set_worker_threads(saved);
    std::size_t traced = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(one[i].status, eight[i].status);
        ASSERT_EQ(one[i].segments.size(), eight[i].segments.size());
        traced += one[i].status == S::success;
        for (std::size_t k = 0; k < one[i].segments.size(); ++k) {
            const k_Ray_State &a = one[i].segments[k].after, &b = eight[i].segments[k].after;
            ASSERT_TRUE(a.pos == b.pos && a.dir == b.dir && a.E == b.E && a.phase == b.phase) << i << " " << k;
        }
    }
    EXPECT_EQ(traced, one.size());
}
