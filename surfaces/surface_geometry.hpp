#pragma once
// Small geometric helpers shared by the surface bases and the shapes. Each is
// safe on the ray path: no allocation, and no NaN made out of finite input.
#include <algorithm>
#include <cmath>

#include <Eigen/Core>
#include <Eigen/Geometry>

// acos of a cosine that rounding may have pushed just outside [-1, 1] (a dot
// product of two unit vectors): the argument is clamped first, so 1 + 1e-16
// gives 0 and -1 - 1e-16 gives pi instead of NaN. A NaN argument stays NaN.
inline double clamped_acos(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }

// Makes v a unit vector in place. A zero vector has no direction and is left
// unchanged (zero, never NaN).
template <class Derived>
inline void normalize_or_keep(Eigen::MatrixBase<Derived>& v) {
    const double n2 = v.squaredNorm();
    if (n2 > 0.0) v /= std::sqrt(n2);
}

// The normalised copy of v, or v itself when it is zero.
template <class Derived>
inline typename Derived::PlainObject normalized_or_same(const Eigen::MatrixBase<Derived>& v) {
    typename Derived::PlainObject u = v;
    normalize_or_keep(u);
    return u;
}

// Right-handed rotations by theta (radians) about the coordinate axes, as unit
// quaternions; their product is the quaternion of the matrix product.
inline Eigen::Quaterniond rotation_x(double theta) {
    return Eigen::Quaterniond(Eigen::AngleAxisd(theta, Eigen::Vector3d::UnitX()));
}
inline Eigen::Quaterniond rotation_y(double theta) {
    return Eigen::Quaterniond(Eigen::AngleAxisd(theta, Eigen::Vector3d::UnitY()));
}
inline Eigen::Quaterniond rotation_z(double theta) {
    return Eigen::Quaterniond(Eigen::AngleAxisd(theta, Eigen::Vector3d::UnitZ()));
}
