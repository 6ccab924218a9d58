#pragma once
// The commands on every tolerance of the system at once: a random perturbation
// of every toleranced value within its tolerance (a manufactured copy of the
// design), and the scaling of every tolerance. Both follow
// commands/command_pattern.hpp; their records keep (parameter, zoom position,
// value) and write back by identity, whatever the tolerances registry's order is
// by then.
#include <cstdint>

namespace Undo_UI {

class Tolerance_System {
public:
    // Each toleranced value v with tolerance t becomes v + ((r / 32767) * 2 - 1) * t,
    // one draw r of touch_draw() per toleranced position, in tolerance order.
    // "No tolerances have been set!" when there is none.
    static void touch();
    // Every tolerance times factor. "Scaling factor must be positive!" unless
    // factor > 0; a product that is no positive finite number is refused as a
    // tolerance is (" : Cannot set perturbor, value must be positive!").
    static void scale_tols(double factor);

    // The program's own generator of touch: 0 .. 32767, the sequence of the
    // portable generator of the C standard (next = next * 1103515245 + 12345,
    // the draw (next / 65536) mod 32768), starting from 1 at start-up, whatever
    // the C library's RAND_MAX. Nothing seeds it.
    static std::uint32_t touch_draw();
};

}  // namespace Undo_UI
