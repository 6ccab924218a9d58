#pragma once
// The Cooke triplet of examples/cooke_triplet.lua, built once by that script in
// the program's own Lua state, and the beam the tracer benchmarks send through
// it: n rays parallel to the axis over the entrance pupil (radius 4.9), started
// on the first face, the three wavelengths in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "analysis/cost_function.hpp"
#include "bench/plain_reference.hpp"
#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "tests/unit/prompt_session.hpp"

inline void build_triplet() {
    static const bool built = [] {
        const Prompt_Result r = prompt_session().run("runfile('cooke_triplet')");
        if (!r.error.empty()) throw std::runtime_error(r.error);
        return true;
    }();
    (void)built;
}

// The triplet built, and the worker count of argument 0 for the run, put
// back at its end.
class Triplet_Workers {
public:
    explicit Triplet_Workers(benchmark::State& state) : saved(get_worker_threads()) {
        build_triplet();
        set_worker_threads(static_cast<std::uint64_t>(state.range(0)));
    }
    ~Triplet_Workers() { set_worker_threads(saved); }
    Triplet_Workers(const Triplet_Workers&) = delete;
    Triplet_Workers& operator=(const Triplet_Workers&) = delete;

private:
    std::uint64_t saved;
};

// The start records of the cost's last grids traced into rows at the last
// surface, as the cost's batch traces them, per iteration: in one call on the
// calling thread, or in blocks on every worker. An error for the run when the
// rows are not the cost's own.
inline void time_cost_grid_trace(benchmark::State& state, bool blocks) {
    const Cost_Functions::Cost_Grid& grid = Cost_Functions::cost_intrf().last_grid();
    const std::uint64_t n = grid.starts.size();
    std::vector<double> rows(4 * n);
    std::vector<k_Ray_Outcome> outcomes(n);
    const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
    k_Tracer tracer;
    tracer.prepare(true, std::vector<bool>(1, true));
    const auto trace = [&](std::uint64_t begin, std::uint64_t end) {
        tracer.trace_rows(grid.starts.data() + begin, end - begin, image, true, k_Row_Power::arriving,
                          rows.data() + 4 * begin, outcomes.data() + begin);
    };
    for (auto _ : state) {
        if (blocks)
            Task_Helpers::run_in_blocks(n, 256, trace);
        else
            trace(0, n);
        benchmark::ClobberMemory();
    }
    if (rows != grid.rows) state.SkipWithError("the rows are not the cost's");
    state.counters["rays"] = static_cast<double>(n);
}

// The cost with the default parameters at a grid size.
inline Cost_Functions::CostIntrf& cost_at(std::uint64_t grid) {
    Cost_Functions::CostIntrf& cost = Cost_Functions::cost_intrf();
    Cost_Functions::Params_CostIntrf p;
    p.grid = grid;
    cost.set_params(p);
    return cost;
}

// CUY of S 3 (list position 2) between its value and 1.001 times it.
class Curvature_Step {
public:
    Curvature_Step() : c0(g_seq_surf_list.get_surface(2)->curvature(0)) {}
    ~Curvature_Step() { g_seq_surf_list.set_value(2, k_Type_Params::CUY, 0, k_Prm_Value(c0)); }
    Curvature_Step(const Curvature_Step&) = delete;
    Curvature_Step& operator=(const Curvature_Step&) = delete;
    void next() {
        odd = !odd;
        g_seq_surf_list.set_value(2, k_Type_Params::CUY, 0, k_Prm_Value(odd ? 1.001 * c0 : c0));
    }

private:
    double c0;
    bool odd = false;
};

// The optimiser's design step per iteration: the curvature step, then the
// cost at grid 6.
inline void time_design_steps(benchmark::State& state) {
    Cost_Functions::CostIntrf& cost = cost_at(6);
    Curvature_Step step;
    double value = 0.0;
    for (auto _ : state) {
        step.next();
        benchmark::DoNotOptimize(value = cost.get_cost());
    }
    if (!(value > 0.0)) state.SkipWithError("no cost");
}

struct Triplet_Beam {
    explicit Triplet_Beam(std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double f = 4.9 * std::sqrt((i + 0.5) / n), a = 2.399963 * i;
            k_Param_RayTrace s;
            s.wl = i % 3;
            s.state.sur = {0, 1};
            s.state.pos = Eigen::Vector3d(f * std::cos(a), f * std::sin(a), -5.0);
            s.state.dir = Eigen::Vector3d::UnitZ();
            rays.push_back(std::make_unique<k_Ray>(s));
            pointers.push_back(rays.back().get());
        }
    }
    std::vector<std::unique_ptr<k_Ray>> rays;
    std::vector<k_Ray*> pointers;
};

// The segments of the beam's paths; an error for the run when a ray failed.
inline std::uint64_t interactions(const Triplet_Beam& b, benchmark::State& state) {
    std::uint64_t n = 0;
    for (const k_Ray* r : b.pointers) {
        n += r->segments.size();
        if (r->status != k_Type_RayStatus::success) state.SkipWithError("a ray failed");
    }
    return n;
}

// The beam's rays keep every segment (whole) or only the one that ends on the
// last surface, as a spot or the cost asks of its rays.
inline void keep_path(Triplet_Beam& b, bool whole) {
    const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
    for (k_Ray* r : b.pointers) {
        if (whole)
            r->keep_all();
        else
            r->keep_only(image);
    }
}

// The beam traced with whole paths: the interactions of its rays.
inline std::uint64_t whole_path_interactions(k_Tracer& tracer, Triplet_Beam& beam, benchmark::State& state) {
    keep_path(beam, true);
    tracer.trace_rays(beam.pointers, true);
    return interactions(beam, state);
}

// The lens and the placed rays of a beam, as the references take them.
inline std::vector<k_Reference_Surface> placed_lens(Triplet_Beam& beam, benchmark::State& state) {
    k_Tracer tracer;
    tracer.trace_rays(beam.pointers, true);
    std::vector<k_Reference_Surface> lens = reference_lens(tracer.plain_path(), 0);
    // From the first face on: the object at infinity is not part of the path.
    if (lens.size() < 2) state.SkipWithError("a surface is not plain");
    else lens.erase(lens.begin());
    return lens;
}

// The beam traced once whole (so that every ray holds its segment storage, and
// to count the interactions), then traced again per iteration, each ray
// restarted in the job that traces it (as a ray list retraces), its paths
// whole or their last segments: interactions per second.
inline void time_traces(benchmark::State& state, k_Tracer& tracer, Triplet_Beam& beam, bool whole = true) {
    const std::uint64_t count = whole_path_interactions(tracer, beam, state);
    keep_path(beam, whole);
    const std::vector<bool> zooms(1, true);
    for (auto _ : state) {
        tracer.trace_rays(beam.pointers, true, zooms, true);
        benchmark::ClobberMemory();
    }
    for (const k_Ray* r : beam.pointers)
        if (r->status != k_Type_RayStatus::success) state.SkipWithError("a ray failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
