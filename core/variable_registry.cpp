#include "core/variable_registry.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <iomanip>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/observer.hpp"
#include "core/variator.hpp"
#include "core/zoom_state.hpp"

namespace {

using Flags = const std::vector<bool>& (k_Variator::*)() const;

// The label order of a registry as sorted last: the parameters, and the
// place of each in the registry then.
struct Order {
    std::uint64_t generation = UINT64_MAX;
    const std::vector<k_Variator*>* registry = nullptr;
    std::vector<k_Variator*> by_label;
    std::vector<std::size_t> place;
};

// Whether the order is still that of the registry: the registry unchanged
// since, and the labels (which a parameter may change) still in order, equal
// labels by their places.
bool still_sorted(const Order& o, const std::vector<k_Variator*>& registry) {
    if (o.generation != registries_generation() || o.registry != &registry) return false;
    for (std::size_t k = 1; k < o.by_label.size(); ++k) {
        const std::string& a = o.by_label[k - 1]->label_view();
        const std::string& b = o.by_label[k]->label_view();
        if (b < a || (a == b && o.place[k] < o.place[k - 1])) return false;
    }
    return true;
}

// The registry's parameters by label (equal labels in registry order): the
// order of the listings and of every vector here. The registry's own order is
// that of entering, which commands and their undo change while the state stays
// the same. The order is sorted again only when the registry or a label
// changed since, so the trial points of a run are written in an order fixed once.
std::vector<k_Variator*> ordered(const std::vector<k_Variator*>& registry) {
    static Order orders[2];
    Order& o = orders[&registry == &variables_registry() ? 0 : 1];
    if (!still_sorted(o, registry)) {
        o.place.resize(registry.size());
        for (std::size_t i = 0; i < registry.size(); ++i) o.place[i] = i;
        std::stable_sort(o.place.begin(), o.place.end(), [&](std::size_t a, std::size_t b) {
            return registry[a]->label_view() < registry[b]->label_view();
        });
        o.by_label.resize(registry.size());
        for (std::size_t k = 0; k < registry.size(); ++k) o.by_label[k] = registry[o.place[k]];
        o.generation = registries_generation();
        o.registry = &registry;
    }
    return o.by_label;
}

std::uint64_t count(const std::vector<k_Variator*>& registry, Flags flags) {
    std::uint64_t n = 0;
    for (const k_Variator* v : registry)
        for (bool f : (v->*flags)()) n += f ? 1 : 0;
    return n;
}

template <class F>
void for_each_flagged(const std::vector<k_Variator*>& registry, Flags flags, F&& f) {
    for (k_Variator* v : registry) {
        const std::vector<bool>& fl = (v->*flags)();
        for (std::uint64_t i = 0; i < fl.size(); ++i)
            if (fl[i]) f(*v, i);
    }
}

std::vector<double> values_at(const std::vector<k_Variator*>& registry, Flags flags) {
    std::vector<double> out;
    for_each_flagged(registry, flags, [&](const k_Variator& v, std::uint64_t i) { out.push_back(v.get(i)); });
    return out;
}

// Writes values through set with the notices held back, in label order. Every
// value is tested first (finite, and what it would pass on), so that a value a
// parameter refuses leaves the whole vector unwritten. Each parameter is looked
// up in the live registry before it is written, so that a change callback that
// alters the registry cannot leave the walk on a destroyed parameter.
void write_values(const std::vector<k_Variator*>& registry, Flags flags,
                  const std::vector<double>& values, const char* what) {
    const std::vector<k_Variator*> order = ordered(registry);
    if (values.size() != count(order, flags))
        throw APPception(std::string("Number of values does not match the number of ") + what + "!");
    {
        std::size_t k = 0;
        for_each_flagged(order, flags, [&](const k_Variator& v, std::uint64_t i) {
            // The parameter's own checks speak first; a value none of them
            // refuses must still be finite.
            const double x = values[k++];
            v.check_set(i, x);
            if (!(-DBL_MAX <= x && x <= DBL_MAX))
                throw APPception(to_display_label(v.get_label()) + " : Value must be a finite number!");
        });
    }
    k_NoticeHold hold;
    const std::uint64_t generation = registries_generation();
    std::size_t k = 0;
    for (std::size_t p = 0; p < order.size() && k < values.size(); ++p) {
        k_Variator* v = order[p];
        if (registries_generation() != generation && std::find(registry.begin(), registry.end(), v) == registry.end())
            continue;
        for (std::uint64_t i = 0; i < (v->*flags)().size() && k < values.size(); ++i)
            if ((v->*flags)()[i]) v->set(i, values[k++]);
    }
    hold.deliver();
}

std::vector<std::string> ids(const std::vector<k_Variator*>& registry) {
    std::vector<std::string> out;
    out.reserve(registry.size());
    for (const k_Variator* v : registry) out.push_back(to_display_label(v->get_label()));
    return out;
}

std::vector<std::pair<std::string, std::uint64_t>> positions(const std::vector<k_Variator*>& registry,
                                                             Flags flags) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for_each_flagged(registry, flags,
                     [&](const k_Variator& v, std::uint64_t i) { out.emplace_back(v.get_label(), i); });
    return out;
}


void heading(k_oStringStrm& s) { s << std::setw(13) << "ID" << " : " << "Zs"; }

void label_column(k_oStringStrm& s, const k_Variator& v) {
    s << '\n'
      << std::setw(13) << k_oStringStrm::clip_string(to_display_label(v.get_label()), 13, true)
      << " : ";
}

}  // namespace

std::uint64_t count_variables() { return count(variables_registry(), &k_Variator::variables); }

std::vector<double> get_variable_values() {
    return values_at(ordered(variables_registry()), &k_Variator::variables);
}

void set_variable_values(const std::vector<double>& values) {
    write_values(variables_registry(), &k_Variator::variables, values, "variables");
}

std::uint64_t count_tolerances() { return count(tolerances_registry(), &k_Variator::perturbors); }

std::vector<double> get_tolerances() {
    std::vector<double> out;
    for_each_flagged(ordered(tolerances_registry()), &k_Variator::perturbors,
                     [&](const k_Variator& v, std::uint64_t i) { out.push_back(v.tolerances()[i]); });
    return out;
}

void set_tolerances(const std::vector<double>& values) {
    if (values.size() != count_tolerances())
        throw APPception("Number of values does not match the number of tolerances!");
    std::size_t k = 0;
    for_each_flagged(ordered(tolerances_registry()), &k_Variator::perturbors,
                     [&](k_Variator& v, std::uint64_t i) { v.store_tolerance(i, values[k++]); });
}

std::vector<double> get_toleranced_values() {
    return values_at(ordered(tolerances_registry()), &k_Variator::perturbors);
}

void set_toleranced_values(const std::vector<double>& values) {
    write_values(tolerances_registry(), &k_Variator::perturbors, values, "tolerances");
}

std::vector<std::string> variable_ids() { return ids(ordered(variables_registry())); }
std::vector<std::string> tolerance_ids() { return ids(ordered(tolerances_registry())); }

std::vector<std::pair<std::string, std::uint64_t>> variable_positions() {
    return positions(ordered(variables_registry()), &k_Variator::variables);
}

std::vector<std::pair<std::string, std::uint64_t>> tolerance_positions() {
    return positions(ordered(tolerances_registry()), &k_Variator::perturbors);
}

std::string variables_listing() {
    if (count_variables() == 0) return "There are no variables!";
    k_oStringStrm s;
    heading(s);
    for (const k_Variator* v : ordered(variables_registry())) {
        label_column(s, *v);
        const std::vector<bool>& flags = v->variables();
        for (std::size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) s << i + 1 << ' ';
    }
    return s.str();
}

std::string tolerances_listing() {
    if (tolerances_registry().empty()) return "There are no tols!";
    k_oStringStrm s;
    heading(s);
    for (const k_Variator* v : ordered(tolerances_registry())) {
        label_column(s, *v);
        for (double t : v->tolerances()) s << t << '\t';
    }
    return s.str();
}
