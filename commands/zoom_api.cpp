// The Lua face of the zoom commands, the listings of zooms, reactions,
// variables and tolerances, the variable identifiers and the tolerance commands.
#include "commands/command_pattern.hpp"
#include "commands/registration.hpp"
#include "commands/tolerance_system.hpp"
#include "commands/zoom_system.hpp"
#include "core/reactor.hpp"
#include "core/variable_registry.hpp"
#include "core/zoom_state.hpp"

void register_zoom_api(lua::State& L) {
    using Z = Undo_UI::Zoom_System;
    using T = Undo_UI::Tolerance_System;
    using Undo_UI::listing_wrapper;
    // The undo of a zoom command that puts positions back (a deletion, an
    // insertion, a dezoom) puts back their identities, which the user rays
    // follow.
    Z::set_zoom_memento_source("zoom position identities", [] {
        return Z::Zoom_Memento([ids = sys_zoom_ids()] { sys_set_zoom_ids(ids); });
    });
    L.bind("num_zooms", &Z::num_zooms);
    L.bind("set_zooms", &Z::set_zooms, {"count"});
    L.bind("ins_zoom", &Z::ins_zoom, {"position"});
    L.bind("del_zoom", &Z::del_zoom, {"position"});
    L.bind_wrapped("qv___sys_dezoom", &Z::sys_dezoom,
                   {"sys_dezoom", "pos", {"local a = pos or 1", "qv___sys_dezoom(a)"}});
    L.bind("copy_zoom", &Z::copy_zoom, {"from, to"});
    L.bind_wrapped("qv___get_zoomed_listing", &sys_zoom_listing,
                   listing_wrapper("list_zooms", "qv___get_zoomed_listing"));
    L.bind("display_zoom", &Z::display_zoom, {"position"});
    L.bind_wrapped("qv___get_reactors_listings", &reactions_listing,
                   listing_wrapper("list_reacts", "qv___get_reactors_listings"));
    L.bind_wrapped("qv___get_variables_listing", &variables_listing,
                   listing_wrapper("list_vars", "qv___get_variables_listing"));
    L.bind("get_variator_ids", [](lua_State*, bool variables) { return Z::variator_ids(variables); }, {"variables"});
    L.bind_wrapped("qv___get_tols_listing", &tolerances_listing,
                   listing_wrapper("list_tols", "qv___get_tols_listing"));
    L.bind("touch", &T::touch);
    L.bind("scale_tols", &T::scale_tols, {"factor"});
}
