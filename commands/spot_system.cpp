/*
 * Turns a Lua options table into a spot request, runs the analysis on it and copies the outcome
 * into a new Lua table. All options are read before any is interpreted, and f/z/w, sur and sym are
 * then parsed in that order, so the first bad one decides the error. The default form takes the
 * same path with an empty table.
 */
#include "commands/spot_system.hpp"

#include <Eigen/Core>

#include "analysis/spot_data.hpp"
#include "base/exceptions.hpp"
#include "commands/ray_ids.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"

namespace Undo_UI {

lua::Table Spot_System::spot_data(lua_State* L, const lua::Table& options) {
    refuse_unknown_keys(options, {"f", "z", "w", "sur", "sym", "grid"}, "spot_data");
    // Every key read before the system is looked at.
    const k_FZW_Keys keys = read_fzw(options);
    const std::optional<std::string> sur = surface_field(options, "sur");
    const std::optional<std::string> sym = string_field(options, "sym");
    const std::optional<lua_Integer> grid = integer_field(options, "grid");
    const k_FZW fzw = parse_fwz(keys);
    k_Spot_Request request;
    request.field = fzw.field;
    request.zoom = fzw.zoom;
    request.wl = fzw.wl;
    request.surface = sur_option(sur);
    request.sym = sym_option(sym);
    // A grid of -2 wraps to 2^64 - 2 here; without the option the request keeps its own default.
    if (grid) request.grid = static_cast<std::uint64_t>(*grid);  // a negative one is refused as too large
    // The leading :: reaches the global analysis function; the bare name would find this member
    // instead.
    const k_Spot_Data data = ::spot_data(request);

    const lua::Table t = lua::Table::create(L, 0, 6);
    // Set before the emptiness test so that the early return still carries a count; a filled spot
    // overwrites it below.
    t.raw_set("rays", static_cast<lua_Integer>(0));
    if (data.spots.rows() == 0) {
        if (!data.error.empty()) t.raw_set("error", data.error);
        return t;
    }
    t.raw_set("rms", data.figures.rms);
    t.raw_set("airy", data.airy);
    t.raw_set("rays", static_cast<lua_Integer>(data.figures.rays));
    t.raw_set("chf2cen", std::vector<double>{data.figures.chf2cen.x(), data.figures.chf2cen.y()});
    t.raw_set("uncliped", data.figures.uncliped);
    lua::detail::ensure_stack(L, 2);
    const lua::Table spots = lua::Table::create(L, static_cast<int>(data.spots.rows()), 0);
    append_matrix_to_luatbl(spots, Eigen::MatrixXd(data.spots));
    // Takes its value from the top of the Lua stack, so spots must still be the topmost entry
    // here.
    t.raw_set_top("spots");
    return t;
}

lua::Table Spot_System::default_spot_data(lua_State* L) {
    lua::detail::ensure_stack(L, 1);
    return spot_data(L, lua::Table::create(L));
}

}  // namespace Undo_UI
