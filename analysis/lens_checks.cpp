/*
 * Walks neighbouring surface pairs at each zoom position and collects a text line for each gap in
 * a non-gas medium that has no positive thickness, at the centre or at the edge. The centre test
 * comes first and ends the work on its pair, so a pair yields at most one line per zoom. Lengths
 * are multiplied by the light's direction, so one sign test serves before and after a mirror.
 */
#include "analysis/lens_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <Eigen/Core>

#include "base/infinity.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"
#include "core/keyword_tables.hpp"
#include "core/zoom_state.hpp"
#include "materials/material_interface.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

namespace Analysis_Helpers {

namespace {

bool transmits(const k_Sphere& s, std::uint64_t z) {
    return s.interaction.value_at(z) == static_cast<unsigned long long>(k_Type_Interaction::TRANSMIT);
}

// The sag of s along y at r, when it is defined there.
bool sag_at(const k_Sphere& s, double r, std::uint64_t z, double& sag) {
    return s.sag_at(Eigen::Vector2d(0.0, r), sag, z) == k_Type_RayStatus::success && std::isfinite(sag);
}

}  // namespace

std::vector<std::string> unbuildable_glass_warnings() {
    std::vector<std::string> lines;
    const std::uint64_t n = g_seq_surf_list.size();
    for (std::uint64_t z = 0; z <= g_num_zooms; ++z) {
        // Writing k + 1 < n avoids the unsigned wrap of n - 1 on an empty list. With 4 surfaces
        // the pairs are 1-2 and 2-3; the gap after surface 0 is not checked.
        for (std::uint64_t k = 1; k + 1 < n; ++k) {
            const k_Sphere& front = *g_seq_surf_list.get_surface(k);
            const k_Sphere& back = *g_seq_surf_list.get_surface(k + 1);
            if (front.ignore_flag.value_at(z) || back.ignore_flag.value_at(z)) continue;
            // The medium the light travels in from k to k + 1: a mirror's is
            // the one it returns into.
            const auto& medium = front.material_at(!transmits(front, z), z);
            if (!medium || medium->get_state() == k_Type_Matter::GAS) continue;
            const double along = g_seq_surf_list.direction_at(k + 1, z) ? 1.0 : -1.0;
            const double thi = front.param(k_Type_Params::THI).value_at(z);
            const std::string thi_label = to_display_label("THI " + front.get_label());
            const std::string where = " in " + medium->get_name() + " (zoom " + std::to_string(z + 1) + ")";
            // The negated test also catches a thickness that is not a number.
            if (!(along * thi > 0.0)) {
                k_oStringStrm s;
                s << "Warning: " << thi_label << " is " << thi << " mm" << (along < 0 ? ", against the light," : "")
                  << where << ": hold it with add_ineq";
                lines.push_back(s.str());
                continue;
            }
            const double r = std::min(front.get_semi_aperture(), back.get_semi_aperture());
            double sag_front = 0.0, sag_back = 0.0;
            // Without a usable radius or both sags there is no edge to compute, so the pair is
            // passed over.
            if (!(r > 0.0 && r < k_infinity) || !sag_at(front, r, z, sag_front) || !sag_at(back, r, z, sag_back))
                continue;
            // Travelling forward, thickness 2 with sags 1.5 in front and -1 behind gives 2 - 1 -
            // 1.5 = -0.5, a crossing. An edge of exactly 0 is not reported.
            const double edge = along * (thi + sag_back - sag_front);
            if (!(edge < 0.0)) continue;
            k_oStringStrm s;
            s << "Warning: " << to_display_label(front.get_label()) << " and " << to_display_label(back.get_label())
              << " cross" << where << ": the edge thickness at the semi-aperture " << r << " mm is " << edge
              << " mm: hold " << thi_label << " with add_ineq";
            lines.push_back(s.str());
        }
    }
    return lines;
}

}  // namespace Analysis_Helpers
