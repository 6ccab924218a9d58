// The installation's glass catalogue as the program loads it at start-up,
// checked against the makers' and the literature's published figures: nd (and
// nF, nC or the Abbe number vd where published) of every glass, the temperature
// coefficient of N-BK7, and the normal-incidence reflectances of the mirror
// metals. Indices are read as the program holds them, relative to its air.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "materials/glasses_in_use.hpp"
#include "system/wavelength_list.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

constexpr double d_line = 0.5875618, F_line = 0.4861327, C_line = 0.6562725, e_line = 0.5460740;

class Catalogue : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();

    void SetUp() override { ok("pause_undo()"); }
    void TearDown() override { ok("set('TEM', 20) while num_of('W') > 1 do del('W 2') end unpause_undo()"); }
    void ok(const std::string& line) { ASSERT_EQ(vrl.run(line).error, "") << line; }
    // The system's wavelengths become these, in order.
    void wavelengths(const std::vector<double>& wl) {
        ok("while num_of('W') > 1 do del('W 2') end set('WL W 1', " + std::to_string(wl[0]) + ")");
        for (std::size_t i = 1; i < wl.size(); ++i) {
            char line[80];
            std::snprintf(line, sizeof line, "ins_wl(%zu, %.9g)", i + 1, wl[i]);
            ok(line);
        }
    }
    static std::complex<double> index(const std::string& glass, std::uint64_t wl) {
        const auto g = glasses_in_use().find_glass(glass);
        EXPECT_TRUE(g) << glass;
        return g ? g->get_index(wl, 0) : 0.0;
    }
    // Relative to the program's air at the same wavelength and environment.
    static double relative(const std::string& glass, std::uint64_t wl) {
        return index(glass, wl).real() / index("AIR", wl).real();
    }
    // Normal-incidence reflectance of the bulk medium in air.
    static double reflectance(const std::string& glass, std::uint64_t wl) {
        const std::complex<double> n0 = index("AIR", wl), n = index(glass, wl);
        return std::norm((n0 - n) / (n0 + n));
    }
};

struct Published {
    const char* glass;
    double nd;
    double vd;  // 0: not checked
};

}  // namespace

TEST_F(Catalogue, EveryGlassGivesItsPublishedIndexAndAbbeNumber) {
    // SCHOTT data sheets; Malitson's silica and calcium fluoride (nd of the
    // makers' data sheets for those materials).
    const Published glasses[] = {
        {"N-BK7|SCHOTT", 1.51680, 64.17},  {"N-SK16|SCHOTT", 1.62041, 60.32}, {"N-BAK4|SCHOTT", 1.56883, 55.98},
        {"N-K5|SCHOTT", 1.52249, 59.48},   {"N-LAK9|SCHOTT", 1.69100, 54.71}, {"N-F2|SCHOTT", 1.62005, 36.43},
        {"F2|SCHOTT", 1.62004, 36.37},     {"N-SF5|SCHOTT", 1.67271, 32.25}, {"N-SF6|SCHOTT", 1.80518, 25.36},
        {"N-SF11|SCHOTT", 1.78472, 25.68}, {"SF10|SCHOTT", 1.72825, 28.41},  {"FUSED_SILICA|MISC", 1.45846, 0},
        {"CAF2|MISC", 1.43385, 0},
    };
    wavelengths({d_line, F_line, C_line});
    for (const Published& p : glasses) {
        const double nd = relative(p.glass, 0), nF = relative(p.glass, 1), nC = relative(p.glass, 2);
        // To the printed digits: the value rounds to the published one.
        EXPECT_LT(std::abs(nd - p.nd), 5e-6) << p.glass << " nd " << nd;
        if (p.vd != 0) {
            EXPECT_LT(std::abs((nd - 1) / (nF - nC) - p.vd), 0.005) << p.glass;
        }
    }
    // N-BK7's published nF and nC, fused silica's vd to the printed 67.8.
    EXPECT_LT(std::abs(relative("N-BK7|SCHOTT", 1) - 1.52238), 5e-6);
    EXPECT_LT(std::abs(relative("N-BK7|SCHOTT", 2) - 1.51432), 5e-6);
    const double vd_silica = (relative("FUSED_SILICA|MISC", 0) - 1) /
                             (relative("FUSED_SILICA|MISC", 1) - relative("FUSED_SILICA|MISC", 2));
    EXPECT_LT(std::abs(vd_silica - 67.8), 0.05);

    // Everything in the data file was loaded.
    EXPECT_EQ(glasses_in_use().get_loaded().size(), 1u + 13u + 3u);
    EXPECT_EQ(vrl.run("").err, "");
}

TEST_F(Catalogue, NBK7FollowsItsPublishedTemperatureCoefficient) {
    // SCHOTT N-BK7 data sheet: absolute dn/dT at the e line, +20 to +40 C:
    // 1.6e-6 per kelvin.
    wavelengths({e_line});
    const double n20 = index("N-BK7|SCHOTT", 0).real();
    ok("set('TEM', 40)");
    const double n40 = index("N-BK7|SCHOTT", 0).real();
    EXPECT_NEAR((n40 - n20) / 20, 1.6e-6, 0.05e-6);
}

TEST_F(Catalogue, MirrorMetalsReflectAsPublished) {
    // Normal-incidence reflectances of evaporated films in the literature:
    // silver about 0.97-0.98 at 550 nm, aluminium 0.91-0.92 at 550 nm with its
    // minimum of about 0.86-0.87 near 825 nm, gold about 0.8 at 550 nm, above
    // 0.95 from 700 nm on and below 0.5 at 500 nm.
    std::vector<double> wl = {0.55, 0.50, 0.70};
    for (double w = 0.76; w <= 0.90 + 1e-9; w += 0.01) wl.push_back(w);
    wavelengths(wl);
    EXPECT_GT(reflectance("AG|METAL", 0), 0.97);
    EXPECT_LT(reflectance("AG|METAL", 0), 0.99);
    EXPECT_GT(reflectance("AL|METAL", 0), 0.91);
    EXPECT_LT(reflectance("AL|METAL", 0), 0.92);
    EXPECT_NEAR(reflectance("AU|METAL", 0), 0.79, 0.03);
    EXPECT_LT(reflectance("AU|METAL", 1), 0.5);
    EXPECT_GT(reflectance("AU|METAL", 2), 0.95);
    std::uint64_t lowest = 3;
    for (std::uint64_t i = 3; i < wl.size(); ++i)
        if (reflectance("AL|METAL", i) < reflectance("AL|METAL", lowest)) lowest = i;
    EXPECT_NEAR(wl[lowest], 0.825, 0.03);
    EXPECT_GT(reflectance("AL|METAL", lowest), 0.85);
    EXPECT_LT(reflectance("AL|METAL", lowest), 0.88);
}
