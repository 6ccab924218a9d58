/*
 * Pins down the record types a ray trace works with: status codes, surface and ray identifiers,
 * the ray state and the ray that collects segments. A ray is built from a start record, grows by
 * one segment for each appended step, and goes back to its start on a reset or takes a new one.
 * The cases build their records by hand, so no optical system or tracer takes part and the
 * expected values follow from the inputs alone.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "allocation_counter.hpp"
#include "ray_records/ray.hpp"
#include "ray_records/ray_id.hpp"

namespace {

using S = k_Type_RayStatus;

k_Param_RayTrace record_at(double z, S status = S::success) {
    k_Param_RayTrace r;
    r.state.pos = Eigen::Vector3d(0.0, 0.0, z);
    r.status = status;
    return r;
}

TEST(RayStatus, GoodUpToOutOfAperture) {
    // 6 and 7 straddle the limit, and -1 shows that a code below the range is refused too, so an
    // upper bound alone would not do.
    const struct { std::int32_t code; bool ok; } cases[] = {
        {0, true}, {3, true}, {6, true}, {7, false}, {16, false}, {22, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_ray_status_ok(static_cast<S>(c.code)), c.ok) << c.code;
    EXPECT_EQ(keyword_of(S::out_of_ape), "out_of_ape");
}

TEST(SurfaceId, TextAndEquality) {
    // Kind 0 gives S and the other kinds, even -1, give N. The index is stored from zero and
    // printed from one, so {1, 9} reads _N10_.
    const struct { std::int32_t kind; std::uint64_t index; const char* text; } cases[] = {
        {0, 0, "_S1_"}, {0, 2, "_S3_"}, {1, 9, "_N10_"}, {5, 0, "_N1_"}, {-1, 3, "_N4_"}};
    for (const auto& c : cases) EXPECT_EQ(surface_id_text({c.kind, c.index}), c.text);
    EXPECT_NE((k_Surf_ID{1, 4}), (k_Surf_ID{2, 4}));  // both non-sequential, still different
    EXPECT_EQ((k_Surf_ID{2, 4}), (k_Surf_ID{2, 4}));
    EXPECT_NE((k_Surf_ID{0, 4}), (k_Surf_ID{0, 5}));
}

TEST(RayId, OrdersByRayThenWavelengthZoomField) {
    EXPECT_LT((k_Ray_ID{0, 9, 9, 9}), (k_Ray_ID{1, 0, 0, 0}));
    // Ray and wavelength tie here, so zoom decides (2 before 3) although the fields, 9 and 0,
    // point the other way.
    EXPECT_LT((k_Ray_ID{1, 0, 2, 9}), (k_Ray_ID{1, 0, 3, 0}));
    EXPECT_EQ((k_Ray_ID{1, 2, 3, 4}), (k_Ray_ID{1, 2, 3, 4}));
}

TEST(RayState, DefaultsAndTextForm) {
    const k_Ray_State s;
    EXPECT_EQ(s.type, k_Type_SegKind::O);
    EXPECT_EQ(s.medium, "AIR");
    EXPECT_EQ(s.ncost, std::complex<double>(1.0, 0.0));
    EXPECT_TRUE(s.forward_sense);
    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), "S 1 D: 0 0 1 P: 0 0 0\nE: \n(1,0)\n(0,0)\n(0,0)");

    k_Ray_State n;
    n.sur = {3, 11};
    n.dir = Eigen::Vector3d(0.6, 0.0, -0.8);
    n.pos = Eigen::Vector3d(10.0, -2.0, 0.5);
    n.E = Eigen::Vector3cd({0.0, 1.0}, 0.5, 0.0);
    std::ostringstream text;
    text << n;
    // Eigen pads the coefficients of a vector to the widest one, here -0.8 with four characters.
    // The expected blanks come from that, not from the operator's own text.
    EXPECT_EQ(text.str(), "N 12 D:  0.6    0 -0.8 P:  10  -2 0.5\nE: \n  (0,1)\n(0.5,0)\n  (0,0)");
}

TEST(RayState, PropagatesOntoThePlaneZ0) {
    k_Ray_State s;
    s.pos = Eigen::Vector3d(1.0, 2.0, -4.0);
    s.dir = Eigen::Vector3d(0.6, 0.0, 0.8);
    s.phase = 7.0;
    // The path to the plane is 4 / 0.8 = 5, so x becomes 1 + 0.6 * 5 = 4. The result is the z that
    // remains, and the phase is not advanced.
    EXPECT_EQ(s.propagate_to_z0(), 0.0);
    EXPECT_DOUBLE_EQ(s.pos.x(), 4.0);
    EXPECT_EQ(s.pos.y(), 2.0);
    EXPECT_EQ(s.phase, 7.0);

    s.pos = Eigen::Vector3d(1.0, 2.0, -4.0);
    // Nearly parallel to the plane, the ray would need a path of about 4e14. It stays where it is,
    // and the returned -4 tells the caller that the plane was not reached.
    s.dir = Eigen::Vector3d(1.0, 0.0, 1e-14);
    EXPECT_EQ(s.propagate_to_z0(), -4.0);
    EXPECT_EQ(s.pos, Eigen::Vector3d(1.0, 2.0, -4.0));
    EXPECT_EQ(s.phase, 7.0);
}

TEST(MediumName, InternedTextsCopyWithoutAllocating) {
    const std::string long_name = "A_GLASS_NAME_LONGER_THAN_ANY_SMALL_STRING|CATALOGUE";
    const k_Medium_Name a(long_name), b(long_name), other("N-BK7");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == other);
    EXPECT_EQ(a.str(), long_name);
    EXPECT_EQ(k_Medium_Name("AIR"), k_Medium_Name());

    k_Param_RayTrace r;
    r.state.medium = a;
    k_Ray ray(r);
    // Reserved before the counting starts, so that growth of the segment vector cannot be mistaken
    // for an allocation made by copying the medium name.
    ray.segments.reserve(4);
    const Allocation_Count count;
    k_Param_RayTrace copy = r;
    ray.append_segment(copy);
    ray.restore_state(copy);
    EXPECT_EQ(count.made(), 0u);
    EXPECT_EQ(ray.current.medium, long_name);
}

TEST(Ray, StartsUntracedWithOriginType) {
    // Type and status are set to values a fresh ray must not show, which proves that the
    // constructor replaces them instead of copying the record whole.
    k_Param_RayTrace r = record_at(-3.0, S::could_not_diffract);
    r.wl = 2;
    r.zoom = 1;
    r.sequential = false;
    r.state.type = k_Type_SegKind::T;
    r.state.medium = k_Medium_Name("F2");
    const k_Ray ray(r);
    EXPECT_EQ(ray.start.state.type, k_Type_SegKind::O);
    EXPECT_EQ(ray.current.type, k_Type_SegKind::O);
    EXPECT_EQ(ray.status, S::success);
    EXPECT_EQ(ray.start.status, S::success);  // the record's status is not taken
    EXPECT_EQ(ray.first.dir, Eigen::Vector3d::Zero());
    EXPECT_TRUE(ray.segments.empty());
    EXPECT_EQ(ray.start.wl, 2u);
    EXPECT_EQ(ray.start.zoom, 1u);
    EXPECT_FALSE(ray.start.sequential);
    EXPECT_FALSE(ray.current_sequential);
    EXPECT_EQ(ray.current.pos, r.state.pos);
    EXPECT_EQ(ray.current.medium, "F2");

    k_Ray_State s;
    s.pos.x() = 5.0;
    const k_Ray other(3, 4, s);
    EXPECT_EQ(other.start.wl, 3u);
    EXPECT_EQ(other.start.zoom, 4u);
    EXPECT_TRUE(other.start.sequential);
    EXPECT_EQ(other.current.pos.x(), 5.0);
}

TEST(Ray, SegmentsRecordEveryNodeAndAFailureEndsThePath) {
    k_Ray ray(record_at(0.0));
    ray.append_segment(record_at(1.0, S::in_grin));
    // A failing step is recorded like a good one: its segment is kept, and current moves on to
    // where the failure happened.
    ray.append_segment(record_at(2.0, S::skips_surface));
    ASSERT_EQ(ray.segments.size(), 2u);
    EXPECT_EQ(ray.segments[0].before.pos.z(), 0.0);
    EXPECT_EQ(ray.segments[0].after.pos.z(), 1.0);
    EXPECT_EQ(ray.segments[1].before.pos.z(), 1.0);
    EXPECT_EQ(ray.segments[1].after.pos.z(), 2.0);
    EXPECT_EQ(ray.status, S::skips_surface);
    EXPECT_FALSE(is_ray_status_ok(ray.status));
    EXPECT_EQ(ray.current.pos.z(), 2.0);
}

TEST(Ray, ResetAndSetStartRestartThePath) {
    k_Param_RayTrace r = record_at(-1.0);
    r.sequential = false;
    k_Ray ray(r);
    k_Param_RayTrace step = record_at(4.0, S::arithmetic_fault);
    step.sequential = true;
    // The step's direction is the default (0, 0, 1), so the zero direction expected after the
    // reset can only come from clearing first.
    ray.first = step.state;
    ray.append_segment(step);
    ray.append_segment(step);
    EXPECT_TRUE(ray.current_sequential);
    const auto capacity = ray.segments.capacity();

    ray.reset();
    EXPECT_TRUE(ray.segments.empty());
    EXPECT_EQ(ray.segments.capacity(), capacity);  // retracing reuses the storage
    EXPECT_EQ(ray.current.pos.z(), -1.0);
    EXPECT_FALSE(ray.current_sequential);
    EXPECT_EQ(ray.status, S::success);
    EXPECT_EQ(ray.first.dir, Eigen::Vector3d::Zero());

    ray.append_segment(step);
    ray.set_start(record_at(9.0));
    EXPECT_TRUE(ray.segments.empty());
    EXPECT_EQ(ray.start.state.pos.z(), 9.0);
    EXPECT_EQ(ray.current.pos.z(), 9.0);
    EXPECT_TRUE(ray.current_sequential);
}

}  // namespace
