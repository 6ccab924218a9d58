#pragma once
// Absorption models: the attenuation exponent a of a medium. Over a path of d
// millimetres the ray tracer multiplies the complex field AMPLITUDE by exp(a d / 10),
// so a is the natural-log change of the amplitude per centimetre (0 for a clear
// medium, negative for an absorbing one). Models are immutable; evaluate never throws
// and never allocates.
#include <string>
#include <valarray>
#include <vector>

#include "materials/index_query.hpp"

class k_Transmitance_Interface {
public:
    virtual ~k_Transmitance_Interface() = default;
    // Reads k, wl and air of the record only.
    virtual double evaluate(const k_IndexQuery& q) const = 0;
    virtual double evaluate_e(const k_IndexQuery& q) const = 0;
    virtual std::string listing() const = 0;
};

// From the extinction coefficient: a = -2 pi k 1e4 / (air wl), the amplitude
// decay exp(-2 pi k z / lambda) over a path z expressed per centimetre, k the
// absolute extinction coefficient and lambda the vacuum wavelength (k relative to
// air over the air wavelength: the factor air cancels).
class k_OrdAbsorber final : public k_Transmitance_Interface {
public:
    k_OrdAbsorber() = default;
    double evaluate(const k_IndexQuery& q) const override;
    double evaluate_e(const k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override;

private:
    std::string name_ = "Ordinary Absorber";
};

// Interpolates a table of internal transmittances measured on a slab of a given
// thickness (mm). The table values are AMPLITUDE transmittances: over a path as long
// as the slab the tracer's amplitude factor equals the tabulated value. A published
// internal transmittance is a power ratio; it enters this table as its square root.
// Each value v is stored as the exponent ln(v) * 10 / thickness and interpolated
// linearly in wavelength; outside the table's range the exponent is ln(1e-13)
// (opaque).
class k_Ord_lerp_Absorber final : public k_Transmitance_Interface {
public:
    // One transmittance per wavelength, in any order. The table checks of
    // make_transmittance_table come first; then a transmittance that is negative or
    // not finite is refused ("Could not construct internal transmitter: invalid
    // transmittance!"); a transmittance of 0 is stored as 1e-13; then a thickness
    // that is not a finite number above 0 is refused ("Could not update absorber:
    // invalid slab thickness!"). Failures throw APPception.
    k_Ord_lerp_Absorber(const std::valarray<double>& wavelengths,
                        const std::valarray<double>& transmittances, double thickness);

    double evaluate(const k_IndexQuery& q) const override;
    double evaluate_e(const k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override;

    static constexpr double opaque_exponent = -29.933606208922594;  // ln(1e-13)

private:
    // Converts the stored transmittances into exponents for a slab of that
    // thickness; run once, by the constructor.
    void update_thickness(double thickness);

    double wl_min_ = 0.0, wl_max_ = 0.0;
    std::vector<double> wavelengths_;
    std::vector<double> exponents_;
    std::string name_ = "Ordinary Interpolating Absorber";
};
