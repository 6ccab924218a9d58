#pragma once
// A traced ray: its start record, its first node, its latest node and the
// segments of its path.
//
// The path reads: `first` (the start placed on its start surface, global), then
// the segments in order; a segment's `before` is the ray leaving a surface or a
// gradient-index node after it acted, its `after` the ray arriving at the next
// one before it acts. A ray is untraced (no segments, a zero `dir` in `first`,
// status success) after construction, set_start or reset, and traced once the
// tracer has run it.
//
// Clearing the path keeps the segment storage, so tracing a ray again after
// reset or set_start allocates nothing until the path outgrows its last length.
//
// A ray made for an analysis that reads it at one surface only (a spot, the
// optical cost) may keep only the segments that end there: with keep_only(S)
// its path holds `first`, the segments whose `after` lies on S, in path order,
// and the current node; everything else of the trace is the same, and so are
// the ray's lookups at S (its arrivals there). The choice outlives set_start
// and reset, as the storage does.
#include <cstdint>
#include <vector>

#include "ray_records/ray_state.hpp"
#include "ray_records/ray_status.hpp"

struct k_Ray_Segment {
    k_Ray_State before;
    k_Ray_State after;
};

class k_Ray {
public:
    // Every member at its default, then set_start(start).
    explicit k_Ray(const k_Param_RayTrace& start);
    // The start record {wl, zoom, sequential, success, state}, then as above.
    k_Ray(std::uint64_t wl, std::uint64_t zoom, const k_Ray_State& state);

    // Takes the record's wl, zoom, sequential flag and state (its type made O,
    // not blocked; its status is not taken) and clears the path.
    void set_start(const k_Param_RayTrace& start);
    // Clears the path and restarts from the stored start.
    void reset();
    // The record's state becomes the current node; the ray takes its status and
    // its sequential flag.
    void restore_state(const k_Param_RayTrace& record);
    // Records a segment from the current node to the record's state, whatever the
    // record's status (not when the ray keeps only another surface's arrivals),
    // then restore_state(record).
    void append_segment(const k_Param_RayTrace& record);
    // The path keeps only the segments that end on S; keep_all undoes it.
    void keep_only(const k_Surf_ID& S) {
        keeps_one = true;
        kept = S;
    }
    void keep_all() { keeps_one = false; }
    // Whether a segment that ends on S is recorded.
    bool keeps(const k_Surf_ID& S) const { return !keeps_one || S == kept; }
    bool keeps_all() const { return !keeps_one; }
    // The surface keep_only named last.
    const k_Surf_ID& kept_surface() const { return kept; }
    // A ray given up (an aim that failed): the path cut back to its first
    // node, which becomes the current one, and the failure as its status, so
    // that nothing of the abandoned trace reads as the ray's own.
    void abandon(k_Type_RayStatus failure);

    // The start record; the type of its state is always O.
    k_Param_RayTrace start;
    bool current_sequential = true;
    k_Ray_State first;
    k_Ray_State current;
    std::vector<k_Ray_Segment> segments;
    k_Type_RayStatus status = k_Type_RayStatus::success;

private:
    bool keeps_one = false;
    k_Surf_ID kept;
};
