/*
 * Computes the index and its gradient at a point inside gradient-index glasses by scaling the real
 * part of the cached homogeneous index with a position profile. Constructors first check the
 * parameter count and then set defaults; the gradient methods read the position from `v` and
 * overwrite it with the gradient. The imaginary part passes through unscaled.
 */
#include "materials/grin.hpp"

#include "base/exceptions.hpp"

namespace {
// Parameter i of a glass with fewer parameters is refused at construction.
void need_params(std::uint64_t N, std::uint64_t n) {
    if (N < n)
        throw APPception("Could not construct glass: " + std::to_string(n) +
                         " gradient-index parameters needed!");
}
}  // namespace

k_GRIN::k_GRIN(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> d,
               std::unique_ptr<k_CTE_Interface> c, std::unique_ptr<k_Transmitance_Interface> t,
               std::uint64_t N)
    : k_Glass(info, std::move(d), std::move(c), std::move(t), N) {
    // Must come before params[0] is touched. Derived classes test again for their own slots, as
    // this guarantees only one.
    need_params(N, 1);
    params[0].set(0, 0.1);
}

double k_GRIN::get_grin_step(std::uint64_t z) const { return gp(0, z); }

k_GRIN_Radial::k_GRIN_Radial(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> d,
                             std::unique_ptr<k_CTE_Interface> c,
                             std::unique_ptr<k_Transmitance_Interface> t, std::uint64_t N)
    : k_GRIN(info, std::move(d), std::move(c), std::move(t), N) {
    need_params(N, 2);
    // With b = 0 the profile factor is 1 everywhere, so the glass starts out homogeneous.
    params[1].set(0, 0.0);
}

std::complex<double> k_GRIN_Radial::get_index_gradient(std::uint64_t w, std::uint64_t z,
                                                       Eigen::Vector3d& v) const {
    const std::complex<double> base = get_index(w, z);
    const double n0 = base.real();
    const double b = gp(1, z);
    // Copied first because `v` is overwritten below.
    const double x = v.x(), y = v.y();
    const double s = 1.0 + b * (x * x + y * y);
    // With n0 = 1.5 and b = -0.01, a point at x = 5 gives s = 0.75 and index 1.125; at x = 11, s
    // is -0.21 and the index is 0.
    if (s < 0.0) {
        v.setZero();
        return {0.0, base.imag()};
    }
    v = Eigen::Vector3d(2.0 * n0 * b * x, 2.0 * n0 * b * y, 0.0);
    return {n0 * s, base.imag()};
}

k_GRIN_MaxEye::k_GRIN_MaxEye(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> d,
                             std::unique_ptr<k_CTE_Interface> c,
                             std::unique_ptr<k_Transmitance_Interface> t, std::uint64_t N)
    : k_GRIN(info, std::move(d), std::move(c), std::move(t), N) {
    need_params(N, 3);
    params[1].set(0, 1.0);
    params[2].set(0, 1.0);
}

std::complex<double> k_GRIN_MaxEye::get_index_gradient(std::uint64_t w, std::uint64_t z,
                                                       Eigen::Vector3d& v) const {
    const std::complex<double> base = get_index(w, z);
    const double n0 = base.real();
    const double R = gp(1, z), z0 = gp(2, z);
    const double q = R * R;
    // Written as a negation so that a NaN radius is caught too, before the divisions by q.
    if (!(q >= 1e-13)) {
        v.setZero();
        return {0.0, base.imag()};
    }
    const double x = v.x(), y = v.y(), dz = v.z() - z0;
    const double f = 1.0 + (x * x + y * y + dz * dz) / q;
    // Common factor of the derivative of n0 / f. With n0 = 1.5 and R = z0 = 1, the origin has f =
    // 2, index 0.75 and g = -0.75, so the gradient is +0.75 along z, towards the centre.
    const double g = -2.0 * n0 / (q * f * f);
    v = Eigen::Vector3d(g * x, g * y, g * dz);
    return {n0 / f, base.imag()};
}
