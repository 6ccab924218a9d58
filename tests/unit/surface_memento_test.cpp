// Snapshots of a surface's member parameters, the surface memento (through the
// list's item memento) and the mementos of the modes DOE, REPOS and APE, each
// undoing a change through the test list with the state compared whole.
#include <gtest/gtest.h>

#include "surface_fixture.hpp"

namespace {

using P = k_Type_Params;

struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

std::shared_ptr<k_Surface> surface_at(k_DenizenManager& list, std::uint64_t pos) {
    return std::dynamic_pointer_cast<k_Surface>(list.get_denizen(pos));
}

}  // namespace

class SurfaceMemento : public SurfaceLists {};

TEST_F(SurfaceMemento, MemberSnapshots) {
    const Zooms zooms(2);
    const auto s = add_surface();
    EXPECT_EQ(s->get_prm_state(P::IGNR).values, std::vector<k_Prm_Value>{false});
    s->zoom_param(P::IGNR);
    set(0, P::IGNR, true, 1);
    EXPECT_EQ(s->get_prm_state(P::IGNR).values, (std::vector<k_Prm_Value>{false, true, false}));
    EXPECT_TRUE(s->get_prm_state(P::IGNR).variable.empty());
    EXPECT_TRUE(s->get_prm_state(P::IGNR).tolerance.empty());
    set(0, P::DOE, std::string("LINEAR"));
    EXPECT_EQ(s->get_prm_state(P::DOE).values, std::vector<k_Prm_Value>{std::string("LINEAR")});
    set(0, P::RFR, std::string("reflect"));
    EXPECT_EQ(s->get_prm_state(P::RFR).values, std::vector<k_Prm_Value>{std::string("REFLECT")});
    EXPECT_EQ(s->get_prm_state(P::FLM).values, std::vector<k_Prm_Value>{std::string()});
    Eigen::Matrix2cd jm;
    jm << std::complex<double>(0, 1), 0, 0, -1;
    set(0, P::JM, jm);
    EXPECT_EQ(s->get_prm_state(P::JM).values, std::vector<k_Prm_Value>{jm});
    const k_Prm_State automatic = s->get_prm_state(P::AUT_APE);
    EXPECT_TRUE(automatic.id.empty());
    EXPECT_TRUE(automatic.values.empty());
    EXPECT_TRUE(automatic.reactions.empty());
    EXPECT_EQ(message_of([&] { s->get_prm_state(P::MX_APE); }), "MX_APE: S 1: Aperture mode not set!");
}

TEST_F(SurfaceMemento, SnapshotListsTheFollowersAndTheirReactionsOnIt) {
    const Zooms zooms(2);
    add_surface();
    add_surface();
    const auto third = add_surface();
    surfaces.zoom_param(1, P::GLS2);
    surfaces.set_reaction(1, P::GLS2, {"GLS2 S 0", 0, 2});
    surfaces.set_reaction(2, P::GLS1, {"GLS2 S 0"});
    surfaces.set_reaction(2, P::GLS2, {"GLS1 S 1"});  // another source: not listed
    const k_Prm_State s = surfaces.get_prm_state(0, P::GLS2);
    EXPECT_EQ(s.id, "GLS2 S 0");
    EXPECT_EQ(s.dependants, (std::vector<std::string>{"GLS2 S 1", "GLS1 S 2"}));
    ASSERT_EQ(s.dependant_reactions.size(), 2u);
    EXPECT_EQ(s.dependant_reactions[0], (std::vector<k_Reaction>{{"GLS2 S 0", 0, 2, 1.0, 0.0}}));
    EXPECT_EQ(s.dependant_reactions[1], (std::vector<k_Reaction>{{"GLS2 S 0", 0, 0, 1.0, 0.0}}));
    (void)third;
}

TEST_F(SurfaceMemento, EmptyTargetGivesABlankSurfaceOfTheSavedSize) {
    const auto s = add_surface(92);
    set(0, P::GLS1, std::string("NBK7"));
    std::shared_ptr<k_Denizens_Interface> empty;
    const auto blank = std::dynamic_pointer_cast<k_Surface>(s->get_memento()(empty, false));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->get_N(), 92u);
    EXPECT_EQ(blank->k_Denizen::prm_index(P::IGNR), 92u);
    EXPECT_EQ(blank->get_value(P::GLS1, 0), k_Prm_Value(std::string("AIR")));
    EXPECT_EQ(blank->get_label(), "");
}

// Delete a surface that holds something of everything, then undo the deletion:
// the list's item memento runs the surface memento (blank, values, reactions).
TEST_F(SurfaceMemento, DeletedSurfaceComesBackWhole) {
    const Zooms zooms(2);
    add_surface();
    add_surface();
    add_surface();
    set(1, P::REPOS, std::string("BEND"));
    set(1, P::BETA, 12.0);
    surfaces.zoom_param(1, P::X);
    set(1, P::X, 0.5, 2);
    set(1, P::DOE, std::string("LINEAR"));
    set(1, P::DE2, 0.0);
    set(1, P::DE4, 1.0);
    set(1, P::DE3, 0.0);  // the grating along z
    set(1, P::DE1, 0.002);
    set(1, P::APE, std::string("HEX"));
    set(1, P::SZY, 4.0);
    set(1, P::MX_APE, 5.0);
    set(1, P::OPEN, false);
    set(1, P::GLS1, std::string("NBK7"));
    set(1, P::FLM, std::string("AR"));
    set(1, P::RFR, std::string("TIR_ONLY"));
    surfaces.zoom_param(1, P::FLM);
    set(1, P::FLM, std::string(""), 1);
    surfaces.zoom_param(1, P::USE_JM);
    set(1, P::USE_JM, true, 1);  // where there is no film
    surfaces.zoom_param(1, P::TFD);
    set(1, P::TFD, Eigen::Vector4d(1, 2, 3, 4), 2);
    set(1, P::APDZ, Eigen::Vector4d(0, 0, 0.1, 0.2));
    set(1, P::THI, 7.0);
    surface_at(surfaces, 1)->vary(P::THI, 0);
    surface_at(surfaces, 1)->set_tol(P::CUY, 0, 0.001);
    surfaces.get_denizen(1)->set_comment("prism");
    surfaces.set_reaction(1, P::GLS2, {"GLS1 S 0"});
    surfaces.set_reaction(2, P::THI, {"THI S 1", 0, 0, 2.0, 0.0});
    set(2, P::APE, std::string("CIR"));
    surfaces.set_reaction(2, P::SZY, {"SZY S 1"});
    const std::string before = whole_state(1);
    const std::string follower = whole_state(2);

    const k_Item_Memento memento = surfaces.get_memento(1);
    surfaces.del_denizen(1);
    EXPECT_FALSE(surface_at(surfaces, 1)->is_reacting(P::THI, 0));
    for (int round = 0; round < 2; ++round) {
        memento(surfaces);
        EXPECT_EQ(whole_state(1), before) << round;
        EXPECT_EQ(whole_state(2), follower) << round;
        surfaces.del_denizen(1);
    }
}

// The grating data no parameter write gives back: (0, 0, 0) on a surface whose
// DOE was never written, (0, 1, 0) once it was, also after a return to NONE.
TEST_F(SurfaceMemento, GratingDataComeBackAsTaken) {
    add_surface();
    add_surface();
    set(1, P::DOE, std::string("LINEAR"));
    set(1, P::DE1, 0.5);
    set(1, P::DOE, std::string("NONE"));
    for (const std::uint64_t pos : {0, 1}) {
        const Eigen::Vector3d direction = pos == 0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(0, 1, 0);
        EXPECT_EQ(surface_at(surfaces, pos)->grating_dir.value_at(0), direction);
        const std::string before = whole_state(pos);
        const k_Item_Memento memento = surfaces.get_memento(pos);
        surfaces.del_denizen(pos);
        memento(surfaces);
        EXPECT_EQ(surface_at(surfaces, pos)->grating_dir.value_at(0), direction) << pos;
        EXPECT_EQ(whole_state(pos), before) << pos;
    }
}

// Each mode change undone by its mode memento: the state comes back whole, zoom
// state, variables, tolerances and reactions included, and the list hears of it
// once.
TEST_F(SurfaceMemento, ModeChangesUndoneWhole) {
    const Zooms zooms(2);
    add_surface();
    add_surface();
    const auto s = surface_at(surfaces, 0);
    set(0, P::REPOS, std::string("RETURN"));
    set(0, P::Y, 1.5);
    s->zoom_param(P::ZOF);
    set(0, P::ZOF, -2.0, 1);
    set(0, P::GAMMA, 30.0);
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DE1, 0.25);
    s->zoom_param(P::DP7);
    set(0, P::DP7, 3.0, 2);
    s->vary(P::DP7, 1);
    s->set_tol(P::DE0, 0, 0.5);
    set(0, P::APE, std::string("REC"));
    set(0, P::ROT, 15.0);
    set(0, P::DX, 0.3);
    surfaces.set_reaction(1, P::THI, {"Y S 0", 0, 0, 1.0, 1.0});
    surfaces.set_reaction(1, P::CUY, {"DP7 S 0", 2, 0, 1.0, 0.0});
    surfaces.set_reaction(0, P::SZX, {"THI S 1"});
    surfaces.set_reaction(0, P::DE2, {"THI S 1"});
    const std::string before = whole_state(0);
    const std::string other = whole_state(1);

    struct Change {
        std::function<void()> memento;
        P code;
        const char* value;
    };
    const Change changes[] = {{s->get_doe_memento(), P::DOE, "LINEAR"},
                              {s->get_doe_memento(), P::DOE, "NONE"},
                              {s->get_repos_memento(), P::REPOS, "NONE"},
                              {s->get_repos_memento(), P::REPOS, "BASIC"},
                              {s->get_ape_memento(), P::APE, "AUTO"},
                              {s->get_ape_memento(), P::APE, "CIR"}};
    for (const Change& c : changes) {
        set(0, c.code, std::string(c.value));
        ASSERT_NE(whole_state(0), before) << c.value;
        const int n = notices;
        c.memento();
        EXPECT_EQ(notices, n + 1) << c.value;
        EXPECT_TRUE(surfaces.get_observer().enabled);
        EXPECT_EQ(whole_state(0), before) << c.value;
        EXPECT_EQ(whole_state(1), other) << c.value;
    }
}

TEST_F(SurfaceMemento, ModeMementoOfALinearSurfaceKeepsItsDirection) {
    const auto s = add_surface();
    set(0, P::DOE, std::string("LINEAR"));
    set(0, P::DE4, 1.0);
    set(0, P::DE3, 0.0);  // (0, 0, 1): restored through DE2, DE3, DE4 in order
    const std::string before = whole_state(0);
    const auto memento = s->get_doe_memento();
    set(0, P::DOE, std::string("LINEAR"));
    EXPECT_EQ(number(0, P::DE3), 1.0);
    memento();
    EXPECT_EQ(whole_state(0), before);
    EXPECT_EQ(s->grating_dir.ref_at(0), Eigen::Vector3d(0, 0, 1));

    // A memento of DOE NONE holds nothing: it sets NONE.
    set(0, P::DOE, std::string("NONE"));
    const std::string none_state = whole_state(0);
    const auto none = s->get_doe_memento();
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DP1, 2.0);
    none();
    EXPECT_EQ(whole_state(0), none_state);
    EXPECT_EQ(message_of([&] { s->get_mode_prm_memento(P::RFR); }), "Invalid parameter type for the surface!");
}

// A mode memento that stops half-way still switches the list's notices back on
// and announces the change once.
TEST_F(SurfaceMemento, FailedModeMementoStillAnnouncesOnce) {
    add_surface();
    add_surface();
    const auto s = surface_at(surfaces, 0);
    set(0, P::DOE, std::string("LINEAR"));
    set(0, P::DE1, 0.5);
    surfaces.set_reaction(1, P::THI, {"DE1 S 0"});
    const auto memento = s->get_doe_memento();
    surfaces.del_denizen(1);  // the follower the memento would restore is gone
    set(0, P::DOE, std::string("NONE"));
    const int n = notices;
    EXPECT_EQ(message_of(memento), " S 2 : Position out of range!");
    EXPECT_TRUE(surfaces.get_observer().enabled);
    EXPECT_EQ(notices, n + 1);
    EXPECT_EQ(number(0, P::DE1), 0.5);  // what was written before the failure stays
    // The notices work as before.
    set(0, P::THI, 1.0);
    EXPECT_EQ(notices, n + 2);
}
