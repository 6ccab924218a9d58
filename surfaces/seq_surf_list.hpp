#pragma once
// The sequential surface list: the surfaces in the order light meets them, from
// the object surface (position 0) to the image surface (the last position),
// with the aperture stop per zoom position and three kinds of data derived
// along the sequence whenever surfaces come or go or a relevant parameter
// changes:
//   - the incoming medium of every surface (its GLS1 material) and the surface
//     whose frame carries it (the GLS1 medium reference of g_glb_surf_refs):
//     at each zoom position, the GLS2 material of the nearest active surface
//     before it when that one transmits, its GLS1 material otherwise;
//   - the forward flag of every surface (enter_from_gls1): whether light
//     arrives travelling forwards, reversed by each active surface before it
//     that does not transmit;
//   - the global positions (cascade_global_positions): the THI point of
//     surface 0 is the global origin; every later surface follows the exit
//     frame of the surface before it, moved along its axis by its THI, or the
//     surface frame of the upstream surface its position reference names.
//
// GLS1 is derived, never set through the list: GLS1 requests are ignored (the
// commands refuse them first, naming the GLS2 that holds the medium,
// medium_source), and GLA and MGL are aliases of GLS2. A surface is active at a zoom position when
// its IGNR is clear there. RFR TRANSMIT transmits; every other mode does not.
//
// Stop and ignore rules. The stop is a zoomable position. At every zoom
// position the stop surface is active and does not follow another flag through
// an IGNR reaction, and the object and image surfaces are never ignored through
// the list: every operation that could break this refuses first (setting IGNR
// or an IGNR reaction, dezooming IGNR, setting and dezooming the stop). Since
// every zoom position is kept so, the system zoom operations (which dezoom,
// delete, insert or copy positions of every zoomed value alike) and the change
// of a reaction's source keep it too. A restore (core/restore_scope.hpp)
// writes back a state that held the rules as a whole, one value at a time:
// while it runs these refusals stand back and the rule is checked once on the
// state it ends in (check_stop_active). After an insertion or a deletion the
// stop goes on naming the same surface (exactly three surfaces after an
// insertion: 1; two or fewer after a deletion: 0) and never names a position
// beyond the end.
//
// One compound change holds the list's notices and announces SEQ_SURF_DATA once
// at its end. Positions are 0-based, messages 1-based. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/zoom_value.hpp"
#include "surfaces/surf_list.hpp"

class k_Material_Interface;

class k_Seq_Surf_List : public k_Surf_List {
public:
    // Empty, stop 0; the default system comes from reset.
    k_Seq_Surf_List();
    ~k_Seq_Surf_List() override;

    void ins_denizen(std::uint64_t pos, Item item) override;
    void del_denizen(std::uint64_t pos) override;
    // A zoom position come, gone or copied: besides the active lists, the
    // incoming media, their references and the directions are derived again
    // at every position, so that they are zoomed exactly where they differ.
    void on_system_change(k_Type_SystemData kind) override;
    // IGNR: the ignore rules; GLS1: nothing; GLA, MGL: GLS2.
    void set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    void zoom_param(std::uint64_t pos, k_Type_Params k) override;
    // IGNR: refused when the value kept would ignore, or make react, the stop.
    void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // GLS1: true, whatever the position.
    bool is_single_valued(std::uint64_t pos, k_Type_Params k) override;
    void set_reaction(std::uint64_t pos, k_Type_Params k, const k_Reaction& r) override;
    // The default system: object, stop and image, three planes with THI 1 on
    // the first two, stop 1. All or nothing, like the surface list's reset.
    void reset() override;
    std::vector<k_Type_Params> get_active_params(std::uint64_t pos) const override;
    using k_DenizenManager::get_active_params;
    void cascade_global_positions() override;
    void update_directions() override;

    // Empties the list without a default system (exit clean-up), all or
    // nothing like reset.
    void del_all();

    // ---- undo and change of type ----
    // The surface list's whole-list memento and the stop: pass false puts the
    // stop back last (zoomed when it was), through set_stop.
    k_Manager_Memento get_memento() const override;
    // The surface list's memento of the surface at pos, then the stop back
    // where it was at every zoom position (an insertion moves the stop of a
    // list of three surfaces to its middle, wherever it was before); announced
    // once at the end, as the surface list's memento is.
    k_Item_Memento get_memento(std::uint64_t pos) const override;
    // The deletion of the surface inserted at pos, then the stop back where it
    // was before the insertion at every zoom position (an insertion into a
    // list of two moves the stop to the new surface); announced once.
    k_Item_Memento insertion_undo(std::uint64_t pos) const override;
    // The surface list's change, then the stop back where it was at every zoom
    // position; the undo puts the stop back too.
    k_Item_Memento change_surf_typ(std::uint64_t pos, k_Type_SurfType type) override;
    // The surface list's listing and "\nStop: " with the one-based stop at the
    // display zoom position.
    std::string listing() const override;

    // ---- stop ----
    // "Stop cannot be set on a surface with ignore flag set or reacting!" when
    // the surface is ignored or reacting in IGNR at a zoom position it would be
    // the stop at (every position while the stop is one value).
    void set_stop(std::uint64_t pos, std::uint64_t z);
    // "Invalid zoom position!"; "Cannot dezoom as S <n> is ignored in Z <m>!" and
    // "Cannot dezoom as S <n> is reacting in Z <m>!" for the surface kept.
    void dezoom_stop(std::uint64_t z);
    // The stop at z ("Stop Surface : Zoom position out of range!").
    std::uint64_t get_stop(std::uint64_t z) const { return stop_position.get(z); }
    // Not the object surface, and the stop at some zoom position.
    bool is_stop(std::uint64_t pos) const;
    // The stop at every zoom position is neither ignored nor reacting in IGNR
    // there: "Ignore flag cannot be set on a stop surface!" otherwise.
    void check_stop_active() const;
    // A copy of zoom position `from` onto `to` makes the stop at `from` the stop
    // at `to` and keeps the reactions at `to`: "Stop cannot be set on a surface
    // with ignore flag set or reacting!" when that surface's IGNR reacts at
    // `to`. Positions out of range are left to the copy's own refusal.
    void check_stop_copy(std::uint64_t from, std::uint64_t to) const;
    void shift_stop_on_insert(std::uint64_t pos);
    void shift_stop_on_delete(std::uint64_t pos);
    // The same with n surfaces left (the deletion moves the stop before the
    // surface goes).
    void shift_stop_for_removal(std::uint64_t pos, std::uint64_t n);
    std::uint64_t last_position() const { return surfaces.empty() ? 0 : surfaces.size() - 1; }

    // ---- derived data along the sequence ----
    // (nearest active surface before, nearest active after), k_no_surface
    // where none is; the position itself is not tested.
    std::pair<std::uint64_t, std::uint64_t> adjacent_active(std::uint64_t pos, std::uint64_t z) const;
    // The nearest active transmitting surface before pos; 0 when none is.
    std::uint64_t preceding_transmitter(std::uint64_t pos, std::uint64_t z) const;
    // The surface whose GLS2 material is the medium in front of the surface at
    // pos at zoom index z: the nearest active surface before it when that one
    // transmits, else the surface whose medium that one sends light back into,
    // and so on; the object surface when none is before (pos 0 included).
    std::uint64_t medium_source(std::uint64_t pos, std::uint64_t z) const;
    // GLS1 material and GLS1 medium reference of surface c (1 to the last) at
    // every zoom position, then the surfaces after non-transmitting ones whose
    // medium that changes.
    void update_incoming_medium(std::uint64_t c);
    // The incoming medium of the next active surface after a at every zoom
    // position and of the ignored surfaces up to it, which take the same
    // medium (media only; the callers cascade).
    void refresh_downstream_media(std::uint64_t a);
    // refresh_downstream_media, then the cascade.
    void refresh_downstream(std::uint64_t a);
    void refresh_incoming_medium(std::uint64_t pos) {
        if (pos >= 1 && pos < surfaces.size()) update_incoming_medium(pos);
    }
    void refresh_after(std::uint64_t pos) {
        if (pos + 1 < surfaces.size()) refresh_downstream(pos);
    }
    // The GLS1 medium-owner text of surface i from its GLS1 medium references.
    void set_grin_gls1_names(std::uint64_t i);
    // The forward flag that surface i (1 to the last) receives at z; true for
    // position 0 in direction_at.
    bool incoming_direction(std::uint64_t i, std::uint64_t z) const;
    bool direction_at(std::uint64_t i, std::uint64_t z) const { return i == 0 ? true : incoming_direction(i, z); }
    // The automatic semi-aperture of the surface at a position (checked).
    void set_auto_aperture(std::uint64_t pos, double value) { k_Surf_List::set_auto_aperture(pos, value); }

    k_Zoom_P<unsigned long long> stop_position{0ULL};

    // The stop's values (one while it is not zoomed) and their restoration:
    // zoomed first when there are several, then set_stop at each zoom position.
    std::vector<unsigned long long> stop_values() const { return stop_position.get_values(); }
    void restore_stop(const std::vector<unsigned long long>& values);

protected:
    // A change of GLS2, RFR or IGNR of a surface brings the sequence up to date
    // as well.
    void param_changed(std::uint64_t pos, k_Type_Params code) override;

private:
    bool transmits(std::uint64_t pos, std::uint64_t z) const;
    bool active(std::uint64_t pos, std::uint64_t z) const;
    // Every zoom position the stop holds: 0 alone while it is one value.
    std::uint64_t last_stop_zoom() const { return stop_position.not_zoomed() ? 0 : g_num_zooms; }
    // Whether pos is the stop at z (its one value when not zoomed).
    bool stop_at(std::uint64_t pos, std::uint64_t z) const { return stop_position.value_at(z) == pos; }
    // The ignore rules of a value set or a reaction on IGNR at zoom position z
    // (during a restore, the position check alone and the stop deferred).
    void check_ignore_set(std::uint64_t pos, std::uint64_t z) const;
    // check_stop_active when the restore in progress ends.
    void defer_stop_check() const;
    bool stop_anywhere(std::uint64_t pos) const;
    // Whether pos is the stop at a zoom position that a write of IGNR at z
    // reaches (every position while IGNR is one value).
    bool stop_reached(std::uint64_t pos, std::uint64_t z) const;
    // update_incoming_medium for each position once, in the order of the
    // sequence, leaving out 0 and positions beyond the end.
    void update_incoming_media(const std::vector<std::uint64_t>& positions);
    // The upkeep after an insertion or a deletion at pos: the surface now at pos
    // and those after it, the global positions, the directions.
    void refresh_from(std::uint64_t pos);
    // The upkeep after a change of GLS2, RFR or IGNR of the surface at pos.
    void refresh_sequence(std::uint64_t pos, k_Type_Params code);
    void set_gls1_refs(std::uint64_t c, bool differ, const std::vector<std::uint64_t>& R);
    void set_gls1_media(std::uint64_t c, bool differ,
                        const std::vector<std::shared_ptr<const k_Material_Interface>>& L);
    void set_direction_zoom_state();
    void set_directions_at(std::uint64_t z);
    void place_object_surface();
    void frame_from_previous(std::uint64_t i);
    void set_grin_gls1_frames(std::uint64_t i);
    // The GLS2 medium frame of a surface whose GLS2 medium is not isotropic: its
    // GLS2 reference's surface frame, or its own.
    void place_gls2_frame(std::uint64_t i);
};

// The process-wide sequential list (built on first use; list S).
k_Seq_Surf_List& seq_surf_list();
#define g_seq_surf_list (seq_surf_list())
