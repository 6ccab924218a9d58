#pragma once
// The spot diagram of one slot: a pupil grid traced through the system, the
// intercepts of the rays that carry power after a chosen surface, in that
// surface's frame (FOCAL: positions; AFOCAL: directions), reduced to the ray
// count, the power-weighted centroid and the rms radius about it, the offset of
// the centroid from the chief ray's intercept and a rim test of the overfilled
// grid over the rays the spot holds. Also the bundle reductions the optical cost
// shares, the Airy disc figure and the symmetry keyword parser.
//
// Called on the main thread. The rays are made, traced and taken into the
// surface frame on the workers, in fixed blocks, each ray writing only its
// own row; the rows are kept and summed on the calling thread in grid order,
// so the figures are the same bits for any worker count. The rays and
// matrices are kept for the next call on the same thread. Nothing here
// changes the model.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/pupil_filler.hpp"
#include "core/keyword_tables.hpp"
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"
#include "rays/ray_geometry.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/surface_id.hpp"

class k_Sphere;

using k_Spots_Matrix = Eigen::Matrix<double, Eigen::Dynamic, 2, Eigen::RowMajor>;
using k_Ray_Rows = std::vector<std::vector<k_Ray*>>;

// Below this a ray weight (|E|^2 Re(ncost)) or a weight sum counts as no power.
inline constexpr double k_no_power = 1e-13;

// The workers worth making, tracing and reducing `rays` grid rays through
// the sequential list: 1 while their ray-surface interactions are too few for
// the pool to pay (some 20 us of work a worker), at most every worker.
std::uint64_t analysis_workers(std::uint64_t rays);

// A copy without the rows of weight k_no_power or less, the others in order.
k_Bundle_Matrix drop_powerless_rows(const k_Bundle_Matrix& bundle);
// The same into out, whose storage is kept when its row count stays.
void drop_powerless_rows(const k_Bundle_Matrix& bundle, k_Bundle_Matrix& out);
// W = sum of w; sums = (sum w x, sum w y); squares = (sum w x^2, sum w y^2).
double bundle_sums(const k_Bundle_Matrix& bundle, Eigen::Vector2d& sums, Eigen::Vector2d& squares);
// The first three columns into the surface's frame at z: points (focal) or
// directions.
void bundle_to_local(k_Bundle_Matrix& bundle, const k_Sphere& surface, std::uint64_t z, bool focal);
// The rms radius from the centroid and the mean squares; a variance that
// rounds below zero (coincident intercepts) gives 0.
double rms_about(const Eigen::Vector2d& centroid, const Eigen::Vector2d& mean_squares);

// A bundle's spread over x and y, weighted by w: the weight sum, the centroid
// (symmetrised) and the mean squares about that centroid, each axis never
// below 0.
struct k_Bundle_Spread {
    double weight = 0.0;
    Eigen::Vector2d centroid = Eigen::Vector2d::Zero();
    Eigen::Vector2d mean_squares = Eigen::Vector2d::Zero();
};
// Formed about a first pass's centroid: the points' offsets from a point near
// them keep the precision of the points however far the spot lies from the
// origin, where the mean square about the origin less the squared centroid
// loses the spread of a small spot to cancellation. A bundle without
// positive weight gives zeros.
k_Bundle_Spread bundle_spread(const k_Bundle_Matrix& bundle, k_Type_Symmetry symmetry);

// The chief ray's intercept (first meeting) with the surface in its frame, as
// a point (focal) or a direction; none without a surface, chief ray or meeting.
std::optional<Eigen::Vector3d> chief_reference(const k_Ray_ID& id, const k_Surf_ID& surface, bool focal);

struct k_Spot_Figures {
    double rms = 0.0;
    double total_weight = 0.0;
    std::uint64_t rays = 0;
    Eigen::Vector2d chf2cen = Eigen::Vector2d::Zero();
    bool uncliped = false;
};

class k_Spot_Result {
public:
    using Grid_Loss = Analysis_Helpers::k_Grid_Loss;

    k_Spot_Result(std::uint64_t grid, k_Type_Symmetry symmetry, double scale);

    // The rim test: uncliped true as soon as one ray on the rim of the grid
    // (its sides off the symmetry planes) came through. Of the grid's rows at
    // the surface in grid order, row_count rows of row_length (the bundle
    // rows a spot is made of, weighing the power that passes the surface):
    // a rim ray the spot holds, of weight above k_no_power. The grid then
    // did not cover all the light that reaches the surface.
    void check_rim(const k_Bundle_Matrix& rows_at_surface, std::uint64_t row_count, std::uint64_t row_length);
    // Of traced rays, in rows: a rim ray that came through the whole trace,
    // not lost.
    void check_rim(const k_Ray_Rows& rows);
    // The same on rays held row after row, row_count rows of row_length.
    void check_rim(const std::vector<k_Ray*>& rays, std::uint64_t row_count, std::uint64_t row_length);
    // A failure status, or |E|^2 of the final state k_no_power or less.
    static bool is_lost_ray(const k_Ray& ray);
    k_Spot_Figures figures() const { return {rms, total_weight, rays, chf2cen, uncliped}; }

    Analysis_Helpers::Pupil_Filler pupil_filler;
    k_Type_Symmetry symmetry;
    std::uint64_t grid;
    double scale;
    double rms = 0.0;
    double total_weight = 0.0;
    std::uint64_t rays = 0;
    Eigen::Vector2d chf2cen = Eigen::Vector2d::Zero();
    bool uncliped = false;
    // Why the slot had no pupil grid (none when it had one).
    Grid_Loss grid_loss = Grid_Loss::none;
    // A grid traced without a ray arriving with power: its size, and the
    // status of its first ray that failed (success when none did: every ray
    // lost its power, at an aperture or in an absorbing medium).
    std::uint64_t lost_grid = 0;
    k_Type_RayStatus first_failure = k_Type_RayStatus::success;
    // Of such a grid, the rays that reach the surface with power: every one
    // stopped there by its aperture.
    std::uint64_t stopped_at_surface = 0;

private:
    // count rows, row j of size_of(j) rays; came_through(j, i) for ray i of row j.
    template <class Size, class Through>
    void check_rim_rows(std::size_t count, const Size& size_of, const Through& came_through);
};

// The spots (x, y per ray of the spot, in grid order) and the result's
// figures. An invalid id, a missing surface, a slot without a pupil grid (why
// in the result's grid_loss) or a grid without power at the surface (its size
// in lost_grid) give no rows and leave the figures at zero.
k_Spots_Matrix compute_spot_diagram(k_Spot_Result& result, const k_Ray_ID& id, const k_Surf_ID& surface);

// The diameter of the Airy disc at zoom position z (FOCAL: |2.44 lambda F2 /
// (D n)| in lens units, D the entrance pupil; AFOCAL: |2.44 lambda / (D n)|, D
// the exit pupil), lambda the primary wavelength in micrometres over 1000, n
// the real index of the GLS1 medium where the primary chief ray of field 1
// ends. 0 without first-order data, a pupil, the chief ray or its surface.
double airy_figure(std::uint64_t z);

// "NONE", "ROT", "YZ", "XZ" in any letter case; "While parsing symmetry:
// unrecognized symmetry type!" otherwise.
k_Type_Symmetry parse_symmetry(const std::string& text);
