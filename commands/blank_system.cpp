// The reset to the default system.
#include "commands/blank_system.hpp"

#include "analysis/cost_function.hpp"
#include "commands/command_pattern.hpp"
#include "commands/system_memento.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "rays/ray_list.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

void aux_blank_system() {
    {
        k_NoticeHold hold;
        g_seq_surf_list.reset();
        g_nseq_surf_list.reset();
        film_library().film_remove_all();
        g_glasses_in_use.reset();
        g_fields.reset();
        g_system_settings.reset();
        g_system_wavelengths.reset();
        g_user_rays.reset_user_rays();
        g_analysis_rays.reset_user_rays();
        sys_dezoom_to(0);
        hold.deliver();
    }
    g_ref_rays.update_all();
    Cost_Functions::cost_intrf().set_params(Cost_Functions::Params_CostIntrf{});
}

void blank_system() {
    undoable([] { aux_blank_system(); }, [] { return get_system_memento(); });
}

}  // namespace Undo_UI
