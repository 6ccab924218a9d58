#include "first_order/ray_aimer.hpp"

#include <optional>

#include "base/listing_stream.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ray_abcd.hpp"
#include "first_order/single_ray_tracer.hpp"
#include "ray_records/ray_frames.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {
using S = k_Type_RayStatus;
}  // namespace

k_Ray_Aimer::k_Ray_Aimer(const k_Param_RayTrace& start_record, const k_Surf_ID& target_,
                         const Eigen::Vector2d& aim)
    : aim_point(aim), target(target_), start(start_record) {
    if (!is_valid_ray_start(start)) start.status = S::illegal_surface;
    start_surface = get_surface_by_id(start.state.sur);
    target_surface = get_surface_by_id(target);
    if (!target_surface || start.zoom > g_num_zooms || target_surface->ignore_flag.value_at(start.zoom))
        start.status = S::illegal_surface;
    own_ray = std::make_unique<k_Ray>(start);
    ray = own_ray.get();
    ray->restore_state(start);
}

k_Ray_Aimer::k_Ray_Aimer(k_Ray* existing, const k_Surf_ID& target_, const Eigen::Vector2d& aim) {
    if (!existing) return;
    ray = existing;
    start = existing->start;
    start.sequential = existing->current_sequential;
    target = target_;
    aim_point = aim;
    start_surface = get_surface_by_id(start.state.sur);
    target_surface = get_surface_by_id(target);
    ray->restore_state(start);
}

k_Ray_Aimer::k_Ray_Aimer(const k_Param_RayTrace& start_record, const k_Surf_ID& target_,
                         const Eigen::Matrix3d& pupil_view, bool side)
    : k_Ray_Aimer(start_record, target_, Eigen::Vector2d(pupil_view.col(2).head<2>())) {
    pupil = pupil_view;
    reference_side = side;
    reference = k_Transverse_Plane(pupil.col(0), pupil.col(1));
    use_reference = true;
}

void k_Ray_Aimer::set_relay(const k_Surf_ID& relay_, const Eigen::Vector3d& normal, const Eigen::Vector3d& point) {
    relay = relay_;
    relay_plane.col(0) = normal;
    relay_plane.col(1) = point;
    use_relay = true;
}

void k_Ray_Aimer::trace(const k_Single_Ray_Tracer& tracer) {
    ray->set_start(start);
    // A start along the axis of its surface's frame (a chief ray of the axial
    // field), which aims on target at once, goes to the end at once: such a
    // ray takes the general path at every surface, better taken only once.
    const k_Ray_State& s = start.state;
    const bool axial = iterations <= 1 && s.pos.x() == 0.0 && s.pos.y() == 0.0 && s.dir.x() == 0.0 && s.dir.y() == 0.0;
    if (early_stop && !axial && !use_reference && !use_relay) {
        tracer.trace(*ray, &target);
        partial = ray->current.sur == target;
    } else {
        tracer.trace(*ray);
        partial = false;
    }
}

k_Type_RayStatus k_Ray_Aimer::ray_point(Eigen::Vector2d& point) const {
    const k_Ray_State* s = find_ray_state(*ray, target, use_reference ? reference_side : true);
    if (!s || !target_surface) return S::skips_surface;
    const Eigen::Vector3d p = target_surface->point_to_local(s->pos, start.zoom);
    if (!use_reference) {
        point = p.head<2>();
        return S::success;
    }
    const Eigen::Vector3d d = target_surface->dir_to_local(s->dir, start.zoom);
    Eigen::Vector3d q;
    if (!reference.intersect(d, p, q)) return S::arithmetic_fault;
    point = q.head<2>();
    return S::success;
}

bool k_Ray_Aimer::test(const Eigen::Vector2d& point, double fraction) {
    miss_sq = (point - aim_point).squaredNorm();
    const double limit = fraction * scale;
    on_target = miss_sq < limit * limit;
    return on_target;
}

void k_Ray_Aimer::aim(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps) {
    on_target = false;
    partial = false;
    status = S::success;
    if (!is_ray_status_ok(start.status)) {
        status = start.status;
        return;
    }
    if (!ray) return;
    // The lists are taken once for every trace of this aim, or once for
    // every aim by the caller that lends its tracer.
    std::optional<k_Single_Ray_Tracer> own_tracer;
    // Every ray of the aim is traced at the start's zoom position.
    const k_Single_Ray_Tracer& tracer = shared_tracer ? *shared_tracer : own_tracer.emplace(start.zoom);
    k_Ray_ABCD_Storage own_storage;
    k_Ray_ABCD_Storage& rays_of_engines = storage ? *storage : own_storage;
    Eigen::Vector2d point;
    double previous_sq = -1.0;
    for (std::uint64_t k = 1; k <= max_iterations; ++k) {
        iterations = k;
        trace(tracer);
        status = ray_point(point);
        if (!is_ray_status_ok(status)) return;
        if (test(point, converged)) return;
        // Below the acceptance a correction that no longer shrinks the miss
        // has met the noise of the traces (iteratively intersected shapes).
        if (previous_sq >= 0.0 && miss_sq >= previous_sq && test(point, accepted)) return;
        previous_sq = miss_sq;

        k_Ray_ABCD engine = use_relay       ? k_Ray_ABCD(start, relay, relay_plane, false, &tracer)
                            : use_reference ? k_Ray_ABCD(start, target, pupil, reference_side, &tracer)
                                            : k_Ray_ABCD(start, target, true, &tracer);
        // The ray was just traced from this start: the engine's base ray.
        engine.base_trace = ray;
        engine.lend(rays_of_engines);
        engine.setup(steps(0), steps(1), positions_only);
        engine.give_back(rays_of_engines);
        status = engine.status;
        if (!is_ray_status_ok(status)) return;
        last_det = engine.det_y();
        Eigen::Vector3d delta;
        // The relay plane passes through the aim point: its coordinates are
        // measured from there.
        const Eigen::Vector2d goal = use_relay ? Eigen::Vector2d::Zero() : aim_point;
        if (!engine.solve_correction(goal, delta, position_mode)) {
            status = S::arithmetic_fault;
            return;
        }
        last_step = damping * delta.norm();
        if (position_mode) {
            start.state.pos += damping * delta;
        } else {
            // The polarisation relative to the ray is kept across the tilt.
            k_Ray_Frames frames;
            frames.init(frame_variant_);
            Eigen::Vector3cd local;
            frames.apply_to_state(start, local);
            start.state.dir += damping * delta;
            frames.apply_to_param(start, local.head<2>());
        }
    }
    trace(tracer);
    status = ray_point(point);
    if (is_ray_status_ok(status) && !test(point, accepted)) status = S::iterator_trouble;
}

void k_Ray_Aimer::run() { aim(positions_only, frame_variant, Eigen::Vector2d(position_step, direction_step)); }

std::string k_Ray_Aimer::report_text() const {
    k_oStringStrm out;
    out << "Success: " << (on_target ? 1 : 0) << "\n"
        << "Final err: " << miss_sq << "\n"
        << "Itr_Count: " << iterations << "\n"
        << "YZ dtrmnt: " << last_det << "\n"
        << "Final dlp: " << last_step << "\n";
    return out.str();
}
