// Lens scaling.
#include "commands/user_utilities.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <set>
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

// Refuses a factor that makes the value v of the parameter labelled label
// infinite, or zero while it is not: "Scale Lens: scaled THI S 1 would be
// infinite!", "... would be zero!".
void check_scaled(const std::string& label, double v, double factor) {
    const double scaled = v * factor;
    if (!std::isfinite(scaled))
        throw APPception("Scale Lens: scaled " + to_display_label(label) + " would be infinite!");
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

// A reaction between two scaled numbers, follower = a source + b, with kf and
// ks the follower's and the source's factors: a becomes a kf / ks and b
// becomes b kf, so that the follower takes its own scaled value from the
// scaled source.
struct Reaction_Scaling {
    std::string follower;  // internal label
    std::uint64_t position;
    std::string source;  // internal label
    std::uint64_t source_position;
    double factor;  // a and b as they are
    double offset;
    double factor_scale;  // kf / ks
    double offset_scale;  // kf
};

std::vector<Reaction_Scaling> reaction_scalings(const Scaled_Numbers& plan) {
    std::map<std::string, double> factor_of;
    for (const auto& [number, factor] : plan.numbers) factor_of.emplace(number->get_label(), factor);
    std::vector<Reaction_Scaling> out;
    for (const auto& [number, factor] : plan.numbers) {
        const auto* follower = dynamic_cast<const k_Reactor<double>*>(number);
        if (follower == nullptr || !follower->reacts_anywhere()) continue;
        for (const k_Reaction& r : follower->get_reactions()) {
            if (r.source_id.empty()) continue;  // a position that does not react
            const auto source = factor_of.find(r.source_id);
            if (source == factor_of.end()) continue;  // a source the scaling leaves alone
            out.push_back({number->get_label(), r.destination_position, r.source_id, r.source_position, r.factor,
                           r.offset, factor / source->second, factor});
        }
    }
    return out;
}

// The followers that the scaled numbers pass new values to without being
// scaled with them (outside a range, or following through a reaction that is
// not scaled), down every chain: a value that would be infinite refuses the
// factor, "Scale Lens: THI S 9, following a scaled value, would be infinite!".
void check_followers(const Scaled_Numbers& plan, const std::vector<Reaction_Scaling>& scaled) {
    const auto& registry = k_Reactor<double>::registry();
    std::map<std::pair<std::string, std::uint64_t>, const Reaction_Scaling*> scaled_reactions;
    for (const Reaction_Scaling& r : scaled) scaled_reactions.emplace(std::make_pair(r.follower, r.position), &r);
    const auto refuse = [](const std::string& label) {
        return APPception("Scale Lens: " + to_display_label(label) + ", following a scaled value, would be infinite!");
    };
    struct Passed {
        const k_Reactor<double>* source;
        std::uint64_t position;
        double value;
    };
    std::vector<Passed> stack;
    for (const auto& [number, factor] : plan.numbers) {
        const auto* source = dynamic_cast<const k_Reactor<double>*>(number);
        if (source == nullptr || !source->is_registered()) continue;
        const std::vector<k_Reaction> own = source->get_reactions();
        const std::vector<double> values = source->get_values();
        for (std::uint64_t i = 0; i < values.size(); ++i) {
            const bool follows = i < own.size() && !own[i].source_id.empty();
            const auto r = scaled_reactions.find({source->get_label(), i});
            if (follows && r == scaled_reactions.end()) continue;  // keeps its value
            double v = values[i] * factor;
            // A scaled reaction from a source that keeps its value (it follows
            // a value the scaling leaves alone) gives the follower its value.
            const Reaction_Scaling* s = follows ? r->second : nullptr;
            if (s != nullptr && registry.at(s->source)->is_reacting(s->source_position)) {
                v = s->factor * s->factor_scale * registry.at(s->source)->get(s->source_position) +
                    s->offset * s->offset_scale;
                if (!std::isfinite(v)) throw refuse(source->get_label());
            }
            if (source->has_dependants()) stack.push_back({source, i, v});
        }
    }
    while (!stack.empty()) {
        const Passed p = stack.back();
        stack.pop_back();
        const std::string label = p.source->get_label();
        for (const std::string& name : p.source->get_dependants()) {
            const auto found = registry.find(name);
            if (found == registry.end()) continue;
            const k_Reactor<double>* follower = found->second;
            for (const k_Reaction& r : follower->get_reactions()) {
                if (r.source_id != label || r.source_position != p.position) continue;
                if (scaled_reactions.count({name, r.destination_position}) != 0) continue;  // scaled with it
                const double v = r.factor * p.value + r.offset;
                if (!std::isfinite(v)) throw refuse(name);
                if (follower->has_dependants()) stack.push_back({follower, r.destination_position, v});
            }
        }
    }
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
    check_followers(plan, reactions);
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
    // The reactions between scaled numbers first: the scaled sources then pass
    // the followers their scaled values.
    const std::vector<Reaction_Scaling> reactions = reaction_scalings(planned_scaling(p, factor));
    const auto& registry = k_Reactor<double>::registry();
    for (const Reaction_Scaling& r : reactions)
        registry.at(r.follower)->scale_reaction(r.position, r.factor_scale, r.offset_scale);
    if (p.system) aux_scale_system(factor);
    aux_scale_surfaces(p, factor);
    // A source that follows a value the scaling leaves alone keeps its value
    // and passes nothing on: its follower takes its value from the scaled
    // reaction here.
    for (const Reaction_Scaling& r : reactions) {
        const k_Reactor<double>* source = registry.at(r.source);
        if (source->is_reacting(r.source_position))
            registry.at(r.follower)->react(source->get(r.source_position), r.source, r.source_position);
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
