// Moving a reactor or a variator never fails: it allocates nothing (the
// allocations of the thread are counted, allocation_counter.hpp) and leaves the
// moved-from object without reaction or position data.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/reactor.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"
#include "core/zoom_state.hpp"
#include "tests/unit/allocation_counter.hpp"

namespace {

// Allocations made by f.
template <class F>
long allocations_of(F&& f) {
    const Allocation_Count count;
    f();
    return static_cast<long>(count.made());
}

// Labels too long for the short-string buffer, so that a copy would allocate.
const std::string kSource = "A source parameter with a long label";
const std::string kFollower = "A follower parameter with a long label";
const std::string kTarget = "A target parameter with a long label";

TEST(ReactorMove, MovesAreNoexcept) {
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<k_Reactor<double>>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<k_Reactor<double>>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<k_Reactor<std::string>>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<k_Variator>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<k_Variator>);
}

TEST(ReactorMove, ARegisteredZoomedReactorWithReactionsMovesWithoutAllocating) {
    const std::size_t registered = k_Reactor<double>::registry().size();  // those of the system's lists
    sys_set_zooms(2);
    {
        auto source = std::make_unique<k_Variator>(2.0);
        source->set_label(kSource);
        source->zoom();
        source->register_id();
        auto follower = std::make_unique<k_Variator>(0.0);
        follower->set_label(kFollower);
        follower->zoom();
        follower->register_id();
        follower->setup_reaction(k_Reaction{kSource, 1, 2, 3.0, 0.0});
        follower->vary(0);
        // A registered target with a follower of its own, left by the assignment.
        auto target = std::make_unique<k_Variator>(0.0);
        target->set_label(kTarget);
        target->register_id();
        auto targets_follower = std::make_unique<k_Variator>(0.0);
        targets_follower->set_label(kTarget + " follower");
        targets_follower->register_id();
        targets_follower->setup_reaction(k_Reaction{kTarget});

        std::optional<k_Variator> moved;  // its storage exists: only the move is counted
        const long constructed = allocations_of([&] { moved.emplace(std::move(*follower)); });
        EXPECT_EQ(constructed, 0);
        EXPECT_EQ(follower->reaction_data_size(), 0u);
        EXPECT_TRUE(follower->variables().empty());
        EXPECT_EQ(k_Reactor<double>::registry().at(kFollower), &*moved);
        EXPECT_EQ(variables_registry().back(), &*moved);

        EXPECT_EQ(allocations_of([&] { *target = std::move(*moved); }), 0);
        EXPECT_EQ(moved->reaction_data_size(), 0u);
        EXPECT_FALSE(targets_follower->reacts_anywhere());  // the target left first
        EXPECT_EQ(k_Reactor<double>::registry().count(kTarget), 0u);
        EXPECT_EQ(k_Reactor<double>::registry().at(kFollower), target.get());

        // The moved reactor still follows its source and is still a variable.
        source->set(1, 5.0);
        EXPECT_EQ(target->get(2), 15.0);
        EXPECT_TRUE(target->is_variable(0));
        target->freeze(0);
    }
    sys_dezoom_to(0);
    EXPECT_EQ(k_Reactor<double>::registry().size(), registered);
}

}  // namespace
