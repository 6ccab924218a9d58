#pragma once
// The two records that describe a user or catalogue glass: what it is, and which
// model of each physical property with the table of numbers that feeds it. They are
// the exchange format between the glass commands, the glasses in use (which keep a
// copy of both for every user glass) and the glass factory.
#include <cstdint>
#include <string>
#include <valarray>

// A data table: a list of rows, each a list of doubles.
using k_GlassTable = std::valarray<std::valarray<double>>;

struct k_Params_GlassInformation {
    std::string name;          // the glass name (its label)
    std::int32_t state = 0;    // a k_Type_Matter
    std::int32_t grin = 0;     // a k_Type_GRIN; selects the glass class
    double density = 0.0;      // g/cm^3
    double r_cost = 0.0;       // relative cost
};

struct k_Params_GlassFactory {
    std::int32_t cte = 0;         // k_Type_CTE
    k_GlassTable cte_data;
    std::int32_t alpha = 0;       // k_Type_Absorber
    k_GlassTable alpha_data;
    std::int32_t dndt = 1;        // k_Type_DnDt (SCHOTT)
    k_GlassTable dndt_data;
    std::int32_t dispersion = 1;  // k_Type_Dispersion (INTERPOLATE)
    k_GlassTable dispersion_data;
};
