#pragma once
// The utility commands of scripts: where a surface sits in the global
// coordinate system. Zoom positions are 1-based here.
#include <cstdint>
#include <string>

#include "lua/lua_binding.hpp"

namespace Undo_UI {

class UserUtilities_System {
public:
    // The surface frame of the surface at the zoom position as three rows
    // {R(i,1), R(i,2), R(i,3), t(i)}: t the global coordinates of the surface's
    // local origin, R the rotation that maps global to local coordinates (a
    // global point p is the local point R (p - t)), so row i of R is the global
    // direction of local axis i. The zoom position is checked first ("Zoom
    // position out of range!"), then the surface ID (its parse refusals,
    // "Surface not found!"). Reads only; records nothing.
    static lua::Table repos_matrix(lua_State* L, const std::string& surf_id, std::uint64_t zoom);
};

}  // namespace Undo_UI
