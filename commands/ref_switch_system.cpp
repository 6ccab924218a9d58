// The reference-ray aiming switches as undoable commands.
#include "commands/ref_switch_system.hpp"

#include <utility>

#include "commands/command_pattern.hpp"
#include "rays/ref_rays.hpp"

namespace Undo_UI {

namespace {

void set_switch(const std::function<void(bool)>& set, bool& flag, bool on) {
    const bool old = flag;
    try {
        set(on);
    } catch (...) {
        try {
            set(old);
        } catch (...) {
        }
        flag = old;
        throw;
    }
}

}  // namespace

void Ref_Switch_System::undoable_switch(std::function<void(bool)> set, bool& flag, bool on) {
    const bool old = flag;
    bool* f = &flag;
    undoable([set, f, on] { set_switch(set, *f, on); },
             [set, f, old]() -> std::function<void()> { return [set, f, old] { set_switch(set, *f, old); }; });
}

void Ref_Switch_System::iterate_all_chiefs(bool on) {
    undoable_switch([](bool v) { g_ref_rays.iterate_all_chiefs(v); }, g_ref_rays.chief_iteration, on);
}

bool Ref_Switch_System::chiefs_iterated() { return g_ref_rays.get_chief_flag(); }

void Ref_Switch_System::iterate_marginals(bool on) {
    undoable_switch([](bool v) { g_ref_rays.iterate_marginals(v); }, g_ref_rays.marginal_iteration, on);
}

bool Ref_Switch_System::marginals_iterated() { return g_ref_rays.get_marginal_flag(); }

std::string Ref_Switch_System::ref_status() { return g_ref_rays.status_text(); }

}  // namespace Undo_UI
