// The glass commands and the glass description tables.
#include "commands/glass_system.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "commands/command_pattern.hpp"
#include "core/keyword_tables.hpp"
#include "core/zoom_state.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "materials/catalogue_table.hpp"
#include "materials/glasses_in_use.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

// ---- record pins (commands/command_pattern.hpp) -------------------------------------

std::shared_ptr<k_GlassPin> pin_held_glasses() { return glasses_in_use().pin_held_glasses(); }
std::shared_ptr<k_GlassPin> pin_held_glasses(std::shared_ptr<k_GlassPin> pin) {
    return glasses_in_use().pin_held_glasses(std::move(pin));
}

namespace {

// The value of a keyword of E, looked up in upper case; failure + KEYWORD + "!".
template <class E> std::int32_t keyword_value(const std::string& text, const char* failure) {
    const std::string upper = to_upper(text);
    const auto& table = keyword_table<E>();
    // Tested before get_value so that the error names the keyword in upper case: type = "foo"
    // gives "Material type not found: FOO!".
    if (!table.has_name(upper)) throw APPception(failure + upper + "!");
    return static_cast<std::int32_t>(table.get_value(upper));
}
template <class E> std::string keyword_name(std::int32_t v) { return keyword_table<E>().get_name(static_cast<E>(v)); }

// One group of the model-data table: its kind read through E's keywords
// (default when absent), its rows from a table under data_key; a value of
// another Lua type under either is refused.
template <class E>
void read_group(const lua::Table& t, const char* kind_key, const char* data_key, const char* failure, E fallback,
                std::int32_t& kind, k_GlassTable& data) {
    // An absent keyword takes the fallback, but a keyword that is present and unknown throws; it
    // never falls back silently.
    const std::optional<std::string> keyword = string_field(t, kind_key);
    kind = keyword ? keyword_value<E>(*keyword, failure) : static_cast<std::int32_t>(fallback);
    // An absent data key counts as no rows, so data ends up empty.
    const k_Rows rows = rows_field(t, data_key).value_or(k_Rows{});
    data.resize(rows.size());
    // Each row keeps its own length; the rows need not form a rectangle.
    for (std::size_t i = 0; i < rows.size(); ++i) data[i] = std::valarray<double>(rows[i].data(), rows[i].size());
}

const k_GlassesInUse& glasses() { return glasses_in_use(); }

// A new table of the numbers, stored in t under key.
void set_numbers(const lua::Table& t, const char* key, const std::vector<double>& numbers) {
    lua_State* L = t.state();
    const lua::Table sub = lua::Table::create(L, static_cast<int>(numbers.size()), 0);
    for (std::size_t i = 0; i < numbers.size(); ++i) sub.raw_set(static_cast<lua_Integer>(i + 1), numbers[i]);
    // Unlike raw_set_top, set leaves the value on the stack, hence the pop after it. Without the
    // pop each call would leave one table behind, and the caller's own raw_set_top would then
    // store the wrong one.
    t.set(key, sub);  // an ordinary store: t may be the caller's table
    lua_pop(L, 1);
}

// A new table of one table of numbers per row, stored in t under key.
void set_rows(const lua::Table& t, const char* key, const std::vector<std::vector<double>>& rows) {
    lua_State* L = t.state();
    const lua::Table sub = lua::Table::create(L, static_cast<int>(rows.size()), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const lua::Table row = lua::Table::create(L, static_cast<int>(rows[i].size()), 0);
        for (std::size_t j = 0; j < rows[i].size(); ++j) row.raw_set(static_cast<lua_Integer>(j + 1), rows[i][j]);
        // Takes the finished row off the stack, so sub is on top again for the next row and only
        // sub is left to pop at the end.
        sub.raw_set_top(static_cast<lua_Integer>(i + 1));
    }
    t.set(key, sub);  // an ordinary store: t may be the caller's table
    lua_pop(L, 1);
}

std::vector<double> row_of(const std::valarray<double>& r) { return std::vector<double>(std::begin(r), std::end(r)); }

// The first number of every row that has one.
std::vector<double> first_numbers(const k_GlassTable& rows) {
    std::vector<double> v;
    // Empty rows are passed over because r[0] does not exist there, so the result can be shorter
    // than the table.
    for (const auto& r : rows)
        if (r.size() != 0) v.push_back(r[0]);
    return v;
}

}  // namespace

// ---- reading the tables ------------------------------------------------------------

k_Params_GlassInformation Glass_System::aux_glass_info_from_luatbl(const lua::Table& t) {
    // Unknown keys are refused before anything is read, so a misspelt key is reported instead of
    // being ignored.
    const std::string unknown = first_unknown_key(t, {"glass", "type", "grin", "density", "cost"});
    if (!unknown.empty()) throw APPception("Unknown key in glass info: " + unknown + "!");
    k_Params_GlassInformation info;
    if (auto name = string_field(t, "glass")) info.name = *name;
    if (info.name.empty()) throw APPception("Glass must have a name!");
    if (auto d = number_field(t, "density")) info.density = *d;  // the glass refuses a bad one
    if (auto c = number_field(t, "cost")) {
        // NaN is not below 0 and passes this test, as does plus infinity; the isfinite test after
        // it catches both. A cost of 0 is accepted.
        if (*c < 0) throw APPception("Glass relative cost cannot be < 0!");
        if (!std::isfinite(*c)) throw APPception("Glass relative cost must be a finite number!");
        info.r_cost = *c;
    }
    // Without the key the state keeps the value the struct starts with; the same holds for grin
    // below.
    if (auto s = string_field(t, "type")) info.state = keyword_value<k_Type_Matter>(*s, "Material type not found: ");
    if (auto s = string_field(t, "grin")) info.grin = keyword_value<k_Type_GRIN>(*s, "GRIN type not found: ");
    return info;
}

k_Params_GlassFactory Glass_System::aux_glass_factory_from_luatbl(const lua::Table& t) {
    const std::string unknown = first_unknown_key(
        t, {"cte", "cte_data", "alpha", "alpha_data", "dndt", "dndt_data", "dispersion", "dispersion_data"});
    if (!unknown.empty()) throw APPception("Unknown key in glass data: " + unknown + "!");
    k_Params_GlassFactory p;
    // The fallback kinds in these four calls must match the kinds aux_glass_factory_to_luatbl
    // leaves out. If only one side changed, a glass written without its keyword would be read back
    // as another kind.
    read_group(t, "cte", "cte_data", "CTE type not found: ", k_Type_CTE::QUADRATIC, p.cte, p.cte_data);
    read_group(t, "alpha", "alpha_data", "Internal transmitance model not found: ", k_Type_Absorber::ORDINARY,
               p.alpha, p.alpha_data);
    read_group(t, "dndt", "dndt_data", "DNDT model not found: ", k_Type_DnDt::SCHOTT, p.dndt, p.dndt_data);
    read_group(t, "dispersion", "dispersion_data", "Dispersor model not found: ", k_Type_Dispersion::INTERPOLATE,
               p.dispersion, p.dispersion_data);
    return p;
}

// ---- writing them back --------------------------------------------------------------

void Glass_System::aux_glass_info_to_luatbl(const std::string& name, const lua::Table& t) {
    // at() throws for a name without a recipe, so callers pass names taken from the glasses in
    // use. Only fields that differ from 0, SOLID or NONE are written, which keeps the table short.
    const k_Params_GlassInformation& info = glasses().get_recipes().infos.at(name);
    t.set("glass", info.name);
    if (!(info.density == 0)) t.set("density", info.density);
    if (!(info.r_cost == 0)) t.set("cost", info.r_cost);
    if (info.state != static_cast<std::int32_t>(k_Type_Matter::SOLID))
        t.set("type", keyword_name<k_Type_Matter>(info.state));
    if (info.grin != static_cast<std::int32_t>(k_Type_GRIN::NONE))
        t.set("grin", keyword_name<k_Type_GRIN>(info.grin));
}

void Glass_System::aux_glass_factory_to_luatbl(const std::string& name, const lua::Table& t) {
    const k_Params_GlassFactory& p = glasses().get_recipes().factories.at(name);
    if (p.cte != static_cast<std::int32_t>(k_Type_CTE::QUADRATIC)) t.set("cte", keyword_name<k_Type_CTE>(p.cte));
    const k_GlassTable& c = p.cte_data;
    // The size test comes first, so c[0] to c[3] exist when they are read. First numbers of 0, 0,
    // 0, 20 are taken as the default and left out; 0, 0, 0, 25 would be written as one flat list.
    if (c.size() == 4 && c[0].size() != 0 && c[1].size() != 0 && c[2].size() != 0 && c[3].size() != 0 &&
        !(c[0][0] == 0 && c[1][0] == 0 && c[2][0] == 0 && c[3][0] == 20))
        set_numbers(t, "cte_data", first_numbers(c));
    if (p.alpha != static_cast<std::int32_t>(k_Type_Absorber::ORDINARY)) {
        t.set("alpha", keyword_name<k_Type_Absorber>(p.alpha));
        std::vector<std::vector<double>> rows;
        if (p.alpha_data.size() >= 1) rows.push_back(row_of(p.alpha_data[0]));
        if (p.alpha_data.size() >= 2) {
            std::vector<double> second = row_of(p.alpha_data[1]);
            // The second row is cut to the length of the first, never lengthened: rows of 3 and 5
            // numbers are written as 3 and 3. rows[0] is present because two data rows imply a
            // first one.
            second.resize(std::min(second.size(), rows[0].size()));
            rows.push_back(std::move(second));
        }
        set_rows(t, "alpha_data", rows);
    }
    if (p.dndt != static_cast<std::int32_t>(k_Type_DnDt::SCHOTT)) t.set("dndt", keyword_name<k_Type_DnDt>(p.dndt));
    // Written whenever there are rows, even if the model is the default and its keyword was left
    // out.
    if (p.dndt_data.size() != 0) set_numbers(t, "dndt_data", first_numbers(p.dndt_data));
    if (p.dispersion != static_cast<std::int32_t>(k_Type_Dispersion::INTERPOLATE))
        t.set("dispersion", keyword_name<k_Type_Dispersion>(p.dispersion));
    // Dispersion rows are kept whole, one Lua table per row, where dndt_data keeps only the first
    // number of each.
    if (p.dispersion_data.size() != 0) {
        std::vector<std::vector<double>> rows;
        for (const auto& r : p.dispersion_data) rows.push_back(row_of(r));
        set_rows(t, "dispersion_data", rows);
    }
}

// Refills the caller's table in place as t[i] = {info = ..., data = ...}, in the order of names,
// so references the script already holds to the table see the new content.
void Glass_System::aux_glass_recipes_to_luatbl(const std::vector<std::string>& names, const lua::Table& t) {
    lua_State* L = t.state();
    if (!t.is_table()) throw APPception("Glass recipes go into a table!");
    lua::detail::ensure_stack(L, 4);
    std::vector<lua::Ref> keys;
    // The keys are collected first and cleared in a second loop, so the traversal is over before
    // the table changes. Clearing matters when the table is reused: after 5 glasses, a call with 3
    // would otherwise leave the old entries 4 and 5.
    t.for_each([&](lua_State* S, int key, int) { keys.emplace_back(S, key); });
    for (const lua::Ref& k : keys) t.raw_set(k, lua::Ref());  // an empty reference is nil
    for (std::size_t i = 0; i < names.size(); ++i) {
        // entry stays on the stack below info and then data. Each is filled while on top and
        // stored by raw_set_top, which brings entry back to the top for the last store. The two
        // fill functions must therefore leave the stack as they found it.
        const lua::Table entry = lua::Table::create(L, 0, 2);
        const lua::Table info = lua::Table::create(L);
        aux_glass_info_to_luatbl(names[i], info);
        entry.raw_set_top("info");
        const lua::Table data = lua::Table::create(L);
        aux_glass_factory_to_luatbl(names[i], data);
        entry.raw_set_top("data");
        t.raw_set_top(static_cast<lua_Integer>(i + 1));
    }
}

void Glass_System::aux_active_userglass_recipes(const lua::Table& t) {
    aux_glass_recipes_to_luatbl(glasses_in_use().active_user_glass_names(), t);
}

void Glass_System::aux_all_userglass_recipes(const lua::Table& t) {
    aux_glass_recipes_to_luatbl(glasses().get_glass_names(), t);
}

// ---- user glasses --------------------------------------------------------------------

void Glass_System::ins_myglass(const lua::Table& info, const lua::Table& data) {
    // Both tables are read in full before the command runs, so a bad key or value throws with no
    // glass added and no undo step made.
    const k_Params_GlassInformation i = aux_glass_info_from_luatbl(info);
    const k_Params_GlassFactory p = aux_glass_factory_from_luatbl(data);
    aux_ins_myglass(i, p);
}

void Glass_System::aux_ins_myglass(const k_Params_GlassInformation& info, const k_Params_GlassFactory& params) {
    // The first function holds copies, since redo may run it long after this call. The second
    // builds the undo function and refers to the locals, so it can be used only during this call;
    // the function it returns owns its copy of the name.
    undoable([info, params] { glasses_in_use().add_myglass(info, params); },
             [&] { return [name = info.name] { glasses_in_use().del_glass(name); }; });
}

void Glass_System::del_myglass(const std::string& name) {
    // With no recording there is no undo to prepare, so the recipe is not looked up or copied. The
    // change is still counted, after the deletion, so a deletion that throws is not counted.
    if (!recording()) {
        glasses_in_use().del_glass(name);
        count_applied_change();
        return;
    }
    // The recipe has to be found before the deletion, as undo rebuilds the glass from it. A glass
    // missing from either map is refused here, before anything changes.
    const k_GlassRecipes& recipes = glasses().get_recipes();
    const auto info = recipes.infos.find(name);
    const auto params = recipes.factories.find(name);
    if (info == recipes.infos.end() || params == recipes.factories.end())
        throw APPception("Glass not found: " + name + "!");
    // Back at its place in the list, so the listing reads as before.
    const std::uint64_t place = glasses_in_use().position_of_label(name);
    undoable([name] { glasses_in_use().del_glass(name); },
             [&] {
                 // Copies the recipe out of the maps. Keeping the iterators instead would leave
                 // the undo function with dangling ones once the entries are erased.
                 return [i = info->second, p = params->second, place] { glasses_in_use().ins_myglass(i, p, place); };
             });
}

// ---- queries -----------------------------------------------------------------------------

std::string Glass_System::list_glass_info(const std::string& name) {
    const std::shared_ptr<k_Glass> g = glasses_in_use().find_glass(name);
    // An unknown glass gives a line of text here, whereas get_glass_info throws for it.
    return g ? g->get_info() : name + " not found!";
}

lua::Table Glass_System::get_glass_info(lua_State* L, const std::string& name) {
    const std::shared_ptr<k_Glass> g = glasses_in_use().find_glass(name);
    if (!g) throw APPception("Glass not found: " + name + "!");
    // Both keywords are looked up before the table is created, so a failed lookup leaves no
    // half-filled table.
    const std::string state = keyword_table<k_Type_Matter>().get_name(g->get_state());
    const std::string grin = keyword_table<k_Type_GRIN>().get_name(g->get_grin_type());
    const lua::Table t = lua::Table::create(L, 0, 5);
    t.raw_set("glass", g->get_name());
    t.raw_set("density", g->get_density());
    t.raw_set("cost", g->get_cost());
    t.raw_set("grin", grin);
    t.raw_set("type", state);
    return t;
}

std::string Glass_System::list_myglasses() { return glasses().glass_names_text(); }

std::string Glass_System::list_loaded_glasses() { return glasses().get_loaded().names_text(); }

double Glass_System::air_index(std::uint64_t wl, std::uint64_t zoom) {
    const std::shared_ptr<k_Glass> air = glasses_in_use().find_glass("AIR");
    if (!air) throw APPception("Air glass not found!");
    if (wl == 0 || wl > system_wavelengths().size()) throw APPception("Wavelength index out of bounds!");
    // Position 0 is tested on its own, then zoom - 1 is compared with the highest 0-based index:
    // with g_num_zooms = 2, positions 1 to 3 are valid.
    if (zoom == 0 || zoom - 1 > g_num_zooms) throw APPception("Zoom position out of bounds!");
    // Both arguments are 1-based for the script and 0-based for the glass. The index is complex,
    // and only its real part is returned.
    return air->get_index(wl - 1, zoom - 1).real();
}

std::string Glass_System::get_medium() {
    // The default name is resolved to the glass, so the result is the glass's own name and a
    // default that is not present throws.
    const std::string name = glasses().get_default_glass();
    const std::shared_ptr<k_Glass> g = glasses_in_use().find_glass(name);
    if (!g) throw APPception("Glass not found: " + name + "!");
    return g->get_name();
}

// ---- catalogues ----------------------------------------------------------------------------

namespace {

// More lines than this of one table's problems end in one line with the count.
constexpr std::size_t k_listed_problems = 10;

// "the store of loaded glasses is full (1000 glasses)" when it is, else empty.
std::string store_full() {
    const k_LoadedGlasses& loaded = glasses_in_use().get_loaded();
    // The empty string means there is room, so callers use this one function both as the test and
    // as the text of the message.
    if (loaded.size() < loaded.max_count) return {};
    return "the store of loaded glasses is full (" + std::to_string(loaded.max_count) + " glasses)";
}

// The name a catalogue glass is loaded under: NAME|CATALOGUE, upper case.
std::string loaded_name(const k_Params_GlassInformation& glass, const std::string& catalog) {
    // Works on a copy, because qualify_glass_name changes the name it is given. Upper case comes
    // last and so covers the catalogue part too.
    std::string name = glass.name;
    glasses_in_use().get_factory().qualify_glass_name(name, catalog);
    return to_upper(name);
}

// Why the glasses in use did not load a glass: already loaded, its data
// refused (the model's own message), or the store full.
std::string why_not_loaded(const k_Params_GlassInformation& glass, const k_Params_GlassFactory& params,
                           const std::string& catalog) {
    // Called after a load was refused, to find the reason by repeating the checks. The order
    // decides what is reported: a glass already present is called "already loaded" even when the
    // store is also full, and bad data is named before a full store.
    k_GlassesInUse& G = glasses_in_use();
    k_Params_GlassInformation info = glass;
    info.name = loaded_name(glass, catalog);
    if (G.get_loaded().contains(info.name)) return "already loaded";
    try {
        // A trial build whose result is dropped; only the message of an exception is wanted.
        G.get_factory().make_glass_from_params(info, params);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (const std::string full = store_full(); !full.empty()) return full;
    return "cannot be built";
}

}  // namespace

// A glass that is not loaded says why, in the line the catalogue loader
// writes for a row of its table; the false stays for scripts that test it.
bool Glass_System::add_catalog_glass(const lua::Table& info, const lua::Table& data, const std::string& catalog) {
    const k_Params_GlassInformation i = aux_glass_info_from_luatbl(info);
    const k_Params_GlassFactory p = aux_glass_factory_from_luatbl(data);
    // The reason is worked out only after a refusal, so a successful load does not pay for the
    // trial build. A malformed info or data table has already thrown above and never reaches the
    // false return.
    if (glasses_in_use().add_catalog_glass(i, p, catalog)) return true;
    g_console.print_error("Catalogue glass not loaded: " + loaded_name(i, catalog) + " (" +
                          why_not_loaded(i, p, catalog) + ")");
    return false;
}

void Glass_System::remove_glass_catalog(const std::string& catalog) { glasses_in_use().remove_catalog(catalog); }

std::string Glass_System::loaded_glasses_full() { return store_full(); }

std::vector<std::string> Glass_System::add_catalog_table(const std::string& text) {
    const k_CatalogueTable table = read_catalogue_table(text);
    // (line, text) in the order of the lines; the table's own problem, line 0, first.
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    auto not_loaded = [&](std::uint64_t line, const std::string& glass, const std::string& reason) {
        const std::string where = "line " + std::to_string(line);
        lines.emplace_back(line, "Catalogue glass not loaded: " +
                                     (glass.empty() ? where + " (" : glass + " (" + where + ": ") + reason + ")");
    };
    if (!table.unchecked.empty())
        lines.emplace_back(0, "Glass catalogue table: rows not checked against nd and vd (" + table.unchecked + ")");
    for (const k_CatalogueTableProblem& p : table.problems) {
        if (p.line == 0) lines.emplace_back(0, "Glass catalogue table not loaded: " + p.reason);
        else not_loaded(p.line, p.glass, p.reason);
    }
    // Once the store is full, the glasses left are counted, not tried.
    std::uint64_t left_out = 0, first_left_out = 0;
    for (const k_CatalogueTableGlass& g : table.glasses) {
        if (!store_full().empty()) {
            if (left_out++ == 0) first_left_out = g.line;
            continue;
        }
        try {
            // A refusal can arrive as false or as an APPception. Either one becomes a line and the
            // loop goes on, so one bad glass does not stop the rest of the table.
            if (glasses_in_use().add_catalog_glass(g.info, g.params, g.catalog)) continue;
            not_loaded(g.line, g.info.name + "|" + g.catalog, why_not_loaded(g.info, g.params, g.catalog));
        } catch (const APPception& e) {
            not_loaded(g.line, g.info.name + "|" + g.catalog, e.what());
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < lines.size() && i < k_listed_problems; ++i) texts.push_back(std::move(lines[i].second));
    // With 13 lines, 10 are listed and this one reports 3 more. Moving the texts out above does
    // not change lines.size().
    if (lines.size() > k_listed_problems)
        texts.push_back("Catalogue glasses not loaded: " + std::to_string(lines.size() - k_listed_problems) +
                        " more lines of the table, not listed");
    // Added after the cut, so the count of glasses left out is reported however many lines there
    // were; the result holds at most 12 texts. An empty result means there was nothing to report.
    if (left_out != 0)
        texts.push_back("Catalogue glasses not loaded: " + store_full() + ", " + std::to_string(left_out) +
                        " glasses of the table from line " + std::to_string(first_left_out) + " on left out");
    return texts;
}

}  // namespace Undo_UI
