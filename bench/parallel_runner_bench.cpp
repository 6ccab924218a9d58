// The overhead of one parallel call over trivial jobs, with every worker: the
// pool of the runner against fresh threads per call (one std::async launch per
// chunk, joined before the call returns), the same chunks in both.
#include <benchmark/benchmark.h>

#include <future>
#include <vector>

#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"

namespace {

template <class F>
void run_on_fresh_threads(std::uint64_t n, F& job) {
    const std::uint64_t workers = get_worker_threads();
    if (workers <= 1 || n <= 1) {
        for (std::uint64_t i = 0; i < n; ++i) job(i);
        return;
    }
    std::vector<std::future<void>> launches;
    const std::uint64_t chunks = Task_Helpers::chunk_count(n, workers);
    launches.reserve(chunks);
    for (std::uint64_t c = 0; c < chunks; ++c)
        launches.push_back(std::async(std::launch::async, [&job, n, workers, c] {
            const auto r = Task_Helpers::chunk_bounds(n, workers, c);
            for (std::uint64_t i = r.begin; i < r.end; ++i) job(i);
        }));
    for (auto& l : launches) l.get();
}

template <bool pool>
void BM_Call(benchmark::State& state) {
    set_worker_threads(0);
    const auto n = static_cast<std::uint64_t>(state.range(0));
    std::vector<double> out(n);
    auto job = [&out](std::uint64_t i) { out[i] = 0.5 * static_cast<double>(i); };
    for (auto _ : state) {
        if constexpr (pool)
            Task_Helpers::run_in_parallel(n, job);
        else
            run_on_fresh_threads(n, job);
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = static_cast<double>(get_worker_threads());
    set_worker_threads(1);
}

void BM_Pool(benchmark::State& state) { BM_Call<true>(state); }
void BM_FreshThreads(benchmark::State& state) { BM_Call<false>(state); }
BENCHMARK(BM_Pool)->Arg(1)->Arg(144)->Arg(10000)->UseRealTime();
BENCHMARK(BM_FreshThreads)->Arg(1)->Arg(144)->Arg(10000)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
