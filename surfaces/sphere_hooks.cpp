// What a sphere keeps derived from its parameters (vertex radius, bounding box)
// and its memento.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/infinity.hpp"
#include "base/near_zero.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/sphere.hpp"

namespace {

using P = k_Type_Params;

// One corner coordinate of the box from its two candidates: a candidate that
// is not a number gives way to the other, and the result stays finite; both
// not a number give `none`.
double box_bound(double a, double b, bool lower, double none) {
    constexpr double big = std::numeric_limits<double>::max();
    if (std::isnan(a) && std::isnan(b)) return none;
    const double v = lower ? std::fmin(a, b) : std::fmax(a, b);
    return std::clamp(v, -big, big);
}

}  // namespace

void k_Sphere::param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) {
    k_Surface::param_changed(code, prm_label, z);
    if (code == P::CUY) {
        const double c = curvature(z);
        vertex_radius.set(vertex_radius.not_zoomed() ? 0 : z, vertex_radius_of(c));
        refresh_bounding_box(params[cuy_index], z);
    } else if (surface_codes::is_aperture_code(code)) {
        update_bounding_box_everywhere();
    }
}

void k_Sphere::update_bounding_box_everywhere() {
    if (box_min.not_zoomed()) {
        update_bounding_box(0);
        return;
    }
    for (std::uint64_t p = 0; p <= g_num_zooms; ++p) update_bounding_box(p);
}

void k_Sphere::refresh_bounding_box(const k_Variator& changed, std::uint64_t z) {
    if (changed.not_zoomed())
        update_bounding_box_everywhere();
    else
        update_bounding_box(z);
}

void k_Sphere::update_bounding_box(std::uint64_t z) {
    constexpr double big = std::numeric_limits<double>::max();
    Eigen::Vector2d range;
    sag_range(range, z);
    Eigen::Vector2d a = bounding_box.col(0), b = bounding_box.col(1);
    if (bounding_semi_aperture() < k_zero) {
        const double R = vertex_radius.value_at(z);
        a = Eigen::Vector2d(-R, -R);
        b = Eigen::Vector2d(R, R);
    }
    Eigen::Vector3d lo, hi;
    for (Eigen::Index i = 0; i < 2; ++i) {
        lo[i] = box_bound(a[i] - k_zero, b[i] + k_zero, true, big);
        hi[i] = box_bound(a[i] - k_zero, b[i] + k_zero, false, -big);
    }
    lo[2] = box_bound(range[0] - k_zero, range[1] + k_zero, true, big);
    hi[2] = box_bound(range[0] - k_zero, range[1] + k_zero, false, -big);
    const std::uint64_t p = box_min.not_zoomed() ? 0 : z;
    box_min.set(p, lo);
    box_max.set(box_max.not_zoomed() ? 0 : z, hi);
}

void k_Sphere::zoom_param(k_Type_Params code) {
    k_Surface::zoom_param(code);
    if (code != P::CUY) return;
    vertex_radius.zoom();
    box_max.zoom();
    box_min.zoom();
}

void k_Sphere::dezoom_param(k_Type_Params code, std::uint64_t z) {
    k_Surface::dezoom_param(code, z);
    if (code == P::CUY) vertex_radius.dezoom(z);
    if (is_shape_unzoomed()) {
        box_max.dezoom(z);
        box_min.dezoom(z);
    } else if (const std::uint64_t index = prm_index(code); index >= cuy_index && index < N) {
        // The box stays zoomed for another shape parameter; every position now
        // sees the one value of this one.
        update_bounding_box_everywhere();
    }
}

k_Denizen_Memento k_Sphere::get_memento() const { return shape_memento<k_Sphere>(k_Surface::get_memento()); }
