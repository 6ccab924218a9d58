/*
 * Takes snapshots of items and whole lists, changes or deletes the originals, and checks that
 * calling the snapshot brings back values, labels, flags and the reactions that link items. Undo
 * records wrap such a restore: the first callable repeats a change and the second takes it back. A
 * snapshot must be taken before its change. The tests also move a source value after a restore, to
 * show that a link works again and is not merely flagged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/observer.hpp"
#include "core/undo_stack.hpp"
#include "core/variator.hpp"
#include "test_lists.hpp"

namespace {

using P = k_Type_Params;

class MementoTest : public TestLists {
public:
    void SetUp() override { fill(surfaces, 3); }
    k_DenizenManager::Item item(std::uint64_t i) { return surfaces.get_denizen(i); }
    std::vector<std::string> comments(const k_DenizenManager& l) {
        std::vector<std::string> out;
        for (std::uint64_t i = 0; i < l.size(); ++i) out.push_back(l.get_comment(i));
        return out;
    }
    // The undoable deletion of the command layer.
    void undoable_delete(k_UndoStack& stack, std::uint64_t pos) {
        // The item is captured while it still exists. push does not run the redo callable, so the
        // deletion is done here first; both callables hold copies of pos and m because they
        // outlive this call.
        const k_Item_Memento m = surfaces.get_memento(pos);
        surfaces.del_denizen(pos);
        stack.push(std::make_unique<k_UndoRecord>(
            stack.command_text, [this, pos] { surfaces.del_denizen(pos); },
            [this, m] { m(surfaces); }));
    }
};

TEST_F(MementoTest, DeleteThenUndoBringsBackTheItemAndTheReactionsOnIt) {
    sys_set_zooms(2);
    surfaces.set_label_at(1, "lens");
    surfaces.zoom_param(1, P::X);
    for (int z = 0; z < 3; ++z) surfaces.set_value(1, P::X, z, 1.0 + z);
    item(1)->vary(P::X, 2);
    item(1)->set_tol(P::Y, 0, 0.01);
    surfaces.set_reaction(1, P::Z, {"X S 0", 0, 0, 2.0, 0.0});     // it follows S 1
    // Source names count items from 0, so "X S 1" is the item at position 1. The last two numbers
    // are factor and offset.
    surfaces.set_reaction(2, P::Y, {"X S 1", 1, 0, 1.0, 0.5});     // S 3 follows it
    surfaces.set_reaction(0, P::Y, {"Z S 1", 0, 0, 1.0, 0.0});     // S 1 follows it

    k_UndoStack stack;
    stack.command_text = "del_surf('S 2')";
    undoable_delete(stack, 1);
    EXPECT_EQ(surfaces.size(), 2u);
    // Position 1 now holds the former third item, whose source was deleted, so its reaction is
    // gone too.
    EXPECT_FALSE(item(1)->is_reacting(P::Y, 0));
    for (int round = 0; round < 2; ++round) {  // undo, redo, undo again
        SCOPED_TRACE(round);
        stack.undo();
        ASSERT_EQ(surfaces.size(), 3u);
        EXPECT_EQ(comments(surfaces), (std::vector<std::string>{"", "lens", ""}));
        EXPECT_FALSE(surfaces.is_single_valued(1, P::X));
        EXPECT_EQ(num(surfaces.get_value(1, P::X, 2)), 3.0);
        EXPECT_TRUE(item(1)->is_variable(P::X, 2));
        EXPECT_EQ(item(1)->get_tol(P::Y, 0), 0.01);
        EXPECT_TRUE(item(1)->is_reacting(P::Z, 0));
        EXPECT_TRUE(item(2)->is_reacting(P::Y, 0));
        EXPECT_TRUE(item(0)->is_reacting(P::Y, 0));
        // Zoom 1 of X is the source of the third item's Y: 4.0 * 1.0 + 0.5 = 4.5.
        surfaces.set_value(1, P::X, 1, 4.0);
        EXPECT_EQ(num(surfaces.get_value(2, P::Y, 0)), 4.5);
        stack.redo();
        EXPECT_EQ(surfaces.size(), 2u);
    }
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n del_surf('S 2')    <---");
}

TEST_F(MementoTest, LastPositionAndEmptyComment) {
    surfaces.set_value(2, P::X, 0, 6.0);
    const k_Item_Memento m = surfaces.get_memento(2);
    surfaces.del_denizen(2);
    // Two items are left, so position 2 equals the list size and the restore has to append.
    m(surfaces);
    EXPECT_EQ(surfaces.size(), 3u);
    EXPECT_EQ(num(surfaces.get_value(2, P::X, 0)), 6.0);
    EXPECT_EQ(item(2)->get_label(), "S 2");
}

TEST_F(MementoTest, ListMementoRestoresOrderLabelsAndReactions) {
    k_DenizenManager& ar = add_film("AR");
    fill(ar, 3);
    ar.set_label_at(0, "a");
    ar.set_label_at(2, "c");
    ar.set_value(1, P::Y, 0, 0.25);
    ar.set_reaction(2, P::X, {"Y AR L 1", 0, 0, 4.0, 0.0});
    surfaces.set_reaction(0, P::X, {"X AR L 2", 0, 0, 1.0, 0.0});
    const k_Manager_Memento m = ar.get_memento();
    // scramble it
    ar.del_denizen(0);
    ar.set_label_at(0, "zz");
    ar.set_label("XX");
    // The call with false comes first and brings back the items and the list label, as the blank
    // memento below shows on its own; the call with true follows it.
    for (int round = 0; round < 2; ++round) {  // restoring twice is harmless
        m(ar, false);
        m(ar, true);
        EXPECT_EQ(ar.get_label(), "AR");
        EXPECT_EQ(comments(ar), (std::vector<std::string>{"a", "", "c"}));
        EXPECT_EQ(ar.get_denizen(2)->get_label(), "AR L 2");
        EXPECT_EQ(num(ar.get_value(2, P::X, 0)), 1.0);
        // The change runs through two links: 0.5 * 4.0 = 2.0 in the layer's X, which the first
        // surface then takes over with factor 1.
        ar.set_value(1, P::Y, 0, 0.5);
        EXPECT_EQ(num(ar.get_value(2, P::X, 0)), 2.0);
    }
    // the surface that followed a layer lost its source with the old layers and
    // follows the new one again
    EXPECT_TRUE(item(0)->is_reacting(P::X, 0));
    EXPECT_EQ(num(surfaces.get_value(0, P::X, 0)), 2.0);

    k_DenizenManager& empty = add_film("E");
    // A snapshot of an empty list removes whatever was added since.
    const k_Manager_Memento blank = empty.get_memento();
    fill(empty, 2);
    empty.set_label("F");
    blank(empty, false);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.get_label(), "E");
}

TEST_F(MementoTest, ValuesPhaseOnAnItemAddsFlagsAndNeverUnregisters) {
    item(0)->vary(P::X, 0);
    const k_Denizen_Memento m = item(0)->get_memento();
    auto loose = std::make_shared<k_Denizen>(3);
    std::shared_ptr<k_Denizens_Interface> target = loose;
    loose->set_label("S 9");
    m(target, false);  // registered flag captured: registers it
    EXPECT_TRUE(loose->is_registered());
    EXPECT_TRUE(loose->is_variable(P::X, 0));
    // Given a null target, the memento creates an item of the captured size and returns it.
    std::shared_ptr<k_Denizens_Interface> none;
    EXPECT_NE(std::dynamic_pointer_cast<k_Denizen>(m(none, true)), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<k_Denizen>(m(none, true))->get_N(), 3u);
    // The memento registered this item, which belongs to no list, so the test undoes that itself.
    loose->unregister_reactors();
}

// A restore that fails part-way ends the hold-back of notices and reports the error.
TEST_F(MementoTest, FailedRestoreEndsTheHoldBack) {
    int notices = 0;
    k_Observer watcher([&](k_Type_SystemData) { ++notices; });
    watcher.subscribe(k_Type_SystemData::SEQ_SURF_DATA);
    surfaces.set_value(1, P::X, 0, 2.0);
    const k_Item_Memento m = surfaces.get_memento(1);
    notices = 0;
    // the list has moved on: the captured position is beyond its end now
    surfaces.del_denizen(2);
    // Deleting from the back keeps the remaining positions valid. The list ends up empty, so
    // inserting at position 1 is out of range.
    surfaces.del_denizen(1);
    surfaces.del_denizen(0);
    EXPECT_EQ(message_of([&] { m(surfaces); }), " S 2 : Insert position out of range!");
    // The flag has to fall even when the restore throws, or later notices would stay held back.
    EXPECT_FALSE(g_notify_deferred);
    // a value changed in the memento is delivered once the restore is over
    fill(surfaces, 1);
    notices = 0;
    m(surfaces);
    EXPECT_FALSE(g_notify_deferred);
    // Notices raised during the restore are held back, and the watcher gets just one at the end.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(num(surfaces.get_value(1, P::X, 0)), 2.0);
}

// Undo history over item values: the newest 13 changes can be taken back.
TEST_F(MementoTest, ThirteenUndosThenRedosRestoreEveryValue) {
    k_UndoStack stack;
    for (int i = 1; i <= 14; ++i) {
        stack.command_text = "set('X S 1', " + std::to_string(i) + ")";
        const k_Prm_State before = surfaces.get_prm_state(0, P::X);
        // The callable needs its own copy of the number, since i moves on.
        const double v = i;
        surfaces.set_value(0, P::X, 0, v);
        stack.push(std::make_unique<k_UndoRecord>(
            stack.command_text, [this, v] { surfaces.set_value(0, P::X, 0, v); },
            [before] {
                // The position is looked up from the id when the undo runs.
                const k_DenizenEscort a(before.id);
                k_Prm_State::restore_values(a.get_position(), before, a);
            }));
    }
    // Fourteen changes were pushed and the oldest record was dropped, so undoing stops at value 1,
    // not at the state before it.
    EXPECT_EQ(stack.size(), 13u);
    for (int i = 14; i >= 2; --i) {
        EXPECT_EQ(num(surfaces.get_value(0, P::X, 0)), i);
        stack.undo();
    }
    EXPECT_EQ(num(surfaces.get_value(0, P::X, 0)), 1.0);  // the first change stays
    EXPECT_EQ(message_of([&] { stack.undo(); }), "Cannot undo!");
    // rfind with start 0 tests for a prefix. With everything undone the marker stands ahead of the
    // oldest kept entry, change 2.
    EXPECT_EQ(stack.listing().rfind("Undo Stack Listing:\n \t\t<---\n set('X S 1', 2)\n", 0), 0u);
    for (int i = 2; i <= 14; ++i) {
        stack.redo();
        EXPECT_EQ(num(surfaces.get_value(0, P::X, 0)), i);
    }
    // The current index counts from 0, so 12 is the newest of 13 records.
    EXPECT_EQ(stack.get_current(), 12);
    stack.pause_undo();
    EXPECT_NE(stack.listing().find("Undo Stack Listing:\n[Inactive]\n set('X S 1', 2)"), std::string::npos);
    stack.unpause_undo();
    EXPECT_EQ(stack.listing().find("[Inactive]"), std::string::npos);
}

}  // namespace
