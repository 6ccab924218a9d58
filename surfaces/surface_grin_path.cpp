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

k_Grin_Path k_SurfRay_Intrf::trace_grin(const k_Param_RayTrace& ray) const {
    k_Grin_Path path;
    if (!ray.state.pos.allFinite() || !ray.state.dir.allFinite()) return path;
    const std::uint64_t w = ray.wl, z = ray.zoom;
    const bool side = !is_medium(ray.state.medium, false, z);
    const k_Material_Interface& medium = *material_at(side, z);
    const Eigen::Matrix3d& to_medium = (side ? gls1_rotation : gls2_rotation).ref_at(z);
    const Eigen::Vector3d& origin = (side ? gls1_position : gls2_position).ref_at(z);

    // Position and T = n times the direction, in the medium frame.
    Eigen::Vector3d p = point_to_gls(side, ray.state.pos, z);
    Eigen::Vector3d T = dir_to_gls(side, ray.state.dir, z);
    Eigen::Vector3d scratch;
    double n = get_ray_index_local(ray, scratch, side).real();
    const double k = medium.get_absorption(w, z);
    if (n == 0.0) return path;
    T *= n;

    ODE::k_RKN3 stepper(grin_ngradn_func(w, z, medium), std::fabs(medium.get_grin_step(z)));
    const double h = stepper.h;
    k_Param_RayTrace state = ray;
    state.state.type = k_Type_SegKind::G;
    const k_Param_RayTrace* last = &ray;
    for (std::size_t left = k_Grin_Path::capacity;;) {
        if (!stepper.step(p, T)) break;
        normalize_or_keep(T);
        state.state.dir = to_medium.transpose() * T;
        state.state.pos = to_medium.transpose() * p + origin;
        rotate_field(*last, state);
        // n is the index where the step began.
        propagate_medium(state, n * h, n, k);
        if (!is_finite_state(state.state)) state.status = S::arithmetic_fault;
        last = &path.push_back(state);
        if (state.status == S::arithmetic_fault) break;
        n = get_ray_index_local(state, scratch, side).real();
        if (n == 0.0) break;
        if (--left == 0) break;
        T *= n;
    }
    return path;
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
