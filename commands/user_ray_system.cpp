// User rays from Lua.
#include "commands/user_ray_system.hpp"

#include <optional>
#include <string>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/ray_ids.hpp"
#include "core/zoom_state.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "ray_records/ray_frames.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {

// The first two rows of a node's table, each with at least `width` numbers.
const k_Rows& node_rows(const k_Rows& rows, std::size_t width, const char* failure) {
    // Both rows are measured before the caller indexes them: one number each for a position or
    // direction, two for a Jones vector. Further rows are ignored.
    if (rows.size() < 2 || rows[0].size() < width || rows[1].size() < width)
        throw APPception(std::string("While parsing user ray node: ") + failure);
    return rows;
}

}  // namespace

User_Ray_System::Node User_Ray_System::read_user_ray_node(const lua::Table& node) {
    // Runs before any value is read, so a misspelt key is reported instead of quietly leaving its
    // default in force.
    refuse_unknown_keys(node, {"pos", "dir", "jv", "sur", "seq", "z", "w"}, "While parsing user ray node");
    Node n;
    n.pos = rows_field(node, "pos");
    n.dir = rows_field(node, "dir");
    n.jv = rows_field(node, "jv");
    n.sur = surface_field(node, "sur");
    n.seq = bool_field(node, "seq");
    n.z = integer_field(node, "z");
    n.w = integer_field(node, "w");
    return n;
}

// Only the position is required. A missing direction means zero slopes, a missing seq means
// sequential, and a missing z means zoom position 1. Wavelength and zoom stay 1-based here;
// finish_user_ray_start shifts them.
k_Param_RayTrace User_Ray_System::parse_user_ray_node(const Node& node) {
    k_Param_RayTrace start;
    start.state.medium = k_Medium_Name("AIR");
    if (!node.pos) throw APPception("While parsing user ray node: position table is missing!");
    const k_Rows& pos = node_rows(*node.pos, 1, "position table is empty or too small!");
    start.state.pos = Eigen::Vector3d(pos[0][0], pos[1][0], 0.0);
    if (node.dir) {
        const k_Rows& dir = node_rows(*node.dir, 1, "direction table is empty or too small!");
        start.state.dir = Eigen::Vector3d(dir[0][0], dir[1][0], 0.0);
    } else {
        // prepare_user_ray_start takes only the first two components as slopes, so this stands for
        // a ray along the local z axis.
        start.state.dir = Eigen::Vector3d(0.0, 0.0, 1.0);
    }
    if (node.jv) {
        const k_Rows& jv = node_rows(*node.jv, 2, "Jones vector table is empty or too small!");
        // Each row is one complex number, real part first: {{1, 0}, {0, 1}} becomes (1, i, 0).
        start.state.E = Eigen::Vector3cd({jv[0][0], jv[0][1]}, {jv[1][0], jv[1][1]}, 0.0);
    }
    if (node.sur) start.state.sur = parse_surface_id(*node.sur);
    start.sequential = node.seq.value_or(true);
    start.zoom = static_cast<std::uint64_t>(node.z.value_or(1));
    // The default is the primary wavelength at the node's own zoom position, so start.zoom must be
    // set by now. The stored index is 0-based: index 0 gives wavelength 1.
    if (node.w)
        start.wl = static_cast<std::uint64_t>(*node.w);
    else
        start.wl = g_system_wavelengths.pwl.get(start.zoom - 1) + 1;
    return start;
}

k_Param_RayTrace User_Ray_System::parse_user_ray_node(const lua::Table& node) {
    return parse_user_ray_node(read_user_ray_node(node));
}

void User_Ray_System::prepare_user_ray_start(k_Param_RayTrace& start) {
    // Both sides count from 0 here: g_num_zooms is the highest valid index, and 0 means a system
    // with a single position. The check comes before the surface lookups that use the zoom.
    if (start.zoom > g_num_zooms) throw APPception("Zoom position exceeds system zooms!");
    start.state.dir = direction_from_slopes(start.state.dir.head<2>());
    if (const k_Sphere* s = get_surface_by_id(start.state.sur)) {
        start.state.medium = k_Medium_Name(s->medium_name(true, start.zoom));
        // The flip has to follow the slope conversion, which sets the whole direction. A
        // non-sequential start keeps the direction its slopes give.
        if (start.sequential && !s->enter_from_gls1.value_at(start.zoom)) start.state.dir.z() = -start.state.dir.z();
    } else {
        start.state.medium = k_Medium_Name("AIR");
    }
}

// Needs the final direction, since the field is laid along the ray's local axes; hence its place
// after prepare_user_ray_start.
void User_Ray_System::apply_jones_vector(k_Param_RayTrace& start) {
    const Eigen::Vector2cd jones = start.state.E.head<2>();
    k_Ray_Frames frames;
    frames.init_from_settings();
    frames.apply_to_param(start, jones);
    const double n2 = start.state.E.squaredNorm();
    // Scales to unit length, so (3, 4i, 0) with n2 = 25 is divided by 5. A zero field is skipped,
    // as the division would turn it into NaN.
    if (n2 > 0.0) start.state.E /= std::sqrt(n2);
}

void User_Ray_System::finish_user_ray_start(k_Param_RayTrace& start) {
    // Unsigned: a zoom of 0 wraps to the largest value, which prepare_user_ray_start then refuses.
    start.wl -= 1;
    start.zoom -= 1;
    prepare_user_ray_start(start);
    apply_jones_vector(start);
}

void User_Ray_System::add_ray(const lua::Table& node) {
    k_Param_RayTrace start = parse_user_ray_node(node);
    // A refusal here or in the parse throws before the store is touched.
    finish_user_ray_start(start);
    g_user_rays.add_user_ray(start, 0);
}

namespace {

// The user rays' slot of a wavelength and zoom position of the system (1-based),
// refused as their lists refuse them.
k_Ray_ID user_ray_slot(std::uint64_t wl, std::uint64_t zm) {
    g_system_wavelengths.check_position(wl - 1);
    return {0, wl - 1, checked_zoom_index(zm), 0};
}

}  // namespace

void User_Ray_System::del_ray(std::uint64_t rnum, std::uint64_t wl, std::uint64_t zm) {
    k_Ray_ID id = user_ray_slot(wl, zm);
    const std::uint64_t n = g_user_rays.count_user_rays(id);
    // Zero is refused before the subtraction below could wrap. The message casts to signed, so a
    // number that arrived as 2^64 - 1 prints as -1.
    if (rnum == 0 || rnum > n)
        throw APPception("User ray " + std::to_string(static_cast<std::int64_t>(rnum)) +
                         " : Position out of range, W " + std::to_string(wl) + " has " + std::to_string(n) +
                         (n == 1 ? " user ray" : " user rays") + " at zoom position " + std::to_string(zm) + "!");
    id.ray = rnum - 1;
    g_user_rays.del_user_ray(id);
}

void User_Ray_System::reset_user_rays() { g_user_rays.reset_user_rays(); }

std::uint64_t User_Ray_System::num_of_user_rays(std::uint64_t wl, std::uint64_t zm) {
    // Goes through the same slot checks as del_ray, so a bad wavelength or zoom position is
    // refused, not counted as zero rays.
    return g_user_rays.count_user_rays(user_ray_slot(wl, zm));
}

}  // namespace Undo_UI
