#pragma once
// The worker count of one benchmark run: every worker for argument 0, one
// worker otherwise. Put back as it was when the run ends, and reported as the
// counter "workers".
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/worker_threads.hpp"

class Bench_Workers {
public:
    explicit Bench_Workers(benchmark::State& state)
        : state_(state), saved_(get_worker_threads()), used_(state.range(0) == 0 ? hardware_concurrency() : 1) {
        set_worker_threads(used_);
    }
    ~Bench_Workers() {
        set_worker_threads(saved_);
        state_.counters["workers"] = static_cast<double>(used_);
    }
    Bench_Workers(const Bench_Workers&) = delete;
    Bench_Workers& operator=(const Bench_Workers&) = delete;

private:
    benchmark::State& state_;
    std::uint64_t saved_;
    std::uint64_t used_;
};
