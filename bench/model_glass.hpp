#pragma once
// A model glass for the benchmarks: one index at every wavelength from 0.3 to
// 2.5 micrometres, entered once in the glasses in use under its name.
#include <cstdint>
#include <string>

#include "materials/glass_params.hpp"
#include "materials/glasses_in_use.hpp"

inline void add_model_glass(const std::string& name, double n) {
    if (glasses_in_use().find_glass(name)) return;
    k_Params_GlassInformation info;
    info.name = name;
    info.state = static_cast<std::int32_t>(k_Type_Matter::SOLID);
    info.density = 2.5;
    k_Params_GlassFactory recipe;
    recipe.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::INTERPOLATE);
    recipe.dispersion_data = {{0.3, 2.5}, {n, n}};
    glasses_in_use().add_myglass(info, recipe);
}
