/*
 * Builds glasses from exchangeable models and keeps their results in caches that the getters read.
 * Construction installs default models, copies in the data, then enters the glass in a
 * process-wide list of plain pointers that the destructor leaves again. update_cache compares the
 * cached wavelengths and environment with the current ones, evaluates the index and absorption
 * only where they differ, and records the new environment last. refresh_live_glasses walks the
 * list and updates the primed glasses. The fault methods run the dispersion model again to put a
 * missing index into words.
 */
#include "materials/glass.hpp"

#include <cmath>
#include <cstdio>

#include <algorithm>
#include <optional>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/params.hpp"
#include "materials/index_environment.hpp"

namespace {

// Every glass alive, in construction order (never released: glasses held by
// process-wide objects leave it during exit).
std::vector<k_Glass*>& live_glasses() {
    static auto* list = new std::vector<k_Glass*>();
    return *list;
}

bool same(double a, double b) { return a == b; }  // NaN never matches

template <class T>
void follow_zoom(k_Zoom_P<T>& v, bool zoomed) {
    if (zoomed && v.not_zoomed())
        v.zoom();
    else if (!zoomed && !v.not_zoomed())
        v.dezoom(0);
}

}  // namespace

void k_Glass::set_default_models() {
    const k_Params_Gas air;
    dispersor = std::make_unique<k_Gas_Dispersion>(air, std::make_unique<k_Gas_dndtdp>(air));
    cte = std::make_unique<k_Quad_CTE>();
    transmitter = std::make_unique<k_OrdAbsorber>();
}

k_Glass::k_Glass(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> disp,
                 std::uint64_t N)
    : k_Denizen(N) {
    set_default_models();
    // Written as a negated acceptance test so that NaN, for which >= is false, is refused along
    // with negative and infinite values; 0 passes.
    if (!(info.density >= 0.0 && std::isfinite(info.density)))
        throw APPception("Could not construct glass: Invalid density!");
    if (!disp) throw APPception("Could not construct glass: Empty dispersor!");
    if (info.name.empty() || info.name.back() == '_')
        throw APPception("Could not construct glass: Invalid name!");
    name = info.name;
    state = info.state;
    grin = info.grin;
    density = info.density;
    r_cost = info.r_cost;
    dispersor = std::move(disp);
    glass_setup_prm_map();
    // Registration comes after the checks: a throw above ends construction without running
    // ~k_Glass, so an earlier entry would stay in the list as a dangling pointer.
    live_glasses().push_back(this);
}

k_Glass::k_Glass(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> disp,
                 std::unique_ptr<k_CTE_Interface> c, std::uint64_t N)
    : k_Glass(info, std::move(disp), N) {
    // By now the delegated constructor has finished and listed this glass. The language therefore
    // runs ~k_Glass when this body throws, which takes the entry out again.
    if (!c) throw APPception("Could not construct glass: Empty CTE!");
    cte = std::move(c);
}

k_Glass::k_Glass(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> disp,
                 std::unique_ptr<k_CTE_Interface> c, std::unique_ptr<k_Transmitance_Interface> t,
                 std::uint64_t N)
    : k_Glass(info, std::move(disp), std::move(c), N) {
    if (!t) throw APPception("Could not construct glass: Empty internal transmitter!");
    transmitter = std::move(t);
}

k_Glass::k_Glass(std::uint64_t N) : k_Denizen(N) {
    set_default_models();
    name = "AIR";
    state = static_cast<std::int32_t>(k_Type_Matter::GAS);
    grin = static_cast<std::int32_t>(k_Type_GRIN::NONE);
    density = 0.001225;
    r_cost = 0.0;
    glass_setup_prm_map();
    live_glasses().push_back(this);
    // Must follow set_default_models, since the refresh calls all three models. It also marks the
    // glass as primed, so refresh_live_glasses includes it from now on.
    prime();
}

k_Glass::~k_Glass() {
    auto& live = live_glasses();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Maps the keys from GP0 onwards to the indices 0 to N-1: with N = 2, GP0 gives 0 and the next key
// 1; with N = 0 the map stays empty.
void k_Glass::glass_setup_prm_map() {
    prm_map.clear();
    for (std::uint64_t i = 0; i < N; ++i) {
        const auto k = static_cast<k_Type_Params>(static_cast<std::int32_t>(k_Type_Params::GP0) + i);
        prm_map[k] = i;
        prm_names[i] = param_keyword(k);
    }
}

void k_Glass::setup_prm_map() { glass_setup_prm_map(); }

void k_Glass::set_reaction(k_Type_Params, const k_Reaction&) {
    throw APPception("Reactions not supported for material parameters.");
}

void k_Glass::prime() { update_cache(system_wave_view()); }

k_Type_MaterialStatus k_Glass::update_cache() { return update_cache(system_wave_view()); }

k_Type_MaterialStatus k_Glass::update_cache(const k_WaveView& waves) {
    using S = k_Type_MaterialStatus;
    const k_Zoom_P<double>& TEM = *waves.tem;
    const k_Zoom_P<double>& PRE = *waves.pre;
    const k_Zoom_P<double>& RH = *waves.rh;
    // g_num_zooms is the last position, not a count: a value of 2 means positions 0, 1 and 2,
    // hence the <= in the loops below.
    const std::uint64_t last = g_num_zooms;

    // 1. One entry per wavelength, matched by position.
    const std::size_t W = waves.wl.size();
    // The three vectors are cut and grown together, as one index serves them all. Removing the
    // first of 0.4, 0.5 and 0.6 drops the last entry; the other two hold 0.4 and 0.5 against 0.5
    // and 0.6, so both are evaluated again.
    if (cache_index.size() > W) {
        cache_index.erase(cache_index.begin() + static_cast<std::ptrdiff_t>(W), cache_index.end());
        cache_absorption.erase(cache_absorption.begin() + static_cast<std::ptrdiff_t>(W),
                               cache_absorption.end());
        cache_wl.erase(cache_wl.begin() + static_cast<std::ptrdiff_t>(W), cache_wl.end());
    }
    cache_wl.reserve(W);
    cache_index.reserve(W);
    cache_absorption.reserve(W);
    // A new entry starts at wavelength 0.0, which differs from any real wavelength and so makes it
    // stale in step 3 even if the environment is unchanged.
    while (cache_index.size() < W) {
        cache_wl.emplace_back(0.0);
        cache_index.emplace_back(std::complex<double>(0.0, 0.0));
        cache_absorption.emplace_back(0.0);
    }

    // 2. The environment values follow the zoom state of the system's.
    follow_zoom(env_tem, !TEM.not_zoomed());
    follow_zoom(cache_omega, !TEM.not_zoomed());
    follow_zoom(env_pre, !PRE.not_zoomed());
    follow_zoom(env_rh, !RH.not_zoomed());
    const bool E = !TEM.not_zoomed() || !PRE.not_zoomed() || !RH.not_zoomed();

    // 3. Stale entries.
    S result = S::SUCCESS;
    for (std::size_t i = 0; i < W; ++i) {
        const k_Zoom_P<double>& WL = *waves.wl[i];
        const bool Z = !WL.not_zoomed();
        std::uint64_t L = 0;
        if (Z) {
            follow_zoom(cache_wl[i], true);
            follow_zoom(cache_index[i], true);
            follow_zoom(cache_absorption[i], true);
            L = last;
        } else {
            follow_zoom(cache_wl[i], false);
            follow_zoom(cache_index[i], E);
            follow_zoom(cache_absorption[i], E);
            L = E ? last : 0;
        }
        // cache_wl[i] is left alone inside this loop: when unzoomed it is one value shared by all
        // positions, and writing it at position 0 would make the later ones look current.
        for (std::uint64_t p = 0; p <= L; ++p) {
            const double wl = WL.value_at(p), tem = TEM.value_at(p), pre = PRE.value_at(p),
                         rh = RH.value_at(p);
            // The environment members still hold the values of the previous refresh. If only the
            // temperature at position 1 changed, positions 0 and 2 keep their index and position 1
            // alone is evaluated.
            const bool stale = !same(env_tem.value_at(p), tem) || !same(env_pre.value_at(p), pre) ||
                               !same(env_rh.value_at(p), rh) || !same(cache_wl[i].value_at(p), wl);
            if (!stale) continue;
            k_IndexQuery q;
            q.wl = wl;
            q.tem = tem;
            q.pre = pre;
            q.rh = rh;
            const S st = dispersor->evaluate(q);
            ++evaluations;
            const double a = transmitter->evaluate(q);
            cache_index[i].set(p, std::complex<double>(q.n, q.k));
            cache_absorption[i].set(p, a);
            // A later failure replaces an earlier one, and the values are stored either way. An
            // entry that failed before and is not stale now is skipped, so the status covers only
            // what this call evaluated.
            if (st != S::SUCCESS) result = st;
        }
        // 4. The wavelength each entry now belongs to.
        if (Z)
            for (std::uint64_t p = 0; p <= last; ++p) cache_wl[i].set(p, WL.value_at(p));
        else
            cache_wl[i].set(0, WL.value_at(0));
    }

    // 5. The environment of this refresh.
    const std::uint64_t lt = TEM.not_zoomed() ? 0 : last;
    // Recording the environment before all wavelengths are checked would hide the change from the
    // rest. The expansion has no staleness test and is evaluated at each refresh.
    for (std::uint64_t p = 0; p <= lt; ++p) {
        env_tem.set(p, TEM.value_at(p));
        cache_omega.set(p, cte->evaluate(TEM.value_at(p)));
    }
    const std::uint64_t lp = PRE.not_zoomed() ? 0 : last;
    for (std::uint64_t p = 0; p <= lp; ++p) env_pre.set(p, PRE.value_at(p));
    const std::uint64_t lr = RH.not_zoomed() ? 0 : last;
    for (std::uint64_t p = 0; p <= lr; ++p) env_rh.set(p, RH.value_at(p));

    // Set even when entries failed, so the glass stays in the refreshes and can recover once the
    // wavelengths or the environment suit it.
    primed = true;
    return result;
}

std::complex<double> k_Glass::get_index_gradient(std::uint64_t w, std::uint64_t z,
                                                 Eigen::Vector3d& v) const {
    v.setZero();
    return get_index(w, z);
}

std::vector<std::vector<std::complex<double>>> k_Glass::get_index_table(bool ordinary) const {
    std::vector<std::vector<std::complex<double>>> table;
    for (const auto& e : ordinary ? cache_index : cache_index_e) table.push_back(e.get_values());
    return table;
}

namespace {

// Six significant digits, whatever the console's precision: a message names
// the value as the user gave it.
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string range_text(double lo, double hi, const char* unit) {
    // A negative lower limit is joined by a word, as a dash would run into the minus sign: -40 and
    // 80 give "-40 to 80", while 0.4 and 0.7 give "0.4–0.7".
    return num(lo) + (lo < 0.0 ? " to " : "–") + num(hi) + " " + unit;
}

}  // namespace

std::string k_Glass::index_fault(std::uint64_t w, std::uint64_t z) const {
    using S = k_Type_MaterialStatus;
    if (w >= cache_wl.size() || z > g_num_zooms) return {};
    k_IndexQuery q;
    q.wl = cache_wl[w].value_at(z);
    q.tem = env_tem.value_at(z);
    q.pre = env_pre.value_at(z);
    q.rh = env_rh.value_at(z);
    // The cache holds no status, so the model is run again on the stored inputs; this call is not
    // counted in evaluations.
    const S st = dispersor->evaluate(q);
    if (st == S::SUCCESS) return {};
    const auto [wl_lo, wl_hi] = dispersor->wavelength_range();
    const k_EnvRanges env = dispersor->environment().ranges();
    const std::string outside = " is outside " + name + "'s ";
    switch (st) {
    case S::WL_OUT_OF_RANGE: return num(q.wl) + " µm" + outside + "range " + range_text(wl_lo, wl_hi, "µm");
    case S::TEM_OUT_OF_RANGE: {
        // Inside the model's own range the temperature refused is the data's,
        // which the air the index is relative to must hold.
        const std::optional<double> measured = dispersor->environment().measured_at();
        const k_EnvRanges air = reference_air_ranges();
        if (env.tem_min <= q.tem && q.tem <= env.tem_max && measured &&
            !(air.tem_min <= *measured && *measured <= air.tem_max))
            return name + "'s data temperature " + num(*measured) + " °C is outside the air model's " +
                   range_text(air.tem_min, air.tem_max, "°C") + ": it has no index at any temperature";
        return num(q.tem) + " °C" + outside + "temperature range " + range_text(env.tem_min, env.tem_max, "°C");
    }
    case S::PRE_OUT_OF_RANGE:
        return num(q.pre) + " atm" + outside + "pressure range " + range_text(env.pre_min, env.pre_max, "atm");
    case S::RH_OUT_OF_RANGE:
        return num(q.rh) + " %" + outside + "humidity range " + range_text(env.rh_min, env.rh_max, "%");
    case S::SELLMEIER_ARITH_FAULT: return name + "'s dispersion formula gives no real index at " + num(q.wl) + " µm";
    // Takes every status without a case above, so a new status needs its own case to avoid this
    // wording.
    default: return name + "'s temperature model gives no index at " + num(q.wl) + " µm and " + num(q.tem) + " °C";
    }
}

std::string k_Glass::first_index_fault() const {
    for (std::uint64_t w = 0; w < cache_index.size(); ++w) {
        // An unzoomed entry is looked at once. A real part of exactly 0 marks a missing index; if
        // the model then reports success, the search goes on.
        const std::uint64_t last = cache_index[w].not_zoomed() ? 0 : g_num_zooms;
        for (std::uint64_t z = 0; z <= last; ++z)
            if (cache_index[w].value_at(z).real() == 0.0) {
                std::string why = index_fault(w, z);
                if (!why.empty()) return why;
            }
    }
    return {};
}

std::string k_Glass::get_info() const {
    k_oStringStrm s;
    s << " ---Glass Info:" << "\n";
    s << "\t\tname\t=\t" << name << "\n";
    s << "\t\tg/cm^3\t=\t" << density << "\n";
    s << "\t\tgrin\t=\t" << keyword_table<k_Type_GRIN>().get_name(static_cast<k_Type_GRIN>(grin)) << "\n";
    s << "\t\tstate\t=\t" << keyword_table<k_Type_Matter>().get_name(static_cast<k_Type_Matter>(state))
      << "\n";
    s << "\t\tr_cost\t=\t" << r_cost << "\n";
    s << dispersor->listing() << "\n";
    s << transmitter->listing() << "\n";
    s << cte->listing() << "\n";
    // The qualified call is needed: a plain listing() would be dispatched to k_Glass::listing,
    // which calls get_info again without end. The cast is there because listing is not const.
    s << const_cast<k_Glass*>(this)->k_Denizen::listing() << "\n";
    return s.str();
}

void refresh_live_glasses(const std::function<void(const k_Glass&, k_Type_MaterialStatus)>& report) {
    // The refreshes run no other code, so the list cannot change under the walk;
    // the failures are reported after it.
    std::vector<std::pair<const k_Glass*, k_Type_MaterialStatus>> failed;
    for (k_Glass* g : live_glasses()) {
        if (!g->is_primed()) continue;
        const k_Type_MaterialStatus st = g->update_cache();
        if (st != k_Type_MaterialStatus::SUCCESS) failed.emplace_back(g, st);
    }
    // failed holds plain pointers, so report must not destroy a glass that is still waiting to be
    // reported. An empty report skips this step.
    if (report)
        for (const auto& [g, st] : failed) report(*g, st);
}

std::uint64_t live_glass_count() { return live_glasses().size(); }

namespace {
// Material handles in zoomable values list by the medium's name.
std::string material_text(const k_Material_Interface& m) { return m.get_name(); }
const bool material_text_installed = (set_material_text(&material_text), true);
}  // namespace
