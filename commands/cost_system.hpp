#pragma once
// The parameters of the built-in optical cost from Lua, and the cost itself.
//
// set_cost_params(params) builds a whole new record from the table: every key
// that is missing takes its default (Params_CostIntrf's), never the current
// value, and a value of another Lua type is refused naming its key. The keys are those of the
// settings table in cost_system.cpp, read in its order, and each is checked as
// it is read: the first bad one decides the error, and nothing is stored or
// recorded. The change is one undo step. set_cost_params() is the same with an
// empty table.
//
// The weights of wtxy are finite numbers >= 0, not both 0: a negative weight
// would make the cost reward a larger spot in that direction.
#include <vector>

#include "analysis/cost_function.hpp"
#include "lua/lua_binding.hpp"

namespace Undo_UI {

struct Cost_System {
    static void set_cost_params(const lua::Table& params);
    static void default_cost_params();
    // The current record under every key of the settings table (wtxy = {wx, wy}).
    static lua::Table get_cost_params(lua_State* L);
    // The built-in cost of the current system under the current record.
    static double get_cost();
    // The cost evaluated, then its slots (zoom position outermost, then field,
    // then wavelength), 13 numbers each: the zoom position, field and
    // wavelength (1-based), the rays of its grid and the nine entries of its
    // moments (column by column). For the checks that compare the slots of a
    // zoom position with those of the system dezoomed to it (the hidden
    // native qv___cost_slots).
    static std::vector<double> cost_slots();

    // The record the table gives (see above); throws on the first bad key.
    static Cost_Functions::Params_CostIntrf read_cost_params(const lua::Table& params);
    // Stores the record in the cost object, one undo record while recording.
    static void aux_set_cost_params(const Cost_Functions::Params_CostIntrf& params);
};

}  // namespace Undo_UI
