// The mementos of the surface lists: the surface at one position, and the whole
// list (with the stop for the sequential list). Beyond what the item model
// restores, a surface list puts back the global reference tables, which every
// insertion and deletion renumbers, after its surfaces, and then recomputes
// the global positions.
#include <typeinfo>

#include "core/restore_scope.hpp"

#include "surfaces/seq_surf_list.hpp"

// Starts from the tables as they are now, replaces only the groups that fit, and hands all five
// back together. Tables 0 and 3 belong to the SEQ rows, 1, 2 and 4 to the NSEQ rows. A copy taken
// with 5 SEQ and 2 NSEQ rows, run when there are 6 and 2, changes nothing: the NSEQ counts agree,
// but those rows may name SEQ positions that have shifted since.
void k_Surf_List::restore_fitting_tables(const k_Ref_Tables& copy) {
    k_GlobalSurfRefs& refs = g_glb_surf_refs;
    k_Ref_Tables now = refs.copy_tables();
    const std::uint64_t seq_rows = refs.seq_rows(), nseq_rows = refs.nseq_rows();
    const bool seq_fits = copy[0].size() == seq_rows && copy[3].size() == seq_rows;
    if (seq_fits) {
        now[0] = copy[0];
        now[3] = copy[3];
    }
    // The NSEQ rows name SEQ surfaces too.
    if (seq_fits && copy[1].size() == nseq_rows && copy[2].size() == nseq_rows && copy[4].size() == nseq_rows) {
        now[1] = copy[1];
        now[2] = copy[2];
        now[4] = copy[4];
    }
    refs.restore_tables(now);
}

k_Item_Memento k_Surf_List::get_memento(std::uint64_t pos) const {
    k_Item_Memento item = k_DenizenManager::get_memento(pos);
    k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
    // The order matters. The item comes first, because its insertion renumbers the tables and
    // brings the row count back to that of the copy; the cascade comes last, because it reads both
    // surfaces and references. The cast throws when the memento is run on a manager that is no
    // surface list.
    return announced_once([item = std::move(item), tables = std::move(tables)](k_DenizenManager& m) {
        k_Surf_List& list = dynamic_cast<k_Surf_List&>(m);
        item(list);
        restore_fitting_tables(tables);
        list.cascade_global_positions();
    });
}

k_Manager_Memento k_Surf_List::get_memento() const {
    k_Manager_Memento items_memento = k_DenizenManager::get_memento();
    k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
    return [items_memento = std::move(items_memento), tables = std::move(tables)](k_DenizenManager& m,
                                                                                  bool reactions) {
        k_Surf_List& list = dynamic_cast<k_Surf_List&>(m);
        items_memento(list, reactions);
        // The tables and frames were put back in the pass that rebuilt the surfaces, so the
        // reactions pass ends here.
        if (reactions) return;
        restore_fitting_tables(tables);
        list.cascade_global_positions();
    };
}

k_Manager_Memento k_Seq_Surf_List::get_memento() const {
    k_Manager_Memento inner = k_Surf_List::get_memento();
    std::vector<unsigned long long> stops = stop_values();
    return [inner = std::move(inner), stops = std::move(stops)](k_DenizenManager& m, bool reactions) {
        k_Seq_Surf_List& list = dynamic_cast<k_Seq_Surf_List&>(m);
        k_RestoreScope restoring;
        inner(list, reactions);
        // The stop is a surface position, so it is set after inner has rebuilt the surfaces, and
        // in that pass only.
        if (!reactions) list.restore_stop(stops);
        restoring.finish();
    };
}

k_Item_Memento k_Seq_Surf_List::get_memento(std::uint64_t pos) const {
    k_Item_Memento inner = k_Surf_List::get_memento(pos);
    std::vector<unsigned long long> stops = stop_values();
    // One notice at the end, as the surface list's memento gives.
    return announced_once([inner = std::move(inner), stops = std::move(stops)](k_DenizenManager& m) {
        k_Seq_Surf_List& list = dynamic_cast<k_Seq_Surf_List&>(m);
        k_RestoreScope restoring;
        inner(list);
        list.restore_stop(stops);
        restoring.finish();
    });
}

// The stop values are read when this is called, not when the undo runs. They are put back after
// the deletion, so they replace whatever the deletion did to the stop.
k_Item_Memento k_Seq_Surf_List::insertion_undo(std::uint64_t pos) const {
    std::vector<unsigned long long> stops = stop_values();
    return announced_once([pos, stops = std::move(stops)](k_DenizenManager& m) {
        k_Seq_Surf_List& list = dynamic_cast<k_Seq_Surf_List&>(m);
        k_RestoreScope restoring;
        list.del_denizen(pos);
        list.restore_stop(stops);
        restoring.finish();
    });
}

void k_Seq_Surf_List::restore_stop(const std::vector<unsigned long long>& values) {
    k_RestoreScope restoring;
    // More than one value means the stop was zoomed. The zoom state is matched first, so that each
    // value then has its own place: a single value 4 on a zoomed stop dezooms it and then sets 4
    // at zoom position 0.
    if (values.size() > 1)
        stop_position.zoom();
    else if (!stop_position.not_zoomed())
        stop_position.dezoom(0);
    for (std::uint64_t z = 0; z < values.size(); ++z) set_stop(values[z], z);
    restoring.finish();
}
