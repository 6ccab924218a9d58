// The film commands and the film analysis.
#include "commands/film_system.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "core/zoom_state.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {
using P = k_Type_Params;

// Refuses a table at index with any key but the integers 1 .. n.
void check_sequence(lua_State* L, int index, lua_Integer n, const char* refusal) {
    lua::Table(L, index).for_each([&](lua_State* S, int key, int) {
        const lua::Value k(S, key);  // a table's key is never a float of integral value
        if (!(k.is<lua_Integer>() && 1 <= k.get<lua_Integer>() && k.get<lua_Integer>() <= n))
            throw APPception(refusal);
    });
}

constexpr const char* k_layer_type = "Layers data must be of type {glass, thickness}!";

// Adds the glass and the thickness of the layer entry at index (its elements
// read as lua::for_each_element reads them).
void read_layer_entry(lua_State* L, int entry, std::vector<std::string>& glasses, std::vector<double>& thicknesses) {
    lua_Integer j = 0;
    lua::for_each_element(lua::Table(L, entry), [&](lua_State* S, int e) {
        const int type = lua_type(S, e);
        if (type == LUA_TTABLE) throw APPception("Too many nested tables for film generation!");
        if (++j == 1) {
            if (type != LUA_TSTRING) throw lua::detail::value_error(S, e, "a layer's glass", "a string");
            glasses.push_back(lua::Value(S, e).get<std::string>());
        } else if (j == 2) {
            if (type != LUA_TNUMBER) throw lua::detail::value_error(S, e, "a layer's thickness", "a number");
            thicknesses.push_back(lua::Value(S, e).get<double>());
        } else {
            throw APPception("More than two items encountered for layer entry!");
        }
    });
    check_sequence(L, entry, j, k_layer_type);
}

// An empty film of that name in the library, then the memento's two passes
// into it. A pass that fails takes the film out again.
void restore_film(const std::string& name, const k_Manager_Memento& memento) {
    k_FilmLibrary& library = film_library();
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label(name);
    library.film_add(std::move(stack));
    try {
        k_FilmStack& s = *library.film_get_manager(name);
        memento(s, false);
        memento(s, true);
    } catch (...) {
        try {
            library.film_remove(name);
        } catch (...) {
            // The restore's own failure is the one to report.
        }
        throw;
    }
}

// "<what>, <name>, has a null index at wavelength W, zoom position Z!" when the
// index has real part exactly 0 (a glass whose model failed at the wavelength).
void refuse_null_index(const std::complex<double>& n, const std::string& what, std::uint64_t wl,
                       std::uint64_t zoom) {
    if (n.real() == 0.0)
        throw APPception(what + ", has a null index at wavelength " + std::to_string(wl + 1) + ", zoom position " +
                         std::to_string(zoom + 1) + "!");
}

}  // namespace

// ---- films --------------------------------------------------------------------------

void Film_System::add_film(const lua::Table& t) {
    refuse_unknown_keys(t, {"film", "layers"}, "add_film");
    const std::optional<std::string> name = string_field(t, "film");
    if (!name) throw APPception("Films must have a name!");
    std::vector<std::string> glasses;
    std::vector<double> thicknesses;
    // What a refusal leaves on the stack goes with the field.
    with_field(t, "layers", [&](const lua::Value& field) {
        if (field.is_nil()) throw APPception("Layer set is required for films!");
        if (!is_table_like(field)) refuse_field_value(field, "layers", "a table of layers");
        // By index (or in __pairs order): the layer order is the order
        // written, whatever the table's traversal order.
        lua_Integer n = 0;
        lua::for_each_element(lua::Table(field.state(), field.index()), [&](lua_State* S, int entry) {
            ++n;
            if (!is_table_like(lua::Value(S, entry))) throw APPception(k_layer_type);
            read_layer_entry(S, entry, glasses, thicknesses);
        });
        check_sequence(field.state(), field.index(), n, k_layer_type);
    });
    aux_add_film(*name, glasses, thicknesses);
}

void Film_System::aux_add_film(const std::string& name, const std::vector<std::string>& glasses,
                               const std::vector<double>& thicknesses) {
    undoable([name, glasses, thicknesses] { film_library().film_add_recipe(name, glasses, thicknesses); },
             [&] { return [name] { film_library().film_remove(name); }; });
}

void Film_System::del_film(const std::string& name) {
    const k_FilmStack* stack = film_library().film_get_manager(name);
    k_Manager_Memento memento = stack->get_memento();
    undoable([name] { film_library().film_remove(name); },
             [&] { return [name, memento = std::move(memento)] { restore_film(name, memento); }; });
}

std::string Film_System::list_films() {
    std::string text;
    for (const std::string& name : film_library().film_names()) text += name + "\n";
    if (!text.empty()) text.pop_back();
    return text;
}

std::function<void(bool)> Film_System::aux_film_store_mnto() {
    std::vector<std::function<void(bool)>> films;
    for (const std::string& name : film_library().film_names()) {
        k_Manager_Memento memento = film_library().film_get_manager(name)->get_memento();
        films.push_back([name, memento = std::move(memento)](bool reactions) {
            k_FilmLibrary& library = film_library();
            if (!reactions) {
                auto stack = std::make_shared<k_FilmStack>();
                stack->set_label(name);
                library.film_add(std::move(stack));
            }
            memento(*library.film_get_manager(name), reactions);
        });
    }
    return [films = std::move(films)](bool reactions) {
        for (const auto& film : films) film(reactions);
    };
}

void Film_System::aux_films_to_luatbl(const lua::Table& t) {
    lua_State* L = t.state();
    if (!t.is_table()) throw APPception("Film tables go into a table!");
    lua::detail::ensure_stack(L, 6);
    lua_Integer i = 0;
    for (const std::string& name : film_library().film_names()) {
        const std::shared_ptr<k_FilmStack> stack = film_library().film_find(name);
        const lua::Table film = lua::Table::create(L, 0, 2);
        film.raw_set("film", name);
        const lua::Table layers = lua::Table::create(L, static_cast<int>(stack->layers.size()), 0);
        lua_Integer j = 0;
        for (k_FilmLayer* layer : stack->layers) {
            const lua::Table entry = lua::Table::create(L, 2, 0);
            entry.raw_set(1, std::get<std::string>(layer->get_value(P::GLS2, 0)));
            entry.raw_set(2, layer->thickness_at(0));
            layers.raw_set_top(++j);
        }
        film.raw_set_top("layers");
        t.raw_set_top(++i);
    }
}

// ---- the film analysis -----------------------------------------------------------------

lua::Table Film_System::stack_calc(lua_State* L, const lua::Table& t) {
    refuse_unknown_keys(t, {"film", "substrate", "medium", "z", "w", "angs"}, "stack_calc");
    // Every key read before the library and the system are looked at.
    const std::optional<std::string> film_name = string_field(t, "film");
    const std::optional<std::string> substrate_name = string_field(t, "substrate");
    const std::string medium_name = string_field(t, "medium").value_or("AIR");
    const std::optional<lua_Integer> z = integer_field(t, "z");
    const std::optional<lua_Integer> w = integer_field(t, "w");
    std::vector<double> angles;
    const bool given = with_table_field(t, "angs", "a table of angles", [&](const lua::Table& angs) {
        const k_Rows rows = luatbl_to_rows(angs, "an element of the key angs");
        if (rows.empty()) angles.push_back(0.0);
        for (const auto& row : rows)
            if (!row.empty()) angles.push_back(row.front());
    });
    if (!given) angles.push_back(0.0);

    if (!film_name) throw APPception("Film name is required for film analysis!");
    const std::shared_ptr<k_FilmStack> film = film_library().film_find(*film_name);
    if (!film) throw APPception("Film, " + *film_name + ", not found!");

    if (!substrate_name) throw APPception("Substrate name is required for film analysis!");
    const std::shared_ptr<k_Glass> substrate = glasses_in_use().find_glass(*substrate_name);
    if (!substrate) throw APPception("Substrate, " + *substrate_name + ", not found!");

    const std::shared_ptr<k_Glass> medium = glasses_in_use().find_glass(medium_name);
    if (!medium) throw APPception("Medium, " + medium_name + ", not found!");

    std::uint64_t zoom = 0;
    if (z) {
        if (*z < 1 || static_cast<std::uint64_t>(*z - 1) > g_num_zooms)
            throw APPception("Zoom number, " + std::to_string(*z) + ", out of range!");
        zoom = static_cast<std::uint64_t>(*z - 1);
    }
    const k_DenWaves& waves = system_wavelengths();
    std::uint64_t wl = waves.pwl.get(zoom);
    if (w) {
        if (*w < 1 || static_cast<std::uint64_t>(*w) > waves.size())
            throw APPception("Wavelength number, " + std::to_string(*w) + ", out of range!");
        wl = static_cast<std::uint64_t>(*w - 1);
    }

    // Light meets the film from the medium side: grazing and beyond (and NaN)
    // have no rows.
    for (const double angle : angles)
        if (!(0.0 <= angle && angle < 90.0)) {
            std::ostringstream text;
            if (std::isnan(angle))
                text << "nan";  // whatever its sign bit
            else
                text << angle;
            throw APPception("Angle of incidence, " + text.str() + ", out of range [0, 90)!");
        }

    // The optics would give a null-index status and rows of zeros: name the
    // medium instead.
    const std::complex<double> n_inc = medium->get_index(wl, zoom);
    const std::complex<double> n_exit = substrate->get_index(wl, zoom);
    refuse_null_index(n_inc, "Medium, " + medium_name, wl, zoom);
    refuse_null_index(n_exit, "Substrate, " + *substrate_name, wl, zoom);
    for (std::size_t j = 0; j < film->layers.size(); ++j) {
        k_FilmLayer& layer = *film->layers[j];
        refuse_null_index(layer.optics_at(wl, zoom).n,
                          "Film, " + *film_name + ", layer " + std::to_string(j + 1) + ", glass " +
                              std::get<std::string>(layer.get_value(P::GLS2, zoom)),
                          wl, zoom);
    }

    k_FilmQuery q;
    q.forward = true;
    q.wl_index = wl;
    q.zoom = zoom;
    q.thick_offset = 0.0;
    q.n_inc = n_inc;
    q.n_exit = n_exit;
    k_Rows rows;
    rows.reserve(angles.size());
    std::vector<double> row;
    for (const double angle : angles) {
        // A thick absorbing or evanescent layer ends the stack: its row holds the
        // reflection there and no transmission, as computed.
        film->calc_rt(q, angle, row);
        rows.push_back(row);
    }
    const lua::Table result = lua::Table::create(L, static_cast<int>(rows.size()), 0);
    append_rows_to_luatbl(result, rows, true);
    return result;
}

}  // namespace Undo_UI
