// The normalisation radius of a Qcon surface through the commands at the
// prompt: NRAD 0 takes the semi-aperture of the moment, and every undo, redo
// and change of type puts back the same asphere, checked against the closed
// form of the profile at that radius; the bounding box holds the surface out to
// an aperture beyond the normalisation radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "lua_lens_fixture.hpp"
#include "qcon_closed_form.hpp"
#include "surfaces/qcon.hpp"

namespace {

using qcon_closed_form::Profile;

class QconRadius : public LuaLensFixture {
public:
    // The sag of S n + 1 at (0, y), through the list's query.
    static double sag(std::uint64_t n, double y) {
        k_Sag_Data d;
        EXPECT_EQ(g_seq_surf_list.get_profile_data(n, 0.0, y, d, 0), k_Type_RayStatus::success);
        return d.sag;
    }
};

}  // namespace

TEST_F(QconRadius, RadiusOfTheMomentSurvivesUndoRedoAndChangeOfType) {
    build_lens({{0.0, 100.0}, {0.02, 5.0, "N150"}, {-0.02, 95.0}, {0.0, 0.0}});
    ok("change_surf('S 3', 'QCON')");
    ok("set('CONY S 3', -0.5); set('EP1 S 3', 0.02); set('EP3 S 3', -0.01)");
    // The semi-aperture the reference rays gave the surface, the one NRAD 0 takes.
    const double h = g_seq_surf_list.get_surface(2)->get_semi_aperture();
    ASSERT_GT(std::abs(h - 1.0), 0.1);  // not the radius of a surface without aperture
    ok("set('NRAD S 3', 0)");
    const Profile f{-0.02, -0.5, h, {0, 0.02, 0, -0.01, 0, 0, 0}};
    const double y = 0.8 * h, expected = f.at(y)[0];
    ASSERT_NEAR(sag(2, y), expected, 1e-12);
    // Undone, the new surface's radius 1; redone, the aperture's again.
    const Profile unit_radius{-0.02, -0.5, 1.0, f.a};
    ok("undo()");
    EXPECT_NEAR(sag(2, y), unit_radius.at(y)[0], 1e-12);
    ok("redo()");
    EXPECT_NEAR(sag(2, y), expected, 1e-12);
    // The listing shows the radius in use.
    const std::string listing = out("list('S 3')");
    std::ostringstream line;
    line << "NRAD: " << std::setprecision(4) << h;
    EXPECT_NE(listing.find(line.str()), std::string::npos) << listing;

    for (const char* change : {"del('S 3')", "change_surf('S 3', 'TORIC')", "change_surf('S 3', 'SPHERE')",
                               "set('CUY S 3', 0.03)"}) {
        ok(change);
        for (const char* step : {"undo()", "redo()", "undo()"}) {
            ok(step);
            if (std::string(step) == "redo()") continue;
            EXPECT_NEAR(sag(2, y), expected, 1e-12) << change << ", " << step;
        }
    }
}

// A box from the conic's sag at the aperture widened by five times the norm of
// the coefficients bounds the departure only within the normalisation radius:
// out to 4 rn the closed-form sag must lie in the box.
TEST_F(QconRadius, BoundingBoxHoldsTheSurfaceBeyondTheNormalisationRadius) {
    build_lens({{0.0, 100.0}, {0.0, 5.0, "N150"}, {0.0, 95.0}, {0.0, 0.0}});
    ok("change_surf('S 2', 'QCON')");
    ok("set('CUY S 2', 0.01); set('NRAD S 2', 5); set('EP0 S 2', 0.001); set('EP2 S 2', 0.0005)");
    ok("set('APE S 2', 'CIR'); set('SZY S 2', 20); set('MX_APE S 2', 20)");
    auto& s = dynamic_cast<k_Qcon&>(*g_seq_surf_list.get_surface(1));
    ASSERT_EQ(s.get_semi_aperture(), 20.0);
    const Profile f{0.01, 0.0, 5.0, {0.001, 0, 0.0005, 0, 0, 0, 0}};
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i <= 400; ++i) {
        const double z = f.at(20.0 * i / 400.0)[0];
        lo = std::min(lo, z);
        hi = std::max(hi, z);
    }
    ASSERT_GT(hi, 10.0);  // the departure dominates out there
    EXPECT_LE(s.box_min.ref_at(0).z(), lo);
    EXPECT_GE(s.box_max.ref_at(0).z(), hi);
}
