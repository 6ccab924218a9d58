#include "commands/cost_system.hpp"

#include <cfloat>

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

bool is_weight(double w) { return 0.0 <= w && w <= DBL_MAX; }

bool same(const Params_CostIntrf& a, const Params_CostIntrf& b) {
    return a.type == b.type && a.grid == b.grid && a.sym == b.sym && a.wtxy == b.wtxy && a.lat_clr == b.lat_clr;
}

}  // namespace

Params_CostIntrf Cost_System::read_cost_params(const lua::Table& params) {
    refuse_unknown_keys(params, {"type", "grid", "sym", "wtxy", "lat_clr"}, "set_cost_params");
    Params_CostIntrf p;
    if (const std::optional<std::string> type = string_field(params, "type")) {
        const auto& names = keyword_table<k_Type_CostFunc>();
        const std::string key = to_upper(*type);
        if (!names.has_name(key)) throw APPception("Unknown cost function: " + *type);
        p.type = static_cast<std::int32_t>(names.get_value(key));
    }
    if (const std::optional<lua_Integer> grid = integer_field(params, "grid")) {
        const auto g = static_cast<std::uint64_t>(*grid);
        if (g - 4 > 8 || g % 2 != 0) throw APPception("Grid size must be even number within [4, 12]!");
        p.grid = g;
    }
    p.sym = static_cast<std::int32_t>(read_sym_option(params));
    if (const std::optional<k_Rows> rows = rows_field(params, "wtxy")) {
        if (has_empty_row(*rows)) throw APPception("Empty table(s)!");
        const Eigen::MatrixXd m = rows_to_matrix(*rows);
        if (m.rows() != 2 || m.cols() != 1) throw APPception("Weight balance must be 2 element vector!");
        if (!is_weight(m(0, 0)) || !is_weight(m(1, 0)))
            throw APPception("Weight balance weights must be finite numbers >= 0!");
        if (m(0, 0) == 0.0 && m(1, 0) == 0.0) throw APPception("Weight balance weights must not both be 0!");
        p.wtxy = Eigen::Vector2d(m(0, 0), m(1, 0));
    }
    if (const std::optional<bool> lat_clr = bool_field(params, "lat_clr")) p.lat_clr = *lat_clr;
    return p;
}

void Cost_System::aux_set_cost_params(const Params_CostIntrf& params) {
    const Params_CostIntrf before = Cost_Functions::cost_intrf().get_params();
    if (same(params, before)) return;  // nothing to change, nothing recorded
    undoable([params] { store(params); }, [&before] { return [before] { store(before); }; });
}

void Cost_System::set_cost_params(const lua::Table& params) { aux_set_cost_params(read_cost_params(params)); }

void Cost_System::default_cost_params() { aux_set_cost_params(Params_CostIntrf{}); }

lua::Table Cost_System::get_cost_params(lua_State* L) {
    const Params_CostIntrf p = Cost_Functions::cost_intrf().get_params();
    const lua::Table t = lua::Table::create(L, 0, 5);
    t.raw_set("type", keyword_table<k_Type_CostFunc>().get_name(static_cast<k_Type_CostFunc>(p.type)));
    t.raw_set("grid", static_cast<lua_Integer>(p.grid));
    t.raw_set("sym", keyword_table<k_Type_Symmetry>().get_name(static_cast<k_Type_Symmetry>(p.sym)));
    t.raw_set("wtxy", std::vector<double>{p.wtxy.x(), p.wtxy.y()});
    t.raw_set("lat_clr", p.lat_clr);
    return t;
}

double Cost_System::get_cost() { return Cost_Functions::cost_intrf().get_cost(); }

}  // namespace Undo_UI
