// The reference-ray aiming switches as undoable commands.
#include "commands/ref_switch_system.hpp"

#include "commands/command_pattern.hpp"
#include "rays/ref_rays.hpp"

namespace Undo_UI {

namespace {

using Setter = void (k_Ref_Rays::*)(bool);
using Flag = bool k_Ref_Rays::*;

// The store's setter with the value. The store keeps a new value it could not
// recompute with; here a failure puts the switch back (recomputed with the old
// value as far as that goes) and goes on, so that a failed command changes
// nothing.
void set_switch(Setter set, Flag flag, bool on) {
    k_Ref_Rays& R = g_ref_rays;
    const bool old = R.*flag;
    try {
        (R.*set)(on);
    } catch (...) {
        try {
            (R.*set)(old);
        } catch (...) {
        }
        R.*flag = old;
        throw;
    }
}

void undoable_switch(Setter set, Flag flag, bool on) {
    const bool old = g_ref_rays.*flag;
    undoable([set, flag, on] { set_switch(set, flag, on); },
             [set, flag, old] { return [set, flag, old] { set_switch(set, flag, old); }; });
}

}  // namespace

void Ref_Switch_System::iterate_all_chiefs(bool on) {
    undoable_switch(&k_Ref_Rays::iterate_all_chiefs, &k_Ref_Rays::chief_iteration, on);
}

bool Ref_Switch_System::chiefs_iterated() { return g_ref_rays.get_chief_flag(); }

void Ref_Switch_System::iterate_marginals(bool on) {
    undoable_switch(&k_Ref_Rays::iterate_marginals, &k_Ref_Rays::marginal_iteration, on);
}

bool Ref_Switch_System::marginals_iterated() { return g_ref_rays.get_marginal_flag(); }

std::string Ref_Switch_System::ref_status() { return g_ref_rays.status_text(); }

}  // namespace Undo_UI
