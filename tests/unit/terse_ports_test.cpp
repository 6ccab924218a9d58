// The terse restrictions on an ideal surface (the nine withdrawn parameters,
// their lists, registry and notices), the entry and exit ports, and scaling of
// the terse, port and ideal surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "shape_fixture.hpp"
#include "surfaces/ideal.hpp"
#include "surfaces/ns_ports.hpp"

using namespace shape_test;

class TerseAndPorts : public ShapeLists {};

// Setting, reading, zooming, varying or reacting on any of the nine fails as for
// a parameter the surface does not have; the values stay at their defaults.
TEST_F(TerseAndPorts, WithdrawnParametersOfAnIdealSurface) {
    const Zooms zooms(1);
    const auto s = add_shape<k_Ideal>();
    const k_Prm_Value values[] = {std::string("AR"), false, Eigen::Vector4d(Eigen::Vector4d::Zero()), false,
                                  Eigen::Matrix2cd::Identity().eval(), std::string("REFLECT"),
                                  std::string("LINEAR"), 0.1, Eigen::Vector4d(Eigen::Vector4d::Zero())};
    for (std::size_t i = 0; i < k_Terse_Base::excluded_codes.size(); ++i) {
        const P code = k_Terse_Base::excluded_codes[i];
        const std::string refusal = param_keyword(code) + ": S 1: Parameter not valid!";
        EXPECT_FALSE(s->has_prm(code));
        EXPECT_EQ(message_of([&] { set(0, code, values[i]); }), refusal);
        EXPECT_EQ(message_of([&] { get(0, code); }), refusal);
        EXPECT_EQ(message_of([&] { s->zoom_param(code); }), refusal);
        EXPECT_EQ(message_of([&] { s->vary(code, 0); }), refusal);
        EXPECT_EQ(message_of([&] { s->is_single_valued(code); }), refusal);
        k_Reaction r;
        r.source_id = "THI S 0";
        EXPECT_EQ(message_of([&] { s->set_reaction(code, r); }), refusal);
    }
    for (const std::vector<P>& list : {s->get_active_params(), s->get_state_params()})
        for (const P code : k_Terse_Base::excluded_codes)
            EXPECT_EQ(std::count(list.begin(), list.end(), code), 0) << param_keyword(code);
    EXPECT_EQ(s->curvature(0), 0.0);
    EXPECT_EQ(s->interaction.value_at(0), 0u);
    EXPECT_FALSE(s->film.value_at(0));
    EXPECT_EQ(s->doe_mode(), k_Type_Diffractor::NONE);
    EXPECT_FALSE(s->use_jones.value_at(0));
    // Out of the reaction registry; the parameters it keeps are in it.
    EXPECT_EQ(k_Reactor<double>::registry().count("CUY S 0"), 0u);
    EXPECT_EQ(k_Reactor<k_Surface::Film>::registry().count("FLM S 0"), 0u);
    EXPECT_EQ(k_Reactor<unsigned long long>::registry().count("RFR S 0"), 0u);
    EXPECT_EQ(k_Reactor<Eigen::Vector4d>::registry().count("APDZ S 0"), 0u);
    EXPECT_EQ(k_Reactor<Eigen::Vector4d>::registry().count("TFD S 0"), 0u);
    EXPECT_EQ(k_Reactor<double>::registry().count("EFL S 0"), 1u);
    EXPECT_EQ(k_Reactor<bool>::registry().count("IGNR S 0"), 1u);
    // A withdrawn value written through its member tells nobody; a kept one does.
    const int before = notices;
    s->apodization.set(0, Eigen::Vector4d(0, 0, 1, 1));
    s->film_deviation.set(0, Eigen::Vector4d(1, 0, 0, 0));
    EXPECT_EQ(notices, before);
    s->ignore_flag.set(0, true);
    EXPECT_EQ(notices, before + 1);
}

// With CUY withdrawn at 0 the intersection is the plane of the frame.
TEST_F(TerseAndPorts, ATerseSurfaceIsFlat) {
    const auto s = add_shape<k_Ideal>();
    s->aut_ape.set(0, 10.0);
    s->set_frame(V(0, 0, 5), Eigen::Matrix3d::Identity(), 0);
    V hit;
    ASSERT_EQ(s->intersect(ray_at(V(1, 2, -5), V(0.1, 0, 1)), hit), S::success);
    EXPECT_LT((hit - V(2, 2, 5)).norm(), 1e-14);
    V n;
    ASSERT_EQ(s->normal_at(V(3, 4, 0), n, 0), S::success);
    EXPECT_EQ(n, V(0, 0, -1));
    EXPECT_EQ(s->vertex_radius.value_at(0), 1e13);
}

// A hit of an entry port is nss_in, of an exit port nss_out; a miss stays
// skips_surface and a hit outside the aperture out_of_ape.
TEST_F(TerseAndPorts, PortStatuses) {
    const auto in = add_shape<k_NSIn_Surf>();
    const auto out = add_shape<k_NSOut_Surf>();
    set(1, P::CUY, 0.1);
    EXPECT_EQ(in->surf_type, 6);
    EXPECT_EQ(out->surf_type, 7);
    EXPECT_EQ(in->kind_name(), "NSIN");
    EXPECT_EQ(out->kind_name(), "NSOUT");
    EXPECT_EQ(in->get_N(), 82u);
    EXPECT_EQ(in->get_script(), "NSInSurfTODO:");
    EXPECT_EQ(out->get_script(), "NSOutSurfTODO:");
    for (const auto& port : {std::static_pointer_cast<k_Sphere>(in), std::static_pointer_cast<k_Sphere>(out)})
        port->aut_ape.set(0, 5.0);
    struct Case {
        V p, d;
        S in, out;
    };
    const Case cases[] = {{{1, 2, -5}, {0, 0, 1}, S::nss_in, S::nss_out},
                          {{7, 0, -5}, {0, 0, 1}, S::out_of_ape, S::out_of_ape},
                          {{0, 20, -5}, {0, 0, 1}, S::out_of_ape, S::skips_surface},
                          {{0, 0, -1}, {1, 0, 0}, S::skips_surface, S::skips_surface}};
    for (const Case& c : cases) {
        V a(7, 7, 7), b(7, 7, 7);
        EXPECT_EQ(in->intersect_shape(ray_at(c.p, c.d), a), c.in) << c.p.transpose();
        EXPECT_EQ(out->intersect_shape(ray_at(c.p, c.d), b), c.out) << c.p.transpose();
    }
    // A failed computation is no hit: it stays arithmetic_fault.
    V failed;
    EXPECT_EQ(in->intersect_shape(ray_at(V(std::nan(""), 0, -5), V(0, 0, 1)), failed), S::arithmetic_fault);
    V hit;
    ASSERT_EQ(out->intersect(ray_at(V(0, 3, -5), V(0, 0, 1)), hit), S::nss_out);
    EXPECT_NEAR(hit.z(), 10 - std::sqrt(91.0), 1e-14);
    // Both statuses let the ray go on.
    EXPECT_LT(static_cast<int>(S::nss_out), 7);
}

// The mementos: an empty handle gets a new surface of the same kind with its
// default parameters; an existing one its saved state.
TEST_F(TerseAndPorts, MementosMakeTheirOwnKind) {
    const auto in = add_shape<k_NSIn_Surf>();
    const auto out = add_shape<k_NSOut_Surf>();
    const auto ideal = add_shape<k_Ideal>();
    set(0, P::CUY, 0.2);
    set(2, P::EFL, 25.0);
    std::shared_ptr<k_Denizens_Interface> empty;
    const auto made_in = std::dynamic_pointer_cast<k_NSIn_Surf>(in->get_memento()(empty, false));
    const auto made_out = std::dynamic_pointer_cast<k_NSOut_Surf>(out->get_memento()(empty, false));
    const auto made_ideal = std::dynamic_pointer_cast<k_Ideal>(ideal->get_memento()(empty, false));
    ASSERT_TRUE(made_in && made_out && made_ideal);
    EXPECT_EQ(made_in->curvature(0), 0.0);
    EXPECT_EQ(made_out->surf_type, 7);
    EXPECT_EQ(made_ideal->get_N(), 84u);
    EXPECT_EQ(made_ideal->focal_length(0), 1.0);
    const k_Denizen_Memento saved = ideal->get_memento();
    set(2, P::EFL, 5.0);
    set(2, P::MAG, -1.0);
    std::shared_ptr<k_Denizens_Interface> target = ideal;
    EXPECT_EQ(saved(target, false), target);
    EXPECT_EQ(ideal->focal_length(0), 25.0);
    EXPECT_EQ(ideal->magnification(0), 0.0);
    EXPECT_EQ(ideal->image_distance.value_at(0), 25.0);
}

// k_Surface's scaling on surfaces that withdrew CUY, RFR, DOE and the coating:
// lengths times f, EFL with them, MAG and the withdrawn values unchanged.
TEST_F(TerseAndPorts, ScalingTerseIdealAndPortSurfaces) {
    const auto ideal = add_shape<k_Ideal>();
    set(0, P::EFL, 40.0);
    set(0, P::MAG, -0.5);
    set(0, P::THI, 3.0);
    set(0, P::REPOS, std::string("BASIC"));
    set(0, P::Y, 2.0);
    set(0, P::APE, std::string("CIR"));
    set(0, P::SZY, 6.0);
    set(0, P::MX_APE, 8.0);
    const auto port = add_shape<k_NSOut_Surf>();
    set(1, P::CUY, 0.1);
    set(1, P::THI, -4.0);
    const int before = notices;
    ideal->scale(2.0);
    port->scale(2.0);
    EXPECT_EQ(notices, before + 2);
    EXPECT_EQ(number(0, P::EFL), 80.0);
    EXPECT_EQ(number(0, P::MAG), -0.5);
    EXPECT_EQ(number(0, P::THI), 6.0);
    EXPECT_EQ(number(0, P::Y), 4.0);
    EXPECT_EQ(number(0, P::SZY), 12.0);
    EXPECT_EQ(number(0, P::MX_APE), 16.0);
    EXPECT_EQ(ideal->curvature(0), 0.0);
    EXPECT_EQ(ideal->object_distance.value_at(0), -240.0);
    EXPECT_EQ(ideal->image_distance.value_at(0), 120.0);
    EXPECT_EQ(number(1, P::CUY), 0.05);
    EXPECT_EQ(port->vertex_radius.value_at(0), 20.0);
    EXPECT_EQ(number(1, P::THI), -8.0);
}
