#pragma once
// User rays from Lua: the user-ray node, a table that starts one ray at a
// point of a surface ({pos = {x, y}, dir = {sx, sy}, jv = {{re, im}, {re, im}},
// sur = "S 1", seq = true, z = 1, w = primary}), and the commands on the
// user-ray store: add_ray, del_ray, reset_user_rays, num_of_user_rays. None of
// them records undo. The node is also the start of first_order(node, end).
#include <cstdint>
#include <optional>
#include <string>

#include "lua/lua_binding.hpp"
#include "lua/lua_tables.hpp"
#include "ray_records/ray_state.hpp"

namespace Undo_UI {

struct User_Ray_System {
    // A node as read, each key once, nothing of the system looked at: a key
    // of no node is refused first ("While parsing user ray node: unrecognized
    // key <k>!"), then a value of the wrong kind under a key
    // (lua/lua_fields.hpp: "the key dir must be a table, got 'x'"); "sur" is
    // a surface ID string or the number of a sequential surface.
    struct Node {
        std::optional<k_Rows> pos, dir, jv;
        std::optional<std::string> sur;
        std::optional<bool> seq;
        std::optional<lua_Integer> z, w;
    };
    static Node read_user_ray_node(const lua::Table& node);
    // The node as a start record, wavelength and zoom still 1-based; the
    // Jones vector in E's first two components, the slopes in dir's first two.
    // The form taking a Lua table reads it first.
    static k_Param_RayTrace parse_user_ray_node(const Node& node);
    static k_Param_RayTrace parse_user_ray_node(const lua::Table& node);
    // Completes a record whose wavelength and zoom are 0-based: the direction
    // from the slopes (reversed on a sequential start where light travels
    // backwards) and the medium of the start surface's first side.
    static void prepare_user_ray_start(k_Param_RayTrace& start);
    // The Jones vector in E's first two components as the field along the
    // ray's local axes (POL_PLANE), normalised (a zero field stays zero).
    static void apply_jones_vector(k_Param_RayTrace& start);
    // A parsed node's record made a start: wavelength and zoom 0-based, then
    // prepare_user_ray_start and apply_jones_vector.
    static void finish_user_ray_start(k_Param_RayTrace& start);

    static void add_ray(const lua::Table& node);
    // 1-based ray number, wavelength and zoom; silent for a ray that is not there.
    static void del_ray(std::uint64_t rnum, std::uint64_t wl, std::uint64_t zm);
    static void reset_user_rays();
    static std::uint64_t num_of_user_rays(std::uint64_t wl, std::uint64_t zm);
};

}  // namespace Undo_UI
