#pragma once
// Index environment models: they turn the index a dispersion formula gives into the
// absolute index at the query's temperature, pressure and humidity. Each dispersion
// model owns exactly one. Models are immutable; evaluate never throws and never
// allocates, it rewrites q.n (0 on every failure), q.k and q.air (index_query.hpp)
// and reports a status.
#include <optional>
#include <string>

#include "materials/index_query.hpp"
#include "core/keyword_tables.hpp"

// The temperatures (degrees Celsius), pressures (atm) and humidities (%) a model
// has an index for, both ends included.
struct k_EnvRanges {
    double tem_min = 0.0, tem_max = 0.0;
    double pre_min = 0.0, pre_max = 0.0;
    double rh_min = 0.0, rh_max = 0.0;
};

class k_IndexEnvAdj_Interface {
public:
    virtual ~k_IndexEnvAdj_Interface() = default;
    // Reads n, k, wl, tem, pre, rh; rewrites n, and on success k and air.
    virtual k_Type_MaterialStatus evaluate(k_IndexQuery& q) const = 0;
    // The correction for the extraordinary ray.
    virtual k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const = 0;
    virtual std::string listing() const = 0;
    virtual k_EnvRanges ranges() const = 0;
    // The temperature at which the index the model adjusts was measured, where
    // the model makes an index relative to the air at it absolute (none).
    virtual std::optional<double> measured_at() const { return std::nullopt; }
};

// Scales the refractivity of a gas to the query's temperature and pressure:
// n = 1 + (n - 1) pre / (1 + (tem - T_m) F). Valid for -40..100 degrees, 600..1200 hPa
// and 0..100 % humidity (the humidity enters no formula). The index is absolute, k
// stays as it is; for a k other than 0, air is the reference air's index at the
// query (1 where it has none).
class k_Gas_dndtdp final : public k_IndexEnvAdj_Interface {
public:
    // Refuses ("Could not construct index environmental model: check parameters!") a
    // non-finite F or T_m, and an F and T_m for which the denominator vanishes inside
    // the temperature range, its ends included.
    explicit k_Gas_dndtdp(const k_Params_Gas& p);

    k_Type_MaterialStatus evaluate(k_IndexQuery& q) const override;
    k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override;
    k_EnvRanges ranges() const override { return {tem_min, tem_max, pre_min, pre_max, rh_min, rh_max}; }

    static constexpr double tem_min = -40.0, tem_max = 100.0;
    static constexpr double pre_min = 0.5921539600296077;  // 600 hPa
    static constexpr double pre_max = 1.1843079200592155;  // 1200 hPa
    static constexpr double rh_min = 0.0, rh_max = 100.0;

private:
    k_Params_Gas params_;
    std::string name_ = "Gas Index (Bach)";
};

// One coefficient set of the TIE-19 temperature model: the absolute index change
// dn = (n^2 - 1)/(2n) * D(T), with dT = T - T_ref and
// D(T) = D0 dT + D1 dT^2 + D2 dT^3 + (E0 dT + E1 dT^2) / (wl^2 - lTK^2).
// T_mes is the temperature at which the index relative to air was measured. The
// default set is the zero set (no change with temperature, T_ref = T_mes = 20).
struct k_Params_Schott {
    double D0 = 0.0;
    double D1 = 0.0;
    double D2 = 0.0;
    double E0 = 0.0;   // um^2 per degree
    double E1 = 0.0;   // um^2 per degree^2
    double lTK = 0.0;  // resonance wavelength, um
    double T_ref = 20.0;
    double T_mes = 20.0;
};

// Turns an index measured relative to air at T_mes into the absolute index at the
// query's temperature: the air index at T_mes (from the process-wide reference air
// model, at the query's wavelength, pressure and humidity) makes it absolute, the
// index is moved from T_mes to T_ref and then to the query's temperature; k is
// made absolute by the same air index and is otherwise left, and air is that
// index. Valid for -100..140 degrees, 0..20 atm and 0..100 %; the reference air
// model's own ranges apply to its evaluation as well. A resonance pole (wl^2 ==
// lTK^2, checked first) or any non-finite intermediate or final value is
// SCHOTT_ARITH_FAULT.
class k_Schott_dndt final : public k_IndexEnvAdj_Interface {
public:
    // o: ordinary set, e: extraordinary set; copied as they are.
    k_Schott_dndt(const k_Params_Schott& o, const k_Params_Schott& e);

    k_Type_MaterialStatus evaluate(k_IndexQuery& q) const override;
    k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const override;
    std::string listing() const override;
    // Its own ranges, the pressure and humidity narrowed to the reference air's
    // (evaluated at the query's pressure and humidity).
    k_EnvRanges ranges() const override;
    // The ordinary set's T_mes.
    std::optional<double> measured_at() const override { return o_.T_mes; }

    static constexpr double tem_min = -100.0, tem_max = 140.0;
    static constexpr double pre_min = 0.0, pre_max = 20.0;
    static constexpr double rh_min = 0.0, rh_max = 100.0;

private:
    k_Params_Schott o_;
    k_Params_Schott e_;
    std::string name_ = "Schott TIE-19";
};

// The ranges of the reference air model through which k_Schott_dndt makes an
// index measured relative to air absolute: with T_mes outside its temperatures
// the glass has no index at any temperature.
k_EnvRanges reference_air_ranges();
