#pragma once
// A store of rays of the system, by field, wavelength and zoom position (a
// slot), that follows every change of the system and traces lazily: a change
// only reshapes the store and marks it dirty; the first read after it retraces
// every ray of the store in one parallel trace.
//
// Two process-wide stores: g_user_rays (publishes USER_RAYS, 169 rays per
// slot, filled by add_user_ray; it also keeps the last single traced ray) and
// g_analysis_rays (publishes nothing, limit 144, filled by make_grid_rays; the
// optical cost keeps its grids as rows of its own, analysis/cost_function.hpp).
//
// Change notices. The store subscribes to SYSTEM_ZOOM, GLASS_HOUSE, FIELD,
// SEQ_SURF_DATA, NONSEQ_SURF_DATA and SYSTEM_SETTINGS (a change of the
// wavelengths reaches it as GLASS_HOUSE), and to REF_RAYS, which the reference
// rays announce when they set what derives from them (the automatic apertures,
// a thickness tied to the paraxial image) with the surface list muted. Every
// notice drops the last ray and marks the store dirty; besides, SYSTEM_ZOOM
// and GLASS_HOUSE make the wavelength and zoom levels follow the system's
// wavelengths and zoom positions, FIELD and SYSTEM_SETTINGS the field level
// too, the surface kinds drop the rays whose start surface is gone, and
// MULTIPLE all of these. The field level grows and shrinks at its end. The
// wavelength and zoom levels follow the identities of the wavelengths and
// positions (k_Denlambda::identity, sys_zoom_ids): the slots of a wavelength or
// position that is gone are dropped, every other slot moves to the index its
// wavelength and position have now (its rays' start records with it), and a
// new wavelength or position starts with empty slots. Notices held back and
// several changes between two notices come out the same.
//
// Identifiers are checked against the system (max_ray_id) and against the
// store's own shape, which can lag behind while notices are deferred: a slot
// outside either is absent (count 0, null, empty, nothing deleted).
//
// Main thread only. The store is neither copied nor moved (its observer refers
// to it). Pointers handed out stay valid until their ray is deleted.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/observer.hpp"
#include "ray_records/ray.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/ray_state.hpp"

class k_Ray_List {
public:
    using Slot = std::vector<std::unique_ptr<k_Ray>>;

    explicit k_Ray_List(k_Type_SystemData kind);
    k_Ray_List(std::uint64_t limit, k_Type_SystemData kind);
    ~k_Ray_List();
    k_Ray_List(const k_Ray_List&) = delete;
    k_Ray_List& operator=(const k_Ray_List&) = delete;

    // A new ray from a copy of the start record at the end of slot [field][its
    // wavelength][its zoom]; not traced now. "Ray data inconsistant, user ray
    // generation failed!" for a start that cannot be traced or a slot the store
    // does not hold; "User ray count limit already reached!" for a full slot.
    // Nothing changes on a refusal.
    void add_user_ray(const k_Param_RayTrace& start, std::uint64_t field);
    // Deletes the ray at id; later rays of its slot move down. Silent for a ray
    // that does not exist; the others keep their trace results.
    void del_user_ray(const k_Ray_ID& id);
    // The number of rays in id's slot (its ray index ignored); never traces.
    std::uint64_t count_user_rays(const k_Ray_ID& id) const;
    // The ray, traced, or null.
    k_Ray* get_user_ray(const k_Ray_ID& id);
    // The rays of id's slot, traced, in slot order.
    std::vector<k_Ray*> get_user_rays(const k_Ray_ID& id);
    // The slot holds exactly one ray per start record, in order; rays already
    // there are restarted, not remade. The limit is not consulted.
    // "k_Ray_List::make_grid_rays: Ray slot out of range!" for a slot the store
    // does not hold. With `kept` the rays keep only the segments that end on
    // that surface (k_Ray::keep_only), else every segment.
    void make_grid_rays(const k_Ray_ID& id, const std::vector<k_Param_RayTrace>& starts,
                        const std::optional<k_Surf_ID>& kept = std::nullopt);
    // Every slot emptied and the store shaped to the system; the last ray stays.
    void reset_user_rays();
    // Takes the ray (the caller's pointer becomes null); the previous one goes.
    void set_last_ray(std::unique_ptr<k_Ray>& ray);
    k_Ray* get_last_ray() const { return last_ray.get(); }
    // Retraces when dirty.
    void update();

    bool is_dirty() const { return dirty; }
    std::uint64_t get_limit() const { return limit; }
    // The store's shape: fields, wavelengths of a field, zoom slots of one.
    std::uint64_t field_slots() const { return slots.size(); }
    std::uint64_t wavelength_slots(std::uint64_t field) const;
    std::uint64_t zoom_slots(std::uint64_t field, std::uint64_t wl) const;
    k_Observer& get_observer() { return observer; }

    // ---- the steps ----
    void on_system_change(k_Type_SystemData kind);
    void resize_slots();
    void follow_positions();
    void drop_orphan_rays();
    void retrace_all();
    std::vector<k_Ray*> collect_rays() const;

private:
    // The slot of id, or null when the system or the store lacks it.
    Slot* find_slot(const k_Ray_ID& id);
    const Slot* find_slot(const k_Ray_ID& id) const;
    // The slot the store holds at these indexes, or null (no system check).
    Slot* stored_slot(std::uint64_t field, std::uint64_t wl, std::uint64_t zoom);
    template <class F>
    void for_each_slot(F&& f);

    k_Observer observer;
    bool dirty = false;
    // Every ray held starts from its start record, untraced (made or
    // restarted since the last trace): the next trace need not reset them.
    bool restarted = true;
    std::uint64_t limit = 169;
    // [field][wavelength][zoom] -> rays.
    std::vector<std::vector<std::vector<Slot>>> slots;
    // The identities of the wavelengths and zoom positions the slots are for,
    // in slot order.
    std::vector<std::uint64_t> wl_ids;
    std::vector<std::uint64_t> zoom_ids;
    std::unique_ptr<k_Ray> last_ray;
};

// The process-wide stores (built on first use, after the field list).
k_Ray_List& user_rays();
k_Ray_List& analysis_rays();
#define g_user_rays (user_rays())
#define g_analysis_rays (analysis_rays())
