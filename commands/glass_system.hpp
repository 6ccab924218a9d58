#pragma once
// The glass commands over the process-wide glasses in use, and the Lua form of
// a glass: two plain tables, the information table ("glass", "type", "grin",
// "density", "cost") and the model-data table (a kind keyword and a table of
// numbers for each of "cte", "alpha", "dndt", "dispersion"), read into and
// written back from the two records the glass factory builds a glass from.
//
// User glasses are inserted and deleted as undoable steps; catalogue glasses
// are loaded and removed without undo records (a catalogue is unloaded only
// while nothing holds or may bring back one of its glasses). Positions are
// 1-based; every change follows commands/command_pattern.hpp.
#include <cstdint>
#include <string>
#include <vector>

#include "lua/lua_binding.hpp"
#include "materials/glass_params.hpp"

namespace Undo_UI {

class Glass_System {
public:
    // ---- the description tables ----------------------------------------------
    // The first failure ends the reading ("Unknown key in glass info: KEY!",
    // "Glass must have a name!", "Glass relative cost cannot be < 0!", "Material
    // type not found: KEYWORD!", ...); a value of the wrong Lua type under a known
    // key is refused naming the key (lua/lua_fields.hpp).
    static k_Params_GlassInformation aux_glass_info_from_luatbl(const lua::Table& t);
    static k_Params_GlassFactory aux_glass_factory_from_luatbl(const lua::Table& t);
    // The recorded description of a user glass into the target table: a key is
    // left out exactly when the reader would give its value by default.
    static void aux_glass_info_to_luatbl(const std::string& name, const lua::Table& t);
    static void aux_glass_factory_to_luatbl(const std::string& name, const lua::Table& t);
    // Empties t, then t[i] = {info = ..., data = ...} for the i-th name.
    static void aux_glass_recipes_to_luatbl(const std::vector<std::string>& names, const lua::Table& t);
    // The user glasses in use now / all user glasses in list order.
    static void aux_active_userglass_recipes(const lua::Table& t);
    static void aux_all_userglass_recipes(const lua::Table& t);

    // ---- user glasses ------------------------------------------------------------
    static void ins_myglass(const lua::Table& info, const lua::Table& data);
    // Appends the glass; undo deletes it by name, redo appends it again.
    static void aux_ins_myglass(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params);
    // "Glass not found: NAME!" while recording; undo inserts the glass again at
    // the place it had in the list.
    static void del_myglass(const std::string& name);

    // ---- queries -------------------------------------------------------------------
    // The glass's information text, or "NAME not found!".
    static std::string list_glass_info(const std::string& name);
    // {glass, density, cost, grin, type}, every key set.
    static lua::Table get_glass_info(lua_State* L, const std::string& name);
    static std::string list_myglasses();
    static std::string list_loaded_glasses();
    // The real part of the index of "AIR" at a system wavelength and zoom position.
    static double air_index(std::uint64_t wl, std::uint64_t zoom);
    // The default medium's name.
    static std::string get_medium();

    // ---- catalogues ----------------------------------------------------------------
    // True when the glass was built and loaded as NAME|CATALOGUE (upper case);
    // false when it is not loaded (already loaded, its data refused, the store
    // full), with the reason on standard error ("Catalogue glass not loaded:
    // G9|CAT (already loaded)").
    static bool add_catalog_glass(const lua::Table& info, const lua::Table& data, const std::string& catalog);
    static void remove_glass_catalog(const std::string& catalog);
    // Loads every glass of a makers' catalogue table (materials/catalogue_table.hpp)
    // as add_catalog_glass does; returns one line for each glass that is not loaded
    // ("Catalogue glass not loaded: N-BK7|SCHOTT (line 12: already loaded)"), or
    // the one line why no glass is ("Glass catalogue table not loaded: ...").
    // Beyond ten such lines one more gives the count of the others; once the
    // store of loaded glasses is full, one line says so with the limit and the
    // number of glasses left out.
    static std::vector<std::string> add_catalog_table(const std::string& text);
    // For the catalogue loader: "the store of loaded glasses is full (1000
    // glasses)" when it is, else empty.
    static std::string loaded_glasses_full();
};

}  // namespace Undo_UI
