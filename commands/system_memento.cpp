// The whole-system memento.
#include "commands/system_memento.hpp"

#include <algorithm>
#include <cstdint>
#include <ranges>
#include <utility>
#include <vector>

#include "commands/command_pattern.hpp"
#include "commands/system_parts.hpp"
#include "core/observer.hpp"
#include "core/restore_scope.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"

namespace Undo_UI {

namespace {

using System_Parts::Part;

struct System_Capture {
    // In restore order.
    std::vector<System_Parts::Capture> parts;
    std::uint64_t zooms = 0;
    std::vector<std::uint64_t> zoom_ids;
};

// The parts with a memento, layer by layer, in list order within a layer.
std::vector<const Part*> restore_order() {
    std::vector<const Part*> order;
    for (const Part& p : System_Parts::parts())
        if (p.capture) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Part* a, const Part* b) { return a->layer < b->layer; });
    return order;
}

// The system with the captured zoom positions, whatever it has now: every
// value back to one position first, so that each list's memento finds single
// values to zoom again, and the positions' identities as they were. The
// position the listings show is no part of the system: it stays where it was
// when it still exists.
void zoom_step(std::uint64_t zooms, const std::vector<std::uint64_t>& ids) {
    const std::uint64_t shown = g_display_zoom;
    if (g_num_zooms != 0) sys_dezoom_to(0);
    if (zooms != 0) sys_set_zooms(zooms);
    sys_set_zoom_ids(ids);
    if (shown <= g_num_zooms) sys_set_display_zoom(shown);
}

void restore(const System_Capture& c) {
    k_NoticeHold hold;
    k_RestoreScope restoring;
    zoom_step(c.zooms, c.zoom_ids);
    // Every captured part reset, the dependants first: nothing may hold a user
    // glass when the glasses in use are put back (their memento inserts every
    // captured glass anew).
    for (const Part& p : System_Parts::parts() | std::views::reverse)
        if (p.capture && p.reset) p.reset();
    for (const bool reactions : {false, true})
        for (const System_Parts::Capture& part : c.parts) part.restore(reactions);
    restoring.finish();
    hold.deliver();
    for (const System_Parts::Capture& part : c.parts)
        if (part.after_delivery) part.after_delivery();
}

}  // namespace

std::function<void()> get_system_memento() {
    System_Capture c;
    for (const Part* p : restore_order()) c.parts.push_back(p->capture());
    c.zooms = g_num_zooms;
    c.zoom_ids = sys_zoom_ids();
    return [c = std::move(c)] { restore(c); };
}

void rebuild_derived_data() {
    const std::function<void()> kept = kept_values_memento();
    // The store stands aside while the memento puts the lists back (the
    // switches are set without a recompute), then is made anew over them.
    const std::function<void()> system = get_system_memento();
    g_ref_rays.live = false;
    try {
        system();
    } catch (...) {
        g_ref_rays.rebuild();
        throw;
    }
    g_ref_rays.rebuild();
    kept();
}

}  // namespace Undo_UI
