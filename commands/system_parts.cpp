// The list of the process-wide parts of the system.
#include "commands/system_parts.hpp"

#include "analysis/cost_function.hpp"
#include "base/console.hpp"
#include "commands/film_system.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "rays/ray_list.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace System_Parts {

namespace {

// A list's memento bound to the process-wide list.
template <auto list> Capture list_capture() {
    return {[m = list().get_memento()](bool reactions) { m(list(), reactions); }, {}};
}

// The glasses have no reactions: their memento runs in the values pass only.
Capture glasses_capture() {
    return {[m = g_glasses_in_use.get_memento()](bool reactions) {
                if (!reactions) m(g_glasses_in_use, false);
            },
            {}};
}

// The films' memento adds every film it took anew: the restore's reset empties
// the library before.
Capture films_capture() { return {Undo_UI::Film_System::aux_film_store_mnto(), {}}; }

void remove_films() { film_library().film_remove_all(); }

// The paraxial image-distance value, at every zoom position, is back before
// the reactions pass sets up a THI that follows it; the iteration switches are
// set after the delivery, each recomputing the reference rays.
Capture ref_rays_capture() {
    const bool chiefs = g_ref_rays.get_chief_flag();
    const bool marginals = g_ref_rays.get_marginal_flag();
    return {[pim = g_ref_rays.pim_memento()](bool reactions) {
                if (!reactions) pim();
            },
            [chiefs, marginals] {
                g_ref_rays.iterate_all_chiefs(chiefs);
                g_ref_rays.iterate_marginals(marginals);
            }};
}

Capture cost_capture() {
    return {[params = Cost_Functions::cost_intrf().get_params()](bool reactions) {
                if (!reactions) Cost_Functions::cost_intrf().set_params(params);
            },
            {}};
}

constexpr Part k_parts[] = {
    {.name = "console", .layer = Layer::base, .build = [] { console(); }},
    // The zoom count is no list: blank dezooms the system after the resets and
    // the memento brings the count back before anything else, since every
    // other part's values follow it (blank_system.cpp, system_memento.cpp).
    {.name = "zoom observer", .layer = Layer::core, .build = [] { system_zoom_observer(); }},
    {.name = "settings",
     .layer = Layer::system,
     .build = [] { system_settings(); },
     .reset = [] { g_system_settings.reset(); },
     .capture = list_capture<&system_settings>},
    {.name = "wavelengths",
     .layer = Layer::system,
     .build = [] { system_wavelengths(); },
     .reset = [] { g_system_wavelengths.reset(); },
     .capture = list_capture<&system_wavelengths>},
    {.name = "glasses in use",
     .layer = Layer::materials,
     .build = [] { glasses_in_use(); },
     .reset = [] { g_glasses_in_use.reset(); },
     .capture = glasses_capture},
    {.name = "films",
     .layer = Layer::materials,
     .build = [] { film_library(); },
     .reset = remove_films,
     .capture = films_capture,
     .clear = remove_films},
    // A surface list with a surface still held elsewhere refuses its reset and
    // its clean-up: at exit it is left to its destruction.
    {.name = "sequential surfaces",
     .layer = Layer::surfaces,
     .build = [] { seq_surf_list(); },
     .reset = [] { g_seq_surf_list.reset(); },
     .capture = list_capture<&seq_surf_list>,
     .clear = [] { g_seq_surf_list.del_all(); }},
    {.name = "non-sequential surfaces",
     .layer = Layer::surfaces,
     .build = [] { nseq_surf_list(); },
     .reset = [] { g_nseq_surf_list.reset(); },
     .capture = list_capture<&nseq_surf_list>,
     .clear = [] { g_nseq_surf_list.reset(); }},
    // Built after the surfaces, restored with the other system data.
    {.name = "fields",
     .layer = Layer::system,
     .build = [] { system_fields(); },
     .reset = [] { g_fields.reset(); },
     .capture = list_capture<&system_fields>,
     .clear = [] { g_fields.del_all(); }},
    // Emptied by blank; the memento does not hold the rays, so its undo of
    // blank does not bring them back.
    {.name = "user rays",
     .layer = Layer::rays,
     .build = [] { user_rays(); },
     .reset = [] { g_user_rays.reset_user_rays(); }},
    {.name = "analysis rays",
     .layer = Layer::rays,
     .build = [] { analysis_rays(); },
     .reset = [] { g_analysis_rays.reset_user_rays(); }},
    // With the paraxial image-distance tie. The full rebuild after a reset
    // also sets both iteration switches back to their defaults.
    {.name = "reference rays",
     .layer = Layer::first_order,
     .build = [] { ref_rays(); },
     .after_reset = [] { g_ref_rays.update_all(); },
     .capture = ref_rays_capture,
     .clear = [] { g_ref_rays.clear_pim_reactions(); }},
    // No notice to hold: the defaults are set after the reference rays' rebuild.
    {.name = "cost parameters",
     .layer = Layer::analysis,
     .build = [] { Cost_Functions::cost_intrf(); },
     .after_reset = [] { Cost_Functions::cost_intrf().set_params(Cost_Functions::Params_CostIntrf{}); },
     .capture = cost_capture},
    // The pupil grids of the last evaluation of the cost, traced into rows:
    // emptied by blank, and no part of the memento (the next evaluation
    // makes them anew).
    {.name = "cost grids",
     .layer = Layer::analysis,
     .build = [] { Cost_Functions::cost_intrf(); },
     .reset = [] { Cost_Functions::cost_intrf().clear_grid(); }},
};

}  // namespace

std::span<const Part> parts() { return k_parts; }

}  // namespace System_Parts
