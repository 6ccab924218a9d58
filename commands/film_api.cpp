// The Lua face of the film commands.
#include "commands/command_pattern.hpp"
#include "commands/film_system.hpp"
#include "commands/registration.hpp"

// Binds the film commands under their Lua names; the listing is bound as qv___list_films, together
// with a wrapper built for the name list_films.
void register_film_api(lua::State& L) {
    using F = Undo_UI::Film_System;
    L.bind("add_film", &F::add_film, {"description"});
    L.bind("del_film", &F::del_film, {"name"});
    L.bind_wrapped("qv___list_films", &F::list_films, Undo_UI::listing_wrapper("list_films", "qv___list_films"));
    L.bind("stack_calc", &F::stack_calc, {"options"});
}
