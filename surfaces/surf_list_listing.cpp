// The listings of the surface lists and of the global references, and the
// reference ids. They read the model and change nothing.
#include "surfaces/surf_list_listing.hpp"

#include <iomanip>
#include <sstream>

#include "base/console.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"

namespace {

// Both kinds of list share this helper, so ids and table lines start with the same keyword for the
// same list.
std::string list_keyword(bool sequential) {
    return keyword_of(sequential ? k_Type_Denizens::S : k_Type_Denizens::N);
}

// The id of a reference pair: the SEQ half first, then the NSEQ half.
std::string pair_id(const k_Ref_Pair& r) {
    // The number keeps the stored 0-based position: a pair whose SEQ half is 3 gives "S 3", and
    // making it one-based is left to whoever displays it.
    if (r.names_seq()) return list_keyword(true) + " " + std::to_string(r.seq);
    if (r.names_nseq()) return list_keyword(false) + " " + std::to_string(r.nseq);
    return "NIL";
}

std::string seq_id(std::uint64_t v) { return pair_id(k_Ref_Pair{v, k_no_surface}); }

// The first two lines of a text (the second empty when there is none).
std::pair<std::string, std::string> first_two_lines(const std::string& text) {
    std::istringstream in(text);
    std::pair<std::string, std::string> lines;
    std::getline(in, lines.first);
    std::getline(in, lines.second);
    return lines;
}

// "S   4 <- S   2": the referring surface, the separator, the referenced one.
void reference_line(std::ostream& out, bool from_seq, std::uint64_t from, const char* separator, bool to_seq,
                    std::uint64_t to) {
    // The two numbers arrive in different bases: from is already one-based, while to is a stored
    // 0-based position and is raised here. So from 4 and to 1 print "S   4 <- S   2". The width is
    // set twice because setw holds for one output only.
    out << list_keyword(from_seq) << " " << std::setw(3) << from << separator << list_keyword(to_seq) << " "
        << std::setw(3) << to + 1 << "\n";
}

}  // namespace

std::string get_glb_ref_id(const k_Surf_List& list, std::uint64_t pos) {
    // The comment itself is dropped. The call is made for its position check, which has to come
    // before pos is used as a row of the reference table.
    list.get_comment(pos);
    const k_GlobalSurfRefs& refs = g_glb_surf_refs;
    if (list.is_sequential()) return seq_id(refs.get_seq_glb_ref(pos));
    return pair_id(k_Ref_Pair{refs.get_nseq_glb_ref_seq(pos), refs.get_nseq_glb_ref_nseq(pos)});
}

std::string get_gls_ref_id(const k_Surf_List& list, std::uint64_t pos, bool gls1) {
    list.get_comment(pos);
    const k_GlobalSurfRefs& refs = g_glb_surf_refs;
    // Both sides of a sequential surface are read at zoom position 0, so an id says nothing about
    // a reference that differs at a later zoom position.
    if (list.is_sequential())
        return seq_id(gls1 ? refs.seq_gls1_ref(pos).value_at(0) : refs.get_seq_gls_ref(pos, false, 0));
    return pair_id(k_Ref_Pair{refs.get_nseq_gls_ref_seq(pos, gls1), refs.get_nseq_gls_ref_nseq(pos, gls1)});
}

std::string k_Surf_List::listing() const {
    k_oStringStrm out;
    out << list_keyword(sequential) << ":";
    // Each line break is written before its line, so the text ends without one and an empty list
    // gives just its keyword and colon.
    for (std::uint64_t p = 0; p < surfaces.size(); ++p) {
        const std::string global = get_glb_ref_id(*this, p);
        // The GLS1 reference of a sequential surface is set by the list and not by the user; "NIL"
        // makes the loop below leave it out.
        const std::string gls1 = sequential ? std::string("NIL") : get_gls_ref_id(*this, p, true);
        const std::string gls2 = get_gls_ref_id(*this, p, false);
        // An item's listing holds a header line and a value line. Only the header of surface 0 is
        // used, so the columns of a later surface of another type still stand under that first
        // header.
        const auto [header, values] = first_two_lines(items[p]->listing());
        if (p == 0) out << "\n" << header;
        out << "\n" << values;
        // The ids are 0-based here and turned one-based on output: "S 1" is shown as "S 2".
        for (const auto& [label, id] : {std::pair{" G: ", &global}, {" GLS1: ", &gls1}, {" GLS2: ", &gls2}})
            if (*id != "NIL") out << label << to_display_label(*id);
    }
    return out.str();
}

std::string k_Seq_Surf_List::listing() const {
    // A stop that is not zoomed has one value, at index 0, whatever the display zoom position is.
    // The value is 0-based, so 4 is shown as "Stop: 5".
    const unsigned long long stop = stop_position.value_at(stop_position.not_zoomed() ? 0 : g_display_zoom);
    return k_Surf_List::listing() + "\nStop: " + std::to_string(stop + 1);
}

std::string k_Surf_List::list_glb_position(std::uint64_t pos, std::uint64_t z) const {
    // Called for its position check, since at() makes none.
    get_comment(pos);
    const k_Sphere& s = at(pos);
    const Eigen::Vector3d& t = s.surface_position.ref_at(z);
    const Eigen::Matrix3d& R = s.surface_rotation.ref_at(z);
    const int width = static_cast<int>(g_console.column_width);
    k_oStringStrm out;
    out << "Global location for " << to_display_label(s.get_label()) << ":\n";
    const auto numbers = [&](const char* head, double a, double b, double c) {
        out << head << std::setw(width) << a << " " << std::setw(width) << b << " " << std::setw(width) << c;
    };
    numbers("Position: ", t.x(), t.y(), t.z());
    out << "\n";
    for (int r = 0; r < 3; ++r) {
        // The blank head is as long as "Rotation: ", which keeps the three rows of the matrix in
        // the same columns.
        numbers(r == 0 ? "Rotation: " : "          ", R(r, 0), R(r, 1), R(r, 2));
        if (r < 2) out << "\n";
    }
    return out.str();
}

std::string k_Surf_List::list_glb_refs(const k_GlobalSurfRefs& table) {
    k_oStringStrm out;
    out << "Global Ref. Table:\n";
    // Records whether the current section wrote a line, so that a rule follows only a section with
    // content. A table without references gives the title line alone.
    bool any = false;
    for (std::uint64_t i = 0; i < table.seq_rows(); ++i) {
        for (const auto& [separator, v] : {std::pair{" <- ", table.get_seq_glb_ref(i)},
                                           {" GLS2 <- ", table.get_seq_gls_ref(i, false, 0)}}) {
            if (v == k_no_surface) continue;
            reference_line(out, true, i + 1, separator, true, v);
            any = true;
        }
    }
    if (any) out << "---\n";
    // Cleared so that the closing rule depends on the NSEQ rows alone.
    any = false;
    for (std::uint64_t j = 0; j < table.nseq_rows(); ++j) {
        for (const auto& [separator, r] : {std::pair{" <- ", table.nseq_position_refs()[j]},
                                           {" GLS1 <- ", table.nseq_gls_refs(true)[j]},
                                           {" GLS2 <- ", table.nseq_gls_refs(false)[j]}}) {
            // A row whose pair names neither list has no reference and is skipped; otherwise the
            // SEQ half decides first, as it does in the ids.
            if (!r.names_seq() && !r.names_nseq()) continue;
            reference_line(out, false, j + 1, separator, r.names_seq(), r.names_seq() ? r.seq : r.nseq);
            any = true;
        }
    }
    if (any) out << "---";
    return out.str();
}
