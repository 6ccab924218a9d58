// Lua commands through the command layer on the Cooke triplet of
// examples/cooke_triplet.lua (built by that script in the program's own Lua
// state) at one worker, as a user's script runs them: with undo recording on
// (argument recording:1) and, in the same run, paused (recording:0), with the
// store holding the installed catalogues (glasses:644), only 17 glasses or
// its limit of 1000 (argument glasses):
//   Set           a `set` of CUY of S 3 (between its value and 1.001 times it);
//   SetLabel      a `set_label` of S 3;
//   VaryFreeze    `vary` then `freeze` of CUY of S 3;
//   ZoomDezoom    `zoom` then `dezoom` of THI of S 4 at two zoom positions;
//   Step          the design step: that `set`, then `get_cost()` at grid 6.
// EnvironmentChange: a change of WL or TEM before and after a browse of every
// glass (get_glass_info), recording on.
// SetOverGlasses runs the recorded `set` in blocks at 17, 644 and 1000 loaded
// glasses in turn (and back), counters g644_over_17 and g1000_over_17 the ratios of their
// times (target: each at most 1.05). StepOverCost times per iteration
// `get_cost()` alone and the recorded design step, both from Lua: counter
// step_over_cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/lua_chunk.hpp"
#include "bench/triplet_beam.hpp"
#include "core/undo_stack.hpp"
#include "core/worker_threads.hpp"
#include "materials/glasses_in_use.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

// The triplet at one worker, its Lua helpers defined, and undo recording on
// or paused, all put back at the end of the run.
class Command_Run {
public:
    explicit Command_Run(bool recording) : saved_workers(get_worker_threads()) {
        build_triplet();
        static const bool defined = [] {
            // In the state's own globals, where the chunks of time_chunk run.
            lua_State* L = prompt_session().state();
            if (luaL_dostring(L, "bench_c0, bench_odd = get('CUY S 3'), false "
                                 "function bench_set() bench_odd = not bench_odd; "
                                 "set('CUY S 3', bench_odd and 1.001 * bench_c0 or bench_c0) end") != LUA_OK)
                throw std::runtime_error(lua_tostring(L, -1));
            return true;
        }();
        (void)defined;
        set_worker_threads(1);
        if (!recording) g_undo_stack->pause_undo();
    }
    ~Command_Run() {
        g_undo_stack->unpause_undo();
        set_worker_threads(saved_workers);
    }
    Command_Run(const Command_Run&) = delete;
    Command_Run& operator=(const Command_Run&) = delete;

private:
    std::uint64_t saved_workers;
};

// Brings the store of loaded glasses to a size: the glasses nothing holds go
// to a stash or come back from it, and beyond them copies of a Sellmeier glass
// (catalogue BENCH) are loaded. The store is put back as it was at the end.
class Glass_Store {
public:
    Glass_Store() : G(glasses_in_use()) {
        for (const std::string& n : G.get_loaded().names()) original.insert(n);
    }
    ~Glass_Store() {
        resize(0);
        for (const std::string& n : original)
            if (const auto it = stash.find(n); it != stash.end()) G.get_loaded().add(n, it->second);
    }
    Glass_Store(const Glass_Store&) = delete;
    Glass_Store& operator=(const Glass_Store&) = delete;

    void resize(std::uint64_t n) {
        k_LoadedGlasses& L = G.get_loaded();
        if (L.size() > n) {
            const std::vector<std::string> held = G.held_loaded_glasses();
            const std::set<std::string> keep(held.begin(), held.end());
            for (const std::string& name : L.names()) {
                if (L.size() <= n) break;
                if (name == "AIR" || keep.count(name) != 0) continue;
                stash[name] = L.find(name);
                L.remove(name);
            }
        }
        while (L.size() < n && !stash.empty()) {
            const auto it = stash.begin();
            L.add(it->first, it->second);
            stash.erase(it);
        }
        while (L.size() < n) {
            k_Params_GlassInformation info;
            info.name = "B" + std::to_string(++made);
            info.density = 2.51;
            k_Params_GlassFactory p;
            p.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER);
            p.dispersion_data = {{1.03961212}, {0.231792344}, {1.01046945}, {0.00600069867},
                                 {0.0200179144}, {103.560653}, {0.3}, {2.5}};
            if (!G.add_catalog_glass(info, p, "bench")) throw std::runtime_error("no bench glass");
        }
    }

private:
    k_GlassesInUse& G;
    std::set<std::string> original;
    std::map<std::string, std::shared_ptr<k_Glass>> stash;
    std::uint64_t made = 0;
};

void ignore(lua_State*) {}

// Recording on and paused, at each store size.
void command_args(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1, 0}, {17, 644, 1000}})
        ->ArgNames({"recording", "glasses"})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

// The chunk per iteration with the store at argument 1's size.
void time_command(benchmark::State& state, const char* chunk) {
    const Command_Run run(state.range(0) != 0);
    Glass_Store store;
    store.resize(static_cast<std::uint64_t>(state.range(1)));
    state.counters["glasses"] = static_cast<double>(glasses_in_use().get_loaded().size());
    time_chunk(state, prompt_session().state(), chunk, ignore);
}

void BM_Set(benchmark::State& state) { time_command(state, "bench_set()"); }
BENCHMARK(BM_Set)->Apply(command_args);

void BM_SetLabel(benchmark::State& state) {
    time_command(state, "bench_odd = not bench_odd; set_label('S 3', bench_odd and 'a' or 'b')");
}
BENCHMARK(BM_SetLabel)->Apply(command_args);

void BM_VaryFreeze(benchmark::State& state) { time_command(state, "vary('CUY S 3'); freeze('CUY S 3')"); }
BENCHMARK(BM_VaryFreeze)->Apply(command_args);

void BM_ZoomDezoom(benchmark::State& state) {
    build_triplet();
    {
        const Prompt_Result r = prompt_session().run("pause_undo(); set_zooms(2); unpause_undo()");
        if (!r.error.empty()) throw std::runtime_error(r.error);
    }
    time_command(state, "zoom('THI S 4'); dezoom('THI S 4', 1)");
    const Prompt_Result r = prompt_session().run("pause_undo(); del_zoom(2); unpause_undo()");
    if (!r.error.empty()) throw std::runtime_error(r.error);
}
BENCHMARK(BM_ZoomDezoom)->Apply(command_args);

void BM_Step(benchmark::State& state) {
    cost_at(6);
    time_command(state, "bench_set(); return get_cost()");
}
BENCHMARK(BM_Step)
    ->ArgsProduct({{1, 0}, {644}})
    ->ArgNames({"recording", "glasses"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A change of the wavelength of W 1 (tem:0) or of the system temperature
// (tem:1), before (browsed:0) and after (browsed:1) get_glass_info of every
// loaded glass: the browse must leave the changes' cost as it was (the
// browse is made once, before the first browsed:1, and stays).
void BM_EnvironmentChange(benchmark::State& state) {
    const Command_Run run(true);
    lua_State* L = prompt_session().state();
    if (state.range(1) == 1 &&
        luaL_dostring(L, "for n in qv___list_loaded_glasses():gmatch('[^\\n]+') do get_glass_info(n) end") != LUA_OK)
        throw std::runtime_error(lua_tostring(L, -1));
    time_chunk(state, L,
               state.range(0) == 0 ? "bench_odd = not bench_odd; set('WL W 1', bench_odd and 0.5876 or 0.5875618)"
                                   : "bench_odd = not bench_odd; set('TEM', bench_odd and 21 or 20)",
               ignore);
}
BENCHMARK(BM_EnvironmentChange)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"tem", "browsed"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Seconds on the steady clock since `from`, which moves to now.
double seconds_since(std::chrono::steady_clock::time_point& from) {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - from).count();
    from = now;
    return s;
}

// Calls the function at the top of the stack with no arguments and drops its
// results; false (the run skipped with the error) when it fails.
bool call(benchmark::State& state, lua_State* L, int function) {
    lua_pushvalue(L, function);
    if (lua_pcall(L, 0, 0, 0) == LUA_OK) return true;
    state.SkipWithError(lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
}

void BM_SetOverGlasses(benchmark::State& state) {
    const Command_Run run(state.range(0) != 0);
    Glass_Store store;
    lua_State* L = prompt_session().state();
    if (luaL_loadstring(L, "bench_set()") != LUA_OK) throw std::runtime_error("the chunk does not load");
    const int chunk = lua_gettop(L);
    const std::uint64_t sizes[] = {17, 644, 1000};
    double seconds[3] = {0, 0, 0};
    const int block = 50;
    bool ok = true;
    bool backwards = false;
    for (auto _ : state) {
        // 17, 644, 1000, then 1000, 644, 17: a drift of the machine's speed
        // falls on every size alike.
        backwards = !backwards;
        for (int j = 0; j < 3; ++j) {
            const int k = backwards ? 2 - j : j;
            state.PauseTiming();
            store.resize(sizes[k]);
            state.ResumeTiming();
            auto t = std::chrono::steady_clock::now();
            for (int i = 0; i < block && ok; ++i) ok = call(state, L, chunk);
            seconds[k] += seconds_since(t);
            if (!ok) break;
        }
        if (!ok) break;
    }
    lua_settop(L, chunk - 1);
    if (seconds[0] > 0.0) {
        state.counters["g644_over_17"] = seconds[1] / seconds[0];
        state.counters["g1000_over_17"] = seconds[2] / seconds[0];
        state.counters["set_us_17"] = 1e6 * seconds[0] / (block * static_cast<double>(state.iterations()));
    }
}
BENCHMARK(BM_SetOverGlasses)->Arg(1)->ArgName("recording")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepOverCost(benchmark::State& state) {
    cost_at(6);
    const Command_Run run(state.range(0) != 0);
    lua_State* L = prompt_session().state();
    if (luaL_loadstring(L, "get_cost()") != LUA_OK) throw std::runtime_error("the chunk does not load");
    const int cost = lua_gettop(L);
    if (luaL_loadstring(L, "bench_set(); get_cost()") != LUA_OK) throw std::runtime_error("the chunk does not load");
    const int step = lua_gettop(L);
    double alone = 0.0, stepped = 0.0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        if (!call(state, L, cost)) break;
        alone += seconds_since(t);
        if (!call(state, L, step)) break;
        stepped += seconds_since(t);
    }
    lua_settop(L, cost - 1);
    if (alone > 0.0) state.counters["step_over_cost"] = stepped / alone;
}
BENCHMARK(BM_StepOverCost)->Arg(1)->Arg(0)->ArgName("recording")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
