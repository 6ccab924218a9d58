#pragma once
// The memento of the whole optical system: every process-wide list (wavelengths
// with the environment and the primary wavelength, fields, settings, glasses in
// use, the film library, both surface lists with the reference tables and the
// stop), the zoom count, the paraxial image-distance value, the cost parameters
// and the two reference-ray iteration switches. The undo of the commands that
// change the system as a whole (blank, scale_lens).
//
// What it does not hold (the user and analysis rays, the loaded catalogue
// glasses, the undo stack) it leaves alone.
#include <functional>

namespace Undo_UI {

// Reads the system and changes nothing. The closure may run any number of
// times, from any state of the system; each run rebuilds the lists with new
// items. It runs with the notices held and delivers them once, also when a step
// fails (the failure goes on, the steps done stay done); the reference rays are
// recomputed with the captured switches after the delivery.
std::function<void()> get_system_memento();

}  // namespace Undo_UI
