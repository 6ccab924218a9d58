#pragma once
// Parameter codes: every numbered parameter of an item (wavelength, field,
// glass, film layer, surface) and of the system settings has one code and one
// keyword. The codes are stored and compared, so their order is fixed.
//
// Four families are numbered runs: DE0-DE4, DP0-DP65, EP0-EP65 and GP0-GP13.
// NIL is no parameter: an item address whose code is NIL names the whole item.
// It is also the largest number of parameters an item may have, so codes 0 to
// 212 can all be parameters.
#include <cstdint>
#include <string>

#include "core/enum_names.hpp"

enum class k_Type_Params : std::int32_t {
    X = 0, Y, Z, ALPHA, BETA, GAMMA, XOF, YOF, ZOF, THI,
    DE0 = 10, DE1, DE2, DE3, DE4,
    DP0 = 15, DP1, DP2, DP3, DP4, DP5, DP6, DP7, DP8, DP9,
    DP10, DP11, DP12, DP13, DP14, DP15, DP16, DP17, DP18, DP19,
    DP20, DP21, DP22, DP23, DP24, DP25, DP26, DP27, DP28, DP29,
    DP30, DP31, DP32, DP33, DP34, DP35, DP36, DP37, DP38, DP39,
    DP40, DP41, DP42, DP43, DP44, DP45, DP46, DP47, DP48, DP49,
    DP50, DP51, DP52, DP53, DP54, DP55, DP56, DP57, DP58, DP59,
    DP60, DP61, DP62, DP63, DP64, DP65,
    CUY = 81, CONY, CUX, CONX, NRAD,
    EP0 = 86, EP1, EP2, EP3, EP4, EP5, EP6, EP7, EP8, EP9,
    EP10, EP11, EP12, EP13, EP14, EP15, EP16, EP17, EP18, EP19,
    EP20, EP21, EP22, EP23, EP24, EP25, EP26, EP27, EP28, EP29,
    EP30, EP31, EP32, EP33, EP34, EP35, EP36, EP37, EP38, EP39,
    EP40, EP41, EP42, EP43, EP44, EP45, EP46, EP47, EP48, EP49,
    EP50, EP51, EP52, EP53, EP54, EP55, EP56, EP57, EP58, EP59,
    EP60, EP61, EP62, EP63, EP64, EP65,
    VXP = 152, VXM, VYP, VYM, PUPIL, P_VAL, POL_PLANE, POL_STATE, USE_XZ, FOCAL_MODE,
    FTYP = 162, REPOS, RDY, RDX, GLA, MGL, GLS1, GLS2, BIR, UNX,
    UNY, UNZ,
    RFR = 174, IGNR, DOE, FLM, SBS, TFD, USE_JM, JM, WL, WT,
    TEM, PRE, RH,
    APDZ = 187, AUT_APE, APE, MX_APE, OPEN, DX, DY, SZX, SZY, ROT,
    GP0 = 197, GP1, GP2, GP3, GP4, GP5, GP6, GP7, GP8, GP9,
    GP10, GP11, GP12, GP13,
    EFL = 211, MAG, NIL,
};

// Number of parameter codes, NIL included.
inline constexpr std::int32_t k_num_param_codes = 214;

template <> const k_EnumNames<k_Type_Params>& keyword_table<k_Type_Params>();

// The keyword of a parameter code; std::out_of_range "map::at" for a value
// outside the codes.
std::string param_keyword(k_Type_Params code);

// The parameter a text names, in any letter case ("thi" is THI). A text that
// is no parameter keyword gives NIL, so for callers a text that names no
// parameter and an address of the whole item are one case.
k_Type_Params param_from_keyword(const std::string& text);

// The code n places after first, for walking a numbered run
// (param_offset(k_Type_Params::EP0, 3) is EP3). No range check.
constexpr k_Type_Params param_offset(k_Type_Params first, std::int32_t n) {
    return static_cast<k_Type_Params>(static_cast<std::int32_t>(first) + n);
}
