/*
 * Exercises the list that owns numbered items: inserting and deleting, refusals, limits, comments,
 * listings, and the lifetime of items outside it. An item's label also forms the ids under which
 * its parameters sit in a process-wide registry, so renumbering an item means registering it
 * again, and the tests check list and registry together. Calls and labels count from 0, whereas
 * messages and listings count from 1. The last tests hold on to an item after a reset, or occupy
 * an id beforehand, to show that the list releases its ids and undoes a failed insert completely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/observer.hpp"
#include "core/reaction.hpp"
#include "core/reactor.hpp"
#include "test_lists.hpp"

namespace {

using P = k_Type_Params;

class ManagerTest : public TestLists {
protected:
    // Gathers the labels in list order, so that one comparison shows a gap, a repeat or a missed
    // relabel.
    std::vector<std::string> labels(const k_DenizenManager& list) {
        std::vector<std::string> out;
        for (std::uint64_t i = 0; i < list.size(); ++i) out.push_back(list.get_denizen(i)->get_label());
        return out;
    }
    using Labels = std::vector<std::string>;
};

TEST_F(ManagerTest, InsertAndDeleteRelabelEveryItemBehind) {
    fill(surfaces, 2);
    // The value 7 marks the second item, so it can be followed to index 2 after the insert and
    // back to 1 after the delete.
    surfaces.set_value(1, P::X, 0, 7.0);
    surfaces.ins_denizen(0, std::make_shared<k_Denizen>(3));
    EXPECT_EQ(labels(surfaces), (Labels{"S 0", "S 1", "S 2"}));
    EXPECT_EQ(num(surfaces.get_value(2, P::X, 0)), 7.0);
    EXPECT_EQ(surfaces.get_denizen(2)->get_prm_state(P::X).id, "X S 2");
    EXPECT_TRUE(k_Reactor<double>::registry().count("X S 2"));
    surfaces.del_denizen(0);
    EXPECT_EQ(labels(surfaces), (Labels{"S 0", "S 1"}));
    EXPECT_EQ(num(surfaces.get_value(1, P::X, 0)), 7.0);
    // The highest id has to be freed when the list shrinks; a leftover would block the next item
    // that becomes S 2.
    EXPECT_FALSE(k_Reactor<double>::registry().count("X S 2"));
    // appending at the size
    surfaces.ins_denizen(2, std::make_shared<k_Denizen>(3));
    EXPECT_EQ(surfaces.size(), 3u);
    EXPECT_TRUE(surfaces.is_changed());
}

TEST_F(ManagerTest, RangeMessages) {
    fill(surfaces, 3);
    k_DenizenManager& ar = add_film("AR");
    const auto item = [] { return std::make_shared<k_Denizen>(1); };
    // Index 3 is reported as S 4. UINT64_MAX plus 1 wraps to 0, which explains S 0 and its
    // separate message.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { surfaces.ins_denizen(4, item()); }, " S 5 : Insert position out of range!"},
        {[&] { ar.ins_denizen(1, item()); }, "AR L 2 : Insert position out of range!"},
        {[&] { surfaces.del_denizen(3); }, " S 4 : Position out of range!"},
        {[&] { surfaces.del_denizen(UINT64_MAX); }, " S 0 : Position invalid!"},
        {[&] { surfaces.get_value(7, P::X, 0); }, " S 8 : Position out of range!"},
        {[&] { ar.set_value(0, P::X, 0, 1.0); }, "AR L 1 : Position out of range!"},
        {[&] { surfaces.set_label_at(3, "a"); }, " S 4 : Position out of range!"},
        {[&] { surfaces.get_prm_state(3, P::X); }, " S 4 : Position out of range!"},
        {[&] { surfaces.get_memento(3); }, " S 4 : Position out of range!"},
        {[&] { surfaces.position_of_label(""); }, " S : Label string is empty!"},
        {[&] { surfaces.position_of_label("lens"); }, " S lens : Label not found!"},
        // the item's own refusals pass through unchanged
        {[&] { surfaces.set_value(0, P::THI, 0, 1.0); }, "THI: S 1: Parameter not valid!"},
        {[&] { surfaces.set_value(0, P::X, 0, std::string("a")); }, "X: S 1: parameter is numeric!"},
        {[&] { surfaces.get_value(0, P::X, 2); }, "X S 1 : Zoom position out of range!"},
    };
    for (const auto& [call, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(message_of(call), message);
    }
    // None of the refused calls above may have changed a size or a value.
    EXPECT_EQ(surfaces.size(), 3u);
    EXPECT_EQ(ar.size(), 0u);
    EXPECT_EQ(num(surfaces.get_value(0, P::X, 0)), 0.0);
}

TEST_F(ManagerTest, BoundedLists) {
    k_DenizenManager small(2, k_Type_Denizens::G, k_Type_SystemData::NONE);
    fill(small, 2);
    // Position 9 is out of range too, but the limit is checked first.
    EXPECT_EQ(message_of([&] { small.ins_denizen(9, std::make_shared<k_Denizen>(1)); }),
              " G : Max limit reached!");
    k_DenizenManager settings(0, k_Type_Denizens::D, k_Type_SystemData::NONE);
    EXPECT_EQ(message_of([&] { settings.ins_denizen(0, std::make_shared<k_Denizen>(1)); }),
              " D : Max limit reached!");
    k_DenizenManager& ar = add_film("AR");
    // Each insert at the front renumbers what is already there, so the first layer ends up as AR L
    // 99.
    for (int i = 0; i < 100; ++i) ar.ins_denizen(0, std::make_shared<k_Denizen>(1));
    EXPECT_EQ(message_of([&] { ar.ins_denizen(0, std::make_shared<k_Denizen>(1)); }),
              "AR L : Max limit reached!");
    EXPECT_EQ(ar.get_denizen(99)->get_label(), "AR L 99");
    EXPECT_EQ(message_of([] { k_DenizenManager(1, k_Type_Denizens::UNDEFINED, k_Type_SystemData::NONE); }),
              "Denizen type not defined!");
}

TEST_F(ManagerTest, CommentsAndLabels) {
    fill(surfaces, 3);
    surfaces.set_label_at(1, "lens");
    EXPECT_EQ(surfaces.position_of_label("lens"), 1u);
    EXPECT_EQ(message_of([&] { surfaces.position_of_label("Lens"); }), " S Lens : Label not found!");
    EXPECT_EQ(message_of([&] { surfaces.set_label_at(2, "lens"); }), " S 2: lens, Label already in use!");
    // An item's own current label counts as taken as well, so setting it again is refused.
    EXPECT_EQ(message_of([&] { surfaces.set_label_at(1, "lens"); }), " S 2: lens, Label already in use!");
    // The empty label is exempt from the uniqueness rule: two items may both go without one.
    surfaces.set_label_at(0, "");
    surfaces.set_label_at(2, "");
    EXPECT_EQ(surfaces.get_comment(1), "lens");

    k_DenizenManager& ar = add_film("X");
    fill(ar, 2);
    // Renaming the film relabels its layers and their parameter ids. The result 2 matches its two
    // layers.
    EXPECT_EQ(ar.set_label("AR"), 2u);
    EXPECT_EQ(labels(ar), (Labels{"AR L 0", "AR L 1"}));
    EXPECT_EQ(ar.get_denizen(1)->get_prm_state(P::X).id, "X AR L 1");
}

TEST_F(ManagerTest, Listing) {
    EXPECT_EQ(surfaces.listing(), "0 S entrie(s).");
    // Items without parameters keep the expected text down to the header, the position and the
    // comment.
    fill(surfaces, 1, 0);
    surfaces.set_label_at(0, "axis");
    EXPECT_EQ(surfaces.listing(), "1 S entrie(s).\n\nS 1 'axis'");
    k_DenizenManager& ar = add_film("AR");
    fill(ar, 2, 0);
    EXPECT_EQ(ar.listing(), "AR : 2 L entrie(s).\n\nAR L 1\n\nAR L 2");
}

TEST_F(ManagerTest, DeleteRefusedWhileTheItemIsHeldElsewhere) {
    fill(surfaces, 2);
    // This handle is a second owner. While it lives the delete is refused and the size stays at 2;
    // once it is released, the same call succeeds.
    auto held = surfaces.get_denizen(1);
    EXPECT_EQ(message_of([&] { surfaces.del_denizen(1); }), " S 2 : Denizen in use!");
    EXPECT_EQ(surfaces.size(), 2u);
    held.reset();
    surfaces.del_denizen(1);
    EXPECT_EQ(surfaces.size(), 1u);
}

// An item kept alive outside its list (by an undo record) must not keep the
// list's labels registered, nor call back into the list.
TEST_F(ManagerTest, ItemKeptAliveAfterResetFreesItsLabels) {
    fill(surfaces, 2);
    fill(waves, 1);
    auto kept = surfaces.get_denizen(1);
    // One reaction lies within the list and the next one crosses from the W list, so the reset has
    // to cut dependants in other lists as well as its own.
    surfaces.set_reaction(0, P::X, {"X S 1", 0, 0, 2.0, 0.0});
    waves.set_reaction(0, P::Y, {"Y S 1", 0, 0, 1.0, 0.0});
    surfaces.reset();
    EXPECT_FALSE(k_Reactor<double>::registry().count("X S 1"));
    EXPECT_FALSE(waves.get_denizen(0)->is_reacting(P::Y, 0));
    fill(surfaces, 2);  // takes S 0 and S 1 again
    EXPECT_EQ(surfaces.get_denizen(1)->get_prm_state(P::X).id, "X S 1");
    int notices = 0;
    k_Observer watcher([&](k_Type_SystemData) { ++notices; });
    // The watcher counts surface data notices, so a count of zero after the kept item changes
    // shows that its link to the list is gone.
    watcher.subscribe(k_Type_SystemData::SEQ_SURF_DATA);
    kept->set_value(P::X, 0, 1.0);  // no call into the list it left
    EXPECT_EQ(notices, 0);
    // Inserted again, it is registered again.
    surfaces.ins_denizen(2, kept);
    EXPECT_TRUE(k_Reactor<double>::registry().count("X S 2"));
}

// A registration that fails leaves the list as it was.
TEST_F(ManagerTest, FailedRegistrationLeavesTheListAsItWas) {
    fill(surfaces, 2);
    surfaces.set_value(1, P::X, 0, 5.0);
    k_Variator stray(0.0);  // some other reactor holds the label S 2 would take
    stray.set_label("Y S 2");
    stray.register_id();
    const std::string message = "Cannot register for reactions, id already in use!";
    // Appending would make the new item S 2, whose Y id is taken.
    EXPECT_EQ(message_of([&] { surfaces.ins_denizen(2, std::make_shared<k_Denizen>(3)); }), message);
    // Inserting at the front would turn the old S 1 into S 2, so an existing item meets the same
    // conflict.
    EXPECT_EQ(message_of([&] { surfaces.ins_denizen(0, std::make_shared<k_Denizen>(3)); }), message);
    EXPECT_EQ(labels(surfaces), (Labels{"S 0", "S 1"}));
    EXPECT_EQ(num(surfaces.get_value(1, P::X, 0)), 5.0);
    EXPECT_TRUE(k_Reactor<double>::registry().count("X S 1"));
    // Undoing the insert must not remove an id that belongs to another reactor.
    EXPECT_EQ(k_Reactor<double>::registry().at("Y S 2"), &stray);
    // A conflict found only while registering (the new item's own label in the
    // middle of the list) is taken back as well.
    auto wide = std::make_shared<k_Denizen>(5);  // ALPHA and BETA are labels new to S 0
    k_Variator stray1(0.0);
    stray1.set_label("BETA S 0");
    stray1.register_id();
    EXPECT_EQ(message_of([&] { surfaces.ins_denizen(0, wide); }), message);
    EXPECT_EQ(labels(surfaces), (Labels{"S 0", "S 1"}));
    // The rejected item is handed back without a label or registrations, as it was before the
    // call.
    EXPECT_EQ(wide->get_label(), "");
    EXPECT_FALSE(wide->is_registered());
    EXPECT_FALSE(k_Reactor<double>::registry().count("X S 2"));
    EXPECT_FALSE(k_Reactor<double>::registry().count("ALPHA S 0"));
    const auto first = std::dynamic_pointer_cast<const k_Denizen>(surfaces.get_denizen(0));
    // Comparing addresses shows that the id leads to the original first item again; its mere
    // presence could also mean that the rejected item still held it.
    EXPECT_EQ(k_Reactor<double>::registry().at("X S 0"), &first->param(P::X));
    EXPECT_EQ(num(surfaces.get_value(1, P::X, 0)), 5.0);
    // and, once the label is free, the list takes a good item
    stray.unregister_id();
    // BETA S 0 is still occupied, but an item with three parameters has no BETA and so does not
    // meet it.
    surfaces.ins_denizen(0, std::make_shared<k_Denizen>(3));
    EXPECT_EQ(labels(surfaces), (Labels{"S 0", "S 1", "S 2"}));
}

}  // namespace
