/*
 * Exercises the global wavelength record, whose entries pair a wavelength with a weight and whose
 * temperature, pressure and humidity can differ by zoom position. The tests share that one record
 * and the system's zoom count, so the fixture resets the record before and after each test and
 * removes zooms at the end. They go from the fresh state through edits and refusals to a reset and
 * a memento restore on a full record.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/zoom_state.hpp"
#include "system/default_wavelengths.hpp"
#include "test_support.hpp"

namespace {

class DefaultWavelengths : public testing::Test {
public:
    void SetUp() override { rec().reset(); }
    // The zoom count is global as well; left above zero, it would change what the next test starts
    // from.
    void TearDown() override {
        if (g_num_zooms != 0) sys_dezoom_to(0);
        rec().reset();
    }
    static k_Wavelengths& rec() { return g_default_wavelengths; }
    // Each insert goes to the front, so from a fresh record 24 inserts push the original 0.5 entry
    // to index 24.
    static void fill() {
        while (rec().size() < 25) rec().ins_wavelength(0, 0.4);
    }
};

TEST_F(DefaultWavelengths, FreshRecordAndListing) {
    ASSERT_EQ(rec().size(), 1u);
    EXPECT_EQ(rec().entries[0]->wl.get_label(), "W 0");
    EXPECT_EQ(rec().entries[0]->wt.get_label(), "W_WT 0");
    EXPECT_DOUBLE_EQ(rec().sys_t.value_at(0), 20.0);
    EXPECT_DOUBLE_EQ(rec().sys_p.value_at(0), 1.0);
    EXPECT_DOUBLE_EQ(rec().sys_rh.value_at(0), 0.0);
    // The listing counts from 1, while the labels above count from 0.
    EXPECT_EQ(rec().listing(), " System Wavelengths:\n \tWL\t\tWT\t\t*\n 1\t0.500000\t1.000000\t");
}

TEST_F(DefaultWavelengths, InsertDeleteAndChecks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Position 1 equals the size and is refused: the record inserts before an existing entry and
    // does not append.
    EXPECT_EQ(message_of([] { rec().ins_wavelength(1, 0.6); }), "Wavelength insert at position out of range!");
    rec().ins_wavelength(0, 0.6);
    EXPECT_DOUBLE_EQ(rec().get_wl(0, 0), 0.6);
    EXPECT_DOUBLE_EQ(rec().get_wl(1, 0), 0.5);
    EXPECT_EQ(rec().entries[1]->wl.get_label(), "W 1");
    rec().del_wavelength(0);
    EXPECT_EQ(rec().entries[0]->wt.get_label(), "W_WT 0");
    EXPECT_DOUBLE_EQ(rec().get_wl(0, 0), 0.5);
    // The last entry cannot be deleted, so the record does not become empty.
    EXPECT_EQ(message_of([] { rec().del_wavelength(0); }), "Cannot delete wavelength!");
    // Entry 5 does not exist either, but the value is checked before the identifier.
    EXPECT_EQ(message_of([] { rec().set_wl(5, 0, 0.0005); }), "Unacceptable wavelength value!");
    EXPECT_EQ(message_of([&] { rec().set_wl(0, 0, nan); }), "Unacceptable wavelength value!");
    EXPECT_EQ(message_of([] { rec().set_wl(5, 0, 0.6); }), "Wavelength identifier out of range!");
    EXPECT_EQ(message_of([&] { rec().set_wt(0, 0, nan); }), "Unacceptable wavelength weight!");
    // Absolute zero and zero pressure are themselves refused, whereas a humidity of exactly 100 is
    // accepted below.
    EXPECT_EQ(message_of([] { rec().set_temperature(0, -273.15); }), "Temperature must be > Absolute Zero!");
    EXPECT_EQ(message_of([] { rec().set_pressure(0, 0.0); }), "Pressure must be > 0!");
    EXPECT_EQ(message_of([&] { rec().set_humidity(0, nan); }), "Relative humidity must be within [0, 100]!");
    rec().set_humidity(0, 100.0);
    fill();
    // On the full record a bad value is still reported ahead of the limit; a good value then meets
    // the limit.
    EXPECT_EQ(message_of([] { rec().ins_wavelength(0, 0.001); }), "Unacceptable wavelength value!");
    EXPECT_EQ(message_of([] { rec().ins_wavelength(0, 0.6); }), "Maximum number of wavelengths must be < 25!");
    EXPECT_EQ(message_of([] { rec().del_wavelength(25); }), "Wavelength identifier out of range!");
}

TEST_F(DefaultWavelengths, ResetWorksOnAFullRecord) {
    fill();
    sys_set_zooms(1);
    rec().zoom(3);
    rec().sys_t.zoom();
    rec().reset();
    EXPECT_EQ(rec().size(), 1u);
    EXPECT_DOUBLE_EQ(rec().get_wl(0, 0), 0.5);
    // The system still has its extra zoom position here, so it is the reset that made the
    // temperature single-valued.
    EXPECT_TRUE(rec().sys_t.not_zoomed());
    EXPECT_EQ(rec().entries[0]->wl.get_label(), "W 0");
}

TEST_F(DefaultWavelengths, MementoRestoresAFullZoomedRecord) {
    fill();
    sys_set_zooms(2);
    rec().zoom(1);
    rec().set_wl(1, 2, 0.7);
    rec().set_wt(1, 1, 0.3);
    rec().set_wl(24, 0, 0.9);
    rec().sys_p.zoom();
    rec().set_pressure(2, 0.5);
    rec().set_temperature(0, 25.0);
    const std::string before = rec().listing();
    const auto m = rec().get_memento();
    // Reset leaves one entry and the humidity is then changed, so the memento has to rebuild 24
    // entries, their zoomed values and the old humidity of 0.
    rec().reset();
    rec().set_humidity(0, 40.0);
    m();
    EXPECT_EQ(rec().listing(), before);
    ASSERT_EQ(rec().size(), 25u);
    EXPECT_FALSE(rec().is_single_valued(1));
    EXPECT_DOUBLE_EQ(rec().get_wl(1, 2), 0.7);
    EXPECT_DOUBLE_EQ(rec().get_wt(1, 1), 0.3);
    EXPECT_DOUBLE_EQ(rec().get_wl(24, 0), 0.9);
    EXPECT_EQ(rec().entries[24]->wl.get_label(), "W 24");
    EXPECT_DOUBLE_EQ(rec().sys_p.value_at(2), 0.5);
    EXPECT_DOUBLE_EQ(rec().sys_t.value_at(0), 25.0);
    EXPECT_DOUBLE_EQ(rec().sys_rh.value_at(0), 0.0);

    // A memento that no longer fits the zoom positions changes nothing.
    sys_dezoom_to(0);
    rec().reset();
    EXPECT_EQ(message_of([&] { m(); }), "Wavelength record memento does not fit the zoom positions!");
    EXPECT_EQ(rec().size(), 1u);
}

}  // namespace
