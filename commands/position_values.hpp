#pragma once
// Undo records that write numbers back into the flagged positions of the
// variables or the tolerances registry keep each number with its parameter's
// own label and its 0-based zoom position, and write back by that identity,
// whatever order the registry has by then (a whole-system restore rebuilds
// it). touch, scale_tols and a Solver run over the design share this.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_pattern.hpp"

namespace Undo_UI {

// One flagged position: the parameter's own label, the 0-based zoom position,
// and a number (its value or its tolerance there).
struct Position_Value {
    std::string label;
    std::uint64_t z;
    double number;
    bool operator==(const Position_Value&) const = default;
};

enum class Flagged { variables, tolerances };

// The flagged positions of the registry in its order, each with the number
// of the same index (numbers in variable or tolerance order).
std::vector<Position_Value> flagged_positions(Flagged which, const std::vector<double>& numbers);

// Writes each entry's number as the parameter's value at its position, through
// the parameter's own set (reactions follow). Throws before anything is written
// when a parameter is gone or no longer flagged there, or a value is refused
// (not finite, or by the parameter's checks); the notices are held back and
// delivered once.
void write_position_values(Flagged which, const std::vector<Position_Value>& all);

// Stores each entry's number as the tolerance at its position (no notice: a
// tolerance changes no traced data).
void write_position_tolerances(const std::vector<Position_Value>& all);

// The undoable write of new numbers over old ones, both kept by identity.
template <class Write>
void undoable_write(std::vector<Position_Value> now, std::vector<Position_Value> before, Write write) {
    undoable([now = std::move(now), write] { write(now); },
             [&before, write] { return [before = std::move(before), write] { write(before); }; });
}

}  // namespace Undo_UI
