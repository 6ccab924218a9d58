// The Lua face of the wavelength and field commands.
#include "commands/pim_reaction.hpp"
#include "commands/registration.hpp"
#include "commands/wavelength_system.hpp"

// Makes the wavelength and field commands callable from scripts. Wavelength, field and zoom
// numbers pass through 1-based; the wavelength and field commands subtract the 1 themselves.
void register_wavelength_field_api(lua::State& L) {
    using W = Undo_UI::Wavelength_System;
    using F = Undo_UI::Field_System;
    L.bind("ins_wl", &W::ins_wl, {"position, wavelength"});
    // A script may leave zm_pos out: the wrapper turns nil into 1, the first zoom position,
    // because the bound function takes both arguments.
    L.bind_wrapped("qv___set_pwl", &W::set_pwl,
                   {"set_pwl", "wl, zm_pos", {"local a = zm_pos or 1", "qv___set_pwl(wl, a)"}});
    L.bind_wrapped("qv___pwl", &W::get_pwl, {"get_pwl", "zm_pos", {"local a = zm_pos or 1", "return qv___pwl(a)"}});
    L.bind("zoom_pwl", &W::zoom_pwl);
    L.bind("dezoom_pwl", &W::dezoom_pwl, {"position"});
    L.bind("is_pwl_zoomed", &W::is_pwl_zoomed);
    L.bind("ins_fld", lua::overloads(&F::ins_fld, &F::ins_fld_described), {"position", "position, description"});
    L.bind("pim_reaction", lua::overloads(&Undo_UI::System_Settings::pim_reaction,
                                          &Undo_UI::System_Settings::pim_reaction_first),
           {"on, zm_pos", "on"});
}
