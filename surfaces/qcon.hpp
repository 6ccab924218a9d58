#pragma once
// The strong asphere in Forbes's Q-con basis: a conic (CUY, CONY) plus a
// rotationally symmetric departure with seven coefficients EP0 to EP6 (a0 to
// a6) and a normalisation radius NRAD. With u = rho / rho_n,
//
//   z(rho) = c rho^2 / (1 + sqrt(1 - (1 + k) c^2 rho^2)) + u^4 S(u^2),
//   S(x) = sum a_m Q_m(x), m = 0 .. M,
//
// Q_m(x) = P_m^(0,4)(2x - 1), the Jacobi polynomials (Q0 = 1, Q1 = 6x - 5,
// Q2 = 28x^2 - 42x + 15), evaluated with their derivatives by Clenshaw's
// recurrence on fixed arrays of seven values; M is the last coefficient that is
// not zero, never below 2. Intersected by Newton iteration (k_Itr_Surf).
//
// Derived per zoom position, following the parameters through param_changed,
// zoom_param and dezoom_param (never saved in the memento): norm_radius (|NRAD|,
// or, when NRAD is set to 0, the semi-aperture of that moment or 1 without one,
// which NRAD then keeps), top_term (M) and coef_norm (the
// root of the sum of the coefficients' squares, which widens the sag range by
// five times itself).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "surfaces/itr_surf.hpp"

class k_Qcon : public k_Itr_Surf {
public:
    // N is 91 for a Qcon surface (NRAD at 83, EP0 to EP6 at 84 to 90), more for
    // a shape built on it.
    explicit k_Qcon(std::uint64_t N = k_surface_common_params + 9);

    // ---- the item hooks ----
    void setup_prm_map() override;
    // The conic's list with NRAD, EP0 .. EP6 right after CONY.
    std::vector<k_Type_Params> get_active_params() const override;
    using k_Itr_Surf::param_changed;
    void param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) override;
    void zoom_param(k_Type_Params code) override;
    void dezoom_param(k_Type_Params code, std::uint64_t z) override;
    // NRAD and the coefficients times f, then the surface's scaling (CUY / f).
    void scale(double f) override;
    k_Denizen_Memento get_memento() const override;
    // The conic's line, then NRAD and EP0 .. EP6, one line each.
    std::string shape_listing() const override;

    // ---- the shape operations ----
    bool is_shape_unzoomed() const override;
    // From the conic's sag at the semi-aperture (or R / (1 + k) beyond the
    // conic's rim, or without aperture), widened by 5 coef_norm and, for an
    // aperture beyond the normalisation radius, by the bound of the departure
    // there; always true.
    bool sag_range(Eigen::Vector2d& range, std::uint64_t z) const override;
    k_Type_RayStatus sag_derivatives(double r, Eigen::Vector2d& d, std::uint64_t z) const override;
    k_Type_RayStatus sag_and_normal(const Eigen::Vector2d& p, k_Sag_Data& out, std::uint64_t z) const override;
    // The conic's terms plus the departure: S and dS at u^2, the radius field
    // holds u.
    std::optional<k_Sag_Terms> sag_and_gradient(const Eigen::Vector3d& p, Eigen::Vector3d& g,
                                                std::uint64_t z) const override;

    // ---- the evaluation ----
    using Coefs = std::array<double, 7>;
    // EP0 .. EP6 at z.
    Coefs get_coefs(std::uint64_t z) const;
    // S(x), S'(x), ..., S^(n)(x) (n at most 2; the rest of the array 0) for the
    // coefficients at z and M = max(top_term at z, 2).
    std::array<double, 3> poly_values(std::uint64_t n, double x, std::uint64_t z) const;
    // The same for M and coefficients given.
    static std::array<double, 3> qcon_derivatives(std::uint64_t M, const Coefs& a, std::uint64_t n, double x);
    // One Clenshaw pass of order i over q: the working values alpha_0 .. alpha_6,
    // alpha_0 the result.
    static Coefs qcon_clenshaw(std::uint64_t M, const Coefs& q, std::uint64_t i, double x);
    // The index of the last coefficient that is not 0 (0 when all are).
    std::uint64_t highest_term(std::uint64_t z) const;
    double coef_sum_squares(std::uint64_t z) const;
    // A bound of |u^4 S(u^2)| for every u^2 in [0, x] (x >= 0), at z.
    double departure_bound(double x, std::uint64_t z) const;

    static constexpr std::uint64_t nrad_index = 83;
    static constexpr std::uint64_t ep0_index = 84;

    k_Zoom_P<double> norm_radius{1.0};
    k_Zoom_P<unsigned long long> top_term{6};
    k_Zoom_P<double> coef_norm{0.0};

private:
    static bool is_coefficient(k_Type_Params code) {
        return code >= k_Type_Params::EP0 && code <= param_offset(k_Type_Params::EP0, 6);
    }
    bool coefficients_unzoomed() const;
    // norm_radius, or top_term and coef_norm, at z (all positions when the
    // member is zoomed and `all`).
    void update_norm_radius(bool all, std::uint64_t z);
    void update_coefficient_terms(bool all, std::uint64_t z);
};
