// The Lua face of the cost functions: spot_data so far.
#include "commands/registration.hpp"
#include "commands/spot_system.hpp"

void register_cost_api(lua::State& L) {
    using S = Undo_UI::Spot_System;
    L.bind("spot_data", lua::overloads(&S::spot_data, &S::default_spot_data));
}
