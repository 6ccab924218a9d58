// The analyses of the Cooke triplet of examples/cooke_triplet.lua at 1, 2 and
// 8 workers (none may be slower than at one worker), and the optical cost
// against the bare trace of its pupil grids, in the same run:
//   CostGrid       get_cost at grids 6 and 12 (default parameters otherwise);
//   CostGridTrace  the start records of the cost's last grids traced into
//                  bundle rows at the image in one k_Tracer::trace_rows call
//                  on the calling thread, its tracer prepared once: the
//                  batch's own trace of the same rays (target: CostGrid at
//                  grid 12 and one worker at most 1.3 x this);
//   SpotData       spot_data of field 3 at the primary wavelength, at its
//                  default grid 10 and at the largest, 30.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/spot_data.hpp"
#include "bench/triplet_beam.hpp"
#include "core/worker_threads.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace {

// The triplet built, the worker count of argument 0 for the run, put back at
// its end.
class Triplet_Workers {
public:
    explicit Triplet_Workers(benchmark::State& state) : saved(get_worker_threads()) {
        build_triplet();
        set_worker_threads(static_cast<std::uint64_t>(state.range(0)));
    }
    ~Triplet_Workers() { set_worker_threads(saved); }
    Triplet_Workers(const Triplet_Workers&) = delete;
    Triplet_Workers& operator=(const Triplet_Workers&) = delete;

private:
    std::uint64_t saved;
};

void BM_CostGrid(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Cost_Functions::CostIntrf& cost = cost_at(static_cast<std::uint64_t>(state.range(1)));
    double value = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(value = cost.get_cost());
    if (!(value > 0.0)) state.SkipWithError("no cost");
    state.counters["rays"] = static_cast<double>(cost.last_grid().starts.size());
}
BENCHMARK(BM_CostGrid)
    ->ArgsProduct({{1, 2, 8}, {6, 12}})
    ->ArgNames({"workers", "grid"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_CostGridTrace(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Cost_Functions::CostIntrf& cost = cost_at(static_cast<std::uint64_t>(state.range(1)));
    cost.get_cost();
    const Cost_Functions::Cost_Grid& grid = cost.last_grid();
    const std::uint64_t n = grid.starts.size();
    std::vector<double> rows(4 * n);
    std::vector<k_Ray_Outcome> outcomes(n);
    const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
    k_Tracer tracer;
    tracer.prepare(true, std::vector<bool>(1, true));
    for (auto _ : state) {
        tracer.trace_rows(grid.starts.data(), n, image, true, rows.data(), outcomes.data());
        benchmark::ClobberMemory();
    }
    if (rows != grid.rows) state.SkipWithError("the rows are not the cost's");
    state.counters["rays"] = static_cast<double>(n);
}
BENCHMARK(BM_CostGridTrace)
    ->ArgsProduct({{1}, {6, 12}})
    ->ArgNames({"workers", "grid"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SpotData(benchmark::State& state) {
    const Triplet_Workers workers(state);
    k_Spot_Request q;
    q.field = 2;
    q.grid = static_cast<std::uint64_t>(state.range(1));
    std::uint64_t rays = 0;
    for (auto _ : state) { rays = spot_data(q).figures.rays; benchmark::DoNotOptimize(rays); }
    if (rays == 0) state.SkipWithError("empty spot");
}
BENCHMARK(BM_SpotData)
    ->ArgsProduct({{1, 2, 8}, {10, 30}})
    ->ArgNames({"workers", "grid"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
