// Lens scaling.
#include "commands/user_utilities.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/ray_ids.hpp"
#include "commands/system_memento.hpp"
#include "core/display_label.hpp"
#include "core/keyword_tables.hpp"
#include "core/observer.hpp"
#include "core/reactor.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"

namespace Undo_UI {

namespace {

constexpr double k_min_factor = 1e-13;

// The range's two surfaces when options.range is a table (or a userdata that
// can be read as one), nothing when it is absent; any other value is refused.
std::optional<std::pair<std::string, std::string>> range_option(const lua::Table& options) {
    std::vector<std::optional<std::string>> ids;
    const bool given = with_table_field(options, "range", "a table of two surface ids", [&](const lua::Table& range) {
        lua::for_each_element(range, [&](lua_State* L, int e) {
            if (lua_type(L, e) == LUA_TSTRING) ids.emplace_back(lua::Value(L, e).get<std::string>());
            else ids.emplace_back();
        });
    });
    if (!given) return std::nullopt;
    if (ids.size() != 2 || !ids[0] || !ids[1]) throw APPception("Scale Lens: range should have two string elements!");
    return std::make_pair(*ids[0], *ids[1]);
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

// A scaled value beyond this in magnitude is one first order cannot square
// (the square of a length beside others): such a value is refused.
constexpr double k_max_scaled = 1e154;

// Refuses a factor that makes the value v of the parameter labelled label
// infinite, or grow beyond k_max_scaled, or zero while it is not: "Scale
// Lens: scaled THI S 1 would be infinite!", "... would be too large!", "...
// would be zero!".
void check_scaled(const std::string& label, double v, double factor) {
    const double scaled = v * factor;
    if (!std::isfinite(scaled))
        throw APPception("Scale Lens: scaled " + to_display_label(label) + " would be infinite!");
    if (std::fabs(scaled) > k_max_scaled && std::fabs(scaled) > std::fabs(v))
        throw APPception("Scale Lens: scaled " + to_display_label(label) + " would be too large!");
    if (scaled == 0.0 && v != 0.0)
        throw APPception("Scale Lens: scaled " + to_display_label(label) + " would be zero!");
}

// The pupil values the scaling would store: finite, not made zero, and passing
// the settings' own test.
void check_pupil_values(double factor) {
    const k_Zoom_P<double>& value = g_system_settings.p_val;
    walk_pupil_values(factor, [&](std::uint64_t z, double v) {
        check_scaled(value.get_label(), value.value_at(z), factor);
        if (!(v >= 0.0)) throw APPception("Pupil value cannot be negative!");
    });
}

// The numbers that scale() multiplies in a scaling, each with its factor
// (k for a length, 1/k for a curvature), as a watch that only looks finds
// them: nothing changes while they are gathered.
struct Scaled_Numbers final : k_Scale_Watch {
    std::vector<std::pair<const k_Zoom_P<double>*, double>> numbers;
    bool scaling(const k_Zoom_P<double>& value, double factor) override {
        numbers.emplace_back(&value, factor);
        return false;
    }
};

// A reaction follower = a source + b of which the follower, the source or
// both are scaled, with kf and ks their factors (1 for one the scaling leaves
// as it is): a becomes a kf / ks and b becomes b kf, so that the follower
// takes its own scaled value from the source as that stands after the
// scaling. A tie to the paraxial image distance is no such reaction: the
// distance is derived from the scaled system again.
struct Reaction_Scaling {
    std::string follower;  // internal label
    std::uint64_t position;
    double factor;  // a and b as they are
    double offset;
    double factor_scale;  // kf / ks
    double offset_scale;  // kf
    // The source is left as it is: the follower's value is derived from it
    // again once the reaction is scaled.
    bool source_kept;
    std::string source;
    std::uint64_t source_position;
};

std::vector<Reaction_Scaling> reaction_scalings(const Scaled_Numbers& plan) {
    std::map<std::string, double> factor_of;
    for (const auto& [number, factor] : plan.numbers) factor_of.emplace(number->get_label(), factor);
    const auto factor_or_one = [&factor_of](const std::string& label) {
        const auto found = factor_of.find(label);
        return found == factor_of.end() ? 1.0 : found->second;
    };
    std::vector<Reaction_Scaling> out;
    const auto add = [&](const std::string& follower, double kf, const k_Reaction& r) {
        const bool kept = factor_of.count(r.source_id) == 0;
        out.push_back({follower, r.destination_position, r.factor, r.offset, kf / factor_or_one(r.source_id), kf, kept,
                       r.source_id, r.source_position});
    };
    const auto scaled_reaction = [](const k_Reaction& r) {
        return !r.source_id.empty() && r.source_id != k_Ref_Rays::pim_label;
    };
    // The scaled followers, then the followers the scaling leaves as they are
    // of the scaled sources.
    for (const auto& [number, factor] : plan.numbers) {
        const auto* follower = dynamic_cast<const k_Reactor<double>*>(number);
        if (follower == nullptr || !follower->reacts_anywhere()) continue;
        for (const k_Reaction& r : follower->get_reactions())
            if (scaled_reaction(r)) add(number->get_label(), factor, r);
    }
    const auto& registry = k_Reactor<double>::registry();
    for (const auto& [number, factor] : plan.numbers) {
        const auto* source = dynamic_cast<const k_Reactor<double>*>(number);
        if (source == nullptr || !source->is_registered() || !source->has_dependants()) continue;
        const std::string label = source->get_label();
        for (const std::string& name : source->get_dependants()) {
            const auto found = registry.find(name);
            if (found == registry.end() || factor_of.count(name) != 0) continue;
            for (const k_Reaction& r : found->second->get_reactions())
                if (r.source_id == label) add(name, 1.0, r);
        }
    }
    return out;
}

// The numbers the scaling would multiply through scale(), found by running
// its own code under a watch that only looks.
Scaled_Numbers planned_scaling(const Params_ScaleLens& p, double factor) {
    Scaled_Numbers plan;
    const k_Scale_Watch_Scope watch(plan);
    if (p.system) UserUtilities_System::aux_scale_field_heights(factor);
    UserUtilities_System::aux_scale_surfaces(p, factor);
    return plan;
}

}  // namespace

void UserUtilities_System::scale_lens(lua_State*, double factor, const lua::Table& options) {
    if (!std::isfinite(factor)) throw APPception("Scale Lens: scale factor must be a finite number!");
    if (std::fabs(factor) < k_min_factor) throw APPception("Scale Lens: scale factor cannot be close to zero!");
    const Params_ScaleLens p = parse_scale_lens_options(options);
    // The refusals the scaling itself could meet, tested before any change:
    // every number it multiplies, and every reaction it scales, stays finite
    // and non-zero.
    if (p.system) check_pupil_values(factor);
    const Scaled_Numbers plan = planned_scaling(p, factor);
    for (const auto& [number, k] : plan.numbers)
        for (const double v : number->get_values()) check_scaled(number->get_label(), v, k);
    const std::vector<Reaction_Scaling> reactions = reaction_scalings(plan);
    for (const Reaction_Scaling& r : reactions) {
        check_scaled(r.follower, r.factor, r.factor_scale);
        check_scaled(r.follower, r.offset, r.offset_scale);
    }
    undoable([p, factor] { aux_scale_lens(p, factor); }, [] { return get_system_memento(); });
}

void UserUtilities_System::scale_lens_default(lua_State* L, double factor) {
    scale_lens(L, factor, lua::Table::create(L));
}

Params_ScaleLens UserUtilities_System::parse_scale_lens_options(const lua::Table& options) {
    Params_ScaleLens p;
    const std::string unknown = first_unknown_key(options, {"system", "range"});
    if (!unknown.empty()) throw APPception("Scale Lens: unrecognized key " + unknown + "!");
    // Both keys read before the surfaces are looked at.
    const std::optional<std::pair<std::string, std::string>> range = range_option(options);
    const std::optional<bool> system = bool_field(options, "system");
    if (range) {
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
    p.system = system ? *system : p.whole_lens;
    return p;
}

void UserUtilities_System::aux_scale_lens(const Params_ScaleLens& p, double factor) {
    k_NoticeHold hold;
    // The reactions first: the scaled sources then pass the followers their
    // scaled values, and a scaled follower of a source left as it is takes
    // its value from that source again.
    const std::vector<Reaction_Scaling> reactions = reaction_scalings(planned_scaling(p, factor));
    const auto& registry = k_Reactor<double>::registry();
    for (const Reaction_Scaling& r : reactions)
        registry.at(r.follower)->scale_reaction(r.position, r.factor_scale, r.offset_scale);
    if (p.system) aux_scale_system(factor);
    aux_scale_surfaces(p, factor);
    for (const Reaction_Scaling& r : reactions) {
        if (!r.source_kept) continue;
        const auto source = registry.find(r.source);
        if (source != registry.end())
            registry.at(r.follower)->react(source->second->value_at(r.source_position), r.source, r.source_position);
    }
    hold.deliver();
}

void UserUtilities_System::aux_scale_surfaces(const Params_ScaleLens& p, double factor) {
    if (!p.whole_lens) {
        aux_scale_surface_range(factor, p.first, p.last);
    } else {
        for (k_Surf_List* list : {static_cast<k_Surf_List*>(&g_seq_surf_list), &g_nseq_surf_list})
            for (std::uint64_t i = 0; i < list->size(); ++i) list->scale(i, factor);
    }
}

void UserUtilities_System::aux_scale_field_heights(double factor) {
    bool heights = true;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
        heights = heights && g_fields.field_mode.value_at(z) == static_cast<unsigned long long>(k_Type_Field::HEIGHT);
    if (heights)
        for (std::uint64_t i = 0; i < g_fields.size(); ++i) g_fields.scale(i, factor);
}

void UserUtilities_System::aux_scale_system(double factor) {
    aux_scale_field_heights(factor);
    walk_pupil_values(factor, [](std::uint64_t z, double v) { g_system_settings.set_value(0, k_Type_Params::P_VAL, z, v); });
}

void UserUtilities_System::aux_scale_surface_range(double factor, const k_Surf_ID& first, const k_Surf_ID& last) {
    k_Surf_List& list = list_of(first);
    for (std::uint64_t i = first.list_index; i <= last.list_index; ++i) list.scale(i, factor);
}

}  // namespace Undo_UI
