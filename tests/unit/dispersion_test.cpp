/*
 * Tests three models that turn a wavelength in micrometres into a refractive index n and an
 * absorption part k: a gas formula, a three-term Sellmeier formula and linear interpolation in a
 * table. A constructor checks its parameters and throws, while evaluate throws nothing in these
 * tests and returns a status, writing its result into the query. After computing the index, a
 * model hands the query to an environment adjuster that it owns. Most tests plug in an adjuster
 * that changes nothing, so the bare formula can be compared with hand-worked numbers; others use
 * the default one, which for solids multiplies by the index of air.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <valarray>

#include "base/exceptions.hpp"
#include "materials/dispersion.hpp"
#include "materials/interpolation_table.hpp"

namespace {

using S = k_Type_MaterialStatus;
using cd = std::complex<double>;
// Comparisons with NaN are false, so a range check written only as "below or above" would let it
// through. That is why NaN appears in the lists of bad inputs.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kD = 0.5875618;  // helium d-line, um

// Published standard-air indices at the d-line, 1 atm, dry (Edlen form of the
// standard-air dispersion, scaled with the gas law).
const double kAir15 = 1.00027716;
// Warmer air is thinner: from 15 to 20 degrees the refractivity falls by about 1.7 percent, from
// 2.7716e-4 to 2.7242e-4.
const double kAir20 = 1.00027242;

// Leaves the index as the dispersion formula gave it, and counts its calls.
struct PassThrough : k_IndexEnvAdj_Interface {
    // Not owned and may be null. The counter has to outlive the model that holds this adjuster.
    int* calls;
    explicit PassThrough(int* c = nullptr) : calls(c) {}
    k_Type_MaterialStatus evaluate(k_IndexQuery&) const override {
        if (calls) ++*calls;
        return S::SUCCESS;
    }
    k_Type_MaterialStatus evaluate_e(k_IndexQuery& q) const override { return evaluate(q); }
    std::string listing() const override { return "<env>"; }
    // Wide enough that no query in these tests falls outside.
    k_EnvRanges ranges() const override { return {-1e9, 1e9, 0.0, 1e9, 0.0, 100.0}; }
};

// A model takes ownership of its adjuster, so each one needs a fresh object.
std::unique_ptr<k_IndexEnvAdj_Interface> pass(int* calls = nullptr) {
    return std::make_unique<PassThrough>(calls);
}

// Fills the aggregate in its order: n, k, wavelength, temperature in degrees Celsius, pressure in
// atmospheres, relative humidity in percent. Tests that need nonzero starting values for n and k
// build the aggregate directly.
k_IndexQuery query(double wl, double tem = 20.0, double pre = 1.0, double rh = 0.0) {
    return k_IndexQuery{0.0, 0.0, wl, tem, pre, rh};
}

// Passes only for an APPception with exactly this text. ADD_FAILURE does not stop the test, so a
// loop over many cases reports each one that fails.
template <class F>
void expect_refused(F&& f, const std::string& msg) {
    try {
        f();
        ADD_FAILURE() << "not refused, expected: " << msg;
    } catch (const APPception& e) {
        EXPECT_EQ(e.what(), msg);
    }
}

// Layout of the Sellmeier data: three strengths B, three constants C in square micrometres, then
// the two ends of the wavelength range.
const std::valarray<double> kBK7 = {1.03961212, 0.231792344, 1.01046945,
                                    0.00600069867, 0.0200179144, 103.560653, 0.3, 2.5};

// ---- gas ---------------------------------------------------------------------------

TEST(GasDispersion, StandardAirAtTheDLine) {
    // Default parameters describe standard air.
    const k_Gas_Dispersion air{k_Params_Gas{}};
    for (auto [tem, expected] : {std::pair{15.0, kAir15}, std::pair{20.0, kAir20}}) {
        k_IndexQuery q = query(kD, tem);
        ASSERT_EQ(air.evaluate(q), S::SUCCESS);
        EXPECT_NEAR(q.n, expected, 5e-9) << tem;
        EXPECT_EQ(q.k, 0.0);
    }
    // Refractivity proportional to pressure.
    k_IndexQuery q1 = query(kD, 15.0, 1.0), q = query(kD, 15.0, 1.1);
    ASSERT_EQ(air.evaluate(q1), S::SUCCESS);
    ASSERT_EQ(air.evaluate(q), S::SUCCESS);
    // Near 1 a double has steps of about 2e-16, so this tolerance allows just a few units of
    // rounding.
    EXPECT_NEAR(q.n - 1.0, 1.1 * (q1.n - 1.0), 1e-15);
}

TEST(GasDispersion, RangeEndsAndOutOfRange) {
    k_Params_Gas p;
    p.wl_min = 2.0;  // either order
    p.wl_max = 0.5;
    const k_Gas_Dispersion g{p};
    // Both ends belong to the range, and the constructor accepts them in either order.
    for (double wl : {0.5, 2.0}) {
        k_IndexQuery q = query(wl);
        EXPECT_EQ(g.evaluate(q), S::SUCCESS) << wl;
    }
    for (double wl : {0.4999, 2.0001, kNaN}) {
        // The 7 and 3 are markers. The gas model leaves them alone when it refuses a wavelength,
        // whereas the Sellmeier and table models write zeros.
        k_IndexQuery q{7.0, 3.0, wl, 20.0, 1.0, 0.0};
        EXPECT_EQ(g.evaluate(q), S::WL_OUT_OF_RANGE);
        EXPECT_EQ(q.n, 7.0);  // untouched
        EXPECT_EQ(q.k, 3.0);
    }
}

TEST(GasDispersion, ConstructionChecks) {
    const std::string bad = "Could not construct dispersion model: check parameters!";
    k_Params_Gas p;
    p.wl_min = 0.15;  // below the 0.1562 um pole
    expect_refused([&] { k_Gas_Dispersion g{p}; }, bad);
    // The formula has a pole where 1/wl^2 equals C or E. With E = 41 that is at about 0.1562 um,
    // and a range that merely touches it is refused.
    p.wl_min = std::sqrt(1.0 / 41.0);  // pole exactly at the range end
    expect_refused([&] { k_Gas_Dispersion g{p}; }, bad);
    p.C = 0.0;
    // 1/wl^2 is positive for a real wavelength, so constants of 0 and -1 cannot be met and the
    // range may start lower.
    p.E = -1.0;  // no poles at all
    p.wl_min = 0.05;
    EXPECT_NO_THROW(k_Gas_Dispersion{p});
    // Pointers to members let one loop spoil a single field at a time, starting from fresh
    // defaults, so that a refusal is due to that field alone.
    for (double k_Params_Gas::*f : {&k_Params_Gas::A, &k_Params_Gas::C, &k_Params_Gas::wl_min,
                                    &k_Params_Gas::wl_max}) {
        for (double v : {kNaN, kInf}) {
            k_Params_Gas q;
            q.*f = v;
            expect_refused([&] { k_Gas_Dispersion g{q}; }, bad);
        }
    }
    // Passing null is refused; leaving the argument out selects the default adjuster.
    expect_refused([&] { k_Gas_Dispersion g(k_Params_Gas{}, nullptr); },
                   "Could not construct dispersion model: empty index adjuster!");
}

TEST(GasDispersion, OwnThermalConstantsNeedAnEnvironmentModel) {
    k_Params_Gas p;
    p.F = 0.01;
    p.T_m = 0.0;
    k_IndexQuery a = query(kD, 30.0), b = query(kD, 30.0), ref = query(kD, 15.0);
    ASSERT_EQ(k_Gas_Dispersion{k_Params_Gas{}}.evaluate(ref), S::SUCCESS);
    ASSERT_EQ(k_Gas_Dispersion{p}.evaluate(a), S::SUCCESS);
    ASSERT_EQ(k_Gas_Dispersion{k_Params_Gas{}}.evaluate(b), S::SUCCESS);
    EXPECT_EQ(a.n, b.n);  // the default standard-air correction
    k_IndexQuery c = query(kD, 30.0);
    // Now the gas's own constants count: the refractivity is divided by 1 + 0.01 * (30 - 0) = 1.3,
    // starting from its value at 15 degrees.
    ASSERT_EQ(k_Gas_Dispersion(p, std::make_unique<k_Gas_dndtdp>(p)).evaluate(c), S::SUCCESS);
    EXPECT_NEAR(c.n - 1.0, (ref.n - 1.0) / 1.3, 1e-15);
}

// ---- Sellmeier ------------------------------------------------------------------------

TEST(SellmeierDispersion, NBK7AtTheDLine) {
    const k_Sellmeier_Dispersion rel(kBK7, pass());
    k_IndexQuery q = query(kD);
    ASSERT_EQ(rel.evaluate(q), S::SUCCESS);
    EXPECT_NEAR(q.n, 1.51680, 5e-6);  // catalogue nd, relative to air
    EXPECT_EQ(q.k, 0.0);

    // The default model makes it absolute with air at 20 degrees.
    const k_Sellmeier_Dispersion abs(kBK7);
    k_IndexQuery a = query(kD);
    ASSERT_EQ(abs.evaluate(a), S::SUCCESS);
    // A catalogue index is relative to air, so the absolute one is larger: 1.51680 * 1.00027242 is
    // about 1.51721.
    EXPECT_NEAR(a.n, q.n * kAir20, 1e-8);
}

TEST(SellmeierDispersion, HandEvaluatedGlass) {
    const std::valarray<double> c = {1.0, 0.2, 1.0, 0.006, 0.02, 100.0, 0.3, 2.5};
    // s = wl^2; 1 + s/(s - 0.006) + 0.2 s/(s - 0.02) + s/(s - 100), square root.
    const double s = kD * kD;
    // With s = 0.345229 the sum is 1 + 1.017687 + 0.212299 - 0.003464 = 2.226522, whose root is
    // 1.492153.
    const double rel = std::sqrt(1 + s / (s - 0.006) + 0.2 * s / (s - 0.02) + s / (s - 100));
    // Ties the expression to a fixed number first, so that a slip in the expression cannot quietly
    // become the expected result.
    ASSERT_NEAR(rel, 1.49215346, 5e-9);
    k_IndexQuery q = query(kD);
    ASSERT_EQ(k_Sellmeier_Dispersion(c, pass()).evaluate(q), S::SUCCESS);
    EXPECT_NEAR(q.n, rel, 1e-14);
    k_IndexQuery a = query(kD);
    ASSERT_EQ(k_Sellmeier_Dispersion(c).evaluate(a), S::SUCCESS);
    EXPECT_NEAR(a.n, 1.49255996, 5e-9);
    EXPECT_NEAR(a.n, rel * kAir20, 1e-8);
}

TEST(SellmeierDispersion, NegativeConstantOfAMakersFit) {
    // OHARA S-FPL52 (data at 25 degrees): C2 < 0, a term without a real pole.
    const std::valarray<double> c = {1.06785857,    0.0335857718, 1.10219763, 0.00699227302,
                                     -0.0207608925, 226.496541,   0.29,       2.4};
    for (double wl : {0.29, kD, 1.0, 2.4}) {
        const double s = wl * wl;
        const double rel = std::sqrt(1 + c[0] * s / (s - c[3]) + c[1] * s / (s - c[4]) + c[2] * s / (s - c[5]));
        k_IndexQuery q = query(wl);
        ASSERT_EQ(k_Sellmeier_Dispersion(c, pass()).evaluate(q), S::SUCCESS) << wl;
        EXPECT_NEAR(q.n, rel, 1e-14) << wl;
        // Exact comparison works here because the loop value is a copy of kD itself.
        if (wl == kD) {
            EXPECT_NEAR(q.n, 1.455999, 5e-6);  // the maker's nd
        }
    }
}

TEST(SellmeierDispersion, RangeAndArithmeticFault) {
    int calls = 0;
    const k_Sellmeier_Dispersion g(kBK7, pass(&calls));
    for (double wl : {0.3, 2.5}) {
        k_IndexQuery q = query(wl);
        EXPECT_EQ(g.evaluate(q), S::SUCCESS);
    }
    k_IndexQuery out{5.0, 5.0, 2.6, 20.0, 1.0, 0.0};
    EXPECT_EQ(g.evaluate(out), S::WL_OUT_OF_RANGE);
    EXPECT_EQ(out.n, 0.0);
    EXPECT_EQ(out.k, 0.0);
    // The count stays at 2: a wavelength outside the range does not reach the adjuster.
    EXPECT_EQ(calls, 2);

    // Pole at 2 um above the range: 1 + 10 s/(s - 4) < 0 at 1 um.
    calls = 0;
    // At 1 um the sum is 1 + 10 / (1 - 4), about -2.33, which has no real root. The pole at 2 um
    // lies above the 1.5 um end, so the constructor accepts the data and the fault appears only in
    // evaluate. The other two terms are too small to matter.
    const k_Sellmeier_Dispersion neg({10.0, 1e-6, 1e-6, 4.0, 1e-4, 1e-4, 0.3, 1.5},
                                     pass(&calls));
    k_IndexQuery q{5.0, 5.0, 1.0, 20.0, 1.0, 0.0};
    EXPECT_EQ(neg.evaluate(q), S::SELLMEIER_ARITH_FAULT);
    EXPECT_EQ(q.n, 0.0);
    EXPECT_EQ(q.k, 0.0);
    EXPECT_EQ(calls, 0);
}

TEST(SellmeierDispersion, ConstructionChecks) {
    const std::string pre = "Could not construct dispersion model: ";
    struct Case {
        std::valarray<double> c;
        std::string msg;
    };
    // A pole lies where wl^2 equals C, so 0.09 and 6.25 hit the range ends 0.3 and 2.5 exactly and
    // are refused. A wavelength of 0.001 is refused here, although the tables below accept it. A
    // negative B fails, whereas the finite negative C in the test above passes.
    const Case cases[] = {
        {{1, 1, 1, 0.01, 0.02, 100, 0.3}, "not enough info!"},
        {{1, 1, 1, 0.01, 0.02, 100, 0.001, 2.5}, "invalid wavelengths!"},
        {{1, 1, 1, 0.01, 0.02, 100, 2.5, 0.001}, "invalid wavelengths!"},
        {{1, 1, 1, 0.01, 0.02, 100, kNaN, 2.5}, "invalid wavelengths!"},
        {{1, 1, 1, 0.01, 0.02, 100, 0.3, kInf}, "invalid wavelengths!"},
        {{1, 0, 1, 0.01, 0.02, 100, 0.3, 2.5}, "parameters must be > 0!"},
        {{1, 1, 1, 0.01, 0, 100, 0.3, 2.5}, "parameters must be > 0!"},
        {{1, -1, 1, 0.01, 0.02, 100, 0.3, 2.5}, "parameters must be > 0!"},
        {{1, 1, 1, 0.01, -kInf, 100, 0.3, 2.5}, "parameters must be > 0!"},
        {{1, kNaN, 1, 0.01, 0.02, 100, 0.3, 2.5}, "parameters must be > 0!"},
        {{1, 1, 1, 0.01, kInf, 100, 0.3, 2.5}, "parameters must be > 0!"},
        {{1, 1, 1, 0.09, 0.02, 100, 0.3, 2.5}, "check parameters!"},   // pole at 0.3
        {{1, 1, 1, 0.01, 0.02, 6.25, 0.3, 2.5}, "check parameters!"},  // pole at 2.5
        {{1, 1, 1, 0.01, 1.0, 100, 2.5, 0.3}, "check parameters!"},    // pole at 1
    };
    for (const Case& c : cases) expect_refused([&] { k_Sellmeier_Dispersion s{c.c}; }, pre + c.msg);
    // The range may be given in descending order, and a ninth value is tolerated.
    EXPECT_NO_THROW(k_Sellmeier_Dispersion({1, 1, 1, 0.01, 0.02, 100, 2.5, 0.3, 99}));
    expect_refused([&] { k_Sellmeier_Dispersion s(kBK7, nullptr); },
                   pre + "empty index adjuster!");
}

// ---- tables and interpolation ---------------------------------------------------------

TEST(InterpolationTable, Checks) {
    const std::string pre = "Interpolation data: ";
    expect_refused([] { make_index_table({}, std::valarray<cd>{cd(1.5, 0)}); },
                   "Intermopation data: Wavelength and data sizes do not match!");
    expect_refused([] { make_transmittance_table({}, {}); }, pre + "Data is empty!");
    std::valarray<double> w(100), t(0.9, 100);
    // The wavelengths run from 1.39 down to 0.40, so the rows come out ascending only if the table
    // sorts them. One hundred rows is also the largest size accepted.
    for (int i = 0; i < 100; ++i) w[i] = 0.4 + 0.01 * (99 - i);  // descending
    const auto rows = make_transmittance_table(w, t);
    ASSERT_EQ(rows.size(), 100u);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].wl, rows[i].wl);
    expect_refused([] { make_transmittance_table(std::valarray<double>(0.5, 101),
                                                 std::valarray<double>(0.9, 101)); },
                   pre + "Max wavelengths reached!");
    EXPECT_NO_THROW(make_transmittance_table({0.001}, {0.5}));
    // The lower limit itself is allowed, as the line above shows; 0.000999 is just below it.
    for (double bad : {0.000999, kNaN, kInf, -1.0})
        expect_refused([&] { make_transmittance_table({0.5, bad}, {0.5, 0.5}); },
                       pre + "Invalid wavelength!");
    // The equal wavelengths are first and last, so comparing neighbours in the order given would
    // miss them.
    expect_refused([] { make_transmittance_table({0.5, 0.7, 0.6, 0.5}, {1, 1, 1, 1}); },
                   pre + "Duplicate wavelength encountered!");

    // Rows move as a whole.
    const auto ix = make_index_table({0.8, 0.4}, std::valarray<cd>{cd(1.4, 0.2), cd(1.6, 0.1)});
    EXPECT_EQ(ix[0].wl, 0.4);
    EXPECT_EQ(ix[0].nk, cd(1.6, 0.1));
}

TEST(InterpolateDispersion, LinearBetweenRows) {
    const k_OrdInterpolate_Dispersion g({0.6, 0.8, 0.4},
                                        std::valarray<cd>{cd(1.5, 0.0), cd(1.48, 0.0), cd(1.6, 0.01)},
                                        pass());
    struct Case {
        double wl, n, k;
    };
    // At 0.5, halfway between the rows at 0.4 and 0.6, n is 1.55 and k is 0.005. At 0.75, three
    // quarters of the way from 0.6 to 0.8, n is 1.5 - 0.75 * 0.02 = 1.485.
    for (const Case c : {Case{0.4, 1.6, 0.01}, Case{0.5, 1.55, 0.005}, Case{0.6, 1.5, 0.0},
                         Case{0.75, 1.485, 0.0}, Case{0.8, 1.48, 0.0}}) {
        k_IndexQuery q = query(c.wl);
        ASSERT_EQ(g.evaluate(q), S::SUCCESS) << c.wl;
        EXPECT_NEAR(q.n, c.n, 1e-14) << c.wl;
        EXPECT_NEAR(q.k, c.k, 1e-15) << c.wl;
    }
    // At a row's own wavelength the stored index comes back exactly, without rounding from the
    // interpolation.
    EXPECT_EQ([&] { k_IndexQuery q = query(0.6); g.evaluate(q); return q.n; }(), 1.5);
    for (double wl : {0.3999, 0.8001, kNaN}) {
        k_IndexQuery q{5.0, 5.0, wl, 20.0, 1.0, 0.0};
        EXPECT_EQ(g.evaluate(q), S::WL_OUT_OF_RANGE);
        EXPECT_EQ(q.n, 0.0);
        EXPECT_EQ(q.k, 0.0);
    }
}

TEST(InterpolateDispersion, OneRowAndIndexChecks) {
    // With one row the range shrinks to a single point, so 0.55 is answered and 0.5500001 is not.
    // A negative n is allowed.
    const k_OrdInterpolate_Dispersion one({0.55}, std::valarray<cd>{cd(-1.2, 0.3)}, pass());
    k_IndexQuery q = query(0.55);
    ASSERT_EQ(one.evaluate(q), S::SUCCESS);
    EXPECT_EQ(q.n, -1.2);
    EXPECT_EQ(q.k, 0.3);
    k_IndexQuery r = query(0.5500001);
    EXPECT_EQ(one.evaluate(r), S::WL_OUT_OF_RANGE);

    const std::string bad = "Could not construct dispersion model: invalid index!";
    // A zero n is refused, as is a part that is not finite.
    for (cd v : {cd(0.0, 0.1), cd(kNaN, 0.0), cd(1.5, kInf)})
        expect_refused([&] { k_OrdInterpolate_Dispersion d({0.5, 0.6}, std::valarray<cd>{cd(1.5, 0), v}); },
                       bad);
    expect_refused(
        [] { k_OrdInterpolate_Dispersion d({0.5}, std::valarray<cd>{cd(1.5, 0)}, nullptr); },
        "Could not construct dispersion model: empty index adjuster!");

    // The default model makes it absolute with air at 20 degrees.
    const k_OrdInterpolate_Dispersion abs({kD}, std::valarray<cd>{cd(1.5, 0.0)});
    k_IndexQuery a = query(kD);
    ASSERT_EQ(abs.evaluate(a), S::SUCCESS);
    EXPECT_NEAR(a.n, 1.5 * kAir20, 1e-8);
}

// ---- listings ---------------------------------------------------------------------------

TEST(DispersionListing, Layouts) {
    EXPECT_EQ(k_Gas_Dispersion{k_Params_Gas{}}.listing(),
              " ---Dispersion Info:\n Gas Dispersion (Bach):\n Range:\t\t0.17\tto\t20\tmicrons\n"
              " Parameters:\n\t\tA\t=\t6433\n\t\tB\t=\t2.95e+06\n\t\tC\t=\t146\n"
              "\t\tD\t=\t2.554e+04\n\t\tE\t=\t41");
    // The range was given as 2.5 and 0.3 but is listed in ascending order. The adjuster's own
    // listing follows the parameters.
    EXPECT_EQ(k_Sellmeier_Dispersion({1, 0.2, 1, 0.006, 0.02, 100, 2.5, 0.3}, pass()).listing(),
              " ---Dispersion Info:\n Sellmeier Dispersion:\n Range:\t\t0.3\tto\t2.5\tmicrons\n"
              " Parameters:\n\t\tB1\t=\t1\n\t\tB2\t=\t0.2\n\t\tB3\t=\t1\n\t\tC1\t=\t0.006\n"
              "\t\tC2\t=\t0.02\n\t\tC3\t=\t100\n<env>");
    EXPECT_EQ(k_OrdInterpolate_Dispersion({0.8, 0.4}, std::valarray<cd>{cd(1.5, 0), cd(1.6, 0)},
                                          pass())
                  .listing(),
              " ---Dispersion Info:\n Interpolate (Linear):\n Wavelength range from 0.4\tto\t0.8\n<env>");
    const std::string schott = k_Schott_dndt(k_Params_Schott{}, k_Params_Schott{}).listing();
    const std::string sell = k_Sellmeier_Dispersion(kBK7).listing();
    // The default adjuster lists itself like a Schott model with default parameters. Comparing
    // just the tail keeps this test independent of that layout.
    EXPECT_EQ(sell.substr(sell.size() - schott.size()), schott);
}

}  // namespace
