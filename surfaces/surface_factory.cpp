// The surface factory and the change of surface type of both surface lists.
#include "surfaces/surface_factory.hpp"

#include <array>
#include <exception>
#include <utility>

#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/conic.hpp"
#include "surfaces/ideal.hpp"
#include "surfaces/ns_ports.hpp"
#include "surfaces/qcon.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "surfaces/toric.hpp"

namespace {

using Item = std::shared_ptr<k_Denizens_Interface>;

// A new shape of N parameters (its constructor sets its surface type).
template <class Shape, std::uint64_t N>
Item made() {
    return std::make_shared<Shape>(N);
}

struct Maker {
    k_Type_SurfType type;
    Item (*make)();
};

// One entry per type the factory makes.
constexpr std::array k_makers = {
    Maker{k_Type_SurfType::SPHERE, made<k_Sphere, 82>},
    Maker{k_Type_SurfType::CONIC, made<k_Conic, 83>},
    Maker{k_Type_SurfType::QCON, made<k_Qcon, 91>},
    Maker{k_Type_SurfType::TORIC, made<k_Toric, 92>},
    Maker{k_Type_SurfType::NSIN, made<k_NSIn_Surf, 82>},
    Maker{k_Type_SurfType::NSOUT, made<k_NSOut_Surf, 82>},
    Maker{k_Type_SurfType::IDEAL, made<k_Ideal, 84>},
};

}  // namespace

bool is_port(k_Type_SurfType type) { return type == k_Type_SurfType::NSIN || type == k_Type_SurfType::NSOUT; }

Item make_surface(k_Type_SurfType type) {
    for (const Maker& m : k_makers)
        if (m.type == type) return m.make();
    throw APPception("Surface type not supported yet!");
}

k_Item_Memento k_Surf_List::change_surf_typ(std::uint64_t pos, k_Type_SurfType type) {
    if (pos >= surfaces.size()) throw APPception("Surface position out of range!");
    Item fresh = make_surface(type);
    if (!sequential && is_port(type))
        throw APPception("NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!");
    // Nothing here holds the old surface: its deletion must not find it in use.
    const k_Denizen_Memento old_state = items[pos]->get_memento();
    k_Item_Memento rebuild_old = get_memento(pos);
    const k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
    const std::uint64_t count = items.size();

    run_deferred([this, pos, fresh = std::move(fresh), &old_state, &rebuild_old, &tables, count]() mutable {
        del_denizen(pos);
        try {
            // The list becomes the new surface's only owner.
            ins_denizen(pos, std::move(fresh));
            restore_fitting_tables(tables);
            cascade_global_positions();
            Item target = get_denizen(pos);
            old_state(target, false);
            old_state(target, true);
        } catch (...) {
            // The old surface goes back in its place, as the undo would put it.
            const std::exception_ptr failure = std::current_exception();
            fresh.reset();
            try {
                if (items.size() == count) del_denizen(pos);
                rebuild_old(*this);
            } catch (...) {
                // the caller hears of the change's own failure
            }
            std::rethrow_exception(failure);
        }
    });
    return [pos, rebuild_old = std::move(rebuild_old)](k_DenizenManager& list) {
        list.del_denizen(pos);
        rebuild_old(list);
    };
}

k_Item_Memento k_Seq_Surf_List::change_surf_typ(std::uint64_t pos, k_Type_SurfType type) {
    std::vector<unsigned long long> stops = stop_values();
    k_Item_Memento undo;
    try {
        undo = k_Surf_List::change_surf_typ(pos, type);
    } catch (...) {
        // A replacement taken back may have moved the stop: it goes back too.
        if (stops != stop_values()) restore_stop(stops);
        throw;
    }
    restore_stop(stops);
    return [undo = std::move(undo), stops = std::move(stops)](k_DenizenManager& m) {
        undo(m);
        dynamic_cast<k_Seq_Surf_List&>(m).restore_stop(stops);
    };
}
