// The Lua face of the utility commands.
#include "commands/registration.hpp"
#include "commands/utility_system.hpp"

void register_utility_api(lua::State& L) {
    using U = Undo_UI::UserUtilities_System;
    L.bind("scale_lens", lua::overloads(&U::scale_lens, &U::scale_lens_default));
}
