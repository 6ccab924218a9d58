// One ray through an interface per iteration: k_SurfRay_Intrf::refract (film
// amplitudes, direction, field in the s-p bases, coating phase, medium
// bookkeeping) at a bare and at a coated air-glass interface, and one step of a
// gradient-index path, against a hand-written Snell refraction in plain doubles
// and against the same with the Fresnel amplitudes and the field transport of
// the polarised ray, over the same rays in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include <Eigen/Geometry>

#include "bench/minimal_fresnel_field.hpp"
#include "materials/film_layer.hpp"
#include "surfaces/surface_media.hpp"
#include "tests/unit/model_medium.hpp"

namespace {

constexpr int kRays = 1024;
const Eigen::Vector3d kNormal(0.0, 0.0, -1.0);

// Directions up to 60 degrees from the axis, all round it.
const std::array<Eigen::Vector3d, kRays>& directions() {
    static const std::array<Eigen::Vector3d, kRays> d = [] {
        std::array<Eigen::Vector3d, kRays> v;
        for (int i = 0; i < kRays; ++i) {
            const double t = 60.0 * i / kRays * 3.141592653589793 / 180.0, a = 2.399963 * i;
            v[i] = Eigen::Vector3d(std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t));
        }
        return v;
    }();
    return d;
}

struct Interface {
    explicit Interface(bool coated) {
        s.gls1_material.set(0, Model_Medium::make("AIR-LIKE", 1.0));
        s.gls2_material.set(0, Model_Medium::make("GLASS", 1.5));
        s.update_medium(true);
        s.update_medium(false);
        if (coated) {
            auto stack = std::make_shared<k_FilmStack>();
            stack->set_label("BENCH_AR");
            stack->ins_denizen(0, std::make_shared<k_FilmLayer>(std::make_shared<Model_Medium>("L", 1.38), 90.6));
            stack->ins_denizen(1, std::make_shared<k_FilmLayer>(std::make_shared<Model_Medium>("H", 2.1), 59.5));
            s.film.set(0, stack);
        }
        ray.state.medium = k_Medium_Name("AIR-LIKE");
    }
    k_SurfRay_Intrf s;
    k_Param_RayTrace ray;
};

void refract_rays(benchmark::State& state, bool coated) {
    Interface f(coated);
    const k_DOE_Term term{kNormal};
    const auto& dirs = directions();
    int i = 0;
    for (auto _ : state) {
        f.ray.state.dir = dirs[i];
        i = (i + 1) % kRays;
        benchmark::DoNotOptimize(f.s.refract(f.ray, term));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Refract_Bare(benchmark::State& state) { refract_rays(state, false); }
BENCHMARK(BM_Refract_Bare);

void BM_Refract_Coated(benchmark::State& state) { refract_rays(state, true); }
BENCHMARK(BM_Refract_Coated);

// Reference: vector Snell's law with the normal n facing the ray (as the
// shapes' normal does): c = -d.n, t = eta d + (eta c - sqrt(1 - eta^2 (1 - c^2))) n.
void BM_SnellReference(benchmark::State& state) {
    const auto& dirs = directions();
    const double eta = 1.0 / 1.5;
    int i = 0;
    for (auto _ : state) {
        const Eigen::Vector3d& d = dirs[i];
        i = (i + 1) % kRays;
        const double c = -d.dot(kNormal);
        const double k = 1.0 - eta * eta * (1.0 - c * c);
        Eigen::Vector3d t = eta * d + (eta * c - std::sqrt(k)) * kNormal;
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnellReference);

// Reference with the physics of a bare refract: the same Snell refraction, the
// Fresnel amplitudes t_s, t_p and the complex field carried from the incoming
// s-p basis into the outgoing one, with n cos of the refracted ray.
void BM_SnellFresnelFieldReference(benchmark::State& state) {
    const auto& dirs = directions();
    const std::complex<double> E[3] = {{1.0, 0.0}, {0.0, 0.5}, {0.0, 0.0}};
    const double N[3] = {kNormal.x(), kNormal.y(), kNormal.z()};
    k_Minimal_Refraction r;
    int i = 0;
    for (auto _ : state) {
        const double d[3] = {dirs[i].x(), dirs[i].y(), dirs[i].z()};
        i = (i + 1) % kRays;
        minimal_fresnel_field(d, N, 1.0, 1.5, E, r);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnellFresnelFieldReference);

// A gradient-index call: ten steps of a linear profile.
void BM_TraceGrin_TenSteps(benchmark::State& state) {
    k_SurfRay_Intrf s;
    s.gls2_material.set(0, Model_Medium::make_grin("G", 1.5, Eigen::Vector3d(0.0, 0.05, 0.0)));
    s.update_medium(false);
    k_Param_RayTrace ray;
    ray.state.medium = k_Medium_Name(s.medium_name(false, 0));
    const auto& dirs = directions();
    int i = 0;
    for (auto _ : state) {
        ray.state.dir = dirs[i];
        i = (i + 1) % kRays;
        benchmark::DoNotOptimize(s.trace_grin(ray));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceGrin_TenSteps);

}  // namespace

BENCHMARK_MAIN();
