// The Lua face of the surface commands.
#include "commands/command_pattern.hpp"
#include "commands/glb_ref_system.hpp"
#include "commands/registration.hpp"
#include "commands/scene_system.hpp"
#include "commands/surface_query_system.hpp"
#include "commands/surface_system.hpp"

// Registers the surface commands, the stop, the global references and the surface queries with
// Lua. Most functions with an optional zoom position are bound under a qv___ name and called
// through a generated Lua wrapper that fills in position 1; index gets the same default from C++
// overloads instead.
void register_surface_api(lua::State& L) {
    using S = Undo_UI::Surf_List_System;
    // Without these hooks the zoom commands would not capture a zoomed stop for undo, and set()
    // would lack the surface mode mementos.
    S::install_hooks();
    // The second argument picks the form: none inserts a sphere, a string names the type, a table
    // describes the surface.
    L.bind("ins_surf", lua::overloads(&S::ins_surf, &S::ins_surf_typed, &S::ins_surf_described),
           {"id", "id, type", "id, description"});
    L.bind("change_surf", &S::change_surf, {"id, type"});
    // set_stop(3) becomes qv___set_stop(3, 1). Lua's "or" replaces only nil and false, so an
    // explicit 0 is passed on unchanged.
    L.bind_wrapped("qv___set_stop", &S::set_stop,
                   {"set_stop", "surf, zm_pos", {"local a = zm_pos or 1", "qv___set_stop(surf, a)"}});
    L.bind_wrapped("qv___stop", &S::get_stop, {"get_stop", "zm_pos", {"local a = zm_pos or 1", "return qv___stop(a)"}});
    L.bind("zoom_stop", &S::zoom_stop);
    L.bind("is_stop_zoomed", &S::is_stop_zoomed);
    L.bind_wrapped("qv___dezoom_stop", &S::dezoom_stop,
                   {"dezoom_stop", "pos", {"local a = pos or 1", "qv___dezoom_stop(a)"}});
    L.bind("get_scene", &Undo_UI::Scene_System::get_scene, {"options"});
    using G = Undo_UI::Glb_Ref_System;
    using Q = Undo_UI::Surf_Query_System;
    using Id = const std::string&;
    L.bind("set_glb_ref", &G::set_glb_ref, {"surf_id, ref_id"});
    L.bind("del_glb_ref", &G::del_glb_ref, {"surf_id"});
    L.bind_wrapped("qv___list_glb_refs", &G::list_glb_refs, Undo_UI::listing_wrapper("list_glb_refs", "qv___list_glb_refs"));
    // The default zoom position in a local: the wrapper works under strict globals.
    L.bind_wrapped("qv___list_glb_position", &G::list_glb_position,
                   {"list_glb_position", "surf_id, zm_pos",
                    {"local a = zm_pos or 1", "io.write(qv___list_glb_position(surf_id, a))", "io.write('\\n')"}});
    L.bind_wrapped("qv___profile_data", &Q::profile_data,
                   {"profile_data", "surf_id, x, y, zm_pos",
                    {"local a = zm_pos or 1", "return qv___profile_data(surf_id, x, y, a)"}});
    // A sequential surface answers with the medium light leaves into: GLS2 when
    // its RFR is TRANSMIT, GLS1 otherwise, whatever side its ID names.
    L.bind("index", lua::overloads(&Q::index, [](Id id, std::uint64_t wl) { return Q::index(id, wl, 1); },
                                   &Q::index_at_point,
                                   [](Id id, std::uint64_t wl, const lua::Table& point) {
                                       // A table as third argument leads here, a number to the
                                       // plain zoom form: index("S 2", 1, {0, 0, 5}) is evaluated
                                       // at zoom position 1.
                                       return Q::index_at_point(id, wl, point, 1);
                                   }),
           {"id, wl, zoom", "id, wl", "id, wl, point, zoom", "id, wl, point"});
    // Unlike index, omega has no form that supplies the zoom position.
    L.bind("omega", &Q::omega, {"id, zoom"});
}
