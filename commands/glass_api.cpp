// The Lua face of the glass commands.
#include "commands/command_pattern.hpp"
#include "commands/glass_system.hpp"
#include "commands/registration.hpp"

// The qv___ names are raw functions. Where bind_wrapped is used, the wrapper given with one
// defines the plain name that scripts call, such as list_myglasses over qv___list_myglasses.
void register_glass_api(lua::State& L) {
    using G = Undo_UI::Glass_System;
    using Undo_UI::listing_wrapper;
    L.bind("ins_myglass", &G::ins_myglass, {"info, data"});
    L.bind("del_myglass", &G::del_myglass, {"name"});
    L.bind_wrapped("qv___list_glass_info", &G::list_glass_info,
                   listing_wrapper("list_glass_info", "qv___list_glass_info", "id"));
    L.bind("get_glass_info", &G::get_glass_info, {"name"});
    L.bind_wrapped("qv___list_myglasses", &G::list_myglasses, listing_wrapper("list_myglasses", "qv___list_myglasses"));
    L.bind_wrapped("qv___list_loaded_glasses", &G::list_loaded_glasses,
                   listing_wrapper("list_loaded_glasses", "qv___list_loaded_glasses"));
    L.bind("add_catalog_glass", &G::add_catalog_glass, {"info, data, catalog"});
    L.bind("remove_glass_catalog", &G::remove_glass_catalog, {"catalog"});
    L.bind("qv___add_catalog_table", &G::add_catalog_table, {"text"});
    L.bind("qv___loaded_glasses_full", &G::loaded_glasses_full);
    // The wrapper supplies zoom position 1 when zm_pos is nil. In Lua 0 counts as true, so an
    // explicit 0 is passed on and air_index refuses it.
    L.bind_wrapped("qv___air_index", &G::air_index,
                   {"air_index", "wl, zm_pos", {"local a = zm_pos or 1", "return qv___air_index(wl, a)"}});
    L.bind("get_medium", &G::get_medium);
}
