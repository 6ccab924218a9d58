// The glass factory: which tables build which models, and the name classes.
#include <gtest/gtest.h>

#include "materials/glass_factory.hpp"
#include "materials/grin.hpp"
#include "test_support.hpp"

namespace {

// Only the name and the grin kind vary between tests. Grin 0, the default here, gives the
// homogeneous glass.
k_Params_GlassInformation info(const std::string& name = "G1", int grin = 0) {
    k_Params_GlassInformation i;
    i.name = name;
    i.grin = grin;
    i.density = 2.5;
    return i;
}

// Gas dispersion and gas environment with empty tables: standard air.
k_Params_GlassFactory gas() {
    // The tables stay empty on purpose: the same empty tables with the selectors left at their
    // defaults are refused with an empty dispersor.
    k_Params_GlassFactory p;
    p.dndt = 0;
    p.dispersion = 0;
    return p;
}

// Eight rows of one value each, the shape accepted with dispersion 2; a ninth row makes the
// factory refuse the table.
const k_GlassTable sellmeier = {{1.03961212}, {0.231792344}, {1.01046945}, {0.00600069867},
                                {0.0200179144}, {103.560653}, {0.3}, {2.5}};

// Gives the text of the exception the factory throws. Callers compare the whole text, so rewording
// a message in the factory fails these tests.
std::string refusal(const k_Params_GlassInformation& i, const k_Params_GlassFactory& p) {
    return message_of<std::exception>([&] { k_GlassFactory().make_glass_from_params(i, p); });
}

}  // namespace

TEST(GlassFactory, DefaultsAndModelSelection) {
    const k_GlassFactory f;
    auto g = f.make_glass_from_params(info(), gas());
    ASSERT_TRUE(g);
    const std::string text = g->get_info();
    for (const char* part : {"Gas Dispersion (Bach)", "Quadratic Polynomial", "Ordinary Absorber"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    struct Case { int grin; std::uint64_t N; bool homogeneous; } kinds[] = {
        {0, 0, true}, {1, 3, false}, {2, 2, false}};
    for (const Case& c : kinds) {
        auto k = f.make_glass_from_params(info("G", c.grin), gas());
        EXPECT_EQ(k->get_N(), c.N);
        EXPECT_EQ(k->is_homogeneous(), c.homogeneous);
    }
    // The cast gives null for another class, so this pins the concrete model and not just the N
    // checked above.
    EXPECT_TRUE(std::dynamic_pointer_cast<k_GRIN_MaxEye>(f.make_glass_from_params(info("G", 1), gas())));
    EXPECT_TRUE(std::dynamic_pointer_cast<k_GRIN_Radial>(f.make_glass_from_params(info("G", 2), gas())));
    // Never an empty glass handed out as success.
    EXPECT_EQ(refusal(info("G", 7), gas()), "Could not construct glass: Invalid grin type!");

    // An ORDINARY absorber ignores its table; a SCHOTT table of 8 rows is accepted.
    k_Params_GlassFactory p;
    // The selector alpha keeps its default, so the ragged alpha_data goes unread; with alpha = 1 a
    // ragged table is refused.
    p.dispersion = 2;
    p.dispersion_data = sellmeier;
    p.alpha_data = {{1, 2}, {3}};
    p.dndt_data = {{1e-6}, {0}, {0}, {0}, {0}, {0.2}, {20}, {20}};
    EXPECT_TRUE(f.make_glass_from_params(info(), p));
    // Four CTE rows of several values: first values only.
    p.cte_data = {{9.0, 1}, {0.0, 1}, {0.0, 1}, {20.0, 1}};
    auto c = f.make_glass_from_params(info(), p);
    c->update_cache();
    // The first values give 1e-6 * 9 * 20 = 1.8e-4. Taking the second value, 1, for the 9 would
    // give 2e-5, far outside the tolerance.
    EXPECT_NEAR(c->get_omega(0), 9e-6 * 20.0, 1e-15);  // 1e-6 CTE0 T at T0 = T = 20
}

TEST(GlassFactory, TablesThatGiveNoModel) {
    // Each call returns a fresh set, so a block spoils one table and the message names that
    // table's model.
    auto base = [] {
        k_Params_GlassFactory p;
        p.dispersion = 2;
        p.dispersion_data = sellmeier;
        return p;
    };
    // Holds p and i by value, so a block can change its p for the next case without altering the
    // one already stored.
    struct Case { const char* what; k_Params_GlassFactory p; k_Params_GlassInformation i; const char* message; };
    std::vector<Case> cases;
    {
        k_Params_GlassFactory p;  // the commands' defaults with empty tables
        cases.push_back({"defaults", p, info(), "Could not construct glass: Empty dispersor!"});
    }
    {
        auto p = base();
        p.cte_data = {{1}, {2}, {3}};
        cases.push_back({"3 CTE rows", p, info(), "Could not construct glass: Empty CTE!"});
        // Four rows is the right count, but the third has no first value to take.
        p.cte_data = {{1}, {2}, {}, {20}};
        cases.push_back({"empty CTE row", p, info(), "Could not construct glass: Empty CTE!"});
    }
    {
        auto p = base();
        p.alpha = 1;
        p.alpha_data = {{0, 0.4, 0.5}, {10, 0.9}};
        cases.push_back({"ragged absorber", p, info(), "Could not construct glass: Empty internal transmitter!"});
        // Equal row lengths are not enough: one value per row is refused too.
        p.alpha_data = {{0}, {10}};
        cases.push_back({"one-value absorber", p, info(), "Could not construct glass: Empty internal transmitter!"});
    }
    {
        auto p = base();
        p.dispersion_data = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}};
        cases.push_back({"9 Sellmeier rows", p, info(), "Could not construct glass: Empty dispersor!"});
    }
    {
        auto p = base();
        p.dndt_data = {{1}, {2}, {3}, {4}, {5}, {6}, {7}};
        cases.push_back({"7 dndt rows", p, info(""), "Could not construct dispersion model: empty index adjuster!"});
    }
    {
        k_Params_GlassFactory p;
        // The fourth row has one value where the others have two, and that alone is refused: {7,
        // 7} in its place builds below.
        p.dispersion_data = {{0.4, 0.6}, {1.5, 1.6}, {0, 0}, {1}};
        cases.push_back({"4th interpolation row", p, info(), "Could not construct glass: Empty dispersor!"});
    }
    for (const Case& c : cases) EXPECT_EQ(refusal(c.i, c.p), c.message) << c.what;

    // Two interpolation rows: k = 0; a fourth row of the right length is ignored.
    k_Params_GlassFactory p;
    p.dispersion_data = {{0.4, 0.6}, {1.5, 1.6}, {0, 0}, {7, 7}};
    EXPECT_TRUE(k_GlassFactory().make_glass_from_params(info(), p));
}

TEST(GlassFactory, NameClassesAndCatalogueParts) {
    const k_GlassFactory f;
    // Class 0 needs the exact upper-case name, so "air" is 1. Class 2 needs text after the last
    // bar: "A|B|C" gives "C", while "A|B|" is class 1 with an empty part. The part comes back in
    // upper case, even from "glass1|cat".
    struct Case { const char* name; int cls; const char* part; } cases[] = {
        {"AIR", 0, ""}, {"VACUUM", 0, ""}, {"WATER", 0, ""}, {"air", 1, ""}, {"", 1, ""},
        {"GLASS1", 1, ""}, {"GLASS1|", 1, ""}, {"A|B|", 1, ""}, {"GLASS1|CAT", 2, "CAT"},
        {"|CAT", 2, "CAT"}, {"A|B|C", 2, "C"}, {"glass1|cat", 2, "CAT"}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.classify_glass_name(c.name), c.cls) << c.name;
        EXPECT_EQ(f.catalog_glass_part(c.name), c.part) << c.name;
    }
    // A trailing bar is reused and not doubled, an empty catalogue leaves the name alone, and the
    // catalogue keeps its case, unlike the part read above.
    struct Q { std::string name; const char* cat; const char* out; } qs[] = {
        {"GLASS1", "cat", "GLASS1|cat"}, {"GLASS1|", "CAT", "GLASS1|CAT"}, {"G", "", "G"}, {"", "CAT", "|CAT"}};
    // The reference is not const because qualify_glass_name changes the name in place.
    for (Q& q : qs) {
        f.qualify_glass_name(q.name, q.cat);
        EXPECT_EQ(q.name, q.out);
    }
}
