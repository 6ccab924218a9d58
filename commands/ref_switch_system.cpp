// The reference-ray aiming switches as undoable commands.
#include "commands/ref_switch_system.hpp"

#include <utility>

#include "commands/command_pattern.hpp"
#include "first_order/ref_rays.hpp"

namespace Undo_UI {

namespace {

// The setter stores the value before it recomputes, so setting old again
// puts the switch back even when that recomputation fails too.
void set_switch(const std::function<void(bool)>& set, bool old, bool on) {
    try {
        set(on);
    } catch (...) {
        try {
            set(old);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

void Ref_Switch_System::undoable_switch(std::function<void(bool)> set, const std::function<bool()>& get, bool on) {
    const bool old = get();
    if (old == on) return;  // nothing to change, nothing recorded
    undoable([set, old, on] { set_switch(set, old, on); },
             [set, old, on]() -> std::function<void()> { return [set, old, on] { set_switch(set, on, old); }; });
}

void Ref_Switch_System::iterate_all_chiefs(bool on) {
    undoable_switch([](bool v) { g_ref_rays.iterate_all_chiefs(v); }, [] { return g_ref_rays.get_chief_flag(); }, on);
}

bool Ref_Switch_System::chiefs_iterated() { return g_ref_rays.get_chief_flag(); }

void Ref_Switch_System::iterate_marginals(bool on) {
    undoable_switch([](bool v) { g_ref_rays.iterate_marginals(v); }, [] { return g_ref_rays.get_marginal_flag(); }, on);
}

bool Ref_Switch_System::marginals_iterated() { return g_ref_rays.get_marginal_flag(); }

std::string Ref_Switch_System::ref_status() { return g_ref_rays.status_text(); }

}  // namespace Undo_UI
