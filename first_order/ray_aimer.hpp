#pragma once
// The ray aimer: makes one real ray pass through a 2-D aim point on a target
// surface (its local x and y), or on a reference plane attached to it (the
// plane's local coordinates), by correcting the ray's start position or its
// start direction. A Newton iteration: every iteration traces the ray, tests
// the miss, and when it is too large builds a transfer-matrix engine in the
// surface frame about the current ray and applies its correction.
//
// Misses are measured against `scale`, the size of the target (the stop's
// semi-aperture for a chief ray, the lens's size for a targeted trace): the
// iteration stops once the miss is below converged * scale, where Newton
// ends, or once it no longer shrinks while below accepted * scale. At most
// max_iterations corrections (so one more trace): twenty, since a start far
// from its aim on a nearly singular transfer matrix (a point of the image
// aimed at from the axial field) takes more than ten to get to where Newton
// converges. An aim that ends with a miss of accepted * scale or more has
// failed (iterator_trouble). A start already on target costs one trace and
// no engine. A correction that overshoots into a region where the ray cannot
// be traced, or that cannot be made, is halved before the aim fails (see
// Retreat). Failures are statuses, never exceptions; the caller reads
// on_target, status, miss_sq, iterations, the corrected start and the traced
// ray.
//
// An aim that reads its traces only where the ray first arrives at the
// target (no reference plane, no relay) runs as steps: a step traces the
// present start and, ahead of need, the differential rays of the engine about
// it, as far as the target (a further try of the engine's step control, the
// differential rays of its step), and reads those arrivals as the iteration
// reads its own traces, so that it makes the same corrections to the last
// bit. The rays of a step go through the tracer's batch together, and those
// of many aims' steps too (run_steps); an aim alone traces its own, then
// leaves the ray traced from the start it ends with, as the iteration does.
//
// The aimer works on its own ray or on one its caller owns; aimers run inside
// parallel jobs, each on its own ray, and trace on the calling thread through
// one k_Single_Ray_Tracer that their engines share: the caller's (set_tracer),
// which jobs on several threads may share, or one made per aim. Each
// engine's base ray is the ray the aim has just traced, and the engines of
// an aim trace into one set of rays: the caller's (set_storage), kept from
// aim to aim, or one of the aim's own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <Eigen/Core>

#include "first_order/ray_abcd.hpp"
#include "ray_records/ray.hpp"
#include "rays/ray_geometry.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/ray_status.hpp"
#include "ray_records/surface_id.hpp"

class k_Single_Ray_Tracer;
class k_Sphere;

class k_Ray_Aimer {
public:
    // A ray of its own built from the start record. An untraceable start, or a
    // target that does not exist or is ignored at the start's zoom position,
    // gives the start illegal_surface, which aim reports.
    k_Ray_Aimer(const k_Param_RayTrace& start_record, const k_Surf_ID& target_, const Eigen::Vector2d& aim);
    // The caller's ray (it stays the caller's); nothing more for a null ray.
    k_Ray_Aimer(k_Ray* existing, const k_Surf_ID& target_, const Eigen::Vector2d& aim);
    // Through a reference plane: pupil column 0 its normal, column 1 its point
    // (target surface frame), column 2 rows 0-1 the aim point in the plane's
    // coordinates; side: the ray's arrival (true) or departure at the target.
    k_Ray_Aimer(const k_Param_RayTrace& start_record, const k_Surf_ID& target_, const Eigen::Matrix3d& pupil_view,
                bool side);

    k_Ray_Aimer(const k_Ray_Aimer&) = delete;
    k_Ray_Aimer& operator=(const k_Ray_Aimer&) = delete;

    void set_modes(bool positions_only_, bool frame_variant_) {
        positions_only = positions_only_;
        frame_variant = frame_variant_;
    }
    void set_steps(double position_step_, double direction_step_) {
        position_step = position_step_;
        direction_step = direction_step_;
    }
    // The size the misses are measured against; a size that is not a
    // positive finite length leaves it as it was.
    void set_scale(double size) {
        if (0.0 < size && size < 1e300) scale = size;
    }
    // For a target the engine cannot end on (the image surface): the engines
    // end on the relay surface instead and measure where the ray leaving it
    // crosses the plane through `point` normal to `normal` (both in the relay
    // surface's frame), which the corrections drive to that point. Put the
    // point on the target at the aim and the ray that reaches it meets the
    // target there. The miss is still measured on the target itself.
    void set_relay(const k_Surf_ID& relay_, const Eigen::Vector3d& normal, const Eigen::Vector3d& point);

    // The tracer (made after the system's last change, alive until the aim
    // ends) and the engines' rays (one aim's at a time) the aims take; null:
    // their own.
    void set_tracer(const k_Single_Ray_Tracer* tracer) { shared_tracer = tracer; }
    void set_storage(k_Ray_ABCD_Storage* engine_rays) { storage = engine_rays; }
    // For a caller that traces the ray to its end itself after the aim (many
    // aims together): the aim's traces stop where the ray first arrives at
    // the target (not through a reference plane or a relay, whose reading
    // lies beyond it; nor a first one along the axis), all that the
    // iteration reads. After the aim, `partial` says whether the ray holds
    // such a trace of its start, which a trace to the end would complete.
    void stop_at_target() { early_stop = true; }
    bool partial = false;

    // The iteration: corrections of the start position (position_mode) or of
    // its direction, the field vector carried along with the frames chosen by
    // frame_variant (true: COLLIMATED); steps are the engine's position and
    // direction steps. Starts from the start left by an earlier aim.
    void aim(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps);
    // aim(positions_only, frame_variant, (position_step, direction_step)).
    void run();
    // The aimer's own ray, now the caller's (ray still points to it); null
    // when the aimer works on the caller's ray.
    std::unique_ptr<k_Ray> release_ray() { return std::move(own_ray); }

    // ---- the iteration as steps ----
    // Whether the aim runs as steps (then aim does).
    bool runs_as_steps() const;
    // A start along the axis of its surface's frame (a chief ray of the axial
    // field): its first trace goes to the end (see axial_first_trace).
    static bool axial_start(const k_Ray_State& s) {
        return s.pos.x() == 0.0 && s.pos.y() == 0.0 && s.dir.x() == 0.0 && s.dir.y() == 0.0;
    }
    // Whether aims that can run as steps do: true. Tests turn it off, between
    // aims on the main thread, to run every aim as the iteration.
    static inline bool steps_by_default = true;
    // The iteration's start as aim starts it, then stepping() until it ends
    // and end_steps; false when the aim ends at its start (nothing traced,
    // nothing for end_steps to do).
    bool begin_steps(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps);
    // After the steps, the ray as aim leaves it: traced from the start the
    // aim ended with, or, after stop_at_target, restarted from it with
    // `partial` set for the caller that traces it to the end.
    void end_steps(const k_Single_Ray_Tracer& tracer);
    bool stepping() const { return step.running; }
    // The starts of the present step into out (room for k_step_rays), the
    // start first; their number.
    static constexpr std::uint64_t k_step_rays = 5;
    std::uint64_t step_starts(k_Param_RayTrace* out) const;
    // The step from the first arrivals at the target of those starts, in
    // their order (null: the ray ends before), through the engines' tracer.
    void take_step(const k_Ray_State* const* arrivals, const k_Single_Ray_Tracer& tracer);
    // The aims of aimers[0, n), each begun with begin_steps, to their ends:
    // every round the steps of all that still run traced together through
    // `tracer`, on the calling thread. The rays are not traced.
    static void run_steps(k_Ray_Aimer* const* aimers, std::uint64_t n, const k_Single_Ray_Tracer& tracer);

    // "Success: ", "Final err: ", "Itr_Count: ", "YZ dtrmnt: ", "Final dlp: "
    // lines at the console's precision.
    std::string report_text() const;

    // Fractions of scale: where the iteration has converged, and the largest
    // miss an aim may end with.
    double converged = 1e-10;
    double accepted = 1e-6;
    double scale = 1.0;
    std::uint64_t max_iterations = 20;
    double damping = 1.0;
    double position_step = 0.001;
    double direction_step = 1e-4;
    bool on_target = false;
    const k_Sphere* target_surface = nullptr;
    const k_Sphere* start_surface = nullptr;
    bool positions_only = false;
    bool frame_variant = false;
    Eigen::Vector2d aim_point = Eigen::Vector2d::Zero();
    k_Surf_ID target;
    Eigen::Matrix3d pupil = Eigen::Matrix3d::Identity();
    k_Transverse_Plane reference{Eigen::Vector3d::UnitZ(), Eigen::Vector3d::Zero()};
    bool use_reference = false;
    bool reference_side = false;
    // set_relay: the engines' surface and plane (column 0 the normal, 1 the point).
    bool use_relay = false;
    k_Surf_ID relay;
    Eigen::Matrix3d relay_plane = Eigen::Matrix3d::Zero();
    double miss_sq = 0.0;
    std::uint64_t iterations = 0;
    // The y determinant of the last engine and the length of the last correction.
    double last_det = 0.0;
    double last_step = 0.0;
    k_Type_RayStatus status = k_Type_RayStatus::success;
    k_Param_RayTrace start;
    std::unique_ptr<k_Ray> own_ray;
    k_Ray* ray = nullptr;

private:
    const k_Single_Ray_Tracer* shared_tracer = nullptr;
    k_Ray_ABCD_Storage* storage = nullptr;
    bool early_stop = false;
    // Where the steps stand: the iteration (1 .. max_iterations, then the
    // last trace), the miss before, the modes and steps of the aim.
    struct Step_State {
        bool begun = false;
        bool running = false;
        bool last_trace = false;
        // The ray holds a trace of `start` to its end.
        bool ray_traced = false;
        // The engine about `start` while its step control tries steps.
        std::optional<k_Ray_ABCD> engine;
        double previous_sq = -1.0;
        bool position_mode = false;
        bool frame_variant = false;
        Eigen::Vector2d steps = Eigen::Vector2d::Zero();
    };
    Step_State step;
    // aim as steps, its rays traced through `tracer`.
    void aim_in_steps(bool position_mode, bool frame_variant_, const Eigen::Vector2d& steps,
                      const k_Single_Ray_Tracer& tracer);
    // The iteration's start: false when it ends there.
    bool begin_aim();
    // A start along the axis of its surface's frame, at the first trace of
    // an aim (a chief ray of the axial field, which aims on target at once):
    // its first trace goes to the end, so that it is taken only once.
    bool axial_first_trace() const;
    // The ray restarted from `start` and traced.
    void trace(const k_Single_Ray_Tracer& tracer);
    // A step whose start is traced as the ray itself, to its end.
    void take_own_step(const k_Single_Ray_Tracer& tracer);
    // The step from the start's arrival at the target and, when they were
    // traced with it, those of the engine's first try.
    void take_start(const k_Ray_State* arrival, const k_Ray_State* const* differentials,
                    const k_Single_Ray_Tracer& tracer);
    // The engine's step control done: its correction, or the aim's end.
    void end_engine();
    // The ray's point at the target (status; ok: point written).
    k_Type_RayStatus ray_point(Eigen::Vector2d& point) const;
    // The point of a state of the ray arriving at the target.
    k_Type_RayStatus point_of(const k_Ray_State& s, Eigen::Vector2d& point) const;
    // The engine's correction applied to the start, towards `fraction` of
    // the way from the engine's end point to the aim; false (arithmetic_fault)
    // when it has none.
    bool correct(const k_Ray_ABCD& engine, bool position_mode, bool frame_variant_, double fraction = 1.0);
    // A correction that overshoots into a region where the ray cannot be
    // traced (it misses the target or a surface before it, or the engine or
    // its correction fails about it), or one too large to make, is halved,
    // from the start it was made from, up to k_max_halvings times in all
    // until a correction is made whole again (see corrected). When none
    // of those goes, the aim ends as it would have ended at the first
    // failure: its start, status and miss.
    struct Retreat {
        // The last correction: its start, its engine, the miss before it.
        k_Param_RayTrace from;
        std::optional<k_Ray_ABCD> engine;
        double previous_sq = -1.0;
        double fraction = 1.0;
        std::uint64_t halvings = 0;
        // The failure the halvings began at, until a correction is made.
        bool failing = false;
        k_Param_RayTrace failed_start;
        k_Type_RayStatus failure = k_Type_RayStatus::success;
        double failed_miss_sq = 0.0;
        // A halved start was traced since; its start put back at the end.
        bool traced = false;
        bool rewound = false;
    };
    static constexpr std::uint64_t k_max_halvings = 8;
    Retreat back;
    // correct, and the correction kept for a retreat.
    bool corrected(k_Ray_ABCD& engine, bool position_mode, bool frame_variant_);
    // The last correction halved again: true with status success and the
    // miss before it in previous_sq; false, the failure put back, when
    // there is none or it has been halved k_max_halvings times (`rewound`:
    // the ray holds the trace of a halved start).
    bool retreat(bool position_mode, bool frame_variant_, double& previous_sq);
    // The squared miss of the point; true when it is below (fraction * scale)^2.
    bool test(const Eigen::Vector2d& point, double fraction);
};
