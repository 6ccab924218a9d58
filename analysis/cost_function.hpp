#pragma once
// The built-in optical cost: the weighted mean, over every field, wavelength
// and zoom position (slot), of the squared rms spread of the slot's pupil grid
// on the last sequential surface (AFOCAL: of the ray directions there), times
// 1e6. Slot weights are field weight times wavelength weight; the mean divides
// by the sum of the squared slot weights.
//
// Cost_Func_Help prepares the grids of every slot and tabulates the weights.
// CostIntrf is the one process-wide cost object (cost_intrf()), holding the
// parameters that Params_CostIntrf carries in and out, and the grids of its
// last evaluation (Cost_Grid), which stay until the next evaluation or blank.
//
// Called on the main thread. The grids are traced in one pass on the
// workers, a run of whole slots per job: each job makes its slots' start
// records, traces them into bundle rows at the evaluation surface (no ray
// records), takes the rows into that surface's frame and reduces each slot to
// its moments, each slot as it would be alone. The slot costs are summed on
// the calling thread in a fixed order, so the cost is the same bits for any
// worker count.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "analysis/pupil_filler.hpp"
#include "base/infinity.hpp"
#include "core/keyword_tables.hpp"
#include "ray_records/ray.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/tracer.hpp"
#include "ray_records/ray_id.hpp"
#include "ray_records/surface_id.hpp"

class k_Sphere;

namespace Cost_Functions {

// (0,0), (1,0) centroid; (0,1), (1,1) mean squares about that centroid;
// (2,2) weight sum.
using Moments = Eigen::Matrix3d;

// The pupil grids of one evaluation, slot by slot in the cost's order (zoom
// outermost, then field, then wavelength): each slot's grid, its rays' start
// records, and their bundle rows at the evaluation surface in that surface's
// frame (positions, AFOCAL directions, then the power weight; zeros for a ray
// that never arrives), with the slot's moments.
class Cost_Grid {
public:
    // The rays of the slot's grid; 0 for a slot the grid lacks.
    std::uint64_t rays(const k_Ray_ID& slot) const;
    // The slot's rows, or null for a slot the grid lacks.
    const k_Bundle_Matrix* bundle(const k_Ray_ID& slot) const;
    const Moments* moments_of(const k_Ray_ID& slot) const;
    // No slot; the storage is kept.
    void clear();

    // ---- filled by the evaluation ----
    // The system's counts when the grid was made.
    std::uint64_t fields = 0, wavelengths = 0, zooms = 0;
    std::vector<k_Ray_ID> slots;
    std::vector<Analysis_Helpers::Grid_Starts> grids;
    // Slot i's rays are [begins[i], begins[i + 1]) of the records below.
    std::vector<std::uint64_t> begins{0};
    std::vector<k_Param_RayTrace> starts;
    // Four doubles a ray, as the tracer writes them.
    std::vector<double> rows;
    std::vector<k_Ray_Outcome> outcomes;
    std::vector<k_Bundle_Matrix> bundles;
    std::vector<Moments> moments;

private:
    // The index of slot in `slots`, or slots.size().
    std::size_t index_of(const k_Ray_ID& slot) const;
};

}  // namespace Cost_Functions

namespace Analysis_Helpers {

// Rows (fields or wavelengths) by columns (zoom positions).
using Weight_Table = std::vector<std::vector<double>>;

class Cost_Func_Help : public Pupil_Filler {
public:
    Cost_Func_Help(std::uint64_t grid, k_Type_Symmetry symmetry, double scale) : Pupil_Filler(grid, symmetry, scale) {}
    // Every slot of the system gets its pupil grid in `grid` (zoom outermost,
    // then field, then wavelength; a slot without reference rays an empty
    // one); no start record is made and nothing is traced here.
    void fill_analysis_rays(Cost_Functions::Cost_Grid& grid) const;
    // Field weights (fields true) or wavelength weights by zoom position.
    Weight_Table get_weights(bool fields) const;
};

}  // namespace Analysis_Helpers

namespace Cost_Functions {

// A plain record, with the defaults blank sets: the whole-system memento
// captures it, and set_cost_params records a change only when it differs.
struct Params_CostIntrf {
    std::int32_t type = static_cast<std::int32_t>(k_Type_CostFunc::SPOT_SIZE);
    std::uint64_t grid = 6;
    std::int32_t sym = static_cast<std::int32_t>(k_Type_Symmetry::NONE);
    Eigen::Vector2d wtxy{1.0, 1.0};
    bool lat_clr = true;

    bool operator==(const Params_CostIntrf&) const = default;
};

// The slot cost of a slot without power at the evaluation surface.
inline constexpr double k_lost_slot_cost = k_infinity;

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

    // The slots of the system and those of them whose grid brings no power to
    // the evaluation surface (the cost counts k_lost_slot_cost for them),
    // from the grids traced anew under the cost's grid, symmetry and weights,
    // whatever its kind; they become the last grid.
    struct Slot_Count {
        std::uint64_t slots = 0;
        std::uint64_t lost = 0;
    };
    Slot_Count slots_without_rays();

    // The grids of the last evaluation, until the next one or blank.
    const Cost_Grid& last_grid() const { return traced; }
    void clear_grid() { traced.clear(); }
    // Slot i of the grid, traced: its rows taken into the evaluation
    // surface's frame (points when focal, else directions) and reduced to
    // the slot's moments. Writes only slot i's entries, so the workers may
    // run it for different slots at once.
    void slot_moments(std::size_t i, bool focal, k_Type_Symmetry sym);
    // k_lost_slot_cost without power, else the spread about its own centroid.
    static double moments_cost(const Moments& record, const Eigen::Vector2d& wtxy);
    static void bundle_moments(Moments& record, const k_Bundle_Matrix& bundle, k_Type_Symmetry sym);

    k_Surf_ID eval_surf_id{0, 2};
    const k_Sphere* eval_surface = nullptr;
    double pupil_fill = 0.9;
    bool lat_clr_active = true;
    Params_CostIntrf params;

private:
    // Every slot of the grid traced and reduced, in one pass on the workers.
    void trace_grid(k_Type_Symmetry sym);

    Cost_Grid traced;
};

// The spread of r's intercepts about ref's centroid, x and y weighted by wtxy.
double weighted_spread(const Moments& r, const Moments& ref, const Eigen::Vector2d& wtxy);

CostIntrf& cost_intrf();

}  // namespace Cost_Functions
