/*
 * Keeps the system's wavelengths together with its temperature, pressure, humidity and the primary
 * wavelength's index. Wavelength values and weights go through the base manager to the items,
 * while the environment keywords are caught here and stored in the list itself. The typed pointers
 * in denlambdas mirror the base's items, so inserting, deleting and resetting must change both,
 * and inserting and deleting also adjust the primary index at each zoom position. Mementos copy
 * the list's own values beside what the base saves.
 */
#include "system/wavelength_list.hpp"

#include <cmath>

#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/member_param.hpp"
#include "core/params.hpp"
#include "core/prm_state.hpp"
#include "core/zoom_state.hpp"
#include "system/system_settings.hpp"

namespace {
using P = k_Type_Params;

// The escort finds the wavelength list through this accessor, which builds the
// list on first use.
[[maybe_unused]] const bool g_wavelengths_registered = [] {
    // Only the function is stored during static initialisation; building the list here could reach
    // objects of other source files that are not constructed yet.
    set_manager_accessor(k_Type_Denizens::W, [](const std::string&) -> k_DenizenManager* {
        return &system_wavelengths();
    });
    return true;
}();
}  // namespace

k_DenWaves& system_wavelengths() {
    system_settings();  // built first, so destroyed last
    static k_DenWaves list;
    return list;
}

k_DenWaves::k_DenWaves() : k_DenizenManager(25, k_Type_Denizens::W, k_Type_SystemData::WAVELENGTH) {
    denlambdas.reserve(25);
    tem.set_label(param_keyword(P::TEM));
    pre.set_label(param_keyword(P::PRE));
    rh.set_label(param_keyword(P::RH));
    // Named in its refusals and the zoom listing by the name the wavelength
    // listing gives it, as its siblings are by their keywords ("PWL : ...").
    pwl.set_label("PWL");
    // The callback captures this, so the list must stay at one address while its values can call
    // it.
    const auto call_notify = [this](const std::string& l, std::uint64_t z) { notify(l, z); };
    tem.set_on_change(call_notify);
    pre.set_on_change(call_notify);
    rh.set_on_change(call_notify);
    ins_denizen(0, nullptr);
    publish_system_zoom();
    observer.unsubscribe_all();
}

// The pointers do not own the wavelengths, so clearing them frees none; the base's items do that.
k_DenWaves::~k_DenWaves() { denlambdas.clear(); }

bool k_DenWaves::is_environment(k_Type_Params k) { return k == P::TEM || k == P::PRE || k == P::RH; }

// Every keyword other than TEM and PRE yields rh, even WL, so callers test is_environment first.
k_Zoom_P<double>& k_DenWaves::env(k_Type_Params k) { return k == P::TEM ? tem : k == P::PRE ? pre : rh; }

void k_DenWaves::check_keyword(k_Type_Params k) const {
    if (!(k == P::WL || k == P::WT || is_environment(k)))
        throw APPception("Unsupported parameter type for system wavelengths!");
}

// Null for WL and WT, whose values belong to an item and not to the list.
std::unique_ptr<k_Member_Param> k_DenWaves::member_param(k_Type_Params k) {
    check_keyword(k);
    if (!is_environment(k)) return nullptr;
    return value_member(env(k), k_wavelength_no_react);
}

bool k_DenWaves::announces(k_Type_Params k) const { return k != P::WT; }

void k_DenWaves::ins_denizen(std::uint64_t pos, Item item) {
    if (!item) item = std::make_shared<k_Denlambda>();
    auto* typed = dynamic_cast<k_Denlambda*>(item.get());
    // Thrown before either container changes, so a refused item leaves items and denlambdas in
    // step.
    if (typed == nullptr) throw APPception("k_DenWaves::ins_denizen: Denizen is not a denlambda!");
    k_DenizenManager::ins_denizen(pos, item);
    denlambdas.insert(denlambdas.begin() + static_cast<std::ptrdiff_t>(pos), typed);
    const std::uint64_t n = items.size();
    const std::vector<unsigned long long> stored = pwl.get_values();
    for (std::uint64_t z = 0; z < stored.size(); ++z) {
        const std::uint64_t m = stored[z];
        std::uint64_t v = m;
        // n already counts the new item. With three wavelengths and primary 1, inserting at 1
        // gives n = 4 and moves the index to 2, still the same wavelength. An index equal to both
        // pos and n - 1 pointed past the old end, so it stays and now names the new item.
        if (n == 1)
            v = 0;
        else if (pos < m || (pos == m && m != n - 1))
            v = m + 1;
        if (v != m) pwl.set(z, v);
    }
    observer.notify();
}

void k_DenWaves::del_denizen(std::uint64_t pos) {
    k_DenizenManager::del_denizen(pos);
    denlambdas.erase(denlambdas.begin() + static_cast<std::ptrdiff_t>(pos));
    const std::uint64_t n = items.size();
    const std::vector<unsigned long long> stored = pwl.get_values();
    for (std::uint64_t z = 0; z < stored.size(); ++z) {
        const std::uint64_t m = stored[z];
        std::uint64_t v = m;
        // n is the count after the deletion. From three wavelengths with primary 2, deleting 0
        // gives 1 because the item moved down; deleting 2 also gives 1, the new last one. With
        // primary 0, deleting 0 keeps 0, now the former second wavelength.
        if (n == 0)
            v = 0;  // nothing to point at until the next insertion
        else if (pos < m)
            v = m - 1;
        else if (m >= n)
            v = n - 1;
        if (v != m) pwl.set(z, v);
    }
    observer.notify();
}

void k_DenWaves::set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    check_keyword(k);
    if (!is_environment(k)) {
        k_DenizenManager::set_value(pos, k, z, v);
        return;
    }
    if (v.index() != PRM_NUMBER)
        throw APPception("For parameter " + param_keyword(k) + ", expected a double!");
    const double x = std::get<double>(v);
    if (k == P::TEM) {
        // The negated comparison also refuses NaN, which fails every ordering test; isfinite is
        // there for infinity. Exactly -273.15 is refused.
        if (!(x > -273.15 && std::isfinite(x))) throw APPception("Temperature must be > Absolute Zero!");
    } else if (k == P::PRE) {
        if (!(x > 0.0 && std::isfinite(x))) throw APPception("Pressure must be > 0!");
    } else if (!(0.0 <= x && x <= 100.0)) {
        throw APPception("Relative humidity must be within [0, 100]!");
    }
    // There is no observer call here: the announcement is left to the on_change callback set in
    // the constructor.
    env(k).set(z, x);
}

k_Prm_Value k_DenWaves::get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    check_keyword(k);
    if (is_environment(k)) return env(k).get(z);
    return k_DenizenManager::get_value(pos, k, z);
}

void k_DenWaves::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    k_DenizenManager::dezoom_param(pos, k, z);
    if (announces(k)) observer.notify();
}

std::vector<k_Reaction> k_DenWaves::get_reactions(std::uint64_t, k_Type_Params) const {
    throw APPception(k_wavelength_no_react);
}

std::vector<k_Type_Params> k_DenWaves::get_active_params() const { return {P::TEM, P::PRE, P::RH}; }

void k_DenWaves::set_pwl(std::uint64_t index, std::uint64_t zoom) {
    // On an empty list every index is refused, 0 included.
    if (index >= items.size()) throw APPception("Primary wavelength index out of range!");
    pwl.set(zoom, index);
    observer.notify();
}

void k_DenWaves::dezoom_pwl(std::uint64_t keep) {
    pwl.dezoom(keep);
    observer.notify();
}

void k_DenWaves::reset() {
    k_DenizenManager::reset();
    // The old pointers must go before the insertion below, or the default wavelength would be
    // placed in front of stale entries.
    denlambdas.clear();
    ins_denizen(0, nullptr);
    const auto restart = [](k_Zoom_P<double>& m, double v) {
        // Collapsing to one value first means no zoom position keeps an old value; the one kept is
        // overwritten next.
        if (!m.not_zoomed()) m.dezoom(0);
        m.set(0, v);
    };
    restart(tem, 20.0);
    restart(pre, 1.0);
    restart(rh, 0.0);
    if (!pwl.not_zoomed()) pwl.dezoom(0);
    pwl.set(0, 0);
    observer.notify();
}

std::string k_DenWaves::listing() const {
    std::string text = k_DenizenManager::listing() + "\n\nPWL\t";
    // Stored indices count from 0 and the listing from 1, so index 0 prints as 1.
    for (unsigned long long v : pwl.get_values()) text += std::to_string(v + 1) + "\t";
    text += "\n\n" + tem.listing() + "\n" + pre.listing() + "\n" + rh.listing();
    return text;
}

k_Item_Memento k_DenWaves::get_memento(std::uint64_t pos) const {
    // The primary index belongs to the list: the item comes back with the index
    // as it stood when the memento was taken (inserting alone would shift it).
    const k_Item_Memento item = k_DenizenManager::get_memento(pos);
    const std::vector<unsigned long long> pwls = pwl.get_values();
    return announced_once([item, pwls](k_DenizenManager& m) {
        item(m);
        auto* waves = dynamic_cast<k_DenWaves*>(&m);
        // If the number of zoom positions has changed since, the saved indices no longer match
        // them one to one, and the current ones stay.
        if (waves == nullptr || waves->pwl.value_count() != pwls.size()) return;
        // Deleting wavelength 0 while it is primary leaves index 0; putting it back shifts that to
        // 1, and this loop returns it to 0.
        for (std::uint64_t z = 0; z < pwls.size(); ++z)
            if (pwls[z] < waves->size()) waves->pwl.set(z, pwls[z]);
    });
}

k_Manager_Memento k_DenWaves::get_memento() const {
    const k_Manager_Memento base = k_DenizenManager::get_memento();
    const std::vector<double> tems = tem.get_values();
    const std::vector<double> pres = pre.get_values();
    const std::vector<double> rhs = rh.get_values();
    const std::vector<unsigned long long> pwls = pwl.get_values();
    // The values are captured as copies, so later edits of the list do not alter the memento.
    return [base, tems, pres, rhs, pwls](k_DenizenManager& m, bool reactions_phase) {
        // The base goes first because set_pwl below checks each index against the item count.
        base(m, reactions_phase);
        if (reactions_phase) return;
        const auto put_back = [&m](k_Type_Params k, const std::vector<double>& values) {
            // Several saved values need a zoomed parameter to hold them; a single value goes
            // straight to position 0.
            if (values.size() > 1) m.zoom_param(0, k);
            for (std::uint64_t i = 0; i < values.size(); ++i) m.set_value(0, k, i, values[i]);
        };
        put_back(P::TEM, tems);
        put_back(P::PRE, pres);
        put_back(P::RH, rhs);
        // The environment is restored through the manager's virtual methods, but pwl is a member
        // of this class and needs the cast.
        auto* waves = dynamic_cast<k_DenWaves*>(&m);
        if (waves == nullptr) return;
        if (pwls.size() > 1) waves->pwl.zoom();
        for (std::uint64_t i = 0; i < pwls.size(); ++i) waves->set_pwl(pwls[i], i);
    };
}
