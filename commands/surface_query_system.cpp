#include "commands/surface_query_system.hpp"

#include <complex>

#include "lua/lua_tables.hpp"
#include "base/exceptions.hpp"
#include "commands/command_pattern.hpp"
#include "commands/surface_system.hpp"
#include "core/denizen_escort.hpp"
#include "core/zoom_state.hpp"
#include "ray_records/ray_state.hpp"
#include "surfaces/sphere.hpp"
#include "surfaces/surf_list.hpp"
#include "system/wavelength_list.hpp"

namespace Undo_UI {

namespace {

using P = k_Type_Params;

// The surface list an escort names; any other list is refused with the
// query's own message.
const k_Surf_List& surface_list_or_refuse(const k_DenizenEscort& e, const char* refusal) {
    const k_Surf_List* list = surface_list_of(e);
    if (!list) throw APPception(refusal);
    return *list;
}

// The surface at a position, after the list's position check.
const k_Sphere& surface_at(const k_Surf_List& list, std::uint64_t pos) {
    list.check_position(pos);
    const k_Sphere* s = list.get_surface(pos);
    if (!s) throw APPception("Surface position out of range!");
    return *s;
}

// The medium a query reads: a side of the surface at pos.
struct Medium_Side {
    const k_Surf_List& list;
    std::uint64_t pos;
    bool gls1;
};

// The side index() reads (see the header), with every check of the query in
// its order: list, zoom position, wavelength, keyword, surface position.
Medium_Side index_side(const std::string& id, std::uint64_t wl, std::uint64_t zoom) {
    const k_DenizenEscort e(id);
    const k_Surf_List& list = surface_list_or_refuse(e, "Index function expects a surface identifier!");
    checked_zoom_index(zoom);
    if (wl - 1 >= g_system_wavelengths.size()) throw APPception("Wavelength index out of range!");
    const std::uint64_t pos = item_index(e);
    const P k = e.get_prm();
    if (!list.is_sequential()) {
        if (k != P::GLS1 && k != P::GLS2) throw APPception("Index function expects GLS1 or GLS2 for NSEQs!");
        return {list, pos, k == P::GLS1};
    }
    if (k != P::NIL && k != P::GLS1 && k != P::GLS2) throw APPception("Invalid parameter for SEQ index!");
    // A sequential surface: the medium light leaves into, by its interaction
    // mode at the zoom position (its single value when RFR is not zoomed).
    const auto transmit = static_cast<unsigned long long>(k_Type_Interaction::TRANSMIT);
    return {list, pos, surface_at(list, pos).interaction.value_at(zoom_index(zoom)) != transmit};
}

// The index as two numbers; a medium that has none at that wavelength (its
// cached index is zero) is refused with the reason.
std::pair<double, double> parts(std::complex<double> n, const std::string& id, std::uint64_t wl,
                                const Medium_Side& m, std::uint64_t zoom) {
    if (n.real() == 0.0) {
        const std::string why = surface_at(m.list, m.pos).material_at(m.gls1, zoom)->index_fault(wl, zoom);
        if (!why.empty())
            throw APPception("index: no index of " + id + " at W " + std::to_string(wl + 1) + ": " + why);
    }
    return {n.real(), n.imag()};
}

}  // namespace

lua::Table Surf_Query_System::profile_data(lua_State* L, const std::string& id, double x, double y,
                                           std::uint64_t zoom) {
    const lua::Table result = lua::Table::create(L, 3, 0);
    const k_DenizenEscort e(id);
    const k_Surf_List& list = surface_list_or_refuse(e, "Surface profile data is associated with surfaces!");
    checked_zoom_index(zoom);
    k_Sag_Data d;
    if (list.get_profile_data(item_index(e), x, y, d, zoom_index(zoom)) != k_Type_RayStatus::success) return result;
    append_rows_to_luatbl(result,
                          {{d.sag, d.dz_dx, d.dz_dy},
                           {d.d2z_dx2, d.d2z_dy2, d.d2z_dxdy},
                           {d.normal.x(), d.normal.y(), d.normal.z()}},
                          true);
    return result;
}

std::pair<double, double> Surf_Query_System::index(const std::string& id, std::uint64_t wl, std::uint64_t zoom) {
    const Medium_Side m = index_side(id, wl, zoom);
    return parts(m.list.get_index(m.pos, m.gls1, wl - 1, zoom_index(zoom)), id, wl - 1, m, zoom_index(zoom));
}

std::pair<double, double> Surf_Query_System::index_at_point(const std::string& id, std::uint64_t wl,
                                                            const lua::Table& point, std::uint64_t zoom) {
    const k_Rows rows = luatbl_to_rows(point);
    if (rows.size() < 3 || rows[0].empty() || rows[1].empty() || rows[2].empty())
        throw APPception("Index function expects a point {x, y, z}!");
    const Medium_Side m = index_side(id, wl, zoom);
    k_Param_RayTrace ray;
    ray.wl = wl - 1;
    ray.zoom = zoom_index(zoom);
    // The point is global; the surface reads a ray's position in its own frame.
    const Eigen::Vector3d global(rows[0][0], rows[1][0], rows[2][0]);
    ray.state.pos = surface_at(m.list, m.pos).point_to_local(global, ray.zoom);
    return parts(m.list.get_index_at_point(m.pos, ray, m.gls1), id, wl - 1, m, ray.zoom);
}

double Surf_Query_System::omega(const std::string& id, std::uint64_t zoom) {
    const k_DenizenEscort e(id);
    const k_Surf_List& list = surface_list_or_refuse(e, "OMEGA function expects a surface identifier!");
    checked_zoom_index(zoom);
    const P k = e.get_prm();
    bool gls1 = false;
    if (list.is_sequential()) {
        if (k != P::GLS2 && k != P::NIL) throw APPception("OMEGA function always associated with GLS2 for SEQs!");
    } else {
        if (k != P::GLS1 && k != P::GLS2) throw APPception("OMEGA function requires GLS1 or GLS2 for NSEQs!");
        gls1 = k == P::GLS1;
    }
    return list.get_omega(item_index(e), gls1, zoom_index(zoom));
}

}  // namespace Undo_UI
