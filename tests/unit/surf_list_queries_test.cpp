// Questions to a surface list about the surface at a position: the position
// check first (then the zoom check of the profile data), the answers of the
// surface against closed forms of the sphere, the side of a medium, the mode
// mementos and the aperture record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "lens_fixture.hpp"
#include "list_state_text.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

constexpr std::uint64_t k_invalid = std::numeric_limits<std::uint64_t>::max();

}  // namespace

class SurfListQueries : public LensFixture {};

// Every query checks the position first, with the list's messages; the
// profile data also the zoom position, after the position.
TEST_F(SurfListQueries, RefusalsComeFromThePositionThenTheZoom) {
    k_Seq_Surf_List& S = g_seq_surf_list;
    k_Sag_Data record;
    const k_Param_RayTrace ray;
    const std::vector<std::function<void(std::uint64_t)>> queries = {
        [&](std::uint64_t p) { S.get_profile_data(p, 0.0, 0.0, record, 0); },
        [&](std::uint64_t p) { S.get_index(p, true, 0, 0); },
        [&](std::uint64_t p) { S.get_index_at_point(p, ray, false); },
        [&](std::uint64_t p) { S.get_omega(p, false, 0); },
        [&](std::uint64_t p) { S.get_doe_mode(p); },
        [&](std::uint64_t p) { S.get_repos_mode(p); },
        [&](std::uint64_t p) { S.get_ape_mode(p); },
        [&](std::uint64_t p) { S.sample_profile(p, 0, 5); },
        [&](std::uint64_t p) { S.get_ape_info(p); },
        [&](std::uint64_t p) { S.get_yz_profile(p, 0, 5); },
        [&](std::uint64_t p) { S.get_xz_profile(p, 0, 5); },
    };
    const std::string before = surface_lists_state();
    for (std::size_t q = 0; q < queries.size(); ++q) {
        EXPECT_EQ(message_of([&] { queries[q](3); }), " S 4 : Position out of range!") << q;
        EXPECT_EQ(message_of([&] { queries[q](k_invalid); }), " S 0 : Position invalid!") << q;
        EXPECT_EQ(message_of([&] { queries[q](2); }), "<no exception>") << q;
    }
    EXPECT_EQ(state_difference(surface_lists_state(), before), "");
    EXPECT_EQ(message_of([&] { S.set_auto_aperture(3, 1.0); }), " S 4 : Position out of range!");
    EXPECT_EQ(message_of([&] { S.get_profile_data(0, 0.0, 0.0, record, 1); }),
              "Cannot get profile data for S 1: Zoom position out of range!");
    EXPECT_EQ(message_of([&] { S.get_profile_data(3, 0.0, 0.0, record, 1); }), " S 4 : Position out of range!");
    insert_nseq(0);
    EXPECT_EQ(message_of([&] { g_nseq_surf_list.get_profile_data(0, 0.0, 0.0, record, 1); }),
              "Cannot get profile data for N 1: Zoom position out of range!");
    zooms(1);
    EXPECT_EQ(S.get_profile_data(2, 0.0, 0.0, record, 1), k_Type_RayStatus::success);
}

// The sphere of curvature c = 1/R: z = R - sqrt(R^2 - r^2), its slopes and
// curvatures, and the normal (z_x, z_y, -1) / |.|; beyond the full radius a
// status and no error.
TEST_F(SurfListQueries, ProfileDataOfASphere) {
    const double c = 0.02, R = 50.0;
    set(1, P::CUY, c);
    k_Sag_Data v;
    ASSERT_EQ(g_seq_surf_list.get_profile_data(1, 0.0, 0.0, v, 0), k_Type_RayStatus::success);
    EXPECT_EQ(v.sag, 0.0);
    EXPECT_EQ(v.dz_dx, 0.0);
    EXPECT_EQ(v.dz_dy, 0.0);
    EXPECT_DOUBLE_EQ(v.d2z_dx2, c);
    EXPECT_DOUBLE_EQ(v.d2z_dy2, c);
    EXPECT_EQ(v.d2z_dxdy, 0.0);
    EXPECT_TRUE(v.normal.isApprox(Eigen::Vector3d(0, 0, -1)));

    const double x = 3.0, y = 4.0, w = R * R - x * x - y * y, root = std::sqrt(w);
    ASSERT_EQ(g_seq_surf_list.get_profile_data(1, x, y, v, 0), k_Type_RayStatus::success);
    EXPECT_NEAR(v.sag, R - root, 1e-14);
    EXPECT_NEAR(v.dz_dx, x / root, 1e-14);
    EXPECT_NEAR(v.dz_dy, y / root, 1e-14);
    EXPECT_NEAR(v.d2z_dx2, (R * R - y * y) / (w * root), 1e-14);
    EXPECT_NEAR(v.d2z_dy2, (R * R - x * x) / (w * root), 1e-14);
    EXPECT_NEAR(v.d2z_dxdy, x * y / (w * root), 1e-14);
    EXPECT_TRUE(v.normal.isApprox(Eigen::Vector3d(x / root, y / root, -1.0).normalized(), 1e-14));

    EXPECT_EQ(g_seq_surf_list.get_profile_data(1, 60.0, 0.0, v, 0), k_Type_RayStatus::arithmetic_fault);
}

// The side flag chooses the medium: GLS1 air before the glass of index 1.5
// (relative to air), GLS2 the glass; the index at a point of a homogeneous
// medium is its index.
TEST_F(SurfListQueries, MediaBySide) {
    singlet(0.02, -0.02, 5.0, "N150", 100.0, 95.0);
    const std::complex<double> before = g_seq_surf_list.get_index(1, true, 0, 0);
    const std::complex<double> behind = g_seq_surf_list.get_index(1, false, 0, 0);
    EXPECT_NEAR(behind.real() / before.real(), 1.5, 1e-9);
    EXPECT_NEAR(before.real(), 1.0003, 1e-4);
    EXPECT_NE(before, behind);
    EXPECT_EQ(g_seq_surf_list.get_index(2, true, 0, 0), behind);
    k_Param_RayTrace ray;
    ray.state.pos = Eigen::Vector3d(1.0, 2.0, 3.0);
    EXPECT_EQ(g_seq_surf_list.get_index_at_point(1, ray, false), behind);
    EXPECT_EQ(g_seq_surf_list.get_index_at_point(1, ray, true), before);
}

// Samples to the semi-aperture: none for fewer than two points, else from the
// vertex out along y with the sphere's sag.
TEST_F(SurfListQueries, SampledProfileAndAutomaticAperture) {
    const double c = 0.02, R = 50.0;
    set(1, P::CUY, c);
    g_seq_surf_list.set_auto_aperture(1, 10.0);
    EXPECT_TRUE(g_seq_surf_list.sample_profile(1, 0, 1).empty());
    const k_Profile p = g_seq_surf_list.sample_profile(1, 0, 3);
    ASSERT_EQ(p.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const double y = 5.0 * static_cast<double>(i);
        EXPECT_DOUBLE_EQ(p[i].first, y);
        EXPECT_NEAR(p[i].second, R - std::sqrt(R * R - y * y), 1e-13);
    }
    // A zoomed automatic aperture: only the first zoom position is written.
    zooms(1);
    seq(1).aut_ape.zoom();
    seq(1).aut_ape.set(1, 3.0);
    g_seq_surf_list.set_auto_aperture(1, 7.0);
    EXPECT_EQ(seq(1).aut_ape.value_at(0), 7.0);
    EXPECT_EQ(seq(1).aut_ape.value_at(1), 3.0);
}

// The aperture record in its field order: AUT_APE, MX_APE, SZX, SZY, DX, DY,
// ROT, OPEN, APE.
TEST_F(SurfListQueries, ApertureRecord) {
    g_seq_surf_list.set_auto_aperture(1, 8.0);
    set(1, P::APE, std::string("REC"));
    set(1, P::DX, 0.5);
    set(1, P::DY, -0.25);
    set(1, P::ROT, 30.0);
    set(1, P::OPEN, false);
    const auto [aut_ape, mx_ape, szx, szy, dx, dy, rot, open, ape] = g_seq_surf_list.get_ape_info(1);
    EXPECT_EQ(aut_ape, 8.0);
    EXPECT_EQ(mx_ape, 8.0);
    EXPECT_DOUBLE_EQ(szx, 8.0 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(szy, 8.0 / std::sqrt(2.0));
    EXPECT_EQ(dx, 0.5);
    EXPECT_EQ(dy, -0.25);
    EXPECT_EQ(rot, 30.0);
    EXPECT_FALSE(open);
    EXPECT_EQ(ape, static_cast<std::int32_t>(k_Type_Aperture::REC));
}

// The mode mementos taken through the list undo a change of the mode.
TEST_F(SurfListQueries, ModeMementos) {
    set(1, P::REPOS, std::string("BASIC"));
    set(1, P::Y, 2.0);
    set(1, P::DOE, std::string("LINEAR"));
    set(1, P::DE1, 0.01);
    set(1, P::APE, std::string("CIR"));
    set(1, P::SZY, 3.0);
    const std::string before = surface_lists_state();
    const std::vector<std::function<void()>> mementos = {
        g_seq_surf_list.get_repos_mode(1), g_seq_surf_list.get_doe_mode(1), g_seq_surf_list.get_ape_mode(1)};
    set(1, P::REPOS, std::string("NONE"));
    set(1, P::DOE, std::string("NONE"));
    set(1, P::APE, std::string("AUTO"));
    ASSERT_NE(state_difference(surface_lists_state(), before), "");
    for (const auto& m : mementos) m();
    EXPECT_EQ(state_difference(surface_lists_state(), before), "");
}

// The ideal surface withdraws CUY, RFR and DOE among others: every query
// still answers, as the flat plane it is, and its mode mementos put back what
// it has.
TEST_F(SurfListQueries, AnIdealSurfaceAnswersEveryQuery) {
    g_seq_surf_list.change_surf_typ(1, k_Type_SurfType::IDEAL);
    ASSERT_FALSE(seq(1).has_prm(P::CUY));
    g_seq_surf_list.set_auto_aperture(1, 10.0);
    k_Sag_Data v;
    ASSERT_EQ(g_seq_surf_list.get_profile_data(1, 3.0, 4.0, v, 0), k_Type_RayStatus::success);
    EXPECT_EQ(v.sag, 0.0);
    EXPECT_EQ(v.dz_dx, 0.0);
    EXPECT_EQ(v.d2z_dx2, 0.0);
    EXPECT_TRUE(v.normal.isApprox(Eigen::Vector3d(0, 0, -1)));
    for (const auto& [y, sag] : g_seq_surf_list.sample_profile(1, 0, 3)) EXPECT_EQ(sag, 0.0) << y;
    EXPECT_EQ(g_seq_surf_list.get_index(1, true, 0, 0), g_seq_surf_list.get_index(1, false, 0, 0));
    EXPECT_EQ(g_seq_surf_list.get_ape_info(1).aut_ape, 10.0);
    const std::string before = surface_lists_state();
    for (const auto& memento :
         {g_seq_surf_list.get_doe_mode(1), g_seq_surf_list.get_repos_mode(1), g_seq_surf_list.get_ape_mode(1)})
        EXPECT_EQ(message_of([&] { memento(); }), "<no exception>");
    EXPECT_EQ(state_difference(surface_lists_state(), before), "");
}
