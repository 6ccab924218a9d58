#pragma once
// spot_data(options) from Lua: the spot diagram of one field point. Options
// (each optional): f, z, w (1-based integers; w defaults to the primary
// wavelength of z), sur (a surface ID string; the last sequential surface),
// sym ("NONE", "ROT", "YZ", "XZ" in any case; NONE), grid (an even integer
// from 4 to 30; 10). A value of another type is the key's default; any other
// key is refused ("spot_data: unrecognized key <k>!"). The result:
// {rays = n, rms, airy, chf2cen = {x, y}, uncliped, spots = {{x, y}, ...}},
// or {rays = 0} for an empty spot, with error = why when the slot has no
// pupil grid (a failed reference ray, an extent zero or not finite). Errors
// come in the order f/z/w, sur, sym, grid. Changes nothing and records no
// undo.
#include "lua/lua_binding.hpp"

namespace Undo_UI {

struct Spot_System {
    static lua::Table spot_data(lua_State* L, const lua::Table& options);
    static lua::Table default_spot_data(lua_State* L);
};

}  // namespace Undo_UI
