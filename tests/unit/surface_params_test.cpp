// The surface item: numbering and labels, setting and reading parameters with the
// mode, type and value checks, the mode batches, and change propagation into the
// frames, the grating, the media and the aperture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include <Eigen/Geometry>

#include "surface_fixture.hpp"

namespace {

using P = k_Type_Params;
using V3 = Eigen::Vector3d;
// NaN makes every ordered comparison false, so a check written as "refuse if below the limit"
// would let it through. The refusal tests use it to show that the pitch and grating vector checks
// catch it.
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// Ties the zoom count, which is global to the system, to a scope: the destructor takes the system
// back to zero zooms so the next test starts unzoomed. It has to be a named local, since a
// temporary would undo the zooms at the end of its own statement. With n = 2 the tests use
// positions 0, 1 and 2.
struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

}  // namespace

class SurfaceParams : public SurfaceLists {};

// N is the number of shape parameters. X, THI and CUY keep their index in the cases here, while
// the codes after the shape block are placed relative to N.
TEST_F(SurfaceParams, NumberingByShapeSize) {
    struct Case {
        std::uint64_t N;
        P code;
        std::uint64_t index;
    };
    // IGNR sits at N itself, GLS1 at N + 1 (83 gives 84) and REPOS at N + 20, so 82 gives 102 and
    // 92 gives 112.
    const Case cases[] = {{82, P::X, 0},       {82, P::THI, 9},     {82, P::CUY, 81},   {82, P::IGNR, 82},
                          {82, P::AUT_APE, 93}, {82, P::REPOS, 102}, {82, P::DOE, 91},   {82, P::APE, 94},
                          {92, P::IGNR, 92},   {92, P::REPOS, 112}, {83, P::GLS1, 84}};
    for (const Case& c : cases) {
        const k_Surface s(c.N);
        // The qualified name runs the base class version of prm_index, whatever k_Surface declares
        // under that name.
        EXPECT_EQ(s.k_Denizen::prm_index(c.code), c.index) << c.N << " " << param_keyword(c.code);
        // The count stays 103 even for N = 92, where REPOS has index 112, so it must not be used
        // as an upper bound for an index.
        EXPECT_EQ(s.prm_count(), 103u);
    }
    // 82 is accepted above and 81 is refused, which fixes the lower limit exactly.
    EXPECT_EQ(message_of([] { k_Surface(81); }), "Number of parameters (81) is too small for a surface!");
}

TEST_F(SurfaceParams, NewSurfaceDefaults) {
    const auto s = add_surface();
    EXPECT_EQ(s->kind_name(), "SPHERE");
    EXPECT_EQ(text(0, P::DOE), "NONE");
    EXPECT_EQ(text(0, P::REPOS), "NONE");
    EXPECT_EQ(text(0, P::APE), "AUTO");
    EXPECT_EQ(text(0, P::RFR), "TRANSMIT");
    EXPECT_EQ(text(0, P::GLS1), "AIR");
    EXPECT_EQ(text(0, P::FLM), "");
    EXPECT_FALSE(std::get<bool>(get(0, P::IGNR)));
    EXPECT_TRUE(s->open.value_at(0));
    EXPECT_EQ(std::get<Eigen::Matrix2cd>(get(0, P::JM)), Eigen::Matrix2cd::Identity());
    EXPECT_EQ(s->surf_type, 0);
    // The default box is so large that it acts as no box at all; BoxTest relies on this for its
    // first four rays.
    EXPECT_EQ(s->box_min.ref_at(0), V3::Constant(-1e13));
    EXPECT_EQ(s->box_max.ref_at(0), V3::Constant(1e13));
}

TEST_F(SurfaceParams, EveryParameterCarriesKeywordAndSurfaceLabel) {
    const auto s = add_surface();
    add_surface();
    // Inserting in front moves s without any direct call on it, so the labels checked below must
    // have been rewritten by the list.
    surfaces.ins_denizen(0, std::make_shared<k_Surface>(82));  // s moves to S 1
    EXPECT_EQ(s->get_label(), "S 1");
    // The first number tells the list (0 for S, 1 for N, as the relabelling below shows), the
    // second the position counted from 0.
    EXPECT_EQ(s->surface_id, (k_Surf_ID{0, 1}));
    set(1, P::REPOS, std::string("BASIC"));
    set(1, P::DOE, std::string("ZERNIKE"));
    const k_Surface& c = *s;
    // Covers codes 0 to 81, from X to CUY. The parameters behind the shape block are sampled by
    // name afterwards.
    for (std::uint64_t i = 0; i < 82; ++i)
        EXPECT_EQ(c.param(static_cast<P>(i)).get_label(), param_keyword(static_cast<P>(i)) + " S 1");
    EXPECT_EQ(s->ignore_flag.get_label(), "IGNR S 1");
    EXPECT_EQ(s->gls2_material.get_label(), "GLS2 S 1");
    EXPECT_EQ(s->jones.get_label(), "JM S 1");
    EXPECT_EQ(s->repos_mode.get_label(), "REPOS S 1");
    EXPECT_EQ(s->aut_ape.get_label(), "AUT_APE S 1");
    EXPECT_EQ(s->rot.get_label(), "ROT S 1");
    EXPECT_EQ(s->doe_type.get_label(), "DOE S 1");
    s->set_label("N 4");
    EXPECT_EQ(s->surface_id, (k_Surf_ID{1, 4}));
    // The medium must still be readable after the surface has changed from an S to an N label.
    EXPECT_EQ(s->medium_name(true, 0), "AIR");
    // The empty label, which a list puts back on an item it could not take in.
    s->set_label("");
    // An empty label gives the same ID as "S 0", so only the label itself tells an unlabelled
    // surface from the first one.
    EXPECT_EQ(s->surface_id, (k_Surf_ID{0, 0}));
    EXPECT_EQ(s->get_label(), "");
    // Puts back the label that matches the place of s in the list before the fixture is torn down.
    s->set_label("S 1");
}

// One label fails on its list letter, the other on its position. The surface, a shape parameter,
// the film and the ID are each checked, because a relabelling that stopped halfway would leave
// them disagreeing.
TEST_F(SurfaceParams, RefusedLabelChangesNothing) {
    const auto s = add_surface();
    for (const auto& [label, message] :
         {std::pair{"W 3", "Surface: W 3: invalid type!"}, {"S x", "S x: Unqualified item position!"}}) {
        EXPECT_EQ(message_of([&] { s->set_label(label); }), message);
        EXPECT_EQ(s->get_label(), "S 0");
        EXPECT_EQ(std::as_const(*s).param(P::THI).get_label(), "THI S 0");
        EXPECT_EQ(s->film.get_label(), "FLM S 0");
        EXPECT_EQ(s->surface_id, (k_Surf_ID{0, 0}));
    }
}

// Every refusal names the parameter and the surface in display form and leaves
// the surface exactly as it was.
TEST_F(SurfaceParams, RefusalsAndTheirMessages) {
    // Two zooms separate two refusals: position 3 is out of range, while position 1 exists but is
    // wrong for a parameter that has not been zoomed.
    const Zooms zooms(2);
    add_surface();
    // Messages count surfaces from 1 and labels count from 0, so the surface labelled "S 1" is
    // reported as S 2.
    const auto s = add_surface();  // S 2 to the user
    set(1, P::FLM, std::string("AR"));
    // Packs a set call for later. It captures by copy because code, v and z are gone once the
    // outer lambda returns.
    auto on = [&](P code, k_Prm_Value v, std::uint64_t z = 0) { return [=, this] { set(1, code, v, z); }; };
    struct Case {
        std::function<void()> act;
        std::string message;
    };
    // The cases depend on the starting state: the AR film causes the USE_JM refusal, and the modes
    // still at their defaults cause the "not active" and "not set" ones. MX_APE is given a string
    // yet reports the missing aperture mode, so the mode check must run before the type check.
    const Case cases[] = {
        {on(P::X, 1.0), "X: S 2: Repositioning is not active!"},
        {on(P::DE1, 1.0), "DE1: S 2: DOE not set!"},
        {on(P::MX_APE, std::string("x")), "MX_APE: S 2: Aperture mode not set!"},
        {on(P::CONY, 1.0), "CONY: S 2: Parameter not valid!"},
        {on(P::THI, std::string("5")), "THI: S 2: parameter sould be numeric!"},
        {on(P::GLS1, 1.0), "GLS1: S 2: parameter sould be string!"},
        {on(P::IGNR, 1.0), "IGNR: S 2: parameter sould be bool!"},
        {on(P::APDZ, 1.0), "APDZ: S 2: parameter sould be 4D vector!"},
        {on(P::JM, 1.0), "JM: S 2: parameter sould be 2X2 complex matrix!"},
        {on(P::THI, 1.0, 3), "THI: S 2 : Zoom position out of range!"},
        {on(P::GLS1, std::string("NOPE")), "GLS1: NOPE for S 2 : glass not found!"},
        {on(P::FLM, std::string("NOPE")), "FLM: NOPE for S 2 : film not found!"},
        {on(P::RFR, std::string("SIDEWAYS")), "RFR: S 2: invalid type!"},
        {on(P::DOE, std::string("CURVED")), "DOE: S 2: invalid type!"},
        {on(P::REPOS, std::string("")), "REPOS: S 2: invalid type!"},
        {on(P::APE, std::string("SQUARE")), "APE: S 2: invalid type!"},
        {on(P::AUT_APE, true), "AUT_APE: S 2: Automatic aperture cannot be set!"},
        {on(P::USE_JM, true), "USE_JM: S 2: cannot use Jones Matrix with coating!"},
        {on(P::DOE, std::string("LINEAR"), 1), "DOE S 2 : Cannot set value, wrong zoom position!"},
        {on(P::THI, 1.0, 1), "THI S 2 : Cannot set value, wrong zoom position!"},
        {[&] { s->zoom_param(P::REPOS); }, "REPOS: S 2: Repositioning mode cannot be zoomed!"},
        {[&] { s->zoom_param(P::DOE); }, "DOE: S 2: DOE type cannot be zoomed!"},
        {[&] { s->zoom_param(P::AUT_APE); }, "AUT_APE: S 2: Aperture data cannot be zoomed!"},
        {[&] { s->zoom_param(P::ROT); }, "ROT: S 2: Aperture mode not set!"},
        {[&] { s->set_reaction(P::REPOS, {"REPOS S 0"}); }, "REPOS: S 2: Repositioning cannot react!"},
        {[&] { s->set_reaction(P::DOE, {"DOE S 0"}); }, "DOE: S 2: DOE type cannot react!"},
        {[&] { s->set_reaction(P::AUT_APE, {"AUT_APE S 0"}); }, "AUT_APE: S 2: Automatic aperture cannot react!"},
        {[&] { s->set_reaction(P::THI, {"THI S 9"}); }, "THI S 2 : Cannot setup reaction, source not found!"},
        {[&] { s->vary(P::GLS1, 0); }, "GLS1: S 2: not a variable!"},
        {[&] { s->is_variable(P::RFR, 0); }, "RFR: S 2: not a variable!"},
        {[&] { s->set_tol(P::IGNR, 0, 0.1); }, "IGNR: S 2: not a perturbable!"},
        {[&] { s->get_tol(P::APE, 0); }, "APE: S 2: not a perturbable!"},
        {[&] { s->get_prm_state(P::X); }, "X: S 2: Repositioning is not active!"},
        {[&] { s->get_value(P::DP3, 0); }, "DP3: S 2: DOE not set!"},
    };
    // Taken once, not per case, so a small change left by one refusal also shows up in the cases
    // after it.
    const std::string before = whole_state(1);
    const int notices_before = notices;
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(c.act), c.message);
        EXPECT_EQ(whole_state(1), before) << c.message;
    }
    // A refused call must not announce a change either.
    EXPECT_EQ(notices, notices_before);

    // The checks of a linear grating and of the aperture values, in order.
    set(1, P::FLM, std::string(""));
    set(1, P::DOE, std::string("LINEAR"));
    set(1, P::APE, std::string("CIR"));
    // The mode changes just made altered the surface, so the second group needs its own baseline.
    const std::string linear = whole_state(1);
    // With the modes on, the same parameters reach later checks: MX_APE now fails on its type, and
    // ROT is refused for zooming as aperture data. NaN and infinity get the negative pitch
    // message, so that check is more than a test for below zero. The vector starts as (0, 1, 0),
    // so DE3 = 1e-7 leaves a length of only 1e-7.
    const Case later[] = {
        {on(P::DP0, true), "DP0: S 2: DOE type is linear!"},
        {on(P::DE1, -0.5), "DE1: S 2: pitch cannot be negative!"},
        {on(P::DE1, nan_), "DE1: S 2: pitch cannot be negative!"},
        {on(P::DE1, std::numeric_limits<double>::infinity()), "DE1: S 2: pitch cannot be negative!"},
        {on(P::DE3, 0.0), "DE3: S 2: grating vector cannot be close to zero!"},
        {on(P::DE3, 1e-7), "DE3: S 2: grating vector cannot be close to zero!"},
        {on(P::DE3, nan_), "DE3: S 2: grating vector cannot be close to zero!"},
        {on(P::MX_APE, true), "MX_APE: S 2: parameter sould be double!"},
        {on(P::ROT, 1.0, 1), "ROT S 2 : Cannot set value, wrong zoom position!"},
        {[&] { s->zoom_param(P::ROT); }, "ROT: S 2: Aperture data cannot be zoomed!"},
    };
    for (const Case& c : later) {
        EXPECT_EQ(message_of(c.act), c.message);
        EXPECT_EQ(whole_state(1), linear) << c.message;
    }
}

// The order of the two writes matters: DE2 first takes the vector from (0, 1, 0) through (1, 1, 0)
// to (1, 0, 0). Clearing DE3 first would ask for (0, 0, 0) and be refused.
TEST_F(SurfaceParams, LinearGratingStartsAlongYAndKeepsANonZeroVector) {
    const auto s = add_surface();
    set(0, P::DOE, std::string("linear"));  // any letter case
    EXPECT_EQ(text(0, P::DOE), "LINEAR");
    EXPECT_EQ(number(0, P::DE2), 0.0);
    EXPECT_EQ(number(0, P::DE3), 1.0);
    EXPECT_EQ(number(0, P::DE4), 0.0);
    EXPECT_EQ(s->grating_dir.ref_at(0), V3(0, 1, 0));
    set(0, P::DE2, 1.0);
    set(0, P::DE3, 0.0);
    EXPECT_EQ(s->grating_dir.ref_at(0), V3(1, 0, 0));
    set(0, P::DE1, 0.0);  // a pitch of zero is accepted
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DE1, -0.5);  // no pitch check on a Zernike surface
    EXPECT_EQ(number(0, P::DE1), -0.5);
}

TEST_F(SurfaceParams, GratingFrequencyAndDirectionOfALinearSurface) {
    const auto s = add_surface();
    const auto source = add_surface();
    set(0, P::DOE, std::string("LINEAR"));
    struct Pitch {
        double pitch, frequency;
    };
    // The frequency is the reciprocal of the pitch, 1/2 = 0.5 and 1/0.25 = 4, but a pitch of 0 or
    // 1e-14 gives 0 instead of an infinite or huge value. The nonzero results are exact in binary,
    // so they can be compared with equality.
    for (const Pitch c : {Pitch{2.0, 0.5}, Pitch{0.0, 0.0}, Pitch{1e-14, 0.0}, Pitch{0.25, 4.0}}) {
        set(0, P::DE1, c.pitch);
        EXPECT_EQ(s->grating_freq.ref_at(0), c.frequency) << c.pitch;
    }
    set(0, P::DE2, 0.0);
    set(0, P::DE3, 3.0);
    set(0, P::DE4, 4.0);
    // (0, 3, 4) has length 5, which gives (0, 0.6, 0.8).
    EXPECT_NEAR((s->grating_dir.ref_at(0) - V3(0, 0.6, 0.8)).norm(), 0.0, 1e-16);
    // (0, 0, 0) reached through reactions falls back on (0, 1, 0).
    s->set_reaction(P::DE3, {"THI S 1"});
    s->set_reaction(P::DE4, {"THI S 1"});
    // DE2 is already 0 and both reactions follow the thickness of the new surface S 1. The refusal
    // of a zero vector applies to direct writes, so the derivation needs this fallback to avoid
    // dividing by a zero length.
    EXPECT_EQ(s->grating_dir.ref_at(0), V3(0, 1, 0));
    set(1, P::THI, 2.0);
    // The thickness of 2 makes the vector (0, 2, 2), so a change on another surface has to reach
    // the derived direction.
    EXPECT_NEAR((s->grating_dir.ref_at(0) - V3(0, 1, 1).normalized()).norm(), 0.0, 1e-16);
    // On a Zernike surface nothing is derived.
    set(0, P::DOE, std::string("ZERNIKE"));
    // Read after the switch to ZERNIKE, so only the two writes below could change it; a pitch of 8
    // would otherwise give 0.125.
    const V3 dir = s->grating_dir.ref_at(0);
    const double f = s->grating_freq.ref_at(0);
    set(0, P::DE1, 8.0);
    set(0, P::DE2, 5.0);
    EXPECT_EQ(s->grating_dir.ref_at(0), dir);
    EXPECT_EQ(s->grating_freq.ref_at(0), f);
    (void)source;
}

TEST_F(SurfaceParams, ZoomedPitchWritesTheFrequencyOfItsPosition) {
    const Zooms zooms(2);
    const auto s = add_surface();
    set(0, P::DOE, std::string("LINEAR"));
    set(0, P::DE1, 2.0);
    s->zoom_param(P::DE1);
    // Zooming the pitch must zoom the derived frequency too, or there would be nowhere to keep a
    // value per position.
    EXPECT_FALSE(s->grating_freq.not_zoomed());
    set(0, P::DE1, 4.0, 2);
    // Only position 2 received the pitch of 4, giving 0.25; positions 0 and 1 keep 1/2.
    EXPECT_EQ(s->grating_freq.ref_at(0), 0.5);
    EXPECT_EQ(s->grating_freq.ref_at(1), 0.5);
    EXPECT_EQ(s->grating_freq.ref_at(2), 0.25);
}

TEST_F(SurfaceParams, ModeBatches) {
    const auto s = add_surface();
    // DOE set to the value it has still resets all 71 diffractive parameters.
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DP5, 3.0);
    set(0, P::DE0, 1.0);
    // Marked as a variable so that the reset can be seen to clear the flag as well as the value.
    s->vary(P::DP5, 0);
    set(0, P::DOE, std::string("Zernike"));
    EXPECT_EQ(number(0, P::DP5), 0.0);
    EXPECT_EQ(number(0, P::DE0), 0.0);
    EXPECT_FALSE(s->is_variable(P::DP5, 0));

    // APE set to the value it has changes nothing and announces nothing.
    set(0, P::APE, std::string("cir"));
    set(0, P::SZY, 3.0);
    // SZY = 3 is a value that a rerun of the aperture batch could lose. Unlike DOE, repeating the
    // present aperture mode must leave it alone.
    const std::string before = whole_state(0);
    const int n = notices;
    set(0, P::APE, std::string("CIR"));
    EXPECT_EQ(whole_state(0), before);
    EXPECT_EQ(notices, n);

    // A mode change is one batch: one announcement.
    set(0, P::REPOS, std::string("basic"));
    set(0, P::X, 2.0);
    // Counted after X is set, so the single extra notice covers both the mode change and the reset
    // of X.
    const int m = notices;
    set(0, P::REPOS, std::string("NONE"));
    EXPECT_EQ(notices, m + 1);
    EXPECT_EQ(message_of([&] { number(0, P::X); }), "X: S 1: Repositioning is not active!");
    set(0, P::REPOS, std::string("BASIC"));
    // The old value of 2 does not come back when the mode is switched on again, and the derived
    // position agrees with it.
    EXPECT_EQ(number(0, P::X), 0.0);
    EXPECT_EQ(s->surface_position.ref_at(0), V3::Zero());
}

TEST_F(SurfaceParams, FilmSetsTheSideOfItsSubstrate) {
    const auto s = add_surface();
    set(0, P::FLM, std::string("AR"));  // AIR is a gas
    EXPECT_FALSE(std::get<bool>(get(0, P::SBS)));
    set(0, P::GLS1, std::string("NBK7"));
    set(0, P::FLM, std::string("AR"));  // on a solid
    EXPECT_TRUE(std::get<bool>(get(0, P::SBS)));
    EXPECT_EQ(text(0, P::FLM), "AR");
    set(0, P::FLM, std::string(""));  // detaches, SBS as it was
    EXPECT_EQ(text(0, P::FLM), "");
    EXPECT_TRUE(std::get<bool>(get(0, P::SBS)));
    set(0, P::USE_JM, true);
    // Even the empty name, which would only detach, is refused while the Jones matrix is in use.
    // Together with the USE_JM refusal under a film, this keeps the two exclusive in both
    // directions.
    EXPECT_EQ(message_of([&] { set(0, P::FLM, std::string("")); }), "FLM: S 1: cannot attach film with Jones Matrix!");
    // A film change whose SBS write would be refused changes nothing.
    set(0, P::USE_JM, false);
    add_surface();
    // Attaching a film also writes SBS, and a reacting parameter refuses writes. The film must
    // therefore not be stored before that write is known to succeed.
    s->set_reaction(P::SBS, {"SBS S 1"});
    EXPECT_EQ(message_of([&] { set(0, P::FLM, std::string("AR")); }), "SBS S 1 : Cannot set value, parameter is reacting!");
    EXPECT_EQ(text(0, P::FLM), "");
}

TEST_F(SurfaceParams, ReadingAndModeKeywords) {
    const Zooms zooms(2);
    const auto s = add_surface();
    // Written through the member because set refuses AUT_APE. The value is not zoomed, so the one
    // stored at position 0 also answers for position 2.
    s->aut_ape.set(0, 7.5);
    EXPECT_EQ(number(0, P::AUT_APE, 2), 7.5);
    EXPECT_EQ(s->get_glass_label(true, 2), "AIR");
    set(0, P::RFR, std::string("reflect"));
    EXPECT_EQ(text(0, P::RFR, 1), "REFLECT");

    EXPECT_EQ(mode_value("linear", P::DOE), 1);
    EXPECT_EQ(mode_value("None", P::REPOS), 0);
    EXPECT_EQ(mode_value("hex", P::APE), 4);
    EXPECT_EQ(mode_value("TIR_ONLY", P::RFR), 2);
    // NONE is a keyword of REPOS but not of RFR. The expected text is what libstdc++ reports when
    // std::map::at finds no key.
    EXPECT_EQ(message_of([] { mode_value("NONE", P::RFR); }), "map::at");
    EXPECT_EQ(message_of([] { mode_value("NONE", P::GLS1); }), "Invalid parameter type for the surface!");
    EXPECT_EQ(k_Surface::mode_keyword(3, P::REPOS), "RETURN");
    EXPECT_EQ(k_Surface::mode_keyword(2, P::DOE), "ZERNIKE");
    EXPECT_EQ(message_of([] { k_Surface::mode_keyword(5, P::APE); }), "map::at");
    // Cut to 32 bits this number would become 0 and could pass for a valid mode, so the lookup
    // must use the full width.
    EXPECT_EQ(message_of([] { k_Surface::mode_keyword(1ULL << 32, P::DOE); }), "map::at");
    EXPECT_EQ(message_of([] { k_Surface::mode_keyword(0, P::THI); }), "Invalid parameter type for the surface!");
}

// Positions and tilts reach the frames (the input frame is the global frame).
TEST_F(SurfaceParams, DecenterAndTiltsReachTheFrames) {
    const auto s = add_surface();
    set(0, P::REPOS, std::string("BASIC"));
    set(0, P::Z, 5.0);
    EXPECT_NEAR((s->surface_position.ref_at(0) - V3(0, 0, 5)).norm(), 0.0, 1e-15);
    set(0, P::ALPHA, 90.0);
    // The input axes turned by 90 degrees about x: rows (1,0,0), (0,0,1), (0,-1,0).
    Eigen::Matrix3d R;
    R << 1, 0, 0, 0, 0, 1, 0, -1, 0;
    // The tolerance is needed because the cosine of 90 degrees comes out near 6e-17 in double
    // precision, not as zero.
    EXPECT_NEAR((s->surface_rotation.ref_at(0) - R).norm(), 0.0, 1e-15);
}

// Every value calls the change hook with its own code; the list hears of the
// change after the derived data are current.
TEST_F(SurfaceParams, ChangesReachTheHookWithTheirCode) {
    const Zooms zooms(2);
    const auto s = add_surface<Recording_Surface>();
    s->zoom_param(P::GLS1);
    set(0, P::GLS1, std::string("NBK7"), 2);
    set(0, P::THI, 1.5);
    set(0, P::APE, std::string("ELL"));
    // Each entry reads code, label, zoom position. The GLS1 write comes first and THI follows
    // directly, so zooming GLS1 beforehand left no entry of its own.
    EXPECT_EQ(s->seen.front(), "GLS1|GLS1 S 0|2");
    EXPECT_EQ(s->seen[1], "THI|THI S 0|0");
    // The mode's own entry must come right after THI, ahead of any that its defaults may add.
    EXPECT_EQ(s->seen[2], "APE|APE S 0|0");
    EXPECT_EQ(s->medium_name(true, 2), "NBK7");
    EXPECT_EQ(s->medium_name(true, 1), "AIR");
    // The aperture part derived the defaults, and its cache follows them.
    EXPECT_EQ(s->get_ape_info().ape, 2);
    const int n = notices;
    s->param_changed("SZX S 0", 0);  // by label
    EXPECT_EQ(s->seen.back(), "SZX|SZX S 0|0");
    // A change reported by label takes the same path as a write: the hook receives the code found
    // from the label, and the list is told once.
    EXPECT_EQ(notices, n + 1);
}

TEST_F(SurfaceParams, ActiveAndStateParameterLists) {
    const auto s = add_surface();
    EXPECT_EQ(s->get_active_params(),
              (std::vector<P>{P::THI, P::CUY, P::IGNR, P::GLS1, P::GLS2, P::RFR, P::FLM, P::SBS, P::TFD, P::USE_JM,
                              P::JM, P::DOE, P::APDZ, P::APE, P::REPOS}));
    EXPECT_EQ(s->get_state_params().size(), 12u);
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::REPOS, std::string("BASIC"));
    set(0, P::APE, std::string("CIR"));
    const auto all = s->get_active_params();
    // With these modes on, 102 of the 103 parameters are active; the one left out is AUT_APE, as
    // the next check shows.
    EXPECT_EQ(all.size(), 102u);
    EXPECT_EQ(std::count(all.begin(), all.end(), P::AUT_APE), 0);
    EXPECT_EQ(s->get_state_params().size(), 20u);
    set(0, P::DOE, std::string("LINEAR"));
    const auto linear = s->get_active_params();
    EXPECT_EQ(std::count(linear.begin(), linear.end(), P::DE4), 1);
    EXPECT_EQ(std::count(linear.begin(), linear.end(), P::DP0), 0);
    // Of the 71 diffractive parameters a linear grating drops 66 and keeps 5, DE4 among them,
    // which leaves 36 active in all.
    EXPECT_EQ(linear.size(), 102u - 66u);
}

TEST_F(SurfaceParams, SingleValuedAndReactionQueries) {
    const Zooms zooms(2);
    const auto s = add_surface();
    add_surface();
    EXPECT_TRUE(s->is_single_valued(P::APE));
    s->zoom_param(P::GLS1);
    EXPECT_FALSE(s->is_single_valued(P::GLS1));
    EXPECT_FALSE(s->is_reaction_source(P::THI));
    // The reaction belongs to the second surface, yet it is the first that must report being a
    // source, and stop doing so once the reaction is deleted.
    surfaces.set_reaction(1, P::THI, {"THI S 0", 0, 0, 2.0, 1.0});
    EXPECT_TRUE(s->is_reaction_source(P::THI));
    surfaces.get_denizen(1)->del_reaction(P::THI, 0);
    EXPECT_FALSE(s->is_reaction_source(P::THI));
    // Setting a reaction on REPOS is refused, but deleting one or asking about one on such a
    // parameter is harmless, so callers can loop over all codes.
    s->del_reaction(P::REPOS, 0);  // never reacting: nothing
    EXPECT_FALSE(s->is_reacting(P::AUT_APE, 0));
    // Position 1 exists in the system, but THI is not zoomed, so the query is refused instead of
    // falling back to position 0.
    EXPECT_EQ(message_of([&] { s->is_reacting(P::THI, 1); }), "THI S 1 : Cannot check reaction, wrong zoom position!");
}

TEST_F(SurfaceParams, BoxTest) {
    const auto s = add_surface();
    const V3 inside(1, 2, 3);
    // The zero direction is parallel to all three pairs of faces, so only the starting point
    // decides, and it lies inside.
    for (const V3& d : {V3(0, 0, 1), V3(-1, 0, 0), V3(0.3, -0.4, 0.5), V3(0, 0, 0)})
        EXPECT_TRUE(s->box_test_local(inside, d, 0));
    s->box_min.set(0, V3(-1, -1, 10));
    s->box_max.set(0, V3(1, 1, 12));
    // The ray enters the box at t = 10 and leaves at t = 12; x and y stay at 0, inside their
    // slabs.
    EXPECT_TRUE(s->box_test_local(V3::Zero(), V3(0, 0, 1), 0));
    EXPECT_FALSE(s->box_test_local(V3::Zero(), V3(0, 0, -1), 0));  // t starts at 0
    EXPECT_FALSE(s->box_test_local(V3(2, 0, 0), V3(0, 0, 1), 0));   // parallel, outside the x slab
    // 1e-13 counts as a crossing: from x = 1.5 the ray reaches x = 1 at t = 5e12.
    EXPECT_TRUE(s->box_test_local(V3(1 + 1e-13 * 5e12, 0, 11), V3(-1e-13, 0, 0), 0));
    // Just under the limit the x component counts as parallel, so the start at x = 1.5 decides and
    // the ray misses, although it would reach x = 1 at about t = 5.05e12.
    EXPECT_FALSE(s->box_test_local(V3(1 + 1e-13 * 5e12, 0, 11), V3(-0.99e-13, 0, 0), 0));
}
