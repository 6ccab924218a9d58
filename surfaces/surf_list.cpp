/*
 * Keeps an ordered list of surfaces in step with three things derived from it: plain pointers to
 * the shapes, the shapes active at each zoom position, and the rows of a global reference table.
 * Insertion and deletion change the base manager's items first, then the pointers and the table,
 * and end by rebuilding the active lists and notifying observers. A parameter change goes through
 * refresh_for_param, which redoes only what that parameter affects. The non-sequential list is a
 * single shared object, created and registered on first use.
 */
#include "surfaces/surf_list.hpp"

#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_library.hpp"
#include "surfaces/sphere.hpp"
#include "surfaces/surface_factory.hpp"

namespace {
using P = k_Type_Params;

// The initialiser runs for its side effect at program start. It stores only the accessor; the list
// itself is not built until something calls it.
[[maybe_unused]] const bool g_nseq_registered = [] {
    set_manager_accessor(k_Type_Denizens::N, [](const std::string&) -> k_DenizenManager* {
        return &nseq_surf_list();
    });
    return true;
}();

// The range test depends on the order of k_Type_Params: a code placed after THI, other than REPOS,
// starts no update of global positions.
bool is_frame_code(P code) {
    const auto c = static_cast<std::int32_t>(code);
    return (c >= 0 && c <= static_cast<std::int32_t>(P::THI)) || code == P::REPOS;
}

}  // namespace

k_Surf_List& nseq_surf_list() {
    film_library();  // the materials the surfaces hold outlive the list
    glb_surf_refs();
    static k_Surf_List list(k_no_surface, k_Type_Denizens::N, k_Type_SystemData::NONSEQ_SURF_DATA);
    // The comma expression makes registration part of initialising a static, so it happens once,
    // after the list is constructed.
    [[maybe_unused]] static const bool registered = (glb_surf_refs().register_surf_list(list), true);
    return list;
}

// ---- construction -----------------------------------------------------------------

k_Surf_List::k_Surf_List(std::uint64_t max_count, k_Type_Denizens kind, k_Type_SystemData data_kind)
    : k_DenizenManager(max_count, kind, data_kind) {
    if (kind == k_Type_Denizens::S)
        sequential = true;
    else if (kind != k_Type_Denizens::N)
        throw APPception("k_Surf_List::k_Surf_List: Unknown surface list type!");
    // The active lists hold one entry per zoom position, so a change in the number of zooms must
    // rebuild them.
    observer.subscribe(k_Type_SystemData::SYSTEM_ZOOM);
}

k_Surf_List::~k_Surf_List() {
    // The pointers own nothing; they are dropped before the base class destructor runs.
    surfaces.clear();
    active_lists.clear();
}

bool k_Surf_List::is_registered() const { return g_glb_surf_refs.get_surf_list(sequential) == this; }

// ---- changes ----------------------------------------------------------------------

void k_Surf_List::on_system_change(k_Type_SystemData kind) {
    k_DenizenManager::on_system_change(kind);
    if (kind == k_Type_SystemData::SYSTEM_ZOOM) rebuild_active_lists();
}

void k_Surf_List::param_changed(std::uint64_t, k_Type_Params code) {
    // A surface that reports while the list is between two steps of a change
    // (its items and shapes not yet in step) only announces: the change brings
    // everything up to date at its end.
    if (refreshes()) refresh_for_param(code);
}

void k_Surf_List::refresh_for_param(k_Type_Params code) {
    if (code == P::RFR) {
        update_directions();
    } else if (code == P::IGNR) {
        update_directions();
        rebuild_active_lists();
    } else if (is_frame_code(code)) {
        cascade_global_positions();
    }
}

void k_Surf_List::ins_denizen(std::uint64_t pos, Item item) {
    // An empty item stands for a default sphere. The checks that follow come before the first
    // change, so a rejected surface leaves the list as it was.
    if (!item) item = std::make_shared<k_Sphere>();
    k_Sphere* shape = dynamic_cast<k_Sphere*>(item.get());
    if (shape == nullptr) throw APPception("k_Surf_List::ins_denizen: Denizen is not a surface!");
    const auto type = static_cast<k_Type_SurfType>(shape->surf_type);
    if (!sequential && is_port(type))
        throw APPception("NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!");
    // The rows of the reference table belong to the registered lists alone.
    if (!is_registered()) throw APPception("k_Surf_List::ins_denizen: Surface list not registered!");
    k_DenizenManager::ins_denizen(pos, item);
    // Goes in at the same index as the item, because surfaces[i] must point to the shape held by
    // items[i].
    surfaces.insert(surfaces.begin() + static_cast<std::ptrdiff_t>(pos), shape);
    g_glb_surf_refs.ins_surf(pos, sequential);
    if (!sequential) {
        cascade_global_positions();
        update_directions();
    }
    rebuild_active_lists();
    observer.notify();
}

void k_Surf_List::del_denizen(std::uint64_t pos) {
    k_DenizenManager::del_denizen(pos);
    // The base call may have released the last owner, so this pointer is erased without being
    // read, before anything walks the list again.
    surfaces.erase(surfaces.begin() + static_cast<std::ptrdiff_t>(pos));
    if (is_registered()) g_glb_surf_refs.del_surf(pos, sequential);
    if (!sequential) {
        cascade_global_positions();
        update_directions();
    }
    rebuild_active_lists();
    observer.notify();
}

void k_Surf_List::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    k_DenizenManager::dezoom_param(pos, k, z);
    refresh_for_param(k);
    observer.notify();
}

void k_Surf_List::check_not_in_use(std::uint64_t pos) const {
    // The list's own shared pointer counts as one, so a higher count means another holder. The
    // message counts from one: index 0 is reported as 1.
    if (items[pos].use_count() > 1) throw APPception(head() + " " + std::to_string(pos + 1) + " : Denizen in use!");
}

void k_Surf_List::check_none_in_use() const {
    for (std::uint64_t i = 0; i < items.size(); ++i) check_not_in_use(i);
}

void k_Surf_List::reset() {
    // All items are checked before any is deleted, so one surface in use stops the reset with the
    // list intact.
    check_none_in_use();
    Held_Change change(*this);
    change.arm();
    // Deleting from the end keeps the remaining indices valid and shifts no elements.
    for (std::uint64_t n = items.size(); n > 0; --n) del_denizen(n - 1);
    surfaces.clear();
    active_lists.clear();
    rebuild_active_lists();
    k_DenizenManager::reset();
    change.finish();
}

// ---- reading ----------------------------------------------------------------------

bool k_Surf_List::is_ignored(std::uint64_t pos, std::uint64_t z) const {
    check_position(pos);
    // Positions run from 0 to g_num_zooms inclusive: with g_num_zooms = 2, the values 0, 1 and 2
    // are accepted.
    if (z > g_num_zooms) throw APPception("k_Surf_List::is_ignored: Zoom position out of range!");
    return at(pos).ignore_flag.value_at(z);
}

void k_Surf_List::rebuild_active_lists() {
    active_lists.assign(g_num_zooms + 1, Surfaces());
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        Surfaces& list = active_lists[z];
        list.reserve(surfaces.size());
        for (k_Sphere* s : surfaces)
            if (!s->ignore_flag.value_at(z)) list.push_back(s);
    }
}

std::vector<k_Surf_List::Surfaces> k_Surf_List::get_active_lists() const {
    std::vector<Surfaces> lists;
    lists.reserve(active_lists.size() + 1);
    // The full list comes first, so the active list of zoom position z is at index z + 1.
    lists.push_back(surfaces);
    lists.insert(lists.end(), active_lists.begin(), active_lists.end());
    return lists;
}

Eigen::Vector3d k_Surf_List::get_glb_position(std::uint64_t i, std::uint64_t z) const {
    check_position(i);
    if (z > g_num_zooms) throw APPception("k_Surf_List::get_glb_position: Zoom position out of range!");
    return at(i).surface_position.value_at(z);
}

Eigen::Matrix3d k_Surf_List::get_glb_rotation(std::uint64_t i, std::uint64_t z) const {
    check_position(i);
    if (z > g_num_zooms) throw APPception("k_Surf_List::get_glb_position: Zoom position out of range!");
    return at(i).surface_rotation.value_at(z);
}

void k_Surf_List::set_auto_aperture(std::uint64_t pos, double value) {
    check_position(pos);
    announcing_only = true;
    // Clears the flag on leaving the function, also when setting the aperture throws.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{announcing_only};
    at(pos).aut_ape.set(0, value);
}
