// The ray stores: limits and refusals, lazy tracing, deletion, following the
// system's zoom positions, wavelengths, fields and surfaces, grid filling and
// reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "rays/ray_list.hpp"
#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
#include "test_support.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

class RayList : public TraceFixture {
public:
    RayList() {
        open_apertures();
        g_user_rays.reset_user_rays();
        g_analysis_rays.reset_user_rays();
    }
    ~RayList() override {
        g_user_rays.reset_user_rays();
        g_analysis_rays.reset_user_rays();
    }
    static k_Param_RayTrace ray_at(double y, std::uint64_t surface = 0, std::uint64_t zoom = 0) {
        k_Param_RayTrace r = start_at(surface, V(0, y, 0), V(0, 0, 1));
        r.zoom = zoom;
        return r;
    }
};

}  // namespace

TEST_F(RayList, AFreshStoreHasEveryEmptySlot) {
    EXPECT_EQ(g_user_rays.field_slots(), 1u);
    EXPECT_EQ(g_user_rays.wavelength_slots(0), 1u);
    EXPECT_EQ(g_user_rays.zoom_slots(0, 0), 1u);
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 0, 0}), 0u);
    EXPECT_EQ(g_user_rays.get_user_ray({0, 0, 0, 0}), nullptr);
    EXPECT_EQ(g_user_rays.get_limit(), 169u);
    EXPECT_EQ(g_analysis_rays.get_limit(), 144u);
    // Outside the system: absent, never read.
    EXPECT_EQ(g_user_rays.count_user_rays({0, 1, 0, 0}), 0u);
    EXPECT_EQ(g_user_rays.get_user_ray({0, 0, 0, 5}), nullptr);
    EXPECT_TRUE(g_user_rays.get_user_rays({0, 0, 9, 0}).empty());
    g_user_rays.del_user_ray({3, 4, 5, 6});
}

TEST_F(RayList, LimitAndRefusedStarts) {
    zooms(1);
    for (int i = 0; i < 169; ++i) g_user_rays.add_user_ray(ray_at(0.01 * i), 0);
    EXPECT_EQ(message_of<std::exception>([] { g_user_rays.add_user_ray(ray_at(0.0), 0); }), "User ray count limit already reached!");
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 0, 0}), 169u);
    g_user_rays.add_user_ray(ray_at(0.0, 0, 1), 0);  // another slot
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 1, 0}), 1u);

    const std::string inconsistent = "Ray data inconsistant, user ray generation failed!";
    k_Param_RayTrace bad = ray_at(0.0, 0, 1);
    bad.wl = g_system_wavelengths.size();
    EXPECT_EQ(message_of<std::exception>([&] { g_user_rays.add_user_ray(bad, 0); }), inconsistent);
    bad = ray_at(0.0);
    bad.state.dir = V(0, 0, std::nan(""));
    EXPECT_EQ(message_of<std::exception>([&] { g_user_rays.add_user_ray(bad, 0); }), inconsistent);
    EXPECT_EQ(message_of<std::exception>([] { g_user_rays.add_user_ray(ray_at(0.0, 0, 1), 3); }), inconsistent);  // no field 3
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 1, 0}), 1u);
}

// Adding counts at once and traces nothing; the next read traces every ray of
// the store once.
TEST_F(RayList, TracingIsLazyAndOnce) {
    zooms(1);
    g_user_rays.add_user_ray(ray_at(1.0), 0);
    g_user_rays.add_user_ray(ray_at(2.0, 0, 1), 0);
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 0, 0}), 1u);
    EXPECT_TRUE(g_user_rays.is_dirty());
    // A read of one slot traces the whole store.
    k_Ray* other = g_user_rays.get_user_rays({0, 0, 1, 0}).at(0);
    EXPECT_FALSE(g_user_rays.is_dirty());
    EXPECT_EQ(other->status, S::success);
    EXPECT_EQ(other->segments.size(), 2u);
    k_Ray* r = g_user_rays.get_user_ray({0, 0, 0, 0});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, S::success);
    EXPECT_EQ(r->current.pos.y(), 1.0);
    // No change in between: no second trace.
    r->status = S::iterator_trouble;
    EXPECT_EQ(g_user_rays.get_user_rays({0, 0, 0, 0}).at(0)->status, S::iterator_trouble);
}

TEST_F(RayList, DeletionClosesUpTheSlot) {
    for (int i = 0; i < 4; ++i) g_user_rays.add_user_ray(ray_at(i), 0);
    std::vector<k_Ray*> r = g_user_rays.get_user_rays({0, 0, 0, 0});
    g_user_rays.del_user_ray({1, 0, 0, 0});
    EXPECT_FALSE(g_user_rays.is_dirty());
    EXPECT_EQ(g_user_rays.get_user_rays({0, 0, 0, 0}), (std::vector<k_Ray*>{r[0], r[2], r[3]}));
    EXPECT_EQ(r[2]->current.pos.y(), 2.0);  // its trace kept
    g_user_rays.del_user_ray({3, 0, 0, 0});
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 0, 0}), 3u);
}

// The rays of a deleted zoom position go; every other position's move to its
// new index with it, and an inserted position starts with none.
TEST_F(RayList, FollowsTheZoomPositions) {
    zooms(3);
    for (std::uint64_t z = 0; z <= 3; ++z) g_user_rays.add_user_ray(ray_at(z, 0, z), 0);
    // The rays of positions 1, 3 and 4, at heights 0, 2 and 3.
    std::vector<k_Ray*> kept;
    for (std::uint64_t z : {0, 2, 3}) kept.push_back(g_user_rays.get_user_rays({0, 0, z, 0}).at(0));
    const double heights[] = {0.0, 2.0, 3.0};
    // The slots hold these of the kept rays (9: none), in position order.
    const auto at = [&](const std::vector<std::uint64_t>& order, const char* what) {
        ASSERT_EQ(g_user_rays.zoom_slots(0, 0), order.size()) << what;
        for (std::uint64_t z = 0; z < order.size(); ++z) {
            const std::vector<k_Ray*> slot = g_user_rays.get_user_rays({0, 0, z, 0});
            if (order[z] == 9) {
                EXPECT_TRUE(slot.empty()) << what << " at " << z;
                continue;
            }
            ASSERT_EQ(slot.size(), 1u) << what << " at " << z;
            EXPECT_EQ(slot[0], kept[order[z]]) << what << " at " << z;
            EXPECT_EQ(slot[0]->start.zoom, z) << what;
            EXPECT_EQ(slot[0]->current.pos.y(), heights[order[z]]) << what;
        }
    };
    sys_del_zoom(1);
    ASSERT_EQ(g_num_zooms, 2u);
    at({0, 1, 2}, "position 2 deleted");
    sys_ins_zoom(0);  // 9: no ray
    at({9, 0, 1, 2}, "a position inserted first");
    sys_dezoom_to(2);
    at({1}, "dezoomed to position 3");
}

TEST_F(RayList, FollowsTheWavelengthsAndFields) {
    g_user_rays.add_user_ray(ray_at(1.0), 0);
    k_Ray* r = g_user_rays.get_user_ray({0, 0, 0, 0});
    // A wavelength inserted before its own moves it to W 2, and back when it
    // goes again.
    g_system_wavelengths.ins_denizen(0, std::make_shared<k_Denlambda>());
    EXPECT_EQ(g_user_rays.wavelength_slots(0), 2u);
    EXPECT_EQ(g_user_rays.get_user_ray({0, 1, 0, 0}), r);
    EXPECT_EQ(r->start.wl, 1u);
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 0, 0}), 0u);
    g_system_wavelengths.del_denizen(0);
    EXPECT_EQ(g_user_rays.wavelength_slots(0), 1u);
    EXPECT_EQ(g_user_rays.get_user_ray({0, 0, 0, 0}), r);
    EXPECT_EQ(r->start.wl, 0u);

    // Fields added while the list's notices are muted: the reset takes the
    // new shape, and keeps the last ray.
    std::unique_ptr<k_Ray> single = std::make_unique<k_Ray>(ray_at(0.5));
    k_Ray* last = single.get();
    g_user_rays.set_last_ray(single);
    EXPECT_EQ(single, nullptr);
    {
        k_MuteObserver mute(g_fields.list_observer());
        g_fields.ins_denizen(1, std::make_shared<k_DenField>());
    }
    EXPECT_EQ(g_user_rays.field_slots(), 1u);
    g_user_rays.reset_user_rays();
    EXPECT_EQ(g_user_rays.field_slots(), 2u);
    EXPECT_EQ(g_user_rays.count_user_rays({0, 0, 0, 0}), 0u);
    EXPECT_EQ(g_user_rays.get_last_ray(), last);
    // Any notice drops the last ray and makes the next read retrace.
    set(1, P::THI, 2.0);
    EXPECT_EQ(g_user_rays.get_last_ray(), nullptr);
    EXPECT_TRUE(g_user_rays.is_dirty());
    g_fields.reset();
}

// Rays whose start surface is gone are dropped; the others keep their place
// in the list (and start on whatever surface holds it now).
TEST_F(RayList, DropsRaysWhoseStartSurfaceIsGone) {
    build_lens({{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 0}});
    open_apertures();
    for (const std::uint64_t s : {2, 9, 2, 9}) g_user_rays.add_user_ray(ray_at(0.0, s), 0);
    std::vector<k_Ray*> r = g_user_rays.get_user_rays({0, 0, 0, 0});
    g_seq_surf_list.del_denizen(4);
    EXPECT_EQ(g_user_rays.get_user_rays({0, 0, 0, 0}), (std::vector<k_Ray*>{r[0], r[2]}));
}

TEST_F(RayList, GridRaysReuseTheirObjects) {
    std::vector<k_Param_RayTrace> starts;
    for (int i = 0; i < 12; ++i) starts.push_back(ray_at(0.1 * i));
    g_analysis_rays.make_grid_rays({0, 0, 0, 0}, starts);
    const std::vector<k_Ray*> before = g_analysis_rays.get_user_rays({0, 0, 0, 0});
    ASSERT_EQ(before.size(), 12u);
    starts.resize(10);
    for (k_Param_RayTrace& s : starts) s.state.pos.x() = 1.0;
    g_analysis_rays.make_grid_rays({0, 0, 0, 0}, starts);
    const std::vector<k_Ray*> after = g_analysis_rays.get_user_rays({0, 0, 0, 0});
    EXPECT_EQ(after, std::vector<k_Ray*>(before.begin(), before.begin() + 10));
    EXPECT_EQ(after[3]->current.pos.x(), 1.0);  // restarted from the new record
    starts.assign(200, ray_at(0.0));  // the limit is not consulted
    g_analysis_rays.make_grid_rays({0, 0, 0, 0}, starts);
    EXPECT_EQ(g_analysis_rays.count_user_rays({0, 0, 0, 0}), 200u);
    g_analysis_rays.make_grid_rays({0, 0, 0, 0}, {});
    EXPECT_EQ(g_analysis_rays.count_user_rays({0, 0, 0, 0}), 0u);
    EXPECT_EQ(message_of<std::exception>([] { g_analysis_rays.make_grid_rays({0, 5, 0, 0}, {}); }),
              "k_Ray_List::make_grid_rays: Ray slot out of range!");
}

