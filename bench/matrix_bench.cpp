// The Matrix product through the Lua binding against Eigen called directly, on
// 1 and on all workers. The transforms have their own benchmark (fft_bench).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "app/interface.hpp"
#include "lua/lua_binding.hpp"
#include "core/worker_threads.hpp"
#include "lua_matrix/matrix_ui.hpp"

using namespace Undo_UI::Matrix_System;

namespace {

// Times a 1000 by 1000 product written in Lua and the same size multiplied by Eigen in C++. Both
// set the worker count from the benchmark's argument before building their operands, and put it
// back to 1 at the end so that the setting does not carry over.
constexpr int k_product_size = 1000;

lua::State& bench_state() {
    // Made on the first call and kept for the whole process, so globals persist between runs; the
    // benchmark has to drop its matrices itself.
    static lua::State* L = [] {
        auto* s = new lua::State();
        s->open_library(LUA_GNAME, luaopen_base);
        s->open_library(LUA_MATHLIBNAME, luaopen_math);
        register_matrix_ui(*s);
        return s;
    }();
    return *L;
}

int workers(const benchmark::State& state) { return state.range(0) == 0 ? static_cast<int>(hardware_concurrency()) : 1; }

void BM_LuaProduct(benchmark::State& state) {
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    lua::State& L = bench_state();
    const std::string n = std::to_string(k_product_size);
    // The clone gives the product two separate operands, and the filling stays outside the timed
    // loop.
    L.safe_script("a = Matrix.new(" + n + ", " + n + "):apply(function() return math.random() end) b = a:clone()");
    lua_settop(L, 0);
    L.safe_script("function run() return a * b end");
    lua_settop(L, 0);
    for (auto _ : state) {
        // The product is discarded by the call and becomes garbage, so collector work it triggers
        // falls within the measured time.
        L.safe_script("run()", "run");
        lua_settop(L, 0);
    }
    L.safe_script("a = nil b = nil collectgarbage()");
    lua_settop(L, 0);
    set_worker_threads(1);
}

void BM_EigenProduct(benchmark::State& state) {
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    const Eigen::MatrixXd a = Eigen::MatrixXd::Random(k_product_size, k_product_size);
    const Eigen::MatrixXd b = a;
    for (auto _ : state) {
        // The explicit MatrixXd forces the evaluation; with auto, c would be an unevaluated
        // expression.
        Eigen::MatrixXd c = a * b;
        benchmark::DoNotOptimize(c.data());
    }
    set_worker_threads(1);
}

}  // namespace

// Argument 1: one worker; 0: all workers.
BENCHMARK(BM_LuaProduct)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenProduct)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's allocator settings, as main makes them.
int main(int argc, char** argv) {
    // Comes before the benchmarks run, so their matrices, 8 MB each, are allocated under these
    // settings.
    configure_allocator();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
