/*
 * Checks the flat lists through which variable and toleranced positions of many k_Variator
 * parameters are read and written as one vector. Parameters enter a registry by vary or
 * set_perturbor, and the vectors run by label and then by zoom position. A write goes through the
 * parameters, whose change hooks notify a publisher, and the listener counts what is delivered.
 * The registries, the zoom count and g_notify_deferred are global, so the fixture resets the zooms
 * around each test and checks at the end that the rest is clean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "core/observer.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"
#include "core/zoom_state.hpp"
#include "tests/unit/test_support.hpp"

namespace {

using Positions = std::vector<std::pair<std::string, std::uint64_t>>;

class VariableRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        sys_dezoom_to(0);
        publisher.publish();
        listener.subscribe(k_Type_SystemData::FIELD);
    }
    // The parameters go first, because destroying them is what takes their entries out of both
    // registries. A leftover entry or a raised flag would reach into the next test.
    void TearDown() override {
        params.clear();
        sys_dezoom_to(0);
        EXPECT_TRUE(variables_registry().empty());
        EXPECT_TRUE(tolerances_registry().empty());
        EXPECT_FALSE(g_notify_deferred);
    }
    // Builds a parameter with its label and zoom state in place before it is registered. The
    // change hook comes last. The returned reference stays good as more are added, since the
    // vector holds pointers and not the objects. Call sys_set_zooms before this when zoomed
    // positions are wanted.
    k_Variator& make(const std::string& label, double value, bool zoomed) {
        params.push_back(std::make_unique<k_Variator>(value));
        k_Variator& v = *params.back();
        v.set_label(label);
        if (zoomed) v.zoom();
        v.register_id();
        v.set_on_change([this](const std::string&, std::uint64_t) { publisher.notify(); });
        return v;
    }
    int deliveries = 0;
    k_Observer publisher{k_Type_SystemData::FIELD};
    k_Observer listener{k_Type_SystemData::NONE, [this](k_Type_SystemData) { ++deliveries; }};
    // Declared last and so destroyed first: the hooks inside the parameters refer to the publisher
    // above.
    std::vector<std::unique_ptr<k_Variator>> params;
};

TEST_F(VariableRegistry, EmptyRegistries) {
    EXPECT_EQ(count_variables(), 0u);
    EXPECT_TRUE(get_variable_values().empty());
    EXPECT_TRUE(variable_ids().empty());
    EXPECT_EQ(variables_listing(), "There are no variables!");
    EXPECT_EQ(count_tolerances(), 0u);
    EXPECT_EQ(tolerances_listing(), "There are no tols!");
    // An empty vector matches a count of zero, so this is a valid write and not a size error.
    set_variable_values({});
    EXPECT_FALSE(g_notify_deferred);
}

TEST_F(VariableRegistry, FlatOrderIsLabelOrderThenPositions) {
    // The argument is the highest 0-based position, so 2 gives three positions, 0 to 2.
    sys_set_zooms(2);
    k_Variator& thi = make("THI S 1", 5.0, false);
    k_Variator& cuy = make("CUY S 2", 0.0, true);
    cuy.set(0, 1.0);
    cuy.set(2, 3.0);
    thi.vary(0);
    cuy.vary(2);
    cuy.vary(0);
    EXPECT_EQ(count_variables(), 3u);
    EXPECT_EQ(get_variable_values(), (std::vector<double>{1.0, 3.0, 5.0}));
    // Ids and listings show numbers counted from 1, so the label CUY S 2 reads CUY S 3, while
    // variable_positions gives the label and position as stored.
    EXPECT_EQ(variable_ids(), (std::vector<std::string>{"CUY S 3", "THI S 2"}));
    EXPECT_EQ(variable_positions(), (Positions{{"CUY S 2", 0}, {"CUY S 2", 2}, {"THI S 1", 0}}));
    EXPECT_EQ(variables_listing(),
              "           ID : Zs\n"
              "      CUY S 3 : 1 3 \n"
              "      THI S 2 : 1 ");
    // The order the parameters entered in plays no part: a label before the
    // others comes first, and a parameter frozen and varied again keeps its place.
    k_Variator& a = make("A 0", 7.0, false);
    a.vary(0);
    const std::vector<std::string> by_label{"A 1", "CUY S 3", "THI S 2"};
    EXPECT_EQ(variable_ids(), by_label);
    cuy.freeze(0);
    cuy.freeze(2);
    cuy.vary(1);
    EXPECT_EQ(variable_ids(), by_label);
    EXPECT_EQ(variable_positions(), (Positions{{"A 0", 0}, {"CUY S 2", 1}, {"THI S 1", 0}}));
    set_variable_values({8.0, 9.0, 10.0});
    EXPECT_EQ(a.get(0), 8.0);
    EXPECT_EQ(cuy.get(1), 9.0);
    EXPECT_EQ(thi.get(0), 10.0);
}

TEST_F(VariableRegistry, TheOrderFollowsEveryRelabellingAndEveryChangeOfTheRegistry) {
    // The label order is kept from one write to the next: a write after a
    // relabelling (a surface inserted in front), or after a parameter left and
    // another took its place, must follow them all the same.
    k_Variator& p = make("THI S 1", 1.0, false);
    k_Variator& q = make("THI S 2", 2.0, false);
    p.vary(0);
    q.vary(0);
    set_variable_values({10.0, 20.0});
    EXPECT_EQ(p.get(0), 10.0);
    EXPECT_EQ(q.get(0), 20.0);
    p.set_label("THI S 3");
    // After the relabelling THI S 2 comes before THI S 3, so q's 20 now precedes p's 10. The write
    // below must use this order too, or the two values would be swapped.
    EXPECT_EQ(get_variable_values(), (std::vector<double>{20.0, 10.0}));
    set_variable_values({21.0, 11.0});
    EXPECT_EQ(p.get(0), 11.0);
    EXPECT_EQ(q.get(0), 21.0);
    p.freeze(0);
    // The new label sorts in front of both others, so values 30, 31 and 32 go to r, q and p,
    // although p was the last to be varied.
    k_Variator& r = make("THI S 0", 3.0, false);
    r.vary(0);
    p.vary(0);
    EXPECT_EQ(variable_ids(), (std::vector<std::string>{"THI S 1", "THI S 3", "THI S 4"}));
    set_variable_values({30.0, 31.0, 32.0});
    EXPECT_EQ(r.get(0), 30.0);
    EXPECT_EQ(q.get(0), 31.0);
    EXPECT_EQ(p.get(0), 32.0);
    // A parameter moved into another takes its place.
    *params[1] = std::move(*params[0]);
    // The target's own variable is gone and the moved one now lives in its object, so three become
    // two. The write must reach that object, not the emptied source.
    EXPECT_EQ(count_variables(), 2u);
    set_variable_values({40.0, 41.0});
    EXPECT_EQ(r.get(0), 40.0);
    EXPECT_EQ(params[1]->get(0), 41.0);
}

TEST_F(VariableRegistry, SettingVariablesDeliversNoticesOnce) {
    sys_set_zooms(1);
    k_Variator& p = make("P", 0.0, true);
    k_Variator& q = make("Q", 0.0, false);
    k_Variator& follower = make("F", 0.0, false);
    p.vary(0);
    p.vary(1);
    q.vary(0);
    // F follows Q at position 0 with factor 2 and offset 1: writing 3 to Q gives 2 * 3 + 1 = 7. F
    // is not a variable itself and takes no place in the vector.
    follower.setup_reaction(k_Reaction{"Q", 0, 0, 2.0, 1.0});
    deliveries = 0;
    set_variable_values({1.0, 2.0, 3.0});
    // Three values were written, but their notices are held back and merged into one delivery at
    // the end.
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(get_variable_values(), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(follower.get(0), 7.0);

    g_notify_deferred = true;  // inside an outer deferral nothing is delivered
    set_variable_values({4.0, 5.0, 6.0});
    EXPECT_EQ(deliveries, 1);
    // The call leaves a flag it found raised as it was, so the outer holder decides when the
    // notices go out.
    EXPECT_TRUE(g_notify_deferred);
    k_Observer::flush_deferred();
    EXPECT_EQ(deliveries, 2);

    EXPECT_EQ(message_of([] { set_variable_values({1.0}); }),
              "Number of values does not match the number of variables!");
    EXPECT_EQ(get_variable_values(), (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_FALSE(g_notify_deferred);
    // A value that is not finite is refused before the finite ones are written.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // The message names Q because the third value belongs to it. P's two good values are not
        // written either, so the check covers the whole vector first.
        EXPECT_EQ(message_of([&] { set_variable_values({1.0, 2.0, bad}); }), "Q : Value must be a finite number!");
        EXPECT_EQ(get_variable_values(), (std::vector<double>{4.0, 5.0, 6.0}));
    }
    EXPECT_EQ(deliveries, 2);

    // A failing set: earlier values stay, the notices are delivered, the flag is down.
    q.set_on_change([](const std::string&, std::uint64_t) { throw APPception("Q failed"); });
    EXPECT_EQ(message_of([] { set_variable_values({7.0, 8.0, 9.0}); }), "Q failed");
    // Even the 9 for Q stays, since a parameter stores its value before its hook runs and throws.
    EXPECT_EQ(get_variable_values(), (std::vector<double>{7.0, 8.0, 9.0}));
    EXPECT_EQ(deliveries, 3);
    EXPECT_FALSE(g_notify_deferred);
}

TEST_F(VariableRegistry, TolerancesAndTolerancedValues) {
    sys_set_zooms(2);
    k_Variator& z = make("THI S 3", 2.0, true);
    k_Variator& s = make("A parameter with a long label 4", 4.0, false);
    z.set_perturbor(1, 0.05);
    s.set_perturbor(0, 0.25);
    // Counts positions, not parameters: z has three positions but a tolerance on just one of them.
    EXPECT_EQ(count_tolerances(), 2u);
    // By label, as the listing shows them.
    EXPECT_EQ(get_tolerances(), (std::vector<double>{0.25, 0.05}));
    EXPECT_EQ(get_toleranced_values(), (std::vector<double>{4.0, 2.0}));
    EXPECT_EQ(tolerance_ids(), (std::vector<std::string>{"A parameter with a long label 5", "THI S 4"}));
    EXPECT_EQ(tolerance_positions(), (Positions{{"A parameter with a long label 4", 0}, {"THI S 3", 1}}));
    // Ids fill a column of 13 characters, with longer ones cut off. A zoomed parameter lists all
    // its positions, showing 0 where no tolerance is set.
    EXPECT_EQ(tolerances_listing(),
              "           ID : Zs\n"
              "A parameter w : 0.25\t\n"
              "      THI S 4 : 0\t0.05\t0\t");

    set_tolerances({0.5, -1.0});  // stored as given
    EXPECT_EQ(get_tolerances(), (std::vector<double>{0.5, -1.0}));
    EXPECT_EQ(z.tolerances()[1], -1.0);
    deliveries = 0;
    set_toleranced_values({4.5, 2.5});
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(z.get(1), 2.5);
    // A write touches the toleranced positions alone: z has its tolerance at position 1, so
    // position 0 keeps 2.0.
    EXPECT_EQ(z.get(0), 2.0);
    EXPECT_EQ(s.get(0), 4.5);
}

}  // namespace
