/*
 * Flattens one surface into lines of text, so a test can compare states with plain string equality
 * and a mismatch shows which value moved. surface_state_text drives it: each parameter's snapshot
 * goes through write_prm_state, which uses write_reaction for the surface's own reactions and for
 * its followers', then come one line per zoom position and the aperture. The helpers set no
 * precision on the stream they are given, so they depend on the caller's.
 */
#pragma once
// Everything a surface holds that an undo must bring back, written as text so
// that two states compare whole: each parameter's snapshot (or the refusal of
// an inactive one), the derived data (frames, grating, media, aperture cache),
// label and comment.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/prm_state.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/surface.hpp"

inline void write_reaction(std::ostream& out, const k_Reaction& r) {
    out << " (" << r.source_id << " " << r.source_position << "->" << r.destination_position << " " << r.factor
        << " " << r.offset << ")";
}

inline void write_prm_state(std::ostream& out, const k_Prm_State& s) {
    out << " id '" << s.id << "' values";
    for (const k_Prm_Value& v : s.values) {
        out << " ";
        // The generic lambda needs every alternative of the variant to be streamable.
        std::visit([&](const auto& x) { out << x; }, v);
    }
    out << " reactions";
    for (const k_Reaction& r : s.reactions) write_reaction(out, r);
    // The followers in label order: the order they joined in is not state.
    std::vector<std::string> followers;
    for (std::size_t i = 0; i < s.dependants.size(); ++i) {
        std::ostringstream f;
        // A new stream starts at 6 digits, so 17 is set again here; otherwise follower factors
        // differing only further down would compare equal.
        f << std::setprecision(17) << " " << s.dependants[i] << " [";
        for (const k_Reaction& r : s.dependant_reactions[i]) write_reaction(f, r);
        f << " ]";
        followers.push_back(f.str());
    }
    std::sort(followers.begin(), followers.end());
    out << " dependants";
    for (const std::string& f : followers) out << f;
    out << " variables";
    for (bool b : s.variable) out << " " << b;
    out << " tolerances";
    // Pairs by index: tolerance must be at least as long as tolerating.
    for (std::size_t i = 0; i < s.tolerating.size(); ++i) out << " " << s.tolerating[i] << ":" << s.tolerance[i];
}

inline std::string surface_state_text(const k_Surface& s) {
    std::ostringstream out;
    out << std::setprecision(17) << s.get_label() << " '" << s.get_comment() << "' " << s.kind_name() << " "
        << s.surf_type << "\n";
    for (std::int32_t c = 0; c < k_num_param_codes; ++c) {
        const k_Type_Params code = static_cast<k_Type_Params>(c);
        if (!s.has_prm(code)) continue;
        out << param_keyword(code) << ":";
        try {
            // The snapshot is taken before anything is written, so a throw from it leaves no
            // half-written values ahead of the refusal.
            write_prm_state(out, s.get_prm_state(code));
        } catch (const std::exception& e) {
            out << " refused " << e.what();
        }
        out << "\n";
    }
    // g_num_zooms is the highest position, not the count: after set_zooms(3) it is 2 and this
    // writes z0, z1 and z2.
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        out << "z" << z << " frame " << s.surface_position.ref_at(z).transpose() << " / "
            << s.surface_rotation.ref_at(z).reshaped().transpose() << " out "
            << s.outgoing_position.ref_at(z).transpose() << " / "
            << s.outgoing_rotation.ref_at(z).reshaped().transpose() << " grating " << s.grating_dir.ref_at(z).transpose()
            << " f " << s.grating_freq.ref_at(z) << " media " << s.medium_name(true, z) << "|"
            << s.medium_name(false, z) << " forward " << s.enter_from_gls1.value_at(z) << "\n";
    }
    const k_Ape_Info a = s.get_ape_info();
    out << "aperture " << a.ape << " " << a.aut_ape << " " << a.mx_ape << " " << a.szx << " " << a.szy << " "
        << a.dx << " " << a.dy << " " << a.rot << " " << a.open << " box " << s.bounding_box.reshaped().transpose()
        << "\n";
    return out.str();
}
