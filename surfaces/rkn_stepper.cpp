/*
 * Carries one ray through a gradient-index lens with k_RKN3, printing position, direction and
 * index before each step and then bringing T back to the length of the local index.
 */
#include "surfaces/rkn_stepper.hpp"

#include <iostream>

namespace ODE {

void testrnk(std::ostream& out) {
    const double a = 1.0, N = 1.5004112925;
    const Eigen::Vector3d q(0.0, 0.0, 0.75);
    const auto index = [&](const Eigen::Vector3d& p) { return N / (1.0 + (p - q).squaredNorm() / (a * a)); };
    // Half the gradient of the squared index.
    k_RKN3 stepper(
        [&](Eigen::Ref<Eigen::Vector3d> p) {
            // s is taken before p is overwritten: p brings the position in and carries the
            // acceleration out.
            const double s = 1.0 + (p - q).squaredNorm() / (a * a);
            p = (-2.0 * N * N / (a * a * s * s * s)) * (p - q);
            return 0;
        },
        0.1);
    Eigen::Vector3d R(0.0, 0.5, 0.0);
    double n = index(R);
    Eigen::Vector3d T(0.0, 0.0, n);
    for (int i = 0; i <= 10; ++i) {
        out << i << "\t" << "\t" << R.y() << "\t" << R.z() << "\t\t\t" << "\t" << T.y() << "\t" << T.z() << "\t\t"
            << n << std::endl;
        stepper.step(R, T);
        n = index(R);
        if (!T.isZero(0.0)) T *= n / T.norm();
    }
}

void testrnk() { testrnk(std::cout); }

}  // namespace ODE
