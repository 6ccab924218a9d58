#pragma once
// The NLopt algorithm behind each optimiser algorithm. The optimiser reads the
// value-to-code direction only (the chosen algorithm, and the local algorithm
// of AUGLAG and G_MLSL_LDS). Codes are NLopt's own enumerators, so the table
// follows whichever NLopt release the program is built against.
#include <nlopt.h>

#include "core/enum_names.hpp"
#include "core/keyword_tables.hpp"

template <>
const k_EnumNames<k_Type_OptAlgorithm, nlopt_algorithm>&
keyword_table<k_Type_OptAlgorithm, nlopt_algorithm>();

// The NLopt code of an optimiser algorithm; std::out_of_range "map::at" for a
// value without one.
inline nlopt_algorithm nlopt_code_of(k_Type_OptAlgorithm algorithm) {
    return keyword_table<k_Type_OptAlgorithm, nlopt_algorithm>().get_name(algorithm);
}
