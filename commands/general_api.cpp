// The general functions (process-wide settings, not undoable) and the undo
// stack's functions.
#include <string>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/registration.hpp"
#include "commands/system_memento.hpp"
#include "core/worker_threads.hpp"

void register_general_api(lua::State& L) {
    L.bind("get_cores", &get_worker_threads);
    // 0: the hardware concurrency; counts are capped at 8 times it. The count
    // set is returned, so a capped one says where the cap is.
    L.bind(
        "set_cores",
        [](std::int64_t count) {
            if (count < 0) throw lua::TypeError("argument 1 (count) must be 0 or more, got " + std::to_string(count));
            set_worker_threads(static_cast<std::uint64_t>(count));
            return get_worker_threads();
        },
        {"count"});
    L.bind("list_all", &set_list_all, {"on"});
    // At most 17 digits: the precision of a double.
    L.bind("qv___set_numeric_precision", &set_numeric_precision, {"digits"});
}

namespace {

// One of the stack's own commands. A design-mode Solver run is one undo step:
// inside it they would take back or record pieces of it, and are refused.
void bind_stack_command(lua::State& L, k_UndoStack* stack, const char* name, const char* what,
                        void (k_UndoStack::*op)()) {
    L.bind(name, [stack, what, op] {
        if (stack->is_held())
            throw APPception(std::string("Cannot ") + what +
                             " inside a design-mode Solver run: the run is one undo step!");
        (stack->*op)();
    });
}

}  // namespace

void register_undo_api(lua::State& L) {
    k_UndoStack* stack = &k_UndoStack::instance();
    // A failed undo or redo puts the whole system back as it was before it,
    // the values the update keeps with it.
    stack->set_safeguard([] {
        return Undo_UI::with_kept_values(Undo_UI::get_system_memento(), Undo_UI::kept_values_memento());
    });
    bind_stack_command(L, stack, "undo", "undo", &k_UndoStack::undo);
    bind_stack_command(L, stack, "redo", "redo", &k_UndoStack::redo);
    bind_stack_command(L, stack, "pause_undo", "pause undo", &k_UndoStack::pause_undo);
    bind_stack_command(L, stack, "unpause_undo", "unpause undo", &k_UndoStack::unpause_undo);
    L.bind_wrapped("qv___get_undo_listing", [stack] { return stack->listing(); },
                   Undo_UI::listing_wrapper("list_undostack", "qv___get_undo_listing"));
}
