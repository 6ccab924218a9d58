#pragma once
// The state queries of scripts: what kind an item is, the keywords of its
// active parameters, the whole state of one parameter, the recipes of the user
// glasses and of the films, the global references and the stop per zoom
// position, each as a new Lua table (or string). They only read: none of them
// changes the model, announces a change or pushes an undo record. Positions
// and zoom positions are 1-based in what they return.
#include <string>
#include <vector>

#include "lua/lua_binding.hpp"
#include "core/prm_state.hpp"

namespace Undo_UI {

class Script_System {
public:
    // The item's kind keyword: its surface type ("SPHERE", "CONIC", ...) for a
    // surface, "DEFAULT" for any other item. A keyword in the ID plays no part;
    // a whole-list ID is out of range.
    static std::string kind_of(const std::string& id);
    // The keywords of the item's active parameters (of the list's own
    // parameters for a list-wide ID such as "TEM" or "W"), REPOS before FTYP
    // before X and DOE before DE0 when they occur.
    static std::vector<std::string> active_prms(const std::string& id);
    // {values, variable, tolerating, tolerance, reactions} of the parameter the
    // ID names; see aux_denvars_to_luatbl.
    static lua::Table prm_state(lua_State* L, const std::string& id);
    // The recipes {info, data} of the user glasses in use / of every user glass,
    // and the film tables {film, layers} at zoom position 1: tables that
    // ins_myglass and add_film take back.
    static lua::Table active_userglass_recipies(lua_State* L);
    static lua::Table all_userglass_z1_recipies(lua_State* L);
    static lua::Table all_films_z1_recipies(lua_State* L);
    // Pairs {referring ID, referenced ID}: the sequential surfaces first ("S p",
    // then "GLS2 S p"), then the non-sequential ones ("N p", "GLS1 N p",
    // "GLS2 N p"), each as the global-reference commands take it.
    static lua::Table global_ref_map(lua_State* L);
    // The 1-based stop surface at each zoom position the stop holds (one entry
    // while it is not zoomed).
    static lua::Table stop_surface_list(lua_State* L);

    // The snapshot as the table prm_state returns, pushed onto L: values one
    // per slot; variable, tolerating and tolerance per slot (false, false, 0 for
    // each value when the snapshot holds none); reactions per slot as
    // {source_name, source_pos, destination_pos, scale, offset}, 1-based and in
    // display form (a neutral {"", 1, 1, 1, 0} for each value when it holds none).
    static lua::Table aux_denvars_to_luatbl(lua_State* L, const k_Prm_State& state);
};

}  // namespace Undo_UI
