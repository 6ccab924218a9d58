/*
 * Checks the one-dimensional Newton solver and the RKN3 stepper against answers known in closed
 * form. The objectives and accelerations are small lambdas, several of which count their own
 * calls, so a test pins the amount of work as well as the result. Both solvers change their
 * arguments in place, and most stepper tests go through a helper that works on copies. The last
 * test reads back the printed table of a demonstration ray and checks it row by row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "surfaces/newton_solver.hpp"
#include "surfaces/rkn_stepper.hpp"

namespace {

using Eigen::Vector3d;

TEST(Newton, FindsTheRootOfASquare) {
    int calls = 0;
    // The objective returns the value and the slope as a pair. The first step from 1 gives 1 -
    // (-1)/2 = 1.5. Convergence needs a step below the tolerance, so the fifth call only confirms
    // the root.
    ODE::k_Newton1D solver([&calls](double t) { ++calls; return std::pair{t * t - 2.0, 2.0 * t}; }, 1e-7, 13);
    double x = 1.0;
    EXPECT_EQ(solver.newton_solve_1d(x), ODE::newton_converged);
    EXPECT_LT(std::abs(x - std::sqrt(2.0)), 1e-7);
    EXPECT_EQ(calls, 5);  // 1.5, 1.41667, 1.414216, 1.41421356237469, then a step below 1e-7

    x = 0.0;  // f'(0) = 0
    EXPECT_EQ(solver.newton_solve_1d(x), ODE::newton_flat);
    EXPECT_EQ(x, 0.0);
}

// On the line with slope 2 the first step from 10 is 14/2 = 7 and lands on 3, but only the second,
// null step reports convergence, so one iteration is not enough. The step must be strictly below
// the tolerance: at tolerance 0 even a null step does not count.
TEST(Newton, LimitsAndThresholds) {
    struct Case {
        const char* what;
        double slope, tolerance;
        std::uint64_t iterations;
        double start;
        int result, calls;
    };
    // f(x) = slope * (x - 3).
    const Case cases[] = {
        {"no iteration allowed", 2.0, 1e-7, 0, 10.0, ODE::newton_not_converged, 0},
        {"a line: exact, then a null step", 2.0, 1e-7, 13, 10.0, ODE::newton_converged, 2},
        {"a line with one iteration only", 2.0, 1e-7, 1, 10.0, ODE::newton_not_converged, 1},
        {"tolerance 0 never converges", 2.0, 0.0, 5, 10.0, ODE::newton_not_converged, 5},
        {"a slope of exactly 1e-13 is taken", 1e-13, 1e-7, 13, 10.0, ODE::newton_converged, 2},
        {"a slope of exactly -1e-13 is taken", -1e-13, 1e-7, 13, 10.0, ODE::newton_converged, 2},
        {"a slope below 1e-13 is flat", 9e-14, 1e-7, 13, 10.0, ODE::newton_flat, 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        ODE::k_Newton1D solver(
            [&](double x) { ++calls; return std::pair{c.slope * (x - 3.0), c.slope}; }, c.tolerance, c.iterations);
        double x = c.start;
        EXPECT_EQ(solver.newton_solve_1d(x), c.result) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        // With no iteration allowed the objective is not called and the start value must stay as
        // given.
        if (c.iterations == 0) {
            EXPECT_EQ(x, c.start) << c.what;
        }
        if (c.result == ODE::newton_converged) {
            EXPECT_NEAR(x, 3.0, 1e-12) << c.what;
        }
    }
    // A NaN runs to the limit.
    ODE::k_Newton1D nan_objective([](double) { return std::pair{std::nan(""), std::nan("")}; }, 1e-7, 4);
    // Ordered comparisons with a NaN are false, so neither the flat slope nor the small step ends
    // the run early.
    double x = 1.0;
    EXPECT_EQ(nan_objective.newton_solve_1d(x), ODE::newton_not_converged);
    EXPECT_TRUE(std::isnan(x));
}

// One step of the stepper from (R, T) with the acceleration given.
template <class A>
std::pair<Vector3d, Vector3d> one_step(A accel, double h, Vector3d R, Vector3d T) {
    ODE::k_RKN3 stepper(accel, h);
    EXPECT_TRUE(stepper.step(R, T));
    return {R, T};
}

TEST(RKN3, ConstantAccelerationIsExact) {
    const Vector3d g(0.3, -9.81, 1.25), R0(1.0, 2.0, -3.0), T0(0.5, 0.25, 1.0);
    // The callback receives the position in p, overwrites it with the acceleration there and
    // returns 0 for success.
    const auto constant = [&g](Eigen::Ref<Vector3d> p) { p = g; return 0; };
    for (const double h : {0.0, 0.1, 0.7, -2.0}) {
        const auto [R, T] = one_step(constant, h, R0, T0);
        EXPECT_LE((R - (R0 + h * T0 + 0.5 * h * h * g)).norm(), 1e-14) << h;
        EXPECT_LE((T - (T0 + h * g)).norm(), 1e-14) << h;
    }
    const auto [R, T] = one_step([](Eigen::Ref<Vector3d> p) { p.setZero(); return 0; }, 0.1, R0, T0);
    EXPECT_EQ(R, R0 + 0.1 * T0);
    EXPECT_EQ(T, T0);
}

TEST(RKN3, OneStepOfTheScheme) {
    // D(R) = R: the scheme's own polynomials, through h to the fifth power.
    const Vector3d R0(1.0, -0.5, 2.0), T0(0.25, 1.0, -1.5);
    const double h = 0.3, h2 = h * h;
    // Leaving p as it is makes the acceleration equal to the position. The exact solution has
    // h^5/120 in the direction's factor of R0; the 1/96 is the scheme's own coefficient, so this
    // pins the scheme and not just its accuracy.
    const auto [R, T] = one_step([](Eigen::Ref<Vector3d>) { return 0; }, h, R0, T0);
    EXPECT_LE((R - (R0 * (1 + h2 / 2 + h2 * h2 / 24) + T0 * (h + h2 * h / 6))).norm(), 1e-15);
    EXPECT_LE((T - (T0 * (1 + h2 / 2 + h2 * h2 / 24) + R0 * (h + h2 * h / 6 + h2 * h2 * h / 96))).norm(), 1e-15);
}

TEST(RKN3, OneStepErrorsOfTheHarmonicOscillatorFallWithTheOrder) {
    // D(R) = -R from rest at R = 1: exactly R = cos h, T = -sin h.
    const auto spring = [](Eigen::Ref<Vector3d> p) { p = -p; return 0; };
    std::vector<double> position_error, direction_error;
    for (const double h : {0.1, 0.05, 0.025}) {
        const auto [R, T] = one_step(spring, h, Vector3d(1, 1, 1), Vector3d::Zero());
        position_error.push_back(std::abs(R.x() - std::cos(h)));
        direction_error.push_back(std::abs(T.x() + std::sin(h)));
    }
    // Starting at rest removes the velocity terms: to leading order the position error is h^6/720
    // and the direction error h^5 (1/96 - 1/120) = h^5/480. Halving h divides them by about 2^6 =
    // 64 and 2^5 = 32.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(position_error[i] / position_error[i + 1], 64.0, 3.0);
        EXPECT_NEAR(direction_error[i] / direction_error[i + 1], 32.0, 1.5);
    }
}

TEST(RKN3, AFailingAccelerationLeavesTheRayAlone) {
    int calls = 0;
    // The nonzero status of the second call ends the step before the third stage. The doubling of
    // p must not show in R either: a failed step writes neither argument.
    ODE::k_RKN3 stepper([&calls](Eigen::Ref<Vector3d> p) { p *= 2.0; return ++calls == 2 ? 7 : 0; }, 0.1);
    Vector3d R(1, 2, 3), T(0, 0, 1);
    EXPECT_FALSE(stepper.step(R, T));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(R, Vector3d(1, 2, 3));
    EXPECT_EQ(T, Vector3d(0, 0, 1));

    // Counting from -10 keeps the counter away from the 2 that signals failure.
    calls = -10;  // h = 0: three stages, nothing moves
    stepper.h = 0.0;
    EXPECT_TRUE(stepper.step(R, T));
    EXPECT_EQ(calls, -7);
    EXPECT_EQ(R, Vector3d(1, 2, 3));
    EXPECT_EQ(T, Vector3d(0, 0, 1));
}

TEST(RKN3, FishEyeDemonstrationFollowsItsCircle) {
    // In Maxwell's fish-eye every ray is a circle: this one, tangent to +z at
    // (0, 0.5, 0) and through the conjugate point q - (p - q)/|p - q|², has its
    // centre at (0, -1.3125, 0) and radius 1.8125.
    std::ostringstream out;
    ODE::testrnk(out);
    std::istringstream lines(out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        // The fields are read by fixed position, empty ones included, so a row of another length
        // must stop the test here.
        ASSERT_EQ(fields.size(), 11u) << line;
        EXPECT_EQ(fields[0], std::to_string(count));
        const double y = std::stod(fields[2]), z = std::stod(fields[3]), n = std::stod(fields[10]);
        // At the start (y, z) = (0.5, 0) the distance is 0.5 + 1.3125 = 1.8125.
        EXPECT_NEAR(std::hypot(y + 1.3125, z), 1.8125, 2e-5) << line;
        // At the start r2 = 0.25 + 0.5625 = 0.8125, so n = 1.5004112925 / 1.8125 = 0.827813, as in
        // the first row.
        const double r2 = y * y + (z - 0.75) * (z - 0.75);
        // Six digits printed.
        EXPECT_NEAR(n, 1.5004112925 / (1 + r2), 1e-5) << line;
        // The direction is scaled by the index, so its length must equal n.
        EXPECT_NEAR(std::hypot(std::stod(fields[7]), std::stod(fields[8])), n, 1e-5) << line;
        ++count;
    }
    EXPECT_EQ(count, 11);
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "0\t\t0.5\t0\t\t\t\t0\t0.827813\t\t0.827813");
}

}  // namespace
