#pragma once
// The three-stage Runge-Kutta-Nystrom step for R'' = D(R), T = R' (the classical
// fourth-order formula for an equation without a first-derivative term), with
// which a ray is carried through a gradient-index medium: R the position, T the
// direction times the local index, D the index times its gradient.
#include <cstdint>
#include <iosfwd>
#include <utility>

#include <Eigen/Core>

namespace ODE {

// The coefficient tables of the step, compile-time constants. The stage matrix
// is strictly lower triangular; the position weights give the third stage none.
struct k_RKN3_Coefficients {
    double c[3];      // nodes, as fractions of the step
    double A[3][3];   // stage matrix, by rows: weights of earlier stages, times h²
    double b_bar[3];  // position weights, times h²
    double b[3];      // direction weights, times h
};

inline constexpr k_RKN3_Coefficients rkn3_coefficients{
    {0.0, 1.0 / 2.0, 1.0},
    {{0.0, 0.0, 0.0}, {1.0 / 8.0, 0.0, 0.0}, {0.0, 1.0 / 2.0, 0.0}},
    {1.0 / 6.0, 1.0 / 3.0, 0.0},
    {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0},
};

// Acceleration: any callable taking an Eigen::Ref<Eigen::Vector3d> that holds a
// position and is overwritten with the acceleration there, returning 0 on
// success and any other int on failure. Held by value; nothing is allocated.
template <class Acceleration>
class k_RKN3 {
public:
    k_RKN3(Acceleration accel, double step) : acceleration(std::move(accel)), h(step) {}

    // Advances R and T by one step of length h. False, with R and T untouched and
    // no later stage evaluated, when the acceleration fails.
    bool step(Eigen::Ref<Eigen::Vector3d> R, Eigen::Ref<Eigen::Vector3d> T) {
        const k_RKN3_Coefficients& k = rkn3_coefficients;
        Eigen::Matrix3d K;  // column i: stage position, then its acceleration
        for (int i = 0; i < 3; ++i) {
            auto column = K.col(i);
            column = R + (k.c[i] * h) * T;
            for (int j = 0; j < i; ++j) column += (h * h * k.A[i][j]) * K.col(j);
            if (acceleration(Eigen::Ref<Eigen::Vector3d>(column)) != 0) return false;
        }
        const Eigen::Map<const Eigen::Vector3d> b_bar(k.b_bar), b(k.b);
        R += h * T + (h * h) * (K * b_bar);
        T += h * (K * b);
        return true;
    }

    Acceleration acceleration;
    double h;
};

template <class Acceleration>
k_RKN3(Acceleration, double) -> k_RKN3<Acceleration>;

// A demonstration of the step through Maxwell's fish-eye lens (index
// 1.5004112925 / (1 + |p - q|²), q = (0, 0, 0.75)): ten steps of 0.1 from
// (0, 0.5, 0) along +z, one line per step (step, y and z of the position, y and z
// of the direction, index) on standard output unless another stream is given.
void testrnk(std::ostream& out);
void testrnk();

}  // namespace ODE
