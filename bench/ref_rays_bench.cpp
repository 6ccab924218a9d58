// One update of the reference rays after a `set` of THI (the object distance),
// for 3 fields x 3 wavelengths at 1 and at 3 zoom positions, through the
// process-wide store following the change notice: chief rays aimed, first
// order, marginal rays, automatic apertures and the retrace.
//
// Reference in the same run (RetraceReferenceRays): one trace of the same
// number of rays (5 per slot) from their present starts in one
// k_Tracer::trace_rays call, the retrace that ends every update; the ratio
// of the two is the cost of an update in retraces.
//
// The lens: a singlet of index 1.5 (c 0.02, -0.02, thickness 5) 100 behind the
// object, image plane 95 behind it, stop at its front vertex; EPD 10; fields
// at 0, 3 and 5 degrees; wavelengths 0.5, 0.55, 0.6.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_slots.hpp"
#include "bench/model_glass.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "materials/glasses_in_use.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"

namespace {

using P = k_Type_Params;

void build_system(std::uint64_t zooms) {
    add_model_glass("N150", 1.5);
    g_ref_rays.live = false;
    if (g_num_zooms != 0) sys_dezoom_to(0);
    k_Seq_Surf_List& L = g_seq_surf_list;
    L.reset();
    L.ins_denizen(2, std::make_shared<k_Sphere>());
    L.set_value(0, P::THI, 0, k_Prm_Value(100.0));
    L.set_value(1, P::CUY, 0, k_Prm_Value(0.02));
    L.set_value(1, P::THI, 0, k_Prm_Value(5.0));
    L.set_value(1, P::GLS2, 0, k_Prm_Value(std::string("N150")));
    L.set_value(2, P::CUY, 0, k_Prm_Value(-0.02));
    L.set_value(2, P::THI, 0, k_Prm_Value(95.0));
    three_fields_three_wavelengths_epd10();
    if (zooms > 1) sys_set_zooms(zooms - 1);
    g_ref_rays.update_all();
}

void BM_UpdateAfterSetTHI(benchmark::State& state) {
    build_system(static_cast<std::uint64_t>(state.range(0)));
    if (!g_ref_rays.store_is_complete() || !g_ref_rays.has_first_order(0)) state.SkipWithError("no first order");
    double thi = 100.0;
    for (auto _ : state) {
        thi = thi == 100.0 ? 100.5 : 100.0;
        g_seq_surf_list.set_value(0, P::THI, 0, k_Prm_Value(thi));
        benchmark::ClobberMemory();
    }
    state.counters["slots"] = static_cast<double>(3 * 3 * state.range(0));
    g_ref_rays.live = false;
}
BENCHMARK(BM_UpdateAfterSetTHI)->Arg(1)->Arg(3)->ArgName("zooms")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RetraceReferenceRays(benchmark::State& state) {
    build_system(static_cast<std::uint64_t>(state.range(0)));
    g_ref_rays.live = false;
    std::vector<k_Ray*> list;
    for (auto& f : g_ref_rays.rays)
        for (auto& w : f)
            for (auto& s : w)
                for (auto& r : s) list.push_back(r.get());
    k_Tracer tracer;
    for (auto _ : state) {
        for (k_Ray* r : list) r->reset();
        tracer.trace_rays(list, true);
        benchmark::ClobberMemory();
    }
    state.counters["rays"] = static_cast<double>(list.size());
}
BENCHMARK(BM_RetraceReferenceRays)->Arg(1)->Arg(3)->ArgName("zooms")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
