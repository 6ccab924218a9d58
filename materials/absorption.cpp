/*
 * Turns the extinction coefficient of a query, or a table of measured transmittances, into an
 * amplitude exponent per centimetre. The table model takes its logarithms once, at construction,
 * so a query costs one range check and one interpolation. Both models build their listing with the
 * same helper.
 */
#include "materials/absorption.hpp"

#include <cmath>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "materials/interpolation_table.hpp"

namespace {

std::string transmitter_listing(const std::string& name) {
    k_oStringStrm s;
    s << " ---Internal Transmitor Info:" << "\n" << " " << name;
    return s.str();
}

}  // namespace

double k_OrdAbsorber::evaluate(const k_IndexQuery& q) const {
    // The absolute k over the vacuum wavelength: for data relative to air the
    // same as the given k over the air wavelength.
    return -6.283185307179586 * q.k * 1e4 / (q.wl * q.air);
}

std::string k_OrdAbsorber::listing() const { return transmitter_listing(name_); }

k_Ord_lerp_Absorber::k_Ord_lerp_Absorber(const std::valarray<double>& wavelengths,
                                         const std::valarray<double>& transmittances,
                                         double thickness) {
    const std::vector<k_TransmittanceTableRow> rows =
        make_transmittance_table(wavelengths, transmittances);
    wavelengths_.reserve(rows.size());
    exponents_.reserve(rows.size());
    for (const k_TransmittanceTableRow& r : rows) {
        if (!(r.t >= 0.0 && std::isfinite(r.t)))
            throw APPception("Could not construct internal transmitter: invalid transmittance!");
        wavelengths_.push_back(r.wl);
        // ln(0) would be minus infinity and spoil the interpolation towards the neighbouring rows.
        exponents_.push_back(r.t == 0.0 ? 1e-13 : r.t);
    }
    wl_min_ = wavelengths_.front();
    wl_max_ = wavelengths_.back();
    update_thickness(thickness);
}

void k_Ord_lerp_Absorber::update_thickness(double thickness) {
    if (!(thickness > 0.0 && std::isfinite(thickness)))
        throw APPception("Could not update absorber: invalid slab thickness!");
    // Works in place: until this loop exponents_ holds plain transmittances, so a second run would
    // take logarithms of exponents. A transmittance of 0.5 on a 5 mm slab becomes ln(0.5) * 10 / 5
    // = -1.386.
    for (double& v : exponents_) v = std::log(v) * 10.0 / thickness;
}

double k_Ord_lerp_Absorber::evaluate(const k_IndexQuery& q) const {
    // Written as a negated test so that a NaN wavelength is opaque too.
    if (!(wl_min_ <= q.wl && q.wl <= wl_max_)) return opaque_exponent;
    return interpolate_table(wavelengths_.data(), exponents_.data(), wavelengths_.size(), q.wl);
}

std::string k_Ord_lerp_Absorber::listing() const { return transmitter_listing(name_); }
