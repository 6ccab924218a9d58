#pragma once
// The two switches of the reference rays' aiming (chief rays of every field
// iterated, marginal rays iterated) and their diagnostics. Setting a switch
// recomputes what depends on it and is undoable, also when the value does not
// change; a setter that fails leaves the switch as it was and records nothing.
#include <functional>
#include <string>

namespace Undo_UI {

struct Ref_Switch_System {
    static void iterate_all_chiefs(bool on);
    static bool chiefs_iterated();
    static void iterate_marginals(bool on);
    static bool marginals_iterated();
    // The reference rays' diagnostics text.
    static std::string ref_status();

    // The undoable setting of a switch through its setter, which stores the
    // value and then recomputes, and its getter. The store keeps a value it
    // could not recompute with; here a failure puts the switch back
    // (recomputed with the old value as far as that goes) and goes on,
    // unrecorded.
    static void undoable_switch(std::function<void(bool)> set, const std::function<bool()>& get, bool on);
};

}  // namespace Undo_UI
