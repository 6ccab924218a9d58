#pragma once
// The global-reference commands: a surface takes its place in space (or the
// frame of the medium on one side of it) from another surface instead of from
// its predecessor. Surfaces are named by surface ID strings: "S 4" links the
// surface's own frame, "GLS2 S 4" the frame of the medium behind it and
// "GLS1 N 2" that of the medium in front of it (any other keyword links the own
// frame; the reference's keyword is ignored). The rules of what may refer to
// what are the surface lists' own; here a sequential surface is only kept from
// naming a non-sequential one.
//
// set_glb_ref and del_glb_ref are undoable: their closures hold the surface list
// itself and 0-based positions, and undo puts the previous link back exactly
// (the same reference list and index), or removes the new one when there was
// none. Positions and zoom positions are 1-based; every change follows
// commands/command_pattern.hpp.
#include <cstdint>
#include <string>

namespace Undo_UI {

class Glb_Ref_System {
public:
    // "Global referencing is only allowed between surfaces!", "S cannot globally
    // refer to N!", then the list's refusals ("Global reference must be
    // upstream!", "Global reference out of range!", "GLS1 glb ref not user
    // settable for SEQ surfaces!").
    static void set_glb_ref(const std::string& id, const std::string& ref_id);
    // "Global referencing is associated with surfaces!"; the id as given and
    // ": is not globally referenced!" when there is no link to delete.
    static void del_glb_ref(const std::string& id);
    // The reference tables of both lists ("Global Ref. Table:\n...").
    static std::string list_glb_refs();
    // The global position and rotation of the surface at a zoom position ("Zoom
    // position out of range!").
    static std::string list_glb_position(const std::string& id, std::uint64_t zoom);
};

}  // namespace Undo_UI
