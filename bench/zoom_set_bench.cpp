// One `set` of a curvature (CUY of S 3), which runs the reference-ray update,
// on a lens of 90 surfaces (the object, 44 weak N-BK7 singlets, the image;
// stop on the first face; EPD 10; fields 0, 1 and 2 degrees; wavelengths d,
// F, C), built in the program's own Lua state, at 1 and at 25 zoom positions
// and at 1, 2 and 8 workers. Per zoom position the update should cost the
// same at 25 positions as at 1 (target: the time at 25 at most 1.3 x 25
// times the time at 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/worker_threads.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

using P = k_Type_Params;

const char* const k_lens = R"LUA(
set('THI S 1', 1e10)
for i = 1, 88 do
    local front = i % 2 == 1
    local row = {rdy = front and 20000 or -20000, thi = front and 2 or 1}
    if front then row.glass = 'N-BK7|SCHOTT' end
    ins_surf('S ' .. (i + 1), row)
end
set_stop(2)
del('S 90')
set('PUPIL', 'EPD')
set('P_VAL', 10)
set('WL W 1', 0.5875618)
ins_wl(2, 0.4861327)
ins_wl(3, 0.6562725)
ins_fld(2, {y = 1})
ins_fld(3, {y = 2})
)LUA";

void run(const std::string& chunk) {
    const Prompt_Result r = prompt_session().run(chunk);
    if (!r.error.empty()) throw std::runtime_error(r.error);
}

void lens_at(std::uint64_t zooms) {
    static const bool built = [] {
        run(k_lens);
        return true;
    }();
    (void)built;
    if (g_num_zooms + 1 != zooms) run(zooms == 1 ? "sys_dezoom(1)" : "set_zooms(" + std::to_string(zooms) + ")");
}

void BM_SetCurvature(benchmark::State& state) {
    const auto zooms = static_cast<std::uint64_t>(state.range(0));
    lens_at(zooms);
    if (g_seq_surf_list.size() != 90 || g_num_zooms + 1 != zooms) state.SkipWithError("not the lens asked for");
    if (!g_ref_rays.store_is_complete() || !g_ref_rays.has_first_order(0)) state.SkipWithError("no first order");
    const std::uint64_t saved = get_worker_threads();
    set_worker_threads(static_cast<std::uint64_t>(state.range(1)));
    const double c0 = g_seq_surf_list.get_surface(2)->curvature(0);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        g_seq_surf_list.set_value(2, P::CUY, 0, k_Prm_Value(odd ? 1.001 * c0 : c0));
        benchmark::ClobberMemory();
    }
    g_seq_surf_list.set_value(2, P::CUY, 0, k_Prm_Value(c0));
    set_worker_threads(saved);
}
BENCHMARK(BM_SetCurvature)
    ->ArgsProduct({{1, 25}, {1, 2, 8}})
    ->ArgNames({"zooms", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
