// The general functions (process-wide settings, not undoable) and the undo
// stack's functions.
#include "base/console.hpp"
#include "commands/command_pattern.hpp"
#include "commands/registration.hpp"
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

void register_undo_api(lua::State& L) {
    k_UndoStack* stack = &k_UndoStack::instance();
    L.bind("undo", [stack] { stack->undo(); });
    L.bind("redo", [stack] { stack->redo(); });
    L.bind("pause_undo", [stack] { stack->pause_undo(); });
    L.bind("unpause_undo", [stack] { stack->unpause_undo(); });
    L.bind_wrapped("qv___get_undo_listing", [stack] { return stack->listing(); },
                   Undo_UI::listing_wrapper("list_undostack", "qv___get_undo_listing"));
}
