#pragma once
// The command layer: every Lua function that changes or queries the optical
// system is a static member of one Undo_UI::*_System class (Denizen_System,
// Wavelength_System, Field_System, Surf_List_System and the others of this
// folder), bound to Lua by a register_*_api function (commands/registration.hpp).
// Every command is built the same way.
//
// Binding (one way). A registrar binds each command's native with
//     L.bind("num_of", &Denizen_System::num_of, {"id"});                plain
//     L.bind("set", lua::overloads(&Denizen_System::set_number, ...),   overload set
//            {"id, value, zoom", ...});
//     L.bind_wrapped("qv___vary", &Denizen_System::vary,
//                    {"vary", "id, pos", {"local a = pos or 1", "qv___vary(id, a)"}});
// naming the parameters of each form as the user writes them: a wrong call is
// refused with the command's name and its forms ("set: expected (id, value) or
// (id, value, zoom), got 1 argument"), extra arguments too ("vary: expected
// (id, pos), got 3 arguments"); a wrapper's parameters name its native's.
// A wrapper fills in defaults with `or` into locals (never a global: the
// strict-globals switch must not trip), calls the hidden native and returns or
// writes its result. A listing is a hidden native returning text plus the
// wrapper listing_wrapper() makes, which writes the text and a line break.
// Natives take 1-based positions (std::uint64_t: a negative Lua integer
// arrives as 2^64 + its value) and subtract 1 themselves.
//
// Addressing (one way). An ID string becomes a k_DenizenEscort; the list is
// found through escort.get_manager() (surfaces plug in there: their subsystem
// installs the "S" and "N" accessors) and the item by item_index(escort),
// which turns a written position of 0 or below into the index that the list's
// check_position refuses as " : Position invalid!". Nothing is ever indexed
// without the list's own check.
//
// Undo records (one way). A command that changes the model calls
//     undoable(change, capture_undo);
// `change` is the command's own change. It holds copies only (the escort,
// 0-based indices, values), finds its list again through the escort whenever it
// runs, and serves as the redo closure. `capture_undo` is called only while the
// undo stack records, before the change, and returns the undo closure (again
// copies only: a parameter snapshot, an item memento, old values). The record's
// closures and its label (the command line) are taken before the change, and
// the record is pushed only after the change succeeded: a failed command leaves neither a change nor a
// record. While recording is off (paused, or inside an undo or redo) the change
// runs alone and nothing is captured. Undo restores exactly what the command
// changed: a command whose inverse operation would lose state (a variable flag,
// an old tolerance, per-position values) captures the parameter's snapshot and
// its undo is restore_snapshot(). Records that write values back keep
// (parameter label, zoom index, value) and restore by identity, never by the
// order of the variable or tolerance registries. Every undo closure ends by
// putting back what the system kept rather than computed before the change
// (with_kept_values): the state undone to is whole, derived data included.
//
// A record's closures may bring a medium back by its name (a snapshot or
// memento keeps names, not glasses), so every record also keeps a pin of the
// catalogue glasses held when it was made, before and after its change: such a
// catalogue is not unloaded while the record lives (remove_glass_catalog). The
// glasses in use know which glasses are held (a lens holds a few), so a pin
// costs the same however many glasses are loaded, and records made while the
// held glasses stay the same share one pin.
//
// Failures are APPception texts; the binding layer makes them Lua errors.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/lua_state.hpp"
#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/observer.hpp"
#include "core/prm_state.hpp"
#include "core/restore_scope.hpp"
#include "core/undo_stack.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"

class k_GlassPin;

namespace Undo_UI {

// The pin of the catalogue glasses held now (defined with the glass commands),
// and the pin of what `pin` pins and those held now (`pin` itself when it has
// them all).
std::shared_ptr<k_GlassPin> pin_held_glasses();
std::shared_ptr<k_GlassPin> pin_held_glasses(std::shared_ptr<k_GlassPin> pin);

// The undo closure keeping the pin while it lives.
inline std::function<void()> pinned(std::function<void()> undo, std::shared_ptr<k_GlassPin> pin) {
    return [undo = std::move(undo), pin = std::move(pin)] { undo(); };
}

// Whether the undo stack takes records now.
inline bool recording() { return g_undo_stack->is_active(); }

// The number of changes the commands have applied since the start, recorded or
// not: code that runs Lua which may call commands (a design-mode Solver run)
// compares two counts to learn whether any of them changed the system. Every
// command counts its change once it has succeeded (undoable does).
inline std::uint64_t& applied_changes() {
    static std::uint64_t count = 0;
    return count;
}
inline void count_applied_change() { ++applied_changes(); }

// What the system keeps from one update of its derived data to the next
// rather than computing it anew: the paraxial image distance, which a zoom
// position without one keeps and one that does not settle moves on from. The
// closure, taken before a change, puts back the value the last update started
// from and updates again from it (nothing when the value is as it was);
// defined with the paraxial image-distance tie.
std::function<void()> kept_values_memento();

// The undo closure that also puts back what the system kept before the change
// (taken by the caller before it): every record's undo ends in the whole state
// before its change, the kept values with it, whatever closure it runs first.
inline std::function<void()> with_kept_values(std::function<void()> undo, std::function<void()> kept) {
    return [undo = std::move(undo), kept = std::move(kept)] {
        undo();
        kept();
    };
}

// Pushes a record of the current command line with the two closures (the
// change is made: the pin holds what is held now). The undo closure of a record
// built after its change is given with_kept_values by the caller.
inline void push_record(std::function<void()> redo, std::function<void()> undo) {
    g_undo_stack->push(std::make_unique<k_UndoRecord>(g_undo_stack->command_text, std::move(redo),
                                                      pinned(std::move(undo), pin_held_glasses())));
}

// The undoable change of a command: see the header comment.
template <class Change, class Capture> void undoable(Change&& change, Capture&& capture_undo) {
    if (!recording()) {
        change();
        count_applied_change();
        return;
    }
    std::shared_ptr<k_GlassPin> pin = pin_held_glasses();
    std::function<void()> undo = capture_undo();
    undo = with_kept_values(std::move(undo), kept_values_memento());
    std::function<void()> redo(change);
    std::string label = g_undo_stack->command_text;
    change();
    count_applied_change();
    g_undo_stack->push(std::make_unique<k_UndoRecord>(std::move(label), std::move(redo),
                                                      pinned(std::move(undo), pin_held_glasses(std::move(pin)))));
}

// The 0-based item index of the escort's position: position less one, with a
// position of 0 or below (a negative written number) mapped to the index that
// check_position refuses as invalid. The list-itself marker gives 100.
inline std::uint64_t item_index(const k_DenizenEscort& e) {
    const std::uint64_t p = e.get_position();
    if (p == 0 || p > static_cast<std::uint64_t>(INT64_MAX)) return UINT64_MAX;
    return p - 1;
}

// A 1-based zoom position as the 0-based index the parameters check (0 wraps
// around and is refused by them).
inline std::uint64_t zoom_index(std::uint64_t zoom_position) { return zoom_position - 1; }

// The 0-based index of a 1-based zoom position of the system; any other
// position is refused with "Zoom position out of range!".
inline std::uint64_t checked_zoom_index(std::uint64_t zoom_position) {
    const std::uint64_t z = zoom_index(zoom_position);
    if (z > g_num_zooms) throw APPception("Zoom position out of range!");
    return z;
}

// Writes a parameter snapshot back into the parameter its id names: zoom state,
// values, variable and tolerance marks, its reactions and its followers' (change
// notices held back and delivered once).
inline void restore_snapshot(const k_Prm_State& snapshot) { restore_prm_states({snapshot}); }

// The snapshots, taken now, that put parameter k of the item at 0-based index of
// the list back: its own, and for a surface's film that of the side it lies on
// (SBS) after it, since writing a film sets that side again from the medium in
// front. Empty for a parameter whose snapshot names nothing (a value the item
// computes, such as the automatic aperture).
inline std::vector<k_Prm_State> restoring_states(k_DenizenManager& list, std::uint64_t index, k_Type_Params k) {
    std::vector<k_Prm_State> out{list.get_prm_state(index, k)};
    if (out.front().id.empty()) return {};
    if (k == k_Type_Params::FLM) out.push_back(list.get_prm_state(index, k_Type_Params::SBS));
    return out;
}

// The undo closure that restores those snapshots. A parameter a command cannot
// change has an empty undo.
inline std::function<void()> snapshot_undo(k_DenizenManager& list, std::uint64_t index, k_Type_Params k) {
    std::vector<k_Prm_State> s = restoring_states(list, index, k);
    if (s.empty()) return [] {};
    return [s = std::move(s)] { restore_prm_states(s); };
}

// The same for the escort's parameter.
inline std::function<void()> snapshot_undo(const k_DenizenEscort& e) {
    return snapshot_undo(*e.get_manager(), item_index(e), e.get_prm());
}

// Puts a zoomable index of the system (the primary wavelength, the stop) back as
// saved: zoomed when several values were saved, else one value (dezoom(0)),
// then set(value, z) at every saved position, through the owner's checks and
// notices (a restore: checks against the rest of the state hold on the whole it
// ends in); the notices are held and delivered once.
template <class Dezoom, class Set>
void restore_index(k_Zoom_P<unsigned long long>& index, const std::vector<unsigned long long>& saved,
                   Dezoom&& dezoom, Set&& set) {
    k_NoticeHold hold;
    k_RestoreScope restoring;
    if (saved.size() > 1) {
        if (index.not_zoomed()) index.zoom();
    } else if (!index.not_zoomed()) {
        dezoom(0);
    }
    for (std::uint64_t z = 0; z < saved.size(); ++z) set(saved[z], z);
    restoring.finish();
    hold.deliver();
}

// The wrapper of a listing native: writes hidden(args) and a line break.
inline lua::Wrapper listing_wrapper(const std::string& name, const std::string& hidden,
                                    const std::string& params = "") {
    return {name, params, {"io.write(" + hidden + "(" + params + "))", "io.write('\\n')"}};
}

}  // namespace Undo_UI
