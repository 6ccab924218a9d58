// Identifier bounds, start checks, lookups on traced paths, bundles,
// directions from angles and slopes, and the transverse plane.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/zoom_state.hpp"
#include "rays/ray_geometry.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

// Gives these tests the lens-building and tracing helpers of TraceFixture under a suite name of
// their own.
class RayGeometry : public TraceFixture {};

}  // namespace

TEST_F(RayGeometry, IdentifierBounds) {
    // The limits checked below depend on these list sizes, so they are pinned first.
    ASSERT_EQ(g_system_wavelengths.size(), 1u);
    ASSERT_EQ(g_fields.size(), 1u);
    // The limits are inclusive: 168 is accepted and 169 refused.
    EXPECT_EQ(max_ray_id(), (k_Ray_ID{168, 0, 0, 0}));
    EXPECT_TRUE(is_valid_ray_id({168, 0, 0, 0}));
    EXPECT_FALSE(is_valid_ray_id({169, 0, 0, 0}));
    EXPECT_FALSE(is_valid_ray_id({0, 1, 0, 0}));
    EXPECT_FALSE(is_valid_ray_id({0, 0, 0, 1}));
    // The zoom member runs from 0 to the number set here, so 2 is still valid and 3 is not.
    zooms(2);
    EXPECT_TRUE(is_valid_ray_id({0, 0, 2, 0}));
    EXPECT_FALSE(is_valid_ray_id({0, 0, 3, 0}));
    EXPECT_EQ(max_ray_id().zoom, 2u);
}

TEST_F(RayGeometry, StartsThatCanBeTraced) {
    build_lens({{0.0, 10.0}, {0.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}});
    // Adds a second surface list, so that {1, 0} names a real surface and those cases turn on the
    // sequential flag alone.
    insert_nseq(0);
    set(2, P::IGNR, true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case begins as a start known to be valid and applies its own change, so a wrong verdict
    // points at that change.
    auto with = [](auto change) {
        k_Param_RayTrace r = TraceFixture::start_at(0, V::Zero(), V(0, 0, 1));
        change(r);
        return r;
    };
    // Directions need not have unit length, but a zero one is refused. The lens has surfaces 0 to
    // 3, so {0, 4} is one past its end.
    struct Case {
        const char* what;
        k_Param_RayTrace start;
        bool valid;
    } cases[] = {
        {"a plain start", with([](auto&) {}), true},
        {"direction (0, 0, 2)", with([](auto& r) { r.state.dir = V(0, 0, 2); }), true},
        {"null direction", with([](auto& r) { r.state.dir = V::Zero(); }), false},
        {"field along the ray", with([](auto& r) { r.state.E = Eigen::Vector3cd(0, 0, 1); }), false},
        {"wavelength out of range", with([](auto& r) { r.wl = 1; }), false},
        {"zoom out of range", with([](auto& r) { r.zoom = 1; }), false},
        {"NaN position", with([nan](auto& r) { r.state.pos.x() = nan; }), false},
        {"infinite direction", with([](auto& r) { r.state.dir.z() = HUGE_VAL; }), false},
        {"NaN field", with([nan](auto& r) { r.state.E.y() = {0.0, nan}; }), false},
        {"no such surface", with([](auto& r) { r.state.sur = {0, 4}; }), false},
        {"ignored surface", with([](auto& r) { r.state.sur = {0, 2}; }), false},
        {"sequential on the non-sequential list", with([](auto& r) { r.state.sur = {1, 0}; }), false},
        {"non-sequential on the non-sequential list", with([](auto& r) {
             // The same surface is refused above with the sequential flag set; clearing the flag
             // is what makes it valid.
             r.state.sur = {1, 0};
             r.sequential = false;
         }),
         true},
        {"non-sequential on the sequential list", with([](auto& r) { r.sequential = false; }), true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_ray_start(c.start), c.valid) << c.what;
}

TEST_F(RayGeometry, StartPowerAndJonesVector) {
    k_Param_RayTrace r = start_at(0, V::Zero(), V(0, 0, 1));
    const double n_air = seq(0).get_medium_index(false, 0, 0).real();
    // Power is |E|² times the index, so this start has (4 / n) n = 4. Normalising halves the
    // amplitude to 1 / sqrt(n), which is power 1.
    r.state.E = Eigen::Vector3cd(2.0 / std::sqrt(n_air), 0.0, 0.0);  // power 4
    normalize_start_power(r);
    EXPECT_NEAR(std::abs(r.state.E.x() - 1.0 / std::sqrt(n_air)), 0.0, 1e-15);
    k_Param_RayTrace nowhere = r;
    nowhere.state.sur = {0, 7};
    const k_Param_RayTrace before = nowhere;
    // When the surface cannot supply an index, the field must stay exactly as it was.
    normalize_start_power(nowhere);
    EXPECT_EQ(nowhere.state.E, before.state.E);

    k_Param_RayTrace j = start_at(0, V::Zero(), V(0, 0, 1));
    // For a ray along +z both constructions have the global axes, so the Jones vector does not
    // depend on the setting.
    for (const char* plane : {"COLLIMATED", "RAYLOCAL"}) {
        system_settings().set_value(0, P::POL_PLANE, 0, k_Prm_Value(std::string(plane)));
        EXPECT_EQ(get_start_jones_vector(j), Eigen::Vector2cd(1.0, 0.0)) << plane;
    }
    // The setting is global and would otherwise stay at RAYLOCAL after the loop.
    system_settings().set_value(0, P::POL_PLANE, 0, k_Prm_Value(std::string("COLLIMATED")));
}

// Lookups on a traced ray that meets S 2 twice (the folding mirror S 3 sends
// it back through S 2).
TEST_F(RayGeometry, MeetingsOnATracedPath) {
    build_lens({{0.0, 10.0}, {0.0, 10.0}, {0.0, 10.0}, {0.0, -10.0}, {0.0, -10.0}, {0.0, 0.0}});
    set(3, P::RFR, std::string("REFLECT"));
    set(3, P::USE_JM, true);
    open_apertures();
    // S 4 after the mirror lies where S 2 does: the ray crosses that place twice,
    // but meets S 2 once; S 4 is a surface of its own.
    k_Ray r = trace(start_at(0, V(0, 1, 0), V(0, 0.1, 1)));
    ASSERT_EQ(r.status, S::success);
    // Segment k leaves surface k and arrives at k + 1: its before state is the ray leaving, its
    // after state the ray arriving. Five segments therefore join S 0 to S 5.
    ASSERT_EQ(r.segments.size(), 5u);
    const k_Surf_ID s0{0, 0}, s3{0, 3}, last{0, 5};
    V v;
    // No segment arrives at the starting surface, so its position comes from the start record.
    ASSERT_TRUE(get_ray_pos_after(&r, s0, v));
    EXPECT_EQ(v, r.first.pos);
    ASSERT_TRUE(get_ray_dir_before(&r, s3, v));
    EXPECT_EQ(v, r.segments[3].before.dir);
    EXPECT_LT(v.z(), 0.0);  // after the mirror acted
    ASSERT_TRUE(get_ray_dir_after(&r, last, v));
    EXPECT_EQ(v, r.segments[4].after.dir);
    // No segment leaves the last surface, so there is no outgoing direction to give.
    EXPECT_FALSE(get_ray_dir_before(&r, last, v));
    EXPECT_FALSE(get_ray_pos_after(nullptr, s0, v));
    double a = 0, b = 0;
    // The two path lengths are the phases at the ends of the segment that leaves S 3.
    ASSERT_TRUE(get_segment_opls(&r, s3, a, b));
    EXPECT_EQ(a, r.segments[3].before.phase);
    EXPECT_EQ(b, r.segments[3].after.phase);

    // A ray that arrives twice at one surface: a copy of the last node's state
    // appended as a second meeting.
    r.segments.push_back({r.current, r.segments[1].after});
    const k_Surf_ID s2{0, 2};
    // With two meetings, this lookup takes the earlier one and find_last_ray_state the later. The
    // latter returns a pointer into the ray's own segments, so it does not outlive a change to
    // that vector.
    ASSERT_TRUE(get_ray_pos_after(&r, s2, v));
    EXPECT_EQ(v, r.segments[1].after.pos);
    EXPECT_EQ(find_last_ray_state(r, s2, true), &r.segments[5].after);
    EXPECT_EQ(get_ray_states_at(&r, s2, true).size(), 2u);

    // The start counts once and each segment twice: six segments give 13 states.
    EXPECT_TRUE(ray_path_states(&r).size() == 2 * r.segments.size() + 1);
    // Nodes run from 0 to n. Node i arrives as segments[i - 1].after and leaves as
    // segments[i].before, so node n has no leaving state and node n + 1 does not exist; both
    // answer with a zero direction.
    const std::uint64_t n = r.segments.size();
    EXPECT_EQ(get_ray_node_state(&r, 0, true).pos, r.first.pos);
    EXPECT_EQ(get_ray_node_state(&r, n, true).pos, r.segments[n - 1].after.pos);
    EXPECT_EQ(get_ray_node_state(&r, n, false).dir, V::Zero());
    EXPECT_EQ(get_ray_node_state(&r, n + 1, true).dir, V::Zero());
    EXPECT_EQ(get_ray_node_state(&r, 1, false).pos, r.segments[1].before.pos);
    k_Ray untraced(start_at(0, V::Zero(), V(0, 0, 1)));
    // Without segments even the start is left out, so the count is 0 and not 2 × 0 + 1.
    EXPECT_TRUE(ray_path_states(&untraced).empty());
    EXPECT_TRUE(get_ray_state_at(&untraced, s3, true).empty());
}

TEST_F(RayGeometry, BundleMatrices) {
    build_lens({{0.0, 10.0}, {0.0, 10.0, "N150"}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    k_Ray a = trace(start_at(0, V(0, 1, 0), V(0, 0, 1)));
    k_Ray missed = trace(start_at(0, V(0, 0, 0), V(0, 1, 0)));  // meets nothing
    // A null ray and one that never reaches the image each keep a zero row, so row numbers still
    // match positions in the list.
    const std::vector<k_Ray*> rays{&a, nullptr, &missed};
    const k_Surf_ID image{0, 3};
    const k_Bundle_Matrix m = bundle_transform_a(rays, image, true);
    ASSERT_EQ(m.rows(), 3);
    EXPECT_EQ(m.row(0).head<3>().transpose(), a.current.pos);
    // The fourth column is the weight |E|² times the real part of ncost, and the zero tolerance
    // asks for exact agreement.
    EXPECT_NEAR(m(0, 3), a.current.E.squaredNorm() * a.current.ncost.real(), 0.0);
    EXPECT_EQ(m.row(1), Eigen::RowVector4d::Zero());
    EXPECT_EQ(m.row(2), Eigen::RowVector4d::Zero());
    // The second matrix holds the direction where the first holds the position.
    EXPECT_EQ(bundle_transform_b(rays, image, true).row(0).head<3>().transpose(), a.current.dir);
    EXPECT_EQ(bundle_transform_a({}, image, true).rows(), 0);
}

TEST(RayDirections, FieldAnglesAndSlopes) {
    // The steepest slope allowed: 90 and 89.95 degrees both end here, and -90 gives its negative.
    // Angles beyond a right angle fold by 180 degrees first, so 100 becomes -80 and 180 becomes 0.
    const double big = 572.9572133543032;
    struct Case {
        double x, y;
        V expected;
    } cases[] = {
        {0, 0, V(0, 0, 1)},
        {45, 0, V(1, 0, 1).normalized()},
        {0, -45, V(0, -1, 1).normalized()},
        {180, 0, V(0, 0, 1)},
        {100, 0, V(std::tan(-80 * M_PI / 180), 0, 1).normalized()},
        {90, 0, V(big, 0, 1).normalized()},
        {89.95, 0, V(big, 0, 1).normalized()},
        {-90, 0, V(-big, 0, 1).normalized()},
    };
    for (const Case& c : cases)
        EXPECT_NEAR((field_angles_to_direction({c.x, c.y}) - c.expected).norm(), 0.0, 1e-15) << c.x << " " << c.y;
    EXPECT_EQ(field_angles_to_direction({100, 0}), field_angles_to_direction({-80, 0}));
    EXPECT_EQ(direction_from_slopes({0, 0}), V(0, 0, 1));
    // The slopes are taken against z = 1, so the length is sqrt(9 + 16 + 1) = sqrt(26).
    EXPECT_NEAR((direction_from_slopes({3, 4}) - V(3, 4, 1) / std::sqrt(26.0)).norm(), 0.0, 1e-16);
}

TEST_F(RayGeometry, SurfaceFramesAndTransversePlanes) {
    V v(1, 2, 3);
    EXPECT_FALSE(surface_local_point({0, 9}, v, 0));
    EXPECT_FALSE(surface_local_point({0, 1}, v, 5));
    // Both refused calls must leave the caller's point untouched.
    EXPECT_EQ(v, V(1, 2, 3));
    ASSERT_TRUE(surface_local_point({0, 2}, v, 0));  // S 2 stands at z = 1
    EXPECT_EQ(v, V(1, 2, 2));
    v = V(1, 2, 3);
    ASSERT_TRUE(surface_local_vector({0, 2}, v, 0));
    // A point is shifted by the vertex position, 3 - 1 = 2 in z, but a direction is not, so the
    // same numbers come back.
    EXPECT_EQ(v, V(1, 2, 3));

    // Plane z = 5: local axes of (0, 0, 1) are the global ones.
    const k_Transverse_Plane p(V(0, 0, 1), V(0, 0, 5));
    ASSERT_TRUE(p.valid);
    EXPECT_FALSE(p.far);
    V out;
    // From z = 1 to z = 5 the line needs 4 / 0.8 = 5 units of length, which raises y by 5 × 0.6 =
    // 3. The result is in the plane's own frame, hence the third component 0.
    ASSERT_TRUE(p.intersect(V(0, 0.6, 0.8), V(1, 0, 1), out));
    EXPECT_NEAR((out - V(1, 3, 0)).norm(), 0.0, 1e-14);
    EXPECT_FALSE(p.intersect(V(1, 0, 0), V(1, 0, 1), out));  // in the plane's direction
    const k_Transverse_Plane unit_only(V(0, 0, 2), V::Zero());
    // The normal must already have unit length; it is not rescaled, and an invalid plane meets no
    // line.
    EXPECT_FALSE(unit_only.valid);
    EXPECT_FALSE(unit_only.intersect(V(0, 0, 1), V::Zero(), out));
    // A far plane takes every line through the origin.
    const k_Transverse_Plane far(V(0, 0, 1), V(0, 0, 1e11));
    ASSERT_TRUE(far.far);
    V a, b;
    ASSERT_TRUE(far.intersect(V(0, 0.6, 0.8), V(5, 5, 5), a));
    ASSERT_TRUE(far.intersect(V(0, 0.6, 0.8), V::Zero(), b));
    // The starting points differ but are ignored at this distance, so the results agree exactly,
    // with y = 1e11 × 0.6 / 0.8.
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a.y() / 1e11, 0.75, 1e-12);
}
