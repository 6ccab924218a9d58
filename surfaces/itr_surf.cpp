/*
 * Finds the sag, unit normal and ray intersection of a conic-based surface numerically. Sag and
 * normal both come from one virtual evaluation of height and gradient, and the intersection
 * iterates on that same evaluation along the ray, so a shape that overrides it changes all three
 * consistently. An undefined sag becomes a failure status in each caller.
 */
#include "surfaces/itr_surf.hpp"

#include <cmath>
#include <span>

#include "base/near_zero.hpp"
#include "surfaces/newton_solver.hpp"

namespace {

using S = k_Type_RayStatus;

}  // namespace

std::optional<k_Sag_Terms> k_Itr_Surf::sag_and_gradient(const Eigen::Vector3d& p, Eigen::Vector3d& g,
                                                        std::uint64_t z) const {
    k_Sag_Terms terms;
    // The conic's own sag: the virtual sag_at leads back here.
    if (k_Conic::sag_at(p.head<2>(), terms.sag, z) != S::success) return std::nullopt;
    const double c = curvature(z);
    const double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
    const double s = std::sqrt(1.0 - (1.0 + conic_constant(z)) * c * c * rho * rho);
    // Radial slope dz/drho of the conic: with c = 0.1, conic constant 0 and rho = 6, s is 0.8 and
    // w is 0.75. Where s vanishes the division is dropped, keeping w finite.
    const double w = near_zero(s) ? c * rho : c * rho / s;
    // On the axis x / rho would be 0/0, so the gradient is set directly to that of a flat vertex.
    g = near_zero(rho) ? Eigen::Vector3d(0.0, 0.0, -1.0) : Eigen::Vector3d(w * p.x() / rho, w * p.y() / rho, -1.0);
    terms.rho = rho;
    return terms;
}

k_Type_RayStatus k_Itr_Surf::sag_at(const Eigen::Vector2d& p, double& sag, std::uint64_t z) const {
    Eigen::Vector3d g;
    const std::optional<k_Sag_Terms> terms = sag_and_gradient(Eigen::Vector3d(p.x(), p.y(), 0.0), g, z);
    if (!terms) return S::arithmetic_fault;
    sag = terms->sag;
    return S::success;
}

k_Type_RayStatus k_Itr_Surf::normal_at(const Eigen::Vector3d& p, Eigen::Vector3d& n, std::uint64_t z) const {
    Eigen::Vector3d g;
    if (!sag_and_gradient(p, g, z)) return S::arithmetic_fault;
    const Eigen::Vector3d v = g / g.norm();
    // Checked before n is written, so a failure leaves the caller's normal unchanged.
    if (!v.allFinite()) return S::arithmetic_fault;
    n = v;
    return S::success;
}

k_Type_RayStatus k_Itr_Surf::intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
    const Eigen::Vector3d& P = ray.state.pos;
    const Eigen::Vector3d& D = ray.state.dir;
    // From the point of the ray nearest the vertex.
    double t = -P.dot(D);
    ODE::k_Newton1D solver(aux_objective_func(P, D, ray.zoom), newton_tolerance, newton_iterations);
    if (solver.newton_solve_1d(t) != ODE::newton_converged) return S::skips_surface;
    return select_root(ray, std::span<const double>(&t, 1), point);
}
