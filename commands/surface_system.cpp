// Surface insertion, change of type and the stop, with their undo records.
#include "commands/surface_system.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "commands/zoom_system.hpp"
#include "core/observer.hpp"
#include "lua/lua_fields.hpp"
#include "materials/glasses_in_use.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/surface_factory.hpp"
#include "surfaces/terse_surface.hpp"

namespace Undo_UI {

namespace {
using P = k_Type_Params;
using T = k_Type_SurfType;

k_Seq_Surf_List& stop_list() { return g_seq_surf_list; }

// Puts the stop back as it was: zoom state and every position's value.
void restore_stop(const std::vector<unsigned long long>& saved) {
    k_Seq_Surf_List& list = stop_list();
    restore_index(list.stop_position, saved, [&](std::uint64_t z) { list.stop_position.dezoom(z); },
                  [&](unsigned long long v, std::uint64_t z) { list.set_stop(v, z); });
}

// The insertion every form ends in: the surface at the escort's position.
void insert(const k_DenizenEscort& e, std::shared_ptr<k_Denizens_Interface> surface) {
    Denizen_System::aux_ins_denizen(item_index(e), e, std::move(surface));
}

// The memento of a surface's mode parameter for set(): empty for a list that
// holds no surfaces.
k_Item_Memento surface_mode_memento(k_DenizenManager& list, std::uint64_t index, k_Type_Params k) {
    const auto* surfaces = dynamic_cast<const k_Surf_List*>(&list);
    if (surfaces == nullptr) return {};
    std::function<void()> restore;
    if (k == P::REPOS)
        restore = surfaces->get_repos_mode(index);
    else if (k == P::DOE)
        restore = surfaces->get_doe_mode(index);
    else if (k == P::APE)
        restore = surfaces->get_ape_mode(index);
    else
        return {};
    return [restore = std::move(restore)](k_DenizenManager&) { restore(); };
}

}  // namespace

k_Type_SurfType surface_type_from_keyword(const std::string& keyword) {
    const k_EnumNames<T>& table = keyword_table<T>();
    const std::string word = to_upper(keyword);
    if (!table.has_name(word)) throw APPception("Surface type not found!");
    const T type = table.get_value(word);
    if (type == T::QV___ITR || type == T::QV___TERSE) throw APPception("Surface type not supported!");
    return type;
}

void check_seq_insert_position(const k_DenizenEscort& escort) {
    const k_DenizenManager* list = escort.get_manager();
    if (list != &stop_list()) return;
    const std::uint64_t p = escort.get_position();
    if (p == 1 || p == list->size() + 1)
        throw APPception("Sequential surface insert position must be between image and object!");
}

// ---- insertion and type change ------------------------------------------------

void Surf_List_System::ins_surf(const std::string& id) { ins_surf_typed(id, "SPHERE"); }

void Surf_List_System::ins_surf_typed(const std::string& id, const std::string& type) {
    const k_DenizenEscort e(id);
    check_seq_insert_position(e);
    insert(e, make_surface(surface_type_from_keyword(type)));
}

void Surf_List_System::ins_surf_described(const std::string& id, const lua::Table& description) {
    refuse_unknown_keys(description, {"type", "glass", "rdy", "thi"}, "ins_surf");
    // Every value read before anything is checked, so that one of the wrong
    // kind is refused whatever else is wrong.
    const std::string type = string_field(description, "type").value_or("SPHERE");
    const std::optional<std::string> given_glass = string_field(description, "glass");
    const std::optional<double> rdy = number_field(description, "rdy"), given_thi = number_field(description, "thi");
    const k_DenizenEscort e(id);
    check_seq_insert_position(e);
    std::string glass = "AIR";
    if (const std::shared_ptr<k_Glass> air = find_glass("AIR")) glass = air->get_name();
    glass = given_glass.value_or(glass);
    // The radius and the thickness are checked and stored as set() stores them.
    k_Type_Params curvature = P::RDY;
    const double cuy = stored_number(id, curvature, rdy.value_or(0.0));
    k_Type_Params thickness = P::THI;
    const double thi = stored_number(id, thickness, given_thi.value_or(0.0));

    const std::shared_ptr<k_Denizens_Interface> made = make_surface(surface_type_from_keyword(type));
    auto& surface = dynamic_cast<k_Surface&>(*made);
    // The label the surface will carry in its list, so that a refusal below
    // names the surface at its place; where it has none, the list refuses the
    // insertion anyway.
    if (const k_Surf_List* list = surface_list_of(e); list != nullptr && item_index(e) <= list->size())
        surface.set_label(list->item_label(item_index(e)));
    surface.set_value(P::GLS2, 0, glass);
    if (dynamic_cast<const k_Terse_Base*>(&surface) == nullptr) surface.set_value(P::CUY, 0, cuy);
    surface.set_value(P::THI, 0, thi);
    insert(e, made);
}

void Surf_List_System::change_surf(const std::string& id, const std::string& type) {
    const k_DenizenEscort e(id);
    k_Surf_List* list = surface_list_of(e);
    if (list == nullptr) throw APPception("Surface type change is only allowed for surfaces!");
    const T t = surface_type_from_keyword(type);
    const std::uint64_t index = item_index(e);
    // The change hands back its own undo: the record is built after it.
    std::function<void()> kept = recording() ? kept_values_memento() : nullptr;
    k_Item_Memento restore = list->change_surf_typ(index, t);
    count_applied_change();
    if (!recording()) return;
    push_record([e, index, t] { dynamic_cast<k_Surf_List&>(*e.get_manager()).change_surf_typ(index, t); },
                with_kept_values([e, restore = std::move(restore)] { restore(*e.get_manager()); }, std::move(kept)));
}

// ---- the stop -------------------------------------------------------------------

std::function<void()> Surf_List_System::stop_memento() {
    return [saved = stop_list().stop_values()] { restore_stop(saved); };
}

void Surf_List_System::set_stop(std::uint64_t surf, std::uint64_t zoom) {
    const std::uint64_t s = surf - 1;
    const std::uint64_t z = zoom_index(zoom);
    // The stop there already (where the list would take it): nothing changes.
    const k_Seq_Surf_List& list = stop_list();
    if (z <= g_num_zooms && (z == 0 || !list.stop_position.not_zoomed()) && list.get_stop(z) == s) return;
    undoable([s, z] { stop_list().set_stop(s, z); },
             [z] {
                 const unsigned long long old = stop_list().get_stop(z);
                 return [old, z] { stop_list().set_stop(old, z); };
             });
}

std::uint64_t Surf_List_System::get_stop(std::uint64_t zoom) { return stop_list().get_stop(zoom_index(zoom)) + 1; }

// Already zoomed, nothing changes and nothing is recorded.
void Surf_List_System::zoom_stop() {
    if (g_num_zooms > 0 && is_stop_zoomed()) return;
    undoable([] { stop_list().stop_position.zoom(); }, stop_memento);
}

bool Surf_List_System::is_stop_zoomed() { return !stop_list().stop_position.not_zoomed(); }

// Not zoomed, nothing changes and nothing is recorded.
void Surf_List_System::dezoom_stop(std::uint64_t zoom) {
    const std::uint64_t z = zoom_index(zoom);
    if (z <= g_num_zooms && !is_stop_zoomed()) return;
    undoable([z] { stop_list().dezoom_stop(z); }, stop_memento);
}

void Surf_List_System::install_hooks() {
    // The zoom commands capture the stop only while it is zoomed: a stop of one
    // value keeps it through every zoom step.
    Zoom_System::set_zoom_memento_source("stop", [] {
        return Surf_List_System::is_stop_zoomed() ? stop_memento() : Zoom_System::Zoom_Memento();
    });
    Denizen_System::set_mode_memento_source(surface_mode_memento);
}

k_Surf_List* surface_list_of(const k_DenizenEscort& e) { return dynamic_cast<k_Surf_List*>(e.get_manager()); }

}  // namespace Undo_UI
