#pragma once
// The one table of global references between the surfaces of the sequential
// list (SEQ) and of the non-sequential list (NSEQ). For every surface it holds
// three references: the position reference (the surface whose frame its global
// position is taken from) and the GLS1 and GLS2 medium references (the surfaces
// to whose frames the medium frames of its two sides are tied).
//
// References are positions, never pointers. A reference pair names a SEQ
// surface (seq half), an NSEQ surface (nseq half) or none (both k_no_surface);
// at most one half differs from k_no_surface. The surface lists keep the rows
// in step with their surfaces: every insertion opens a row, every deletion
// erases one, and both renumber the references so that each still names the
// same surface, or none when that surface went.
//
// Direction rules, enforced by the checked setters: a SEQ surface names only
// SEQ surfaces strictly upstream; an NSEQ surface names any SEQ surface or an
// NSEQ surface strictly upstream. Only the GLS1 reference of a SEQ surface is
// held per zoom position.
//
// The table is passive: it recomputes no position, notifies nobody and records
// no undo. Every operation checks the positions it is given, so a caller's
// mistake is refused instead of reading past the rows; a refused operation
// changes nothing. Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "core/zoom_value.hpp"

class k_DenizenManager;
class k_Surf_List;

// No surface: also the largest number of surfaces a list holds, so no valid
// position equals it.
inline constexpr std::uint64_t k_no_surface = 100;

struct k_Ref_Pair {
    std::uint64_t seq = k_no_surface;   // a SEQ position
    std::uint64_t nseq = k_no_surface;  // an NSEQ position
    bool operator==(const k_Ref_Pair&) const = default;
    bool names_seq() const { return seq != k_no_surface; }
    bool names_nseq() const { return nseq != k_no_surface; }
};

// The five pair tables in the order copy_tables gives them: SEQ position, NSEQ
// position, NSEQ GLS1, SEQ GLS2, NSEQ GLS2.
using k_Ref_Tables = std::array<std::vector<k_Ref_Pair>, 5>;

class k_GlobalSurfRefs {
public:
    k_GlobalSurfRefs() = default;
    k_GlobalSurfRefs(const k_GlobalSurfRefs&) = delete;
    k_GlobalSurfRefs& operator=(const k_GlobalSurfRefs&) = delete;

    // Records the list under its type name: "S" as the SEQ list, "N" as the
    // NSEQ list (a later registration of a kind replaces the earlier one).
    // "map::at" for a name outside the list keywords, "k_GlobalSurfRefs::
    // register_surf_list: Unknown surface list type!" for another list.
    void register_surf_list(k_DenizenManager& list);

    // Opening and erasing rows, with the renumbering (positions up to the row
    // count for an insertion, below it for a deletion).
    void ins_seq_surf(std::uint64_t p);
    void ins_nseq_surf(std::uint64_t p);
    void ins_surf(std::uint64_t p, bool sequential) { sequential ? ins_seq_surf(p) : ins_nseq_surf(p); }
    void del_seq_surf(std::uint64_t p);
    void del_nseq_surf(std::uint64_t p);
    void del_surf(std::uint64_t p, bool sequential) { sequential ? del_seq_surf(p) : del_nseq_surf(p); }

    // Checked setters: "Global reference must be upstream!" / "Global reference
    // out of range!".
    void set_seq_glb_ref(std::uint64_t i, std::uint64_t r);
    void set_nseq_glb_ref_seq(std::uint64_t i, std::uint64_t r);
    void set_nseq_glb_ref_nseq(std::uint64_t i, std::uint64_t r);
    // z is used for GLS1 only; the GLS1 element's own zoom messages pass through.
    void set_seq_gls_ref(std::uint64_t i, bool gls1, std::uint64_t r, std::uint64_t z);
    void set_nseq_gls_ref(std::uint64_t i, bool gls1, std::uint64_t r, bool to_seq);

    void del_seq_glb_ref(std::uint64_t i);
    void del_nseq_glb_ref(std::uint64_t i);
    void del_gls_ref(bool gls1, bool sequential, std::uint64_t i, std::uint64_t z);
    // Empties the six tables; the registered lists stay.
    void clear();

    std::uint64_t get_seq_glb_ref(std::uint64_t i) const;
    std::uint64_t get_nseq_glb_ref_seq(std::uint64_t i) const;
    std::uint64_t get_nseq_glb_ref_nseq(std::uint64_t i) const;
    // gls1: the GLS1 element at z (its one value when not zoomed); z above the
    // last zoom position is refused. Otherwise the GLS2 row.
    std::uint64_t get_seq_gls_ref(std::uint64_t i, bool gls1, std::uint64_t z) const;
    std::uint64_t get_nseq_gls_ref_seq(std::uint64_t i, bool gls1) const;
    std::uint64_t get_nseq_gls_ref_nseq(std::uint64_t i, bool gls1) const;
    k_Surf_List* get_surf_list(bool sequential) const { return sequential ? seq_surf_list : nseq_surf_list; }

    // Some NSEQ row (position, GLS1 or GLS2) names a SEQ surface.
    bool has_nseq_ref_to_seq() const;

    k_Ref_Tables copy_tables() const;
    // Puts back the five pair tables of a copy; the GLS1 elements of the SEQ
    // rows stay as they are.
    void restore_tables(const k_Ref_Tables& copy);

    // The rows, for the cascade, the mementos and the listings.
    std::uint64_t seq_rows() const { return seq_glb_refs.size(); }
    std::uint64_t nseq_rows() const { return nseq_glb_refs.size(); }
    const k_Zoom_P<unsigned long long>& seq_gls1_ref(std::uint64_t i) const;
    k_Zoom_P<unsigned long long>& seq_gls1_ref(std::uint64_t i);
    const std::vector<k_Ref_Pair>& nseq_position_refs() const { return nseq_glb_refs; }
    const std::vector<k_Ref_Pair>& nseq_gls_refs(bool gls1) const { return gls1 ? nseq_gls1_refs : nseq_gls2_refs; }

    k_DenizenManager* seq_manager = nullptr;
    k_DenizenManager* nseq_manager = nullptr;
    k_Surf_List* seq_surf_list = nullptr;
    k_Surf_List* nseq_surf_list = nullptr;

private:
    void check_seq_row(std::uint64_t i, const char* operation) const;
    void check_nseq_row(std::uint64_t i, const char* operation) const;
    // Every zoom position of a GLS1 element: value v becomes f(v).
    template <class F>
    static void renumber(k_Zoom_P<unsigned long long>& element, F&& f);
    // The SEQ halves of every NSEQ row and of the SEQ rows from `from` on, and
    // the NSEQ halves of the NSEQ rows from `from` on: v becomes f(v).
    template <class F>
    void renumber_seq_refs(std::uint64_t from, F f);
    template <class F>
    void renumber_nseq_refs(std::uint64_t from, F f);

    std::vector<k_Ref_Pair> seq_glb_refs;
    std::vector<k_Ref_Pair> nseq_glb_refs;
    std::vector<k_Zoom_P<unsigned long long>> seq_gls1_refs;
    std::vector<k_Ref_Pair> nseq_gls1_refs;
    std::vector<k_Ref_Pair> seq_gls2_refs;
    std::vector<k_Ref_Pair> nseq_gls2_refs;
};

// The process-wide table (built on first use).
k_GlobalSurfRefs& glb_surf_refs();
#define g_glb_surf_refs (glb_surf_refs())

// The five tables of g_glb_surf_refs one-based for Lua: no surface 0, position
// v as v + 1.
k_Ref_Tables get_glb_ref_map();
