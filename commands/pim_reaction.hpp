#pragma once
// The tie of the image thickness to the paraxial image: THI of the last active
// surface before the image surface follows, at one zoom position, the paraxial
// image distance that the reference rays keep under "___pim_dist___" (factor 1,
// offset 0). Undoable; a failure changes nothing and records nothing.
#include <cstdint>

#include "core/params.hpp"

class k_DenizenManager;

namespace Undo_UI {

// Deletes the reaction of parameter k of the list's item at index (0-based) at
// zoom index z. When it tied a thickness to the paraxial image distance the
// list announces a change: the reference rays update without the tie, which
// their diagnostics speak of.
void del_reaction_of(k_DenizenManager& list, std::uint64_t index, k_Type_Params k, std::uint64_t z);

// After parameter k of the list's item at index (0-based) was zoomed: a
// thickness held once that followed the image distance of a position p above
// the first (a tie at p of a thickness held once: ins_zoom moves a tie with its
// position, a dezoom keeps the tie of the position it keeps) stays the tie of
// p, which its value at p now follows; the other positions keep the value.
void keep_tie_at_its_position(k_DenizenManager& list, std::uint64_t index, k_Type_Params k);

struct System_Settings {
    // on: tie, else untie, at a 1-based zoom position. "Zoom position out of
    // range!"; untie: "THI is not zoomed", "THI is not reacting for ideal image
    // distance!", and THI's own reaction errors. A new tie starts from the
    // thickness's own value (or from that of a thickness tied at the position
    // already), so that where an update finds no image distance the tie keeps
    // a value of the model, not one left by an earlier tie.
    static void pim_reaction(bool on, std::uint64_t zoom_position);
    static void pim_reaction_first(bool on) { pim_reaction(on, 1); }
};

}  // namespace Undo_UI
