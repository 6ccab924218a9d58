// The global ray operations of every shape: rays into and out of the surface
// frame, intersections, passing a ray through, the end of a gradient-index
// path, and the box and medium queries.
#include <cmath>

#include "ray_records/ray_status.hpp"
#include "surfaces/sphere.hpp"
#include "surfaces/surface_geometry.hpp"

namespace {

using S = k_Type_RayStatus;

// A position or direction that is not finite meets no surface: the ray's
// arithmetic went wrong before it arrived.
bool finite_ray(const k_Param_RayTrace& ray) { return ray.state.pos.allFinite() && ray.state.dir.allFinite(); }

// M E for a real rotation M and a complex field E, as the 2 x 3 real matrix of
// E's real and imaginary parts (a complex number is two doubles) times M^T.
template <class M>
Eigen::Vector3cd rotate(const M& m, const Eigen::Vector3cd& E) {
    using Parts = Eigen::Matrix<double, 2, 3>;
    Eigen::Vector3cd out;
    Eigen::Map<Parts>(reinterpret_cast<double*>(out.data())) =
        Eigen::Map<const Parts>(reinterpret_cast<const double*>(E.data())) * m.transpose();
    return out;
}

// The record, in place, from the frame (t, R) at its zoom into it (local) or
// out of it: position, direction, field. A rotation keeps a unit direction a
// unit one: it is not normalised again. Without rotation a finite record is
// only moved (see point_to_local).
bool finite_parts(const k_Ray_State& s) { return s.pos.allFinite() && s.dir.allFinite() && s.E.allFinite(); }

void into_frame(const k_SurfCoord_Intrf& f, k_Param_RayTrace& ray) {
    const std::uint64_t z = ray.zoom;
    const Eigen::Matrix3d& R = f.surface_rotation.ref_at(z);
    ray.state.pos -= f.surface_position.ref_at(z);
    if (k_SurfCoord_Intrf::is_identity(R) && finite_parts(ray.state)) return;
    ray.state.pos = R * ray.state.pos;
    ray.state.dir = R * ray.state.dir;
    ray.state.E = rotate(R, ray.state.E);
}

void out_of_frame(const k_SurfCoord_Intrf& f, k_Param_RayTrace& ray) {
    const std::uint64_t z = ray.zoom;
    const Eigen::Matrix3d& R = f.surface_rotation.ref_at(z);
    if (k_SurfCoord_Intrf::is_identity(R) && finite_parts(ray.state)) {
        ray.state.pos = f.surface_position.ref_at(z) + ray.state.pos;
        return;
    }
    ray.state.pos = f.surface_position.ref_at(z) + R.transpose() * ray.state.pos;
    ray.state.dir = R.transpose() * ray.state.dir;
    ray.state.E = rotate(R.transpose(), ray.state.E);
}

}  // namespace

k_Param_RayTrace k_Sphere::ray_to_local(const k_Param_RayTrace& ray) const {
    k_Param_RayTrace out = ray;
    into_frame(*this, out);
    normalize_or_keep(out.state.dir);
    return out;
}

k_Param_RayTrace k_Sphere::ray_to_global(const k_Param_RayTrace& ray) const {
    k_Param_RayTrace out = ray;
    out_of_frame(*this, out);
    normalize_or_keep(out.state.dir);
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
    out_of_frame(*this, ray);
    // A start record's direction need not be a unit one; every later one is.
    normalize_or_keep(ray.state.dir);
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

// The passed ray is built in place of the result and taken back to global
// coordinates there: no copy of a record just written.
k_Param_RayTrace k_Sphere::transmit_global(const k_Param_RayTrace& ray) const {
    k_Param_RayTrace local = ray;
    into_frame(*this, local);
    k_Param_RayTrace out = transmit(local);
    out_of_frame(*this, out);
    return out;
}

k_Param_RayTrace k_Sphere::reflect_global(const k_Param_RayTrace& ray) const {
    k_Param_RayTrace local = ray;
    into_frame(*this, local);
    k_Param_RayTrace out = reflect(local);
    out_of_frame(*this, out);
    return out;
}

void k_Sphere::transmit_reversed(k_Param_RayTrace& ray) const {
    Eigen::Vector3d hit;
    const S met = finite_ray(ray) ? intersect_shape(ray, hit) : S::arithmetic_fault;
    if (!has_point(met)) {
        ray.status = met;
        return;
    }
    ray.state.type = k_Type_SegKind::I;
    ray.state.pos = hit;
    ray.state.dir = -ray.state.dir;
    ray = transmit(ray);
    ray.state.dir = -ray.state.dir;
}

// The normal depends on the point alone: it is found first, so that the ray
// can go into the frame and back in place, without a copy of the record.
void k_Sphere::end_grin_path(k_Param_RayTrace& ray, const Eigen::Vector3d& point) const {
    const std::uint64_t z = ray.zoom;
    const Eigen::Vector3d p = point_to_local(point, z);
    Eigen::Vector3d n;
    if (const S s = normal_at(p, n, z); s != S::success) {
        ray.status = s;
        return;
    }
    into_frame(*this, ray);
    k_SurfRay_Intrf::end_grin_path(ray, p, n);
    ray.state.sur = surf_id;
    out_of_frame(*this, ray);
}
