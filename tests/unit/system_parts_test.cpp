// Every process-wide part of the system through the walks of its list, one
// case per part by name, through the real application's Lua state: the part
// reads fresh after the start-up and after blank, changed again after the undo
// of blank, fresh after the redo, and changed again when a memento taken on
// the changed system runs after blank. A part the memento leaves alone stays
// as blank left it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/cost_function.hpp"
#include "commands/system_memento.hpp"
#include "commands/system_parts.hpp"
#include "rays/ray_list.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

// What a line that must succeed writes to standard output.
std::string run_ok(const std::string& line) {
    const Prompt_Result r = prompt_session().run(line);
    EXPECT_EQ(r.error, "") << line;
    return r.out;
}

// The text a Lua chunk writes; show writes each value and a blank, a table
// as its items joined by commas.
std::function<std::string()> written(const std::string& chunk) {
    return [chunk] {
        return run_ok(
            "local function show(...) for _, v in ipairs{...} do "
            "io.write(type(v) == 'table' and table.concat(v, ',') or tostring(v), ' ') end end " +
            chunk);
    };
}

struct Part_Case {
    const char* name;
    // Moves the part away from a fresh start; null for a part that holds
    // nothing of the optical system.
    const char* change;
    std::function<std::string()> read;
    // The fresh start: the default system's values.
    const char* fresh;
    bool in_memento;
};

const Part_Case k_cases[] = {
    {"console", nullptr, nullptr, "", false},
    // The zoom count.
    {"zoom observer", "set_zooms(3)", written("io.write(num_zooms())"), "1", true},
    {"settings", "set('P_VAL', 7) set('POL_PLANE', 'RAYLOCAL') set('USE_XZ', true)",
     written("for _, k in ipairs{'PUPIL', 'P_VAL', 'POL_PLANE', 'POL_STATE', 'USE_XZ', 'FOCAL_MODE'} do "
             "show(k, get(k)) end"),
     "PUPIL EPD P_VAL 1.0 POL_PLANE COLLIMATED POL_STATE 1.0,0.0,0.0,0.0 USE_XZ false FOCAL_MODE FOCAL ", true},
    {"wavelengths", "ins_wl(2, 0.6) set_pwl(2) set('TEM', 25) set('RH', 0.5)",
     written("for w = 1, num_of('W') do show(get('WL W ' .. w), get('WT W ' .. w)) end "
             "show('PWL', get_pwl(), 'TEM', get('TEM'), 'PRE', get('PRE'), 'RH', get('RH'))"),
     "0.5 1.0 PWL 1 TEM 20.0 PRE 1.0 RH 0.0 ", true},
    {"glasses in use", "ins_myglass({glass = 'MYG'}, {dispersion_data = {{0.3, 2.0}, {1.58, 1.58}, {0, 0}}})",
     written("io.write(qv___list_myglasses())"), "", true},
    {"films", "add_film{film = 'AR', layers = {{'AIR', 10}}}", written("io.write(qv___list_films())"), "", true},
    // A reference from one sequential surface to another.
    {"sequential surfaces", "ins_surf('S 2', {rdy = 50, thi = 4}) set_stop(3) vary('CUY S 2') set_glb_ref('S 4', 'S 2')",
     written("show(num_of('S'), get_stop()) "
             "for s = 1, num_of('S') do show(get('CUY S ' .. s), get('THI S ' .. s), is_variable('CUY S ' .. s)) end "
             "io.write(qv___list_glb_refs())"),
     "3 2 0.0 1.0 false 0.0 1.0 false 0.0 0.0 false Global Ref. Table:\n", true},
    // References from the non-sequential list into the sequential one and
    // within it.
    {"non-sequential surfaces",
     "ins_surf('N 1', {rdy = 10}) ins_surf('N 2', {rdy = 20}) set_glb_ref('N 1', 'S 2') set_glb_ref('N 2', 'N 1')",
     written("show(num_of('N')) for s = 1, num_of('N') do show(get('CUY N ' .. s)) end io.write(qv___list_glb_refs())"),
     "0 Global Ref. Table:\n", true},
    {"fields", "ins_fld(2, {y = 5}) set('X F 1', 1) set('FTYP', 'HEIGHT')",
     written("for f = 1, num_of('F') do show(get('X F ' .. f), get('Y F ' .. f), get('WT F ' .. f)) end "
             "show('FTYP', get('FTYP'))"),
     "0.0 0.0 1.0 FTYP ANGLE ", true},
    {"user rays", "add_ray{pos = {0, 1}}", written("io.write(num_of_user_rays(1))"), "0", false},
    // Nothing the commands reach fills it: the cost keeps grids of its own.
    {"analysis rays", nullptr, [] { return std::to_string(g_analysis_rays.collect_rays().size()); }, "0", false},
    // With the THI of the last surface tied to the paraxial image distance.
    {"reference rays", "iterate_all_chiefs(false) iterate_marginals(true) pim_reaction(true)",
     written("show(iterate_all_chiefs(), iterate_marginals(), is_reacting('THI S 2'))"), "true false false ", true},
    {"cost parameters", "set_cost_params{grid = 8, wtxy = {2, 0.5}, lat_clr = false}",
     written("local p = get_cost_params() show(p.type, p.grid, p.sym, p.wtxy, p.lat_clr)"),
     "SPOT_SIZE 6 NONE 1.0,1.0 true ", true},
    // The cost's pupil grids of its last evaluation.
    {"cost grids", "get_cost()",
     [] { return std::to_string(Cost_Functions::cost_intrf().last_grid().begins.back()); }, "0", false},
};

void PrintTo(const Part_Case& c, std::ostream* out) { *out << c.name; }

std::vector<Part_Case> cases_with_state() {
    std::vector<Part_Case> v;
    for (const Part_Case& c : k_cases)
        if (c.change != nullptr) v.push_back(c);
    return v;
}

}  // namespace

TEST(SystemParts, EveryPartHasOneCase) {
    for (const System_Parts::Part& p : System_Parts::parts()) {
        int n = 0;
        for (const Part_Case& c : k_cases) n += std::string(c.name) == p.name;
        EXPECT_EQ(n, 1) << p.name;
    }
    EXPECT_EQ(std::size(k_cases), System_Parts::parts().size());
}

class SystemPart : public testing::TestWithParam<Part_Case> {};

TEST_P(SystemPart, FreshAfterStartUpAndBlankBackWithUndoAndTheMemento) {
    const Part_Case& c = GetParam();
    const std::string fresh = c.fresh;
    EXPECT_EQ(c.read(), fresh) << "after the start-up";
    run_ok(c.change);
    const std::string changed = c.read();
    ASSERT_NE(changed, fresh);
    const std::string restored = c.in_memento ? changed : fresh;
    const std::function<void()> memento = Undo_UI::get_system_memento();
    memento();
    EXPECT_EQ(c.read(), changed) << "the memento on the system it was taken from";
    run_ok("blank()");
    EXPECT_EQ(c.read(), fresh) << "blank";
    run_ok("undo()");
    EXPECT_EQ(c.read(), restored) << "undo of blank";
    run_ok("redo()");
    EXPECT_EQ(c.read(), fresh) << "redo of blank";
    memento();
    EXPECT_EQ(c.read(), restored) << "the memento after blank";
    run_ok("blank()");
}

INSTANTIATE_TEST_SUITE_P(EachPart, SystemPart, testing::ValuesIn(cases_with_state()),
                         [](const testing::TestParamInfo<Part_Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });
