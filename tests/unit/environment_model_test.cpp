#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <valarray>

#include "base/exceptions.hpp"
#include "materials/absorption.hpp"
#include "materials/index_environment.hpp"
#include "materials/thermal_expansion.hpp"

namespace {

using S = k_Type_MaterialStatus;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kD = 0.5875618;     // helium d-line, um
const double kAir20 = 1.00027242;  // standard air at the d-line, 20 degrees, 1 atm
const double kAir25 = 1.00026785;  // the same at 25 degrees

k_IndexQuery query(double n, double wl, double tem, double pre = 1.0, double rh = 0.0) {
    return k_IndexQuery{n, 0.0, wl, tem, pre, rh};
}

template <class F>
void expect_refused(F&& f, const std::string& msg) {
    try {
        f();
        ADD_FAILURE() << "not refused, expected: " << msg;
    } catch (const APPception& e) {
        EXPECT_EQ(e.what(), msg);
    }
}

// ---- gas environment ------------------------------------------------------------------

TEST(GasEnvironment, Ranges) {
    const k_Gas_dndtdp g{k_Params_Gas{}};
    struct Case {
        double tem, pre, rh;
        S status;
    };
    const Case cases[] = {
        {-40, 1, 0, S::SUCCESS},
        {100, 1, 100, S::SUCCESS},
        {20, 0.5921539600296077, 0, S::SUCCESS},
        {20, 1.1843079200592155, 0, S::SUCCESS},
        {-40.01, 1, 0, S::TEM_OUT_OF_RANGE},
        {kNaN, 1, 0, S::TEM_OUT_OF_RANGE},
        {20, 0.59, 0, S::PRE_OUT_OF_RANGE},
        {20, 1.19, 0, S::PRE_OUT_OF_RANGE},
        {20, 1, 100.5, S::RH_OUT_OF_RANGE},
        {20, 1, -1, S::RH_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        k_IndexQuery q{1.0003, 0.25, kD, c.tem, c.pre, c.rh};
        EXPECT_EQ(g.evaluate(q), c.status) << c.tem << " " << c.pre << " " << c.rh;
        if (c.status != S::SUCCESS) {
            EXPECT_EQ(q.n, 0.0);
        }
        EXPECT_EQ(q.k, 0.25);  // never touched
    }
}

TEST(GasEnvironment, ConstructionChecks) {
    const std::string bad = "Could not construct index environmental model: check parameters!";
    struct Case {
        double F, T_m;
        bool ok;
    };
    const Case cases[] = {
        {0.0034785, 15, true},  // zero of the denominator at -272.48 degrees
        {0.05, 15, false},      // at -5
        {-0.01, 15, true},      // at 115
        {-0.02, 15, false},     // at 65
        {0.0, 15, true},
        {-0.0, 15, true},
        {0.02, 10, false},      // at -40: the index would be infinite there
        {-0.01, 0, false},      // at 100
        {kNaN, 15, false},
        {0.0034785, kNaN, false},
        {kInf, 15, false},
    };
    for (const Case& c : cases) {
        k_Params_Gas p;
        p.F = c.F;
        p.T_m = c.T_m;
        if (c.ok) {
            EXPECT_NO_THROW(k_Gas_dndtdp{p}) << c.F;
        } else {
            expect_refused([&] { k_Gas_dndtdp g{p}; }, bad);
        }
    }
}

// ---- Schott TIE-19 --------------------------------------------------------------------

k_Params_Schott set(double D0, double D1, double D2, double E0, double E1, double lTK,
                    double T_ref, double T_mes) {
    return k_Params_Schott{D0, D1, D2, E0, E1, lTK, T_ref, T_mes};
}

TEST(SchottEnvironment, WorkedExample) {
    const k_Params_Schott s = set(2e-6, 1e-8, 0, 5e-7, 0, 0.2, 20, 25);
    const k_Schott_dndt m(s, k_Params_Schott{});
    k_IndexQuery q = query(1.4921534628943784, kD, 40);
    ASSERT_EQ(m.evaluate(q), S::SUCCESS);
    EXPECT_NEAR(q.n, 1.49257712, 5e-9);

    // Hand evaluation with the published air index at 25 degrees.
    const double s2 = kD * kD;
    auto D = [&](double T) {
        const double dT = T - 20;
        return 2e-6 * dT + 1e-8 * dT * dT + 5e-7 * dT / (s2 - 0.04);
    };
    double t = 1.4921534628943784 * kAir25;
    const double o = D(25), r = D(40);
    t = (t + std::sqrt(t * t + o * (o + 2))) / (o + 2);
    EXPECT_NEAR(q.n, t + (t * t - 1) * r / (2 * t), 1e-8);
}

TEST(SchottEnvironment, ZeroAndLinearModels) {
    // Zero model: relative index times air at 20 degrees; air itself at T_mes = 25.
    const k_Schott_dndt zero(k_Params_Schott{}, k_Params_Schott{});
    k_IndexQuery q = query(1.5, kD, 35);
    ASSERT_EQ(zero.evaluate(q), S::SUCCESS);
    EXPECT_NEAR(q.n, 1.5 * kAir20, 1e-8);
    const k_Schott_dndt at25(set(0, 0, 0, 0, 0, 0, 25, 25), k_Params_Schott{});
    k_IndexQuery a = query(1.0, kD, 20);
    ASSERT_EQ(at25.evaluate(a), S::SUCCESS);
    EXPECT_NEAR(a.n, kAir25, 5e-9);

    // D0 only, 10 degrees above T_ref: dn = (t^2 - 1)/(2t) * 1e-5. The extraordinary
    // set is used by evaluate_e alone.
    const k_Schott_dndt lin(set(1e-6, 0, 0, 0, 0, 0, 20, 20), k_Params_Schott{});
    const double t = 1.5 * kAir20;
    k_IndexQuery o = query(1.5, kD, 30), e = query(1.5, kD, 30);
    ASSERT_EQ(lin.evaluate(o), S::SUCCESS);
    EXPECT_NEAR(o.n, t + (t * t - 1) * 1e-5 / (2 * t), 1e-8);
    const k_Schott_dndt swapped(k_Params_Schott{}, set(1e-6, 0, 0, 0, 0, 0, 20, 20));
    ASSERT_EQ(swapped.evaluate_e(e), S::SUCCESS);
    EXPECT_EQ(e.n, o.n);
    k_IndexQuery z = query(1.5, kD, 30);
    ASSERT_EQ(swapped.evaluate(z), S::SUCCESS);
    EXPECT_NEAR(z.n, t, 1e-8);
}

// Just inside the bound the model still answers, with the closed form.
TEST(SchottEnvironment, ResonanceTermUpToItsBound) {
    const double wl = std::sqrt(0.25 + 1e-6 / 0.4999);  // term = 1e-6 / (wl^2 - 0.25) = 0.4999
    const k_Schott_dndt m(set(0, 0, 0, 1e-7, 0, 0.5, 20, 20), k_Params_Schott{});
    k_IndexQuery q = query(1.5, wl, 30);
    ASSERT_EQ(m.evaluate(q), S::SUCCESS);
    k_IndexQuery air = query(1.0, wl, 20);
    ASSERT_EQ(k_Schott_dndt(k_Params_Schott{}, k_Params_Schott{}).evaluate(air), S::SUCCESS);
    const double t = 1.5 * air.n, D = 1e-6 / (wl * wl - 0.25);
    EXPECT_NEAR(D, 0.4999, 1e-9);
    EXPECT_NEAR(q.n, t + (t * t - 1) * D / (2 * t), 1e-12);
}

TEST(SchottEnvironment, Failures) {
    struct Case {
        const char* what;
        k_Params_Schott s;
        k_IndexQuery q;
        S status;
    };
    const Case cases[] = {
        // The pole comes before every range check, even with zero coefficients.
        {"at the pole", set(0, 0, 0, 0, 0, 0.5, 20, 20), query(1.5, 0.5, 500), S::SCHOTT_ARITH_FAULT},
        {"at the pole of a negative lTK", set(0, 0, 0, 1e-7, 0, -0.5, 20, 20), query(1.5, 0.5, 30),
         S::SCHOTT_ARITH_FAULT},
        {"next to the pole", set(0, 0, 0, 1e300, 0, 0.5, 20, 20),
         query(1.5, std::nextafter(0.5, 1.0), 30), S::SCHOTT_ARITH_FAULT},
        // Finite but no glass's index: n would be 3.8e9 one step from the pole and
        // 418 at 1e-9 um from it; the resonance term is bounded at 0.5.
        {"one step from the pole", set(0, 0, 0, 1e-7, 0, 0.5, 20, 20),
         query(1.5, std::nextafter(0.5, 1.0), 30), S::SCHOTT_ARITH_FAULT},
        {"1e-9 um from the pole", set(0, 0, 0, 1e-7, 0, 0.5, 20, 20), query(1.5, 0.5 + 1e-9, 30),
         S::SCHOTT_ARITH_FAULT},
        {"term just above the bound", set(0, 0, 0, 1e-7, 0, 0.5, 20, 20),
         query(1.5, std::sqrt(0.25 + 1e-6 / 0.5001), 30), S::SCHOTT_ARITH_FAULT},
        {"infinite index", set(1.4e306, 0, 0, 0, 0, 0, 20, 20), query(1.5, kD, 140),
         S::SCHOTT_ARITH_FAULT},
        {"bracket -2", set(-0.2, 0, 0, 0, 0, 0, 20, 20), query(1.5, kD, 30), S::SCHOTT_ARITH_FAULT},
        {"no real root", set(-0.1, 0, 0, 0, 0, 0, 20, 20), query(1.5, kD, 40), S::SCHOTT_ARITH_FAULT},
        {"NaN T_ref", set(0, 0, 0, 0, 0, 0, kNaN, 20), query(1.5, kD, 30), S::SCHOTT_ARITH_FAULT},
        {"tem", k_Params_Schott{}, query(1.5, kD, 140.5), S::TEM_OUT_OF_RANGE},
        {"pre", k_Params_Schott{}, query(1.5, kD, 20, 20.5), S::PRE_OUT_OF_RANGE},
        {"rh", k_Params_Schott{}, query(1.5, kD, 20, 1, 101), S::RH_OUT_OF_RANGE},
        {"air pressure", k_Params_Schott{}, query(1.5, kD, 20, 0.5), S::PRE_OUT_OF_RANGE},
        {"air temperature", set(0, 0, 0, 0, 0, 0, 20, 150), query(1.5, kD, 20), S::TEM_OUT_OF_RANGE},
        {"air wavelength", k_Params_Schott{}, query(1.5, 0.15, 20), S::WL_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        const k_Schott_dndt m(c.s, c.s);
        k_IndexQuery q = c.q;
        q.k = 0.125;
        EXPECT_EQ(m.evaluate(q), c.status) << c.what;
        EXPECT_EQ(q.n, 0.0) << c.what;
        EXPECT_EQ(q.k, 0.125) << c.what;
    }
}

// ---- absorption -----------------------------------------------------------------------

// Amplitude factor over d millimetres, as the tracer applies it.
double amplitude(double a, double d) { return std::exp(a * d / 10.0); }

TEST(OrdinaryAbsorber, ExtinctionOverAPath) {
    const k_OrdAbsorber abs;
    k_IndexQuery clear{1.5, 0.0, 0.5, 20, 1, 0};
    EXPECT_EQ(abs.evaluate(clear), 0.0);
    // Amplitude decays as exp(-2 pi k z / wl): 2 mm = 2000 um at 0.5 um.
    k_IndexQuery q{1.5, 1e-5, 0.5, 20, 1, 0};
    EXPECT_NEAR(amplitude(abs.evaluate(q), 2.0), std::exp(-2 * M_PI * 1e-5 * 2000 / 0.5), 1e-15);
    EXPECT_EQ(abs.evaluate_e(q), abs.evaluate(q));
}

// n + ik relative to air, made absolute by the environment model, then read by
// the absorber: the held k is n_air k, and the amplitude over a path is that of
// the given k over the air wavelength, the held k over the vacuum wavelength. A
// gas's n and k are absolute: its k stays, and meets the vacuum wavelength of
// the query's air.
TEST(OrdinaryAbsorber, KRelativeToAirAsItsIndex) {
    const k_OrdAbsorber abs;
    const k_Schott_dndt zero(k_Params_Schott{}, k_Params_Schott{});
    k_IndexQuery q = query(1.5, kD, 20);
    q.k = 1e-3;
    ASSERT_EQ(zero.evaluate(q), S::SUCCESS);
    EXPECT_NEAR(q.n, 1.5 * kAir20, 1e-8);
    EXPECT_NEAR(q.air, kAir20, 1e-8);
    EXPECT_EQ(q.k, 1e-3 * q.air);
    EXPECT_NEAR(q.n / q.k, 1.5 / 1e-3, 1e-9);
    const double d = 0.2;  // mm
    EXPECT_NEAR(amplitude(abs.evaluate(q), d), std::exp(-2 * M_PI * 1e-3 * d * 1e3 / kD), 1e-15);
    EXPECT_NEAR(amplitude(abs.evaluate(q), d), std::exp(-2 * M_PI * q.k * d * 1e3 / (kD * q.air)), 1e-15);

    const k_Gas_dndtdp gas{k_Params_Gas{}};
    k_IndexQuery g = query(1.0003, kD, 20);
    g.k = 1e-3;
    ASSERT_EQ(gas.evaluate(g), S::SUCCESS);
    EXPECT_EQ(g.k, 1e-3);
    EXPECT_NEAR(g.air, kAir20, 1e-8);
    EXPECT_NEAR(amplitude(abs.evaluate(g), d), std::exp(-2 * M_PI * 1e-3 * d * 1e3 / (kD * g.air)), 1e-15);
    // A clear gas, air itself among them, leaves air at 1: it meets no k.
    k_IndexQuery clear = query(1.0003, kD, 20);
    ASSERT_EQ(gas.evaluate(clear), S::SUCCESS);
    EXPECT_EQ(clear.air, 1.0);
    EXPECT_EQ(abs.evaluate(clear), 0.0);
}

TEST(InterpolatingAbsorber, TransmittanceOverAThickness) {
    const k_Ord_lerp_Absorber flat({0.4, 0.7, 0.5}, {0.9, 0.9, 0.9}, 10.0);
    k_IndexQuery in{1.5, 0, 0.55, 20, 1, 0}, out{1.5, 0, 0.75, 20, 1, 0};
    EXPECT_NEAR(flat.evaluate(in), -0.105360516, 1e-9);
    // Outside the table's range the glass is opaque: the exponent ln(1e-13).
    EXPECT_EQ(flat.evaluate(out), -29.933606208922594);
    EXPECT_NEAR(amplitude(flat.evaluate(in), 10.0), 0.9, 1e-15);
    EXPECT_NEAR(amplitude(flat.evaluate(in), 25.0), std::pow(0.9, 2.5), 1e-15);

    // A published internal transmittance (power) of 0.998 over 10 mm enters as its
    // square root; the power through 25 mm is then 0.998^2.5.
    const k_Ord_lerp_Absorber glass({0.5}, {std::sqrt(0.998)}, 10.0);
    k_IndexQuery g{1.5, 0, 0.5, 20, 1, 0};
    EXPECT_NEAR(std::pow(amplitude(glass.evaluate(g), 25.0), 2), std::pow(0.998, 2.5), 1e-14);

    // Exponents interpolate linearly: half way between 0.5 and 0.8 (slab 5 mm) the
    // slab transmits their geometric mean.
    const k_Ord_lerp_Absorber ramp({0.4, 0.6}, {0.5, 0.8}, 5.0);
    k_IndexQuery mid{1.5, 0, 0.5, 20, 1, 0};
    EXPECT_NEAR(amplitude(ramp.evaluate(mid), 5.0), std::sqrt(0.4), 1e-15);
    k_IndexQuery end{1.5, 0, 0.6, 20, 1, 0};
    EXPECT_NEAR(amplitude(ramp.evaluate(end), 5.0), 0.8, 1e-15);
}

TEST(InterpolatingAbsorber, SpecialValuesAndRefusals) {
    const k_Ord_lerp_Absorber a({0.4, 0.5, 0.6}, {0.0, 1.0, 1.2}, 2.0);
    k_IndexQuery q{1.5, 0, 0.4, 20, 1, 0};
    EXPECT_NEAR(a.evaluate(q), std::log(1e-13) * 10 / 2.0, 1e-12);
    q.wl = 0.5;
    EXPECT_EQ(a.evaluate(q), 0.0);
    q.wl = 0.6;
    EXPECT_GT(a.evaluate(q), 0.0);
    q.wl = kNaN;
    EXPECT_EQ(a.evaluate(q), -29.933606208922594);  // opaque: ln(1e-13)

    const std::string bad_t = "Could not construct internal transmitter: invalid transmittance!";
    const std::string bad_d = "Could not update absorber: invalid slab thickness!";
    for (double t : {-0.1, kNaN, kInf})
        expect_refused([&] { k_Ord_lerp_Absorber x({0.5, 0.6}, {0.9, t}, 1.0); }, bad_t);
    for (double d : {0.0, -1.0, kNaN, kInf})
        expect_refused([&] { k_Ord_lerp_Absorber x({0.5}, {0.9}, d); }, bad_d);
    // Table first, then transmittance, then thickness.
    expect_refused([] { k_Ord_lerp_Absorber x({0.5, 0.5}, {-1.0, 0.9}, 0.0); },
                   "Interpolation data: Duplicate wavelength encountered!");
    expect_refused([] { k_Ord_lerp_Absorber x({0.5}, {-1.0}, 0.0); }, bad_t);
}

// ---- expansion ------------------------------------------------------------------------

TEST(QuadraticExpansion, StrainFunction) {
    const k_Quad_CTE none;
    for (double T : {-50.0, 20.0, 80.0}) EXPECT_EQ(none.evaluate(T), 0.0);
    const k_Quad_CTE bk7(7.1, 0, 0, 20);
    EXPECT_NEAR(bk7.evaluate(25) - bk7.evaluate(20), 3.55e-5, 1e-18);
    EXPECT_NEAR(bk7.evaluate(20), 7.1e-6 * 20, 1e-18);
    // Length change from T0 = integral of alpha(T) = 1e-6 (a + b dT + c dT^2).
    const k_Quad_CTE q(5.0, 0.02, 3e-4, 10);
    for (double dT : {-30.0, 15.0, 60.0})
        EXPECT_NEAR(q.evaluate(10 + dT) - q.evaluate(10),
                    1e-6 * (5.0 * dT + 0.02 * dT * dT / 2 + 3e-4 * dT * dT * dT / 3), 1e-17);
}

// ---- listings ---------------------------------------------------------------------------

TEST(EnvironmentListing, Layouts) {
    EXPECT_EQ(k_Gas_dndtdp{k_Params_Gas{}}.listing(),
              " ---Index Environmental Corrector:\n Gas Index (Bach):\n Ranges:\n"
              " TEM:\t\t-40\tto\t100\n PRE:\t\t0.5922\tto\t1.184\n RH:\t\t0\tto\t100\n"
              " Parameters:\n\t\tF\t=\t0.003478\n\t\tT_m\t=\t15");
    EXPECT_EQ(k_Schott_dndt(set(2e-6, 1e-8, 0, 5e-7, 0, 0.2, 20, 25), k_Params_Schott{}).listing(),
              " ---Index Environmental Corrector:\n Schott TIE-19:\n Ranges:\n"
              " TEM:\t\t-100\tto\t140\n PRE:\t\t0\tto\t20\n RH:\t\t0\tto\t100\n"
              " Parameters:\t\to\t\te\n\t\tD0:\t2e-06\t0\n\t\tD1:\t1e-08\t0\n\t\tD2:\t0\t0\n"
              "\t\tE0:\t5e-07\t0\n\t\tE1:\t0\t0\n\t\tlTK:\t0.2\t\t0\n\t\tT_ref:\t20\t\t20\n"
              "\t\tT_mes:\t25\t\t20");
    EXPECT_EQ(k_OrdAbsorber{}.listing(), " ---Internal Transmitor Info:\n Ordinary Absorber");
    EXPECT_EQ(k_Ord_lerp_Absorber({0.5}, {0.9}, 1.0).listing(),
              " ---Internal Transmitor Info:\n Ordinary Interpolating Absorber");
    EXPECT_EQ(k_Quad_CTE{}.listing(),
              " ---Thermal Expander:\n Quadratic Polynomial:\n Parameters:\n\t\tCTE0\t=\t0\n"
              "\t\tCTE1\t=\t0\n\t\tCTE2\t=\t0\n\t\tT0\t=\t20");
}

}  // namespace
