// The total thickness of a film stack follows its layers through every change.
#include <gtest/gtest.h>

#include "core/mementos.hpp"
#include "core/zoom_state.hpp"
#include "materials/film_library.hpp"
#include "materials/film_stack.hpp"

namespace {

using P = k_Type_Params;

class FilmThickness : public testing::Test {
protected:
    ~FilmThickness() override {
        film_library().film_remove_all();
        if (g_num_zooms != 0) sys_dezoom_to(0);
    }
    k_FilmStack& make(const std::vector<double>& nm) {
        film_library().film_add_recipe("AR", std::vector<std::string>(nm.size(), "AIR"), nm);
        return *film_library().film_get_manager("AR");
    }
    // The thickness at z as a ray reads it.
    static double mm(const k_FilmStack& f, std::uint64_t z) { return f.thickness.ref_at(z); }
};

}  // namespace

TEST_F(FilmThickness, SumOfTheLayersInMillimetres) {
    EXPECT_EQ(k_FilmStack().thickness.ref_at(0), 0.0);
    k_FilmStack& f = make({100.0, 250.0});
    EXPECT_DOUBLE_EQ(mm(f, 0), 350e-6);

    f.set_value(1, P::THI, 0, 400.0);
    EXPECT_DOUBLE_EQ(mm(f, 0), 500e-6);
    f.ins_denizen(2, nullptr);  // a default layer: 0 nm
    f.set_value(2, P::THI, 0, 50.0);
    EXPECT_DOUBLE_EQ(mm(f, 0), 550e-6);
    f.del_denizen(0);
    EXPECT_DOUBLE_EQ(mm(f, 0), 450e-6);

    // Restored by its memento after the layers changed.
    const k_Manager_Memento whole = f.get_memento();
    f.set_value(0, P::THI, 0, 1.0);
    f.del_denizen(1);
    EXPECT_DOUBLE_EQ(mm(f, 0), 1e-6);
    whole(f, false);
    whole(f, true);
    EXPECT_DOUBLE_EQ(mm(f, 0), 450e-6);

    f.reset();
    EXPECT_EQ(mm(f, 0), 0.0);
}

TEST_F(FilmThickness, FollowsTheZoomPositions) {
    sys_set_zooms(2);
    k_FilmStack& f = make({100.0, 20.0});
    f.zoom_param(0, P::THI);
    EXPECT_FALSE(f.thickness.not_zoomed());
    f.set_value(0, P::THI, 2, 1000.0);
    EXPECT_DOUBLE_EQ(mm(f, 0), 120e-6);
    EXPECT_DOUBLE_EQ(mm(f, 2), 1020e-6);

    // The system's zoom operations move the total with the layers.
    sys_ins_zoom(0);  // positions 100, 100, 100, 1000
    EXPECT_DOUBLE_EQ(mm(f, 3), 1020e-6);
    sys_copy_zoom(1, 3);  // 100, 1000, 100, 1000
    sys_del_zoom(0);      // 1000, 100, 1000
    const double expected[] = {1020e-6, 120e-6, 1020e-6};
    for (std::uint64_t z = 0; z <= 2; ++z) EXPECT_DOUBLE_EQ(mm(f, z), expected[z]) << z;

    f.dezoom_param(0, P::THI, 1);
    EXPECT_TRUE(f.thickness.not_zoomed());
    EXPECT_DOUBLE_EQ(mm(f, 2), 120e-6);
}
