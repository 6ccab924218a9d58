#pragma once
// The default system of a fresh start, built one way for the start-up and for
// the Lua command blank: three surfaces with the stop at surface 2 (1-based),
// no non-sequential surface, no film, no user glass, one field, one
// wavelength, the default settings and environment, no zoom positions, no user
// or analysis rays, the default cost parameters, and the reference rays
// recomputed with their default switches.
namespace Undo_UI {

// The reset itself: every part of commands/system_parts.hpp reset with the
// notices held, the system dezoomed to its first position, one delivery of the
// notices, then the parts' steps after it (the reference rays recomputed, the
// cost parameters). Records nothing.
void aux_blank_system();

// blank: the reset as one undoable change. Its undo is the whole-system memento
// taken before the reset (the user rays are no part of it and stay empty), its
// redo the reset again; the catalogue glasses held before the reset are pinned
// while the record lives. A blank of the default system records too.
void blank_system();

}  // namespace Undo_UI
