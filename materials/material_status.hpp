#pragma once
// The status of one evaluation of a material model (dispersion, index environment).
// Values and enumerator names follow the keyword table of material statuses; the
// enumerators are always written qualified (k_Type_MaterialStatus::SUCCESS).
#include <cstdint>

enum class k_Type_MaterialStatus : std::int32_t {
    SUCCESS = 0,
    WL_OUT_OF_RANGE = 1,
    TEM_OUT_OF_RANGE = 2,
    PRE_OUT_OF_RANGE = 3,
    RH_OUT_OF_RANGE = 4,
    SCHOTT_ARITH_FAULT = 5,
    SELLMEIER_ARITH_FAULT = 6,
};
