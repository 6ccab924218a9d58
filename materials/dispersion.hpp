#pragma once
// Dispersion models: the index of a medium as a function of wavelength. Each owns one
// index environment model and hands it the record as its last step, so a successful
// evaluate leaves the absolute index at the query's temperature and pressure in q.n.
// Models are immutable; evaluate never throws and never allocates. A wavelength is in
// range when wl_min <= wl <= wl_max (a NaN never is).
#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <valarray>
#include <vector>

#include "materials/index_environment.hpp"
#include "materials/index_query.hpp"
#include "core/keyword_tables.hpp"

class k_Dispersor_Interface {
public:
    virtual ~k_Dispersor_Interface() = default;
    // Reads wl, writes n and k, then returns the environment model's evaluate.
    virtual k_Type_MaterialStatus evaluate(k_IndexQuery& q) const = 0;
    // The extraordinary ray; every model here answers it as evaluate.
    virtual k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const = 0;
    virtual std::string listing() const = 0;
    // The wavelengths the model has an index for, lower end first (micrometres).
    virtual std::pair<double, double> wavelength_range() const = 0;
    // The index environment model it hands each evaluation to.
    virtual const k_IndexEnvAdj_Interface& environment() const = 0;
};

// A gas: n = 1 + 1e-8 (A + B s/(C s - 1) + D s/(E s - 1)), s = wl^2, k = 0 (the
// standard-air refractivity at 15 degrees and 1 atm with the default constants).
// Out of range, n and k are left as they were. Its default environment model is a
// k_Gas_dndtdp of standard air, whatever p holds.
class k_Gas_Dispersion final : public k_Dispersor_Interface {
public:
    // Refuses ("Could not construct dispersion model: check parameters!") non-finite
    // A to E or range ends, and a pole wavelength (1/sqrt(C), 1/sqrt(E) for C, E > 0)
    // at or above the lower range end.
    explicit k_Gas_Dispersion(const k_Params_Gas& p);
    // env replaces the default environment model; an empty one is refused
    // ("Could not construct dispersion model: empty index adjuster!").
    k_Gas_Dispersion(const k_Params_Gas& p, std::unique_ptr<k_IndexEnvAdj_Interface>&& env);

    k_Type_MaterialStatus evaluate(k_IndexQuery& q) const override;
    k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override;
    std::pair<double, double> wavelength_range() const override { return {wl_min_, wl_max_}; }
    const k_IndexEnvAdj_Interface& environment() const override { return *env_; }

private:
    double wl_min_ = 0.0, wl_max_ = 0.0;
    k_Params_Gas params_;
    std::unique_ptr<k_IndexEnvAdj_Interface> env_;
    std::string name_ = "Gas Dispersion (Bach)";
};

// Three-term Sellmeier: n^2 = 1 + sum Bi s/(s - Ci), s = wl^2 (Ci in um^2), k = 0.
// n^2 <= 0 gives SELLMEIER_ARITH_FAULT with n = k = 0, and the environment model is
// not called. Its default environment model is the zero Schott model (both sets
// zero, T_ref = T_mes = 20): the formula gives the index relative to air at 20
// degrees, the result is that times the air index at 20 degrees and pre.
class k_Sellmeier_Dispersion final : public k_Dispersor_Interface {
public:
    // c = B1, B2, B3, C1, C2, C3, then the two range ends in either order; elements
    // beyond the eighth are ignored. Refusals (APPception, first failing check):
    // fewer than 8 elements ("...: not enough info!"), a range end not a finite
    // number above 0.001 ("...: invalid wavelengths!"), a Bi not a finite number
    // above 0 or a Ci not a finite number other than 0 ("...: parameters must be >
    // 0!"), a pole sqrt(Ci) of a positive Ci inside the range, ends included ("...:
    // check parameters!"); "..." is "Could not construct dispersion model".
    explicit k_Sellmeier_Dispersion(const std::valarray<double>& c);
    k_Sellmeier_Dispersion(const std::valarray<double>& c,
                           std::unique_ptr<k_IndexEnvAdj_Interface>&& env);

    k_Type_MaterialStatus evaluate(k_IndexQuery& q) const override;
    k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override;
    std::pair<double, double> wavelength_range() const override { return {wl_min_, wl_max_}; }
    const k_IndexEnvAdj_Interface& environment() const override { return *env_; }

private:
    double B1_ = 0.0, B2_ = 0.0, B3_ = 0.0, C1_ = 0.0, C2_ = 0.0, C3_ = 0.0;
    double wl_min_ = 0.0, wl_max_ = 0.0;
    std::unique_ptr<k_IndexEnvAdj_Interface> env_;
    std::string name_ = "Sellmeier Dispersion";
};

// A table of (n, k) per wavelength, interpolated linearly (both components with the
// same weight); the range is the first to the last table wavelength. Its default
// environment model is the zero Schott model, as for Sellmeier.
class k_OrdInterpolate_Dispersion final : public k_Dispersor_Interface {
public:
    // One (n, k) per wavelength, in any order. The table checks of make_index_table
    // apply; then a row with n == 0 or a non-finite n or k is refused ("Could not
    // construct dispersion model: invalid index!").
    k_OrdInterpolate_Dispersion(const std::valarray<double>& wavelengths,
                                const std::valarray<std::complex<double>>& indices);
    k_OrdInterpolate_Dispersion(const std::valarray<double>& wavelengths,
                                const std::valarray<std::complex<double>>& indices,
                                std::unique_ptr<k_IndexEnvAdj_Interface>&& env);

    k_Type_MaterialStatus evaluate(k_IndexQuery& q) const override;
    k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override;
    std::pair<double, double> wavelength_range() const override { return {wl_min_, wl_max_}; }
    const k_IndexEnvAdj_Interface& environment() const override { return *env_; }

private:
    double wl_min_ = 0.0, wl_max_ = 0.0;
    std::vector<double> wavelengths_;
    std::vector<std::complex<double>> indices_;
    std::unique_ptr<k_IndexEnvAdj_Interface> env_;
    std::string name_ = "Interpolate (Linear)";
};
