/*
 * Computes the refractive index of a medium at a wavelength from a gas formula, a Sellmeier
 * formula or a table of complex indices. The constructors do the checking and fix the wavelength
 * range; evaluate then tests the range, writes n and k into the query and passes it to the model's
 * index adjuster, whose status becomes the result. A constructor that takes an adjuster first runs
 * the one without, which installs a default, and then replaces that default.
 */
#include "materials/dispersion.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "materials/interpolation_table.hpp"

namespace {

bool is_finite(double v) { return std::isfinite(v); }

// Both ends belong to the range; a NaN wavelength is outside it.
bool in_range(double wl, double lo, double hi) { return lo <= wl && wl <= hi; }

// Gives a model an adjuster from the start, because evaluate calls through env_ without a null
// test.
std::unique_ptr<k_IndexEnvAdj_Interface> zero_schott() {
    return std::make_unique<k_Schott_dndt>(k_Params_Schott{}, k_Params_Schott{});
}

// Takes ownership of env and destroys the adjuster held before. An empty pointer is refused before
// own is touched.
void take_env(std::unique_ptr<k_IndexEnvAdj_Interface>& own,
              std::unique_ptr<k_IndexEnvAdj_Interface>&& env) {
    if (!env) throw APPception("Could not construct dispersion model: empty index adjuster!");
    own = std::move(env);
}

void list_header(k_oStringStrm& s, const std::string& name) {
    s << " ---Dispersion Info:" << "\n" << " " << name << ":\n";
}

}  // namespace

// ---- gas ------------------------------------------------------------------------

k_Gas_Dispersion::k_Gas_Dispersion(const k_Params_Gas& p)
    : params_(p), env_(std::make_unique<k_Gas_dndtdp>(k_Params_Gas{})) {
    const char* bad = "Could not construct dispersion model: check parameters!";
    if (!(is_finite(p.A) && is_finite(p.B) && is_finite(p.C) && is_finite(p.D) &&
          is_finite(p.E) && is_finite(p.wl_min) && is_finite(p.wl_max)))
        throw APPception(bad);
    // The term B s / (C s - 1) has its pole at the wavelength sqrt(1 / C): C = 100 puts it at 0.1.
    // With C zero or negative the denominator never reaches 0, and 0.0 stands for no pole.
    const double m = p.C > 0.0 ? std::sqrt(1.0 / p.C) : 0.0;
    const double l = p.E > 0.0 ? std::sqrt(1.0 / p.E) : 0.0;
    // Limits given in reverse are put in order. With no pole the test below still refuses a lower
    // limit of 0 or less, and it refuses a pole above the range as well as one inside it.
    const auto [lo, hi] = std::minmax(p.wl_min, p.wl_max);
    // A pole at the lower range end would make the index infinite there.
    if (std::max(m, l) >= lo) throw APPception(bad);
    wl_min_ = lo;
    wl_max_ = hi;
}

k_Gas_Dispersion::k_Gas_Dispersion(const k_Params_Gas& p,
                                   std::unique_ptr<k_IndexEnvAdj_Interface>&& env)
    : k_Gas_Dispersion(p) {
    // The parameters have passed their checks by now, so bad parameters are reported ahead of an
    // empty adjuster.
    take_env(env_, std::move(env));
}

k_Type_MaterialStatus k_Gas_Dispersion::evaluate(k_IndexQuery& q) const {
    // On this return n and k of the query keep the values they came with.
    if (!in_range(q.wl, wl_min_, wl_max_)) return k_Type_MaterialStatus::WL_OUT_OF_RANGE;
    const double s = q.wl * q.wl;
    const k_Params_Gas& p = params_;
    // The bracket is n - 1 in units of 1e-8: a sum of 8000 gives n = 1.00008.
    q.n = 1.0 + 1e-8 * (p.A + p.B * s / (p.C * s - 1.0) + p.D * s / (p.E * s - 1.0));
    q.k = 0.0;
    return env_->evaluate(q);
}

std::string k_Gas_Dispersion::listing() const {
    k_oStringStrm s;
    list_header(s, name_);
    s << " Range:\t\t" << wl_min_ << "\tto\t" << wl_max_ << "\tmicrons\n";
    s << " Parameters:\n";
    s << "\t\tA\t=\t" << params_.A << "\n";
    s << "\t\tB\t=\t" << params_.B << "\n";
    s << "\t\tC\t=\t" << params_.C << "\n";
    s << "\t\tD\t=\t" << params_.D << "\n";
    s << "\t\tE\t=\t" << params_.E;
    return s.str();
}

// ---- Sellmeier --------------------------------------------------------------------

k_Sellmeier_Dispersion::k_Sellmeier_Dispersion(const std::valarray<double>& c)
    : env_(zero_schott()) {
    // The order is B1 to B3, C1 to C3, then the two range limits; further entries are ignored. The
    // size must be tested first, since valarray indexing is unchecked.
    if (c.size() < 8)
        throw APPception("Could not construct dispersion model: not enough info!");
    if (!(is_finite(c[6]) && is_finite(c[7])))
        throw APPception("Could not construct dispersion model: invalid wavelengths!");
    const auto [lo, hi] = std::minmax(c[6], c[7]);
    if (!(lo > 0.001 && hi > 0.001))
        throw APPception("Could not construct dispersion model: invalid wavelengths!");
    // A negative Ci, which the makers' fits of some glasses have, puts its pole at an
    // imaginary wavelength: never inside the range.
    for (std::size_t i = 0; i < 6; ++i) {
        // The first three entries, the B values, must be above 0; the C values need only differ
        // from 0.
        const bool fit = i < 3 ? c[i] > 0.0 : c[i] != 0.0;
        if (!(fit && is_finite(c[i])))
            throw APPception("Could not construct dispersion model: parameters must be > 0!");
    }
    // Only a pole within the range is refused, its ends included. For a range of 0.3 to 2.5, C =
    // 0.01 (pole at 0.1) and C = 100 (pole at 10) pass, while C = 1 (pole at 1) does not.
    for (std::size_t i = 3; i < 6; ++i) {
        if (c[i] < 0.0) continue;
        const double pole = std::sqrt(c[i]);
        if (lo <= pole && pole <= hi)
            throw APPception("Could not construct dispersion model: check parameters!");
    }
    B1_ = c[0];
    B2_ = c[1];
    B3_ = c[2];
    C1_ = c[3];
    C2_ = c[4];
    C3_ = c[5];
    wl_min_ = lo;
    wl_max_ = hi;
}

k_Sellmeier_Dispersion::k_Sellmeier_Dispersion(const std::valarray<double>& c,
                                               std::unique_ptr<k_IndexEnvAdj_Interface>&& env)
    : k_Sellmeier_Dispersion(c) {
    take_env(env_, std::move(env));
}

k_Type_MaterialStatus k_Sellmeier_Dispersion::evaluate(k_IndexQuery& q) const {
    if (!in_range(q.wl, wl_min_, wl_max_)) {
        q.n = 0.0;
        q.k = 0.0;
        return k_Type_MaterialStatus::WL_OUT_OF_RANGE;
    }
    const double s = q.wl * q.wl;
    // This is the square of the index. The constructor keeps the poles out of the range, which
    // keeps these denominators away from 0.
    const double m = 1.0 + B1_ * s / (s - C1_) + B2_ * s / (s - C2_) + B3_ * s / (s - C3_);
    // Just below a pole a term is large and negative, so the sum can drop under 0 inside a valid
    // range: at wavelength 1, B3 = 1 with C3 = 1.1 contributes -10. The square root would then be
    // NaN.
    if (!(m > 0.0 && is_finite(m))) {
        q.n = 0.0;
        q.k = 0.0;
        return k_Type_MaterialStatus::SELLMEIER_ARITH_FAULT;
    }
    q.n = std::sqrt(m);
    q.k = 0.0;
    // The adjuster comes last because it works on a query whose n and k are already filled in.
    return env_->evaluate(q);
}

std::string k_Sellmeier_Dispersion::listing() const {
    k_oStringStrm s;
    list_header(s, name_);
    s << " Range:\t\t" << wl_min_ << "\tto\t" << wl_max_ << "\tmicrons\n";
    s << " Parameters:\n";
    s << "\t\tB1\t=\t" << B1_ << "\n";
    s << "\t\tB2\t=\t" << B2_ << "\n";
    s << "\t\tB3\t=\t" << B3_ << "\n";
    s << "\t\tC1\t=\t" << C1_ << "\n";
    s << "\t\tC2\t=\t" << C2_ << "\n";
    s << "\t\tC3\t=\t" << C3_ << "\n";
    s << env_->listing();
    return s.str();
}

// ---- interpolated table -------------------------------------------------------------

k_OrdInterpolate_Dispersion::k_OrdInterpolate_Dispersion(
    const std::valarray<double>& wavelengths, const std::valarray<std::complex<double>>& indices)
    : env_(zero_schott()) {
    const std::vector<k_IndexTableRow> rows = make_index_table(wavelengths, indices);
    wavelengths_.reserve(rows.size());
    indices_.reserve(rows.size());
    for (const k_IndexTableRow& r : rows) {
        // A real part of 0 is refused, but a negative one passes; the imaginary part may be any
        // finite number.
        if (r.nk.real() == 0.0 || !is_finite(r.nk.real()) || !is_finite(r.nk.imag()))
            throw APPception("Could not construct dispersion model: invalid index!");
        wavelengths_.push_back(r.wl);
        indices_.push_back(r.nk);
    }
    // Taking the first and last rows as the limits relies on the table being non-empty and in
    // ascending order of wavelength.
    wl_min_ = wavelengths_.front();
    wl_max_ = wavelengths_.back();
}

k_OrdInterpolate_Dispersion::k_OrdInterpolate_Dispersion(
    const std::valarray<double>& wavelengths, const std::valarray<std::complex<double>>& indices,
    std::unique_ptr<k_IndexEnvAdj_Interface>&& env)
    : k_OrdInterpolate_Dispersion(wavelengths, indices) {
    take_env(env_, std::move(env));
}

k_Type_MaterialStatus k_OrdInterpolate_Dispersion::evaluate(k_IndexQuery& q) const {
    if (!in_range(q.wl, wl_min_, wl_max_)) {
        q.n = 0.0;
        q.k = 0.0;
        return k_Type_MaterialStatus::WL_OUT_OF_RANGE;
    }
    // n and k are interpolated together as one complex number, so both come from the same pair of
    // rows.
    const std::complex<double> nk =
        interpolate_table(wavelengths_.data(), indices_.data(), wavelengths_.size(), q.wl);
    q.n = nk.real();
    q.k = nk.imag();
    return env_->evaluate(q);
}

std::string k_OrdInterpolate_Dispersion::listing() const {
    k_oStringStrm s;
    list_header(s, name_);
    // Prints the limits found in the table, not its rows; the adjuster's own text follows.
    s << " Wavelength range from " << wl_min_ << "\tto\t" << wl_max_ << "\n";
    s << env_->listing();
    return s.str();
}
