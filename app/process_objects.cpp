// The process-wide model is built before main, in the order the system needs it,
// so that every part of it outlives the exit clean-up that main registers (objects
// built later would be destroyed before that clean-up runs).
#include "analysis/cost_function.hpp"
#include "base/console.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "rays/ray_list.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace {

bool build_process_objects() {
    console();
    system_zoom_observer();
    system_settings();
    system_wavelengths();
    glasses_in_use();
    film_library();
    seq_surf_list();
    nseq_surf_list();
    system_fields();
    user_rays();
    analysis_rays();
    ref_rays();
    Cost_Functions::cost_intrf();
    return true;
}

[[maybe_unused]] const bool g_process_objects_built = build_process_objects();

}  // namespace

// Referenced by the application object so that this file is always linked.
bool process_objects_built() { return g_process_objects_built; }
