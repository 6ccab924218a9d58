/*
 * Exercises the process-wide zoom state: how many positions the system has, which one is
 * displayed, and the registry of zoomed values that inserting, deleting, copying and dezooming
 * walk through. Values enter the registry by zoom(), which needs a zoomed system, so sys_set_zooms
 * comes first in each test that uses them. g_num_zooms holds the last position index, not the
 * number of positions: 2 means positions 0, 1 and 2. A counting observer checks when a change is
 * announced, including under deferral and when a value throws in the middle of a walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/exceptions.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"
#include "tests/unit/test_support.hpp"

using enum k_Type_SystemData;

namespace {

// The zoom state is process-wide: every test starts and ends unzoomed, with a
// subscriber that counts SYSTEM_ZOOM announcements.
class ZoomState : public ::testing::Test {
protected:
    // The system is unzoomed before the watcher exists, and the count is cleared last, so a test
    // sees only the announcements it causes itself.
    void SetUp() override {
        publish_system_zoom();
        sys_dezoom_to(0);
        watcher = std::make_unique<k_Observer>([this](k_Type_SystemData) { ++notices; });
        watcher->subscribe(SYSTEM_ZOOM);
        notices = 0;
    }
    // The watcher goes first because sys_dezoom_to(0) announces even on an unzoomed system, and
    // its callback writes to this fixture.
    void TearDown() override {
        watcher.reset();
        sys_dezoom_to(0);
    }

    // Values labelled A, B, C..., zoomed over `positions` positions with the values
    // 10*i + position.
    std::vector<std::unique_ptr<k_Zoom_P<double>>> zoomed_values(int count, std::uint64_t positions) {
        // The argument is the last index, so 3 positions pass 2. positions must be at least 1,
        // since 0 would wrap around, and the system must be unzoomed, or the call is refused.
        sys_set_zooms(positions - 1);
        std::vector<std::unique_ptr<k_Zoom_P<double>>> out;
        for (int i = 0; i < count; ++i) {
            // Each value lives on the heap, so its address in the registry stays valid while the
            // vector grows and when it is returned.
            auto v = std::make_unique<k_Zoom_P<double>>(0.0);
            v->set_label(std::string(1, static_cast<char>('A' + i)));
            v->zoom();
            for (std::uint64_t p = 0; p < positions; ++p) v->set(p, 10.0 * i + p);
            out.push_back(std::move(v));
        }
        // Drops the announcement that sys_set_zooms made above, so callers count from zero.
        notices = 0;
        return out;
    }

    std::unique_ptr<k_Observer> watcher;
    int notices = 0;
};

TEST_F(ZoomState, SetZoomsLimitsAndMessages) {
    // The argument 25 would mean 26 positions. The largest accepted value is 24, which gives the
    // 25 positions of the limit.
    EXPECT_EQ(message_of<std::exception>([] { sys_set_zooms(25); }), "Max zooms limitted to 25!");
    EXPECT_EQ(g_num_zooms, 0u);
    EXPECT_EQ(notices, 0);
    sys_set_zooms(24);
    EXPECT_EQ(g_num_zooms, 24u);
    EXPECT_EQ(notices, 1);
    // A zoomed system refuses any new count, be it the same or a smaller one; it has to be
    // dezoomed first.
    EXPECT_EQ(message_of<std::exception>([] { sys_set_zooms(24); }), "System already zoomed!");
    EXPECT_EQ(message_of<std::exception>([] { sys_set_zooms(1); }), "System already zoomed!");
    sys_dezoom_to(0);
    notices = 0;
    // Zero is accepted on an unzoomed system and is announced although the count does not change.
    sys_set_zooms(0);
    EXPECT_EQ(g_num_zooms, 0u);
    EXPECT_EQ(notices, 1);
}

TEST_F(ZoomState, InsertChecksLimitBeforePosition) {
    // Inserting into an unzoomed system zooms it: g_num_zooms goes from 0 to 1, which makes two
    // positions.
    sys_ins_zoom(0);
    EXPECT_EQ(g_num_zooms, 1u);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(message_of<std::exception>([] { sys_ins_zoom(3); }), "Zoom insert position out of range!");
    sys_ins_zoom(1);  // at g_num_zooms: accepted
    EXPECT_EQ(g_num_zooms, 2u);
    sys_dezoom_to(0);
    sys_set_zooms(24);
    EXPECT_EQ(message_of<std::exception>([] { sys_ins_zoom(0); }), "Max zooms limit of 25 reached!");
    // Position 99 is out of range as well, so the limit message shows which of the two checks
    // comes first.
    EXPECT_EQ(message_of<std::exception>([] { sys_ins_zoom(99); }), "Max zooms limit of 25 reached!");
    EXPECT_EQ(g_num_zooms, 24u);
}

TEST_F(ZoomState, DisplayPositionFollowsInsertionAndDeletion) {
    struct Case {
        bool insert;
        std::uint64_t pos;
        std::uint64_t display_after;
    };
    // Position 2 of 0..3 is displayed each time. Inserting below it pushes the index up to 3,
    // while inserting at it leaves 2. Deleting below it or at it steps down to 1, and deleting
    // above it changes nothing.
    const Case cases[] = {{true, 1, 3}, {true, 2, 2}, {false, 1, 1}, {false, 2, 1}, {false, 3, 2}};
    for (const Case& c : cases) {
        sys_dezoom_to(0);
        sys_set_zooms(3);
        sys_set_display_zoom(2);
        if (c.insert)
            sys_ins_zoom(c.pos);
        else
            sys_del_zoom(c.pos);
        EXPECT_EQ(g_display_zoom, c.display_after) << (c.insert ? "insert " : "delete ") << c.pos;
    }
    sys_dezoom_to(0);
    sys_set_zooms(2);
    // With the first position deleted the display index must be 0 and not step below it.
    sys_del_zoom(0);
    EXPECT_EQ(g_display_zoom, 0u);
    notices = 0;
    // The deletion left positions 0 and 1, so 2 is just past the end. Neither the refused nor the
    // accepted change of display is announced.
    EXPECT_EQ(message_of<std::exception>([] { sys_set_display_zoom(2); }), "Zoom position out of range!");
    sys_set_display_zoom(1);
    EXPECT_EQ(notices, 0);
}

TEST_F(ZoomState, DeleteChecksZoomedFirstThenPosition) {
    // Position 5 would be out of range too, but the unzoomed system is reported first.
    EXPECT_EQ(message_of<std::exception>([] { sys_del_zoom(5); }), "System not zoomed!");
    sys_set_zooms(1);
    EXPECT_EQ(message_of<std::exception>([] { sys_del_zoom(2); }), "Zoom delete position out of range!");
    EXPECT_EQ(g_num_zooms, 1u);
}

TEST_F(ZoomState, InsertDeleteAndCopyWalkEveryZoomedValue) {
    auto v = zoomed_values(2, 3);  // A: 0 1 2, B: 10 11 12
    // Never zoomed and so not in the registry: the walk must pass it by.
    k_Zoom_P<double> untouched(5.0);
    sys_ins_zoom(1);
    EXPECT_EQ(v[0]->get_values(), (std::vector<double>{0, 1, 1, 2}));
    EXPECT_EQ(v[1]->get_values(), (std::vector<double>{10, 11, 11, 12}));
    EXPECT_EQ(untouched.get_values(), std::vector<double>{5.0});
    EXPECT_EQ(notices, 1);

    // The target comes first, the source second: A becomes 2 1 1 2, and B becomes 12 11 11 12.
    sys_copy_zoom(0, 3);  // to 0, from 3
    EXPECT_EQ(v[0]->get_values(), (std::vector<double>{2, 1, 1, 2}));
    EXPECT_EQ(notices, 1);  // copying does not notify
    EXPECT_EQ(message_of<std::exception>([] { sys_copy_zoom(4, 0); }), "Zoom position out of range!");
    EXPECT_EQ(message_of<std::exception>([] { sys_copy_zoom(0, 4); }), "Zoom position out of range!");
    // Copying a position onto itself is accepted and leaves the values alone.
    sys_copy_zoom(2, 2);
    EXPECT_EQ(v[1]->get_values(), (std::vector<double>{12, 11, 11, 12}));

    // The second announcement is this deletion; the first was the insertion, as none of the copies
    // counted.
    sys_del_zoom(0);
    EXPECT_EQ(v[1]->get_values(), (std::vector<double>{11, 11, 12}));
    EXPECT_EQ(g_num_zooms, 2u);
    EXPECT_EQ(notices, 2);
}

TEST_F(ZoomState, DeletingOneOfTwoPositionsUnzoomsEverything) {
    for (std::uint64_t pos : {0u, 1u}) {
        auto v = zoomed_values(3, 2);
        sys_del_zoom(pos);
        EXPECT_EQ(g_num_zooms, 0u);
        EXPECT_TRUE(g_zoomed_params.empty());
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(v[i]->not_zoomed());
            // The survivor is the other position, 1 - pos. For i = 2 and pos = 0 that is position
            // 1 with the value 21.
            EXPECT_EQ(v[i]->get_values(), std::vector<double>{10.0 * i + (1 - pos)});
        }
    }
}

TEST_F(ZoomState, DezoomKeepsThePositionAndUnzooms) {
    // Position 0 is the only valid target on an unzoomed system, and dezooming to it still
    // announces.
    EXPECT_EQ(message_of<std::exception>([] { sys_dezoom_to(1); }), "Dezoom to, position out of range!");
    sys_dezoom_to(0);
    EXPECT_EQ(notices, 1);
    auto v = zoomed_values(2, 3);
    sys_set_display_zoom(2);
    // Each value keeps what it had at position 1, so A gives 1 and B gives 11, and the displayed
    // position falls back from 2 to 0.
    sys_dezoom_to(1);
    EXPECT_EQ(g_num_zooms, 0u);
    EXPECT_EQ(g_display_zoom, 0u);
    EXPECT_TRUE(g_zoomed_params.empty());
    EXPECT_EQ(v[0]->get_values(), std::vector<double>{1});
    EXPECT_EQ(v[1]->get_values(), std::vector<double>{11});
    EXPECT_EQ(notices, 1);
}

TEST_F(ZoomState, ListingText) {
    EXPECT_EQ(sys_zoom_listing(), "System is not zoomed!");
    sys_set_zooms(2);
    // Columns are numbered from 1, so g_num_zooms = 2 gives the headings 1 to 3.
    EXPECT_EQ(sys_zoom_listing(), " Zoom/Prm\t1\t2\t3");

    k_Zoom_P<double> thi(0.5);
    thi.set_label("THI S 1");
    k_Zoom_P<double> cuy(1.0);
    cuy.set_label("CUY S 1");
    k_Zoom_P<double> unnamed(3.0);
    k_Zoom_P<double> pim(4.0);
    pim.set_label("___pim_dist___");
    k_Zoom_P<Eigen::Vector3d> pos(Eigen::Vector3d(1, 2, 3));
    pos.set_label("POS");
    for (k_Zoom_Interface* p : std::vector<k_Zoom_Interface*>{&thi, &unnamed, &pim, &cuy, &pos})
        p->zoom();
    thi.set(2, 2.25);

    // Rows are sorted by label, and surface numbers are shown one higher than stored (S 1 as S 2).
    // The unlabelled value and ___pim_dist___ get no row. Eigen writes a vector over several
    // lines, and only the first of them appears for POS.
    EXPECT_EQ(sys_zoom_listing(),
              " Zoom/Prm\t1\t2\t3\n"
              "      CUY S 2 : 1\t1\t1\t\n"
              "          POS : 1\n"
              "      THI S 2 : 0.5\t0.5\t2.25\t");
    // The listing leaves the registry as it was.
    EXPECT_EQ(sys_zoomed_labels(), (std::vector<std::string>{"THI S 1", "CUY S 1", "POS"}));
    // Unlike the listing, this reorders the registry itself, so the labels now come back in
    // alphabetical order.
    sys_sort_zoomed();
    EXPECT_EQ(sys_zoomed_labels(), (std::vector<std::string>{"CUY S 1", "POS", "THI S 1"}));
}

TEST_F(ZoomState, RunDeferredDeliversOnceAtTheOutermostLevel) {
    // Both changes concern the same kind, so they merge into one delivery. The end of the inner
    // call must not deliver, nor clear the flag, while the outer one is still running.
    run_deferred([&] {
        sys_set_zooms(2);
        run_deferred([&] { sys_ins_zoom(0); });
        EXPECT_EQ(notices, 0);
        EXPECT_TRUE(g_notify_deferred);
    });
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(g_notify_deferred);
}

TEST_F(ZoomState, ThrowingWorkStillDeliversAndEndsTheDeferral) {
    EXPECT_EQ(message_of<std::exception>([] {
                  run_deferred([] {
                      sys_set_zooms(1);
                      throw APPception("Bad work!");
                  });
              }),
              "Bad work!");
    // The zoom set before the throw is real, so it is still announced before the exception reaches
    // the caller. The list of changed kinds must be empty afterwards, or a later deferral would
    // deliver it again.
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_TRUE(k_Observer::changed_kinds().empty());
    sys_ins_zoom(0);  // announced at once again
    EXPECT_EQ(notices, 2);

    // An exception of another family, and an empty work, end the deferral too.
    EXPECT_THROW(run_deferred([] { throw 42; }), int);
    EXPECT_FALSE(g_notify_deferred);
    // Calling an empty std::function throws std::bad_function_call, which has to leave through the
    // same clean-up as a throw from the work itself.
    EXPECT_THROW(run_deferred(std::function<void()>()), std::bad_function_call);
    EXPECT_FALSE(g_notify_deferred);
}

// A value whose insertion can be made to fail, to watch the walk being taken back.
class FailingValue : public k_Zoom_P<double> {
public:
    using k_Zoom_P<double>::k_Zoom_P;
    bool fail_insert = false;
    bool fail_after_dezoom = false;
    bool fail_after_delete = false;
    // Throws before the base class runs, so this value keeps its old size while others in the walk
    // may have grown already.
    void ins_zoom(std::uint64_t pos) override {
        if (fail_insert) throw std::runtime_error("no room");
        k_Zoom_P<double>::ins_zoom(pos);
    }
    // Throws only after the base class has done the deletion, so the value itself is consistent
    // and just the rest of the walk is at stake. dezoom below does the same.
    void del_zoom(std::uint64_t pos) override {
        k_Zoom_P<double>::del_zoom(pos);
        if (fail_after_delete) throw std::runtime_error("late failure");
    }
    void dezoom(std::uint64_t pos) override {
        k_Zoom_P<double>::dezoom(pos);
        if (fail_after_dezoom) throw std::runtime_error("late failure");
    }
};

TEST_F(ZoomState, AFailedInsertionIsTakenBackFromEveryValue) {
    auto v = zoomed_values(2, 2);
    // Sits between values registered before and after it, so from whichever end the walk starts,
    // some value has already grown when this one throws.
    FailingValue f(7.0);
    f.zoom();
    k_Zoom_P<double> last(8.0);
    last.zoom();
    notices = 0;
    f.fail_insert = true;
    EXPECT_EQ(message_of<std::exception>([] { sys_ins_zoom(1); }), "no room");
    EXPECT_EQ(g_num_zooms, 1u);
    // The downcast holds because every value registered in this test is a k_Zoom_P<double>. Two
    // entries each match g_num_zooms = 1.
    for (const k_Zoom_Interface* p : g_zoomed_params)
        EXPECT_EQ(static_cast<const k_Zoom_P<double>*>(p)->get_values().size(), 2u);
    EXPECT_EQ(v[0]->get_values(), (std::vector<double>{0, 1}));
    EXPECT_EQ(notices, 0);
}

// A value that fails during a delete or dezoom walk does not stop it: every value
// is treated, the counters follow, the change is announced, then the failure goes on.
TEST_F(ZoomState, AFailedDeleteOrDezoomWalkFinishesAndAnnouncesTheChange) {
    for (const bool dezoom : {false, true}) {
        SCOPED_TRACE(dezoom ? "dezoom" : "delete");
        sys_set_zooms(2);
        FailingValue f(1.0);
        f.zoom();
        // Registered after the failing value; its result shows that the walk went on. It holds 2 2
        // 3, so deleting position 0 leaves 2 3, and dezooming to 2 leaves 3.
        k_Zoom_P<double> other(2.0);
        other.zoom();
        other.set(2, 3.0);
        notices = 0;
        (dezoom ? f.fail_after_dezoom : f.fail_after_delete) = true;
        EXPECT_EQ(message_of<std::exception>([dezoom] { dezoom ? sys_dezoom_to(2) : sys_del_zoom(0); }),
                  "late failure");
        EXPECT_EQ(notices, 1);
        if (dezoom) {
            EXPECT_EQ(g_num_zooms, 0u);
            EXPECT_TRUE(g_zoomed_params.empty());
            EXPECT_EQ(other.get_values(), std::vector<double>{3.0});
        } else {
            EXPECT_EQ(g_num_zooms, 1u);
            EXPECT_EQ(other.get_values(), (std::vector<double>{2.0, 3.0}));
            EXPECT_EQ(f.get_values().size(), 2u);
        }
        // The delete pass leaves the system zoomed with f still registered. Failures are switched
        // off before the dezoom, which is needed because the next pass calls sys_set_zooms again.
        f.fail_after_dezoom = f.fail_after_delete = false;
        sys_dezoom_to(0);
    }
}

}  // namespace
