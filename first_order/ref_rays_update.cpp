// The reference-ray store's update: the full rebuild, the reaction to change
// notices and the switches of iterative aiming, each running the steps in one
// fixed order.
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"

namespace {

// Closes the update's tracer when the steps end, however they end, with
// every stop clipping.
class Update_Tracer {
public:
    explicit Update_Tracer(k_Ref_Rays& store) : store_(store) {}
    ~Update_Tracer() {
        store_.clip_at_stops(true);
        store_.close_update_tracer();
    }
    Update_Tracer(const Update_Tracer&) = delete;
    Update_Tracer& operator=(const Update_Tracer&) = delete;

private:
    k_Ref_Rays& store_;
};

}  // namespace

void k_Ref_Rays::update_all() {
    chief_iteration = true;
    marginal_iteration = false;
    remake();
    end_update();
}

void k_Ref_Rays::rebuild() {
    remake();
    observer.notify();
    end_update();
}

void k_Ref_Rays::remake() {
    pim_reactor.register_id();
    copy_system_settings();
    diagnostics.clear();
    update_surfaces();
    held_rays.clear();
    rays.clear();
    resize_store();
    fo_props.assign(zoom_count, k_FirstOrder_Props());
    live = true;
    recompute();
}

void k_Ref_Rays::on_change(k_Type_SystemData kind) {
    if (!live) return;
    using K = k_Type_SystemData;
    diagnostics.clear();
    if (kind == K::SEQ_SURF_DATA || kind == K::NONSEQ_SURF_DATA) {
        update_surfaces();
    } else {
        // SYSTEM_ZOOM, GLASS_HOUSE, FIELD, SYSTEM_SETTINGS, and any kind that
        // may stand for several of them (MULTIPLE): the whole snapshot.
        copy_system_settings();
        update_surfaces();
        resize_store();
        resize_first_order();
    }
    recompute();
    observer.notify();
    end_update();
}

void k_Ref_Rays::recompute() {
    // Nothing derived by an earlier update enters this one: the object
    // geometry gives the aiming steps afresh (the first-order step replaces
    // them by its own), the first-order records start fresh (the primary chief
    // rays are aimed before they are estimated again), and every ray is held
    // or released anew by the step that places it. So the result is the same
    // whatever came before. That holds for a thickness tied to the paraxial
    // image too: when the image distance moves it, every step runs again with
    // the image where it now is (a ray that missed the old image, a marginal
    // ray left out for a chief ray that did, start afresh), as an update of
    // the system with that thickness set would run them. Nor does a circle an
    // earlier update sized decide a path or a step: the rays are placed and
    // the apertures sized with no automatic circle clipping, and the retrace
    // clips at every stop's new circle.
    pim_start_zoomed = pim_zoomed();
    pim_start_values = pim_reactor.get_values();
    const std::size_t base = diagnostics.size();
    const Update_Tracer tracer(*this);
    for (std::uint64_t pass = 1;; ++pass) {
        diagnostics.resize(base);
        // The surfaces as they are now (the image distance may have moved a
        // thickness in the last pass).
        clip_at_stops(false);
        open_update_tracer();
        update_object_geometry();
        fo_props.assign(fo_props.size(), k_FirstOrder_Props());
        held_rays.clear();
        place_axial_rows();
        update_chief_rays(true);
        estimate_first_order();
        update_chief_rays(false);
        define_marginal_rays();
        const Aperture_Walk& walk = set_auto_apertures();
        clip_at_stops(true);
        retrace_for_apertures(walk);
        if (!update_pim_reactor()) return;
        if (pass == k_pim_passes) break;
    }
    // The image distance still follows the thickness it is set into: the rays
    // are retraced to the image where it is now and the apertures follow them.
    diagnostics += "Error: the paraxial image distance does not settle, the rays follow its last value.\n";
    open_update_tracer();
    retrace_all();
    set_auto_apertures();
    retrace_all();
}

// A switch changes how the rays are aimed, nothing of the system: the rays,
// the apertures, a tied thickness and the diagnostics are those of an update
// with the switch set, whatever the store held before.
void k_Ref_Rays::iterate_all_chiefs(bool on) {
    chief_iteration = on;
    update_for_switch();
}

void k_Ref_Rays::iterate_marginals(bool on) {
    marginal_iteration = on;
    update_for_switch();
}

void k_Ref_Rays::update_for_switch() {
    if (!live) return;
    diagnostics.clear();
    recompute();
    observer.notify();
    end_update();
}
