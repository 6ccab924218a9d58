// Film layers, film stacks and the film library.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/denizen_escort.hpp"
#include "core/reactor.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"
#include "materials/film_layer.hpp"
#include "materials/film_library.hpp"
#include "materials/film_stack.hpp"
#include "materials/glass.hpp"
#include "materials/material_interface.hpp"
#include "system/wavelength_list.hpp"
#include "test_support.hpp"

namespace {

using cd = std::complex<double>;
using P = k_Type_Params;
constexpr double kPi = std::numbers::pi;

// A medium of one fixed complex index at every wavelength and zoom position.
class k_TestMedium : public k_Material_Interface {
public:
    k_TestMedium(std::string name, cd n) : name(std::move(name)), n(n) {}
    std::string get_name() const override { return name; }
    k_Type_MaterialStatus update_cache() override { return k_Type_MaterialStatus{}; }
    cd get_index_gradient(std::uint64_t w, std::uint64_t z, Eigen::Vector3d& v) const override {
        v.setZero();
        return get_index(w, z);
    }
    double get_grin_step(std::uint64_t) const override { return 0.1; }
    cd get_index(std::uint64_t, std::uint64_t) const override { return n; }
    cd get_index_e(std::uint64_t w, std::uint64_t z) const override { return get_index(w, z); }
    double get_absorption(std::uint64_t, std::uint64_t) const override { return 0.0; }
    double get_absorption_e(std::uint64_t, std::uint64_t) const override { return 0.0; }
    double get_omega(std::uint64_t) const override { return 0.0; }
    k_Type_Matter get_state() const override { return k_Type_Matter::SOLID; }
    double get_density() const override { return 1.0; }
    double get_cost() const override { return 0.0; }
    bool is_homogeneous() const override { return true; }
    k_Type_GRIN get_grin_type() const override { return k_Type_GRIN::NONE; }
    std::vector<std::vector<cd>> get_index_table(bool) const override { return {{n}}; }

private:
    std::string name;
    cd n;
};

std::shared_ptr<k_Material_Interface> medium(cd n) {
    return std::make_shared<k_TestMedium>("M", n);
}

double wl0() { return system_wavelengths().denlambdas[0]->wl.value_at(0); }

struct Coefficients {
    int status = -1;
    cd rs, rp, ts, tp;
    k_FilmQuery q;
    double R_s() const { return std::norm(rs); }
    double T_s() const { return std::norm(ts) * (q.xi_exit / q.xi_inc).real(); }
    double R_p() const { return std::norm(rp); }
    double T_p() const { return std::norm(tp) * (q.xi_exit / q.xi_inc).real(); }
};

Coefficients run(const k_FilmStack& stack, cd n_inc, cd n_exit, double angle_deg, bool forward = true,
                 double thick_offset = 0.0) {
    Coefficients c;
    c.q.forward = forward;
    c.q.thick_offset = thick_offset;
    c.q.cos_inc = std::cos(angle_deg * kPi / 180.0);
    c.q.n_inc = n_inc;
    c.q.n_exit = n_exit;
    cd a[4] = {};
    c.status = stack.calc_amplitudes(c.q, k_AmplitudeView{a, 2});
    c.rs = a[0];
    c.rp = a[1];
    c.ts = a[2];
    c.tp = a[3];
    return c;
}

// Appends layers of the given indices and thicknesses (nm) to a stack.
void fill(k_FilmStack& stack, const std::vector<std::pair<cd, double>>& recipe) {
    for (const auto& [n, d] : recipe)
        stack.ins_denizen(stack.size(), std::make_shared<k_FilmLayer>(medium(n), d));
}

bool finite(cd z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// Stacks labelled apart, so that their layers' reaction labels do not meet.
std::shared_ptr<k_FilmStack> make_stack() {
    static int count = 0;
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label("T" + std::to_string(++count));
    return stack;
}

// ---------------------------------------------------------------- layer

TEST(FilmLayer, DefaultLayer) {
    k_FilmLayer layer;
    EXPECT_EQ(std::get<double>(layer.get_value(P::THI, 0)), 0.0);
    EXPECT_EQ(std::get<std::string>(layer.get_value(P::GLS2, 0)), "AIR");
    EXPECT_EQ(layer.get_script(), "FilmLayerTODO:");
    EXPECT_EQ(layer.get_active_params(), std::vector<k_Type_Params>{P::THI});
    EXPECT_TRUE(layer.is_single_valued(P::GLS2));
    // Its private "AIR" has no index: the optics treats the layer as status 1.
    EXPECT_TRUE(layer.has_no_usable_medium(0));
    layer.scale(2.0);
    EXPECT_EQ(std::get<double>(layer.get_value(P::THI, 0)), 0.0);
}

TEST(FilmLayer, ValueRefusalsLeaveTheLayerAsItWas) {
    k_FilmStack stack;
    fill(stack, {{1.38, 50.0}});
    k_FilmLayer& layer = *stack.layers[0];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        k_Type_Params k;
        k_Prm_Value v;
        const char* message;
    };
    const Case cases[] = {
        {P::THI, -1e-9, "THI: L 1: thickness cannot be negative!"},
        {P::THI, -inf, "THI: L 1: thickness cannot be negative!"},
        {P::THI, nan, "THI: L 1: thickness must be a finite number!"},
        {P::THI, inf, "THI: L 1: thickness must be a finite number!"},
        {P::THI, std::string("1.0"), "THI: L 1: parameter sould be numeric!"},
        {P::GLS2, 1.5, "GLS2: L 1: parameter sould be string!"},
        {P::GLS2, std::string("NO_SUCH_GLASS"), "GLS2: NO_SUCH_GLASS for L 1 : glass not found!"},
        {P::RDY, 1.0, "RDY: L 1: Parameter not valid!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of([&] { layer.set_value(c.k, 0, c.v); }), c.message);
        EXPECT_EQ(layer.thickness_at(0), 50.0);
        EXPECT_EQ(std::get<std::string>(layer.get_value(P::GLS2, 0)), "M");
    }
    for (double ok : {0.0, -0.0, 12.5}) {
        layer.set_value(P::THI, 0, ok);
        EXPECT_EQ(layer.thickness_at(0), ok);
    }
}

TEST(FilmLayer, MediumIsNeitherVariableNorTolerance) {
    k_FilmStack stack;
    fill(stack, {{1.38, 50.0}});
    k_FilmLayer& layer = *stack.layers[0];
    const std::string var = "GLS2: L 1: not a variable!", tol = "GLS2: L 1: not a perturbable!";
    EXPECT_EQ(message_of([&] { layer.vary(P::GLS2, 0); }), var);
    EXPECT_EQ(message_of([&] { layer.freeze(P::GLS2, 0); }), var);
    EXPECT_EQ(message_of([&] { (void)layer.is_variable(P::GLS2, 0); }), var);
    EXPECT_EQ(message_of([&] { layer.set_tol(P::GLS2, 0, 1.0); }), tol);
    EXPECT_EQ(message_of([&] { layer.del_tol(P::GLS2, 0); }), tol);
    EXPECT_EQ(message_of([&] { (void)layer.is_tolerating(P::GLS2, 0); }), tol);
    EXPECT_EQ(message_of([&] { (void)layer.get_tol(P::GLS2, 0); }), tol);
    layer.vary(P::THI, 0);
    EXPECT_TRUE(layer.is_variable(P::THI, 0));
    layer.freeze(P::THI, 0);
}

TEST(FilmLayer, RelabelMovesBothReactionIds) {
    k_FilmStack stack;
    stack.set_label("AR");
    fill(stack, {{1.38, 50.0}, {2.1, 60.0}});
    const auto& thi = k_Reactor<double>::registry();
    const auto& gls = k_Reactor<k_FilmLayer::Medium>::registry();
    EXPECT_EQ(thi.count("THI AR L 1"), 1u);
    EXPECT_EQ(gls.count("GLS2 AR L 1"), 1u);
    stack.set_label("HR");
    EXPECT_EQ(gls.count("GLS2 AR L 1"), 0u);
    EXPECT_EQ(thi.count("THI HR L 1"), 1u);
    EXPECT_EQ(gls.count("GLS2 HR L 1"), 1u);
    EXPECT_EQ(gls.at("GLS2 HR L 1"), &stack.layers[1]->material);
}

TEST(FilmLayer, MediumFollowsAnotherLayer) {
    // Reactions find their source through the film library.
    auto film = std::make_shared<k_FilmStack>();
    film->set_label("AR");
    fill(*film, {{1.38, 50.0}, {2.1, 60.0}});
    film_library().film_add(film);
    struct Cleanup {
        ~Cleanup() { film_library().film_remove_all(); }
    } cleanup;
    k_FilmStack& stack = *film;
    stack.set_reaction(1, P::GLS2, k_Reaction{"GLS2 AR L 0", 0, 0, 1.0, 0.0});
    EXPECT_TRUE(stack.layers[1]->is_reacting(P::GLS2, 0));
    EXPECT_TRUE(stack.layers[0]->is_reaction_source(P::GLS2));
    EXPECT_EQ(stack.layers[1]->medium_at(0), stack.layers[0]->medium_at(0));
    const k_Prm_State state = stack.get_prm_state(1, P::GLS2);
    EXPECT_EQ(state.id, "GLS2 AR L 1");
    ASSERT_EQ(state.values.size(), 1u);
    EXPECT_EQ(std::get<std::string>(state.values[0]), "M");
    EXPECT_EQ(state.reactions[0].source_id, "GLS2 AR L 0");
    EXPECT_EQ(stack.get_prm_state(0, P::GLS2).dependants, std::vector<std::string>{"GLS2 AR L 1"});
    film.reset();
}

// ---------------------------------------------------------------- stack

TEST(FilmStack, InsertionDeletionAndReset) {
    k_FilmStack stack;
    stack.ins_denizen(0, nullptr);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(std::get<std::string>(stack.get_value(0, P::GLS2, 0)), "AIR");
    EXPECT_EQ(std::get<double>(stack.get_value(0, P::THI, 0)), 0.0);

    EXPECT_EQ(message_of([&] { stack.ins_denizen(0, std::make_shared<k_Glass>(0)); }),
              "k_FilmStack::ins_denizen: Denizen is not a film layer!");
    EXPECT_EQ(message_of([&] { stack.ins_denizen(0, std::make_shared<k_Denizen>(1)); }),
              "k_FilmStack::ins_denizen: Denizen is not a film layer!");
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.layers.size(), 1u);

    stack.reset();
    EXPECT_EQ(stack.size(), 0u);
    EXPECT_TRUE(stack.layers.empty());

    // C, B, A inserted at the front give A, B, C.
    for (double d : {3.0, 2.0, 1.0}) stack.ins_denizen(0, std::make_shared<k_FilmLayer>(medium(1.5), d));
    ASSERT_EQ(stack.layers.size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stack.layers[i], stack.get_denizen(i).get());
        EXPECT_EQ(stack.layers[i]->thickness_at(0), 1.0 + static_cast<double>(i));
    }
    stack.del_denizen(1);
    ASSERT_EQ(stack.layers.size(), 2u);
    EXPECT_EQ(stack.layers[1]->thickness_at(0), 3.0);
    EXPECT_EQ(stack.layers[1], stack.get_denizen(1).get());

    // A layer held elsewhere cannot go; layers stays as it was.
    auto held = stack.get_denizen(0);
    EXPECT_EQ(message_of([&] { stack.del_denizen(0); }), " L 1 : Denizen in use!");
    EXPECT_EQ(stack.layers.size(), 2u);
}

TEST(FilmStack, HundredLayersAtMost) {
    k_FilmStack stack;
    for (int i = 0; i < 100; ++i) stack.ins_denizen(0, nullptr);
    EXPECT_EQ(message_of([&] { stack.ins_denizen(0, nullptr); }), " L : Max limit reached!");
    EXPECT_EQ(stack.layers.size(), 100u);
}

TEST(FilmStack, HandlesListByName) {
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label("AR2");
    std::ostringstream out;
    out << stack << "|" << std::shared_ptr<k_FilmStack>();
    EXPECT_EQ(out.str(), "AR2|");
    k_Zoom_P<std::shared_ptr<k_FilmStack>> coating(stack);
    EXPECT_NE(coating.listing().find("AR2"), std::string::npos) << coating.listing();
    k_Zoom_P<std::shared_ptr<k_FilmStack>> none(nullptr);
    EXPECT_EQ(none.listing().find("AR2"), std::string::npos);
}

// ---------------------------------------------------------------- optics through a stack

TEST(FilmStackOptics, BareInterfaceClosedForms) {
    k_FilmStack bare;
    const Coefficients normal = run(bare, 1.0, 1.5, 0.0);
    EXPECT_EQ(normal.status, Film_Status::normal);
    EXPECT_NEAR(normal.R_s(), 0.04, 1e-15);
    EXPECT_NEAR(normal.R_p(), 0.04, 1e-15);
    EXPECT_NEAR(normal.T_s(), 0.96, 1e-15);
    EXPECT_NEAR(normal.rp.real(), -normal.rs.real(), 1e-15);

    // 45 degrees, from the Fresnel angle forms.
    const double ti = kPi / 4, tt = std::asin(std::sin(ti) / 1.5);
    const double rs = -std::sin(ti - tt) / std::sin(ti + tt), rp = std::tan(ti - tt) / std::tan(ti + tt);
    const Coefficients c45 = run(bare, 1.0, 1.5, 45.0);
    EXPECT_NEAR(c45.R_s(), rs * rs, 1e-14);
    EXPECT_NEAR(c45.R_p(), rp * rp, 1e-14);
    EXPECT_NEAR(c45.R_s(), 0.092013, 1e-6);
    EXPECT_NEAR(c45.R_p(), 0.008466, 1e-6);

    // Glass into air at 60 degrees: total internal reflection.
    const Coefficients tir = run(bare, 1.5, 1.0, 60.0);
    EXPECT_EQ(tir.q.xi_exit.real(), 0.0);
    EXPECT_NEAR(std::abs(tir.rs), 1.0, 1e-14);
    EXPECT_NEAR(std::abs(tir.rp), 1.0, 1e-14);
    EXPECT_NEAR(tir.T_s(), 0.0, 1e-15);
}

TEST(FilmStackOptics, QuarterWaveLayerReadsTheSystemWavelength) {
    const double lambda = wl0();
    k_FilmStack stack;
    fill(stack, {{1.38, 1000.0 * lambda / (4 * 1.38)}});
    const Coefficients c = run(stack, 1.0, 1.5, 0.0);
    const double r = (1.5 - 1.38 * 1.38) / (1.5 + 1.38 * 1.38);
    EXPECT_NEAR(c.R_s(), r * r, 1e-14);
    EXPECT_NEAR(c.R_s(), 0.014110, 1e-6);
    EXPECT_NEAR(c.R_s() + c.T_s(), 1.0, 1e-14);

    // Half wave: the bare interface again.
    stack.set_value(0, P::THI, 0, 1000.0 * lambda / (2 * 1.38));
    EXPECT_NEAR(run(stack, 1.0, 1.5, 0.0).R_s(), 0.04, 1e-14);
}

TEST(FilmStackOptics, LosslessStacksConserveEnergy) {
    const std::vector<std::vector<std::pair<cd, double>>> recipes = {
        {{1.38, 99.6}},
        {{2.35, 58.5}, {1.38, 99.6}},
        {{2.35, 58.5}, {1.38, 99.6}, {2.35, 58.5}, {1.38, 99.6}},
        {{1.6, 310.0}, {2.0, 12.0}, {1.45, 1000.0}},
    };
    for (const auto& recipe : recipes) {
        k_FilmStack stack;
        fill(stack, recipe);
        for (double angle : {0.0, 20.0, 45.0, 70.0, 89.0}) {
            std::vector<double> row;
            k_FilmQuery q;
            q.forward = true;
            q.n_inc = 1.0;
            q.n_exit = 1.52;
            stack.calc_rt(q, angle, row);
            ASSERT_EQ(row.size(), 9u);
            EXPECT_NEAR(row[1] + row[3], 1.0, 1e-12) << recipe.size() << " layers at " << angle;
            EXPECT_NEAR(row[2] + row[4], 1.0, 1e-12) << recipe.size() << " layers at " << angle;
        }
    }
}

TEST(FilmStackOptics, DirectionOffsetAndShift) {
    auto ab = make_stack(), ba = make_stack();
    fill(*ab, {{1.38, 80.0}, {2.1, 40.0}});
    fill(*ba, {{2.1, 40.0}, {1.38, 80.0}});
    const Coefficients back = run(*ab, 1.0, 1.5, 30.0, false), fwd = run(*ba, 1.0, 1.5, 30.0, true);
    EXPECT_NEAR(std::abs(back.rs - fwd.rs), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(back.tp - fwd.tp), 0.0, 1e-14);

    auto one = make_stack(), thick = make_stack();
    fill(*one, {{1.38, 100.0}});
    fill(*thick, {{1.38, 150.0}});
    const Coefficients off = run(*one, 1.0, 1.5, 45.0, true, 0.5), ref = run(*thick, 1.0, 1.5, 45.0);
    EXPECT_NEAR(std::abs(off.rs - ref.rs), 0.0, 1e-14);
    const double s = std::sin(kPi / 4);
    EXPECT_NEAR(run(*one, 1.0, 1.5, 45.0).q.shift, 1e-4 * s / std::sqrt(1.38 * 1.38 - s * s), 1e-16);
}

TEST(FilmStackOptics, StatusesFromLayers) {
    // A layer whose medium is the private default, or has index real part 0.
    auto with_default = make_stack();
    fill(*with_default, {{1.38, 100.0}});
    with_default->ins_denizen(1, nullptr);
    Coefficients c = run(*with_default, 1.0, 1.5, 0.0);
    EXPECT_EQ(c.status, Film_Status::null_index);
    EXPECT_EQ(c.rs, cd(0.0));

    auto null_index = make_stack();
    fill(*null_index, {{cd(0.0, 2.0), 10.0}});
    EXPECT_EQ(run(*null_index, 1.0, 1.5, 0.0).status, Film_Status::null_index);

    // The sign of k decides: 1.5 - 0.1i ends the stack as thick, 1.5 + 0.1i does not.
    auto lossy = make_stack(), gain = make_stack();
    fill(*lossy, {{cd(1.5, -0.1), 10000.0}});
    fill(*gain, {{cd(1.5, 0.1), 10000.0}});
    EXPECT_EQ(run(*lossy, 1.0, 1.5, 0.0).status, Film_Status::thick_metal);
    EXPECT_EQ(run(*gain, 1.0, 1.5, 0.0).status, Film_Status::normal);
}

TEST(FilmStackOptics, ThickAbsorbersOfEitherSignGiveNoNaN) {
    for (cd n : {cd(1.5, -0.1), cd(1.5, 0.1), cd(0.2, 3.5), cd(0.2, -3.5)}) {
        for (double d : {1e5, 1e7, 1e12}) {
            auto stack = make_stack();
            fill(*stack, {{1.38, 100.0}, {n, d}, {1.38, 100.0}});
            for (double angle : {0.0, 60.0}) {
                const Coefficients c = run(*stack, 1.0, 1.5, angle);
                EXPECT_TRUE(finite(c.rs) && finite(c.rp) && finite(c.ts) && finite(c.tp))
                    << n << " " << d << " nm at " << angle;
                EXPECT_TRUE(finite(c.q.xi_exit) && std::isfinite(c.q.shift));
                if (d >= 1e7) {
                    EXPECT_EQ(c.status, Film_Status::thick_metal) << n << " " << d;
                }
            }
        }
    }
    // A thick layer met first is the medium the stack ends in: at normal incidence
    // the interface air | layer, t_s = t_p = 2 / (1 + n) (t_p scaled by the
    // layer's index, not the substrate's).
    for (cd n : {cd(1.5, -0.1), cd(1.5, 0.1)}) {
        auto stack = make_stack();
        fill(*stack, {{n, 1e12}, {1.38, 100.0}});
        const Coefficients c = run(*stack, 1.0, 1.5, 0.0);
        EXPECT_EQ(c.status, Film_Status::thick_metal);
        EXPECT_NEAR(std::abs(c.ts - 2.0 / (1.0 + n)), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(c.tp - 2.0 / (1.0 + n)), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(c.rs - (1.0 - n) / (1.0 + n)), 0.0, 1e-14);
    }
}

// ---------------------------------------------------------------- library

class FilmLibraryTest : public testing::Test {
protected:
    ~FilmLibraryTest() override { film_library().film_remove_all(); }
    k_FilmLibrary& lib = film_library();
    const std::vector<std::string> air1{"AIR"};
};

TEST_F(FilmLibraryTest, RecipeOrderAndLayers) {
    lib.film_add_recipe("AR", {"AIR", "AIR", "AIR"}, {10.0, 20.0, 0.0});
    k_FilmStack* s = lib.film_get_manager("AR");
    ASSERT_EQ(s->size(), 3u);
    EXPECT_EQ(s->get_label(), "AR");
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s->layers[i]->thickness_at(0), (i == 2) ? 0.0 : 10.0 * static_cast<double>(i + 1));
        EXPECT_EQ(std::get<std::string>(s->get_value(i, P::GLS2, 0)), "AIR");
    }
    EXPECT_NE(lib.film_listing("AR").find("AR : 3 L entrie(s)."), std::string::npos)
        << lib.film_listing("AR");
    // Item addresses reach the layers through the library.
    const k_DenizenEscort e("THI AR L 2");
    EXPECT_EQ(e.get_manager(), s);
    EXPECT_EQ(std::get<double>(e.get_manager()->get_value(e.get_position() - 1, e.get_prm(), 0)), 20.0);
}

TEST_F(FilmLibraryTest, Refusals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    lib.film_add_recipe("AR", air1, {1.0});
    struct Case {
        std::string name;
        std::vector<std::string> glasses;
        std::vector<double> thick;
        const char* message;
    };
    const Case cases[] = {
        {"", {}, {}, "Cannot add film without a name!"},
        {"AR", {}, {-1.0}, "Cannot add film, AR, already exists!"},
        {"X", {}, {}, "Cannot create film, no glasses!"},
        {"X", air1, {}, "Cannot create film, no thicknesses!"},
        {"X", {"AIR", "AIR"}, {1.0}, "Cannot create film, number of glasses and layers do not match!"},
        {"X", {"AIR", "NO_SUCH"}, {1.0, -0.1}, "Cannot create film, thickness < 0!"},
        {"X", air1, {nan}, "Cannot create film, thickness not a finite number!"},
        {"X", {"AIR", "NO_SUCH"}, {1.0, 2.0}, "Cannot create film, glass NO_SUCH, not found!"},
        {"A B", air1, {1.0}, "Cannot add film, A B, name contains a blank!"},
        {"BIG", std::vector<std::string>(101, "AIR"), std::vector<double>(101, 1.0),
         "BIG L : Max limit reached!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of([&] { lib.film_add_recipe(c.name, c.glasses, c.thick); }), c.message);
        EXPECT_EQ(lib.film_names(), std::vector<std::string>{"AR"});
    }
    EXPECT_EQ(message_of([&] { lib.film_remove("X"); }), "Cannot remove film, X, not found!");
    EXPECT_EQ(message_of([&] { lib.film_get_manager("X"); }), "Cannot get film manager, X, not found!");
    EXPECT_EQ(message_of([&] { lib.film_listing("X"); }), "Cannot get film listing, X, not found!");
    EXPECT_EQ(lib.film_find("X"), nullptr);
}

TEST_F(FilmLibraryTest, TwentyFilmsByteOrderedAndCaseSensitive) {
    for (int i = 0; i < 17; ++i) lib.film_add_recipe("F" + std::to_string(100 + i), air1, {1.0});
    for (const char* name : {"ar", "AR", "B"}) lib.film_add_recipe(name, air1, {1.0});
    EXPECT_EQ(lib.size(), 20u);
    const std::string limit = "Cannot add more films, maximum supported films is 20!";
    EXPECT_EQ(message_of([&] { lib.film_add_recipe("NEW", air1, {1.0}); }), limit);
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label("NEW");
    EXPECT_EQ(message_of([&] { lib.film_add(stack); }), limit);
    const std::vector<std::string> names = lib.film_names();
    EXPECT_EQ(names.front(), "AR");
    EXPECT_EQ(names[1], "B");
    EXPECT_EQ(names.back(), "ar");
}

TEST_F(FilmLibraryTest, MementosRestoreMediaByNameAndKeepLayersInStep) {
    sys_set_zooms(2);  // three zoom positions
    lib.film_add_recipe("AR", {"AIR", "AIR"}, {10.0, 20.0});
    k_FilmStack& film = *lib.film_get_manager("AR");
    film.zoom_param(0, P::GLS2);
    film.zoom_param(0, P::THI);
    for (std::uint64_t z = 0; z < 3; ++z) {
        film.set_value(0, P::GLS2, z, std::string("AIR"));
        film.set_value(0, P::THI, z, 10.0 + static_cast<double>(z));
    }
    // The layer at position 1 deleted and put back by its memento.
    const k_Item_Memento one = film.get_memento(0);
    film.del_denizen(0);
    one(film);
    ASSERT_EQ(film.layers.size(), 2u);
    k_FilmLayer& back = *film.layers[0];
    EXPECT_FALSE(back.is_single_valued(P::GLS2));
    for (std::uint64_t z = 0; z < 3; ++z) {
        EXPECT_EQ(std::get<std::string>(back.get_value(P::GLS2, z)), "AIR");
        EXPECT_EQ(back.thickness_at(z), 10.0 + static_cast<double>(z));
        EXPECT_FALSE(back.has_no_usable_medium(z));
    }
    EXPECT_EQ(film.layers[1]->thickness_at(0), 20.0);

    // The whole stack back after its layers were changed and deleted.
    const k_Manager_Memento whole = film.get_memento();
    film.del_denizen(1);
    film.set_value(0, P::THI, 1, 99.0);
    whole(film, false);
    whole(film, true);
    ASSERT_EQ(film.size(), 2u);
    ASSERT_EQ(film.layers.size(), 2u);
    for (std::uint64_t i = 0; i < 2; ++i) EXPECT_EQ(film.layers[i], film.get_denizen(i).get());
    EXPECT_EQ(film.layers[0]->thickness_at(1), 11.0);
    EXPECT_EQ(film.layers[1]->thickness_at(0), 20.0);
    EXPECT_EQ(film.get_label(), "AR");
    lib.film_remove_all();
    sys_dezoom_to(0);
    sys_set_zooms(0);
}

TEST_F(FilmLibraryTest, FilmInUseStays) {
    lib.film_add_recipe("AR", air1, {1.0});
    std::shared_ptr<k_FilmStack> coating = lib.film_find("AR");
    EXPECT_EQ(message_of([&] { lib.film_remove("AR"); }), "AR: Film in use, cannot delete!");
    EXPECT_EQ(lib.film_find("AR"), coating);
    coating.reset();
    lib.film_remove("AR");
    EXPECT_EQ(lib.size(), 0u);
}

TEST_F(FilmLibraryTest, RemoveAllReleasesHeldFilmsWithoutThrowing) {
    lib.film_remove_all();  // empty: nothing happens
    lib.film_add_recipe("AR", {"AIR", "AIR"}, {10.0, 20.0});
    lib.film_add_recipe("B", air1, {1.0});
    std::shared_ptr<k_FilmStack> held = lib.film_find("AR");  // an undo record, say
    lib.film_remove_all();
    EXPECT_EQ(lib.size(), 0u);
    // The holder keeps a whole stack, and its old labels are free for a new film.
    ASSERT_EQ(held->layers.size(), 2u);
    EXPECT_EQ(held->layers[1]->thickness_at(0), 20.0);
    EXPECT_EQ(k_Reactor<double>::registry().count("THI AR L 0"), 0u);
    lib.film_add_recipe("AR", air1, {5.0});
    EXPECT_EQ(k_Reactor<double>::registry().at("THI AR L 0"),
              &std::as_const(*lib.film_get_manager("AR")->layers[0]).param(P::THI));
    held.reset();
}

}  // namespace
