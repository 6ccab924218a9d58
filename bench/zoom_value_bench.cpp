// Reading a parameter at a zoom position sits on the tracer's hot path: it must
// cost what an indexed load from a plain vector costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"

namespace {

constexpr int k_params = 64;

void BM_PlainVectorLoad(benchmark::State& state) {
    std::vector<std::vector<double>> values(k_params, std::vector<double>(5, 1.25));
    std::uint64_t pos = 0;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& v : values) sum += v[pos];
        pos = (pos + 1) % 5;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainVectorLoad);

void BM_ZoomValueAt(benchmark::State& state) {
    sys_set_zooms(4);
    std::vector<k_Zoom_P<double>> params;
    for (int i = 0; i < k_params; ++i) {
        params.emplace_back(1.25);
        params.back().zoom();
    }
    std::uint64_t pos = 0;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : params) sum += p.value_at(pos);
        pos = (pos + 1) % 5;
        benchmark::DoNotOptimize(sum);
    }
    params.clear();
    sys_dezoom_to(0);
}
BENCHMARK(BM_ZoomValueAt);

}  // namespace

BENCHMARK_MAIN();
