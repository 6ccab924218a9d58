// The spot diagram of every slot of a 10-surface lens (five elements of index
// 1.5, object 100 before the first, image plane 20 behind the last; EPD 10),
// 3 fields (0, 3, 5) x 3 wavelengths (0.5, 0.55, 0.6), a 30 x 30 pupil grid
// (the largest spot_data allows) at the 1.2 overfill, on the image surface; at
// one worker and at every worker.
//
// Reference in the same run (TraceSpotGrids): the same pupil grids, made once,
// traced slot by slot in one k_Tracer::trace_rays call each from rays made
// once; the ratio of the two is the cost of the spot computation (grid, ray
// creation, bundle, reduction) over its bare trace.
//
// The optical cost of the same lens (get_cost: every slot, the largest cost
// grid 12 x 12, lateral colour on), against the bare trace of its grids' start
// records into rows (TraceCostGrids), in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/spot_diagram.hpp"
#include "bench/bench_slots.hpp"
#include "bench/bench_workers.hpp"
#include "bench/model_glass.hpp"
#include "bench/triplet_beam.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"

namespace {

using P = k_Type_Params;

void build_system() {
    add_model_glass("N150", 1.5);
    g_ref_rays.live = false;
    if (g_num_zooms != 0) sys_dezoom_to(0);
    k_Seq_Surf_List& L = g_seq_surf_list;
    L.reset();
    while (L.size() < 12) L.ins_denizen(L.size() - 1, std::make_shared<k_Sphere>());
    L.set_value(0, P::THI, 0, k_Prm_Value(100.0));
    for (std::uint64_t e = 0; e < 5; ++e) {
        L.set_value(1 + 2 * e, P::CUY, 0, k_Prm_Value(0.02));
        L.set_value(1 + 2 * e, P::THI, 0, k_Prm_Value(4.0));
        L.set_value(1 + 2 * e, P::GLS2, 0, k_Prm_Value(std::string("N150")));
        L.set_value(2 + 2 * e, P::CUY, 0, k_Prm_Value(-0.01));
        L.set_value(2 + 2 * e, P::THI, 0, k_Prm_Value(e == 4 ? 20.0 : 2.0));
    }
    L.set_stop(1, 0);
    three_fields_three_wavelengths_epd10();
    g_ref_rays.update_all();
}

void BM_SpotDiagrams(benchmark::State& state) {
    build_system();
    if (!g_ref_rays.has_first_order(0)) state.SkipWithError("no first order");
    const Bench_Workers workers(state);
    const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
    std::uint64_t rays = 0;
    for (auto _ : state) {
        rays = 0;
        for (std::uint64_t f = 0; f < 3; ++f)
            for (std::uint64_t w = 0; w < 3; ++w) {
                k_Spot_Result result(30, k_Type_Symmetry::NONE, 1.2);
                benchmark::DoNotOptimize(compute_spot_diagram(result, {0, w, 0, f}, image));
                rays += result.rays;
            }
    }
    if (rays == 0) state.SkipWithError("empty spots");
    state.counters["spot_rays"] = static_cast<double>(rays);
}
BENCHMARK(BM_SpotDiagrams)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TraceSpotGrids(benchmark::State& state) {
    build_system();
    const Bench_Workers workers(state);
    const Analysis_Helpers::Pupil_Filler filler(30, k_Type_Symmetry::NONE, 1.2);
    std::vector<std::vector<std::unique_ptr<k_Ray>>> owned(9);
    std::vector<std::vector<k_Ray*>> slots(9);
    for (std::uint64_t f = 0; f < 3; ++f)
        for (std::uint64_t w = 0; w < 3; ++w)
            for (const auto& row : filler.gen_pupil_rays({0, w, 0, f}))
                for (const auto& start : row) {
                    owned[3 * f + w].push_back(std::make_unique<k_Ray>(start));
                    slots[3 * f + w].push_back(owned[3 * f + w].back().get());
                }
    k_Tracer tracer;
    for (auto& s : slots) tracer.trace_rays(s, true);
    for (auto _ : state) {
        for (auto& s : slots) {
            for (k_Ray* r : s) r->reset();
            tracer.trace_rays(s, true);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TraceSpotGrids)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

Cost_Functions::CostIntrf& cost_of_grid_12() {
    Cost_Functions::CostIntrf& cost = Cost_Functions::cost_intrf();
    Cost_Functions::Params_CostIntrf p;
    p.grid = 12;
    cost.set_params(p);
    return cost;
}

void BM_OpticalCost(benchmark::State& state) {
    build_system();
    const Bench_Workers workers(state);
    Cost_Functions::CostIntrf& cost = cost_of_grid_12();
    double value = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(value = cost.get_cost());
    if (!(value > 0.0)) state.SkipWithError("no cost");
}
BENCHMARK(BM_OpticalCost)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

// The start records of the cost's last grids traced into rows at the image,
// as the batch traces them, in blocks on the workers.
void BM_TraceCostGrids(benchmark::State& state) {
    build_system();
    const Bench_Workers workers(state);
    cost_of_grid_12().get_cost();
    time_cost_grid_trace(state, true);
}
BENCHMARK(BM_TraceCostGrids)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
