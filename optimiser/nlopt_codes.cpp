/*
 * Pairs each optimiser algorithm with its NLopt enumerator in one keyword table, which
 * nlopt_code_of reads.
 */
#include "optimiser/nlopt_codes.hpp"

template <>
const k_EnumNames<k_Type_OptAlgorithm, nlopt_algorithm>&
keyword_table<k_Type_OptAlgorithm, nlopt_algorithm>() {
    using E = k_Type_OptAlgorithm;
    // Built on the first call and shared by later ones. An algorithm without a row here makes
    // nlopt_code_of throw std::out_of_range.
    static const auto& table = build_keyword_table<E, nlopt_algorithm>({
        {E::LN_COBYLA, NLOPT_LN_COBYLA},
        {E::LN_BOBYQA, NLOPT_LN_BOBYQA},
        {E::LD_MMA, NLOPT_LD_MMA},
        {E::LD_CCSAQ, NLOPT_LD_CCSAQ},
        {E::LD_SLSQP, NLOPT_LD_SLSQP},
        {E::AUGLAG, NLOPT_AUGLAG},
        {E::GN_DIRECT_L, NLOPT_GN_DIRECT_L},
        {E::GN_CRS2_LM, NLOPT_GN_CRS2_LM},
        {E::GN_ISRES, NLOPT_GN_ISRES},
        {E::GN_ESCH, NLOPT_GN_ESCH},
        {E::G_MLSL_LDS, NLOPT_G_MLSL_LDS},
        {E::GD_STOGO_RAND, NLOPT_GD_STOGO_RAND},
        {E::GD_STOGO, NLOPT_GD_STOGO},
    });
    return table;
}
