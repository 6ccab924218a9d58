// Evaluations per second of a matrix-mode Solver run with a cheap Lua cost
// (Rosenbrock's function of two variables with its gradient, which keeps
// LD_MMA crawling along the valley: every run uses its 500 evaluations), against calling the same Lua
// function from C++ in a loop with a point and a gradient Matrix in the same
// run. The ratio of the two times per evaluation is the overhead of the
// engine, NLopt's own step and the wrapping of the Lua call.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "lua/lua_binding.hpp"
#include "lua_matrix/matrix_ui.hpp"
#include "optimiser/lua_optimizer.hpp"

using Undo_UI::Matrix_System::Lua_Matrix;
using Undo_UI::Matrix_System::splm;

namespace {

const char* const k_setup = R"LUA(
evaluations = 0
function cost(x, g)
    evaluations = evaluations + 1
    local a, b = x:get(1, 1), x:get(2, 1)
    g:set(1, 1, -2 * (1 - a) - 400 * a * (b - a * a))
    g:set(2, 1, 200 * (b - a * a))
    return (1 - a)^2 + 100 * (b - a * a)^2
end
solver = Solver.new('LD_MMA')
solver:set_verbose(false)
solver:set_cost(cost)
solver:set_max_eval(500)
function run()
    local X = Matrix.new({{-1.2}, {1}})
    solver:solve(X)
    return X:get(1, 1)
end
)LUA";

lua::State& bench_state() {
    static lua::State* L = [] {
        auto* s = new lua::State();
        s->open_library(LUA_GNAME, luaopen_base);
        s->open_library(LUA_MATHLIBNAME, luaopen_math);
        Undo_UI::Optimizer_System::register_optimizer_ui(*s);
        Undo_UI::Matrix_System::register_matrix_ui(*s);
        s->safe_script(k_setup, "solver_bench");
        return s;
    }();
    return *L;
}

lua_Integer evaluations(lua_State* L) {
    lua_getglobal(L, "evaluations");
    const lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return n;
}

void BM_SolverRun(benchmark::State& state) {
    lua::State& L = bench_state();
    const lua_Integer before = evaluations(L);
    for (auto _ : state) {
        lua_getglobal(L, "run");
        lua::protected_call(L, 0, 1);
        lua_pop(L, 1);
    }
    const lua_Integer n = evaluations(L) - before;
    state.SetItemsProcessed(n);
    state.counters["evals_per_run"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SolverRun)->Unit(benchmark::kMicrosecond);

// The same function called from C++ on a point and a gradient Matrix, as many
// times as a run evaluates it.
void BM_LuaCostLoop(benchmark::State& state) {
    lua::State& L = bench_state();
    lua_getglobal(L, "cost");
    const lua::Callback cost(lua::Value(L, -1));
    lua_pop(L, 1);
    const lua_Integer before = evaluations(L);
    lua_getglobal(L, "run");
    lua::protected_call(L, 0, 1);
    lua_pop(L, 1);
    const lua_Integer per_run = evaluations(L) - before;
    const splm point = std::make_shared<Lua_Matrix>(2, 1);
    const splm gradient = std::make_shared<Lua_Matrix>(2, 1);
    double sum = 0;
    for (auto _ : state) {
        for (lua_Integer i = 0; i < per_run; ++i) {
            point->mat(0, 0) = -1.2 + 1e-3 * static_cast<double>(i);
            point->mat(1, 0) = 1.0;
            const auto r = cost.call<double>(L, point, gradient);
            if (!r.value) throw std::runtime_error(r.error);
            sum += *r.value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(per_run * static_cast<lua_Integer>(state.iterations()));
    state.counters["evals_per_run"] = static_cast<double>(per_run);
}
BENCHMARK(BM_LuaCostLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
