/*
 * Drives the global field list g_fields through its setters, zooming, insertion, deletion, scaling
 * and mementos, and checks the stored values, listing text, error messages and change notices that
 * result. A fixture counts FIELD notices with its own observer and resets the list before and
 * after each test, because the list, the zoom count, the display zoom and the console precision
 * are global state. Several refused calls are checked both for their message and for the state
 * they leave untouched. The last test turns to the wavelength, settings, surface and film lists,
 * which take change notices through the same notify call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "core/denizen_escort.hpp"
#include "core/observer.hpp"
#include "core/reaction.hpp"
#include "core/variable_registry.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_stack.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

class FieldList : public testing::Test {
public:
    // The callback captures this, so the observer must not outlive the fixture; being a member, it
    // cannot.
    FieldList() : listener([this](k_Type_SystemData k) {
                      if (k == k_Type_SystemData::FIELD) ++notices;
                  }) {
        listener.subscribe(k_Type_SystemData::FIELD);
    }
    // The count is zeroed after the reset, so a notice sent by the reset itself never enters a
    // test's expectation.
    void SetUp() override {
        fields().reset();
        notices = 0;
    }
    // gtest runs this even after a failed ASSERT, so a test that stops halfway does not hand its
    // zoom positions, display zoom or precision to the next one.
    void TearDown() override {
        if (g_num_zooms != 0) sys_dezoom_to(0);
        sys_set_display_zoom(0);
        fields().reset();
        g_console.numeric_precision = 4;
    }
    static k_Fields& fields() { return g_fields; }
    // field_points holds raw pointers parallel to the owning list, so both must agree in length
    // and, slot by slot, in address. On a length mismatch ASSERT_EQ leaves this helper before the
    // loop can read past the shorter list, but the calling test carries on.
    static void expect_mirrored() {
        ASSERT_EQ(fields().field_points.size(), fields().size());
        for (std::uint64_t i = 0; i < fields().size(); ++i)
            EXPECT_EQ(fields().field_points[i], fields().get_denizen(i).get());
    }

    // Declared before listener, so it is initialised before the observer whose callback increments
    // it.
    int notices = 0;
    k_Observer listener;
};

TEST_F(FieldList, DefaultFieldAndModes) {
    ASSERT_EQ(fields().size(), 1u);
    EXPECT_EQ(fields().get_xy(0, 0), Eigen::Vector2d(0, 0));
    EXPECT_EQ(fields().get_vignetting(0, 0), Eigen::Vector4d::Zero());
    EXPECT_DOUBLE_EQ(fields().field_points[0]->get_weight(0), 1.0);
    // The order is X, Y, weight, then the four vignetting factors, so the single 1 is the default
    // weight.
    EXPECT_EQ(fields().get_values(0, 0), (std::vector<double>{0, 0, 1, 0, 0, 0, 0}));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(fields().listing().rfind("Field mode: ANGLE\t\n", 0), 0u);
    EXPECT_TRUE(fields().is_single_valued(0, P::FTYP));
    EXPECT_EQ(fields().get_list_params(), std::vector<P>{P::FTYP});
    EXPECT_FALSE(fields().has_aim_point(0));

    // The mode belongs to the whole list: index 5 on writing and 9 on reading both work with a
    // single field. The name is matched without regard to case and read back in capitals.
    fields().set_value(5, P::FTYP, 0, std::string("height"));
    EXPECT_EQ(std::get<std::string>(fields().get_value(9, P::FTYP, 0)), "HEIGHT");
    EXPECT_EQ(fields().field_mode.value_at(0), 1u);
    // The trailing blank makes the name unknown, so names are not trimmed before the lookup.
    EXPECT_EQ(message_of([] { fields().set_value(0, P::FTYP, 0, std::string("height ")); }),
              "Field mode not found!");
    EXPECT_EQ(message_of([] { fields().set_value(0, P::FTYP, 0, 1.0); }), "Field mode must be a string!");
    EXPECT_EQ(message_of([] { fields().set_value(0, P::THI, 0, 1.0); }),
              "Unsupported parameter type for system fields!");
    EXPECT_EQ(message_of([] { fields().get_reactions(40, P::FTYP); }), "Field type does not react!");
    EXPECT_EQ(message_of([] { fields().ins_denizen(0, std::make_shared<k_Denlambda>()); }),
              "k_Fields::ins_denizen: Denizen is not a denfield!");
    // None of the refused calls above may have changed the mode or the number of fields.
    EXPECT_EQ(fields().field_mode.value_at(0), 1u);
    EXPECT_EQ(fields().size(), 1u);
}

TEST_F(FieldList, WeightsAndNotices) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own case because it compares false with everything, so a plain "weight <= 0"
    // test would let it pass; infinity would pass the same test.
    for (double bad : {0.0, -0.5, nan, inf}) {
        EXPECT_EQ(message_of([&] { fields().set_value(0, P::WT, 0, bad); }), "Field weight must be positive!");
        EXPECT_DOUBLE_EQ(fields().field_points[0]->get_weight(0), 1.0);
    }
    // One extra zoom gives two positions, 0 and 1.
    sys_set_zooms(1);
    struct Case {
        const char* what;
        std::function<void()> change;
        int expected;
    };
    // The order matters, as each case builds on the state left by those before it: X and FTYP are
    // zoomed before they are written at position 1 and dezoomed later, and the inserted field is
    // the one deleted. Weight changes and zooming a parameter stay silent, while dezooming
    // announces. Scaling counts two, in line with its changing both X and Y.
    const Case cases[] = {
        {"weight", [] { fields().set_value(0, P::WT, 0, 0.5); }, 0},
        {"zoom X", [] { fields().zoom_param(0, P::X); }, 0},
        {"zoom FTYP", [] { fields().zoom_param(0, P::FTYP); }, 0},
        {"X", [] { fields().set_value(0, P::X, 1, 3.0); }, 1},
        {"VYM", [] { fields().set_value(0, P::VYM, 0, 0.2); }, 1},
        {"FTYP", [] { fields().set_value(0, P::FTYP, 1, std::string("Height")); }, 1},
        {"dezoom X", [] { fields().dezoom_param(0, P::X, 1); }, 1},
        {"dezoom FTYP", [] { fields().dezoom_param(0, P::FTYP, 0); }, 1},
        {"insert", [] { fields().ins_denizen(1, nullptr); }, 1},
        {"delete", [] { fields().del_denizen(1); }, 1},
        {"scale", [] { fields().scale(0, 2.0); }, 2},
    };
    for (const Case& c : cases) {
        // Zeroed for each case, so a wrong count does not spill over into the cases after it.
        notices = 0;
        c.change();
        EXPECT_EQ(notices, c.expected) << c.what;
    }
    EXPECT_DOUBLE_EQ(fields().field_points[0]->get_weight(0), 0.5);
}

// Like every checked setter: no NaN or infinity for X, Y and the vignetting
// factors, whether it comes through the list, a reaction or a variable write.
TEST_F(FieldList, CoordinatesAndVignettingFactorsMustBeFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<P, const char*> cases[] = {
        {P::X, "Field coordinate must be a finite number!"},   {P::Y, "Field coordinate must be a finite number!"},
        {P::VXP, "Vignetting factor must be a finite number!"}, {P::VXM, "Vignetting factor must be a finite number!"},
        {P::VYP, "Vignetting factor must be a finite number!"}, {P::VYM, "Vignetting factor must be a finite number!"},
    };
    notices = 0;
    for (const auto& [k, text] : cases)
        for (double bad : {nan, inf, -inf}) {
            EXPECT_EQ(message_of([&] { fields().set_value(0, k, 0, bad); }), text);
            EXPECT_EQ(std::get<double>(fields().get_value(0, k, 0)), 0.0);
        }
    // A refused write must stay silent as well as leave the value alone.
    EXPECT_EQ(notices, 0);

    // Heights: no bound but finiteness.
    fields().set_value(0, P::FTYP, 0, std::string("HEIGHT"));
    fields().ins_denizen(1, nullptr);
    k_DenizenManager::Item f = fields().get_denizen(1);
    // The last two numbers are the factor and the offset, so Y of the second field becomes 1e300
    // times X of the first. Writing X = 1e10 then overflows the double range in the dependent
    // value, and the write to X is refused as a whole, leaving X at 0.
    f->set_reaction(P::Y, k_Reaction{"X F 0", 0, 0, 1e300, 0.0});
    EXPECT_EQ(message_of([] { fields().set_value(0, P::X, 0, 1e10); }),
              "Field coordinate must be a finite number!");  // 1e310 would reach Y F 2
    EXPECT_EQ(fields().get_xy(0, 0).x(), 0.0);
    // With X registered as a variable, the one-element vector below reaches it by the variable
    // route instead of the list's setter.
    f->vary(P::X, 0);
    EXPECT_EQ(message_of([&] { set_variable_values({nan}); }), "Field coordinate must be a finite number!");
    EXPECT_EQ(fields().get_xy(1, 0).x(), 0.0);
    f->freeze(P::X, 0);
}

// A zoomed weight or vignetting factor (not registered for reactions) is written
// at every zoom position and comes back with the field from every memento.
TEST_F(FieldList, ZoomedWeightsAndVignettingComeBackFromMementos) {
    // Two extra zooms give the positions 0, 1 and 2.
    sys_set_zooms(2);
    for (int i = 0; i < 3; ++i) {
        // The reset list already has field 0, so only fields 1 and 2 are inserted; Y becomes 5, 10
        // and 15, the last of which is checked after the restore.
        if (i > 0) fields().ins_denizen(i, nullptr);
        fields().set_value(i, P::Y, 0, 5.0 * (i + 1));
    }
    fields().zoom_param(1, P::WT);
    fields().zoom_param(1, P::VXP);
    fields().set_value(1, P::WT, 2, 3.0);
    fields().set_value(1, P::VXP, 1, 0.25);
    EXPECT_DOUBLE_EQ(fields().field_points[1]->get_weight(2), 3.0);
    EXPECT_DOUBLE_EQ(fields().get_vignetting(1, 1)[0], 0.25);
    const std::string before = fields().listing();
    const std::vector<double> second = fields().get_values(1, 2);

    const k_Manager_Memento all = fields().get_memento();
    // Resetting first means that what is found afterwards must have come from the memento, which
    // is applied in two passes, false and then true, before anything is checked.
    fields().reset();
    all(fields(), false);
    all(fields(), true);
    ASSERT_EQ(fields().size(), 3u);
    EXPECT_EQ(fields().get_xy(2, 0).y(), 15.0);
    EXPECT_EQ(fields().get_values(1, 2), second);
    EXPECT_EQ(fields().listing(), before);

    // An item memento remembers its own position: it is called without an index and the field
    // comes back at 1, between its old neighbours.
    const k_Item_Memento one = fields().get_memento(1);
    fields().del_denizen(1);
    one(fields());
    EXPECT_EQ(fields().get_values(1, 2), second);
    EXPECT_DOUBLE_EQ(fields().get_vignetting(1, 1)[0], 0.25);
    expect_mirrored();
}

TEST_F(FieldList, InsertDeleteKeepPointersInStep) {
    fields().ins_denizen(1, nullptr);
    fields().set_value(1, P::X, 0, 5.0);
    auto item = std::shared_ptr<k_Denizens_Interface>();
    // A null item asks for a default field, here inserted in front. The field with X = 5 moves
    // from index 1 to 2, and deleting index 1 brings it back to 1.
    fields().ins_denizen(0, item);
    expect_mirrored();
    EXPECT_DOUBLE_EQ(fields().get_xy(2, 0).x(), 5.0);
    fields().del_denizen(1);
    expect_mirrored();
    EXPECT_DOUBLE_EQ(fields().get_xy(1, 0).x(), 5.0);
    while (fields().size() < 25) fields().ins_denizen(fields().size(), nullptr);
    // The list is full at 25 fields, and the refused insertion must not leave an extra pointer in
    // field_points.
    EXPECT_EQ(message_of([] { fields().ins_denizen(0, nullptr); }), " F : Max limit reached!");
    EXPECT_EQ(fields().field_points.size(), 25u);
}

TEST_F(FieldList, OnlyXAndYVaryReactOrCarryTolerances) {
    fields().ins_denizen(1, nullptr);
    k_DenizenManager::Item f = fields().get_denizen(0);
    // Messages number fields from 1, so index 0 appears as F 1, whereas the reaction labels below
    // count from 0.
    EXPECT_EQ(message_of([&] { f->vary(P::WT, 0); }), "F 1 WT cannot be varied!");
    EXPECT_EQ(message_of([&] { f->set_tol(P::VYM, 0, 0.1); }), "F 1 VYM cannot be perturbed!");
    f->vary(P::X, 0);
    EXPECT_TRUE(f->is_variable(P::X, 0));
    f->freeze(P::X, 0);
    f->set_tol(P::Y, 0, 0.01);
    EXPECT_TRUE(f->is_tolerating(P::Y, 0));
    f->del_tol(P::Y, 0);
    // message_of returns this marker when nothing was thrown, so the check demands an exception
    // without fixing its text.
    EXPECT_NE(message_of([&] { f->set_reaction(P::WT, k_Reaction{"X F 1", 0, 0, 1.0, 0.0}); }),
              "<no exception>");
    // "X F 1" names the field at index 1. Writing X = 3 there drives Y of field 0 to 2 * 3 + 1 =
    // 7.
    f->set_reaction(P::Y, k_Reaction{"X F 1", 0, 0, 2.0, 1.0});
    fields().set_value(1, P::X, 0, 3.0);
    EXPECT_DOUBLE_EQ(fields().get_xy(0, 0).y(), 7.0);
}

TEST_F(FieldList, ListingAtDisplayZoomAndPrecision) {
    sys_set_zooms(1);
    fields().zoom_param(0, P::X);
    fields().set_value(0, P::X, 1, 1.23456789);
    fields().set_label_at(0, "edge");
    fields().ins_denizen(1, nullptr);
    // Display position 1 is headed Z2, since the listing counts zooms from 1.
    sys_set_display_zoom(1);
    g_console.numeric_precision = 3;
    const std::string text = fields().listing();
    const std::string w12 = "           X    ";  // "X" in the column width, four blanks
    // The mode line takes 19 characters and one blank follows, so the first "Z2:" starts at index
    // 20. The later search from 24 can therefore find only a second header.
    EXPECT_EQ(text.rfind("Field mode: ANGLE\t\n Z2:     LBL " + w12, 0), 0u) << text;
    // With precision 3 the value 1.23456789 prints as 1.23, and the z marks a zoomed parameter.
    EXPECT_NE(text.find("\n F 1    edge         1.23z   "), std::string::npos) << text;
    // Only the first field point brings its header.
    EXPECT_EQ(text.find("Z2:", 24), std::string::npos) << text;
    EXPECT_NE(text.find("\n F 2         "), std::string::npos) << text;
}

TEST_F(FieldList, DelAllAndAddressing) {
    fields().ins_denizen(1, nullptr);
    fields().ins_denizen(2, nullptr);
    EXPECT_EQ(k_DenizenEscort("X F 1").get_manager(), &fields());
    EXPECT_EQ(k_DenizenEscort("FTYP").get_manager(), &fields());
    notices = 0;
    fields().del_all();
    // Three fields are deleted and three notices arrive, so emptying the list is not folded into a
    // single announcement.
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(fields().size(), 0u);
    // An empty list still lists its mode, but without the line break that precedes the field rows.
    EXPECT_EQ(fields().listing(), "Field mode: ANGLE\t");
}

TEST_F(FieldList, ScaleDoublesXAndYEverywhere) {
    sys_set_zooms(1);
    fields().zoom_param(0, P::Y);
    fields().set_value(0, P::X, 0, 1.5);
    fields().set_value(0, P::Y, 1, -2.0);
    fields().set_value(0, P::VXP, 0, 0.1);
    fields().scale(0, 2.0);
    // X is not zoomed, so its one value 1.5 becomes 3 at both positions. Y is zoomed and scaled
    // per position: 0 stays 0 and -2 becomes -4.
    EXPECT_EQ(fields().get_xy(0, 0), Eigen::Vector2d(3.0, 0.0));
    EXPECT_EQ(fields().get_xy(0, 1), Eigen::Vector2d(3.0, -4.0));
    EXPECT_DOUBLE_EQ(fields().get_vignetting(0, 0)[0], 0.1);
    EXPECT_DOUBLE_EQ(fields().field_points[0]->get_weight(0), 1.0);
}

TEST_F(FieldList, MementosRoundTrip) {
    sys_set_zooms(1);
    fields().ins_denizen(1, nullptr);
    fields().set_label_at(1, "top");
    fields().zoom_param(1, P::Y);
    fields().set_value(1, P::Y, 1, 14.0);
    fields().set_value(1, P::WT, 0, 2.0);
    fields().get_denizen(1)->vary(P::Y, 1);
    fields().zoom_param(0, P::FTYP);
    fields().set_value(0, P::FTYP, 0, std::string("HEIGHT"));
    fields().set_value(0, P::FTYP, 1, std::string("HEIGHT"));
    const std::string before = fields().listing();

    const k_Item_Memento one = fields().get_memento(1);
    fields().del_denizen(1);
    // Cleared after the deletion, so the count covers the restore alone: one notice, however many
    // values are put back. The list's observer must also end up enabled, or later changes would go
    // unheard.
    notices = 0;
    one(fields());
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(fields().list_observer().enabled);
    EXPECT_EQ(fields().listing(), before);
    EXPECT_TRUE(fields().get_denizen(1)->is_variable(P::Y, 1));
    expect_mirrored();

    const k_Manager_Memento all = fields().get_memento();
    fields().reset();
    all(fields(), false);
    all(fields(), true);
    EXPECT_EQ(fields().listing(), before);
    EXPECT_FALSE(fields().field_mode.not_zoomed());
    // Both zoom positions hold 1, the stored number for HEIGHT, so the mode returns with its
    // zooming and not just its first value.
    EXPECT_EQ(fields().field_mode.get_values(), (std::vector<unsigned long long>{1, 1}));
    EXPECT_DOUBLE_EQ(fields().field_points[1]->get_weight(0), 2.0);
    expect_mirrored();

    // The state carries the bare id FTYP without a field number, and one value per zoom position.
    const k_Prm_State s = fields().get_prm_state(0, P::FTYP);
    EXPECT_EQ(s.id, "FTYP");
    EXPECT_EQ(s.values.size(), 2u);
    EXPECT_EQ(std::get<std::string>(s.values[1]), "HEIGHT");
}

// Every list takes a parameter's change notice by one rule: the change is
// stored already, so a label that does not read as an address is announced,
// never refused; only what a list leaves out by keyword (a weight of the fields
// and of the wavelengths; a film's layers announce nothing themselves) stays
// unannounced.
TEST_F(FieldList, EveryListTakesAChangeNoticeByOneRule) {
    // A film local to the test, filled before the observer subscribes.
    k_FilmStack film;
    film.ins_denizen(0, nullptr);
    std::vector<k_Type_SystemData> heard;
    k_Observer all([&heard](k_Type_SystemData k) { heard.push_back(k); });
    for (const auto k : {k_Type_SystemData::FIELD, k_Type_SystemData::WAVELENGTH,
                         k_Type_SystemData::SYSTEM_SETTINGS, k_Type_SystemData::SEQ_SURF_DATA})
        all.subscribe(k);
    struct Case {
        const char* what;
        // Held by reference, so notify acts on the real lists and not on copies.
        k_DenizenManager& list;
        const char* label;
        std::uint64_t announced;
    };
    const Case cases[] = {
        {"fields: no address", g_fields, "no such label", 1},
        {"fields: empty", g_fields, "", 1},
        {"fields: a coordinate", g_fields, "X F 0", 1},
        {"fields: a weight", g_fields, "WT F 0", 0},
        {"wavelengths: no address", g_system_wavelengths, "no such label", 1},
        {"wavelengths: a wavelength", g_system_wavelengths, "WL W 0", 1},
        {"wavelengths: a weight", g_system_wavelengths, "WT W 0", 0},
        {"settings: no address", g_system_settings, "no such label", 1},
        {"surfaces: no address", g_seq_surf_list, "no such label", 1},
        {"film: no address", film, "no such label", 0},
    };
    for (const Case& c : cases) {
        heard.clear();
        // The film's observer has kind NONE, which the subscriptions above do not cover, so its
        // silence is measured as the growth of the global announcement counter. The other lists
        // are judged by how often their own kind was heard.
        const std::uint64_t before = k_Observer::announcements();
        EXPECT_NO_THROW(c.list.notify(c.label, 0)) << c.what;
        const k_Type_SystemData kind = c.list.get_observer().get_kind();
        // A film announces nothing at all; a list of the system its own kind.
        const std::uint64_t got = kind == k_Type_SystemData::NONE
                                      ? k_Observer::announcements() - before
                                      : static_cast<std::uint64_t>(std::count(heard.begin(), heard.end(), kind));
        EXPECT_EQ(got, c.announced) << c.what;
    }
}

}  // namespace
