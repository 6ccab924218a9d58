#pragma once
// The reference rays: for every field, wavelength and zoom position (a slot)
// one chief ray and four marginal rays (k_Type_RefRay order CH, XP, XM, YP,
// YM), one first-order record per zoom position, and a per-zoom snapshot of
// the settings and surfaces that their computation needs.
//
// The axial object point (field angle or height 0, 0) gives first order, the
// pupils and the stop's automatic aperture. Its rays are those of the first
// field that lies there at a zoom position; when none does, the store holds
// them in a row of its own after the fields' (row field_count, not a field:
// the accessors for fields never reach it), traced beside the fields' rays.
//
// The store is one process-wide object (g_ref_rays). Its members are public:
// the steps of an update are separate operations that share them, and the
// readers use the const accessors, which answer from the state left by the
// last update and never write.
//
// Shape. The store follows the system's counts (fields, wavelengths, zoom
// positions), not "count - 1": an empty field or wavelength list gives a store
// without slots, and every index an accessor takes is checked against the
// counts, so a store that lags behind the system is never read past its end.
//
// Per-zoom members are k_Zoom_P values without a label: one value while the
// system has one zoom position, made zoomed by the step that fills them when
// it has more, so that they take part in the system's zoom operations.
//
// Main thread only; the traces inside run their jobs on the workers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <Eigen/Core>

#include "core/observer.hpp"
#include "core/reactor.hpp"
#include "core/zoom_value.hpp"
#include "first_order/ray_abcd.hpp"
#include "first_order/ray_aimer.hpp"
#include "first_order/single_ray_tracer.hpp"
#include "ray_records/ray.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/surface_id.hpp"

class k_Sphere;

// The first-order data of one zoom position; a fresh record is all zero and
// not valid. Points and directions of the entrance side are in the frame of
// the first active surface, those of the exit side in that of the last.
struct k_FirstOrder_Props {
    bool valid = false;
    // Focal lengths, stop over entrance-pupil size, exit- over entrance-pupil
    // size, entrance-pupil position, object-side principal and nodal points,
    // exit-pupil position, image-side principal and nodal points.
    double F1 = 0.0, F2 = 0.0, m_ENP = 0.0, m_XP = 0.0, ENP_POS = 0.0, PP1 = 0.0, NP1 = 0.0, XP_POS = 0.0,
           PP2 = 0.0, NP2 = 0.0;
    Eigen::Vector3d enp_dir = Eigen::Vector3d::Zero();
    Eigen::Vector3d xp_dir = Eigen::Vector3d::Zero();
    Eigen::Vector3d enp_point = Eigen::Vector3d::Zero();
    // XP, XM, YP, YM.
    std::array<Eigen::Vector3d, 4> enp_rim{Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                                           Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    Eigen::Vector3d xp_point = Eigen::Vector3d::Zero();
    // The base ray's point on the last surface, from which XP_POS and PP2
    // count along xp_dir: image-side positions taken from here keep their
    // precision when the exit pupil lies at infinity (1e13 away).
    Eigen::Vector3d xp_base = Eigen::Vector3d::Zero();
    // The base ray's point on the first surface, from which ENP_POS and PP1
    // count along enp_dir, and the transfer block (A, B, C, D) of the axis
    // from there to xp_base between the indices n_object and n_image (negative
    // after an odd number of reflections): images through the system without
    // the principal planes, which an afocal system puts 1e13 away.
    Eigen::Vector3d enp_base = Eigen::Vector3d::Zero();
    Eigen::Vector4d transfer = Eigen::Vector4d::Zero();
    double n_object = 1.0, n_image = 1.0;
    double ref_enp = 0.0;
    double ref_xp = 0.0;
    double stop_radius = 0.0;

    // F1 .. NP2 in record order.
    Eigen::Matrix<double, 10, 1> values() const;
    void set_values(const Eigen::Matrix<double, 10, 1>& v);
};

// The record's field from the system polarisation state at its zoom position:
// POL_STATE (a, b, c, d) is the Jones vector (a + ib, c + id) along the local
// axes of the record's direction (POL_PLANE's construction), normalised.
void apply_pol_state(k_Param_RayTrace& record);

class k_Ref_Rays {
public:
    using Slot = std::vector<std::unique_ptr<k_Ray>>;
    // How a ray of zoom position z is aimed at a point of the stop: the
    // target, the aimer's modes and steps, the size of the misses.
    struct Aim_Setup {
        k_Surf_ID target;
        bool position_mode = false;
        bool frame_variant = false;
        bool large_object = false;
        Eigen::Vector2d steps = Eigen::Vector2d::Zero();
        double size = 1.0;
    };
    // One aiming job: the ray, the starts to fall back on (in order) when the
    // aim from its own start fails, and the aim point on the stop.
    struct Aim_Job {
        k_Ray* ray = nullptr;
        std::array<k_Param_RayTrace, 2> fallbacks;
        std::uint64_t fallback_count = 0;
        Eigen::Vector2d aim = Eigen::Vector2d::Zero();
        // The aim left the ray with a trace that stops at the stop.
        bool partial = false;
        // While the jobs run: the aim's set-up and the fallbacks taken.
        Aim_Setup setup;
        std::uint64_t tried = 0;
    };
    static constexpr std::uint64_t k_rays_per_slot = 5;

    k_Ref_Rays();
    k_Ref_Rays(const k_Ref_Rays&) = delete;
    k_Ref_Rays& operator=(const k_Ref_Rays&) = delete;

    // ---- accessors (const, never throw; out of range gives zeros) ----
    bool get_chief_flag() const { return chief_iteration; }
    bool get_marginal_flag() const { return marginal_iteration; }
    bool has_first_order(std::uint64_t z) const;
    double get_focal_length(bool first, std::uint64_t z) const;
    double get_ref_pupil(bool entrance, std::uint64_t z) const;
    // last_surf, stop_surf, first_surf.
    std::array<std::uint64_t, 3> get_zoom_settings(std::uint64_t z) const;
    // position_step, direction_step.
    std::array<double, 2> get_zoom_values(std::uint64_t z) const;
    double get_determinant(std::uint64_t z) const;
    bool get_zoom_flag(std::uint64_t z) const;
    // (point, direction): entrance (enp_point, enp_dir) or exit (xp_point, xp_dir).
    std::array<Eigen::Vector3d, 2> get_pupil_axis(bool entrance, std::uint64_t z) const;
    Eigen::Matrix<double, 10, 1> get_fo_props(std::uint64_t z) const;
    // A copy of the record with ref_xp = |ref_enp m_XP|; a fresh record out of range.
    k_FirstOrder_Props get_fo_entry(std::uint64_t z) const;
    const k_Ray* get_ref_ray(const k_Ray_ID& id) const;
    // The chief ray of the axial object point at the primary wavelength of z
    // (a field's or the store's own); null when there is none.
    const k_Ray* get_axial_chief(std::uint64_t z) const;
    // The five rays of a slot (borrowed); empty out of range or for a slot
    // that does not hold five.
    std::vector<const k_Ray*> get_ray_fan(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const;
    bool store_is_complete() const;
    // Centre, then the rim points XP, XM, YP, YM (first-surface frame), pulled
    // towards the centre by the row's vignetting (row_vignetting) unless
    // marginal_iteration.
    std::array<Eigen::Vector3d, 5> get_marginal_targets(std::uint64_t field, std::uint64_t z) const;
    // A point of the first surface's frame in the object surface's frame.
    Eigen::Vector3d entry_to_object_frame(std::uint64_t z, const Eigen::Vector3d& p) const;
    // The slot's shape is in range of the store and of the system.
    bool slot_exists(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const;
    // slot_exists, and for the store's own axial row (field_count) whether it
    // is held at z: the slots the update places.
    bool slot_held(std::uint64_t row, std::uint64_t wl, std::uint64_t z) const;
    const Slot* find_slot(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const;

    // ---- diagnostics ----
    // "CH F01 W02 Z01".
    std::string ray_label(const k_Ray_ID& id) const;
    // The failure lines of a slot's rays, without a final newline; empty when
    // all are ok (or the slot is not held).
    std::string ray_errors_text(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const;
    std::string status_text() const;

    // ---- steps of the update ----
    void copy_system_settings();
    // Ends with update_surface_frames.
    void update_surfaces();
    void update_surface_frames();
    // With `on` the automatic circles of the stops (a surface that is the
    // stop at some zoom position) clip and the others do not; without it no
    // automatic circle clips. The steps that place the rays and size the
    // apertures run without: the circles there are those an earlier update
    // sized, and a circle decides a ray's path wherever a hit is chosen by it
    // (at a port, and at any stop inside the non-sequential region, where a
    // hit outside it is no hit), and so the finite-difference steps of the
    // first-order and aiming engines too.
    void clip_at_stops(bool on);
    // One row per field, and the axial row after them (none without fields).
    void resize_store();
    // axial_rows, own_axial and axial_vignetting from the fields: the axial
    // point's rays are those of the first field on the axis whose vignetting
    // factors are the axial point's, else the store's own; the own row's
    // slots emptied at the zoom positions that do not hold it.
    void place_axial_rows();
    // fo_props to one record per zoom position; surviving records kept.
    void resize_first_order();
    // Every ray reset and retraced in one trace, except the rays that could
    // not be started or aimed: they keep their status (and their last trace).
    void retrace_all();
    // What retrace_for_apertures tests of each path, gathered by the walk of
    // set_auto_apertures over the same states, so that the paths (large at
    // many zoom positions) are read once per update instead of twice. A test
    // per state that may meet a moved aperture: the state's surface (a list
    // position; k_any_change when no aperture test can vouch for it), the
    // global x and y and |pos|^2 of the point.
    struct Path_Test {
        static constexpr std::uint64_t k_any_change = ~std::uint64_t{0};
        std::uint64_t surface = k_any_change;
        double x = 0.0, y = 0.0, pos_sq = 0.0;
        // The test of a state of a path through a sequential list of `count` surfaces.
        static Path_Test of(const k_Ray_State& st, std::uint64_t count);
    };
    // Per ray in the order of the store: its tests in `tests`, or none when
    // its path keeps nothing (not a sequential path ended with success, every
    // arrival kept).
    struct Path_Mark {
        const k_Ray* ray = nullptr;
        std::uint64_t begin = 0, end = 0;
        bool may_keep = false;
    };
    // What the walk of set_auto_apertures leaves for retrace_for_apertures:
    // the automatic apertures it replaced and the squares of their clipping
    // circles (per zoom position and list position, z * count + s), and the
    // tests of the paths it walked.
    struct Aperture_Walk {
        std::vector<double> auto_sq_before;
        // The automatic apertures themselves (AUT_APE, per list position): a
        // surface whose circle clips nothing keeps an infinite square while
        // its size moves.
        std::vector<double> auto_before;
        std::vector<Path_Test> tests;
        std::vector<Path_Mark> marks;
    };
    // Per zoom position the stop (a list position), whether the position has
    // the first order that sizes it, and whether the marginal rays of the
    // axial point size it: they pass through the rim of the pupil (all of
    // them traced at every wavelength, none pulled in by a vignetting factor).
    struct Stop_Sizing {
        std::vector<std::uint64_t> stop;
        std::vector<bool> sized;
        std::vector<bool> rim;
    };
    // The squares of the heights the walk found: per list position over every
    // zoom position (AUT_APE), and per zoom position those of its stop.
    struct Aperture_Heights {
        std::vector<double> listed;
        std::vector<double> stop;
    };
    // Sets the automatic apertures from the marginal rays; returns what
    // retrace_for_apertures takes (storage of the store, kept from update to
    // update, valid until the next call). Its jobs, in order:
    const Aperture_Walk& set_auto_apertures();
    // the apertures and clipping squares as they stand, for the retrace;
    void begin_aperture_walk();
    // what sizes each zoom position's stop;
    Stop_Sizing stop_sizing() const;
    // the heights of the reference rays' paths on every surface, and the
    // tests of those paths the retrace may keep;
    Aperture_Heights walk_reference_paths(const Stop_Sizing& stops);
    // AUT_APE of every surface, and the circle each stop clips at at each
    // zoom position (that position's own radius; none where it is not the
    // stop), with the surface list's notices off.
    void write_auto_apertures(const Stop_Sizing& stops, const Aperture_Heights& heights);
    // retrace_all right after set_auto_apertures gave `walk`, within an update
    // whose tracer is open and whose traces all went through the apertures
    // that step replaced: a ray of a slot the update placed keeps its trace
    // when the moved apertures cannot have changed it (a sequential path,
    // ended with success, whose every test of a moved aperture or of a circle
    // that began or ceased to clip, at a plain surface, comes out as before
    // with a margin far above rounding); every other ray is retraced.
    void retrace_for_apertures(const Aperture_Walk& walk);
    Aperture_Walk aperture_walk;
    void clear_pim_reactions();
    // The paraxial image-distance value as it is now: the closure puts its zoom
    // state and every position's value back (on a system of the same number of
    // zoom positions), so that reactions on it can be set up again before the
    // next recompute. The value follows the system's zoom state by itself only
    // at a recompute.
    std::function<void()> pim_memento() const;
    bool pim_zoomed() const { return !pim_reactor.not_zoomed(); }
    // The paraxial image-distance value the last recompute started from: with
    // the system, it gives everything that recompute derived (an image
    // distance that does not settle ends where its start takes it).
    bool pim_start_zoomed = false;
    std::vector<double> pim_start_values;
    // Puts that start back (zoom state and values, the tied thicknesses
    // following it with the surface list's notices off) and updates again
    // from it, as a change of the surfaces does (nothing while not live).
    void restart_pim_from(bool zoomed, const std::vector<double>& values);
    // The image distance at z set to value (the thicknesses tied there follow):
    // a new tie starts from the thickness's own value.
    void start_image_distance(std::uint64_t z, double value);
    // Marks a ray as not started (no usable start): the retrace leaves it alone.
    void hold_ray(const k_Ray* ray) { held_rays.insert(ray); }
    // A ray restarted from a usable start is traced again by the retrace.
    void release_ray(const k_Ray* ray) { held_rays.erase(ray); }
    bool is_held(const k_Ray* ray) const;

    // ---- first order and pupils ----
    void update_object_geometry();
    void set_pupil_steps(std::uint64_t z);
    void set_direction_step(std::uint64_t z);
    void estimate_first_order();
    void set_pupil_axes(std::uint64_t z, const k_Ray_ABCD& engine);
    // Whether the ray arrives at the stop of z while it is inside a
    // non-sequential region (the stop itself not yet acting), where a hit
    // outside the stop's circle is no hit: its path replayed port by port
    // from its start.
    bool meets_stop_inside_region(const k_Ray& ray, std::uint64_t z) const;
    void set_pupil(std::uint64_t z);
    void set_pupil_edge_points(std::uint64_t z);
    // The real index of the object space (GLS2 of the object surface) at the
    // primary wavelength of z; 0 when it cannot be read.
    double object_space_index(std::uint64_t z) const;
    // The semi-aperture set on the stop surface of z (its MX_APE); 0 for an
    // automatic aperture, which is a result of the update and never read by it.
    double stop_semi_aperture(std::uint64_t z) const;
    // The sizes aims are measured against at z: the stop's semi-aperture (the
    // paraxial one of this update's first-order record, else the surface's
    // set one, else the lens's set size) for rays aimed at the stop, and the
    // lens's size (the largest semi-aperture of the surfaces after the object
    // active at z, 1 when none has one) for traces aimed at a point of a
    // surface. Without with_automatic the automatic apertures are left out:
    // the update's aims read only what is set, so that their result is a
    // function of the system alone.
    double stop_aim_size(std::uint64_t z) const;
    double lens_size(std::uint64_t z, bool with_automatic = true) const;
    // The first arrival position of reference ray id on surface S (no range
    // check of the slot indexes beyond the store's own shape).
    bool ray_position_after(const k_Ray_ID& id, const k_Surf_ID& S, Eigen::Vector3d& pos) const;

    // ---- the update's tracer ----
    // One tracer per update, taken after the surfaces' last change: every aim
    // (on any worker) and every trace of the update goes through its tables.
    // Nothing but the system enters it, so the update stays a function of the
    // system alone. Open between open_update_tracer and close_update_tracer
    // (the steps of an update open it again after they move a thickness).
    void open_update_tracer();
    void close_update_tracer() { update_tracer_open = false; }
    // The open tracer; null outside an update.
    const k_Single_Ray_Tracer* update_tracer() const { return update_tracer_open ? &*tracer_of_update : nullptr; }
    // The tracer of the last update while nothing has been announced since
    // it ended (the tables of the system as it stands), for the traces of
    // single rays; null before the first update and after any announcement.
    const k_Single_Ray_Tracer* system_tracer() const;
    // The rays through the open tracer (restarted first with `restart`), or
    // through a tracer of their own.
    void trace_update_rays(std::vector<k_Ray*>& list, bool restart = false) const;

    // ---- chief rays ----
    // Appends a job to aim_jobs (at most two fallbacks are kept).
    void add_aim_job(k_Ray* ray, const k_Param_RayTrace* fallbacks, std::uint64_t count, const Eigen::Vector2d& aim);
    // The jobs of aim_jobs iterated, in parallel where the work pays for it,
    // each engine tracing into its job's kept rays; or their rays traced once
    // as they start. aim_jobs is emptied (its storage kept).
    void run_aim_jobs(bool iterate);
    // Aims the ray at aim on the stop surface of its zoom position, then each
    // fallback in turn (at most two), as run_aim_jobs aims a job; the ray
    // traced to the end from the start it is left with, iterator_trouble
    // when none comes on target.
    void iterate_ray(k_Ray* ray, const std::vector<k_Param_RayTrace>& fallbacks, const Eigen::Vector2d& aim);
    // The set-up of an aim of ray at `aim` on the stop of its zoom position;
    // false when that is no position of the store.
    bool aim_setup(const k_Ray& ray, const Eigen::Vector2d& aim, Aim_Setup& out) const;
    // An aimer on `ray` for the aim of that set-up, through the update's
    // tracer and the engines' rays of `storage`, its traces stopping at the
    // stop.
    void configure_aimer(k_Ray_Aimer& aimer, const Aim_Setup& setup, k_Ray_ABCD_Storage* storage) const;
    // The jobs first, first + stride, ... of aim_jobs, each aimed from its
    // ray's start, then from each fallback in turn, the attempts that run as
    // steps stepping side by side.
    void aim_together(std::uint64_t first, std::uint64_t stride);
    // Attempts of job i, from its ray's present start, until one runs as
    // steps (true: begun) or the job is over.
    bool begin_attempt(std::uint64_t i);
    // After an attempt of job i: true when its ray has taken the next
    // fallback start, false when the job is over (on target, or
    // iterator_trouble with no fallback left).
    bool next_fallback(std::uint64_t i);
    std::vector<k_Param_RayTrace> chief_start_candidates(std::uint64_t f, std::uint64_t w, std::uint64_t z);
    // The aiming job of the chief ray of a slot appended to aim_jobs (or the
    // ray held when it cannot start).
    void prepare_chief_job(std::uint64_t f, std::uint64_t w, std::uint64_t z);
    bool aim_start_at_point(k_Param_RayTrace& start, const Eigen::Vector3d& point) const;
    k_Type_RayStatus place_height_start(const Eigen::Vector2d& xy, k_Param_RayTrace& start) const;
    // The aiming jobs of row f's chief rays appended to aim_jobs: of the
    // axial point's primary wavelength alone, or of every other.
    void prepare_chief_jobs(std::uint64_t f, bool primary_only);
    // primary_only: the axial point's chief rays at the primary wavelength;
    // where that fails (the store's own or an axial field's), stand_in_axial
    // finds the field that stands in. Else every other chief ray.
    void update_chief_rays(bool primary_only);
    // At the zoom positions whose axial chief ray failed: the first field in
    // list order whose chief ray, aimed as the axial point's, traces takes
    // the axial row (a line in the diagnostics says which), the store's own
    // row given up there; field 1 when none does.
    void stand_in_axial();
    // The distance of the paraxial image behind the last surface, from the
    // signed object distance (negative for an object in front of the
    // object-side principal point); empty without first order or object point.
    std::optional<double> paraxial_image_distance(std::uint64_t z) const;
    // The distance along the axis of the last surface active at z from its
    // THI point to the image surface: the thicknesses of the surfaces ignored
    // between them (0 when there are none).
    double ignored_image_offset(std::uint64_t z) const;
    // Only when some parameter follows pim_reactor: the THI of the last active
    // surface that puts the image surface on the paraxial image (the image
    // distance less ignored_image_offset) set into it with the surface list's
    // notices off (a zoom position without one keeps its value and says why
    // in the diagnostics). Returns whether a value moved: the rays were then
    // placed with the image where it was, and the caller places them again.
    bool update_pim_reactor();
    // The tied zoom positions whose image distance the last update_pim_reactor
    // left unwritten because it was not finite or beyond k_max_thickness.
    std::vector<std::uint64_t> pim_refused;
    // After a change of an iteration switch: the diagnostics and every step
    // of the update anew (nothing while the store is not live), announced.
    void update_for_switch();
    // Whether the THI of the last surface active at z follows position z of
    // pim_reactor: only such a position is set (one line in the diagnostics
    // when none is).
    bool image_distance_tied(std::uint64_t z) const;
    // The list position of the thickness that follows position z of
    // pim_reactor, wherever it is (the list's size when none does).
    std::uint64_t tie_of(std::uint64_t z) const;
    // Every store of rays retraces on its next read (they hear REF_RAYS): for
    // the changes made here with the surface list's notices off.
    void mark_ray_lists_stale();
    // The object surface's medium name of a side at z ("AIR" without one).
    k_Medium_Name object_medium(bool gls1, std::uint64_t z) const;

    // ---- marginal rays ----
    // The start of a marginal ray that has no start of its own: on the
    // object surface, in its GLS1 medium.
    k_Param_RayTrace default_marginal_start(std::uint64_t w, std::uint64_t z) const;
    // Rays 1 and up of every slot restarted from the default start, with
    // status iterator_trouble; of a slot flagged in `placed` (slots in store
    // order) only rays 5 and up.
    void reset_marginal_rays(const std::vector<bool>* placed = nullptr);
    // The slot completed to five rays from a default start on the object
    // surface, each new one iterator_trouble (and left out of the retrace).
    void fill_missing_rays(std::uint64_t f, std::uint64_t w, std::uint64_t z);
    // The start of a reference ray read back from its first state, in the
    // frame of the first surface (distant object) or of the object surface,
    // its field given for unit power as every start's is. The ray must exist.
    k_Param_RayTrace ref_start_record(const k_Ray_ID& id) const;
    // Centre, XP, XM, YP, YM starts derived from the chief's start.
    std::array<k_Param_RayTrace, 5> marginal_start_records(std::uint64_t f, std::uint64_t w, std::uint64_t z) const;
    void define_marginal_rays();
    // The five start records of a slot (ray index ignored) when the slot is in
    // range, its zoom position has first order and its chief ray is ok;
    // otherwise empty.
    std::vector<k_Param_RayTrace> get_ref_ray_set(const k_Ray_ID& id) const;
    // Whether get_ref_ray_set gives the five records.
    bool has_ref_ray_set(const k_Ray_ID& id) const;
    std::vector<k_Param_RayTrace> get_start_records(const k_Ray_ID& id) const { return get_ref_ray_set(id); }
    // min(n, 169) rays between the chief and each marginal ray of one axis
    // (y_fan: YP and YM, else XP and XM), traced; the caller owns them.
    std::vector<std::unique_ptr<k_Ray>> trace_scene_rays(const k_Ray_ID& id, std::uint64_t n, bool y_fan) const;
    // n new rays at fractions i / (n + 1) from a to b, appended to out.
    static void interpolate_rays(std::uint64_t n, const k_Param_RayTrace& a, const k_Param_RayTrace& b,
                                 std::vector<std::unique_ptr<k_Ray>>& out);

    // ---- the state ----
    bool chief_iteration = true;
    bool marginal_iteration = false;
    k_Observer observer;
    // [field][wavelength][zoom] -> the slot's rays; the axial row last.
    std::vector<std::vector<std::vector<Slot>>> rays;
    // Per zoom position the row of the axial point's rays, and whether that
    // is the store's own (row field_count).
    std::vector<std::uint64_t> axial_rows;
    std::vector<bool> own_axial;
    std::uint64_t axial_row(std::uint64_t z) const { return z < axial_rows.size() ? axial_rows[z] : 0; }
    // Per zoom position the vignetting factors of the axial point: of each
    // factor the smallest that the fields on the axis give (none when no
    // field lies there), whatever their order.
    std::vector<Eigen::Vector4d> axial_vignetting;
    // The vignetting factors that pull row f's marginal rays in at z: a
    // field's own, the axial point's for the store's own row.
    Eigen::Vector4d row_vignetting(std::uint64_t f, std::uint64_t z) const;
    std::vector<k_FirstOrder_Props> fo_props;
    k_Ray_ID max_id;
    // The system's counts when the settings were copied.
    std::uint64_t field_count = 0;
    std::uint64_t wavelength_count = 0;
    std::uint64_t zoom_count = 0;
    k_Zoom_P<unsigned long long> pwl{0};
    k_Zoom_P<unsigned long long> field_type{0};
    k_Zoom_P<unsigned long long> pupil_type{0};
    k_Zoom_P<double> pupil_value{0.0};
    int pol_plane = 0;
    k_Zoom_P<bool> use_xz{false};
    k_Zoom_P<unsigned long long> first_surf{0};
    k_Zoom_P<unsigned long long> last_surf{0};
    k_Zoom_P<unsigned long long> stop_surf{0};
    std::uint64_t image_index = 0;
    std::vector<const k_Sphere*> first_surfaces;
    std::vector<const k_Sphere*> stop_surfaces;
    const k_Sphere* object_surface = nullptr;
    const k_Sphere* image_surface = nullptr;
    k_Zoom_P<Eigen::Vector3d> first_origin{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> first_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<Eigen::Vector3d> object_origin{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> object_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<double> object_distance{0.0};
    k_Zoom_P<double> direction_step{0.0};
    k_Zoom_P<double> position_step{0.001};
    k_Zoom_P<double> determinant{0.0};
    std::string diagnostics;
    // The paraxial image distance, under pim_label; the parameters that follow
    // it are set by every update.
    static constexpr const char* pim_label = "___pim_dist___";
    k_Reactor<double> pim_reactor{0.0};
    static constexpr double min_direction_step = 2.1073424255447017e-05;
    static constexpr double max_sine = 0.9999995;
    k_Zoom_P<double> max_direction_step{0.0};
    k_Zoom_P<bool> large_object{false};
    // Rays left without a usable start by the last step that placed them.
    std::unordered_set<const k_Ray*> held_rays;
    // The update's tracer and the aiming jobs of its present step; per job
    // the engines' rays, kept from update to update.
    std::optional<k_Single_Ray_Tracer> tracer_of_update;
    bool update_tracer_open = false;
    // k_Observer::announcements() when the last update ended.
    std::uint64_t announcements_after_update = ~std::uint64_t{0};
    void end_update() { announcements_after_update = k_Observer::announcements(); }
    std::vector<Aim_Job> aim_jobs;
    std::vector<k_Ray_ABCD_Storage> engine_rays;
    // Per job the aimer of its present attempt, kept from update to update.
    std::vector<std::unique_ptr<std::optional<k_Ray_Aimer>>> aimers;

    // Zoomed when the system has several positions, then v[z] := value.
    template <class T>
    static void zoom_if_needed(k_Zoom_P<T>& v);
    template <class T>
    static void put(k_Zoom_P<T>& v, std::uint64_t z, const T& value);

    // ---- the update ----
    // The full rebuild: the reactor registered, the snapshot, every ray
    // deleted and remade, both iteration flags reset, and the recompute. From
    // then on the store follows every notice of its subscribed kinds.
    void update_all();
    // The same rebuild with the iteration switches as they are, then the
    // store's own notice: everything the store derives made anew, from the
    // system alone (for the checks that compare it with what the updates
    // left).
    void rebuild();
    // What both share: the reactor registered, the snapshot, every ray
    // deleted and remade, and the recompute.
    void remake();
    // The store's reaction to a notice: the snapshot parts the kind touches
    // (everything for a kind it does not know, MULTIPLE among them), the
    // recompute, then its own notice. Nothing before the first update_all.
    void on_change(k_Type_SystemData kind);
    // Chief rays, first order, the other chief rays, marginal rays, automatic
    // apertures, the retrace and the paraxial image distance; all again while
    // the image distance moves a tied thickness (at most k_pim_passes times).
    void recompute();
    static constexpr std::uint64_t k_pim_passes = 3;
    void iterate_all_chiefs(bool on);
    void iterate_marginals(bool on);
    // Set by the first update_all.
    bool live = false;
};

// The process-wide store, built on first use after the ray lists.
k_Ref_Rays& ref_rays();
#define g_ref_rays (ref_rays())

template <class T>
void k_Ref_Rays::zoom_if_needed(k_Zoom_P<T>& v) {
    if (g_num_zooms > 0 && v.not_zoomed()) v.zoom();
}

template <class T>
void k_Ref_Rays::put(k_Zoom_P<T>& v, std::uint64_t z, const T& value) {
    v.set(v.not_zoomed() ? 0 : z, value);
}
