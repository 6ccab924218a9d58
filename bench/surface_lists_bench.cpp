// Setting a thickness in the sequential list, end to end: the surface stores
// the value, the list places every surface again at every zoom position and one
// change notice reaches a subscriber. 100 surfaces, 25 zoom positions.
//
// Reference: the cascade's bare arithmetic in plain Eigen values (each vertex
// is the one before moved along the axis by its thickness, the rotation handed
// on), over the same 100 x 25 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <Eigen/Core>

#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace {

using P = k_Type_Params;
constexpr std::uint64_t k_surfaces = 100;
constexpr std::uint64_t k_last_zoom = 24;

// How the thicknesses of the 100 surfaces are held at the 25 zoom positions.
enum class Thicknesses {
    all_zoomed,    // every THI per zoom position; the set changes one zoom position
    first_zoomed,  // THI of the object surface per zoom position (so every frame
                   // is per zoom position), the others one value: the set changes
                   // every zoom position of every later frame
    one_value,     // every THI one value: every frame one value
};

void build_system(Thicknesses kind) {
    k_Seq_Surf_List& S = g_seq_surf_list;
    if (g_num_zooms != 0) sys_dezoom_to(0);
    S.reset();
    while (S.size() < k_surfaces) S.ins_denizen(S.size() - 1, std::make_shared<k_Sphere>());
    sys_set_zooms(k_last_zoom);
    for (std::uint64_t i = 0; i < k_surfaces; ++i) {
        const bool zoomed = kind == Thicknesses::all_zoomed || (kind == Thicknesses::first_zoomed && i == 0);
        if (zoomed) S.zoom_param(i, P::THI);
        for (std::uint64_t z = 0; z <= (zoomed ? k_last_zoom : 0); ++z)
            S.set_value(i, P::THI, z, k_Prm_Value(1.0 + 0.01 * static_cast<double>(i + z)));
    }
}

void set_thickness(benchmark::State& state, Thicknesses kind) {
    build_system(kind);
    const bool zoomed = kind != Thicknesses::one_value;
    long notices = 0;
    k_Observer listener([&notices](k_Type_SystemData) { ++notices; });
    listener.subscribe(k_Type_SystemData::SEQ_SURF_DATA);
    const std::uint64_t z = kind == Thicknesses::all_zoomed ? 12 : 0;
    double thi = 2.0;
    for (auto _ : state) {
        g_seq_surf_list.set_value(50, P::THI, z, k_Prm_Value(thi));
        thi = thi == 2.0 ? 3.0 : 2.0;
        benchmark::DoNotOptimize(g_seq_surf_list.get_surface(k_surfaces - 1)->surface_position.ref_at(z));
    }
    if (notices != static_cast<long>(state.iterations())) state.SkipWithError("one notice per set expected");
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(k_surfaces * (zoomed ? k_last_zoom + 1 : 1)),
                           benchmark::Counter::kIsIterationInvariantRate);
    listener.unsubscribe_all();
    sys_dezoom_to(0);
    g_seq_surf_list.reset();
}

void BM_SetThiEveryFrameMoves(benchmark::State& state) { set_thickness(state, Thicknesses::first_zoomed); }
BENCHMARK(BM_SetThiEveryFrameMoves);

void BM_SetThiOneZoomPosition(benchmark::State& state) { set_thickness(state, Thicknesses::all_zoomed); }
BENCHMARK(BM_SetThiOneZoomPosition);

void BM_SetThiOneValue(benchmark::State& state) { set_thickness(state, Thicknesses::one_value); }
BENCHMARK(BM_SetThiOneValue);

// The same frames computed in plain values: position and rotation per surface
// and zoom position, each from the one before.
void BM_PlainCascade(benchmark::State& state) {
    const std::size_t zooms = k_last_zoom + 1;
    std::vector<double> thi(k_surfaces * zooms);
    for (std::size_t i = 0; i < k_surfaces; ++i)
        for (std::size_t z = 0; z < zooms; ++z) thi[i * zooms + z] = 1.0 + 0.01 * static_cast<double>(i + z);
    std::vector<Eigen::Vector3d> position(k_surfaces * zooms);
    std::vector<Eigen::Matrix3d> rotation(k_surfaces * zooms, Eigen::Matrix3d::Identity());
    double t = 2.0;
    for (auto _ : state) {
        thi[50 * zooms + 12] = t;
        t = t == 2.0 ? 3.0 : 2.0;
        for (std::size_t z = 0; z < zooms; ++z) {
            position[z] = -(rotation[z].row(2).transpose() * thi[z]);
            for (std::size_t i = 1; i < k_surfaces; ++i) {
                const std::size_t b = (i - 1) * zooms + z, k = i * zooms + z;
                position[k] = position[b] + rotation[b].row(2).transpose() * thi[b];
                rotation[k] = rotation[b];
            }
        }
        benchmark::DoNotOptimize(position.back());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(k_surfaces * zooms),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCascade);

}  // namespace

BENCHMARK_MAIN();
