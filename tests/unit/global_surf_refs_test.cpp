// The global reference table on its own: rows opened and erased with the
// renumbering that keeps every reference on the same surface, the direction
// rules of the setters, the range checks of every accessor, the copy and the
// one-based map for Lua.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/denizen_manager.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/global_surf_refs.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "test_support.hpp"

namespace {

constexpr std::uint64_t none = k_no_surface;

// A table with n SEQ and m NSEQ rows.
void fill(k_GlobalSurfRefs& t, std::uint64_t n, std::uint64_t m) {
    for (std::uint64_t i = 0; i < n; ++i) t.ins_seq_surf(i);
    for (std::uint64_t i = 0; i < m; ++i) t.ins_nseq_surf(i);
}

struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

}  // namespace

// SEQ surface 5 takes its position and both media from SEQ surface 3: an
// insertion at or before 3 moves row and reference, one between them only the row.
TEST(GlobalSurfRefs, SeqInsertionRenumbersEveryReferenceOnTheSameSurface) {
    struct Case {
        std::uint64_t at, row, ref;
    };
    for (const Case c : {Case{2, 6, 4}, Case{3, 6, 4}, Case{4, 6, 3}, Case{6, 5, 3}}) {
        k_GlobalSurfRefs t;
        fill(t, 7, 0);
        t.set_seq_glb_ref(5, 3);
        t.set_seq_gls_ref(5, true, 3, 0);
        t.set_seq_gls_ref(5, false, 3, 0);
        t.ins_seq_surf(c.at);
        EXPECT_EQ(t.seq_rows(), 8u);
        EXPECT_EQ(t.get_seq_glb_ref(c.row), c.ref) << c.at;
        EXPECT_EQ(t.get_seq_gls_ref(c.row, true, 0), c.ref) << c.at;
        EXPECT_EQ(t.get_seq_gls_ref(c.row, false, 0), c.ref) << c.at;
        EXPECT_EQ(t.get_seq_glb_ref(c.at), none);  // the new row names nothing
    }
}

TEST(GlobalSurfRefs, DeletionClearsReferencesToTheSurfaceAndMovesLaterOnesDown) {
    k_GlobalSurfRefs t;
    fill(t, 8, 2);
    t.set_seq_glb_ref(5, 3);
    t.set_seq_glb_ref(6, 3);
    t.set_seq_glb_ref(7, 4);
    t.set_nseq_glb_ref_seq(0, 7);  // an NSEQ surface may name any SEQ surface
    t.set_nseq_gls_ref(1, false, 3, true);
    t.del_seq_surf(3);
    EXPECT_EQ(t.get_seq_glb_ref(4), none);
    EXPECT_EQ(t.get_seq_glb_ref(5), none);
    EXPECT_EQ(t.get_seq_glb_ref(6), 3u);
    EXPECT_EQ(t.get_nseq_glb_ref_seq(0), 6u);
    EXPECT_EQ(t.get_nseq_gls_ref_seq(1, false), none);

    // NSEQ rows follow SEQ insertions and deletions in their SEQ half only.
    t.ins_seq_surf(6);
    EXPECT_EQ(t.get_nseq_glb_ref_seq(0), 7u);
    t.del_seq_surf(7);
    EXPECT_EQ(t.get_nseq_glb_ref_seq(0), none);
    EXPECT_EQ(t.get_nseq_glb_ref_nseq(0), none);
}

TEST(GlobalSurfRefs, NseqRowsRenumberTheirNseqHalves) {
    k_GlobalSurfRefs t;
    fill(t, 2, 4);
    t.set_nseq_glb_ref_nseq(3, 1);
    t.set_nseq_gls_ref(2, true, 0, false);
    t.ins_nseq_surf(1);
    EXPECT_EQ(t.get_nseq_glb_ref_nseq(4), 2u);
    EXPECT_EQ(t.get_nseq_gls_ref_nseq(3, true), 0u);
    t.del_nseq_surf(2);
    EXPECT_EQ(t.get_nseq_glb_ref_nseq(3), none);
    EXPECT_EQ(t.get_nseq_gls_ref_nseq(2, true), 0u);
    EXPECT_EQ(t.seq_rows(), 2u);
}

// The GLS1 reference of a SEQ surface is held per zoom position.
TEST(GlobalSurfRefs, ZoomedGls1ReferencesRenumberAtEveryZoomPosition) {
    const Zooms zooms(1);
    for (const bool insert : {true, false}) {
        k_GlobalSurfRefs t;
        fill(t, 5, 0);
        t.seq_gls1_ref(4).zoom();
        t.set_seq_gls_ref(4, true, 2, 0);
        if (insert) {
            t.ins_seq_surf(1);
            EXPECT_EQ(t.get_seq_gls_ref(5, true, 0), 3u);
            EXPECT_EQ(t.get_seq_gls_ref(5, true, 1), none);
        } else {
            t.del_seq_surf(2);
            EXPECT_EQ(t.get_seq_gls_ref(3, true, 0), none);
            EXPECT_EQ(t.get_seq_gls_ref(3, true, 1), none);
        }
    }
}

TEST(GlobalSurfRefs, SettersKeepTheDirectionRules) {
    k_GlobalSurfRefs t;
    fill(t, 5, 3);
    const std::string upstream = "Global reference must be upstream!";
    const std::string range = "Global reference out of range!";
    struct Case {
        const char* what;
        std::function<void()> f;
        std::string message;
    };
    const Case cases[] = {
        {"seq to itself", [&] { t.set_seq_glb_ref(4, 4); }, upstream},
        {"seq to none", [&] { t.set_seq_glb_ref(4, none); }, upstream},
        {"seq gls2 downstream", [&] { t.set_seq_gls_ref(2, false, 3, 0); }, upstream},
        {"seq gls1 downstream", [&] { t.set_seq_gls_ref(2, true, 2, 0); }, upstream},
        {"nseq to seq past the end", [&] { t.set_nseq_glb_ref_seq(0, 5); }, range},
        {"nseq to itself", [&] { t.set_nseq_glb_ref_nseq(1, 1); }, upstream},
        {"nseq to later", [&] { t.set_nseq_glb_ref_nseq(1, 2); }, upstream},
        {"nseq gls to seq past the end", [&] { t.set_nseq_gls_ref(0, true, 5, true); }, range},
        {"nseq gls to later nseq", [&] { t.set_nseq_gls_ref(0, false, 0, false); }, upstream},
        {"seq gls1 at a zoom position not there", [&] { t.set_seq_gls_ref(3, true, 1, 1); },
         " : Zoom position out of range!"},
    };
    const k_Ref_Tables before = t.copy_tables();
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(c.f), c.message) << c.what;
        EXPECT_EQ(t.copy_tables(), before) << c.what;
    }
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(t.get_seq_gls_ref(i, true, 0), none);
    t.set_seq_glb_ref(4, 3);
    t.set_nseq_glb_ref_seq(0, 4);
    EXPECT_EQ(t.get_seq_glb_ref(4), 3u);
    EXPECT_EQ(t.get_nseq_glb_ref_seq(0), 4u);
    // A pair names one surface: setting one half clears the other.
    t.set_nseq_glb_ref_seq(2, 4);
    t.set_nseq_glb_ref_nseq(2, 1);
    EXPECT_EQ(t.copy_tables()[1][2], (k_Ref_Pair{none, 1}));
    t.set_nseq_gls_ref(2, true, 1, false);
    t.set_nseq_gls_ref(2, true, 0, true);
    EXPECT_EQ(t.copy_tables()[2][2], (k_Ref_Pair{0, none}));
}

// Positions outside the rows are refused, never read.
TEST(GlobalSurfRefs, EveryAccessorRefusesPositionsOutsideTheRows) {
    k_GlobalSurfRefs t;
    fill(t, 3, 2);
    struct Case {
        std::function<void()> f;
        std::string message;
    };
    const std::string tail = ": Position out of range!";
    const Case cases[] = {
        {[&] { t.get_seq_glb_ref(3); }, "k_GlobalSurfRefs::get_seq_glb_ref" + tail},
        {[&] { t.get_seq_gls_ref(3, false, 0); }, "k_GlobalSurfRefs::get_seq_gls_ref" + tail},
        {[&] { t.get_seq_gls_ref(0, true, 1); },
         "k_GlobalSurfRefs::get_seq_gls_ref: Zoom position out of range!"},
        {[&] { t.get_nseq_glb_ref_seq(2); }, "k_GlobalSurfRefs::get_nseq_glb_ref_seq" + tail},
        {[&] { t.get_nseq_glb_ref_nseq(none); }, "k_GlobalSurfRefs::get_nseq_glb_ref_nseq" + tail},
        {[&] { t.get_nseq_gls_ref_seq(2, true); }, "k_GlobalSurfRefs::get_nseq_gls_ref_seq" + tail},
        {[&] { t.get_nseq_gls_ref_nseq(2, false); }, "k_GlobalSurfRefs::get_nseq_gls_ref_nseq" + tail},
        {[&] { t.set_seq_glb_ref(3, 0); }, "k_GlobalSurfRefs::set_seq_glb_ref" + tail},
        {[&] { t.set_nseq_glb_ref_seq(2, 0); }, "k_GlobalSurfRefs::set_nseq_glb_ref_seq" + tail},
        {[&] { t.set_nseq_gls_ref(2, true, 0, true); }, "k_GlobalSurfRefs::set_nseq_gls_ref" + tail},
        {[&] { t.del_seq_glb_ref(3); }, "k_GlobalSurfRefs::del_seq_glb_ref" + tail},
        {[&] { t.del_nseq_glb_ref(2); }, "k_GlobalSurfRefs::del_nseq_glb_ref" + tail},
        {[&] { t.del_gls_ref(true, true, 3, 0); }, "k_GlobalSurfRefs::del_gls_ref" + tail},
        {[&] { t.del_gls_ref(false, false, 2, 0); }, "k_GlobalSurfRefs::del_gls_ref" + tail},
        {[&] { t.ins_seq_surf(4); }, "k_GlobalSurfRefs::ins_seq_surf: Insert position out of range!"},
        {[&] { t.ins_nseq_surf(3); }, "k_GlobalSurfRefs::ins_nseq_surf: Insert position out of range!"},
        {[&] { t.del_seq_surf(3); }, "k_GlobalSurfRefs::del_seq_surf" + tail},
        {[&] { t.del_nseq_surf(2); }, "k_GlobalSurfRefs::del_nseq_surf" + tail},
        {[&] { t.seq_gls1_ref(3); }, "k_GlobalSurfRefs::seq_gls1_ref" + tail},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(c.f), c.message);
    EXPECT_EQ(t.seq_rows(), 3u);
    EXPECT_EQ(t.nseq_rows(), 2u);
}

TEST(GlobalSurfRefs, CopyRestoreAndTheOneBasedMap) {
    // The system's table, whose rows are those of the system's surfaces: both
    // lists empty while the test writes it, the default system afterwards.
    struct Lists_Aside {
        Lists_Aside() {
            g_seq_surf_list.del_all();
            g_nseq_surf_list.reset();
        }
        ~Lists_Aside() {
            g_glb_surf_refs.clear();
            g_seq_surf_list.reset();
        }
    } aside;
    // An empty table copies to five empty lists.
    k_GlobalSurfRefs& t = g_glb_surf_refs;
    for (const auto& table : t.copy_tables()) EXPECT_TRUE(table.empty());

    fill(t, 4, 2);
    t.set_seq_glb_ref(3, 2);
    t.set_nseq_glb_ref_nseq(1, 0);
    t.set_nseq_gls_ref(0, false, 1, true);
    const k_Ref_Tables copy = t.copy_tables();
    const k_Ref_Tables map = get_glb_ref_map();
    EXPECT_EQ(map[0][3], (k_Ref_Pair{3, 0}));  // (2, none) -> (3, 0)
    EXPECT_EQ(map[0][0], (k_Ref_Pair{0, 0}));
    EXPECT_EQ(map[1][1], (k_Ref_Pair{0, 1}));  // (none, 0) -> (0, 1)
    EXPECT_EQ(map[4][0], (k_Ref_Pair{2, 0}));
    EXPECT_EQ(map[2][0], (k_Ref_Pair{0, 0}));

    // The per-zoom GLS1 references are not part of the copy.
    t.del_seq_glb_ref(3);
    t.set_seq_gls_ref(2, true, 1, 0);
    t.restore_tables(copy);
    EXPECT_EQ(t.get_seq_glb_ref(3), 2u);
    EXPECT_EQ(t.get_seq_gls_ref(2, true, 0), 1u);
    t.clear();
    EXPECT_EQ(t.seq_rows() + t.nseq_rows(), 0u);
}

TEST(GlobalSurfRefs, RegistrationTakesOnlySurfaceListKinds) {
    k_GlobalSurfRefs t;
    k_DenizenManager seq(10, k_Type_Denizens::S, k_Type_SystemData::NONE);
    k_DenizenManager waves(10, k_Type_Denizens::W, k_Type_SystemData::NONE);
    t.register_surf_list(seq);
    EXPECT_EQ(t.seq_manager, &seq);
    EXPECT_EQ(t.seq_surf_list, nullptr);  // not a surface list
    EXPECT_EQ(message_of([&] { t.register_surf_list(waves); }),
              "k_GlobalSurfRefs::register_surf_list: Unknown surface list type!");
    EXPECT_EQ(t.seq_manager, &seq);
    EXPECT_EQ(t.nseq_manager, nullptr);
}
