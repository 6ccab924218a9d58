/*
 * Turns a Lua table of cost settings into a complete record, stores that record as an undoable
 * change, and hands the record, the cost and the per-slot moments back to Lua. One table of
 * settings drives the key check, the reading and the writing, so the three cannot drift apart. The
 * stored record lives in the object that cost_intrf() returns, and a table that fails a check
 * never reaches it. Slots can be listed only after a cost evaluation, which is why the listing
 * starts one itself.
 */
#include "commands/cost_system.hpp"

#include <cfloat>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "commands/command_pattern.hpp"
#include "commands/ray_ids.hpp"
#include "core/keyword_tables.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"

namespace Undo_UI {

using Cost_Functions::Params_CostIntrf;

namespace {

void store(const Params_CostIntrf& p) { Cost_Functions::cost_intrf().set_params(p); }

// NaN fails both comparisons and infinity fails the second, so this one test refuses them together
// with negative weights.
bool is_weight(double w) { return 0.0 <= w && w <= DBL_MAX; }

// The cost settings, each once, in the order set_cost_params reads them and
// get_cost_params writes them. read takes the value under the key into the
// record, leaving it as it is when the key is absent, and throws on a value
// of another Lua type (lua/lua_fields.hpp) or a bad value; put writes the
// record's value under the key.
struct Cost_Setting {
    const char* key;
    // Plain function pointers suffice because the lambdas below capture nothing; that also lets
    // the table be constexpr. A lambda with a capture would not convert.
    void (*read)(const lua::Table& t, const char* key, Params_CostIntrf& p);
    void (*put)(const lua::Table& t, const char* key, const Params_CostIntrf& p);
};

constexpr Cost_Setting k_cost_settings[] = {
    {"type",
     [](const lua::Table& t, const char* key, Params_CostIntrf& p) {
         if (const std::optional<std::string> type = string_field(t, key)) {
             const auto& names = keyword_table<k_Type_CostFunc>();
             // The lookup uses the upper-cased name, while the error quotes the text as the user
             // wrote it.
             const std::string name = to_upper(*type);
             if (!names.has_name(name)) throw APPception("Unknown cost function: " + *type);
             p.type = static_cast<std::int32_t>(names.get_value(name));
         }
     },
     [](const lua::Table& t, const char* key, const Params_CostIntrf& p) {
         t.raw_set(key, keyword_table<k_Type_CostFunc>().get_name(static_cast<k_Type_CostFunc>(p.type)));
     }},
    {"grid",
     [](const lua::Table& t, const char* key, Params_CostIntrf& p) {
         if (const std::optional<lua_Integer> grid = integer_field(t, key)) {
             const auto g = static_cast<std::uint64_t>(*grid);
             // The subtraction is unsigned, so one comparison checks both ends: 12 gives 8 and
             // passes, 14 gives 10 and fails, and 2 wraps round to 2^64 - 2 and fails. A negative
             // Lua integer becomes a huge value and fails too. An odd size such as 7 passes the
             // range and is caught by the remainder.
             if (g - 4 > 8 || g % 2 != 0) throw APPception("Grid size must be even number within [4, 12]!");
             p.grid = g;
         }
     },
     [](const lua::Table& t, const char* key, const Params_CostIntrf& p) {
         t.raw_set(key, static_cast<lua_Integer>(p.grid));
     }},
    // read_sym_option reads the key "sym" itself.
    {"sym",
     [](const lua::Table& t, const char*, Params_CostIntrf& p) {
         // Unlike the other rows this one assigns unconditionally, so for a missing key the value
         // comes from read_sym_option and not from the record's own default.
         p.sym = static_cast<std::int32_t>(read_sym_option(t));
     },
     [](const lua::Table& t, const char* key, const Params_CostIntrf& p) {
         t.raw_set(key, keyword_table<k_Type_Symmetry>().get_name(static_cast<k_Type_Symmetry>(p.sym)));
     }},
    {"wtxy",
     [](const lua::Table& t, const char* key, Params_CostIntrf& p) {
         if (const std::optional<k_Rows> rows = rows_field(t, key)) {
             // Empty rows are refused before the conversion, so the shape test below sees only
             // rows with entries. That test wants a column, two rows by one.
             if (has_empty_row(*rows)) throw APPception("Empty table(s)!");
             const Eigen::MatrixXd m = rows_to_matrix(*rows);
             if (m.rows() != 2 || m.cols() != 1) throw APPception("Weight balance must be 2 element vector!");
             if (!is_weight(m(0, 0)) || !is_weight(m(1, 0)))
                 throw APPception("Weight balance weights must be finite numbers >= 0!");
             // A single zero is allowed: (0, 1) weighs one direction only, whereas (0, 0) would
             // leave nothing to weigh.
             if (m(0, 0) == 0.0 && m(1, 0) == 0.0) throw APPception("Weight balance weights must not both be 0!");
             p.wtxy = Eigen::Vector2d(m(0, 0), m(1, 0));
         }
     },
     [](const lua::Table& t, const char* key, const Params_CostIntrf& p) {
         t.raw_set(key, std::vector<double>{p.wtxy.x(), p.wtxy.y()});
     }},
    {"lat_clr",
     [](const lua::Table& t, const char* key, Params_CostIntrf& p) {
         if (const std::optional<bool> lat_clr = bool_field(t, key)) p.lat_clr = *lat_clr;
     },
     [](const lua::Table& t, const char* key, const Params_CostIntrf& p) { t.raw_set(key, p.lat_clr); }},
};

}  // namespace

Params_CostIntrf Cost_System::read_cost_params(const lua::Table& params) {
    std::vector<std::string> keys;
    for (const Cost_Setting& s : k_cost_settings) keys.emplace_back(s.key);
    // Unknown keys are refused before any value is read, so a misspelt key is reported even when
    // another key also holds a bad value.
    refuse_unknown_keys(params, keys, "set_cost_params");
    // The record starts from its defaults and the readers overwrite only what they find, so the
    // result never depends on the settings now in force.
    Params_CostIntrf p;
    for (const Cost_Setting& s : k_cost_settings) s.read(params, s.key, p);
    return p;
}

void Cost_System::aux_set_cost_params(const Params_CostIntrf& params) {
    // A copy is needed here, since the change below overwrites the record held by the cost object.
    const Params_CostIntrf before = Cost_Functions::cost_intrf().get_params();
    if (params == before) return;  // nothing to change, nothing recorded
    // The outer capture may hold a reference because undoable calls it before returning. The
    // closure it returns outlives this function inside the undo record, so it must own its copy.
    undoable([params] { store(params); }, [&before] { return [before] { store(before); }; });
}

void Cost_System::set_cost_params(const lua::Table& params) { aux_set_cost_params(read_cost_params(params)); }

// This takes the same path as a given table, so it can be undone, and it records nothing when the
// defaults are already in force.
void Cost_System::default_cost_params() { aux_set_cost_params(Params_CostIntrf{}); }

lua::Table Cost_System::get_cost_params(lua_State* L) {
    const Params_CostIntrf p = Cost_Functions::cost_intrf().get_params();
    const lua::Table t = lua::Table::create(L, 0, static_cast<int>(std::size(k_cost_settings)));
    for (const Cost_Setting& s : k_cost_settings) s.put(t, s.key, p);
    return t;
}

double Cost_System::get_cost() { return Cost_Functions::cost_intrf().get_cost(); }

std::vector<double> Cost_System::cost_slots() {
    Cost_Functions::CostIntrf& C = Cost_Functions::cost_intrf();
    // The result is dropped: the call is made so that the grid read next belongs to the current
    // system and record.
    C.get_cost();
    const Cost_Functions::Cost_Grid& G = C.last_grid();
    std::vector<double> out;
    for (std::size_t i = 0; i < G.slots.size(); ++i) {
        const k_Ray_ID& id = G.slots[i];
        // The three indices are stored from 0 and shown from 1; the ray count is passed on
        // unchanged.
        for (const std::uint64_t v : {id.zoom + 1, id.field + 1, id.wl + 1, G.rays(id)})
            out.push_back(static_cast<double>(v));
        const Cost_Functions::Moments* m = G.moments_of(id);
        // A slot without moments still writes nine zeros, so the stride stays 4 + 9 = 13 and slot
        // i starts at element 13 * i, the third one at 26.
        for (int k = 0; k < 9; ++k) out.push_back(m ? m->data()[k] : 0.0);
    }
    return out;
}

}  // namespace Undo_UI
