// Writing a trial point of 100 optimiser variables, as the optimiser does at every
// evaluation, against a bare loop storing the same values into plain zoomable
// values (the reference).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/observer.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"

namespace {

constexpr int k_count = 100;

// Members are destroyed in reverse order, so the variators, whose callbacks use the publisher
// through the captured this, go before the publisher and listener. That captured pointer also
// means a Design must stay where it was built.
struct Design {
    Design() {
        publisher.publish();
        listener.subscribe(k_Type_SystemData::SEQ_SURF_DATA);
        for (int i = 0; i < k_count; ++i) {
            params.push_back(std::make_unique<k_Variator>(1.0));
            k_Variator& v = *params.back();
            v.set_label("THI S " + std::to_string(i));
            v.register_id();
            // Each variator reports a change through the one shared publisher, so the listener's
            // count shows how many notifications a whole trial point causes.
            v.set_on_change([this](const std::string&, std::uint64_t) { publisher.notify(); });
            v.vary(0);
        }
    }
    int recomputations = 0;
    k_Observer publisher{k_Type_SystemData::SEQ_SURF_DATA};
    k_Observer listener{k_Type_SystemData::NONE, [this](k_Type_SystemData) { ++recomputations; }};
    std::vector<std::unique_ptr<k_Variator>> params;
};

void BM_SetVariableValues(benchmark::State& state) {
    Design d;
    std::vector<double> x(k_count, 0.0);
    double t = 0.0;
    for (auto _ : state) {
        // The step makes all entries differ from the previous pass: x[0] is 0.001, then 0.002,
        // while x[99] goes from 99.001 to 99.002.
        t += 1e-3;
        for (int i = 0; i < k_count; ++i) x[i] = t + i;
        set_variable_values(x);
    }
    // kAvgIterations divides the total by the iteration count: 1 means one notification per trial
    // point, 100 one per variable.
    state.counters["recomputations/call"] =
        benchmark::Counter(d.recomputations, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetVariableValues);

void BM_ReferencePlainStores(benchmark::State& state) {
    std::vector<std::unique_ptr<k_Zoom_P<double>>> values;
    for (int i = 0; i < k_count; ++i) values.push_back(std::make_unique<k_Zoom_P<double>>(1.0));
    std::vector<double> x(k_count, 0.0);
    double t = 0.0;
    for (auto _ : state) {
        t += 1e-3;
        for (int i = 0; i < k_count; ++i) x[i] = t + i;
        // Same values and heap-held layout as above, but without labels, registration or
        // callbacks.
        for (int i = 0; i < k_count; ++i) values[i]->set(0, x[i]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferencePlainStores);

}  // namespace

BENCHMARK_MAIN();
