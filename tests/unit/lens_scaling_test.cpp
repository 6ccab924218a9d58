// scale_lens through the real application's Lua state: the scaling and its
// redo reach every observer once, and the values scale exactly (lengths times
// the factor, curvatures by its inverse) on a singlet in the real lists.
#include <gtest/gtest.h>

#include <string>

#include "core/observer.hpp"
#include "tests/unit/lua_lens_fixture.hpp"

namespace {

using K = k_Type_SystemData;

class Deliveries {
public:
    Deliveries() : observer([this](K) { ++count; }) {
        for (K k : {K::SYSTEM_ZOOM, K::WAVELENGTH, K::GLASS_HOUSE, K::NONSEQ_SURF_DATA, K::SEQ_SURF_DATA, K::FIELD,
                    K::SYSTEM_SETTINGS})
            observer.subscribe(k);
    }
    int count = 0;

private:
    k_Observer observer;
};

}  // namespace

class LensScaling : public LuaLensFixture {
public:
    static double value(std::uint64_t pos, P k) { return std::get<double>(g_seq_surf_list.get_value(pos, k, 0)); }
};

TEST_F(LensScaling, TheScalingAndItsRedoDeliverOnce) {
    singlet(1.0 / 80.0, -1.0 / 80.0, 4.0, "N150", 100.0, 66.0);
    ok("set('PUPIL', 'EPD') set('P_VAL', 10) set('FTYP', 'HEIGHT') ins_fld(2, {y = 5})");
    for (const char* line : {"scale_lens(2)", "undo()", "redo()"}) {
        Deliveries seen;
        ok(line);
        EXPECT_EQ(seen.count, 1) << line;
        EXPECT_FALSE(g_notify_deferred);
    }
    EXPECT_EQ(value(1, P::THI), 8.0);
    EXPECT_EQ(value(0, P::THI), 200.0);
    EXPECT_EQ(value(1, P::CUY), 1.0 / 160.0);
    EXPECT_EQ(value(2, P::CUY), -1.0 / 160.0);
    EXPECT_EQ(std::get<double>(g_system_settings.get_value(0, P::P_VAL, 0)), 20.0);
    EXPECT_EQ(std::get<double>(g_fields.get_value(1, P::Y, 0)), 10.0);
}
