// The Lua face of the cost functions: the cost parameters, the cost, spot_data.
#include "commands/cost_system.hpp"
#include "commands/registration.hpp"
#include "commands/spot_system.hpp"

void register_cost_api(lua::State& L) {
    using C = Undo_UI::Cost_System;
    using S = Undo_UI::Spot_System;
    L.bind("set_cost_params", lua::overloads(&C::set_cost_params, &C::default_cost_params), {"params", ""});
    L.bind("get_cost_params", &C::get_cost_params);
    L.bind("get_cost", &C::get_cost);
    L.bind("qv___cost_slots", &C::cost_slots);
    L.bind("spot_data", lua::overloads(&S::spot_data, &S::default_spot_data), {"options", ""});
}
