/*
 * Keeps one shared record of wavelengths, weights and environment values behind checked setters.
 * Each entry carries its position in its labels, so insertion and deletion renumber the entries
 * from the changed position on. get_memento() copies all values into Capture objects; the function
 * it returns checks them against the current zoom count, rebuilds the entries aside and swaps them
 * in.
 */
#include "system/default_wavelengths.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"

namespace {
const char* const k_bad_index = "Wavelength identifier out of range!";
const char* const k_bad_wl = "Unacceptable wavelength value!";
const char* const k_bad_wt = "Unacceptable wavelength weight!";

// The limit itself is refused: 0.001 fails, 0.0011 passes. A NaN fails the comparison.
bool good_wl(double v) { return v > 0.001 && std::isfinite(v); }
// Zero is a valid weight.
bool good_wt(double v) { return v >= 0.0 && std::isfinite(v); }

std::string fixed(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

// Every value of a zoomable value, and whether it was zoomed.
struct Capture {
    explicit Capture(const k_Zoom_P<double>& v) : values(v.get_values()) {}
    // A single value fits any zoom state; several must number one more than the zoom positions.
    // With g_num_zooms = 3, sizes 1 and 4 fit, 2 and 5 do not.
    bool fits() const { return values.size() == 1 || (g_num_zooms > 0 && values.size() == g_num_zooms + 1); }
    void put(k_Zoom_P<double>& v) const {
        // Brings v into the captured state, zoomed or held once, before writing. Each slot is then
        // overwritten, so the values left by zoom() or dezoom() do not matter.
        if (values.size() > 1) {
            v.zoom();
        } else if (!v.not_zoomed()) {
            v.dezoom(0);
        }
        for (std::uint64_t i = 0; i < values.size(); ++i) v.set(i, values[i]);
    }
    std::vector<double> values;
};
}  // namespace

k_Wavelengths& default_wavelengths() {
    static k_Wavelengths record;
    return record;
}

void k_Wavelength_Entry::set_index(std::uint64_t index) {
    wl.set_label("W " + std::to_string(index));
    wt.set_label("W_WT " + std::to_string(index));
}

k_Wavelengths::k_Wavelengths() {
    entries.reserve(k_max_entries);
    entries.push_back(std::make_unique<k_Wavelength_Entry>(0.5, 1.0));
    entries.back()->set_index(0);
    sys_t.set_label("SYS_T");
    sys_p.set_label("SYS_P");
}

k_Wavelengths::~k_Wavelengths() = default;

k_Wavelength_Entry& k_Wavelengths::entry(std::uint64_t index) {
    if (index >= entries.size()) throw APPception(k_bad_index);
    return *entries[index];
}
const k_Wavelength_Entry& k_Wavelengths::entry(std::uint64_t index) const {
    if (index >= entries.size()) throw APPception(k_bad_index);
    return *entries[index];
}

void k_Wavelengths::set_wl(std::uint64_t index, std::uint64_t zoom, double value) {
    if (!good_wl(value)) throw APPception(k_bad_wl);
    entry(index).wl.set(zoom, value);
}
double k_Wavelengths::get_wl(std::uint64_t index, std::uint64_t zoom) const { return entry(index).wl.get(zoom); }

void k_Wavelengths::set_wt(std::uint64_t index, std::uint64_t zoom, double value) {
    if (!good_wt(value)) throw APPception(k_bad_wt);
    entry(index).wt.set(zoom, value);
}
double k_Wavelengths::get_wt(std::uint64_t index, std::uint64_t zoom) const { return entry(index).wt.get(zoom); }

void k_Wavelengths::zoom(std::uint64_t index) {
    k_Wavelength_Entry& e = entry(index);
    e.wl.zoom();
    // The pair must not end up half zoomed: if the weight fails, the wavelength returns to its
    // single value and the error goes on to the caller.
    try {
        e.wt.zoom();
    } catch (...) {
        e.wl.dezoom(0);
        throw;
    }
}

void k_Wavelengths::dezoom(std::uint64_t index, std::uint64_t keep) {
    k_Wavelength_Entry& e = entry(index);
    e.wl.dezoom(keep);
    e.wt.dezoom(keep);
}

// zoom() and dezoom() change both halves of an entry, so the wavelength's state answers for the
// weight too.
bool k_Wavelengths::is_single_valued(std::uint64_t index) const { return entry(index).wl.not_zoomed(); }

void k_Wavelengths::set_temperature(std::uint64_t zoom, double value) {
    // Written as a negated condition so that a NaN, for which each comparison is false, is refused
    // as well.
    if (!(value > -273.15 && std::isfinite(value))) throw APPception("Temperature must be > Absolute Zero!");
    sys_t.set(zoom, value);
}
void k_Wavelengths::set_pressure(std::uint64_t zoom, double value) {
    if (!(value > 0.0 && std::isfinite(value))) throw APPception("Pressure must be > 0!");
    sys_p.set(zoom, value);
}
void k_Wavelengths::set_humidity(std::uint64_t zoom, double value) {
    // No finiteness test is needed: a NaN fails both comparisons and an infinity lies outside the
    // interval.
    if (!(0.0 <= value && value <= 100.0)) throw APPception("Relative humidity must be within [0, 100]!");
    sys_rh.set(zoom, value);
}

void k_Wavelengths::ins_wavelength(std::uint64_t position, double value) {
    if (!good_wl(value)) throw APPception(k_bad_wl);
    if (entries.size() >= k_max_entries)
        throw APPception("Maximum number of wavelengths must be < " + std::to_string(k_max_entries) + "!");
    // The position must be that of an existing entry, so nothing can be appended: with 3 entries,
    // 0 to 2 are accepted and 3 is refused.
    if (position >= entries.size()) throw APPception("Wavelength insert at position out of range!");
    auto fresh = std::make_unique<k_Wavelength_Entry>(value, 1.0);
    fresh->set_index(position);
    // Only the owning pointers shift; the entries keep their addresses, and references to them
    // stay valid.
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), std::move(fresh));
    for (std::uint64_t i = position + 1; i < entries.size(); ++i) entries[i]->set_index(i);
}

void k_Wavelengths::del_wavelength(std::uint64_t index) {
    if (entries.size() <= 1) throw APPception("Cannot delete wavelength!");
    if (index >= entries.size()) throw APPception("Wavelength identifier out of range!");
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::uint64_t i = index; i < entries.size(); ++i) entries[i]->set_index(i);
}

void k_Wavelengths::reset() {
    // Built before the old entries are cleared, so a failed allocation leaves the record as it
    // was.
    auto fresh = std::make_unique<k_Wavelength_Entry>(0.5, 1.0);
    fresh->set_index(0);
    entries.clear();  // keeps the reserved room
    entries.push_back(std::move(fresh));
    const auto restart = [](k_Zoom_P<double>& v, double x) {
        // A zoomed value first collapses to a single one, so that the default set at position 0 is
        // all it holds.
        if (!v.not_zoomed()) v.dezoom(0);
        v.set(0, x);
    };
    restart(sys_t, 20.0);
    restart(sys_p, 1.0);
    restart(sys_rh, 0.0);
}

std::string k_Wavelengths::listing() const {
    std::ostringstream out;
    out << " System Wavelengths:\n \tWL\t\tWT\t\t*";
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        const k_Wavelength_Entry& e = *entries[i];
        // The printed number starts at 1, while indices and labels start at 0. Only the values at
        // position 0 are shown; a z marks an entry whose wavelength is zoomed.
        out << "\n " << (i + 1) << "\t" << fixed(e.wl.value_at(0)) << "\t" << fixed(e.wt.value_at(0)) << "\t"
            << (e.wl.not_zoomed() ? "" : "z");
    }
    return out.str();
}

std::function<void()> k_Wavelengths::get_memento() const {
    std::vector<std::pair<Capture, Capture>> kept;
    kept.reserve(entries.size());
    for (const auto& e : entries) kept.emplace_back(Capture(e->wl), Capture(e->wt));
    const Capture t(sys_t), p(sys_p), rh(sys_rh);
    // The captures are held by value and the record is looked up when the function runs, so later
    // edits do not alter what is kept and no pointer to this object is stored.
    return [kept, t, p, rh] {
        k_Wavelengths& record = default_wavelengths();
        // Everything is checked and built aside before the record changes.
        bool fits = t.fits() && p.fits() && rh.fits();
        for (const auto& [wl, wt] : kept) fits = fits && wl.fits() && wt.fits();
        if (!fits) throw APPception("Wavelength record memento does not fit the zoom positions!");
        std::vector<std::unique_ptr<k_Wavelength_Entry>> rebuilt;
        // This vector replaces entries, so it gets the same room as in the constructor and later
        // insertions need no reallocation.
        rebuilt.reserve(k_max_entries);
        for (std::uint64_t i = 0; i < kept.size(); ++i) {
            auto e = std::make_unique<k_Wavelength_Entry>(0.5, 1.0);
            e->set_index(i);
            kept[i].first.put(e->wl);
            kept[i].second.put(e->wt);
            rebuilt.push_back(std::move(e));
        }
        // The swap cannot throw; the former entries are destroyed with rebuilt when the function
        // ends.
        record.entries.swap(rebuilt);
        t.put(record.sys_t);
        p.put(record.sys_p);
        rh.put(record.sys_rh);
    };
}
