#pragma once
// Stateless functions over rays: the bounds of a ray identifier, whether a
// start record can be traced, the Jones vector and power of a start, where a
// traced ray met a surface (arrival or departure), the positions or directions
// of a bundle at a surface, directions from slopes and field angles, points and
// vectors in a surface's frame, and the plane transverse to a direction.
//
// Terms. The path of a traced ray is its `first` state followed by its
// segments. Its arrival states are `first` and the `after` of every segment
// (the ray as it reaches a surface, before the surface acts); its departure
// states the `before` of every segment (the ray leaving a surface). A state is
// at surface S when its `sur` equals S. The first meeting with S is the earliest
// such state in path order, the last meeting the latest. The power weight of a
// state is |E|^2 Re(ncost).
//
// Queries answer with a bool, a pointer or a vector and write nothing on
// failure. The scalar functions allocate nothing; they read the system's
// wavelength and field counts, zoom state, settings and surfaces, and may run
// on the tracing workers while nothing changes the system.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "ray_records/ray.hpp"
#include "ray_records/ray_frames.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/ray_state.hpp"

// The largest ray index of a slot (169 rays per slot).
inline constexpr std::uint64_t k_max_ray_index = 168;

// ---- identifiers ----
// {168, wavelengths - 1, last zoom index, fields - 1}; an empty list gives the
// largest unsigned value, so that the maximum plus one is the count.
k_Ray_ID max_ray_id();
bool is_valid_ray_id(const k_Ray_ID& id);

// ---- start records ----
// The record can be traced: its wavelength and zoom position exist; its
// position, direction and field are finite; the direction is not null; the
// field is transverse (|E.d| < 1e-13, no conjugation); its surface exists and
// is not ignored at its zoom position; a sequential start lies on a surface of
// the sequential list.
bool is_valid_ray_start(const k_Param_RayTrace& start);
// E divided by the square root of the record's power (nothing for a power
// below 1e-13, or one that is not finite).
void normalize_start_power(k_Param_RayTrace& start);
// The field along the first two local axes of the direction (POL_PLANE).
Eigen::Vector2cd get_start_jones_vector(const k_Param_RayTrace& start);

// ---- a ray's states at a surface ----
// |E|^2 Re(ncost).
double power_weight(const k_Ray_State& s);
const k_Ray_State* find_ray_state(const k_Ray& ray, const k_Surf_ID& S, bool arrival);
const k_Ray_State* find_last_ray_state(const k_Ray& ray, const k_Surf_ID& S, bool arrival);
// The first segment that leaves S.
const k_Ray_Segment* find_ray_segment(const k_Ray& ray, const k_Surf_ID& S);

bool get_ray_pos_after(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& pos);
bool get_ray_pos_before(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& pos);
bool get_ray_dir_after(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& dir);
bool get_ray_dir_before(const k_Ray* ray, const k_Surf_ID& S, Eigen::Vector3d& dir);
bool get_ray_opl_after(const k_Ray* ray, const k_Surf_ID& S, double& opl);
bool get_ray_opl_before(const k_Ray* ray, const k_Surf_ID& S, double& opl);
// The optical path on leaving S and on arriving at the next surface.
bool get_segment_opls(const k_Ray* ray, const k_Surf_ID& S, double& leaving, double& arriving);

// A copy of the first meeting, or empty.
std::vector<k_Ray_State> get_ray_state_at(const k_Ray* ray, const k_Surf_ID& S, bool arrival);
// Copies of every meeting, in path order.
std::vector<k_Ray_State> get_ray_states_at(const k_Ray* ray, const k_Surf_ID& S, bool arrival);
// first, then before and after of each segment (2n + 1 states); empty for a
// ray without segments.
std::vector<k_Ray_State> ray_path_states(const k_Ray* ray);
// The state that `first` holds before a ray is traced (direction zero).
k_Ray_State untraced_state();
// Node k (0 the start): its arrival state, or its departure state (none at
// the last node); untraced_state() for no such state.
k_Ray_State get_ray_node_state(const k_Ray* ray, std::uint64_t k, bool arrival);

// ---- bundles ----
using k_Bundle_Matrix = Eigen::Matrix<double, Eigen::Dynamic, 4, Eigen::RowMajor>;
// Row i: the position (a) or direction (b) of ray i at its last meeting with
// S, then its power weight; (0, 0, 0, 0) for a null ray or no meeting.
k_Bundle_Matrix bundle_transform_a(const std::vector<k_Ray*>& rays, const k_Surf_ID& S, bool arrival);
k_Bundle_Matrix bundle_transform_b(const std::vector<k_Ray*>& rays, const k_Surf_ID& S, bool arrival);
// Rows begin to end of out (sized already) as bundle_transform_a (positions)
// or _b (directions) fills them.
void fill_bundle_rows(k_Bundle_Matrix& out, const std::vector<k_Ray*>& rays, std::uint64_t begin, std::uint64_t end,
                      const k_Surf_ID& S, bool arrival, bool positions);

// ---- directions ----
// (a, b, 1) normalised.
Eigen::Vector3d direction_from_slopes(const Eigen::Vector2d& slopes);
// The slopes tan of each angle (degrees), wrapped into -90 to 90 with a period
// of 180 and held at tan 89.9 beyond 89.9; then direction_from_slopes.
Eigen::Vector3d field_angles_to_direction(const Eigen::Vector2d& angles);

// ---- surface frames ----
// v into the frame of the surface S names at zoom position z (point: R (v - t);
// vector: R v); false, v unchanged, when there is no such surface or position.
bool surface_local_point(const k_Surf_ID& S, Eigen::Vector3d& v, std::uint64_t z);
bool surface_local_vector(const k_Surf_ID& S, Eigen::Vector3d& v, std::uint64_t z);

// The plane through `point` perpendicular to a unit direction, with the
// RAYLOCAL axes of that direction. Valid only for a direction of unit length
// (within 1e-13); a point 1e11 or farther from the origin is far, and lines
// are then taken through the global origin.
struct k_Transverse_Plane {
    k_Transverse_Plane(const Eigen::Vector3d& direction, const Eigen::Vector3d& point);

    // The intersection of the line q + t d in plane coordinates (third
    // component zero up to rounding); false when not valid or parallel.
    bool intersect(const Eigen::Vector3d& d, const Eigen::Vector3d& q, Eigen::Vector3d& out) const;
    bool intersect_start(const k_Param_RayTrace& start, Eigen::Vector3d& out) const;

    Eigen::Vector3d point;
    bool valid = true;
    bool far = false;
    k_Ray_Frames frames;
};
