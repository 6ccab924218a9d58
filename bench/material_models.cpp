// Cost of one index evaluation of the material models, against the bare Sellmeier
// formula as reference (the same arithmetic with no range checks, no environment).
#include <benchmark/benchmark.h>

#include <cmath>
#include <valarray>

#include "materials/absorption.hpp"
#include "materials/dispersion.hpp"

namespace {

// Times single evaluate calls on two dispersion models and an absorber, beside the Sellmeier sum
// written out by hand. The bare formula reads entries 0 to 2 as numerators and 3 to 5 as the terms
// subtracted from the squared wavelength, while the Sellmeier model receives the whole array.
const std::valarray<double> kGlass = {1.03961212, 0.231792344, 1.01046945,
                                      0.00600069867, 0.0200179144, 103.560653, 0.3, 2.5};

void BM_BareSellmeier(benchmark::State& st) {
    double wl = 0.5875618;
    for (auto _ : st) {
        // Makes the compiler treat wl as unknown on each pass; otherwise the formula could be
        // folded to its constant, about 1.5168 here.
        benchmark::DoNotOptimize(wl);
        const double s = wl * wl;
        double n = std::sqrt(1 + kGlass[0] * s / (s - kGlass[3]) + kGlass[1] * s / (s - kGlass[4]) +
                             kGlass[2] * s / (s - kGlass[5]));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareSellmeier);

void BM_SellmeierWithSchott(benchmark::State& st) {
    const k_Sellmeier_Dispersion d(kGlass);
    for (auto _ : st) {
        // Built anew on each pass because evaluate leaves its result in q.n; the construction is
        // therefore timed too.
        k_IndexQuery q{0, 0, 0.5875618, 25, 1, 50};
        benchmark::DoNotOptimize(d.evaluate(q));
        benchmark::DoNotOptimize(q.n);
    }
}
BENCHMARK(BM_SellmeierWithSchott);

void BM_GasAir(benchmark::State& st) {
    const k_Gas_Dispersion d{k_Params_Gas{}};
    for (auto _ : st) {
        k_IndexQuery q{0, 0, 0.5875618, 25, 1, 50};
        benchmark::DoNotOptimize(d.evaluate(q));
        benchmark::DoNotOptimize(q.n);
    }
}
BENCHMARK(BM_GasAir);

void BM_InterpolatingAbsorber100Rows(benchmark::State& st) {
    // The valarray constructor takes the value before the count, so t is 100 entries of 0.99. The
    // wavelengths ascend from 0.3 to 2.28, which keeps the queried 1.9 inside the table.
    std::valarray<double> w(100), t(0.99, 100);
    for (int i = 0; i < 100; ++i) w[i] = 0.3 + 0.02 * i;
    const k_Ord_lerp_Absorber a(w, t, 10.0);
    k_IndexQuery q{1.5, 0, 1.9, 20, 1, 0};
    for (auto _ : st) {
        benchmark::DoNotOptimize(q.wl);
        benchmark::DoNotOptimize(a.evaluate(q));
    }
}
BENCHMARK(BM_InterpolatingAbsorber100Rows);

}  // namespace
BENCHMARK_MAIN();
