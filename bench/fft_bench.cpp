// math.dft of complex data through the Lua call against a bare FFTW_MEASURE
// plan executed on the same data, at 1024x1024 and 4096x4096, on one worker and
// on all workers.
//
// BM_LuaDft:      a Lua function calling math.dft(re, im) and keeping the results
//                 (the centred transform, two new matrices, the collector's steps).
// BM_LuaDftCollected: the same with a full collection before each call, so
//                 that the previous results' memory is free again when the new
//                 results are made.
// BM_NativeDft:   matrix_dft called natively (the transform without the binding).
// BM_BareFftw:    fftw_plan_dft_2d with FFTW_MEASURE (planning time unbounded)
//                 on an interleaved copy of the same data, out of place, with
//                 FFTW's own threads; the time of fftw_execute alone.
// BM_LuaDft's counters give, once per run, the first and the second call of a
// size, in milliseconds.
// BM_DftSequence: the time of the first k calls of matrix_dft on fresh plans
// under the program's adaptive planning, against the better of the two
// choices made in advance in the same run: quick plans throughout, or the
// measured plans made by the first call. The counter `ratio` is adaptive over
// the better choice, each the fastest of three runs of the whole sequence.
// The counter `planning_per_paid` is the adaptive policy's planning time over
// what its transforms had paid, the largest of the runs: at most 1 but for
// FFTW's overrun of its limit (about one trial of a plan).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <Eigen/Dense>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "app/interface.hpp"
#include "lua/lua_binding.hpp"
#include "core/worker_threads.hpp"
#include "lua_matrix/matrix_fft.hpp"
#include "lua_matrix/matrix_ui.hpp"

using namespace Undo_UI::Matrix_System;

namespace {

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

// Argument 1: 1 is one worker, 0 all workers.
int workers(const benchmark::State& state) {
    return state.range(1) == 0 ? static_cast<int>(hardware_concurrency()) : 1;
}

// The same complex data for every benchmark of a size.
struct Data {
    Eigen::MatrixXd re, im;
};
const Data& data(int n) {
    static std::unique_ptr<Data> d;
    if (!d || d->re.rows() != n) {
        std::srand(17);
        d = std::make_unique<Data>(Data{Eigen::MatrixXd::Random(n, n), Eigen::MatrixXd::Random(n, n)});
    }
    return *d;
}

double call_run_ms(lua_State* L) {
    const auto t0 = std::chrono::steady_clock::now();
    lua_getglobal(L, "run");
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void lua_dft(benchmark::State& state, const char* run) {
    const int n = static_cast<int>(state.range(0));
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    lua::State& L = bench_state();
    const Data& d = data(n);
    L.set_global("xr", std::make_shared<Lua_Matrix>(d.re));
    L.set_global("xi", std::make_shared<Lua_Matrix>(d.im));
    L.safe_script(run);
    lua_settop(L, 0);
    // The first call of a size runs on quick plans, the second makes the
    // measured ones; every later call uses those. Both are timed once per run
    // (the benchmark's function is entered more than once).
    static std::map<std::tuple<int, int, const char*>, std::pair<double, double>> first_calls;
    const auto key = std::tuple{n, workers(state), run};
    if (!first_calls.count(key)) {
        const double first = call_run_ms(L);
        first_calls[key] = {first, call_run_ms(L)};
    }
    state.counters["first_ms"] = first_calls[key].first;
    state.counters["planning_ms"] = first_calls[key].second;
    for (auto _ : state) call_run_ms(L);
    L.safe_script("xr = nil xi = nil collectgarbage()");
    lua_settop(L, 0);
    set_worker_threads(1);
}

void BM_LuaDft(benchmark::State& state) { lua_dft(state, "function run() local re, im = math.dft(xr, xi) end"); }
void BM_LuaDftCollected(benchmark::State& state) {
    lua_dft(state, "function run() collectgarbage() local re, im = math.dft(xr, xi) end");
}

// The transform called natively, without the binding: the part of BM_LuaDft
// that is the transform itself.
void BM_NativeDft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    const Data& d = data(n);
    const Lua_Matrix re(d.re), im(d.im);
    matrix_dft(re, im);
    matrix_dft(re, im);
    for (auto _ : state) {
        auto r = matrix_dft(re, im);
        benchmark::DoNotOptimize(r.first.mat.data());
    }
    set_worker_threads(1);
}

void BM_BareFftw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    fft_plan_count();  // FFTW's threads are initialised by the program's transforms
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * size));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * size));
    fftw_plan_with_nthreads(workers(state));
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    fftw_plan p = fftw_plan_dft_2d(n, n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const Data& d = data(n);
    for (std::size_t k = 0; k < size; ++k) {
        in[k][0] = d.re.data()[k];
        in[k][1] = d.im.data()[k];
    }
    fftw_execute(p);
    for (auto _ : state) {
        fftw_execute(p);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftw_destroy_plan(p);
    fftw_free(in);
    fftw_free(out);
}

// The k calls on fresh plans under one planning mode, in seconds.
double sequence_seconds(k_FFT_Planning mode, const Lua_Matrix& re, const Lua_Matrix& im, int k) {
    forget_fft_plans();
    set_fft_planning(mode);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < k; ++i) benchmark::DoNotOptimize(matrix_dft(re, im).first.mat.data());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    set_fft_planning(k_FFT_Planning::adaptive);
    return s;
}

void BM_DftSequence(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(2));
    set_worker_threads(static_cast<std::uint64_t>(workers(state)));
    const Data& d = data(n);
    const Lua_Matrix re(d.re), im(d.im);
    // The fastest of the runs of each, against a busy machine.
    double adaptive = 1e300, quick = 1e300, measured = 1e300, planning_per_paid = 0;
    for (auto _ : state) {
        adaptive = std::min(adaptive, sequence_seconds(k_FFT_Planning::adaptive, re, im, k));
        const k_FFT_Plan_Count count = fft_plan_count();
        if (count.paid_seconds > 0)
            planning_per_paid = std::max(planning_per_paid, count.planning_seconds / count.paid_seconds);
        quick = std::min(quick, sequence_seconds(k_FFT_Planning::quick, re, im, k));
        measured = std::min(measured, sequence_seconds(k_FFT_Planning::measured, re, im, k));
    }
    state.counters["adaptive_ms"] = 1e3 * adaptive;
    state.counters["quick_ms"] = 1e3 * quick;
    state.counters["measured_ms"] = 1e3 * measured;
    state.counters["ratio"] = adaptive / std::min(quick, measured);
    state.counters["planning_per_paid"] = planning_per_paid;
    forget_fft_plans();
    set_worker_threads(1);
}

}  // namespace

// The program's allocator settings, as main makes them.
int main(int argc, char** argv) {
    configure_allocator();
    // Each size and worker count runs the four side by side.
    for (int n : {1024, 4096})
        for (int w : {1, 0})
            for (auto [name, f] : {std::pair{"BM_LuaDft", &BM_LuaDft},
                                   std::pair{"BM_LuaDftCollected", &BM_LuaDftCollected},
                                   std::pair{"BM_NativeDft", &BM_NativeDft}, std::pair{"BM_BareFftw", &BM_BareFftw}})
                benchmark::RegisterBenchmark(name, f)
                    ->Args({n, w})
                    ->ArgNames({"n", "w"})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(1.0);
    for (int n : {256, 1024})
        for (int w : {1, 0})
            for (int k : {1, 2, 5, 20, 100, 400})
                benchmark::RegisterBenchmark("BM_DftSequence", &BM_DftSequence)
                    ->Args({n, w, k})
                    ->ArgNames({"n", "w", "k"})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
