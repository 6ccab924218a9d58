// spot_data from Lua on the Cooke triplet of examples/cooke_triplet.lua
// (built by that script in the program's own Lua state): the 30 x 30 grid of
// every field (0, 14, 20 degrees) and wavelength (d, F, C), 9 spots with
// their Lua result tables, at one worker and at every worker.
//
// Reference in the same run (SpotDataModel): the same 9 spots through the
// model's spot_data, without Lua; the ratio of the two is the cost of the Lua
// face (reading the options, building the result tables).
//
// SpotDataWorkers: one spot through the model at grids 10 and 30, at 1, 2 and
// 8 workers; no worker count may be slower than one.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "analysis/spot_data.hpp"
#include "bench/bench_workers.hpp"
#include "bench/lua_chunk.hpp"
#include "bench/spot_rays.hpp"
#include "bench/triplet_beam.hpp"
#include "first_order/ref_rays.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

// The triplet is built once for every benchmark of the file (build_triplet):
// a second runfile would insert its faces into the lens already there.
Prompt_Session& triplet() {
    build_triplet();
    return prompt_session();
}

const char* const k_spots = R"LUA(
local rays = 0
for f = 1, 3 do
    for w = 1, 3 do rays = rays + spot_data({f = f, w = w, grid = 30}).rays end
end
return rays
)LUA";

void BM_SpotDataLua(benchmark::State& state) {
    lua_State* L = triplet().state();
    if (!g_ref_rays.has_first_order(0)) state.SkipWithError("no first order");
    const Bench_Workers workers(state);
    lua_Integer rays = 0;
    time_chunk(state, L, k_spots, [&rays](lua_State* S) { rays = lua_tointeger(S, -1); });
    if (rays == 0) state.SkipWithError("empty spots");
    state.counters["spot_rays"] = static_cast<double>(rays);
}
BENCHMARK(BM_SpotDataLua)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpotDataModel(benchmark::State& state) {
    triplet();
    const Bench_Workers workers(state);
    std::uint64_t rays = 0;
    for (auto _ : state) {
        rays = spot_rays_3x3(30);
    }
    if (rays == 0) state.SkipWithError("empty spots");
    state.counters["spot_rays"] = static_cast<double>(rays);
}
BENCHMARK(BM_SpotDataModel)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

// spot_data of field 3 at the primary wavelength, at the default grid 10 and
// at the largest, 30, at 1, 2 and 8 workers: no worker count slower than one.
void BM_SpotDataWorkers(benchmark::State& state) {
    const Triplet_Workers workers(state);
    k_Spot_Request q;
    q.field = 2;
    q.grid = static_cast<std::uint64_t>(state.range(1));
    std::uint64_t rays = 0;
    for (auto _ : state) {
        rays = spot_data(q).figures.rays;
        benchmark::DoNotOptimize(rays);
    }
    if (rays == 0) state.SkipWithError("empty spot");
}
BENCHMARK(BM_SpotDataWorkers)
    ->ArgsProduct({{1, 2, 8}, {10, 30}})
    ->ArgNames({"workers", "grid"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
