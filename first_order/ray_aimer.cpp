#include "first_order/ray_aimer.hpp"

#include <optional>

#include "base/listing_stream.hpp"
#include "base/near_zero.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ray_abcd.hpp"
#include "first_order/single_ray_tracer.hpp"
#include "ray_records/ray_frames.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {
using S = k_Type_RayStatus;

// The start's field without its component along the direction, when that
// is more than a valid start may have.
void E_transverse(k_Param_RayTrace& start) {
    const Eigen::Vector3cd d = start.state.dir.cast<std::complex<double>>();
    const std::complex<double> along = start.state.E.x() * d.x() + start.state.E.y() * d.y() + start.state.E.z() * d.z();
    if (std::abs(along) < k_zero) return;
    start.state.E -= (along / d.squaredNorm()) * d;
}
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

bool k_Ray_Aimer::axial_first_trace() const { return iterations <= 1 && axial_start(start.state); }

void k_Ray_Aimer::trace(const k_Single_Ray_Tracer& tracer) {
    ray->set_start(start);
    if (early_stop && !axial_first_trace() && !use_reference && !use_relay) {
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
    return point_of(*s, point);
}

k_Type_RayStatus k_Ray_Aimer::point_of(const k_Ray_State& s, Eigen::Vector2d& point) const {
    const Eigen::Vector3d p = target_surface->point_to_local(s.pos, start.zoom);
    if (!use_reference) {
        point = p.head<2>();
        return S::success;
    }
    const Eigen::Vector3d d = target_surface->dir_to_local(s.dir, start.zoom);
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

bool k_Ray_Aimer::correct(const k_Ray_ABCD& engine, bool position_mode, bool frame_variant_, double fraction) {
    last_det = engine.det_y();
    Eigen::Vector3d delta;
    // The relay plane passes through the aim point: its coordinates are
    // measured from there.
    Eigen::Vector2d goal = use_relay ? Eigen::Vector2d::Zero() : aim_point;
    if (fraction != 1.0) {
        const Eigen::Vector2d from = engine.end_node.position.head<2>();
        goal = from + fraction * (goal - from);
    }
    if (!engine.solve_correction(goal, delta, position_mode)) {
        status = S::arithmetic_fault;
        return false;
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
        // The COLLIMATED axes of a direction near the axis come from an
        // angle taken with acos, whose rounding tilts the frame's z by up to
        // some 1e-13 from the direction: a field with that much of it along
        // the ray is refused as a start. Such a component goes; a field the
        // frames left transverse stays as it is.
        E_transverse(start);
    }
    return true;
}

bool k_Ray_Aimer::corrected(k_Ray_ABCD& engine, bool position_mode, bool frame_variant_) {
    k_Param_RayTrace before = start;
    const bool made = correct(engine, position_mode, frame_variant_);
    // Kept either way: a correction too large to make (a tilt whose sine
    // exceeds 1) is halved like one that overshoots. Until a correction is
    // made whole, the halvings count on from the failure they began at: a
    // halved start whose own correction cannot be made either takes no more
    // than k_max_halvings in all, so that no aim halves for ever.
    back.from = std::move(before);
    back.engine.emplace(std::move(engine));
    back.previous_sq = miss_sq;
    back.fraction = 1.0;
    if (made) {
        back.failing = false;
        back.halvings = 0;
    } else if (!back.failing) {
        back.halvings = 0;
    }
    return made;
}

bool k_Ray_Aimer::retreat(bool position_mode, bool frame_variant_, double& previous_sq) {
    back.rewound = false;
    if (!back.failing) {
        back.failing = true;
        back.failed_start = start;
        back.failure = status;
        back.failed_miss_sq = miss_sq;
        back.traced = false;
    }
    while (back.engine && back.halvings < k_max_halvings) {
        ++back.halvings;
        back.fraction *= 0.5;
        start = back.from;
        if (correct(*back.engine, position_mode, frame_variant_, back.fraction)) {
            status = S::success;
            previous_sq = back.previous_sq;
            back.traced = true;
            return true;
        }
    }
    // The aim ends as it would have without the retreat.
    start = back.failed_start;
    status = back.failure;
    miss_sq = back.failed_miss_sq;
    back.rewound = back.traced;
    back.failing = false;
    return false;
}

bool k_Ray_Aimer::begin_aim() {
    back = Retreat();
    on_target = false;
    partial = false;
    status = S::success;
    if (!is_ray_status_ok(start.status)) {
        status = start.status;
        return false;
    }
    return ray != nullptr;
}

void k_Ray_Aimer::aim(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps) {
    if (!begin_aim()) return;
    // The lists are taken once for every trace of this aim, or once for
    // every aim by the caller that lends its tracer.
    std::optional<k_Single_Ray_Tracer> own_tracer;
    // Every ray of the aim is traced at the start's zoom position.
    const k_Single_Ray_Tracer& tracer = shared_tracer ? *shared_tracer : own_tracer.emplace(start.zoom);
    if (runs_as_steps()) {
        aim_in_steps(position_mode, frame_variant_, steps, tracer);
        return;
    }
    k_Ray_ABCD_Storage own_storage;
    k_Ray_ABCD_Storage& rays_of_engines = storage ? *storage : own_storage;
    Eigen::Vector2d point;
    double previous_sq = -1.0;
    for (std::uint64_t k = 1; k <= max_iterations;) {
        iterations = k;
        trace(tracer);
        status = ray_point(point);
        if (!is_ray_status_ok(status)) {
            if (retreat(position_mode, frame_variant_, previous_sq)) continue;
            if (back.rewound) trace(tracer);
            return;
        }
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
        if (!is_ray_status_ok(status) || !corrected(engine, position_mode, frame_variant_)) {
            if (retreat(position_mode, frame_variant_, previous_sq)) continue;
            if (back.rewound) trace(tracer);
            return;
        }
        ++k;
    }
    trace(tracer);
    status = ray_point(point);
    if (is_ray_status_ok(status) && !test(point, accepted)) status = S::iterator_trouble;
}

// ---- the iteration as steps ---------------------------------------------------------

bool k_Ray_Aimer::runs_as_steps() const {
    return steps_by_default && ray && target_surface && !use_reference && !use_relay;
}

void k_Ray_Aimer::aim_in_steps(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps,
                               const k_Single_Ray_Tracer& tracer) {
    if (!begin_steps(position_mode, frame_variant_, steps)) return;
    k_Ray_Aimer* self = this;
    run_steps(&self, 1, tracer);
    end_steps(tracer);
}

void k_Ray_Aimer::end_steps(const k_Single_Ray_Tracer& tracer) {
    if (!step.begun) return;
    if (step.ray_traced) {
        partial = false;
        return;
    }
    ray->set_start(start);
    if (early_stop)
        partial = true;
    else
        tracer.trace(*ray);
}

bool k_Ray_Aimer::begin_steps(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps) {
    step = Step_State();
    if (!begin_aim()) return false;
    step.begun = true;
    step.running = true;
    step.position_mode = position_mode;
    step.frame_variant = frame_variant_;
    step.steps = steps;
    // Without corrections the aim is its last trace.
    if (max_iterations == 0)
        step.last_trace = true;
    else
        iterations = 1;
    return true;
}

std::uint64_t k_Ray_Aimer::step_starts(k_Param_RayTrace* out) const {
    if (!step.running) return 0;
    // A further try of the engine's step control: its differential rays.
    if (step.engine)
        return k_Ray_ABCD::differential_starts(start, step.engine->position_step, step.engine->direction_step,
                                               positions_only, out);
    out[0] = start;
    if (step.last_trace) return 1;
    // Ahead of need, the rays of the engine's first try.
    return 1 + k_Ray_ABCD::differential_starts(start, step.steps(0), step.steps(1), positions_only, out + 1);
}

void k_Ray_Aimer::take_step(const k_Ray_State* const* arrivals, const k_Single_Ray_Tracer& tracer) {
    if (!step.running) return;
    if (!step.engine) {
        take_start(arrivals[0], arrivals + 1, tracer);
        return;
    }
    if (!step.engine->take_traced_try(arrivals)) end_engine();
}

void k_Ray_Aimer::take_start(const k_Ray_State* arrival, const k_Ray_State* const* differentials,
                             const k_Single_Ray_Tracer& tracer) {
    // Every way out but the correction ends the aim.
    step.running = false;
    Eigen::Vector2d point;
    status = arrival && target_surface ? point_of(*arrival, point) : S::skips_surface;
    if (!is_ray_status_ok(status)) {
        // The last trace ends the aim as it is.
        if (!step.last_trace && retreat(step.position_mode, step.frame_variant, step.previous_sq)) {
            step.running = true;
            step.ray_traced = false;
        }
        return;
    }
    if (step.last_trace) {
        if (!test(point, accepted)) status = S::iterator_trouble;
        return;
    }
    if (test(point, converged)) return;
    if (step.previous_sq >= 0.0 && miss_sq >= step.previous_sq && test(point, accepted)) return;
    step.previous_sq = miss_sq;
    k_Ray_ABCD& engine = step.engine.emplace(start, target, true, &tracer);
    step.running = true;
    // An engine that cannot start traces nothing.
    if (!engine.begin_traced_tries(step.steps(0), step.steps(1), positions_only, *arrival)) {
        end_engine();
        return;
    }
    // Without the first try's rays, the next step traces them.
    if (differentials && !engine.take_traced_try(differentials)) end_engine();
}

void k_Ray_Aimer::end_engine() {
    status = step.engine->status;
    step.running = is_ray_status_ok(status) && corrected(*step.engine, step.position_mode, step.frame_variant);
    const bool retreating = !step.running && retreat(step.position_mode, step.frame_variant, step.previous_sq);
    step.engine.reset();
    step.ray_traced = false;
    if (retreating) {
        step.running = true;
        return;
    }
    if (!step.running) return;
    if (iterations >= max_iterations)
        step.last_trace = true;
    else
        ++iterations;
}

void k_Ray_Aimer::take_own_step(const k_Single_Ray_Tracer& tracer) {
    ray->set_start(start);
    tracer.trace(*ray);
    step.ray_traced = true;
    take_start(find_ray_state(*ray, target, true), nullptr, tracer);
}

void k_Ray_Aimer::run_steps(k_Ray_Aimer* const* aimers, std::uint64_t n, const k_Single_Ray_Tracer& tracer) {
    // The rays of a round, kept from round to round (per thread: aims run
    // in the jobs of several workers).
    struct Round {
        std::vector<k_Param_RayTrace> starts;
        std::vector<k_Surf_ID> targets;
        std::vector<k_Ray_Arrival> arrivals;
        std::vector<std::uint64_t> first, count;
    };
    thread_local Round R;
    if (R.starts.size() < n * k_step_rays) {
        R.starts.resize(n * k_step_rays);
        R.targets.resize(n * k_step_rays);
        R.arrivals.resize(n * k_step_rays);
    }
    if (R.first.size() < n) {
        R.first.resize(n);
        R.count.resize(n);
    }
    // An aim whose step traces its ray by itself: count k_own.
    constexpr std::uint64_t k_own = ~std::uint64_t{0};
    for (;;) {
        std::uint64_t total = 0;
        bool any = false;
        for (std::uint64_t i = 0; i < n; ++i) {
            k_Ray_Aimer& a = *aimers[i];
            R.first[i] = total;
            R.count[i] = 0;
            if (!a.stepping()) continue;
            any = true;
            if (!a.step.engine && a.axial_first_trace()) {
                R.count[i] = k_own;
                continue;
            }
            R.count[i] = a.step_starts(R.starts.data() + total);
            for (std::uint64_t j = 0; j < R.count[i]; ++j) R.targets[total + j] = a.target;
            total += R.count[i];
        }
        if (!any) return;
        if (total > 0) tracer.trace_arrivals(R.starts.data(), R.targets.data(), total, R.arrivals.data());
        for (std::uint64_t i = 0; i < n; ++i) {
            if (R.count[i] == k_own) aimers[i]->take_own_step(tracer);
            if (R.count[i] == 0 || R.count[i] == k_own) continue;
            const k_Ray_State* got[k_step_rays];
            for (std::uint64_t j = 0; j < R.count[i]; ++j) {
                const k_Ray_Arrival& a = R.arrivals[R.first[i] + j];
                got[j] = a.arrived ? &a.state : nullptr;
            }
            aimers[i]->take_step(got, tracer);
        }
    }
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
