// The tolerance commands and their undo records.
#include "commands/tolerance_system.hpp"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "core/display_label.hpp"
#include "core/observer.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"

namespace Undo_UI {

namespace {

// One toleranced position: the parameter's own label, the 0-based zoom
// position, and a number (its value or its tolerance there).
struct Toleranced {
    std::string label;
    std::uint64_t z;
    double number;
};

// The toleranced positions in tolerance order, each with its number.
std::vector<Toleranced> toleranced(const std::vector<double>& numbers) {
    const std::vector<std::pair<std::string, std::uint64_t>> positions = tolerance_positions();
    std::vector<Toleranced> out;
    out.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        out.push_back({positions[i].first, positions[i].second, numbers.at(i)});
    return out;
}

// The toleranced parameter of each entry, found by its label. Throws before
// anything is written when one has no tolerance at its position any more.
std::vector<k_Variator*> find_all(const std::vector<Toleranced>& all) {
    std::unordered_map<std::string, k_Variator*> by_label;
    for (k_Variator* v : tolerances_registry()) by_label.emplace(v->get_label(), v);
    std::vector<k_Variator*> found;
    found.reserve(all.size());
    for (const Toleranced& t : all) {
        const auto it = by_label.find(t.label);
        if (it == by_label.end() || t.z >= it->second->perturbors().size() || !it->second->perturbors()[t.z])
            throw APPception(to_display_label(t.label) + " : Parameter carries no tolerance there!");
        found.push_back(it->second);
    }
    return found;
}

// Writes each entry's number as the parameter's value at its position, through
// the parameter's own set (reactions follow). Every value is tested first; the
// notices are held back and delivered once.
void write_values(const std::vector<Toleranced>& all) {
    const std::vector<k_Variator*> found = find_all(all);
    for (std::size_t i = 0; i < all.size(); ++i) found[i]->check_set(all[i].z, all[i].number);
    k_NoticeHold hold;
    // Looked up again: a change callback may have changed the registry.
    const std::vector<k_Variator*> now = find_all(all);
    for (std::size_t i = 0; i < all.size(); ++i) now[i]->set(all[i].z, all[i].number);
    hold.deliver();
}

// Stores each entry's number as the tolerance at its position (no notice: a
// tolerance changes no traced data).
void write_tolerances(const std::vector<Toleranced>& all) {
    const std::vector<k_Variator*> found = find_all(all);
    for (std::size_t i = 0; i < all.size(); ++i) found[i]->store_tolerance(all[i].z, all[i].number);
}

// The undoable write of new numbers over old ones, both kept by identity.
template <class Write> void undoable_write(std::vector<Toleranced> now, std::vector<Toleranced> before, Write write) {
    undoable([now = std::move(now), write] { write(now); },
             [&before, write] { return [before = std::move(before), write] { write(before); }; });
}

}  // namespace

std::uint32_t Tolerance_System::touch_draw() {
    static std::uint32_t next = 1;
    next = next * 1103515245u + 12345u;
    return (next / 65536u) % 32768u;
}

void Tolerance_System::touch() {
    if (count_tolerances() == 0) throw APPception("No tolerances have been set!");
    const std::vector<double> tol = get_tolerances();
    std::vector<Toleranced> old = toleranced(get_toleranced_values());
    std::vector<Toleranced> perturbed = old;
    for (std::size_t i = 0; i < perturbed.size(); ++i) {
        const double r = touch_draw();
        perturbed[i].number = old[i].number + ((r / 32767) * 2 - 1) * tol[i];
    }
    undoable_write(std::move(perturbed), std::move(old), write_values);
}

void Tolerance_System::scale_tols(double factor) {
    if (!(factor > 0)) throw APPception("Scaling factor must be positive!");
    std::vector<Toleranced> old = toleranced(get_tolerances());
    std::vector<Toleranced> scaled = old;
    for (Toleranced& t : scaled) {
        t.number *= factor;
        if (!(0.0 < t.number && t.number <= std::numeric_limits<double>::max()))
            throw APPception(to_display_label(t.label) + " : Cannot set perturbor, value must be positive!");
    }
    undoable_write(std::move(scaled), std::move(old), write_tolerances);
}

}  // namespace Undo_UI
