// The whole-system memento.
#include "commands/system_memento.hpp"

#include <cstdint>
#include <utility>

#include "analysis/cost_function.hpp"
#include "commands/film_system.hpp"
#include "core/mementos.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {

// A list's memento bound to its process-wide list: called with the phase flag.
template <class List> std::function<void(bool)> bound(List& (*list)()) {
    return [list, m = list().get_memento()](bool reactions) { m(list(), reactions); };
}

struct System_Capture {
    std::function<void(bool)> waves, fields, seq, nseq, settings;
    std::function<void(bool)> films;
    std::function<void()> glasses;
    std::function<void()> pim;
    bool chief_flag = true;
    bool marginal_flag = false;
    Cost_Functions::Params_CostIntrf cost;
    std::uint64_t zooms = 0;
};

// The system with the captured number of zoom positions, whatever it has now:
// every value back to one position first, so that each list's memento finds
// single values to zoom again. The position the listings show is no part of
// the system: it stays where it was when it still exists.
void zoom_step(std::uint64_t zooms) {
    const std::uint64_t shown = g_display_zoom;
    if (g_num_zooms != 0) sys_dezoom_to(0);
    if (zooms != 0) sys_set_zooms(zooms);
    if (shown <= g_num_zooms) sys_set_display_zoom(shown);
}

// Nothing may hold a user glass when the glasses in use are put back (their
// memento inserts every captured glass anew): the lists that hold glasses are
// emptied first, then the glasses. Each list's memento rebuilds it after.
void release_glasses() {
    g_seq_surf_list.reset();
    g_nseq_surf_list.reset();
    film_library().film_remove_all();
    g_glasses_in_use.reset();
}

void restore(const System_Capture& c) {
    k_NoticeHold hold;
    zoom_step(c.zooms);
    release_glasses();
    // Every list's items and values, then every list's reactions: a reaction
    // source is back, whatever list it lies in, before any reaction is set up.
    c.waves(false);
    c.fields(false);
    c.settings(false);
    c.glasses();
    c.films(false);
    c.seq(false);
    c.nseq(false);
    // The paraxial image distance a THI may follow at any zoom position.
    c.pim();
    c.waves(true);
    c.fields(true);
    c.settings(true);
    c.films(true);
    c.seq(true);
    c.nseq(true);
    Cost_Functions::cost_intrf().set_params(c.cost);
    hold.deliver();
    g_ref_rays.iterate_all_chiefs(c.chief_flag);
    g_ref_rays.iterate_marginals(c.marginal_flag);
}

}  // namespace

std::function<void()> get_system_memento() {
    System_Capture c;
    c.waves = bound(&system_wavelengths);
    c.fields = bound(&system_fields);
    c.seq = bound(&seq_surf_list);
    c.nseq = bound(&nseq_surf_list);
    c.settings = bound(&system_settings);
    c.films = [m = Film_System::aux_film_store_mnto()](bool reactions) {
        if (!reactions) film_library().film_remove_all();
        m(reactions);
    };
    c.glasses = [m = g_glasses_in_use.get_memento()] { m(g_glasses_in_use, false); };
    c.pim = g_ref_rays.pim_memento();
    c.chief_flag = g_ref_rays.get_chief_flag();
    c.marginal_flag = g_ref_rays.get_marginal_flag();
    c.cost = Cost_Functions::cost_intrf().get_params();
    c.zooms = g_num_zooms;
    return [c = std::move(c)] { restore(c); };
}

}  // namespace Undo_UI
