/*
 * Checks that a worker count of 0 selects the hardware count, that huge requests are capped at
 * eight times it, and that Eigen's own thread count follows the setting.
 */
#include <gtest/gtest.h>

#include <Eigen/Core>

#include "core/worker_threads.hpp"

TEST(WorkerThreads, ZeroMeansHardwareAndHugeCountsAreCapped) {
    const std::uint64_t hw = hardware_concurrency();
    ASSERT_GE(hw, 1u);
    set_worker_threads(0);
    EXPECT_EQ(get_worker_threads(), hw);
    EXPECT_EQ(Eigen::nbThreads(), static_cast<int>(hw));
    set_worker_threads(hw + 1);
    EXPECT_EQ(get_worker_threads(), hw + 1);
    set_worker_threads(static_cast<std::uint64_t>(-1));
    EXPECT_EQ(get_worker_threads(), 8 * hw);
    set_worker_threads(1);
    EXPECT_EQ(get_worker_threads(), 1u);
    EXPECT_EQ(Eigen::nbThreads(), 1);
}
