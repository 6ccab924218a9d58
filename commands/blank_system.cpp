// The reset to the default system.
#include "commands/blank_system.hpp"

#include <ranges>

#include "commands/command_pattern.hpp"
#include "commands/system_memento.hpp"
#include "commands/system_parts.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"

namespace Undo_UI {

void aux_blank_system() {
    using System_Parts::Part;
    {
        k_NoticeHold hold;
        // The parts are reset last to first, while their later steps below run first to last;
        // either hook may be null and is then skipped.
        for (const Part& p : System_Parts::parts() | std::views::reverse)
            if (p.reset) p.reset();
        sys_dezoom_to(0);
        hold.deliver();
    }
    for (const Part& p : System_Parts::parts())
        if (p.after_reset) p.after_reset();
}

void blank_system() {
    // The change captures nothing, so a redo runs the same reset on whatever state it finds.
    undoable([] { aux_blank_system(); }, [] { return get_system_memento(); });
}

}  // namespace Undo_UI
