// The parameter state as scripts read it: every kind of value, the per-slot
// lists a snapshot leaves empty filled in, and reactions shown 1-based in
// display form. (The queries themselves run through the program in
// tests/lua/cases/state_queries.lua.)
#include <gtest/gtest.h>

#include <complex>
#include <string>

#include "commands/script_queries.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

using Undo_UI::Script_System;

class ScriptQueries : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();

    // The snapshot as the global S, then what the Lua line writes.
    std::string shown(const k_Prm_State& s, const std::string& line) {
        lua_State* L = vrl.state();
        const int top = lua_gettop(L);
        Script_System::aux_denvars_to_luatbl(L, s);
        lua_setglobal(L, "S");
        EXPECT_EQ(lua_gettop(L), top);
        const Prompt_Result r = vrl.run(line);
        EXPECT_EQ(r.error, "") << line;
        return r.out;
    }
};

TEST_F(ScriptQueries, EveryKindOfValueAndTheEmptyListsFilledPerValue) {
    k_Prm_State s;
    Eigen::Matrix2cd m;
    m << std::complex<double>(1, 2), std::complex<double>(3, 4), std::complex<double>(5, 6), std::complex<double>(7, 8);
    s.values = {k_Prm_Value(2.5), k_Prm_Value(std::string("BASIC")), k_Prm_Value(7ULL), k_Prm_Value(true),
                k_Prm_Value(Eigen::Vector4d(1, 2, 3, 4)), k_Prm_Value(m)};
    // No flags, tolerances or reactions: one false, false, 0 and neutral record per value.
    EXPECT_EQ(shown(s, "local v = S.values io.write(v[1], ' ', v[2], ' ', math.type(v[3]), ' ', v[3], ' ',"
                       " tostring(v[4]), ' ', table.concat(v[5], ','), ' ', table.concat(v[6][1], ','), ';',"
                       " table.concat(v[6][2], ','), ' ', #v)"),
              "2.5 BASIC integer 7 true 1.0,2.0,3.0,4.0 1.0,2.0,3.0,4.0;5.0,6.0,7.0,8.0 6");
    EXPECT_EQ(shown(s, "for _, k in ipairs({'variable', 'tolerating', 'tolerance', 'reactions'}) do"
                       " io.write(k, '=', #S[k], ' ') end"
                       " for _, r in ipairs(S.reactions) do io.write('[', r.source_name, ',', r.source_pos, ',',"
                       " r.destination_pos, ',', tostring(r.scale), ',', tostring(r.offset), ']') end"),
              "variable=6 tolerating=6 tolerance=6 reactions=6 [,1,1,1.0,0.0][,1,1,1.0,0.0][,1,1,1.0,0.0]"
              "[,1,1,1.0,0.0][,1,1,1.0,0.0][,1,1,1.0,0.0]");
    EXPECT_EQ(shown(s, "io.write(tostring(S.variable[6]), tostring(S.tolerating[1]), tostring(S.tolerance[3]))"),
              "falsefalse0.0");
}

TEST_F(ScriptQueries, ListsKeptAsTheSnapshotHoldsThemAndReactionsInDisplayForm) {
    k_Prm_State s;
    s.values = {k_Prm_Value(1.0), k_Prm_Value(2.0)};
    s.variable = {false, true};
    s.tolerating = {true, false};
    s.tolerance = {0.25, 0.0};
    // Internal labels count from 0; a label without a trailing number stays.
    s.reactions = {k_Reaction{"THI S 4", 1, 0, 2.0, 0.5}, k_Reaction{"odd", 0, 1, -1.0, 3.0}};
    EXPECT_EQ(shown(s, "io.write(tostring(S.variable[1]), tostring(S.variable[2]), tostring(S.tolerating[1]),"
                       " tostring(S.tolerance[1]), ' ', #S.variable, #S.tolerance)"),
              "falsetruetrue0.25 22");
    EXPECT_EQ(shown(s, "for _, r in ipairs(S.reactions) do io.write('[', r.source_name, ',', r.source_pos, ',',"
                       " math.type(r.destination_pos), r.destination_pos, ',', tostring(r.scale), ',',"
                       " tostring(r.offset), ']') end"),
              "[THI S 5,2,integer1,2.0,0.5][odd,1,integer2,-1.0,3.0]");
}

}  // namespace
