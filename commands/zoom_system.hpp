#pragma once
// The zoom commands: how many zoom positions the system has, inserting, deleting
// and copying positions, collapsing the system to one position, the display
// position; and the identifiers of the variables and tolerances. Positions are
// 1-based here; every change follows commands/command_pattern.hpp.
//
// Undoing a deletion, a dezoom or a copy writes back every zoomed value the
// command found: each zoomed parameter of a list item from its snapshot (values
// at every position, reactions and its followers' reactions, variable and
// tolerance marks), and each zoomed value that is no list parameter through a
// memento of its own (see Zoom_Memento_Source). The restore runs with the
// lists' notifiers off and the change notices held back, as one restore
// (core/restore_scope.hpp: the stop and the ignore flags, the field
// coordinates and their mode come back in any order); afterwards every list
// involved and the system zoom announce their change once. A copy of zoom
// positions runs as one restore too, and a copy whose end the rules refuse is
// taken back whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/denizen_escort.hpp"

namespace Undo_UI {

class Zoom_System {
public:
    static std::uint64_t num_zooms();
    // n positions on a system of one position (undo: back to the first position).
    static void set_zooms(std::uint64_t n);
    // A copy of position p inserted in front of it.
    static void ins_zoom(std::uint64_t p);
    static void del_zoom(std::uint64_t p);
    // Every zoomed value keeps its value at position p; the system has one position.
    static void sys_dezoom(std::uint64_t p);
    // Position `to` of every zoomed value becomes equal to position `from`.
    static void copy_zoom(std::uint64_t from, std::uint64_t to);
    // The position that listings and the scene show (not undoable).
    static void display_zoom(std::uint64_t p);

    // The display identifiers of the parameters that are variables somewhere
    // (true) or carry a tolerance somewhere (false), sorted by bytes.
    static std::vector<std::string> variator_ids(bool variables);

    // One address per distinct list among the addresses (same item identifier
    // and sub-item), in order of first appearance.
    static std::vector<k_DenizenEscort> aux_unique_managers(const std::vector<k_DenizenEscort>& addresses);

    // A zoomed value of the system that is no parameter of a list item (its
    // registry label is no item address: the primary wavelength, the sequential
    // list's stop surface "Stop Surface") is captured by a memento source of its
    // own. del_zoom, sys_dezoom and copy_zoom call every source while they
    // record, before their change; a source returns the closure that puts its
    // value back as it is now (zoom state and every position's value), or an
    // empty one when it has nothing to keep (its value is not zoomed). The undo
    // runs the closures in the restore procedure, after the zoom step and the
    // parameters' values and before their reactions (a reaction may follow such
    // a value: the paraxial image distance, built in too), with the lists'
    // notifiers off and the notices held back.
    using Zoom_Memento = std::function<void()>;
    using Zoom_Memento_Source = std::function<Zoom_Memento()>;
    // Installs, replaces or (an empty source) removes the source of that name.
    // The primary wavelength's source is built in.
    static void set_zoom_memento_source(const std::string& name, Zoom_Memento_Source source);
};

}  // namespace Undo_UI
