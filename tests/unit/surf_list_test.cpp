// What both surface lists share, seen mostly through the non-sequential list:
// only shapes enter, the rows of the reference table follow the surfaces, the
// active lists per zoom position, the range checks of the plain readers and
// the all-or-nothing reset.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/denizen.hpp"
#include "lens_fixture.hpp"
#include "surfaces/ns_ports.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

std::vector<std::uint64_t> positions(const k_Surf_List::Surfaces& list) {
    std::vector<std::uint64_t> p;
    for (const k_Sphere* s : list) p.push_back(s->surface_id.list_index);
    return p;
}

}  // namespace

class SurfList : public LensFixture {};

TEST_F(SurfList, OnlyShapesEnterAndPortsStayOutOfTheNonSequentialList) {
    k_Surf_List& N = g_nseq_surf_list;
    EXPECT_EQ(N.get_script(), "NSQ_SUR_TODO:");
    // An empty item becomes a plane sphere.
    N.ins_denizen(0, nullptr);
    ASSERT_EQ(N.size(), 1u);
    EXPECT_EQ(N.get_surface(0)->surf_type, static_cast<std::int32_t>(k_Type_SurfType::SPHERE));
    EXPECT_EQ(N.get_surface(1), nullptr);
    EXPECT_EQ(g_glb_surf_refs.nseq_rows(), 1u);

    const int notices = nseq_notices;
    EXPECT_EQ(message_of([&] { N.ins_denizen(0, std::make_shared<k_Denizen>(3)); }),
              "k_Surf_List::ins_denizen: Denizen is not a surface!");
    for (const bool entry : {true, false}) {
        std::shared_ptr<k_Sphere> s;
        if (entry)
            s = std::make_shared<k_NSIn_Surf>();
        else
            s = std::make_shared<k_NSOut_Surf>();
        EXPECT_EQ(message_of([&] { N.ins_denizen(0, s); }),
                  "NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!");
        g_seq_surf_list.ins_denizen(1, s);
        EXPECT_EQ(g_seq_surf_list.get_surface(1), s.get());
        s.reset();
        g_seq_surf_list.del_denizen(1);
    }
    EXPECT_EQ(message_of([&] { N.ins_denizen(2, nullptr); }), " N 3 : Insert position out of range!");
    EXPECT_EQ(N.size(), 1u);
    EXPECT_EQ(g_glb_surf_refs.nseq_rows(), 1u);
    EXPECT_EQ(nseq_notices, notices);

    EXPECT_EQ(message_of([] { k_Surf_List bad(10, k_Type_Denizens::W, k_Type_SystemData::NONE); }),
              "k_Surf_List::k_Surf_List: Unknown surface list type!");
    // Only the lists the reference table holds keep rows in it.
    k_Surf_List other(10, k_Type_Denizens::N, k_Type_SystemData::NONE);
    EXPECT_EQ(message_of([&] { other.ins_denizen(0, nullptr); }),
              "k_Surf_List::ins_denizen: Surface list not registered!");
    EXPECT_EQ(g_glb_surf_refs.nseq_rows(), 1u);
}

// Element 0 of the active lists holds every surface, element 1 + z those not
// ignored at zoom position z.
TEST_F(SurfList, ActiveListsPerZoomPosition) {
    k_Surf_List& N = g_nseq_surf_list;
    auto lists = N.get_active_lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].empty() && lists[1].empty());

    for (int i = 0; i < 4; ++i) insert_nseq(0);
    set_nseq(1, P::IGNR, true);
    lists = N.get_active_lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(positions(lists[0]), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(positions(lists[1]), (std::vector<std::uint64_t>{0, 2, 3}));

    // A zoom change rebuilds them, without a notice of the list.
    const int notices = nseq_notices;
    zooms(2);
    EXPECT_EQ(nseq_notices, notices);
    N.zoom_param(2, P::IGNR);
    set_nseq(2, P::IGNR, true, 1);
    lists = N.get_active_lists();
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(positions(lists[1]), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(positions(lists[2]), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(positions(lists[3]), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_TRUE(N.is_ignored(2, 1));
    EXPECT_FALSE(N.is_ignored(2, 2));
    // Dezoomed, the flag of one zoom position holds everywhere.
    N.dezoom_param(2, P::IGNR, 1);
    EXPECT_EQ(positions(N.get_active_lists()[3]), (std::vector<std::uint64_t>{0, 3}));

    // In the sequential list too.
    EXPECT_EQ(g_seq_surf_list.active_surfaces().size(), 3u);
    insert(1);
    g_seq_surf_list.zoom_param(1, P::IGNR);
    set(1, P::IGNR, true, 2);
    EXPECT_EQ(positions(g_seq_surf_list.get_active_lists()[3]), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(positions(g_seq_surf_list.get_active_lists()[1]), (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

// Readers that take a position or a zoom position refuse one that is not there.
TEST_F(SurfList, ReadersRefusePositionsThatAreNotThere) {
    struct Case {
        std::function<void()> f;
        std::string message;
    };
    const Case cases[] = {
        {[] { g_seq_surf_list.is_ignored(3, 0); }, " S 4 : Position out of range!"},
        {[] { g_seq_surf_list.is_ignored(0, 1); }, "k_Surf_List::is_ignored: Zoom position out of range!"},
        {[] { g_nseq_surf_list.is_ignored(0, 0); }, " N 1 : Position out of range!"},
        {[] { g_seq_surf_list.set_auto_aperture(3, 2.0); }, " S 4 : Position out of range!"},
        {[] { g_seq_surf_list.get_stop(1); }, "Stop Surface : Zoom position out of range!"},
        {[] { g_seq_surf_list.set_input_frame(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 3, 0); },
         " S 4 : Position out of range!"},
        {[] { g_seq_surf_list.get_glb_position(3, 0); }, " S 4 : Position out of range!"},
        {[] { g_seq_surf_list.del_glb_ref(3); }, " S 4 : Position out of range!"},
        {[] { g_nseq_surf_list.set_glb_ref(0, 0, true); }, " N 1 : Position out of range!"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(c.f), c.message);
    g_seq_surf_list.set_auto_aperture(2, 2.5);
    EXPECT_EQ(g_seq_surf_list.get_surface(2)->get_ape_info().aut_ape, 2.5);
}

// reset deletes nothing while some surface is held elsewhere; otherwise it
// empties the list, its rows and its active lists with one notice.
TEST_F(SurfList, ResetIsAllOrNothing) {
    k_Surf_List& N = g_nseq_surf_list;
    for (int i = 0; i < 3; ++i) insert_nseq(0);
    N.set_glb_ref(2, 1, true);
    {
        const auto held = N.get_denizen(0);
        const int notices = nseq_notices;
        EXPECT_EQ(message_of([&] { N.reset(); }), " N 1 : Denizen in use!");
        EXPECT_EQ(N.size(), 3u);
        EXPECT_EQ(g_glb_surf_refs.nseq_rows(), 3u);
        EXPECT_EQ(g_glb_surf_refs.get_nseq_glb_ref_seq(2), 1u);
        EXPECT_EQ(nseq_notices, notices);
    }
    const int notices = nseq_notices;
    N.reset();
    EXPECT_EQ(N.size(), 0u);
    EXPECT_EQ(g_glb_surf_refs.nseq_rows(), 0u);
    EXPECT_EQ(N.get_active_lists().size(), 2u);
    EXPECT_EQ(nseq_notices - notices, 1);
}

// A change of a position parameter places the surface again; a change of any
// other parameter only announces.
TEST_F(SurfList, ParameterChangesRefreshWhatDependsOnThem) {
    k_Surf_List& N = g_nseq_surf_list;
    insert_nseq(0);
    insert_nseq(1);
    N.set_glb_ref(1, 0, false);
    set_nseq(0, P::REPOS, std::string("BASIC"));
    set_nseq(0, P::Z, 2.0);
    EXPECT_EQ(N.get_glb_position(1, 0), Eigen::Vector3d(0.0, 0.0, 2.0));
    int notices = nseq_notices;
    set_nseq(0, P::CUY, 0.1);
    EXPECT_EQ(nseq_notices - notices, 1);
    notices = nseq_notices;
    set_nseq(0, P::RFR, std::string("REFLECT"));  // no directions in this list
    EXPECT_EQ(nseq_notices - notices, 1);
}
