/*
 * Adds a conic constant to the sphere's curvature and answers the same geometric questions for the
 * resulting surface. Parameter changes go through the sphere's handling first, then the bounding
 * box is brought in line with the constant. The sag, normal, intersection and range queries read
 * curvature or radius and constant at the requested zoom position, so they keep no results between
 * calls.
 */
#include "surfaces/conic.hpp"

#include <algorithm>
#include <cmath>

#include "base/near_zero.hpp"
#include "core/params.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;

// The tolerance of the hyperboloid's branch test: one step above 1e-11, so that
// a point 1e-11 past the vertex plane on the wrong side still belongs.
constexpr double k_branch_slack = 1.0000000000000001e-11;
static_assert(k_branch_slack > 1e-11);

}  // namespace

// Sets up the map again here, since a virtual call made while the base constructor runs cannot
// reach this class.
k_Conic::k_Conic(std::uint64_t N) : k_Sphere(N) {
    surf_type = static_cast<std::int32_t>(k_Type_SurfType::CONIC);
    k_Conic::setup_prm_map();
}

void k_Conic::setup_prm_map() {
    k_Sphere::setup_prm_map();
    set_shape_prm(cony_index, P::CONY);
}

std::vector<k_Type_Params> k_Conic::get_active_params() const {
    std::vector<k_Type_Params> codes = k_Sphere::get_active_params();
    const auto cuy = std::find(codes.begin(), codes.end(), P::CUY);
    // CONY is listed directly after CUY, and left out when the sphere lists no CUY.
    if (cuy != codes.end()) codes.insert(cuy + 1, P::CONY);
    return codes;
}

void k_Conic::param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) {
    k_Sphere::param_changed(code, prm_label, z);
    if (code == P::CONY) refresh_bounding_box(params[cony_index], z);
}

void k_Conic::zoom_param(k_Type_Params code) {
    k_Sphere::zoom_param(code);
    if (code != P::CONY) return;
    box_max.zoom();
    box_min.zoom();
}

k_Denizen_Memento k_Conic::get_memento() const { return shape_memento<k_Conic>(k_Surface::get_memento()); }

bool k_Conic::is_shape_unzoomed() const {
    return params[cuy_index].not_zoomed() && params[cony_index].not_zoomed();
}

// ---- sag, slope and normal ------------------------------------------------------

k_Type_RayStatus k_Conic::sag_at(const Eigen::Vector2d& p, double& sag, std::uint64_t z) const {
    return conic_sag(curvature(z), conic_constant(z), p.squaredNorm(), sag);
}

k_Type_RayStatus k_Conic::sag_derivatives(double r, Eigen::Vector2d& d, std::uint64_t z) const {
    return conic_sag_derivatives(curvature(z), conic_constant(z), r, d);
}

k_Type_RayStatus k_Conic::normal_at(const Eigen::Vector3d& p, Eigen::Vector3d& n, std::uint64_t z) const {
    const double c = curvature(z);
    const double r2 = p.x() * p.x() + p.y() * p.y();
    // With constant 0, c = 0.1 and p = (6, 0), d is 0.64, s is 0.8 and the normal is (0.6, 0,
    // -0.8).
    const double d = 1.0 - (1.0 + conic_constant(z)) * c * c * r2;
    // The negated test also rejects NaN; d = 0, the rim, passes. On failure n stays untouched.
    if (!(d >= 0.0)) return S::arithmetic_fault;
    const double s = std::sqrt(d);
    const Eigen::Vector3d v = Eigen::Vector3d(c * p.x(), c * p.y(), -s) / std::sqrt(d + c * c * r2);
    if (!v.allFinite()) return S::arithmetic_fault;
    n = v;
    return S::success;
}

bool k_Conic::in_sag_domain(const Eigen::Vector3d& p, std::uint64_t z) const {
    const double k = conic_constant(z);
    const double R = vertex_radius.value_at(z);
    // An ellipsoid's centre lies at z = R / (1 + k), so only points nearer the vertex plane than
    // that belong: R = 10, k = 1 gives |z| < 5.
    if (k > -1.0) return std::abs(R / (1.0 + k)) > std::abs(p.z());
    // A hyperboloid's second sheet lies on the side of the vertex plane opposite to R.
    if (k < -1.0) return R >= 0.0 ? p.z() >= -k_branch_slack : p.z() <= k_branch_slack;
    return true;
}

// ---- intersection and range ----------------------------------------------------------

k_Type_RayStatus k_Conic::intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
    const double c = curvature(ray.zoom);
    const double k = conic_constant(ray.zoom);
    if (near_zero(c) || near_zero(k)) return k_Sphere::intersect_shape(ray, point);
    Eigen::Vector2d t;
    // Every failure to find roots is reported as a miss.
    if (conic_roots(c, k, ray.state.pos, ray.state.dir, t) != S::success) return S::skips_surface;
    return select_root(ray, std::span<const double>(t.data(), 2), point);
}

bool k_Conic::sag_range(Eigen::Vector2d& range, std::uint64_t z) const {
    if (k_Sphere::sag_range(range, z)) return true;
    const double R = vertex_radius.value_at(z);
    const double e = 1.0 + conic_constant(z);
    // Near e = 0 the quotient would blow up, so R bounds the range instead. R = -20 with constant
    // 1 gives v = -10 and the range [-10, 0].
    const double v = near_zero(e) ? R : R / e;
    range = Eigen::Vector2d(std::min(0.0, v), std::max(0.0, v));
    return false;
}

std::string k_Conic::shape_listing() const { return parameter_line(cony_index); }
