// Lens scaling.
#include "commands/user_utilities.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/ray_ids.hpp"
#include "commands/system_memento.hpp"
#include "core/keyword_tables.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"

namespace Undo_UI {

namespace {

constexpr double k_min_factor = 1e-13;

// The range's two surfaces when options.range is a table (or a userdata that
// behaves like one), else nothing.
std::optional<std::pair<std::string, std::string>> range_option(const lua::Table& options) {
    lua_State* L = options.state();
    push_field(options, "range");
    const int at = lua_gettop(L);
    const int type = lua_type(L, at);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
        lua_pop(L, 1);
        return std::nullopt;
    }
    std::optional<std::string> first, second;
    bool two = false;
    try {
        const lua::Table range(L, at);
        two = range.len() == 2;
        if (two) {
            first = string_element(range, 1);
            second = string_element(range, 2);
        }
    } catch (...) {
        lua_settop(L, at - 1);
        throw;
    }
    lua_settop(L, at - 1);
    if (!two || !first || !second) throw APPception("Scale Lens: range should have two string elements!");
    return std::make_pair(*first, *second);
}

k_Surf_List& list_of(const k_Surf_ID& id) {
    return id.kind == 0 ? static_cast<k_Surf_List&>(g_seq_surf_list) : g_nseq_surf_list;
}

// The pupil value that the scaling stores at zoom position z, for every
// position it stores one (the walk of aux_scale_system).
template <class Store> void walk_pupil_values(double factor, Store&& store) {
    const k_System_Settings& s = g_system_settings;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        if (s.pupil.value_at(z) != static_cast<unsigned long long>(k_Type_Pupil::EPD)) continue;
        if (s.p_val.not_zoomed()) {
            store(0, s.p_val.value_at(0) * factor);
            return;
        }
        store(z, s.p_val.value_at(z) * factor);
    }
}

// The pupil values the scaling would store pass the settings' own test.
void check_pupil_values(double factor) {
    walk_pupil_values(factor, [](std::uint64_t, double v) {
        if (!(v >= 0.0 && std::isfinite(v))) throw APPception("Pupil value cannot be negative!");
    });
}

}  // namespace

void UserUtilities_System::scale_lens(lua_State*, double factor, const lua::Table& options) {
    if (!std::isfinite(factor)) throw APPception("Scale Lens: scale factor must be a finite number!");
    if (std::fabs(factor) < k_min_factor) throw APPception("Scale Lens: scale factor cannot be close to zero!");
    const Params_ScaleLens p = parse_scale_lens_options(options);
    // The one refusal the scaling itself could meet, tested before any change.
    if (p.system) check_pupil_values(factor);
    undoable([p, factor] { aux_scale_lens(p, factor); }, [] { return get_system_memento(); });
}

void UserUtilities_System::scale_lens_default(lua_State* L, double factor) {
    scale_lens(L, factor, lua::Table::create(L));
}

Params_ScaleLens UserUtilities_System::parse_scale_lens_options(const lua::Table& options) {
    Params_ScaleLens p;
    const std::string unknown = first_unknown_key(options, {"system", "range"});
    if (!unknown.empty()) throw APPception("Scale Lens: unrecognized key " + unknown);
    if (const auto range = range_option(options)) {
        p.first = parse_surface_id(range->first);
        p.last = parse_surface_id(range->second);
        p.whole_lens = false;
        if ((p.first.kind == 0) != (p.last.kind == 0))
            throw APPception("Scale Lens: start and end surfaces must be from the same list!");
        if (p.last.list_index < p.first.list_index)
            throw APPception("Scale Lens: start surface must be before or at the end surface!");
    } else if (g_seq_surf_list.size() == 0) {
        throw APPception("Scale Lens: start surface is out of range!");
    }
    const std::optional<bool> system = bool_field(options, "system");
    p.system = system ? *system : p.whole_lens;
    return p;
}

void UserUtilities_System::aux_scale_lens(const Params_ScaleLens& p, double factor) {
    k_NoticeHold hold;
    if (p.system) aux_scale_system(factor);
    if (!p.whole_lens) {
        aux_scale_surface_range(factor, p.first, p.last);
    } else {
        for (k_Surf_List* list : {static_cast<k_Surf_List*>(&g_seq_surf_list), &g_nseq_surf_list})
            for (std::uint64_t i = 0; i < list->size(); ++i) list->scale(i, factor);
    }
    hold.deliver();
}

void UserUtilities_System::aux_scale_system(double factor) {
    bool heights = true;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
        heights = heights && g_fields.field_mode.value_at(z) == static_cast<unsigned long long>(k_Type_Field::HEIGHT);
    if (heights)
        for (std::uint64_t i = 0; i < g_fields.size(); ++i) g_fields.scale(i, factor);
    walk_pupil_values(factor, [](std::uint64_t z, double v) { g_system_settings.set_value(0, k_Type_Params::P_VAL, z, v); });
}

void UserUtilities_System::aux_scale_surface_range(double factor, const k_Surf_ID& first, const k_Surf_ID& last) {
    k_Surf_List& list = list_of(first);
    for (std::uint64_t i = first.list_index; i <= last.list_index; ++i) list.scale(i, factor);
}

}  // namespace Undo_UI
