// The Lua face of the utility commands.
#include "commands/registration.hpp"
#include "commands/system_memento.hpp"
#include "commands/user_utilities.hpp"

void register_utility_api(lua::State& L) {
    using U = Undo_UI::UserUtilities_System;
    // The position as a 3x1 Matrix and the rotation (global to local) as a 3x3
    // Matrix; the zoom position in a local, so strict globals never trip.
    L.bind_wrapped("qv___repos_matrix", &U::repos_matrix,
                   {"repos_matrix", "surf_id, zoom",
                    {"local zm = zoom or 1", "local result = qv___repos_matrix(surf_id, zm)",
                     "local pos = Matrix.new({result[1][4], result[2][4], result[3][4]})",
                     "local mat = Matrix.new({", "    {result[1][1], result[1][2], result[1][3]},",
                     "    {result[2][1], result[2][2], result[2][3]},",
                     "    {result[3][1], result[3][2], result[3][3]}", "})", "return pos, mat"}});
    // For the checks: the derived data made again from the parameters alone.
    L.bind("qv___rebuild_derived", &Undo_UI::rebuild_derived_data);
    L.bind("scale_lens", lua::overloads(&U::scale_lens, &U::scale_lens_default), {"factor, options", "factor"});
}
