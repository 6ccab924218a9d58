#include "analysis/spot_data.hpp"

#include "base/exceptions.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "system/wavelength_list.hpp"

k_Spot_Data spot_data(const k_Spot_Request& request) {
    const std::uint64_t wl = request.wl ? *request.wl : g_system_wavelengths.pwl.get(request.zoom);
    const k_Surf_ID surface = request.surface ? *request.surface : k_Surf_ID{0, g_seq_surf_list.size() - 1};
    if (request.grid < 4 || request.grid > 30 || request.grid % 2 != 0)
        throw APPception("Grid size must be even number within [4, 30]!");
    k_Spot_Result result(request.grid, request.sym, k_spot_overfill);
    k_Spot_Data data;
    data.spots = compute_spot_diagram(result, {0, wl, request.zoom, request.field}, surface);
    if (data.spots.rows() == 0) return data;
    data.figures = result.figures();
    data.airy = airy_figure(request.zoom);
    return data;
}
