#pragma once
// The base of the shapes whose sag adds a departure to a conic (k_Qcon,
// k_Toric): a ray's intersection with them has no closed form, so it is found
// by a Newton iteration on the ray parameter, from the point of the ray nearest
// the vertex. Everything rests on one operation, sag_and_gradient: the sag,
// the normal and the intersection follow from it, so a shape overrides it (and
// the radial derivatives, the sag range and sag_and_normal where its departure
// changes them). Its own sag_and_gradient is the plain conic's.
//
// Never built alone (the surface type QV___ITR has no surface).
#include <array>
#include <cstdint>
#include <optional>

#include <Eigen/Core>

#include "surfaces/conic.hpp"

// What sag_and_gradient found at a point where the sag is defined: the sum S of
// the polynomial departure, its derivative dS with respect to the squared
// normalised radius, the radial coordinate at which the departure was taken,
// and the sag z(x, y). A shape without departure leaves S and dS at 0.
struct k_Sag_Terms {
    double S = 0.0;
    double dS = 0.0;
    double rho = 0.0;
    double sag = 0.0;
};

class k_Itr_Surf : public k_Conic {
public:
    explicit k_Itr_Surf(std::uint64_t N) : k_Conic(N) {}

    // ---- the shape operations ----
    // Every point: the iteration only converges where the sag is defined.
    bool in_sag_domain(const Eigen::Vector3d&, std::uint64_t) const override { return true; }
    // The Newton search from t0 = -P.D (tolerance 1e-7 on the step, at most 13
    // steps); its one root, if it converged, goes to select_root. A search that
    // stalls (flat derivative, undefined sag at an iterate) or does not converge
    // is skips_surface.
    k_Type_RayStatus intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const override;
    // From sag_and_gradient: arithmetic_fault where the sag is undefined.
    k_Type_RayStatus normal_at(const Eigen::Vector3d& p, Eigen::Vector3d& n, std::uint64_t z) const override;
    k_Type_RayStatus sag_at(const Eigen::Vector2d& p, double& sag, std::uint64_t z) const override;

    // The sag terms at (x, y) of p, and the gradient (dz/dx, dz/dy, -1) of
    // z(x, y) - z in g; empty where the sag is undefined (g unspecified then).
    // An override builds on its base's and passes an empty result on.
    virtual std::optional<k_Sag_Terms> sag_and_gradient(const Eigen::Vector3d& p, Eigen::Vector3d& g,
                                                        std::uint64_t z) const;

    // The Newton objective along P + t D at zoom z: t -> (z(X) - X_z, g.D) with
    // X = P + t D; (0, 0) where the sag is undefined, which stops the solver.
    // The callable holds references to P and D: they must outlive it.
    auto aux_objective_func(const Eigen::Vector3d& P, const Eigen::Vector3d& D, std::uint64_t z) const {
        return [this, &P, &D, z](double t) -> std::array<double, 2> {
            const Eigen::Vector3d X = P + t * D;
            Eigen::Vector3d g;
            const std::optional<k_Sag_Terms> terms = sag_and_gradient(X, g, z);
            if (!terms) return {0.0, 0.0};
            return {terms->sag - X.z(), g.dot(D)};
        };
    }

    static constexpr double newton_tolerance = 1e-7;
    static constexpr std::uint64_t newton_iterations = 13;
};
