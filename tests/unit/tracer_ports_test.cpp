// The tracer through the ports of the non-sequential group: entering at an
// NSIN surface, stepping among the surfaces of both lists, leaving at an NSOUT
// surface; a ray inside a group without an exit, which ends at the image.
#include <gtest/gtest.h>

#include <string>

#include "surfaces/ns_ports.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

class TracerPorts : public TraceFixture {
public:
    // Object 10 before an entry port at z = 0; a plane of the group at z = 50.
    static void entry_and_plane() {
        fresh_system();
        g_seq_surf_list.del_denizen(1);
        insert<k_NSIn_Surf>(1);
        set(0, P::THI, 10.0);
        set(1, P::THI, 100.0);
        insert_nseq(0);
        set_nseq(0, P::REPOS, std::string("BASIC"));
        set_nseq(0, P::Z, 50.0);
    }
};

}  // namespace

TEST_F(TracerPorts, InThroughTheGroupAndOut) {
    entry_and_plane();
    insert<k_NSOut_Surf>(2);  // at z = 100, before the image
    set(2, P::THI, 10.0);
    open_apertures();
    const k_Ray r = trace(start_at(0, V(0, 1, 0), V(0, 0, 1)));
    EXPECT_EQ(r.status, S::success);
    ASSERT_EQ(r.segments.size(), 4u);
    EXPECT_EQ(r.segments[0].after.sur, (k_Surf_ID{0, 1}));  // the entry port
    EXPECT_EQ(r.segments[1].after.sur, (k_Surf_ID{1, 0}));  // nearest ahead in the group
    EXPECT_EQ(r.segments[1].after.pos, V(0, 1, 50));
    EXPECT_EQ(r.segments[2].after.sur, (k_Surf_ID{0, 2}));  // the exit port
    EXPECT_EQ(r.segments[3].after.sur, (k_Surf_ID{0, 3}));  // sequential again: the image
    EXPECT_TRUE(r.current_sequential);

    // A start on the exit port is sequential from there; a start on the entry
    // port is not.
    k_Param_RayTrace on_exit = start_at(2, V::Zero(), V(0, 0, 1));
    on_exit.sequential = false;
    const k_Ray e = trace(on_exit);
    EXPECT_EQ(e.status, S::success);
    EXPECT_EQ(e.segments.size(), 1u);
    const k_Ray i = trace(start_at(1, V::Zero(), V(0, 0, 1)));
    ASSERT_EQ(i.segments.size(), 3u);
    EXPECT_EQ(i.segments[0].after.sur, (k_Surf_ID{1, 0}));
}

// Without an exit the group ends at the image, which the ray meets as the
// nearest surface ahead: the path ends there, as a sequential path does.
TEST_F(TracerPorts, WithoutAnExitThePathEndsAtTheImage) {
    entry_and_plane();
    open_apertures();
    const k_Ray r = trace(start_at(0, V::Zero(), V(0, 0, 1)));
    EXPECT_EQ(r.status, S::success);
    ASSERT_EQ(r.segments.size(), 3u);
    EXPECT_EQ(r.segments[2].after.sur, (k_Surf_ID{0, 2}));
    EXPECT_FALSE(r.current_sequential);
}
