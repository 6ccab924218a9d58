#pragma once
// The tracer: carries a batch of rays from the surface each starts on, surface
// by surface through the sequential list, into and out of non-sequential
// regions and through gradient-index media, until a ray passes the last active
// surface of the sequential list or fails. One job per ray on the worker
// threads; the outcome of each ray is written into the ray (first node,
// segments, current node, status), never raised.
//
// The physics of one surface (intersection, refraction, reflection, coatings,
// gradient-index integration, indices) belongs to the surfaces; the tracer
// decides which surface comes next, in which order things happen and when a
// ray stops.
//
// Per trace (trace_rays, on the calling thread) the tracer takes the lists'
// active surfaces per zoom position, which the lists keep current with every
// change, and builds a table per zoom position from list position to place in
// the active list, so that finding the next surface is one look-up. The jobs
// only read the tracer and the surfaces; nothing may change the system while a
// trace runs. Per ray and surface nothing is allocated: the ray's segment
// storage is reserved once per ray (and kept across resets), and the nearest
// non-sequential hit is found without building a list.
//
// Between plain surfaces (rays/plain_path.hpp) a sequential ray takes the
// fused step (tracer_plain.cpp): the transmission, the intersection with the
// next surface and the arrival there in one pass, from the plain-surface table
// built per trace, with the results of the general path; the placement on a
// plain start surface is fused likewise. Every other case takes the general
// path through the surfaces' operations, as does every step with `fused` off.
//
// With `batch` on, the rays of a worker block that start untraced on a plain
// surface go through the plain surfaces ahead together (batch_trace.cpp), with
// the fused step's arithmetic and so its results; each hands over to the
// steps above where the plain case ends.
//
// Sequential stepping finds the next active surface of the sequential list
// (forwards or backwards); non-sequential stepping the nearest surface ahead
// among the active surfaces of both lists whose bounding box the ray crosses.
// A surface's own place is its position in its list; the kind of a ray's
// surface identifier is not compared when the next surface is found.
//
// Surfaces that meet at one point are crossed there one after the other, each
// once, in the trace's order of the surfaces (`meets_before`): the sequential
// list's along the trace, with the non-sequential list's surfaces, in their
// order, just before the first exit port after the first entry port (before
// the last active surface without one). A ray is not met again by the surface
// it stands on at its point; a surface that comes later in that order is met
// there (a port of THI 0 before a lens face hands the ray to the face), an
// earlier one is not, and hits within 1e-13 of each other along the ray go in
// that order.
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "core/zoom_state.hpp"
#include "ray_records/ray.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/ray_status.hpp"
#include "ray_records/surface_id.hpp"
#include "rays/plain_path.hpp"

class k_Sphere;
class k_Surf_List;

// One intersection found by a non-sequential step: its status, the point
// (global), the distance (point - ray position) . ray direction, the surface.
struct k_Surf_Hit {
    k_Type_RayStatus status = k_Type_RayStatus::success;
    Eigen::Vector3d point = Eigen::Vector3d::Zero();
    double distance = 0.0;
    k_Sphere* surface = nullptr;
};

// How a ray traced for an analysis ended: its status and |E|^2 of its final
// state.
struct k_Ray_Outcome {
    k_Type_RayStatus status = k_Type_RayStatus::success;
    double power = 0.0;
};

// What the weight of a bundle row at a surface counts: the power arriving
// there, or the power that goes on past it (none for an arrival the surface
// stops).
enum class k_Row_Power { arriving, passing };

// Where a ray traced for an aim first arrived at its target: the state
// arriving there, when it got there.
struct k_Ray_Arrival {
    k_Ray_State state;
    bool arrived = false;
};

// The surface an identifier names: kind 0 the sequential list, any other kind
// the non-sequential list, at its position; null beyond the end.
k_Sphere* get_surface_by_id(const k_Surf_ID& id);

// Re(n) |E|^2 of a record, n the index of the side of its surface whose medium
// name equals the record's medium (the GLS1 side), else of the GLS2 side; 0.0
// when no surface is named or the zoom position does not exist.
double ray_power(const k_Param_RayTrace& record);

class k_Tracer {
public:
    using Surfaces = std::vector<k_Sphere*>;

    static constexpr std::uint64_t k_segment_limit = 1000;
    // The most integration steps of one crossing of a gradient-index medium.
    static constexpr std::uint64_t k_grin_step_limit = 100000;
    // Below this a distance along a ray counts as zero.
    static constexpr double k_zero = 1e-13;

    // "Minimum ray power must be > 0.0 !" for min_power <= 0 (or NaN); "Maximum
    // ray segments must be <= 1000 !" above 1000.
    k_Tracer(double min_power = 1e-6, std::uint64_t max_segments = k_segment_limit);

    // Traces every ray of the vector (null entries are skipped) and returns when
    // all are done. Raises nothing: a ray whose job throws ends with
    // arithmetic_fault. With no surface in either list the rays are left as
    // they are. The rays must stay alive and be touched by nobody else during
    // the call; no ray may appear twice.
    void trace_rays(std::vector<k_Ray*>& rays, bool forward);
    // The same for rays traced at the zoom positions flagged in `zooms` (index:
    // zoom position), which the calling thread then does not read; with
    // `restart` every ray is reset (k_Ray::reset) in its job, just before it
    // is traced.
    void trace_rays(std::vector<k_Ray*>& rays, bool forward, const std::vector<bool>& zooms, bool restart);
    // trace_rays in two steps, for a caller that runs its own blocks of rays
    // on the workers (making the rays and reading them in the same jobs):
    // prepare on the calling thread, for rays traced at the zoom positions
    // flagged in `zooms` (index: zoom position); then trace_block on any
    // thread, for rays no other job touches, until the system changes. With
    // no surface in either list trace_block leaves the rays as they are. With
    // `restart` each ray is reset just before it is traced, while its record
    // is near: a block reset ahead of its trace would leave the caches
    // before the trace reads it again.
    void prepare(bool forward, const std::vector<bool>& zooms);
    void trace_block(k_Ray* const* rays, std::uint64_t n, bool restart = false) const;
    // After prepare: rays[0, n) traced as trace_rays traces them, in blocks on
    // the workers, or on the calling thread alone while the rays' interactions
    // are too few for the pool to pay (Task_Helpers::workers_for). The tracer
    // is only read: several threads may trace through one prepared tracer.
    void trace_prepared(k_Ray* const* rays, std::uint64_t n, bool restart = false) const;
    // After prepare, on any thread: for an analysis that reads each ray where
    // it arrives at S only, the rays of n start records traced as rays made
    // from them and keeping S would be, each leaving its bundle row at S in
    // rows[4k, 4k + 4) (fill_bundle_rows in rays/ray_geometry.hpp, arrivals:
    // the position, or the direction, and the power weight; zeros without an
    // arrival) and its outcome in outcomes[k]. The weight is the power that
    // arrives, or (k_Row_Power::passing) the power that goes on past S: 0
    // for an arrival that S stops (outside its aperture,
    // k_Ray_State::blocked), the position or direction as it is. No ray
    // record is made for rays the batch takes through.
    void trace_rows(const k_Param_RayTrace* starts, std::uint64_t n, const k_Surf_ID& S, bool positions,
                    k_Row_Power power, double* rows, k_Ray_Outcome* outcomes) const;
    // After prepare, on any thread: for aims that read each ray where it
    // first arrives at its target only, the rays of n start records traced
    // as rays made from them would be, as far as that arrival on targets[k],
    // which arrivals[k] then holds as find_ray_state finds it (the arrival
    // state; arrived false when the ray ends before). No ray record is made
    // for rays the batch takes through; a batch ends at its rays' target.
    void trace_arrivals(const k_Param_RayTrace* starts, const k_Surf_ID* targets, std::uint64_t n,
                        k_Ray_Arrival* arrivals) const;

    double min_power = 1e-6;
    std::uint64_t max_segments = k_segment_limit;
    bool forward = true;
    // Sequential steps from a plain surface to a plain surface (plain_path.hpp)
    // go in one fused step; false sends every step through the surfaces' own
    // operations (the general path), which gives the same results.
    bool fused = true;
    // The `fused` of every tracer made from now on (a tracer's own switch is
    // set from it when it is made): true. Benchmarks turn it off, between traces
    // on the main thread, to measure the general path inside the analyses.
    static inline bool fused_by_default = true;
    // Rays that start together on a surface, at one wavelength and zoom
    // position, go through the plain surfaces ahead as a batch (batch_trace.cpp)
    // instead of one at a time; both give the same statuses, segments and
    // surfaces, bit for bit. Through a lens of plain surfaces only, a worker
    // block then holds at least 64 rays.
    bool batch = true;
    // The `batch` of every tracer made from now on (set from it as `fused` is
    // from fused_by_default): true. Benchmarks and tests turn it off, between
    // traces on the main thread, to run the analyses' own tracers one ray at a
    // time.
    static inline bool batch_by_default = true;

    // ---- the steps (used by trace_rays and the gradient-index stepping) ----
    // The lists' active surfaces, the look-up tables of the next surface and,
    // with `fused`, the plain-surface table of every zoom position.
    void refresh_surface_lists();
    // The plain-surface table the last refresh or trace built (empty without both
    // `fused` and `batch`).
    const k_Plain_Path& plain_path() const { return plain; }
    void trace_one_ray(k_Ray* R) const;
    // The same, the ray stopping at its first arrival on `until` (its path to
    // there is the whole trace's; a ray that starts on `until` stops where it
    // is placed, its first node): for a reader of that arrival only.
    void trace_one_ray_until(k_Ray* R, const k_Surf_ID& until) const;
    // Asks for the cache lines of the slot of R's next segment ahead of its
    // write, when R's storage holds one: a large batch keeps its paths far
    // beyond the caches.
    static void prefetch_next_segment(const k_Ray& R);
    // The segment storage a trace reserves for R at zoom position z: a
    // sequential path has a segment per active surface, of which a ray that
    // keeps one surface's arrivals keeps one; reserved once, kept by the ray
    // across resets.
    std::uint64_t path_reserve(const k_Ray& R, std::uint64_t z) const;
    // Asks for the cache lines of the ray record R ahead of its use.
    static void prefetch_ray(const k_Ray* R);
    // k_Ray::reset of each of rays[0, n) that is there.
    static void reset_rays(k_Ray* const* rays, std::uint64_t n);
    // rays[0, n) of one worker block through the batch path (batch_trace.cpp),
    // each chunk's rays reset first with `restart`.
    void trace_batch_block(k_Ray* const* rays, std::uint64_t n, bool restart) const;
    // The items [0, count) of a chunk through the batch path, read from and
    // written to the sink (batch_trace.cpp: rays, or start records and rows).
    template <class Sink>
    void batch_chunk(const Sink& sink, std::uint64_t count) const;
    // W onto its start surface (given there in the surface frame), global
    // afterwards; true when the start point lies outside the aperture.
    bool place_on_start_surface(k_Param_RayTrace& W) const;
    // Transmission or reflection at the surface W stands on (RFR at W's zoom).
    void interact_at_surface(k_Param_RayTrace& W) const;
    k_Type_RayStatus step_to_next_surface(k_Param_RayTrace& W) const;
    // The next active sequential surface after (before, backwards) the position
    // that W's surface names, or null.
    k_Sphere* next_surface(const k_Param_RayTrace& W) const { return next_after(W.state.sur, W.zoom); }
    // The active surfaces of both lists at W's zoom whose box W's ray crosses:
    // sequential first, each in list order.
    Surfaces box_candidates(const k_Param_RayTrace& W) const;
    // The hits of W's ray on the candidates in the order they are met: misses,
    // points outside an aperture, distances that are not finite, and
    // distances below 1e-13 on W's own surface or on one that comes before it
    // in the trace's order (below -1e-13 on one that comes after) left out;
    // the nearest first, distances within 1e-13 of each other in the trace's
    // order of their surfaces.
    std::vector<k_Surf_Hit> sorted_hits(const k_Param_RayTrace& W, const Surfaces& candidates) const;
    // The first hit of sorted_hits(W, box_candidates(W)), without building
    // either list; false when there is none.
    bool nearest_hit(const k_Param_RayTrace& W, k_Surf_Hit& hit) const;
    // Hit a is met before hit b (both of one ray at zoom position z): a is
    // nearer by 1e-13 or more, or within 1e-13 and its surface comes first in
    // the trace's order.
    bool meets_before(const k_Surf_Hit& a, const k_Surf_Hit& b, std::uint64_t z) const;
    // The place of the surface `id` names in the trace's order at zoom
    // position z (unique among the active surfaces of both lists).
    std::uint64_t order_of(const k_Surf_ID& id, std::uint64_t z) const;
    static double distance_along_ray(const k_Param_RayTrace& W, const Eigen::Vector3d& point) {
        return (point - W.state.pos).dot(W.state.dir);
    }
    // After the segment that brought the ray to its `arrivals`-th surface:
    // negligible_power (non-sequential only), too_many_segments (arrivals at the
    // segment limit; the nodes of gradient-index paths do not count), or the end
    // of the sequential list (success; reached inside a non-sequential region
    // too); true when the ray stops.
    bool check_stop(k_Ray* R, std::uint64_t arrivals) const;
    // The curved path through the gradient-index medium W entered, to the first
    // surface it reaches (tracer_grin.cpp): too_many_segments after
    // k_grin_step_limit steps without one. `held`: the segments R's whole path
    // holds (its arrivals and nodes so far, kept or not), counted on with every
    // node recorded; nodes are recorded while it is below the segment limit.
    k_Type_RayStatus step_through_grin(k_Param_RayTrace& W, k_Ray* R, std::uint64_t& held) const;
    // W, one step of the curved path in `medium` short of N (point: where W's
    // straight continuation meets N, with status), taken on in shortened steps
    // until the straight piece left to N is of no length; W, point and status
    // follow.
    void land_grin_path(const k_Sphere& medium, k_Sphere& N, k_Param_RayTrace& W, Eigen::Vector3d& point,
                        k_Type_RayStatus& status) const;
    // The surface W names and its interaction mode (RFR) at W's zoom, or null.
    std::pair<k_Sphere*, unsigned long long> interaction_mode(const k_Param_RayTrace& W) const;

    // The surface an identifier names, through the lists taken for the trace.
    k_Sphere* surface_of(const k_Surf_ID& id) const;

    // The normal of the surface a ray stands on, at its point in the surface
    // frame, as the fused step that brought the ray there found it.
    struct Plain_Normal {
        double n[3] = {0.0, 0.0, 0.0};
        bool valid = false;
        // The surface is the last active one in the direction of the trace.
        bool last = false;
        // With valid, when placed: the surface's entry in the plain-surface
        // table at the ray's zoom position, as plain_place_of finds it.
        bool placed = false;
        std::uint64_t place = 0;
    };
    // The fused step (tracer_plain.cpp): when W stands on a plain sequential
    // surface and the next one is plain too, the transmission there, the
    // intersection with the next surface and the arrival on it, with the
    // segment appended to R (R's current node is left to the caller); W then
    // stands on the next surface with status success or out_of_ape, and `carry`
    // holds the normal there. False, with W, R and carry untouched, for every
    // other case: the general path takes the step.
    bool plain_step(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const;
    // plain_step for a ray exactly along the normal of its surface, which
    // plain_step declines: it goes straight on, in the plane of incidence
    // the general path takes there. The trace tries it, after plain_step,
    // for a ray along the axis (an axial chief ray).
    bool plain_step_along_normal(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const;
    // Both: for a ray meeting its surface obliquely, or along the normal.
    template <bool along_normal>
    bool plain_step_as(k_Param_RayTrace& W, k_Ray& R, Plain_Normal& carry) const;
    // The entry k of the plain-surface table of the surface a sequential W
    // stands on, when that surface is plain and W's zoom position and
    // wavelength are in the table.
    bool plain_place_of(const k_Param_RayTrace& W, std::uint64_t& k) const;
    // place_on_start_surface on a plain start surface (the same checks, the
    // same placement), with the normal there in `carry`; false, with W and
    // carry untouched, for every other case.
    bool plain_place(k_Param_RayTrace& W, Plain_Normal& carry, bool& outside) const;
    // check_stop after a fused step: R takes W when the ray stops.
    bool stop_after_plain_step(k_Ray* R, const k_Param_RayTrace& W, const Plain_Normal& carry,
                               std::uint64_t arrivals) const;
    // The two halves of trace_one_ray: the ray placed on its start surface
    // into W (false when it is done there), then its path from the pass-th
    // interaction on, W standing on a surface before it acts (carry: the
    // normal there, when the fused step knows it).
    bool start_ray(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry) const;
    void finish_ray(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry, std::uint64_t pass) const;
    // The same, the ray stopping at its first arrival on `until`.
    void finish_ray_until(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry, std::uint64_t pass,
                          const k_Surf_ID& until) const;
    // finish_ray, with stops_early the ray stopping at its first arrival on
    // *until (a loop of its own: the plain one keeps its code).
    template <bool stops_early>
    void finish_path(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry, std::uint64_t pass,
                     const k_Surf_ID* until) const;

private:
    static constexpr std::uint32_t k_not_active = std::numeric_limits<std::uint32_t>::max();

    // One surface list as the trace sees it.
    struct List_View {
        const Surfaces* all = nullptr;
        // Per zoom position: the active surfaces.
        const std::vector<Surfaces>* active = nullptr;
        // Per zoom position z, at z * all->size() + list position: the place in
        // active[z], or k_not_active.
        std::vector<std::uint32_t> place;

        void take(const k_Surf_List& list);
        std::uint64_t zooms() const { return active ? active->size() : 0; }
        // The active surfaces at z; none for a zoom position the list lacks.
        const Surfaces& active_at(std::uint64_t z) const;
        k_Sphere* at(std::uint64_t pos) const { return all && pos < all->size() ? (*all)[pos] : nullptr; }
    };

    k_Sphere* next_after(const k_Surf_ID& sur, std::uint64_t zoom) const;
    // The sequential list's active surfaces define the zoom positions a ray may
    // be traced at.
    bool zoom_exists(std::uint64_t zoom) const { return zoom <= g_num_zooms && zoom < seq.zooms(); }
    // A hit of W's ray on S that counts, or false; `own`: order_of W's surface.
    bool try_hit(const k_Param_RayTrace& W, k_Sphere* S, std::uint64_t own, k_Surf_Hit& hit) const;
    // Surface order a is met before surface order b along the trace.
    bool order_precedes(std::uint64_t a, std::uint64_t b) const { return forward ? a < b : a > b; }
    // ray_power of the ray's present state.
    double present_power(const k_Ray& R) const;

    // The active lists of both surface lists and their look-up tables.
    void take_lists();

    List_View seq;
    List_View nseq;
    // Per zoom position: the place in the active sequential list before which
    // the non-sequential list's surfaces stand in the trace's order.
    std::vector<std::uint64_t> nseq_slot;
    k_Plain_Path plain;
    // The last prepare found a surface to trace through.
    bool traceable = false;
};
