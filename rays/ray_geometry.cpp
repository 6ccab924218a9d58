/*
 * Checks start records and turns traced rays into surface states, bundle rows and directions,
 * keeping no state of its own. find_ray_state and get_ray_states_at share one walk along the path,
 * for_each_state, which the former stops at its first match and the latter runs to the end; the
 * small getters copy one field out of what find_ray_state returns. Bundles instead search from the
 * far end through find_last_ray_state. A transverse plane settles in its constructor whether it is
 * usable, and its intersect methods consult that before they touch the frames.
 */
#include "rays/ray_geometry.hpp"

#include <cmath>
#include <complex>

#include "base/near_zero.hpp"
#include "core/zoom_state.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"
#include "system/field_list.hpp"
#include "system/wavelength_list.hpp"

namespace {

constexpr double k_far = 1e11;
// tan(89.9 degrees): the slope of every field angle beyond 89.9 degrees.
constexpr double k_max_slope = 572.9572133543032;

// The states of the path that a lookup walks, in path order: arrival states
// (first, then every after) or departure states (every before).
template <class F>
void for_each_state(const k_Ray& ray, bool arrival, F&& f) {
    // The callback returns true to stop the walk. The start state is an arrival without a matching
    // departure, so with arrival false the walk begins at segments[0].before.
    if (arrival && f(ray.first)) return;
    for (const k_Ray_Segment& s : ray.segments)
        if (f(arrival ? s.after : s.before)) return;
}

// The type of out follows from the member pointer, so pairing a field with a result of another
// type does not compile. out is assigned after both null checks, which leaves the caller's value
// as it was on failure.
template <class Member>
bool copy_first(const k_Ray* ray, const k_Surf_ID& S, bool arrival, Member member,
                decltype(k_Ray_State{}.*member)& out) {
    if (!ray) return false;
    const k_Ray_State* s = find_ray_state(*ray, S, arrival);
    if (!s) return false;
    out = s->*member;
    return true;
}

double field_slope(double degrees) {
    // fmod keeps the sign of its argument and stays strictly between -180 and 180, so a single
    // shift by 180 lands in -90 to 90. The tangent has period 180 and is unchanged by it: 135
    // becomes -45, slope -1.
    double f = std::fmod(degrees, 180.0);
    if (f > 90.0)
        f -= 180.0;
    else if (f < -90.0)
        f += 180.0;
    // The held slope takes the sign of the wrapped angle, so it flips just past 90: 90 gives
    // k_max_slope, while 90.05 wraps to -89.95 and gives -k_max_slope.
    if (std::fabs(f) > 89.9) return f > 0.0 ? k_max_slope : -k_max_slope;
    return std::tan(f * M_PI / 180.0);
}

}  // namespace

// ---- identifiers ------------------------------------------------------------------------

k_Ray_ID max_ray_id() {
    // g_num_zooms is itself the last zoom index, unlike the two list sizes, so nothing is
    // subtracted from it.
    return {k_max_ray_index, g_system_wavelengths.size() - 1, g_num_zooms, g_fields.size() - 1};
}

// Wavelength and field are compared with the list sizes, not with max_ray_id, whose wrapped value
// for an empty list would let every index through; against a size of 0 each index fails.
bool is_valid_ray_id(const k_Ray_ID& id) {
    return id.ray <= k_max_ray_index && id.wl < g_system_wavelengths.size() && id.zoom <= g_num_zooms &&
           id.field < g_fields.size();
}

// ---- start records ----------------------------------------------------------------------

bool is_valid_ray_start(const k_Param_RayTrace& start) {
    const k_Ray_State& s = start.state;
    // The zoom position has to be settled here because it is the argument of the ignore flag
    // further down.
    if (start.wl >= g_system_wavelengths.size() || start.zoom > g_num_zooms) return false;
    // User rays come straight from Lua: nothing that is not a number.
    if (!s.pos.allFinite() || !s.dir.allFinite() || !s.E.allFinite()) return false;
    // The test is on the squared length, so with k_zero at 1e-13 a direction shorter than about
    // 3.2e-7 is refused. Unit length is not required.
    if (s.dir.squaredNorm() < k_zero) return false;
    const std::complex<double> along = s.E.x() * s.dir.x() + s.E.y() * s.dir.y() + s.E.z() * s.dir.z();
    // The negated comparison also refuses NaN, which finite but huge components can still produce
    // by overflow. The limit is absolute, so it gets stricter as E or the direction gets longer.
    if (!(std::abs(along) < k_zero)) return false;
    const k_Sphere* surface = get_surface_by_id(s.sur);
    if (!surface || surface->ignore_flag.value_at(start.zoom)) return false;
    return !(start.sequential && !s.sur.is_sequential());
}

void normalize_start_power(k_Param_RayTrace& start) {
    const double p = ray_power(start);
    // A negative power has no root to divide by.
    if (!(p >= k_zero) || !std::isfinite(p)) return;
    // A power of 4 halves E, which divides |E|^2 by 4.
    start.state.E /= std::sqrt(p);
}

Eigen::Vector2cd get_start_jones_vector(const k_Param_RayTrace& start) {
    k_Ray_Frames frames;
    frames.init_from_settings();
    Eigen::Vector3cd local;
    frames.apply_to_state(start, local);
    // The third component is dropped; a start that passed is_valid_ray_start has next to no field
    // along its direction.
    return local.head<2>();
}

// ---- a ray's states -----------------------------------------------------------------------

double power_weight(const k_Ray_State& s) { return s.E.squaredNorm() * s.ncost.real(); }

// The pointer refers into the ray itself, so it is good only until the ray's path changes or the
// ray is destroyed.
const k_Ray_State* find_ray_state(const k_Ray& ray, const k_Surf_ID& S, bool arrival) {
    const k_Ray_State* found = nullptr;
    for_each_state(ray, arrival, [&](const k_Ray_State& s) {
        if (s.sur != S) return false;
        found = &s;
        return true;
    });
    return found;
}

const k_Ray_State* find_last_ray_state(const k_Ray& ray, const k_Surf_ID& S, bool arrival) {
    // Walking backwards makes the first match the latest meeting. The start state precedes every
    // segment, so it is consulted last, and only for arrivals.
    for (auto it = ray.segments.rbegin(); it != ray.segments.rend(); ++it) {
        const k_Ray_State& s = arrival ? it->after : it->before;
        if (s.sur == S) return &s;
    }
    return arrival && ray.first.sur == S ? &ray.first : nullptr;
}

// Returning the whole segment keeps a departure paired with the arrival that follows it, even when
// the ray meets S several times.
const k_Ray_Segment* find_ray_segment(const k_Ray& ray, const k_Surf_ID& S) {
    for (const k_Ray_Segment& s : ray.segments)
        if (s.before.sur == S) return &s;
    return nullptr;
}

bool get_ray_pos_after(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& pos) {
    return copy_first(ray, S, true, &k_Ray_State::pos, pos);
}
bool get_ray_pos_before(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& pos) {
    return copy_first(ray, S, false, &k_Ray_State::pos, pos);
}
bool get_ray_dir_after(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& dir) {
    return copy_first(ray, S, true, &k_Ray_State::dir, dir);
}
bool get_ray_dir_before(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& dir) {
    return copy_first(ray, S, false, &k_Ray_State::dir, dir);
}
bool get_ray_opl_after(const k_Ray* ray, const k_Surf_ID& S, double& opl) {
    return copy_first(ray, S, true, &k_Ray_State::phase, opl);
}
bool get_ray_opl_before(const k_Ray* ray, const k_Surf_ID& S, double& opl) {
    return copy_first(ray, S, false, &k_Ray_State::phase, opl);
}

// Both values come from one segment, so arriving - leaving is the optical path of that stretch.
// get_ray_opl_after for the same S would not serve as the second value: it reads the arrival at S,
// not at the surface after it.
bool get_segment_opls(const k_Ray* ray, const k_Surf_ID& S, double& leaving, double& arriving) {
    const k_Ray_Segment* s = ray ? find_ray_segment(*ray, S) : nullptr;
    if (!s) return false;
    leaving = s->before.phase;
    arriving = s->after.phase;
    return true;
}

std::vector<k_Ray_State> get_ray_state_at(const k_Ray* ray, const k_Surf_ID& S, bool arrival) {
    const k_Ray_State* s = ray ? find_ray_state(*ray, S, arrival) : nullptr;
    if (!s) return {};
    return {*s};
}

std::vector<k_Ray_State> get_ray_states_at(const k_Ray* ray, const k_Surf_ID& S, bool arrival) {
    std::vector<k_Ray_State> out;
    if (!ray) return out;
    for_each_state(*ray, arrival, [&](const k_Ray_State& s) {
        if (s.sur == S) out.push_back(s);
        // Returning false keeps the walk going, so repeated meetings are collected too.
        return false;
    });
    return out;
}

std::vector<k_Ray_State> ray_path_states(const k_Ray* ray) {
    std::vector<k_Ray_State> out;
    if (!ray || ray->segments.empty()) return out;
    // Segment k fills entries 2k + 1 and 2k + 2; three segments give seven states.
    out.reserve(2 * ray->segments.size() + 1);
    out.push_back(ray->first);
    for (const k_Ray_Segment& s : ray->segments) {
        out.push_back(s.before);
        out.push_back(s.after);
    }
    return out;
}

k_Ray_State untraced_state() {
    k_Ray_State s;
    // A null direction can stand for a missing state because is_valid_ray_start refuses it for a
    // real start.
    s.dir.setZero();
    return s;
}

k_Ray_State get_ray_node_state(const k_Ray* ray, std::uint64_t k, bool arrival) {
    if (!ray) return untraced_state();
    const std::uint64_t n = ray->segments.size();
    if (arrival) {
        // This test must precede the k - 1 below, which would wrap for an unsigned 0. With three
        // segments the nodes run from 0 to 3: node 3 arrives in segments[2].after and has no
        // departure.
        if (k == 0) return ray->first;
        return k <= n ? ray->segments[k - 1].after : untraced_state();
    }
    return k < n ? ray->segments[k].before : untraced_state();
}

// ---- bundles --------------------------------------------------------------------------------

void fill_bundle_rows(k_Bundle_Matrix& out, const std::vector<k_Ray*>& rays, std::uint64_t begin, std::uint64_t end,
                      const k_Surf_ID& S, bool arrival, bool positions) {
    // Row i depends on ray i alone, so separate ranges of one matrix can be filled independently.
    // end is excluded.
    for (std::uint64_t i = begin; i < end; ++i) {
        const k_Ray_State* s = rays[i] ? find_last_ray_state(*rays[i], S, arrival) : nullptr;
        auto row = out.row(static_cast<Eigen::Index>(i));
        if (!s) {
            // The row has to be written even without a state, since the matrix may hold
            // uninitialised values; the zero weight removes it from a power-weighted sum.
            row.setZero();
            continue;
        }
        row.head<3>() = (positions ? s->pos : s->dir).transpose();
        row(3) = power_weight(*s);
    }
}

k_Bundle_Matrix bundle_transform_a(const std::vector<k_Ray*>& rays, const k_Surf_ID& S, bool arrival) {
    // Eigen leaves a matrix sized at run time uninitialised, so the fill must cover all rows, from
    // 0 to rays.size().
    k_Bundle_Matrix m(static_cast<Eigen::Index>(rays.size()), 4);
    fill_bundle_rows(m, rays, 0, rays.size(), S, arrival, true);
    return m;
}

k_Bundle_Matrix bundle_transform_b(const std::vector<k_Ray*>& rays, const k_Surf_ID& S, bool arrival) {
    k_Bundle_Matrix m(static_cast<Eigen::Index>(rays.size()), 4);
    fill_bundle_rows(m, rays, 0, rays.size(), S, arrival, false);
    return m;
}

// ---- directions -------------------------------------------------------------------------------

Eigen::Vector3d direction_from_slopes(const Eigen::Vector2d& slopes) {
    Eigen::Vector3d v(slopes.x(), slopes.y(), 1.0);
    const double n2 = v.squaredNorm();
    // With finite slopes n2 is at least 1 and z stays positive. Slopes (0.75, 0) give n2 = 1.5625,
    // root 1.25 and the direction (0.6, 0, 0.8); a NaN slope fails the test and passes through.
    if (n2 > 0.0) v /= std::sqrt(n2);
    return v;
}

// The two angles act as independent slopes, not as successive rotations: (45, 45) gives (1, 1, 1)
// / sqrt(3), about 54.7 degrees from the z axis.
Eigen::Vector3d field_angles_to_direction(const Eigen::Vector2d& angles) {
    return direction_from_slopes(Eigen::Vector2d(field_slope(angles.x()), field_slope(angles.y())));
}

// ---- surface frames -----------------------------------------------------------------------------

bool surface_local_point(const k_Surf_ID& S, Eigen::Vector3d& v, std::uint64_t z) {
    const k_Sphere* s = get_surface_by_id(S);
    // v is both input and result, so both checks come before the assignment.
    if (!s || z > g_num_zooms) return false;
    v = s->point_to_local(v, z);
    return true;
}

bool surface_local_vector(const k_Surf_ID& S, Eigen::Vector3d& v, std::uint64_t z) {
    const k_Sphere* s = get_surface_by_id(S);
    if (!s || z > g_num_zooms) return false;
    v = s->dir_to_local(v, z);
    return true;
}

k_Transverse_Plane::k_Transverse_Plane(const Eigen::Vector3d& direction, const Eigen::Vector3d& p) : point(p) {
    frames.init(false);
    // The squared length is tested, so the length itself may be off by about half of k_zero. A NaN
    // fails both comparisons and makes the plane invalid.
    const double e = direction.squaredNorm() - 1.0;
    if (-k_zero < e && e < k_zero) {
        far = point.norm() >= k_far;
        frames.set_local_axes(direction);
    } else {
        // The local axes are not set on this path, which is why intersect must look at valid
        // before using frames.
        valid = false;
    }
}

bool k_Transverse_Plane::intersect(const Eigen::Vector3d& d, const Eigen::Vector3d& q,
                                   Eigen::Vector3d& out) const {
    if (!valid) return false;
    const Eigen::Vector3d v = frames.to_local * d;
    if (!(std::fabs(v.z()) >= k_zero)) return false;  // parallel to the plane (or NaN)
    // For a far plane q is ignored and the offset is that of the global origin from the point.
    const Eigen::Vector3d w = frames.to_local * ((far ? Eigen::Vector3d::Zero() : q) - point);
    // Moves along the line until the local z is zero. With w = (1, 2, -4) and v = (0.6, 0, 0.8)
    // the factor is 5 and the result (4, 2, 0). The length of d cancels out, except in the
    // parallel test above.
    out = w + (-w.z() / v.z()) * v;
    return true;
}

bool k_Transverse_Plane::intersect_start(const k_Param_RayTrace& start, Eigen::Vector3d& out) const {
    return valid && intersect(start.state.dir, start.state.pos, out);
}
