/*
 * Exercises the one global settings object, g_system_settings, through its parameter-code
 * interface: listing, value checks, zooming, reset and mementos. The fixture resets that object
 * around each test and counts, through an observer, the notices sent for SYSTEM_SETTINGS. Tests
 * write with set_value, read back through get_value or straight from the members, and compare the
 * text of refusals using message_of. Zoom count and console precision are global as well, so
 * TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "core/denizen_escort.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "system/system_settings.hpp"
#include "test_support.hpp"

namespace {

using P = k_Type_Params;

class SystemSettings : public testing::Test {
public:
    SystemSettings() : listener([this](k_Type_SystemData k) {
                           if (k == k_Type_SystemData::SYSTEM_SETTINGS) ++notices;
                       }) {
        listener.subscribe(k_Type_SystemData::SYSTEM_SETTINGS);
    }
    void SetUp() override {
        settings().reset();
        // Cleared after the reset, because reset itself sends a notice and would leave the count
        // at 1.
        notices = 0;
    }
    void TearDown() override {
        if (g_num_zooms != 0) sys_dezoom_to(0);
        settings().reset();
        // The listing test changes this global; without the line its last precision would leak
        // into later tests.
        g_console.numeric_precision = 4;
    }
    static k_System_Settings& settings() { return g_system_settings; }
    // std::get throws if the parameter does not hold a string, so this suits PUPIL, POL_PLANE and
    // FOCAL_MODE but not P_VAL.
    static std::string text(P k, std::uint64_t z = 0) {
        return std::get<std::string>(settings().get_value(0, k, z));
    }

    // Declared before listener, so the counter exists before the callback can run and outlives the
    // observer.
    int notices = 0;
    k_Observer listener;
};

TEST_F(SystemSettings, DefaultsAndListing) {
    const std::string expected =
        "System settings:\nPupil type: EPD\nPupil value: 1\nPolarization plane: COLLIMATED\n"
        "Polarization state: 1\t0\n                    0\t0\nUse XZ plane: false\nFocal mode: FOCAL";
    // The defaults are whole numbers, so the text must be the same at any of these precisions.
    for (std::uint64_t precision : {2u, 4u, 9u}) {
        g_console.numeric_precision = precision;
        EXPECT_EQ(settings().listing(), expected);
    }
    g_console.numeric_precision = 3;
    settings().set_value(0, P::P_VAL, 0, 12.3456);
    // Precision counts significant digits, not decimals: at 3, 12.3456 prints as 12.3.
    EXPECT_NE(settings().listing().find("Pupil value: 12.3\n"), std::string::npos);
    EXPECT_EQ(settings().get_list_params(),
              (std::vector<P>{P::PUPIL, P::P_VAL, P::POL_PLANE, P::POL_STATE, P::USE_XZ, P::FOCAL_MODE}));
    EXPECT_EQ(settings().get_script(), "Sys_Settings_TODO:");
    EXPECT_EQ(k_DenizenEscort("POL_STATE").get_manager(), &settings());
}

TEST_F(SystemSettings, ValuesAndRefusals) {
    // Names are matched regardless of case and read back in capitals. The index 3 selects nothing
    // special: the value is read below with index 0.
    settings().set_value(3, P::PUPIL, 0, std::string("ona"));
    EXPECT_EQ(settings().pupil.value_at(0), 1u);
    EXPECT_EQ(text(P::PUPIL), "ONA");
    settings().set_value(0, P::FOCAL_MODE, 0, std::string("Afocal"));
    EXPECT_EQ(text(P::FOCAL_MODE), "AFOCAL");
    settings().set_value(0, P::POL_PLANE, 0, std::string("raylocal"));
    EXPECT_EQ(text(P::POL_PLANE), "RAYLOCAL");
    settings().set_value(0, P::POL_STATE, 0, Eigen::Vector4d(1, 1, 0, 0));
    EXPECT_EQ(settings().get_pol_state(7), Eigen::Vector4d(1, 1, 0, 0));
    settings().set_value(0, P::USE_XZ, 0, true);
    EXPECT_TRUE(std::get<bool>(settings().get_value(0, P::USE_XZ, 0)));
    settings().set_value(0, P::P_VAL, 0, 2.5);
    // One notice for each of the six accepted calls above.
    EXPECT_EQ(notices, 6);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        P k;
        k_Prm_Value v;
        const char* message;
    };
    // The rows rely on the state left above, an ONA pupil with value 2.5: the zero rows are
    // refused only for EPD or ONA. NaN and infinity share the message for negative values, while
    // -0.0 compares equal to 0 and gets the other one. Refused names are quoted as typed, not in
    // capitals.
    const Case cases[] = {
        {P::PUPIL, std::string("xyz"), "Unsupported pupil type: xyz"},
        {P::PUPIL, std::string("XYZ"), "Unsupported pupil type: XYZ"},
        {P::POL_PLANE, std::string("flat"), "Unsupported polarization coordinate system: flat"},
        {P::FOCAL_MODE, std::string("soft"), "Unsupported focal mode: soft"},
        {P::PUPIL, 1.0, "For parameter PUPIL, expected a string!"},
        {P::P_VAL, std::string("1"), "For parameter P_VAL, expected a double!"},
        {P::POL_STATE, 1.0, "For parameter POL_STATE, expected a 4d vector!"},
        {P::USE_XZ, 1.0, "For parameter USE_XZ, expected a boolean!"},
        {P::P_VAL, -0.5, "Pupil value cannot be negative!"},
        {P::P_VAL, nan, "Pupil value cannot be negative!"},
        {P::P_VAL, inf, "Pupil value cannot be negative!"},
        {P::P_VAL, 0.0, "Pupil value must be above 0 for an EPD or ONA pupil!"},
        {P::P_VAL, -0.0, "Pupil value must be above 0 for an EPD or ONA pupil!"},
        {P::X, std::string("x"), "Unsupported parameter type for system settings!"},
    };
    notices = 0;
    for (const Case& c : cases) EXPECT_EQ(message_of([&] { settings().set_value(0, c.k, 0, c.v); }), c.message);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(text(P::PUPIL), "ONA");
    EXPECT_DOUBLE_EQ(settings().p_val.value_at(0), 2.5);
    // A stop-sized pupil does not read the value: 0 is taken.
    settings().set_value(0, P::PUPIL, 0, std::string("STP"));
    settings().set_value(0, P::P_VAL, 0, 0.0);
    EXPECT_DOUBLE_EQ(settings().p_val.value_at(0), 0.0);
    settings().set_value(0, P::PUPIL, 0, std::string("ONA"));
    EXPECT_EQ(message_of([] { settings().get_reactions(0, P::PUPIL); }), "System settings does not react!");
    // An unknown code is reported as such, ahead of the general refusal to react.
    EXPECT_EQ(message_of([] { settings().get_reactions(0, P::X); }),
              "Unsupported parameter type for system settings!");
    EXPECT_EQ(message_of([] { settings().ins_denizen(0, nullptr); }), " D : Max limit reached!");
}

TEST_F(SystemSettings, ZoomingAndReset) {
    EXPECT_EQ(message_of([] { settings().zoom_param(0, P::P_VAL); }), "System not zoomed!");
    // Two zooms on top of the base position, so a zoomed parameter holds three values, at 0, 1 and
    // 2.
    sys_set_zooms(2);
    EXPECT_EQ(message_of([] { settings().zoom_param(0, P::POL_PLANE); }),
              "Polarization coordinate system cannot be zoomed!");
    // A zoomed system is not enough: a parameter that is itself not zoomed refuses a write to
    // position 1.
    EXPECT_EQ(message_of([] { settings().set_value(0, P::POL_PLANE, 1, std::string("RAYLOCAL")); }),
              "POL_PLANE : Parameter not zoomed!");
    notices = 0;
    settings().zoom_param(0, P::P_VAL);
    // Zooming a parameter that is already zoomed is accepted, and zooming alone sends no notice.
    settings().zoom_param(0, P::P_VAL);
    settings().zoom_param(0, P::PUPIL);
    EXPECT_EQ(notices, 0);
    settings().set_value(0, P::P_VAL, 2, 4.0);
    settings().set_value(0, P::PUPIL, 1, std::string("STP"));
    EXPECT_DOUBLE_EQ(settings().p_val.value_at(2), 4.0);
    EXPECT_EQ(text(P::PUPIL, 1), "STP");
    // Position 2 was not written, so it still has the default from before the zooming.
    EXPECT_EQ(text(P::PUPIL, 2), "EPD");
    const k_Prm_State s = settings().get_prm_state(0, P::P_VAL);
    EXPECT_EQ(s.id, "P_VAL");
    EXPECT_EQ(s.values.size(), 3u);
    EXPECT_EQ(s.variable, std::vector<bool>(3, false));
    EXPECT_EQ(s.tolerating, std::vector<bool>(3, false));
    notices = 0;
    // POL_PLANE was never zoomed, yet dezooming it still sends a notice.
    settings().dezoom_param(0, P::POL_PLANE, 0);
    EXPECT_EQ(notices, 1);

    notices = 0;
    settings().reset();
    EXPECT_EQ(notices, 1);
    // Reset makes PUPIL and P_VAL single-valued again although the system keeps its zooms.
    for (P k : settings().get_list_params()) EXPECT_TRUE(settings().is_single_valued(0, k));
    EXPECT_DOUBLE_EQ(settings().p_val.value_at(0), 1.0);
    settings().list_observer().enabled = false;
    notices = 0;
    settings().reset();
    // Switched back on because the object is global and later tests count its notices.
    settings().list_observer().enabled = true;
    EXPECT_EQ(notices, 0);
}

TEST_F(SystemSettings, MementoRestoresEveryValue) {
    sys_set_zooms(1);
    settings().zoom_param(0, P::FOCAL_MODE);
    settings().set_value(0, P::FOCAL_MODE, 1, std::string("AFOCAL"));
    settings().set_value(0, P::POL_STATE, 0, Eigen::Vector4d(0, 1, 0, 1));
    settings().set_value(0, P::USE_XZ, 0, true);
    settings().set_value(0, P::POL_PLANE, 0, std::string("RAYLOCAL"));
    const k_Manager_Memento m = settings().get_memento();
    settings().reset();
    notices = 0;
    // With true as second argument the call restores nothing here: no notice, and FOCAL_MODE stays
    // single-valued as the reset left it.
    m(settings(), true);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(settings().is_single_valued(0, P::FOCAL_MODE));
    m(settings(), false);
    // Five single-valued parameters give 5 and FOCAL_MODE, zoomed over two positions, gives 2.
    EXPECT_EQ(notices, 7);  // one per restored value
    // FOCAL is stored as 1 and AFOCAL as 0, so this is the default at position 0 and the written
    // value at 1.
    EXPECT_EQ(settings().focal_mode.get_values(), (std::vector<unsigned long long>{1, 0}));
    EXPECT_EQ(settings().get_pol_state(0), Eigen::Vector4d(0, 1, 0, 1));
    EXPECT_TRUE(settings().use_xz.value_at(0));
    EXPECT_EQ(settings().pol_plane.value_at(0), 1u);
    EXPECT_NO_THROW(settings().get_memento(5)(settings()));
}

}  // namespace
