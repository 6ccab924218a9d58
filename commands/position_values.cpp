/*
 * Captures numbers for flagged parameter positions and writes them back later, resolving each
 * record by label rather than by registry order. Both writers pass the whole batch through
 * find_all first, so one stale record stops the write before any number changes. Value writes then
 * check every number and set them all under one notice hold, while tolerance writes store
 * directly.
 */
#include "commands/position_values.hpp"

#include <cfloat>
#include <unordered_map>

#include "base/exceptions.hpp"
#include "core/display_label.hpp"
#include "core/observer.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"

namespace Undo_UI {

namespace {

const std::vector<k_Variator*>& registry_of(Flagged which) {
    return which == Flagged::variables ? variables_registry() : tolerances_registry();
}

const std::vector<bool>& flags_of(const k_Variator& v, Flagged which) {
    return which == Flagged::variables ? v.variables() : v.perturbors();
}

// The flagged parameter of each entry, found by its label. Throws before
// anything is written when one is not flagged at its position any more.
std::vector<k_Variator*> find_all(Flagged which, const std::vector<Position_Value>& all) {
    std::unordered_map<std::string, k_Variator*> by_label;
    // If two entries share a label, emplace keeps the first. The map holds bare pointers, so it is
    // built afresh on each call.
    for (k_Variator* v : registry_of(which)) by_label.emplace(v->get_label(), v);
    std::vector<k_Variator*> found;
    found.reserve(all.size());
    for (const Position_Value& t : all) {
        const auto it = by_label.find(t.label);
        // The size test must precede the flag lookup: with two flags, z = 2 fails here instead of
        // reading past the end.
        const bool flagged = it != by_label.end() && t.z < flags_of(*it->second, which).size() &&
                             flags_of(*it->second, which)[t.z];
        if (!flagged)
            throw APPception(to_display_label(t.label) + (which == Flagged::variables
                                                              ? " : Parameter is no variable there!"
                                                              : " : Parameter carries no tolerance there!"));
        found.push_back(it->second);
    }
    return found;
}

}  // namespace

std::vector<Position_Value> flagged_positions(Flagged which, const std::vector<double>& numbers) {
    const std::vector<std::pair<std::string, std::uint64_t>> positions =
        which == Flagged::variables ? variable_positions() : tolerance_positions();
    std::vector<Position_Value> out;
    out.reserve(positions.size());
    // Extra numbers are ignored, but too few throw: three positions with two numbers fail at i =
    // 2.
    for (std::size_t i = 0; i < positions.size(); ++i)
        out.push_back({positions[i].first, positions[i].second, numbers.at(i)});
    return out;
}

void write_position_values(Flagged which, const std::vector<Position_Value>& all) {
    const std::vector<k_Variator*> found = find_all(which, all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const double x = all[i].number;
        found[i]->check_set(all[i].z, x);
        // Negating the range test also catches NaN, for which both comparisons are false;
        // infinities fall outside the bounds.
        if (!(-DBL_MAX <= x && x <= DBL_MAX))
            throw APPception(to_display_label(all[i].label) + " : Value must be a finite number!");
    }
    k_NoticeHold hold;
    // Looked up again: a change callback may have changed the registry.
    const std::vector<k_Variator*> now = find_all(which, all);
    // Entries are set in order, so the last of two records for one position wins.
    for (std::size_t i = 0; i < all.size(); ++i) now[i]->set(all[i].z, all[i].number);
    hold.deliver();
}

void write_position_tolerances(const std::vector<Position_Value>& all) {
    const std::vector<k_Variator*> found = find_all(Flagged::tolerances, all);
    for (std::size_t i = 0; i < all.size(); ++i) found[i]->store_tolerance(all[i].z, all[i].number);
}

}  // namespace Undo_UI
