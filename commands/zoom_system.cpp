// The zoom commands and their undo records.
#include "commands/zoom_system.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/wavelength_system.hpp"
#include "core/observer.hpp"
#include "core/prm_state.hpp"
#include "core/reactor.hpp"
#include "core/restore_scope.hpp"
#include "core/variable_registry.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace Undo_UI {

namespace {

using Zoom_Memento = Zoom_System::Zoom_Memento;
using Zoom_Memento_Source = Zoom_System::Zoom_Memento_Source;

// The memento sources of the zoomed values that are no list parameters, by name.
std::vector<std::pair<std::string, Zoom_Memento_Source>>& memento_sources() {
    static std::vector<std::pair<std::string, Zoom_Memento_Source>> sources{
        {"primary wavelength",
         [] { return Wavelength_System::is_pwl_zoomed() ? Wavelength_System::pwl_memento() : Zoom_Memento(); }},
        {"paraxial image distance",
         [] { return g_ref_rays.pim_zoomed() ? g_ref_rays.pim_memento() : Zoom_Memento(); }}};
    return sources;
}

// The label as the address of a list parameter; nothing for a label that is no
// item address (a value of the system itself, such as "Stop Surface").
std::optional<k_DenizenEscort> parameter_address(const std::string& label) {
    try {
        k_DenizenEscort e(label);
        if (e.get_prm() != k_Type_Params::NIL) return e;
    } catch (const APPception&) {
    }
    return std::nullopt;
}

// The addresses of the labels that are list parameters, in their order (the
// labels' positions are 0-based: an address's position is the item index).
std::vector<k_DenizenEscort> parameter_addresses(const std::vector<std::string>& labels) {
    std::vector<k_DenizenEscort> out;
    for (const std::string& label : labels)
        if (std::optional<k_DenizenEscort> e = parameter_address(label)) out.push_back(std::move(*e));
    return out;
}

// The zoomed list parameters, in the order of the zoomed-values registry.
std::vector<k_DenizenEscort> zoomed_parameters() { return parameter_addresses(sys_zoomed_labels()); }

// Everything the undo of a deletion, a dezoom or a copy writes back.
struct Zoom_Capture {
    std::vector<k_DenizenEscort> lists;  // one address per list holding a zoomed parameter
    std::vector<k_Prm_State> snapshots;  // one per zoomed parameter (and a film's side); each names its parameter
    std::vector<Zoom_Memento> mementos;  // the zoomed values that are no list parameters
};

// The zoomed list parameters and, after them, the followers that are not
// zoomed themselves: a follower of one position of a zoomed source loses its
// reaction when that position is deleted or dezoomed.
std::vector<k_DenizenEscort> zoomed_and_reacting_parameters() {
    std::vector<std::string> labels = sys_zoomed_labels();
    for (std::string& label : reacting_labels())
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
    return parameter_addresses(labels);
}

Zoom_Capture capture_zoomed() {
    Zoom_Capture c;
    const std::vector<k_DenizenEscort> parameters = zoomed_and_reacting_parameters();
    c.lists = Zoom_System::aux_unique_managers(parameters);
    c.snapshots.reserve(parameters.size());
    for (const k_DenizenEscort& a : parameters)
        for (k_Prm_State& s : restoring_states(*a.get_manager(), a.get_position(), a.get_prm()))
            c.snapshots.push_back(std::move(s));
    for (const auto& [name, source] : memento_sources())
        if (Zoom_Memento m = source()) c.mementos.push_back(std::move(m));
    return c;
}

// Switches the notifiers of the lists off for a scope. On every way out each
// switch is put back and each list announces its change once (recorded while
// the notices are held back, so that its subscribers hear of it once).
class Quiet_Lists {
public:
    explicit Quiet_Lists(const std::vector<k_DenizenEscort>& lists) {
        for (const k_DenizenEscort& e : lists) guards.emplace_back(e.get_manager()->get_observer());
    }

private:
    std::deque<k_AnnounceOnce> guards;  // never moved: a deque grows in place
};

// The undo of a deletion, a dezoom or a copy: the zoom step (none for a copy),
// then every captured parameter and value written back; one announcement of each
// list involved and of the system zoom at the end.
void restore_zoomed(const Zoom_Capture& c, const std::function<void()>& zoom_step) {
    k_NoticeHold hold;
    {
        Quiet_Lists quiet(c.lists);
        // One restore: the stop and the ignore flags, the field coordinates
        // and their mode come back in whatever order, and the rules between
        // them hold on the whole at the end.
        k_RestoreScope restoring;
        if (zoom_step) zoom_step();
        // Every value first, then every reaction: a follower may be restored
        // before its source. The values outside the lists come back between
        // the two: a reaction may follow one (the paraxial image distance).
        restore_prm_states(c.snapshots, [&c] {
            for (const Zoom_Memento& m : c.mementos) m();
        });
        restoring.finish();
        g_system_zoom_observer.notify();
    }
    hold.deliver();
}

// The surfaces of both lists, sequential first.
std::vector<const k_Sphere*> all_surfaces() {
    std::vector<const k_Sphere*> out;
    for (const k_Surf_List* list : {static_cast<const k_Surf_List*>(&g_seq_surf_list),
                                    static_cast<const k_Surf_List*>(&g_nseq_surf_list)})
        for (std::uint64_t i = 0; i < list->size(); ++i) out.push_back(list->get_surface(i));
    return out;
}

// Copies position from to position to in every zoomed value. A copy of a value
// that is no reactor announces nothing of its own, so every list holding a
// zoomed parameter and the system zoom announce the copy: one delivery at the end.
// The copy takes the derived values of the surfaces (their frames and
// directions) with the user's, though a reacting value keeps what its source
// gives it, and a value that follows a copied one at the other position has
// already moved that position's: they are derived again from the values the
// copy left. A surface frame copied after the input frame it derives from was
// placed anew (the copy of a thickness moves the frames after it at once) is
// derived again too. A copy that would make the stop at `to` a surface whose
// ignore flag reacts there is refused before anything changes.
void copy_positions(std::uint64_t from, std::uint64_t to) {
    if (std::max(from, to) > g_num_zooms) throw APPception("Zoom position out of range!");
    k_NoticeHold hold;
    g_seq_surf_list.check_stop_copy(from, to);
    const std::vector<k_DenizenEscort> lists = Zoom_System::aux_unique_managers(zoomed_parameters());
    // Position to becomes position from, which met every rule between values,
    // one value after another: one restore, whose rules hold on the whole it
    // ends in. A value that keeps its own at to (it reacts there), or follows
    // a value copied, may break one (a field angle beyond the limit, a film
    // beside a Jones matrix, a grating at to that set would refuse where it
    // was not so): such a copy is taken back whole.
    const Zoom_Capture before = capture_zoomed();
    const std::vector<const k_Sphere*> surfaces = all_surfaces();
    std::vector<unsigned> gratings;
    gratings.reserve(surfaces.size());
    for (const k_Sphere* s : surfaces) gratings.push_back(s->grating_faults(to));
    try {
        k_RestoreScope copying;
        sys_copy_zoom(to, from);
        for (std::size_t i = 0; i < surfaces.size(); ++i) surfaces[i]->check_grating_faults(to, gratings[i]);
        copying.finish();
    } catch (const APPception&) {
        restore_zoomed(before, nullptr);
        throw;
    }
    for (k_Surf_List* list : {static_cast<k_Surf_List*>(&g_seq_surf_list), &g_nseq_surf_list}) {
        list->derive_frames_at(to);
        list->update_directions();
        list->cascade_global_positions();
        list->get_observer().notify();
    }
    for (const k_DenizenEscort& e : lists) e.get_manager()->get_observer().notify();
    g_system_zoom_observer.notify();
    hold.deliver();
}

}  // namespace

std::uint64_t Zoom_System::num_zooms() { return g_num_zooms + 1; }

void Zoom_System::set_zooms(std::uint64_t n) {
    const std::uint64_t last = n - 1;
    undoable([last] { sys_set_zooms(last); }, [] { return [] { sys_dezoom_to(0); }; });
}

void Zoom_System::ins_zoom(std::uint64_t p) {
    const std::uint64_t z = p - 1;
    // The deletion that takes the position out again also drops the reactions
    // on the sources' values there, which an insertion on an unzoomed system
    // leaves at the position of the old value: they are written back.
    undoable([z] { sys_ins_zoom(z); },
             [z] { return [c = capture_zoomed(), z] { restore_zoomed(c, [z] { sys_del_zoom(z); }); }; });
}

void Zoom_System::del_zoom(std::uint64_t p) {
    const std::uint64_t z = p - 1;
    undoable([z] { sys_del_zoom(z); },
             [z] {
                 // Where the position goes back in: always a valid insert
                 // position once the deletion has happened.
                 const std::uint64_t last = g_num_zooms;
                 const std::uint64_t back = last <= 1 ? 0 : (z < last ? z : last - 1);
                 return [c = capture_zoomed(), back] { restore_zoomed(c, [back] { sys_ins_zoom(back); }); };
             });
}

void Zoom_System::sys_dezoom(std::uint64_t p) {
    const std::uint64_t z = p - 1;
    undoable([z] { sys_dezoom_to(z); },
             [] {
                 return [c = capture_zoomed(), last = g_num_zooms] {
                     restore_zoomed(c, [last] { sys_set_zooms(last); });
                 };
             });
}

void Zoom_System::copy_zoom(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t f = from - 1;
    const std::uint64_t t = to - 1;
    undoable([f, t] { copy_positions(f, t); },
             [] { return [c = capture_zoomed()] { restore_zoomed(c, nullptr); }; });
}

void Zoom_System::display_zoom(std::uint64_t p) { sys_set_display_zoom(p - 1); }

std::vector<std::string> Zoom_System::variator_ids(bool variables) {
    std::vector<std::string> ids = variables ? variable_ids() : tolerance_ids();
    std::sort(ids.begin(), ids.end());  // std::string compares as unsigned bytes
    return ids;
}

std::vector<k_DenizenEscort> Zoom_System::aux_unique_managers(const std::vector<k_DenizenEscort>& addresses) {
    std::vector<k_DenizenEscort> out;
    for (const k_DenizenEscort& a : addresses) {
        const bool known = std::any_of(out.begin(), out.end(), [&a](const k_DenizenEscort& b) {
            return b.get_item_id() == a.get_item_id() && b.get_sub_item() == a.get_sub_item();
        });
        if (!known) out.push_back(a);
    }
    return out;
}

void Zoom_System::set_zoom_memento_source(const std::string& name, Zoom_Memento_Source source) {
    auto& sources = memento_sources();
    const auto it = std::find_if(sources.begin(), sources.end(), [&name](const auto& s) { return s.first == name; });
    if (!source) {
        if (it != sources.end()) sources.erase(it);
    } else if (it != sources.end()) {
        it->second = std::move(source);
    } else {
        sources.emplace_back(name, std::move(source));
    }
}

}  // namespace Undo_UI
