/*
 * Exercises reactions, where one k_Reactor value follows another by label and zoom position, while
 * zoom positions are inserted, deleted, copied, zoomed and dezoomed, and checks how such reactions
 * are listed. A typical test sets the system zoom count, builds labelled reactors with make, ties
 * a follower to a source with setup_reaction(rx(...)), changes the zooms, then reads back both the
 * recorded positions and the value that arrives when the source is set again. The zoom count and
 * the registry are process-wide, so the fixture returns the count to 0 around a test and expects
 * no double reactor to stay registered. With a count of n the positions run from 0 to n.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "core/reactor.hpp"
#include "core/variator.hpp"
#include "core/zoom_state.hpp"
#include "tests/unit/test_support.hpp"

namespace {

using D = k_Reactor<double>;

// A registered reactor, zoomed when zoomed is set (the system must be zoomed).
template <class R = D>
std::unique_ptr<R> make(const std::string& label, double value, bool zoomed, bool registered = true) {
    // The label goes on before register_id because reactions find their source by that label. With
    // zoomed set, sys_set_zooms must have run already, or zoom() throws "System not zoomed!".
    auto r = std::make_unique<R>(value);
    r->set_label(label);
    if (zoomed) r->zoom();
    if (registered) r->register_id();
    return r;
}

// The position from counts in the source's positions and to in the follower's. The follower
// receives f * source + o, so a source value of 2.0 with f = 1 and o = 1 gives 3.0.
k_Reaction rx(const std::string& source, std::uint64_t from, std::uint64_t to, double f = 1.0,
              double o = 0.0) {
    return k_Reaction{source, from, to, f, o};
}

// Has one flag per position of the follower, so comparing it with a literal vector checks the
// number of positions as well as which of them react.
std::vector<bool> reacting(const D& r) {
    std::vector<bool> out;
    for (std::uint64_t i = 0; i < r.reaction_data_size(); ++i) out.push_back(r.is_reacting(i));
    return out;
}

class ReactorZoom : public ::testing::Test {
protected:
    void SetUp() override { sys_dezoom_to(0); }
    void TearDown() override {
        sys_dezoom_to(0);
        // The test body's local reactors are destroyed before TearDown runs, so an entry found
        // here would be one that outlived its reactor. Only the registry of double values is
        // looked at.
        EXPECT_TRUE(D::registry().empty());
    }
};

// ---- inserting and deleting zoom positions -----------------------------------------

TEST_F(ReactorZoom, InsertingRenumbersTheRecordedSourcePositions) {
    struct Case {
        std::uint64_t at;
        std::uint64_t source_pos_after;
    };
    // Both cases start from positions 0 to 2 with F at 2 following S at 1. Inserting at 1 pushes
    // the source position to 2; inserting at 2 leaves it at 1. The follower's position moves from
    // 2 to 3 either way, as positions at or above the insertion point shift by one.
    for (const Case c : {Case{1, 2}, Case{2, 1}}) {
        // The previous pass ended with four positions and its reactors are gone; going back to 0
        // gives both passes the same start.
        sys_dezoom_to(0);
        sys_set_zooms(2);
        auto s = make("S", 0.0, true);
        auto f = make("F", 0.0, true);
        s->set(1, 4.0);
        f->setup_reaction(rx("S", 1, 2, 2.0));
        sys_ins_zoom(c.at);
        EXPECT_EQ(reacting(*f), (std::vector<bool>{false, false, false, true}));
        EXPECT_EQ(f->get_reactions()[3], rx("S", c.source_pos_after, 3, 2.0));
        s->set(c.source_pos_after, 5.0);  // the same source value, under its new number
        EXPECT_EQ(f->get(3), 10.0);
    }
    // The last pass left positions 0 to 3. Position 4, one past the end, is refused, so an
    // insertion cannot be used to append.
    EXPECT_EQ(message_of([] { sys_ins_zoom(4); }), "Zoom insert position out of range!");
}

TEST_F(ReactorZoom, AnUnregisteredZoomedReactorKeepsOneEntryPerPosition) {
    sys_set_zooms(2);
    auto u = make("U", 1.0, true, false);
    // The reactor is not in the registry, yet its values and its reaction data must both grow with
    // the system from three entries to four, and shrink together again on deletion.
    sys_ins_zoom(0);
    EXPECT_EQ(u->get_values().size(), 4u);
    EXPECT_EQ(u->reaction_data_size(), 4u);
    u->set(3, 5.0);
    sys_del_zoom(3);
    EXPECT_EQ(u->get_values(), (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(u->reaction_data_size(), 3u);
}

// Across insertions and deletions every reaction keeps following the same source
// data: the recorded source position counts in the source's own positions (0 for
// a source that is not zoomed), whatever the follower's own zoom state.
TEST_F(ReactorZoom, AZoomedFollowerOfAnUnzoomedSourceKeepsFollowingIt) {
    sys_set_zooms(2);
    auto s = make("S", 3.0, false);
    auto f = make("F", 0.0, true);
    f->setup_reaction(rx("S", 0, 1, 2.0));
    sys_ins_zoom(0);
    EXPECT_EQ(f->get_reactions()[2], rx("S", 0, 2, 2.0));
    s->set(0, 4.0);
    EXPECT_EQ(f->get(2), 8.0);
    // The follower's position goes from 2 to 1 to 0 over the two deletions, while the recorded
    // source position stays 0 even though system position 0 is what gets deleted.
    sys_del_zoom(0);
    sys_del_zoom(0);  // the source keeps standing for every position
    EXPECT_EQ(f->get_reactions()[0], rx("S", 0, 0, 2.0));
    s->set(0, 5.0);
    EXPECT_EQ(f->get(0), 10.0);
    EXPECT_EQ(s->get_dependants(), std::vector<std::string>{"F"});
}

TEST_F(ReactorZoom, AnUnzoomedFollowerOfAZoomedSourceIsRenumberedWithIt) {
    sys_set_zooms(2);
    auto z = make("Z", 0.0, true);
    auto g = make("G", 0.0, false);
    z->set(1, 6.0);
    g->setup_reaction(rx("Z", 1, 0));
    // The old position 1 of Z becomes 2, so the record must change although G has a single value
    // and does not itself move.
    sys_ins_zoom(0);
    EXPECT_EQ(g->get_reactions()[0], rx("Z", 2, 0));
    z->set(1, 1.0);  // the inserted copy is not followed
    EXPECT_EQ(g->get(0), 6.0);
    z->set(2, 7.0);
    EXPECT_EQ(g->get(0), 7.0);
    sys_del_zoom(0);
    EXPECT_EQ(g->get_reactions()[0], rx("Z", 1, 0));
    // The followed position goes: so does the reaction; the follower keeps its value.
    sys_del_zoom(1);
    EXPECT_FALSE(g->reacts_anywhere());
    EXPECT_EQ(g->get(0), 7.0);
    EXPECT_TRUE(z->get_dependants().empty());
    g->set(0, 1.0);  // and it can be set again
}

TEST_F(ReactorZoom, InsertingNeverMakesTwoPositionsFollowEachOther) {
    sys_set_zooms(1);
    auto a = make("A", 0.0, true);
    auto b = make("B", 0.0, false);
    a->setup_reaction(rx("B", 0, 0));  // A at 0 follows B
    a->set(1, 2.0);
    b->setup_reaction(rx("A", 1, 0, 3.0));  // B follows A at 1
    // The value runs through both reactions: A at 1 is 2.0, B becomes 3 * 2.0 = 6.0, and A at 0
    // takes 6.0 from B.
    EXPECT_EQ(a->get(0), 6.0);
    // Both records have to move in step. If A's reaction moved to position 1 while B still named A
    // at 1, the two would follow each other in a circle.
    sys_ins_zoom(0);
    EXPECT_EQ(a->get_reactions()[1], rx("B", 0, 1));
    EXPECT_EQ(b->get_reactions()[0], rx("A", 2, 0, 3.0));
    a->set(2, 5.0);
    EXPECT_EQ(b->get(0), 15.0);
    EXPECT_EQ(a->get(1), 15.0);
    EXPECT_EQ(message_of([&] { a->set(1, 0.0); }), "A : Cannot set value, parameter is reacting!");
}

TEST_F(ReactorZoom, DeletingAPositionDeletesTheReactionsOnItAndAtIt) {
    sys_set_zooms(2);
    auto s = make("S", 0.0, true);
    auto f = make("F", 0.0, true);
    s->set(1, 1.0);
    s->set(2, 2.0);
    f->setup_reaction(rx("S", 1, 0));
    f->setup_reaction(rx("S", 2, 2));
    // F at 0 loses its reaction because its source position is deleted, and keeps the 1.0 it last
    // received. The reaction of F at 2 on S at 2 survives, with both ends renumbered to 1.
    sys_del_zoom(1);
    EXPECT_EQ(reacting(*f), (std::vector<bool>{false, true}));
    EXPECT_EQ(f->get(0), 1.0);
    EXPECT_EQ(f->get_reactions()[1], rx("S", 1, 1));
    // The position that itself reacts: its reaction goes before its value.
    sys_del_zoom(1);
    EXPECT_FALSE(f->reacts_anywhere());
    EXPECT_TRUE(s->get_dependants().empty());
    EXPECT_EQ(f->get_values(), std::vector<double>{1.0});
}

TEST_F(ReactorZoom, CopyingAPositionLeavesReactionsWhereTheyAre) {
    sys_set_zooms(2);
    auto s = make("S", 0.0, true);
    auto f = make("F", 0.0, true);
    auto g = make("G", 0.0, true);
    s->set(0, 1.0);
    s->set(2, 9.0);
    f->setup_reaction(rx("S", 0, 1, 2.0));
    g->setup_reaction(rx("S", 1, 0, 1.0, 1.0));
    // The arguments are target, then origin. F holds 0.0 at position 0 and the followed 2.0 at
    // position 1, so a copy that went through would show as 0.0.
    f->copy_zoom(1, 0);  // onto a reacting position: nothing
    EXPECT_EQ(f->get(1), 2.0);
    EXPECT_TRUE(f->is_reacting(1));
    s->copy_zoom(1, 2);  // onto a free position: stored and passed on
    EXPECT_EQ(s->get(1), 9.0);
    EXPECT_FALSE(s->is_reacting(1));
    // G at 0 follows S at 1 with offset 1, so the copied 9.0 arrives as 10.0.
    EXPECT_EQ(g->get(0), 10.0);
    EXPECT_EQ(message_of([&] { s->copy_zoom(1, 3); }), "S : Zoom position out of range!");
}

// A change callback of one value may make a later value of the registry one
// value again (a list refreshing what depends on it): the walks of the system
// zoom operations pass over it instead of writing it at a position it has no
// longer.
TEST_F(ReactorZoom, SystemWalksPassOverValuesThatLeftTheRegistry) {
    sys_set_zooms(1);
    auto a = make("A", 1.0, true);
    auto b = make("B", 2.0, true);
    a->set(1, 3.0);
    b->set(1, 4.0);
    // Installed after the starting values are set, so that the system copy is what fires it, when
    // A at 1 goes from 3.0 to 1.0. If the walk reaches A first, B is down to one value by its own
    // turn, and a write at position 1 would be out of range.
    a->set_on_change([&b](const std::string&, std::uint64_t) { b->dezoom(0); });
    EXPECT_NO_THROW(sys_copy_zoom(1, 0));
    EXPECT_EQ(a->get(1), 1.0);
    EXPECT_TRUE(b->not_zoomed());
    EXPECT_EQ(b->get(0), 2.0);
}

// ---- zoom, dezoom and reset of one parameter ----------------------------------------------

TEST_F(ReactorZoom, ZoomingKeepsTheSingleReactionAtPositionZero) {
    auto s = make("S", 2.0, false);
    auto f = make("F", 0.0, false);
    f->setup_reaction(rx("S", 0, 0, 3.0));
    // The refused zoom must leave the reactor as it was, still with a single reaction entry.
    EXPECT_EQ(message_of([&] { f->zoom(); }), "System not zoomed!");
    EXPECT_EQ(f->reaction_data_size(), 1u);
    sys_set_zooms(2);
    f->zoom();
    EXPECT_EQ(reacting(*f), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(f->get_values(), (std::vector<double>{6.0, 6.0, 6.0}));
    // Zooming an already zoomed reactor changes nothing; the entries are not multiplied or the
    // reaction repeated.
    f->zoom();
    EXPECT_EQ(f->reaction_data_size(), 3u);
    s->set(0, 1.0);
    // The zoom copied the value 6.0 to the new positions but not the reaction, so only position 0
    // follows the source down to 3 * 1.0.
    EXPECT_EQ(f->get_values(), (std::vector<double>{3.0, 6.0, 6.0}));
}

TEST_F(ReactorZoom, DezoomingASourceTellsItsFollowersWhatSurvives) {
    for (std::uint64_t to : {0u, 2u}) {
        sys_dezoom_to(0);
        sys_set_zooms(2);
        auto s = make("S", 0.0, true);
        auto a = make("A", 0.0, false);
        auto b = make("B", 0.0, true);
        s->set(2, 5.0);
        a->setup_reaction(rx("S", 2, 0));
        b->setup_reaction(rx("S", 2, 1));
        // The kept position becomes position 0. With to = 0 the followed position 2 disappears, so
        // both followers are released with their last value; with to = 2 it survives and their
        // records must now name position 0.
        s->dezoom(to);
        if (to == 0) {
            EXPECT_FALSE(a->reacts_anywhere());
            EXPECT_FALSE(b->reacts_anywhere());
            EXPECT_TRUE(s->get_dependants().empty());
            EXPECT_EQ(a->get(0), 5.0);
        } else {
            EXPECT_EQ(a->get_reactions()[0], rx("S", 0, 0));
            EXPECT_EQ(b->get_reactions()[1], rx("S", 0, 1));
            s->set(0, 7.0);
            EXPECT_EQ(a->get(0), 7.0);
            EXPECT_EQ(b->get(1), 7.0);
        }
    }
}

TEST_F(ReactorZoom, DezoomingAFollowerKeepsTheReactionOfTheKeptPosition) {
    sys_set_zooms(4);
    auto s = make("S", 0.0, true);
    auto f = make("F", 0.0, true);
    f->setup_reaction(rx("S", 4, 1));
    f->setup_reaction(rx("S", 0, 3));
    f->dezoom(1);
    EXPECT_EQ(f->reaction_data_size(), 1u);
    // Only F was dezoomed, so its own position turns from 1 to 0 while the source position stays 4
    // in the still zoomed S. The reaction at position 3 is dropped.
    EXPECT_EQ(f->get_reactions()[0], rx("S", 4, 0));
    s->set(4, 2.5);
    EXPECT_EQ(f->get(0), 2.5);
    // F already has one value here and is still refused: the range is that of the system, 0 to 4,
    // and it is checked even for a reactor that is not zoomed.
    EXPECT_EQ(message_of([&] { f->dezoom(5); }), "Dezoom to, position out of range!");
    EXPECT_EQ(message_of([&] { s->dezoom(5); }), "Dezoom to, position out of range!");

    // A reactor that follows itself keeps no reaction on itself.
    auto p = make("P", 1.0, true);
    p->setup_reaction(rx("P", 2, 0));
    // The kept position 2 does not react; the reaction sat on position 0 and goes with it. P must
    // also vanish from its own list of dependants.
    p->dezoom(2);
    EXPECT_FALSE(p->reacts_anywhere());
    EXPECT_TRUE(p->get_dependants().empty());
    // A dezoom of an unzoomed reactor changes nothing.
    auto single = make("Q", 1.0, false);
    single->setup_reaction(rx("S", 3, 0));
    single->dezoom(3);
    EXPECT_TRUE(single->is_reacting(0));
}

TEST_F(ReactorZoom, SystemDezoomKeepsTheReactionsOfTheKeptPosition) {
    sys_set_zooms(2);
    auto s = make("S", 0.0, true);
    auto f = make("F", 0.0, true);
    auto g = make("G", 0.0, false);
    f->setup_reaction(rx("S", 1, 1, 2.0));
    f->setup_reaction(rx("S", 0, 2));
    g->setup_reaction(rx("S", 1, 0));
    // Source and follower positions collapse together: F at 1 following S at 1 becomes 0 following
    // 0, the reaction of F at 2 is lost, and the unzoomed G has just its source position
    // renumbered.
    sys_dezoom_to(1);
    EXPECT_EQ(f->get_reactions()[0], rx("S", 0, 0, 2.0));
    EXPECT_EQ(g->get_reactions()[0], rx("S", 0, 0));
    s->set(0, 3.0);
    EXPECT_EQ(f->get(0), 6.0);
    EXPECT_EQ(g->get(0), 3.0);
}

TEST_F(ReactorZoom, ResetEndsEveryReactionAndKeepsTheRegistration) {
    sys_set_zooms(1);
    auto s = make("S", 2.0, true);
    auto f = make("F", 0.0, false);
    f->setup_reaction(rx("S", 1, 0, 1.0, 1.0));
    // The reactions on S must end before its value becomes 0. Otherwise F would receive 0 * 1 + 1
    // = 1 instead of keeping 2 + 1 = 3.
    s->reset();
    EXPECT_TRUE(s->is_registered());
    EXPECT_EQ(s->get_values(), std::vector<double>{0.0});
    EXPECT_TRUE(s->get_dependants().empty());
    EXPECT_FALSE(f->reacts_anywhere());
    EXPECT_EQ(f->get(0), 3.0);
    auto u = make("U", 1.0, true, false);
    u->reset();
    EXPECT_FALSE(u->is_registered());
    EXPECT_TRUE(u->not_zoomed());
}

TEST_F(ReactorZoom, ZoomMarkerShowsZoomedAndReacting) {
    sys_set_zooms(1);
    auto plain = make("A", 0.0, false);
    auto zoomed = make("B", 0.0, true);
    auto r = make("C", 0.0, false);
    auto zr = make("E", 0.0, true);
    r->setup_reaction(rx("A", 0, 0));
    zr->setup_reaction(rx("B", 0, 1));
    // The marker keeps a fixed width of three characters, with z in the first column, r in the
    // second and a blank in the third.
    EXPECT_EQ(plain->zoom_marker(), "   ");
    EXPECT_EQ(zoomed->zoom_marker(), "z  ");
    EXPECT_EQ(r->zoom_marker(), " r ");
    EXPECT_EQ(zr->zoom_marker(), "zr ");
}

// ---- listings ---------------------------------------------------------------------------------

TEST_F(ReactorZoom, ListingAddsOneLinePerReactingPosition) {
    sys_set_zooms(3);
    auto s = make("THI S 1", 1.0, false);
    auto f = make("THI S 2", 0.0, true);
    EXPECT_EQ(f->listing(), f->k_Zoom_P<double>::listing());
    f->setup_reaction(rx("THI S 1", 0, 1, 2.0, 0.5));
    f->setup_reaction(rx("THI S 1", 0, 3, 0.123456, 0.0));
    const std::string value_part = f->k_Zoom_P<double>::listing();
    // Listings count from one: the internal label "THI S 2" prints as "THI S 3" and position 1 as
    // "z 2". Factors and offsets are shown to four significant digits, so 0.123456 prints as
    // 0.1235.
    EXPECT_EQ(f->listing(), value_part +
                                "\n      THI S 3:  z 2 <---  z 1       THI S 2 [2, 0.5]"
                                "\n      THI S 3:  z 4 <---  z 1       THI S 2 [0.1235, 0]");
    EXPECT_EQ(std::string("      THI S 3:  z 2 <---  z 1       THI S 2 [2, 0.5]").size(), 52u);
}

TEST_F(ReactorZoom, ListingClipsLongLabelsAndFillsTwoDigitPositions) {
    sys_set_zooms(10);
    auto s = make("A very long source label 0", 1.0, true);
    auto f = make("Another long label 3", 0.0, true);
    f->setup_reaction(rx("A very long source label 0", 9, 9));
    const std::string text = f->listing();
    // Labels are cut to their first 13 characters, which drops the number at the end, and a
    // two-digit position uses up the padding blank so the columns stay aligned.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Another long : z 10 <--- z 10 A very long s [1, 0]");
}

TEST_F(ReactorZoom, ReactionsListingOrdersByInternalLabelAndTypeByType) {
    EXPECT_EQ(reactions_listing(), "There are no reactions!");
    auto s = make("X", 1.0, false);
    auto a = make("THI S 2", 0.0, false);
    auto b = make("THI S 10", 0.0, false);
    auto quiet = make("Q", 0.0, false);
    a->setup_reaction(rx("X", 0, 0));
    b->setup_reaction(rx("X", 0, 0, 2.0));
    // Reactors of bool form a group of their own, listed after the double values and set apart by
    // a blank line.
    auto bs = std::make_unique<k_Reactor<bool>>(false);
    bs->set_label("FLAG 0");
    bs->register_id();
    auto bf = std::make_unique<k_Reactor<bool>>(false);
    bf->set_label("FLAG 1");
    bf->register_id();
    bf->setup_reaction(rx("FLAG 0", 0, 0, 0.0));
    // A variator that reacts and is a variable gives its reaction lines only.
    sys_set_zooms(1);
    auto v = make<k_Variator>("V 0", 0.0, true);
    v->setup_reaction(rx("X", 0, 0, 1.0, 1.0));
    // Position 1 is varied because position 0 already reacts. The assertion below makes sure the
    // ordinary listing does mention the variable, so that its absence from reactions_listing means
    // something.
    v->vary(1);
    ASSERT_NE(v->listing().find("Variable(s)"), std::string::npos);
    auto w = make<k_Variator>("W 0", 0.0, false);
    w->vary(0);
    // Order follows the internal labels as text, so "THI S 10" comes before "THI S 2" and prints
    // as 11 ahead of 3. Q, which does not react, and W, which is only a variable, give no line.
    EXPECT_EQ(reactions_listing(),
              "     THI S 11:  z 1 <---  z 1             X [2, 0]\n"
              "      THI S 3:  z 1 <---  z 1             X [1, 0]\n"
              "          V 1:  z 1 <---  z 1             X [1, 1]\n"
              "\n"
              "       FLAG 2:  z 1 <---  z 1        FLAG 1 [0, 0]");
}

}  // namespace
