// The general functions (process-wide settings, not undoable) and the undo
// stack's functions.
#include <string>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/registration.hpp"
#include "core/worker_threads.hpp"

void register_general_api(lua::State& L) {
    L.bind("get_cores", &get_worker_threads);
    // 0: the hardware concurrency; counts are capped at 8 times it.
    L.bind("set_cores", &set_worker_threads);
    L.bind("list_all", &set_list_all);
    // At most 17 digits: the precision of a double.
    L.bind("qv___set_numeric_precision", &set_numeric_precision);
}

namespace {

// A design-mode Solver run is one undo step: inside it the stack's own
// commands would take back or record pieces of it.
void check_not_held(const k_UndoStack& stack, const char* what) {
    if (stack.is_held())
        throw APPception(std::string("Cannot ") + what + " inside a design-mode Solver run: the run is one undo step!");
}

}  // namespace

void register_undo_api(lua::State& L) {
    k_UndoStack* stack = &k_UndoStack::instance();
    L.bind("undo", [stack] {
        check_not_held(*stack, "undo");
        stack->undo();
    });
    L.bind("redo", [stack] {
        check_not_held(*stack, "redo");
        stack->redo();
    });
    L.bind("pause_undo", [stack] {
        check_not_held(*stack, "pause undo");
        stack->pause_undo();
    });
    L.bind("unpause_undo", [stack] {
        check_not_held(*stack, "unpause undo");
        stack->unpause_undo();
    });
    L.bind_wrapped("qv___get_undo_listing", [stack] { return stack->listing(); },
                   Undo_UI::listing_wrapper("list_undostack", "qv___get_undo_listing"));
}
