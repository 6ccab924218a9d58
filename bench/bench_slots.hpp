/*
 * Puts the global field list, wavelength list and system settings into the state the benchmarks
 * measure from.
 */
#pragma once
// The slots the optics benchmarks share: fields at 0, 3 and 5, wavelengths
// 0.5, 0.55 and 0.6, and an entrance pupil of diameter 10.
#include <memory>

#include "system/field_list.hpp"
#include "system/field_point.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"

inline void three_fields_three_wavelengths_epd10() {
    using P = k_Type_Params;
    // The loop appends at index size() until there are three fields, since slots 1 and 2 must
    // exist before their values are set.
    g_fields.reset();
    while (g_fields.size() < 3) g_fields.ins_denizen(g_fields.size(), std::make_shared<k_DenField>());
    g_fields.set_value(1, P::Y, 0, k_Prm_Value(3.0));
    g_fields.set_value(2, P::Y, 0, k_Prm_Value(5.0));
    // Adds only the slots still lacking, so a repeated call does not lengthen the list.
    while (g_system_wavelengths.size() < 3)
        g_system_wavelengths.ins_denizen(g_system_wavelengths.size(), std::make_shared<k_Denlambda>());
    g_system_wavelengths.set_value(1, P::WL, 0, k_Prm_Value(0.55));
    g_system_wavelengths.set_value(2, P::WL, 0, k_Prm_Value(0.6));
    g_system_settings.set_value(0, P::P_VAL, 0, k_Prm_Value(10.0));
}
