/*
 * Checks a single item on its own and then inside a list. The count given at construction selects
 * its parameters, and values are checked for parameter and type before they are stored. A labelled
 * item reports changes through a callback, and parameters of different items are tied together by
 * reactions that name their source by id. The list tests show that these ties survive renumbering
 * and end when the source is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/variator.hpp"
#include "test_lists.hpp"

namespace {

using P = k_Type_Params;

class DenizenTest : public TestLists {};

TEST_F(DenizenTest, KeywordsAndCounts) {
    k_Denizen d(3);
    EXPECT_EQ(d.prm_count(), 3u);
    EXPECT_TRUE(d.has_prm(P::Z));
    EXPECT_FALSE(d.has_prm(P::ALPHA));
    // The count takes parameters from the front of a fixed order: 3 gives X, Y and Z, and 213
    // reaches MAG, the last one.
    EXPECT_EQ(d.get_active_params(), (std::vector<P>{P::X, P::Y, P::Z}));
    EXPECT_EQ(d.kind_name(), "DEFAULT");
    EXPECT_EQ(d.get_script(), "TODO:");
    EXPECT_EQ(k_Denizen(213).get_active_params().back(), P::MAG);
    EXPECT_EQ(message_of([] { k_Denizen(214); }), "Number of parameters (214) exceeds the maximum!");
    k_Denizen none(0);
    EXPECT_EQ(none.prm_count(), 0u);
    none.set_label("F 0");
    EXPECT_EQ(none.listing(), "F 1");
    none.set_comment("axis");
    EXPECT_EQ(none.listing(), "F 1 'axis'");
}

TEST_F(DenizenTest, ValuesAndTheInformer) {
    k_Denizen d(3);
    std::vector<std::pair<std::string, std::uint64_t>> calls;
    d.set_infomer([&](const std::string& l, std::uint64_t z) { calls.emplace_back(l, z); });
    d.set_value(P::X, 0, 2.5);  // unlabelled: no call
    EXPECT_EQ(num(d.get_value(P::X, 0)), 2.5);
    EXPECT_TRUE(calls.empty());
    d.set_label("S 0");
    d.set_value(P::X, 0, 3.5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "X S 0");
    EXPECT_EQ(message_of([&] { d.set_value(P::X, 0, std::string("a")); }), "X: S 1: parameter is numeric!");
    // A bool would convert to a number in C++, yet it is refused like the string, and the old
    // value stays.
    EXPECT_EQ(message_of([&] { d.set_value(P::X, 0, true); }), "X: S 1: parameter is numeric!");
    EXPECT_EQ(message_of([&] { d.set_value(P::THI, 0, 1.0); }), "THI: S 1: Parameter not valid!");
    EXPECT_EQ(message_of([&] { d.vary(P::THI, 0); }), "THI: S 1: Parameter not valid!");
    EXPECT_EQ(num(d.get_value(P::X, 0)), 3.5);
    sys_set_zooms(2);
    EXPECT_EQ(num(d.get_value(P::X, 2)), 3.5);  // one value for every position
    EXPECT_TRUE(d.is_single_valued(P::X));
}

TEST_F(DenizenTest, ReactionsThroughTheList) {
    fill(surfaces, 2);
    surfaces.get_denizen(0)->register_reactors();  // twice: harmless
    EXPECT_FALSE(surfaces.get_denizen(0)->is_reaction_source(P::X));
    // The last two numbers are factor and offset: with X at 3 the reacting Y becomes 2 * 3 + 1 =
    // 7.
    surfaces.set_reaction(1, P::Y, {"X S 0", 0, 0, 2.0, 1.0});
    EXPECT_TRUE(surfaces.get_denizen(0)->is_reaction_source(P::X));
    surfaces.set_value(0, P::X, 0, 3.0);
    EXPECT_EQ(num(surfaces.get_value(1, P::Y, 0)), 7.0);
    // relabelling keeps the reaction
    surfaces.ins_denizen(0, std::make_shared<k_Denizen>(3));
    // The insert moved source and target to S 1 and S 2; the tie still holds and gives 2 * 4 + 1 =
    // 9.
    surfaces.set_value(1, P::X, 0, 4.0);
    EXPECT_EQ(num(surfaces.get_value(2, P::Y, 0)), 9.0);
    surfaces.get_denizen(2)->del_reaction(P::Y, 0);
    // That was its only dependant, so X stops being a source.
    EXPECT_FALSE(surfaces.get_denizen(1)->is_reaction_source(P::X));
}

TEST_F(DenizenTest, DestroyedItemLeavesTheRegistries) {
    fill(surfaces, 2);
    surfaces.get_denizen(0)->vary(P::X, 0);
    surfaces.set_reaction(1, P::Y, {"X S 0", 0, 0, 1.0, 0.0});
    surfaces.set_value(0, P::X, 0, 5.0);
    // The registry of variables is shared, so the test compares sizes before and after instead of
    // expecting a fixed number.
    const auto before = variables_registry().size();
    surfaces.del_denizen(0);
    EXPECT_EQ(variables_registry().size(), before - 1);
    // The former S 1 is now S 0. It no longer reacts, but it keeps the last value it was given, 5.
    EXPECT_FALSE(surfaces.get_denizen(0)->is_reacting(P::Y, 0));
    EXPECT_EQ(num(surfaces.get_value(0, P::Y, 0)), 5.0);
}

}  // namespace
