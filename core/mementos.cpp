// The base item memento (k_Denizen) and the base item and list mementos
// (k_DenizenManager).
#include "core/mementos.hpp"

#include <algorithm>

#include "core/denizen.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/observer.hpp"
#include "core/prm_state.hpp"

namespace {
// The mementos take the item pointer by non-const reference, so callers store this result in a
// named variable before passing it.
std::shared_ptr<k_Denizens_Interface> no_item() { return nullptr; }
}  // namespace

// The closure captures copies and not this, so it can run after the item is gone. states[n]
// belongs to keys[n], and the restore indexes both with the same n.
k_Denizen_Memento k_Denizen::get_memento() const {
    const std::string captured_comment = comment;
    const bool captured_registered = registered;
    const std::vector<k_Type_Params> keys = memento_params();
    std::vector<k_Prm_State> states;
    states.reserve(keys.size());
    for (k_Type_Params k : keys) states.push_back(get_prm_state(k));
    const std::uint64_t count = N;
    return [count, keys, states, captured_comment, captured_registered](
               std::shared_ptr<k_Denizens_Interface>& item,
               bool reactions_phase) -> std::shared_ptr<k_Denizens_Interface> {
        // This call ignores the phase and leaves the caller's pointer empty, so the caller must
        // keep the returned item and call again to fill it.
        if (!item) return std::make_shared<k_Denizen>(count);
        // A keyword the item does not take is dropped with its reactions: one
        // it lacks, or one its modes do not use (a change of surface type
        // writes a grating's terms into a shape without a grating). The modes
        // are the item's own before its base keywords come back.
        const std::vector<k_Type_Params> active = item->get_active_params();
        const auto takes = [&active](k_Type_Params k) {
            return std::find(active.begin(), active.end(), k) != active.end();
        };
        if (!reactions_phase) {
            item->set_comment(captured_comment);
            if (captured_registered) item->register_reactors();
            for (std::size_t n = 0; n < keys.size(); ++n) {
                const k_Type_Params k = keys[n];
                if (!takes(k)) continue;
                const k_Prm_State& s = states[n];
                // Zooming comes before the writes: with three values, zoom_param runs once and
                // set_value then gets j = 0, 1 and 2.
                if (s.values.size() > 1) item->zoom_param(k);
                for (std::uint64_t j = 0; j < s.values.size(); ++j) {
                    item->set_value(k, j, s.values[j]);
                    // The flag lists may be shorter than values, and a missing entry counts as not
                    // set. With three values and one variable flag, only j = 0 can be varied.
                    if (j < s.variable.size() && s.variable[j]) item->vary(k, j);
                    if (j < s.tolerating.size() && s.tolerating[j]) item->set_tol(k, j, s.tolerance[j]);
                }
            }
            return item;
        }
        for (std::size_t n = 0; n < keys.size(); ++n) {
            if (!takes(keys[n])) continue;
            // The item serves only as the filter here; the escort is built from the id captured in
            // the state.
            states[n].restore_reactions(k_DenizenEscort(states[n].id));
        }
        return item;
    };
}

k_Item_Memento k_DenizenManager::announced_once(k_Item_Memento restore) {
    return [restore = std::move(restore)](k_DenizenManager& m) {
        k_AnnounceOnce announce(m.observer);
        restore(m);
        announce.finish();
    };
}

// Only the position is captured, so later insertions or deletions that shift the item must be
// undone before this runs.
k_Item_Memento k_DenizenManager::insertion_undo(std::uint64_t pos) const {
    return [pos](k_DenizenManager& list) { list.del_denizen(pos); };
}

k_Item_Memento k_DenizenManager::get_memento(std::uint64_t pos) const {
    check_position(pos);
    const k_Denizen_Memento item_memento = items[pos]->get_memento();
    return [pos, item_memento](k_DenizenManager& list) {
        k_NoticeHold hold;
        std::shared_ptr<k_Denizens_Interface> empty = no_item();
        std::shared_ptr<k_Denizens_Interface> item = item_memento(empty, false);
        // The bare item joins the list before its values and reactions are applied, so both phases
        // act on an item already in place.
        list.ins_denizen(pos, item);
        item_memento(item, false);
        item_memento(item, true);
        hold.deliver();
    };
}

// One closure is kept per item in list order. The caller runs the false phase, then the true
// phase, with no change of positions between them, because both address items by index.
k_Manager_Memento k_DenizenManager::get_memento() const {
    const std::string captured_label = label;
    std::vector<k_Denizen_Memento> captured;
    captured.reserve(items.size());
    for (const Item& item : items) captured.push_back(item->get_memento());
    return [captured_label, captured](k_DenizenManager& list, bool reactions_phase) {
        k_NoticeHold hold;
        if (!reactions_phase) {
            list.reset();
            // The size is read once and position 0 is deleted each time, so three remaining items
            // mean three deletions at 0.
            for (std::uint64_t n = list.size(); n > 0; --n) list.del_denizen(0);
            list.assign_label(captured_label);
            for (std::uint64_t i = 0; i < list.size(); ++i) list.relabel(i);
            for (std::uint64_t j = 0; j < captured.size(); ++j) {
                std::shared_ptr<k_Denizens_Interface> empty = no_item();
                list.ins_denizen(j, captured[j](empty, false));
            }
            // Values wait until the whole list stands: three items are inserted at 0, 1 and 2
            // before the first is filled.
            for (std::uint64_t j = 0; j < captured.size(); ++j) {
                std::shared_ptr<k_Denizens_Interface> item = list.get_denizen(j);
                captured[j](item, false);
            }
        } else {
            for (std::uint64_t j = 0; j < captured.size(); ++j) {
                std::shared_ptr<k_Denizens_Interface> item = list.get_denizen(j);
                captured[j](item, true);
            }
        }
        // Each phase delivers its own batch, unless the caller already holds notices back; then
        // both phases share the outer delivery.
        hold.deliver();
    };
}
