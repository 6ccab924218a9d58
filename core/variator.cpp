/*
 * Adds optimiser variable flags and tolerances to a reactor's values, and keeps two process-wide
 * lists of the parameters that carry them. A parameter enters a list when a position is first
 * flagged and leaves it when the last flag goes, so flags and lists have to change together. Zoom
 * operations go to the base class and are mirrored in the three flag vectors, which must stay
 * equally long. The lists hold plain pointers: a move hands over the place, and the destructor
 * gives it up.
 */
#include "core/variator.hpp"

#include <algorithm>
#include <limits>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"

namespace {

std::vector<k_Variator*>& var_reg() {
    // Parameters destroyed at program exit still search this list in their destructor, so it has
    // to outlive them.
    static auto* r = new std::vector<k_Variator*>;  // never released
    return *r;
}

std::vector<k_Variator*>& tol_reg() {
    static auto* r = new std::vector<k_Variator*>;  // never released
    return *r;
}

// Built before main, so that no move (which may not allocate) is the first user.
[[maybe_unused]] const bool registries_built = (var_reg(), tol_reg(), true);

// Goes up with each change to either list, so an order kept elsewhere can be recognised as stale
// by comparing numbers.
std::uint64_t generation = 0;

bool contains(const std::vector<k_Variator*>& r, const k_Variator* v) {
    return std::find(r.begin(), r.end(), v) != r.end();
}

// A parameter stands in a list at most once: flagging a second position of it neither adds an
// entry nor raises the generation.
void enter(std::vector<k_Variator*>& r, k_Variator* v) {
    if (contains(r, v)) return;
    r.push_back(v);
    ++generation;
}

void leave(std::vector<k_Variator*>& r, const k_Variator* v) {
    const auto it = std::find(r.begin(), r.end(), v);
    if (it == r.end()) return;
    r.erase(it);
    ++generation;
}

bool any(const std::vector<bool>& flags) {
    return std::find(flags.begin(), flags.end(), true) != flags.end();
}

// Puts `to` where `from` stands, keeping the order; nothing when `from` is absent.
void hand_over(std::vector<k_Variator*>& r, const k_Variator* from, k_Variator* to) {
    // Overwriting the pointer in place allocates nothing, which the noexcept moves rely on, and
    // keeps the parameter's rank in entering order.
    const auto it = std::find(r.begin(), r.end(), from);
    if (it == r.end()) return;
    *it = to;
    ++generation;
}

}  // namespace

const std::vector<k_Variator*>& variables_registry() { return var_reg(); }
const std::vector<k_Variator*>& tolerances_registry() { return tol_reg(); }
std::uint64_t registries_generation() { return generation; }

k_Variator::k_Variator(double value) : k_Reactor<double>(value) {}

// Call this only after the flag vectors have been moved out, since it empties those of the source.
// With no entries left there, the range checks refuse every position of the source.
void k_Variator::take_registry_places(k_Variator& other) noexcept {
    other.variable.clear();
    other.perturbor.clear();
    other.tolerance.clear();
    hand_over(var_reg(), &other, this);
    hand_over(tol_reg(), &other, this);
}

k_Variator::k_Variator(k_Variator&& other) noexcept
    : k_Reactor<double>(std::move(other)),
      variable(std::move(other.variable)),
      perturbor(std::move(other.perturbor)),
      tolerance(std::move(other.tolerance)) {
    take_registry_places(other);
}

k_Variator& k_Variator::operator=(k_Variator&& other) noexcept {
    if (this == &other) return *this;
    // The target gives up its own places first; otherwise it would stand in a list twice after
    // taking over those of the source.
    leave(var_reg(), this);
    leave(tol_reg(), this);
    k_Reactor<double>::operator=(std::move(other));
    variable = std::move(other.variable);
    perturbor = std::move(other.perturbor);
    tolerance = std::move(other.tolerance);
    take_registry_places(other);
    return *this;
}

k_Variator::~k_Variator() {
    leave(var_reg(), this);
    leave(tol_reg(), this);
}

namespace {
[[noreturn]] void refuse(const k_Variator& v, const char* text) {
    throw APPception(to_display_label(v.get_label()) + text);
}
}  // namespace

void k_Variator::vary(std::uint64_t pos) {
    if (pos >= variable.size()) refuse(*this, " : Cannot vary, wrong zoom position!");
    if (is_reacting(pos)) refuse(*this, " : Cannot vary, parameter is reacting!");
    // Entering comes before the flag is set: if the list cannot grow and throws, no flag is left
    // on an unlisted parameter.
    enter(var_reg(), this);
    variable[pos] = true;
}

void k_Variator::freeze(std::uint64_t pos) {
    if (pos >= variable.size()) refuse(*this, " : Cannot freeze, wrong zoom position!");
    variable[pos] = false;
    // The parameter stays listed while another position still varies.
    if (!any(variable)) leave(var_reg(), this);
}

bool k_Variator::is_variable(std::uint64_t pos) const {
    if (pos >= variable.size()) refuse(*this, " : Cannot check variable, wrong zoom position!");
    return variable[pos];
}

void k_Variator::set_perturbor(std::uint64_t pos, double value) {
    if (pos >= perturbor.size()) refuse(*this, " : Cannot set perturbor, wrong zoom position!");
    if (is_reacting(pos)) refuse(*this, " : Cannot set perturbor, parameter is reacting!");
    // NaN and infinities fail as well.
    if (!(0.0 < value && value <= std::numeric_limits<double>::max()))
        refuse(*this, " : Cannot set perturbor, value must be positive!");
    enter(tol_reg(), this);
    perturbor[pos] = true;
    tolerance[pos] = value;
}

void k_Variator::del_perturbor(std::uint64_t pos) {
    if (pos >= perturbor.size()) refuse(*this, " : Cannot delete perturbor, wrong zoom position!");
    perturbor[pos] = false;
    tolerance[pos] = 0.0;
    if (!any(perturbor)) leave(tol_reg(), this);
}

bool k_Variator::is_perturbor(std::uint64_t pos) const {
    if (pos >= perturbor.size()) refuse(*this, " : Cannot check perturbor, wrong zoom position!");
    return perturbor[pos];
}

double k_Variator::get_perturbation(std::uint64_t pos) const {
    if (pos >= perturbor.size()) refuse(*this, " : Cannot get perturbation, wrong zoom position!");
    // A position without a perturbor yields 0, a value set_perturbor never stores.
    return perturbor[pos] ? tolerance[pos] : 0.0;
}

void k_Variator::insert_flags(std::uint64_t pos) {
    // A position past the end is taken as the last one, whose entry is then doubled: flags {0, 1}
    // with pos 5 use index 1 and become {0, 1, 1}.
    pos = std::min<std::uint64_t>(pos, variable.size() - 1);
    const auto at = static_cast<std::ptrdiff_t>(pos);
    variable.insert(variable.begin() + at, static_cast<bool>(variable[pos]));
    perturbor.insert(perturbor.begin() + at, static_cast<bool>(perturbor[pos]));
    tolerance.insert(tolerance.begin() + at, tolerance[pos]);
}

// Leaves the lists alone, so a caller must clear the flags first or call
// leave_registries_if_unflagged afterwards.
void k_Variator::erase_flags(std::uint64_t pos) {
    if (pos >= variable.size()) return;
    const auto at = static_cast<std::ptrdiff_t>(pos);
    variable.erase(variable.begin() + at);
    perturbor.erase(perturbor.begin() + at);
    tolerance.erase(tolerance.begin() + at);
}

void k_Variator::leave_registries_if_unflagged() {
    if (!any(variable)) leave(var_reg(), this);
    if (!any(perturbor)) leave(tol_reg(), this);
}

void k_Variator::ins_zoom(std::uint64_t pos) {
    k_Reactor<double>::ins_zoom(pos);
    insert_flags(pos);
}

void k_Variator::del_zoom(std::uint64_t pos) {
    if (pos < variable.size()) {
        // Clearing through freeze and del_perturbor, rather than just erasing, takes the parameter
        // off a list when this was its last flagged position.
        if (variable[pos]) freeze(pos);
        if (perturbor[pos]) del_perturbor(pos);
        erase_flags(pos);
    }
    k_Reactor<double>::del_zoom(pos);
}

void k_Variator::zoom() {
    const bool was_single = not_zoomed();
    k_Reactor<double>::zoom();
    // The flags grow only if the base class really went from single to zoomed. Each pass doubles
    // entry 0, so with g_num_zooms at 2 one entry becomes three equal ones.
    if (was_single && !not_zoomed())
        for (std::uint64_t k = 0; k < g_num_zooms; ++k) insert_flags(0);
}

void k_Variator::dezoom(std::uint64_t pos) {
    k_Reactor<double>::dezoom(pos);
    if (variable.size() > 1) {
        // Keeps the entry at pos, or the last one if pos lies beyond it. With four entries and pos
        // 2, two are erased at the front, then the one behind the survivor.
        const std::uint64_t keep = std::min<std::uint64_t>(pos, variable.size() - 1);
        for (std::uint64_t k = 0; k < keep; ++k) erase_flags(0);
        while (variable.size() > 1) erase_flags(1);
    }
    // The erased entries may have held the last flags, and erasing them did not update the lists.
    leave_registries_if_unflagged();
}

void k_Variator::reset() {
    for (std::uint64_t i = 0; i < variable.size(); ++i)
        if (variable[i]) freeze(i);
    for (std::uint64_t i = 0; i < perturbor.size(); ++i)
        if (perturbor[i]) del_perturbor(i);
    k_Reactor<double>::reset();
}

void k_Variator::setup_reaction(const k_Reaction& r) {
    // The base class goes first, so if it throws, the flags are still untouched. Afterwards the
    // destination loses its flags, since a reacting position may be neither variable nor
    // toleranced, as vary and set_perturbor also insist.
    k_Reactor<double>::setup_reaction(r);
    const std::uint64_t d = r.destination_position;
    if (d >= variable.size()) return;
    if (variable[d]) {
        freeze(d);
        g_console.print_error(to_display_label(get_label()) + " : Variable deleted!");
    }
    if (perturbor[d]) {
        del_perturbor(d);
        g_console.print_error(to_display_label(get_label()) + " : Perturbor deleted!");
    }
}

std::string k_Variator::zoom_marker() const {
    std::string m = k_Reactor<double>::zoom_marker();
    // Needs a base marker of at least three characters; the third is overwritten when any position
    // varies.
    if (any(variable)) m[2] = 'v';
    return m;
}

std::string k_Variator::listing() const {
    k_oStringStrm s;
    s << k_Reactor<double>::listing();
    if (any(variable)) {
        s << "\n Variable(s):\n z: ";
        // Positions are stored from 0 but shown from 1, so index 0 prints as 1.
        for (std::size_t i = 0; i < variable.size(); ++i)
            if (variable[i]) s << i + 1 << '\t';
    }
    if (any(perturbor)) {
        s << "\n Tolerance(s):\n z: ";
        for (std::size_t i = 0; i < perturbor.size(); ++i)
            if (perturbor[i]) s << i + 1 << " = " << tolerance[i] << '\t';
    }
    return s.str();
}
