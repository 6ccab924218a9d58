// The sequential list: the media and directions derived along the sequence,
// the parameter routing, the stop that follows its surface, the stop and
// ignore rules with their messages, and the all-or-nothing reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/prm_state.hpp"
#include "lens_fixture.hpp"
#include "surfaces/ideal.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

std::string gls1(std::uint64_t i, std::uint64_t z = 0) { return g_seq_surf_list.get_surface(i)->get_glass_label(true, z); }
bool forward(std::uint64_t i, std::uint64_t z = 0) {
    return g_seq_surf_list.get_surface(i)->enter_from_gls1.value_at(z);
}
std::uint64_t gls1_ref(std::uint64_t i, std::uint64_t z = 0) { return g_glb_surf_refs.get_seq_gls_ref(i, true, z); }

// Everything the stop and ignore rules guard, at every zoom position.
std::string guarded_state() {
    std::ostringstream s;
    const k_Seq_Surf_List& list = g_seq_surf_list;
    s << "stop" << (list.stop_position.not_zoomed() ? " single" : " zoomed");
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) s << " " << list.stop_position.value_at(z);
    for (std::uint64_t i = 0; i < list.size(); ++i) {
        const k_Reactor<bool>& f = list.get_surface(i)->ignore_flag;
        s << "\nS" << i << (f.not_zoomed() ? " single" : " zoomed");
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
            s << " " << f.value_at(z) << (f.is_reacting(f.not_zoomed() ? 0 : z) ? "r" : "");
    }
    return s.str();
}

// At every zoom position the stop surface is active and does not react in IGNR.
bool stop_always_active() {
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        const k_Reactor<bool>& f = g_seq_surf_list.get_surface(g_seq_surf_list.get_stop(z))->ignore_flag;
        if (f.value_at(z) || f.is_reacting(f.not_zoomed() ? 0 : z)) return false;
    }
    return true;
}

k_Reaction follow(const std::string& source, std::uint64_t at) {
    k_Reaction r;
    r.source_id = source;
    r.destination_position = at;
    return r;
}

}  // namespace

class SeqSurfList : public LensFixture {
public:
    // Six surfaces at three zoom positions, the stop zoomed (S 2, S 3, S 4); S 3
    // ignored at zoom positions 1 and 3; IGNR of S 4 one value; IGNR of S 5
    // follows SBS of S 1 at zoom position 2.
    static void guarded_lens() {
        build_lens({{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}});
        zooms(2);
        g_seq_surf_list.stop_position.zoom();
        g_seq_surf_list.set_stop(2, 1);
        g_seq_surf_list.set_stop(3, 2);
        g_seq_surf_list.zoom_param(2, P::IGNR);
        set(2, P::IGNR, true, 0);
        set(2, P::IGNR, true, 2);
        g_seq_surf_list.zoom_param(4, P::IGNR);
        g_seq_surf_list.set_reaction(4, P::IGNR, follow("SBS S 0", 1));
    }
};

TEST_F(SeqSurfList, TheDefaultSystem) {
    ASSERT_EQ(g_seq_surf_list.size(), 3u);
    EXPECT_EQ(g_seq_surf_list.get_stop(0), 1u);
    EXPECT_TRUE(g_seq_surf_list.stop_position.not_zoomed());
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(forward(i));
        EXPECT_TRUE(dynamic_cast<k_Sphere*>(g_seq_surf_list.get_surface(i)) != nullptr);
    }
    EXPECT_EQ(std::get<double>(g_seq_surf_list.get_value(0, P::THI, 0)), 1.0);
    EXPECT_EQ(std::get<double>(g_seq_surf_list.get_value(1, P::THI, 0)), 1.0);
    EXPECT_EQ(std::get<double>(g_seq_surf_list.get_value(2, P::THI, 0)), 0.0);
    EXPECT_EQ(gls1(1), "AIR");
    EXPECT_EQ(gls1(2), "AIR");
    EXPECT_EQ(g_seq_surf_list.get_script(), "NSQ_SUR_TODO:");
}

// Each surface takes the medium behind the nearest active surface before it
// when that one transmits, the medium in front of it otherwise; light runs
// backwards after each surface that does not transmit.
TEST_F(SeqSurfList, MediaAndDirectionsFollowTheSequence) {
    build_lens({{0.0, 1.0}, {0.0, 1.0, "N150"}, {0.0, 1.0}, {0.0, 1.0, "NBK7"}, {0.0, 1.0}, {0.0, 0.0}});
    const std::vector<std::string> transmitting = {"", "AIR", "N150", "AIR", "NBK7", "AIR"};
    for (std::uint64_t i = 1; i < 6; ++i) EXPECT_EQ(gls1(i), transmitting[i]) << i;

    struct Case {
        std::vector<std::uint64_t> mirrors;
        std::vector<std::string> media;
        std::vector<bool> forward;
        std::vector<std::uint64_t> refs;
    };
    const Case cases[] = {
        // S 3 a mirror: S 4 keeps the medium in front of the mirror, backwards.
        {{2}, {"", "AIR", "N150", "N150", "NBK7", "AIR"}, {true, true, true, false, false, false}, {0, 0, 1, 1, 3, 4}},
        // Two mirrors one after the other: the medium in front of the first
        // reaches the surface after the second.
        {{2, 3}, {"", "AIR", "N150", "N150", "N150", "AIR"}, {true, true, true, false, true, true}, {0, 0, 1, 1, 1, 4}},
    };
    for (const Case& c : cases) {
        for (const std::uint64_t m : c.mirrors) set(m, P::RFR, std::string("REFLECT"));
        for (std::uint64_t i = 1; i < 6; ++i) {
            EXPECT_EQ(gls1(i), c.media[i]) << c.mirrors.size() << " " << i;
            EXPECT_EQ(forward(i), c.forward[i]) << c.mirrors.size() << " " << i;
            EXPECT_EQ(gls1_ref(i), c.refs[i]) << c.mirrors.size() << " " << i;
        }
        for (const std::uint64_t m : c.mirrors) set(m, P::RFR, std::string("TRANSMIT"));
    }
    for (std::uint64_t i = 1; i < 6; ++i) EXPECT_EQ(gls1(i), transmitting[i]) << i;
    // GLS2 of the last surface has nothing downstream.
    set(5, P::GLS2, std::string("NBK7"));
    EXPECT_EQ(gls1(5), "AIR");
}

// S 2 ignored at zoom position 2 only: S 3 takes its medium from S 1 there, and
// its medium, its medium reference and every forward flag from S 2 on become
// zoomed.
TEST_F(SeqSurfList, AnIgnoredSurfaceLeavesTheSequenceAtItsZoomPositions) {
    build_lens({{0.0, 1.0, "NBK7"}, {0.0, 1.0, "N150"}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}}, 3);
    zooms(1);
    EXPECT_TRUE(g_seq_surf_list.get_surface(2)->gls1_material.not_zoomed());
    g_seq_surf_list.zoom_param(1, P::IGNR);
    set(1, P::IGNR, true, 1);
    EXPECT_EQ(gls1(2, 0), "N150");
    EXPECT_EQ(gls1(2, 1), "NBK7");
    EXPECT_FALSE(g_seq_surf_list.get_surface(2)->gls1_material.not_zoomed());
    EXPECT_EQ(gls1_ref(2, 0), 1u);
    EXPECT_EQ(gls1_ref(2, 1), 0u);
    EXPECT_TRUE(g_seq_surf_list.get_surface(0)->enter_from_gls1.not_zoomed());
    for (std::uint64_t i = 1; i < 5; ++i) EXPECT_FALSE(g_seq_surf_list.get_surface(i)->enter_from_gls1.not_zoomed());
    EXPECT_EQ(g_seq_surf_list.get_active_lists()[2].size(), 4u);
    EXPECT_TRUE(g_seq_surf_list.is_ignored(1, 1));

    // Back in the sequence everywhere: one value again.
    g_seq_surf_list.dezoom_param(1, P::IGNR, 0);
    EXPECT_EQ(gls1(2, 1), "N150");
    EXPECT_TRUE(g_seq_surf_list.get_surface(2)->gls1_material.not_zoomed());
    EXPECT_TRUE(g_glb_surf_refs.seq_gls1_ref(2).not_zoomed());
    EXPECT_TRUE(g_seq_surf_list.get_surface(4)->enter_from_gls1.not_zoomed());
}

// While a surface is ignored the media before it may change; back in the
// sequence it takes the medium in front of it as it is then.
TEST_F(SeqSurfList, ASurfaceBackInTheSequenceTakesTheCurrentMedium) {
    build_lens({{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}}, 1);
    set(2, P::IGNR, true);
    set(1, P::GLS2, std::string("NBK7"));
    EXPECT_EQ(gls1(3), "NBK7");
    set(2, P::IGNR, false);
    EXPECT_EQ(gls1(2), "NBK7");
    EXPECT_EQ(gls1(3), "AIR");
}

TEST_F(SeqSurfList, ParameterRouting) {
    // GLS1 is the list's: a request changes nothing and raises nothing.
    set(1, P::GLS1, std::string("NBK7"));
    g_seq_surf_list.zoom_param(1, P::GLS1);
    g_seq_surf_list.dezoom_param(1, P::GLS1, 0);
    g_seq_surf_list.set_reaction(1, P::GLS1, follow("GLS2 S 0", 0));
    EXPECT_EQ(gls1(1), "AIR");
    EXPECT_TRUE(g_seq_surf_list.is_single_valued(1, P::GLS1));
    EXPECT_TRUE(g_seq_surf_list.is_single_valued(50, P::GLS1));
    EXPECT_FALSE(g_seq_surf_list.get_surface(1)->gls1_material.is_reacting(0));
    // GLA and MGL are GLS2.
    set(0, P::GLA, std::string("NBK7"));
    EXPECT_EQ(gls1(1), "NBK7");
    set(1, P::MGL, std::string("N150"));
    EXPECT_EQ(gls1(2), "N150");
    zooms(1);
    g_seq_surf_list.zoom_param(1, P::GLA);
    EXPECT_FALSE(g_seq_surf_list.is_single_valued(1, P::MGL));
    const auto codes = g_seq_surf_list.get_active_params(1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), P::GLS1), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), P::GLS2), 1);
    EXPECT_EQ(message_of([] { g_seq_surf_list.get_active_params(3); }), " S 4 : Position out of range!");
}

// The stop keeps naming its surface; three surfaces after an insertion have it
// at 1, two or fewer after a deletion at 0, and it never names a position
// beyond the end.
TEST_F(SeqSurfList, TheStopFollowsItsSurface) {
    auto stops = [] {
        std::vector<std::uint64_t> s;
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z) s.push_back(g_seq_surf_list.get_stop(z));
        return s;
    };
    using Stops = std::vector<std::uint64_t>;
    insert(1);
    EXPECT_EQ(stops(), Stops{2});
    insert(2);
    EXPECT_EQ(stops(), Stops{3});
    insert(4);
    EXPECT_EQ(stops(), Stops{3});
    g_seq_surf_list.del_denizen(1);
    EXPECT_EQ(stops(), Stops{2});

    // The image surface as the stop, deleted: the new image surface is the stop.
    g_seq_surf_list.set_stop(4, 0);
    g_seq_surf_list.del_denizen(4);
    EXPECT_EQ(stops(), Stops{3});
    EXPECT_TRUE(g_seq_surf_list.is_stop(3));

    zooms(2);
    g_seq_surf_list.stop_position.zoom();
    g_seq_surf_list.set_stop(1, 2);
    g_seq_surf_list.del_denizen(0);
    EXPECT_EQ(stops(), (Stops{2, 2, 0}));
    g_seq_surf_list.del_denizen(0);
    EXPECT_EQ(stops(), (Stops{0, 0, 0}));
    EXPECT_FALSE(g_seq_surf_list.is_stop(0));
    insert(1);
    EXPECT_EQ(stops(), (Stops{1, 1, 1}));

    g_seq_surf_list.del_all();
    EXPECT_EQ(g_seq_surf_list.size(), 0u);
    EXPECT_EQ(stops(), (Stops{0, 0, 0}));
    EXPECT_TRUE(g_seq_surf_list.stop_position.not_zoomed());
    EXPECT_EQ(g_glb_surf_refs.seq_rows(), 0u);
    // Empty active lists, one per zoom position.
    EXPECT_EQ(g_seq_surf_list.get_active_lists().size(), g_num_zooms + 2);
}

// A surface's memento brings the stop back where it was: the insertion it
// makes again would put the stop of three surfaces on the middle one.
TEST_F(SeqSurfList, TheMementoOfADeletedSurfacePutsTheStopBack) {
    // The default system: object, one surface, image.
    for (const std::uint64_t stop : {2u, 0u, 1u}) {
        g_seq_surf_list.set_stop(stop, 0);
        const k_Item_Memento memento = g_seq_surf_list.get_memento(1);
        g_seq_surf_list.del_denizen(1);
        memento(g_seq_surf_list);
        EXPECT_EQ(g_seq_surf_list.size(), 3u);
        EXPECT_EQ(g_seq_surf_list.get_stop(0), stop);
    }
}

TEST_F(SeqSurfList, StopAndIgnoreRefusals) {
    const std::string object = "Ignore flag cannot be set on an image or object surface!";
    const std::string stop = "Ignore flag cannot be set on a stop surface!";
    const std::string stop_set = "Stop cannot be set on a surface with ignore flag set or reacting!";
    struct Case {
        const char* what;
        std::function<void()> f;
        std::string message;
        bool moves_stop_first = false;
    };
    const Case cases[] = {
        {"IGNR of the object", [] { set(0, P::IGNR, true); }, object},
        {"IGNR of the image", [] { set(5, P::IGNR, false); }, object},
        {"IGNR cleared on the stop", [] { set(2, P::IGNR, false, 1); }, stop},
        {"IGNR of one value on the stop of another zoom position", [] { set(3, P::IGNR, true, 0); }, stop},
        {"IGNR reaction on the object", [] { g_seq_surf_list.set_reaction(0, P::IGNR, follow("SBS S 0", 0)); },
         object},
        {"IGNR reaction on the image", [] { g_seq_surf_list.set_reaction(5, P::IGNR, follow("SBS S 0", 0)); },
         object},
        {"IGNR reaction on the stop", [] { g_seq_surf_list.set_reaction(2, P::IGNR, follow("SBS S 0", 1)); },
         stop},
        {"IGNR reaction of one value on the stop of another zoom position",
         [] { g_seq_surf_list.set_reaction(3, P::IGNR, follow("SBS S 0", 0)); }, stop},
        {"IGNR dezoomed to a set flag on a stop", [] { g_seq_surf_list.dezoom_param(2, P::IGNR, 0); }, stop},
        {"IGNR dezoomed to a reacting flag on a stop",
         [] {
             g_seq_surf_list.set_stop(4, 0);
             g_seq_surf_list.dezoom_param(4, P::IGNR, 1);
         },
         stop, true},
        {"stop on an ignored surface", [] { g_seq_surf_list.set_stop(2, 0); }, stop_set},
        {"stop on a reacting surface", [] { g_seq_surf_list.set_stop(4, 1); }, stop_set},
        {"stop beyond the end", [] { g_seq_surf_list.set_stop(6, 0); }, " S 7 : Position out of range!"},
        {"stop at a zoom position not there", [] { g_seq_surf_list.set_stop(1, 3); },
         "Stop Surface : Zoom position out of range!"},
        {"stop dezoomed onto an ignored surface", [] { g_seq_surf_list.dezoom_stop(1); },
         "Cannot dezoom as S 3 is ignored in Z 1!"},
        {"stop dezoomed onto a reacting surface",
         [] {
             g_seq_surf_list.set_stop(4, 0);
             g_seq_surf_list.dezoom_stop(0);
         },
         "Cannot dezoom as S 5 is reacting in Z 2!", true},
        {"stop dezoomed at a zoom position not there", [] { g_seq_surf_list.dezoom_stop(3); },
         "Invalid zoom position!"},
    };
    for (const Case& c : cases) {
        guarded_lens();
        const std::string before = guarded_state();
        const int notices = seq_notices;
        EXPECT_EQ(message_of(c.f), c.message) << c.what;
        if (!c.moves_stop_first) {
            EXPECT_EQ(guarded_state(), before) << c.what;
            EXPECT_EQ(seq_notices, notices) << c.what;
        }
        EXPECT_TRUE(stop_always_active()) << c.what;
    }
}

// While the stop is one value it is the stop at every zoom position.
TEST_F(SeqSurfList, AStopOfOneValueIsTheStopAtEveryZoomPosition) {
    build_lens({{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}});
    zooms(2);
    g_seq_surf_list.zoom_param(2, P::IGNR);
    set(2, P::IGNR, true, 1);
    EXPECT_EQ(message_of([] { g_seq_surf_list.set_stop(2, 0); }),
              "Stop cannot be set on a surface with ignore flag set or reacting!");
    // The ignore test comes before the stop's own refusal of a zoom position.
    EXPECT_EQ(message_of([] { g_seq_surf_list.set_stop(2, 1); }),
              "Stop cannot be set on a surface with ignore flag set or reacting!");
    EXPECT_EQ(message_of([] { g_seq_surf_list.set_stop(1, 1); }), "Stop Surface : Parameter not zoomed!");
    g_seq_surf_list.stop_position.zoom();
    g_seq_surf_list.set_stop(2, 0);
    g_seq_surf_list.set_stop(2, 2);
    EXPECT_EQ(g_seq_surf_list.get_stop(1), 1u);
    EXPECT_EQ(message_of([] { g_seq_surf_list.dezoom_stop(0); }), "Cannot dezoom as S 3 is ignored in Z 2!");
    g_seq_surf_list.dezoom_stop(1);
    EXPECT_TRUE(g_seq_surf_list.stop_position.not_zoomed());
    EXPECT_EQ(g_seq_surf_list.get_stop(2), 1u);
    EXPECT_TRUE(g_seq_surf_list.is_stop(1));
    EXPECT_FALSE(g_seq_surf_list.is_stop(2));
}

// Every zoom position keeps an active stop, so the system zoom operations and a
// reaction whose source changes keep one too.
TEST_F(SeqSurfList, TheStopStaysActiveThroughZoomOperationsAndReactions) {
    struct Case {
        const char* what;
        std::function<void()> f;
    };
    const Case cases[] = {
        {"source of a reaction changed", [] {
             set(0, P::SBS, false);
             set(0, P::SBS, true);
         }},
        {"copy of a zoom position", [] { sys_copy_zoom(1, 0); }},
        {"copy onto the stop's position", [] { sys_copy_zoom(0, 1); }},
        {"inserted zoom position", [] { sys_ins_zoom(1); }},
        {"deleted zoom position", [] { sys_del_zoom(0); }},
        {"system dezoomed to 1", [] { sys_dezoom_to(0); }},
        {"system dezoomed to 2", [] { sys_dezoom_to(1); }},
        {"system dezoomed to 3", [] { sys_dezoom_to(2); }},
    };
    for (const Case& c : cases) {
        guarded_lens();
        set(0, P::SBS, true);  // S 5 ignored at zoom position 2 through its reaction
        c.f();
        EXPECT_TRUE(stop_always_active()) << c.what << "\n" << guarded_state();
        if (g_num_zooms != 0) sys_dezoom_to(0);
    }
}

// A reaction may not ignore the object surface, but a deletion can make an
// ignored surface the first: the upkeep then takes the medium and the
// direction from the object surface, never from a surface that is not there.
TEST_F(SeqSurfList, NoSurfaceBeforeTheFirstActiveOne) {
    build_lens({{0.0, 1.0}, {0.0, 1.0, "NBK7"}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}}, 3);
    set(1, P::IGNR, true);
    g_seq_surf_list.del_denizen(0);
    ASSERT_TRUE(g_seq_surf_list.get_surface(0)->ignore_flag.value_at(0));
    EXPECT_EQ(g_seq_surf_list.adjacent_active(1, 0).first, k_no_surface);
    EXPECT_EQ(gls1(1), "NBK7");
    for (std::uint64_t i = 0; i < 4; ++i) EXPECT_TRUE(forward(i)) << i;
    EXPECT_EQ(g_seq_surf_list.get_stop(0), 2u);
    insert(1);
    EXPECT_EQ(gls1(1), "NBK7");
}

// An ideal surface withdraws RFR (with the other terse parameters): the upkeep
// reads it through the member, so the surface transmits, passes its medium on
// and keeps the direction; addressing RFR through the list is refused and
// changes nothing. It is placed, ignored and referred to like any surface.
TEST_F(SeqSurfList, AnIdealSurfaceTakesPartInTheUpkeep) {
    build_lens({{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}});
    g_seq_surf_list.ins_denizen(2, std::make_shared<k_Ideal>());
    set(2, P::THI, 3.0);
    // Vertices -1, 0, then the ideal surface at 1 and the thicknesses after it.
    const double vertices[] = {-1.0, 0.0, 1.0, 4.0, 5.0};
    for (std::uint64_t i = 0; i < 5; ++i)
        EXPECT_EQ(g_seq_surf_list.get_glb_position(i, 0), Eigen::Vector3d(0.0, 0.0, vertices[i])) << i;

    set(1, P::GLS2, std::string("N150"));
    set(2, P::GLS2, std::string("NBK7"));
    EXPECT_EQ(gls1(2), "N150");
    EXPECT_EQ(gls1(3), "NBK7");
    EXPECT_EQ(gls1_ref(3), 2u);

    const int notices = seq_notices;
    const std::string refused = "RFR: S 3: Parameter not valid!";
    EXPECT_EQ(message_of([] { set(2, P::RFR, std::string("REFLECT")); }), refused);
    EXPECT_EQ(message_of([] { g_seq_surf_list.dezoom_param(2, P::RFR, 0); }), refused);
    EXPECT_EQ(seq_notices, notices);
    EXPECT_EQ(gls1(3), "NBK7");
    EXPECT_TRUE(forward(3));

    // A mirror before it: backwards from the mirror on, through the ideal surface.
    set(1, P::RFR, std::string("REFLECT"));
    EXPECT_EQ(gls1(2), "AIR");
    EXPECT_FALSE(forward(2));
    EXPECT_FALSE(forward(3));
    EXPECT_EQ(gls1(3), "NBK7");

    // Ignored at zoom position 1: S 4 takes the medium in front of the mirror there.
    zooms(1);
    g_seq_surf_list.zoom_param(2, P::IGNR);
    set(2, P::IGNR, true, 1);
    EXPECT_EQ(gls1(3, 0), "NBK7");
    EXPECT_EQ(gls1(3, 1), "AIR");
    EXPECT_EQ(g_seq_surf_list.get_active_lists()[2].size(), 4u);

    // A non-sequential ideal surface placed on it follows its thickness changes.
    auto n = std::make_shared<k_Ideal>();
    g_nseq_surf_list.ins_denizen(0, n);
    n.reset();
    g_nseq_surf_list.set_glb_ref(0, 3, true);
    set(2, P::THI, 5.0);
    EXPECT_EQ(g_nseq_surf_list.get_glb_position(0, 0), Eigen::Vector3d(0.0, 0.0, 6.0));
}

// reset and del_all delete nothing while some surface is held elsewhere.
TEST_F(SeqSurfList, ResetIsAllOrNothing) {
    build_lens({{0.0, 1.0}, {0.0, 2.0}, {0.0, 3.0}, {0.0, 0.0}}, 2);
    const auto held = g_seq_surf_list.get_denizen(1);
    const int notices = seq_notices;
    EXPECT_EQ(message_of([] { g_seq_surf_list.reset(); }), " S 2 : Denizen in use!");
    EXPECT_EQ(message_of([] { g_seq_surf_list.del_all(); }), " S 2 : Denizen in use!");
    EXPECT_EQ(g_seq_surf_list.size(), 4u);
    EXPECT_EQ(g_seq_surf_list.get_stop(0), 2u);
    EXPECT_EQ(g_glb_surf_refs.seq_rows(), 4u);
    EXPECT_EQ(g_seq_surf_list.get_glb_position(3, 0), Eigen::Vector3d(0.0, 0.0, 5.0));
    EXPECT_EQ(seq_notices, notices);
}

// One notice per change of the list, none for a refused one or a zoom change.
TEST_F(SeqSurfList, OneNoticePerChange) {
    struct Case {
        const char* what;
        std::function<void()> f;
        int notices;
    };
    const Case cases[] = {
        {"insertion", [] { insert(1); }, 1},
        {"deletion", [] { g_seq_surf_list.del_denizen(1); }, 1},
        {"thickness", [] { set(1, P::THI, 3.0); }, 1},
        {"medium", [] { set(0, P::GLS2, std::string("NBK7")); }, 1},
        {"stop", [] { g_seq_surf_list.set_stop(2, 0); }, 1},
        {"dezoom", [] { g_seq_surf_list.dezoom_param(1, P::RFR, 0); }, 1},
        {"reset", [] { g_seq_surf_list.reset(); }, 1},
        {"refused", [] { message_of([] { set(0, P::IGNR, true); }); }, 0},
        {"zoom positions", [] { zooms(1); }, 0},
    };
    for (const Case& c : cases) {
        fresh_system();
        const int before = seq_notices;
        c.f();
        EXPECT_EQ(seq_notices - before, c.notices) << c.what;
        EXPECT_EQ(g_seq_surf_list.active_surfaces().size(), g_num_zooms + 1) << c.what;
    }
}

// The ignore flags of the object and of the stop cannot be written, not even
// with the value they hold; a snapshot of them, zoomed, still restores (a
// value that is already there is not written), and one that would change them
// is still refused.
TEST_F(SeqSurfList, SnapshotsOfFlagsNobodyWritesRestore) {
    guarded_lens();
    for (const std::uint64_t pos : {0u, 1u}) {  // the object, the stop at zoom position 1
        g_seq_surf_list.zoom_param(pos, P::IGNR);
        const k_Prm_State s = g_seq_surf_list.get_prm_state(pos, P::IGNR);
        g_seq_surf_list.dezoom_param(pos, P::IGNR, 0);
        EXPECT_NO_THROW(restore_prm_states({s})) << pos;
        EXPECT_FALSE(g_seq_surf_list.is_single_valued(pos, P::IGNR)) << pos;
    }
    // S 3 is ignored at zoom positions 1 and 3: as the stop there its flag
    // would have to change.
    const k_Prm_State s = g_seq_surf_list.get_prm_state(2, P::IGNR);
    g_seq_surf_list.dezoom_param(2, P::IGNR, 1);
    g_seq_surf_list.set_stop(2, 0);
    EXPECT_EQ(message_of([&] { restore_prm_states({s}); }), "Ignore flag cannot be set on a stop surface!");
}
