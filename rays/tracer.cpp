// The tracer's straight stepping: placement on the start surface, the
// interaction at each surface, the next surface (sequential or nearest ahead),
// the stop rules, and the parallel batch.
#include "rays/tracer.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "base/exceptions.hpp"
#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

// Blocks of rays per worker in a batch (fewer for a batch of fewer rays).
constexpr std::uint64_t k_blocks_per_worker = 8;
// The fewest rays of a block when the batch path takes the rays through a lens
// of plain surfaces only: they share their vector passes, which a handful of
// rays per block would leave idle. (Rays that leave the batch are slower, and
// spread over the workers in smaller blocks as before.)
constexpr std::uint64_t k_min_batch_block = 64;
// The ray-surface interactions (rays times active surfaces) that pay for one
// more worker: below twice this a trace stays on the calling thread, where
// waking the pool would cost more than the workers save. A ray of the batch
// path crosses a surface in some ten nanoseconds, one traced alone in a few
// hundred.
constexpr std::uint64_t k_serial_interactions = 1024;
constexpr std::uint64_t k_serial_batch_interactions = 8192;

// A ray on the global axis and along it: it meets a plain surface (a frame
// without rotation) on the axis along the normal.
bool along_axis(const k_Param_RayTrace& W) {
    return W.state.dir.x() == 0.0 && W.state.dir.y() == 0.0 && W.state.pos.x() == 0.0 && W.state.pos.y() == 0.0;
}

// Every active surface of the table's zoom positions is plain.
bool all_plain(const k_Plain_Path& table) {
    for (std::uint64_t z = 0; z < table.zooms(); ++z)
        for (std::uint64_t k = 0; k < table.size(z); ++k)
            if (!table.at(z, k).plain) return false;
    return true;
}

// Asks for the cache lines of [p, p + bytes) ahead of a write to them: a large
// batch keeps its paths far beyond the caches, and a segment is appended only
// after a whole step of work, which then hides the wait for its lines.
void prefetch_for_write(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k, 1, 3);
    __builtin_prefetch(c + bytes - 1, 1, 3);
}

const k_Surf_List& list_of(const k_Surf_ID& id) {
    return id.is_sequential() ? static_cast<const k_Surf_List&>(g_seq_surf_list) : g_nseq_surf_list;
}

// ray_power of a state on surface s.
double state_power(const k_Sphere& s, const k_Param_RayTrace& record) {
    const std::uint64_t z = record.zoom;
    if (z > g_num_zooms) return 0.0;
    const bool gls1 = s.is_medium(record.state.medium, true, z);
    Eigen::Vector3d scratch;
    const double n = s.get_ray_index_local(record, scratch, gls1).real();
    return n * record.state.E.squaredNorm();
}

}  // namespace

void k_Tracer::prefetch_next_segment(const k_Ray& R) {
    if (R.segments.size() < R.segments.capacity())
        prefetch_for_write(R.segments.data() + R.segments.size(), sizeof(k_Ray_Segment));
}

std::uint64_t k_Tracer::path_reserve(const k_Ray& R, std::uint64_t z) const {
    return std::min<std::uint64_t>(max_segments, R.keeps_all() ? seq.active_at(z).size() + 1 : 1);
}

void k_Tracer::prefetch_ray(const k_Ray* R) {
    if (R) prefetch_for_write(R, sizeof(k_Ray));
}

void k_Tracer::reset_rays(k_Ray* const* rays, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i)
        if (rays[i]) rays[i]->reset();
}

k_Sphere* get_surface_by_id(const k_Surf_ID& id) { return list_of(id).get_surface(id.list_index); }

double ray_power(const k_Param_RayTrace& record) {
    const k_Sphere* s = get_surface_by_id(record.state.sur);
    return s ? state_power(*s, record) : 0.0;
}

// ---- set-up -------------------------------------------------------------------------

k_Tracer::k_Tracer(double min_power_, std::uint64_t max_segments_) {
    if (!(min_power_ > 0.0)) throw APPception("Minimum ray power must be > 0.0 !");
    if (max_segments_ > k_segment_limit)
        throw APPception("Maximum ray segments must be <= " + std::to_string(k_segment_limit) + " !");
    min_power = min_power_;
    max_segments = max_segments_;
    fused = fused_by_default;
    batch = batch_by_default;
}

void k_Tracer::List_View::take(const k_Surf_List& list) {
    all = &list.get_surfaces();
    active = &list.active_surfaces();
    const std::uint64_t n = all->size();
    place.assign(active->size() * n, k_not_active);
    for (std::uint64_t z = 0; z < active->size(); ++z) {
        const Surfaces& L = (*active)[z];
        // Both lists are in list order: walk them together.
        for (std::uint64_t p = 0, k = 0; p < n && k < L.size(); ++p)
            if ((*all)[p] == L[k]) place[z * n + p] = static_cast<std::uint32_t>(k++);
    }
}

const k_Tracer::Surfaces& k_Tracer::List_View::active_at(std::uint64_t z) const {
    static const Surfaces none;
    return active && z < active->size() ? (*active)[z] : none;
}

void k_Tracer::take_lists() {
    seq.take(g_seq_surf_list);
    nseq.take(g_nseq_surf_list);
    // The non-sequential surfaces stand in the region the first entry port
    // opens, before the exit port that closes it (or the last surface).
    nseq_slot.assign(seq.zooms(), 0);
    for (std::uint64_t z = 0; z < seq.zooms(); ++z) {
        const Surfaces& L = (*seq.active)[z];
        std::uint64_t k = 0;
        while (k < L.size() && !L[k]->is_kind(k_Type_SurfType::NSIN)) ++k;
        if (k == L.size()) k = 0;
        while (k < L.size() && !L[k]->is_kind(k_Type_SurfType::NSOUT)) ++k;
        nseq_slot[z] = k < L.size() ? k : (L.empty() ? 0 : L.size() - 1);
    }
}

void k_Tracer::refresh_surface_lists() {
    take_lists();
    if (fused)
        plain.build(*seq.active);
    else
        plain = k_Plain_Path();
}


k_Sphere* k_Tracer::surface_of(const k_Surf_ID& id) const {
    return id.is_sequential() ? seq.at(id.list_index) : nseq.at(id.list_index);
}

void k_Tracer::prepare(bool forward_, const std::vector<bool>& zooms) {
    take_lists();
    forward = forward_;
    traceable = !(seq.all->empty() && nseq.all->empty());
    // The plain-surface table of the zoom positions the rays are traced at,
    // for the fused step and the batch.
    if (traceable && (fused || batch))
        plain.build(*seq.active, &zooms);
    else
        plain = k_Plain_Path();
}

void k_Tracer::trace_block(k_Ray* const* rays, std::uint64_t n, bool restart) const {
    if (!traceable) {
        if (restart) reset_rays(rays, n);
        return;
    }
    if (batch) {
        trace_batch_block(rays, n, restart);
        return;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        k_Ray* R = rays[i];
        // The next ray's record, while this one is traced.
        if (i + 1 < n) prefetch_ray(rays[i + 1]);
        if (restart && R) R->reset();
        try {
            trace_one_ray(R);
        } catch (...) {
            // Memory, most likely: the ray is failed, nothing escapes.
            if (R) R->status = S::arithmetic_fault;
        }
    }
}

void k_Tracer::trace_rays(std::vector<k_Ray*>& rays, bool forward_) {
    std::vector<bool> wanted(g_seq_surf_list.active_surfaces().size(), false);
    for (const k_Ray* r : rays)
        if (r && r->start.zoom < wanted.size()) wanted[r->start.zoom] = true;
    trace_rays(rays, forward_, wanted, false);
}

void k_Tracer::trace_rays(std::vector<k_Ray*>& rays, bool forward_, const std::vector<bool>& zooms, bool restart) {
    prepare(forward_, zooms);
    trace_prepared(rays.data(), rays.size(), restart);
}

void k_Tracer::trace_prepared(k_Ray* const* rays, std::uint64_t n, bool restart) const {
    if (!traceable) {
        trace_block(rays, n, restart);
        return;
    }
    // The rays go out in small blocks that each worker takes as it becomes
    // free, so that a worker slowed down (by other work on its core, or by
    // slower rays) does not hold up the batch; every ray writes only itself,
    // so which worker traces it changes nothing. Below the work where the
    // pool pays, the calling thread traces them alone.
    const std::uint64_t active = std::max<std::uint64_t>(1, seq.active_at(0).size());
    const bool batched = batch && all_plain(plain);
    const std::uint64_t workers =
        Task_Helpers::workers_for(n * active, batched ? k_serial_batch_interactions : k_serial_interactions);
    const std::uint64_t least = batched ? k_min_batch_block : 1;
    const std::uint64_t block = std::max<std::uint64_t>(least, n / (workers * k_blocks_per_worker));
    const std::uint64_t blocks = (n + block - 1) / block;
    if (workers <= 1 || blocks <= 1) {
        for (std::uint64_t b = 0; b < blocks; ++b)
            trace_block(rays + b * block, std::min(n, (b + 1) * block) - b * block, restart);
        return;
    }
    std::atomic<std::uint64_t> next{0};
    const auto run_blocks = [this, rays, &next, n, block, blocks, restart](std::uint64_t) {
        for (std::uint64_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
            k_Ray* const* first = rays + b * block;
            const std::uint64_t count = std::min(n, (b + 1) * block) - b * block;
            trace_block(first, count, restart);
        }
    };
    try {
        Task_Helpers::run_in_parallel(std::min(workers, blocks), run_blocks);
    } catch (...) {
        // Every job catches its own; the runner itself reports nothing else.
    }
}

// ---- one ray --------------------------------------------------------------------------

void k_Tracer::trace_one_ray(k_Ray* R) const {
    if (!R) return;
    k_Param_RayTrace W;
    Plain_Normal carry;
    if (start_ray(R, W, carry)) finish_path<false>(R, W, carry, 0, nullptr);
}

void k_Tracer::trace_one_ray_until(k_Ray* R, const k_Surf_ID& until) const {
    if (!R) return;
    k_Param_RayTrace W;
    Plain_Normal carry;
    if (!start_ray(R, W, carry)) return;
    // A ray that starts on `until` arrives there at its start.
    if (W.state.sur == until) {
        R->restore_state(W);
        return;
    }
    finish_path<true>(R, W, carry, 0, &until);
}

void k_Tracer::finish_ray(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry, std::uint64_t pass) const {
    finish_path<false>(R, W, carry, pass, nullptr);
}

void k_Tracer::finish_ray_until(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry, std::uint64_t pass,
                                const k_Surf_ID& until) const {
    finish_path<true>(R, W, carry, pass, &until);
}

bool k_Tracer::start_ray(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry) const {
    W.wl = R->start.wl;
    W.zoom = R->start.zoom;
    W.sequential = R->current_sequential;
    W.status = R->status;
    W.state = R->current;

    bool outside = false;
    if (!(fused && plain_place(W, carry, outside))) outside = place_on_start_surface(W);
    if (!is_ray_status_ok(W.status)) {
        R->restore_state(W);
        return false;
    }
    W.state.blocked = false;
    R->first = W.state;
    R->first.type = k_Type_SegKind::O;  // the origin of the path, not an arrival
    R->first.blocked = outside;
    if (outside) W.state.E.setZero();
    if (max_segments == 0) return false;
    R->segments.reserve(path_reserve(*R, W.zoom));
    return true;
}

template <bool stops_early>
void k_Tracer::finish_path(k_Ray* R, k_Param_RayTrace& W, Plain_Normal& carry, std::uint64_t pass,
                           const k_Surf_ID* until) const {
    // Gradient-index nodes of the whole path so far: with every arrival one
    // segment, the whole path holds pass + nodes, whatever the ray keeps.
    std::uint64_t nodes = 0;
    for (; pass < max_segments; ++pass) {
        prefetch_next_segment(*R);
        if (fused && (plain_step(W, *R, carry) || (along_axis(W) && plain_step_along_normal(W, *R, carry)))) {
            if (stop_after_plain_step(R, W, carry, pass + 1)) return;
            if (stops_early && W.state.sur == *until) {
                R->restore_state(W);
                return;
            }
            if (W.status == S::out_of_ape) {
                W.status = S::success;
                W.state.E.setZero();
                W.state.blocked = false;
            }
            continue;
        }
        carry.valid = false;
        carry.placed = false;
        interact_at_surface(W);
        R->restore_state(W);
        if (!is_ray_status_ok(W.status)) return;
        S s;
        if (W.status == S::in_grin) {
            std::uint64_t held = pass + nodes;
            s = step_through_grin(W, R, held);
            nodes = held - pass;
        } else if (W.status == S::in_biref) {
            s = S::arithmetic_fault;  // birefringent media are not propagated
        } else {
            s = step_to_next_surface(W);
        }
        if (!is_ray_status_ok(s)) {
            W.status = s;
            R->restore_state(W);
            return;
        }
        if (!is_ray_status_ok(W.status)) {  // the arrival on the surface failed
            R->restore_state(W);
            return;
        }
        W.status = s;
        // An arrival outside the aperture keeps the field it came with, and
        // says that the surface stopped it.
        W.state.blocked = s == S::out_of_ape;
        R->append_segment(W);
        if (check_stop(R, pass + 1)) return;
        if (stops_early && W.state.sur == *until) return;
        if (W.status == S::out_of_ape) {
            // Geometry goes on; the ray carries no power from here.
            W.status = S::success;
            W.state.E.setZero();
            W.state.blocked = false;
        }
    }
}

bool k_Tracer::place_on_start_surface(k_Param_RayTrace& W) const {
    k_Sphere* s = surface_of(W.state.sur);
    if (!s || !zoom_exists(W.zoom) || s->ignore_flag.value_at(W.zoom)) {
        W.status = S::illegal_surface;
        return false;
    }
    Eigen::Vector3d point;
    const S st = s->intersect_local(W, point);
    if (st == S::nss_out) W.sequential = true;
    if (st == S::nss_in) W.sequential = false;
    // A miss, or a failure of the shape: the ray cannot start.
    if (!is_ray_status_ok(st)) {
        W.status = st;
        return false;
    }
    s->end_grin_path(W, point);
    // The object surface is where rays come from, not a stop: it clips none.
    const bool on_object = W.state.sur.is_sequential() && W.state.sur.list_index == 0;
    return st == S::out_of_ape && !on_object;
}

std::pair<k_Sphere*, unsigned long long> k_Tracer::interaction_mode(const k_Param_RayTrace& W) const {
    k_Sphere* s = surface_of(W.state.sur);
    return {s, s ? s->interaction.value_at(W.zoom) : 0ULL};
}

void k_Tracer::interact_at_surface(k_Param_RayTrace& W) const {
    const auto [s, mode] = interaction_mode(W);
    if (!s) {
        W.status = S::illegal_surface;
        return;
    }
    W = mode == 0 ? s->transmit_global(W) : s->reflect_global(W);
}

// ---- stepping -------------------------------------------------------------------------

k_Sphere* k_Tracer::next_after(const k_Surf_ID& sur, std::uint64_t zoom) const {
    if (!zoom_exists(zoom)) return nullptr;
    const std::uint64_t n = seq.all->size();
    if (sur.list_index >= n) return nullptr;
    const std::uint32_t k = seq.place[zoom * n + sur.list_index];
    if (k == k_not_active) return nullptr;
    const Surfaces& L = (*seq.active)[zoom];
    if (forward) return k + 1 < L.size() ? L[k + 1] : nullptr;
    return k > 0 ? L[k - 1] : nullptr;
}

k_Type_RayStatus k_Tracer::step_to_next_surface(k_Param_RayTrace& W) const {
    if (W.sequential) {
        k_Sphere* N = next_surface(W);
        if (!N) return S::skips_surface;
        Eigen::Vector3d point;
        const S st = N->intersect(W, point);
        if (!has_point(st)) return st;
        if (st == S::nss_in) W.sequential = false;  // into the non-sequential region
        N->end_grin_path(W, point);
        return st;
    }
    k_Surf_Hit h;
    if (!nearest_hit(W, h)) return S::skips_all_surfaces;
    if (h.status == S::nss_out) W.sequential = true;  // out of the region
    h.surface->end_grin_path(W, h.point);
    return S::success;
}

std::uint64_t k_Tracer::order_of(const k_Surf_ID& id, std::uint64_t z) const {
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t slot = z < nseq_slot.size() ? nseq_slot[z] : 0;
    const List_View& v = id.is_sequential() ? seq : nseq;
    const std::uint64_t n = v.all ? v.all->size() : 0;
    if (z >= v.zooms() || id.list_index >= n) return none;
    const std::uint32_t k = v.place[z * n + id.list_index];
    if (k == k_not_active) return none;
    if (!id.is_sequential()) return slot + k;
    return k < slot ? k : k + nseq.active_at(z).size();
}

bool k_Tracer::meets_before(const k_Surf_Hit& a, const k_Surf_Hit& b, std::uint64_t z) const {
    if (a.distance < b.distance - k_zero) return true;
    if (!(a.distance < b.distance + k_zero)) return false;
    return order_precedes(order_of(a.surface->surf_id, z), order_of(b.surface->surf_id, z));
}

bool k_Tracer::try_hit(const k_Param_RayTrace& W, k_Sphere* s, std::uint64_t own, k_Surf_Hit& hit) const {
    // A surface later in the trace's order is met at the ray's own point too;
    // the one the ray stands on (which its shape knows), and every earlier
    // one, only ahead of it. Only a point within 1e-13 of the ray's own asks
    // where s comes in that order: a curved shape meets another surface's ray
    // from 1e-13 behind on, and 1e-13 or more ahead at the root it would meet
    // were the ray its own; a point farther behind is a plane's, which meets
    // a ray alike whichever surface it stands on, as it does outside its
    // aperture.
    const bool stands_on = s->surf_id == W.state.sur;
    Eigen::Vector3d point = Eigen::Vector3d::Constant(std::nan(""));
    S st = s->intersect(W, point);
    double d = distance_along_ray(W, point);
    bool later = false;
    if (!stands_on && has_point(st) && st != S::out_of_ape && -2.0 * k_zero < d && d < k_zero) {
        later = order_precedes(own, order_of(s->surf_id, W.zoom));
        // For a later surface a point just behind the ray's own is none
        // either: what counts is what lies ahead.
        if (!later || !(d > -k_zero)) {
            st = s->intersect_past_point(W, point);
            d = distance_along_ray(W, point);
        }
    }
    if (st == S::skips_surface || st == S::out_of_ape || !has_point(st)) return false;
    // Behind the ray, the point it stands on (as it counts for s), or no
    // number at all.
    if (!(later ? d > -k_zero : d >= k_zero) || !std::isfinite(d)) return false;
    hit = {st, point, d, s};
    return true;
}

k_Tracer::Surfaces k_Tracer::box_candidates(const k_Param_RayTrace& W) const {
    Surfaces out;
    for (const List_View* v : {&seq, &nseq})
        for (k_Sphere* s : v->active_at(W.zoom))
            if (s->box_test(W)) out.push_back(s);
    return out;
}

std::vector<k_Surf_Hit> k_Tracer::sorted_hits(const k_Param_RayTrace& W, const Surfaces& candidates) const {
    std::vector<k_Surf_Hit> hits;
    if (!zoom_exists(W.zoom)) return hits;
    const std::uint64_t own = order_of(W.state.sur, W.zoom);
    k_Surf_Hit h;
    for (k_Sphere* s : candidates)
        if (try_hit(W, s, own, h)) hits.push_back(h);
    // Each place takes the first of the hits left as nearest_hit chooses it
    // (meets_before is no ordering a sort may rely on: ties chain).
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::size_t first = i;
        for (std::size_t j = i + 1; j < hits.size(); ++j)
            if (meets_before(hits[j], hits[first], W.zoom)) first = j;
        std::rotate(hits.begin() + static_cast<std::ptrdiff_t>(i), hits.begin() + static_cast<std::ptrdiff_t>(first),
                    hits.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    }
    return hits;
}

bool k_Tracer::nearest_hit(const k_Param_RayTrace& W, k_Surf_Hit& hit) const {
    if (!zoom_exists(W.zoom)) return false;
    const std::uint64_t own = order_of(W.state.sur, W.zoom);
    bool found = false;
    k_Surf_Hit h;
    for (const List_View* v : {&seq, &nseq})
        for (k_Sphere* s : v->active_at(W.zoom))
            if (s->box_test(W) && try_hit(W, s, own, h) && (!found || meets_before(h, hit, W.zoom))) {
                hit = h;
                found = true;
            }
    return found;
}

double k_Tracer::present_power(const k_Ray& R) const {
    const k_Sphere* s = surface_of(R.current.sur);
    if (!s) return 0.0;
    k_Param_RayTrace P;
    P.wl = R.start.wl;
    P.zoom = R.start.zoom;
    P.sequential = R.current_sequential;
    P.state = R.current;
    return state_power(*s, P);
}

bool k_Tracer::check_stop(k_Ray* R, std::uint64_t arrivals) const {
    // A NaN power does not stop the ray.
    if (!R->current_sequential && present_power(*R) < min_power) {
        R->status = S::negligible_power;
        return true;
    }
    if (arrivals >= max_segments) {
        R->status = S::too_many_segments;
        return true;
    }
    // The last active surface of the sequential list ends every path: a ray
    // inside a non-sequential region without an exit port meets it as the
    // nearest surface ahead, and ends there as a sequential ray does.
    if (R->current.sur.is_sequential() && !next_after(R->current.sur, R->start.zoom)) {
        R->status = S::success;  // past the last active surface
        return true;
    }
    R->status = S::success;
    return false;
}
