#pragma once
// Pupil grids: the regular set of start records that the analyses launch
// through the system for one slot (field, wavelength, zoom position; a
// k_Ray_ID whose ray index is 0). Each record is a copy of the slot's chief
// start record with one grid point in place of its start position (object at
// infinity: points spread over the plane normal to the chief ray) or of its
// start direction (finite object: directions spread over the cone that the
// pupil subtends at the object point). Either grid is centred on the beam: the
// far object's plane passes through the chief ray's start.
//
// The grid's extent and centre come from the slot's five reference records
// (CH, XP, XM, YP, YM). Under a symmetry only the columns (YZ), the rows (XZ)
// or both (ROT) on the positive side of the plane(s) are generated, starting
// at the middle index; symmetrise_centroid completes the reduction for the
// users that compute a centroid from a reduced grid.
//
// The object is fixed once built; every operation is const. Main thread; a
// prepared Grid_Starts is read-only and may be shared by the workers.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "core/keyword_tables.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/ray_state.hpp"

namespace Analysis_Helpers {

using Grid_Rows = std::vector<std::vector<Eigen::Vector3d>>;
using Start_Rows = std::vector<std::vector<k_Param_RayTrace>>;

// Why a slot has no pupil grid. Its marginal rays' starts give the grid's
// extent: a slot whose marginal ray failed (its start may be no point of the
// pupil at all), or whose extent comes out zero or not finite, has no pupil to
// fill, and a grid collapsed onto the chief ray would be a perfect spot.
enum class k_Grid_Loss : unsigned char {
    none,
    // No first-order data at its zoom position, or its chief ray failed.
    no_reference_rays,
    marginal_failed,
    extent_zero,
    extent_not_finite,
};

// One slot's pupil grid ready to give the start record of any of its points,
// without building the rows: point k (in grid order, row by row) gives the
// record that gen_pupil_rays puts at the same place, bit for bit. Only reads
// once made, so that the workers can each make their own rays from it.
class Grid_Starts {
public:
    std::uint64_t rows() const { return rows_; }
    std::uint64_t columns() const { return columns_; }
    std::uint64_t size() const { return rows_ * columns_; }
    // Row and column are counted from the first generated index (start_y,
    // start_x).
    Eigen::Vector3d point(std::uint64_t row, std::uint64_t column) const;
    void start_at(std::uint64_t k, k_Param_RayTrace& record) const;

private:
    friend class Pupil_Filler;

    bool far = true;
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    double h = 0.0;
    double step = 0.0;
    std::uint64_t first_x = 0;
    std::uint64_t first_y = 0;
    std::uint64_t rows_ = 0;
    std::uint64_t columns_ = 0;
    k_Param_RayTrace chief;
};

class Pupil_Filler {
public:
    // scale: the grid's full width relative to the pupil extent (its absolute
    // value is kept). grid points per axis, at least 2.
    Pupil_Filler(std::uint64_t grid, k_Type_Symmetry symmetry, double scale);

    // The slot's rows of start records, in grid order; empty when the slot has
    // no pupil to fill (no first-order data, a failed reference ray, an extent
    // that is zero or not finite).
    Start_Rows gen_pupil_rays(const k_Ray_ID& id) const;

    // The pupil's size (far: the larger distance between the marginal starts
    // of a pair, measured across the chief ray, on the plane normal to it;
    // finite: an angle in radians) and its centre (far: the offset from the
    // chief start of the middle of the beam, across the chief ray x from the
    // middle of the XP and XM starts and y from that of YP and YM; finite: a
    // global unit direction, x and y slopes from the same pairs).
    double pupil_extent(const std::vector<k_Param_RayTrace>& refs, Eigen::Vector3d& centre, bool far) const;
    // Rows from -y to +y (from the middle under a symmetry on y), points
    // within a row from -x to +x.
    Grid_Rows gen_pupil_grid(const std::vector<k_Param_RayTrace>& refs, const Eigen::Vector3d& centre,
                             double size, bool far) const;
    Start_Rows grid_to_start_records(const Grid_Rows& grid_rows, bool far, const k_Param_RayTrace& chief) const;
    // The slot's grid as gen_pupil_rays would make it, unbuilt; false (an
    // empty grid, and why in loss) when the slot has no pupil to fill.
    bool prepare_grid(const k_Ray_ID& id, Grid_Starts& out, k_Grid_Loss* loss = nullptr) const;

    std::uint64_t get_grid() const { return grid; }
    k_Type_Symmetry get_symmetry() const { return symmetry; }
    double get_scale() const { return scale; }
    std::uint64_t get_start_x() const { return start_x; }
    std::uint64_t get_start_y() const { return start_y; }

private:
    void half_counts();
    Grid_Starts grid_map(const std::vector<k_Param_RayTrace>& refs, const Eigen::Vector3d& centre, double size,
                         bool far) const;

    std::uint64_t grid;
    k_Type_Symmetry symmetry;
    double scale;
    std::uint64_t start_x = 0;
    std::uint64_t start_y = 0;
};

// YZ zeroes x, XZ zeroes y, ROT both; NONE leaves the centroid.
void symmetrise_centroid(Eigen::Vector2d& centroid, k_Type_Symmetry symmetry);

}  // namespace Analysis_Helpers
