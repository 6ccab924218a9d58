/*
 * Checks the system wavelength list: its wavelengths and weights, the primary index, the
 * temperature, pressure and humidity values, the notices it sends and its restoring from mementos.
 * The list is one global object, so the fixture resets it around each test and counts WAVELENGTH
 * notices through an observer. Tests mostly build a list with make(), change it through the
 * manager's calls, then compare values, notice counts and the typed vector that mirrors the owning
 * items. Indices are zero-based in calls, while listings and messages show them one-based. A
 * parameter has to be zoomed before positions above 0 can be written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "core/denizen_escort.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "system/wavelength_list.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

// Counts the WAVELENGTH notices the system wavelength list sends.
class WavelengthList : public testing::Test {
public:
    // The callback filters by kind, so a notice of another kind would not disturb the count.
    WavelengthList() : listener([this](k_Type_SystemData k) {
                           if (k == k_Type_SystemData::WAVELENGTH) ++notices;
                       }) {
        listener.subscribe(k_Type_SystemData::WAVELENGTH);
    }
    // reset() sends notices of its own, so the counter is cleared after it.
    void SetUp() override {
        waves().reset();
        notices = 0;
    }
    // Zoom count and console precision are global too. Restoring them here instead of at the end
    // of a test also covers a test that an ASSERT leaves early.
    void TearDown() override {
        if (g_num_zooms != 0) sys_dezoom_to(0);
        waves().reset();
        g_console.numeric_precision = 4;
    }
    static k_DenWaves& waves() { return g_system_wavelengths; }
    // n wavelengths 0.4, 0.5, ... with the primary one at index p.
    static void make(std::uint64_t n, std::uint64_t p) {
        // Starts at 1 because a reset list already holds one wavelength; make() therefore expects
        // a freshly reset list. With n = 3 the values are 0.4, 0.5 and 0.6.
        for (std::uint64_t i = 1; i < n; ++i) waves().ins_denizen(i, nullptr);
        for (std::uint64_t i = 0; i < n; ++i) waves().set_value(i, P::WL, 0, 0.4 + 0.1 * double(i));
        // Set last: an index beyond the list is refused, and earlier insertions could shift the
        // primary.
        waves().set_pwl(p, 0);
    }
    static double wl(std::uint64_t i, std::uint64_t z = 0) { return waves().denlambdas[i]->wl.value_at(z); }
    // The typed vector mirrors the owning items exactly.
    static void expect_mirrored() {
        // The sizes must agree before the loop indexes both containers. A failed ASSERT leaves
        // this helper only, and the calling test goes on.
        ASSERT_EQ(waves().denlambdas.size(), waves().size());
        for (std::uint64_t i = 0; i < waves().size(); ++i)
            EXPECT_EQ(waves().denlambdas[i], waves().get_denizen(i).get());
    }

    // Declared before the listener so that it is initialised first and destroyed last; the
    // listener's callback writes to it.
    int notices = 0;
    k_Observer listener;
};

TEST_F(WavelengthList, DefaultStateAndListing) {
    EXPECT_EQ(waves().size(), 1u);
    EXPECT_DOUBLE_EQ(wl(0), 0.5);
    EXPECT_DOUBLE_EQ(waves().denlambdas[0]->wt.value_at(0), 1.0);
    EXPECT_EQ(waves().pwl.value_at(0), 0u);
    EXPECT_DOUBLE_EQ(waves().tem.value_at(0), 20.0);
    EXPECT_DOUBLE_EQ(waves().pre.value_at(0), 1.0);
    EXPECT_DOUBLE_EQ(waves().rh.value_at(0), 0.0);
    for (P k : {P::TEM, P::PRE, P::RH}) EXPECT_TRUE(waves().is_single_valued(0, k));
    EXPECT_EQ(waves().denlambdas[0]->wl.get_label(), "WL W 0");
    EXPECT_EQ(waves().get_list_params(), (std::vector<P>{P::TEM, P::PRE, P::RH}));
    EXPECT_EQ(waves().get_script(), "WL_TODO:");
    const std::string text = waves().listing();
    // The primary index 0 is listed as 1.
    EXPECT_NE(text.find("\n\nPWL\t1\t\n\n"), std::string::npos) << text;
    expect_mirrored();
}

// count and primary describe the list before the change, pos is where it happens, and expected is
// the primary index afterwards.
struct PrimaryCase {
    bool insert;
    std::uint64_t count, primary, pos, expected;
};

TEST_F(WavelengthList, PrimaryIndexFollowsInsertAndDelete) {
    // Inserting at or before the primary pushes it up by one (3, 1, 1 gives 2) and inserting
    // behind leaves it. Deleting before it pulls it down. Deleting the primary itself keeps the
    // index, which then names the next wavelength, unless it was the last: 3, 2, 2 gives 1.
    const PrimaryCase cases[] = {
        {true, 3, 1, 0, 2},  {true, 3, 1, 1, 2},  {true, 3, 1, 2, 1},  {true, 3, 1, 3, 1},
        {true, 3, 2, 2, 3},  {true, 3, 2, 3, 2},  {false, 3, 1, 0, 0}, {false, 3, 1, 1, 1},
        {false, 3, 1, 2, 1}, {false, 2, 1, 1, 0}, {false, 3, 2, 2, 1}, {false, 3, 0, 0, 0},
    };
    for (const PrimaryCase& c : cases) {
        waves().reset();
        make(c.count, c.primary);
        // Read before the change, so the check below can tell that the index still names the same
        // wavelength and not just a plausible number.
        const double primary_wl = wl(c.primary);
        if (c.insert)
            waves().ins_denizen(c.pos, nullptr);
        else
            waves().del_denizen(c.pos);
        EXPECT_EQ(waves().pwl.value_at(0), c.expected)
            << (c.insert ? "insert" : "delete") << " at " << c.pos << " of " << c.count << ", primary "
            << c.primary;
        // When the primary itself is deleted its wavelength is gone, so only the index can be
        // compared.
        if (c.insert || c.pos != c.primary) {
            EXPECT_DOUBLE_EQ(wl(c.expected), primary_wl);
        }
        expect_mirrored();
    }
}

TEST_F(WavelengthList, ZoomedPrimaryIsAdjustedPerPosition) {
    make(3, 0);
    sys_set_zooms(2);
    // Has to come after the zoom count is set and before set_pwl() at positions 1 and 2, which an
    // unzoomed index refuses.
    waves().pwl.zoom();
    waves().set_pwl(1, 1);
    waves().set_pwl(2, 2);
    waves().ins_denizen(1, nullptr);
    // From {0, 1, 2}, insertion at 1 leaves the 0 and raises the other two. Deleting entry 0 then
    // lowers those again, while position 0 keeps index 0 and so names the next wavelength.
    EXPECT_EQ(waves().pwl.get_values(), (std::vector<unsigned long long>{0, 2, 3}));
    waves().del_denizen(0);
    EXPECT_EQ(waves().pwl.get_values(), (std::vector<unsigned long long>{0, 1, 2}));
    EXPECT_NE(waves().listing().find("\n\nPWL\t1\t2\t3\t\n\n"), std::string::npos);
}

TEST_F(WavelengthList, DeletingTheLastWavelengthLeavesPrimaryZero) {
    // Only a whole-list restore empties the list; the index must stay valid-looking.
    waves().del_denizen(0);
    EXPECT_EQ(waves().size(), 0u);
    // The index is unsigned, so stepping down from 0 would wrap to a huge value; it stays 0.
    EXPECT_EQ(waves().pwl.value_at(0), 0u);
    waves().ins_denizen(0, nullptr);
    // Insertion at the primary's index normally shifts it to 1, but in an empty list the new
    // wavelength itself becomes the primary.
    EXPECT_EQ(waves().pwl.value_at(0), 0u);
    expect_mirrored();
}

TEST_F(WavelengthList, RefusedInsertionsChangeNothing) {
    EXPECT_EQ(message_of([] { waves().ins_denizen(0, std::make_shared<k_Denizen>(3)); }),
              "k_DenWaves::ins_denizen: Denizen is not a denlambda!");
    // Adds 24 to the one present, which reaches the limit of 25. The counter is cleared afterwards
    // because these insertions send notices.
    for (std::uint64_t i = 1; i < 25; ++i) waves().ins_denizen(i, nullptr);
    notices = 0;
    EXPECT_EQ(message_of([] { waves().ins_denizen(0, nullptr); }), " W : Max limit reached!");
    EXPECT_EQ(waves().size(), 25u);
    // An accepted insertion at 0 would have moved the primary to 1, so this shows the limit is
    // checked before the index is adjusted.
    EXPECT_EQ(waves().pwl.value_at(0), 0u);
    EXPECT_EQ(notices, 0);
    expect_mirrored();
}

TEST_F(WavelengthList, EnvironmentLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        P k;
        double v;
        const char* message;  // nullptr: accepted
    };
    const char* tem = "Temperature must be > Absolute Zero!";
    const char* pre = "Pressure must be > 0!";
    const char* rh = "Relative humidity must be within [0, 100]!";
    // Temperature and pressure limits are exclusive, so -273.15 and 0 fail, while humidity accepts
    // both 0 and 100. NaN and infinity are refused for all three kinds.
    const Case cases[] = {
        {P::TEM, -273.15, tem}, {P::TEM, -273.14, nullptr}, {P::TEM, nan, tem}, {P::TEM, inf, tem},
        {P::PRE, 0.0, pre},     {P::PRE, -1.0, pre},        {P::PRE, 1e-9, nullptr}, {P::PRE, nan, pre},
        {P::PRE, inf, pre},     {P::RH, 0.0, nullptr},      {P::RH, 100.0, nullptr}, {P::RH, 100.0001, rh},
        {P::RH, -0.0001, rh},   {P::RH, nan, rh},           {P::RH, inf, rh},
    };
    for (const Case& c : cases) {
        waves().reset();
        // get_value() returns a variant, hence std::get. The value is taken before the attempt
        // because a refused one must leave it unchanged and send no notice.
        const double before = std::get<double>(waves().get_value(0, c.k, 0));
        notices = 0;
        const std::string m = message_of([&] { waves().set_value(0, c.k, 0, c.v); });
        if (c.message == nullptr) {
            EXPECT_EQ(m, "<no exception>");
            EXPECT_DOUBLE_EQ(std::get<double>(waves().get_value(0, c.k, 0)), c.v);
            EXPECT_EQ(notices, 1);
        } else {
            EXPECT_EQ(m, c.message) << c.v;
            EXPECT_DOUBLE_EQ(std::get<double>(waves().get_value(0, c.k, 0)), before);
            EXPECT_EQ(notices, 0);
        }
    }
    EXPECT_EQ(message_of([] { waves().set_value(0, P::TEM, 0, std::string("hot")); }),
              "For parameter TEM, expected a double!");
    EXPECT_EQ(message_of([] { waves().set_value(0, P::X, 0, 1.0); }),
              "Unsupported parameter type for system wavelengths!");
    // Index 7 is beyond the list, yet the message is about the kind: an unsupported kind is
    // reported before the position matters.
    EXPECT_EQ(message_of([] { waves().get_value(7, P::THI, 0); }),
              "Unsupported parameter type for system wavelengths!");
}

TEST_F(WavelengthList, ItemChecks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lower limit is exclusive: 0.001 fails and 0.0011 passes. A weight, by contrast, may be
    // exactly 0.
    EXPECT_EQ(message_of([] { waves().set_value(0, P::WL, 0, 0.001); }), "Wavelength too small!");
    EXPECT_EQ(message_of([&] { waves().set_value(0, P::WL, 0, nan); }), "Wavelength too small!");
    EXPECT_EQ(message_of([] { waves().set_value(0, P::WL, 0, 0.0011); }), "<no exception>");
    EXPECT_EQ(message_of([] { waves().set_value(0, P::WT, 0, -0.1); }), "Wavelength weight must be >= 0!");
    EXPECT_EQ(message_of([&] { waves().set_value(0, P::WT, 0, nan); }), "Wavelength weight must be >= 0!");
    EXPECT_EQ(message_of([] { waves().set_value(0, P::WT, 0, 0.0); }), "<no exception>");
    EXPECT_EQ(message_of([] { waves().set_value(0, P::WL, 0, std::string("x")); }),
              "WL: W 1: parameter sould be numeric!");
    // The list has one item, so index 1 is just past its end and is reported as W 2.
    EXPECT_EQ(message_of([] { waves().set_value(1, P::WL, 0, 0.6); }), " W 2 : Position out of range!");
    EXPECT_EQ(message_of([] { waves().set_pwl(1, 0); }), "Primary wavelength index out of range!");
    EXPECT_EQ(message_of([] { waves().get_reactions(0, P::WL); }), "Wavelength system data do not react!");
    EXPECT_EQ(message_of([] { waves().set_reaction(0, P::WL, k_Reaction{}); }),
              "Wavelength system data do not react!");
    k_DenizenManager::Item item = waves().get_denizen(0);
    EXPECT_EQ(message_of([&] { item->vary(P::WL, 0); }), "Wavelength system data do not vary!");
    EXPECT_EQ(message_of([&] { item->set_tol(P::WT, 0, 0.1); }), "Wavelength system data do not perturb!");
    // Queries about varying and tolerances answer with false and 0 where the matching setters
    // throw, so generic code can ask without catching.
    EXPECT_FALSE(item->is_variable(P::WL, 0));
    EXPECT_DOUBLE_EQ(item->get_tol(P::WL, 0), 0.0);
    EXPECT_TRUE(item->get_active_params().empty());
    // The last accepted wavelength survives the refused writes that followed it.
    EXPECT_DOUBLE_EQ(wl(0), 0.0011);
}

TEST_F(WavelengthList, WhichChangesNotify) {
    make(2, 0);
    sys_set_zooms(1);
    struct Case {
        const char* what;
        std::function<void()> change;
        int expected;
    };
    // The cases run in order on one list and build on each other: the dezoom entries and the
    // writes at position 1 need the earlier zoom entries. Weight changes and zooming send nothing,
    // while dezooming a wavelength or TEM sends one notice.
    const Case cases[] = {
        {"new weight", [] { waves().set_value(0, P::WT, 0, 2.0); }, 0},
        {"zoom weight", [] { waves().zoom_param(0, P::WT); }, 0},
        {"dezoom weight", [] { waves().dezoom_param(0, P::WT, 1); }, 0},
        {"zoom wavelength", [] { waves().zoom_param(1, P::WL); }, 0},
        {"zoom TEM", [] { waves().zoom_param(0, P::TEM); }, 0},
        {"new wavelength", [] { waves().set_value(1, P::WL, 1, 0.7); }, 1},
        {"dezoom wavelength", [] { waves().dezoom_param(1, P::WL, 1); }, 1},
        {"TEM at position 2", [] { waves().set_value(0, P::TEM, 1, 30.0); }, 1},
        {"dezoom TEM", [] { waves().dezoom_param(0, P::TEM, 1); }, 1},
        {"PRE", [] { waves().set_value(0, P::PRE, 0, 0.9); }, 1},
        {"RH", [] { waves().set_value(0, P::RH, 0, 50.0); }, 1},
        {"primary", [] { waves().set_pwl(1, 0); }, 1},
        {"insert", [] { waves().ins_denizen(0, nullptr); }, 1},
        {"delete", [] { waves().del_denizen(0); }, 1},
        // insertion, TEM, PRE, RH and the closing notice
        {"reset", [] { waves().reset(); }, 5},
        {"system zoom", [] { waves().zoom_param(0, P::RH); sys_ins_zoom(0); }, 0},
    };
    for (const Case& c : cases) {
        notices = 0;
        c.change();
        EXPECT_EQ(notices, c.expected) << c.what;
    }
}

TEST_F(WavelengthList, PerZoomValues) {
    sys_set_zooms(2);
    waves().zoom_param(0, P::TEM);
    waves().zoom_param(0, P::WL);
    waves().set_value(0, P::TEM, 2, 35.0);
    waves().set_value(0, P::WL, 1, 0.6);
    EXPECT_DOUBLE_EQ(waves().tem.value_at(0), 20.0);
    EXPECT_DOUBLE_EQ(waves().tem.value_at(2), 35.0);
    // Zooming copied 0.5 to the three positions, and the write touched only position 1, so
    // position 2 still reads 0.5.
    EXPECT_DOUBLE_EQ(wl(1 - 1, 1), 0.6);
    EXPECT_DOUBLE_EQ(wl(0, 2), 0.5);
    EXPECT_DOUBLE_EQ(std::get<double>(waves().get_value(0, P::WL, 1)), 0.6);
    EXPECT_FALSE(waves().is_single_valued(0, P::TEM));
    EXPECT_TRUE(waves().is_single_valued(0, P::PRE));
    EXPECT_EQ(message_of([] { waves().set_value(0, P::PRE, 1, 2.0); }), "PRE : Parameter not zoomed!");
    // With zoom count 2 the last position is 2, so 3 is the first one out of range. An unzoomed
    // parameter gives a different message.
    EXPECT_EQ(message_of([] { waves().set_value(0, P::TEM, 3, 2.0); }), "TEM : Zoom position out of range!");
    EXPECT_EQ(message_of([] { waves().set_pwl(0, 1); }), "PWL : Parameter not zoomed!");
    // The snapshot has one entry for each of the three positions, with the variable flags all
    // false because these data cannot vary.
    const k_Prm_State s = waves().get_prm_state(0, P::TEM);
    EXPECT_EQ(s.id, "TEM");
    EXPECT_EQ(s.values.size(), 3u);
    EXPECT_EQ(s.variable, std::vector<bool>(3, false));
    EXPECT_EQ(waves().get_prm_state(0, P::WL).id, "WL W 0");
    // Dezooming keeps the chosen position.
    waves().dezoom_param(0, P::TEM, 2);
    EXPECT_TRUE(waves().tem.not_zoomed());
    EXPECT_DOUBLE_EQ(waves().tem.value_at(0), 35.0);
}

TEST_F(WavelengthList, AddressedByIdStrings) {
    // A list-wide name and a wavelength's id both lead to the same manager.
    EXPECT_EQ(k_DenizenEscort("TEM").get_manager(), &waves());
    EXPECT_EQ(k_DenizenEscort("WL W 1").get_manager(), &waves());
}

TEST_F(WavelengthList, ListingAtConsolePrecision) {
    waves().set_value(0, P::WL, 0, 0.587561);
    waves().set_value(0, P::TEM, 0, 21.123456);
    // Precision counts significant digits, not decimals: at 3, 0.587561 prints as 0.588 and
    // 21.123456 as 21.1; at 6 the latter is 21.1235.
    g_console.numeric_precision = 3;
    std::string text = waves().listing();
    EXPECT_NE(text.find(" : 0.588"), std::string::npos) << text;
    EXPECT_NE(text.find("TEM : 21.1\n"), std::string::npos) << text;
    g_console.numeric_precision = 6;
    text = waves().listing();
    EXPECT_NE(text.find(" : 0.587561"), std::string::npos) << text;
    EXPECT_NE(text.find("TEM : 21.1235\n"), std::string::npos) << text;
    // The listing ends right after the humidity value, with no line break.
    EXPECT_EQ(text.substr(text.size() - 6), "RH : 0") << text;
}

TEST_F(WavelengthList, ItemMementoRestoresAfterDeletion) {
    make(3, 2);
    sys_set_zooms(1);
    waves().zoom_param(1, P::WL);
    waves().set_value(1, P::WL, 1, 0.65);
    waves().set_value(1, P::WT, 0, 0.25);
    waves().set_label_at(1, "green");
    // Taken before the deletion, it has to carry the zoomed wavelength {0.5, 0.65}, the weight and
    // the comment, since the item itself is then removed.
    const k_Item_Memento m = waves().get_memento(1);
    waves().del_denizen(1);
    EXPECT_EQ(waves().pwl.value_at(0), 1u);
    notices = 0;
    // Re-inserts the item at index 1, which moves the primary from 1 back to 2. Insertion and
    // value writes would each notify, but the restore sends a single notice and leaves the list
    // observer enabled again.
    m(waves());
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(waves().list_observer().enabled);
    ASSERT_EQ(waves().size(), 3u);
    EXPECT_EQ(waves().get_comment(1), "green");
    EXPECT_FALSE(waves().denlambdas[1]->wl.not_zoomed());
    EXPECT_DOUBLE_EQ(wl(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(wl(1, 1), 0.65);
    EXPECT_DOUBLE_EQ(waves().denlambdas[1]->wt.value_at(0), 0.25);
    EXPECT_EQ(waves().pwl.value_at(0), 2u);
    expect_mirrored();
}

TEST_F(WavelengthList, FailedItemMementoPutsTheObserverBack) {
    const k_Item_Memento m = waves().get_memento(0);
    for (std::uint64_t i = 1; i < 25; ++i) waves().ins_denizen(i, nullptr);
    // The list is full, so the memento's insertion throws midway. The observer must be enabled
    // again on this path too, not just after a successful restore.
    EXPECT_EQ(message_of([&] { m(waves()); }), " W : Max limit reached!");
    EXPECT_TRUE(waves().list_observer().enabled);
}

TEST_F(WavelengthList, WholeListMementoRoundTrip) {
    make(3, 1);
    sys_set_zooms(2);
    waves().zoom_param(0, P::TEM);
    waves().set_value(0, P::TEM, 2, 40.0);
    waves().set_value(0, P::PRE, 0, 0.8);
    waves().zoom_param(2, P::WT);
    waves().set_value(2, P::WT, 1, 3.0);
    // Gives primary indices {1, 1, 2} once position 2 is set, so the restore has to bring back a
    // zoomed index as well as zoomed values.
    waves().pwl.zoom();
    waves().set_pwl(2, 2);
    const std::string before = waves().listing();
    const k_Manager_Memento m = waves().get_memento();

    waves().reset();
    // Leaves a humidity that differs from the saved 0, so the restore must also overwrite values
    // that were at their default when saved.
    waves().set_value(0, P::RH, 0, 10.0);
    // The state is compared only after both calls, the one with false first and the one with true
    // second.
    m(waves(), false);
    m(waves(), true);
    EXPECT_EQ(waves().listing(), before);
    EXPECT_EQ(waves().pwl.get_values(), (std::vector<unsigned long long>{1, 1, 2}));
    EXPECT_FALSE(waves().tem.not_zoomed());
    EXPECT_TRUE(waves().pre.not_zoomed());
    EXPECT_DOUBLE_EQ(waves().rh.value_at(0), 0.0);
    expect_mirrored();
}

}  // namespace
