/*
 * Fills in the defaults of a spot request, computes the spot with its figures, and words the
 * reason when no ray is left. spot_data passes one k_Spot_Result through compute_spot_diagram,
 * which records in it the grid loss, the counts of lost and stopped rays and the first failure.
 * empty_spot_text reads those records, so it needs the same object after that call; it leaves a
 * grid loss to grid_loss_text.
 */
#include "analysis/spot_data.hpp"

#include "base/exceptions.hpp"
#include "core/keyword_tables.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/ray_geometry.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/wavelength_list.hpp"

k_Spot_Data spot_data(const k_Spot_Request& request) {
    const std::uint64_t wl = request.wl ? *request.wl : g_system_wavelengths.pwl.get(request.zoom);
    const k_Surf_ID surface = request.surface ? *request.surface : k_Surf_ID{0, g_seq_surf_list.size() - 1};
    if (request.grid < 4 || request.grid > 30 || request.grid % 2 != 0)
        throw APPception("Grid size must be even number within [4, 30]!");
    k_Spot_Result result(request.grid, request.sym, k_spot_overfill);
    k_Spot_Data data;
    const k_Ray_ID id{0, wl, request.zoom, request.field};
    data.spots = compute_spot_diagram(result, id, surface);
    if (data.spots.rows() == 0) {
        data.error = empty_spot_text(result, id);
        return data;
    }
    data.figures = result.figures();
    data.airy = airy_figure(request.zoom);
    return data;
}

std::string empty_spot_text(const k_Spot_Result& result, const k_Ray_ID& id) {
    if (result.grid_loss != Analysis_Helpers::k_Grid_Loss::none) return grid_loss_text(result.grid_loss, id);
    const std::string slot = g_ref_rays.ray_label(id).substr(3);
    // The order of these tests matters: a bad id and a missing surface both end the computation
    // before a ray is traced and leave lost_grid at 0, so the id must be ruled out first.
    if (!is_valid_ray_id(id)) return "No spot: " + slot + " is not in the system";
    if (result.lost_grid == 0) return "No spot: the surface is not in the system";
    const std::string none =
        "No spot: none of the " + std::to_string(result.lost_grid) + " rays of the grid of " + slot;
    if (result.stopped_at_surface > 0)
        return none + " passes the surface: its aperture stops the " + std::to_string(result.stopped_at_surface) +
               " that reach it with power";
    std::string text = none + " reaches the surface with power";
    // Still success when the lost rays traced without failing but carry no power; then no status
    // is named.
    if (result.first_failure != k_Type_RayStatus::success)
        text += ", the first that fails with " + keyword_table<k_Type_RayStatus>().get_name(result.first_failure);
    return text;
}

std::string grid_loss_text(Analysis_Helpers::k_Grid_Loss loss, const k_Ray_ID& id) {
    using Loss = Analysis_Helpers::k_Grid_Loss;
    const k_Ref_Rays& R = g_ref_rays;
    // "F01 W01 Z01", the chief ray's label without its kind.
    const std::string slot = R.ray_label(id).substr(3);
    // Names the first ray from first to last that exists and failed. Absent rays are passed over,
    // and when none failed the slot's rays are reported as missing.
    const auto failed_ray = [&](std::uint64_t first, std::uint64_t last) -> std::string {
        for (std::uint64_t k = first; k <= last; ++k) {
            const k_Ray* ray = R.get_ref_ray({k, id.wl, id.zoom, id.field});
            if (ray && !is_ray_status_ok(ray->status))
                return R.ray_label({k, id.wl, id.zoom, id.field}) + ": " +
                       keyword_table<k_Type_RayStatus>().get_name(ray->status);
        }
        return "the reference rays of " + slot + " are missing";
    };
    const std::string lead = "No pupil grid: ";
    switch (loss) {
    case Loss::none:
        return {};
    case Loss::no_reference_rays:
        if (!R.has_first_order(id.zoom)) return lead + "no first-order data at zoom " + std::to_string(id.zoom + 1);
        return lead + failed_ray(0, 0);
    case Loss::marginal_failed:
        // Ray 0 is the chief, which the case above covers, so the search starts at 1.
        return lead + failed_ray(1, k_Ref_Rays::k_rays_per_slot - 1);
    case Loss::extent_zero:
        return lead + "the pupil extent of " + slot + " is zero";
    case Loss::extent_not_finite:
        return lead + "the pupil extent of " + slot + " is not finite";
    }
    return {};
}
