// The Lua face of the state queries.
#include "commands/registration.hpp"
#include "commands/script_queries.hpp"

// Binds the read-only script queries to Lua under their C++ names; the first three take an item or
// parameter ID, while the other five are bound without argument names and report on the whole
// system.
void register_script_query_api(lua::State& L) {
    using Q = Undo_UI::Script_System;
    L.bind("kind_of", &Q::kind_of, {"id"});
    L.bind("active_prms", &Q::active_prms, {"id"});
    L.bind("prm_state", &Q::prm_state, {"id"});
    L.bind("active_userglass_recipies", &Q::active_userglass_recipies);
    L.bind("all_userglass_z1_recipies", &Q::all_userglass_z1_recipies);
    L.bind("all_films_z1_recipies", &Q::all_films_z1_recipies);
    L.bind("global_ref_map", &Q::global_ref_map);
    L.bind("stop_surface_list", &Q::stop_surface_list);
}
