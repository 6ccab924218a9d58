/*
 * Writes the lists as lines of text and finds the first line where two such texts part. A test
 * takes one text before a change and another after undoing it, then hands both to
 * state_difference. The seq argument replaces only the sequential list and its stop; the
 * nonsequential list and the references are read from the globals.
 */
#pragma once
// The whole state of both system surface lists as text, for undo round trips:
// every surface (surface_state_text.hpp), the reference tables with the
// per-zoom GLS1 references, the stop and the active lists.
#include <sstream>
#include <string>

#include "surface_state_text.hpp"
#include "surfaces/seq_surf_list.hpp"

inline std::string surface_lists_state(const k_Seq_Surf_List& seq = g_seq_surf_list) {
    std::ostringstream out;
    for (const k_Surf_List* list : {static_cast<const k_Surf_List*>(&seq), static_cast<const k_Surf_List*>(&g_nseq_surf_list)}) {
        out << list->get_type_name() << " " << list->size() << " '" << list->get_label() << "'\n";
        for (const k_Sphere* s : list->get_surfaces()) out << surface_state_text(*s);
        const auto active = list->get_active_lists();
        // Entry 0 is skipped and labels run one behind the index, so active[1] prints as "active
        // z0".
        for (std::size_t z = 1; z < active.size(); ++z) {
            out << "active z" << z - 1 << ":";
            // Indices, unlike addresses, still compare equal if a surface has been recreated.
            for (const k_Sphere* s : active[z]) out << " " << s->surface_id.list_index;
            out << "\n";
        }
    }
    const k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
    for (const auto& table : tables) {
        out << "refs";
        for (const k_Ref_Pair& r : table) out << " " << r.seq << "/" << r.nseq;
        out << "\n";
    }
    out << "gls1 refs";
    for (std::uint64_t i = 0; i < g_glb_surf_refs.seq_rows(); ++i) {
        const k_Zoom_P<unsigned long long>& r = g_glb_surf_refs.seq_gls1_ref(i);
        // The "z" separates a zoomed reference from an unzoomed one holding the same values.
        out << " " << (r.not_zoomed() ? "" : "z");
        for (const unsigned long long v : r.get_values()) out << v << ",";
    }
    const k_Zoom_P<unsigned long long>& stop = seq.stop_position;
    out << "\nstop " << (stop.not_zoomed() ? "single" : "zoomed");
    for (const unsigned long long v : stop.get_values()) out << " " << v;
    out << "\n";
    return out.str();
}

// "" for equal states, else the first line that differs in each.
inline std::string state_difference(const std::string& got, const std::string& want) {
    std::istringstream a(got), b(want);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, x));
        const bool more_b = static_cast<bool>(std::getline(b, y));
        if (!more_a && !more_b) return "";
        if (!more_a || !more_b || x != y)
            return "line " + std::to_string(line) + ": got '" + (more_a ? x : "<end>") + "', want '" +
                   (more_b ? y : "<end>") + "'";
    }
}
