#pragma once
// The film commands: named thin-film stacks of the film library made from a
// film table {film = NAME, layers = {{glass, thickness (nm)}, ...}} (layer 1
// faces the incident medium), deleted and listed, as undoable steps; the film
// analysis of one film between a medium and a substrate; and the two services
// the whole-system memento and the state queries use (the library memento and
// the film tables of every film).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lua/lua_binding.hpp"

namespace Undo_UI {

class Film_System {
public:
    // Reads the film table (entries and their items by index 1 .. n), then
    // aux_add_film. A key other than "film" and "layers" is refused
    // ("add_film: unrecognized key <k>!").
    static void add_film(const lua::Table& t);
    // Builds the film from the recipe; undo removes it, redo builds it again.
    static void aux_add_film(const std::string& name, const std::vector<std::string>& glasses,
                             const std::vector<double>& thicknesses);
    // Removes a film nothing else holds; undo makes it again as it was.
    static void del_film(const std::string& name);
    // The film names in byte order, one a line.
    static std::string list_films();

    // The memento of the whole library: with false it adds every film it took
    // (empty, then its layers), with true it restores their reactions. The caller
    // empties the library before the first pass.
    static std::function<void(bool)> aux_film_store_mnto();
    // t[i] = the film table of the i-th film in name order (zoom position 1).
    static void aux_films_to_luatbl(const lua::Table& t);

    // The film analysis: for each angle of incidence (degrees) the angle, Rs,
    // Rp, Ts, Tp and the phases (degrees) of rs, rp, ts, tp. Options: "film",
    // "substrate" (required), "medium" ("AIR"), "z" (1), "w" (the primary
    // wavelength of z), "angs" ({0}); any other key is refused ("stack_calc:
    // unrecognized key <k>!"), and so is an angle outside [0, 90) or NaN
    // ("Angle of incidence, <a>, out of range [0, 90)!").
    static lua::Table stack_calc(lua_State* L, const lua::Table& t);
};

}  // namespace Undo_UI
