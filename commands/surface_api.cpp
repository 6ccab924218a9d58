// The Lua face of the surface commands.
#include "commands/registration.hpp"
#include "commands/scene_system.hpp"

void register_surface_api(lua::State& L) {
    L.bind("get_scene", &Undo_UI::Scene_System::get_scene);
}
