// Index look-up per ray from a glass's cache, against a plain array load.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "materials/glasses_in_use.hpp"

namespace {

// Times get_index through the material interface, a bare complex load with the same wrap-around,
// and update_cache itself. The look-up needs update_cache run first on a wave view; in the last
// benchmark that update is the timed step.
constexpr std::uint64_t kWaves = 8;

void BM_GlassIndexPerRay(benchmark::State& state) {
    auto glass = std::make_shared<k_Glass>(0);
    k_WaveView v = system_wave_view();
    std::vector<std::unique_ptr<k_Zoom_P<double>>> wl;
    v.wl.clear();
    for (std::uint64_t i = 0; i < kWaves; ++i) {
        wl.push_back(std::make_unique<k_Zoom_P<double>>(0.45 + 0.02 * i));
        // The view keeps raw pointers while wl owns the objects, so wl must live as long as the
        // view is used. Holding them by unique_ptr keeps the addresses valid when the vector
        // grows.
        v.wl.push_back(wl.back().get());
    }
    glass->update_cache(v);
    const k_Material_Interface& m = *glass;
    std::uint64_t ray = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.get_index(ray++ % kWaves, 0));
    }
}
BENCHMARK(BM_GlassIndexPerRay);

void BM_PlainArrayLoad(benchmark::State& state) {
    std::vector<std::complex<double>> table(kWaves, {1.5, 0.0});
    std::uint64_t ray = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table[ray++ % kWaves]);
    }
}
BENCHMARK(BM_PlainArrayLoad);

// One refresh after the temperature changed (every entry stale).
void BM_CacheRefreshAfterTemperature(benchmark::State& state) {
    k_Glass glass(0);
    k_Zoom_P<double> tem(20.0), pre(1.0), rh(0.0);
    std::vector<std::unique_ptr<k_Zoom_P<double>>> wl;
    k_WaveView v;
    for (std::uint64_t i = 0; i < kWaves; ++i) {
        wl.push_back(std::make_unique<k_Zoom_P<double>>(0.45 + 0.02 * i));
        v.wl.push_back(wl.back().get());
    }
    v.tem = &tem;
    v.pre = &pre;
    v.rh = &rh;
    double t = 20.0;
    for (auto _ : state) {
        // Alternates 21, 20, 21 and so on, so the temperature differs from the previous pass each
        // time; a constant would leave nothing to refresh after the first.
        tem.set(0, t = (t == 20.0 ? 21.0 : 20.0));
        benchmark::DoNotOptimize(glass.update_cache(v));
    }
}
BENCHMARK(BM_CacheRefreshAfterTemperature);

}  // namespace
BENCHMARK_MAIN();
