/*
 * Turns what a Lua script writes to name rays, surfaces, fields and options into 0-based indices,
 * and looks up the ray or surface meant. Most work is split in two: a read step copies the keys
 * out of the Lua table into a plain struct, and a parse step then checks that struct against the
 * global lists. Reading can run Lua code, so it is finished before the system is consulted. The
 * overloads taking Lua tables simply chain the two steps.
 */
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

// Converts the 1-based position to a 0-based index beside a list number. With five sequential
// surfaces "S 3" gives {0, 2}, "S 5" gives {0, 4} and "S 6" is refused.
k_Surf_ID parse_surface_id(const std::string& id) {
    const k_DenizenEscort e(id);
    const std::uint64_t p = e.get_position();
    // Zero has to be caught here: it would pass both size tests below, and p - 1 would then wrap
    // round to the largest unsigned value.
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

k_Ray_Table read_ray_keys(const lua::Table& rays) {
    k_Ray_Table t;
    t.named = true;
    // Said as a refusal of the command that was given the table.
    const std::string unknown = first_unknown_key(rays, {"r", "f", "w", "z"});
    // Raised before any key is read, so a misspelt key is reported instead of quietly falling back
    // to a default.
    if (!unknown.empty()) throw lua::TypeError("unrecognized key " + unknown + " in the ray table");
    t.z = integer_field(rays, "z");
    t.w = integer_field(rays, "w");
    t.f = integer_field(rays, "f");
    // At most one of ray_name and ray_number gets set. Nil sets neither, which parse_ray_id later
    // reads as 0.
    with_field(rays, "r", [&](const lua::Value& r) {
        if (r.type() == LUA_TSTRING) {
            t.ray_name = r.get<std::string>();
        } else if (r.type() == LUA_TNUMBER) {
            // A count as every integer key takes it (integer_field).
            if (!r.is<lua_Integer>()) refuse_field_value(r, "r", "an integer");
            t.ray_number = r.get<lua_Integer>();
        } else if (!r.is_nil()) {
            refuse_field_value(r, "r", "a ray name or an integer");
        }
    });
    return t;
}

k_Ray_Table read_ray_table(const lua::Value& v) {
    bool entries = false;  // no table, or one of no entries (raw)
    // Walking the entries is how emptiness is found: the keys are strings, which Lua's length
    // operator does not count.
    if (v.type() == LUA_TTABLE) lua::Table(v.state(), v.index()).for_each([&](lua_State*, int, int) { entries = true; });
    if (!entries) return {};
    return read_ray_keys(lua::Table(v.state(), v.index()));
}

std::uint64_t parse_ray_id(const k_Ray_Table& rays) {
    // A negative number wraps to a huge unsigned value here, for example -1 to UINT64_MAX, and is
    // left for the ray stores to reject.
    if (rays.ray_number) return static_cast<std::uint64_t>(*rays.ray_number);
    if (!rays.ray_name) return 0;
    const std::string name = to_upper(*rays.ray_name);
    const auto& names = keyword_table<k_Type_RefRay>();
    // Tested ahead of get_value so that an unknown name gives this message. The upper-casing above
    // lets 'ch' match "CH".
    if (!names.has_name(name)) throw APPception("Ray id string not recognized!");
    return static_cast<std::uint64_t>(names.get_value(name));
}

bool parse_ray_table(const k_Ray_Table& rays, k_Ray_ID& id) {
    // The zoom position has to be settled first because the default wavelength on the next line
    // depends on it. z = 2 gives index 1, and a missing z gives 0.
    id.zoom = rays.z ? static_cast<std::uint64_t>(*rays.z) - 1 : 0;
    id.wl = rays.w ? static_cast<std::uint64_t>(*rays.w) - 1 : primary_wavelength(id.zoom);
    if (rays.f && *rays.f == 0) {  // the user rays, kept in field slot 0
        const std::uint64_t r = parse_ray_id(rays);
        // A missing r, r = 0 and r = 1 all name the first user ray, index 0; r = 2 gives index 1.
        id.ray = r == 0 ? 0 : r - 1;
        return true;
    }
    // Without f the field stays as the caller set it, so a zeroed id means the first field. The
    // ray value is not reduced by one here, since reference kinds already count from 0.
    if (rays.f) id.field = static_cast<std::uint64_t>(*rays.f) - 1;
    id.ray = parse_ray_id(rays);
    return false;
}

bool parse_ray_table(const lua::Table& rays, k_Ray_ID& id) { return parse_ray_table(read_ray_keys(rays), id); }

const k_Ray* find_ray(const k_Ray_Table& rays) {
    if (!rays.named) return g_user_rays.get_last_ray();
    k_Ray_ID id;
    // The returned flag picks the store, and the same id means different rays in each: ray 0 is
    // the first user ray in one and the "CH" kind in the other.
    if (parse_ray_table(rays, id)) return g_user_rays.get_user_ray(id);
    return g_ref_rays.get_ref_ray(id);
}

const k_Ray* find_ray(const lua::Value& v) { return find_ray(read_ray_table(v)); }

// An unusable position is not refused here but left unset, so that parse_target_start can complain
// about the ray table first.
k_Target_Start read_target_start(const lua::Table& rays, const lua::Table& position) {
    k_Target_Start start;
    start.rays = read_ray_keys(rays);
    lua_State* L = position.state();
    if (L == nullptr || !lua::readable_as_sequence(L, position.index())) return start;
    // Numbers only: a table of rows ({{0, 0}}, {{0}, {0.5}}) is no position.
    std::vector<double> numbers;
    bool all_numbers = true;
    lua::for_each_element(position, [&](lua_State* S, int e) {
        // lua_type looks at the actual type, so a numeric string such as "0.5" counts as no
        // number, though lua_isnumber would accept it.
        if (lua_type(S, e) == LUA_TNUMBER) numbers.push_back(lua_tonumber(S, e));
        else all_numbers = false;
    });
    // An empty sequence also arrives here and stores an empty vector, which the size test in
    // parse_target_start refuses.
    if (all_numbers) start.position = std::move(numbers);
    return start;
}

void parse_target_start(const k_Target_Start& start, k_Ray_ID& id, Eigen::Vector2d& xy) {
    if (parse_ray_table(start.rays, id)) throw APPception("Targeted tracing must start from a field!");
    if (!start.position || start.position->size() != 2)
        throw APPception("Local position must provide X and Y position!");
    const std::vector<double>& p = *start.position;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) throw APPception("Local position must be finite!");
    xy = Eigen::Vector2d(p[0], p[1]);
}

void parse_target_start(const lua::Table& rays, const lua::Table& position, k_Ray_ID& id, Eigen::Vector2d& xy) {
    parse_target_start(read_target_start(rays, position), id, xy);
}

namespace {
// A 1-based value less one; 0 and below give the index the lists refuse as
// invalid.
std::optional<std::uint64_t> position_index(const std::optional<lua_Integer>& v) {
    // Absent is kept apart from invalid: parse_fwz gives nullopt a default, whereas UINT64_MAX
    // goes on to the range checks and fails there.
    if (!v) return std::nullopt;
    return *v < 1 ? UINT64_MAX : static_cast<std::uint64_t>(*v) - 1;
}
}  // namespace

k_FZW_Keys read_fzw(const lua::Table& t) {
    k_FZW_Keys keys;
    keys.z = integer_field(t, "z");
    keys.f = integer_field(t, "f");
    keys.w = integer_field(t, "w");
    return keys;
}

// For example z = 2 and w = 3 with no f give zoom 1, field 0 and wavelength 2.
k_FZW parse_fwz(const k_FZW_Keys& keys) {
    k_FZW r;
    r.zoom = position_index(keys.z).value_or(0);
    r.field = position_index(keys.f).value_or(0);
    const std::optional<std::uint64_t> w = position_index(keys.w);
    // Every index is one the system has: the zoom position's refusal is that of
    // the primary-wavelength value, the field's and the wavelength's those of
    // their lists.
    const std::uint64_t primary = primary_wavelength(r.zoom);
    g_fields.check_position(r.field);
    r.wl = w ? *w : primary;
    g_system_wavelengths.check_position(r.wl);
    return r;
}

k_FZW parse_fwz(const lua::Table& t) { return parse_fwz(read_fzw(t)); }

// Works on copies, so the caller's node keeps its global coordinates. The surface conversion must
// come first, as apply_to_state takes the local state to find the field components.
k_Param_RayTrace ray_state_to_local(const k_Param_RayTrace& node) {
    const k_Sphere* surface = get_surface_by_id(node.state.sur);
    if (surface == nullptr) throw APPception("Surface on ray path not found!");
    k_Param_RayTrace local = surface->ray_to_local(node);
    k_Ray_Frames frames;
    frames.init_from_settings();
    Eigen::Vector3cd field;
    frames.apply_to_state(local, field);
    // Only two components are taken over; the third is set to zero because a Jones vector has none
    // along the ray.
    local.state.E = Eigen::Vector3cd(field[0], field[1], 0.0);
    return local;
}

k_Surf_ID sur_option(const std::optional<std::string>& sur) {
    if (sur) return parse_surface_id(*sur);
    // The last index of the sequential list, for example 4 when it holds five surfaces.
    return {0, g_seq_surf_list.size() - 1};
}

k_Type_Symmetry sym_option(const std::optional<std::string>& sym) {
    return sym ? parse_symmetry(*sym) : k_Type_Symmetry::NONE;
}

k_Surf_ID read_sur_option(const lua::Table& options) { return sur_option(surface_field(options, "sur")); }

k_Type_Symmetry read_sym_option(const lua::Table& options) { return sym_option(string_field(options, "sym")); }

}  // namespace Undo_UI
