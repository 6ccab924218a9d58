#pragma once
// Rays and surfaces named from Lua, as the ray commands, the ray queries, the
// user-ray commands and the analyses read them:
//
//   surface ID string   "S 3", "N 1", "S 'front'" (a parameter keyword or other
//                       words of the ID are ignored); 1-based
//   ray table           {r = 'CH' | 'XP' | 'XM' | 'YP' | 'YM' | integer,
//                        f = field (0: the user rays), w = wavelength, z = zoom}
//                       f, w, z 1-based; r of a reference ray is its 0-based
//                       kind ("CH" 0 .. "YM" 4), of a user ray (f = 0) 1-based
//   f/z/w table         {f = field, z = zoom, w = wavelength}, 1-based
//   local position      {x, y}
//
// The keys are read by lua/lua_fields.hpp: an integer key takes a Lua integer
// or a float of integral value, a surface key an ID string or a whole number
// (the sequential surface at that position), and a value of any other kind is
// refused naming the key. A 1-based value less one is kept as an unsigned
// index, so 0 or a negative value becomes an index that no list holds; every
// reader of an index checks it against the system (the ray stores,
// k_Ray_Ident, the spot diagram) before using it. A missing "w" is the primary
// wavelength of the chosen zoom position, whose look-up refuses a zoom position
// beyond the system's ("<label> : Zoom position out of range!").
//
// Keys other than a table's own are refused, naming the key. Failures are
// APPception texts (the item-ID, table-reader and linear-algebra errors pass
// through unchanged). Nothing here changes the system. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "lua/lua_binding.hpp"
#include "core/keyword_tables.hpp"
#include "ray_records/ray.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/surface_id.hpp"

namespace Undo_UI {

// The surface an ID string names: {0, p - 1} for "S p", {1, p - 1} for "N p",
// p from 1 to the list's count. "While parsing surface id: surface position
// was zero!" (whatever the list letter), "... surface position exceeds number
// of sequential surfaces!", "... exceeds number of non-sequential surfaces!",
// "... unrecognized surface type!" (any other letter).
k_Surf_ID parse_surface_id(const std::string& id);

// A ray table as read, each key once, nothing of the system looked at yet
// (reading it may run Lua code: see lua/lua_fields.hpp). read_ray_keys reads
// the keys of a ray table: "unrecognized key <k> in the ray table" for a key
// other than r, f, w, z, and a value of the wrong kind is refused naming its
// key ("the key r must be a ray name or an integer, got true").
// read_ray_table reads what find_ray takes: a value that is not a table, or a
// table of no entries (raw), names the last single traced ray ("named" false,
// nothing read); any other table is read by read_ray_keys.
struct k_Ray_Table {
    bool named = false;
    std::optional<lua_Integer> z, w, f;
    std::optional<lua_Integer> ray_number;
    std::optional<std::string> ray_name;
};
k_Ray_Table read_ray_keys(const lua::Table& rays);
k_Ray_Table read_ray_table(const lua::Value& v);

// The ray value of "r": 0 when absent, an integer as it is (no range check), a
// reference-ray name in any letter case as its kind; "Ray id string not
// recognized!" for any other string.
std::uint64_t parse_ray_id(const k_Ray_Table& rays);

// Fills id (zeroed by the caller) from the ray table: the zoom position, the
// wavelength (absent: the primary wavelength of that zoom position, whose
// look-up refuses a zoom position beyond the system's), then the field and the
// ray; true when it names a user ray (f = 0: field slot 0, ray number less one
// unless 0). The form taking a Lua table reads it first.
bool parse_ray_table(const k_Ray_Table& rays, k_Ray_ID& id);
bool parse_ray_table(const lua::Table& rays, k_Ray_ID& id);

// The ray a ray table names: the last single traced ray when it names none,
// else the user ray or the reference ray; null when there is none (callers say
// "Ray not found!"). The form taking a Lua value reads it first.
const k_Ray* find_ray(const k_Ray_Table& rays);
const k_Ray* find_ray(const lua::Value& v);

// The start of a targeted trace as read: the ray table and the local position's
// numbers when it holds numbers only (its elements read as
// lua::for_each_element reads them), else nothing.
struct k_Target_Start {
    k_Ray_Table rays;
    std::optional<std::vector<double>> position;
};
k_Target_Start read_target_start(const lua::Table& rays, const lua::Table& position);

// The start of a targeted trace: the reference ray of the ray table (refused
// with "Targeted tracing must start from a field!" for a user ray, before the
// position is looked at) and the local position {x, y}: "Local position must
// provide X and Y position!" unless it holds exactly two numbers, "Local
// position must be finite!" for NaN or an infinity; {{x, y}} is none. The
// form taking Lua tables reads them first.
void parse_target_start(const k_Target_Start& start, k_Ray_ID& id, Eigen::Vector2d& xy);
void parse_target_start(const lua::Table& rays, const lua::Table& position, k_Ray_ID& id, Eigen::Vector2d& xy);

// 0-based field, zoom position and wavelength of an f/z/w table ("z", then
// "f", then "w" read), each an integer (integer_field: 2.0 is 2, 2.5 refused)
// that the system has: a zoom position beyond the system's with the primary
// wavelength's refusal ("PWL : Zoom position out of range!"), a field or a
// wavelength with its list's (" F 5 : Position out of range!"). Other keys are
// left to the caller. read_fzw reads the keys alone; the form of parse_fwz
// taking a Lua table reads it first.
struct k_FZW_Keys {
    std::optional<lua_Integer> z, f, w;
};
struct k_FZW {
    std::uint64_t field = 0;
    std::uint64_t zoom = 0;
    std::uint64_t wl = 0;
};
k_FZW_Keys read_fzw(const lua::Table& t);
k_FZW parse_fwz(const k_FZW_Keys& keys);
k_FZW parse_fwz(const lua::Table& t);

// One node of a ray path (the ray's start record with the node's state) in the
// local frame of the node's surface at the record's zoom position, its field
// replaced by the Jones vector along the ray-local axes of the POL_PLANE
// setting: (Jx, Jy, 0). "Surface on ray path not found!" when the surface is
// gone. The ray is not touched.
k_Param_RayTrace ray_state_to_local(const k_Param_RayTrace& node);

// Options of the analyses: "sur" as a surface (surface_field: an ID string or
// a whole number), absent the last surface of the sequential list; "sym" as a
// symmetry keyword (parse_symmetry), absent NONE. sur_option and sym_option
// take the value as read; the read_ forms read the key first.
k_Surf_ID sur_option(const std::optional<std::string>& sur);
k_Type_Symmetry sym_option(const std::optional<std::string>& sym);
k_Surf_ID read_sur_option(const lua::Table& options);
k_Type_Symmetry read_sym_option(const lua::Table& options);

}  // namespace Undo_UI
