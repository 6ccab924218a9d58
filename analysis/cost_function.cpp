/*
 * Turns the lens into one number by tracing a pupil grid for each slot and averaging the spread of
 * the landed rays. evaluate_cost drives the work: Cost_Func_Help lays out the slots and their
 * grids, trace_grid sends them through the system, slot_moments and bundle_moments reduce each
 * slot to a Moments record, and weighted_spread turns records into slot costs. The steps share the
 * member traced and the evaluation surface, so the surface and the slot layout must be set before
 * trace_grid runs. The zoom, field, wavelength order of the slots is relied on by each index
 * formula here.
 */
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
#include "surfaces/sphere.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace Analysis_Helpers {

// Lays out the slots and gives each its range of rays as a running total. A slot without a pupil
// keeps its place with an empty range, so it is still counted later: grids of 36, 0 and 36 rays
// give begins 0, 36, 36, 72.
void Cost_Func_Help::fill_analysis_rays(Cost_Functions::Cost_Grid& out) const {
    const k_Ray_ID m = max_ray_id();
    out.fields = m.field + 1;
    out.wavelengths = m.wl + 1;
    out.zooms = m.zoom + 1;
    out.slots.clear();
    // This nesting must agree with Cost_Grid::index_of and with slot_index in evaluate_cost, which
    // compute a slot's place instead of searching for it.
    for (std::uint64_t z = 0; z <= m.zoom; ++z)
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w) out.slots.push_back({0, w, z, f});
    const std::size_t n = out.slots.size();
    // Grids left from an earlier evaluation may survive the resize; prepare_grid resets its output
    // before anything else, so none of their contents carry over.
    out.grids.resize(n);
    out.begins.assign(1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        prepare_grid(out.slots[i], out.grids[i]);
        out.begins.push_back(out.begins.back() + out.grids[i].size());
    }
}

// The table is indexed [row][zoom]. max_ray_id holds the highest indices, not counts, hence the +
// 1 on both dimensions.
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

bool focal_at(std::uint64_t z) { return g_system_settings.focal_mode.value_at(z) == 1; }

}  // namespace

// With 3 fields and 2 wavelengths, zoom 1, field 2, wavelength 1 is slot (1 * 3 + 2) * 2 + 1 = 11.
// Each index is checked on its own because one past its range would otherwise land on a
// neighbouring slot: wavelength 2 of field 0 would read as wavelength 0 of field 1.
std::size_t Cost_Grid::index_of(const k_Ray_ID& slot) const {
    if (slot.field >= fields || slot.wl >= wavelengths || slot.zoom >= zooms) return slots.size();
    const std::size_t i = (slot.zoom * fields + slot.field) * wavelengths + slot.wl;
    return i < slots.size() ? i : slots.size();
}

std::uint64_t Cost_Grid::rays(const k_Ray_ID& slot) const {
    const std::size_t i = index_of(slot);
    // begins has one entry more than slots, so i + 1 is valid for the last slot too.
    return i < slots.size() ? begins[i + 1] - begins[i] : 0;
}

const k_Bundle_Matrix* Cost_Grid::bundle(const k_Ray_ID& slot) const {
    const std::size_t i = index_of(slot);
    // The test against slots hides bundles that clear leaves in place; the test against bundles
    // covers a grid that is laid out but not yet traced.
    return i < slots.size() && i < bundles.size() ? &bundles[i] : nullptr;
}

const Moments* Cost_Grid::moments_of(const k_Ray_ID& slot) const {
    const std::size_t i = index_of(slot);
    return i < slots.size() && i < moments.size() ? &moments[i] : nullptr;
}

// Zero counts make index_of refuse every slot, so the bundles and moments still stored cannot be
// reached through the lookups. begins keeps its leading 0, which trace_grid needs for
// begins.back().
void Cost_Grid::clear() {
    fields = wavelengths = zooms = 0;
    slots.clear();
    grids.clear();
    begins.assign(1, 0);
}

// evaluate_cost reads lat_clr_active, not params.lat_clr, so writing to params directly would
// leave the lateral colour choice unchanged.
void CostIntrf::set_params(const Params_CostIntrf& p) {
    params = p;
    lat_clr_active = p.lat_clr;
}

Params_CostIntrf CostIntrf::get_params() const { return params; }

double CostIntrf::get_cost() {
    if (params.type != static_cast<std::int32_t>(k_Type_CostFunc::SPOT_SIZE)) return 0.0;
    return evaluate_cost(params.grid, params.wtxy, static_cast<k_Type_Symmetry>(params.sym));
}

double CostIntrf::evaluate_cost(std::uint64_t grid_size, const Eigen::Vector2d& weights, k_Type_Symmetry symmetry) {
    eval_surf_id = {0, g_seq_surf_list.size() - 1};
    eval_surface = get_surface_by_id(eval_surf_id);
    const k_Ray_ID m = max_ray_id();
    const Analysis_Helpers::Cost_Func_Help help(grid_size, symmetry, pupil_fill);
    help.fill_analysis_rays(traced);
    const Analysis_Helpers::Weight_Table Wf = help.get_weights(true);
    const Analysis_Helpers::Weight_Table Ww = help.get_weights(false);
    trace_grid(symmetry);
    const std::vector<Moments>& moments = traced.moments;
    const std::uint64_t fields = m.field + 1, wavelengths = m.wl + 1;
    const auto slot_index = [&](std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        return (z * fields + f) * wavelengths + w;
    };

    // The cost is a ratio of sums of squared slot weights, so one scale of all
    // the weights leaves it as it is: scaled by a power of two that puts the
    // largest in [1/4, 1), their squares sum without overflow (1e308 * 1e308)
    // and the largest does not vanish (1e-170 squared).
    int top = std::numeric_limits<int>::min();
    // Finds the largest binary exponent among the slot weights. Zero weights are left out because
    // ilogb has no real exponent for them. If all are zero, top keeps its starting value, but
    // slot_weight then returns before using it.
    for (std::uint64_t z = 0; z <= m.zoom; ++z)
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w)
                if (Wf[f][z] != 0.0 && Ww[w][z] != 0.0)
                    top = std::max(top, std::ilogb(Wf[f][z]) + std::ilogb(Ww[w][z]));
    auto slot_weight = [&](std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        if (Wf[f][z] == 0.0 || Ww[w][z] == 0.0) return 0.0;
        // Each factor scaled to [1, 2) first: their product cannot overflow.
        const int ef = std::ilogb(Wf[f][z]), ew = std::ilogb(Ww[w][z]);
        // The product of two factors in [1, 2) is below 4, and the final - 2 brings the largest
        // weight under 1. Slot weights 1 and 2 give top = 1 and become 1/8 and 1/4, their ratio
        // unchanged.
        return std::ldexp(std::ldexp(Wf[f][z], -ef) * std::ldexp(Ww[w][z], -ew), ef + ew - top - 2);
    };
    double N = 0.0, D = 0.0;
    // Slot costs 1 and 3 with weights 1 and 2 give (1 * 1 + 3 * 4) / (1 + 4) = 2.6, before the
    // final factor.
    auto add = [&](double c, std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        const double wt = slot_weight(f, w, z);
        N += c * wt * wt;
        D += wt * wt;
    };
    // Each wavelength is measured about its own centroid, so a shift between colours adds nothing
    // to the cost.
    if (!lat_clr_active) {
        for (std::uint64_t f = 0; f <= m.field; ++f)
            for (std::uint64_t w = 0; w <= m.wl; ++w)
                for (std::uint64_t z = 0; z <= m.zoom; ++z)
                    add(moments_cost(moments[slot_index(f, w, z)], weights), f, w, z);
    } else {
        for (std::uint64_t z = 0; z <= m.zoom; ++z) {
            const std::uint64_t pwl = g_system_wavelengths.pwl.value_at(z);
            for (std::uint64_t f = 0; f <= m.field; ++f) {
                // The primary wavelength's centroid at the same field and zoom serves all colours,
                // so their sideways shift counts as spread. An index beyond the last wavelength
                // falls back to wavelength 0.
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

CostIntrf::Slot_Count CostIntrf::slots_without_rays() {
    // The returned cost is dropped; the call is made for the moments it leaves in traced, whose
    // weight sums are counted below.
    evaluate_cost(params.grid, params.wtxy, static_cast<k_Type_Symmetry>(params.sym));
    Slot_Count count;
    count.slots = traced.moments.size();
    for (const Moments& m : traced.moments)
        if (m(2, 2) < k_no_power) ++count.lost;
    return count;
}

double CostIntrf::moments_cost(const Moments& record, const Eigen::Vector2d& weights) {
    if (record(2, 2) < k_no_power) return k_lost_slot_cost;
    // With the record as its own reference, the centroid offsets are 0 and only the mean squares
    // remain.
    return weighted_spread(record, record, weights);
}

// All shared buffers get their full size here, before any worker starts, so that the jobs write to
// separate ranges and no vector moves under them.
void CostIntrf::trace_grid(k_Type_Symmetry symmetry) {
    Cost_Grid& g = traced;
    const std::size_t slots = g.slots.size();
    const std::uint64_t total = g.begins.back();
    g.starts.resize(total);
    g.rows.resize(4 * total);
    g.outcomes.resize(total);
    g.bundles.resize(slots);
    g.moments.assign(slots, Moments::Zero());
    std::vector<bool> zooms(g.zooms, false);
    std::vector<unsigned char> focal(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        if (g.grids[i].size() > 0) zooms[g.slots[i].zoom] = true;
        focal[i] = focal_at(g.slots[i].zoom);
    }
    k_Tracer tracer(1e-6, k_Tracer::k_segment_limit);
    tracer.prepare(true, zooms);
    // Runs of whole slots, on as many workers as their interactions pay for;
    // each run traced in as few calls as its focal modes allow, so that the
    // batch takes its slots through together.
    const std::uint64_t workers = analysis_workers(total);
    Task_Helpers::run_in_parallel(Task_Helpers::chunk_count(slots, workers), [&](std::uint64_t c) {
        const Task_Helpers::k_Chunk chunk = Task_Helpers::chunk_bounds(slots, workers, c);
        for (std::uint64_t i = chunk.begin; i < chunk.end; ++i)
            for (std::uint64_t k = g.begins[i]; k < g.begins[i + 1]; ++k)
                g.grids[i].start_at(k - g.begins[i], g.starts[k]);
        for (std::uint64_t i = chunk.begin; i < chunk.end;) {
            // Joins neighbouring slots of one focal mode into a single call, which works because
            // their rays are contiguous. Modes 1, 1, 0 in a chunk give two calls, for slots [0, 2)
            // and [2, 3).
            std::uint64_t j = i + 1;
            while (j < chunk.end && focal[j] == focal[i]) ++j;
            const std::uint64_t begin = g.begins[i];
            // Every ray that reaches the image counts, as far off as it lands:
            // a run must not gain by sending rays past an aperture there.
            tracer.trace_rows(g.starts.data() + begin, g.begins[j] - begin, eval_surf_id, focal[i] != 0,
                              k_Row_Power::arriving, g.rows.data() + 4 * begin, g.outcomes.data() + begin);
            i = j;
        }
        for (std::uint64_t i = chunk.begin; i < chunk.end; ++i) slot_moments(i, focal[i] != 0, symmetry);
    });
}

void CostIntrf::slot_moments(std::size_t i, bool focal, k_Type_Symmetry symmetry) {
    Cost_Grid& g = traced;
    const std::uint64_t z = g.slots[i].zoom, begin = g.begins[i], n = g.begins[i + 1] - begin;
    k_Bundle_Matrix& bundle = g.bundles[i];
    bundle.resize(static_cast<Eigen::Index>(n), 4);
    // Copying straight through relies on the bundle storing each ray's four values side by side,
    // as rows does. g.rows itself keeps the values the tracer wrote.
    std::copy(g.rows.begin() + static_cast<std::ptrdiff_t>(4 * begin),
              g.rows.begin() + static_cast<std::ptrdiff_t>(4 * (begin + n)), bundle.data());
    if (eval_surface != nullptr && n > 0) {
        // Views the first three values of each ray as a column; the stride of 4 steps over the
        // power weight, so the transform works in place and leaves the weight alone.
        Eigen::Map<Eigen::Matrix3Xd, 0, Eigen::OuterStride<4>> columns(bundle.data(), 3, bundle.rows());
        if (focal)
            eval_surface->points_to_local(columns, z);
        else
            eval_surface->dirs_to_local(columns, z);
    }
    bundle_moments(g.moments[i], bundle, symmetry);
}

void CostIntrf::bundle_moments(Moments& record, const k_Bundle_Matrix& bundle, k_Type_Symmetry symmetry) {
    const double S = bundle.col(3).sum();
    record(2, 2) = S;
    if (S < k_no_power) {
        Eigen::Vector2d sums, squares;
        bundle_sums(bundle, sums, squares);
        // The weight becomes exactly 0, and the other entries hold what bundle_sums gives, not a
        // centroid and mean squares.
        record(2, 2) = 0.0;
        record(0, 0) = sums.x();
        record(1, 0) = sums.y();
        record(0, 1) = squares.x();
        record(1, 1) = squares.y();
        return;
    }
    // The spread the spot forms, about a point near the spot: never below 0,
    // and as exact for a spot far off the axis as for one on it.
    const k_Bundle_Spread spread = bundle_spread(bundle, symmetry);
    record(0, 0) = spread.centroid.x();
    record(1, 0) = spread.centroid.y();
    record(0, 1) = spread.mean_squares.x();
    record(1, 1) = spread.mean_squares.y();
}

double weighted_spread(const Moments& r, const Moments& ref, const Eigen::Vector2d& wtxy) {
    // About another centroid c: the mean square about r's own centroid m plus
    // |m - c|^2. On a symmetry axis both centroids are 0, elsewhere m is the
    // mean, so the cross term is 0 either way.
    const double dx = r(0, 0) - ref(0, 0), dy = r(1, 0) - ref(1, 0);
    // With centroids 0.3 and 0.1 in x, equal in y, mean squares 0.01 and 0.02 and unit weights,
    // this gives 0.01 + 0.04 + 0.02 = 0.07.
    return wtxy.x() * (r(0, 1) + dx * dx) + wtxy.y() * (r(1, 1) + dy * dy);
}

CostIntrf& cost_intrf() {
    // Static objects that these two calls construct are complete before cost is, and so are
    // destroyed after it.
    ref_rays();
    keyword_table<k_Type_CostFunc>();
    static CostIntrf cost;
    return cost;
}

}  // namespace Cost_Functions
