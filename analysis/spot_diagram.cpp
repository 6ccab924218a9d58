#include "analysis/spot_diagram.hpp"

#include <cmath>
#include <memory>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "rays/ray_status.hpp"
#include "rays/ref_rays.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"

namespace {

bool focal_at(std::uint64_t z) { return g_system_settings.focal_mode.value_at(z) == 1; }

double field_power(const Eigen::Vector3cd& E) { return E.squaredNorm(); }

}  // namespace

k_Bundle_Matrix drop_powerless_rows(const k_Bundle_Matrix& bundle) {
    Eigen::Index kept = 0;
    for (Eigen::Index i = 0; i < bundle.rows(); ++i) kept += bundle(i, 3) > k_no_power;
    k_Bundle_Matrix out(kept, 4);
    Eigen::Index r = 0;
    for (Eigen::Index i = 0; i < bundle.rows(); ++i)
        if (bundle(i, 3) > k_no_power) out.row(r++) = bundle.row(i);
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
    uncliped = false;
    const bool whole_first = symmetry == k_Type_Symmetry::NONE || symmetry == k_Type_Symmetry::YZ;
    const bool first_of_row = symmetry == k_Type_Symmetry::NONE || symmetry == k_Type_Symmetry::XZ;
    auto check = [&](const k_Ray* ray) {
        if (ray != nullptr && !is_lost_ray(*ray)) uncliped = true;
    };
    for (std::size_t j = 0; j < rows.size() && !uncliped; ++j) {
        const auto& row = rows[j];
        if (row.empty()) continue;
        if (j + 1 == rows.size() || (j == 0 && whole_first)) {
            for (const k_Ray* ray : row) check(ray);
        } else {
            if (first_of_row) check(row.front());
            check(row.back());
        }
    }
}

k_Spots_Matrix compute_spot_diagram(k_Spot_Result& result, const k_Ray_ID& id, const k_Surf_ID& surface) {
    if (!is_valid_ray_id(id)) return {};
    const k_Sphere* S = get_surface_by_id(surface);
    if (S == nullptr) return {};
    const Analysis_Helpers::Start_Rows starts = result.pupil_filler.gen_pupil_rays(id);

    // The rays are owned here, so that an exception cannot leak them.
    std::vector<std::unique_ptr<k_Ray>> owned;
    k_Ray_Rows rows;
    std::vector<k_Ray*> flat;
    rows.reserve(starts.size());
    for (const auto& row : starts) {
        std::vector<k_Ray*> ray_row;
        ray_row.reserve(row.size());
        for (const k_Param_RayTrace& start : row) {
            owned.push_back(std::make_unique<k_Ray>(start));
            ray_row.push_back(owned.back().get());
            flat.push_back(owned.back().get());
        }
        rows.push_back(std::move(ray_row));
    }
    k_Tracer tracer(1e-6, 1000);
    tracer.trace_rays(flat, true);

    const bool focal = focal_at(id.zoom);
    k_Bundle_Matrix bundle =
        drop_powerless_rows(focal ? bundle_transform_a(flat, surface, true) : bundle_transform_b(flat, surface, true));
    if (bundle.rows() == 0) return {};
    result.rays = static_cast<std::uint64_t>(bundle.rows());
    bundle_to_local(bundle, *S, id.zoom, focal);
    result.check_rim(rows);

    Eigen::Vector2d sums, squares;
    const double W = bundle_sums(bundle, sums, squares);
    result.total_weight = W;
    Eigen::Vector2d centroid = sums / W;
    const Eigen::Vector2d mean_squares = squares / W;
    Analysis_Helpers::symmetrise_centroid(centroid, result.symmetry);
    result.rms = rms_about(centroid, mean_squares);

    const std::optional<Eigen::Vector3d> chief = chief_reference(id, surface, focal);
    result.chf2cen = chief ? Eigen::Vector2d(centroid - chief->head<2>()) : centroid;
    return bundle.leftCols<2>();
}

double airy_figure(std::uint64_t z) {
    if (!g_ref_rays.has_first_order(z)) return 0.0;
    const std::uint64_t pwl = g_system_wavelengths.pwl.value_at(z);
    if (pwl >= g_system_wavelengths.denlambdas.size()) return 0.0;
    const double lambda = g_system_wavelengths.denlambdas[pwl]->wl.value_at(z);
    const k_Ray* chief = g_ref_rays.get_ref_ray({0, pwl, z, 0});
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
