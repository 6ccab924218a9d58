// Undo of the surface lists: the position and whole-list mementos and the
// change of surface type with its undo, each checked against the whole state
// of both lists (surfaces, frames, media, directions, reference tables, stop,
// active lists) on a lens with references between the lists, zoomed values,
// variables, tolerances, reactions and a zoomed stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/denizen_escort.hpp"
#include "lens_fixture.hpp"
#include "list_state_text.hpp"
#include "surfaces/conic.hpp"
#include "surfaces/surface_factory.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;
using T = k_Type_SurfType;

}  // namespace

class SurfListUndo : public LensFixture {
public:
    // The ten-surface lens at three zoom positions. Sequential: S 5 placed on
    // S 3, the GLS2 medium of S 7 on S 4, THI of S 4 zoomed, varied and
    // toleranced with a comment, THI of S 6 following it, S 4 a conic, the stop
    // zoomed (S 2, S 3, S 6). Non-sequential: N 1 placed on S 4, the GLS1
    // medium of N 2 on N 1, N 2 tilted.
    static void referenced_lens() {
        ten_surface_lens();
        zooms(2);
        k_Seq_Surf_List& S = g_seq_surf_list;
        S.set_glb_ref(4, 2, true);
        S.set_glb_ref_gls(6, false, 3, true);
        S.zoom_param(3, P::THI);
        for (std::uint64_t z = 0; z < 3; ++z) set(3, P::THI, 4.0 + z, z);
        seq(3).vary(P::THI, 1);
        seq(3).set_tol(P::CUY, 0, 0.001);
        S.set_label_at(3, "front");
        S.set_reaction(5, P::THI, {"THI S 3", 0, 0, 2.0, 0.5});
        S.change_surf_typ(3, T::CONIC);
        set(3, P::CONY, -1.0);
        S.stop_position.zoom();
        for (const auto& [stop, z] : {std::pair{1ULL, 0ULL}, {2ULL, 1ULL}, {5ULL, 2ULL}}) S.set_stop(stop, z);
        k_Surf_List& N = g_nseq_surf_list;
        N.ins_denizen(0, nullptr);
        N.ins_denizen(1, nullptr);
        N.set_glb_ref(0, 3, true);
        N.set_glb_ref_gls(1, true, 0, false);
        set_nseq(1, P::REPOS, std::string("BASIC"));
        set_nseq(1, P::ALPHA, 10.0);
    }
    static std::vector<Eigen::Vector3d> global_positions(const k_Surf_List& list) {
        std::vector<Eigen::Vector3d> p;
        for (std::uint64_t i = 0; i < list.size(); ++i)
            for (std::uint64_t z = 0; z <= g_num_zooms; ++z) p.push_back(list.get_glb_position(i, z));
        return p;
    }
};

// Deleting a surface that others refer to, then running the memento taken
// before: everything as it was, announced once at the end (never while muted).
TEST_F(SurfListUndo, PositionMementoUndoesADeletionWhole) {
    referenced_lens();
    const std::string before = surface_lists_state();
    for (k_Surf_List* list : {static_cast<k_Surf_List*>(&g_seq_surf_list), &g_nseq_surf_list}) {
        int& notices = list == &g_nseq_surf_list ? nseq_notices : seq_notices;
        for (const bool muted : {false, true}) {
            const k_Item_Memento memento = list->get_memento(list->is_sequential() ? 3 : 0);
            list->del_denizen(list->is_sequential() ? 3 : 0);
            ASSERT_NE(state_difference(surface_lists_state(), before), "");
            const int heard = notices;
            list->get_observer().enabled = !muted;
            memento(*list);
            EXPECT_TRUE(list->get_observer().enabled != muted);
            list->get_observer().enabled = true;
            EXPECT_EQ(notices - heard, muted ? 0 : 1) << list->get_type_name();
            EXPECT_EQ(state_difference(surface_lists_state(), before), "") << list->get_type_name() << " muted " << muted;
        }
    }
}

// Run again on a list that has it already, a position memento inserts its
// surface a second time; the reference tables keep one row per surface and go
// on naming the same surfaces.
TEST_F(SurfListUndo, PositionMementoRunTwiceKeepsARowPerSurface) {
    referenced_lens();
    const k_Item_Memento memento = g_seq_surf_list.get_memento(3);
    memento(g_seq_surf_list);
    ASSERT_EQ(g_seq_surf_list.size(), 13u);
    EXPECT_EQ(g_seq_surf_list.get_surface(4)->surf_type, static_cast<std::int32_t>(T::CONIC));
    EXPECT_EQ(g_glb_surf_refs.seq_rows(), 13u);
    EXPECT_EQ(g_glb_surf_refs.get_seq_glb_ref(5), 2u);        // S 6 (was S 5) on S 3
    EXPECT_EQ(g_glb_surf_refs.get_seq_gls_ref(7, false, 0), 4u);  // S 8 (was S 7) on S 5
    EXPECT_EQ(g_glb_surf_refs.get_nseq_glb_ref_seq(0), 4u);
}

// A failing restore puts the list's switch back and still announces, once, so
// that what listens hears of whatever the restore did before it failed.
TEST_F(SurfListUndo, FailedPositionMementoLeavesTheSwitchOnAndAnnouncesOnce) {
    const k_Item_Memento memento = g_nseq_surf_list.get_memento(0 + [] {
        g_nseq_surf_list.ins_denizen(0, nullptr);
        return 0;
    }());
    while (g_nseq_surf_list.size() < g_nseq_surf_list.get_max_count()) g_nseq_surf_list.ins_denizen(0, nullptr);
    const int heard = nseq_notices;
    EXPECT_EQ(message_of([&] { memento(g_nseq_surf_list); }), " N : Max limit reached!");
    EXPECT_TRUE(g_nseq_surf_list.get_observer().enabled);
    EXPECT_EQ(nseq_notices, heard + 1);
}

// The whole-list mementos of both lists, run as the system restore runs them
// (both first passes, then both second passes), rebuild everything: surfaces,
// tables, positions and the stop, zoomed or not. The second pass alone
// touches neither the tables nor the stop.
TEST_F(SurfListUndo, WholeListMementosRestoreBothLists) {
    for (const bool zoomed_stop : {true, false}) {
        referenced_lens();
        if (!zoomed_stop) g_seq_surf_list.dezoom_stop(2);
        const std::string before = surface_lists_state();
        const k_Manager_Memento seq_memento = g_seq_surf_list.get_memento();
        const k_Manager_Memento nseq_memento = g_nseq_surf_list.get_memento();

        g_nseq_surf_list.del_denizen(0);
        g_seq_surf_list.del_glb_ref(4);
        g_seq_surf_list.del_denizen(2);
        g_seq_surf_list.ins_denizen(1, nullptr);
        g_seq_surf_list.change_surf_typ(3, k_Type_SurfType::SPHERE);
        g_seq_surf_list.set_stop(7, 0);
        ASSERT_NE(state_difference(surface_lists_state(), before), "");
        seq_memento(g_seq_surf_list, false);
        nseq_memento(g_nseq_surf_list, false);
        seq_memento(g_seq_surf_list, true);
        nseq_memento(g_nseq_surf_list, true);
        EXPECT_EQ(state_difference(surface_lists_state(), before), "") << "zoomed stop " << zoomed_stop;

        g_seq_surf_list.del_glb_ref(4);
        g_seq_surf_list.set_stop(7, 0);
        const std::string changed = surface_lists_state();
        seq_memento(g_seq_surf_list, true);
        EXPECT_EQ(state_difference(surface_lists_state(), changed), "") << "zoomed stop " << zoomed_stop;
    }
}

// The non-sequential list's memento brings the sequential tables back too: one
// table for both lists.
TEST_F(SurfListUndo, NonSequentialMementoCarriesTheSequentialTables) {
    referenced_lens();
    const k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
    const k_Manager_Memento memento = g_nseq_surf_list.get_memento();
    g_seq_surf_list.del_glb_ref(4);
    g_seq_surf_list.del_glb_ref_gls(6, false);
    memento(g_nseq_surf_list, false);
    memento(g_nseq_surf_list, true);
    EXPECT_EQ(g_glb_surf_refs.copy_tables(), tables);
}

// ---- change of surface type ----

struct Change_Case {
    bool sequential;
    std::uint64_t pos;
    T from;
    T to;
};

constexpr T k_types[] = {T::SPHERE, T::CONIC, T::QCON, T::TORIC, T::NSIN, T::NSOUT, T::IDEAL};

// Each change carries comment, values (zoomed), variables, tolerances,
// reactions, references and the stop, leaves every global position where it
// was, and is undone and redone whole: from every type to every type at a
// referenced surface, and onto the stop, object and image surfaces and the
// non-sequential surfaces.
TEST_F(SurfListUndo, ChangeOfTypeCarriesTheSurfaceAndIsUndoneWhole) {
    std::vector<Change_Case> cases;
    for (const T from : k_types)
        for (const T to : k_types) cases.push_back({true, 3, from, to});
    for (const T to : k_types) {
        cases.push_back({true, 2, T::SPHERE, to});
        cases.push_back({true, 0, T::SPHERE, to});
        cases.push_back({true, 11, T::SPHERE, to});
        if (is_port(to)) continue;
        cases.push_back({false, 0, T::SPHERE, to});
        cases.push_back({false, 1, T::SPHERE, to});
    }
    for (const Change_Case& c : cases) {
        referenced_lens();
        k_Surf_List& list = c.sequential ? static_cast<k_Surf_List&>(g_seq_surf_list) : g_nseq_surf_list;
        if (list.get_surface(c.pos)->surf_type != static_cast<std::int32_t>(c.from)) list.change_surf_typ(c.pos, c.from);
        const std::string where = list.get_type_name() + " " + std::to_string(c.pos) + " " + keyword_of(c.from) +
                                  " to " + keyword_of(c.to);
        const std::string before = surface_lists_state();
        const k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
        const auto seq_positions = global_positions(g_seq_surf_list);
        const auto nseq_positions = global_positions(g_nseq_surf_list);
        const k_Sphere* old = list.get_surface(c.pos);

        const k_Item_Memento undo = list.change_surf_typ(c.pos, c.to);
        const k_Sphere& now = *list.get_surface(c.pos);
        EXPECT_NE(&now, old) << where;
        EXPECT_EQ(now.surf_type, static_cast<std::int32_t>(c.to)) << where;
        EXPECT_EQ(list.get_denizen(c.pos).use_count(), 2) << where;  // the list's and this one
        EXPECT_EQ(g_glb_surf_refs.copy_tables(), tables) << where;
        EXPECT_EQ(global_positions(g_seq_surf_list), seq_positions) << where;
        EXPECT_EQ(global_positions(g_nseq_surf_list), nseq_positions) << where;
        EXPECT_EQ(g_seq_surf_list.stop_values(), (std::vector<unsigned long long>{1, 2, 5})) << where;
        if (c.sequential && c.pos == 3) {
            EXPECT_EQ(now.get_comment(), "front") << where;
            EXPECT_FALSE(now.is_single_valued(P::THI)) << where;
            EXPECT_EQ(std::get<double>(g_seq_surf_list.get_value(3, P::THI, 2)), 6.0) << where;
            EXPECT_TRUE(now.is_variable(P::THI, 1)) << where;
            if (now.has_prm(P::CUY) && c.from != T::IDEAL) {
                EXPECT_DOUBLE_EQ(now.get_tol(P::CUY, 0), 0.001) << where;
            }
            EXPECT_TRUE(now.is_reaction_source(P::THI)) << where;
            EXPECT_DOUBLE_EQ(std::get<double>(g_seq_surf_list.get_value(5, P::THI, 0)), 2.0 * 4.0 + 0.5) << where;
        }
        const std::string after = surface_lists_state();

        undo(list);
        EXPECT_EQ(state_difference(surface_lists_state(), before), "") << where << ", undo";
        list.change_surf_typ(c.pos, c.to);  // the redo
        EXPECT_EQ(state_difference(surface_lists_state(), after), "") << where << ", redo";
        list.change_surf_typ(c.pos, c.to)(list);  // the undo of a change to the same type
        EXPECT_EQ(state_difference(surface_lists_state(), after), "") << where << ", same type";
    }
}

// A surface of every type inserted, then deleted, each undone and redone as
// the item commands do it: the insertion's memento taken after it (the redo),
// the deletion's before it (the undo).
TEST_F(SurfListUndo, InsertionAndDeletionOfEveryTypeUndoneAndRedone) {
    for (const T type : k_types) {
        for (k_Surf_List* list : {static_cast<k_Surf_List*>(&g_seq_surf_list), &g_nseq_surf_list}) {
            if (!list->is_sequential() && is_port(type)) continue;
            referenced_lens();
            const std::uint64_t pos = list->is_sequential() ? 3 : 1;
            const std::string where = list->get_type_name() + " " + keyword_of(type);
            const std::string empty = surface_lists_state();
            list->ins_denizen(pos, make_surface(type));
            list->set_value(pos, P::THI, 0, k_Prm_Value(2.5));
            list->get_denizen(pos)->set_comment("new");
            const std::string inserted = surface_lists_state();
            const k_Item_Memento redo_insertion = list->get_memento(pos);
            list->del_denizen(pos);  // undo of the insertion
            EXPECT_EQ(state_difference(surface_lists_state(), empty), "") << where;
            redo_insertion(*list);
            EXPECT_EQ(state_difference(surface_lists_state(), inserted), "") << where;

            const k_Item_Memento undo_deletion = list->get_memento(pos);
            list->del_denizen(pos);
            const std::string deleted = surface_lists_state();
            undo_deletion(*list);
            EXPECT_EQ(state_difference(surface_lists_state(), inserted), "") << where;
            list->del_denizen(pos);  // redo of the deletion
            EXPECT_EQ(state_difference(surface_lists_state(), deleted), "") << where;
        }
    }
}

// What the new type lacks is dropped and stays dropped; undo brings it back.
TEST_F(SurfListUndo, ChangeOfTypeDropsWhatTheNewTypeLacks) {
    referenced_lens();
    k_Seq_Surf_List& S = g_seq_surf_list;
    const std::string before = surface_lists_state();
    const k_Item_Memento undo = S.change_surf_typ(3, T::SPHERE);
    EXPECT_FALSE(seq(3).has_prm(P::CONY));
    EXPECT_DOUBLE_EQ(seq(3).curvature(0), 0.02);
    S.change_surf_typ(3, T::CONIC);
    EXPECT_EQ(std::get<double>(S.get_value(3, P::CONY, 0)), 0.0);
    S.change_surf_typ(3, T::SPHERE);
    undo(S);
    EXPECT_EQ(std::get<double>(S.get_value(3, P::CONY, 0)), -1.0);
    EXPECT_EQ(state_difference(surface_lists_state(), before), "");
}

// The refusals change nothing and say so exactly.
TEST_F(SurfListUndo, ChangeOfTypeRefusals) {
    referenced_lens();
    const std::string before = surface_lists_state();
    const int seq_heard = seq_notices, nseq_heard = nseq_notices;
    const struct {
        k_Surf_List* list;
        std::uint64_t pos;
        T type;
        const char* message;
    } refusals[] = {
        {&g_seq_surf_list, 12, T::SPHERE, "Surface position out of range!"},
        {&g_nseq_surf_list, 2, T::CONIC, "Surface position out of range!"},
        {&g_seq_surf_list, 2, T::QV___ITR, "Surface type not supported yet!"},
        {&g_seq_surf_list, 2, T::QV___TERSE, "Surface type not supported yet!"},
        {&g_nseq_surf_list, 0, static_cast<T>(9), "Surface type not supported yet!"},
        {&g_nseq_surf_list, 0, T::NSIN, "NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!"},
        {&g_nseq_surf_list, 1, T::NSOUT, "NSIN and NSOUT surfaces cannot be inserted in the non-sequential list!"},
    };
    for (const auto& r : refusals) EXPECT_EQ(message_of([&] { r.list->change_surf_typ(r.pos, r.type); }), r.message);
    // Nothing else may hold the surface that goes.
    std::shared_ptr<k_Denizens_Interface> held = g_seq_surf_list.get_denizen(2);
    EXPECT_EQ(message_of([&] { g_seq_surf_list.change_surf_typ(2, T::CONIC); }), " S 3 : Denizen in use!");
    held.reset();
    EXPECT_EQ(state_difference(surface_lists_state(), before), "");
    EXPECT_EQ(seq_notices, seq_heard);
    EXPECT_EQ(nseq_notices, nseq_heard);
}

// The replacement is one batch of notices; in the sequential list the stop
// that is set back afterwards announces itself.
TEST_F(SurfListUndo, ChangeOfTypeAnnouncesOnce) {
    referenced_lens();
    int heard = nseq_notices;
    g_nseq_surf_list.change_surf_typ(1, T::CONIC);
    EXPECT_EQ(nseq_notices - heard, 1);
    g_seq_surf_list.dezoom_stop(0);
    heard = seq_notices;
    g_seq_surf_list.change_surf_typ(1, T::CONIC);
    EXPECT_EQ(seq_notices - heard, 2);  // the replacement, then set_stop
}

// A sequential list whose insertion of a conic fails after the conic went in
// (as a failing medium update would): the change is taken back whole.
class Failing_Seq_List : public k_Seq_Surf_List {
public:
    void ins_denizen(std::uint64_t pos, Item item) override {
        const bool fail = fail_on_conic && dynamic_cast<k_Conic*>(item.get()) != nullptr;
        k_Seq_Surf_List::ins_denizen(pos, std::move(item));
        if (fail) throw APPception("medium update failed!");
    }
    bool fail_on_conic = false;
};

TEST_F(SurfListUndo, FailedReplacementPutsTheOldSurfaceBack) {
    // The test list stands in for the sequential list while it lives.
    const k_ManagerAccessor saved = get_manager_accessor(k_Type_Denizens::S);
    g_seq_surf_list.del_all();
    {
        Failing_Seq_List L;
        g_glb_surf_refs.register_surf_list(L);
        set_manager_accessor(k_Type_Denizens::S, [&L](const std::string&) -> k_DenizenManager* { return &L; });
        L.reset();
        for (int i = 0; i < 3; ++i) L.ins_denizen(1, nullptr);
        L.set_value(2, P::CUY, 0, k_Prm_Value(0.05));
        L.set_value(2, P::GLS2, 0, k_Prm_Value(std::string("N150")));
        L.set_value(3, P::THI, 0, k_Prm_Value(2.0));
        L.set_reaction(3, P::CUY, {"CUY S 2", 0, 0, -1.0, 0.0});
        L.set_glb_ref(4, 2, true);
        L.set_stop(2, 0);
        const std::string before = surface_lists_state(L);
        L.fail_on_conic = true;
        EXPECT_EQ(message_of([&] { L.change_surf_typ(2, T::CONIC); }), "medium update failed!");
        EXPECT_EQ(state_difference(surface_lists_state(L), before), "");
        L.del_all();
    }
    set_manager_accessor(k_Type_Denizens::S, saved);
    g_glb_surf_refs.register_surf_list(g_seq_surf_list);
}
