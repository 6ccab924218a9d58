/*
 * Turns a script's options table into a drawing of the lens and hands the drawing back as nested
 * Lua tables. The options are first read into plain strings and numbers, then checked against the
 * system while they are applied to an exporter, which is then stepped through the zoom positions
 * to be drawn. Its lines and lathes are gathered in C++ lists, and the tables are built only after
 * the last position. The table helpers share one convention: a new table stays on top of the Lua
 * stack until it is stored in its parent, so each child must be finished and stored before the
 * next is begun.
 */
#include "commands/scene_system.hpp"

#include <string>
#include <vector>

#include "analysis/scene_exporter.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/zoom_state.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "system/field_list.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {

// The 0-based index of a 1-based position within count items, or nothing (a
// position of 0 wraps and fails too).
bool index_within(std::uint64_t position, std::uint64_t count, std::uint64_t& index) {
    // With a count of 3, positions 1 to 3 give 0 to 2 and position 4 gives 3, which is refused.
    // With a count of 0 the unsigned count - 1 wraps to the largest value and would let everything
    // through, hence the separate test. The index is written even when the answer is false.
    index = position - 1;
    return !(index > count - 1) && count != 0;
}

// The field and the wavelength choices of the rays table, applied.
void apply_rays(const std::string& F, const std::string& W, k_Exporter& E) {
    const std::uint64_t fields = g_fields.size(), waves = g_system_wavelengths.size();
    // "ALL" calls no setter and leaves the exporter's field choice as it was built; "F 2" selects
    // index 1.
    if (F != "ALL") {
        const k_DenizenEscort e(F);
        if (e.get_item_id() != "F") throw APPception("Invalid field string: " + F + "!");
        std::uint64_t f = 0;
        if (!index_within(e.get_position(), fields, f)) throw APPception("Invalid field!");
        E.set_field(f);
    }
    // The primary wavelength is switched on by a flag and not by an index, so it needs no range
    // test; "ALL" again sets nothing.
    if (W == "PWL") {
        E.use_primary_wavelength(true);
    } else if (W != "ALL") {
        const k_DenizenEscort e(W);
        if (e.get_item_id() != "W") throw APPception("Invalid wavelength string: " + W + "!");
        std::uint64_t w = 0;
        if (!index_within(e.get_position(), waves, w)) throw APPception("Invalid wavelength!");
        E.set_wavelength(w);
    }
}

// {x, y, z} rows of the points under key of parent.
template <class Points>
void set_rows(const lua::Table& parent, const char* key, const Points& points, int cols) {
    // Each point is a column vector and is transposed into one row, so cols must equal the
    // dimension of the points: 3 for polylines, 2 for lathe profiles.
    Eigen::MatrixXd m(static_cast<Eigen::Index>(points.size()), cols);
    for (std::size_t i = 0; i < points.size(); ++i) m.row(static_cast<Eigen::Index>(i)) = points[i].transpose();
    const lua::Table t = lua::Table::create(parent.state(), static_cast<int>(points.size()), 0);
    append_matrix_to_luatbl(t, m);
    parent.raw_set_top(key);
}

// {v[0], v[1], v[2]} under key of parent.
template <class T, class Three>
void set_triple(const lua::Table& parent, const char* key, const Three& v) {
    const lua::Table t = lua::Table::create(parent.state(), 3, 0);
    // Lua arrays count from 1, so v[0] goes to slot 1. T decides whether scripts see integers, as
    // for colours, or floating-point numbers, as for positions.
    for (int i = 0; i < 3; ++i) t.raw_set(i + 1, static_cast<T>(v[i]));
    parent.raw_set_top(key);
}

// The item on top of the stack, appended to list (a table of ours: no __len).
void append_item(const lua::Table& list) { list.raw_set_top(list.len() + 1); }

void scene_polyline_to_lua(const lua::Table& list, const Export_Helpers::Params_Line& line) {
    lua_State* L = list.state();
    lua::detail::ensure_stack(L, 6);
    const lua::Table item = lua::Table::create(L, 0, 3);
    set_rows(item, "points", line.points, 3);
    set_triple<lua_Integer>(item, "color", line.color);
    item.raw_set("id", line.id);
    // This works only because the calls above have stored their own tables, which leaves item on
    // top of the stack.
    append_item(list);
}

void scene_lathe_to_lua(const lua::Table& list, const Export_Helpers::Params_Lathe& lathe) {
    lua_State* L = list.state();
    lua::detail::ensure_stack(L, 6);
    const lua::Table item = lua::Table::create(L, 0, 4);
    set_rows(item, "points", lathe.points, 2);
    set_triple<double>(item, "position", lathe.position);
    const lua::Table axis = lua::Table::create(L, 3, 0);
    append_matrix_to_luatbl(axis, lathe.axis);
    item.raw_set_top("axis");
    const k_Ape_Info& a = lathe.ape_info;
    // The aperture is a positional array without keys, so the order of these nine slots is what
    // scripts depend on; a new value belongs at the end.
    const lua::Table ape = lua::Table::create(L, 9, 0);
    ape.raw_set(1, a.aut_ape);
    // The aperture type is given as its keyword, so scripts need not know the enumeration's
    // numbers.
    ape.raw_set(2, keyword_table<k_Type_Aperture>().get_name(static_cast<k_Type_Aperture>(a.ape)));
    ape.raw_set(3, a.mx_ape);
    ape.raw_set(4, a.dx);
    ape.raw_set(5, a.dy);
    ape.raw_set(6, a.szx);
    ape.raw_set(7, a.szy);
    ape.raw_set(8, a.rot);
    ape.raw_set(9, a.open);
    item.raw_set_top("ape_info");
    append_item(list);
}

}  // namespace

Scene_System::Options Scene_System::read_scene_options(const lua::Table& options) {
    refuse_unknown_keys(options, {"sym", "overlay", "rays", "fan"}, "get_scene");
    Options o;
    o.sym = to_upper(string_field(options, "sym").value_or("YZ"));
    o.overlay = to_upper(surface_field(options, "overlay").value_or("S 1"));
    // Without a rays table the callback does not run and the defaults of Options stand. With one,
    // a missing f or w falls back to the same values, since "all" and "pwl" are upper-cased here.
    with_table_field(options, "rays", "a table", [&](const lua::Table& rays) {
        const std::string unknown = first_unknown_key(rays, {"f", "w"});
        if (!unknown.empty()) throw APPception("get_scene: unrecognized key " + unknown + " in rays table!");
        o.field = to_upper(string_field(rays, "f").value_or("all"));
        o.wavelength = to_upper(string_field(rays, "w").value_or("pwl"));
    });
    // Kept optional and unchecked; the range test comes when the options are applied.
    o.fan = integer_field(options, "fan");
    return o;
}

// Applies section, overlay, rays and fan in that order, so with several bad options the error
// names the earliest of them. The exporter may by then hold the settings that came before it.
void Scene_System::parse_scene_options(const Options& o, k_Exporter& E) {
    const auto& symmetries = keyword_table<k_Type_Symmetry>();
    if (!symmetries.has_name(o.sym)) throw APPception("Invalid section: " + o.sym + "!");
    E.set_section(symmetries.get_value(o.sym));

    const k_DenizenEscort e(o.overlay);
    const std::string& item = e.get_item_id();
    const std::uint64_t p = e.get_position();
    if (item == "S" || item == "N") {
        // "S 0" and "S 1" both mean no overlay and skip the range test, so they pass even with an
        // empty list. "S 3" becomes index 2 of list 0, and "N 1" becomes index 0 of list 1.
        if (!(item == "S" && (p == 0 || p == 1))) {
            std::uint64_t index = 0;
            if (!index_within(p, e.get_manager()->size(), index))
                throw APPception("Invalid overlay surface: " + o.overlay + "!");
            E.set_overlay(true, item == "S" ? 0 : 1, index);
        }
    } else {
        throw APPception("Invalid overlay string: " + o.overlay + "!");
    }

    apply_rays(o.field, o.wavelength, E);

    // A negative density wraps to a huge unsigned number in the cast, so -1 is refused by the
    // single upper test below; a missing one counts as 0.
    const std::uint64_t n = o.fan ? static_cast<std::uint64_t>(*o.fan) : 0;
    if (n > 4) throw APPception("Ray fan density should be <= 4!");
    E.set_fan_density(n);
}

lua::Table Scene_System::get_scene(lua_State* L, const lua::Table& options) {
    // The options first: reading them may run Lua code that changes the system.
    const Options o = read_scene_options(options);
    k_Exporter E;
    parse_scene_options(o, E);
    k_Exporter::Lines marks, user, reference, curves;
    k_Exporter::Lathes lathes, yz_lathes;
    // Moves the elements out of from, so it must be given only lists that are not read again
    // afterwards.
    auto append = [](auto& to, auto&& from) {
        for (auto& x : from) to.push_back(std::move(x));
    };
    // The bound is inclusive: g_num_zooms is the last zoom index, so a value of 2 means the three
    // positions 0, 1 and 2.
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        if (z != g_display_zoom && !E.overlay) continue;
        // The zoom must be set before the getters below, so that each pass collects the drawing of
        // its own position. Results of all passes go into the same lists, with nothing marking
        // which position an element came from.
        E.set_zoom(z);
        append(marks, E.get_axis_marks());
        append(user, E.get_user_ray_lines());
        append(reference, E.get_reference_ray_lines());
        append(curves, E.get_curves());
        append(lathes, E.get_lathes());
        append(yz_lathes, E.get_yz_lathes());
    }
    lua::detail::ensure_stack(L, 4);
    const lua::Table scene = lua::Table::create(L, 0, 5);
    auto lines = [&](const char* key, std::initializer_list<const k_Exporter::Lines*> parts) {
        // The parts are joined into one flat list in the order given. An empty part adds nothing,
        // and the key is set even when the whole list is empty, so scripts can loop over it
        // without a nil test.
        const lua::Table list = lua::Table::create(L, 0, 0);
        for (const auto* part : parts)
            for (const auto& line : *part) scene_polyline_to_lua(list, line);
        scene.raw_set_top(key);
    };
    auto lathe_list = [&](const char* key, const k_Exporter::Lathes& items) {
        const lua::Table list = lua::Table::create(L, static_cast<int>(items.size()), 0);
        for (const auto& lathe : items) scene_lathe_to_lua(list, lathe);
        scene.raw_set_top(key);
    };
    lines("axis_marks", {&marks});
    lines("rays", {&user, &reference});
    lines("curves", {&curves});
    lathe_list("lathes", lathes);
    lathe_list("yz_lathes", yz_lathes);
    return scene;
}

}  // namespace Undo_UI
