/*
 * Keeps rays in nested vectors of slots and brings their traces up to date on demand. A system
 * notice enters through on_system_change, which reshapes or prunes the slots, drops the last ray
 * and sets dirty; get_user_ray and get_user_rays call update first, and that retraces the whole
 * store if dirty is set. Slots own the rays, while the tracer and the callers receive raw
 * pointers. The shape of the slots and the two identity lists must change together, since
 * follow_positions finds the old place of a slot through those lists.
 */
#include "rays/ray_list.hpp"

#include <algorithm>

#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/tracer.hpp"
#include "system/field_list.hpp"
#include "system/wavelength_list.hpp"

namespace {

using K = k_Type_SystemData;

// The count of a level: the index of max_ray_id plus one (0 for an empty list).
std::uint64_t count_of(std::uint64_t max_index) { return max_index + 1; }

}  // namespace

// The callback captures this, which ties the observer to the address of the store. No slots are
// made here: until a notice or reset_user_rays runs resize_slots, add_user_ray finds no slot and
// throws.
k_Ray_List::k_Ray_List(k_Type_SystemData kind)
    : observer(kind, [this](k_Type_SystemData k) { on_system_change(k); }) {
    if (kind != K::NONE) observer.publish();
    for (const K k : {K::SYSTEM_ZOOM, K::GLASS_HOUSE, K::FIELD, K::SEQ_SURF_DATA, K::NONSEQ_SURF_DATA,
                      K::SYSTEM_SETTINGS, K::REF_RAYS})
        observer.subscribe(k);
}

k_Ray_List::k_Ray_List(std::uint64_t limit_, k_Type_SystemData kind) : k_Ray_List(kind) { limit = limit_; }

k_Ray_List::~k_Ray_List() {
    // The rays go before the members are destroyed; the observer, declared first, is destroyed
    // last.
    last_ray.reset();
    slots.clear();
}

// ---- shape --------------------------------------------------------------------------------

std::uint64_t k_Ray_List::wavelength_slots(std::uint64_t field) const {
    return field < slots.size() ? slots[field].size() : 0;
}

std::uint64_t k_Ray_List::zoom_slots(std::uint64_t field, std::uint64_t wl) const {
    return wl < wavelength_slots(field) ? slots[field][wl].size() : 0;
}

k_Ray_List::Slot* k_Ray_List::stored_slot(std::uint64_t field, std::uint64_t wl, std::uint64_t zoom) {
    // This one test covers all three indexes: a missing field has 0 wavelengths, a missing
    // wavelength 0 zoom slots, and an unsigned zoom is always >= 0.
    if (zoom >= zoom_slots(field, wl)) return nullptr;
    return &slots[field][wl][zoom];
}

k_Ray_List::Slot* k_Ray_List::find_slot(const k_Ray_ID& id) {
    const k_Ray_ID max = max_ray_id();
    // For an empty list the maximum has wrapped to the largest value and refuses nothing; the
    // store's own shape then decides in stored_slot.
    if (id.field > max.field || id.wl > max.wl || id.zoom > max.zoom) return nullptr;
    return stored_slot(id.field, id.wl, id.zoom);
}

const k_Ray_List::Slot* k_Ray_List::find_slot(const k_Ray_ID& id) const {
    // The cast is harmless to a const store because the other overload only looks the slot up.
    return const_cast<k_Ray_List*>(this)->find_slot(id);
}

template <class F>
void k_Ray_List::for_each_slot(F&& f) {
    for (auto& field : slots)
        for (auto& wl : field)
            for (Slot& slot : wl) f(slot);
}

namespace {

// The index of the identity among ids, or ids.size().
std::size_t index_of(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

}  // namespace

// Rebuilds the wavelength and zoom levels by identity. If the wavelength identities go from {7, 8,
// 9} to {8, 9}, new index 0 takes the slots of old index 1, and the start records of their rays
// change from wl 1 to wl 0.
void k_Ray_List::follow_positions() {
    std::vector<std::uint64_t> wls;
    for (const k_Denlambda* w : g_system_wavelengths.denlambdas) wls.push_back(w->identity);
    const std::vector<std::uint64_t>& zooms = sys_zoom_ids();
    const auto shaped = [&](const std::vector<std::vector<Slot>>& field) {
        return field.size() == wls.size() &&
               std::all_of(field.begin(), field.end(), [&](const auto& wl) { return wl.size() == zooms.size(); });
    };
    // Equal identities are not enough to stop here: resize_slots may just have appended fields
    // that have no wavelength level yet, and shaped catches those.
    if (wls == wl_ids && zooms == zoom_ids && std::all_of(slots.begin(), slots.end(), shaped)) return;
    for (auto& field : slots) {
        std::vector<std::vector<Slot>> moved(wls.size());
        for (std::size_t i = 0; i < wls.size(); ++i) {
            moved[i].resize(zooms.size());
            const std::size_t j = index_of(wl_ids, wls[i]);
            // Catches two cases: an identity that was not there before, for which index_of returns
            // the size of wl_ids, and a newly appended field, whose size is 0. The slots stay
            // empty in both.
            if (j >= field.size()) continue;
            for (std::size_t k = 0; k < zooms.size(); ++k) {
                const std::size_t m = index_of(zoom_ids, zooms[k]);
                if (m >= field[j].size()) continue;
                for (const std::unique_ptr<k_Ray>& r : field[j][m]) {
                    // Rays whose indexes already agree are left alone, so they are not given a new
                    // start for nothing.
                    if (r->start.wl == i && r->start.zoom == k) continue;
                    k_Param_RayTrace start = r->start;
                    start.wl = i;
                    start.zoom = k;
                    r->set_start(start);
                }
                moved[i][k] = std::move(field[j][m]);
            }
        }
        // Slots that were not moved out are destroyed here with their rays, and pointers to those
        // rays end with them.
        field = std::move(moved);
    }
    // The identity lists are replaced only after the loop, because each field still looks up its
    // old indexes in them.
    wl_ids = std::move(wls);
    zoom_ids = zooms;
}

void k_Ray_List::resize_slots() {
    // Fields are resized first so that follow_positions can shape the new ones. An empty field
    // list wraps to the largest index, count_of brings that back to 0, and the store is emptied.
    slots.resize(count_of(max_ray_id().field));
    follow_positions();
}

void k_Ray_List::drop_orphan_rays() {
    for_each_slot([](Slot& slot) {
        // Surviving rays keep their order but move down, so the ray index in an identifier may
        // name another ray afterwards.
        std::erase_if(slot, [](const std::unique_ptr<k_Ray>& r) { return !get_surface_by_id(r->start.state.sur); });
    });
}

// ---- notices and tracing ----------------------------------------------------------------------

void k_Ray_List::on_system_change(k_Type_SystemData kind) {
    switch (kind) {
        case K::SYSTEM_ZOOM:
        case K::GLASS_HOUSE: follow_positions(); break;
        case K::NONSEQ_SURF_DATA:
        case K::SEQ_SURF_DATA: drop_orphan_rays(); break;
        case K::FIELD:
        case K::SYSTEM_SETTINGS: resize_slots(); break;
        case K::MULTIPLE:
            resize_slots();  // fields, then wavelengths and zoom positions
            drop_orphan_rays();
            break;
        // REF_RAYS ends up here: the shape stays, and the two lines after the switch still apply.
        default: break;
    }
    // This runs for every kind of notice, so a pointer from get_last_ray must not be kept across a
    // system change.
    last_ray.reset();
    dirty = true;
}

std::vector<k_Ray*> k_Ray_List::collect_rays() const {
    std::vector<k_Ray*> rays;
    std::uint64_t n = 0;
    for (const auto& field : slots)
        for (const auto& wl : field)
            for (const Slot& slot : wl) n += slot.size();
    // The rays are counted first so that the list is allocated once. Its order is field,
    // wavelength, zoom position, then index in the slot.
    rays.reserve(n);
    for (const auto& field : slots)
        for (const auto& wl : field)
            for (const Slot& slot : wl)
                for (const auto& r : slot) rays.push_back(r.get());
    return rays;
}

void k_Ray_List::retrace_all() {
    k_Tracer tracer(1e-6, k_Tracer::k_segment_limit);
    std::vector<k_Ray*> rays = collect_rays();
    // The zoom positions of the slots that hold rays, and each ray restarted
    // in the job that traces it.
    std::vector<bool> zooms;
    for (const auto& field : slots)
        for (const auto& wl : field)
            for (std::size_t z = 0; z < wl.size(); ++z)
                if (!wl[z].empty()) {
                    // The flags grow only as far as the highest zoom position in use: rays at
                    // positions 0 and 2 give {true, false, true}.
                    if (zooms.size() <= z) zooms.resize(z + 1, false);
                    zooms[z] = true;
                }
    tracer.trace_rays(rays, true, zooms, !restarted);
    // Cleared after the trace, so an exception from it leaves the store dirty and the next read
    // tries again.
    dirty = false;
    restarted = false;
}

void k_Ray_List::update() {
    if (dirty) retrace_all();
}

// ---- the rays ----------------------------------------------------------------------------------

void k_Ray_List::add_user_ray(const k_Param_RayTrace& start, std::uint64_t field) {
    // The start is checked against the system and the slot against the store's shape, since either
    // can refuse on its own.
    Slot* slot = is_valid_ray_start(start) ? stored_slot(field, start.wl, start.zoom) : nullptr;
    if (!slot) throw APPception("Ray data inconsistant, user ray generation failed!");
    if (slot->size() >= limit) throw APPception("User ray count limit already reached!");
    slot->push_back(std::make_unique<k_Ray>(start));
    // One new ray makes the next read retrace the whole store, so adding many rays before reading
    // costs a single trace.
    dirty = true;
}

void k_Ray_List::del_user_ray(const k_Ray_ID& id) {
    Slot* slot = find_slot(id);
    if (!slot || id.ray >= slot->size()) return;
    // dirty is left as it is: removing a ray does not affect the results of the others.
    slot->erase(slot->begin() + static_cast<std::ptrdiff_t>(id.ray));
}

std::uint64_t k_Ray_List::count_user_rays(const k_Ray_ID& id) const {
    const Slot* slot = find_slot(id);
    return slot ? slot->size() : 0;
}

k_Ray* k_Ray_List::get_user_ray(const k_Ray_ID& id) {
    // The update comes before the lookup and covers the whole store, even when id turns out to
    // name no ray.
    update();
    Slot* slot = find_slot(id);
    return slot && id.ray < slot->size() ? (*slot)[id.ray].get() : nullptr;
}

std::vector<k_Ray*> k_Ray_List::get_user_rays(const k_Ray_ID& id) {
    update();
    std::vector<k_Ray*> out;
    if (const Slot* slot = find_slot(id)) {
        out.reserve(slot->size());
        for (const auto& r : *slot) out.push_back(r.get());
    }
    return out;
}

namespace {

// Ray k of the slot restarted (or made) from the record, its path keeping
// what `kept` says.
void fill_grid_ray(k_Ray_List::Slot& slot, std::uint64_t k, const k_Param_RayTrace& record,
                   const std::optional<k_Surf_ID>& kept) {
    // An existing ray object is reused, so pointers to it survive a new set of starts.
    if (slot[k])
        slot[k]->set_start(record);
    else
        slot[k] = std::make_unique<k_Ray>(record);
    // The choice is set on both branches because a reused ray could otherwise keep the one from an
    // earlier call.
    if (kept)
        slot[k]->keep_only(*kept);
    else
        slot[k]->keep_all();
}

}  // namespace

void k_Ray_List::make_grid_rays(const k_Ray_ID& id, const std::vector<k_Param_RayTrace>& starts,
                                const std::optional<k_Surf_ID>& kept) {
    Slot* slot = stored_slot(id.field, id.wl, id.zoom);
    if (!slot) throw APPception("k_Ray_List::make_grid_rays: Ray slot out of range!");
    // Shrinking deletes the rays at the end; growing adds null pointers, which the loop must fill
    // before the slot is traced. With 3 rays and 5 starts, rays 0 to 2 are restarted and 3 and 4
    // are made. The records are not compared with id, so their wl and zoom must agree with it.
    slot->resize(starts.size());
    for (std::uint64_t k = 0; k < starts.size(); ++k) fill_grid_ray(*slot, k, starts[k], kept);
    dirty = true;
}

void k_Ray_List::reset_user_rays() {
    // An empty store has nothing to trace, so a pending retrace is cancelled.
    dirty = false;
    resize_slots();
    for_each_slot([](Slot& slot) { slot.clear(); });
    // Holds trivially for an empty store, and lets the next trace skip the restart of rays added
    // from here on.
    restarted = true;
}

void k_Ray_List::set_last_ray(std::unique_ptr<k_Ray>& ray) { last_ray = std::move(ray); }

// ---- the process-wide stores ---------------------------------------------------------------------

k_Ray_List& user_rays() {
    system_fields();  // the lists the store follows outlive it
    static k_Ray_List list(K::USER_RAYS);
    return list;
}

k_Ray_List& analysis_rays() {
    // Function-local statics are destroyed in reverse order of construction, so building the user
    // store first makes it outlive this one.
    user_rays();
    static k_Ray_List list(144, K::NONE);
    return list;
}
