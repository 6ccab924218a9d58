// The global frame of one surface for scripts.
#include <Eigen/Core>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/ray_ids.hpp"
#include "commands/user_utilities.hpp"
#include "lua/lua_tables.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace Undo_UI {

// Fills a 3 by 4 matrix, with the rotation in the left three columns and the position in the last,
// both taken at the same zoom index, and returns it as a Lua table.
lua::Table UserUtilities_System::repos_matrix(lua_State* L, const std::string& surf_id, std::uint64_t zoom) {
    const std::uint64_t z = checked_zoom_index(zoom);
    const k_Sphere* surface = get_surface_by_id(parse_surface_id(surf_id));
    if (surface == nullptr) throw APPception("Surface not found!");
    // The fixed size matches the two assignments below, which together set every element; Eigen
    // leaves a new matrix uninitialised.
    Eigen::Matrix<double, 3, 4> frame;
    frame.leftCols<3>() = surface->surface_rotation.ref_at(z);
    frame.col(3) = surface->surface_position.ref_at(z);
    lua::detail::ensure_stack(L, 1);
    const lua::Table rows = lua::Table::create(L, 3, 0);
    append_matrix_to_luatbl(rows, frame);
    return rows;
}

}  // namespace Undo_UI
