// Ray-surface interactions per second through a lens of ten spherical surfaces
// (five elements of index 1.5 in air, object 100 before, image plane 20
// behind) built in the system's sequential list: batches of 144, 1e4 and 1e6
// rays from the axial object point over the first element, through
// k_Tracer::trace_rays at one worker and at every worker, with the fused step
// between plain surfaces and with the general path (fused 0), the batch path
// off. An interaction is a ray reaching a surface (one segment of its path).
//
// References over the same lens and rays in the same run, one thread:
//   SurfaceStepsOnly      the surfaces' calls of each interaction alone;
//   MinimalSphereSnell    sphere intersection and vector Snell refraction in
//                         plain doubles;
//   HonestReference       the yardstick (bench/plain_reference.hpp): all the
//                         tracer's work at a plain surface, the same path
//                         record written into the same rays.
// TracerOnce traces a batch once per run, for instruction counts under
// callgrind (two batch sizes, their difference per interaction).
//
// The 1e6 batch holds about 4 GB of paths. Every batch is traced once before
// the timed traces (which reset and trace it again), so its segment storage
// is in place, as for any batch traced more than once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "bench/plain_reference.hpp"
#include "core/worker_threads.hpp"
#include "bench/model_glass.hpp"
#include "core/zoom_state.hpp"
#include "materials/glasses_in_use.hpp"
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace {

using P = k_Type_Params;
constexpr int kElements = 5;
constexpr double kC1 = 0.02, kC2 = -0.01, kGlassThi = 4.0, kAirThi = 2.0, kObject = 100.0, kImage = 20.0;

// The start directions: an even spread over a disk of slope 0.04 (radius 4 at
// the first vertex).
Eigen::Vector3d start_dir(std::uint64_t i, std::uint64_t n) {
    const double f = std::sqrt((i + 0.5) / n), a = 2.399963 * i;
    return Eigen::Vector3d(0.04 * f * std::cos(a), 0.04 * f * std::sin(a), 1.0).normalized();
}

// The lens in the sequential list, with a model glass of index 1.5 and every
// aperture open (radius 50).
double build_lens() {
    add_model_glass("N150", 1.5);
    k_Seq_Surf_List& L = g_seq_surf_list;
    if (g_num_zooms != 0) sys_dezoom_to(0);
    L.reset();
    while (L.size() < 2 * kElements + 2) L.ins_denizen(L.size() - 1, std::make_shared<k_Sphere>());
    L.set_value(0, P::THI, 0, k_Prm_Value(kObject));
    for (int e = 0; e < kElements; ++e) {
        const std::uint64_t a = 1 + 2 * e, b = a + 1;
        L.set_value(a, P::CUY, 0, k_Prm_Value(kC1));
        L.set_value(a, P::THI, 0, k_Prm_Value(kGlassThi));
        L.set_value(a, P::GLS2, 0, k_Prm_Value(std::string("N150")));
        L.set_value(b, P::CUY, 0, k_Prm_Value(kC2));
        L.set_value(b, P::THI, 0, k_Prm_Value(e + 1 == kElements ? kImage : kAirThi));
    }
    for (std::uint64_t i = 0; i < L.size(); ++i) L.set_auto_aperture(i, 50.0);
    return L.get_surface(1)->get_medium_index(false, 0, 0).real() /
           L.get_surface(0)->get_medium_index(false, 0, 0).real();
}

struct Batch {
    explicit Batch(std::uint64_t n) {
        rays.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            k_Param_RayTrace s;
            s.state.dir = start_dir(i, n);
            rays.push_back(std::make_unique<k_Ray>(s));
            pointers.push_back(rays.back().get());
        }
    }
    std::vector<std::unique_ptr<k_Ray>> rays;
    std::vector<k_Ray*> pointers;
};

void BM_Tracer(benchmark::State& state) {
    build_lens();
    const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
    const std::uint64_t workers = state.range(1) == 0 ? hardware_concurrency() : 1;
    const std::uint64_t saved = get_worker_threads();
    set_worker_threads(workers);
    Batch batch(n);
    k_Tracer tracer;
    tracer.fused = state.range(2) != 0;
    tracer.batch = false;
    std::uint64_t interactions = 0;
    // One trace first, so that every ray holds its segment storage: the timed
    // traces measure tracing, not the first touch of the batch's memory (the
    // kernel clearing 4 GB of pages for the 1e6 batch).
    tracer.trace_rays(batch.pointers, true);
    for (auto _ : state) {
        for (k_Ray* r : batch.pointers) r->reset();
        tracer.trace_rays(batch.pointers, true);
        benchmark::ClobberMemory();
    }
    for (const k_Ray* r : batch.pointers) {
        interactions += r->segments.size();
        if (r->status != k_Type_RayStatus::success) state.SkipWithError("a ray failed");
    }
    set_worker_threads(saved);
    state.counters["workers"] = static_cast<double>(workers);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * interactions));
}
BENCHMARK(BM_Tracer)
    ->ArgsProduct({{144, 10000, 1000000}, {1, 0}, {1, 0}})
    ->ArgNames({"rays", "one_worker", "fused"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The surface work alone, over the same lens and rays: per interaction the
// calls the tracer makes (transmit_global at a surface, intersect and
// end_grin_path at the next), with no path recorded and no stepping logic.
// The tracer's time over this one is what it adds around the surfaces.
void BM_SurfaceStepsOnly(benchmark::State& state) {
    build_lens();
    const k_Seq_Surf_List& L = g_seq_surf_list;
    std::vector<const k_Sphere*> lens;
    for (std::uint64_t i = 0; i < L.size(); ++i) lens.push_back(L.get_surface(i));
    const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
    std::vector<Eigen::Vector3d> dirs;
    for (std::uint64_t i = 0; i < n; ++i) dirs.push_back(start_dir(i, n));
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < n; ++i) {
            k_Param_RayTrace W;
            W.state.dir = dirs[i];
            Eigen::Vector3d point;
            lens[0]->intersect_local(W, point);
            lens[0]->end_grin_path(W, point);
            for (std::size_t k = 0; k + 1 < lens.size(); ++k) {
                W = lens[k]->transmit_global(W);
                lens[k + 1]->intersect(W, point);
                lens[k + 1]->end_grin_path(W, point);
            }
            if (W.status != k_Type_RayStatus::success) state.SkipWithError("a ray failed");
            benchmark::DoNotOptimize(W);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n * (lens.size() - 1)));
}
BENCHMARK(BM_SurfaceStepsOnly)->Arg(144)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The lens as the references see it: per surface, the vertex z, the radius
// (0 for a plane) and the index ratio n1 / n2.
struct Minimal_Surface {
    double z, R, n1, n2;
};
std::vector<Minimal_Surface> minimal_lens(double n) {
    std::vector<Minimal_Surface> s;
    double z = 0.0;
    for (int e = 0; e < kElements; ++e) {
        s.push_back({z, 1.0 / kC1, 1.0, n});
        z += kGlassThi;
        s.push_back({z, 1.0 / kC2, n, 1.0});
        z += e + 1 == kElements ? kImage : kAirThi;
    }
    s.push_back({z, 0.0, 1.0, 1.0});  // the image plane
    return s;
}

template <class Refract>
void minimal_trace(benchmark::State& state, Refract refract) {
    const double n = build_lens();
    const std::vector<Minimal_Surface> lens = minimal_lens(n);
    const std::uint64_t rays = static_cast<std::uint64_t>(state.range(0));
    std::vector<Eigen::Vector3d> dirs;
    for (std::uint64_t i = 0; i < rays; ++i) dirs.push_back(start_dir(i, rays));
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < rays; ++i) {
            double p[3] = {0.0, 0.0, -kObject}, d[3] = {dirs[i].x(), dirs[i].y(), dirs[i].z()};
            std::complex<double> E[3] = {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
            for (const Minimal_Surface& s : lens) {
                if (s.R == 0.0) {
                    const double t = (s.z - p[2]) / d[2];
                    p[0] += t * d[0], p[1] += t * d[1], p[2] = s.z;
                    continue;
                }
                const double cz = s.z + s.R;
                const double ox = p[0], oy = p[1], oz = p[2] - cz;
                const double b = d[0] * ox + d[1] * oy + d[2] * oz;
                const double q = ox * ox + oy * oy + oz * oz - s.R * s.R;
                const double root = std::sqrt(b * b - q);
                const double t = s.R > 0 ? -b - root : -b + root;
                p[0] = ox + t * d[0], p[1] = oy + t * d[1], p[2] = oz + t * d[2] + cz;
                // The unit normal facing the ray.
                double N[3] = {p[0] / s.R, p[1] / s.R, (p[2] - cz) / s.R};
                if (s.R < 0) N[0] = -N[0], N[1] = -N[1], N[2] = -N[2];
                refract(d, N, s.n1, s.n2, E);
            }
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(E);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rays * lens.size()));
}

void BM_MinimalSphereSnell(benchmark::State& state) {
    minimal_trace(state, [](double d[3], const double N[3], double n1, double n2, std::complex<double>*) {
        const double eta = n1 / n2;
        const double c = -(d[0] * N[0] + d[1] * N[1] + d[2] * N[2]);
        const double m = eta * c - std::sqrt(1.0 - eta * eta * (1.0 - c * c));
        for (int k = 0; k < 3; ++k) d[k] = eta * d[k] + m * N[k];
    });
}
BENCHMARK(BM_MinimalSphereSnell)->Arg(144)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_HonestReference(benchmark::State& state) {
    build_lens();
    const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
    Batch batch(n);
    k_Tracer tracer;
    tracer.trace_rays(batch.pointers, true);  // the rays placed, their storage in place
    run_reference(state, reference_lens(tracer.plain_path(), 0), batch.pointers);
}
BENCHMARK(BM_HonestReference)->Arg(144)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_TracerOnce(benchmark::State& state) {
    build_lens();
    set_worker_threads(1);
    Batch batch(static_cast<std::uint64_t>(state.range(0)));
    k_Tracer tracer;
    tracer.fused = state.range(1) != 0;
    tracer.batch = false;
    for (auto _ : state) tracer.trace_rays(batch.pointers, true);
}
BENCHMARK(BM_TracerOnce)
    ->ArgsProduct({{1000, 2000}, {1, 0}})
    ->ArgNames({"rays", "fused"})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
