// One ray at a sphere per iteration, in global coordinates: transmit_global (the
// ray into the surface frame, the sphere's normal, refraction through the bare
// interface's amplitudes with the field in the s-p bases, back to global), and
// intersect followed by transmit_global, beside a hand-written sphere
// intersection and vector Snell refraction in plain doubles, and beside the same
// with the Fresnel amplitudes and the field transport of the polarised ray,
// over the same rays in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include <Eigen/Core>

#include "bench/minimal_fresnel_field.hpp"
#include "surfaces/sphere.hpp"
#include "tests/unit/model_medium.hpp"

namespace {

constexpr int kRays = 1024;
constexpr double kC = 0.02, kR = 50.0, kVertex = 10.0, kN1 = 1.0, kN2 = 1.5;

struct Ray {
    Eigen::Vector3d o, d;
};

// Rays from z = 0 over a disk of radius 8, tilted by up to 0.1 rad.
const std::array<Ray, kRays>& rays() {
    static const std::array<Ray, kRays> r = [] {
        std::array<Ray, kRays> v;
        for (int i = 0; i < kRays; ++i) {
            const double f = std::sqrt((i + 0.5) / kRays), a = 2.399963 * i;
            v[i].o = Eigen::Vector3d(8 * f * std::cos(a), 8 * f * std::sin(a), 0.0);
            v[i].d = Eigen::Vector3d(0.1 * std::sin(3 * a), 0.1 * std::cos(5 * a), 1.0).normalized();
        }
        return v;
    }();
    return r;
}

// The sphere c = 0.02 with its vertex at (0, 0, 10), aperture radius 10,
// between media of index 1 and 1.5.
struct Lens {
    Lens() {
        s.set_label("S 0");
        s.set_value(k_Type_Params::CUY, 0, k_Prm_Value(kC));
        s.aut_ape.set(0, 10.0);
        s.gls1_material.set(0, Model_Medium::make("AIR-LIKE", kN1));
        s.gls2_material.set(0, Model_Medium::make("GLASS", kN2));
        s.set_position(Eigen::Vector3d(0.0, 0.0, kVertex), 0);
        for (int i = 0; i < kRays; ++i) {
            k_Param_RayTrace& r = at[i];
            r.state.medium = k_Medium_Name("AIR-LIKE");
            r.state.pos = rays()[i].o;
            r.state.dir = rays()[i].d;
            start[i] = r;
            Eigen::Vector3d P;
            if (s.intersect(r, P) != k_Type_RayStatus::success) throw std::runtime_error("ray misses the lens");
            r.state.pos = P;
        }
    }
    k_Sphere s;
    std::array<k_Param_RayTrace, kRays> start;
    std::array<k_Param_RayTrace, kRays> at;
};

Lens& lens() {
    static Lens l;
    return l;
}

void BM_TransmitGlobal(benchmark::State& state) {
    Lens& l = lens();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(l.s.transmit_global(l.at[i]));
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransmitGlobal);

void BM_IntersectThenTransmitGlobal(benchmark::State& state) {
    Lens& l = lens();
    int i = 0;
    for (auto _ : state) {
        k_Param_RayTrace r = l.start[i];
        Eigen::Vector3d P;
        l.s.intersect(r, P);
        r.state.pos = P;
        benchmark::DoNotOptimize(l.s.transmit_global(r));
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntersectThenTransmitGlobal);

// Reference: the near root of |o + t d - C|^2 = R^2, the outward normal
// (P - C) / R (which faces the ray), c = -d.N, t = eta d + (eta c - sqrt(k)) N.
void BM_MinimalSphereSnell(benchmark::State& state) {
    const auto& r = rays();
    const double cz = kVertex + kR, eta = kN1 / kN2;
    int i = 0;
    for (auto _ : state) {
        const double ox = r[i].o.x(), oy = r[i].o.y(), oz = r[i].o.z() - cz;
        const double dx = r[i].d.x(), dy = r[i].d.y(), dz = r[i].d.z();
        i = (i + 1) % kRays;
        const double b = dx * ox + dy * oy + dz * oz;
        const double q = ox * ox + oy * oy + oz * oz - kR * kR;
        const double t = -b - std::sqrt(b * b - q);
        const double px = ox + t * dx, py = oy + t * dy, pz = oz + t * dz;
        const double nx = px / kR, ny = py / kR, nz = pz / kR;
        const double c = -(dx * nx + dy * ny + dz * nz);
        const double k = 1.0 - eta * eta * (1.0 - c * c);
        const double m = eta * c - std::sqrt(k);
        double out[6] = {px, py, pz + cz, eta * dx + m * nx, eta * dy + m * ny, eta * dz + m * nz};
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MinimalSphereSnell);

// Reference with the physics of transmit_global: the same intersection and
// Snell refraction, then the Fresnel amplitudes t_s, t_p of the bare interface
// and the complex field carried from the incoming s-p basis into the outgoing
// one, with n cos of the refracted ray; plain doubles and std::complex.
void BM_MinimalSphereFresnelField(benchmark::State& state) {
    const auto& r = rays();
    const double cz = kVertex + kR;
    const std::complex<double> E[3] = {{1.0, 0.0}, {0.0, 0.5}, {0.0, 0.0}};
    k_Minimal_Refraction out;
    int i = 0;
    for (auto _ : state) {
        const double ox = r[i].o.x(), oy = r[i].o.y(), oz = r[i].o.z() - cz;
        const double d[3] = {r[i].d.x(), r[i].d.y(), r[i].d.z()};
        i = (i + 1) % kRays;
        const double b = d[0] * ox + d[1] * oy + d[2] * oz;
        const double q = ox * ox + oy * oy + oz * oz - kR * kR;
        const double t = -b - std::sqrt(b * b - q);
        const double P[3] = {ox + t * d[0], oy + t * d[1], oz + t * d[2] + cz};
        const double N[3] = {P[0] / kR, P[1] / kR, (P[2] - cz) / kR};
        minimal_fresnel_field(d, N, kN1, kN2, E, out);
        benchmark::DoNotOptimize(P);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MinimalSphereFresnelField);

}  // namespace

BENCHMARK_MAIN();
