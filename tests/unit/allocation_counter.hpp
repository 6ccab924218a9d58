#pragma once
// Counts the heap allocations of the test's thread between two points. The
// program of the tests that include this replaces the global operator new and
// delete (allocation_counter.cpp), so that every allocation of the thread is
// counted; the other test programs keep the allocator of the build (the
// sanitizers' own in their builds).
#include <cstdint>

inline thread_local std::uint64_t g_thread_allocations = 0;

// Allocations made on this thread since construction.
class Allocation_Count {
public:
    Allocation_Count() : start_(g_thread_allocations) {}
    std::uint64_t made() const { return g_thread_allocations - start_; }

private:
    std::uint64_t start_;
};
