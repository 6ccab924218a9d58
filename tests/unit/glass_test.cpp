// The glass and its index cache, against published values and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/exceptions.hpp"
#include "core/reaction.hpp"
#include "core/zoom_state.hpp"
#include "materials/glass.hpp"
#include "materials/index_environment.hpp"
#include "test_support.hpp"

namespace {

using S = k_Type_MaterialStatus;
const double kD = 0.5875618;  // helium d-line, um

// A wavelength list of the test's own: wavelengths and environment as zoomable values.
struct Waves {
    explicit Waves(std::vector<double> wls) {
        for (double w : wls) wl.push_back(std::make_unique<k_Zoom_P<double>>(w));
    }
    k_WaveView view() const {
        k_WaveView v;
        for (const auto& w : wl) v.wl.push_back(w.get());
        v.tem = &tem;
        v.pre = &pre;
        v.rh = &rh;
        return v;
    }
    std::vector<std::unique_ptr<k_Zoom_P<double>>> wl;
    k_Zoom_P<double> tem{20.0};
    k_Zoom_P<double> pre{1.0};
    k_Zoom_P<double> rh{0.0};
};

k_Params_GlassInformation info(const std::string& name, double density = 2.51) {
    k_Params_GlassInformation i;
    i.name = name;
    i.density = density;
    return i;
}

// N-BK7, published Sellmeier coefficients (C in um^2), range 0.3 to 2.5 um.
std::unique_ptr<k_Dispersor_Interface> nbk7() {
    return std::make_unique<k_Sellmeier_Dispersion>(std::valarray<double>{
        1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653, 0.3, 2.5});
}

struct Zooms {
    explicit Zooms(std::uint64_t n) { sys_set_zooms(n); }
    ~Zooms() { sys_dezoom_to(0); }
};

}  // namespace

TEST(GlassIndex, StandardAirAtTheDLine) {
    // Edlen's standard air, dry, 1 atm: (n - 1) 1e8 = 27716.1 at 15 C; scaled by
    // 1 / (1 + 5 * 0.0034785) at 20 C.
    k_Glass air(0);
    Waves w({kD});
    w.tem.set(0, 15.0);
    ASSERT_EQ(air.update_cache(w.view()), S::SUCCESS);
    EXPECT_NEAR(air.get_index(0, 0).real(), 1.00027716, 5e-8);
    EXPECT_EQ(air.get_index(0, 0).imag(), 0.0);
    w.tem.set(0, 20.0);
    ASSERT_EQ(air.update_cache(w.view()), S::SUCCESS);
    EXPECT_NEAR(air.get_index(0, 0).real(), 1.00027242, 5e-8);
    EXPECT_EQ(air.get_absorption(0, 0), 0.0);
}

TEST(GlassIndex, NBK7RelativeToAirAtTheDLine) {
    k_Glass air(0);
    k_Glass glass(info("N-BK7"), nbk7(), 0);
    Waves w({0.4861327, kD, 0.6562725});
    ASSERT_EQ(air.update_cache(w.view()), S::SUCCESS);
    ASSERT_EQ(glass.update_cache(w.view()), S::SUCCESS);
    // Catalogue nF, nd, nC (relative to air at 20 C).
    const double published[] = {1.52238, 1.51680, 1.51432};
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_NEAR(glass.get_index(i, 0).real() / air.get_index(i, 0).real(), published[i], 1e-5) << i;
}

TEST(GlassIndex, TemperatureModelOfTheGlass) {
    // The worked TIE-19 example through a glass: a Sellmeier glass whose formula
    // gives the relative index at the d-line, measured at 25 C, used at 40 C.
    const k_Params_Schott s{2e-6, 1e-8, 0, 5e-7, 0, 0.2, 20, 25};
    auto disp = std::make_unique<k_Sellmeier_Dispersion>(
        std::valarray<double>{1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144,
                              103.560653, 0.3, 2.5},
        std::make_unique<k_Schott_dndt>(s, s));
    k_Glass glass(info("G"), std::move(disp), 0);
    Waves w({kD});
    w.tem.set(0, 40.0);
    ASSERT_EQ(glass.update_cache(w.view()), S::SUCCESS);
    // Hand evaluation: air at 25 C (Edlen) makes it absolute, back to T_ref, on to 40.
    const double s2 = kD * kD;
    const double nrel = std::sqrt(1 + 1.03961212 * s2 / (s2 - 0.00600069867) +
                                  0.231792344 * s2 / (s2 - 0.0200179144) +
                                  1.01046945 * s2 / (s2 - 103.560653));
    auto D = [&](double T) {
        const double dT = T - 20;
        return 2e-6 * dT + 1e-8 * dT * dT + 5e-7 * dT / (s2 - 0.04);
    };
    double t = nrel * 1.00026785;
    t = (t + std::sqrt(t * t + D(25) * (D(25) + 2))) / (D(25) + 2);
    EXPECT_NEAR(glass.get_index(0, 0).real(), t + (t * t - 1) * D(40) / (2 * t), 2e-8);
}

TEST(GlassIndex, AbsorptionOverAThickness) {
    // A published internal transmittance of 0.992 over 25 mm is a power ratio; the
    // table takes its square root (amplitude). Over d mm the power is 0.992^(d/25).
    auto absorber = std::make_unique<k_Ord_lerp_Absorber>(std::valarray<double>{0.35, 0.45},
                                                          std::valarray<double>{std::sqrt(0.992), std::sqrt(0.992)},
                                                          25.0);
    k_Glass glass(info("ABS"), nbk7(), std::make_unique<k_Quad_CTE>(), std::move(absorber), 0);
    Waves w({0.4});
    ASSERT_EQ(glass.update_cache(w.view()), S::SUCCESS);
    const double a = glass.get_absorption(0, 0);
    for (double d : {25.0, 10.0, 100.0}) {
        const double amplitude = std::exp(a * d / 10.0);
        EXPECT_NEAR(amplitude * amplitude, std::pow(0.992, d / 25.0), 1e-12) << d;
    }
}

TEST(GlassCache, EvaluatesOnlyStaleEntries) {
    k_Glass air(0);
    const std::uint64_t e0 = air.evaluation_count();  // built current with the system's
    Waves w({0.45, 0.55, 0.65});
    EXPECT_EQ(air.update_cache(w.view()), S::SUCCESS);
    EXPECT_EQ(air.evaluation_count() - e0, 3u);
    EXPECT_EQ(air.update_cache(w.view()), S::SUCCESS);
    EXPECT_EQ(air.evaluation_count() - e0, 3u);  // nothing changed

    w.tem.set(0, 25.0);  // the environment: every entry
    air.update_cache(w.view());
    EXPECT_EQ(air.evaluation_count() - e0, 6u);
    w.wl[1]->set(0, 0.5);  // one wavelength: its entry only
    air.update_cache(w.view());
    EXPECT_EQ(air.evaluation_count() - e0, 7u);
    EXPECT_EQ(air.cached_wavelength(1, 0), 0.5);

    // A wavelength inserted in the middle: one entry appended, every entry whose
    // position now holds another wavelength recomputed.
    w.wl.insert(w.wl.begin() + 1, std::make_unique<k_Zoom_P<double>>(0.48));
    air.update_cache(w.view());
    EXPECT_EQ(air.cache_size(), 4u);
    EXPECT_EQ(air.evaluation_count() - e0, 10u);
    k_Glass fresh(0);
    fresh.update_cache(w.view());
    for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(air.get_index(i, 0), fresh.get_index(i, 0)) << i;

    // Removing from the end; no wavelengths at all.
    w.wl.pop_back();
    air.update_cache(w.view());
    EXPECT_EQ(air.cache_size(), 3u);
    w.wl.clear();
    EXPECT_EQ(air.update_cache(w.view()), S::SUCCESS);
    EXPECT_EQ(air.cache_size(), 0u);
}

TEST(GlassCache, OutOfRangeReadsGiveTheNullIndex) {
    k_Glass air(0);
    Waves w({0.55});
    air.update_cache(w.view());
    EXPECT_EQ(air.get_index(1, 0), std::complex<double>(0, 0));
    EXPECT_EQ(air.get_index(0, 3), std::complex<double>(0, 0));  // beyond the last zoom position
    EXPECT_EQ(air.get_absorption(7, 0), 0.0);
    EXPECT_EQ(air.get_omega(9), 0.0);
    Eigen::Vector3d v(1, 2, 3);
    EXPECT_EQ(air.get_index_gradient(5, 0, v), std::complex<double>(0, 0));
    EXPECT_EQ(v, Eigen::Vector3d::Zero());
    // A glass never refreshed has no entries at all.
    k_Glass bare(info("BARE"), nbk7(), 0);
    EXPECT_EQ(bare.get_index(0, 0), std::complex<double>(0, 0));
}

TEST(GlassCache, ZoomedEnvironmentAndWavelength) {
    Zooms zooms(2);
    k_Glass air(0);
    const std::uint64_t e0 = air.evaluation_count();  // built current with the system's
    Waves w({0.45, 0.55});
    w.tem.zoom();
    w.tem.set(1, 30.0);
    w.tem.set(2, 40.0);
    ASSERT_EQ(air.update_cache(w.view()), S::SUCCESS);
    EXPECT_TRUE(air.entry_zoomed(0));
    EXPECT_TRUE(air.omega_zoomed());
    EXPECT_FALSE(air.wavelength_entry_zoomed(0));
    EXPECT_EQ(air.evaluation_count() - e0, 6u);
    // Warmer air, lower index.
    EXPECT_GT(air.get_index(0, 0).real(), air.get_index(0, 1).real());
    EXPECT_GT(air.get_index(0, 1).real(), air.get_index(0, 2).real());

    w.wl[1]->zoom();
    w.wl[1]->set(2, 0.6);
    air.update_cache(w.view());
    EXPECT_TRUE(air.wavelength_entry_zoomed(1));
    EXPECT_EQ(air.evaluation_count() - e0, 7u);  // position 2 of entry 1
    EXPECT_EQ(air.cached_wavelength(1, 2), 0.6);

    w.tem.dezoom(0);
    w.wl[1]->dezoom(0);
    air.update_cache(w.view());
    EXPECT_FALSE(air.entry_zoomed(0));
    EXPECT_FALSE(air.omega_zoomed());
}

TEST(GlassCache, FailedEntriesAndTheLastStatus) {
    k_Glass air(0);
    Waves w({0.1, 0.55});
    EXPECT_EQ(air.update_cache(w.view()), S::WL_OUT_OF_RANGE);
    EXPECT_EQ(air.get_index(0, 0), std::complex<double>(0, 0));
    EXPECT_EQ(air.update_cache(w.view()), S::SUCCESS);  // not evaluated again

    // Two failing entries: the later one's status.
    k_Glass glass(info("G"), nbk7(), 0);
    Waves bad({0.1, 0.55, 0.55});
    bad.tem.set(0, 200.0);  // beyond the Schott model's range: every entry
    bad.wl[1]->set(0, 0.2);
    EXPECT_EQ(glass.update_cache(bad.view()), S::TEM_OUT_OF_RANGE);
}

// Why an entry has no index, in words, with the ranges of the models.
TEST(GlassCache, FaultsInWords) {
    k_Glass glass(info("G"), nbk7(), 0);
    Waves w({0.55, 0.1});
    glass.update_cache(w.view());
    EXPECT_EQ(glass.index_fault(0, 0), "");
    EXPECT_EQ(glass.index_fault(1, 0), "0.1 µm is outside G's range 0.3–2.5 µm");
    EXPECT_EQ(glass.first_index_fault(), "0.1 µm is outside G's range 0.3–2.5 µm");
    w.wl[1]->set(0, 0.55);
    w.tem.set(0, 200.0);
    glass.update_cache(w.view());
    EXPECT_EQ(glass.first_index_fault(), "200 °C is outside G's temperature range -100 to 140 °C");
    w.tem.set(0, 20.0);
    w.pre.set(0, 3.0);
    glass.update_cache(w.view());
    // The glass's own model takes 0 to 20 atm; its air, 600 to 1200 hPa.
    EXPECT_EQ(glass.first_index_fault(), "3 atm is outside G's pressure range 0.592154–1.18431 atm");
    w.pre.set(0, 1.0);
    glass.update_cache(w.view());
    EXPECT_EQ(glass.first_index_fault(), "");

    // Data measured at 120 degrees, where the air they are relative to has no
    // index: no temperature of the glass's own range helps, and the words say
    // whose temperature it is.
    k_Params_Schott hot;
    hot.T_mes = 120.0;
    k_Glass measured_hot(info("HOT"),
                         std::make_unique<k_Sellmeier_Dispersion>(
                             std::valarray<double>{1.03961212, 0.231792344, 1.01046945, 0.00600069867,
                                                   0.0200179144, 103.560653, 0.3, 2.5},
                             std::make_unique<k_Schott_dndt>(hot, hot)),
                         0);
    EXPECT_EQ(measured_hot.update_cache(w.view()), S::TEM_OUT_OF_RANGE);
    EXPECT_EQ(measured_hot.first_index_fault(),
              "HOT's data temperature 120 °C is outside the air model's -40 to 100 °C: it has no index at any "
              "temperature");
}

TEST(GlassConstruction, Refusals) {
    struct Case {
        k_Params_GlassInformation info;
        bool dispersor, cte, transmitter;
        const char* message;
    } cases[] = {
        {info("GLASS_"), true, true, true, "Could not construct glass: Invalid name!"},
        {info(""), true, true, true, "Could not construct glass: Invalid name!"},
        {info("", -0.1), true, true, true, "Could not construct glass: Invalid density!"},
        {info("G", std::nan("")), true, true, true, "Could not construct glass: Invalid density!"},
        {info("G", HUGE_VAL), true, true, true, "Could not construct glass: Invalid density!"},
        {info("G"), false, true, true, "Could not construct glass: Empty dispersor!"},
        {info(""), false, true, true, "Could not construct glass: Empty dispersor!"},
        {info("G"), true, false, true, "Could not construct glass: Empty CTE!"},
        {info("G"), true, true, false, "Could not construct glass: Empty internal transmitter!"},
    };
    const std::uint64_t live = live_glass_count();
    for (const Case& c : cases) {
        EXPECT_EQ(message_of<APPception>([&] {
                      k_Glass g(c.info, c.dispersor ? nbk7() : nullptr,
                                c.cte ? std::make_unique<k_Quad_CTE>() : nullptr,
                                c.transmitter ? std::make_unique<k_OrdAbsorber>() : nullptr, 0);
                  }),
                  c.message)
            << c.info.name;
        EXPECT_EQ(live_glass_count(), live);  // nothing left behind
    }
}

TEST(GlassDenizen, ParametersInfoAndReactions) {
    k_Glass g(info("G"), nbk7(), 3);
    EXPECT_EQ(g.get_active_params(),
              (std::vector<k_Type_Params>{k_Type_Params::GP0, k_Type_Params::GP1, k_Type_Params::GP2}));
    g.set_value(k_Type_Params::GP1, 0, k_Prm_Value(2.5));
    EXPECT_EQ(std::get<double>(g.get_value(k_Type_Params::GP1, 0)), 2.5);
    EXPECT_EQ(message_of<APPception>([&] { g.set_reaction(k_Type_Params::GP1, k_Reaction{}); }),
              "Reactions not supported for material parameters.");
    EXPECT_EQ(message_of<APPception>([&] { g.set_value(k_Type_Params::X, 0, k_Prm_Value(1.0)); })
                  .find("Parameter not valid!") != std::string::npos,
              true);

    k_Glass air(0);
    const std::string text = air.get_info();
    EXPECT_EQ(text.rfind(" ---Glass Info:\n\t\tname\t=\tAIR\n\t\tg/cm^3\t=\t0.001225\n\t\tgrin\t=\tNONE\n"
                         "\t\tstate\t=\tGAS\n\t\tr_cost\t=\t0\n",
                         0),
              0u);
    EXPECT_NE(text.find("Gas Dispersion (Bach)"), std::string::npos);
    EXPECT_NE(text.find("Ordinary Absorber"), std::string::npos);
    EXPECT_NE(text.find("Quadratic Polynomial"), std::string::npos);
    EXPECT_EQ(air.listing(), text);
    EXPECT_TRUE(air.get_index_table(false).empty());
    EXPECT_EQ(air.get_index_e(0, 0), air.get_index(0, 0));
    EXPECT_EQ(air.get_state(), k_Type_Matter::GAS);
    EXPECT_TRUE(air.is_homogeneous());
    EXPECT_EQ(air.get_grin_step(0), 0.1);
}

TEST(GlassDenizen, MaterialHandlesListByName) {
    k_Zoom_P<std::shared_ptr<k_Material_Interface>> handle{std::make_shared<k_Glass>(0)};
    handle.set_label("GLS");
    EXPECT_NE(handle.listing().find("AIR"), std::string::npos);
}
