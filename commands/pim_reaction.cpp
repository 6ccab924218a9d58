// The paraxial image-distance reaction of THI.
#include "commands/pim_reaction.hpp"

#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "core/reaction.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace Undo_UI {

namespace {

const char* const k_pim_source = "___pim_dist___";

// The undo closure of both forms: THI's whole snapshot at position s (values,
// reactions, variable and tolerance marks), which the reaction set-up would
// otherwise lose.
std::function<void()> thi_snapshot_undo(std::uint64_t s) {
    k_Prm_State before = g_seq_surf_list.get_prm_state(s, k_Type_Params::THI);
    return [before = std::move(before)] { restore_snapshot(before); };
}

}  // namespace

void System_Settings::pim_reaction(bool on, std::uint64_t zoom_position) {
    using P = k_Type_Params;
    const std::uint64_t z = zoom_index(zoom_position);
    if (z > g_num_zooms) throw APPception("Zoom position out of range!");
    // The last surface before the image that is active at z; the list's
    // position check refuses the search's "none".
    const std::uint64_t s = g_seq_surf_list.adjacent_active(g_seq_surf_list.last_position(), z).first;
    g_seq_surf_list.check_position(s);
    if (on) {
        const k_Reaction r{k_pim_source, z, z, 1.0, 0.0};
        undoable([s, r] { g_seq_surf_list.set_reaction(s, P::THI, r); }, [s] { return thi_snapshot_undo(s); });
        return;
    }
    const std::vector<k_Reaction> reactions = g_seq_surf_list.get_reactions(s, P::THI);
    if (reactions.size() < z + 1) throw APPception("THI is not zoomed");
    const std::string& source = reactions[z].source_id;
    if (!source.empty() && source != k_pim_source)
        throw APPception("THI is not reacting for ideal image distance!");
    undoable(
        [s, z] {
            g_seq_surf_list.check_position(s);
            g_seq_surf_list.get_denizen(s)->del_reaction(P::THI, z);
        },
        [s] { return thi_snapshot_undo(s); });
}

}  // namespace Undo_UI
