#pragma once
// The tie of the image thickness to the paraxial image: THI of the last active
// surface before the image surface follows, at one zoom position, the paraxial
// image distance that the reference rays keep under "___pim_dist___" (factor 1,
// offset 0). Undoable; a failure changes nothing and records nothing.
#include <cstdint>

namespace Undo_UI {

struct System_Settings {
    // on: tie, else untie, at a 1-based zoom position. "Zoom position out of
    // range!"; untie: "THI is not zoomed", "THI is not reacting for ideal image
    // distance!", and THI's own reaction errors.
    static void pim_reaction(bool on, std::uint64_t zoom_position);
    static void pim_reaction_first(bool on) { pim_reaction(on, 1); }
};

}  // namespace Undo_UI
