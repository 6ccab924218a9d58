// Evaluations per second of a design-mode Solver run on the Cooke triplet of
// examples/cooke_triplet.lua (built by that script in the program's own Lua
// state), three variables (the curvatures of S 2, S 4 and S 6), the built-in
// cost "default_cost" under the default cost parameters, 100 NLopt
// evaluations per run plus the initial-step search, at one worker and at
// every worker.
//
// Reference in the same run (CostAndWrite): the bare model-level work of one
// evaluation, the write of a trial point into the design's variables and the
// cost of the design, as many times as a run evaluates. The ratio of the two
// times per evaluation is the overhead of the Solver, NLopt and Lua.
//
// A run's evaluation count is taken from a run with a Lua cost that counts
// and returns get_cost(): the same values give NLopt the same path.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/cost_function.hpp"
#include "bench/bench_workers.hpp"
#include "core/variable_registry.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

const char* const k_setup = R"LUA(
runfile('cooke_triplet')
vary('CUY S 2')
vary('CUY S 4')
vary('CUY S 6')
design_solver = Solver.new()
design_solver:set_verbose(false)
design_solver:set_max_eval(100)
)LUA";

Prompt_Session& triplet() {
    static Prompt_Session& vrl = []() -> Prompt_Session& {
        Prompt_Session& s = prompt_session();
        const Prompt_Result r = s.run(k_setup);
        if (!r.error.empty()) throw std::runtime_error(r.error);
        return s;
    }();
    return vrl;
}

const std::vector<double>& start() {
    static const std::vector<double> x0 = (triplet(), get_variable_values());
    return x0;
}

void run_or_throw(const char* text) {
    const Prompt_Result r = triplet().run(text);
    if (!r.error.empty()) throw std::runtime_error(r.error);
}

// Evaluations of one run from the start (counted through a Lua cost that
// returns the same values as the default one).
long evaluations_per_run() {
    static const long n = [] {
        set_variable_values(start());
        run_or_throw(R"LUA(
counted = 0
local s = Solver.new()
s:set_verbose(false)
s:set_max_eval(100)
s:set_cost(function() counted = counted + 1 return get_cost() end)
s:solve()
)LUA");
        const Prompt_Result r = triplet().run("print(counted)");
        set_variable_values(start());
        return std::stol(r.out);
    }();
    return n;
}

void BM_DesignRun(benchmark::State& state) {
    const long n = evaluations_per_run();
    const Bench_Workers workers(state);
    for (auto _ : state) {
        set_variable_values(start());
        run_or_throw("design_solver:solve()");
    }
    set_variable_values(start());
    state.SetItemsProcessed(n * static_cast<long>(state.iterations()));
    state.counters["evals_per_run"] = static_cast<double>(n);
}
BENCHMARK(BM_DesignRun)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CostAndWrite(benchmark::State& state) {
    const long n = evaluations_per_run();
    const Bench_Workers workers(state);
    std::vector<double> x = start();
    double sum = 0;
    for (auto _ : state) {
        for (long i = 0; i < n; ++i) {
            // A new point every time, as the search gives: the trace data are
            // made again for each.
            x[static_cast<std::size_t>(i % 3)] = start()[static_cast<std::size_t>(i % 3)] * (1.0 + 1e-6 * static_cast<double>(i % 7 + 1));
            set_variable_values(x);
            sum += Cost_Functions::cost_intrf().get_cost();
        }
    }
    benchmark::DoNotOptimize(sum);
    set_variable_values(start());
    state.SetItemsProcessed(n * static_cast<long>(state.iterations()));
    state.counters["evals_per_run"] = static_cast<double>(n);
}
BENCHMARK(BM_CostAndWrite)->Arg(1)->Arg(0)->ArgName("one_worker")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
