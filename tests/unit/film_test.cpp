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
#include "materials/glasses_in_use.hpp"
#include "materials/glass.hpp"
#include "materials/material_interface.hpp"
#include "system/wavelength_list.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"
#include "film_fixture.hpp"
#include "test_support.hpp"

namespace {

using namespace film_fixture;
using P = k_Type_Params;

// Checks film layers, the stack that holds them and the library that holds stacks, by changing one
// of them and comparing the message or the state left behind. A stack keeps its denizens and a
// parallel list of plain layer pointers, and gives each layer a label from its position; those
// labels are the ids under which reactions find a source. The film library, the reactor
// registries, the variable list and the zoom count outlive a test, so a test that changes one has
// to put it back before it ends.
double wl0() { return system_wavelengths().denlambdas[0]->wl.value_at(0); }

// ---------------------------------------------------------------- layer

TEST(FilmLayer, DefaultLayer) {
    k_FilmLayer layer;
    EXPECT_EQ(std::get<double>(layer.get_value(P::THI, 0)), 0.0);
    EXPECT_EQ(std::get<std::string>(layer.get_value(P::GLS2, 0)), "AIR");
    EXPECT_EQ(layer.get_script(), "FilmLayerTODO:");
    // Only the thickness counts as active here, although the medium can be read as well.
    EXPECT_EQ(layer.get_active_params(), std::vector<k_Type_Params>{P::THI});
    EXPECT_TRUE(layer.is_single_valued(P::GLS2));
    // Its private "AIR" is current: the optics sees the index of air.
    EXPECT_GT(layer.optics_at(0, 0).n.real(), 1.0);
    // Doubling zero gives zero, so a default layer still has no thickness after scaling.
    layer.scale(2.0);
    EXPECT_EQ(std::get<double>(layer.get_value(P::THI, 0)), 0.0);
}

// The stack has no label, so the messages name the layer just "L 1". Messages count layers from 1,
// so this is layers[0].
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
    // Minus infinity is both negative and not finite, and the message for a negative value wins.
    // NaN is not less than zero, so it gets the finite-number message.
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
    // Both parameters are read back after each refusal, so a half-done change of either one would
    // show.
    for (const Case& c : cases) {
        EXPECT_EQ(message_of([&] { layer.set_value(c.k, 0, c.v); }), c.message);
        EXPECT_EQ(layer.thickness_at(0), 50.0);
        EXPECT_EQ(std::get<std::string>(layer.get_value(P::GLS2, 0)), "M");
    }
    // Zero is allowed with either sign: -0.0 is not less than zero, and it compares equal to 0.0
    // when read back.
    for (double ok : {0.0, -0.0, 12.5}) {
        layer.set_value(P::THI, 0, ok);
        EXPECT_EQ(layer.thickness_at(0), ok);
    }
}

// No path stores a thickness the setter refuses: a reaction that would give a
// negative or NaN thickness, or a variable write of one, fails with the layer's
// message before anything is stored.
TEST(FilmLayer, ReactionsAndVariableWritesMeetTheThicknessChecks) {
    // The fixture numbers its stacks with a running count, so the label depends on which tests ran
    // before and is read back for the expected messages.
    auto stack = make_stack({{1.38, 50.0}, {2.1, 60.0}});
    const std::string name = stack->get_label();
    k_FilmLayer& first = *stack->layers[0];
    k_FilmLayer& second = *stack->layers[1];
    const std::string negative = "THI: " + name + " L 2: thickness cannot be negative!";
    const std::string not_finite = "THI: " + name + " L 2: thickness must be a finite number!";
    // Reaction ids count layers from 0 while messages count from 1. The first tie below multiplies
    // this source's 50 nm by -2, which would give -100 nm.
    const std::string source = "THI " + name + " L 0";

    // Set-up: the value the follower would take at once.
    EXPECT_EQ(message_of([&] { second.set_reaction(P::THI, k_Reaction{source, 0, 0, -2.0, 0.0}); }), negative);
    // The refused tie must leave no trace at either end: no follower mark on the second layer, no
    // dependant on the first.
    EXPECT_FALSE(second.is_reacting(P::THI, 0));
    EXPECT_FALSE(first.is_reaction_source(P::THI));
    EXPECT_EQ(second.thickness_at(0), 60.0);

    // A source that is not a thickness, with a follower that is.
    k_Variator src(10.0);
    src.set_label("SRC");
    // A reaction looks its source up by id, so the source has to be registered before the tie is
    // made.
    src.register_id();
    // The follower is factor times source plus offset: 10 - 5 = 5. Later 4 gives -1, infinity
    // stays infinite, and 7.5 gives 2.5.
    second.set_reaction(P::THI, k_Reaction{"SRC", 0, 0, 1.0, -5.0});
    EXPECT_EQ(second.thickness_at(0), 5.0);
    EXPECT_EQ(message_of([&] { src.set(0, 4.0); }), negative);
    EXPECT_EQ(message_of([&] { src.set(0, std::numeric_limits<double>::infinity()); }), not_finite);
    EXPECT_EQ(src.get(0), 10.0);  // the source keeps its value too
    EXPECT_EQ(second.thickness_at(0), 5.0);
    src.set(0, 7.5);
    EXPECT_EQ(second.thickness_at(0), 2.5);
    // The source is a local object, so its id has to leave the registry before the object goes.
    // The layer keeps its last value of 2.5, which the checks below expect.
    src.unregister_id();

    // Variable writes: the whole vector is refused before any value is stored.
    first.vary(P::THI, 0);
    // The values written below follow the order in which the parameters were marked: first layer,
    // then second.
    second.vary(P::THI, 0);
    for (double bad : {-7.0, std::numeric_limits<double>::quiet_NaN()}) {
        // The good 20.0 comes before the bad entry, so writing values one at a time would already
        // have changed the first layer from 50.
        EXPECT_EQ(message_of([&] { set_variable_values({20.0, bad}); }), std::isnan(bad) ? not_finite : negative);
        EXPECT_EQ(first.thickness_at(0), 50.0);
        EXPECT_EQ(second.thickness_at(0), 2.5);
    }
    set_variable_values({20.0, 30.0});
    EXPECT_EQ(second.thickness_at(0), 30.0);
    // Variable marks are shared by all tests; one left behind would change how many values a later
    // write has to supply.
    first.freeze(P::THI, 0);
    second.freeze(P::THI, 0);

    // A layer cannot even be made with a negative thickness.
    EXPECT_EQ(message_of([] { k_FilmLayer(medium(1.5), -1.0); }), "THI: : thickness cannot be negative!");
}

// The medium can be set but takes no part in optimisation or tolerancing. Even the queries throw
// instead of answering false, so callers must check the parameter before asking.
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

// A layer owns two reactors of different value types, each listed in its own registry. Relabelling
// the stack has to move both ids, or reactions would look for the medium under the old name.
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
    // The entry points at the layer's own member, so the same reactor must be listed again under
    // the new id.
    EXPECT_EQ(gls.at("GLS2 HR L 1"), &stack.layers[1]->material);
}

TEST(FilmLayer, MediumFollowsAnotherLayer) {
    // Reactions find their source through the film library.
    auto film = std::make_shared<k_FilmStack>();
    film->set_label("AR");
    fill(*film, {{1.38, 50.0}, {2.1, 60.0}});
    film_library().film_add(film);
    // A failed ASSERT returns from the test at once, so a destructor empties the library on every
    // way out.
    struct Cleanup {
        ~Cleanup() { film_library().film_remove_all(); }
    } cleanup;
    k_FilmStack& stack = *film;
    stack.set_reaction(1, P::GLS2, k_Reaction{"GLS2 AR L 0", 0, 0, 1.0, 0.0});
    EXPECT_TRUE(stack.layers[1]->is_reacting(P::GLS2, 0));
    EXPECT_TRUE(stack.layers[0]->is_reaction_source(P::GLS2));
    // Each layer was filled with its own medium object, and both are named "M", so equal names
    // would prove nothing. Equal handles show that the follower took over the source's medium.
    EXPECT_EQ(stack.layers[1]->medium_at(0), stack.layers[0]->medium_at(0));
    const k_Prm_State state = stack.get_prm_state(1, P::GLS2);
    EXPECT_EQ(state.id, "GLS2 AR L 1");
    ASSERT_EQ(state.values.size(), 1u);
    EXPECT_EQ(std::get<std::string>(state.values[0]), "M");
    EXPECT_EQ(state.reactions[0].source_id, "GLS2 AR L 0");
    EXPECT_EQ(stack.get_prm_state(0, P::GLS2).dependants, std::vector<std::string>{"GLS2 AR L 1"});
    // Gives up the test's own handle, so that it no longer holds the film when the cleanup empties
    // the library.
    film.reset();
}

// ---------------------------------------------------------------- stack

TEST(FilmStack, InsertionDeletionAndReset) {
    k_FilmStack stack;
    // A null pointer asks the stack to make a default layer itself: air, 0 nm.
    stack.ins_denizen(0, nullptr);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(std::get<std::string>(stack.get_value(0, P::GLS2, 0)), "AIR");
    EXPECT_EQ(std::get<double>(stack.get_value(0, P::THI, 0)), 0.0);

    EXPECT_EQ(message_of([&] { stack.ins_denizen(0, std::make_shared<k_Glass>(0)); }),
              "k_FilmStack::ins_denizen: Denizen is not a film layer!");
    EXPECT_EQ(message_of([&] { stack.ins_denizen(0, std::make_shared<k_Denizen>(1)); }),
              "k_FilmStack::ins_denizen: Denizen is not a film layer!");
    EXPECT_EQ(stack.size(), 1u);
    // The list of denizens and the list of layer pointers must agree in length after a refusal
    // too.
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
    // With the middle layer gone, the 3 nm layer moves from index 2 to index 1 in both lists.
    EXPECT_EQ(stack.layers[1]->thickness_at(0), 3.0);
    EXPECT_EQ(stack.layers[1], stack.get_denizen(1).get());

    // A layer held elsewhere cannot go; layers stays as it was.
    auto held = stack.get_denizen(0);
    // The extra handle is what blocks the deletion. The message starts with a blank because the
    // stack has no label.
    EXPECT_EQ(message_of([&] { stack.del_denizen(0); }), " L 1 : Denizen in use!");
    EXPECT_EQ(stack.layers.size(), 2u);
}

TEST(FilmStack, HundredLayersAtMost) {
    k_FilmStack stack;
    for (int i = 0; i < 100; ++i) stack.ins_denizen(0, nullptr);
    // The 101st layer is refused before the list of pointers grows.
    EXPECT_EQ(message_of([&] { stack.ins_denizen(0, nullptr); }), " L : Max limit reached!");
    EXPECT_EQ(stack.layers.size(), 100u);
}

TEST(FilmStack, HandlesListByName) {
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label("AR2");
    std::ostringstream out;
    // A shared pointer would normally print its address; a stack handle prints the label, and an
    // empty handle prints nothing.
    out << stack << "|" << std::shared_ptr<k_FilmStack>();
    EXPECT_EQ(out.str(), "AR2|");
    k_Zoom_P<std::shared_ptr<k_FilmStack>> coating(stack);
    EXPECT_NE(coating.listing().find("AR2"), std::string::npos) << coating.listing();
    k_Zoom_P<std::shared_ptr<k_FilmStack>> none(nullptr);
    EXPECT_EQ(none.listing().find("AR2"), std::string::npos);
}

// ---------------------------------------------------------------- optics through a stack
// (the closed forms are in the thin-film tests)

TEST(FilmStackOptics, QuarterWaveLayerReadsTheSystemWavelength) {
    // In vacuum: the system wavelength is an air wavelength, 1.38 absolute.
    const double lambda = wl0() * air_index(0, 0);
    k_FilmStack stack;
    // A quarter wave needs n d = lambda / 4, and the factor 1000 turns micrometres into
    // nanometres. A vacuum wavelength of 0.55 would give 550 / 5.52 = 99.6 nm.
    fill(stack, {{1.38, 1000.0 * lambda / (4 * 1.38)}});
    const Coefficients c = run_stack(stack, 1.0, 1.5, 0.0);
    // At normal incidence a quarter wave gives r = (n0 ns - n1^2) / (n0 ns + n1^2), here (1.5 -
    // 1.9044) / 3.4044 = -0.1188, whose square is 0.01411.
    const double r = (1.5 - 1.38 * 1.38) / (1.5 + 1.38 * 1.38);
    EXPECT_NEAR(c.R_s(), r * r, 1e-14);
    EXPECT_NEAR(c.R_s(), 0.014110, 1e-6);
    // The indices are real, so nothing is absorbed and the two powers must add up to one.
    EXPECT_NEAR(c.R_s() + c.T_s(), 1.0, 1e-14);

    // Half wave: the bare interface again.
    stack.set_value(0, P::THI, 0, 1000.0 * lambda / (2 * 1.38));
    // A half-wave layer adds a full cycle per round trip and drops out, leaving ((1 - 1.5) / (1 +
    // 1.5))^2 = 0.04.
    EXPECT_NEAR(run_stack(stack, 1.0, 1.5, 0.0).R_s(), 0.04, 1e-14);
}

// ---------------------------------------------------------------- library

class FilmLibraryTest : public testing::Test {
protected:
    // A test's local handles are gone by the time the fixture is destroyed, so they no longer hold
    // a film here.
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
        // The last layer has zero thickness, which a recipe accepts; the others are 10 and 20.
        EXPECT_EQ(s->layers[i]->thickness_at(0), (i == 2) ? 0.0 : 10.0 * static_cast<double>(i + 1));
        EXPECT_EQ(std::get<std::string>(s->get_value(i, P::GLS2, 0)), "AIR");
    }
    EXPECT_NE(lib.film_listing("AR").find("AR : 3 L entrie(s)."), std::string::npos)
        << lib.film_listing("AR");
    // Item addresses reach the layers through the library.
    const k_DenizenEscort e("THI AR L 2");
    EXPECT_EQ(e.get_manager(), s);
    // An item address counts layers from 1, so "L 2" is position 2 and index 1, the 20 nm layer.
    // The reaction id of that same layer ends in "L 1".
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
    // Some rows have two faults and so fix the order of the checks: a name already taken is
    // reported before a bad recipe, and a negative thickness before an unknown glass. The BIG row
    // passes the recipe checks and fails on the stack's limit of 100 layers.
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
        // A film that fails partway, such as BIG, must not stay in the library under its name.
        EXPECT_EQ(lib.film_names(), std::vector<std::string>{"AR"});
    }
    EXPECT_EQ(message_of([&] { lib.film_remove("X"); }), "Cannot remove film, X, not found!");
    EXPECT_EQ(message_of([&] { lib.film_get_manager("X"); }), "Cannot get film manager, X, not found!");
    EXPECT_EQ(message_of([&] { lib.film_listing("X"); }), "Cannot get film listing, X, not found!");
    // Looking a film up gives null for an unknown name, where asking for its manager throws.
    EXPECT_EQ(lib.film_find("X"), nullptr);
}

TEST_F(FilmLibraryTest, TwentyFilmsByteOrderedAndCaseSensitive) {
    // Seventeen names from F100 to F116 and the three below fill the library to exactly 20.
    for (int i = 0; i < 17; ++i) lib.film_add_recipe("F" + std::to_string(100 + i), air1, {1.0});
    for (const char* name : {"ar", "AR", "B"}) lib.film_add_recipe(name, air1, {1.0});
    EXPECT_EQ(lib.size(), 20u);
    const std::string limit = "Cannot add more films, maximum supported films is 20!";
    EXPECT_EQ(message_of([&] { lib.film_add_recipe("NEW", air1, {1.0}); }), limit);
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label("NEW");
    // The limit holds for a ready-made stack as well as for a recipe.
    EXPECT_EQ(message_of([&] { lib.film_add(stack); }), limit);
    const std::vector<std::string> names = lib.film_names();
    // Upper-case letters sort before lower-case ones by byte value, so the order is AR, B, F100 to
    // F116, ar.
    EXPECT_EQ(names.front(), "AR");
    EXPECT_EQ(names[1], "B");
    EXPECT_EQ(names.back(), "ar");
}

TEST_F(FilmLibraryTest, MementosRestoreMediaByNameAndKeepLayersInStep) {
    sys_set_zooms(2);  // three zoom positions
    lib.film_add_recipe("AR", {"AIR", "AIR"}, {10.0, 20.0});
    k_FilmStack& film = *lib.film_get_manager("AR");
    // Each parameter is zoomed separately, and has to be before it can hold a value for each
    // position.
    film.zoom_param(0, P::GLS2);
    film.zoom_param(0, P::THI);
    for (std::uint64_t z = 0; z < 3; ++z) {
        film.set_value(0, P::GLS2, z, std::string("AIR"));
        film.set_value(0, P::THI, z, 10.0 + static_cast<double>(z));
    }
    // The layer at position 1 deleted and put back by its memento.
    const k_Item_Memento one = film.get_memento(0);
    film.del_denizen(0);
    // Applying the memento to the stack inserts the deleted layer again at its old index, ahead of
    // the 20 nm layer.
    one(film);
    ASSERT_EQ(film.layers.size(), 2u);
    k_FilmLayer& back = *film.layers[0];
    EXPECT_FALSE(back.is_single_valued(P::GLS2));
    for (std::uint64_t z = 0; z < 3; ++z) {
        EXPECT_EQ(std::get<std::string>(back.get_value(P::GLS2, z)), "AIR");
        EXPECT_EQ(back.thickness_at(z), 10.0 + static_cast<double>(z));
        // The restored medium must be usable by the optics at each zoom position, not just
        // readable by name.
        EXPECT_GT(back.optics_at(0, z).n.real(), 1.0);
    }
    EXPECT_EQ(film.layers[1]->thickness_at(0), 20.0);

    // The whole stack back after its layers were changed and deleted.
    const k_Manager_Memento whole = film.get_memento();
    film.del_denizen(1);
    film.set_value(0, P::THI, 1, 99.0);
    // A manager memento is applied in two calls, false first and then true; the stack is checked
    // after both.
    whole(film, false);
    whole(film, true);
    ASSERT_EQ(film.size(), 2u);
    ASSERT_EQ(film.layers.size(), 2u);
    // Restoring may not leave the pointer list aimed at layers that are gone, so each entry is
    // compared with the denizen at its index.
    for (std::uint64_t i = 0; i < 2; ++i) EXPECT_EQ(film.layers[i], film.get_denizen(i).get());
    // 10 + 1 = 11 is the value from before the memento was taken; 99 would mean the later change
    // survived.
    EXPECT_EQ(film.layers[0]->thickness_at(1), 11.0);
    EXPECT_EQ(film.layers[1]->thickness_at(0), 20.0);
    EXPECT_EQ(film.get_label(), "AR");
    lib.film_remove_all();
    // The zoom count belongs to the whole system, so it goes back to a single position for the
    // tests that follow.
    sys_dezoom_to(0);
    sys_set_zooms(0);
}

TEST_F(FilmLibraryTest, FilmInUseStays) {
    lib.film_add_recipe("AR", air1, {1.0});
    std::shared_ptr<k_FilmStack> coating = lib.film_find("AR");
    // One handle outside the library is enough to block a removal by name; once it is released,
    // the same call succeeds.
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
    // Unlike removal by name, this does not refuse a film that someone still holds: the library
    // lets go of it and the holder keeps it.
    lib.film_remove_all();
    EXPECT_EQ(lib.size(), 0u);
    // The holder keeps a whole stack, and its old labels are free for a new film.
    ASSERT_EQ(held->layers.size(), 2u);
    EXPECT_EQ(held->layers[1]->thickness_at(0), 20.0);
    // The held layer still exists, but its id must be gone from the registry, or the new film of
    // the same name would clash with it.
    EXPECT_EQ(k_Reactor<double>::registry().count("THI AR L 0"), 0u);
    lib.film_add_recipe("AR", air1, {5.0});
    // The id now leads to the new film's thickness, not to that of the stack still held.
    EXPECT_EQ(k_Reactor<double>::registry().at("THI AR L 0"),
              &std::as_const(*lib.film_get_manager("AR")->layers[0]).param(P::THI));
    held.reset();
}

}  // namespace
