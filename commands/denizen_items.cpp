// Items of every list: undoable insertion and deletion, the delete guards, the
// count, the user label and the ordinal.
#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

void check_denizen_deletable(std::uint64_t pos, k_DenizenManager& list) {
    if (auto* seq = dynamic_cast<k_Seq_Surf_List*>(&list)) {
        if (pos == 1 || pos == seq->size()) throw APPception("Cannot delete object or image surface!");
        // The stop at any zoom position, whichever is displayed.
        for (const unsigned long long stop : seq->stop_values())
            if (pos - 1 == stop) throw APPception("Stop surface cannot be deleted!");
    } else if (dynamic_cast<k_DenWaves*>(&list) != nullptr) {
        if (pos == 1 && list.size() == 1) throw APPception("At least one wavelength must be defined!");
    } else if (dynamic_cast<k_Fields*>(&list) != nullptr) {
        if (pos == 1 && list.size() == 1) throw APPception("At least one field must be defined!");
    }
}

void Denizen_System::aux_ins_denizen(std::uint64_t index, const k_DenizenEscort& escort,
                                     std::shared_ptr<k_Denizens_Interface> item) {
    k_DenizenManager& list = *escort.get_manager();
    std::function<void()> kept = recording() ? kept_values_memento() : nullptr;
    const k_Item_Memento undo = recording() ? list.insertion_undo(index) : nullptr;
    list.ins_denizen(index, std::move(item));
    count_applied_change();
    if (!recording()) return;
    // Unlike every other command the insertion comes first: the redo is the
    // memento of the item as it stands in the list.
    k_Item_Memento memento;
    try {
        memento = list.get_memento(index);
    } catch (...) {
        try {
            list.del_denizen(index);
        } catch (...) {
            // The list refuses (the caller still holds the item): its own error
            // is not the one to report.
        }
        throw;
    }
    const k_DenizenEscort e = escort;
    push_record([e, memento] { memento(*e.get_manager()); },
                with_kept_values([e, undo] { undo(*e.get_manager()); }, std::move(kept)));
}

void Denizen_System::aux_del_denizen(std::uint64_t index, const k_DenizenEscort& escort) {
    k_DenizenManager& list = *escort.get_manager();
    const k_DenizenEscort e = escort;
    undoable([e, index] { e.get_manager()->del_denizen(index); },
             [&] {
                 k_Item_Memento memento = list.get_memento(index);
                 return [e, memento = std::move(memento)] { memento(*e.get_manager()); };
             });
}

void Denizen_System::del(const std::string& id) {
    const k_DenizenEscort e(id);
    check_denizen_deletable(e.get_position(), *e.get_manager());
    aux_del_denizen(item_index(e), e);
}

std::uint64_t Denizen_System::num_of(const std::string& id) { return k_DenizenEscort(id).get_manager()->size(); }

void Denizen_System::set_label(const std::string& id, const std::string& label) {
    const k_DenizenEscort e(id);
    const std::uint64_t index = item_index(e);
    k_DenizenManager& list = *e.get_manager();
    undoable([e, index, label] { e.get_manager()->set_label_at(index, label); },
             [&] {
                 list.check_position(index);
                 std::string old = list.get_comment(index);
                 return [e, index, old = std::move(old)] { e.get_manager()->set_label_at(index, old); };
             });
}

std::string Denizen_System::get_label(const std::string& id) {
    const k_DenizenEscort e(id);
    return e.get_manager()->get_comment(item_index(e));
}

std::uint64_t Denizen_System::ordinal(const std::string& id) {
    const k_DenizenEscort e(id);
    if (e.get_position() == k_list_position) throw APPception(id + " : Label not found!");
    return e.get_position();
}

}  // namespace Undo_UI
