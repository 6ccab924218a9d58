#pragma once
// The enumerations that Lua text names and listings print, each with its one
// program-wide keyword table (keyword_table<E>(), core/enum_names.hpp).
//
// Parameter codes live in core/params.hpp, the NLopt codes of the optimiser
// algorithms in optimiser/nlopt_codes.hpp, and the kinds of system data (which have
// no keyword table) in core/system_data_kind.hpp.
//
// Keywords are upper case apart from the ray statuses, which are only printed.
// Lookups compare exactly: a reader that accepts any letter case applies
// to_upper first.
#include <cstdint>

#include "core/enum_names.hpp"

// The system lists, by the letter an item ID names them with; also each list's
// type name. UNDEFINED, with the empty keyword, names no list.
enum class k_Type_Denizens : std::int32_t { W = 0, F, S, N, L, D, G, UNDEFINED };

// Surface types of the surface commands and the surface factory.
enum class k_Type_SurfType : std::int32_t {
    SPHERE = 0, CONIC, QCON, TORIC, QV___ITR, QV___TERSE, NSIN, NSOUT, IDEAL
};

// Text values of the surface parameters APE, REPOS, RFR and DOE.
enum class k_Type_Aperture : std::int32_t { AUTO = 0, CIR, ELL, REC, HEX };
enum class k_Type_CoordMode : std::int32_t { NONE = 0, BASIC, REVERSE, RETURN, BEND };
enum class k_Type_Interaction : std::int32_t { TRANSMIT = 0, REFLECT, TIR_ONLY, NIL };
enum class k_Type_Diffractor : std::int32_t { NONE = 0, LINEAR, ZERNIKE };

// Text values of the field parameter FTYP and of the system settings PUPIL,
// POL_PLANE and FOCAL_MODE.
enum class k_Type_Field : std::int32_t { ANGLE = 0, HEIGHT };
enum class k_Type_Pupil : std::int32_t { EPD = 0, ONA, STP };
enum class k_Type_PolPlane : std::int32_t { COLLIMATED = 0, RAYLOCAL };
enum class k_Type_FocalMode : std::int32_t { AFOCAL = 0, FOCAL };

// Material descriptions: state of matter, gradient-index kind, dispersion,
// index change with temperature and environment, thermal expansion and
// internal transmittance models, and the status of an index evaluation.
enum class k_Type_Matter : std::int32_t { SOLID = 0, UNIAXIAL, LIQUID, GAS };
enum class k_Type_GRIN : std::int32_t { NONE = 0, MAX_EYE, RADIAL };
enum class k_Type_Dispersion : std::int32_t { GAS = 0, INTERPOLATE, SELLMEIER };
enum class k_Type_DnDt : std::int32_t { GAS = 0, SCHOTT };
enum class k_Type_CTE : std::int32_t { QUADRATIC = 0 };
enum class k_Type_Absorber : std::int32_t { ORDINARY = 0, INTERPOLATE };
enum class k_Type_MaterialStatus : std::int32_t {
    SUCCESS = 0,
    WL_OUT_OF_RANGE,
    TEM_OUT_OF_RANGE,
    PRE_OUT_OF_RANGE,
    RH_OUT_OF_RANGE,
    SCHOTT_ARITH_FAULT,
    SELLMEIER_ARITH_FAULT
};

// Reference rays: the chief ray and the four marginal rays.
enum class k_Type_RefRay : std::int32_t { CH = 0, XP, XM, YP, YM };

// One-letter kind of a ray segment: start, end of a gradient-index path on a
// surface, transmitted, reflected, point of a gradient-index path.
enum class k_Type_SegKind : std::int32_t { O = 0, I, T, R, G };

// Why a ray trace stopped. Statuses from NIL on end the ray.
enum class k_Type_RayStatus : std::int32_t {
    success = 0,
    nss_in,
    nss_out,
    in_grin,
    in_biref,
    tir_layer,
    out_of_ape,
    NIL,
    thick_metal_layer,
    thick_TIR_layer,
    null_index,
    unexpected_TIR,
    could_not_TIR,
    could_not_diffract,
    negligible_power,
    too_many_segments,
    skips_surface,
    skips_all_surfaces,
    too_steep_aoi,
    undefined_boundary,
    illegal_surface,
    iterator_trouble,
    arithmetic_fault
};

// Symmetry of a pupil grid, and the cost-function kinds.
enum class k_Type_Symmetry : std::int32_t { NONE = 0, ROT, YZ, XZ };
enum class k_Type_CostFunc : std::int32_t { SPOT_SIZE = 0 };

// Optimiser algorithms. LD_SLSQP, GD_STOGO_RAND and GD_STOGO have NLopt codes
// (optimiser/nlopt_codes.hpp) but no keyword, so no Lua name selects them.
enum class k_Type_OptAlgorithm : std::int32_t {
    LN_COBYLA = 0,
    LN_BOBYQA,
    LD_MMA,
    LD_CCSAQ,
    LD_SLSQP,
    AUGLAG,
    GN_DIRECT_L,
    GN_CRS2_LM,
    GN_ISRES,
    GN_ESCH,
    G_MLSL_LDS,
    GD_STOGO_RAND,
    GD_STOGO
};

template <> const k_EnumNames<k_Type_Denizens>& keyword_table<k_Type_Denizens>();
template <> const k_EnumNames<k_Type_SurfType>& keyword_table<k_Type_SurfType>();
template <> const k_EnumNames<k_Type_Aperture>& keyword_table<k_Type_Aperture>();
template <> const k_EnumNames<k_Type_CoordMode>& keyword_table<k_Type_CoordMode>();
template <> const k_EnumNames<k_Type_Interaction>& keyword_table<k_Type_Interaction>();
template <> const k_EnumNames<k_Type_Diffractor>& keyword_table<k_Type_Diffractor>();
template <> const k_EnumNames<k_Type_Field>& keyword_table<k_Type_Field>();
template <> const k_EnumNames<k_Type_Pupil>& keyword_table<k_Type_Pupil>();
template <> const k_EnumNames<k_Type_PolPlane>& keyword_table<k_Type_PolPlane>();
template <> const k_EnumNames<k_Type_FocalMode>& keyword_table<k_Type_FocalMode>();
template <> const k_EnumNames<k_Type_Matter>& keyword_table<k_Type_Matter>();
template <> const k_EnumNames<k_Type_GRIN>& keyword_table<k_Type_GRIN>();
template <> const k_EnumNames<k_Type_Dispersion>& keyword_table<k_Type_Dispersion>();
template <> const k_EnumNames<k_Type_DnDt>& keyword_table<k_Type_DnDt>();
template <> const k_EnumNames<k_Type_CTE>& keyword_table<k_Type_CTE>();
template <> const k_EnumNames<k_Type_Absorber>& keyword_table<k_Type_Absorber>();
template <> const k_EnumNames<k_Type_MaterialStatus>& keyword_table<k_Type_MaterialStatus>();
template <> const k_EnumNames<k_Type_RefRay>& keyword_table<k_Type_RefRay>();
template <> const k_EnumNames<k_Type_SegKind>& keyword_table<k_Type_SegKind>();
template <> const k_EnumNames<k_Type_RayStatus>& keyword_table<k_Type_RayStatus>();
template <> const k_EnumNames<k_Type_Symmetry>& keyword_table<k_Type_Symmetry>();
template <> const k_EnumNames<k_Type_CostFunc>& keyword_table<k_Type_CostFunc>();
template <> const k_EnumNames<k_Type_OptAlgorithm>& keyword_table<k_Type_OptAlgorithm>();
