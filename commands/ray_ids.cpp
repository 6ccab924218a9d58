#include "commands/ray_ids.hpp"

#include <cmath>

#include "analysis/spot_diagram.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_escort.hpp"
#include "first_order/ref_rays.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "ray_records/ray_frames.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {

std::string list_name(k_Type_Denizens kind) { return keyword_table<k_Type_Denizens>().get_name(kind); }

// The primary wavelength of a 0-based zoom position (its range error when the
// position is beyond the system's).
std::uint64_t primary_wavelength(std::uint64_t zoom) { return g_system_wavelengths.pwl.get(zoom); }

}  // namespace

k_Surf_ID parse_surface_id(const std::string& id) {
    const k_DenizenEscort e(id);
    const std::uint64_t p = e.get_position();
    if (p == 0) throw APPception("While parsing surface id: surface position was zero!");
    const std::string& item = e.get_item_id();
    if (item == list_name(k_Type_Denizens::S)) {
        if (g_seq_surf_list.size() < p)
            throw APPception("While parsing surface id: surface position exceeds number of sequential surfaces!");
        return {0, p - 1};
    }
    if (item == list_name(k_Type_Denizens::N)) {
        if (g_nseq_surf_list.size() < p)
            throw APPception(
                "While parsing surface id: surface position exceeds number of non-sequential surfaces!");
        return {1, p - 1};
    }
    throw APPception("While parsing surface id: unrecognized surface type!");
}

std::optional<std::uint64_t> index_key(const lua::Table& t, const char* key) {
    const std::optional<lua_Integer> v = integer_field(t, key);
    if (!v) return std::nullopt;
    return static_cast<std::uint64_t>(*v) - 1;
}

std::uint64_t parse_ray_id(const lua::Table& rays) {
    std::string text;
    const int type = with_field(rays, "r", [&](const lua::Value& r) {
        if (r.type() == LUA_TSTRING) text = r.get<std::string>();
        else if (!r.is_nil() && r.type() != LUA_TNUMBER) refuse_field_value(r, "r", "a ray name or an integer");
        return r.type();
    });
    if (type == LUA_TNIL) return 0;
    // A count as every integer key takes it (integer_field).
    if (type == LUA_TNUMBER) return static_cast<std::uint64_t>(*integer_field(rays, "r"));
    const std::string name = to_upper(text);
    const auto& names = keyword_table<k_Type_RefRay>();
    if (!names.has_name(name)) throw APPception("Ray id string not recognized!");
    return static_cast<std::uint64_t>(names.get_value(name));
}

bool parse_ray_table(const lua::Table& rays, k_Ray_ID& id) {
    // Said as a refusal of the command that was given the table.
    const std::string unknown = first_unknown_key(rays, {"r", "f", "w", "z"});
    if (!unknown.empty()) throw lua::TypeError("unrecognized key " + unknown + " in the ray table");
    id.zoom = index_key(rays, "z").value_or(0);
    const std::optional<std::uint64_t> w = index_key(rays, "w");
    id.wl = w ? *w : primary_wavelength(id.zoom);
    const std::optional<lua_Integer> f = integer_field(rays, "f");
    if (f && *f == 0) {  // the user rays, kept in field slot 0
        const std::uint64_t r = parse_ray_id(rays);
        id.ray = r == 0 ? 0 : r - 1;
        return true;
    }
    if (f) id.field = static_cast<std::uint64_t>(*f) - 1;
    id.ray = parse_ray_id(rays);
    return false;
}

const k_Ray* find_ray(const lua::Value& v) {
    bool empty = true;  // no table, or one of no entries (raw)
    if (v.type() == LUA_TTABLE) lua::Table(v.state(), v.index()).for_each([&](lua_State*, int, int) { empty = false; });
    if (empty) return g_user_rays.get_last_ray();
    k_Ray_ID id;
    if (parse_ray_table(lua::Table(v.state(), v.index()), id)) return g_user_rays.get_user_ray(id);
    return g_ref_rays.get_ref_ray(id);
}

void parse_target_start(const lua::Table& rays, const lua::Table& position, k_Ray_ID& id, Eigen::Vector2d& xy) {
    if (parse_ray_table(rays, id)) throw APPception("Targeted tracing must start from a field!");
    // Two numbers, {x, y}: a table of rows ({{0, 0}}, {{0}, {0.5}}) is none.
    using Numbers = lua::Kind<std::vector<double>>;
    lua_State* L = position.state();
    if (L == nullptr || !Numbers::test(L, position.index()) || lua_rawlen(L, position.index()) != 2)
        throw APPception("Local position must provide X and Y position!");
    const std::vector<double> p = Numbers::get(L, position.index());
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) throw APPception("Local position must be finite!");
    xy = Eigen::Vector2d(p[0], p[1]);
}

namespace {
// t[key] less one (integer_field); 0 and below give the index the lists refuse
// as invalid.
std::optional<std::uint64_t> position_key(const lua::Table& t, const char* key) {
    const std::optional<lua_Integer> v = integer_field(t, key);
    if (!v) return std::nullopt;
    return *v < 1 ? UINT64_MAX : static_cast<std::uint64_t>(*v) - 1;
}
}  // namespace

k_FZW parse_fwz(const lua::Table& t) {
    k_FZW r;
    r.zoom = position_key(t, "z").value_or(0);
    r.field = position_key(t, "f").value_or(0);
    const std::optional<std::uint64_t> w = position_key(t, "w");
    // Every index is one the system has: the zoom position's refusal is that of
    // the primary-wavelength value, the field's and the wavelength's those of
    // their lists.
    const std::uint64_t primary = primary_wavelength(r.zoom);
    g_fields.check_position(r.field);
    r.wl = w ? *w : primary;
    g_system_wavelengths.check_position(r.wl);
    return r;
}

k_Param_RayTrace ray_state_to_local(const k_Param_RayTrace& node) {
    const k_Sphere* surface = get_surface_by_id(node.state.sur);
    if (surface == nullptr) throw APPception("Surface on ray path not found!");
    k_Param_RayTrace local = surface->ray_to_local(node);
    k_Ray_Frames frames;
    frames.init_from_settings();
    Eigen::Vector3cd field;
    frames.apply_to_state(local, field);
    local.state.E = Eigen::Vector3cd(field[0], field[1], 0.0);
    return local;
}

k_Surf_ID read_sur_option(const lua::Table& options) {
    if (const std::optional<std::string> s = surface_field(options, "sur")) return parse_surface_id(*s);
    return {0, g_seq_surf_list.size() - 1};
}

k_Type_Symmetry read_sym_option(const lua::Table& options) {
    if (const std::optional<std::string> s = string_field(options, "sym")) return parse_symmetry(*s);
    return k_Type_Symmetry::NONE;
}

}  // namespace Undo_UI
