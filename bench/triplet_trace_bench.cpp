// The tracer on the Cooke triplet of examples/cooke_triplet.lua (built by that
// script in the program's own Lua state), one worker throughout, with the
// fused step between plain surfaces (fused 1) and with the general path
// (fused 0) in the same run:
//   Tracer           batches of 1e4 and 1e6 rays of a beam parallel to the
//                    axis over the entrance pupil (radius 4.9), started on the
//                    first face, the three wavelengths in turn: interactions
//                    (segments) per second;
//   HonestReference  the same rays through bench/plain_reference.hpp, the
//                    yardstick (the tracer's whole work at a plain surface,
//                    the same path record);
//   SphereSnell      the same rays, intersection and Snell alone, no record;
//   Cost             get_cost at grids 6 and 12 (default cost parameters);
//   SetThenUpdate    one `set` of CUY of S 3, which runs the reference-ray
//                    update;
//   SetThenCost      the optimiser's step: that `set`, then get_cost at grid 6;
//   TracerOnce       one trace per run of 1000 or 2000 rays, for instruction
//                    counts under callgrind (their difference per interaction).
// The analyses' own tracers follow k_Tracer::fused_by_default, which the
// fused 0 runs turn off. The batch path stays off throughout
// (batch_trace_bench.cpp measures it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "analysis/cost_function.hpp"
#include "bench/plain_reference.hpp"
#include "bench/triplet_beam.hpp"
#include "core/worker_threads.hpp"
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {


void triplet() {
    build_triplet();
    set_worker_threads(1);
}

// The tracer's defaults for the run (the fused step as asked, the batch path
// off), put back at its end.
class Fused_Default {
public:
    explicit Fused_Default(bool fused) : saved_batch(k_Tracer::batch_by_default) {
        k_Tracer::fused_by_default = fused;
        k_Tracer::batch_by_default = false;
    }
    ~Fused_Default() {
        k_Tracer::fused_by_default = true;
        k_Tracer::batch_by_default = saved_batch;
    }
    Fused_Default(const Fused_Default&) = delete;
    Fused_Default& operator=(const Fused_Default&) = delete;

private:
    bool saved_batch;
};

using Beam = Triplet_Beam;

void BM_Tracer(benchmark::State& state) {
    triplet();
    Beam beam(static_cast<std::uint64_t>(state.range(0)));
    k_Tracer tracer;
    tracer.fused = state.range(1) != 0;
    tracer.batch = false;
    time_traces(state, tracer, beam);
}
BENCHMARK(BM_Tracer)
    ->ArgsProduct({{10000, 1000000}, {1, 0}})
    ->ArgNames({"rays", "fused"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_HonestReference(benchmark::State& state) {
    triplet();
    Beam beam(static_cast<std::uint64_t>(state.range(0)));
    run_reference(state, placed_lens(beam, state), beam.pointers);
}
BENCHMARK(BM_HonestReference)->Arg(10000)->Arg(1000000)->ArgName("rays")->Unit(benchmark::kMicrosecond);

void BM_SphereSnell(benchmark::State& state) {
    triplet();
    Beam beam(static_cast<std::uint64_t>(state.range(0)));
    const std::vector<k_Reference_Surface> lens = placed_lens(beam, state);
    std::uint64_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const k_Ray* r : beam.pointers) {
            Eigen::Vector3d p = r->first.pos, d = r->first.dir;
            const std::uint64_t w = r->start.wl;
            for (std::size_t i = 0; i + 1 < lens.size(); ++i) {
                const k_Reference_Surface& A = lens[i];
                const k_Reference_Surface& B = lens[i + 1];
                const Eigen::Vector3d N = reference_normal(A, p - A.position);
                const double eta = A.n1[w] / A.n2[w];
                const double c = -d.dot(N);
                d = eta * d + (eta * c - std::sqrt(1.0 - eta * eta * (1.0 - c * c))) * N;
                const Eigen::Vector3d o = p - B.position - Eigen::Vector3d(0, 0, B.R);
                double t;
                if (B.plane) {
                    t = -(p - B.position).z() / d.z();
                } else {
                    const double b = d.dot(o), q = o.squaredNorm() - B.R * B.R;
                    t = B.R > 0 ? -b - std::sqrt(b * b - q) : -b + std::sqrt(b * b - q);
                }
                p += t * d;
                ++count;
            }
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_SphereSnell)->Arg(10000)->Arg(1000000)->ArgName("rays")->Unit(benchmark::kMicrosecond);

void BM_Cost(benchmark::State& state) {
    triplet();
    const Fused_Default fused(state.range(1) != 0);
    Cost_Functions::CostIntrf& cost = cost_at(static_cast<std::uint64_t>(state.range(0)));
    double value = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(value = cost.get_cost());
    if (!(value > 0.0)) state.SkipWithError("no cost");
}
BENCHMARK(BM_Cost)
    ->ArgsProduct({{6, 12}, {1, 0}})
    ->ArgNames({"grid", "fused"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SetThenUpdate(benchmark::State& state) {
    triplet();
    const Fused_Default fused(state.range(0) != 0);
    Curvature_Step step;
    for (auto _ : state) {
        step.next();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetThenUpdate)->Arg(1)->Arg(0)->ArgName("fused")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetThenCost(benchmark::State& state) {
    triplet();
    const Fused_Default fused(state.range(0) != 0);
    time_design_steps(state);
}
BENCHMARK(BM_SetThenCost)->Arg(1)->Arg(0)->ArgName("fused")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TracerOnce(benchmark::State& state) {
    triplet();
    Beam beam(static_cast<std::uint64_t>(state.range(0)));
    k_Tracer tracer;
    tracer.fused = state.range(1) != 0;
    tracer.batch = false;
    for (auto _ : state) tracer.trace_rays(beam.pointers, true);
}
BENCHMARK(BM_TracerOnce)
    ->ArgsProduct({{1000, 2000}, {1, 0}})
    ->ArgNames({"rays", "fused"})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
