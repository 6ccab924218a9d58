#pragma once
// Single rays from Lua: targeted tracing, the ray records and the position,
// direction and path-length queries. Rays are named by ray tables
// (commands/ray_ids.hpp); an empty table, or no table, is the last single
// traced ray, the one trace_ray traced last.
//
//   trace_ray(rays, {x, y}, "S 3")   aimed at the local point of the surface
//   trace_ray(rays, {x, y}, true)    through the pupil point, in units of the
//                                    pupil radius (true: entrance, false: exit)
//       -> {success = true} or {success = false, error = <status keyword>}
//   ray_info(rays)      {seq, w, z, [error], nodes = {node, ...}}
//   ray_endinfo(rays)   {seq, w, z, [error], node = {node}} (the current state)
//       node: {pos = {x, y, z}, dir = {x, y, z}, E = {Re Jx, Im Jx, Re Jy,
//              Im Jy, 0, 0}, sur = "S 3", type = "T", medium = "AIR",
//              phase = optical path, ncost = {re, im}}, in the local frame of
//              its surface
//   ray_pos / ray_dir / ray_dir_emergent(rays, where, [frame])
//       x, y, z of the ray arriving at (leaving) surface `where`, in the frame
//       of `frame` (default `where`): surface ID strings, or 1-based numbers of
//       sequential surfaces taken without a range check
//   ray_opd(rays, from, to), ray_opd(rays, a, b), ray_opd(rays, n)
//       optical path from leaving `from` to reaching `to` (n: n to n + 1);
//       numbers are read as the surface IDs "S a", "S b"
//
// A ray status below 7 is a success. Refusals: "Ray not found!", "Surface info
// missing on ray path!" (the state or the frame surface is not there), and
// those of the identifiers and of k_Ray_Ident. Nothing changes the system or
// records undo; trace_ray replaces the last single traced ray (also when its
// trace fails, not when it is refused).
#include <cstdint>
#include <string>
#include <tuple>

#include "commands/ray_ids.hpp"
#include "lua/lua_binding.hpp"
#include "ray_records/surface_id.hpp"

namespace Undo_UI {

struct Ray_System {
    using Triple = std::tuple<double, double, double>;
    enum class Quantity { position, direction, emergent };

    static lua::Table trace_ray_to_surface(lua_State* L, const lua::Table& rays, const lua::Table& position,
                                           const std::string& surface);
    static lua::Table trace_ray_in_pupil(lua_State* L, const lua::Table& rays, const lua::Table& position,
                                         bool object_space);

    static lua::Table ray_info(lua_State* L, const lua::Table& rays);
    static lua::Table last_ray_info(lua_State* L);
    static lua::Table ray_endinfo(lua_State* L, const lua::Table& rays);
    static lua::Table last_ray_endinfo(lua_State* L);

    // The position or direction of Q at `where` in the frame of `frame`, of
    // the ray a ray table as read names.
    static Triple ray_vector(Quantity Q, const k_Ray_Table& rays, const k_Surf_ID& where, const k_Surf_ID& frame);
    // The four forms of ray_pos, ray_dir and ray_dir_emergent; each reads the
    // ray table before it looks at the system.
    template <Quantity Q> struct Vector_Query {
        static Triple by_ids(const lua::Table& rays, const std::string& where, const std::string& frame);
        static Triple by_id(const lua::Table& rays, const std::string& where) { return by_ids(rays, where, where); }
        static Triple by_numbers(const lua::Table& rays, std::uint64_t where, std::uint64_t frame) {
            return ray_vector(Q, read_ray_table(rays), {0, where - 1}, {0, frame - 1});
        }
        static Triple by_number(const lua::Table& rays, std::uint64_t where) {
            return by_numbers(rays, where, where);
        }
    };

    static double ray_opd(const lua::Table& rays, const std::string& from, const std::string& to);
    static double ray_opd_between(const lua::Table& rays, std::int64_t from, std::int64_t to);
    static double ray_opd_after(const lua::Table& rays, std::int64_t surface);
};

extern template struct Ray_System::Vector_Query<Ray_System::Quantity::position>;
extern template struct Ray_System::Vector_Query<Ray_System::Quantity::direction>;
extern template struct Ray_System::Vector_Query<Ray_System::Quantity::emergent>;

}  // namespace Undo_UI
