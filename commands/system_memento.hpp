#pragma once
// The memento of the whole optical system: the zoom count and every part of
// the system that commands/system_parts.hpp gives a capture. The undo of the
// commands that change the system as a whole (blank, scale_lens).
//
// What it does not hold (the parts without a capture, the user and analysis
// rays among them, the loaded catalogue glasses, the undo stack) it leaves
// alone.
#include <functional>

namespace Undo_UI {

// Reads the system and changes nothing. The closure may run any number of
// times, from any state of the system; each run rebuilds the lists with new
// items. It runs with the notices held and delivers them once, also when a step
// fails (the failure goes on, the steps done stay done): the zoom count, then
// the captured parts reset, every part's values, every part's reactions; the
// reference rays are recomputed with the captured switches after the delivery.
std::function<void()> get_system_memento();

// Every derived datum of the system made again from its parameters alone, as a
// fresh program given the same system would make it: the memento taken and
// run (every list rebuilt with new items, the apertures, frames and vertex
// data derived from the values), the reference-ray store remade over it (every
// ray and first-order record new) with the iteration switches as they were,
// and the paraxial image distance started where the last update started.
// Records nothing; for the checks that derived data are a function of the
// system (the hidden native qv___rebuild_derived).
void rebuild_derived_data();

}  // namespace Undo_UI
