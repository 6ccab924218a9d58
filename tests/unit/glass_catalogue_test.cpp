// The installation's glass catalogue as the program loads it at start-up,
// checked against the makers' and the literature's published figures: nd and
// the Abbe number vd of every glass of the makers' table, at the temperature of
// its data, nd (and nF, nC or vd where published) of the other media, the
// temperature coefficient of N-BK7, and the normal-incidence reflectances of
// the mirror metals. Indices are read as the program holds them, relative to
// its air.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <sstream>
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
        char line[80];
        std::snprintf(line, sizeof line, "set('WL W 1', %.9g)", wl[0]);
        ok("while num_of('W') > 1 do del('W 2') end " + std::string(line));
        for (std::size_t i = 1; i < wl.size(); ++i) {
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

// The rows of the makers' table as the installation holds it, each field by its
// column name.
std::vector<std::map<std::string, std::string>> makers_table() {
    std::ifstream file(VRL_BIN_DIR "/scripts/vireloth_glass_catalog.tsv");
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<std::string> header;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
        if (line.back() == '\t') fields.emplace_back();
        if (header.empty()) {
            header = fields;
            continue;
        }
        EXPECT_EQ(fields.size(), header.size()) << line;
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i) row[header[i]] = fields[i];
    }
    return rows;
}

}  // namespace

TEST_F(Catalogue, EveryMakersGlassGivesItsPublishedIndexAndAbbeNumber) {
    // The makers' nd and vd are rounded (nd to 5e-6; vd to 0.005, and one SCHOTT
    // glass's published vd is 0.009 off its own formula). Each glass is taken at
    // the temperature of its data, relative to air there: 25 degrees for OHARA,
    // 20 for the others. LF7|SCHOTT has no published figures: it, and every other
    // glass, gives the maker's Sellmeier formula at the d line.
    const auto rows = makers_table();
    ASSERT_EQ(rows.size(), 638u);
    std::map<std::string, std::size_t> per_catalogue;
    wavelengths({d_line, F_line, C_line});
    for (const double T : {20.0, 25.0}) {
        ok("set('TEM', " + std::to_string(T) + ")");
        for (const auto& r : rows) {
            const double data_T = r.at("temperature_c").empty() ? 20.0 : std::stod(r.at("temperature_c"));
            if (data_T != T) continue;
            const std::string glass = r.at("glass") + "|" + r.at("catalogue");
            ++per_catalogue[r.at("catalogue")];
            const double nd = relative(glass, 0), nF = relative(glass, 1), nC = relative(glass, 2);
            const double s = d_line * d_line;
            double m = 1;
            for (const char* i : {"1", "2", "3"})
                m += std::stod(r.at(std::string("b") + i)) * s / (s - std::stod(r.at(std::string("c") + i + "_um2")));
            EXPECT_NEAR(nd, std::sqrt(m), 1e-12) << glass;
            if (r.at("nd").empty()) {
                EXPECT_EQ(glass, "LF7|SCHOTT");
                continue;
            }
            EXPECT_LT(std::abs(nd - std::stod(r.at("nd"))), 5e-6) << glass << " nd " << nd;
            EXPECT_LT(std::abs((nd - 1) / (nF - nC) - std::stod(r.at("vd"))), 0.01) << glass;
        }
    }
    EXPECT_EQ(per_catalogue, (std::map<std::string, std::size_t>{{"CDGM", 259}, {"OHARA", 222}, {"SCHOTT", 157}}));
    // Every glass of the table and the five other media were loaded.
    EXPECT_EQ(glasses_in_use().get_loaded().size(), 1u + 638u + 5u);
    EXPECT_EQ(vrl.run("").err, "");
}

TEST_F(Catalogue, OtherMediaGiveTheirPublishedIndices) {
    // Malitson's silica and calcium fluoride (nd of the makers' data sheets for
    // those materials).
    wavelengths({d_line, F_line, C_line});
    EXPECT_LT(std::abs(relative("FUSED_SILICA|MISC", 0) - 1.45846), 5e-6);
    EXPECT_LT(std::abs(relative("CAF2|MISC", 0) - 1.43385), 5e-6);
    // Fused silica's vd to the printed 67.8.
    const double vd_silica = (relative("FUSED_SILICA|MISC", 0) - 1) /
                             (relative("FUSED_SILICA|MISC", 1) - relative("FUSED_SILICA|MISC", 2));
    EXPECT_LT(std::abs(vd_silica - 67.8), 0.05);
    // N-BK7's published nF and nC.
    EXPECT_LT(std::abs(relative("N-BK7|SCHOTT", 1) - 1.52238), 5e-6);
    EXPECT_LT(std::abs(relative("N-BK7|SCHOTT", 2) - 1.51432), 5e-6);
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
