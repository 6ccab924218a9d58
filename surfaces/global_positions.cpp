// The cascade of global positions: how each list hands its surfaces their input
// frames and ties their medium frames, and the commands that change the global
// references.
//
// A frame is (t, R): t the global position of the local origin, R the rotation
// from global to local. Each surface derives its surface and exit frames from
// its input frame, its own decenter and tilts and REPOS; the cascade only
// writes input frames and medium frames. A frame the cascade writes is one
// value when its sources are, and one per zoom position otherwise. Every run
// recomputes every surface at every zoom position it treats.
#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace {
using P = k_Type_Params;

std::uint64_t last_zoom(bool zoomed) { return zoomed ? g_num_zooms : 0; }

// The input frame of s at z. The surface keeps its derived frames current with
// its input frame, so an input frame that is already there is left alone.
void place(k_Surface& s, const Eigen::Vector3d& t, const Eigen::Matrix3d& R, std::uint64_t z) {
    if (s.input_position.ref_at(z) == t && s.input_rotation.ref_at(z) == R) return;
    s.set_frame(t, R, z);
}

// The medium-owner text of a side at zoom position 0, written only when it
// differs (writing re-derives the side's medium names).
void set_owner_text(k_Surface& s, bool gls1, const std::string& text) {
    const k_Zoom_P<std::string>& suffix = gls1 ? s.gls1_suffix : s.gls2_suffix;
    if (suffix.not_zoomed() && suffix.ref_at(0) == text) return;
    s.set_medium_suffix(gls1, text, 0);
}

}  // namespace

// ---- steps shared by both lists ---------------------------------------------------

void k_Surf_List::frame_from_surface(std::uint64_t i, const k_Surface* S) {
    if (S == nullptr) return;
    k_Sphere& target = at(i);
    const bool zoomed = !S->surface_position.not_zoomed() || !S->surface_rotation.not_zoomed();
    if (zoomed)
        target.zoom_frames();
    else if (!target.input_position.not_zoomed())
        target.dezoom_frames(0);
    for (std::uint64_t z = 0; z <= last_zoom(zoomed); ++z)
        place(target, S->surface_position.ref_at(z), S->surface_rotation.ref_at(z), z);
}

void k_Surf_List::frame_from_position(std::uint64_t i, std::uint64_t r) { frame_from_surface(i, get_surface(r)); }

void k_Surf_List::frame_from_seq_position(std::uint64_t i, std::uint64_t s) {
    const k_Surf_List* seq = g_glb_surf_refs.seq_surf_list;
    frame_from_surface(i, seq ? seq->get_surface(s) : nullptr);
}

void k_Surf_List::set_input_frame(const Eigen::Vector3d& t, const Eigen::Matrix3d& R, std::uint64_t i,
                                  std::uint64_t z) {
    check_position(i);
    at(i).set_frame(t, R, z);
}

void k_Surf_List::gls_from_surface(std::uint64_t i, const k_Surface* S, bool gls1) {
    if (S == nullptr) return;
    k_Sphere& target = at(i);
    target.set_gls_frame(gls1, S->surface_position, S->surface_rotation);
    set_owner_text(target, gls1, surface_id_text(S->surface_id));
}

void k_Surf_List::gls_from_position(std::uint64_t i, std::uint64_t r, bool gls1) {
    gls_from_surface(i, get_surface(r), gls1);
}

void k_Surf_List::gls_from_seq_position(std::uint64_t i, std::uint64_t s, bool gls1) {
    const k_Surf_List* seq = g_glb_surf_refs.seq_surf_list;
    gls_from_surface(i, seq ? seq->get_surface(s) : nullptr, gls1);
}

void k_Surf_List::gls_to_own(std::uint64_t i, bool gls1) {
    k_Sphere& target = at(i);
    target.reset_gls_frame(gls1);
    set_owner_text(target, gls1, surface_id_text(target.surface_id));
}

// ---- the non-sequential cascade ---------------------------------------------------

void k_Surf_List::derive_frames_at(std::uint64_t z) {
    for (k_Sphere* s : surfaces) s->derive_frames_at(z);
}

void k_Surf_List::cascade_global_positions() {
    if (!is_registered()) return;
    const k_GlobalSurfRefs& refs = g_glb_surf_refs;
    for (std::uint64_t i = 0; i < surfaces.size(); ++i) {
        const k_Ref_Pair position = refs.nseq_position_refs()[i];
        if (position.names_nseq())
            frame_from_position(i, position.nseq);
        else if (position.names_seq())
            frame_from_seq_position(i, position.seq);
        for (const bool gls1 : {true, false}) {
            const k_Ref_Pair medium = refs.nseq_gls_refs(gls1)[i];
            if (medium.names_nseq())
                gls_from_position(i, medium.nseq, gls1);
            else if (medium.names_seq())
                gls_from_seq_position(i, medium.seq, gls1);
            else
                gls_to_own(i, gls1);
        }
    }
}

void k_Surf_List::follow_sequential_list() {
    k_Surf_List* nseq = g_glb_surf_refs.nseq_surf_list;
    if (nseq != nullptr && g_glb_surf_refs.has_nseq_ref_to_seq()) nseq->cascade_global_positions();
}

// ---- the sequential cascade -------------------------------------------------------

void k_Seq_Surf_List::cascade_global_positions() {
    place_object_surface();
    const bool registered = is_registered();
    // The object space: rays that start on the object surface are integrated
    // and their indices read in its medium frames, which nothing upstream ties.
    if (registered && !surfaces.empty()) {
        if (at(0).has_grin_medium(true)) gls_to_own(0, true);
        place_gls2_frame(0);
    }
    for (std::uint64_t i = 1; i < surfaces.size(); ++i) {
        const std::uint64_t r = registered ? g_glb_surf_refs.get_seq_glb_ref(i) : k_no_surface;
        if (r != k_no_surface)
            frame_from_position(i, r);
        else
            frame_from_previous(i);
        if (!registered) continue;
        k_Sphere& s = at(i);
        if (s.has_grin_medium(true)) {
            set_grin_gls1_names(i);
            set_grin_gls1_frames(i);
        }
        place_gls2_frame(i);
    }
    // Non-sequential surfaces placed on (or with media tied to) sequential ones
    // move with them.
    follow_sequential_list();
}

void k_Seq_Surf_List::place_object_surface() {
    if (surfaces.empty()) return;
    k_Sphere& s = at(0);
    // The THI point is the origin at every zoom position: per position when THI
    // or the surface's own decenter differs between them.
    const bool zoomed = !s.is_single_valued(P::THI) || !s.decenter_position.not_zoomed() ||
                        !s.decenter_rotation.not_zoomed();
    if (zoomed)
        s.zoom_frames();
    else if (!s.input_position.not_zoomed())
        s.dezoom_frames(0);
    for (std::uint64_t z = 0; z <= last_zoom(zoomed); ++z) {
        s.set_position(Eigen::Vector3d::Zero(), z);
        s.set_position(-s.get_thi_point(z), z);
    }
}

void k_Seq_Surf_List::frame_from_previous(std::uint64_t i) {
    const k_Sphere& before = at(i - 1);
    k_Sphere& s = at(i);
    const bool zoomed = !before.outgoing_position.not_zoomed() || !before.outgoing_rotation.not_zoomed() ||
                        !before.is_single_valued(P::THI);
    if (zoomed)
        s.zoom_frames();
    else if (!s.input_position.not_zoomed())
        s.dezoom_frames(0);
    for (std::uint64_t z = 0; z <= last_zoom(zoomed); ++z)
        place(s, before.get_thi_point(z), before.outgoing_rotation.ref_at(z), z);
}

void k_Seq_Surf_List::set_grin_gls1_names(std::uint64_t i) {
    k_Sphere& s = at(i);
    std::vector<std::uint64_t> R(g_num_zooms + 1);
    bool differ = false;
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        R[z] = g_glb_surf_refs.get_seq_gls_ref(i, true, z);
        differ = differ || R[z] != R[0];
    }
    if (differ)
        s.gls1_suffix.zoom();
    else
        s.gls1_suffix.dezoom(0);
    // A surface without a medium reference at a position owns its medium there.
    for (std::uint64_t z = 0; z <= last_zoom(differ); ++z) {
        const k_Sphere& owner = R[z] < surfaces.size() ? at(R[z]) : s;
        s.set_medium_suffix(true, surface_id_text(owner.surface_id), z);
    }
}

void k_Seq_Surf_List::place_gls2_frame(std::uint64_t i) {
    if (!at(i).has_grin_medium(false)) return;
    const std::uint64_t g = g_glb_surf_refs.get_seq_gls_ref(i, false, 0);
    if (g != k_no_surface)
        gls_from_position(i, g, false);
    else
        gls_to_own(i, false);
}

void k_Seq_Surf_List::set_grin_gls1_frames(std::uint64_t i) {
    k_Sphere& s = at(i);
    k_Zoom_P<Eigen::Vector3d> position(Eigen::Vector3d::Zero());
    k_Zoom_P<Eigen::Matrix3d> rotation(Eigen::Matrix3d::Identity());
    if (g_num_zooms != 0) {
        position.zoom();
        rotation.zoom();
    }
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        const std::uint64_t r = g_glb_surf_refs.get_seq_gls_ref(i, true, z);
        const k_Sphere& owner = r < surfaces.size() ? at(r) : s;
        position.set(z, owner.surface_position.ref_at(z));
        rotation.set(z, owner.surface_rotation.ref_at(z));
    }
    s.set_gls_frame(true, position, rotation);
}

// ---- the reference commands -------------------------------------------------------

void k_Surf_List::set_glb_ref(std::uint64_t i, std::uint64_t r, bool to_seq) {
    check_position(i);
    if (sequential) {
        if (!to_seq) throw APPception("SEQ can only refer to SEQ surface!");
        g_glb_surf_refs.set_seq_glb_ref(i, r);
    } else if (to_seq) {
        g_glb_surf_refs.set_nseq_glb_ref_seq(i, r);
    } else {
        g_glb_surf_refs.set_nseq_glb_ref_nseq(i, r);
    }
    // The sequential cascade brings the non-sequential surfaces placed on it
    // along.
    cascade_global_positions();
    observer.notify();
}

void k_Surf_List::set_glb_ref_gls(std::uint64_t i, bool gls1, std::uint64_t r, bool to_seq) {
    check_position(i);
    if (sequential) {
        if (!to_seq) throw APPception("SEQ can only refer to SEQ surface!");
        if (gls1) throw APPception("GLS1 glb ref not user settable for SEQ surfaces!");
        g_glb_surf_refs.set_seq_gls_ref(i, false, r, 0);
    } else {
        g_glb_surf_refs.set_nseq_gls_ref(i, gls1, r, to_seq);
    }
    cascade_global_positions();
    observer.notify();
}

void k_Surf_List::del_glb_ref(std::uint64_t i) {
    check_position(i);
    if (sequential)
        g_glb_surf_refs.del_seq_glb_ref(i);
    else
        g_glb_surf_refs.del_nseq_glb_ref(i);
    k_Sphere& s = at(i);
    s.dezoom_frames(0);
    s.set_frame(Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 0);
    cascade_global_positions();
    observer.notify();
}

void k_Surf_List::del_glb_ref_gls(std::uint64_t i, bool gls1) {
    check_position(i);
    if (sequential && gls1) throw APPception("GLS1 glb ref not user settable for SEQ surfaces!");
    g_glb_surf_refs.del_gls_ref(gls1, sequential, i, 0);
    cascade_global_positions();
    observer.notify();
}

void k_Surf_List::restore_refs_and_cascade(const k_Ref_Tables& copy) {
    g_glb_surf_refs.restore_tables(copy);
    cascade_global_positions();
}
