/*
 * Adds a circular x section to the Qcon profile. section() evaluates the profile at (0, y) and
 * derives c' and the root s; both sag functions build the toric sag and slopes from these, and
 * sag_and_normal() adds the curvatures. The parameter hooks let the Qcon act and then treat CUX,
 * except scale(), which takes CUX first.
 */
#include "surfaces/toric.hpp"

#include <algorithm>
#include <cmath>

#include "base/near_zero.hpp"
#include "core/observer.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;

}  // namespace

k_Toric::k_Toric(std::uint64_t N) : k_Qcon(N) {
    surf_type = static_cast<std::int32_t>(k_Type_SurfType::TORIC);
    k_Toric::setup_prm_map();
}

void k_Toric::setup_prm_map() {
    k_Qcon::setup_prm_map();
    set_shape_prm(cux_index, P::CUX);
}

std::vector<k_Type_Params> k_Toric::get_active_params() const {
    std::vector<k_Type_Params> codes = k_Qcon::get_active_params();
    codes.push_back(P::CUX);
    return codes;
}

void k_Toric::param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) {
    k_Qcon::param_changed(code, prm_label, z);
    if (code == P::CUX) refresh_bounding_box(params[cux_index], z);
}

void k_Toric::zoom_param(k_Type_Params code) {
    k_Qcon::zoom_param(code);
    if (code != P::CUX) return;
    // With CUX zoomed, the box can differ from one zoom position to the next, so its limits need a
    // value per position too.
    box_max.zoom();
    box_min.zoom();
}

void k_Toric::scale(double f) {
    k_NoticeHold hold;
    // A curvature is an inverse length: scaling by f = 2 turns CUX 0.1 into 0.05.
    params[cux_index].scale(1.0 / f);
    k_Qcon::scale(f);
    hold.deliver();
}

k_Denizen_Memento k_Toric::get_memento() const { return shape_memento<k_Toric>(k_Surface::get_memento()); }

std::string k_Toric::shape_listing() const { return k_Qcon::shape_listing() + parameter_line(cux_index); }

bool k_Toric::is_shape_unzoomed() const { return k_Qcon::is_shape_unzoomed() && params[cux_index].not_zoomed(); }

// ---- the shape ---------------------------------------------------------------------

bool k_Toric::section(double x, double y, std::uint64_t z, Eigen::Vector3d& g, k_Sag_Terms& terms, double& cp,
                      double& s) const {
    const std::optional<k_Sag_Terms> profile = k_Qcon::sag_and_gradient(Eigen::Vector3d(0.0, y, 0.0), g, z);
    if (!profile) return false;
    terms = *profile;
    const double c = x_curvature(z);
    // e reaches zero where the profile meets the sweep axis and the arc's radius R - f vanishes.
    // With c = 0.1 and f = 2, e = 0.8 and c' = 0.125, an arc of radius 8.
    const double e = 1.0 - c * terms.sag;
    if (near_zero(e)) return false;
    cp = c / e;
    const double q = 1.0 - cp * cp * x * x;
    // The negated test also refuses a NaN. It keeps s away from zero, by which the callers divide.
    if (!(q >= k_zero)) return false;
    s = std::sqrt(q);
    return true;
}

std::optional<k_Sag_Terms> k_Toric::sag_and_gradient(const Eigen::Vector3d& p, Eigen::Vector3d& g,
                                                     std::uint64_t z) const {
    k_Sag_Terms terms;
    double cp, s;
    if (!section(p.x(), p.y(), z, g, terms, cp, s)) return std::nullopt;
    const double x = p.x();
    // With c' = 0.125 and x = 4, q = 0.75 and s = 0.866, so the arc adds 2 / 1.866 = 1.072, the
    // same as 8 - sqrt(64 - 16).
    terms.sag += cp * x * x / (1.0 + s);
    // g comes in with the profile's slope f' in y. Off the plane x = 0 that slope grows by 1/s,
    // because a change of f also changes the arc's radius.
    g = Eigen::Vector3d(cp * x / s, g.y() / s, -1.0);
    return terms;
}

k_Type_RayStatus k_Toric::sag_and_normal(const Eigen::Vector2d& p, k_Sag_Data& out, std::uint64_t z) const {
    Eigen::Vector3d g;
    k_Sag_Terms terms;
    double cp, s;
    if (!section(p.x(), p.y(), z, g, terms, cp, s)) return S::arithmetic_fault;
    const double x = p.x();
    const double zx = cp * x / s, zy = g.y() / s;
    const Eigen::Vector3d n = Eigen::Vector3d(zx, zy, -1.0) / std::sqrt(zx * zx + zy * zy + 1.0);
    if (!n.allFinite()) return S::arithmetic_fault;
    out.sag = terms.sag + cp * x * x / (1.0 + s);
    out.dz_dx = zx;
    out.dz_dy = zy;
    out.normal = n;
    // The profile's radial derivatives at y.
    Eigen::Vector2d d;
    if (const S status = sag_derivatives(p.y(), d, z); status != S::success) return status;
    const double s3 = std::pow(s, 3.0);
    out.d2z_dx2 = cp / s3;
    // This is f'/s differentiated along y, with d holding f' and f''. The first part comes from s,
    // since c' varies with f as c'^2 f'; at x = 0 only f'' remains.
    out.d2z_dy2 = (cp * cp * cp * x * x * d[0] * d[0] + d[1] * s * s) / s3;
    out.d2z_dxdy = cp * cp * x * d[0] / s3;
    return S::success;
}

bool k_Toric::sag_range(Eigen::Vector2d& range, std::uint64_t z) const {
    k_Qcon::sag_range(range, z);
    const double c = x_curvature(z);
    if (near_zero(c)) return true;
    // How far the XZ sections rise above or sink below the profile at x = h.
    // The rise grows with c' = c / (1 - c f), which is monotone in f: the ends
    // of the profile's range bound it. A section that closes before x = h
    // reaches its axis height 1/c.
    double h = bounding_semi_aperture();
    if (h < k_zero) h = std::abs(vertex_radius.value_at(z));
    // Starting at 0 keeps the profile itself, the section at x = 0, inside the range.
    double low = 0.0, high = 0.0;
    for (const double f : {range[0], range[1]}) {
        const double e = 1.0 - c * f;
        const double cp = c / e;
        const double q = 1.0 - cp * cp * h * h;
        // For a profile range of 0 to 2 with c = 0.1 and h = 4, the rises are 0.835 and 1.072, so
        // the range becomes 0 to 3.072.
        const double rise = (near_zero(e) || !(q >= k_zero)) ? 1.0 / c - f : cp * h * h / (1.0 + std::sqrt(q));
        low = std::min(low, rise);
        high = std::max(high, rise);
    }
    range = Eigen::Vector2d(range[0] + low, range[1] + high);
    return true;
}
