#pragma once
// A list of surfaces: a k_DenizenManager that takes only shapes (k_Sphere or a
// class derived from it) and keeps three things in step with its items on every
// change:
//   surfaces      the items as shapes, in list order;
//   active_lists  per zoom position 0 to g_num_zooms, the surfaces whose ignore
//                 flag IGNR is clear there, in list order (what the tracer walks);
//   the rows of the global reference table g_glb_surf_refs.
//
// Used as itself for the non-sequential list (kind N, publishing
// NONSEQ_SURF_DATA) and as the base of the sequential list k_Seq_Surf_List
// (kind S, SEQ_SURF_DATA). A structural change makes all its refusals first and
// ends with one change notice of the list's kind; a parameter change of a
// surface reaches the list through the surface's informer (notify), which
// brings what depends on that parameter up to date and announces the change.
//
// Global positions. Every surface carries a global frame per zoom position; the
// list hands each surface its input frame (cascade_global_positions). Here,
// for the non-sequential list, a surface with a position reference takes the
// surface frame of the surface it names (an upstream NSEQ surface or any SEQ
// surface); one without keeps its input frame. The medium frames of both sides
// follow the side's medium reference, or the surface's own surface frame. The
// sequential list overrides the cascade; after it the non-sequential cascade
// runs again whenever an NSEQ surface refers to a SEQ one, so that an NSEQ
// surface placed on a SEQ surface moves with it.
//
// Every surface datum the upkeep reads (IGNR, RFR, THI, frames, media) is read
// through the surface's members, so shapes that withdraw a parameter (the terse
// and ideal surfaces withdraw RFR among others) take part like any other.
//
// Positions are 0-based; messages show them 1-based. Main thread only; the
// pointers handed out stay valid while the list does not change.
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "core/denizen_manager.hpp"
#include "core/mementos.hpp"
#include "ray_records/ray_state.hpp"
#include "surfaces/global_surf_refs.hpp"
#include "surfaces/sphere.hpp"

class k_Surface;

class k_Surf_List : public k_DenizenManager {
public:
    using Surfaces = std::vector<k_Sphere*>;

    // Kind S or N; "k_Surf_List::k_Surf_List: Unknown surface list type!" for
    // any other. Subscribes to SYSTEM_ZOOM.
    k_Surf_List(std::uint64_t max_count, k_Type_Denizens kind, k_Type_SystemData data_kind);
    ~k_Surf_List() override;

    // Every surface hears the change; a zoom change rebuilds the active lists.
    void on_system_change(k_Type_SystemData kind) override;
    // An empty item becomes a default sphere. "k_Surf_List::ins_denizen: Denizen
    // is not a surface!"; "NSIN and NSOUT surfaces cannot be inserted in the
    // non-sequential list!".
    void ins_denizen(std::uint64_t pos, Item item) override;
    void del_denizen(std::uint64_t pos) override;
    void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // Deletes every surface, last first, then announces once. All or nothing:
    // when a surface is held elsewhere the manager's " : Denizen in use!"
    // refusal comes before anything is deleted.
    void reset() override;
    std::string get_script() const override { return "NSQ_SUR_TODO:"; }

    // ---- undo (surf_list_mementos.cpp) ----
    // The surface at pos and the reference tables: run on this list, it
    // inserts the surface again with its state, puts the tables back and
    // cascades, with the list's notices held, then announces once (nothing when
    // the list was muted; no notice when a step throws).
    k_Item_Memento get_memento(std::uint64_t pos) const override;
    // Every surface, the label and the reference tables: pass false rebuilds the
    // surfaces, puts the tables back and cascades; pass true the reactions.
    k_Manager_Memento get_memento() const override;

    // ---- change of surface type (surface_factory.cpp) ----
    // Replaces the surface at pos by a new surface of the type, which takes
    // over the comment, the values, variables, tolerances and reactions of the
    // parameters it has, and the global references. One batch of notices. All
    // or nothing: when the new surface cannot be put in its place, the old one
    // is rebuilt there. Returns the undo, run on this list once after the
    // change. "Surface position out of range!", "Surface type not supported
    // yet!", "NSIN and NSOUT surfaces cannot be inserted in the non-sequential
    // list!", " S 2 : Denizen in use!".
    virtual k_Item_Memento change_surf_typ(std::uint64_t pos, k_Type_SurfType type);

    // ---- queries by position (surf_list_queries.cpp) ----
    // Each checks the position (the manager's messages) and hands the request
    // to the surface. get_profile_data also refuses a zoom position above the
    // last ("Cannot get profile data for S 3: Zoom position out of range!") and
    // returns the shape's status (arithmetic_fault where there is no sag).
    k_Type_RayStatus get_profile_data(std::uint64_t pos, double x, double y, k_Sag_Data& record,
                                      std::uint64_t z) const;
    std::complex<double> get_index(std::uint64_t pos, bool gls1, std::uint64_t wl, std::uint64_t z) const;
    std::complex<double> get_index_at_point(std::uint64_t pos, const k_Param_RayTrace& ray, bool gls1) const;
    double get_omega(std::uint64_t pos, bool gls1, std::uint64_t z) const;
    // The mementos of the surface's modes DOE, REPOS and APE.
    std::function<void()> get_doe_mode(std::uint64_t pos) const;
    std::function<void()> get_repos_mode(std::uint64_t pos) const;
    std::function<void()> get_ape_mode(std::uint64_t pos) const;
    k_Profile sample_profile(std::uint64_t pos, std::uint64_t z, std::uint64_t n) const;
    k_Ape_Info get_ape_info(std::uint64_t pos) const;
    // The sections along y (x = 0) and along x (y = 0).
    k_Section_Profile get_yz_profile(std::uint64_t pos, std::uint64_t z, std::uint64_t n) const;
    k_Section_Profile get_xz_profile(std::uint64_t pos, std::uint64_t z, std::uint64_t n) const;

    // ---- listings (surf_list_listing.cpp) ----
    // "S:" or "N:", the column header of the first surface's listing, then
    // each surface's value line at the display zoom position followed by its
    // references (" G: ", " GLS1: " for the non-sequential list, " GLS2: ")
    // shown one-based; no final newline.
    std::string listing() const override;
    // "Global location for <label>:" and the surface frame at z: position and
    // the three rows of the rotation, numbers in the console's column width.
    // The zoom position is the caller's to check.
    std::string list_glb_position(std::uint64_t pos, std::uint64_t z) const;
    // One line per reference of the table ("S   4 <- S   2"), one-based.
    static std::string list_glb_refs(const k_GlobalSurfRefs& table);

    // The global positions of the surfaces (here: the non-sequential cascade).
    virtual void cascade_global_positions();
    // Every surface's surface and exit frames at z derived again from its input
    // and decenter frames: the cascade leaves a surface whose input frame is
    // already in place as it is, and a copy of zoom positions may have copied
    // the derived frames of a position whose input frames it moved.
    void derive_frames_at(std::uint64_t z);
    // The sequence-dependent flags (nothing here; the sequential list's forward
    // flags).
    virtual void update_directions() {}

    // ---- reading ----
    bool is_sequential() const { return sequential; }
    // The shape at a position; null at or beyond the end.
    k_Sphere* get_surface(std::uint64_t pos) const { return pos < surfaces.size() ? surfaces[pos] : nullptr; }
    const Surfaces& get_surfaces() const { return surfaces; }
    // The ignore flag at a position and zoom position (the manager's position
    // check; "k_Surf_List::is_ignored: Zoom position out of range!").
    bool is_ignored(std::uint64_t pos, std::uint64_t z) const;
    // Element 0: every surface; element 1 + z: the active list of zoom position z.
    std::vector<Surfaces> get_active_lists() const;
    const std::vector<Surfaces>& active_surfaces() const { return active_lists; }
    // The surface frame of surface i at z: "k_Surf_List::get_glb_position: Zoom
    // position out of range!" above the last zoom position (both forms).
    Eigen::Vector3d get_glb_position(std::uint64_t i, std::uint64_t z) const;
    Eigen::Matrix3d get_glb_rotation(std::uint64_t i, std::uint64_t z) const;

    // The automatic semi-aperture of the surface at a position (zoom position 0),
    // after the manager's position check. It moves no frame, medium or sequence:
    // the list only announces it, without reading the parameter's label.
    void set_auto_aperture(std::uint64_t pos, double value);

    // ---- global references (each checks, stores, cascades, announces) ----
    // to_seq: r is a position of the sequential list, else of this list. A SEQ
    // surface refers only to SEQ surfaces ("SEQ can only refer to SEQ surface!")
    // and its GLS1 reference is the list's own ("GLS1 glb ref not user settable
    // for SEQ surfaces!").
    void set_glb_ref(std::uint64_t i, std::uint64_t r, bool to_seq);
    void set_glb_ref_gls(std::uint64_t i, bool gls1, std::uint64_t r, bool to_seq);
    // The surface goes back to the global origin and axes (plus its own
    // decenter and tilts) before the cascade; a SEQ surface then follows the one
    // before it again.
    void del_glb_ref(std::uint64_t i);
    void del_glb_ref_gls(std::uint64_t i, bool gls1);
    // Puts back the five reference tables of a copy, then cascades.
    void restore_refs_and_cascade(const k_Ref_Tables& copy);

    // ---- steps of the cascade ----
    // Input frame of surface i from S's surface frame (nothing for null): single
    // when S's frame is single, else per zoom position.
    void frame_from_surface(std::uint64_t i, const k_Surface* S);
    void frame_from_position(std::uint64_t i, std::uint64_t r);
    void frame_from_seq_position(std::uint64_t i, std::uint64_t s);
    void set_input_frame(const Eigen::Vector3d& t, const Eigen::Matrix3d& R, std::uint64_t i, std::uint64_t z);
    // The medium frame of one side of surface i becomes a copy of S's surface
    // frame, its medium owner S's identifier text (nothing for null).
    void gls_from_surface(std::uint64_t i, const k_Surface* S, bool gls1);
    void gls_from_position(std::uint64_t i, std::uint64_t r, bool gls1);
    void gls_from_seq_position(std::uint64_t i, std::uint64_t s, bool gls1);
    void gls_to_own(std::uint64_t i, bool gls1);

protected:
    // A compound change: the list's notices are held while it lives; finish()
    // puts the switch back and announces once. Left by an exception once armed
    // (the list has changed), it still announces, so that what listens never
    // misses a change that stopped half-way.
    class Held_Change : public k_AnnounceOnce {
    public:
        explicit Held_Change(k_Surf_List& list) : k_AnnounceOnce(list.observer, false) {}
    };

    // The list g_glb_surf_refs holds for this list's kind.
    bool is_registered() const;
    void rebuild_active_lists();
    // What depends on a changed parameter: RFR the directions; IGNR the
    // directions and the active lists; X to THI and REPOS the global positions.
    void refresh_for_param(k_Type_Params code);
    // The shape at an existing position (no check).
    k_Sphere& at(std::uint64_t pos) const { return *surfaces[pos]; }
    // " S 3 : Denizen in use!" for the surface at an existing position (for the
    // first one of the list) held elsewhere.
    void check_not_in_use(std::uint64_t pos) const;
    void check_none_in_use() const;
    // A surface parameter changed: what depends on it is brought up to date
    // (notify announces the change then).
    void param_changed(std::uint64_t pos, k_Type_Params code) override;
    // The non-sequential cascade, when an NSEQ surface refers to a SEQ one.
    static void follow_sequential_list();
    // Puts back the tables of a copy of g_glb_surf_refs: those of the SEQ rows
    // when their count is the SEQ list's now, those of the NSEQ rows (which name
    // SEQ surfaces too) when both counts are.
    // Tables of another row count (a memento run again on a list that has
    // moved on) stay as the insertions renumbered them, one row per surface.
    static void restore_fitting_tables(const k_Ref_Tables& copy);

    // Whether a surface's report is a change that refreshes the list, or only
    // announced (an automatic aperture being set).
    bool refreshes() const { return items.size() == surfaces.size() && !announcing_only; }

    std::vector<Surfaces> active_lists;
    bool sequential = false;
    bool announcing_only = false;
    Surfaces surfaces;
};

// The process-wide non-sequential list (built on first use; list N).
k_Surf_List& nseq_surf_list();
#define g_nseq_surf_list (nseq_surf_list())
