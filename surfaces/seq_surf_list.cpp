/*
 * Keeps an ordered list of surfaces consistent over the zoom positions: where the stop is, which
 * surfaces are ignored, which medium lies in front of each and in which direction light enters.
 * Setters refuse changes that would leave the stop on an ignored surface, while insertion and
 * deletion move the stop along with its surface. After a structural change the media are renewed
 * first, then the global positions, then the directions. Media and directions both come from the
 * nearest active surface before, so they are worked out front to back. During a restore the stop
 * check is deferred and made on the whole list.
 */
#include "surfaces/seq_surf_list.hpp"

#include <algorithm>

#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "core/restore_scope.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_library.hpp"
#include "surfaces/sphere.hpp"

namespace {
using P = k_Type_Params;
using Material = k_SurfRay_Intrf::Material;

// Appends the positions after a up to l, the next active surface at some zoom
// position: l and the surfaces ignored there before it, which take the same
// incoming medium.
void append_span(std::uint64_t a, std::uint64_t l, std::vector<std::uint64_t>& out) {
    for (std::uint64_t i = a + 1; i <= l; ++i) out.push_back(i);
}

// Runs during static initialisation and hands over a function instead of the list, so this line
// itself does not construct the list.
[[maybe_unused]] const bool g_seq_registered = [] {
    set_manager_accessor(k_Type_Denizens::S, [](const std::string&) -> k_DenizenManager* {
        return &seq_surf_list();
    });
    return true;
}();

constexpr unsigned long long k_transmit = static_cast<unsigned long long>(k_Type_Interaction::TRANSMIT);

// GLA and MGL name the medium behind the surface.
P routed(P code) { return code == P::GLA || code == P::MGL ? P::GLS2 : code; }

// A flag of one value keeps its reaction at position 0, so each z is mapped to 0 for it.
bool reacting_at(const k_Reactor<bool>& flag, std::uint64_t z) {
    return flag.is_reacting(flag.not_zoomed() ? 0 : z);
}

const char* const k_ignore_object = "Ignore flag cannot be set on an image or object surface!";
const char* const k_ignore_stop = "Ignore flag cannot be set on a stop surface!";
const char* const k_stop_ignored = "Stop cannot be set on a surface with ignore flag set or reacting!";

}  // namespace

k_Seq_Surf_List& seq_surf_list() {
    film_library();  // the materials the surfaces hold outlive the list
    glb_surf_refs();
    static k_Seq_Surf_List list;
    // The comma expression registers the list once, on the first call and after the list is
    // constructed; later calls skip it.
    [[maybe_unused]] static const bool registered = (glb_surf_refs().register_surf_list(list), true);
    return list;
}

k_Seq_Surf_List::k_Seq_Surf_List()
    : k_Surf_List(k_no_surface, k_Type_Denizens::S, k_Type_SystemData::SEQ_SURF_DATA) {
    stop_position.set_label("Stop Surface");
}

k_Seq_Surf_List::~k_Seq_Surf_List() = default;

// ---- small reads ------------------------------------------------------------------

bool k_Seq_Surf_List::transmits(std::uint64_t pos, std::uint64_t z) const {
    return at(pos).interaction.value_at(z) == k_transmit;
}

bool k_Seq_Surf_List::active(std::uint64_t pos, std::uint64_t z) const { return !at(pos).ignore_flag.value_at(z); }

// Finds the nearest active surface on either side of pos at z, with k_no_surface where there is
// none; pos itself is not tested. With surfaces 0 to 4 and surface 2 ignored, position 3 gives {1,
// 4}.
std::pair<std::uint64_t, std::uint64_t> k_Seq_Surf_List::adjacent_active(std::uint64_t pos, std::uint64_t z) const {
    std::uint64_t before = k_no_surface, after = k_no_surface;
    // The test comes before the decrement, so the unsigned index runs from pos - 1 down to 0
    // without wrapping; min keeps a pos beyond the end from reading past the list.
    for (std::uint64_t i = std::min<std::uint64_t>(pos, surfaces.size()); i-- > 0;)
        if (active(i, z)) {
            before = i;
            break;
        }
    for (std::uint64_t i = pos + 1; i < surfaces.size(); ++i)
        if (active(i, z)) {
            after = i;
            break;
        }
    return {before, after};
}

// Passes over ignored surfaces and those that do not transmit. The fallback 0 is returned without
// testing surface 0, so it does not prove that the object surface is active or transmits.
std::uint64_t k_Seq_Surf_List::preceding_transmitter(std::uint64_t pos, std::uint64_t z) const {
    for (std::uint64_t i = std::min<std::uint64_t>(pos, surfaces.size()); i-- > 0;)
        if (active(i, z) && transmits(i, z)) return i;
    return 0;
}

// Hops back from one active surface to the next until one transmits, since the others leave the
// light in the medium it was in. With 1 transmitting and mirrors at 2 and 3, position 4 goes 3, 2,
// 1 and gives 1.
std::uint64_t k_Seq_Surf_List::medium_source(std::uint64_t pos, std::uint64_t z) const {
    // As update_incoming_medium takes the medium: each step goes to a surface
    // before the last, so the walk ends.
    for (std::uint64_t c = pos;;) {
        const std::uint64_t h = adjacent_active(c, z).first;
        // Has to come before transmits(h, z), because k_no_surface is not a position that can be
        // read.
        if (h == k_no_surface || h == 0) return 0;
        if (transmits(h, z)) return h;
        c = h;
    }
}

// ---- stop -------------------------------------------------------------------------

bool k_Seq_Surf_List::is_stop(std::uint64_t pos) const { return pos != 0 && stop_anywhere(pos); }

// The checks come before the write, so a refused stop leaves the old one in place and the observer
// is not notified.
void k_Seq_Surf_List::set_stop(std::uint64_t pos, std::uint64_t z) {
    check_position(pos);
    if (z > g_num_zooms) throw_zoom_position_out_of_range(stop_position.get_label());
    if (k_RestoreScope::active()) {
        defer_stop_check();
    } else {
        // A stop of one value is the stop at every zoom position.
        const k_Reactor<bool>& flag = at(pos).ignore_flag;
        const std::uint64_t first = stop_position.not_zoomed() ? 0 : z;
        const std::uint64_t last = stop_position.not_zoomed() ? g_num_zooms : z;
        // g_num_zooms is the last zoom index, not a count, so the loop includes it: with 2, a stop
        // of one value is checked at 0, 1 and 2.
        for (std::uint64_t k = first; k <= last; ++k)
            if (flag.value_at(k) || reacting_at(flag, k)) throw APPception(k_stop_ignored);
    }
    // A zoom position above 0 of a stop of one value: the value's own refusal.
    stop_position.set(z, pos);
    observer.notify();
}

// The stop at z becomes the stop at every zoom position, so its surface must be neither ignored
// nor reacting at each of them, not just at z.
void k_Seq_Surf_List::dezoom_stop(std::uint64_t z) {
    if (z > g_num_zooms) throw APPception("Invalid zoom position!");
    const std::uint64_t s = stop_position.value_at(z);
    if (s < surfaces.size()) {
        const k_Reactor<bool>& flag = at(s).ignore_flag;
        const std::uint64_t last = flag.not_zoomed() ? 0 : g_num_zooms;
        for (std::uint64_t k = 0; k <= last; ++k) {
            // The messages count surfaces and zoom positions from 1, the code from 0.
            if (flag.value_at(k))
                throw APPception("Cannot dezoom as S " + std::to_string(s + 1) + " is ignored in Z " +
                                 std::to_string(k + 1) + "!");
            if (reacting_at(flag, k))
                throw APPception("Cannot dezoom as S " + std::to_string(s + 1) + " is reacting in Z " +
                                 std::to_string(k + 1) + "!");
        }
    }
    stop_position.dezoom(z);
    observer.notify();
}

// Expects the new surface to be in the list already, as n is the count including it. Stops at or
// behind pos move up by one to stay on their surface: inserting at 2 turns a stop at 2 into 3 and
// leaves one at 1.
void k_Seq_Surf_List::shift_stop_on_insert(std::uint64_t pos) {
    const std::uint64_t n = surfaces.size();
    for (std::uint64_t z = 0; z <= last_stop_zoom(); ++z) {
        const std::uint64_t v = stop_position.value_at(z);
        // When the list reaches three surfaces the stop goes to the middle one, whatever it was
        // before.
        if (n == 3 && v != 1)
            stop_position.set(z, 1);
        else if (n > 3 && v >= pos)
            stop_position.set(z, v + 1);
    }
}

// The count passed on is the one after the removal, so this form suits a list already shortened;
// del_denizen passes size() - 1 because it shifts the stop first.
void k_Seq_Surf_List::shift_stop_on_delete(std::uint64_t pos) { shift_stop_for_removal(pos, surfaces.size()); }

// n is the count after the removal. Taking 2 out of five surfaces (n = 4) turns a stop at 3 into
// 2, while a stop at 2 keeps its number and so falls to the surface that moves up. Taking out the
// last one, 4, with the stop on it gives 4 >= n and thus 3. Lists of two or fewer get 0, and the
// test for n = 0 keeps n - 1 from wrapping.
void k_Seq_Surf_List::shift_stop_for_removal(std::uint64_t pos, std::uint64_t n) {
    for (std::uint64_t z = 0; z <= last_stop_zoom(); ++z) {
        const std::uint64_t v = stop_position.value_at(z);
        std::uint64_t w = v;
        if (n <= 2)
            w = 0;
        else if (v > pos)
            w = v - 1;
        // The stop that was the image surface stays the image surface.
        if (n != 0 && w >= n) w = n - 1;
        if (w != v) stop_position.set(z, w);
    }
}

// ---- ignore rules -----------------------------------------------------------------

bool k_Seq_Surf_List::stop_anywhere(std::uint64_t pos) const {
    for (std::uint64_t k = 0; k <= last_stop_zoom(); ++k)
        if (stop_at(pos, k)) return true;
    return false;
}

bool k_Seq_Surf_List::stop_reached(std::uint64_t pos, std::uint64_t z) const {
    // A flag of one value acts at every zoom position, so a stop at one of them is enough; a
    // zoomed flag matters only where it is set.
    if (at(pos).ignore_flag.not_zoomed()) return stop_anywhere(pos);
    return z <= g_num_zooms && stop_at(pos, z);
}

void k_Seq_Surf_List::check_ignore_set(std::uint64_t pos, std::uint64_t z) const {
    check_position(pos);
    // A restore writes back flags the list held: the stop is checked on the
    // whole it ends in.
    if (k_RestoreScope::active()) return defer_stop_check();
    // The new value is not a parameter here, so clearing the flag on these surfaces is refused
    // just like setting it.
    if (pos == 0 || pos == last_position()) throw APPception(k_ignore_object);
    if (stop_reached(pos, z)) throw APPception(k_ignore_stop);
}

void k_Seq_Surf_List::check_stop_active() const {
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        const std::uint64_t s = stop_position.value_at(z);
        // A stop position without a surface, as in an empty list, has no flag to check.
        if (s >= surfaces.size()) continue;
        const k_Reactor<bool>& flag = at(s).ignore_flag;
        if (flag.value_at(z) || reacting_at(flag, z)) throw APPception(k_ignore_stop);
    }
}

void k_Seq_Surf_List::check_stop_copy(std::uint64_t from, std::uint64_t to) const {
    // A stop of one value is the same at both positions, so a copy changes nothing.
    if (std::max(from, to) > g_num_zooms || stop_position.not_zoomed()) return;
    const std::uint64_t s = stop_position.value_at(from);
    if (s < surfaces.size() && reacting_at(at(s).ignore_flag, to)) throw APPception(k_stop_ignored);
}

void k_Seq_Surf_List::defer_stop_check() const {
    // The lambda holds a plain this pointer, so the list has to be alive when the scope runs the
    // check.
    k_RestoreScope::defer(this, [this] { check_stop_active(); });
}

// ---- parameters -------------------------------------------------------------------

void k_Seq_Surf_List::set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) {
    // GLS1 is derived from the surfaces in front by update_incoming_medium, so writing it is
    // dropped silently rather than refused.
    if (k == P::GLS1) return;
    k = routed(k);
    // Checked before the manager's call, so that a refusal leaves the flag as it was.
    if (k == P::IGNR) check_ignore_set(pos, z);
    k_DenizenManager::set_value(pos, k, z, v);
}

void k_Seq_Surf_List::set_reaction(std::uint64_t pos, k_Type_Params k, const k_Reaction& r) {
    if (k == P::GLS1) return;
    k = routed(k);
    // A reaction drives the flag at its destination position, so that is the zoom position tested
    // against the stop.
    if (k == P::IGNR) check_ignore_set(pos, r.destination_position);
    k_DenizenManager::set_reaction(pos, k, r);
}

k_Prm_Value k_Seq_Surf_List::get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    return k_DenizenManager::get_value(pos, k, z);
}

void k_Seq_Surf_List::zoom_param(std::uint64_t pos, k_Type_Params k) {
    if (k == P::GLS1) return;
    k_DenizenManager::zoom_param(pos, routed(k));
}

bool k_Seq_Surf_List::is_single_valued(std::uint64_t pos, k_Type_Params k) {
    // The answer is true even while gls1_material holds a medium per zoom position; that zoom
    // state belongs to set_gls1_media alone.
    if (k == P::GLS1) return true;
    return k_DenizenManager::is_single_valued(pos, routed(k));
}

void k_Seq_Surf_List::dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) {
    if (k == P::GLS1) return;
    k = routed(k);
    if (k == P::IGNR) {
        check_position(pos);
        // The value kept becomes the value of every zoom position.
        const k_Reactor<bool>& flag = at(pos).ignore_flag;
        if (k_RestoreScope::active()) {
            // The flag and the stop may be written back one after the other, so a conflict between
            // them is judged later.
            defer_stop_check();
        } else if (!flag.not_zoomed() && z <= g_num_zooms && (flag.value_at(z) || reacting_at(flag, z))) {
            if (pos == 0 || pos == last_position()) throw APPception(k_ignore_object);
            if (stop_anywhere(pos)) throw APPception(k_ignore_stop);
        }
    }
    Held_Change change(*this);
    k_Surf_List::dezoom_param(pos, k, z);
    // Armed once the base call has returned, as in ins_denizen; del_denizen arms earlier because
    // it moves the stop before its base call.
    change.arm();
    if (k == P::GLS2 || k == P::RFR || k == P::IGNR) refresh_sequence(pos, k);
    change.finish();
}

std::vector<k_Type_Params> k_Seq_Surf_List::get_active_params(std::uint64_t pos) const {
    std::vector<k_Type_Params> codes = k_DenizenManager::get_active_params(pos);
    // Left out of the list because the setters here ignore it.
    const auto gls1 = std::find(codes.begin(), codes.end(), P::GLS1);
    if (gls1 != codes.end()) codes.erase(gls1);
    return codes;
}

void k_Seq_Surf_List::param_changed(std::uint64_t pos, k_Type_Params code) {
    if (!refreshes()) return;
    if (pos < surfaces.size() && (code == P::GLS2 || code == P::RFR || code == P::IGNR)) refresh_sequence(pos, code);
    refresh_for_param(code);
}

// Needed when a surface's rear medium, interaction or ignore flag changes, since the surfaces
// behind take their medium through it. Media come before positions, and the observer is muted
// during these follow-up writes.
void k_Seq_Surf_List::refresh_sequence(std::uint64_t pos, k_Type_Params code) {
    k_MuteObserver mute(observer);
    // A surface that comes back into the sequence takes the medium in front of
    // it again (a change at its own position may have left it behind).
    if (code == P::IGNR) refresh_incoming_medium(pos);
    if (pos + 1 < surfaces.size()) refresh_downstream_media(pos);
    // Medium frames follow the medium references.
    cascade_global_positions();
}

// ---- structure --------------------------------------------------------------------

void k_Seq_Surf_List::ins_denizen(std::uint64_t pos, Item item) {
    Held_Change change(*this);
    k_Surf_List::ins_denizen(pos, std::move(item));
    change.arm();
    // Must follow the insertion, because the shift reads the new size.
    shift_stop_on_insert(pos);
    refresh_from(pos);
    change.finish();
}

void k_Seq_Surf_List::del_denizen(std::uint64_t pos) {
    // The manager's refusals first; then the stop moves to where it is after
    // the deletion before the surface goes, so that it never names a position
    // beyond the end, not even while the deletion runs.
    check_position(pos);
    check_not_in_use(pos);
    Held_Change change(*this);
    change.arm();
    shift_stop_for_removal(pos, surfaces.size() - 1);
    k_Surf_List::del_denizen(pos);
    refresh_from(pos);
    change.finish();
}

void k_Seq_Surf_List::on_system_change(k_Type_SystemData kind) {
    k_Surf_List::on_system_change(kind);
    // Besides having nothing to renew, a list of fewer than two surfaces would make size() - 1
    // below zero or wrap when empty.
    if (kind != k_Type_SystemData::SYSTEM_ZOOM || !refreshes() || surfaces.size() < 2) return;
    k_MuteObserver mute(observer);
    // Each surface but the object surface is renewed, as the per-zoom media and references may
    // have gained or lost positions.
    std::vector<std::uint64_t> all(surfaces.size() - 1);
    for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i + 1;
    update_incoming_media(all);
    cascade_global_positions();
    update_directions();
}

void k_Seq_Surf_List::refresh_from(std::uint64_t pos) {
    refresh_incoming_medium(pos);
    if (pos + 1 < surfaces.size()) refresh_downstream_media(pos);
    // Also at the last position: a new image surface is placed too.
    cascade_global_positions();
    // Renewed for the whole list, since each direction depends on the chain of surfaces before it.
    update_directions();
}

void k_Seq_Surf_List::reset() {
    // Comes first, so that a refusal leaves both the stop and the surfaces untouched.
    check_none_in_use();
    stop_position.reset();
    Held_Change change(*this);
    change.arm();
    k_Surf_List::reset();
    // The list is never left empty: object, stop and image surface are put back, the first two
    // with thickness 1 and the middle one as stop.
    for (int i = 0; i < 3; ++i) ins_denizen(0, std::make_shared<k_Sphere>());
    set_value(0, P::THI, 0, k_Prm_Value(1.0));
    set_value(1, P::THI, 0, k_Prm_Value(1.0));
    stop_position.set(0, 1);
    change.finish();
}

void k_Seq_Surf_List::del_all() {
    check_none_in_use();
    stop_position.reset();
    // Goes from the back, so the positions still to be deleted do not shift; counting n down to 1
    // avoids an unsigned wrap at 0.
    for (std::uint64_t n = items.size(); n > 0; --n) del_denizen(n - 1);
    // The manager's reset is called directly, because this class's own reset would put three
    // spheres back in.
    k_DenizenManager::reset();
}

// ---- media ------------------------------------------------------------------------

void k_Seq_Surf_List::update_incoming_medium(std::uint64_t c) {
    // The object surface has nothing before it to take a medium from. For the others, the nearest
    // active surface before hands on the medium behind it when it transmits, and otherwise the one
    // in front of it.
    if (c == 0 || c >= surfaces.size()) return;
    const std::uint64_t n = g_num_zooms;
    std::vector<Material> L(n + 1);
    std::vector<std::uint64_t> R(n + 1);
    std::vector<std::uint64_t> revisit;
    bool labels_differ = false, refs_differ = false;
    for (std::uint64_t z = 0; z <= n; ++z) {
        const auto [h, l] = adjacent_active(c, z);
        // A surface that does not transmit passes its own front medium on, so a change here
        // reaches up to the next active surface: with c = 2, 3 ignored and 4 active, 3 and 4 are
        // revisited. A transmitting one ends the chain, as its rear medium has not changed.
        if (!transmits(c, z) && l != k_no_surface) append_span(c, l, revisit);
        // With no active surface before (the object surface left out), the
        // medium comes from the object surface.
        const std::uint64_t from = h == k_no_surface ? 0 : h;
        L[z] = at(from).material_at(!transmits(from, z), z);
        R[z] = preceding_transmitter(c, z);
        // Comparing with position 0 decides whether one value is enough or the element has to be
        // zoomed.
        labels_differ = labels_differ || L[z] != L[0];
        refs_differ = refs_differ || R[z] != R[0];
    }
    k_MuteObserver mute(observer);
    set_gls1_refs(c, refs_differ, R);
    set_gls1_media(c, labels_differ, L);
    // Must follow set_gls1_media, because the revisited surfaces read the front medium just
    // written at c. The recursion ends since revisit holds only positions above c.
    update_incoming_media(revisit);
}

// Works front to back, so a surface reads what those before it have just been given, and drops
// repeats: {4, 3, 4} becomes 3, 4.
void k_Seq_Surf_List::update_incoming_media(const std::vector<std::uint64_t>& chosen) {
    std::vector<std::uint64_t> positions = chosen;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const std::uint64_t e : positions)
        if (e != 0 && e < surfaces.size()) update_incoming_medium(e);
}

void k_Seq_Surf_List::set_gls1_refs(std::uint64_t c, bool differ, const std::vector<std::uint64_t>& R) {
    if (!is_registered()) return;
    k_Zoom_P<unsigned long long>& element = g_glb_surf_refs.seq_gls1_ref(c);
    if (differ)
        element.zoom();
    else if (!element.not_zoomed())
        element.dezoom(0);
    for (std::uint64_t z = 0; z <= (differ ? g_num_zooms : 0); ++z)
        if (element.value_at(z) != R[z]) g_glb_surf_refs.set_seq_gls_ref(c, true, R[z], z);
}

void k_Seq_Surf_List::set_gls1_media(std::uint64_t c, bool differ, const std::vector<Material>& L) {
    // Calls the surface's own zoom_param and dezoom_param, as the list's versions ignore GLS1.
    k_Sphere& s = at(c);
    if (differ && s.gls1_material.not_zoomed())
        s.zoom_param(P::GLS1);
    else if (!differ && !s.gls1_material.not_zoomed())
        s.dezoom_param(P::GLS1, 0);
    // The material itself, as the surface before holds it: written only where it
    // changes, so that a chain of upkeep steps ends.
    for (std::uint64_t z = 0; z <= (differ ? g_num_zooms : 0); ++z)
        if (s.gls1_material.ref_at(z) != L[z]) s.gls1_material.set(z, L[z]);
}

// The next active surface can differ between zoom positions, so the spans are merged. With a = 1,
// 2 active at the first position and ignored at the second, where 3 follows, next is {2, 2, 3} and
// 2 and 3 are renewed.
void k_Seq_Surf_List::refresh_downstream_media(std::uint64_t a) {
    std::vector<std::uint64_t> next;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        const std::uint64_t l = adjacent_active(a, z).second;
        if (l != k_no_surface) append_span(a, l, next);
    }
    update_incoming_media(next);
}

void k_Seq_Surf_List::refresh_downstream(std::uint64_t a) {
    refresh_downstream_media(a);
    cascade_global_positions();
}

// ---- directions -------------------------------------------------------------------

bool k_Seq_Surf_List::incoming_direction(std::uint64_t i, std::uint64_t z) const {
    // A transmitting surface passes the direction on and one that does not reverses it. With
    // mirrors at 2 and 3, light enters 2 forwards, 3 backwards and 4 forwards again.
    const std::uint64_t p = adjacent_active(i, z).first;
    // Nothing active before: light starts forwards.
    if (p == k_no_surface) return true;
    const bool forward = at(p).enter_from_gls1.value_at(z);
    return transmits(p, z) ? forward : !forward;
}

void k_Seq_Surf_List::set_direction_zoom_state() {
    bool zoomed = false;
    for (k_Sphere* s : surfaces) {
        // Once true, zoomed stays true for the surfaces behind, because a direction that varies
        // with zoom at one surface can vary at each one after it.
        zoomed = zoomed || !s->interaction.not_zoomed() || !s->ignore_flag.not_zoomed();
        if (zoomed)
            s->enter_from_gls1.zoom();
        else if (!s->enter_from_gls1.not_zoomed())
            s->enter_from_gls1.dezoom(0);
    }
}

void k_Seq_Surf_List::set_directions_at(std::uint64_t z) {
    // The ascending order matters: incoming_direction reads the flag of a surface before i, which
    // must already be up to date at z.
    for (std::uint64_t i = 0; i < surfaces.size(); ++i) {
        k_Zoom_P<bool>& flag = at(i).enter_from_gls1;
        // A flag of one value is the same at every zoom position: written once.
        if (flag.not_zoomed() && z != 0) continue;
        const bool forward = i == 0 ? true : incoming_direction(i, z);
        if (flag.value_at(z) != forward) flag.set(flag.not_zoomed() ? 0 : z, forward);
    }
}

void k_Seq_Surf_List::update_directions() {
    // Comes before the values, since set_directions_at uses the zoom state to decide whether a
    // flag is written once or per position.
    set_direction_zoom_state();
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) set_directions_at(z);
}
