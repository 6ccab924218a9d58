#pragma once
// Gradient-index glasses: the glass's cached index n0 + ik at a wavelength and zoom
// position, with the real part scaled by a profile of the position in the medium
// frame. The profile coefficients are the glass's own parameters GP0 (integration
// step), GP1, GP2, read at the caller's zoom position; an index of exactly 0 marks a
// point where the profile is not defined (the ray integration stops there).
#include "materials/glass.hpp"

// The common base: the integration step is GP0 (0.1 by default); the index and
// gradient are the homogeneous glass's.
class k_GRIN : public k_Glass {
public:
    k_GRIN(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> dispersor,
           std::unique_ptr<k_CTE_Interface> cte, std::unique_ptr<k_Transmitance_Interface> transmitter,
           std::uint64_t N);
    ~k_GRIN() override = default;

    double get_grin_step(std::uint64_t z) const override;
    bool is_homogeneous() const override { return false; }

protected:
    // Parameter i at zoom position z (its single value when not zoomed); 0 for a
    // position beyond the last one.
    double gp(std::uint64_t i, std::uint64_t z) const {
        return z <= g_num_zooms ? params[i].value_at(z) : 0.0;
    }
};

// n = n0 (1 + b r^2), r the distance from the z axis, b = GP1 (0 by default).
// Where 1 + b r^2 < 0 the index is 0 and the gradient zero.
class k_GRIN_Radial final : public k_GRIN {
public:
    k_GRIN_Radial(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> dispersor,
                  std::unique_ptr<k_CTE_Interface> cte,
                  std::unique_ptr<k_Transmitance_Interface> transmitter, std::uint64_t N);
    ~k_GRIN_Radial() override = default;

    std::complex<double> get_index_gradient(std::uint64_t w, std::uint64_t z,
                                            Eigen::Vector3d& v) const override;
};

// Maxwell's fish-eye: n = n0 / (1 + rho^2 / R^2), rho the distance from (0, 0, z0);
// R = GP1, z0 = GP2 (both 1 by default). R^2 < 1e-13 gives index 0 everywhere.
class k_GRIN_MaxEye final : public k_GRIN {
public:
    k_GRIN_MaxEye(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> dispersor,
                  std::unique_ptr<k_CTE_Interface> cte,
                  std::unique_ptr<k_Transmitance_Interface> transmitter, std::uint64_t N);
    ~k_GRIN_MaxEye() override = default;

    std::complex<double> get_index_gradient(std::uint64_t w, std::uint64_t z,
                                            Eigen::Vector3d& v) const override;
};
