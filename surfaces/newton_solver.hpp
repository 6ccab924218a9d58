#pragma once
// One-dimensional Newton root finding, as the iteratively intersected surfaces
// use it to find where a ray meets them.
//
// The objective is any callable taking x and returning the value f(x) and the
// derivative f'(x) as a pair (anything that unpacks into two doubles). It is held
// by value, so a lambda over the caller's data costs no allocation per solve.
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/near_zero.hpp"

namespace ODE {

// Results of newton_solve_1d.
inline constexpr int newton_converged = 0;
inline constexpr int newton_flat = 1;           // the derivative vanished
inline constexpr int newton_not_converged = 2;  // or no iteration allowed

template <class Objective>
class k_Newton1D {
public:
    k_Newton1D(Objective objective, double step_tolerance, std::uint64_t iterations)
        : function(std::move(objective)), tolerance(step_tolerance), max_iterations(iterations) {}

    // x holds the start on entry and the last value on return. A step shorter
    // than the tolerance converges (that step is taken); a derivative strictly
    // within 1e-13 of zero stops with x where it was evaluated; the objective is
    // called at most max_iterations times. A NaN fails every test, so it runs to
    // the limit.
    int newton_solve_1d(double& x) {
        if (max_iterations == 0) return newton_not_converged;
        for (std::uint64_t steps = 0;;) {
            const auto [f, d] = function(x);
            if (near_zero(d)) return newton_flat;
            const double previous = x;
            x = previous - f / d;
            if (std::abs(x - previous) < tolerance) return newton_converged;
            if (++steps >= max_iterations) return newton_not_converged;
        }
    }

    Objective function;
    double tolerance;
    std::uint64_t max_iterations;
};

template <class Objective>
k_Newton1D(Objective, double, std::uint64_t) -> k_Newton1D<Objective>;

}  // namespace ODE
