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

// Surfaces that meet at one point are crossed there one after the other,
// each once: the sequential list's order, the group's surfaces before the
// exit port. Entry port at z = 0 with the group's sphere N 2 (R 50) touching
// it on the axis; N 1 at z = 50 a hair behind N 4, which it comes before;
// N 3 at z = 100, where the exit port is; the image at 110.
TEST_F(TracerPorts, SurfacesAtOnePointAreEachCrossedOnceInOrder) {
    entry_and_plane();
    insert<k_NSOut_Surf>(2);
    set(2, P::THI, 10.0);
    set_nseq(0, P::Z, 50.0 + 5e-14);
    for (const auto& [pos, z] : {std::pair{1, 0.0}, std::pair{2, 100.0}, std::pair{3, 50.0}}) {
        insert_nseq(pos);
        set_nseq(pos, P::REPOS, std::string("BASIC"));
        set_nseq(pos, P::Z, z);
    }
    set_nseq(1, P::CUY, 0.02);
    open_apertures();
    const k_Surf_ID entry{0, 1}, exit{0, 2}, image{0, 3}, sphere{1, 1}, n1{1, 0}, n3{1, 2}, n4{1, 3};
    const k_Surf_ID path[] = {entry, sphere, n1, n4, n3, exit, image};
    for (const Tracer_Mode& m : k_tracer_modes) {
        k_Ray r(start_at(0, V::Zero(), V(0, 0, 1)));
        k_Tracer tracer;
        tracer.fused = m.fused;
        tracer.batch = m.batch;
        std::vector<k_Ray*> rays{&r};
        tracer.trace_rays(rays, true);
        EXPECT_EQ(r.status, S::success) << tracer_mode_text(m);
        ASSERT_EQ(r.segments.size(), std::size(path)) << tracer_mode_text(m);
        for (std::size_t i = 0; i < std::size(path); ++i)
            EXPECT_EQ(r.segments[i].after.sur, path[i]) << tracer_mode_text(m) << ", segment " << i;
        EXPECT_EQ(r.segments[1].after.pos, V(0, 0, 0));
    }
    // Standing on the sphere at the port's point: neither it nor the port is
    // met there again; N 1 before N 4, N 3 before the exit port.
    k_Tracer tracer;
    tracer.refresh_surface_lists();
    k_Param_RayTrace w = start_on(sphere, V::Zero(), V(0, 0, 1), false);
    w.state.pos = V::Zero();
    const std::vector<k_Surf_Hit> hits = tracer.sorted_hits(w, tracer.box_candidates(w));
    const k_Surf_ID ahead[] = {n1, n4, n3, exit, image};
    ASSERT_EQ(hits.size(), std::size(ahead));
    for (std::size_t i = 0; i < std::size(ahead); ++i) EXPECT_EQ(hits[i].surface->surf_id, ahead[i]) << i;
    // Standing on N 4, N 1 a hair ahead is not met again.
    w.state.sur = n4;
    w.state.pos = V(0, 0, 50);
    k_Surf_Hit next;
    ASSERT_TRUE(tracer.nearest_hit(w, next));
    EXPECT_EQ(next.surface->surf_id, n3);
}
