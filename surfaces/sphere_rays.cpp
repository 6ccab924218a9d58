// The global ray operations of every shape: rays into and out of the surface
// frame, intersections, passing a ray through, the end of a gradient-index
// path, and the box and medium queries.
#include <cmath>

#include "surfaces/sphere.hpp"
#include "surfaces/surface_geometry.hpp"

namespace {

using S = k_Type_RayStatus;

// A position or direction that is not finite meets no surface: the ray's
// arithmetic went wrong before it arrived.
bool finite_ray(const k_Param_RayTrace& ray) { return ray.state.pos.allFinite() && ray.state.dir.allFinite(); }

// Whether an intersection status carries a point.
bool has_point(S s) { return s != S::skips_surface && s != S::arithmetic_fault; }

}  // namespace

k_Param_RayTrace k_Sphere::ray_to_local(const k_Param_RayTrace& ray) const {
    const std::uint64_t z = ray.zoom;
    const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
    k_Param_RayTrace out = ray;
    out.state.pos = R * (ray.state.pos - surface_position.ref_at(z));
    out.state.dir = R * ray.state.dir;
    normalize_or_keep(out.state.dir);
    out.state.E = R * ray.state.E;
    return out;
}

k_Param_RayTrace k_Sphere::ray_to_global(const k_Param_RayTrace& ray) const {
    const std::uint64_t z = ray.zoom;
    const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
    k_Param_RayTrace out = ray;
    out.state.pos = surface_position.ref_at(z) + R.transpose() * ray.state.pos;
    out.state.dir = R.transpose() * ray.state.dir;
    normalize_or_keep(out.state.dir);
    out.state.E = R.transpose() * ray.state.E;
    return out;
}

k_Type_RayStatus k_Sphere::intersect(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
    if (!finite_ray(ray)) return S::arithmetic_fault;
    const std::uint64_t z = ray.zoom;
    k_Param_RayTrace local = ray;
    local.state.pos = point_to_local(ray.state.pos, z);
    local.state.dir = dir_to_local(ray.state.dir, z);
    Eigen::Vector3d hit;
    const S s = intersect_shape(local, hit);
    if (has_point(s)) point = point_to_global(hit, z);
    return s;
}

k_Type_RayStatus k_Sphere::intersect_local(k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
    if (!finite_ray(ray)) return S::arithmetic_fault;
    Eigen::Vector3d hit;
    const S s = intersect_shape(ray, hit);
    if (!has_point(s)) return s;
    point = point_to_global(hit, ray.zoom);
    ray = ray_to_global(ray);
    return s;
}

bool k_Sphere::box_test(const k_Param_RayTrace& ray) const {
    const std::uint64_t z = ray.zoom;
    return box_test_local(point_to_local(ray.state.pos, z), dir_to_local(ray.state.dir, z), z);
}

std::complex<double> k_Sphere::get_medium_index(bool gls1, std::uint64_t w, std::uint64_t z) const {
    return material_at(gls1, z)->get_index(w, z);
}

double k_Sphere::get_medium_omega(bool gls1, std::uint64_t z) const { return material_at(gls1, z)->get_omega(z); }

Eigen::Vector3d k_Sphere::get_thi_point(std::uint64_t z) const {
    const double thi = params[static_cast<std::uint64_t>(k_Type_Params::THI)].value_at(z);
    return outgoing_position.ref_at(z) + thi * outgoing_rotation.ref_at(z).row(2).transpose();
}
