/*
 * Evaluates a cubic thermal strain polynomial and lists its coefficients as text.
 */
#include "materials/thermal_expansion.hpp"

#include "base/listing_stream.hpp"

double k_Quad_CTE::evaluate(double tem) const {
    const double d = tem - T0_;
    // With CTE0 = 7 and CTE1 = CTE2 = 0, 20 to 30 degrees gives 210e-6 - 140e-6 = 7e-5.
    return 1e-6 * (CTE0_ * tem + CTE1_ * d * d / 2.0 + CTE2_ * d * d * d / 3.0);
}

std::string k_Quad_CTE::listing() const {
    k_oStringStrm s;
    s << " ---Thermal Expander:" << "\n" << " " << name_ << ":\n";
    s << " Parameters:\n";
    s << "\t\tCTE0\t=\t" << CTE0_ << "\n";
    s << "\t\tCTE1\t=\t" << CTE1_ << "\n";
    s << "\t\tCTE2\t=\t" << CTE2_ << "\n";
    s << "\t\tT0\t=\t" << T0_;
    return s.str();
}
