// The Lua face of the surface commands.
#include "commands/registration.hpp"
#include "commands/scene_system.hpp"
#include "commands/surface_system.hpp"

void register_surface_api(lua::State& L) {
    using S = Undo_UI::Surf_List_System;
    S::install_hooks();
    L.bind("ins_surf", lua::overloads(&S::ins_surf, &S::ins_surf_typed, &S::ins_surf_described));
    L.bind("change_surf", &S::change_surf);
    L.bind_wrapped("qv___set_stop", &S::set_stop,
                   {"set_stop", "surf, zm_pos", {"local a = zm_pos or 1", "qv___set_stop(surf, a)"}});
    L.bind_wrapped("qv___stop", &S::get_stop, {"get_stop", "zm_pos", {"local a = zm_pos or 1", "return qv___stop(a)"}});
    L.bind("zoom_stop", &S::zoom_stop);
    L.bind("is_stop_zoomed", &S::is_stop_zoomed);
    L.bind_wrapped("qv___dezoom_stop", &S::dezoom_stop,
                   {"dezoom_stop", "pos", {"local a = pos or 1", "qv___dezoom_stop(a)"}});
    L.bind("get_scene", &Undo_UI::Scene_System::get_scene);
}
