// What the glass and film commands give the state queries and the whole-system
// memento, seen from C++: the description tables written back
// from user glasses (and read again), the film tables of every film, the
// library memento; a film deletion refused while something holds the film; the
// film analysis's refusals and the undo of a glass deletion.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/film_system.hpp"
#include "commands/glass_system.hpp"
#include "core/undo_stack.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

using Undo_UI::Film_System;
using Undo_UI::Glass_System;

class GlassFilmCommands : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();

    void SetUp() override { clean(); }
    // And the globals the tests make gone, the prompt's own and those of _G.
    void TearDown() override {
        clean();
        ok("dump, S = nil, nil _G.R, _G.T, _G.F = nil, nil, nil");
    }
    void clean() {
        g_undo_stack->unpause_undo();
        film_library().film_remove_all();
        k_GlassesInUse& G = glasses_in_use();
        G.purge_unused();
        G.reset();
    }
    void ok(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        ASSERT_EQ(r.error, "") << line;
    }
    std::string out(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        EXPECT_EQ(r.error, "") << line;
        return r.out;
    }
    // A new table in the Lua state, as the global `name`, filled by write.
    template <class Write> void global_table(const char* name, Write&& write) {
        lua_State* L = vrl.state();
        lua_newtable(L);
        write(lua::Table(L, -1));
        lua_setglobal(L, name);
    }
};

// Writes every key of a table, sorted, nested tables in braces: two tables
// with the same contents give the same text.
const char* const k_dump = R"LUA(
function dump(t)
    if type(t) ~= 'table' then return string.format('%.12g', t) end
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local s = {}
    for _, k in ipairs(keys) do
        local v = t[k]
        s[#s + 1] = tostring(k) .. '=' .. (type(v) == 'string' and v or dump(v))
    end
    return '{' .. table.concat(s, ',') .. '}'
end
)LUA";

const char* const k_sellmeier =
    "{1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653, 0.3, 2.5}";

}  // namespace

TEST_F(GlassFilmCommands, UserGlassesWrittenBackAsTheTablesTheyWereReadFrom) {
    ok(k_dump);
    ok(std::string("S = ") + k_sellmeier);
    // Defaults are left out; a thermal table of 0, 0, 0, 20 is the default one;
    // of a temperature table only each row's first number counts.
    ok("ins_myglass({glass = 'PLAIN'}, {dispersion = 'sellmeier', dispersion_data = S, cte_data = {0, 0, 0, 20}})");
    ok("ins_myglass({glass = 'FULL', type = 'liquid', grin = 'radial', density = 2.5, cost = 3},"
       " {dispersion = 'sellmeier', dispersion_data = S, cte_data = {1.2e-5, 0, 0, 20},"
       "  dndt_data = {{1e-6, 9}, {0, 9}, {0}, {0}, {0}, {0.17}, {20}, {20}},"
       "  alpha = 'interpolate', alpha_data = {{0, 0.4, 0.6}, {10, 0.9, 0.95}}})");
    global_table("R", [](const lua::Table& t) { Glass_System::aux_all_userglass_recipes(t); });
    EXPECT_EQ(out("io.write(dump(R[1]))"),
              "{data={dispersion=SELLMEIER,dispersion_data={1={1=1.03961212},2={1=0.231792344},3={1=1.01046945},"
              "4={1=0.00600069867},5={1=0.0200179144},6={1=103.560653},7={1=0.3},8={1=2.5}}},info={glass=PLAIN}}");
    EXPECT_EQ(out("io.write(dump(R[2].info), dump(R[2].data.cte_data), dump(R[2].data.dndt_data),"
                  " dump(R[2].data.alpha_data), R[2].data.alpha, tostring(R[2].data.dndt), #R)"),
              "{cost=3,density=2.5,glass=FULL,grin=RADIAL,type=LIQUID}{1=1.2e-05,2=0,3=0,4=20}"
              "{1=1e-06,2=0,3=0,4=0,5=0,6=0.17,7=20,8=20}{1={1=0,2=0.4,3=0.6},2={1=10,2=0.9,3=0.95}}INTERPOLATEnil2");

    // Read back, the tables build the same glasses.
    const std::string full = out("io.write(qv___list_glass_info('FULL'))");
    const std::string plain = out("io.write(qv___list_glass_info('PLAIN'))");
    ok("del_myglass('PLAIN') del_myglass('FULL')");
    ok("for _, e in ipairs(R) do ins_myglass(e.info, e.data) end");
    EXPECT_EQ(out("io.write(qv___list_glass_info('FULL'))"), full);
    EXPECT_EQ(out("io.write(qv___list_glass_info('PLAIN'))"), plain);

    // The active recipes: the user glasses something holds (a film layer).
    ok("add_film({film = 'HOLD', layers = {{'FULL', 10}}})");
    ok("_G.T = {1, 2, 3, x = 4}");
    lua_State* L = vrl.state();
    lua_getglobal(L, "T");
    Glass_System::aux_active_userglass_recipes(lua::Table(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(out("io.write(#T, ' ', T[1].info.glass, ' ', tostring(T.x), ' ', tostring(T[2]))"), "1 FULL nil nil");
    lua_getglobal(L, "T");
    Glass_System::aux_glass_recipes_to_luatbl({}, lua::Table(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(out("io.write(tostring(next(T)))"), "nil");
}

TEST_F(GlassFilmCommands, FilmTablesAndTheLibraryMementoRebuildTheFilms) {
    ok("add_film({film = 'B', layers = {{'AIR', 100}, {'AIR', 20}}})");
    ok("add_film({film = 'A', layers = {{'AIR', 5}}})");
    ok("set('THI B L 2', 25) set_reaction('THI B L 1', 'THI A L 1', 2, 1)");
    const char* const whole = "io.write(qv___list('A L'), qv___list('B L'), tostring(is_reacting('THI B L 1')),"
                              " tostring(reaction_source('THI A L 1')))";
    const std::string listing = out(whole);
    EXPECT_NE(listing.find("truetrue"), std::string::npos);

    // The film tables, in name order, pass back to add_film as they stand.
    global_table("F", [](const lua::Table& t) { Film_System::aux_films_to_luatbl(t); });
    EXPECT_EQ(out("for i, f in ipairs(F) do io.write(i, f.film, ':') for _, l in ipairs(f.layers) do"
                  " io.write(l[1], '/', l[2], ' ') end end"),
              "1A:AIR/5 2B:AIR/11 AIR/25 ");
    ok("del_film('A') del_film('B') for _, f in ipairs(F) do add_film(f) end");
    EXPECT_EQ(out("io.write(get('THI B L 1'), ' ', get('THI B L 2'))"), "11 25");

    // The memento of the library: films, layers and reactions come back whole;
    // films made after it stay.
    ok("set_reaction('THI B L 1', 'THI A L 1', 2, 1)");
    const std::function<void(bool)> memento = Film_System::aux_film_store_mnto();
    film_library().film_remove_all();
    memento(false);
    memento(true);
    EXPECT_EQ(out(whole), listing);
    EXPECT_EQ(out("io.write(qv___list_films())"), "A\nB");
}

TEST_F(GlassFilmCommands, AFilmSomethingHoldsIsNotDeletedAndNothingIsRecorded) {
    ok("add_film({film = 'AR', layers = {{'AIR', 100}}})");
    const std::string undo_listing = out("io.write(qv___get_undo_listing())");
    {
        const std::shared_ptr<k_FilmStack> held = film_library().film_find("AR");  // as a surface holds it
        const std::string e = vrl.run("del_film('AR')").error;
        EXPECT_EQ(e.substr(0, e.find('\n')), "runtime error: AR: Film in use, cannot delete!");
    }
    EXPECT_EQ(out("io.write(qv___get_undo_listing())"), undo_listing);
    ok("del_film('AR') undo()");
    EXPECT_EQ(out("io.write(qv___list_films())"), "AR");
}

// The film analysis reads only its own keys and angles light can arrive at:
// a misspelt key or an angle outside [0, 90) is refused, never a row.
TEST_F(GlassFilmCommands, StackCalcRefusesUnknownKeysAndImpossibleAngles) {
    ok(std::string("ins_myglass({glass = 'SUB'}, {dispersion = 'sellmeier', dispersion_data = ") + k_sellmeier +
       "}) add_film({film = 'AR', layers = {{'SUB', 100}}})");
    const std::string call = "stack_calc({film = 'AR', substrate = 'SUB', ";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"angle = 45})", "stack_calc: unrecognized key angle!"},
        {"angs = {30}, W = 1})", "stack_calc: unrecognized key W!"},
        {"angs = {100}})", "Angle of incidence, 100, out of range [0, 90)!"},
        {"angs = {10, 90}})", "Angle of incidence, 90, out of range [0, 90)!"},
        {"angs = {-0.5}})", "Angle of incidence, -0.5, out of range [0, 90)!"},
        {"angs = {0 / 0}})", "Angle of incidence, nan, out of range [0, 90)!"},
        {"angs = {math.huge}})", "Angle of incidence, inf, out of range [0, 90)!"},
    };
    for (const auto& [rest, message] : cases) {
        const std::string e = vrl.run(call + rest).error;
        EXPECT_EQ(e.substr(0, e.find('\n')), "runtime error: " + message) << rest;
    }
    // The ends of the range that are inside it.
    EXPECT_EQ(out("local r = " + call + "angs = {0, 89.999}}) io.write(#r, ' ', r[1][1], ' ', r[2][1])"),
              "2 0 89.999");
}

// Undoing del_myglass puts the glass back at its place in the list, so the
// listing and the glass's own information read as before; redo takes it out
// again.
TEST_F(GlassFilmCommands, UndoOfDelMyglassPutsTheGlassBackAtItsPlace) {
    for (const char* name : {"X", "Y", "Z"})
        ok(std::string("ins_myglass({glass = '") + name + "'}, {dispersion = 'sellmeier', dispersion_data = " +
           k_sellmeier + "})");
    const std::string info = out("io.write(qv___list_glass_info('Y'))");
    ok("del_myglass('Y')");
    EXPECT_EQ(out("io.write(qv___list_myglasses())"), "X\nZ");
    ok("undo()");
    EXPECT_EQ(out("io.write(qv___list_myglasses())"), "X\nY\nZ");
    EXPECT_EQ(out("io.write(qv___list_glass_info('Y'))"), info);
    ok("redo()");
    EXPECT_EQ(out("io.write(qv___list_myglasses())"), "X\nZ");
}
