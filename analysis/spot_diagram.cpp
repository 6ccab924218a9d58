#include "analysis/spot_diagram.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/parallel_runner.hpp"
#include "first_order/ref_rays.hpp"
#include "materials/glasses_in_use.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace {

// The fewest rays of a job: a spot of few rays is not worth cutting further.
constexpr std::uint64_t k_least_block = 32;
// The ray-surface interactions of grid rays that pay for a worker: some 30 us
// of making, tracing and reducing rays, against the wake-up of a sleeping
// worker (tens of us on a virtual machine) when the call comes after other
// work, as a cost after a change of the system does.
constexpr std::uint64_t k_interactions_per_worker = 2048;

bool focal_at(std::uint64_t z) { return g_system_settings.focal_mode.value_at(z) == 1; }

double field_power(const Eigen::Vector3cd& E) { return E.squaredNorm(); }

// What one spot after another reuses: the start records, outcomes and
// matrices keep their size, so a grid no larger than the last allocates
// nothing per ray.
struct Spot_Workspace {
    std::vector<k_Param_RayTrace> starts;
    std::vector<k_Ray_Outcome> outcomes;
    // Row per grid ray: its bundle row at the surface (bundle_transform_a or
    // _b, weighing the power that passes the surface: none where it stops
    // the ray), then in the surface frame.
    k_Bundle_Matrix all;
    // The rows of all with power.
    k_Bundle_Matrix bundle;

    void fit(std::uint64_t n) {
        starts.resize(n);
        outcomes.resize(n);
        all.resize(static_cast<Eigen::Index>(n), 4);
    }
};

Spot_Workspace& spot_workspace() {
    thread_local Spot_Workspace w;
    return w;
}

// Rows begin to end of a bundle, their first three columns taken into the
// frame of `surface` at z.
void rows_to_local(k_Bundle_Matrix& out, std::uint64_t begin, std::uint64_t end, const k_Sphere& surface,
                   std::uint64_t z, bool focal) {
    Eigen::Map<Eigen::Matrix3Xd, 0, Eigen::OuterStride<4>> columns(out.row(static_cast<Eigen::Index>(begin)).data(), 3,
                                                                  static_cast<Eigen::Index>(end - begin));
    if (focal)
        surface.points_to_local(columns, z);
    else
        surface.dirs_to_local(columns, z);
}

}  // namespace

std::uint64_t analysis_workers(std::uint64_t rays) {
    const auto& active = g_seq_surf_list.active_surfaces();
    const std::uint64_t surfaces = active.empty() ? 1 : std::max<std::uint64_t>(1, active[0].size());
    return Task_Helpers::workers_for(rays * surfaces, k_interactions_per_worker);
}

void drop_powerless_rows(const k_Bundle_Matrix& bundle, k_Bundle_Matrix& out) {
    Eigen::Index kept = 0;
    for (Eigen::Index i = 0; i < bundle.rows(); ++i) kept += bundle(i, 3) > k_no_power;
    out.resize(kept, 4);
    Eigen::Index r = 0;
    for (Eigen::Index i = 0; i < bundle.rows(); ++i)
        if (bundle(i, 3) > k_no_power) out.row(r++) = bundle.row(i);
}

k_Bundle_Matrix drop_powerless_rows(const k_Bundle_Matrix& bundle) {
    k_Bundle_Matrix out;
    drop_powerless_rows(bundle, out);
    return out;
}

double bundle_sums(const k_Bundle_Matrix& bundle, Eigen::Vector2d& sums, Eigen::Vector2d& squares) {
    const auto w = bundle.col(3);
    const auto xy = bundle.leftCols<2>();
    sums = xy.transpose() * w;
    squares = xy.cwiseAbs2().transpose() * w;
    return w.sum();
}

void bundle_to_local(k_Bundle_Matrix& bundle, const k_Sphere& surface, std::uint64_t z, bool focal) {
    if (bundle.rows() == 0) return;
    Eigen::Matrix3Xd columns = bundle.leftCols<3>().transpose();
    if (focal)
        surface.points_to_local(columns, z);
    else
        surface.dirs_to_local(columns, z);
    bundle.leftCols<3>() = columns.transpose();
}

double rms_about(const Eigen::Vector2d& centroid, const Eigen::Vector2d& mean_squares) {
    const double variance = mean_squares.sum() - centroid.squaredNorm();
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

k_Bundle_Spread bundle_spread(const k_Bundle_Matrix& bundle, k_Type_Symmetry symmetry) {
    k_Bundle_Spread out;
    const auto w = bundle.col(3);
    const auto xy = bundle.leftCols<2>();
    const double W = w.sum();
    if (!(W > 0.0)) return out;
    out.weight = W;
    // The first pass's centroid, then the offsets from it: their mean is what
    // the first pass rounded away, their mean squares the spread about it.
    Eigen::Vector2d first = xy.transpose() * w / W;
    Analysis_Helpers::symmetrise_centroid(first, symmetry);
    const auto offsets = xy.rowwise() - first.transpose();
    const Eigen::Vector2d mean = offsets.transpose() * w / W;
    const Eigen::Vector2d squares = offsets.cwiseAbs2().transpose() * w / W;
    out.centroid = first + mean;
    Analysis_Helpers::symmetrise_centroid(out.centroid, symmetry);
    for (int i = 0; i < 2; ++i) {
        // About the centroid, s from the first pass's: s is the mean offset,
        // or 0 on a symmetry axis, where the spread is taken about 0.
        const double s = out.centroid[i] - first[i];
        out.mean_squares[i] = std::max(0.0, squares[i] - s * (2.0 * mean[i] - s));
    }
    return out;
}

std::optional<Eigen::Vector3d> chief_reference(const k_Ray_ID& id, const k_Surf_ID& surface, bool focal) {
    const k_Sphere* S = get_surface_by_id(surface);
    const k_Ray* chief = g_ref_rays.get_ref_ray({0, id.wl, id.zoom, id.field});
    if (S == nullptr || chief == nullptr) return std::nullopt;
    Eigen::Vector3d v;
    if (focal) {
        if (!get_ray_pos_after(chief, surface, v)) return std::nullopt;
        return S->point_to_local(v, id.zoom);
    }
    if (!get_ray_dir_after(chief, surface, v)) return std::nullopt;
    return S->dir_to_local(v, id.zoom);
}

k_Spot_Result::k_Spot_Result(std::uint64_t grid_size, k_Type_Symmetry sym, double grid_scale)
    : pupil_filler(grid_size, sym, grid_scale), symmetry(sym), grid(grid_size), scale(grid_scale) {}

bool k_Spot_Result::is_lost_ray(const k_Ray& ray) {
    return !is_ray_status_ok(ray.status) || field_power(ray.current.E) <= k_no_power;
}

void k_Spot_Result::check_rim(const k_Ray_Rows& rows) {
    check_rim_rows(
        rows.size(), [&rows](std::size_t j) { return rows[j].size(); },
        [&rows](std::size_t j, std::size_t i) { return rows[j][i] != nullptr && !is_lost_ray(*rows[j][i]); });
}

void k_Spot_Result::check_rim(const std::vector<k_Ray*>& rays, std::uint64_t row_count, std::uint64_t row_length) {
    check_rim_rows(
        row_count, [row_length](std::size_t) { return row_length; },
        [&rays, row_length](std::size_t j, std::size_t i) {
            const k_Ray* ray = rays[j * row_length + i];
            return ray != nullptr && !is_lost_ray(*ray);
        });
}

void k_Spot_Result::check_rim(const k_Bundle_Matrix& rows_at_surface, std::uint64_t row_count,
                              std::uint64_t row_length) {
    check_rim_rows(
        row_count, [row_length](std::size_t) { return row_length; },
        [&rows_at_surface, row_length](std::size_t j, std::size_t i) {
            return rows_at_surface(static_cast<Eigen::Index>(j * row_length + i), 3) > k_no_power;
        });
}

template <class Size, class Through>
void k_Spot_Result::check_rim_rows(std::size_t count, const Size& size_of, const Through& came_through) {
    uncliped = false;
    const bool whole_first = symmetry == k_Type_Symmetry::NONE || symmetry == k_Type_Symmetry::YZ;
    const bool first_of_row = symmetry == k_Type_Symmetry::NONE || symmetry == k_Type_Symmetry::XZ;
    for (std::size_t j = 0; j < count && !uncliped; ++j) {
        const std::size_t n = size_of(j);
        if (n == 0) continue;
        if (j + 1 == count || (j == 0 && whole_first)) {
            for (std::size_t i = 0; i < n && !uncliped; ++i) uncliped = came_through(j, i);
        } else {
            uncliped = (first_of_row && came_through(j, 0)) || came_through(j, n - 1);
        }
    }
}

k_Spots_Matrix compute_spot_diagram(k_Spot_Result& result, const k_Ray_ID& id, const k_Surf_ID& surface) {
    if (!is_valid_ray_id(id)) return {};
    const k_Sphere* S = get_surface_by_id(surface);
    if (S == nullptr) return {};
    Analysis_Helpers::Grid_Starts grid;
    if (!result.pupil_filler.prepare_grid(id, grid, &result.grid_loss)) return {};

    // The workers trace the rays of the grid (in grid order, row after row)
    // and take their intercepts into the surface frame, each ray into its own
    // row, a block of rays per worker in one job from its start to its row
    // (no ray's row depends on the rays that share its block); the main
    // thread then keeps the rows with power and sums them in order. The spot
    // reads the rays where they arrive at the surface only.
    const std::uint64_t n = grid.size();
    Spot_Workspace& w = spot_workspace();
    w.fit(n);
    k_Tracer tracer;
    std::vector<bool> zooms(g_seq_surf_list.active_surfaces().size(), false);
    if (id.zoom < zooms.size()) zooms[id.zoom] = true;
    tracer.prepare(true, zooms);
    const bool focal = focal_at(id.zoom);
    const std::uint64_t workers = analysis_workers(n);
    const std::uint64_t least = std::max(k_least_block, (n + workers - 1) / workers);
    const auto trace_grid = [&](k_Row_Power power) {
        Task_Helpers::run_in_blocks(n, least, [&](std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t k = begin; k < end; ++k) grid.start_at(k, w.starts[k]);
            tracer.trace_rows(w.starts.data() + begin, end - begin, surface, focal, power,
                              w.all.row(static_cast<Eigen::Index>(begin)).data(), w.outcomes.data() + begin);
            rows_to_local(w.all, begin, end, *S, id.zoom, focal);
        });
    };
    trace_grid(k_Row_Power::passing);
    k_Bundle_Matrix& bundle = w.bundle;
    drop_powerless_rows(w.all, bundle);
    if (bundle.rows() == 0) {
        result.lost_grid = n;
        for (std::uint64_t k = 0; k < n; ++k)
            if (!is_ray_status_ok(w.outcomes[k].status)) {
                result.first_failure = w.outcomes[k].status;
                break;
            }
        // Whether the surface's own aperture stopped them: the rays that
        // arrive there with power, weighed as they arrive.
        trace_grid(k_Row_Power::arriving);
        for (std::uint64_t k = 0; k < n; ++k)
            result.stopped_at_surface += w.all(static_cast<Eigen::Index>(k), 3) > k_no_power;
        return {};
    }
    result.rays = static_cast<std::uint64_t>(bundle.rows());
    // The rim rays among those the spot holds.
    result.check_rim(w.all, grid.rows(), grid.columns());

    const k_Bundle_Spread spread = bundle_spread(bundle, result.symmetry);
    result.total_weight = spread.weight;
    result.rms = std::sqrt(spread.mean_squares.sum());
    const std::optional<Eigen::Vector3d> chief = chief_reference(id, surface, focal);
    result.chf2cen = chief ? Eigen::Vector2d(spread.centroid - chief->head<2>()) : spread.centroid;
    return bundle.leftCols<2>();
}

double airy_figure(std::uint64_t z) {
    if (!g_ref_rays.has_first_order(z)) return 0.0;
    const std::uint64_t pwl = g_system_wavelengths.pwl.value_at(z);
    if (pwl >= g_system_wavelengths.denlambdas.size()) return 0.0;
    // In vacuum, as it meets the absolute index of the image space.
    const double lambda = vacuum_wavelength(pwl, z);
    const k_Ray* chief = g_ref_rays.get_axial_chief(z);
    if (chief == nullptr) return 0.0;
    const k_Sphere* S = get_surface_by_id(chief->current.sur);
    if (S == nullptr) return 0.0;
    k_Param_RayTrace state;
    state.wl = pwl;
    state.zoom = z;
    state.state = chief->current;
    const double n = S->get_ray_index(S->ray_to_local(state), true).real();
    const bool focal = focal_at(z);
    const double D = g_ref_rays.get_ref_pupil(focal, z);
    if (!(D > 0.0)) return 0.0;
    const double F = focal ? g_ref_rays.get_focal_length(false, z) : 1.0;
    return std::fabs(2.44 * lambda * F / (D * n * 1000.0));
}

k_Type_Symmetry parse_symmetry(const std::string& text) {
    const auto& names = keyword_table<k_Type_Symmetry>();
    const std::string key = to_upper(text);
    if (!names.has_name(key)) throw APPception("While parsing symmetry: unrecognized symmetry type!");
    return names.get_value(key);
}
