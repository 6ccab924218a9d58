// The thin-film optics, always through a film stack (the walk the model uses),
// against closed forms: Fresnel coefficients, quarter- and half-wave layers,
// energy conservation, absorbing and evanescent layers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/params.hpp"
#include "film_fixture.hpp"
#include "materials/glasses_in_use.hpp"

namespace {

using namespace film_fixture;
using ThinFilm = FilmOptics;
constexpr double kWl = FilmOptics::kWl;

double rad(double deg) {
    return deg * kPi / 180.0;
}

using Result = Coefficients;
using Layers = Recipe;

bool finite(cd z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

void expect_finite(const Result& r) {
    EXPECT_TRUE(finite(r.rs) && finite(r.rp) && finite(r.ts) && finite(r.tp))
        << r.rs << r.rp << r.ts << r.tp;
    EXPECT_TRUE(finite(r.q.xi_exit) && finite(r.q.psi_exit) && std::isfinite(r.q.shift));
}

void expect_near(cd a, cd b, double tol) {
    EXPECT_NEAR(a.real(), b.real(), tol) << a << " vs " << b;
    EXPECT_NEAR(a.imag(), b.imag(), tol) << a << " vs " << b;
}

// Difference of two phases in degrees, brought into (-180, 180].
double phase_diff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

double deg(cd z) {
    return std::arg(z) * 180.0 / kPi;
}

// ---- bare interface --------------------------------------------------------

TEST_F(ThinFilm, NormalIncidenceGlass) {
    const Result r = run({}, 1.0, 1.5, 0.0);
    EXPECT_EQ(r.status, Film_Status::normal);
    EXPECT_NEAR(std::norm(r.rs), 0.04, 1e-15);
    EXPECT_NEAR(std::norm(r.rp), 0.04, 1e-15);
    expect_near(r.rp, -r.rs, 1e-15);
    const Row row = rt({}, 1.0, 1.5, 0.0);
    EXPECT_EQ(row.status, Film_Status::normal);
    ASSERT_EQ(row.v.size(), 9u);
    EXPECT_NEAR(row.v[1], 0.04, 1e-15);
    EXPECT_NEAR(row.v[2], 0.04, 1e-15);
    EXPECT_NEAR(row.v[3], 0.96, 1e-15);
    EXPECT_NEAR(row.v[4], 0.96, 1e-15);
    EXPECT_DOUBLE_EQ(row.q.shift, 0.0);
}

TEST_F(ThinFilm, FortyFiveDegreesGlass) {
    const std::vector<double> row = rt({}, 1.0, 1.5, 45.0).v;
    EXPECT_NEAR(row[1], 0.092013, 1e-6);
    EXPECT_NEAR(row[2], 0.008466, 1e-6);
    EXPECT_NEAR(row[1] + row[3], 1.0, 1e-14);
    EXPECT_NEAR(row[2] + row[4], 1.0, 1e-14);
}

// Against the angle forms of the Fresnel equations (Snell's law for the
// refraction angle), external and internal reflection below the critical angle.
TEST_F(ThinFilm, MatchesFresnelAngleForms) {
    struct Case {
        double n1, n2, angle;
    };
    const Case cases[] = {{1.0, 1.5, 10.0}, {1.0, 1.5, 56.3},  {1.0, 1.5, 80.0}, {1.5, 1.0, 20.0},
                          {1.5, 1.0, 41.0}, {1.33, 1.9, 65.0}, {1.9, 1.33, 30.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " -> " << c.n2 << " at " << c.angle);
        const double ti = rad(c.angle);
        const double tt = std::asin(c.n1 * std::sin(ti) / c.n2);
        const double rs = -std::sin(ti - tt) / std::sin(ti + tt);
        const double rp = std::tan(ti - tt) / std::tan(ti + tt);
        const double ts = 2.0 * std::sin(tt) * std::cos(ti) / std::sin(ti + tt);
        const double tp = ts / std::cos(ti - tt);
        const Result r = run({}, c.n1, c.n2, c.angle);
        EXPECT_EQ(r.status, Film_Status::normal);
        expect_near(r.rs, rs, 1e-13);
        expect_near(r.rp, rp, 1e-13);
        expect_near(r.ts, ts, 1e-13);
        expect_near(r.tp, tp, 1e-13);
        expect_near(r.q.xi_exit, c.n2 * std::cos(tt), 1e-13);
        expect_near(r.q.beta, c.n1 * std::sin(ti), 1e-15);
    }
}

// The bare interface between real indices runs in real arithmetic; it must give
// the complex computation's coefficients and outputs exactly (equal values),
// and leave the cases it does not cover (absorbing media, no propagating exit
// wave, a null index) to it.
TEST_F(ThinFilm, BareRealPathIsTheComplexComputation) {
    struct Case {
        cd n1, n2;
        double cos_inc;
        bool real_path;
    };
    const Case cases[] = {
        {1.0, 1.5, 1.0, true},          {1.0, 1.5, 0.3, true},         {1.5, 1.0, 0.9, true},
        {1.0, 1.5, 0.0, true},          {1.33, 1.33, 0.61, true},      {1.9, 1.33, 0.999999, true},
        {1.33, 1.33, 0.0, false},  // grazing between equal media: 1/(xi_inc + xi_exit) = 1/0
        {1.5, 1.0, std::sqrt(5.0) / 3.0, true},                        // the critical angle
        {1.5, 1.0, 0.5, false},                                        // evanescent exit wave
        {1.0, cd(1.5, 1e-3), 0.8, false}, {cd(0.2, 3.0), 1.0, 0.8, false}, {1.0, 0.0, 0.7, false},
        {-1.2, 1.5, 0.7, true},         {1.0, 1e140, 0.7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " -> " << c.n2 << ", cos " << c.cos_inc);
        k_FilmQuery fast, full;
        fast.cos_inc = full.cos_inc = c.cos_inc;
        fast.n_inc = full.n_inc = c.n1;
        fast.n_exit = full.n_exit = c.n2;
        cd a[4] = {}, b[4] = {};
        EXPECT_EQ(Film_Optics::real_bare_amplitudes(fast, k_AmplitudeView{a, 2}), c.real_path);
        // The complex computation of an empty stack, step by step.
        const k_LayerQuery l = Film_Optics::start_walk(full);
        const int status =
            Film_Optics::finish_amplitudes(full, l, Film_Status::normal, k_CharMatrix{}, true, k_AmplitudeView{b, 2});
        if (c.real_path) {
            EXPECT_EQ(status, Film_Status::normal);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], b[k]) << k;
            EXPECT_EQ(fast.xi_exit, full.xi_exit);
            EXPECT_EQ(fast.psi_exit, full.psi_exit);
            EXPECT_EQ(fast.xi_inc, full.xi_inc);
            EXPECT_EQ(fast.psi_inc, full.psi_inc);
            EXPECT_EQ(fast.beta, full.beta);
            EXPECT_EQ(fast.shift, 0.0);
        } else {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], cd()) << k;  // nothing written
        }
        // An empty stack gives the complex computation's result either way.
        const Result r = run_stack(k_FilmStack(), c.n1, c.n2, std::acos(c.cos_inc) * 180.0 / kPi);
        EXPECT_EQ(r.status, status);
    }
}

TEST_F(ThinFilm, TotalInternalReflectionGlassToAir) {
    const double n = 1.0 / 1.5, ti = rad(60.0);
    const double root = std::sqrt(std::sin(ti) * std::sin(ti) - n * n);
    // Closed-form phases of r_s and r_p under total internal reflection.
    const double phi_s = -2.0 * std::atan(root / std::cos(ti)) * 180.0 / kPi;
    const double phi_p = -2.0 * std::atan(root / (n * n * std::cos(ti))) * 180.0 / kPi;

    const Result r = run({}, 1.5, 1.0, 60.0);
    EXPECT_EQ(r.status, Film_Status::normal);
    EXPECT_EQ(r.q.xi_exit.real(), 0.0);
    EXPECT_NEAR(std::abs(r.rs), 1.0, 1e-14);
    EXPECT_NEAR(std::abs(r.rp), 1.0, 1e-14);
    EXPECT_NEAR(phase_diff(deg(r.rs), phi_s), 0.0, 1e-11);
    EXPECT_NEAR(phase_diff(deg(r.rp), phi_p), 0.0, 1e-11);

    const std::vector<double> row = rt({}, 1.5, 1.0, 60.0).v;
    EXPECT_NEAR(row[1], 1.0, 1e-14);
    EXPECT_NEAR(row[2], 1.0, 1e-14);
    EXPECT_EQ(row[3], 0.0);
    EXPECT_EQ(row[4], 0.0);
    EXPECT_NEAR(phase_diff(row[5], phi_s), 0.0, 1e-11);
    EXPECT_NEAR(phase_diff(row[6], phi_p), 0.0, 1e-11);
}

// ---- coated interfaces -----------------------------------------------------

TEST_F(ThinFilm, QuarterAndHalfWave) {
    // A quarter of the vacuum wavelength in the layer (kWl is an air
    // wavelength, 1.38 an absolute index).
    const double quarter = 1000.0 * vacuum_wl() / (4.0 * 1.38);  // nm
    const Result q = run({{1.38, quarter}}, 1.0, 1.5, 0.0);
    const double r = (1.5 - 1.38 * 1.38) / (1.5 + 1.38 * 1.38);
    EXPECT_EQ(q.status, Film_Status::normal);
    EXPECT_NEAR(std::norm(q.rs), 0.014110, 1e-6);
    EXPECT_NEAR(std::norm(q.rs), r * r, 1e-14);
    EXPECT_NEAR(std::norm(q.rp), r * r, 1e-14);
    EXPECT_NEAR(std::norm(q.rs) + std::norm(q.ts) * (q.q.xi_exit / q.q.xi_inc).real(), 1.0, 1e-14);

    const Result half = run({{1.38, 2.0 * quarter}}, 1.0, 1.5, 0.0);
    EXPECT_NEAR(std::norm(half.rs), 0.04, 1e-14);
    EXPECT_NEAR(std::norm(half.rp), 0.04, 1e-14);
    EXPECT_NEAR(std::norm(half.ts) * 1.5, 0.96, 1e-14);
}

TEST_F(ThinFilm, LateralShift) {
    const Result r = run({{1.38, 100.0}}, 1.0, 1.5, 45.0);
    const double s = std::sin(rad(45.0));
    EXPECT_NEAR(r.q.shift, 1e-4 * s / std::sqrt(1.38 * 1.38 - s * s), 1e-16);
    // An evanescent layer adds no shift.
    const Result e = run({{1.0, 100.0}}, 1.5, 1.5, 60.0);
    EXPECT_EQ(e.status, Film_Status::evanescent);
    EXPECT_EQ(e.q.shift, 0.0);
}

TEST_F(ThinFilm, DirectionAndThicknessOffset) {
    const std::pair<cd, double> a{1.38, 120.0}, b{2.1, 70.0};
    const Result fwd = run({b, a}, 1.0, 1.52, 30.0, true);
    const Result back = run({a, b}, 1.0, 1.52, 30.0, false);
    expect_near(fwd.rs, back.rs, 1e-15);
    expect_near(fwd.rp, back.rp, 1e-15);
    expect_near(fwd.ts, back.ts, 1e-15);
    expect_near(fwd.tp, back.tp, 1e-15);
    EXPECT_DOUBLE_EQ(fwd.q.shift, back.q.shift);

    const Result off = run({{1.38, 100.0}}, 1.0, 1.52, 30.0, true, 0.25);
    const Result thick = run({{1.38, 125.0}}, 1.0, 1.52, 30.0);
    expect_near(off.rs, thick.rs, 1e-14);
    expect_near(off.rp, thick.rp, 1e-14);
    expect_near(off.tp, thick.tp, 1e-14);
    EXPECT_NEAR(off.q.shift, thick.q.shift, 1e-18);
}

// R + T = 1 for lossless stacks, both polarisations, both directions,
// including a frustrated-TIR gap and an exit in which the wave is evanescent.
TEST_F(ThinFilm, LosslessStacksConserveEnergy) {
    // Lossless layers: the power that enters an absorbing exit medium is what
    // the stack does not reflect, for p (whose power factor there is
    // Re(conj(n) cos), not Re(n cos)) as for s.
    struct Case {
        Layers layers;
        double n_inc;
        cd n_exit;
    };
    const Case cases[] = {
        {{{1.38, 99.6}}, 1.0, 1.5},
        {{{1.38, 99.6}}, 1.0, {0.05, 3.4}},                // on a metal
        {{{2.35, 58.5}, {1.38, 99.6}}, 1.0, {1.7, 0.8}},  // on a dark glass
        {{}, 1.0, {1.5, 1e-3}},                            // a bare interface, little loss
        {{{2.35, 58.5}, {1.38, 99.6}, {2.35, 58.5}, {1.38, 99.6}}, 1.0, 1.52},
        {{{1.65, 83.0}, {2.1, 130.0}, {1.38, 99.6}}, 1.0, 1.7},
        {{{1.0, 150.0}}, 1.5, 1.5},                   // an air gap in glass
        {{{1.46, 500.0}, {2.3, 2000.0}}, 1.33, 1.0},  // into a rarer exit
        {{{1.38, 0.0}}, 1.0, 1.5},                    // zero thickness
    };
    const double angles[] = {0.0, 15.0, 30.0, 45.0, 50.0, 60.0, 75.0, 89.0};
    for (const Case& c : cases) {
        for (const double angle : angles) {
            for (const bool forward : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.layers.size() << " layers, " << c.n_inc
                                                << " -> " << c.n_exit << " at " << angle);
                const Row r = rt(c.layers, c.n_inc, c.n_exit, angle, forward);
                const int st = r.status;
                const std::vector<double>& row = r.v;
                EXPECT_TRUE(st == Film_Status::normal || st == Film_Status::evanescent);
                EXPECT_NEAR(row[1] + row[3], 1.0, 1e-12);
                EXPECT_NEAR(row[2] + row[4], 1.0, 1e-12);
            }
        }
    }
}

// ---- statuses, absorbing and thick layers ----------------------------------

TEST_F(ThinFilm, NullIndex) {
    const Result r = run({{1.38, 100.0}, {{0.0, 2.0}, 50.0}}, 1.0, 1.5, 30.0);
    EXPECT_EQ(r.status, Film_Status::null_index);
    EXPECT_EQ(r.rs, 0.0);
    EXPECT_EQ(r.tp, 0.0);
    EXPECT_GT(r.q.shift, 0.0);  // the first layer was walked

    const Row r0 = rt({{cd(0.0, 0.0), 50.0}}, 1.0, 1.5, 30.0);
    EXPECT_EQ(r0.status, Film_Status::null_index);
    const std::vector<double>& row = r0.v;
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[0], 30.0);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(row[i], 0.0) << i;  // no NaN transmittance

    // A medium with a null index on either side gives the same status, no NaN.
    EXPECT_EQ(run({}, 1.0, 0.0, 30.0).status, Film_Status::null_index);
    EXPECT_EQ(run({}, cd(0.0, 1.0), 1.5, 30.0).status, Film_Status::null_index);
}

TEST_F(ThinFilm, SignOfAbsorptionDecidesThickLayer) {
    const Result neg = run({{{1.5, -0.1}, 10000.0}}, 1.0, 1.5, 0.0);
    EXPECT_EQ(neg.status, Film_Status::thick_metal);
    expect_near(neg.q.xi_exit, cd(1.5, -0.1), 1e-15);  // the layer is the exit medium
    expect_finite(neg);

    const Result pos = run({{{1.5, 0.1}, 10000.0}}, 1.0, 1.5, 0.0);
    EXPECT_EQ(pos.status, Film_Status::normal);
    expect_near(pos.q.xi_exit, 1.5, 1e-15);
    expect_finite(pos);
}

// Thick absorbing layers of either sign of k, however thick, give finite
// coefficients. One that ends the stack acts as a semi-infinite exit medium:
// its reflection and transmission are the Fresnel values into that medium.
TEST_F(ThinFilm, ThickAbsorbersStayFinite) {
    const double angles[] = {0.0, 40.0, 80.0};
    for (const double k : {0.1, -0.1, 3.0, -3.0}) {
        const cd n{1.5, k};
        for (const double d : {2e5, 1e6, 1e9, 1e300}) {
            for (const double angle : angles) {
                SCOPED_TRACE(testing::Message() << n << ", " << d << " nm at " << angle);
                const Result r = run({{1.38, 99.6}, {n, d}, {1.46, 80.0}}, 1.0, 1.52, angle);
                expect_finite(r);
                // Beyond the absorber nothing matters: the same as if it were the substrate.
                const Result sub = run({{1.38, 99.6}}, 1.0, n, angle);
                expect_near(r.rs, sub.rs, 1e-12);
                expect_near(r.rp, sub.rp, 1e-12);
                if (r.status == Film_Status::thick_metal) {
                    expect_near(r.ts, sub.ts, 1e-12);
                    expect_near(r.tp, sub.tp, 1e-12);
                }
            }
        }
    }
    // Bare interface into the absorber: closed-form Fresnel with a complex index.
    const cd n{1.5, 0.1};
    const double ci = std::cos(rad(40.0)), si = std::sin(rad(40.0));
    const cd ct = std::sqrt(1.0 - si * si / (n * n));
    const Result r = run({{n, 1e9}}, 1.0, 1.52, 40.0);
    EXPECT_EQ(r.status, Film_Status::thick_metal);
    expect_near(r.rs, (ci - n * ct) / (ci + n * ct), 1e-14);
    expect_near(r.rp, (n * ci - ct) / (n * ci + ct), 1e-14);
    expect_near(r.ts, 2.0 * ci / (ci + n * ct), 1e-14);
    expect_near(r.tp, 2.0 * ci / (n * ci + ct), 1e-14);

    // A thick layer met first is the medium the stack ends in: at normal incidence
    // the interface air | layer, t_s = t_p = 2 / (1 + n) (t_p scaled by the
    // layer's index, not the substrate's), whichever the sign of k.
    for (cd m : {cd(1.5, -0.1), cd(1.5, 0.1)}) {
        const Result first = run({{m, 1e12}, {1.38, 100.0}}, 1.0, 1.5, 0.0);
        EXPECT_EQ(first.status, Film_Status::thick_metal);
        expect_near(first.ts, 2.0 / (1.0 + m), 1e-14);
        expect_near(first.tp, 2.0 / (1.0 + m), 1e-14);
        expect_near(first.rs, (1.0 - m) / (1.0 + m), 1e-14);
    }
}

// The film analysis reports as transmittance the power that leaves the stack. A
// metal layer (0.2 + 3.5i at 0.55 um) on glass: 5 um of it still lets the power
// through that a single pass gives, |t01 t12|^2 exp(-2 Im delta) n2/n0 (the
// multiple reflections add exp(-400) of it); 0.1 mm ends the stack as thick, and
// what leaves is nothing, not the power that entered the layer.
TEST_F(ThinFilm, AThickAbsorbingLayerTransmitsWhatLeavesTheStack) {
    const cd n{0.2, 3.5};
    const double n0 = 1.0, n2 = 1.5;
    const cd t01 = 2.0 * n0 / (n0 + n), t12 = 2.0 * n / (n + n2);
    const double im_delta = 2.0 * kPi * n.imag() * 5.0 / vacuum_wl();
    const double single_pass = std::norm(t01 * t12) * std::exp(-2.0 * im_delta) * n2 / n0;
    const Row thin = rt({{n, 5000.0}}, n0, n2, 0.0);
    EXPECT_EQ(thin.status, Film_Status::normal);
    EXPECT_NEAR(thin.v[3] / single_pass, 1.0, 1e-9);
    EXPECT_NEAR(thin.v[4] / single_pass, 1.0, 1e-9);
    EXPECT_LT(thin.v[3], 1e-170);

    const double r_bulk = std::norm((n0 - n) / (n0 + n));  // air into the bulk metal
    for (const double d : {1e5, 1e7}) {
        for (const double angle : {0.0, 30.0}) {
            SCOPED_TRACE(testing::Message() << d << " nm at " << angle);
            const Row thick = rt({{n, d}}, n0, n2, angle);
            EXPECT_EQ(thick.status, Film_Status::thick_metal);
            EXPECT_EQ(thick.v[3], 0.0);
            EXPECT_EQ(thick.v[4], 0.0);
            EXPECT_EQ(thick.v[7], 0.0);  // no phase for what does not leave
            EXPECT_EQ(thick.v[8], 0.0);
            // The reflectance is that of the bulk metal, as before.
            const Row bulk = rt({}, n0, n, angle);
            EXPECT_NEAR(thick.v[1], bulk.v[1], 1e-14);
            EXPECT_NEAR(thick.v[2], bulk.v[2], 1e-14);
            if (angle == 0.0) {
                EXPECT_NEAR(thick.v[1], r_bulk, 1e-14);
            }
        }
    }
    // A thick absorber of the other sign of k and a thick evanescent gap likewise.
    EXPECT_EQ(rt({{cd(1.5, -0.1), 1e4}}, 1.0, 1.5, 0.0).v[3], 0.0);
    const Row gap = rt({{1.0, 1e6}}, 1.5, 1.5, 60.0);
    EXPECT_EQ(gap.status, Film_Status::thick_tir);
    EXPECT_EQ(gap.v[3] + gap.v[4], 0.0);
    EXPECT_NEAR(gap.v[1], 1.0, 1e-12);
}

// A fresh layer (its own "AIR", thickness set) is a layer of air, exactly as one
// whose medium was set to the glasses' "AIR" by name.
TEST_F(ThinFilm, AFreshLayerIsALayerOfAir) {
    auto fresh = make_stack();
    fresh->ins_denizen(0, nullptr);
    fresh->set_value(0, k_Type_Params::THI, 0, 120.0);
    auto named = make_stack();
    named->ins_denizen(0, nullptr);
    named->set_value(0, k_Type_Params::GLS2, 0, std::string("AIR"));
    named->set_value(0, k_Type_Params::THI, 0, 120.0);
    const cd air = glasses_in_use().find_glass("AIR")->get_index(0, 0);
    ASSERT_GT(air.real(), 1.0);
    const Result closed = run({{air, 120.0}}, 1.0, 1.5, 25.0);
    for (const auto& stack : {fresh, named}) {
        const Result r = run_stack(*stack, 1.0, 1.5, 25.0);
        EXPECT_EQ(r.status, Film_Status::normal);
        expect_near(r.rs, closed.rs, 1e-15);
        expect_near(r.tp, closed.tp, 1e-15);
        EXPECT_DOUBLE_EQ(r.q.shift, closed.q.shift);
    }
    // The wavelength moves: the fresh layer's air follows it.
    system_wavelengths().set_value(0, k_Type_Params::WL, 0, 0.8);
    const cd air08 = glasses_in_use().find_glass("AIR")->get_index(0, 0);
    EXPECT_NE(air08, air);
    expect_near(run_stack(*fresh, 1.0, 1.5, 25.0).rs, run({{air08, 120.0}}, 1.0, 1.5, 25.0).rs, 1e-15);
}

TEST_F(ThinFilm, ManyModeratelyAbsorbingLayersStayFinite) {
    const Layers layers(12, {cd(1.5, 0.1), 90000.0});
    const Result r = run(layers, 1.0, 1.52, 20.0);
    EXPECT_EQ(r.status, Film_Status::thick_metal);
    expect_finite(r);
    const Result sub = run({}, 1.0, cd(1.5, 0.1), 20.0);
    expect_near(r.rs, sub.rs, 1e-12);
    expect_near(r.rp, sub.rp, 1e-12);
}

// A thick gap in which the wave is evanescent ends the stack as a thick TIR
// layer: full reflection with the phases of the bare glass-air interface.
TEST_F(ThinFilm, ThickEvanescentGap) {
    const Result bare = run({}, 1.5, 1.0, 60.0);
    for (const double d : {2e4, 1e6, 1e12}) {
        SCOPED_TRACE(d);
        const Result r = run({{1.0, d}}, 1.5, 1.5, 60.0);
        expect_finite(r);
        EXPECT_NEAR(std::abs(r.rs), 1.0, 1e-12);
        EXPECT_NEAR(std::abs(r.rp), 1.0, 1e-12);
        expect_near(r.rs, bare.rs, 1e-12);
        expect_near(r.rp, bare.rp, 1e-12);
    }
    EXPECT_EQ(run({{1.0, 1e6}}, 1.5, 1.5, 60.0).status, Film_Status::thick_tir);
    EXPECT_EQ(run({{1.0, 2e4}}, 1.5, 1.5, 60.0).status, Film_Status::evanescent);
}

}  // namespace
