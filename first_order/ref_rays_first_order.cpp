// First-order properties and pupils of the reference rays: the object
// geometry and aiming steps of every zoom position, the transfer-matrix
// estimate from the axial chief ray, the pupil axes, diameters and rim points.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/infinity.hpp"
#include "base/near_zero.hpp"
#include "core/keyword_tables.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ray_abcd.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray_frames.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace {

using Pupil = k_Type_Pupil;

bool is_pupil(unsigned long long code, Pupil p) { return code == static_cast<unsigned long long>(p); }

// The slope bound of an object at the first surface, where the distance
// leaves it open: a tenth of a slope of one.
constexpr double k_contact_slope_bound = 0.1;

// Stop over entrance-pupil size below which the object side is telecentric:
// the engine's finite differences leave a ratio of some parts in 1e10 where it
// is exactly 0, and a pupil 1e8 stop sizes large is at infinity for aiming.
constexpr double k_telecentric_ratio = 1e-8;

}  // namespace

double k_Ref_Rays::object_space_index(std::uint64_t z) const {
    const std::uint64_t w = pwl.value_at(z);
    if (!object_surface || w >= wavelength_count) return 0.0;
    return object_surface->get_medium_index(false, w, z).real();
}

double k_Ref_Rays::stop_semi_aperture(std::uint64_t z) const {
    const k_Sphere* s = z < stop_surfaces.size() ? stop_surfaces[z] : nullptr;
    // An automatic aperture is what the update makes, never what it starts from.
    return s && s->ape_kind() != k_Type_Aperture::AUTO ? s->get_semi_aperture() : 0.0;
}

double k_Ref_Rays::stop_aim_size(std::uint64_t z) const {
    const double paraxial = has_first_order(z) ? std::fabs(fo_props[z].stop_radius) : 0.0;
    if (paraxial > k_zero && paraxial < k_infinity) return paraxial;
    const double own = stop_semi_aperture(z);
    return own > k_zero && own < k_infinity ? own : lens_size(z, false);
}

double k_Ref_Rays::lens_size(std::uint64_t z, bool with_automatic) const {
    double size = 0.0;
    for (std::uint64_t i = 1; i < g_seq_surf_list.size(); ++i) {
        const k_Sphere* s = g_seq_surf_list.get_surface(i);
        if (s->ignore_flag.value_at(z)) continue;
        if (!with_automatic && s->ape_kind() == k_Type_Aperture::AUTO) continue;
        const double a = s->get_semi_aperture();
        if (a < k_infinity) size = std::max(size, a);
    }
    return size > k_zero ? size : 1.0;
}

void k_Ref_Rays::update_object_geometry() {
    zoom_if_needed(object_distance);
    for (std::uint64_t z = 0; z < zoom_count; ++z)
        put(object_distance, z, (object_origin.value_at(z) - first_origin.value_at(z)).norm());
    for (auto* v : {&direction_step, &position_step, &determinant, &max_direction_step}) zoom_if_needed(*v);
    zoom_if_needed(large_object);
    for (std::uint64_t z = 0; z < zoom_count; ++z) {
        set_pupil_steps(z);
        set_direction_step(z);
        put(determinant, z, 0.0);
    }
}

void k_Ref_Rays::set_pupil_steps(std::uint64_t z) {
    const double d = object_distance.value_at(z);
    const double P = pupil_value.value_at(z);
    const unsigned long long type = pupil_type.value_at(z);
    const bool contact = std::fabs(d) < k_zero;
    double a = 0.0;
    if (is_pupil(type, Pupil::EPD)) {
        a = contact ? k_contact_slope_bound : P / 20.0 / d;
        put(position_step, z, P / 200.0);
    } else if (is_pupil(type, Pupil::ONA)) {
        double s = std::fabs(P / object_space_index(z));
        if (!(s <= max_sine)) s = 0.0;
        a = s / 10.0;
        put(position_step, z, d * a / 10.0);
    } else if (is_pupil(type, Pupil::STP)) {
        double h = stop_semi_aperture(z);
        // A stop without a size of its own (automatic: the pupil is 0) is
        // aimed at on the scale of the lens's set apertures.
        if (!(h > k_zero && h < k_infinity)) h = lens_size(z, false);
        a = contact ? k_contact_slope_bound : h / 10.0 / d;
        put(position_step, z, h / 100.0);
    }
    if (!(a >= min_direction_step)) {
        put(large_object, z, true);
        if (field_type.value_at(z) == static_cast<unsigned long long>(k_Type_Field::HEIGHT))
            diagnostics += "Error: field height not compatible with large object distance.\n";
        if (is_pupil(type, Pupil::ONA)) diagnostics += "Error: ONA pupil not compatible with large object distance.\n";
        a = min_direction_step;
    } else {
        put(large_object, z, false);
    }
    put(max_direction_step, z, a);
}

void k_Ref_Rays::set_direction_step(std::uint64_t z) {
    const double d = object_distance.value_at(z);
    const double b = std::fabs(d) < k_zero ? 1e-4 : position_step.value_at(z) / d;
    put(direction_step, z, b < min_direction_step ? min_direction_step : std::min(max_direction_step.value_at(z), b));
}

void k_Ref_Rays::estimate_first_order() {
    for (std::uint64_t i = 0; i < zoom_count && i < fo_props.size(); ++i) {
        k_FirstOrder_Props& R = fo_props[i];
        R.valid = false;
        const k_Ray* chief = get_axial_chief(i);
        if (!chief || !is_ray_status_ok(chief->status)) continue;
        if (meets_stop_inside_region(*chief, i))
            diagnostics += "Error: the stop S " + std::to_string(stop_surf.value_at(i) + 1) +
                           " lies inside the non-sequential region for zoom " + std::to_string(i + 1) +
                           ", where it blocks no ray: a ray outside its circle passes it by, and the spots and "
                           "the cost count it when it reaches the image.\n";
        const k_Sphere* first = i < first_surfaces.size() ? first_surfaces[i] : nullptr;
        if (!first) continue;
        // The ray as it reaches the first surface, still in the object space:
        // the engine's start refracts it there.
        const k_Ray_State* s = find_ray_state(*chief, {0, first_surf.value_at(i)}, true);
        if (!s) continue;
        k_Param_RayTrace start;
        start.wl = pwl.value_at(i);
        start.zoom = i;
        start.sequential = true;
        start.status = k_Type_RayStatus::success;
        start.state = *s;
        start = first->ray_to_local(start);

        k_Ray_ABCD engine(start, {0, last_surf.value_at(i)}, false, update_tracer());
        if (engine_rays.empty()) engine_rays.resize(1);
        engine.lend(engine_rays[0]);
        // A chief ray that starts on the first surface is the engine's base
        // ray, already traced.
        engine.base_trace = chief;
        engine.setup(0.001, 1e-4, false);
        engine.give_back(engine_rays[0]);
        if (!is_ray_status_ok(engine.status)) continue;
        put(position_step, i, engine.position_step);
        set_direction_step(i);
        const bool x = use_xz.value_at(i);
        put(determinant, i, x ? engine.det_x() : engine.det_y());
        engine.solve_axis(x);
        R.set_values(engine.get_axis_results(x));
        R.transfer = engine.pupil_block(x);
        R.n_object = engine.n_start;
        R.n_image = engine.signed_n_end();
        R.valid = true;
        set_pupil_axes(i, engine);
    }
    for (std::uint64_t j = 0; j < zoom_count && j < fo_props.size(); ++j) {
        const k_Ray* chief = get_axial_chief(j);
        if (!fo_props[j].valid && chief && is_ray_status_ok(chief->status))
            diagnostics += "Error: failed to estimate first order properties for zoom " + std::to_string(j + 1) + ".\n";
    }
}

bool k_Ref_Rays::meets_stop_inside_region(const k_Ray& ray, std::uint64_t z) const {
    const k_Surf_ID stop{0, stop_surf.value_at(z)};
    const auto type_is = [](const k_Ray_State& state, k_Type_SurfType type) {
        const k_Sphere* s = get_surface_by_id(state.sur);
        return s && s->is_kind(type);
    };
    // As the tracer goes: an entry port met inside its aperture takes a
    // sequential ray into the region, an exit port takes it out.
    bool inside = !ray.start.sequential;
    const auto arrive = [&](const k_Ray_State& state) {
        if (state.sur == stop && inside) return true;
        if (!inside && !state.blocked && type_is(state, k_Type_SurfType::NSIN))
            inside = true;
        else if (inside && type_is(state, k_Type_SurfType::NSOUT))
            inside = false;
        return false;
    };
    if (arrive(ray.first)) return true;
    for (const k_Ray_Segment& segment : ray.segments)
        if (arrive(segment.after)) return true;
    return false;
}

void k_Ref_Rays::set_pupil_axes(std::uint64_t z, const k_Ray_ABCD& engine) {
    k_FirstOrder_Props& R = fo_props[z];
    R.enp_dir = engine.get_node_vector(true, false);
    R.enp_base = engine.get_node_vector(true, true);
    R.enp_point = R.enp_base + R.ENP_POS * R.enp_dir;
    R.xp_dir = engine.get_node_vector(false, false);
    R.xp_base = engine.get_node_vector(false, true);
    R.xp_point = R.xp_base + R.XP_POS * R.xp_dir;
    set_pupil(z);
}

void k_Ref_Rays::set_pupil(std::uint64_t z) {
    k_FirstOrder_Props& R = fo_props[z];
    const unsigned long long type = pupil_type.value_at(z);
    const double P = pupil_value.value_at(z);
    bool known = true;
    if (is_pupil(type, Pupil::EPD)) {
        R.ref_enp = P;
    } else if (is_pupil(type, Pupil::ONA)) {
        double s = std::fabs(P / object_space_index(z));
        if (!(s <= max_sine)) {
            diagnostics += "Error: NA too large, will be set to zero.\n";
            s = 0.0;
        }
        Eigen::Vector3d O = object_origin.value_at(z);
        if (!large_object.value_at(z)) ray_position_after({0, pwl.value_at(z), z, axial_row(z)}, {0, 0}, O);
        const Eigen::Vector3d E = first_rotation.value_at(z).transpose() * R.enp_point + first_origin.value_at(z);
        R.ref_enp = 2.0 * (E - O).norm() * s / std::sqrt(1.0 - s * s);
    } else if (is_pupil(type, Pupil::STP)) {
        double D = 0.0;
        const k_Sphere* stop = z < stop_surfaces.size() ? stop_surfaces[z] : nullptr;
        if (!stop || stop->ape_mode.value_at(0) == static_cast<unsigned long long>(k_Type_Aperture::AUTO))
            diagnostics += "Error: stop surface aperture is auto, incompatible with the pupil type.\n";
        else
            D = 2.0 * stop_semi_aperture(z);
        if (std::fabs(R.m_ENP) < k_telecentric_ratio) {
            // An object-space telecentric system has no finite entrance pupil
            // for a stop size.
            if (D != 0.0) diagnostics += "Error: object space telecentric, incompatible with the pupil type.\n";
            R.ref_enp = 0.0;
        } else {
            R.ref_enp = std::fabs(D / R.m_ENP);
        }
    } else {
        diagnostics += "Error: unknown pupil type.\n";
        known = false;
    }
    if (known) R.ref_xp = std::fabs(R.ref_enp * R.m_XP);
    R.stop_radius = 0.5 * R.ref_enp * R.m_ENP;
    set_pupil_edge_points(z);
}

void k_Ref_Rays::set_pupil_edge_points(std::uint64_t z) {
    k_FirstOrder_Props& R = fo_props[z];
    const double r = R.ref_enp / 2.0;
    Eigen::Matrix3d M = Eigen::Matrix3d::Identity();
    const Eigen::Vector3d& d = R.enp_dir;
    if (d.x() * d.x() + d.y() * d.y() >= k_zero) M = k_Ray_Frames::raylocal(d).to_global;
    R.enp_rim = {R.enp_point + M * Eigen::Vector3d(r, 0, 0), R.enp_point + M * Eigen::Vector3d(-r, 0, 0),
                 R.enp_point + M * Eigen::Vector3d(0, r, 0), R.enp_point + M * Eigen::Vector3d(0, -r, 0)};
}
