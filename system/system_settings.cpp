/*
 * Keeps the six system-wide settings as separate zoom values and routes each keyword operation to
 * the member it names. A write is checked for its keyword and variant type, then for its content,
 * and only then stored, so a refused value leaves the old one in place. Storing runs the member's
 * change callback, which passes the label and zoom position to notify and so to the observer.
 * Choices are stored as integer codes and cross the interface as keyword text. Restoring a memento
 * goes back through zoom_param and set_value, and so meets the same checks.
 */
#include "system/system_settings.hpp"

#include <cmath>
#include <stdexcept>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/denizen_escort.hpp"
#include "core/keyword_tables.hpp"
#include "core/member_param.hpp"
#include "core/observer.hpp"
#include "core/params.hpp"
#include "core/prm_state.hpp"
#include "core/zoom_state.hpp"

namespace {
using P = k_Type_Params;

// Runs during static initialisation for its side effect alone; the flag is never read. The lambda
// calls system_settings() only when the accessor is used, so registering does not construct the
// settings.
[[maybe_unused]] const bool g_settings_registered = [] {
    set_manager_accessor(k_Type_Denizens::D, [](const std::string&) -> k_DenizenManager* {
        return &system_settings();
    });
    return true;
}();

// The code of a keyword text of table E, or the message with the text as given.
template <class E>
unsigned long long code_of(const std::string& text, const char* message) {
    // The lookup uses the upper-case text but the error quotes the caller's spelling: an unknown
    // "foo" for PUPIL gives "Unsupported pupil type: foo". The throw comes before the caller's
    // set, so nothing is stored.
    try {
        return static_cast<unsigned long long>(enum_int(value_of<E>(to_upper(text))));
    } catch (const std::out_of_range&) {
        throw APPception(message + text);
    }
}

template <class E>
std::string text_of(unsigned long long code) {
    return keyword_of(static_cast<E>(static_cast<std::int32_t>(code)));
}

// The order matters to a restore, which writes in this sequence: PUPIL must precede P_VAL, because
// a P_VAL of 0 is accepted or refused according to the pupil type already in place.
const std::vector<k_Type_Params> k_keywords = {P::PUPIL, P::P_VAL,  P::POL_PLANE,
                                               P::POL_STATE, P::USE_XZ, P::FOCAL_MODE};
}  // namespace

k_System_Settings& system_settings() {
    static k_System_Settings settings;
    return settings;
}

k_System_Settings::k_System_Settings()
    : k_DenizenManager(0, k_Type_Denizens::D, k_Type_SystemData::SYSTEM_SETTINGS) {
    pupil.set_label(param_keyword(P::PUPIL));
    p_val.set_label(param_keyword(P::P_VAL));
    pol_plane.set_label(param_keyword(P::POL_PLANE));
    pol_state.set_label(param_keyword(P::POL_STATE));
    use_xz.set_label(param_keyword(P::USE_XZ));
    focal_mode.set_label(param_keyword(P::FOCAL_MODE));
    // The callbacks capture this, so the object must stay at one address; the function-local
    // static in system_settings() ensures that for the shared instance.
    const auto call_notify = [this](const std::string& l, std::uint64_t z) { notify(l, z); };
    pupil.set_on_change(call_notify);
    p_val.set_on_change(call_notify);
    pol_plane.set_on_change(call_notify);
    pol_state.set_on_change(call_notify);
    use_xz.set_on_change(call_notify);
    focal_mode.set_on_change(call_notify);
    observer.unsubscribe_all();
}

k_System_Settings::~k_System_Settings() = default;

void k_System_Settings::check_keyword(k_Type_Params k) const {
    const auto i = enum_int(k);
    // A range test, so the six keywords must stay contiguous in k_Type_Params. An enumerator added
    // between them would pass here and land in the default branches below: USE_XZ in set_value,
    // FOCAL_MODE in member_param and get_value.
    if (!(enum_int(P::PUPIL) <= i && i <= enum_int(P::FOCAL_MODE)))
        throw APPception("Unsupported parameter type for system settings!");
}

std::unique_ptr<k_Member_Param> k_System_Settings::member_param(k_Type_Params k) {
    check_keyword(k);
    const char* no_reaction = "System settings does not react!";
    switch (k) {
    case P::PUPIL: return value_member(pupil, no_reaction, k_Member_Text<unsigned long long>(text_of<k_Type_Pupil>));
    case P::P_VAL: return value_member(p_val, no_reaction);
    case P::POL_PLANE:
        return value_member(pol_plane, no_reaction, k_Member_Text<unsigned long long>(text_of<k_Type_PolPlane>));
    case P::POL_STATE: return value_member(pol_state, no_reaction);
    case P::USE_XZ: return value_member(use_xz, no_reaction);
    default:
        return value_member(focal_mode, no_reaction, k_Member_Text<unsigned long long>(text_of<k_Type_FocalMode>));
    }
}

void k_System_Settings::check_value_type(k_Type_Params k, const k_Prm_Value& v) const {
    check_keyword(k);
    std::size_t wanted = PRM_TEXT;
    const char* expected = ", expected a string!";
    if (k == P::P_VAL) {
        wanted = PRM_NUMBER;
        expected = ", expected a double!";
    } else if (k == P::POL_STATE) {
        wanted = PRM_VECTOR4;
        expected = ", expected a 4d vector!";
    } else if (k == P::USE_XZ) {
        wanted = PRM_FLAG;
        expected = ", expected a boolean!";
    }
    // The alternative must match exactly, with no conversion between types. The std::get calls in
    // set_value rely on this having run first.
    if (v.index() != wanted) throw APPception("For parameter " + param_keyword(k) + expected);
}

void k_System_Settings::set_value(std::uint64_t, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    check_value_type(k, v);
    switch (k) {
    case P::PUPIL:
        pupil.set(z, code_of<k_Type_Pupil>(std::get<std::string>(v), "Unsupported pupil type: "));
        break;
    case P::POL_PLANE:
        pol_plane.set(z, code_of<k_Type_PolPlane>(std::get<std::string>(v),
                                                  "Unsupported polarization coordinate system: "));
        break;
    case P::FOCAL_MODE:
        focal_mode.set(z, code_of<k_Type_FocalMode>(std::get<std::string>(v), "Unsupported focal mode: "));
        break;
    case P::P_VAL: {
        const double x = std::get<double>(v);
        // Written as a negated condition so that NaN, for which every comparison is false, is
        // refused along with infinities and negative numbers. Zero passes here and is then judged
        // by the pupil type at the same zoom position: it is stored where that is STP, so PUPIL
        // has to be set to STP before P_VAL is set to 0.
        if (!(x >= 0.0 && std::isfinite(x))) throw APPception("Pupil value cannot be negative!");
        // An entrance pupil diameter or a numerical aperture of 0 lets no light in.
        if (x == 0.0 && z <= g_num_zooms && pupil.value_at(z) != static_cast<unsigned long long>(k_Type_Pupil::STP))
            throw APPception("Pupil value must be above 0 for an EPD or ONA pupil!");
        p_val.set(z, x);
        break;
    }
    case P::POL_STATE: pol_state.set(z, std::get<Eigen::Vector4d>(v)); break;
    default: use_xz.set(z, std::get<bool>(v)); break;
    }
}

k_Prm_Value k_System_Settings::get_value(std::uint64_t, k_Type_Params k, std::uint64_t z) {
    check_keyword(k);
    switch (k) {
    case P::PUPIL: return text_of<k_Type_Pupil>(pupil.get(z));
    case P::P_VAL: return p_val.get(z);
    case P::POL_PLANE: return text_of<k_Type_PolPlane>(pol_plane.get(z));
    case P::POL_STATE: return pol_state.get(z);
    case P::USE_XZ: return use_xz.get(z);
    default: return text_of<k_Type_FocalMode>(focal_mode.get(z));
    }
}

void k_System_Settings::zoom_param(std::uint64_t pos, k_Type_Params k) {
    if (k == P::POL_PLANE) throw APPception("Polarization coordinate system cannot be zoomed!");
    k_DenizenManager::zoom_param(pos, k);
}

void k_System_Settings::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    // The base call comes first, so a dezoom that throws announces nothing. The notice after it
    // does not depend on whether the remaining value differs from the earlier ones.
    k_DenizenManager::dezoom_param(pos, k, z);
    observer.notify();
}

void k_System_Settings::reset() {
    k_AnnounceOnce announce(observer);
    // Each member is made single-valued before its default is written, so the set at position 0
    // replaces the whole setting. Going through member_param rather than dezoom_param avoids that
    // method's own notice for each keyword. The defaults repeat the member initialisers in the
    // class and must be changed together with them.
    for (k_Type_Params k : k_keywords) member_param(k)->dezoom(0);
    pupil.set(0, 0);
    p_val.set(0, 1.0);
    pol_plane.set(0, 0);
    pol_state.set(0, Eigen::Vector4d(1.0, 0.0, 0.0, 0.0));
    use_xz.set(0, false);
    focal_mode.set(0, 1);
    announce.finish();
}

std::string k_System_Settings::listing() const {
    const std::uint64_t z = g_display_zoom;
    const Eigen::Vector4d s = pol_state.value_at(z);
    k_oStringStrm out;
    out << "System settings:\n"
        << "Pupil type: " << text_of<k_Type_Pupil>(pupil.value_at(z)) << "\n"
        << "Pupil value: " << p_val.value_at(z) << "\n"
        << "Polarization plane: " << text_of<k_Type_PolPlane>(pol_plane.value_at(z)) << "\n"
        << "Polarization state: " << s[0] << "\t" << s[1] << "\n"
        << "                    " << s[2] << "\t" << s[3] << "\n"
        << "Use XZ plane: " << (use_xz.value_at(z) ? "true" : "false") << "\n"
        << "Focal mode: " << text_of<k_Type_FocalMode>(focal_mode.value_at(z));
    return out.str();
}

k_Item_Memento k_System_Settings::get_memento(std::uint64_t) const {
    return [](k_DenizenManager&) {};
}

k_Manager_Memento k_System_Settings::get_memento() const {
    std::vector<std::vector<k_Prm_Value>> captured;
    // The values are copied into the closure, so later changes to the settings do not alter a
    // memento already taken.
    for (k_Type_Params k : k_keywords) captured.push_back(get_prm_state(0, k).values);
    return [captured](k_DenizenManager& m, bool reactions_phase) {
        // None of these settings reacts, so the reactions pass has nothing to write.
        if (reactions_phase) return;
        for (std::size_t n = 0; n < k_keywords.size(); ++n) {
            const std::vector<k_Prm_Value>& values = captured[n];
            // Zooming comes before writing, so that positions above 0 exist: three captured values
            // mean one zoom_param, then writes at 0, 1 and 2. POL_PLANE is held once and so never
            // reaches the zoom_param that would refuse it.
            if (values.size() > 1) m.zoom_param(0, k_keywords[n]);
            for (std::uint64_t i = 0; i < values.size(); ++i) m.set_value(0, k_keywords[n], i, values[i]);
        }
    };
}

std::vector<k_Type_Params> k_System_Settings::get_active_params() const { return k_keywords; }
