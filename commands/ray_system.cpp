/*
 * Runs targeted traces and answers queries about stored rays, handing the results back as Lua
 * tables or plain numbers. Queries find the ray through the ray table, take the wanted state or
 * path length from its record and, where coordinates are returned, convert them to a surface's
 * local frame. Refusals are exceptions, while a trace that starts and then fails is an ordinary
 * result with an error name. The table builders rely on the Lua stack: a new table sits on top
 * until raw_set_top stores it in its parent.
 */
#include "commands/ray_system.hpp"

#include <array>
#include <vector>

#include <Eigen/Core>

#include "base/exceptions.hpp"
#include "commands/ray_ids.hpp"
#include "core/keyword_tables.hpp"
#include "first_order/ray_ident.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/ray_geometry.hpp"

namespace Undo_UI {

namespace {

// Changes the null that find_ray returns for a missing ray into a refusal, so the callers can work
// with a reference.
const k_Ray& found(const k_Ray* ray) {
    if (ray == nullptr) throw APPception("Ray not found!");
    return *ray;
}

[[noreturn]] void missing_on_path() { throw APPception("Surface info missing on ray path!"); }

std::string status_name(k_Type_RayStatus s) { return keyword_table<k_Type_RayStatus>().get_name(s); }

// t[key] = a new table of the values.
template <std::size_t N> void set_list(const lua::Table& t, const char* key, const std::array<double, N>& values) {
    // The list stays on top of the stack while it is filled, and raw_set_top(key) then moves it
    // into t. Anything else left on top in between would be stored instead.
    const lua::Table list = lua::Table::create(t.state(), static_cast<int>(N), 0);
    lua_Integer i = 0;
    // The increment comes first because Lua sequences start at 1.
    for (double v : values) list.raw_set(++i, v);
    t.raw_set_top(key);
}

// The node table of a local state, stored at parent[index].
void aux_ray_state_to_luatbl(const lua::Table& parent, lua_Integer index, const k_Ray_State& s) {
    // Room for the eight named fields set below. Each set_list call stores its own list, so t is
    // on top again when the last line puts it into parent.
    const lua::Table t = lua::Table::create(parent.state(), 0, 8);
    set_list(t, "pos", std::array<double, 3>{s.pos.x(), s.pos.y(), s.pos.z()});
    set_list(t, "dir", std::array<double, 3>{s.dir.x(), s.dir.y(), s.dir.z()});
    set_list(t, "E",
             std::array<double, 6>{s.E[0].real(), s.E[0].imag(), s.E[1].real(), s.E[1].imag(), s.E[2].real(),
                                   s.E[2].imag()});
    const auto& lists = keyword_table<k_Type_Denizens>();
    // The reverse of parse_surface_id: sequential index 2 is written "S 3", which a script can
    // pass back as a surface ID.
    t.raw_set("sur", lists.get_name(s.sur.is_sequential() ? k_Type_Denizens::S : k_Type_Denizens::N) + " " +
                         std::to_string(s.sur.list_index + 1));
    t.raw_set("type", keyword_table<k_Type_SegKind>().get_name(s.type));
    t.raw_set("medium", s.medium.str());
    t.raw_set("phase", s.phase);
    set_list(t, "ncost", std::array<double, 2>{s.ncost.real(), s.ncost.imag()});
    parent.raw_set_top(index);
}

lua::Table aux_trace_status_to_luatbl(lua_State* L, k_Type_RayStatus status) {
    const lua::Table t = lua::Table::create(L, 0, 2);
    const bool ok = is_ray_status_ok(status);
    t.raw_set("success", ok);
    // The error key exists only for a failed trace, so a script may test either key.
    if (!ok) t.raw_set("error", status_name(status));
    return t;
}

// A node of the ray (its start record with the state) in its surface's frame.
k_Ray_State local_node(const k_Ray& ray, const k_Ray_State& state) {
    // The start record is copied for the zoom position that the frame conversion needs; only the
    // copy's state is replaced, and the ray is left as it was.
    k_Param_RayTrace node = ray.start;
    node.state = state;
    return ray_state_to_local(node).state;
}

// The report without its nodes: seq, w, z and, for a failed ray, error.
lua::Table ray_report(lua_State* L, const k_Ray& ray) {
    // Sized for the four fields set here plus the "nodes" or "node" entry that the caller adds.
    const lua::Table t = lua::Table::create(L, 0, 5);
    t.raw_set("seq", ray.current_sequential);
    t.raw_set("w", static_cast<lua_Integer>(ray.start.wl + 1));
    t.raw_set("z", static_cast<lua_Integer>(ray.start.zoom + 1));
    if (!is_ray_status_ok(ray.status)) t.raw_set("error", status_name(ray.status));
    return t;
}

lua::Table info_of(lua_State* L, const k_Ray* found_ray) {
    const k_Ray& ray = found(found_ray);
    // This is a separate vector of states, so overwriting its elements with local ones leaves the
    // stored ray alone.
    std::vector<k_Ray_State> nodes = ray_path_states(&ray);
    for (k_Ray_State& s : nodes) s = local_node(ray, s);  // every refusal before any table
    // The report is created before the list so that it lies beneath it on the stack. Once the list
    // has been stored as "nodes", the report is on top, ready to be returned.
    const lua::Table report = ray_report(L, ray);
    const lua::Table list = lua::Table::create(L, static_cast<int>(nodes.size()), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        aux_ray_state_to_luatbl(list, static_cast<lua_Integer>(i + 1), nodes[i]);
    report.raw_set_top("nodes");
    return report;
}

lua::Table endinfo_of(lua_State* L, const k_Ray* found_ray) {
    const k_Ray& ray = found(found_ray);
    const k_Ray_State node = local_node(ray, ray.current);
    const lua::Table report = ray_report(L, ray);
    // The single node is wrapped in a list, so a script reads it as report.node[1].
    const lua::Table list = lua::Table::create(L, 1, 0);
    aux_ray_state_to_luatbl(list, 1, node);
    report.raw_set_top("node");
    return report;
}

// "S n" of a sequential surface number as the Lua integer gave it.
std::string seq_id(std::int64_t n) { return "S " + std::to_string(n); }
std::string next_seq_id(std::int64_t n) {
    // Adding as unsigned avoids signed overflow at the largest Lua integer. A negative n can be
    // raised by one without that risk, and -1 gives "S 0", which parse_surface_id refuses.
    return "S " + (n >= 0 ? std::to_string(static_cast<std::uint64_t>(n) + 1) : std::to_string(n + 1));
}

}  // namespace

lua::Table Ray_System::trace_ray_to_surface(lua_State* L, const lua::Table& rays, const lua::Table& position,
                                            const std::string& surface) {
    k_Ray_ID id;
    Eigen::Vector2d xy;
    parse_target_start(rays, position, id, xy);
    // Read before anything is traced, so a bad surface ID leaves the last traced ray in place.
    // Faults in the ray table or position are reported ahead of it.
    const k_Surf_ID target = parse_surface_id(surface);
    k_Ray_Ident ident(id);
    return aux_trace_status_to_luatbl(L, ident.trace_ray_to_surface(xy, target));
}

lua::Table Ray_System::trace_ray_in_pupil(lua_State* L, const lua::Table& rays, const lua::Table& position,
                                          bool object_space) {
    k_Ray_ID id;
    Eigen::Vector2d xy;
    parse_target_start(rays, position, id, xy);
    k_Ray_Ident ident(id);
    // A ray that fails on its way gives {success = false, error = ...} rather than an exception.
    return aux_trace_status_to_luatbl(L, ident.trace_reference_ray(xy, object_space));
}

lua::Table Ray_System::ray_info(lua_State* L, const lua::Table& rays) { return info_of(L, find_ray(rays)); }
// An empty value is not a table, so read_ray_table leaves "named" false and find_ray falls back to
// the last traced ray.
lua::Table Ray_System::last_ray_info(lua_State* L) { return info_of(L, find_ray(lua::Value())); }
lua::Table Ray_System::ray_endinfo(lua_State* L, const lua::Table& rays) { return endinfo_of(L, find_ray(rays)); }
lua::Table Ray_System::last_ray_endinfo(lua_State* L) { return endinfo_of(L, find_ray(lua::Value())); }

Ray_System::Triple Ray_System::ray_vector(Quantity Q, const k_Ray_Table& rays, const k_Surf_ID& where,
                                          const k_Surf_ID& frame) {
    const k_Ray& ray = found(find_ray(rays));
    // The flag is true for position and direction, which want the state arriving at the surface,
    // and false for emergent, which wants the one leaving it.
    const k_Ray_State* state = find_ray_state(ray, where, Q != Quantity::emergent);
    if (state == nullptr) missing_on_path();
    // Copied because the frame functions below change v in place, and the ray's record must not
    // change.
    Eigen::Vector3d v = Q == Quantity::position ? state->pos : state->dir;
    // Positions and directions need different conversions, as a direction has no origin to shift.
    // The frame is taken at the ray's own zoom position.
    const bool in_frame = Q == Quantity::position ? surface_local_point(frame, v, ray.start.zoom)
                                                  : surface_local_vector(frame, v, ray.start.zoom);
    if (!in_frame) missing_on_path();
    return {v.x(), v.y(), v.z()};
}

template <Ray_System::Quantity Q>
Ray_System::Triple Ray_System::Vector_Query<Q>::by_ids(const lua::Table& rays, const std::string& where,
                                                       const std::string& frame) {
    // Read ahead of the IDs because it may run Lua code, which could alter the surface list after
    // an index had been checked against it.
    const k_Ray_Table ray = read_ray_table(rays);
    const k_Surf_ID at = parse_surface_id(where);
    const k_Surf_ID in = parse_surface_id(frame);
    return ray_vector(Q, ray, at, in);
}
// by_ids is defined in this file only, and the header declares these instances extern, so a
// further Quantity needs its own line here or its callers will not link.
template struct Ray_System::Vector_Query<Ray_System::Quantity::position>;
template struct Ray_System::Vector_Query<Ray_System::Quantity::direction>;
template struct Ray_System::Vector_Query<Ray_System::Quantity::emergent>;

double Ray_System::ray_opd(const lua::Table& rays, const std::string& from, const std::string& to) {
    const k_Ray& ray = found(find_ray(read_ray_table(rays)));
    const k_Surf_ID end = parse_surface_id(to);
    const k_Surf_ID start = parse_surface_id(from);
    double arrival = 0.0, departure = 0.0;
    // Both lengths must be found before they are subtracted, so the initial zeros never reach the
    // result. With 12.5 on arrival and 4.0 on departure the answer is 8.5.
    if (!get_ray_opl_after(&ray, end, arrival) || !get_ray_opl_before(&ray, start, departure)) missing_on_path();
    return arrival - departure;
}

double Ray_System::ray_opd_between(const lua::Table& rays, std::int64_t from, std::int64_t to) {
    // Going through ID text gives the numbers the range check of parse_surface_id, which the
    // numbered forms of Vector_Query do not have.
    return ray_opd(rays, seq_id(from), seq_id(to));
}

double Ray_System::ray_opd_after(const lua::Table& rays, std::int64_t surface) {
    // Surface 3 gives the path from "S 3" to "S 4". The last surface is refused because the next
    // ID exceeds the list.
    return ray_opd(rays, seq_id(surface), next_seq_id(surface));
}

}  // namespace Undo_UI
