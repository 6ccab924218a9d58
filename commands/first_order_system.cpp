// First-order properties to Lua.
#include "commands/first_order_system.hpp"

#include <iomanip>
#include <utility>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "commands/user_ray_system.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ray_abcd.hpp"
#include "first_order/ref_rays.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/ray_geometry.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace Undo_UI {

namespace {

// Why the record of a 1-based zoom position cannot be read (0: out of range,
// 1: not estimated), or -1 when it can; z is its 0-based index.
int record_trouble(std::uint64_t zoom_position, std::uint64_t& z) {
    // Position 0 wraps round to the largest 64-bit value here, so the single upper test on the
    // next line refuses it as well.
    z = zoom_position - 1;
    // Indices run from 0 to g_num_zooms inclusive: with g_num_zooms = 2, positions 1 to 3 pass,
    // while 4 gives z = 3 and is refused. This test comes first so that has_first_order is asked
    // only about an index in range.
    if (z > g_num_zooms) return 0;
    return g_ref_rays.has_first_order(z) ? -1 : 1;
}

// parent[key] = {x, y, z}.
void set_vector_field(lua_State* L, const lua::Table& parent, const char* key, const Eigen::Vector3d& v) {
    // The new table lies on top of the Lua stack, and filling it must leave it there, because
    // raw_set_top stores whatever is on top.
    const lua::Table t = lua::Table::create(L, 3, 0);
    for (int i = 0; i < 3; ++i) t.raw_set(i + 1, v[i]);
    parent.raw_set_top(key);
}

}  // namespace

lua::Table First_Order_System::first_order_zoom(lua_State* L, std::uint64_t zoom_position) {
    std::uint64_t z = 0;
    const char* const messages[2] = {"Zoom position out of range!", "First order properties were not estimated!"};
    // The trouble code doubles as the index into messages. The call also sets z, so z must not be
    // used before it.
    if (const int trouble = record_trouble(zoom_position, z); trouble >= 0) throw APPception(messages[trouble]);
    const k_Ref_Rays& R = g_ref_rays;
    const Eigen::Matrix<double, 10, 1> v = R.get_fo_props(z);
    const auto enp = R.get_pupil_axis(true, z);
    const auto xp = R.get_pupil_axis(false, z);
    // Room for 13 fields: eight named numbers, Ref_ENP and four vectors.
    const lua::Table t = lua::Table::create(L, 0, 13);
    // Slots 4 and 7 are skipped because ENP_POS and XP_POS, the labels list_fir gives these
    // numbers, are keys of whole vectors in this table.
    const char* const names[10] = {"F1", "F2", "m_ENP", "m_XP", nullptr, "PP1", "NP1", nullptr, "PP2", "NP2"};
    for (int i = 0; i < 10; ++i)
        if (names[i] != nullptr) t.raw_set(names[i], v[i]);
    t.raw_set("Ref_ENP", R.get_ref_pupil(true, z));
    const std::pair<const char*, const Eigen::Vector3d*> axes[4] = {
        {"ENP_POS", &enp[0]}, {"ENP_DIR", &enp[1]}, {"XP_POS", &xp[0]}, {"XP_DIR", &xp[1]}};
    for (const auto& [key, value] : axes) set_vector_field(L, t, key, *value);
    return t;
}

std::string First_Order_System::list_fir(std::uint64_t zoom_position) {
    std::uint64_t z = 0;
    const char* const messages[2] = {"Error: zoom position out of range!",
                                     "Error: first order properties were not estimated!"};
    // Same test as in first_order_zoom, but the message is returned as the listing instead of
    // thrown.
    if (const int trouble = record_trouble(zoom_position, z); trouble >= 0) return messages[trouble];
    const k_Ref_Rays& R = g_ref_rays;
    const Eigen::Matrix<double, 10, 1> v = R.get_fo_props(z);
    const auto enp = R.get_pupil_axis(true, z);
    const auto xp = R.get_pupil_axis(false, z);
    k_oStringStrm s;
    s << "First order properties (ray and surface local) for zoom " << zoom_position << ":\n";
    s << "FO:\n";
    // The labels must stay in the row order of get_fo_props, since label and value are paired by
    // index alone.
    const char* const order[10] = {"F1 = ",  "F2 = ",  "m_ENP = ",  "m_XP = ", "ENP_POS = ",
                                   "PP1 = ", "NP1 = ", "XP_POS = ", "PP2 = ",  "NP2 = "};
    // The width set by setw lasts for one output only, so it is set again for each label and the
    // value after it is not padded.
    for (int i = 0; i < 10; ++i) s << std::setw(13) << order[i] << v[i] << '\n';
    s << '\n';
    s << std::setw(13) << "Ref ENP = " << R.get_ref_pupil(true, z) << '\n';
    // The last line without a line break: the wrapper adds it.
    const std::pair<const char*, const Eigen::Vector3d*> axes[4] = {
        {"ENP POS = ", &enp[0]}, {"ENP DIR = ", &enp[1]}, {"XP POS = ", &xp[0]}, {"XP DIR = ", &xp[1]}};
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector3d& p = *axes[i].second;
        s << std::setw(13) << axes[i].first << p[0] << ", " << p[1] << ", " << p[2] << (i < 3 ? "\n" : "");
    }
    return s.str();
}

lua::Table First_Order_System::first_order_ray(lua_State* L, const lua::Table& node, std::uint64_t end_surface) {
    const User_Ray_System::Node read = User_Ray_System::read_user_ray_node(node);
    k_Param_RayTrace start = User_Ray_System::parse_user_ray_node(read);
    // Without a surface of its own the ray starts on the first surface after
    // the object.
    if (!read.sur) start.state.sur = {0, 1};
    // Runs once the default surface is in place, so the start it completes has a surface either
    // way.
    User_Ray_System::finish_user_ray_start(start);
    const std::uint64_t n = g_seq_surf_list.size();
    // Converts to a 0-based index: end_surface 5 gives 4. With n = 8, end_surface 0 gives 6, just
    // before the image at 7.
    const k_Surf_ID end{0, end_surface != 0 ? end_surface - 1 : n - 2};
    if (!is_valid_ray_start(start)) throw APPception("Node parameters are inconsistent!");
    k_Ray_ABCD engine(start, end, false);
    engine.setup(0.001, 1e-4, false);
    // The status is tested before the axes are solved, so no result is taken from a failed trace.
    if (!is_ray_status_ok(engine.status)) throw APPception("Raytrace failed during ABCD matrix construction!");
    engine.solve_axis(true);
    engine.solve_axis(false);
    // One column per axis, both from the same engine, so the trace is set up once.
    Eigen::MatrixXd fo(10, 2);
    fo.col(0) = engine.get_axis_results(true);
    fo.col(1) = engine.get_axis_results(false);
    Eigen::MatrixXd ref(4, 3);
    ref.row(0) = engine.get_node_vector(true, true).transpose();
    ref.row(1) = engine.get_node_vector(true, false).transpose();
    ref.row(2) = engine.get_node_vector(false, true).transpose();
    ref.row(3) = engine.get_node_vector(false, false).transpose();
    const lua::Table t = lua::Table::create(L, 0, 2);
    const std::pair<const char*, const Eigen::MatrixXd*> parts[2] = {{"FO", &fo}, {"REF", &ref}};
    for (const auto& [key, m] : parts) {
        // Each part is built on top of the stack and taken off by raw_set_top, which leaves t on
        // top as the result.
        const lua::Table sub = lua::Table::create(L, static_cast<int>(m->rows()), 0);
        append_matrix_to_luatbl(sub, *m);
        t.raw_set_top(key);
    }
    return t;
}

}  // namespace Undo_UI
