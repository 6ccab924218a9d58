// One ray per iteration at the shapes without a closed-form intersection and at
// the ideal surface, beside references in the same run:
//   - intersect_shape of a Qcon asphere and of a toric (Newton iteration from the
//     point nearest the vertex), against the sphere's closed-form intersection
//     and the conic's over the same rays;
//   - the ideal surface's transmit (two reference spheres, the path completed
//     through them), against the sphere's transmit (normal and refraction
//     through the bare interface's amplitudes) and against the construction
//     with a probe sphere built, labelled and set per ray (the two reference
//     points alone, each way).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <Eigen/Core>

#include "core/denizen_escort.hpp"
#include "surfaces/ideal.hpp"
#include "surfaces/toric.hpp"
#include "tests/unit/model_medium.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;

constexpr int kRays = 1024;

// Rays from z = -5 over a disk of radius 8, tilted by up to 0.1 rad, in the
// surface frame.
const std::array<k_Param_RayTrace, kRays>& rays() {
    static const std::array<k_Param_RayTrace, kRays> r = [] {
        std::array<k_Param_RayTrace, kRays> v;
        for (int i = 0; i < kRays; ++i) {
            const double f = std::sqrt((i + 0.5) / kRays), a = 2.399963 * i;
            v[i].state.pos = Eigen::Vector3d(8 * f * std::cos(a), 8 * f * std::sin(a), -5.0);
            v[i].state.dir = Eigen::Vector3d(0.1 * std::sin(3 * a), 0.1 * std::cos(5 * a), 1.0).normalized();
            v[i].state.medium = k_Medium_Name("M1");
        }
        return v;
    }();
    return r;
}

void set(k_Surface& s, P code, double v) { s.set_value(code, 0, k_Prm_Value(v)); }

// Each surface its own item ID: the reaction registry knows parameters by it.
// One counter for every shape (a static inside the template would count per type).
int next_position = 0;

template <class Shape>
Shape& labelled(Shape& s) {
    s.set_label("S " + std::to_string(next_position++));
    s.aut_ape.set(0, 10.0);
    s.gls1_material.set(0, Model_Medium::make("M1", 1.0));
    s.gls2_material.set(0, Model_Medium::make("M2", 1.5));
    return s;
}

struct Shapes {
    Shapes() {
        set(labelled(sphere), P::CUY, 0.02);
        set(labelled(conic), P::CUY, 0.02);
        set(conic, P::CONY, -0.8);
        for (k_Qcon* q : {static_cast<k_Qcon*>(&qcon), static_cast<k_Qcon*>(&toric)}) {
            set(labelled(*q), P::CUY, 0.02);
            set(*q, P::CONY, -0.8);
            set(*q, P::NRAD, 10.0);
            const double ep[] = {0.01, -0.02, 0.005, 0.001};
            for (int m = 0; m < 4; ++m) set(*q, param_offset(P::EP0, m), ep[m]);
        }
        set(toric, P::CUX, 0.03);
        labelled(ideal);
        set(ideal, P::EFL, 40.0);
        set(ideal, P::MAG, -0.5);
        // Every ray must meet every shape, and pass the ideal surface.
        for (const k_Param_RayTrace& r : rays()) {
            Eigen::Vector3d p;
            for (const k_Sphere* s : {static_cast<const k_Sphere*>(&sphere), static_cast<const k_Sphere*>(&conic),
                                      static_cast<const k_Sphere*>(&qcon), static_cast<const k_Sphere*>(&toric)})
                if (s->intersect_shape(r, p) != S::success) throw std::runtime_error("a ray misses a shape");
        }
        for (int i = 0; i < kRays; ++i) {
            k_Param_RayTrace r = rays()[i];
            r.state.pos = r.state.pos - (r.state.pos.z() / r.state.dir.z()) * r.state.dir;
            at_plane[i] = r;
            if (ideal.transmit(r).status != S::success) throw std::runtime_error("a ray fails the ideal surface");
            Eigen::Vector3d p;
            sphere.intersect_shape(rays()[i], p);
            at_sphere[i] = rays()[i];
            at_sphere[i].state.pos = p;
        }
    }
    k_Sphere sphere;
    k_Conic conic;
    k_Qcon qcon;
    k_Toric toric;
    k_Ideal ideal;
    std::array<k_Param_RayTrace, kRays> at_plane;
    std::array<k_Param_RayTrace, kRays> at_sphere;
};

// Made once on the heap, as a list holds its surfaces, and never destroyed:
// the surfaces outlive every benchmark and the registries they are entered in.
// Not a static Shapes: g++ 12.2 at -O2/-O3 specialises labelled() for the
// constant address of a member of a static object whose first member (the
// sphere) is a base of the member's type, finds no target for the virtual
// set_label and turns the call into __builtin_unreachable (the conic's and the
// ideal surface's); execution then runs into unrelated code.
Shapes& shapes() {
    static Shapes* s = new Shapes;
    return *s;
}

template <class Shape>
void intersect(benchmark::State& state, const Shape& s) {
    int i = 0;
    Eigen::Vector3d p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.intersect_shape(rays()[i], p));
        benchmark::DoNotOptimize(p);
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SphereIntersect(benchmark::State& state) { intersect(state, shapes().sphere); }
void BM_ConicIntersect(benchmark::State& state) { intersect(state, shapes().conic); }
void BM_QconIntersect(benchmark::State& state) { intersect(state, shapes().qcon); }
void BM_ToricIntersect(benchmark::State& state) { intersect(state, shapes().toric); }
BENCHMARK(BM_SphereIntersect);
BENCHMARK(BM_ConicIntersect);
BENCHMARK(BM_QconIntersect);
BENCHMARK(BM_ToricIntersect);

void BM_SphereTransmit(benchmark::State& state) {
    Shapes& s = shapes();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.sphere.transmit(s.at_sphere[i]));
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereTransmit);

void BM_IdealTransmit(benchmark::State& state) {
    Shapes& s = shapes();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.ideal.transmit(s.at_plane[i]));
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdealTransmit);

// The two reference points as transmit finds them: in the spheres' own frames,
// nothing built.
void BM_IdealReferencePoints(benchmark::State& state) {
    Shapes& s = shapes();
    int i = 0;
    for (auto _ : state) {
        const k_Param_RayTrace& in = s.at_plane[i];
        k_Param_RayTrace out = in;
        const auto [a, b] = s.ideal.reduced_conjugates(out);
        const k_Ideal_Reference G = s.ideal.reference_geometry(in, a, b);
        Eigen::Vector3d P1, P2;
        k_Ideal::reference_point(G.curvature1, rotation_onto_z(G.axis1), in, P1);
        k_Param_RayTrace r = in;
        r.state.pos = P1;
        r.state.dir = Eigen::Vector3d::UnitZ();
        k_Ideal::reference_point(G.curvature2, rotation_onto_z(G.axis2), r, P2);
        benchmark::DoNotOptimize(P2);
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdealReferencePoints);

// The two reference points as the construction finds them: a sphere made,
// labelled, given its curvature and frame, and intersected, per ray.
void BM_IdealProbeSpheres(benchmark::State& state) {
    Shapes& s = shapes();
    const k_DenizenEscort id(s.ideal.get_label());
    int i = 0;
    for (auto _ : state) {
        const k_Param_RayTrace& in = s.at_plane[i];
        k_Param_RayTrace out = in;
        const auto [a, b] = s.ideal.reduced_conjugates(out);
        const k_Ideal_Reference G = s.ideal.reference_geometry(in, a, b);
        auto probe = std::make_shared<k_Sphere>();
        probe->set_label(id.get_item_id() + " " + std::to_string(id.get_position() + 101));
        probe->set_value(P::CUY, 0, k_Prm_Value(G.curvature1));
        probe->set_frame(Eigen::Vector3d::Zero(), rotation_onto_z(G.axis1), 0);
        Eigen::Vector3d P1, P2;
        probe->intersect(in, P1);
        k_Param_RayTrace r = in;
        r.state.pos = P1;
        r.state.dir = Eigen::Vector3d::UnitZ();
        probe->set_value(P::CUY, 0, k_Prm_Value(G.curvature2));
        probe->set_frame(Eigen::Vector3d::Zero(), rotation_onto_z(G.axis2), 0);
        probe->intersect(r, P2);
        benchmark::DoNotOptimize(P2);
        i = (i + 1) % kRays;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdealProbeSpheres);

}  // namespace

BENCHMARK_MAIN();
