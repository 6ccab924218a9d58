/*
 * Keeps a ray's start, path and current node consistent while it is restarted, extended or given
 * up. set_start stores the start and ends in reset, which copies it to the current node. From
 * there append_segment links the current node to each new one and moves on.
 */
#include "ray_records/ray.hpp"

k_Ray::k_Ray(const k_Param_RayTrace& start_record) { set_start(start_record); }

k_Ray::k_Ray(std::uint64_t wl, std::uint64_t zoom, const k_Ray_State& state) {
    k_Param_RayTrace record;
    record.wl = wl;
    record.zoom = zoom;
    record.state = state;
    set_start(record);
}

void k_Ray::set_start(const k_Param_RayTrace& record) {
    start.wl = record.wl;
    start.zoom = record.zoom;
    start.sequential = record.sequential;
    start.state = record.state;
    start.state.type = k_Type_SegKind::O;
    start.state.blocked = false;
    reset();
}

namespace {

// The first node of an untraced ray: a default state with a zero direction.
const k_Ray_State& untraced_first() {
    static const k_Ray_State node = [] {
        k_Ray_State s;
        s.dir.setZero();
        return s;
    }();
    return node;
}

}  // namespace

void k_Ray::reset() {
    segments.clear();
    current = start.state;
    current_sequential = start.sequential;
    status = k_Type_RayStatus::success;
    // The zero direction is the mark of an untraced ray that abandon tests.
    first = untraced_first();
}

void k_Ray::restore_state(const k_Param_RayTrace& record) {
    current = record.state;
    status = record.status;
    current_sequential = record.sequential;
}

void k_Ray::append_segment(const k_Param_RayTrace& record) {
    // This must come before restore_state, which overwrites the current node the segment begins
    // at. A segment that is not kept still advances that node.
    if (keeps(record.state.sur)) segments.emplace_back(current, record.state);
    restore_state(record);
}

void k_Ray::abandon(k_Type_RayStatus failure) {
    segments.clear();
    if (first.dir.squaredNorm() > 0.0) current = first;  // an untraced ray keeps its start
    status = failure;
}
