#pragma once
// The ray-transfer (ABCD) engine: the first-order behaviour of the system about
// a real base ray, by finite differences of real traces. From the base ray's
// start record it builds four differential rays (two displaced by h along the
// start's local x and y axes, two tilted by the sine a towards them), traces
// all five (with positions only the base and the displaced rays: the tilted
// ones give no column then) and compares where they arrive with where the base ray arrives: a
// 4x4 matrix from the start to the target surface and, in the base-ray frame,
// one from the start to the stop surface. Deviation 4-vectors are ordered
// (x, y, n·L, n·M), each with the index of its own medium; y is the meridional
// axis.
//
// Two frames:
// - base-ray frame (surface_frame false), the first-order mode: deviations are
//   measured in the plane normal to the base ray through its point, in its
//   RAYLOCAL axes, after the target surface has acted; the matrix is turned to
//   principal axes (output side only; not with positions only, where the
//   angle lacks its direction columns) and the stop matrix is built. From them
//   solve_axis gives the ten first-order values of an axis.
// - surface frame (true), the aiming mode: deviations are plain differences of
//   the arrival points and directions in the target surface's frame (or on a
//   reference plane attached to it); no rotation, no stop matrix. Without a
//   reference plane the rays are traced only to their first arrival at the
//   target, all that is read of them.
//   solve_correction then gives the Newton step towards an aim point.
//
// The pupils. The entrance pupil is the stop's image in the start space
// (from the stop matrix), the exit pupil the entrance pupil's image through
// the system, found from the matrices themselves (no principal plane): it
// holds for a focal, a near-afocal and an afocal system alike.
//
// The first-order figures. Every figure of solve_axis, and the images the
// reference rays find with pupil_block, is read from one pair of matrices,
// the pupil matrices, which ask more of the columns than one step gives
// them: a differential ray carries the third-order terms of its step, a
// relative (h/R)^2 for a displaced ray meeting a surface of radius R, and
// (a L/R)^2 for a ray tilted by the sine a meeting it L further on (1e-7 for
// a telescope of four). So in the base-ray frame each differential ray has
// a twin with twice its step, and each column of the pupil matrices is the
// extrapolation of the differences over the step s and 2s,
// (4 D(s) - D(2s)) / 3: about a base ray of symmetry (the axial chief ray),
// where the deviations are odd in the step, that leaves the fifth-order
// terms alone; elsewhere it also takes a third from the second-order term
// the one step leaves. The steps of the columns are those of the step
// control, where they are small beside the lens; on a lens where they are
// not (a radius below a thousand position steps, a surface that a tilted
// ray meets more than a thousandth of its radius off the base ray) each
// column whose step is too large has rays of its own at the lens's step,
// and their twins at twice it (m_end, m_stop, det_x, det_y and the step
// stay those of the step control, which the aims read). So the figures hold
// to rounding at any scale. The pupil matrices stand when they leave every axis block's
// determinant no farther from 1 than the one step does (or within 1e-3);
// else every figure is read from the matrices of the one step.
//
// Step control: the position step is tried as h, 22h, 22^3 h and 22^6 h until
// |det - 1| of the y block is at most 1e-3 (a lossless uncoupled axis has
// determinant 1 in reduced coordinates). When the deviation grows from one try
// to the next, or the tries run out, the best step tried is traced again and
// accepted only when its deviation is at most 0.1. In the surface frame the
// plain differences are canonical only on a plane, and only a ray in a plane
// of symmetry leaves the axes uncoupled: there the test takes the y columns'
// symplectic pairing (det_y and the x terms), with the momenta read on the
// plane tangent to a curved target where the base ray meets it (step_det).
//
// Every ray of the set starts with unit power, in the start's polarisation
// (a start without power: along its local x axis). The field steers no path
// but one: inside a non-sequential region the tracer ends a ray whose power
// falls below its minimum.
//
// Failures are statuses (k_Type_RayStatus codes), never exceptions. The
// engine lives on its user's stack for one computation; it owns its rays and
// may be moved, not copied. All rays are traced on the calling thread through
// one k_Single_Ray_Tracer: the caller's, or one the engine makes per setup.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "first_order/single_ray_tracer.hpp"
#include "ray_records/ray.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/ray_status.hpp"
#include "ray_records/surface_id.hpp"
#include "rays/ray_geometry.hpp"

class k_Sphere;

// The base ray at one point of its path.
struct k_Ray_ABCD_Node {
    // Rows: the local x, y and z axes (axes * global vector = local).
    Eigen::Matrix3d axes = Eigen::Matrix3d::Identity();
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    // At the start: the start direction. At the end and stop nodes: the base
    // ray's direction times -1 after an odd number of reflections.
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    bool forward_sense = true;
};

// The rays of an engine and their end states, kept by a caller between
// engines so that the next one traces into the same storage.
struct k_Ray_ABCD_Storage {
    std::vector<std::unique_ptr<k_Ray>> rays;
    std::vector<std::optional<k_Ray_State>> end_states;
};

class k_Ray_ABCD {
public:
    using Matrix4 = Eigen::Matrix4d;
    using Results = Eigen::Matrix<double, 10, 2>;
    using Vector10 = Eigen::Matrix<double, 10, 1>;

    // Rows of the first-order results (both axes, F1 ... NP2).
    enum Row { F1 = 0, F2, M_ENP, M_XP, ENP_POS, PP1, NP1, XP_POS, PP2, NP2 };

    // The engine for a base ray and a target surface; status 0 when ready.
    // Start and target in the sequential list, start index <= target index <
    // last index, target present and not ignored at the start's zoom, start
    // traceable: otherwise skips_surface. An index <= 0 at the start:
    // null_index. A tracer, when given, must outlive the engine.
    k_Ray_ABCD(const k_Param_RayTrace& start, const k_Surf_ID& target, bool surface_frame,
               const k_Single_Ray_Tracer* tracer = nullptr);
    // Surface frame, the end point taken on the plane through pupil column 1
    // normal to pupil column 0 (in the target surface's frame), the base
    // ray's arrival (side true) or departure state at the target.
    k_Ray_ABCD(const k_Param_RayTrace& start, const k_Surf_ID& target,
               const Eigen::Ref<const Eigen::Matrix3Xd>& pupil, bool side,
               const k_Single_Ray_Tracer* tracer = nullptr);

    k_Ray_ABCD(k_Ray_ABCD&&) noexcept = default;
    k_Ray_ABCD& operator=(k_Ray_ABCD&&) noexcept = default;
    k_Ray_ABCD(const k_Ray_ABCD&) = delete;
    k_Ray_ABCD& operator=(const k_Ray_ABCD&) = delete;

    // Stores the steps and the flag, and on a ready engine traces the ray set
    // (into the rays it holds, restarted, or new ones) and builds the
    // matrices with the step control. The base ray is traced once for all
    // the steps tried, or taken from base_trace when that is given.
    void setup(double position_step_, double direction_step_, bool positions_only_);
    // For a caller that traces the first ray set itself (many engines'
    // rays together): the starts of the rays after the base ray that setup
    // traces first for an engine about `start` (the displaced rays, then the
    // tilted ones without positions_only), into out; their number (2 or 4).
    static std::size_t differential_starts(const k_Param_RayTrace& start, double position_step_,
                                           double direction_step_, bool positions_only_, k_Param_RayTrace* out);
    // setup in the surface frame without a reference plane, for a caller
    // that traces the rays of each try of the step control itself, as far as
    // their first arrival at the target: begin_traced_tries with the base
    // ray's arrival (false where setup has nothing to trace: a failed
    // engine, another frame), then while the engine is trying, the rays of
    // differential_starts(start, position_step, ...) traced and their
    // arrivals (null: the ray did not get there) taken by take_traced_try,
    // which says whether another try is wanted. The engine ends as setup
    // leaves it.
    bool begin_traced_tries(double position_step_, double direction_step_, bool positions_only_,
                            const k_Ray_State& base);
    bool take_traced_try(const k_Ray_State* const* arrivals);
    // The storage's rays become the engine's (before setup), and go back
    // after use: engines made one after another trace into the same rays.
    void lend(k_Ray_ABCD_Storage& storage);
    void give_back(k_Ray_ABCD_Storage& storage);
    // A trace the caller already made of the base ray (the engine's start but
    // for its field), read by the next setup in place of tracing ray 0 when
    // its path meets no non-sequential region (where the field steers
    // nothing); cleared by setup. It must stay unchanged until setup returns.
    const k_Ray* base_trace = nullptr;

    // The ten values of an axis (x: true) into its column of results, from
    // the pupil matrices (m_end and m_stop where they were not built); the
    // pupil rows only when the stop matrix was built. The
    // exit pupil lies at infinity (XP_POS and m_XP 1e13) when the denominator
    // of its image is within what the tilted rays resolve: 100 a^2 of the
    // start index for the tilt sine a, or 1e-13.
    void solve_axis(bool x_axis);
    // The axis block (A, B, C, D) of the pupil matrix m_end_pupil (m_end when
    // it was not built), the one every figure is read from.
    Eigen::Vector4d pupil_block(bool x_axis) const;
    // n_end, negative after an odd number of reflections: the index the
    // image-space rows divide by.
    double signed_n_end() const { return end_node.forward_sense ? n_end : -n_end; }
    Vector10 get_axis_results(bool x_axis) const { return results.col(x_axis ? 0 : 1); }
    // The start (true) or end node's position (true) or direction.
    Eigen::Vector3d get_node_vector(bool start_node_, bool position) const;
    // A D - B C of the axis block of m_end; 1.0 when positions_only.
    double det_x() const { return axis_det(true); }
    double det_y() const { return axis_det(false); }
    // The Newton step that moves the end point to `aim` (surface frame): a
    // change of the start position (position mode) or direction; false for a
    // singular 2x2 block or a direction whose sine would exceed 1.
    bool solve_correction(const Eigen::Vector2d& aim, Eigen::Vector3d& delta, bool position_mode) const;

    k_Param_RayTrace start;
    k_Surf_ID target;
    k_Type_RayStatus status = k_Type_RayStatus::arithmetic_fault;
    bool surface_frame = false;
    Matrix4 m_end = Matrix4::Zero();
    Matrix4 m_stop = Matrix4::Zero();
    bool stop_valid = false;
    k_Ray_ABCD_Node start_node;
    k_Ray_ABCD_Node end_node;
    k_Ray_ABCD_Node stop_node;
    Eigen::Vector3d pupil_point = Eigen::Vector3d::Zero();
    Eigen::Vector3d pupil_direction = Eigen::Vector3d::UnitZ();
    k_Transverse_Plane reference{Eigen::Vector3d::UnitZ(), Eigen::Vector3d::Zero()};
    bool use_reference = false;
    bool reference_side = false;
    double n_start = 1.0;
    double n_end = 1.0;
    double n_stop = 1.0;
    double position_step = 0.001;
    double direction_step = 1e-4;
    bool positions_only = false;
    double step_base = 22.0;
    std::uint64_t max_step_tries = 4;
    // The base ray, then the rays displaced along x and y, then those tilted
    // towards them; for the pupil matrices then those four with twice
    // the steps of their columns, then the rays of the columns whose steps
    // are the lens's own (in column order).
    std::vector<std::unique_ptr<k_Ray>> rays;
    // Per ray: its state at the surface last examined, when it has one.
    std::vector<std::optional<k_Ray_State>> end_states;
    // m_end and m_stop with the extrapolated columns (see above), the
    // matrices of the first-order figures; pupil_refined when they were
    // built.
    Matrix4 m_end_pupil = Matrix4::Zero();
    Matrix4 m_stop_pupil = Matrix4::Zero();
    bool pupil_refined = false;
    Results results = Results::Zero();
    bool afocal = false;
    bool enp_at_infinity = false;
    bool xp_at_infinity = false;

private:
    double axis_det(bool x_axis) const;
    // What the step control tests against 1: det_y in the base-ray frame; in
    // the surface frame the pairing of the y columns, on a curved target read
    // on its tangent plane at the base ray's arrival.
    double step_det() const;
    // The slope (dz/dx, dz/dy) of the target at the base ray's arrival, in
    // the surface frame without a reference plane (0 in any other frame).
    Eigen::Vector2d end_slope = Eigen::Vector2d::Zero();
    Eigen::Vector2d face_slope(const k_Sphere& s, const k_Param_RayTrace& local) const;
    bool takes_base_trace() const;
    // The rays of the set that are traced and read: with positions only the
    // tilted rays (3 and 4) are neither, their columns are not built.
    std::size_t set_size() const { return positions_only ? 3 : 5; }
    // Ray 0 holds the trace of the base ray for this setup.
    bool base_traced = false;
    bool build_start_node(const k_Param_RayTrace& record);
    // The curvature a surface shows the base ray where its state lies on it
    // (the larger of the two in its frame; an ideal surface's reference
    // spheres), 0 for none.
    double bending(const k_Ray_State& state) const;
    // The steps of the pupil matrices' columns (position h, tilt sine a):
    // those given, or less where the lens is small beside them (after a
    // trace of the base ray).
    Eigen::Vector2d lens_steps(double h, double a) const;
    void step_control();
    // The step control as a sequence of tries, each a trace of the ray set
    // at position_step: where it stands.
    struct Tries {
        bool running = false;
        // The best step is being traced again.
        bool final_retrace = false;
        std::uint64_t k = 0;
        double h = 0.0;
        double best = std::numeric_limits<double>::max();
        double saved = 0.0;
        // Whether the rays hold the trace of `saved` and its matrix.
        bool saved_is_current = false;
    };
    Tries tries;
    void begin_tries();
    // After a try's trace (traced: it gave every end state and the matrix):
    // true when another try is to be traced at position_step.
    bool next_try(bool traced);
    bool best_try();
    bool end_tries();
    // One trace of the ray set with the present steps; false on failure (the
    // status says why).
    bool trace_ray_set();
    void make_ray_set();
    // The starts of the ray set after the base ray about start, into
    // out[0, n) (n 2 or 4): displaced by h along the local x and y axes (rows
    // of axes), then tilted by the sine a towards them; each with the field
    // the base ray starts with, of unit power, across its own direction.
    static void differential_set(const k_Param_RayTrace& start, const Eigen::Matrix3d& axes, double h, double a,
                                 std::size_t n, k_Param_RayTrace* out);
    // m_end from end_states, after a trace of the ray set.
    bool read_end_states();
    // The node of the base ray's state at the surface it names.
    bool build_node(const k_Ray_State& state, k_Ray_ABCD_Node& node, double& n, bool end);
    // A ray's deviation from the node, from its state at the node's surface:
    // position and direction.
    void relative_state(const k_Ray_State& state, const k_Ray_ABCD_Node& node, bool end, Eigen::Vector3d& p,
                        Eigen::Vector3d& d) const;
    // The same as a column before its step: (x, y, c L, c M).
    Eigen::Vector4d deviation(const k_Ray_State& state, const k_Ray_ABCD_Node& node, bool end, double c) const;
    // The matrix of a node from end_states, turned to principal axes in the
    // base-ray frame; unturned, when given, the matrix before the turn.
    Matrix4 node_matrix(const k_Ray_ABCD_Node& node, double c, bool end, Matrix4* unturned = nullptr) const;
    // The step column j of a matrix divides by: the position step for x and
    // y, the direction step in reduced units for L and M.
    double column_step(int j) const { return j < 2 ? position_step : direction_step * n_start; }
    // The matrices the exit pupil is found with: the pupil matrices when they
    // were built, else those of the one step.
    const Matrix4& end_pupil() const { return pupil_refined ? m_end_pupil : m_end; }
    const Matrix4& stop_pupil() const { return pupil_refined ? m_stop_pupil : m_stop; }
    // m_end and m_stop before their turn, for the pupil matrices.
    Matrix4 m_end_steps = Matrix4::Zero();
    Matrix4 m_stop_steps = Matrix4::Zero();
    // m_stop from the rays' arrivals at the stop: whether it was built.
    bool build_stop_matrix();
    // The extra differential rays traced and m_end_pupil built from them,
    // m_stop_pupil too when the stop matrix was (after it, in the base-ray
    // frame).
    void build_pupil_matrices(bool at_stop);
    void solve_pupils(bool x_axis);
    const k_Single_Ray_Tracer& tracer();
    // The record of ray states at a node: start's wl, zoom, sequential flag and status.
    k_Param_RayTrace node_record(const k_Ray_State& state) const;

    const k_Single_Ray_Tracer* shared_tracer = nullptr;
    std::optional<k_Single_Ray_Tracer> own_tracer;
};
