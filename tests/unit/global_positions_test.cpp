// Global positions through the system's surface lists: the THI point of the
// object surface is the origin, every later vertex lies the thicknesses before
// it further along the axis, per zoom position where a thickness is zoomed;
// references place a surface on another one, non-sequential surfaces placed on
// sequential ones move with them. Expected positions are cumulative sums.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "lens_fixture.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;
using V3 = Eigen::Vector3d;
using M3 = Eigen::Matrix3d;

V3 vertex(std::uint64_t i, std::uint64_t z = 0) { return g_seq_surf_list.get_glb_position(i, z); }
V3 axis_point(double z) { return V3(0.0, 0.0, z); }

// Vertices of surfaces 0.. on the axis: -THI(0), then the running sums.
std::vector<double> axial_vertices(const std::vector<double>& thi) {
    std::vector<double> v{-thi[0]};
    for (std::size_t i = 1; i < thi.size(); ++i) v.push_back(v.back() + thi[i - 1]);
    return v;
}

}  // namespace

class GlobalPositions : public LensFixture {};

TEST_F(GlobalPositions, DefaultSystemLiesOnTheAxisAroundTheOrigin) {
    ASSERT_EQ(g_seq_surf_list.size(), 3u);
    const double expected[] = {-1.0, 0.0, 1.0};
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vertex(i), axis_point(expected[i])) << i;
        EXPECT_EQ(g_seq_surf_list.get_glb_rotation(i, 0), M3::Identity()) << i;
        EXPECT_TRUE(seq(i).surface_position.not_zoomed());
    }
    EXPECT_EQ(g_seq_surf_list.get_stop(0), 1u);
}

// A surface of THI 2 inserted at p: vertices before p stay, the new one takes
// the vertex that surface p had, every later one moves by 2 along the axis.
TEST_F(GlobalPositions, InsertingASurfaceShiftsEveryLaterVertexByItsThickness) {
    for (const std::uint64_t p : {1u, 2u, 3u}) {
        build_lens({{0.0, 1.0}, {0.01, 3.0, "N150"}, {0.0, 4.0}, {0.0, 0.0}});
        std::vector<V3> before;
        for (std::uint64_t i = 0; i < 4; ++i) before.push_back(vertex(i));
        auto s = std::make_shared<k_Sphere>();
        s->set_value(P::THI, 0, 2.0);
        g_seq_surf_list.ins_denizen(p, s);
        ASSERT_EQ(g_seq_surf_list.size(), 5u);
        for (std::uint64_t i = 0; i < p; ++i) EXPECT_EQ(vertex(i), before[i]) << p << " " << i;
        EXPECT_EQ(vertex(p), before[p]) << p;
        for (std::uint64_t i = p + 1; i < 5; ++i) EXPECT_EQ(vertex(i), before[i - 1] + axis_point(2.0)) << p << " " << i;
    }
}

// Inserting behind the image and deleting the surface before the image both
// leave the new image surface where the thicknesses put it.
TEST_F(GlobalPositions, ChangesAtTheLastPositionPlaceTheImageSurface) {
    build_lens({{0.0, 1.0}, {0.0, 1.0}, {0.0, 3.0}, {0.0, 7.0}});
    EXPECT_EQ(vertex(3), axis_point(4.0));
    insert(4);
    EXPECT_EQ(vertex(4), axis_point(11.0));
    g_seq_surf_list.del_denizen(4);
    g_seq_surf_list.del_denizen(2);
    EXPECT_EQ(vertex(2), axis_point(1.0));
}

// Three zoom positions: THI of surface 1 zoomed (1, 2, 3), of surface 3 zoomed
// (10, 20, 30), of the object zoomed (5, 6, 7): every vertex is the running sum
// at its own zoom position; frames before the first zoomed thickness stay one
// value.
TEST_F(GlobalPositions, ZoomedThicknessesGiveTheRunningSumsPerZoomPosition) {
    build_lens({{0.0, 1.0}, {0.0, 1.0}, {0.0, 4.0}, {0.0, 1.0}, {0.0, 0.0}});
    zooms(2);
    for (const std::uint64_t i : {1u, 3u}) g_seq_surf_list.zoom_param(i, P::THI);
    for (std::uint64_t z = 0; z <= 2; ++z) {
        set(1, P::THI, 1.0 + z, z);
        set(3, P::THI, 10.0 * (z + 1), z);
    }
    EXPECT_TRUE(seq(1).surface_position.not_zoomed());
    for (std::uint64_t i = 2; i < 5; ++i) EXPECT_FALSE(seq(i).surface_position.not_zoomed()) << i;
    for (std::uint64_t z = 0; z <= 2; ++z) {
        const auto v = axial_vertices({1.0, 1.0 + z, 4.0, 10.0 * (z + 1), 0.0});
        for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(vertex(i, z), axis_point(v[i])) << z << " " << i;
    }

    g_seq_surf_list.zoom_param(0, P::THI);
    for (std::uint64_t z = 0; z <= 2; ++z) set(0, P::THI, 5.0 + z, z);
    for (std::uint64_t z = 0; z <= 2; ++z) {
        const auto v = axial_vertices({5.0 + z, 1.0 + z, 4.0, 10.0 * (z + 1), 0.0});
        for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(vertex(i, z), axis_point(v[i])) << z << " " << i;
    }

    // Dezoomed, the thicknesses of one zoom position hold everywhere again and
    // the frames are one value.
    for (const std::uint64_t i : {0u, 1u, 3u}) g_seq_surf_list.dezoom_param(i, P::THI, 1);
    const auto v = axial_vertices({6.0, 2.0, 4.0, 20.0, 0.0});
    for (std::uint64_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(seq(i).surface_position.not_zoomed()) << i;
        EXPECT_EQ(vertex(i, 2), axis_point(v[i])) << i;
    }
    EXPECT_EQ(message_of([] { g_seq_surf_list.get_glb_position(0, 3); }),
              "k_Surf_List::get_glb_position: Zoom position out of range!");
    EXPECT_EQ(message_of([] { g_seq_surf_list.get_glb_rotation(0, 3); }),
              "k_Surf_List::get_glb_position: Zoom position out of range!");
}

// The stop decentered by Y = 5: BASIC hands the decentered frame on, RETURN
// the frame the stop was given.
TEST_F(GlobalPositions, TheExitFrameOfEachSurfacePlacesTheNext) {
    struct Case {
        const char* repos;
        double image_y;
    };
    for (const Case c : {Case{"BASIC", 5.0}, Case{"RETURN", 0.0}}) {
        fresh_system();
        set(1, P::REPOS, std::string(c.repos));
        set(1, P::Y, 5.0);
        EXPECT_EQ(vertex(1), V3(0.0, 5.0, 0.0)) << c.repos;
        EXPECT_EQ(vertex(2), V3(0.0, c.image_y, 1.0)) << c.repos;
    }
}

// SEQ surface 4 placed on surface 1 sits on its vertex, whatever lies between;
// surface 5 follows surface 4's thickness.
TEST_F(GlobalPositions, APositionReferencePlacesASurfaceOnAnUpstreamOne) {
    build_lens({{0.0, 1.0}, {0.0, 2.0}, {0.0, 3.0}, {0.0, 4.0}, {0.0, 5.0}, {0.0, 0.0}});
    set(2, P::REPOS, std::string("BASIC"));
    set(2, P::ALPHA, 10.0);
    g_seq_surf_list.set_glb_ref(4, 1, true);
    EXPECT_EQ(vertex(4), vertex(1));
    EXPECT_EQ(g_seq_surf_list.get_glb_rotation(4, 0), M3::Identity());
    EXPECT_EQ(vertex(5), axis_point(5.0));
    // Back to following the surface before.
    set(2, P::ALPHA, 0.0);
    g_seq_surf_list.del_glb_ref(4);
    EXPECT_EQ(vertex(4), axis_point(9.0));
    EXPECT_EQ(vertex(5), axis_point(14.0));

    // Refusals change nothing and announce nothing.
    const int notices = seq_notices;
    struct Case {
        std::function<void()> f;
        std::string message;
    };
    const Case cases[] = {
        {[] { g_seq_surf_list.set_glb_ref(4, 4, true); }, "Global reference must be upstream!"},
        {[] { g_seq_surf_list.set_glb_ref(4, 1, false); }, "SEQ can only refer to SEQ surface!"},
        {[] { g_seq_surf_list.set_glb_ref_gls(4, true, 1, false); }, "SEQ can only refer to SEQ surface!"},
        {[] { g_seq_surf_list.set_glb_ref_gls(4, true, 1, true); },
         "GLS1 glb ref not user settable for SEQ surfaces!"},
        {[] { g_seq_surf_list.del_glb_ref_gls(4, true); }, "GLS1 glb ref not user settable for SEQ surfaces!"},
        {[] { g_seq_surf_list.set_glb_ref(6, 1, true); }, " S 7 : Position out of range!"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(c.f), c.message);
    EXPECT_EQ(seq_notices, notices);
    EXPECT_EQ(g_glb_surf_refs.get_seq_glb_ref(4), k_no_surface);
}

// An NSEQ surface placed on a SEQ surface follows it when a thickness before
// that surface changes, also per zoom position; one without a reference stays.
TEST_F(GlobalPositions, NonSequentialSurfacesFollowTheSequentialSurfaceTheyArePlacedOn) {
    build_lens({{0.0, 1.0}, {0.0, 2.0}, {0.0, 3.0}, {0.0, 0.0}});
    insert_nseq(0);
    insert_nseq(1);
    g_nseq_surf_list.set_glb_ref(0, 2, true);
    g_nseq_surf_list.set_glb_ref_gls(1, false, 3, true);
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 0), axis_point(2.0));
    EXPECT_EQ(nseq(1).gls2_position.ref_at(0), axis_point(5.0));
    EXPECT_EQ(nseq(1).gls2_suffix.ref_at(0), "_S4_");

    const int nseq_before = nseq_notices;
    set(1, P::THI, 7.0);
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 0), axis_point(7.0));
    EXPECT_EQ(nseq(1).gls2_position.ref_at(0), axis_point(10.0));
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(1, 0), V3::Zero());
    EXPECT_EQ(nseq_notices, nseq_before);  // the sequential notice tells of the move

    zooms(1);
    g_seq_surf_list.zoom_param(1, P::THI);
    set(1, P::THI, 4.0, 1);
    EXPECT_FALSE(nseq(0).surface_position.not_zoomed());
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 0), axis_point(7.0));
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 1), axis_point(4.0));

    // Without its reference the surface goes back to the origin and stays.
    g_nseq_surf_list.del_glb_ref(0);
    set(1, P::THI, 1.0);
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 1), V3::Zero());
    EXPECT_TRUE(nseq(0).surface_position.not_zoomed());
}

// An NSEQ surface on an upstream NSEQ surface; an NSEQ side without a medium
// reference owns its medium frame.
TEST_F(GlobalPositions, NonSequentialReferencesWithinTheList) {
    insert_nseq(0);
    insert_nseq(1);
    set_nseq(0, P::REPOS, std::string("BASIC"));
    set_nseq(0, P::X, 3.0);
    g_nseq_surf_list.set_glb_ref(1, 0, false);
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(1, 0), V3(3.0, 0.0, 0.0));
    EXPECT_EQ(nseq(1).gls1_position.ref_at(0), V3(3.0, 0.0, 0.0));
    EXPECT_EQ(nseq(1).gls1_suffix.ref_at(0), "_N2_");
    EXPECT_EQ(message_of([] { g_nseq_surf_list.set_glb_ref(0, 1, false); }), "Global reference must be upstream!");
    EXPECT_EQ(message_of([] { g_nseq_surf_list.set_glb_ref(0, 3, true); }), "Global reference out of range!");
    // Deleting the surface it stood on leaves it where the last cascade put it.
    g_nseq_surf_list.del_denizen(0);
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 0), V3(3.0, 0.0, 0.0));
    EXPECT_EQ(g_glb_surf_refs.get_nseq_glb_ref_nseq(0), k_no_surface);
}
