// The texts of the surface lists: the global location of a surface, the
// global reference table and the reference ids (one-based on show, zero-based
// in the ids), at the console's precision 4 and column width 12.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "lens_fixture.hpp"
#include "surfaces/surf_list_listing.hpp"
#include "surfaces/surface_factory.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

// The console's listing settings for a scope.
struct Console_Settings {
    Console_Settings(std::uint64_t precision, std::uint64_t width)
        : precision(g_console.numeric_precision), width(g_console.column_width) {
        g_console.numeric_precision = precision;
        g_console.column_width = width;
    }
    ~Console_Settings() {
        g_console.numeric_precision = precision;
        g_console.column_width = width;
    }
    std::uint64_t precision, width;
};

// Line n (from 1) of a text, without its newline.
std::string line(const std::string& text, int n) {
    std::istringstream in(text);
    std::string l;
    for (int i = 0; i < n; ++i) std::getline(in, l);
    return l;
}

// The text right-aligned in a field of w characters.
std::string col(const std::string& text, std::size_t w) {
    return std::string(w > text.size() ? w - text.size() : 0, ' ') + text;
}

// A surface's header and value line at width 12 (a single value's zoom marker
// is three blanks): the sequential layout with one medium, the non-sequential
// one with two.
std::string header(bool sequential) {
    const std::string media = sequential ? col("MED", 12) : col("GLS1", 12) + "    " + col("GLS2", 12);
    return " Z1:     LBL        TYP " + col("RDY", 12) + "    " + col("THI", 12) + "    " + media + "    " +
           col("RFR", 12) + "    " + col("AUT_APE", 12) + "    COMMENT";
}
std::string value_line(const std::string& label, const std::string& type, const std::string& thi,
                       const std::vector<std::string>& media) {
    std::string text = col(label, 4) + " " + col("", 7) + " " + col(type, 10) + " " + col("0", 12) + "    " +
                       col(thi, 12) + "    ";
    for (const std::string& m : media) text += col(m, 12) + "    ";
    return text + col("TRANSMIT", 12) + "    " + col("0", 12) + "    ";
}

}  // namespace

class SurfListListing : public LensFixture {
public:
    // The sequential list of six surfaces with S 4 placed on S 2 and the GLS2
    // medium of S 5 on S 3; N 1 placed on S 6, the GLS1 medium of N 2 on N 1.
    static void referenced_lists(bool seq_refs, bool nseq_refs) {
        while (g_seq_surf_list.size() < 6) insert(1);
        if (seq_refs) {
            g_seq_surf_list.set_glb_ref(3, 1, true);
            g_seq_surf_list.set_glb_ref_gls(4, false, 2, true);
        }
        insert_nseq(0);
        insert_nseq(1);
        if (nseq_refs) {
            g_nseq_surf_list.set_glb_ref(0, 5, true);
            g_nseq_surf_list.set_glb_ref_gls(1, true, 0, false);
        }
    }
};

TEST_F(SurfListListing, GlobalLocation) {
    const Console_Settings defaults(4, 12);
    insert_nseq(0);
    insert_nseq(1);
    Eigen::Matrix3d R;
    R << 1, 0, 0, 0, 0.8660254, -0.5, 0, 0.5, 0.8660254;
    nseq(0).set_frame(Eigen::Vector3d(0.0, 5.5, 120.0), R, 0);
    nseq(1).set_frame(Eigen::Vector3d(123456.0, 0.00001, -0.5), Eigen::Matrix3d::Identity(), 0);
    EXPECT_EQ(g_nseq_surf_list.list_glb_position(0, 0),
              "Global location for N 1:\n"
              "Position:            0          5.5          120\n"
              "Rotation:            1            0            0\n"
              "                     0        0.866         -0.5\n"
              "                     0          0.5        0.866");
    EXPECT_EQ(g_nseq_surf_list.list_glb_position(1, 0),
              "Global location for N 2:\n"
              "Position:    1.235e+05        1e-05         -0.5\n"
              "Rotation:            1            0            0\n"
              "                     0            1            0\n"
              "                     0            0            1");
    {
        const Console_Settings wider(6, 14);
        EXPECT_EQ(line(g_nseq_surf_list.list_glb_position(0, 0), 4),
                  "                       0       0.866025           -0.5");
        EXPECT_EQ(line(g_nseq_surf_list.list_glb_position(1, 0), 2),
                  "Position:         123456          1e-05           -0.5");
    }
    // A label ending in a blank and a number shows it one up; others as they are.
    EXPECT_EQ(line(g_seq_surf_list.list_glb_position(2, 0), 1), "Global location for S 3:");
    EXPECT_EQ(message_of([] { g_nseq_surf_list.list_glb_position(2, 0); }), " N 3 : Position out of range!");
}

// A frame of one value shows at every zoom position; a zoomed one per position.
TEST_F(SurfListListing, GlobalLocationPerZoom) {
    zooms(1);
    set(0, P::THI, 2.0);
    g_seq_surf_list.zoom_param(1, P::THI);
    set(1, P::THI, 3.0, 1);
    EXPECT_EQ(g_seq_surf_list.list_glb_position(1, 0), g_seq_surf_list.list_glb_position(1, 1));
    EXPECT_NE(g_seq_surf_list.list_glb_position(2, 0), g_seq_surf_list.list_glb_position(2, 1));
    EXPECT_EQ(line(g_seq_surf_list.list_glb_position(2, 1), 2),
              "Position:            0            0            3");
}

TEST_F(SurfListListing, ReferenceTable) {
    const struct {
        bool seq_refs, nseq_refs;
        const char* text;
    } cases[] = {
        {false, false, "Global Ref. Table:\n"},
        {true, false, "Global Ref. Table:\nS   4 <- S   2\nS   5 GLS2 <- S   3\n---\n"},
        {false, true, "Global Ref. Table:\nN   1 <- S   6\nN   2 GLS1 <- N   1\n---"},
        {true, true,
         "Global Ref. Table:\nS   4 <- S   2\nS   5 GLS2 <- S   3\n---\nN   1 <- S   6\nN   2 GLS1 <- N   1\n---"},
    };
    for (const auto& c : cases) {
        fresh_system();
        referenced_lists(c.seq_refs, c.nseq_refs);
        EXPECT_EQ(k_Surf_List::list_glb_refs(g_glb_surf_refs), c.text);
    }
    // Integers in fields of 3 whatever the console says.
    const Console_Settings wide(8, 20);
    EXPECT_EQ(k_Surf_List::list_glb_refs(g_glb_surf_refs), cases[3].text);
}

TEST_F(SurfListListing, ReferenceIds) {
    referenced_lists(true, true);
    const k_Seq_Surf_List& S = g_seq_surf_list;
    const k_Surf_List& N = g_nseq_surf_list;
    EXPECT_EQ(get_glb_ref_id(S, 3), "S 1");
    EXPECT_EQ(get_glb_ref_id(S, 0), "NIL");
    EXPECT_EQ(get_gls_ref_id(S, 4, false), "S 2");
    EXPECT_EQ(get_gls_ref_id(S, 4, true), "S 3");  // the surface before, which transmits
    EXPECT_EQ(get_gls_ref_id(S, 3, false), "NIL");
    EXPECT_EQ(get_glb_ref_id(N, 0), "S 5");
    EXPECT_EQ(get_glb_ref_id(N, 1), "NIL");
    EXPECT_EQ(get_gls_ref_id(N, 1, true), "N 0");
    EXPECT_EQ(get_gls_ref_id(N, 1, false), "NIL");
    EXPECT_EQ(message_of([&] { get_glb_ref_id(S, 6); }), " S 7 : Position out of range!");
    EXPECT_EQ(message_of([&] { get_gls_ref_id(N, 2, true); }), " N 3 : Position out of range!");
    // A GLS1 reference per zoom position: the id is the first position's.
    zooms(1);
    g_seq_surf_list.zoom_param(2, P::IGNR);
    set(2, P::IGNR, true, 1);
    ASSERT_EQ(g_glb_surf_refs.get_seq_gls_ref(3, true, 1), 1u);
    EXPECT_EQ(get_gls_ref_id(S, 3, true), "S 2");
}

// One header (the first surface's), one value line per surface with its
// references shown one-based, and the stop of the display zoom position.
TEST_F(SurfListListing, ListListings) {
    const Console_Settings defaults(4, 12);
    const std::vector<std::string> air{"AIR"}, air2{"AIR", "AIR"};
    EXPECT_EQ(g_nseq_surf_list.listing(), "N:");
    EXPECT_EQ(g_seq_surf_list.listing(), "S:\n" + header(true) + "\n" + value_line("S 1", "SPHERE", "1", air) +
                                             "\n" + value_line("S 2", "SPHERE", "1", air) + "\n" +
                                             value_line("S 3", "SPHERE", "0", air) + "\nStop: 2");

    g_seq_surf_list.ins_denizen(1, nullptr);
    insert_nseq(0);
    g_nseq_surf_list.ins_denizen(1, make_surface(k_Type_SurfType::CONIC));
    insert_nseq(2);
    g_nseq_surf_list.set_glb_ref(2, 3, true);
    g_nseq_surf_list.set_glb_ref_gls(2, false, 0, false);
    g_nseq_surf_list.set_glb_ref_gls(1, true, 0, false);
    // Only the first surface's header, whatever the shapes after it.
    EXPECT_EQ(g_nseq_surf_list.listing(),
              "N:\n" + header(false) + "\n" + value_line("N 1", "SPHERE", "0", air2) + "\n" +
                  value_line("N 2", "CONIC", "0", air2) + " GLS1: N 1\n" + value_line("N 3", "SPHERE", "0", air2) +
                  " G: S 4 GLS2: N 1");

    // No GLS1 column in the sequential list; a reference stored as 9 shows as 10.
    while (g_seq_surf_list.size() < 11) insert(1);
    g_seq_surf_list.set_stop(1, 0);
    g_seq_surf_list.set_glb_ref(10, 9, true);
    g_seq_surf_list.set_glb_ref_gls(4, false, 2, true);
    const std::string text = g_seq_surf_list.listing();
    EXPECT_EQ(text.find("GLS1:"), std::string::npos);
    EXPECT_EQ(line(text, 7), value_line("S 5", "SPHERE", "0", air) + " GLS2: S 3");
    EXPECT_EQ(line(text, 13), value_line("S 11", "SPHERE", "0", air) + " G: S 10");
    EXPECT_EQ(line(text, 14), "Stop: 2");

    // A zoomed stop shows the display zoom position's; a single one the same everywhere.
    zooms(1);
    g_seq_surf_list.stop_position.zoom();
    g_seq_surf_list.set_stop(4, 1);
    sys_set_display_zoom(1);
    EXPECT_EQ(line(g_seq_surf_list.listing(), 14), "Stop: 5");
    g_seq_surf_list.dezoom_stop(0);
    EXPECT_EQ(line(g_seq_surf_list.listing(), 14), "Stop: 2");
    sys_set_display_zoom(0);

    g_seq_surf_list.del_all();
    EXPECT_EQ(g_seq_surf_list.listing(), "S:\nStop: 1");
}
