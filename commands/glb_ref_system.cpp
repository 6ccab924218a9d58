#include "commands/glb_ref_system.hpp"

#include <optional>

#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/surface_system.hpp"
#include "core/denizen_escort.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/global_surf_refs.hpp"
#include "surfaces/surf_list.hpp"
#include "surfaces/surf_list_listing.hpp"

namespace Undo_UI {

namespace {

// What a reference command links: the own frame of the surface at p, or the
// frame of the medium on its GLS1 or GLS2 side.
struct Link {
    k_Surf_List* list;
    std::uint64_t p;
    bool medium;
    bool gls1;
};

// The surface a link names: its 0-based index and whether it is sequential.
struct Ref_Target {
    std::uint64_t index;
    bool seq;
};

Link link_of(const k_DenizenEscort& e, k_Surf_List* list) {
    const k_Type_Params k = e.get_prm();
    return {list, item_index(e), k == k_Type_Params::GLS1 || k == k_Type_Params::GLS2, k == k_Type_Params::GLS1};
}

// The present link as the lists name it ("NIL", "S 0", "N 3"); checks the
// position with the list's messages.
std::string current_id(const Link& l) {
    return l.medium ? get_gls_ref_id(*l.list, l.p, l.gls1) : get_glb_ref_id(*l.list, l.p);
}

// The present link read back from its id: the index is taken as stored.
std::optional<Ref_Target> current_target(const std::string& id) {
    if (id == "NIL") return std::nullopt;
    const k_DenizenEscort e(id);
    return Ref_Target{e.get_position(), e.get_kind() == k_Type_Denizens::S};
}

void set_link(const Link& l, Ref_Target t) {
    if (l.medium)
        l.list->set_glb_ref_gls(l.p, l.gls1, t.index, t.seq);
    else
        l.list->set_glb_ref(l.p, t.index, t.seq);
}

void del_link(const Link& l) {
    if (l.medium)
        l.list->del_glb_ref_gls(l.p, l.gls1);
    else
        l.list->del_glb_ref(l.p);
}

// The closure that puts the link back as it was: the old target, or none.
std::function<void()> restore_link(const Link& l, std::optional<Ref_Target> old) {
    if (old) return [l, t = *old] { set_link(l, t); };
    return [l] { del_link(l); };
}

}  // namespace

void Glb_Ref_System::set_glb_ref(const std::string& id, const std::string& ref_id) {
    const k_DenizenEscort e(id);
    const k_DenizenEscort r(ref_id);
    k_Surf_List* list = surface_list_of(e);
    if (!list || !surface_list_of(r)) throw APPception("Global referencing is only allowed between surfaces!");
    const bool seq = e.get_kind() == k_Type_Denizens::S;
    const bool ref_seq = r.get_kind() == k_Type_Denizens::S;
    if (seq && !ref_seq) throw APPception("S cannot globally refer to N!");
    const Link link = link_of(e, list);
    const Ref_Target target{item_index(r), ref_seq};
    const std::optional<Ref_Target> old = current_target(current_id(link));
    undoable([link, target] { set_link(link, target); }, [&] { return restore_link(link, old); });
}

void Glb_Ref_System::del_glb_ref(const std::string& id) {
    const k_DenizenEscort e(id);
    k_Surf_List* list = surface_list_of(e);
    if (!list) throw APPception("Global referencing is associated with surfaces!");
    const Link link = link_of(e, list);
    const std::optional<Ref_Target> old = current_target(current_id(link));
    if (!old) throw APPception(id + ": is not globally referenced!");
    undoable([link] { del_link(link); }, [&] { return restore_link(link, old); });
}

std::string Glb_Ref_System::list_glb_refs() { return k_Surf_List::list_glb_refs(g_glb_surf_refs); }

std::string Glb_Ref_System::list_glb_position(const std::string& id, std::uint64_t zoom) {
    const k_DenizenEscort e(id);
    const k_Surf_List* list = surface_list_of(e);
    if (!list) throw APPception("Global referencing is associated with surfaces!");
    return list->list_glb_position(item_index(e), checked_zoom_index(zoom));
}

}  // namespace Undo_UI
