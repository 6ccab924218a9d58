#include "materials/index_environment.hpp"

#include <algorithm>
#include <cmath>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "materials/dispersion.hpp"

namespace {

bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// Standard air with its default gas environment model; built on first use (thread
// safe) and read only afterwards.
const k_Gas_Dispersion& reference_air() {
    static const k_Gas_Dispersion air{k_Params_Gas{}};
    return air;
}

void list_ranges(k_oStringStrm& s, const std::string& name, double t0, double t1, double p0,
                 double p1, double h0, double h1) {
    s << " ---Index Environmental Corrector:" << "\n" << " " << name << ":\n";
    s << " Ranges:\n";
    s << " TEM:\t\t" << t0 << "\tto\t" << t1 << "\n";
    s << " PRE:\t\t" << p0 << "\tto\t" << p1 << "\n";
    s << " RH:\t\t" << h0 << "\tto\t" << h1 << "\n";
}

}  // namespace

// ---- gas ------------------------------------------------------------------------

k_Gas_dndtdp::k_Gas_dndtdp(const k_Params_Gas& p) : params_(p) {
    const char* bad = "Could not construct index environmental model: check parameters!";
    if (!(std::isfinite(p.F) && std::isfinite(p.T_m))) throw APPception(bad);
    if (p.F == 0.0) return;  // no temperature dependence (either sign of zero)
    // z: the temperature where 1 + (tem - T_m) F vanishes; it must lie outside the
    // temperature range, the range ends included.
    const double z = p.T_m - 1.0 / p.F;
    if (p.F >= 0.0 && z >= tem_min) throw APPception(bad);
    if (p.F < 0.0 && z <= tem_max) throw APPception(bad);
}

k_Type_MaterialStatus k_Gas_dndtdp::evaluate(k_IndexQuery& q) const {
    if (!within(q.tem, tem_min, tem_max)) {
        q.n = 0.0;
        return k_Type_MaterialStatus::TEM_OUT_OF_RANGE;
    }
    if (!within(q.pre, pre_min, pre_max)) {
        q.n = 0.0;
        return k_Type_MaterialStatus::PRE_OUT_OF_RANGE;
    }
    if (!within(q.rh, rh_min, rh_max)) {
        q.n = 0.0;
        return k_Type_MaterialStatus::RH_OUT_OF_RANGE;
    }
    q.n = 1.0 + (q.n - 1.0) * q.pre / (1.0 + (q.tem - params_.T_m) * params_.F);
    // A gas's n and k are absolute: an absorbing one's k meets the wavelength in
    // vacuum, through the air of the query. (Air itself absorbs nothing, so the
    // reference air's own evaluation never comes here.)
    if (q.k != 0.0) {
        k_IndexQuery air = q;
        air.k = 0.0;
        air.air = 1.0;
        if (reference_air().evaluate(air) == k_Type_MaterialStatus::SUCCESS) q.air = air.n;
    }
    return k_Type_MaterialStatus::SUCCESS;
}

std::string k_Gas_dndtdp::listing() const {
    k_oStringStrm s;
    list_ranges(s, name_, tem_min, tem_max, pre_min, pre_max, rh_min, rh_max);
    s << " Parameters:\n";
    s << "\t\tF\t=\t" << params_.F << "\n";
    s << "\t\tT_m\t=\t" << params_.T_m;
    return s.str();
}

// ---- Schott TIE-19 ----------------------------------------------------------------

namespace {

k_Type_MaterialStatus schott_fault(k_IndexQuery& q) {
    q.n = 0.0;
    return k_Type_MaterialStatus::SCHOTT_ARITH_FAULT;
}

k_Type_MaterialStatus schott_evaluate(const k_Params_Schott& S, k_IndexQuery& q) {
    // The resonance term's denominator: zero at wl = +-lTK.
    const double pole = q.wl * q.wl - S.lTK * S.lTK;
    if (pole == 0.0) return schott_fault(q);
    if (!within(q.tem, k_Schott_dndt::tem_min, k_Schott_dndt::tem_max)) {
        q.n = 0.0;
        return k_Type_MaterialStatus::TEM_OUT_OF_RANGE;
    }
    if (!within(q.pre, k_Schott_dndt::pre_min, k_Schott_dndt::pre_max)) {
        q.n = 0.0;
        return k_Type_MaterialStatus::PRE_OUT_OF_RANGE;
    }
    if (!within(q.rh, k_Schott_dndt::rh_min, k_Schott_dndt::rh_max)) {
        q.n = 0.0;
        return k_Type_MaterialStatus::RH_OUT_OF_RANGE;
    }

    // Air at the measurement temperature makes the relative index absolute:
    // n and k alike, one complex index relative to that air.
    k_IndexQuery air = q;
    air.tem = S.T_mes;
    air.k = 0.0;
    air.air = 1.0;
    const k_Type_MaterialStatus st = reference_air().evaluate(air);
    if (st != k_Type_MaterialStatus::SUCCESS) {
        q.n = 0.0;
        return st;
    }
    double t = q.n * air.n;

    // The bracket D(T) is the relative change of n^2 - 1 between T_ref and T
    // (2 n dn = (n^2 - 1) D). Over the model's whole temperature range no optical
    // material comes near |D| = 0.05 (germanium, dn/dT about 4e-4 per degree, is
    // the extreme); the resonance term alone, (E0 dT + E1 dT^2) / (wl^2 - lTK^2),
    // grows without bound as wl nears lTK. Where it exceeds ten times that,
    // |term| > 0.5, the index it gives is no glass's: the evaluation is an
    // arithmetic fault, like the pole itself.
    constexpr double max_resonance = 0.5;
    bool near_pole = false;
    auto bracket = [&](double T) {
        const double dT = T - S.T_ref;
        const double resonance = (S.E0 * dT + S.E1 * dT * dT) / pole;
        if (!(std::fabs(resonance) <= max_resonance)) near_pole = true;
        return S.D0 * dT + S.D1 * dT * dT + S.D2 * dT * dT * dT + resonance;
    };
    const double o = bracket(S.T_mes);
    const double r = bracket(q.tem);
    if (near_pole) return schott_fault(q);
    if (!(std::isfinite(o) && std::isfinite(r) && std::isfinite(t))) return schott_fault(q);
    if (o == -2.0 || r == -2.0) return schott_fault(q);
    if (!(t * t + o * (o + 2.0) >= 0.0 && t * t + r * (r + 2.0) >= 0.0)) return schott_fault(q);

    // Back from T_mes to T_ref: solve t = x + (x^2 - 1) o / (2x) for x.
    if (S.T_mes != S.T_ref) t = (t + std::sqrt(t * t + o * (o + 2.0))) / (o + 2.0);
    const double n = t + (t * t - 1.0) * r / (2.0 * t);
    if (!std::isfinite(n)) return schott_fault(q);
    q.n = n;
    q.k *= air.n;
    q.air = air.n;
    return k_Type_MaterialStatus::SUCCESS;
}

}  // namespace

k_Schott_dndt::k_Schott_dndt(const k_Params_Schott& o, const k_Params_Schott& e) : o_(o), e_(e) {}

k_Type_MaterialStatus k_Schott_dndt::evaluate(k_IndexQuery& q) const {
    return schott_evaluate(o_, q);
}

k_Type_MaterialStatus k_Schott_dndt::evaluate_e(k_IndexQuery& q) const {
    return schott_evaluate(e_, q);
}

k_EnvRanges reference_air_ranges() { return reference_air().environment().ranges(); }

k_EnvRanges k_Schott_dndt::ranges() const {
    const k_EnvRanges air = reference_air_ranges();
    return {tem_min, tem_max, std::max(pre_min, air.pre_min), std::min(pre_max, air.pre_max),
            std::max(rh_min, air.rh_min), std::min(rh_max, air.rh_max)};
}

std::string k_Schott_dndt::listing() const {
    k_oStringStrm s;
    list_ranges(s, name_, tem_min, tem_max, pre_min, pre_max, rh_min, rh_max);
    s << " Parameters:\t\to\t\te\n";
    s << "\t\tD0:\t" << o_.D0 << "\t" << e_.D0 << "\n";
    s << "\t\tD1:\t" << o_.D1 << "\t" << e_.D1 << "\n";
    s << "\t\tD2:\t" << o_.D2 << "\t" << e_.D2 << "\n";
    s << "\t\tE0:\t" << o_.E0 << "\t" << e_.E0 << "\n";
    s << "\t\tE1:\t" << o_.E1 << "\t" << e_.E1 << "\n";
    s << "\t\tlTK:\t" << o_.lTK << "\t\t" << e_.lTK << "\n";
    s << "\t\tT_ref:\t" << o_.T_ref << "\t\t" << e_.T_ref << "\n";
    s << "\t\tT_mes:\t" << o_.T_mes << "\t\t" << e_.T_mes;
    return s.str();
}
