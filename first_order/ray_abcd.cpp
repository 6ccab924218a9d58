#include "first_order/ray_abcd.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/infinity.hpp"
#include "base/near_zero.hpp"
#include "core/zoom_state.hpp"
#include "ray_records/ray_frames.hpp"
#include "rays/tracer.hpp"
#include "surfaces/ideal.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

// |det - 1| at which a step is taken at once, and at most for a step that is
// the best of its tries.
constexpr double k_det_exact = 1e-3;
constexpr double k_det_usable = 0.1;
// The tilted rays leave every ratio of their columns with its third-order
// term, a relative a^2 of order one for the tilt sine a (the exit slope of a
// ray tilted by a from the front focal point of a lens is some a^3, not 0).
// A q of the pupil image within a hundred times that is no figure but that
// truncation: the exit pupil lies at infinity.
constexpr double k_tilt_resolution = 100.0;
// A differential ray that meets a surface of radius R some d off the base
// ray leaves its column with a relative (d/R)^2, the extrapolation (d/R)^4:
// steps that keep d at most a thousandth of every radius keep the figures to
// rounding, a small lens's as a large one's.
constexpr double k_step_per_radius = 1e-3;
// Nor below a millionth of the steps of the step control, where rounding
// would take over (a radius under a micrometre).
constexpr double k_least_lens_step = 1e-6;

// The RAYLOCAL axes of a direction (rows x, y, z).
Eigen::Matrix3d raylocal_axes(const Eigen::Vector3d& dir) { return k_Ray_Frames::raylocal(dir).to_local; }

// The field every ray of a set starts with, of unit power: the start's own
// polarisation, or, for a start that carries no power (a surface stopped the
// ray it was taken from), the local x axis of its direction. The field steers
// no path, but inside a non-sequential region the tracer drops a ray whose
// power falls below its minimum: a set without power would end at the entry
// port.
Eigen::Vector3cd unit_field(const Eigen::Vector3cd& E, const Eigen::Vector3d& dir) {
    const double p = E.squaredNorm();
    if (p > 0.0 && std::isfinite(p)) return E / std::sqrt(p);
    return raylocal_axes(dir).row(0).transpose().cast<std::complex<double>>();
}

// A unit field E carried onto the direction d (a unit vector a small tilt
// away from E's own): its part along d taken off, its size kept.
Eigen::Vector3cd field_across(const Eigen::Vector3cd& E, const Eigen::Vector3d& d) {
    const Eigen::Vector3cd u = d.cast<std::complex<double>>();
    const Eigen::Vector3cd t = E - u * u.dot(E);
    const double p = t.squaredNorm();
    return p > 0.0 && std::isfinite(p) ? Eigen::Vector3cd(t / std::sqrt(p)) : unit_field(Eigen::Vector3cd::Zero(), d);
}

// Re(n) of the medium the record travels in at its surface: the GLS1 side
// when the record's medium is that side's.
double record_index(const k_Sphere& s, const k_Param_RayTrace& record) {
    const bool gls1 = s.is_medium(record.state.medium, true, record.zoom);
    return s.get_ray_index(record, gls1).real();
}

// A, B, C, D of an axis block.
struct Axis_Block {
    double A, B, C, D;
};
Axis_Block axis_block(const Eigen::Matrix4d& M, bool x_axis) {
    const int p = x_axis ? 0 : 1;
    return {M(p, p), M(p, p + 2), M(p + 2, p), M(p + 2, p + 2)};
}

// The output side of M turned to the principal axes of its transverse blocks.
void rotate_to_principal_axes(Eigen::Matrix4d& M) {
    const double X = M(0, 3) * M(3, 1) + M(2, 1) * M(1, 3) - M(0, 1) * M(3, 3) - M(2, 3) * M(1, 1);
    const double Y = M(1, 1) * M(3, 3) - M(1, 3) * M(3, 1) - (M(0, 1) * M(2, 3) - M(0, 3) * M(2, 1));
    double m = std::numbers::pi / 4;
    if (!(X == 0.0 && Y == 0.0)) {
        m = std::numbers::pi / 4 - std::atan2(Y, X) / 2;
        if (std::fabs(m) > std::numbers::pi / 2) m -= std::numbers::pi;
    }
    const double c = std::cos(m), s = std::sin(m);
    Eigen::Matrix4d R = Eigen::Matrix4d::Zero();
    R.block<2, 2>(0, 0) << c, s, -s, c;
    R.block<2, 2>(2, 2) << c, s, -s, c;
    M = R * M;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

k_Ray_ABCD::k_Ray_ABCD(const k_Param_RayTrace& start_record, const k_Surf_ID& target_, bool surface_frame_,
                       const k_Single_Ray_Tracer* tracer_)
    : shared_tracer(tracer_) {
    const k_Surf_ID& from = start_record.state.sur;
    // Within the sequential list, start before or at the target, never the image.
    const std::uint64_t n = g_seq_surf_list.get_surfaces().size();
    if (!from.is_sequential() || !target_.is_sequential() || from.list_index > target_.list_index ||
        n == 0 || target_.list_index >= n - 1) {
        status = S::skips_surface;
        return;
    }
    const k_Sphere* t = get_surface_by_id(target_);
    if (!t || start_record.zoom > g_num_zooms || t->ignore_flag.value_at(start_record.zoom) ||
        !is_valid_ray_start(start_record)) {
        status = S::skips_surface;
        return;
    }
    surface_frame = surface_frame_;
    if (!build_start_node(start_record)) return;
    status = S::success;
    target = target_;
}

k_Ray_ABCD::k_Ray_ABCD(const k_Param_RayTrace& start_record, const k_Surf_ID& target_,
                       const Eigen::Ref<const Eigen::Matrix3Xd>& pupil, bool side,
                       const k_Single_Ray_Tracer* tracer_)
    : k_Ray_ABCD(start_record, target_, true, tracer_) {
    pupil_direction = pupil.col(0);
    pupil_point = pupil.col(1);
    reference = k_Transverse_Plane(pupil_direction, pupil_point);
    use_reference = true;
    reference_side = side;
}

bool k_Ray_ABCD::build_start_node(const k_Param_RayTrace& record) {
    const k_Sphere* s = get_surface_by_id(record.state.sur);
    if (!s) return false;  // status stays arithmetic_fault
    const double n = record_index(*s, record);
    n_start = n;
    if (!(n > 0.0)) {
        status = S::null_index;
        return false;
    }
    start_node.axes = raylocal_axes(record.state.dir);
    start_node.position = record.state.pos;
    start_node.direction = record.state.dir;
    start_node.forward_sense = record.state.forward_sense;
    start = record;
    start.state.E = unit_field(record.state.E, record.state.dir);
    return true;
}

// ---- the computation ----------------------------------------------------------------------

const k_Single_Ray_Tracer& k_Ray_ABCD::tracer() {
    if (shared_tracer) return *shared_tracer;
    if (!own_tracer) own_tracer.emplace();
    return *own_tracer;
}

void k_Ray_ABCD::setup(double position_step_, double direction_step_, bool positions_only_) {
    position_step = position_step_;
    direction_step = direction_step_;
    positions_only = positions_only_;
    base_traced = false;
    if (!is_ray_status_ok(status)) return;
    // The lists as they are now: a tracer of this engine takes them afresh.
    own_tracer.reset();
    step_control();
    base_trace = nullptr;
}

void k_Ray_ABCD::lend(k_Ray_ABCD_Storage& storage) {
    rays = std::move(storage.rays);
    end_states = std::move(storage.end_states);
}

void k_Ray_ABCD::give_back(k_Ray_ABCD_Storage& storage) {
    storage.rays = std::move(rays);
    storage.end_states = std::move(end_states);
}

bool k_Ray_ABCD::takes_base_trace() const {
    // Only the field of the two starts may differ, which steers no sequential
    // path, and n cos, which the placement on the start surface sets before
    // anything reads it: the trace is the one ray 0 would make. Inside a
    // non-sequential region the field's power decides where a ray ends: a
    // path that meets an entry port is traced again.
    if (!base_trace || rays.empty() || !base_trace->keeps_all()) return false;
    const k_Param_RayTrace& b = base_trace->start;
    const k_Param_RayTrace& r = rays[0]->start;
    const k_Ray_State& u = b.state;
    const k_Ray_State& v = r.state;
    if (!b.sequential || b.wl != r.wl || b.zoom != r.zoom || b.sequential != r.sequential || u.type != v.type ||
        !(u.sur == v.sur) || !(u.medium == v.medium) || u.dir != v.dir || u.pos != v.pos || u.phase != v.phase ||
        u.forward_sense != v.forward_sense)
        return false;
    const auto entry_port = [](const k_Ray_State& state) {
        const k_Sphere* s = get_surface_by_id(state.sur);
        return !s || s->is_kind(k_Type_SurfType::NSIN);
    };
    if (entry_port(base_trace->first)) return false;
    for (const k_Ray_Segment& s : base_trace->segments)
        if (!s.before.sur.is_sequential() || !s.after.sur.is_sequential() || entry_port(s.after)) return false;
    return base_trace->current_sequential;
}

double k_Ray_ABCD::bending(const k_Ray_State& state) const {
    const k_Sphere* s = get_surface_by_id(state.sur);
    if (!s) return 0.0;
    const k_Param_RayTrace local = s->ray_to_local(node_record(state));
    double c = 0.0;
    k_Sag_Data d;
    if (s->sag_and_normal(local.state.pos.head<2>(), d, start.zoom) == S::success)
        c = std::max(std::fabs(d.d2z_dx2), std::fabs(d.d2z_dy2));
    // An ideal surface maps a ray through spheres about its conjugate
    // points: their radii are its own.
    if (const auto* ideal = dynamic_cast<const k_Ideal*>(s)) {
        const auto [object, image] = ideal->conjugate_distances(start.zoom);
        for (const double r : {object, image})
            if (std::fabs(r) > 0.0) c = std::max(c, 1.0 / std::fabs(r));
    }
    return c < k_infinity ? c : 0.0;
}

Eigen::Vector2d k_Ray_ABCD::lens_steps(double h, double a) const {
    // Every surface whose action a matrix holds, along the base ray: from
    // the start to the target, and to the stop. A displaced ray meets each
    // some h from the base ray, a tilted one a times the length travelled.
    const std::uint64_t last = std::max(target.list_index, g_seq_surf_list.get_stop(start.zoom));
    const k_Ray& base = *rays[0];
    const Eigen::Vector2d least = k_least_lens_step * Eigen::Vector2d(h, a);
    double length = 0.0;
    const auto bound = [&](const k_Ray_State& state) {
        const double c = bending(state);
        if (c * h > k_step_per_radius) h = k_step_per_radius / c;
        if (c * length * a > k_step_per_radius) a = k_step_per_radius / (c * length);
    };
    bound(base.first);
    for (const k_Ray_Segment& segment : base.segments) {
        if (segment.after.sur.is_sequential() && segment.after.sur.list_index > last) break;
        length += (segment.after.pos - segment.before.pos).norm();
        bound(segment.after);
    }
    return Eigen::Vector2d(h, a).cwiseMax(least);
}

void k_Ray_ABCD::step_control() {
    begin_tries();
    while (next_try(trace_ray_set())) {
    }
}

void k_Ray_ABCD::begin_tries() {
    tries = Tries();
    tries.saved = position_step;
    tries.h = position_step;
    tries.running = true;
    // Without tries the first step is the best one, traced once.
    if (max_step_tries == 0) best_try();
}

bool k_Ray_ABCD::next_try(bool traced) {
    if (!tries.running) return false;
    if (tries.final_retrace) {
        // The best step traced again.
        status = !traced ? S::iterator_trouble
                         : std::fabs(step_det() - 1.0) <= k_det_usable ? S::success : S::iterator_trouble;
        return end_tries();
    }
    if (!traced) {
        tries.saved_is_current = false;
        return best_try();
    }
    const double e = std::fabs(step_det() - 1.0);
    if (e <= k_det_exact) {
        status = S::success;
        return end_tries();
    }
    if (e > tries.best) {
        tries.saved_is_current = false;
        return best_try();
    }
    tries.saved = tries.h;
    tries.best = e;
    tries.saved_is_current = true;
    if (++tries.k >= max_step_tries) return best_try();
    for (std::uint64_t i = 0; i < tries.k; ++i) tries.h *= step_base;  // h, 22h, 22^3 h, 22^6 h
    position_step = tries.h;
    return true;
}

bool k_Ray_ABCD::best_try() {
    // No step met the exact test: the best one tried stands, when it is usable.
    position_step = tries.saved;
    status = S::success;
    if (!tries.saved_is_current) {
        tries.final_retrace = true;
        return true;
    }
    status = std::fabs(step_det() - 1.0) <= k_det_usable ? S::success : S::iterator_trouble;
    return end_tries();
}

bool k_Ray_ABCD::end_tries() {
    tries.running = false;
    if (!surface_frame) build_pupil_matrices(build_stop_matrix());
    return false;
}

void k_Ray_ABCD::differential_set(const k_Param_RayTrace& start, const Eigen::Matrix3d& axes, double h, double a,
                                  std::size_t n, k_Param_RayTrace* out) {
    const Eigen::Vector3d xa = axes.row(0).transpose();
    const Eigen::Vector3d ya = axes.row(1).transpose();
    const Eigen::Vector3d za = axes.row(2).transpose();
    const Eigen::Vector3cd E = unit_field(start.state.E, start.state.dir);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = start;
        out[i].state.E = E;
    }
    out[0].state.pos += h * xa;
    out[1].state.pos += h * ya;
    if (n < 4) return;
    const double c = std::sqrt(1.0 - a * a);
    for (std::size_t i = 2; i < 4; ++i) {
        out[i].state.dir = a * (i == 2 ? xa : ya) + c * za;
        out[i].state.E = field_across(E, out[i].state.dir);
    }
}

std::size_t k_Ray_ABCD::differential_starts(const k_Param_RayTrace& record, double position_step_,
                                            double direction_step_, bool positions_only_, k_Param_RayTrace* out) {
    // About the start as build_start_node takes it.
    const std::size_t n = positions_only_ ? 2 : 4;
    differential_set(record, raylocal_axes(record.state.dir), position_step_, direction_step_, n, out);
    return n;
}

bool k_Ray_ABCD::begin_traced_tries(double position_step_, double direction_step_, bool positions_only_,
                                    const k_Ray_State& base) {
    position_step = position_step_;
    direction_step = direction_step_;
    positions_only = positions_only_;
    base_traced = false;
    base_trace = nullptr;
    if (!is_ray_status_ok(status) || !surface_frame || use_reference) return false;
    end_states.assign(5, std::nullopt);
    end_states[0] = base;
    begin_tries();
    return true;
}

bool k_Ray_ABCD::take_traced_try(const k_Ray_State* const* arrivals) {
    // As trace_ray_set reads the trace of the try.
    bool traced = true;
    for (std::size_t i = 1; i < set_size() && traced; ++i) {
        if (arrivals[i - 1]) {
            end_states[i] = *arrivals[i - 1];
        } else {
            status = S::skips_surface;
            traced = false;
        }
    }
    return next_try(traced && read_end_states());
}

void k_Ray_ABCD::make_ray_set() {
    k_Param_RayTrace set[5];
    set[0] = start;
    differential_set(start, start_node.axes, position_step, direction_step, 4, set + 1);
    // Ray 0 starts alike for every step tried: traced (or taken) once.
    const std::size_t first = base_traced ? 1 : 0;
    while (rays.size() < 5) rays.push_back(std::make_unique<k_Ray>(set[rays.size()]));
    for (std::size_t i = first; i < set_size(); ++i) {
        rays[i]->keep_all();
        rays[i]->set_start(set[i]);
    }
}

bool k_Ray_ABCD::trace_ray_set() {
    make_ray_set();
    const k_Single_Ray_Tracer& T = tracer();
    const bool arrival = surface_frame ? (use_reference ? reference_side : true) : false;
    // Read where they first arrive at the target only (no stop matrix, no
    // plane beyond the target), the rays are traced no further.
    const k_Surf_ID* until = surface_frame && !use_reference ? &target : nullptr;
    if (!base_traced) {
        if (takes_base_trace())
            *rays[0] = *base_trace;
        else
            T.trace(*rays[0], until);
        base_traced = true;
    }
    // Traced to the end, the displaced and tilted rays go through together.
    const std::size_t n = set_size();
    if (until) {
        for (std::size_t i = 1; i < n; ++i) T.trace(*rays[i], until);
    } else {
        k_Ray* set[5];
        for (std::size_t i = 1; i < n; ++i) set[i - 1] = rays[i].get();
        T.trace_set(set, n - 1);
    }
    end_states.assign(rays.size(), std::nullopt);
    for (std::size_t i = 0; i < n; ++i) {
        if (const k_Ray_State* s = find_ray_state(*rays[i], target, arrival)) {
            end_states[i] = *s;
        } else {
            status = S::skips_surface;
            return false;
        }
    }
    return read_end_states();
}

bool k_Ray_ABCD::read_end_states() {
    if (!build_node(*end_states[0], end_node, n_end, true)) return false;
    m_end = node_matrix(end_node, n_end, true, &m_end_steps);
    return true;
}

k_Param_RayTrace k_Ray_ABCD::node_record(const k_Ray_State& state) const {
    k_Param_RayTrace R;
    R.wl = start.wl;
    R.zoom = start.zoom;
    R.sequential = start.sequential;
    R.status = start.status;
    R.state = state;
    return R;
}

bool k_Ray_ABCD::build_node(const k_Ray_State& state, k_Ray_ABCD_Node& node, double& n, bool end) {
    const k_Sphere* s = get_surface_by_id(state.sur);
    if (!s) return false;
    const k_Param_RayTrace R = s->ray_to_local(node_record(state));
    const Eigen::Vector3d signed_dir = R.state.forward_sense ? R.state.dir : Eigen::Vector3d(-R.state.dir);
    node.axes = surface_frame ? Eigen::Matrix3d::Identity() : raylocal_axes(signed_dir);
    n = record_index(*s, R);
    if (!(n > 0.0)) {
        status = S::null_index;
        return false;
    }
    node.direction = signed_dir;
    node.forward_sense = R.state.forward_sense;
    node.position = R.state.pos;
    if (end) end_slope = face_slope(*s, R);
    if (end && use_reference) {
        Eigen::Vector3d p;
        if (!reference.intersect_start(R, p)) {
            status = S::arithmetic_fault;
            return false;
        }
        node.position = p;
    }
    return true;
}

void k_Ray_ABCD::relative_state(const k_Ray_State& state, const k_Ray_ABCD_Node& node, bool end, Eigen::Vector3d& p,
                                Eigen::Vector3d& d) const {
    const k_Sphere* s = get_surface_by_id(state.sur);
    const k_Param_RayTrace R = s ? s->ray_to_local(node_record(state)) : node_record(state);
    p = R.state.pos;
    d = R.state.dir;
    if (!surface_frame) {
        k_Ray_State moved;
        moved.pos = node.axes * (p - node.position);
        moved.dir = node.axes * d;
        moved.propagate_to_z0();
        p = moved.pos;
        d = moved.dir;
        return;
    }
    if (end && use_reference && !reference.intersect_start(R, p)) p = node.position;
    p -= node.position;
    d -= node.forward_sense ? node.direction : Eigen::Vector3d(-node.direction);
}

Eigen::Vector4d k_Ray_ABCD::deviation(const k_Ray_State& state, const k_Ray_ABCD_Node& node, bool end,
                                      double c) const {
    Eigen::Vector3d p, d;
    relative_state(state, node, end, p, d);
    return {p.x(), p.y(), c * d.x(), c * d.y()};
}

k_Ray_ABCD::Matrix4 k_Ray_ABCD::node_matrix(const k_Ray_ABCD_Node& node, double c, bool end,
                                            Matrix4* unturned) const {
    Matrix4 M = Matrix4::Zero();
    const int columns = positions_only ? 2 : 4;
    for (int j = 0; j < columns; ++j) M.col(j) = deviation(*end_states[j + 1], node, end, c) / column_step(j);
    if (unturned) *unturned = M;
    // The principal axes need the direction columns: without them the angle
    // would be the default 45 degrees, which turns an uncoupled matrix.
    if (!surface_frame && !positions_only) rotate_to_principal_axes(M);
    return M;
}

bool k_Ray_ABCD::build_stop_matrix() {
    const std::uint64_t z = start.zoom;
    const k_Surf_ID stop{0, g_seq_surf_list.get_stop(z)};
    end_states.assign(rays.size(), std::nullopt);
    for (std::size_t i = 0; i < set_size(); ++i) {
        // The arrival: the stop surface itself does not act.
        if (const k_Ray_State* s = find_ray_state(*rays[i], stop, true))
            end_states[i] = *s;
        else
            return false;
    }
    if (rays.empty() || !build_node(*end_states[0], stop_node, n_stop, false)) return false;
    m_stop = node_matrix(stop_node, n_stop, false, &m_stop_steps);
    stop_valid = true;
    return true;
}

void k_Ray_ABCD::build_pupil_matrices(bool at_stop) {
    pupil_refined = false;
    if (positions_only || !is_ray_status_ok(status) || rays.size() < 5) return;
    // The steps of the columns: those of the matrices, or the lens's smaller
    // ones, whose rays are then traced besides (displaced along x, along y,
    // tilted towards x, towards y, as rays 1 to 4).
    const Eigen::Vector2d lens = lens_steps(position_step, direction_step);
    const bool own[4] = {lens(0) < position_step, lens(0) < position_step, lens(1) < direction_step,
                         lens(1) < direction_step};
    // Rays 5 to 8 with twice the steps of the columns, then those of the
    // columns with steps of their own.
    constexpr std::size_t first = 5, columns = 4;
    std::size_t once[columns] = {0, 0, 0, 0};
    std::size_t count = columns;
    for (std::size_t j = 0; j < columns; ++j)
        if (own[j]) once[j] = first + count++;
    const Eigen::Vector3d za = start_node.axes.row(2).transpose();
    while (rays.size() < first + count) rays.push_back(std::make_unique<k_Ray>(start));
    k_Ray* set[2 * columns];
    const auto place = [&](std::size_t i, std::size_t j, double factor) {
        const Eigen::Vector3d axis = start_node.axes.row(static_cast<int>(j % 2)).transpose();
        k_Param_RayTrace r = start;
        if (j < 2) {
            r.state.pos += factor * lens(0) * axis;
        } else {
            const double t = factor * lens(1);
            r.state.dir = t * axis + std::sqrt(1.0 - t * t) * za;
            r.state.E = field_across(start.state.E, r.state.dir);
        }
        set[i - first] = rays[i].get();
        set[i - first]->keep_all();
        set[i - first]->set_start(r);
    };
    for (std::size_t j = 0; j < columns; ++j) {
        place(first + j, j, 2.0);
        if (own[j]) place(once[j], j, 1.0);
    }
    tracer().trace_set(set, count);
    const k_Surf_ID stop{0, g_seq_surf_list.get_stop(start.zoom)};
    // Column j of the matrix at a node (the target, after it acts; the stop,
    // arriving): the differences over s (the node's matrix before its turn,
    // or the column's own ray) and 2s, extrapolated.
    const auto refine = [&](const k_Ray_ABCD_Node& node, double c, bool at_stop, const Matrix4& one, Matrix4& M) {
        const auto column = [&](std::size_t i, double step, Eigen::Vector4d& v) {
            const k_Ray& ray = *rays[i];
            const k_Ray_State* s = at_stop ? find_ray_state(ray, stop, true) : find_ray_state(ray, target, false);
            if (!s) return false;
            v = deviation(*s, node, !at_stop, c) / step;
            return true;
        };
        for (std::size_t j = 0; j < columns; ++j) {
            const int k = static_cast<int>(j);
            const double step = j < 2 ? lens(0) : lens(1) * n_start;
            Eigen::Vector4d single = one.col(k), twice;
            if (own[j] && !column(once[j], step, single)) return false;
            if (!column(first + j, 2.0 * step, twice)) return false;
            M.col(k) = (4.0 * single - twice) / 3.0;
        }
        rotate_to_principal_axes(M);
        return true;
    };
    // Without a stop matrix of this computation the stop's stays as it was.
    if (!at_stop) m_stop_pupil = m_stop;
    if (!refine(end_node, n_end, false, m_end_steps, m_end_pupil) ||
        (at_stop && !refine(stop_node, n_stop, true, m_stop_steps, m_stop_pupil)))
        return;
    // Rays that leave the region where the system is smooth (an edge, a
    // caustic) spoil the extrapolation: it stands only when it leaves each
    // block as close to a unit determinant as the one step does, or
    // within the step control's exact test (the stop's block likewise).
    const auto defect = [](const Matrix4& M, bool x) {
        const Axis_Block b = axis_block(M, x);
        return std::fabs(b.A * b.D - b.B * b.C - 1.0);
    };
    for (const bool x : {true, false}) {
        if (!(defect(m_end_pupil, x) <= std::max(defect(m_end, x), k_det_exact))) return;
        if (at_stop && !(defect(m_stop_pupil, x) <= std::max(defect(m_stop, x), k_det_exact))) return;
    }
    pupil_refined = true;
}

// ---- results ------------------------------------------------------------------------------

double k_Ray_ABCD::axis_det(bool x_axis) const {
    if (positions_only) return 1.0;
    const Axis_Block b = axis_block(m_end, x_axis);
    return b.A * b.D - b.B * b.C;
}

Eigen::Vector2d k_Ray_ABCD::face_slope(const k_Sphere& s, const k_Param_RayTrace& local) const {
    // Only plain differences on the target itself are read on its face.
    if (!surface_frame || use_reference) return Eigen::Vector2d::Zero();
    Eigen::Vector3d n;
    if (s.normal_at(local.state.pos, n, local.zoom) != S::success || !(std::fabs(n.z()) > k_zero))
        return Eigen::Vector2d::Zero();
    const Eigen::Vector2d g = n.head<2>() / -n.z();
    return g.allFinite() ? g : Eigen::Vector2d::Zero();
}

double k_Ray_ABCD::step_det() const {
    if (!surface_frame || positions_only) return det_y();
    // Plain differences: in general no canonical pair, and about a skew ray
    // the axes are coupled. The test is then the symplectic pairing of the
    // y columns, sum over k = x, y of Q(k, y0) P(k, M0) - P(k, y0) Q(k, M0)
    // (Q the position rows, P the momentum rows), which is 1 for a lossless
    // system coupled or not: det_y plus the x terms, which vanish for a ray
    // in a plane of symmetry.
    //
    // On a face z = f(x, y) that is curved where the base ray meets it, the
    // momentum of (x, y) is not n (L, M) but n (L, M) + n N grad f (a plane
    // tangent to the face there, with the same (x, y)): its changes are K
    // times those of n (L, M), K = I - grad f (L, M)^T / N, and the positions
    // agree with the face's to first order. Read so, the pairing is 1 where
    // the plain y block has the determinant 1 / (1 - f_y M / N) (for a
    // meridional ray: cos a cos t / cos(a + t), a face tilted by a, a ray at t).
    const Eigen::Vector3d d = end_node.forward_sense ? end_node.direction : Eigen::Vector3d(-end_node.direction);
    if ((end_slope.x() == 0.0 && end_slope.y() == 0.0) || !(std::fabs(d.z()) > k_zero))
        return det_y() + (m_end(0, 1) * m_end(2, 3) - m_end(2, 1) * m_end(0, 3));
    Eigen::Matrix2d K = Eigen::Matrix2d::Identity() - end_slope * d.head<2>().transpose() / d.z();
    const Eigen::Matrix<double, 2, 4> P = K * m_end.bottomRows<2>();
    const auto Q = m_end.topRows<2>();
    double w = 0.0;
    for (int k = 0; k < 2; ++k) w += Q(k, 1) * P(k, 3) - P(k, 1) * Q(k, 3);
    return w;
}

void k_Ray_ABCD::solve_axis(bool x_axis) {
    const Axis_Block b = axis_block(end_pupil(), x_axis);
    const double n = n_start, n2 = signed_n_end();
    auto col = results.col(x_axis ? 0 : 1);
    if (std::fabs(b.C) < k_zero) {
        col(F1) = -k_infinity;
        col(F2) = k_infinity;
        col(PP1) = col(NP1) = col(PP2) = col(NP2) = 0.0;
        afocal = true;
    } else {
        afocal = false;
        col(F1) = n / b.C;
        col(F2) = -n2 / b.C;
        col(PP1) = n * (b.D - 1.0) / b.C;
        col(NP1) = (n * b.D - n2) / b.C;
        col(PP2) = n2 * (1.0 - b.A) / b.C;
        col(NP2) = (n - n2 * b.A) / b.C;
    }
    if (stop_valid) solve_pupils(x_axis);
}

Eigen::Vector4d k_Ray_ABCD::pupil_block(bool x_axis) const {
    const Axis_Block b = axis_block(end_pupil(), x_axis);
    return {b.A, b.B, b.C, b.D};
}

void k_Ray_ABCD::solve_pupils(bool x_axis) {
    const Axis_Block s = axis_block(stop_pupil(), x_axis);
    const double n = n_start, n2 = signed_n_end();
    auto col = results.col(x_axis ? 0 : 1);
    if (std::fabs(s.A) < k_zero) {
        col(ENP_POS) = -k_infinity;
        col(M_ENP) = 0.0;
        enp_at_infinity = true;
    } else {
        enp_at_infinity = false;
        col(ENP_POS) = n * s.B / s.A;
        col(M_ENP) = s.A;
    }
    // The exit pupil: the entrance pupil imaged through the system, from the
    // pupil matrices (the entrance pupil of their stop block, at E from the
    // start plane): the image of a point at E lies n2 (A E - n B) / q behind
    // the end plane, q = n D - C E, magnified n / q.
    const Axis_Block b = axis_block(end_pupil(), x_axis);
    const Axis_Block t = axis_block(stop_pupil(), x_axis);
    if (enp_at_infinity || !(std::fabs(t.A) >= k_zero)) {
        // An entrance pupil at infinity is imaged into the rear focal point,
        // at a magnification of 0; through an afocal system, to infinity too.
        if (std::fabs(b.C) < k_zero) {
            col(XP_POS) = k_infinity;
            col(M_XP) = b.A;
            xp_at_infinity = true;
        } else {
            col(XP_POS) = -n2 * b.A / b.C;
            col(M_XP) = 0.0;
            xp_at_infinity = false;
        }
        return;
    }
    const double E = n * t.B / t.A;
    const double q = n * b.D - b.C * E;
    const double resolution = k_tilt_resolution * direction_step * direction_step * std::fabs(n);
    if (std::fabs(q) < std::max(k_zero, resolution)) {
        col(XP_POS) = k_infinity;
        col(M_XP) = k_infinity;
        xp_at_infinity = true;
    } else {
        xp_at_infinity = false;
        col(XP_POS) = n2 * (b.A * E - n * b.B) / q;
        col(M_XP) = n / q;
    }
}

Eigen::Vector3d k_Ray_ABCD::get_node_vector(bool start_node_, bool position) const {
    const k_Ray_ABCD_Node& node = start_node_ ? start_node : end_node;
    return position ? node.position : node.direction;
}

bool k_Ray_ABCD::solve_correction(const Eigen::Vector2d& aim, Eigen::Vector3d& delta, bool position_mode) const {
    const Eigen::Vector2d r = aim - end_node.position.head<2>();
    const int c = position_mode ? 0 : 2;
    const Eigen::Matrix2d J = m_end.block<2, 2>(0, c);
    const double det = J(0, 0) * J(1, 1) - J(0, 1) * J(1, 0);
    if (!(std::fabs(det) >= k_zero)) return false;
    const Eigen::Vector2d s(( J(1, 1) * r(0) - J(0, 1) * r(1)) / det, (-J(1, 0) * r(0) + J(0, 0) * r(1)) / det);
    const Eigen::Vector3d xa = start_node.axes.row(0).transpose();
    const Eigen::Vector3d ya = start_node.axes.row(1).transpose();
    if (position_mode) {
        delta = s(0) * xa + s(1) * ya;
        return true;
    }
    const Eigen::Vector2d t = s / n_start;
    const double t2 = t.squaredNorm();
    if (!(t2 <= 1.0)) return false;
    const Eigen::Vector3d za = start_node.axes.row(2).transpose();
    delta = t(0) * xa + t(1) * ya + std::sqrt(1.0 - t2) * za - start_node.direction;
    return true;
}
