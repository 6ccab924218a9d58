/*
 * Keeps one process-wide worker count, 1 until set, and hands each new count to Eigen as well.
 */
#include "core/worker_threads.hpp"

#include <sched.h>

#include <Eigen/Core>
#include <thread>

namespace {
std::uint64_t worker_thread_count = 1;
}

std::uint64_t hardware_concurrency() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    // The standard library returns 0 for unknown; 1 instead keeps the cap in set_worker_threads
    // above zero.
    return n > 0 ? n : 1;
}

void set_worker_threads(std::uint64_t count) {
    const std::uint64_t hw = hardware_concurrency();
    // With 4 processors, 0 becomes 4 and 100 becomes 32.
    if (count == 0) count = hw;
    if (count > 8 * hw) count = 8 * hw;
    worker_thread_count = count;
    Eigen::setNbThreads(static_cast<int>(count));
}

std::uint64_t get_worker_threads() { return worker_thread_count; }
