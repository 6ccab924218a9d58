#pragma once
// The built-in optical cost: the weighted mean, over every field, wavelength
// and zoom position (slot), of the squared rms spread of the slot's pupil grid
// on the last sequential surface (AFOCAL: of the ray directions there), times
// 1e6. Slot weights are field weight times wavelength weight; the mean divides
// by the sum of the squared slot weights.
//
// Cost_Func_Help fills the analysis-ray list with the grids of every slot (they
// are traced together at the first read) and tabulates the weights.
// CostIntrf is the one process-wide cost object (cost_intrf()), holding the
// parameters that Params_CostIntrf carries in and out.
//
// Called on the main thread. The slots' start records are made and their
// moments reduced on the workers, one slot per job, each slot as it would be
// alone; the slot costs are summed on the calling thread in a fixed order, so
// the cost is the same bits for any worker count.
#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "analysis/pupil_filler.hpp"
#include "core/keyword_tables.hpp"
#include "ray_records/ray.hpp"
#include "rays/ray_geometry.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/surface_id.hpp"

class k_Sphere;

namespace Analysis_Helpers {

// Rows (fields or wavelengths) by columns (zoom positions).
using Weight_Table = std::vector<std::vector<double>>;

class Cost_Func_Help : public Pupil_Filler {
public:
    Cost_Func_Help(std::uint64_t grid, k_Type_Symmetry symmetry, double scale) : Pupil_Filler(grid, symmetry, scale) {}
    // Every slot of the analysis-ray list gets its grid rays (zoom outermost,
    // then field, then wavelength); nothing is traced here. With `kept` the
    // rays' paths keep only the segments that end on that surface.
    void fill_analysis_rays(const std::optional<k_Surf_ID>& kept = std::nullopt) const;
    // Field weights (fields true) or wavelength weights by zoom position.
    Weight_Table get_weights(bool fields) const;
};

}  // namespace Analysis_Helpers

namespace Cost_Functions {

// A plain record: the whole-system memento captures it.
struct Params_CostIntrf {
    std::int32_t type = static_cast<std::int32_t>(k_Type_CostFunc::SPOT_SIZE);
    std::uint64_t grid = 6;
    std::int32_t sym = static_cast<std::int32_t>(k_Type_Symmetry::NONE);
    Eigen::Vector2d wtxy{1.0, 1.0};
    bool lat_clr = true;
};

// (0,0), (1,0) centroid; (0,1), (1,1) mean squares about that centroid;
// (2,2) weight sum.
using Moments = Eigen::Matrix3d;

// The slot cost of a slot without power at the evaluation surface.
inline constexpr double k_lost_slot_cost = 1e13;

class CostIntrf {
public:
    CostIntrf() = default;
    CostIntrf(const CostIntrf&) = delete;
    CostIntrf& operator=(const CostIntrf&) = delete;

    // Copies the parameters; no check, notice or undo record.
    void set_params(const Params_CostIntrf& p);
    Params_CostIntrf get_params() const;
    // 0.0 for a kind other than SPOT_SIZE.
    double get_cost();
    // 0.0 when every slot weight is 0 (nothing to weigh).
    double evaluate_cost(std::uint64_t grid, const Eigen::Vector2d& wtxy, k_Type_Symmetry sym);

    double slot_cost(const k_Ray_ID& slot, k_Type_Symmetry sym, const Eigen::Vector2d& wtxy);
    void slot_moments(const k_Ray_ID& slot, k_Type_Symmetry sym, Moments& record);
    // The moments of traced rays at the evaluation surface at zoom position z;
    // only reads, so the workers may run it for different slots at once.
    void rays_moments(const std::vector<k_Ray*>& rays, std::uint64_t z, k_Type_Symmetry sym, Moments& record) const;
    // k_lost_slot_cost without power, else the spread about its own centroid.
    static double moments_cost(const Moments& record, const Eigen::Vector2d& wtxy);
    static void bundle_moments(Moments& record, const k_Bundle_Matrix& bundle, k_Type_Symmetry sym);

    k_Surf_ID eval_surf_id{0, 2};
    const k_Sphere* eval_surface = nullptr;
    double pupil_fill = 0.9;
    bool lat_clr_active = true;
    std::int32_t type = 0;
    std::int32_t sym = 0;
    Eigen::Vector2d wtxy{1.0, 1.0};
    std::uint64_t grid = 6;
    bool lat_clr = true;
};

// The spread of r's intercepts about ref's centroid, x and y weighted by wtxy.
double weighted_spread(const Moments& r, const Moments& ref, const Eigen::Vector2d& wtxy);

CostIntrf& cost_intrf();

}  // namespace Cost_Functions
