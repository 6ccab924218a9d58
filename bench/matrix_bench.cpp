// math.dft through the Lua binding against a bare FFTW plan on the same data,
// and the Matrix product against Eigen called directly, on 1 and on all workers.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <Eigen/Dense>

#include "app/interface.hpp"
#include "app/lua_binding.hpp"
#include "core/worker_threads.hpp"
#include "lua_matrix/matrix_ui.hpp"

using namespace Undo_UI::Matrix_System;

namespace {

constexpr int k_fft_size = 1024;
constexpr int k_product_size = 1000;

lua::State& bench_state() {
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

void BM_LuaDft(benchmark::State& state) {
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    lua::State& L = bench_state();
    L.safe_script("x = Matrix.new(" + std::to_string(k_fft_size) + ", " + std::to_string(k_fft_size) +
                  "):apply(function() return math.random() end)");
    lua_settop(L, 0);
    L.safe_script("function run() local re, im = math.dft(x) return re end");
    lua_settop(L, 0);
    for (auto _ : state) {
        L.safe_script("run()", "run");
        lua_settop(L, 0);
    }
    L.safe_script("x = nil collectgarbage()");
    lua_settop(L, 0);
    set_worker_threads(1);
}

void BM_BareFftw(benchmark::State& state) {
    const int threads = workers(state);
    const int n = k_fft_size * k_fft_size;
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    fftw_init_threads();
    fftw_plan_with_nthreads(threads);
    fftw_plan p = fftw_plan_dft_2d(k_fft_size, k_fft_size, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int k = 0; k < n; ++k) {
        in[k][0] = static_cast<double>(k % 97) / 97.0;
        in[k][1] = 0.0;
    }
    for (auto _ : state) {
        fftw_execute(p);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftw_destroy_plan(p);
    fftw_free(in);
    fftw_free(out);
}

void BM_LuaProduct(benchmark::State& state) {
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    lua::State& L = bench_state();
    const std::string n = std::to_string(k_product_size);
    L.safe_script("a = Matrix.new(" + n + ", " + n + "):apply(function() return math.random() end) b = a:clone()");
    lua_settop(L, 0);
    L.safe_script("function run() return a * b end");
    lua_settop(L, 0);
    for (auto _ : state) {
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
        Eigen::MatrixXd c = a * b;
        benchmark::DoNotOptimize(c.data());
    }
    set_worker_threads(1);
}

}  // namespace

// Argument 1: one worker; 0: all workers.
BENCHMARK(BM_LuaDft)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareFftw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LuaProduct)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenProduct)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's allocator settings, as main makes them.
int main(int argc, char** argv) {
    configure_allocator();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
