// The tracer's batch path against its step-by-step path (batch 0: the fused
// step) on the Cooke triplet of examples/cooke_triplet.lua, in the same run:
//   TripletTrace      interactions (segments) of the beam of
//                     bench/triplet_beam.hpp, 1e4 and 1e6 rays, one worker,
//                     every path whole (whole 1) or keeping only the segment
//                     that ends on the image (whole 0, as spots and the cost
//                     keep their rays);
//   TripletRows       the same beam traced into bundle rows at the image, as a
//                     spot traces its grid (trace_rows), 1e4 and 1e6 rays, one
//                     worker, by the batch and by the fused step;
//   RowsFloor         the start records of TripletRows through
//                     bench/rows_floor.hpp, the floor of the rows (only the
//                     physics a row needs, arrays per quantity, a chunk in the
//                     L1 cache through all surfaces): TripletRows batch 1 /
//                     RowsFloor is the rows kernel's distance from it;
//   HonestReference   the same rays through bench/plain_reference.hpp, the
//                     yardstick (the tracer's whole work at a plain surface,
//                     the same path record, whole or its last segment);
//   SpotData          spot_data of 3 fields x 3 wavelengths at grid 30;
//   Cost              get_cost at grid 12;
// the last two at one worker and at every worker. The ratio batch 1 / batch 0
// of each pair is the batch's factor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/spot_data.hpp"
#include "bench/bench_workers.hpp"
#include "bench/plain_reference.hpp"
#include "bench/rows_floor.hpp"
#include "bench/spot_rays.hpp"
#include "bench/triplet_beam.hpp"
#include "core/worker_threads.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "rays/tracer.hpp"

namespace {

// The batch setting of the tracers made during a run, put back at its end.
class Batch_Switch {
public:
    explicit Batch_Switch(bool on) : saved_(k_Tracer::batch_by_default) { k_Tracer::batch_by_default = on; }
    ~Batch_Switch() { k_Tracer::batch_by_default = saved_; }
    Batch_Switch(const Batch_Switch&) = delete;
    Batch_Switch& operator=(const Batch_Switch&) = delete;

private:
    bool saved_;
};

// One worker for the run, put back at its end.
class One_Worker {
public:
    One_Worker() : saved_(get_worker_threads()) { set_worker_threads(1); }
    ~One_Worker() { set_worker_threads(saved_); }
    One_Worker(const One_Worker&) = delete;
    One_Worker& operator=(const One_Worker&) = delete;

private:
    std::uint64_t saved_;
};

void BM_TripletTrace(benchmark::State& state) {
    build_triplet();
    const One_Worker one;
    Triplet_Beam beam(static_cast<std::uint64_t>(state.range(0)));
    k_Tracer tracer;
    tracer.batch = state.range(1) != 0;
    time_traces(state, tracer, beam, state.range(2) != 0);
}
BENCHMARK(BM_TripletTrace)
    ->ArgsProduct({{10000, 1000000}, {1, 0}, {1, 0}})
    ->ArgNames({"rays", "batch", "whole"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The beam's start records traced into bundle rows at the image (as a spot
// traces its grid: no ray record for the rays the batch takes through), by the
// batch or one ray at a time on the fused step: interactions per second, the
// interactions counted on the beam's whole paths.
void BM_TripletRows(benchmark::State& state) {
    build_triplet();
    const One_Worker one;
    Triplet_Beam beam(static_cast<std::uint64_t>(state.range(0)));
    k_Tracer tracer;
    const std::uint64_t count = whole_path_interactions(tracer, beam, state);
    std::vector<k_Param_RayTrace> starts;
    starts.reserve(beam.rays.size());
    for (const auto& r : beam.rays) starts.push_back(r->start);
    const std::uint64_t n = starts.size();
    std::vector<double> rows(4 * n);
    std::vector<k_Ray_Outcome> outcomes(n);
    const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
    tracer.batch = state.range(1) != 0;
    tracer.prepare(true, std::vector<bool>(1, true));
    for (auto _ : state) {
        tracer.trace_rows(starts.data(), n, image, true, k_Row_Power::passing, rows.data(), outcomes.data());
        benchmark::ClobberMemory();
    }
    for (const k_Ray_Outcome& o : outcomes)
        if (o.status != k_Type_RayStatus::success) state.SkipWithError("a ray failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_TripletRows)
    ->ArgsProduct({{10000, 1000000}, {1, 0}})
    ->ArgNames({"rays", "batch"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same start records, their rows at the image through the floor loop, the
// rays taken per wavelength (the order made before the timed loop): the same
// interactions per second as TripletRows counts. The rows are checked against
// the batch's.
void BM_RowsFloor(benchmark::State& state) {
    build_triplet();
    const One_Worker one;
    Triplet_Beam beam(static_cast<std::uint64_t>(state.range(0)));
    k_Tracer tracer;
    const std::uint64_t count = whole_path_interactions(tracer, beam, state);
    const std::vector<std::vector<rows_floor::Surface>> lens =
        rows_floor::lens_per_wavelength(placed_lens(beam, state));
    std::vector<k_Param_RayTrace> starts;
    starts.reserve(beam.rays.size());
    for (const auto& r : beam.rays) starts.push_back(r->start);
    const std::uint64_t n = starts.size();
    std::vector<std::vector<std::uint32_t>> order(lens.size());
    for (std::uint64_t k = 0; k < n; ++k) {
        if (starts[k].wl >= lens.size()) {
            state.SkipWithError("a wavelength without its lens");
            return;
        }
        order[starts[k].wl].push_back(static_cast<std::uint32_t>(k));
    }
    std::vector<double> rows(4 * n);
    auto L = std::make_unique<rows_floor::Lanes>();
    std::uint64_t failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (std::size_t w = 0; w < lens.size(); ++w)
            failed += rows_floor::trace_rows(*L, lens[w], starts.data(), order[w].data(), order[w].size(),
                                             rows.data());
        benchmark::ClobberMemory();
    }
    if (failed > 0) state.SkipWithError("a ray failed");
    // The same rows as the tracer's, to rounding.
    std::vector<double> batch(4 * n);
    std::vector<k_Ray_Outcome> outcomes(n);
    const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
    tracer.prepare(true, std::vector<bool>(1, true));
    tracer.trace_rows(starts.data(), n, image, true, k_Row_Power::passing, batch.data(), outcomes.data());
    for (std::uint64_t k = 0; k < 4 * n; ++k)
        if (!(std::fabs(rows[k] - batch[k]) <= 1e-9 * (1.0 + std::fabs(batch[k])))) {
            state.SkipWithError("the floor's rows are not the tracer's");
            break;
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_RowsFloor)
    ->Arg(10000)
    ->Arg(1000000)
    ->ArgName("rays")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_HonestReference(benchmark::State& state) {
    build_triplet();
    const One_Worker one;
    Triplet_Beam beam(static_cast<std::uint64_t>(state.range(0)));
    run_reference(state, placed_lens(beam, state), beam.pointers, state.range(1) != 0);
}
BENCHMARK(BM_HonestReference)
    ->ArgsProduct({{10000, 1000000}, {1, 0}})
    ->ArgNames({"rays", "whole"})
    ->Unit(benchmark::kMicrosecond);

void BM_SpotData(benchmark::State& state) {
    build_triplet();
    const Batch_Switch batch(state.range(1) != 0);
    const Bench_Workers workers(state);
    std::uint64_t rays = 0;
    for (auto _ : state) {
        rays = spot_rays_3x3(30);
    }
    if (rays == 0) state.SkipWithError("empty spots");
}
BENCHMARK(BM_SpotData)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"one_worker", "batch"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Cost(benchmark::State& state) {
    build_triplet();
    const Batch_Switch batch(state.range(1) != 0);
    const Bench_Workers workers(state);
    Cost_Functions::CostIntrf& cost = Cost_Functions::cost_intrf();
    Cost_Functions::Params_CostIntrf p = cost.get_params();
    p.grid = 12;
    cost.set_params(p);
    double value = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(value = cost.get_cost());
    if (!(value > 0.0)) state.SkipWithError("no cost");
}
BENCHMARK(BM_Cost)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"one_worker", "batch"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
