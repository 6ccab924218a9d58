// The glasses in use: lookups, user and catalogue glasses, refusals, mementos, and
// the refresh of every glass handed out when the wavelengths change.
#include <gtest/gtest.h>

#include <cmath>

#include "core/denizen_escort.hpp"
#include "materials/glasses_in_use.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
#include "test_support.hpp"

namespace {

k_Params_GlassInformation info(const std::string& name) {
    k_Params_GlassInformation i;
    i.name = name;
    i.density = 2.51;
    return i;
}

// N-BK7 by its published Sellmeier coefficients (0.3 to 2.5 um).
k_Params_GlassFactory nbk7() {
    k_Params_GlassFactory p;
    p.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER);
    p.dispersion_data = {{1.03961212}, {0.231792344}, {1.01046945}, {0.00600069867},
                         {0.0200179144}, {103.560653}, {0.3}, {2.5}};
    return p;
}

double nbk7_relative(double wl) {
    const double s = wl * wl;
    return std::sqrt(1 + 1.03961212 * s / (s - 0.00600069867) + 0.231792344 * s / (s - 0.0200179144) +
                     1.01046945 * s / (s - 103.560653));
}

class GlassesInUse : public testing::Test {
protected:
    k_GlassesInUse& G = glasses_in_use();
    k_DenWaves& W = system_wavelengths();

    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    void clean() {
        for (const std::string& k : G.in_use_names()) G.forget_in_use(k);
        G.reset();
        for (const std::string& k : G.get_loaded().names()) G.remove_loaded_glass(k);
        W.reset();
    }
    void insert_wavelength(std::uint64_t pos, double wl) {
        auto item = std::make_shared<k_Denlambda>();
        item->set_value(k_Type_Params::WL, 0, k_Prm_Value(wl));
        W.ins_denizen(pos, item);
    }
    // The index every entry should hold now, from a glass built afresh.
    static void expect_current(const k_Glass& g, const k_Params_GlassFactory& p) {
        auto fresh = k_GlassFactory().make_glass_from_params(info("FRESH"), p);
        fresh->update_cache();
        ASSERT_EQ(g.cache_size(), system_wavelengths().size());
        for (std::uint64_t i = 0; i < g.cache_size(); ++i)
            EXPECT_EQ(g.get_index(i, 0), fresh->get_index(i, 0)) << g.get_name() << " " << i;
    }
};

k_Params_GlassFactory air_params() {
    k_Params_GlassFactory p;
    p.dndt = 0;
    p.dispersion = 0;
    return p;
}

}  // namespace

TEST_F(GlassesInUse, NewManagerAndBuiltInNames) {
    EXPECT_EQ(G.listing(), "");
    EXPECT_EQ(G.get_loaded().names_text(), "AIR");
    EXPECT_EQ(G.get_default_glass(), "AIR");
    auto air = G.find_glass("AIR");
    ASSERT_TRUE(air);
    EXPECT_EQ(air->get_name(), "AIR");
    EXPECT_EQ(G.in_use_names(), std::vector<std::string>{"AIR"});
    for (const char* name : {"air", "VACUUM", "WATER"}) EXPECT_FALSE(G.find_glass(name)) << name;
    EXPECT_EQ(G.in_use_names(), std::vector<std::string>{"AIR"});
    // The list is reachable by ID string.
    EXPECT_EQ(k_DenizenEscort("G 1").get_manager(), &G);
}

TEST_F(GlassesInUse, CatalogueGlasses) {
    ASSERT_TRUE(G.add_catalog_glass(info("G1"), nbk7(), "cat"));
    EXPECT_EQ(G.get_loaded().names_text(), "AIR\nG1|CAT");
    auto a = G.find_glass("g1|cat");
    EXPECT_EQ(a, G.find_glass("G1|CAT"));
    EXPECT_EQ(G.find_in_use("G1|CAT"), a);
    EXPECT_FALSE(G.add_catalog_glass(info("G1"), nbk7(), "cat"));  // duplicate
    EXPECT_TRUE(G.add_catalog_glass(info("G2|"), nbk7(), "CAT"));
    EXPECT_TRUE(G.get_loaded().find("G2|CAT"));
    EXPECT_FALSE(G.add_catalog_glass(info("BAD"), k_Params_GlassFactory{}, "cat"));  // cannot be built
    for (const char* name : {"AIR", "G1|X"})
        EXPECT_EQ(message_of([&] { G.add_catalog_glass(info(name), nbk7(), "cat"); }),
                  std::string("Cannot add catalog glass, check the catalog part in the name: ") + name + "!");
    // Without a catalogue the glass would be stored under a plain name, which a
    // look-up seeks among the user glasses only: refused.
    EXPECT_EQ(message_of([&] { G.add_catalog_glass(info("plain"), nbk7(), ""); }),
              "Cannot add catalog glass, the catalog name is empty: plain!");
    EXPECT_EQ(G.get_loaded().names_text(), "AIR\nG1|CAT\nG2|CAT");
    EXPECT_EQ(message_of([&] { G.remove_catalog(""); }), "Cannot remove glass catalog, no name given!");
    EXPECT_EQ(message_of([&] { G.remove_catalog("CA"); }), "Cannot remove glass catalog CA, no glass of it is loaded!");
    EXPECT_EQ(G.get_loaded().names_text(), "AIR\nG1|CAT\nG2|CAT");
}

TEST_F(GlassesInUse, ACatalogueIsRemovedOnlyWhenNothingHoldsOrPinsItsGlasses) {
    ASSERT_TRUE(G.add_catalog_glass(info("G1"), nbk7(), "cat"));
    ASSERT_TRUE(G.add_catalog_glass(info("G2"), nbk7(), "cat"));
    ASSERT_TRUE(G.add_catalog_glass(info("G3"), nbk7(), "other"));
    const std::string refused = "Cannot remove glass catalog Cat, G2|CAT is held by a surface, a film or an undo record!";

    // A holder (a surface, a film layer): all or nothing.
    auto held = G.find_glass("g2|cat");
    EXPECT_EQ(G.held_loaded_glasses(), std::vector<std::string>{"G2|CAT"});
    EXPECT_EQ(message_of([&] { G.remove_catalog("Cat"); }), refused);
    EXPECT_EQ(G.get_loaded().names_text(), "AIR\nG1|CAT\nG2|CAT\nG3|OTHER");

    // A pin (an undo record that may bring it back by name), after the holder let go.
    auto pin = G.pin_held_glasses();
    held.reset();
    EXPECT_TRUE(G.held_loaded_glasses().empty());
    EXPECT_EQ(message_of([&] { G.remove_catalog("Cat"); }), refused);
    pin.reset();
    EXPECT_FALSE(G.is_pinned("G2|CAT"));

    // Nothing holds them: removed with the marks their look-ups left, so a
    // removed glass is not found again.
    ASSERT_TRUE(G.find_glass("G1|CAT"));  // a query's look-up leaves a mark
    G.remove_catalog("Cat");
    EXPECT_EQ(G.get_loaded().names_text(), "AIR\nG3|OTHER");
    EXPECT_FALSE(G.find_glass("G1|CAT"));
    EXPECT_FALSE(G.find_glass("g2|cat"));
    EXPECT_TRUE(G.find_glass("G3|OTHER"));
}

TEST_F(GlassesInUse, PinsCountEachNameOncePerPinAndGoWithTheirLastPin) {
    ASSERT_TRUE(G.add_catalog_glass(info("G1"), nbk7(), "cat"));
    auto held = G.find_glass("G1|CAT");
    auto first = G.pin_held_glasses();
    auto second = G.pin_held_glasses();
    first->add(G.held_loaded_glasses());  // already pinned by this pin
    held.reset();
    first.reset();
    EXPECT_TRUE(G.is_pinned("G1|CAT"));
    second.reset();
    EXPECT_FALSE(G.is_pinned("G1|CAT"));
    // "AIR" is never counted as held: it is never removed.
    auto air = G.find_glass("AIR");
    EXPECT_TRUE(G.held_loaded_glasses().empty());
}

TEST_F(GlassesInUse, FullStore) {
    // A full store.
    k_LoadedGlasses store;
    store.max_count = 2;
    store.add("A", nullptr);
    EXPECT_EQ(message_of([&] { store.add("A", nullptr); }), "Glass already in list: A!");
    store.add("B", nullptr);
    EXPECT_EQ(message_of([&] { store.add("C", nullptr); }), "Max user glasses limit reached: 2!");
    EXPECT_EQ(store.info_text("A"), "A not found!");
}

TEST_F(GlassesInUse, UserGlassesAndRefusals) {
    G.add_myglass(info("BK7"), nbk7());
    G.add_myglass(info("G1|"), nbk7());
    EXPECT_EQ(G.listing(), "BK7\nG1|");
    EXPECT_EQ(G.get_comment(0), "BK7");
    EXPECT_EQ(G.get_recipes().infos.count("BK7"), 1u);

    auto air = std::make_shared<k_Glass>(0);
    struct Case { std::function<void()> f; std::string message; } cases[] = {
        {[&] { G.ins_denizen(0, std::make_shared<k_Denizen>(0)); }, "Cannot insert, not a glass denizen!"},
        {[&] { G.ins_denizen(0, nullptr); }, "Cannot insert, not a glass denizen!"},
        {[&] { G.ins_denizen(0, air); }, "Cannot insert, not a user glass: AIR!"},
        {[&] { G.ins_myglass(info("X|CAT"), nbk7(), 0); }, "Cannot insert, not a user glass: X|CAT!"},
        {[&] { G.add_myglass(info("BK7"), nbk7()); }, "Cannot insert, glass name already in use: BK7!"},
        {[&] { G.del_denizen(2); }, "Cannot delete glass, position out of range: 3!"},
        {[&] { G.set_label_at(0, "X"); }, "Cannot change label of glasses!"},
        {[&] { G.set_default_glass("NONE"); }, "Glass not found: NONE!"},
        {[&] { G.get_memento(2); }, "Cannot get memento, position out of range: 3!"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of([&] { c.f(); }), c.message);
    EXPECT_EQ(G.listing(), "BK7\nG1|");
    EXPECT_EQ(G.get_recipes().infos.size(), 2u);

    // In use by a surface: not deleted, recipe kept; released: deleted.
    auto held = G.find_glass("BK7");
    EXPECT_EQ(G.active_user_glass_names(), std::vector<std::string>{"BK7"});
    EXPECT_EQ(message_of([&] { G.del_glass("BK7"); }), "Cannot delete glass, it is in use: BK7!");
    EXPECT_EQ(G.get_recipes().infos.count("BK7"), 1u);
    held.reset();
    G.del_glass("BK7");
    EXPECT_EQ(G.listing(), "G1|");
    EXPECT_EQ(G.get_recipes().infos.count("BK7"), 0u);

    // A dropped lookup leaves an entry of use count 2, which the next purge removes.
    G.find_glass("G1|");
    EXPECT_EQ(G.find_in_use("G1|").use_count(), 3);  // list, entry, this copy
    // The glasses in use pass it over and leave it where it is.
    EXPECT_TRUE(G.active_user_glass_names().empty());
    EXPECT_TRUE(G.find_in_use("G1|"));
    G.purge_unused();
    EXPECT_FALSE(G.find_in_use("G1|"));
}

TEST_F(GlassesInUse, ResetStopsAtAGlassInUse) {
    for (const char* n : {"A", "B", "C"}) G.add_myglass(info(n), nbk7());
    auto held = G.find_glass("B");
    EXPECT_EQ(message_of([&] { G.reset(); }), "Cannot delete glass, it is in use: B!");
    EXPECT_EQ(G.listing(), "B\nC");
}

TEST_F(GlassesInUse, Mementos) {
    G.add_myglass(info("A"), nbk7());
    k_Params_GlassInformation r = info("R");
    r.grin = static_cast<std::int32_t>(k_Type_GRIN::RADIAL);
    G.add_myglass(r, nbk7());
    G.set_value(1, k_Type_Params::GP1, 0, k_Prm_Value(-0.02));
    const k_Manager_Memento all = G.get_memento();
    G.reset();
    k_Observer listener(k_Type_SystemData::NONE);
    int notices = 0;
    listener.set_callback([&](k_Type_SystemData) { ++notices; });
    listener.subscribe(k_Type_SystemData::GLASS_HOUSE);
    all(G, false);
    EXPECT_EQ(G.listing(), "A\nR");
    EXPECT_EQ(std::get<double>(G.get_value(1, k_Type_Params::GP1, 0)), -0.02);
    EXPECT_EQ(G.get_recipes().infos.at("R").grin, r.grin);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(message_of([&] { all(G, false); }), "Cannot insert, glass name already in use: A!");
    EXPECT_TRUE(G.get_observer_enabled());

    // One position: rebuilt and announced once.
    const k_Item_Memento one = G.get_memento(0);
    G.del_glass("A");
    one(G);
    EXPECT_EQ(G.listing(), "A\nR");
    EXPECT_EQ(notices, 1);
}

TEST_F(GlassesInUse, IndexErrorLine) {
    G.add_myglass(info("BK7"), nbk7());
    W.set_value(0, k_Type_Params::WL, 0, k_Prm_Value(0.25));  // below the glass's range
    testing::internal::CaptureStderr();
    auto g = G.find_glass("BK7");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Index Error: BK7, due to error no.: 1: 0.25 µm is outside BK7's range 0.3–2.5 µm\n");
    EXPECT_TRUE(g);
    testing::internal::CaptureStderr();
    G.find_glass("BK7");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A wavelength change refreshes every glass once: one line for the one that fails.
    const std::uint64_t evaluations = g->evaluation_count();
    testing::internal::CaptureStderr();
    W.set_value(0, k_Type_Params::WL, 0, k_Prm_Value(0.24));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Index Error: BK7, due to error no.: 1: 0.24 µm is outside BK7's range 0.3–2.5 µm\n");
    EXPECT_EQ(g->evaluation_count(), evaluations + 1);
}

TEST_F(GlassesInUse, EveryGlassHandedOutFollowsTheWavelengths) {
    G.add_myglass(info("BK7"), nbk7());
    ASSERT_TRUE(G.add_catalog_glass(info("N-BK7"), nbk7(), "schott"));
    ASSERT_TRUE(G.add_catalog_glass(info("F2"), nbk7(), "old"));
    auto surface_user = G.find_glass("BK7");
    auto surface_mixed_case = G.find_glass("n-bk7|Schott");
    auto surface_removed = G.find_glass("F2|OLD");
    G.remove_loaded_glass("F2|OLD");  // taken out of the store while a surface holds it
    auto film_air = std::make_shared<k_Glass>(0);  // a film layer's own air
    auto air = G.find_glass("AIR");

    // A wavelength inserted in front, another at the end, then a warmer system.
    insert_wavelength(0, 0.4861327);
    insert_wavelength(2, 0.6562725);
    W.set_value(0, k_Type_Params::TEM, 0, k_Prm_Value(30.0));
    ASSERT_EQ(W.size(), 3u);
    for (const auto* g : {surface_user.get(), surface_mixed_case.get(), surface_removed.get()})
        expect_current(*g, nbk7());
    expect_current(*film_air, air_params());
    expect_current(*air, air_params());
    // The d-line of N-BK7 relative to air stays the catalogue value at 20 C.
    W.set_value(0, k_Type_Params::TEM, 0, k_Prm_Value(20.0));
    W.set_value(1, k_Type_Params::WL, 0, k_Prm_Value(0.5875618));
    EXPECT_NEAR(surface_user->get_index(1, 0).real() / air->get_index(1, 0).real(), 1.51680, 1e-5);
    EXPECT_NEAR(surface_user->get_index(1, 0).real() / air->get_index(1, 0).real(),
                nbk7_relative(0.5875618), 1e-12);
    // Beyond the wavelengths: the null index.
    EXPECT_EQ(surface_user->get_index(3, 0), std::complex<double>(0, 0));
}

TEST_F(GlassesInUse, ACatalogueGlassLetGoIsRefreshedAtItsNextLookupOnly) {
    ASSERT_TRUE(G.add_catalog_glass(info("N-BK7"), nbk7(), "schott"));
    ASSERT_TRUE(G.add_catalog_glass(info("F2"), nbk7(), "schott"));
    auto held = G.find_glass("F2|SCHOTT");
    // A browse: looked up, read and let go (the store keeps the glass).
    const k_Glass* browsed = G.find_glass("n-bk7|schott").get();
    const std::uint64_t evaluations = browsed->evaluation_count();

    // The changes refresh the glass held, not the one let go.
    insert_wavelength(0, 0.4861327);
    W.set_value(0, k_Type_Params::TEM, 0, k_Prm_Value(30.0));
    expect_current(*held, nbk7());
    EXPECT_EQ(browsed->evaluation_count(), evaluations);
    EXPECT_FALSE(browsed->is_primed());
    EXPECT_EQ(G.held_loaded_glasses(), std::vector<std::string>{"F2|SCHOTT"});

    // Its next lookup brings it up to date, and it follows the changes again
    // while held; let go while its mark stays, a lookup by the mark does too.
    auto again = G.find_glass("N-BK7|SCHOTT");
    ASSERT_EQ(again.get(), browsed);
    expect_current(*again, nbk7());
    insert_wavelength(2, 0.6562725);
    expect_current(*again, nbk7());
    again.reset();
    EXPECT_EQ(G.held_loaded_glasses(), std::vector<std::string>{"F2|SCHOTT"});
    EXPECT_FALSE(browsed->is_primed());
    again = G.find_glass("N-BK7|SCHOTT");
    EXPECT_TRUE(again->is_primed());
    W.set_value(1, k_Type_Params::WL, 0, k_Prm_Value(0.5875618));
    expect_current(*again, nbk7());
    EXPECT_EQ(G.held_loaded_glasses(), (std::vector<std::string>{"F2|SCHOTT", "N-BK7|SCHOTT"}));
}

TEST_F(GlassesInUse, RecordsShareAPinWhileTheHeldGlassesStay) {
    ASSERT_TRUE(G.add_catalog_glass(info("G1"), nbk7(), "cat"));
    ASSERT_TRUE(G.add_catalog_glass(info("G2"), nbk7(), "cat"));
    auto one = G.find_glass("G1|CAT");
    auto first = G.pin_held_glasses();
    EXPECT_EQ(G.pin_held_glasses(), first);
    EXPECT_EQ(G.pin_held_glasses(first), first);  // nothing held beside it
    // A glass taken: a new pin of both, which the next record shares.
    auto two = G.find_glass("G2|CAT");
    auto both = G.pin_held_glasses(first);
    EXPECT_NE(both, first);
    EXPECT_EQ(both->pinned_names(), (std::vector<std::string>{"G1|CAT", "G2|CAT"}));
    EXPECT_EQ(first->pinned_names(), std::vector<std::string>{"G1|CAT"});
    EXPECT_EQ(G.pin_held_glasses(), both);
    // One let go: the pin made before still has it, a new pin does not.
    one.reset();
    auto after = G.pin_held_glasses();
    EXPECT_EQ(after->pinned_names(), std::vector<std::string>{"G2|CAT"});
    both.reset();
    EXPECT_TRUE(G.is_pinned("G1|CAT"));  // by first
    first.reset();
    EXPECT_FALSE(G.is_pinned("G1|CAT"));
    EXPECT_TRUE(G.is_pinned("G2|CAT"));
}
