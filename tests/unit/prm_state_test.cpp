/*
 * Checks that a snapshot of one parameter, taken with get_prm_state, brings back its values,
 * reactions, followers, variables and tolerances after a change. Most tests set up a state, take
 * the snapshot, disturb the state, write the snapshot back and compare a second snapshot with the
 * first. Values have to be written before reactions, which matters most when several linked
 * parameters are restored together. The list of three surfaces and the system's zoom count are the
 * state the tests work on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/prm_state.hpp"
#include "core/variator.hpp"
#include "test_lists.hpp"

namespace {

using P = k_Type_Params;

class PrmStateTest : public TestLists {
public:
    void SetUp() override { fill(surfaces, 3); }
    k_DenizenManager::Item item(std::uint64_t i) { return surfaces.get_denizen(i); }
    // Snapshot of X S 0, a change made by `change`, then the snapshot written back.
    k_Prm_State snap() { return surfaces.get_prm_state(0, P::X); }
    // The target comes from the id stored in the snapshot, such as "X S 0", so the caller does not
    // name the parameter again.
    void restore(const k_Prm_State& s) {
        const k_DenizenEscort a(s.id);
        k_Prm_State::restore_values(a.get_position(), s, a);
    }
};

TEST(PrmStateValues, AddValuesKeepsTheAlternative) {
    k_Prm_State s;
    s.add_values(std::vector<double>{1.5, 2.5});
    s.add_values(std::vector<std::string>{"N-BK7"});
    s.add_values(std::vector<bool>{true, false});
    s.add_values(std::vector<Eigen::Vector4d>{Eigen::Vector4d(1, 2, 3, 4)});
    ASSERT_EQ(s.values.size(), 6u);
    // The index of the alternative held by each value: two numbers, one text, two flags and one
    // vector, in the order they were added.
    const std::size_t kinds[] = {PRM_NUMBER, PRM_NUMBER, PRM_TEXT, PRM_FLAG, PRM_FLAG, PRM_VECTOR4};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s.values[i].index(), kinds[i]);
    EXPECT_EQ(std::get<std::string>(s.values[2]), "N-BK7");
    EXPECT_FALSE(std::get<bool>(s.values[4]));
    EXPECT_EQ(std::get<Eigen::Vector4d>(s.values[5])(3), 4.0);
}

TEST_F(PrmStateTest, PlainSnapshot) {
    surfaces.set_value(0, P::X, 0, 1.25);
    const k_Prm_State s = snap();
    EXPECT_EQ(s.id, "X S 0");
    ASSERT_EQ(s.values.size(), 1u);
    EXPECT_EQ(num(s.values[0]), 1.25);
    ASSERT_EQ(s.reactions.size(), 1u);
    // A parameter that follows nothing still has a default reaction for its one position, so the
    // entry is present but empty in meaning.
    EXPECT_EQ(s.reactions[0], k_Reaction{});
    EXPECT_TRUE(s.dependants.empty());
    EXPECT_TRUE(s.dependant_reactions.empty());
    EXPECT_EQ(s.variable, std::vector<bool>{false});
}

// Round trips: state before, a change that disturbs it, the restore brings back
// everything captured.
struct RoundTrip {
    const char* name;
    // The fixture is passed in because these lambdas capture nothing and need its list and items.
    std::function<void(PrmStateTest&)> before;
    std::function<void(PrmStateTest&)> change;
};

TEST_F(PrmStateTest, RoundTrips) {
    sys_set_zooms(3);
    using T = PrmStateTest;
    const RoundTrip cases[] = {
        {"value", [](T& t) { t.surfaces.set_value(0, P::X, 0, 2.0); },
         [](T& t) { t.surfaces.set_value(0, P::X, 0, 9.0); }},
        {"zoomed values, then dezoomed",
         [](T& t) {
             t.surfaces.zoom_param(0, P::X);
             // Three zooms come on top of position 0, so a zoomed parameter has the four positions
             // 0 to 3.
             for (int z = 0; z < 4; ++z) t.surfaces.set_value(0, P::X, z, 1.0 + z);
         },
         [](T& t) { t.surfaces.dezoom_param(0, P::X, 2); }},
        {"single value, then zoomed and changed", [](T& t) { t.surfaces.set_value(0, P::X, 0, 4.0); },
         [](T& t) {
             t.surfaces.zoom_param(0, P::X);
             t.surfaces.set_value(0, P::X, 3, 8.0);
         }},
        {"variable and tolerance removed",
         [](T& t) {
             t.surfaces.zoom_param(0, P::X);
             t.item(0)->vary(P::X, 1);
             t.item(0)->set_tol(P::X, 2, 0.05);
         },
         [](T& t) {
             t.item(0)->freeze(P::X, 1);
             t.item(0)->del_tol(P::X, 2);
             // Position 3 was not variable in the snapshot, so the restore has to clear this flag
             // as well as bring back what was removed.
             t.item(0)->vary(P::X, 3);
         }},
        {"variable lost to a reaction",
         [](T& t) {
             // The restore must take off the reaction added afterwards and give position 0 its
             // variable flag and tolerance again.
             t.item(0)->vary(P::X, 0);
             t.item(0)->set_tol(P::X, 0, 0.1);
         },
         [](T& t) { t.surfaces.set_reaction(0, P::X, {"Y S 2", 0, 0, 1.0, 0.0}); }},
        {"own reaction removed",
         [](T& t) { t.surfaces.set_reaction(0, P::X, {"Y S 2", 0, 0, 2.0, 0.5}); },
         [](T& t) { t.item(0)->del_reaction(P::X, 0); }},
        {"followers' reactions removed",
         [](T& t) {
             // Y S 1 follows X S 0 at positions 2 and 3 and Z S 2 at position 0. Only the first
             // two are removed, and they must come back from the snapshot of X S 0, their source,
             // with the link to Z S 2 left as it is.
             t.surfaces.zoom_param(1, P::Y);
             t.surfaces.set_reaction(1, P::Y, {"X S 0", 0, 2, 3.0, 0.0});
             t.surfaces.set_reaction(1, P::Y, {"X S 0", 0, 3, 1.0, 1.0});
             t.surfaces.set_reaction(1, P::Y, {"Z S 2", 0, 0, 1.0, 0.0});
             t.surfaces.set_value(0, P::X, 0, 2.0);
         },
         [](T& t) {
             t.item(1)->del_reaction(P::Y, 2);
             t.item(1)->del_reaction(P::Y, 3);
         }},
        {"follows itself", [](T& t) {
             // Source and follower are the same parameter here: position 1 takes twice the value
             // of position 0.
             t.surfaces.zoom_param(0, P::X);
             t.surfaces.set_reaction(0, P::X, {"X S 0", 0, 1, 2.0, 0.0});
         },
         [](T& t) { t.item(0)->del_reaction(P::X, 1); }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(*this);
        const k_Prm_State s = snap();
        // Taken only for comparison and not written back: restoring X S 0 alone has to repair the
        // reactions of Y S 1.
        const k_Prm_State follower = surfaces.get_prm_state(1, P::Y);
        c.change(*this);
        restore(s);
        const k_Prm_State back = snap();
        EXPECT_EQ(back.values, s.values);
        EXPECT_EQ(back.reactions, s.reactions);
        EXPECT_EQ(back.dependants, s.dependants);
        EXPECT_EQ(back.dependant_reactions, s.dependant_reactions);
        EXPECT_EQ(back.variable, s.variable);
        EXPECT_EQ(back.tolerating, s.tolerating);
        EXPECT_EQ(back.tolerance, s.tolerance);
        EXPECT_EQ(surfaces.get_prm_state(1, P::Y).reactions, follower.reactions);
        restore(s);  // twice is harmless
        EXPECT_EQ(snap().reactions, s.reactions);
        EXPECT_EQ(snap().dependant_reactions, s.dependant_reactions);
        EXPECT_EQ(snap().variable, s.variable);
        // clean slate for the next case
        surfaces.reset();
        fill(surfaces, 3);
    }
}

// Several parameters written back at once (the undo of a system dezoom): every
// value first, then every reaction, so a zoomed follower whose snapshot comes
// before its zoomed source's gets its reaction back.
TEST_F(PrmStateTest, SeveralSnapshotsRestoreAllValuesBeforeAnyReaction) {
    sys_set_zooms(3);
    surfaces.zoom_param(0, P::X);
    surfaces.zoom_param(1, P::Y);
    for (int z = 0; z < 4; ++z) surfaces.set_value(1, P::Y, z, 10.0 + z);
    // The fields are source, source position, own position, factor and offset, so X at 2 becomes 2
    // * 13 + 1 = 27.
    surfaces.set_reaction(0, P::X, {"Y S 1", 3, 2, 2.0, 1.0});  // X at 2 follows Y at 3
    surfaces.set_value(0, P::X, 1, 5.0);
    const std::vector<k_Prm_State> before = {surfaces.get_prm_state(0, P::X),
                                             surfaces.get_prm_state(1, P::Y)};
    sys_dezoom_to(0);
    ASSERT_TRUE(surfaces.is_single_valued(0, P::X));
    // The zoom positions must exist again before the snapshots, which hold values for them, are
    // written back.
    sys_set_zooms(3);
    restore_prm_states(before);
    const k_Prm_State x = surfaces.get_prm_state(0, P::X), y = surfaces.get_prm_state(1, P::Y);
    EXPECT_EQ(x.values, before[0].values);
    EXPECT_EQ(x.reactions, before[0].reactions);
    EXPECT_EQ(y.values, before[1].values);
    EXPECT_EQ(y.dependants, std::vector<std::string>{"X S 0"});
    // Proves the link is live and not just listed: 2 * 20 + 1 = 41 at position 2 of X.
    surfaces.set_value(1, P::Y, 3, 20.0);  // and the reaction works
    EXPECT_EQ(num(surfaces.get_value(0, P::X, 2)), 41.0);

    // The two passes one by one do the same for a single parameter.
    surfaces.get_denizen(0)->del_reaction(P::X, 2);
    const k_DenizenEscort a(before[0].id);
    k_Prm_State::restore_values_only(0, before[0], a);
    // The values pass leaves reactions off; the link returns only with the second pass.
    EXPECT_FALSE(surfaces.get_denizen(0)->is_reacting(P::X, 2));
    before[0].restore_reactions(a);
    EXPECT_TRUE(surfaces.get_denizen(0)->is_reacting(P::X, 2));
}

TEST_F(PrmStateTest, ReactionsOnSource) {
    sys_set_zooms(3);
    surfaces.zoom_param(1, P::Y);
    surfaces.set_reaction(1, P::Y, {"X S 0", 0, 2, 1.0, 0.0});
    surfaces.set_reaction(1, P::Y, {"Z S 2", 0, 0, 1.0, 0.0});
    // Y S 1 has two reactions, but the one on Z S 2 is filtered out, leaving the one at position
    // 2.
    const auto on_x = reactions_on_source("X S 0", "Y S 1");
    ASSERT_EQ(on_x.size(), 1u);
    EXPECT_EQ(on_x[0].destination_position, 2u);
    EXPECT_TRUE(reactions_on_source("X S 2", "Y S 1").empty());
    // A valid pair without a link gives an empty list, but a surface that does not exist is an
    // error. The message counts from one, so index 7 appears as 8.
    EXPECT_EQ(message_of([] { reactions_on_source("X S 0", "Y S 7"); }), " S 8 : Position out of range!");
}

}  // namespace
