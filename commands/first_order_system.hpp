#pragma once
// The first-order properties to Lua: the record the reference rays keep per
// zoom position, as a table (first_order(zoom)) or as text (the listing behind
// list_fo), and first order afresh along one ray from a user-ray node to an
// end surface (first_order(node, end_surface)). Nothing here changes the
// system.
#include <cstdint>
#include <string>

#include "lua/lua_binding.hpp"

namespace Undo_UI {

struct First_Order_System {
    // {F1, F2, m_ENP, m_XP, PP1, NP1, PP2, NP2, Ref_ENP, ENP_POS = {x, y, z},
    // ENP_DIR, XP_POS, XP_DIR} of a 1-based zoom position. "Zoom position out
    // of range!", "First order properties were not estimated!".
    static lua::Table first_order_zoom(lua_State* L, std::uint64_t zoom_position);
    static lua::Table first_order_first(lua_State* L) { return first_order_zoom(L, 1); }
    // The record as text; its own failures come back as text.
    static std::string list_fir(std::uint64_t zoom_position);
    // {FO = 10 rows {XZ, YZ}, REF = 4 rows {x, y, z}} along the node's ray to
    // the 1-based sequential end surface (0: the last before the image).
    static lua::Table first_order_ray(lua_State* L, const lua::Table& node, std::uint64_t end_surface);
};

}  // namespace Undo_UI
