#include "analysis/cost_function.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/spot_diagram.hpp"
#include "core/parallel_runner.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace Analysis_Helpers {

void Cost_Func_Help::fill_analysis_rays(const std::optional<k_Surf_ID>& kept) const {
    const k_Ray_ID m = max_ray_id();
    // The store takes its shape from change notices; one built after the last
    // of them (or while they are held back) lags behind the system. Shaping it
    // here lets every slot of the system be filled; each slot's rays are then
    // restarted from new start records, so none needs to be checked first.
    g_analysis_rays.resize_slots();
    // The start records of every slot (the rows of gen_pupil_rays one after
    // another), written into the slots' rays on the workers.
    std::vector<k_Ray_ID> slots;
    for (std::uint64_t z = 0; z <= m.zoom; ++z)
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w) slots.push_back({0, w, z, f});
    std::vector<Grid_Starts> grids(slots.size());
    std::vector<std::uint64_t> counts(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        prepare_grid(slots[i], grids[i]);
        counts[i] = grids[i].size();
    }
    g_analysis_rays.make_grid_slots(
        slots, counts, [&grids](std::uint64_t i, std::uint64_t k, k_Param_RayTrace& r) { grids[i].start_at(k, r); },
        kept);
}

Weight_Table Cost_Func_Help::get_weights(bool fields) const {
    const k_Ray_ID m = max_ray_id();
    auto weight = [fields](std::uint64_t row, std::uint64_t z) {
        return fields ? g_fields.field_points[row]->get_weight(z) : g_system_wavelengths.denlambdas[row]->wt.value_at(z);
    };
    const std::uint64_t rows = (fields ? m.field : m.wl) + 1;
    Weight_Table table(rows, std::vector<double>(m.zoom + 1));
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t z = 0; z <= m.zoom; ++z) table[r][z] = weight(r, z);
    return table;
}

}  // namespace Analysis_Helpers

namespace Cost_Functions {

namespace {

// The rays whose moments pay for a worker (some 50 ns a ray).
constexpr std::uint64_t k_moment_rays_per_worker = 2048;

}  // namespace

void CostIntrf::set_params(const Params_CostIntrf& p) {
    type = p.type;
    sym = p.sym;
    wtxy = p.wtxy;
    grid = p.grid;
    lat_clr = p.lat_clr;
    lat_clr_active = p.lat_clr;
}

Params_CostIntrf CostIntrf::get_params() const { return {type, grid, sym, wtxy, lat_clr}; }

double CostIntrf::get_cost() {
    if (type != static_cast<std::int32_t>(k_Type_CostFunc::SPOT_SIZE)) return 0.0;
    return evaluate_cost(grid, wtxy, static_cast<k_Type_Symmetry>(sym));
}

double CostIntrf::evaluate_cost(std::uint64_t grid_size, const Eigen::Vector2d& weights, k_Type_Symmetry symmetry) {
    eval_surf_id = {0, g_seq_surf_list.size() - 1};
    eval_surface = get_surface_by_id(eval_surf_id);
    const k_Ray_ID m = max_ray_id();
    const Analysis_Helpers::Cost_Func_Help help(grid_size, symmetry, pupil_fill);
    // The cost reads the rays where they arrive at the evaluation surface only.
    help.fill_analysis_rays(eval_surf_id);
    const Analysis_Helpers::Weight_Table Wf = help.get_weights(true);
    const Analysis_Helpers::Weight_Table Ww = help.get_weights(false);
    // The moments of every slot, one slot per job on the workers, each what
    // slot_moments gives; the sums below take them in their fixed order.
    const std::uint64_t fields = m.field + 1, wavelengths = m.wl + 1;
    const auto slot_index = [&](std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        return (z * fields + f) * wavelengths + w;
    };
    const std::uint64_t slots = (m.zoom + 1) * fields * wavelengths;
    std::vector<std::vector<k_Ray*>> rays(slots);
    for (std::uint64_t z = 0; z <= m.zoom; ++z)
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w)
                rays[slot_index(f, w, z)] = g_analysis_rays.get_user_rays({0, w, z, f});
    std::vector<Moments> moments(slots, Moments::Zero());
    // Slots in contiguous runs, on as many workers as their rays pay for.
    std::uint64_t total = 0;
    for (const std::vector<k_Ray*>& r : rays) total += r.size();
    const std::uint64_t workers = Task_Helpers::workers_for(total, k_moment_rays_per_worker);
    Task_Helpers::run_in_parallel(Task_Helpers::chunk_count(slots, workers), [&](std::uint64_t c) {
        const Task_Helpers::k_Chunk chunk = Task_Helpers::chunk_bounds(slots, workers, c);
        for (std::uint64_t i = chunk.begin; i < chunk.end; ++i)
            rays_moments(rays[i], i / (fields * wavelengths), symmetry, moments[i]);
    });

    // The cost is a ratio of sums of squared slot weights, so one scale of all
    // the weights leaves it as it is: scaled by a power of two that puts the
    // largest in [1/4, 1), their squares sum without overflow (1e308 * 1e308)
    // and the largest does not vanish (1e-170 squared).
    int top = std::numeric_limits<int>::min();
    for (std::uint64_t z = 0; z <= m.zoom; ++z)
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w)
                if (Wf[f][z] != 0.0 && Ww[w][z] != 0.0)
                    top = std::max(top, std::ilogb(Wf[f][z]) + std::ilogb(Ww[w][z]));
    auto slot_weight = [&](std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        if (Wf[f][z] == 0.0 || Ww[w][z] == 0.0) return 0.0;
        // Each factor scaled to [1, 2) first: their product cannot overflow.
        const int ef = std::ilogb(Wf[f][z]), ew = std::ilogb(Ww[w][z]);
        return std::ldexp(std::ldexp(Wf[f][z], -ef) * std::ldexp(Ww[w][z], -ew), ef + ew - top - 2);
    };
    double N = 0.0, D = 0.0;
    auto add = [&](double c, std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        const double wt = slot_weight(f, w, z);
        N += c * wt * wt;
        D += wt * wt;
    };
    if (!lat_clr_active) {
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w)
                for (std::uint64_t z = 0; z <= m.zoom; ++z)
                    add(moments_cost(moments[slot_index(f, w, z)], weights), f, w, z);
    } else {
        for (std::uint64_t z = 0; z <= m.zoom; ++z) {
            const std::uint64_t pwl = g_system_wavelengths.pwl.value_at(z);
            for (std::uint64_t f = 0; f <= m.field; ++f) {
                const Moments& ref = moments[slot_index(f, pwl <= m.wl ? pwl : 0, z)];
                for (std::uint64_t w = 0; w <= m.wl; ++w) {
                    const Moments& record = moments[slot_index(f, w, z)];
                    const double c = record(2, 2) < k_no_power ? k_lost_slot_cost
                                                               : weighted_spread(record, ref, weights);
                    add(c, f, w, z);
                }
            }
        }
    }
    // Every slot weight 0 (zero wavelength weights): nothing is weighed, cost 0.
    if (!(D > 0.0)) return 0.0;
    return N / D * 1e6;
}

double CostIntrf::slot_cost(const k_Ray_ID& slot, k_Type_Symmetry symmetry, const Eigen::Vector2d& weights) {
    Moments record = Moments::Zero();
    slot_moments(slot, symmetry, record);
    return moments_cost(record, weights);
}

double CostIntrf::moments_cost(const Moments& record, const Eigen::Vector2d& weights) {
    if (record(2, 2) < k_no_power) return k_lost_slot_cost;
    return weighted_spread(record, record, weights);
}

void CostIntrf::slot_moments(const k_Ray_ID& slot, k_Type_Symmetry symmetry, Moments& record) {
    rays_moments(g_analysis_rays.get_user_rays(slot), slot.zoom, symmetry, record);
}

void CostIntrf::rays_moments(const std::vector<k_Ray*>& rays, std::uint64_t zoom, k_Type_Symmetry symmetry,
                             Moments& record) const {
    const bool focal = g_system_settings.focal_mode.value_at(zoom) == 1;
    k_Bundle_Matrix bundle = focal ? bundle_transform_a(rays, eval_surf_id, true)
                                   : bundle_transform_b(rays, eval_surf_id, true);
    if (eval_surface != nullptr) bundle_to_local(bundle, *eval_surface, zoom, focal);
    bundle_moments(record, bundle, symmetry);
}

void CostIntrf::bundle_moments(Moments& record, const k_Bundle_Matrix& bundle, k_Type_Symmetry symmetry) {
    Eigen::Vector2d sums, squares;
    const double S = bundle_sums(bundle, sums, squares);
    record(2, 2) = S;
    if (S < k_no_power) {
        record(2, 2) = 0.0;
        record(0, 0) = sums.x();
        record(1, 0) = sums.y();
        record(0, 1) = squares.x();
        record(1, 1) = squares.y();
        return;
    }
    Eigen::Vector2d centroid = sums / S;
    Analysis_Helpers::symmetrise_centroid(centroid, symmetry);
    record(0, 0) = centroid.x();
    record(1, 0) = centroid.y();
    // The mean squares about that centroid, summed from the squared distances
    // themselves: never below 0, and as exact for a spot far off the axis as
    // for one on it (the mean square about the origin less the squared
    // centroid loses the spread of a small spot to rounding, even to below 0).
    const Eigen::Vector2d deviations =
        (bundle.leftCols<2>().rowwise() - centroid.transpose()).cwiseAbs2().transpose() * bundle.col(3);
    record(0, 1) = deviations.x() / S;
    record(1, 1) = deviations.y() / S;
}

double weighted_spread(const Moments& r, const Moments& ref, const Eigen::Vector2d& wtxy) {
    // About another centroid c: the mean square about r's own centroid m plus
    // |m - c|^2. On a symmetry axis both centroids are 0, elsewhere m is the
    // mean, so the cross term is 0 either way.
    const double dx = r(0, 0) - ref(0, 0), dy = r(1, 0) - ref(1, 0);
    return wtxy.x() * (r(0, 1) + dx * dx) + wtxy.y() * (r(1, 1) + dy * dy);
}

CostIntrf& cost_intrf() {
    ref_rays();
    keyword_table<k_Type_CostFunc>();
    static CostIntrf cost;
    return cost;
}

}  // namespace Cost_Functions
