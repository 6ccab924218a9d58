// The optimiser's design step and the calls around it on the Cooke triplet of
// examples/cooke_triplet.lua (built by that script in the program's own Lua
// state), at 1, 2 and 8 workers (argument "workers"), each against its
// reference in the same run:
//   Cost          get_cost at grids 6 and 12 (default cost parameters);
//   CostTrace     the start records of the cost's last grids traced into
//                 bundle rows at the image in one k_Tracer::trace_rows call
//                 on the calling thread, its tracer prepared once: the
//                 batch's own trace of the cost's rays (target: Cost at grid
//                 12 at most 1.3 x this);
//   Update        one `set` of CUY of S 3, which runs the reference-ray
//                 update;
//   Step          the design step: that `set`, then get_cost at grid 6
//                 (target: at most 1.5 x Cost at grid 6);
//   TraceRayLua   trace_ray({f = 2}, {0.5, 1}, 'S 7') from Lua, the call as a
//                 user makes it;
//   AimModel      the same aimed ray through the model (k_Ray_Ident and
//                 its aimer), with the tracer made once outside the loop;
//   TraceAimedRay one single-ray trace of the aimed ray, from its final
//                 start, through a tracer made once: the tracer's own time
//                 for the ray (AimModel reports the aim's iterations);
//   StepOverCost  per iteration get_cost at grid 6 alone, then the design
//                 step: counter step_over_cost, the ratio of their times
//                 (target: at most 1.5);
//   TraceRayOverTracer per iteration the trace_ray call from Lua, the
//                 same aim through the model (its tracer made once) and the
//                 tracer's trace of the aimed ray: counters lua_over_tracer
//                 (target: at most 3) and lua_over_aim (the call over the
//                 aim it makes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "analysis/cost_function.hpp"
#include "bench/lua_chunk.hpp"
#include "bench/triplet_beam.hpp"
#include "core/worker_threads.hpp"
#include "first_order/ray_aimer.hpp"
#include "first_order/ray_ident.hpp"
#include "first_order/ref_rays.hpp"
#include "first_order/single_ray_tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

void BM_Cost(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Cost_Functions::CostIntrf& cost = cost_at(static_cast<std::uint64_t>(state.range(1)));
    double value = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(value = cost.get_cost());
    if (!(value > 0.0)) state.SkipWithError("no cost");
}
BENCHMARK(BM_Cost)
    ->ArgsProduct({{1, 2, 8}, {6, 12}})
    ->ArgNames({"workers", "grid"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_CostTrace(benchmark::State& state) {
    const Triplet_Workers workers(state);
    cost_at(static_cast<std::uint64_t>(state.range(1))).get_cost();
    time_cost_grid_trace(state, false);
}
BENCHMARK(BM_CostTrace)
    ->ArgsProduct({{1}, {6, 12}})
    ->ArgNames({"workers", "grid"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_Update(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Curvature_Step step;
    for (auto _ : state) {
        step.next();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Update)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Step(benchmark::State& state) {
    const Triplet_Workers workers(state);
    time_design_steps(state);
}
BENCHMARK(BM_Step)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();

const char* const k_trace_ray = "return trace_ray({f = 2}, {0.5, 1}, 'S 7').success";

void BM_TraceRayLua(benchmark::State& state) {
    const Triplet_Workers workers(state);
    bool ok = false;
    time_chunk(state, prompt_session().state(), k_trace_ray, [&ok](lua_State* L) { ok = lua_toboolean(L, -1) != 0; });
    if (!ok) state.SkipWithError("the aim failed");
}
BENCHMARK(BM_TraceRayLua)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The aimer of that call, its tracer made once.
std::unique_ptr<k_Ray_Aimer> triplet_aimer(const k_Single_Ray_Tracer& tracer) {
    const k_Ray_Ident ident(k_Ray_ID{0, 0, 0, 1});
    std::unique_ptr<k_Ray_Aimer> job = ident.new_trace_job(Eigen::Vector2d(0.5, 1.0), k_Surf_ID{0, 6});
    if (job) job->set_tracer(&tracer);
    return job;
}

// That call's ray aimed once, and traced again from its aimed start.
struct Aimed_Ray {
    explicit Aimed_Ray(benchmark::State& state) : job(triplet_aimer(tracer)) {
        job->run();
        if (!job->on_target) state.SkipWithError("the aim failed");
    }
    void trace() {
        ray.set_start(job->start);
        tracer.trace(ray);
    }
    const k_Single_Ray_Tracer tracer;
    const std::unique_ptr<k_Ray_Aimer> job;
    k_Ray ray{job->start};
};

void BM_AimModel(benchmark::State& state) {
    const Triplet_Workers workers(state);
    const k_Single_Ray_Tracer tracer;
    bool ok = false;
    std::uint64_t iterations = 0;
    for (auto _ : state) {
        const std::unique_ptr<k_Ray_Aimer> job = triplet_aimer(tracer);
        job->run();
        ok = job->on_target;
        iterations = job->iterations;
    }
    state.counters["iterations"] = static_cast<double>(iterations);
    if (!ok) state.SkipWithError("the aim failed");
}
BENCHMARK(BM_AimModel)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TraceAimedRay(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Aimed_Ray aimed(state);
    for (auto _ : state) {
        aimed.trace();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TraceAimedRay)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();

// Seconds on the steady clock since `from`, which moves to now.
double seconds_since(std::chrono::steady_clock::time_point& from) {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - from).count();
    from = now;
    return s;
}

void BM_StepOverCost(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Cost_Functions::CostIntrf& cost = cost_at(6);
    Curvature_Step step;
    double value = 0.0, alone = 0.0, stepped = 0.0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(value = cost.get_cost());
        alone += seconds_since(t);
        step.next();
        benchmark::DoNotOptimize(value = cost.get_cost());
        stepped += seconds_since(t);
    }
    if (!(value > 0.0)) state.SkipWithError("no cost");
    if (alone > 0.0) state.counters["step_over_cost"] = stepped / alone;
}
BENCHMARK(BM_StepOverCost)->Arg(1)->Arg(2)->Arg(8)->ArgName("workers")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TraceRayOverTracer(benchmark::State& state) {
    const Triplet_Workers workers(state);
    Aimed_Ray aimed(state);
    const k_Single_Ray_Tracer tracer;
    lua_State* L = prompt_session().state();
    if (luaL_loadstring(L, k_trace_ray) != LUA_OK) {
        state.SkipWithError("the chunk does not load");
        lua_pop(L, 1);
        return;
    }
    const int chunk = lua_gettop(L);
    double lua = 0.0, aim = 0.0, traced = 0.0;
    bool ok = false;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        lua_pushvalue(L, chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
        ok = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        lua += seconds_since(t);
        {
            const std::unique_ptr<k_Ray_Aimer> job = triplet_aimer(tracer);
            job->run();
            ok = ok && job->on_target;
        }
        aim += seconds_since(t);
        aimed.trace();
        benchmark::ClobberMemory();
        traced += seconds_since(t);
    }
    lua_settop(L, chunk - 1);
    if (!ok) state.SkipWithError("the aim failed");
    if (traced > 0.0) state.counters["lua_over_tracer"] = lua / traced;
    if (aim > 0.0) state.counters["lua_over_aim"] = lua / aim;
}
BENCHMARK(BM_TraceRayOverTracer)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->ArgName("workers")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
