/*
 * Supplies the text keywords for the enumerations declared in core/keyword_tables.hpp, one
 * explicit specialisation of keyword_table for each. The first call binds a function-local static
 * reference to the heap table that build_keyword_table makes; later calls return that same table.
 * The language runs this initialisation once even when several threads arrive together. keyword_of
 * and value_of look their answers up here, so one pair decides both the text given for a value and
 * the text accepted for it. A new enumerator without a pair still compiles, but keyword_of throws
 * for it.
 */
#include "core/keyword_tables.hpp"

// Each table is built from its literal pairs, in ascending value order, the
// first time it is asked for, and then kept for the life of the process.

template <>
const k_EnumNames<k_Type_Denizens>& keyword_table<k_Type_Denizens>() {
    using E = k_Type_Denizens;
    // The pairs must follow the enumerator values (W 0, F 1, S 2), not the alphabet. With F and S
    // swapped, F (1) would arrive after S (2) and build_keyword_table would throw
    // std::logic_error. That shows up only at run time, and again on each later call, because a
    // static whose initialiser throws stays uninitialised.
    static const auto& table = build_keyword_table<E>({
        {E::W, "W"}, {E::F, "F"}, {E::S, "S"}, {E::N, "N"},
        {E::L, "L"}, {E::D, "D"}, {E::G, "G"}, {E::UNDEFINED, ""},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_SurfType>& keyword_table<k_Type_SurfType>() {
    using E = k_Type_SurfType;
    // Only the order of the values is checked, not whether keywords are unique. If IDEAL (8) were
    // also given "NSOUT", the table would build without complaint and value_of would return IDEAL
    // for that text instead of NSOUT (7). The three underscores in the QV names are part of the
    // keyword, since lookups are exact.
    static const auto& table = build_keyword_table<E>({
        {E::SPHERE, "SPHERE"}, {E::CONIC, "CONIC"}, {E::QCON, "QCON"},
        {E::TORIC, "TORIC"}, {E::QV___ITR, "QV___ITR"}, {E::QV___TERSE, "QV___TERSE"},
        {E::NSIN, "NSIN"}, {E::NSOUT, "NSOUT"}, {E::IDEAL, "IDEAL"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_Aperture>& keyword_table<k_Type_Aperture>() {
    using E = k_Type_Aperture;
    static const auto& table = build_keyword_table<E>({
        {E::AUTO, "AUTO"}, {E::CIR, "CIR"}, {E::ELL, "ELL"}, {E::REC, "REC"}, {E::HEX, "HEX"},
    });
    return table;
}

// "NONE" is also a keyword of the diffractor, gradient-index and symmetry tables. The tables are
// independent, so the enumeration given to value_of decides which value the text becomes.
template <>
const k_EnumNames<k_Type_CoordMode>& keyword_table<k_Type_CoordMode>() {
    using E = k_Type_CoordMode;
    static const auto& table = build_keyword_table<E>({
        {E::NONE, "NONE"}, {E::BASIC, "BASIC"}, {E::REVERSE, "REVERSE"},
        {E::RETURN, "RETURN"}, {E::BEND, "BEND"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_Interaction>& keyword_table<k_Type_Interaction>() {
    using E = k_Type_Interaction;
    // NIL is 3 here but 7 in k_Type_RayStatus, so a stored integer means nothing without its
    // enumeration.
    static const auto& table = build_keyword_table<E>({
        {E::TRANSMIT, "TRANSMIT"}, {E::REFLECT, "REFLECT"}, {E::TIR_ONLY, "TIR_ONLY"}, {E::NIL, "NIL"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_Diffractor>& keyword_table<k_Type_Diffractor>() {
    using E = k_Type_Diffractor;
    static const auto& table = build_keyword_table<E>({
        {E::NONE, "NONE"}, {E::LINEAR, "LINEAR"}, {E::ZERNIKE, "ZERNIKE"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_Field>& keyword_table<k_Type_Field>() {
    using E = k_Type_Field;
    static const auto& table = build_keyword_table<E>({{E::ANGLE, "ANGLE"}, {E::HEIGHT, "HEIGHT"}});
    return table;
}

template <>
const k_EnumNames<k_Type_Pupil>& keyword_table<k_Type_Pupil>() {
    using E = k_Type_Pupil;
    static const auto& table = build_keyword_table<E>({{E::EPD, "EPD"}, {E::ONA, "ONA"}, {E::STP, "STP"}});
    return table;
}

template <>
const k_EnumNames<k_Type_PolPlane>& keyword_table<k_Type_PolPlane>() {
    using E = k_Type_PolPlane;
    static const auto& table =
        build_keyword_table<E>({{E::COLLIMATED, "COLLIMATED"}, {E::RAYLOCAL, "RAYLOCAL"}});
    return table;
}

template <>
const k_EnumNames<k_Type_FocalMode>& keyword_table<k_Type_FocalMode>() {
    using E = k_Type_FocalMode;
    static const auto& table = build_keyword_table<E>({{E::AFOCAL, "AFOCAL"}, {E::FOCAL, "FOCAL"}});
    return table;
}

// "GAS" maps to 3 here and to 0 in both the dispersion and the index-change tables, so the three
// must not be exchanged by number.
template <>
const k_EnumNames<k_Type_Matter>& keyword_table<k_Type_Matter>() {
    using E = k_Type_Matter;
    static const auto& table = build_keyword_table<E>({
        {E::SOLID, "SOLID"}, {E::UNIAXIAL, "UNIAXIAL"}, {E::LIQUID, "LIQUID"}, {E::GAS, "GAS"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_GRIN>& keyword_table<k_Type_GRIN>() {
    using E = k_Type_GRIN;
    static const auto& table =
        build_keyword_table<E>({{E::NONE, "NONE"}, {E::MAX_EYE, "MAX_EYE"}, {E::RADIAL, "RADIAL"}});
    return table;
}

template <>
const k_EnumNames<k_Type_Dispersion>& keyword_table<k_Type_Dispersion>() {
    using E = k_Type_Dispersion;
    static const auto& table = build_keyword_table<E>({
        {E::GAS, "GAS"}, {E::INTERPOLATE, "INTERPOLATE"}, {E::SELLMEIER, "SELLMEIER"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_DnDt>& keyword_table<k_Type_DnDt>() {
    using E = k_Type_DnDt;
    static const auto& table = build_keyword_table<E>({{E::GAS, "GAS"}, {E::SCHOTT, "SCHOTT"}});
    return table;
}

template <>
const k_EnumNames<k_Type_CTE>& keyword_table<k_Type_CTE>() {
    using E = k_Type_CTE;
    // Even with a single pair the lookup still validates: text other than "QUADRATIC" throws
    // std::out_of_range.
    static const auto& table = build_keyword_table<E>({{E::QUADRATIC, "QUADRATIC"}});
    return table;
}

template <>
const k_EnumNames<k_Type_Absorber>& keyword_table<k_Type_Absorber>() {
    using E = k_Type_Absorber;
    static const auto& table =
        build_keyword_table<E>({{E::ORDINARY, "ORDINARY"}, {E::INTERPOLATE, "INTERPOLATE"}});
    return table;
}

template <>
const k_EnumNames<k_Type_MaterialStatus>& keyword_table<k_Type_MaterialStatus>() {
    using E = k_Type_MaterialStatus;
    static const auto& table = build_keyword_table<E>({
        {E::SUCCESS, "SUCCESS"},
        {E::WL_OUT_OF_RANGE, "WL_OUT_OF_RANGE"},
        {E::TEM_OUT_OF_RANGE, "TEM_OUT_OF_RANGE"},
        {E::PRE_OUT_OF_RANGE, "PRE_OUT_OF_RANGE"},
        {E::RH_OUT_OF_RANGE, "RH_OUT_OF_RANGE"},
        {E::SCHOTT_ARITH_FAULT, "SCHOTT_ARITH_FAULT"},
        {E::SELLMEIER_ARITH_FAULT, "SELLMEIER_ARITH_FAULT"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_RefRay>& keyword_table<k_Type_RefRay>() {
    using E = k_Type_RefRay;
    // Iterating values() gives this order, CH, XP, XM, YP, YM, while names() sorts by text and
    // gives CH, XM, XP, YM, YP. Code that relies on position must use the first.
    static const auto& table = build_keyword_table<E>({
        {E::CH, "CH"}, {E::XP, "XP"}, {E::XM, "XM"}, {E::YP, "YP"}, {E::YM, "YM"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_SegKind>& keyword_table<k_Type_SegKind>() {
    using E = k_Type_SegKind;
    static const auto& table = build_keyword_table<E>({
        {E::O, "O"}, {E::I, "I"}, {E::T, "T"}, {E::R, "R"}, {E::G, "G"},
    });
    return table;
}

// These keywords mix letter cases, as in "tir_layer" and "thick_TIR_layer". Text passed through
// to_upper would match only "NIL" here.
template <>
const k_EnumNames<k_Type_RayStatus>& keyword_table<k_Type_RayStatus>() {
    using E = k_Type_RayStatus;
    static const auto& table = build_keyword_table<E>({
        {E::success, "success"},
        {E::nss_in, "nss_in"},
        {E::nss_out, "nss_out"},
        {E::in_grin, "in_grin"},
        {E::in_biref, "in_biref"},
        {E::tir_layer, "tir_layer"},
        {E::out_of_ape, "out_of_ape"},
        {E::NIL, "NIL"},
        {E::thick_metal_layer, "thick_metal_layer"},
        {E::thick_TIR_layer, "thick_TIR_layer"},
        {E::null_index, "null_index"},
        {E::unexpected_TIR, "unexpected_TIR"},
        {E::could_not_TIR, "could_not_TIR"},
        {E::could_not_diffract, "could_not_diffract"},
        {E::negligible_power, "negligible_power"},
        {E::too_many_segments, "too_many_segments"},
        {E::skips_surface, "skips_surface"},
        {E::skips_all_surfaces, "skips_all_surfaces"},
        {E::too_steep_aoi, "too_steep_aoi"},
        {E::undefined_boundary, "undefined_boundary"},
        {E::illegal_surface, "illegal_surface"},
        {E::iterator_trouble, "iterator_trouble"},
        {E::arithmetic_fault, "arithmetic_fault"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_Symmetry>& keyword_table<k_Type_Symmetry>() {
    using E = k_Type_Symmetry;
    static const auto& table = build_keyword_table<E>({
        {E::NONE, "NONE"}, {E::ROT, "ROT"}, {E::YZ, "YZ"}, {E::XZ, "XZ"},
    });
    return table;
}

template <>
const k_EnumNames<k_Type_CostFunc>& keyword_table<k_Type_CostFunc>() {
    using E = k_Type_CostFunc;
    static const auto& table = build_keyword_table<E>({{E::SPOT_SIZE, "SPOT_SIZE"}});
    return table;
}

// Gaps in the values are allowed, because build_keyword_table asks only for ascending order:
// LD_CCSAQ (3) is followed directly by AUGLAG (5). For the skipped LD_SLSQP (4) keyword_of throws
// std::out_of_range, so code that may hold such a value should ask has_value first.
template <>
const k_EnumNames<k_Type_OptAlgorithm>& keyword_table<k_Type_OptAlgorithm>() {
    using E = k_Type_OptAlgorithm;
    // LD_SLSQP, GD_STOGO_RAND and GD_STOGO deliberately have no keyword.
    static const auto& table = build_keyword_table<E>({
        {E::LN_COBYLA, "LN_COBYLA"},
        {E::LN_BOBYQA, "LN_BOBYQA"},
        {E::LD_MMA, "LD_MMA"},
        {E::LD_CCSAQ, "LD_CCSAQ"},
        {E::AUGLAG, "AUGLAG"},
        {E::GN_DIRECT_L, "GN_DIRECT_L"},
        {E::GN_CRS2_LM, "GN_CRS2_LM"},
        {E::GN_ISRES, "GN_ISRES"},
        {E::GN_ESCH, "GN_ESCH"},
        {E::G_MLSL_LDS, "G_MLSL_LDS"},
    });
    return table;
}
