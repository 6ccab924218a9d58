// The state of one parameter: zoom, reactions, variables and tolerances, and
// the listing of an item or a list.
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "commands/pim_reaction.hpp"
#include "core/reaction.hpp"
#include "core/variable_registry.hpp"
#include "first_order/ref_rays.hpp"

namespace Undo_UI {

namespace {

// The addressed parameter of one command: the escort (copied into closures),
// the 0-based item index, the keyword and the 0-based zoom index.
struct Target {
    k_DenizenEscort e;
    std::uint64_t index;
    k_Type_Params k;
    std::uint64_t z;
    Target(const std::string& id, std::uint64_t zoom_position)
        : e(parameter_escort(id)), index(item_index(e)), k(e.get_prm()), z(zoom_index(zoom_position)) {}
    // The same for a role only an item's parameter takes (a variable, a
    // tolerance, a reaction): a parameter of a list itself (TEM, PUPIL, FTYP)
    // has no item to hold it and is refused, "TEM : A system parameter cannot
    // be a variable!".
    Target(const std::string& id, std::uint64_t zoom_position, const char* role) : Target(id, zoom_position) {
        if (e.get_position() == k_list_position && k != k_Type_Params::NIL)
            throw APPception(e.get_id_text() + " : A system parameter cannot " + role + "!");
    }
    k_DenizenManager& list() const { return *e.get_manager(); }
    // The item, after the list's position check.
    std::shared_ptr<k_Denizens_Interface> item() const { return list().get_denizen(index); }
};

// The snapshot of the parameter as the item holds it (after the list's
// position check). Nothing when the item has no such parameter: the change
// itself then fails with the item's own refusal, as when nothing records.
std::optional<k_Prm_State> item_snapshot(const Target& t) {
    const auto item = t.item();
    if (!item->has_prm(t.k)) return std::nullopt;
    return item->get_prm_state(t.k);
}

// The undo closure of a command on the item's parameter: its snapshot restored.
std::function<void()> item_snapshot_undo(const Target& t) {
    std::optional<k_Prm_State> s = item_snapshot(t);
    if (!s) return [] {};
    return [s = std::move(*s)] { restore_snapshot(s); };
}

struct Flagged_Position {
    std::string label;  // the parameter's own label: its item position is 0-based
    std::uint64_t z;
    double tolerance;
};

// Runs op(item, keyword, position) on every flagged position, each parameter
// found again by its label (by identity, whatever the registries' order now).
template <class Op> void for_each_position(const std::vector<Flagged_Position>& all, Op op) {
    for (const Flagged_Position& f : all) {
        const k_DenizenEscort e(f.label);
        op(*e.get_manager()->get_denizen(e.get_position()), e.get_prm(), f);
    }
}

std::vector<Flagged_Position> flagged(const std::vector<std::pair<std::string, std::uint64_t>>& positions,
                                      const std::vector<double>& tolerances = {}) {
    std::vector<Flagged_Position> out;
    out.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        out.push_back({positions[i].first, positions[i].second, i < tolerances.size() ? tolerances[i] : 0.0});
    return out;
}

// Reads the source parameter once, so that one its item cannot give (a member
// of a mode that is not set: aperture sizes without an aperture, repositioning
// without repositioning, DOE terms without a DOE) is refused with the item's
// own message instead of followed as if it were 0. A source naming no item of
// its list is left to the reaction's own "source not found".
void check_source_readable(const k_DenizenEscort& source) {
    if (source.get_prm() == k_Type_Params::NIL) return;
    k_DenizenManager& list = *source.get_manager();
    const std::uint64_t index = item_index(source);
    if (index < list.size()) static_cast<void>(list.get_value(index, source.get_prm(), 0));
}

// A parameter that follows the paraxial image distance is no source: its
// followers would feed back into the image distance it is set from.
void check_source_not_tied(const k_DenizenEscort& source, const std::string& sid) {
    if (source.get_prm() == k_Type_Params::NIL) return;
    k_DenizenManager& list = *source.get_manager();
    const std::uint64_t index = item_index(source);
    if (index >= list.size()) return;
    for (const k_Reaction& r : list.get_reactions(index, source.get_prm()))
        if (r.source_id == k_Ref_Rays::pim_label)
            throw APPception(sid + " : Cannot setup reaction, source follows the paraxial image distance!");
}

// Whether the addressed parameter is already as a command would leave it: the
// command then changes nothing and records nothing. A parameter the query
// refuses (a position beyond its list, a keyword its item lacks, a zoom
// position the system does not have) is left to the command's own refusal.
template <class Query> bool already(Query&& query) {
    try {
        return query();
    } catch (const APPception&) {
        return false;
    }
}

// What a parameter of a list itself cannot do.
constexpr const char* k_variable = "be a variable";
constexpr const char* k_tolerance = "have a tolerance";
constexpr const char* k_react = "take part in a reaction";

}  // namespace

void Denizen_System::zoom(const std::string& id) {
    const Target t(id, 1);
    refuse_derived_medium(t.e, t.z, "zoom");
    if (g_num_zooms > 0 && already([&] { return !t.list().is_single_valued(t.index, t.k); })) return;
    undoable(
        [t] {
            k_NoticeHold hold;
            t.list().zoom_param(t.index, t.k);
            keep_tie_at_its_position(t.list(), t.index, t.k);
            hold.deliver();
        },
        [&] { return snapshot_undo(t.e); });
}

void Denizen_System::dezoom(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos);
    refuse_derived_medium(t.e, t.z, "dezoom");
    if (t.z <= g_num_zooms && already([&] { return t.list().is_single_valued(t.index, t.k); })) return;
    undoable([t] { t.list().dezoom_param(t.index, t.k, t.z); }, [&] { return snapshot_undo(t.e); });
}

bool Denizen_System::is_zoomed(const std::string& id) {
    const Target t(id, 1);
    return !t.list().is_single_valued(t.index, t.k);
}

void Denizen_System::set_reaction(const std::string& rid, const std::string& sid, double scale, double offset,
                                  std::uint64_t rpos, std::uint64_t spos) {
    const Target t(rid, rpos, k_react);
    refuse_derived_medium(t.e, t.z, "set the reaction on");
    const k_DenizenEscort source = parameter_escort(sid);
    if (!std::isfinite(scale) || !std::isfinite(offset))
        throw APPception(rid + " : Cannot setup reaction, factor and offset must be finite numbers!");
    check_source_readable(source);
    check_source_not_tied(source, sid);
    const k_Reaction r{source.id_string(), zoom_index(spos), t.z, scale, offset};
    // The set-up freezes the destination and deletes its tolerance: the undo
    // brings the whole parameter back.
    undoable([t, r] { t.list().set_reaction(t.index, t.k, r); }, [&] { return snapshot_undo(t.e); });
}

void Denizen_System::del_reaction(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_react);
    undoable([t] { del_reaction_of(t.list(), t.index, t.k, t.z); },
             [&]() -> std::function<void()> {
                 const std::optional<k_Prm_State> s = item_snapshot(t);
                 if (!s || t.z >= s->reactions.size() || s->reactions[t.z].source_id.empty()) return [] {};
                 return [t, r = s->reactions[t.z]] { t.list().set_reaction(t.index, t.k, r); };
             });
}

bool Denizen_System::is_reacting(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_react);
    return t.item()->is_reacting(t.k, t.z);
}

bool Denizen_System::reaction_source(const std::string& id) {
    const Target t(id, 1, k_react);
    return t.item()->is_reaction_source(t.k);
}

void Denizen_System::vary(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_variable);
    if (already([&] { return t.item()->is_variable(t.k, t.z); })) return;
    undoable([t] { t.item()->vary(t.k, t.z); }, [&] { return item_snapshot_undo(t); });
}

void Denizen_System::freeze(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_variable);
    undoable([t] { t.item()->freeze(t.k, t.z); }, [&] { return item_snapshot_undo(t); });
}

void Denizen_System::freeze_all() {
    // Each closure walks its own copy; the positions are found by label.
    const std::vector<Flagged_Position> all = flagged(variable_positions());
    undoable(
        [all] { for_each_position(all, [](auto& item, k_Type_Params k, const auto& f) { item.freeze(k, f.z); }); },
        [&] {
            return [all] {
                for_each_position(all, [](auto& item, k_Type_Params k, const auto& f) { item.vary(k, f.z); });
            };
        });
}

bool Denizen_System::is_variable(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_variable);
    return t.item()->is_variable(t.k, t.z);
}

void Denizen_System::set_tol(const std::string& id, double val, std::uint64_t pos) {
    const Target t(id, pos, k_tolerance);
    undoable([t, val] { t.item()->set_tol(t.k, t.z, val); }, [&] { return item_snapshot_undo(t); });
}

double Denizen_System::get_tol(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_tolerance);
    return t.item()->get_tol(t.k, t.z);
}

void Denizen_System::del_tol(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_tolerance);
    // The undo sets a tolerance back only where the position carried one.
    undoable([t] { t.item()->del_tol(t.k, t.z); },
             [&]() -> std::function<void()> {
                 const std::optional<k_Prm_State> s = item_snapshot(t);
                 if (!s || t.z >= s->tolerating.size() || !s->tolerating[t.z]) return [] {};
                 return [t, tol = s->tolerance[t.z]] { t.item()->set_tol(t.k, t.z, tol); };
             });
}

void Denizen_System::del_all_tols() {
    const std::vector<Flagged_Position> all = flagged(tolerance_positions(), get_tolerances());
    undoable(
        [all] { for_each_position(all, [](auto& item, k_Type_Params k, const auto& f) { item.del_tol(k, f.z); }); },
        [&] {
            return [all] {
                for_each_position(all, [](auto& item, k_Type_Params k, const auto& f) {
                    item.set_tol(k, f.z, f.tolerance);
                });
            };
        });
}

bool Denizen_System::is_tolerating(const std::string& id, std::uint64_t pos) {
    const Target t(id, pos, k_tolerance);
    return t.item()->is_tolerating(t.k, t.z);
}

std::string Denizen_System::list(const std::string& id) {
    const k_DenizenEscort e(id);
    k_DenizenManager& l = *e.get_manager();
    if (e.get_position() == k_list_position) return l.listing();
    return l.get_denizen(item_index(e))->listing();
}

}  // namespace Undo_UI
