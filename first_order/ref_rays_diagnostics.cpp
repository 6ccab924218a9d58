// The status report of the reference rays: failed rays by slot, then the
// lines the steps of the last update collected.
#include <algorithm>
#include <iomanip>

#include "base/listing_stream.hpp"
#include "core/keyword_tables.hpp"
#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray_status.hpp"

namespace {

// A one-based number at least two characters wide, filled with "0".
void write_number(k_oStringStrm& s, std::uint64_t index) {
    s << std::setw(2) << std::setfill('0') << index + 1 << std::setfill(' ');
}

}  // namespace

std::string k_Ref_Rays::ray_label(const k_Ray_ID& id) const {
    k_oStringStrm s;
    s << keyword_table<k_Type_RefRay>().get_name(static_cast<k_Type_RefRay>(id.ray));
    // The store's own row of the axial point is no field.
    if (id.field == field_count && id.zoom < own_axial.size() && own_axial[id.zoom]) {
        s << " AX";
    } else {
        s << " F";
        write_number(s, id.field);
    }
    s << " W";
    write_number(s, id.wl);
    s << " Z";
    write_number(s, id.zoom);
    return s.str();
}

std::string k_Ref_Rays::ray_errors_text(std::uint64_t field, std::uint64_t wl, std::uint64_t z) const {
    const Slot* slot = find_slot(field, wl, z);
    if (!slot) return {};
    k_oStringStrm s;
    for (std::uint64_t k = 0; k < slot->size() && k < k_rays_per_slot; ++k) {
        const k_Ray* r = (*slot)[k].get();
        if (!r || is_ray_status_ok(r->status)) continue;
        s << (k == 0 ? " " : "  ") << ray_label({k, wl, z, field}) << ": "
          << keyword_table<k_Type_RayStatus>().get_name(r->status) << '\n';
    }
    std::string text = s.str();
    if (!text.empty()) text.pop_back();
    return text;
}

std::string k_Ref_Rays::status_text() const {
    // The zoom positions both the store and the system hold.
    const std::uint64_t zooms = std::min<std::uint64_t>(zoom_count, g_num_zooms + 1);
    k_oStringStrm s;
    s << "F1 PWL ray errors:\n";
    for (std::uint64_t z = 0; z < zooms; ++z) {
        const std::string t = ray_errors_text(axial_row(z), pwl.value_at(z), z);
        if (t.empty()) continue;
        s << 'Z';
        write_number(s, z);
        s << ":\n" << t << '\n';
    }
    s << "\nRemaining rays errors:\n";
    for (std::uint64_t z = 0; z < zooms; ++z) {
        s << 'Z';
        write_number(s, z);
        s << ":\n";
        for (std::uint64_t f = 0; f < rays.size(); ++f)
            for (std::uint64_t w = 0; w < wavelength_count; ++w) {
                if (f == axial_row(z) && w == pwl.value_at(z)) continue;
                const std::string t = ray_errors_text(f, w, z);
                if (!t.empty()) s << t << "\n\n";
            }
    }
    s << "Diagnostic errors:\n" << diagnostics;
    return s.str();
}
