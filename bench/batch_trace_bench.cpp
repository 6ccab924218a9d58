// The tracer's batch path against its step-by-step path (batch 0: the fused
// step), on the Cooke triplet of examples/cooke_triplet.lua built in the
// program's own Lua state, in the same run:
//   TripletTrace  ray-surface interactions of 1e4 and 1e6 rays (the 30 x 30
//                 pupil grids of the three fields at d light, repeated), one
//                 worker; an interaction is a segment of a ray's path;
//   SpotData      spot_data of 3 fields x 3 wavelengths at grid 30;
//   Cost          get_cost at grid 12;
// the last two at one worker and at every worker. The ratio batch 1 / batch 0
// of each pair is the batch's factor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/pupil_filler.hpp"
#include "analysis/spot_data.hpp"
#include "bench/bench_workers.hpp"
#include "rays/ref_rays.hpp"
#include "rays/tracer.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

void triplet() {
    static const bool built = [] {
        const Prompt_Result r = prompt_session().run("runfile('cooke_triplet')");
        if (!r.error.empty()) throw std::runtime_error(r.error);
        return true;
    }();
    (void)built;
}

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

void BM_TripletTrace(benchmark::State& state) {
    triplet();
    const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
    const Batch_Switch batch(state.range(1) != 0);
    const std::uint64_t saved = get_worker_threads();
    set_worker_threads(1);
    std::vector<k_Param_RayTrace> grid;
    const Analysis_Helpers::Pupil_Filler filler(30, k_Type_Symmetry::NONE, 1.0);
    for (std::uint64_t f = 0; f < 3; ++f)
        for (const auto& row : filler.gen_pupil_rays({0, 0, 0, f}))
            for (const auto& start : row) grid.push_back(start);
    std::vector<std::unique_ptr<k_Ray>> rays;
    std::vector<k_Ray*> list;
    for (std::uint64_t i = 0; i < n; ++i) {
        rays.push_back(std::make_unique<k_Ray>(grid[i % grid.size()]));
        list.push_back(rays.back().get());
    }
    k_Tracer tracer;
    // Once first, so that every ray holds its segment storage.
    tracer.trace_rays(list, true);
    for (auto _ : state) {
        for (k_Ray* r : list) r->reset();
        tracer.trace_rays(list, true);
        benchmark::ClobberMemory();
    }
    std::uint64_t interactions = 0;
    for (const k_Ray* r : list) interactions += r->segments.size();
    set_worker_threads(saved);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * interactions));
    state.counters["ns_per_interaction"] = benchmark::Counter(
        static_cast<double>(state.iterations() * interactions) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TripletTrace)
    ->ArgsProduct({{1000, 10000, 1000000}, {0, 1}})
    ->ArgNames({"rays", "batch"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SpotData(benchmark::State& state) {
    triplet();
    const Batch_Switch batch(state.range(1) != 0);
    const Bench_Workers workers(state);
    std::uint64_t rays = 0;
    for (auto _ : state) {
        rays = 0;
        for (std::uint64_t f = 0; f < 3; ++f)
            for (std::uint64_t w = 0; w < 3; ++w) {
                k_Spot_Request request;
                request.field = f;
                request.wl = w;
                request.grid = 30;
                const k_Spot_Data data = spot_data(request);
                benchmark::DoNotOptimize(data.spots.data());
                rays += data.figures.rays;
            }
    }
    if (rays == 0) state.SkipWithError("empty spots");
}
BENCHMARK(BM_SpotData)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"one_worker", "batch"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Cost(benchmark::State& state) {
    triplet();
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
