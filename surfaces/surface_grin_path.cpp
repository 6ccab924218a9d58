// A ray's curved path through the gradient-index medium behind a surface, and
// the end of a path (curved or straight) on a surface.
#include <algorithm>
#include <cmath>

#include "surfaces/rkn_stepper.hpp"
#include "surfaces/surface_geometry.hpp"
#include "surfaces/surface_media.hpp"

namespace {
using S = k_Type_RayStatus;
}  // namespace

k_Grin_Acceleration k_SurfRay_Intrf::grin_ngradn_func(std::uint64_t w, std::uint64_t z,
                                                      const k_Material_Interface& material) {
    return k_Grin_Acceleration{&material, w, z};
}

bool k_SurfRay_Intrf::start_grin_walk(const k_Param_RayTrace& ray, k_Grin_Walk& walk) const {
    if (!ray.state.pos.allFinite() || !ray.state.dir.allFinite()) return false;
    const std::uint64_t z = ray.zoom;
    walk.gls1 = !is_medium(ray.state.medium, false, z);
    walk.medium = material_at(walk.gls1, z).get();
    walk.to_medium = &(walk.gls1 ? gls1_rotation : gls2_rotation).ref_at(z);
    walk.origin = &(walk.gls1 ? gls1_position : gls2_position).ref_at(z);
    walk.k = walk.medium->get_absorption(ray.wl, z);
    walk.p = point_to_gls(walk.gls1, ray.state.pos, z);
    walk.grad = walk.p;
    walk.n = walk.medium->get_index_gradient(ray.wl, z, walk.grad).real();
    if (walk.n == 0.0) return false;
    walk.T = walk.n * dir_to_gls(walk.gls1, ray.state.dir, z);
    return true;
}

bool k_SurfRay_Intrf::grin_step(k_Grin_Walk& walk, double h, k_Param_RayTrace& state) const {
    ODE::k_RKN3 stepper(grin_ngradn_func(state.wl, state.zoom, *walk.medium), h);
    Eigen::Vector3d p = walk.p, T = walk.T;
    if (!stepper.step(p, T)) return false;
    normalize_or_keep(T);
    const Eigen::Vector3d before = state.state.dir;
    state.state.dir = walk.to_medium->transpose() * T;
    state.state.pos = walk.to_medium->transpose() * p + *walk.origin;
    rotate_field(before, state);
    // The index and its gradient where the step ends, for the path and the next
    // step.
    Eigen::Vector3d grad = p;
    const double n = walk.medium->get_index_gradient(state.wl, state.zoom, grad).real();
    const double n0 = walk.n;
    double length = n0 * h, optical = n0 * n0 * h;
    if (n != 0.0) {
        T *= n;
        const double d0 = walk.grad.dot(walk.T), d1 = grad.dot(T);  // dn/dt at the ends
        length = 0.5 * h * (n0 + n) + h * h / 12.0 * (d0 - d1);
        optical = 0.5 * h * (n0 * n0 + n * n) + h * h / 6.0 * (n0 * d0 - n * d1);
    }
    propagate_path(state, length, optical, walk.k);
    if (!is_finite_state(state.state)) state.status = S::arithmetic_fault;
    walk.p = p;
    walk.T = T;
    walk.grad = grad;
    walk.n = n;
    return true;
}

k_Grin_Path k_SurfRay_Intrf::trace_grin(const k_Param_RayTrace& ray) const {
    k_Grin_Path path;
    k_Grin_Walk walk;
    if (!start_grin_walk(ray, walk)) return path;
    const double h = std::fabs(walk.medium->get_grin_step(ray.zoom));
    k_Param_RayTrace state = ray;
    state.state.type = k_Type_SegKind::G;
    for (std::size_t left = k_Grin_Path::capacity; left > 0; --left) {
        if (!grin_step(walk, h, state)) break;
        path.push_back(state);
        if (state.status == S::arithmetic_fault || walk.n == 0.0) break;
    }
    return path;
}

k_Param_RayTrace k_SurfRay_Intrf::grin_advance(const k_Param_RayTrace& ray, double length) const {
    k_Param_RayTrace state = ray;
    state.state.type = k_Type_SegKind::G;
    k_Grin_Walk walk;
    // A step of h in t goes about n h along the ray.
    if (!start_grin_walk(ray, walk) || !grin_step(walk, length / walk.n, state)) state.status = S::arithmetic_fault;
    return state;
}

void k_SurfRay_Intrf::back_off_coating(k_Param_RayTrace& ray, const Eigen::Vector3d& normal) const {
    const double c = std::fabs(ray.state.dir.dot(normal));
    if (!std::isfinite(c)) {
        ray.status = S::arithmetic_fault;
        return;
    }
    if (c <= 0.001) {
        ray.status = S::too_steep_aoi;
        return;
    }
    ray.state.pos -= ray.state.dir * (film_total_thickness(ray.zoom) / c);
}

void k_SurfRay_Intrf::end_grin_path(k_Param_RayTrace& ray, const Eigen::Vector3d& point,
                                    const Eigen::Vector3d& normal) const {
    if (!normal.allFinite() || !ray.state.dir.allFinite() || !point.allFinite()) {
        ray.status = S::arithmetic_fault;
        return;
    }
    if (!ray_matches_side(ray, normal)) {
        ray.status = S::undefined_boundary;
        return;
    }
    const Eigen::Vector3d previous = ray.state.pos;
    ray.state.pos = point;
    // The side and the index of the medium the ray arrives in: the path below
    // is in that medium too (the coating moves the ray, not its medium).
    const bool side = ray_side(ray);
    k_FilmQuery q;
    q.n_inc = get_ray_index(ray, side);
    q.cos_inc = std::min(1.0, std::fabs(ray.state.dir.dot(normal)));
    if (q.n_inc == std::complex<double>(0.0, 0.0)) {
        ray.status = S::null_index;
        return;
    }
    // A medium of negative (or undefined) real index carries no power that a
    // field amplitude could stand for.
    if (!(q.n_inc.real() >= 0.0)) {
        ray.status = S::arithmetic_fault;
        return;
    }
    ray.state.ncost = q.cos_inc * q.n_inc;
    // A ray that starts here: its field, given for unit power, becomes an
    // amplitude in this medium.
    if (ray.state.type == k_Type_SegKind::O) ray.state.E /= std::sqrt(q.n_inc.real());
    ray.state.type = k_Type_SegKind::I;
    if (coating_forward(ray)) back_off_coating(ray, normal);
    // A gradient index depends on the point, which the coating may have moved.
    const bool graded = medium_kind(side, ray.zoom) == 1;
    propagate_on_side(ray, previous, side, graded ? get_ray_index(ray, side).real() : q.n_inc.real());
}
