/*
 * Pairs every parameter code with its keyword and translates both ways. One table, built on first
 * use and shared by all callers, serves both directions: param_keyword goes from code to text,
 * param_from_keyword from text to code. The two treat a miss differently: a code outside the table
 * raises, while an unknown text quietly becomes NIL. A new code needs its enumerator in the header
 * and its pair here, or it has no keyword in either direction.
 */
#include "core/params.hpp"

#include "base/listing_stream.hpp"

// Full specialization for this enum. The header declares it, so that code including the header
// uses this table and does not instantiate the general template.
template <>
const k_EnumNames<k_Type_Params>& keyword_table<k_Type_Params>() {
    using P = k_Type_Params;
    // Initialized once, at the first call; the language makes concurrent first calls wait until it
    // is done. Each pair names its code explicitly, so the order of the rows does not set the
    // numbers: those come from the enum alone.
    static const auto& table = build_keyword_table<P>({
        {P::X, "X"}, {P::Y, "Y"}, {P::Z, "Z"}, {P::ALPHA, "ALPHA"}, {P::BETA, "BETA"},
        {P::GAMMA, "GAMMA"}, {P::XOF, "XOF"}, {P::YOF, "YOF"}, {P::ZOF, "ZOF"}, {P::THI, "THI"},
        {P::DE0, "DE0"}, {P::DE1, "DE1"}, {P::DE2, "DE2"}, {P::DE3, "DE3"}, {P::DE4, "DE4"},
        {P::DP0, "DP0"}, {P::DP1, "DP1"}, {P::DP2, "DP2"}, {P::DP3, "DP3"}, {P::DP4, "DP4"},
        {P::DP5, "DP5"}, {P::DP6, "DP6"}, {P::DP7, "DP7"}, {P::DP8, "DP8"}, {P::DP9, "DP9"},
        {P::DP10, "DP10"}, {P::DP11, "DP11"}, {P::DP12, "DP12"}, {P::DP13, "DP13"}, {P::DP14, "DP14"},
        {P::DP15, "DP15"}, {P::DP16, "DP16"}, {P::DP17, "DP17"}, {P::DP18, "DP18"}, {P::DP19, "DP19"},
        {P::DP20, "DP20"}, {P::DP21, "DP21"}, {P::DP22, "DP22"}, {P::DP23, "DP23"}, {P::DP24, "DP24"},
        {P::DP25, "DP25"}, {P::DP26, "DP26"}, {P::DP27, "DP27"}, {P::DP28, "DP28"}, {P::DP29, "DP29"},
        {P::DP30, "DP30"}, {P::DP31, "DP31"}, {P::DP32, "DP32"}, {P::DP33, "DP33"}, {P::DP34, "DP34"},
        {P::DP35, "DP35"}, {P::DP36, "DP36"}, {P::DP37, "DP37"}, {P::DP38, "DP38"}, {P::DP39, "DP39"},
        {P::DP40, "DP40"}, {P::DP41, "DP41"}, {P::DP42, "DP42"}, {P::DP43, "DP43"}, {P::DP44, "DP44"},
        {P::DP45, "DP45"}, {P::DP46, "DP46"}, {P::DP47, "DP47"}, {P::DP48, "DP48"}, {P::DP49, "DP49"},
        {P::DP50, "DP50"}, {P::DP51, "DP51"}, {P::DP52, "DP52"}, {P::DP53, "DP53"}, {P::DP54, "DP54"},
        {P::DP55, "DP55"}, {P::DP56, "DP56"}, {P::DP57, "DP57"}, {P::DP58, "DP58"}, {P::DP59, "DP59"},
        {P::DP60, "DP60"}, {P::DP61, "DP61"}, {P::DP62, "DP62"}, {P::DP63, "DP63"}, {P::DP64, "DP64"},
        {P::DP65, "DP65"},
        {P::CUY, "CUY"}, {P::CONY, "CONY"}, {P::CUX, "CUX"}, {P::CONX, "CONX"}, {P::NRAD, "NRAD"},
        {P::EP0, "EP0"}, {P::EP1, "EP1"}, {P::EP2, "EP2"}, {P::EP3, "EP3"}, {P::EP4, "EP4"},
        {P::EP5, "EP5"}, {P::EP6, "EP6"}, {P::EP7, "EP7"}, {P::EP8, "EP8"}, {P::EP9, "EP9"},
        {P::EP10, "EP10"}, {P::EP11, "EP11"}, {P::EP12, "EP12"}, {P::EP13, "EP13"}, {P::EP14, "EP14"},
        {P::EP15, "EP15"}, {P::EP16, "EP16"}, {P::EP17, "EP17"}, {P::EP18, "EP18"}, {P::EP19, "EP19"},
        {P::EP20, "EP20"}, {P::EP21, "EP21"}, {P::EP22, "EP22"}, {P::EP23, "EP23"}, {P::EP24, "EP24"},
        {P::EP25, "EP25"}, {P::EP26, "EP26"}, {P::EP27, "EP27"}, {P::EP28, "EP28"}, {P::EP29, "EP29"},
        {P::EP30, "EP30"}, {P::EP31, "EP31"}, {P::EP32, "EP32"}, {P::EP33, "EP33"}, {P::EP34, "EP34"},
        {P::EP35, "EP35"}, {P::EP36, "EP36"}, {P::EP37, "EP37"}, {P::EP38, "EP38"}, {P::EP39, "EP39"},
        {P::EP40, "EP40"}, {P::EP41, "EP41"}, {P::EP42, "EP42"}, {P::EP43, "EP43"}, {P::EP44, "EP44"},
        {P::EP45, "EP45"}, {P::EP46, "EP46"}, {P::EP47, "EP47"}, {P::EP48, "EP48"}, {P::EP49, "EP49"},
        {P::EP50, "EP50"}, {P::EP51, "EP51"}, {P::EP52, "EP52"}, {P::EP53, "EP53"}, {P::EP54, "EP54"},
        {P::EP55, "EP55"}, {P::EP56, "EP56"}, {P::EP57, "EP57"}, {P::EP58, "EP58"}, {P::EP59, "EP59"},
        {P::EP60, "EP60"}, {P::EP61, "EP61"}, {P::EP62, "EP62"}, {P::EP63, "EP63"}, {P::EP64, "EP64"},
        {P::EP65, "EP65"},
        {P::VXP, "VXP"}, {P::VXM, "VXM"}, {P::VYP, "VYP"}, {P::VYM, "VYM"}, {P::PUPIL, "PUPIL"},
        {P::P_VAL, "P_VAL"}, {P::POL_PLANE, "POL_PLANE"}, {P::POL_STATE, "POL_STATE"}, {P::USE_XZ, "USE_XZ"}, {P::FOCAL_MODE, "FOCAL_MODE"},
        {P::FTYP, "FTYP"}, {P::REPOS, "REPOS"}, {P::RDY, "RDY"}, {P::RDX, "RDX"}, {P::GLA, "GLA"},
        {P::MGL, "MGL"}, {P::GLS1, "GLS1"}, {P::GLS2, "GLS2"}, {P::BIR, "BIR"}, {P::UNX, "UNX"},
        {P::UNY, "UNY"}, {P::UNZ, "UNZ"},
        {P::RFR, "RFR"}, {P::IGNR, "IGNR"}, {P::DOE, "DOE"}, {P::FLM, "FLM"}, {P::SBS, "SBS"},
        {P::TFD, "TFD"}, {P::USE_JM, "USE_JM"}, {P::JM, "JM"}, {P::WL, "WL"}, {P::WT, "WT"},
        {P::TEM, "TEM"}, {P::PRE, "PRE"}, {P::RH, "RH"},
        {P::APDZ, "APDZ"}, {P::AUT_APE, "AUT_APE"}, {P::APE, "APE"}, {P::MX_APE, "MX_APE"}, {P::OPEN, "OPEN"},
        {P::DX, "DX"}, {P::DY, "DY"}, {P::SZX, "SZX"}, {P::SZY, "SZY"}, {P::ROT, "ROT"},
        {P::GP0, "GP0"}, {P::GP1, "GP1"}, {P::GP2, "GP2"}, {P::GP3, "GP3"}, {P::GP4, "GP4"},
        {P::GP5, "GP5"}, {P::GP6, "GP6"}, {P::GP7, "GP7"}, {P::GP8, "GP8"}, {P::GP9, "GP9"},
        {P::GP10, "GP10"}, {P::GP11, "GP11"}, {P::GP12, "GP12"}, {P::GP13, "GP13"},
        {P::EFL, "EFL"}, {P::MAG, "MAG"}, {P::NIL, "NIL"},
    });
    // The table has static lifetime, so the reference stays valid after the return.
    return table;
}

// Only values outside 0 to 213 raise. A step past the end of a numbered run lands on the next
// family instead: param_offset(GP0, 14) is 197 + 14 = 211, which gives "EFL" and no error. NIL has
// a row too and gives "NIL".
std::string param_keyword(k_Type_Params code) { return keyword_table<k_Type_Params>().get_name(code); }

k_Type_Params param_from_keyword(const std::string& text) {
    const auto& names = keyword_table<k_Type_Params>().names();
    // The keywords are stored in upper case, so the text is raised to match: "de3" is looked up as
    // "DE3" and gives code 13.
    const auto it = names.find(to_upper(text));
    // The end test must come before the iterator is read. "DP66" has no row, as the run stops at
    // DP65, and gives NIL; the text "NIL" is found and gives the same, so the result does not tell
    // the two apart.
    return it == names.end() ? k_Type_Params::NIL : it->second;
}
