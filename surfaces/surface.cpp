/*
 * Carries out the operations on an optical surface's parameters: setting, reading, zooming,
 * scaling and listing them. A set_value call goes through prm_index, which applies the modes, then
 * check_value_type, and ends in a stored value whose callback runs changed; that rebuilds the
 * frames, grating, side media or aperture data before the base class passes the notice on. A film
 * and a Jones matrix exclude each other, and set_value refuses an unusable direction or pitch for
 * a LINEAR grating. Both rules give way while a k_RestoreScope is active, the coating rule being
 * tested when it ends. Operations that write several values gather their notices in a
 * k_NoticeHold.
 */
#include "surfaces/surface.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/exceptions.hpp"
#include "base/infinity.hpp"
#include "base/listing_stream.hpp"
#include "base/near_zero.hpp"
#include "core/denizen_escort.hpp"
#include "core/display_label.hpp"
#include "core/member_param.hpp"
#include "core/observer.hpp"
#include "core/restore_scope.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/surf_list.hpp"

namespace {

using P = k_Type_Params;

// Radians per degree. The angle parameters are stored in degrees and converted only when
// decenter_record builds a record.
constexpr double k_degree = 0.017453292519943295;

// The result may index params only for the common codes 0 to 81, where code and index agree. A
// shape's own code or a member code has to go through prm_index.
std::uint64_t code_number(P code) { return static_cast<std::uint64_t>(code); }


// The members that enter the reaction registries with the surface, in order (the
// aperture part registers its own after them).

template <class E>
std::string keyword_of_value(unsigned long long value) {
    // Tested before the narrowing cast: 0x100000001 would otherwise become 1 and yield the keyword
    // of a different value. The exception is the one callers get for a value without keyword.
    if (value > 0x7fffffffULL) throw std::out_of_range("map::at");
    return keyword_of(static_cast<E>(static_cast<std::int32_t>(value)));
}

}  // namespace

// The keyword is upper-cased before the lookup, and the code picks which table is searched, since
// each mode has its own enumeration. set_member catches what this throws and reports it under the
// parameter's name.
std::int32_t mode_value(const std::string& keyword, k_Type_Params code) {
    const std::string upper = to_upper(keyword);
    switch (code) {
        case P::REPOS: return static_cast<std::int32_t>(value_of<k_Type_CoordMode>(upper));
        case P::RFR: return static_cast<std::int32_t>(value_of<k_Type_Interaction>(upper));
        case P::DOE: return static_cast<std::int32_t>(value_of<k_Type_Diffractor>(upper));
        case P::APE: return static_cast<std::int32_t>(value_of<k_Type_Aperture>(upper));
        default: throw APPception("Invalid parameter type for the surface!");
    }
}

std::string k_Surface::mode_keyword(unsigned long long value, k_Type_Params code) {
    switch (code) {
        case P::REPOS: return keyword_of_value<k_Type_CoordMode>(value);
        case P::RFR: return keyword_of_value<k_Type_Interaction>(value);
        case P::DOE: return keyword_of_value<k_Type_Diffractor>(value);
        case P::APE: return keyword_of_value<k_Type_Aperture>(value);
        default: throw APPception("Invalid parameter type for the surface!");
    }
}

// ---- construction ------------------------------------------------------------

namespace {
// Runs inside the base initializer, so a count below 82 is refused before k_Denizen is built and
// before N - 82 could wrap around as an unsigned number. Exactly 82 is accepted and means a shape
// without numeric parameters of its own.
std::uint64_t surface_size(std::uint64_t N) {
    if (N < k_surface_common_params)
        throw APPception("Number of parameters (" + std::to_string(N) + ") is too small for a surface!");
    return N;
}
}  // namespace

k_Surface::k_Surface(std::uint64_t N) : k_Denizen(surface_size(N)) {
    num_shape_prms = N - k_surface_common_params;
    // During construction a virtual call would not reach a derived class anyway; the qualified
    // names say so. A shape with own codes therefore has to run its own setup_prm_map from its
    // constructor. The callbacks installed next need no renewal after that, because they look up
    // index_codes when they fire.
    k_Surface::setup_prm_map();
    k_Surface::setup_prm_infomers();
    // A reaction passes mode values on by copy: a value without a keyword in the
    // follower's own table is refused, so RFR and APE always hold a mode.
    interaction.set_value_check([this](const unsigned long long& v) {
        if (v > static_cast<unsigned long long>(k_Type_Interaction::NIL))
            throw APPception(prm_message(P::RFR, ": invalid type!"));
    });
    ape_mode.set_value_check([this](const unsigned long long& v) {
        if (v > static_cast<unsigned long long>(k_Type_Aperture::HEX))
            throw APPception(prm_message(P::APE, ": invalid type!"));
    });
    // A value that is not zoomed holds at every position, so the check is told to compare it with
    // the film everywhere and not just at z. The film's check below does the same against the
    // Jones flag.
    use_jones.set_value_check([this](const bool& v, std::uint64_t z) {
        check_coating_arriving(P::USE_JM, v, use_jones.not_zoomed(), z);
    });
    film.set_value_check([this](const Film& f, std::uint64_t z) {
        check_coating_arriving(P::FLM, static_cast<bool>(f), film.not_zoomed(), z);
    });
}

k_Surface::~k_Surface() = default;

// Fills three tables that must agree: prm_map from code to index, prm_names and index_codes from
// index to keyword and code. It starts from empty tables, so a shape can run it again and then
// name its own slots with set_shape_prm.
void k_Surface::setup_prm_map() {
    prm_map.clear();
    prm_names.assign(N + k_surface_member_params, std::string());
    index_codes.assign(N + k_surface_member_params, P::NIL);
    for (std::uint64_t i = 0; i < k_surface_common_params; ++i) {
        const P code = static_cast<P>(i);
        prm_map[code] = i;
        prm_names[i] = param_keyword(code);
        index_codes[i] = code;
    }
    // A slot the shape has not named keeps the keyword of the code equal to its
    // index, so that no two parameter labels of the surface are ever equal.
    for (std::uint64_t i = k_surface_common_params; i < N; ++i) prm_names[i] = param_keyword(static_cast<P>(i));
    // The members follow the last numeric parameter. With N = 84 the shape owns slots 82 and 83,
    // IGNR lands at 84 and REPOS at 104.
    for (std::uint64_t k = 0; k < k_surface_member_params; ++k) {
        const P code = member_prms[k];
        prm_map[code] = N + k;
        prm_names[N + k] = param_keyword(code);
        index_codes[N + k] = code;
    }
}

// Writes all three tables together. The change callback of this slot reads index_codes when it
// runs, so from here on it reports the new code. Common and member slots are out of bounds, as
// other methods rely on their fixed places.
void k_Surface::set_shape_prm(std::uint64_t index, k_Type_Params code) {
    if (index < k_surface_common_params || index >= N)
        throw APPception("k_Surface::set_shape_prm: Index out of range!");
    prm_map[code] = index;
    prm_names[index] = param_keyword(code);
    index_codes[index] = code;
}

// Only the lookup by code goes. The name, index_codes and the stored value stay, so internal code
// such as scale can still reach the value by its index.
void k_Surface::withdraw_prm(k_Type_Params code) { prm_map.erase(code); }

void k_Surface::setup_prm_infomers() {
    // The callback captures the index, not the code, because a shape may name its slots after this
    // has run. Member codes are fixed, so the second loop can capture the code itself.
    for (std::uint64_t i = 0; i < N; ++i)
        params[i].set_on_change(
            [this, i](const std::string& l, std::uint64_t z) { changed(index_codes[i], l, z); });
    for (const P code : member_prms) {
        auto callback = [this, code](const std::string& l, std::uint64_t z) { changed(code, l, z); };
        // visit_member does not know AUT_APE, so its callback has to be installed directly or its
        // changes would go unnoticed.
        if (code == P::AUT_APE)
            aut_ape.set_on_change(callback);
        else
            visit_member(*this, code, [&](auto& m) { m.set_on_change(callback); });
    }
}

std::string k_Surface::kind_name() const { return keyword_of(static_cast<k_Type_SurfType>(surf_type)); }

std::string k_Surface::prm_message(k_Type_Params code, const std::string& text) const {
    std::string m = param_keyword(code) + ": " + to_display_label(label);
    if (!text.empty() && text.front() != ' ' && text.front() != ':') m += ": ";
    return m + text;
}

// ---- parameter addressing ----------------------------------------------------

std::uint64_t k_Surface::prm_index(k_Type_Params code) const {
    // The lookup comes first; the tests after it refuse the index when the mode governing its
    // range is off. Index 9 (THI) and index 81 (CUY) lie in no tested range and stay open in every
    // mode.
    const std::uint64_t index = k_Denizen::prm_index(code);
    if (index <= 8 && repos_kind() == k_Type_CoordMode::NONE)
        throw APPception(prm_message(code, "Repositioning is not active!"));
    if (index >= 10 && index <= 80) {
        if (doe_mode() == k_Type_Diffractor::NONE) throw APPception(prm_message(code, "DOE not set!"));
        // DE0 to DE4 are indexes 10 to 14 and DP0 starts at 15, so a LINEAR grating keeps the
        // first five and loses the 66 DP terms.
        if (index >= 15 && doe_mode() == k_Type_Diffractor::LINEAR)
            throw APPception(prm_message(code, "DOE type is linear!"));
    }
    // MX_APE to ROT by place in member_prms; with N = 82 these are indexes 95 to 101. AUT_APE (N +
    // 11) and APE (N + 12) stay outside the range, so that the mode can be changed and the
    // automatic aperture read while APE is AUTO.
    if (index >= N + 13 && index <= N + 19 && ape_kind() == k_Type_Aperture::AUTO)
        throw APPception(prm_message(code, "Aperture mode not set!"));
    return index;
}

// set_value runs this before it unpacks the variant, which is why set_number and set_member may
// call std::get without a test of their own. prm_index comes first, so a parameter that is
// switched off is reported as such and not as a wrong type.
void k_Surface::check_value_type(k_Type_Params code, const k_Prm_Value& v) {
    const std::uint64_t index = prm_index(code);
    auto require = [&](std::size_t alternative, const char* text) {
        if (v.index() != alternative) throw APPception(prm_message(code, text));
    };
    if (index < N) return require(PRM_NUMBER, ": parameter sould be numeric!");
    switch (code) {
        case P::REPOS: case P::GLS1: case P::GLS2: case P::RFR: case P::DOE: case P::FLM: case P::APE:
            return require(PRM_TEXT, ": parameter sould be string!");
        case P::IGNR: case P::SBS: case P::USE_JM: case P::OPEN:
            return require(PRM_FLAG, ": parameter sould be bool!");
        case P::TFD: case P::APDZ:
            return require(PRM_VECTOR4, ": parameter sould be 4D vector!");
        case P::JM:
            return require(PRM_MATRIX2C, ": parameter sould be 2X2 complex matrix!");
        case P::MX_APE: case P::DX: case P::DY: case P::SZX: case P::SZY: case P::ROT:
            return require(PRM_NUMBER, ": parameter sould be double!");
        default:
            return;  // AUT_APE: set_value refuses it whatever the value
    }
}

// ---- the rules between parameters ----------------------------------------------------

namespace {

// Every surface of both lists held to the coating rule once, when the
// outermost restore ends.
void defer_coating_check() {
    // Its address is the same on every call and serves as the key of the deferred job, so the many
    // values arriving during one restore lead to a single run over the lists.
    static const char key = 0;
    k_RestoreScope::defer(&key, [] {
        for (const k_Surf_List* list : {static_cast<const k_Surf_List*>(&g_seq_surf_list),
                                        static_cast<const k_Surf_List*>(&g_nseq_surf_list)})
            for (std::uint64_t i = 0; i < list->size(); ++i) list->get_surface(i)->check_coating_rule();
    });
}

}  // namespace

// The code affects the wording only: the refusal names the parameter the user was setting, FLM or
// else USE_JM.
void k_Surface::check_coating(bool with_film, bool jones, k_Type_Params code) const {
    if (!with_film || !jones) return;
    throw APPception(code == P::FLM ? prm_message(P::FLM, ": cannot attach film with Jones Matrix!")
                                    : prm_message(P::USE_JM, ": cannot use Jones Matrix with coating!"));
}

// g_num_zooms is the last valid position, not a count: with g_num_zooms = 2 the positions 0, 1 and
// 2 are tested.
void k_Surface::check_coating_rule() const {
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
        check_coating(static_cast<bool>(film.value_at(z)), use_jones.value_at(z), P::USE_JM);
}

void k_Surface::check_coating_arriving(k_Type_Params code, bool value, bool everywhere, std::uint64_t z) const {
    // During a restore values arrive one by one, and a film may come back before the old Jones
    // flag is cleared. Testing here would refuse a state that is valid once complete, so the test
    // waits for the end.
    if (k_RestoreScope::active()) return defer_coating_check();
    // Removing a film or switching the Jones matrix off cannot break the rule, so there is nothing
    // to compare.
    if (!value) return;
    const std::uint64_t first = everywhere ? 0 : z;
    const std::uint64_t last = everywhere ? g_num_zooms : z;
    // The second bound keeps the reads within the valid positions; a z beyond the last one tests
    // nothing.
    for (std::uint64_t k = first; k <= last && k <= g_num_zooms; ++k) {
        if (code == P::FLM)
            check_coating(true, use_jones.value_at(k), code);
        else
            check_coating(static_cast<bool>(film.value_at(k)), true, code);
    }
}

// Reads DE1 to DE4 at z, except that the value of code is taken from position kept. That shows the
// grating as it would be at z if code kept its value from kept at all positions, without changing
// anything; check_dezoom_rules uses it so.
unsigned k_Surface::grating_faults(std::uint64_t z, k_Type_Params code, std::uint64_t kept) const {
    if (doe_mode() != k_Type_Diffractor::LINEAR) return 0;
    const auto at = [&](k_Type_Params c) {
        return params[static_cast<std::uint64_t>(c)].value_at(c == code ? kept : z);
    };
    const double n2 = Eigen::Vector3d(at(P::DE2), at(P::DE3), at(P::DE4)).squaredNorm();
    const double pitch = at(P::DE1);
    unsigned faults = 0;
    // The tests are written as negations so that NaN, for which each comparison is false, counts
    // as a fault. A sum of squares that overflows to infinity counts too.
    if (!(n2 > k_zero && std::isfinite(n2))) faults |= k_grating_flat;
    // A pitch of exactly 0 is no fault; only negative and non-finite values are.
    if (!(0.0 <= pitch && std::isfinite(pitch))) faults |= k_grating_reversed;
    return faults;
}

// With kept equal to z every term is read at z, so the code passed makes no difference.
unsigned k_Surface::grating_faults(std::uint64_t z) const { return grating_faults(z, P::NIL, z); }

void k_Surface::refuse_grating_faults(unsigned now, unsigned before, k_Type_Params code) const {
    // Only faults that were not there before are refused, so a grating a reaction has already made
    // degenerate does not block an unrelated step. With before = 1 and now = 3 the result is 2,
    // and only the pitch is reported.
    const unsigned added = now & ~before;
    // The direction is blamed on DE3 or DE4 when one of them is being changed, otherwise on DE2,
    // also when no single code is known.
    if (added & k_grating_flat)
        throw APPception(prm_message(code == P::DE3 || code == P::DE4 ? code : P::DE2,
                                     ": grating vector cannot be close to zero!"));
    if (added & k_grating_reversed) throw APPception(prm_message(P::DE1, ": pitch cannot be negative!"));
}

void k_Surface::check_grating_faults(std::uint64_t z, unsigned before) const {
    refuse_grating_faults(grating_faults(z), before, P::NIL);
}

void k_Surface::check_dezoom_rules(k_Type_Params code, std::uint64_t z) const {
    if (z > g_num_zooms || k_RestoreScope::active()) return;
    switch (code) {
        case P::USE_JM:
            // After the dezoom the value at z holds everywhere, so it is tested against the film
            // at all positions; the position argument 0 is then not used. A value that is not
            // zoomed changes nothing and is skipped.
            if (!use_jones.not_zoomed()) check_coating_arriving(code, use_jones.value_at(z), true, 0);
            return;
        case P::FLM:
            if (!film.not_zoomed()) check_coating_arriving(code, static_cast<bool>(film.value_at(z)), true, 0);
            return;
        case P::DE1:
        case P::DE2:
        case P::DE3:
        case P::DE4:
            if (params[static_cast<std::uint64_t>(code)].not_zoomed()) return;
            // Each position is tested with its own other terms and the kept value of code. Say the
            // direction is (0, 1, 0) at position 0 and (1, 0, 0) at position 1: dezooming DE3 with
            // position 1 kept would leave (0, 0, 0) at position 0, so it is refused.
            for (std::uint64_t k = 0; k <= g_num_zooms; ++k)
                refuse_grating_faults(grating_faults(k, code, z), grating_faults(k), code);
            return;
        default: return;
    }
}

// ---- setting ----------------------------------------------------------------------

void k_Surface::set_value(k_Type_Params code, std::uint64_t z, const k_Prm_Value& v) {
    // All tests come before the first write: whether the mode allows the parameter, the type of
    // the value, then the zoom position. A refusal by any of them leaves the surface unchanged.
    const std::uint64_t index = prm_index(code);
    check_value_type(code, v);
    if (z > g_num_zooms) throw APPception(prm_message(code, " : Zoom position out of range!"));
    if (index < N)
        set_number(code, index, z, std::get<double>(v));
    else
        set_member(code, z, v);
}

void k_Surface::set_number(k_Type_Params code, std::uint64_t index, std::uint64_t z, double v) {
    // These limits belong to the LINEAR meaning of DE1 to DE4; for ZERNIKE the same slots take any
    // number. A restore skips them, since its values arrive one at a time and may pass through a
    // zero direction.
    if (index >= 10 && index <= 80 && doe_mode() == k_Type_Diffractor::LINEAR && !k_RestoreScope::active()) {
        if (code == P::DE2 || code == P::DE3 || code == P::DE4) {
            Eigen::Vector3d g(params[12].value_at(z), params[13].value_at(z), params[14].value_at(z));
            // The new component is put into a copy of the stored direction (indexes 12, 13, 14
            // become 0, 1, 2) and the result is tested as a whole. The order of edits therefore
            // matters: to go from (0, 1, 0) to (1, 0, 0), set DE2 to 1 first, because setting DE3
            // to 0 first is refused.
            g[static_cast<Eigen::Index>(index - 12)] = v;
            const double n2 = g.squaredNorm();
            if (!(n2 > k_zero && std::isfinite(n2)))
                throw APPception(prm_message(code, ": grating vector cannot be close to zero!"));
        } else if (code == P::DE1) {
            if (!(0.0 <= v && std::isfinite(v))) throw APPception(prm_message(code, ": pitch cannot be negative!"));
        }
    }
    // The store fires the callback from setup_prm_infomers, which brings frames and grating up to
    // date; no refresh is needed here.
    params[index].set(z, v);
}

void k_Surface::set_member(k_Type_Params code, std::uint64_t z, const k_Prm_Value& v) {
    // A lambda and not a local variable, because std::get would throw for a flag, vector or
    // matrix. It is called only in cases whose value has been checked to be text.
    auto text = [&] { return std::get<std::string>(v); };
    auto mode = [&]() -> unsigned long long {
        try {
            return static_cast<unsigned long long>(mode_value(text(), code));
        } catch (const std::exception&) {
            throw APPception(prm_message(code, ": invalid type!"));
        }
    };
    auto not_found = [&](const char* what) {
        return APPception(param_keyword(code) + ": " + text() + " for " + to_display_label(label) + what);
    };
    switch (code) {
        case P::GLS1:
        case P::GLS2: {
            // The result is tested before it is stored, so an unknown name leaves the old material
            // in place.
            Material m = glasses_in_use().find_glass(text());
            if (!m) throw not_found(" : glass not found!");
            (code == P::GLS1 ? gls1_material : gls2_material).set(z, m);
            return;
        }
        case P::RFR: {
            const unsigned long long m = mode();
            interaction.set(z, m);
            return;
        }
        case P::IGNR: ignore_flag.set(z, std::get<bool>(v)); return;
        case P::SBS: film_on_gls1.set(z, std::get<bool>(v)); return;
        case P::OPEN: open.set(z, std::get<bool>(v)); return;
        case P::USE_JM:
            // The value check refuses a Jones matrix beside a film.
            use_jones.set(z, std::get<bool>(v));
            return;
        case P::TFD: film_deviation.set(z, std::get<Eigen::Vector4d>(v)); return;
        case P::APDZ: apodization.set(z, std::get<Eigen::Vector4d>(v)); return;
        case P::JM: jones.set(z, std::get<Eigen::Matrix2cd>(v)); return;
        case P::FLM: {
            // Tested before the library is searched, so the refusal speaks of the Jones matrix and
            // not of a film that was not found.
            if (use_jones.value_at(z) && !k_RestoreScope::active())
                throw APPception(prm_message(code, ": cannot attach film with Jones Matrix!"));
            // The empty name takes the film off and leaves SBS as it is; only attaching a film
            // goes through change_film, which also sets SBS.
            if (text().empty()) {
                film.set(z, Film());
                return;
            }
            Film f = film_library().film_find(text());
            if (!f) throw not_found(" : film not found!");
            change_film(z, f);
            return;
        }
        case P::DOE: change_doe(z, mode()); return;
        case P::REPOS: change_repos(z, mode()); return;
        case P::APE: {
            const unsigned long long m = mode();
            // Setting the mode already in force must not reach change_ape, which would run
            // apply_ape_defaults again over the present aperture.
            if (m == ape_mode.value_at(z)) return;
            change_ape(z, m);
            return;
        }
        case P::AUT_APE: throw APPception(prm_message(code, ": Automatic aperture cannot be set!"));
        case P::MX_APE: case P::DX: case P::DY: case P::SZX: case P::SZY: case P::ROT:
            k_SurfApr_Intrf::set_value(code, z, std::get<double>(v));
            return;
        default:
            throw APPception(prm_message(code, "Parameter not valid!"));
    }
}

// The batches: every notice of the values they touch is delivered once at the end.

void k_Surface::change_film(std::uint64_t z, const Film& f) {
    // Attaching a film also chooses its side: SBS becomes true when the GLS1 medium at z is solid,
    // else false. A film_on_gls1 that is not zoomed has its one value at position 0, so z = 2
    // writes there, still judged by the medium at 2.
    const std::uint64_t sbs_pos = film_on_gls1.not_zoomed() ? 0 : z;
    const bool solid = gls1_material.value_at(z)->get_state() == k_Type_Matter::SOLID;
    // Both writes are tested before either is made.
    film.check_set(z, f);
    film_on_gls1.check_set(sbs_pos, solid);
    k_NoticeHold hold;
    film.set(z, f);
    film_on_gls1.set(sbs_pos, solid);
    hold.deliver();
}

// There is no test for an unchanged mode: setting LINEAR again also puts the grating parameters
// back to their starting values. The mode is stored first because doe_mode is read further down.
void k_Surface::change_doe(std::uint64_t z, unsigned long long mode) {
    k_NoticeHold hold;
    doe_type.set(z, mode);
    for (const P code : doe_prms) params[code_number(code)].reset();
    grating_freq.reset();
    grating_dir.reset();
    // Matches the DE3 = 1 written next for a LINEAR grating: DE2 to DE4 as (0, 1, 0) already have
    // unit length, so stored direction and parameters agree.
    grating_dir.set(0, Eigen::Vector3d(0.0, 1.0, 0.0));
    if (doe_mode() == k_Type_Diffractor::LINEAR) params[code_number(P::DE3)].set(0, 1.0);
    hold.deliver();
}

void k_Surface::change_repos(std::uint64_t z, unsigned long long mode) {
    k_NoticeHold hold;
    repos_mode.set(z, mode);
    if (repos_kind() == k_Type_CoordMode::NONE) {
        // The mode is NONE by now and prm_index would refuse these codes, so they are reached
        // through params directly. A change between two active modes skips this block and keeps
        // the values.
        for (const P code : repos_prms) params[code_number(code)].reset();
        reset_decenter();
    }
    hold.deliver();
}

void k_Surface::change_ape(std::uint64_t z, unsigned long long mode) {
    k_NoticeHold hold;
    ape_mode.set(z, mode);
    apply_ape_defaults();
    hold.deliver();
}

// ---- reading ------------------------------------------------------------------------

k_Prm_Value k_Surface::get_value(k_Type_Params code, std::uint64_t z) {
    const std::uint64_t index = prm_index(code);
    if (index < N) return k_Prm_Value(params[index].get(z));
    switch (code) {
        case P::REPOS: return k_Prm_Value(mode_keyword(repos_mode.get(z), code));
        case P::RFR: return k_Prm_Value(mode_keyword(interaction.get(z), code));
        case P::DOE: return k_Prm_Value(mode_keyword(doe_type.get(z), code));
        case P::APE: return k_Prm_Value(mode_keyword(ape_mode.get(z), code));
        case P::GLS1: return k_Prm_Value(gls1_material.get(z)->get_name());
        case P::GLS2: return k_Prm_Value(gls2_material.get(z)->get_name());
        case P::FLM: {
            const Film f = film.get(z);
            // No film reads as the empty text, which set_member accepts in turn as the request to
            // remove a film.
            return k_Prm_Value(f ? f->get_label() : std::string());
        }
        case P::IGNR: return k_Prm_Value(ignore_flag.get(z));
        case P::SBS: return k_Prm_Value(film_on_gls1.get(z));
        case P::USE_JM: return k_Prm_Value(use_jones.get(z));
        case P::OPEN: return k_Prm_Value(open.get(z));
        case P::TFD: return k_Prm_Value(film_deviation.get(z));
        case P::APDZ: return k_Prm_Value(apodization.get(z));
        case P::JM: return k_Prm_Value(jones.get(z));
        // The automatic aperture is read at position 0 whatever z is asked for.
        case P::AUT_APE: return k_Prm_Value(aut_ape.get(0));
        default: return k_Prm_Value(k_SurfApr_Intrf::get_value(code, z));  // MX_APE, DX to ROT
    }
}

std::string k_Surface::get_glass_label(bool gls1, std::uint64_t z) const {
    const Material m = (gls1 ? gls1_material : gls2_material).get(z);
    return m ? m->get_name() : std::string();
}

// ---- change propagation -----------------------------------------------------------

void k_Surface::changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) {
    // This call is virtual and reaches a shape's override. The next one has to be qualified: the
    // label form of this class calls changed, so an unqualified call would never end.
    param_changed(code, prm_label, z);
    k_Denizen::param_changed(prm_label, z);
}

void k_Surface::param_changed(const std::string& prm_label, std::uint64_t z) {
    // The keyword is the part before the first blank: "THI S 3" gives "THI". Without a blank, find
    // returns npos and substr takes the whole label.
    changed(param_from_keyword(prm_label.substr(0, prm_label.find(' '))), prm_label, z);
}

// Lengths are copied as stored and the three angles turned into radians, so an ALPHA of 90 becomes
// about 1.5708. The record carries its zoom position, so set_decenter needs no second argument.
k_Params_Decenter k_Surface::decenter_record(std::uint64_t z) const {
    k_Params_Decenter r;
    auto at = [&](P code) { return params[code_number(code)].value_at(z); };
    r.X = at(P::X);
    r.Y = at(P::Y);
    r.Z = at(P::Z);
    r.XOF = at(P::XOF);
    r.YOF = at(P::YOF);
    r.ZOF = at(P::ZOF);
    r.ALPHA = at(P::ALPHA) * k_degree;
    r.BETA = at(P::BETA) * k_degree;
    r.GAMMA = at(P::GAMMA) * k_degree;
    r.zoom = z;
    return r;
}

// Both ends are included. One zoomed value in the range is enough to make the result false, and
// then the data derived from the range must be kept per position.
bool k_Surface::all_single(std::uint64_t first, std::uint64_t last) const {
    for (std::uint64_t i = first; i <= last; ++i)
        if (!params[i].not_zoomed()) return false;
    return true;
}

void k_Surface::refresh_decenter(bool all, std::uint64_t z) {
    // The frame follows the values' zoom state.
    if (decenter_position.not_zoomed() && !all_single(0, 8)) zoom_decenter();
    // Asked again because the line above may just have zoomed the frames. With X zoomed and Y not,
    // a new Y shifts every position and arrives with all true, while a new X at position 2
    // rebuilds only that one.
    if (decenter_position.not_zoomed()) {
        set_decenter(decenter_record(0));
    } else if (all) {
        for (std::uint64_t p = 0; p <= g_num_zooms; ++p) set_decenter(decenter_record(p));
    } else {
        set_decenter(decenter_record(z));
    }
}

void k_Surface::refresh_grating_dir(bool all, std::uint64_t z) {
    if (grating_dir.not_zoomed() && !all_single(12, 14)) grating_dir.zoom();
    auto store = [&](std::uint64_t p) {
        Eigen::Vector3d v(params[12].value_at(p), params[13].value_at(p), params[14].value_at(p));
        // Scales to unit length: (3, 4, 0) becomes (0.6, 0.8, 0). A zero vector is left alone,
        // since dividing by its norm would give NaN.
        if (v.squaredNorm() > 0.0) v /= v.norm();
        // Zero and NaN vectors both fail this comparison and are replaced by (0, 1, 0), so the
        // stored direction stays usable even when a reaction brings in values that set_number
        // would refuse.
        grating_dir.set(p, v.squaredNorm() > k_zero ? v : Eigen::Vector3d(0.0, 1.0, 0.0));
    };
    if (grating_dir.not_zoomed()) {
        store(0);
    } else if (all) {
        for (std::uint64_t p = 0; p <= g_num_zooms; ++p) store(p);
    } else {
        store(z);
    }
}

void k_Surface::refresh_grating_freq(std::uint64_t z) {
    const k_Variator& de1 = params[code_number(P::DE1)];
    if (grating_freq.not_zoomed() && !de1.not_zoomed()) grating_freq.zoom();
    // A single frequency lives at position 0; otherwise only position z is recomputed.
    const std::uint64_t p = grating_freq.not_zoomed() ? 0 : z;
    const double pitch = de1.value_at(p);
    // A pitch of 4 gives the frequency 0.25. Anything below k_zero, negative values included, and
    // NaN give 0 in place of a huge, negative or undefined frequency.
    grating_freq.set(p, pitch >= k_zero ? 1.0 / pitch : 0.0);
}

void k_Surface::param_changed(k_Type_Params code, const std::string&, std::uint64_t z) {
    const std::uint64_t c = code_number(code);
    if (c <= 8 || code == P::REPOS) {
        // REPOS is one value for all positions and counts as single. It is tested first because
        // its code is not an index into params; the short circuit keeps that read from happening.
        const bool single = code == P::REPOS || params[c].not_zoomed();
        refresh_decenter(single, z);
    } else if (c >= 10 && c <= 80) {
        // Direction and frequency are derived for a LINEAR grating only; in the other modes DE1 to
        // DE4 feed nothing here.
        if (doe_mode() != k_Type_Diffractor::LINEAR) return;
        if (code == P::DE1)
            refresh_grating_freq(z);
        else if (code == P::DE2 || code == P::DE3 || code == P::DE4)
            refresh_grating_dir(params[c].not_zoomed(), z);
    } else if (code == P::GLS1 || code == P::GLS2) {
        update_medium(code == P::GLS1);
    } else if (surface_codes::is_aperture_code(code)) {
        update_rotation();
        update_geometry();
    }
}

// ---- labels -------------------------------------------------------------------------

void k_Surface::set_label(const std::string& new_label) {
    // The identifier is built in a local, and each test that can refuse the label comes before the
    // first member is written.
    k_Surf_ID id;
    if (!new_label.empty()) {
        const k_DenizenEscort address(new_label);
        id.list_index = address.get_position();
        k_Type_Denizens kind;
        // The lookup failure is rethrown with the label in front, so the user sees which surface
        // was meant. A known kind other than S or N is refused further down.
        try {
            kind = value_of<k_Type_Denizens>(address.get_item_id());
        } catch (const std::exception& e) {
            throw APPception("Surface: " + new_label + ": " + e.what());
        }
        if (kind == k_Type_Denizens::S)
            id.kind = 0;
        else if (kind == k_Type_Denizens::N)
            id.kind = 1;
        else
            throw APPception("Surface: " + new_label + ": invalid type!");
    }
    k_Denizen::set_label(new_label);
    // member_param returns nothing for AUT_APE, so its label is set by hand, in the keyword,
    // blank, label form that the label version of param_changed takes apart.
    aut_ape.set_label(param_keyword(P::AUT_APE) + " " + new_label);
    surface_id = id;
    set_surface_id(id);
}

// ---- zoom ---------------------------------------------------------------------------

void k_Surface::zoom_param(k_Type_Params code) {
    // The refusals come before the base class zooms the value. Afterwards the derived data gets a
    // value per position too: one zoomed decenter value is enough to need a frame for each
    // position.
    const std::uint64_t index = prm_index(code);
    if (code == P::REPOS) throw APPception(prm_message(code, ": Repositioning mode cannot be zoomed!"));
    if (code == P::DOE) throw APPception(prm_message(code, ": DOE type cannot be zoomed!"));
    if (surface_codes::is_aperture_code(code)) throw APPception(prm_message(code, ": Aperture data cannot be zoomed!"));
    k_Denizen::zoom_param(code);
    if (index <= 8) zoom_decenter();
    if (code == P::DE2 || code == P::DE3 || code == P::DE4) grating_dir.zoom();
    if (code == P::DE1) grating_freq.zoom();
}

void k_Surface::dezoom_param(k_Type_Params code, std::uint64_t z) {
    const std::uint64_t index = prm_index(code);
    if (code == P::REPOS || surface_codes::is_aperture_code(code)) return;
    // Has to run before the base call: it compares the values at all positions, which no longer
    // differ once the parameter is dezoomed, and a refusal must leave the parameter zoomed.
    check_dezoom_rules(code, z);
    k_Denizen::dezoom_param(code, z);
    if (index <= 8) {
        // The frames of every position follow the value that is now one.
        if (all_single(0, 8))
            dezoom_decenter(z);
        else
            refresh_decenter(true, z);
    } else if (code == P::DE2 || code == P::DE3 || code == P::DE4) {
        if (all_single(12, 14))
            grating_dir.dezoom(z);
        else if (doe_mode() == k_Type_Diffractor::LINEAR)
            refresh_grating_dir(true, z);
    } else if (code == P::DE1) {
        // DE1 is the only source of the frequency, so both can be dezoomed together without
        // looking at other parameters.
        grating_freq.dezoom(z);
    } else if (code == P::GLS1 || code == P::GLS2) {
        update_medium(code == P::GLS1);
    }
}

// ---- members and reactions ------------------------------------------------------------

namespace {
template <class T>
std::unique_ptr<k_Member_Param> surface_member(k_Reactor<T>& r, P code) {
    k_Member_Text<T> text;
    // The value type decides how a member is shown: the unsigned long long members are modes and
    // read as keywords, materials and films read by name. For other types the text function stays
    // empty.
    if constexpr (std::is_same_v<T, unsigned long long>)
        text = [code](const unsigned long long& v) { return k_Surface::mode_keyword(v, code); };
    else if constexpr (std::is_same_v<T, k_Surface::Material>)
        text = [](const k_Surface::Material& m) { return m ? m->get_name() : std::string(); };
    else if constexpr (std::is_same_v<T, k_Surface::Film>)
        text = [](const k_Surface::Film& f) { return f ? f->get_label() : std::string(); };
    // The modes DOE and REPOS never react.
    if (code == P::DOE || code == P::REPOS) return unlinked_member(r, std::move(text));
    return reacting_member(r, std::move(text));
}
}  // namespace

std::unique_ptr<k_Member_Param> k_Surface::member_param(k_Type_Params code) {
    std::unique_ptr<k_Member_Param> member;
    // visit_member passes the reactor with its real type, which selects the right surface_member
    // instance. For a code it does not know the lambda is not called and the pointer stays null.
    visit_member(*this, code, [&](auto& m) { member = surface_member(m, code); });
    return member;
}

void k_Surface::set_reaction(k_Type_Params code, const k_Reaction& r) {
    // Called for its refusals only; the index is not needed. A parameter switched off by its mode
    // is thus reported before the tests below.
    prm_index(code);
    if (code == P::REPOS) throw APPception(prm_message(code, ": Repositioning cannot react!"));
    if (code == P::DOE) throw APPception(prm_message(code, ": DOE type cannot react!"));
    if (code == P::AUT_APE) throw APPception(prm_message(code, ": Automatic aperture cannot react!"));
    k_Denizen::set_reaction(code, r);
}

// ---- variables and tolerances -------------------------------------------------------

void k_Surface::check_use(k_Type_Params k, Use use, bool) const {
    // The members (the shape's own values, the modes, the media) neither vary
    // nor carry tolerances.
    if (prm_index(k) >= N)
        throw APPception(prm_message(k, use == Use::vary ? ": not a variable!" : ": not a perturbable!"));
}

// ---- scaling ------------------------------------------------------------------------

void k_Surface::scale(double f) {
    k_NoticeHold hold;
    auto times = [&](P code, double factor) { params[code_number(code)].scale(factor); };
    if (repos_kind() != k_Type_CoordMode::NONE)
        for (const P code : {P::X, P::Y, P::Z, P::XOF, P::YOF, P::ZOF}) times(code, f);
    times(P::THI, f);
    // Only the ZERNIKE coefficients are scaled; a LINEAR grating keeps DE1 to DE4 as they are.
    if (doe_mode() == k_Type_Diffractor::ZERNIKE) {
        for (const P code : {P::DE1, P::DE2, P::DE3}) times(code, f);
        for (std::int32_t i = 0; i < 66; ++i) times(param_offset(P::DP0, i), f);
    }
    // Curvature is the inverse of a length: with f = 2 a CUY of 0.02 (radius 50) becomes 0.01
    // (radius 100).
    times(P::CUY, 1.0 / f);
    if (ape_kind() != k_Type_Aperture::AUTO)
        for (k_Reactor<double>* size : {&dx, &dy, &szx, &szy, &mx_ape}) size->scale(f);
    hold.deliver();
}

// ---- parameter lists ----------------------------------------------------------------

std::vector<k_Type_Params> k_Surface::get_active_params() const {
    const k_Type_Diffractor doe = doe_mode();
    std::vector<k_Type_Params> codes;
    for (std::uint64_t c = 0; c < k_surface_common_params; ++c) {
        // These skips mirror the ranges in prm_index, so that no code is listed that it would
        // refuse for its mode; change both together. With REPOS and DOE at NONE only THI and CUY
        // remain of the 82 common codes.
        if (c <= 8 && repos_kind() == k_Type_CoordMode::NONE) continue;
        if (c >= 10 && c <= 80 && doe == k_Type_Diffractor::NONE) continue;
        if (c >= 15 && c <= 80 && doe == k_Type_Diffractor::LINEAR) continue;
        codes.push_back(static_cast<P>(c));
    }
    for (const P code : member_prms) {
        if (code == P::AUT_APE) continue;
        if (code >= P::MX_APE && code <= P::ROT && ape_kind() == k_Type_Aperture::AUTO) continue;
        codes.push_back(code);
    }
    // A code the shape has withdrawn is not active.
    std::erase_if(codes, [this](P code) { return !has_prm(code); });
    return codes;
}

std::vector<k_Type_Params> k_Surface::get_state_params() const {
    std::vector<k_Type_Params> codes;
    const bool automatic = ape_kind() == k_Type_Aperture::AUTO;
    for (const P code : member_prms) {
        if (code == P::AUT_APE) continue;
        // APE is itself an aperture code here, so while it is AUTO the mode is left out as well;
        // get_active_params still lists it.
        if (automatic && surface_codes::is_aperture_code(code)) continue;
        if (has_prm(code)) codes.push_back(code);
    }
    return codes;
}

// ---- bounding box -------------------------------------------------------------------

bool k_Surface::box_test_local(const Eigen::Vector3d& o, const Eigen::Vector3d& d, std::uint64_t z) const {
    const Eigen::Vector3d& lo = box_min.ref_at(z);
    const Eigen::Vector3d& hi = box_max.ref_at(z);
    // Each axis narrows the interval of t in which the ray lies between the box planes. Starting
    // at 0 discards boxes behind the origin: for a box from -1 to 1 and direction (0, 0, 1), the
    // origin (0, 0, -5) gives 4 to 6, a hit, while (0, 0, 5) gives -6 to -4 and fails.
    double tmin = 0.0, tmax = k_infinity;
    for (Eigen::Index a = 0; a < 3; ++a) {
        // A ray almost parallel to the planes would make 1 / d huge or infinite. Its coordinate
        // hardly changes, so it is enough to ask whether the origin lies between the two planes.
        if (-k_zero < d[a] && d[a] < k_zero) {
            if (lo[a] > o[a] || o[a] > hi[a]) return false;
            continue;
        }
        const double r = 1.0 / d[a];
        const double t1 = (lo[a] - o[a]) * r, t2 = (hi[a] - o[a]) * r;
        // For a negative direction component t1 is the far plane, so min and max sort the two
        // before the interval is cut.
        tmin = std::max(std::min(t1, t2), tmin);
        tmax = std::min(std::max(t1, t2), tmax);
        // Only an empty interval is a miss; a ray that just touches an edge has tmin equal to tmax
        // and counts as a hit.
        if (tmin > tmax) return false;
    }
    return true;
}
