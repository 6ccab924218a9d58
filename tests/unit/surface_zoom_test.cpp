// The surface item across zoom positions, in reactions and under scaling: the
// frames and the grating follow the zoom state of the values they come from,
// member reactions go to their member, and scaling follows the modes.
#include <gtest/gtest.h>

#include <cmath>

#include "surface_fixture.hpp"

namespace {

using P = k_Type_Params;
using V3 = Eigen::Vector3d;

struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

// A shape that has withdrawn the codes the terse and ideal surfaces withdraw.
class Withdrawn_Surface : public k_Surface {
public:
    explicit Withdrawn_Surface(std::uint64_t N) : k_Surface(N) { Withdrawn_Surface::setup_prm_map(); }
    void setup_prm_map() override {
        k_Surface::setup_prm_map();
        for (P c : {P::CUY, P::RFR, P::FLM, P::SBS, P::TFD, P::USE_JM, P::JM, P::DOE, P::APDZ}) withdraw_prm(c);
    }
    k_Variator& cuy() { return params[81]; }
};

}  // namespace

class SurfaceZoom : public SurfaceLists {};

// BASIC without tilts puts the surface at the decenter: (X, Y, Z) per position.
TEST_F(SurfaceZoom, DecenterFramesFollowTheZoomStateOfTheirValues) {
    const Zooms zooms(2);
    const auto s = add_surface();
    set(0, P::REPOS, std::string("BASIC"));
    s->zoom_param(P::X);
    s->zoom_param(P::Y);
    EXPECT_FALSE(s->decenter_position.not_zoomed());
    for (std::uint64_t z = 0; z <= 2; ++z) set(0, P::X, 1.0 + z, z);
    set(0, P::Y, 2.0, 1);
    EXPECT_EQ(s->surface_position.ref_at(1), V3(2, 2, 0));
    EXPECT_EQ(s->surface_position.ref_at(2), V3(3, 0, 0));

    // Y dezoomed at position 1 while X is zoomed: every position takes Y = 2.
    s->dezoom_param(P::Y, 1);
    EXPECT_FALSE(s->decenter_position.not_zoomed());
    for (std::uint64_t z = 0; z <= 2; ++z) EXPECT_EQ(s->surface_position.ref_at(z), V3(1.0 + z, 2, 0)) << z;

    // A value held once reaches every position of a zoomed frame.
    set(0, P::Z, 4.0);
    for (std::uint64_t z = 0; z <= 2; ++z) EXPECT_EQ(s->surface_position.ref_at(z), V3(1.0 + z, 2, 4)) << z;

    // A new mode rebuilds every position: REVERSE leaves the surface at its
    // input frame and moves the outgoing frame by minus the decenter.
    set(0, P::REPOS, std::string("REVERSE"));
    for (std::uint64_t z = 0; z <= 2; ++z) {
        EXPECT_EQ(s->surface_position.ref_at(z), V3::Zero()) << z;
        EXPECT_EQ(s->outgoing_position.ref_at(z), V3(-1.0 - z, -2, -4)) << z;
    }

    s->dezoom_param(P::X, 2);
    EXPECT_TRUE(s->decenter_position.not_zoomed());
    EXPECT_EQ(s->outgoing_position.ref_at(0), V3(-3, -2, -4));
    s->dezoom_param(P::REPOS, 0);  // nothing
    EXPECT_EQ(text(0, P::REPOS), "REVERSE");
}

TEST_F(SurfaceZoom, GratingDirectionFollowsTheZoomStateOfDE2ToDE4) {
    const Zooms zooms(2);
    const auto s = add_surface();
    set(0, P::DOE, std::string("LINEAR"));
    s->zoom_param(P::DE3);
    EXPECT_FALSE(s->grating_dir.not_zoomed());
    s->zoom_param(P::DE2);
    set(0, P::DE2, 1.0, 1);
    const V3 diagonal = V3(1, 1, 0).normalized();
    EXPECT_NEAR((s->grating_dir.ref_at(1) - diagonal).norm(), 0.0, 1e-16);
    EXPECT_EQ(s->grating_dir.ref_at(2), V3(0, 1, 0));
    s->dezoom_param(P::DE3, 0);
    EXPECT_FALSE(s->grating_dir.not_zoomed());
    // DE4 held once reaches every position.
    set(0, P::DE4, 1.0);
    EXPECT_NEAR((s->grating_dir.ref_at(1) - V3(1, 1, 1).normalized()).norm(), 0.0, 1e-16);
    EXPECT_NEAR((s->grating_dir.ref_at(2) - V3(0, 1, 1).normalized()).norm(), 0.0, 1e-16);
    s->dezoom_param(P::DE2, 1);
    EXPECT_TRUE(s->grating_dir.not_zoomed());
    EXPECT_NEAR((s->grating_dir.ref_at(0) - V3(1, 1, 1).normalized()).norm(), 0.0, 1e-16);
}

TEST_F(SurfaceZoom, MemberZoomAndDezoom) {
    const Zooms zooms(2);
    const auto s = add_surface();
    s->zoom_param(P::GLS2);
    set(0, P::GLS2, std::string("NBK7"), 1);
    EXPECT_EQ(s->medium_name(false, 1), "NBK7");
    s->dezoom_param(P::GLS2, 1);
    EXPECT_TRUE(s->is_single_valued(P::GLS2));
    EXPECT_EQ(s->medium_name(false, 0), "NBK7");
    EXPECT_EQ(s->medium_name(false, 2), "NBK7");
    s->zoom_param(P::RFR);
    set(0, P::RFR, std::string("REFLECT"), 2);
    s->dezoom_param(P::RFR, 2);
    EXPECT_EQ(text(0, P::RFR, 0), "REFLECT");
}

TEST_F(SurfaceZoom, MemberReactionsGoToTheirMember) {
    const auto s = add_surface();
    const auto source = add_surface(92);  // a toric's size
    // APE, and MX_APE of a surface with an aperture, follow other surfaces.
    s->set_reaction(P::APE, {"APE S 1"});
    set(1, P::APE, std::string("REC"));
    EXPECT_EQ(text(0, P::APE), "REC");
    EXPECT_TRUE(s->is_reacting(P::APE, 0));
    s->set_reaction(P::MX_APE, {"MX_APE S 1", 0, 0, 2.0, 0.5});
    set(1, P::MX_APE, 3.0);
    EXPECT_EQ(number(0, P::MX_APE), 6.5);
    EXPECT_DOUBLE_EQ(s->get_semi_aperture(), 6.5);
    source->set_reaction(P::ROT, {"ROT S 0", 0, 0, -1.0, 0.0});
    const auto records = source->get_reactions(P::ROT);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (k_Reaction{"ROT S 0", 0, 0, -1.0, 0.0}));
    EXPECT_TRUE(s->is_reaction_source(P::ROT));
    EXPECT_EQ(s->get_reactions(P::AUT_APE), std::vector<k_Reaction>{});
    // Flags invert through a factor below 1.
    s->set_reaction(P::IGNR, {"IGNR S 1", 0, 0, -1.0, 0.0});
    EXPECT_TRUE(std::get<bool>(get(0, P::IGNR)));
    s->del_reaction(P::IGNR, 0);
    EXPECT_FALSE(s->is_reacting(P::IGNR, 0));
}

// A mode follows a mode of another kind by copy: a value without a keyword of
// its own is refused before anything is stored.
TEST_F(SurfaceZoom, ModeReactionsKeepAKeyword) {
    add_surface();
    add_surface();
    surfaces.set_reaction(0, P::RFR, {"APE S 1"});
    set(1, P::APE, std::string("CIR"));
    EXPECT_EQ(text(0, P::RFR), "REFLECT");
    EXPECT_EQ(message_of([&] { set(1, P::APE, std::string("HEX")); }), "RFR: S 1: invalid type!");
    EXPECT_EQ(text(1, P::APE), "CIR");
    EXPECT_EQ(text(0, P::RFR), "REFLECT");
}

TEST_F(SurfaceZoom, RegistrationCoversTheMembers) {
    add_surface();
    k_Reactor<k_Surface::Material> squatter(glasses_in_use().find_glass("AIR"));
    squatter.set_label("GLS2 S 1");
    squatter.register_id();
    EXPECT_EQ(message_of([&] { add_surface(); }), "Cannot register for reactions, id already in use!");
    EXPECT_EQ(surfaces.size(), 1u);
    squatter.unregister_id();
    const auto s = add_surface();
    EXPECT_TRUE(s->gls2_material.is_registered());
    EXPECT_TRUE(s->rot.is_registered());
    EXPECT_FALSE(s->repos_mode.is_registered());
    EXPECT_FALSE(s->doe_type.is_registered());
    // An item kept alive after its deletion gives its labels up.
    surfaces.set_reaction(0, P::GLS1, {"GLS1 S 1"});
    const auto kept = surfaces.get_denizen(1);
    surfaces.reset();
    EXPECT_FALSE(s->gls2_material.is_registered());
    EXPECT_FALSE(s->rot.is_registered());
    add_surface();
    add_surface();  // takes the labels S 1 had
    EXPECT_EQ(surfaces.size(), 2u);
}

TEST_F(SurfaceZoom, ScalingChangesOnlyThicknessAndCurvatureOfAPlainSurface) {
    add_surface();
    set(0, P::THI, 5.0);
    set(0, P::CUY, 0.1);
    set(0, P::GLS2, std::string("NBK7"));
    const std::string before = whole_state(0);
    const int n = notices;
    surfaces.scale(0, 2.0);
    EXPECT_EQ(notices, n + 1);  // one batch
    EXPECT_EQ(number(0, P::THI), 10.0);
    EXPECT_EQ(number(0, P::CUY), 0.05);
    set(0, P::THI, 5.0);
    set(0, P::CUY, 0.1);
    EXPECT_EQ(whole_state(0), before);
}

TEST_F(SurfaceZoom, ScalingFollowsTheModes) {
    add_surface();
    set(0, P::REPOS, std::string("BASIC"));
    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::APE, std::string("ELL"));
    struct Value {
        P code;
        double value, scaled;
    };
    const Value values[] = {
        {P::X, 1, 2},    {P::Y, 2, 4},     {P::Z, 3, 6},     {P::XOF, 4, 8},  {P::YOF, 5, 10}, {P::ZOF, 6, 12},
        {P::ALPHA, 7, 7}, {P::BETA, 8, 8},  {P::GAMMA, 9, 9}, {P::THI, 10, 20}, {P::DE0, 11, 11}, {P::DE1, 12, 24},
        {P::DE2, 13, 26}, {P::DE3, 14, 28}, {P::DE4, 15, 15}, {P::DP0, 16, 32}, {P::DP65, 17, 34}, {P::CUY, 0.5, 0.25},
        {P::DX, 1, 2},   {P::DY, -1, -2},  {P::SZX, 3, 6},   {P::SZY, 4, 8},  {P::MX_APE, 5, 10}, {P::ROT, 30, 30}};
    for (const Value& v : values) set(0, v.code, v.value);
    surfaces.scale(0, 2.0);
    for (const Value& v : values) EXPECT_EQ(number(0, v.code), v.scaled) << param_keyword(v.code);
    EXPECT_EQ(text(0, P::APE), "ELL");

    // A linear grating keeps its pitch.
    set(0, P::DOE, std::string("LINEAR"));
    set(0, P::DE1, 0.5);
    surfaces.scale(0, 2.0);
    EXPECT_EQ(number(0, P::DE1), 0.5);
}

TEST_F(SurfaceZoom, ScalingKeepsReactingPositions) {
    add_surface();
    add_surface();
    set(0, P::THI, 3.0);
    surfaces.set_reaction(1, P::THI, {"THI S 0", 0, 0, 1.0, 1.0});
    surfaces.scale(1, 10.0);
    EXPECT_EQ(number(1, P::THI), 4.0);
    surfaces.scale(0, 10.0);
    EXPECT_EQ(number(0, P::THI), 30.0);
    EXPECT_EQ(number(1, P::THI), 31.0);
}

// Scaling reads what a shape withdraws through the members and the parameter
// vector.
TEST_F(SurfaceZoom, ScalingWorksOnWithdrawnParameters) {
    const auto s = add_surface<Withdrawn_Surface>();
    EXPECT_FALSE(s->has_prm(P::CUY));
    EXPECT_EQ(message_of([&] { number(0, P::CUY); }), "CUY: S 1: Parameter not valid!");
    s->cuy().set(0, 0.2);
    s->doe_type.set(0, static_cast<unsigned long long>(k_Type_Diffractor::ZERNIKE));
    set(0, P::DE1, 3.0);
    set(0, P::THI, 1.0);
    s->scale(4.0);
    EXPECT_EQ(s->cuy().get(0), 0.05);
    EXPECT_EQ(number(0, P::DE1), 12.0);
    EXPECT_EQ(number(0, P::THI), 4.0);
}

TEST_F(SurfaceZoom, VariablesAndTolerancesOfNumericParameters) {
    const auto s = add_surface();
    s->vary(P::THI, 0);
    s->set_tol(P::CUY, 0, 0.01);
    EXPECT_TRUE(s->is_variable(P::THI, 0));
    EXPECT_TRUE(s->is_tolerating(P::CUY, 0));
    EXPECT_EQ(s->get_tol(P::CUY, 0), 0.01);
    EXPECT_EQ(message_of([&] { s->set_tol(P::THI, 0, std::nan("")); }),
              "THI S 1 : Cannot set perturbor, value must be positive!");
    s->freeze(P::THI, 0);
    s->del_tol(P::CUY, 0);
    EXPECT_FALSE(s->is_variable(P::THI, 0));
    EXPECT_FALSE(s->is_tolerating(P::CUY, 0));
}
