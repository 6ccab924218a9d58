// The paraxial image-distance reaction of THI.
#include "commands/pim_reaction.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "core/observer.hpp"
#include "core/reaction.hpp"
#include "first_order/ref_rays.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace Undo_UI {

namespace {

using P = k_Type_Params;

bool is_tie(const k_Reaction& r, std::uint64_t z) {
    return r.source_id == k_Ref_Rays::pim_label && r.source_position == z;
}

// The surface other than s whose THI follows the image distance at z (the
// list's size when there is none): a zoom position has one tie at most.
std::uint64_t tied_elsewhere(std::uint64_t s, std::uint64_t z) {
    for (std::uint64_t j = 0; j < g_seq_surf_list.size(); ++j)
        if (j != s)
            for (const k_Reaction& r : g_seq_surf_list.get_reactions(j, P::THI))
                if (is_tie(r, z)) return j;
    return g_seq_surf_list.size();
}

// The tie of THI S s+1 at z. A tie there already (left inside the lens by a
// surface inserted before the image) moves here and hands on the image
// distance it follows; a new one starts from the thickness's own value. The
// new tie is set up first: a thickness that refuses it leaves the old one.
void tie(std::uint64_t s, const k_Reaction& r) {
    const std::uint64_t z = r.destination_position;
    k_NoticeHold hold;
    const double own = std::get<double>(g_seq_surf_list.get_value(s, P::THI, z));
    const std::uint64_t other = tied_elsewhere(s, z);
    g_seq_surf_list.set_reaction(s, P::THI, r);
    if (other < g_seq_surf_list.size()) g_seq_surf_list.get_denizen(other)->del_reaction(P::THI, z);
    if (other == g_seq_surf_list.size()) g_ref_rays.start_image_distance(z, own);
    hold.deliver();
}

}  // namespace

void del_reaction_of(k_DenizenManager& list, std::uint64_t index, k_Type_Params k, std::uint64_t z) {
    const std::vector<k_Reaction> reactions = list.get_reactions(index, k);
    const bool tied = k == P::THI && z < reactions.size() && reactions[z].source_id == k_Ref_Rays::pim_label;
    list.get_denizen(index)->del_reaction(k, z);
    if (tied) list.get_observer().notify();
}

void keep_tie_at_its_position(k_DenizenManager& list, std::uint64_t index, k_Type_Params k) {
    if (k != P::THI || &list != &g_seq_surf_list) return;
    const std::vector<k_Reaction> reactions = list.get_reactions(index, k);
    if (reactions.size() < 2) return;
    k_Reaction r = reactions.front();
    const std::uint64_t z = r.source_position;
    if (r.source_id != k_Ref_Rays::pim_label || z == 0 || z >= reactions.size()) return;
    list.get_denizen(index)->del_reaction(k, 0);
    r.destination_position = z;
    list.set_reaction(index, k, r);
}

void System_Settings::pim_reaction(bool on, std::uint64_t zoom_position) {
    const std::uint64_t z = checked_zoom_index(zoom_position);
    // The last surface before the image that is active at z; the list's
    // position check refuses the search's "none".
    const std::uint64_t s = g_seq_surf_list.adjacent_active(g_seq_surf_list.last_position(), z).first;
    g_seq_surf_list.check_position(s);
    if (on) {
        // What follows the tied THI would feed back into the image distance
        // it is set from, which then no longer follows from the system alone.
        if (g_seq_surf_list.get_denizen(s)->is_reaction_source(P::THI))
            throw APPception("THI S " + std::to_string(s + 1) +
                             " : Reaction source, cannot follow the paraxial image distance!");
        const k_Reaction r{k_Ref_Rays::pim_label, z, z, 1.0, 0.0};
        undoable([s, r] { tie(s, r); }, [s, z] {
            // THI's whole snapshot (values, reactions, variable and tolerance
            // marks), which the reaction set-up would otherwise lose, and that
            // of the thickness the tie moves from.
            std::vector<k_Prm_State> states{g_seq_surf_list.get_prm_state(s, P::THI)};
            const std::uint64_t other = tied_elsewhere(s, z);
            if (other < g_seq_surf_list.size()) states.push_back(g_seq_surf_list.get_prm_state(other, P::THI));
            return [states = std::move(states)] { restore_prm_states(states); };
        });
        // A distance the tie may not write (not finite, beyond a thickness's
        // range) is left unwritten; ref_status has the line, and so has the user.
        const std::vector<std::uint64_t>& refused = g_ref_rays.pim_refused;
        if (std::find(refused.begin(), refused.end(), z) != refused.end())
            g_console.print_error("THI S " + std::to_string(s + 1) +
                                  " : Paraxial image distance out of range, the thickness is kept!");
        return;
    }
    const std::vector<k_Reaction> reactions = g_seq_surf_list.get_reactions(s, P::THI);
    if (reactions.size() < z + 1) throw APPception("THI is not zoomed");
    const std::string& source = reactions[z].source_id;
    if (!source.empty() && source != k_Ref_Rays::pim_label)
        throw APPception("THI is not reacting for ideal image distance!");
    undoable(
        [s, z] {
            g_seq_surf_list.check_position(s);
            del_reaction_of(g_seq_surf_list, s, P::THI, z);
        },
        [s] { return snapshot_undo(g_seq_surf_list, s, P::THI); });
}

std::function<void()> kept_values_memento() {
    // The value the last update started from, and the one it ended with: an
    // image distance that does not settle ends where its start takes it, so
    // the start is put back and the update runs again from it. Nothing when
    // both are as they were: a tied thickness follows every write of the
    // value, and each write would update the reference rays again.
    const k_Ref_Rays& R = g_ref_rays;
    return [zoomed = R.pim_start_zoomed, start = R.pim_start_values, end = R.pim_reactor.get_values()] {
        k_Ref_Rays& now = g_ref_rays;
        if (now.pim_start_zoomed == zoomed && now.pim_start_values == start && now.pim_reactor.get_values() == end)
            return;
        now.restart_pim_from(zoomed, start);
    };
}

}  // namespace Undo_UI
