// The tolerance commands and their undo records.
#include "commands/tolerance_system.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "commands/position_values.hpp"
#include "core/display_label.hpp"
#include "core/variable_registry.hpp"

namespace Undo_UI {

namespace {

void write_values(const std::vector<Position_Value>& all) { write_position_values(Flagged::tolerances, all); }

}  // namespace

// The state is kept between calls and wraps modulo 2^32, so each touch continues the sequence. The
// first draw: 1103527590 / 65536 = 16838, below 32768 and so returned as it is.
std::uint32_t Tolerance_System::touch_draw() {
    static std::uint32_t next = 1;
    next = next * 1103515245u + 12345u;
    return (next / 65536u) % 32768u;
}

void Tolerance_System::touch() {
    if (count_tolerances() == 0) throw APPception("No tolerances have been set!");
    const std::vector<double> tol = get_tolerances();
    std::vector<Position_Value> old = flagged_positions(Flagged::tolerances, get_toleranced_values());
    std::vector<Position_Value> perturbed = old;
    for (std::size_t i = 0; i < perturbed.size(); ++i) {
        const double r = touch_draw();
        // Draw 0 gives -tol[i] and 32767 gives +tol[i]; r is a double, so the division keeps its
        // fraction. With value 10, tolerance 0.1 and draw 16838 the result is about 10.0028.
        perturbed[i].number = old[i].number + ((r / 32767) * 2 - 1) * tol[i];
    }
    undoable_write(std::move(perturbed), std::move(old), write_values);
}

void Tolerance_System::scale_tols(double factor) {
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0)) throw APPception("Scaling factor must be positive!");
    std::vector<Position_Value> old = flagged_positions(Flagged::tolerances, get_tolerances());
    std::vector<Position_Value> scaled = old;
    for (Position_Value& t : scaled) {
        t.number *= factor;
        // Catches products that underflow to zero or overflow, before anything is written.
        if (!(0.0 < t.number && t.number <= std::numeric_limits<double>::max()))
            throw APPception(to_display_label(t.label) + " : Cannot set perturbor, value must be positive!");
    }
    undoable_write(std::move(scaled), std::move(old), write_position_tolerances);
}

}  // namespace Undo_UI
