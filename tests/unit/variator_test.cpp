/*
 * Exercises a parameter's per-position flags (variable, and perturbor with a tolerance) together
 * with the global registries that list flagged parameters. A parameter holds one place in a
 * registry while at least one of its positions carries the flag, and that place must follow it
 * through zooming, reset, moves and destruction. The zoom count and the registries are shared by
 * the whole process, so the fixture sets the zoom count back to 0 around each test and then
 * expects empty registries. A test has to set the zoom count before it zooms a parameter, since
 * that count fixes how many positions the parameter gets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"
#include "core/zoom_state.hpp"
#include "tests/unit/test_support.hpp"

namespace {

// Counts entries instead of testing for presence, so a parameter listed twice gives 2 and fails
// the checks for 1.
long in(const std::vector<k_Variator*>& r, const k_Variator* v) { return std::count(r.begin(), r.end(), v); }
long in_vars(const k_Variator& v) { return in(variables_registry(), &v); }
long in_tols(const k_Variator& v) { return in(tolerances_registry(), &v); }

// The label is set before register_id() because the reaction registry is keyed by it. Zooming uses
// the zoom count in force at the call: after sys_set_zooms(2) the parameter has positions 0 to 2.
std::unique_ptr<k_Variator> make(const std::string& label, double value, bool zoomed, bool registered = true) {
    auto v = std::make_unique<k_Variator>(value);
    v->set_label(label);
    if (zoomed) v->zoom();
    if (registered) v->register_id();
    return v;
}

class Variator : public ::testing::Test {
protected:
    void SetUp() override { sys_dezoom_to(0); }
    // The parameters a test body owns are already destroyed here, so an entry still found in a
    // registry was not removed when its owner went.
    void TearDown() override {
        sys_dezoom_to(0);
        EXPECT_TRUE(variables_registry().empty());
        EXPECT_TRUE(tolerances_registry().empty());
        EXPECT_TRUE(k_Reactor<double>::registry().empty());
    }
};

// Varying positions 2, 2 and 0 gives a single entry, and the entry goes only when position 0, the
// last variable one, is frozen. The third character of the zoom marker turns to v while a position
// varies.
TEST_F(Variator, VaryAndFreezeKeepOneRegistryEntry) {
    sys_set_zooms(2);
    auto v = make("THI S 1", 1.0, true);
    v->vary(2);
    v->vary(2);
    v->vary(0);
    EXPECT_EQ(in_vars(*v), 1);
    EXPECT_TRUE(v->is_variable(0));
    EXPECT_FALSE(v->is_variable(1));
    v->freeze(1);  // no variable there: silently fine
    v->freeze(2);
    EXPECT_EQ(in_vars(*v), 1);
    v->freeze(0);
    EXPECT_EQ(in_vars(*v), 0);
    EXPECT_EQ(v->zoom_marker(), "z  ");
    v->vary(1);
    EXPECT_EQ(v->zoom_marker(), "z v");
    v->freeze(1);
}

TEST_F(Variator, PerturborsTakePositiveFiniteTolerancesOnly) {
    auto v = make("THI S 1", 1.0, false);
    // NaN would slip past a check written as value <= 0, and infinity past one written as value >
    // 0, so both are tried beside zero and the negatives. The label's number is zero-based and
    // messages show it plus one, hence S 2 for "THI S 1".
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(message_of([&] { v->set_perturbor(0, bad); }),
                  "THI S 2 : Cannot set perturbor, value must be positive!");
        EXPECT_FALSE(v->is_perturbor(0));
        EXPECT_EQ(in_tols(*v), 0);
    }
    v->set_perturbor(0, 0.1);
    // Setting a tolerance again replaces the value and adds no second registry entry.
    v->set_perturbor(0, 0.05);
    EXPECT_EQ(v->get_perturbation(0), 0.05);
    EXPECT_EQ(in_tols(*v), 1);
    v->del_perturbor(0);
    EXPECT_EQ(v->get_perturbation(0), 0.0);
    EXPECT_EQ(in_tols(*v), 0);
}

TEST_F(Variator, EveryPerPositionOperationChecksThePosition) {
    auto v = make("THI S 4", 1.0, false);
    // The parameter is not zoomed, so position 0 is its only valid one. The lambdas capture v by
    // reference and must run while it lives.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { v->vary(1); }, "Cannot vary, wrong zoom position!"},
        {[&] { v->freeze(1); }, "Cannot freeze, wrong zoom position!"},
        {[&] { v->is_variable(1); }, "Cannot check variable, wrong zoom position!"},
        {[&] { v->set_perturbor(1, 0.1); }, "Cannot set perturbor, wrong zoom position!"},
        {[&] { v->del_perturbor(1); }, "Cannot delete perturbor, wrong zoom position!"},
        {[&] { v->is_perturbor(1); }, "Cannot check perturbor, wrong zoom position!"},
        {[&] { v->get_perturbation(1); }, "Cannot get perturbation, wrong zoom position!"},
        {[&] { v->vary(3); }, "Cannot vary, wrong zoom position!"},
    };
    for (const auto& [call, text] : cases) EXPECT_EQ(message_of(call), "THI S 5 : " + text);
    EXPECT_EQ(in_vars(*v) + in_tols(*v), 0);

    // A reacting position takes neither flag.
    auto s = make("S", 1.0, false);
    // The reaction finds its source by the label "S", so a parameter of that name has to be
    // registered first.
    v->setup_reaction(k_Reaction{"S"});
    EXPECT_EQ(message_of([&] { v->vary(0); }), "THI S 5 : Cannot vary, parameter is reacting!");
    EXPECT_EQ(message_of([&] { v->set_perturbor(0, 1.0); }), "THI S 5 : Cannot set perturbor, parameter is reacting!");
}

// A zoomed parameter that is not registered for reactions (a glass's GP
// parameter, a member of an item outside any list) can be set, varied and
// toleranced at every zoom position.
TEST_F(Variator, AnUnregisteredZoomedParameterWorksAtEveryPosition) {
    sys_set_zooms(2);
    auto u = make("GP0 G 0", 1.0, true, false);
    for (std::uint64_t z = 0; z <= 2; ++z) {
        u->set(z, 10.0 + z);
        u->vary(z);
        u->set_perturbor(z, 0.5);
    }
    EXPECT_EQ(u->get_values(), (std::vector<double>{10.0, 11.0, 12.0}));
    // The variable values come out in position order, and set_variable_values() writes them back
    // in that same order.
    EXPECT_EQ(get_variable_values(), (std::vector<double>{10.0, 11.0, 12.0}));
    set_variable_values({1.0, 2.0, 3.0});
    EXPECT_EQ(u->get_values(), (std::vector<double>{1.0, 2.0, 3.0}));
    // This counts flagged positions, not parameters: one parameter with three toleranced positions
    // gives 3.
    EXPECT_EQ(count_tolerances(), 3u);
    sys_ins_zoom(1);  // the inserted position copies the flags of the one it copies
    // The parameter follows the system insertion although it is not registered for reactions:
    // three positions become four. All were variable, so the copied one makes count_variables() 4.
    EXPECT_EQ(u->reaction_data_size(), 4u);
    u->set(3, 7.0);
    EXPECT_EQ(count_variables(), 4u);
    u->reset();
    EXPECT_EQ(in_vars(*u) + in_tols(*u), 0);
}

TEST_F(Variator, AReactionOnAFlaggedPositionDeletesTheFlagsWithNotices) {
    sys_set_zooms(1);
    auto s = make("S", 1.0, false);
    auto v = make("THI S 4", 1.0, true);
    v->vary(0);
    v->set_perturbor(0, 0.1);
    v->vary(1);
    // Capture has to begin before setup_reaction(), which writes its notices to stderr.
    testing::internal::CaptureStderr();
    v->setup_reaction(k_Reaction{"S", 0, 0, 2.0, 0.0});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "THI S 5 : Variable deleted!\nTHI S 5 : Perturbor deleted!\n");
    // Only position 0 reacts, so it alone loses its flags. Its value becomes 2.0, twice the 1.0
    // held by S.
    EXPECT_TRUE(v->is_reacting(0));
    EXPECT_EQ(v->get(0), 2.0);
    EXPECT_EQ(in_vars(*v), 1);  // position 1 is still a variable
    EXPECT_EQ(in_tols(*v), 0);
    v->freeze(1);
}

// The variable flags run {T} to {T,T,T} on zooming, {T,F,F} after the freezes, {T,T,F,F} after the
// insertion, then {T,F,F} and {F,F} after the two deletions.
TEST_F(Variator, ZoomOperationsCarryTheFlagsWithTheirPositions) {
    sys_set_zooms(2);
    auto v = make("V", 1.0, false);
    v->vary(0);
    v->set_perturbor(0, 0.2);
    v->zoom();  // the single position's flags go to every position
    EXPECT_EQ(v->variables(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(v->tolerances(), (std::vector<double>{0.2, 0.2, 0.2}));
    for (std::uint64_t i : {1u, 2u}) {
        v->freeze(i);
        v->del_perturbor(i);
    }
    sys_ins_zoom(0);  // the new position copies position 0's flags
    EXPECT_EQ(v->variables(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(v->perturbors(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(in_vars(*v), 1);
    sys_del_zoom(0);
    sys_del_zoom(0);  // the only variable position goes: out of both registries
    EXPECT_EQ(v->variables(), (std::vector<bool>{false, false}));
    EXPECT_EQ(in_vars(*v) + in_tols(*v), 0);

    v->vary(0);
    v->set_perturbor(0, 0.3);
    // The flags stand on position 0 while position 1 is the one kept, so they vanish and the
    // parameter leaves both registries.
    sys_dezoom_to(1);  // a position without flags is kept
    EXPECT_EQ(v->variables(), std::vector<bool>{false});
    EXPECT_EQ(in_vars(*v) + in_tols(*v), 0);
}

// Reset drops the flags and the zoom but keeps the reaction registration, so reactions can still
// find the parameter by its label.
TEST_F(Variator, ResetReturnsEveryPositionToPlain) {
    sys_set_zooms(2);
    auto v = make("V", 1.0, true);
    v->vary(1);
    v->set_perturbor(2, 0.5);
    v->reset();
    EXPECT_EQ(v->zoom_marker(), "   ");
    EXPECT_EQ(v->variables(), std::vector<bool>{false});
    EXPECT_EQ(v->get_perturbation(0), 0.0);
    EXPECT_TRUE(v->is_registered());
    EXPECT_EQ(in_vars(*v) + in_tols(*v), 0);
}

TEST_F(Variator, ListingAddsVariablesAndTolerances) {
    sys_set_zooms(2);
    auto v = make("V", 1.0, true);
    // The qualified call bypasses the override, giving the base text to compare with. Without
    // flags the two must be identical.
    EXPECT_EQ(v->listing(), v->k_Reactor<double>::listing());
    v->vary(0);
    v->vary(2);
    v->set_perturbor(1, 0.05);
    // Positions are printed one-based: variables at 0 and 2 show as 1 and 3, and the tolerance at
    // 1 shows as 2.
    EXPECT_EQ(v->listing(), v->k_Reactor<double>::listing() +
                                "\n Variable(s):\n z: 1\t3\t\n Tolerance(s):\n z: 2 = 0.05\t");
    v->reset();
}

TEST_F(Variator, MovesHandTheRegistryPlacesOverInOrder) {
    auto first = make("A", 1.0, false);
    first->vary(0);
    // No capacity is reserved, so the vector reallocates as it grows and its elements change
    // address. The registries hold raw pointers, which must be redirected in place without
    // changing their order.
    std::vector<k_Variator> items;
    for (int i = 0; i < 12; ++i) {
        items.emplace_back(static_cast<double>(i));
        items.back().set_label("P " + std::to_string(i));
        items.back().register_id();
        items.back().vary(0);
        // Even items get a tolerance, 0, 2, 4, 6, 8 and 10, which makes the six entries expected
        // after the loop.
        if (i % 2 == 0) items.back().set_perturbor(0, 0.1);
        // Every entry points at a live parameter, in the order of first varying.
        ASSERT_EQ(variables_registry().size(), static_cast<std::size_t>(i) + 2);
        EXPECT_EQ(variables_registry()[0], first.get());
        for (int k = 0; k <= i; ++k) EXPECT_EQ(variables_registry()[k + 1], &items[k]);
    }
    EXPECT_EQ(tolerances_registry().size(), 6u);
    EXPECT_EQ(tolerances_registry()[1], &items[2]);

    // Move assignment: the target leaves, and takes the source's place.
    items[1] = std::move(items[3]);
    EXPECT_EQ(in_vars(items[1]), 1);
    EXPECT_EQ(in_vars(items[3]), 0);
    // Before the move the places were first, items 0, 1, 2, 3 and so on. The old entry of item 1
    // drops out, which shifts item 3's place from 4 to 3, and 13 entries become 12.
    EXPECT_EQ(variables_registry()[3], &items[1]);
    EXPECT_EQ(variables_registry().size(), 12u);
    EXPECT_TRUE(items[3].variables().empty());  // moved from: no position data left
    EXPECT_EQ(items[3].reaction_data_size(), 0u);
    // The label moves along with the data, so looking up "P 3" now leads to the target of the
    // move.
    EXPECT_EQ(k_Reactor<double>::registry().at("P 3"), &items[1]);
    items.clear();
    // Destroying the items removes their entries, including the case of the moved-from one that
    // had none.
    EXPECT_EQ(variables_registry(), std::vector<k_Variator*>{first.get()});
    first->freeze(0);
}

}  // namespace
