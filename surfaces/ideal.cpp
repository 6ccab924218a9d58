#include "surfaces/ideal.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "base/infinity.hpp"
#include "base/near_zero.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "materials/glasses_in_use.hpp"
#include "surfaces/surface_geometry.hpp"
#include "system/wavelength_list.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;

// The optics infinity with the sign of v.
double far(double v) { return std::copysign(k_infinity, v); }
bool good(S s) { return static_cast<std::int32_t>(s) < 7; }

}  // namespace

Eigen::Matrix3d rotation_onto_z(Eigen::Vector3d v) {
    if (v.z() < 0.0) v = -v;
    const Eigen::Vector3d axis = normalized_or_same(Eigen::Vector3d(v.y(), -v.x(), 0.0));
    const double theta = clamped_acos(v.z());
    const double a2 = axis.squaredNorm();
    if ((-k_zero < a2 && a2 < k_zero) || theta < k_zero) return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(theta, axis).toRotationMatrix();
}

k_Ideal::k_Ideal(std::uint64_t N) : k_Terse_Base(N) {
    surf_type = static_cast<std::int32_t>(k_Type_SurfType::IDEAL);
    k_Ideal::setup_prm_map();
    params[efl_index].set(0, 1.0);
    // Without a label the value calls nobody back yet.
    update_conjugates();
}

void k_Ideal::setup_prm_map() {
    k_Terse_Base::setup_prm_map();
    set_shape_prm(efl_index, P::EFL);
    set_shape_prm(mag_index, P::MAG);
}

std::vector<k_Type_Params> k_Ideal::get_active_params() const {
    std::vector<k_Type_Params> codes = k_Terse_Base::get_active_params();
    const auto ignr = std::find(codes.begin(), codes.end(), P::IGNR);
    codes.insert(ignr, {P::MAG, P::EFL});
    return codes;
}

void k_Ideal::param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) {
    k_Terse_Base::param_changed(code, prm_label, z);
    if (code == P::EFL || code == P::MAG) update_conjugates();
}

void k_Ideal::dezoom_param(k_Type_Params code, std::uint64_t z) {
    k_Terse_Base::dezoom_param(code, z);
    if (code == P::EFL || code == P::MAG) update_conjugates();
}

void k_Ideal::scale(double f) {
    k_NoticeHold hold;
    params[efl_index].scale(f);
    k_Terse_Base::scale(f);
    hold.deliver();
}

k_Denizen_Memento k_Ideal::get_memento() const { return shape_memento<k_Ideal>(k_Surface::get_memento()); }

std::string k_Ideal::shape_listing() const { return parameter_line(efl_index) + parameter_line(mag_index); }

// ---- conjugates ----------------------------------------------------------------------

std::pair<double, double> k_Ideal::conjugate_distances(std::uint64_t z) const {
    const double f = focal_length(z), m = magnification(z);
    if (std::abs(m) <= mag_min) return {m <= 0.0 ? -far(f) : far(f), f};
    if (std::abs(m) >= mag_max) return {-f, m <= 0.0 ? far(f) : -far(f)};
    return {(1.0 / m - 1.0) * f, (1.0 - m) * f};
}

std::uint64_t k_Ideal::match_conjugate_zoom() {
    if (params[efl_index].not_zoomed() && params[mag_index].not_zoomed()) {
        object_distance.dezoom(0);
        image_distance.dezoom(0);
        return 0;
    }
    object_distance.zoom();
    image_distance.zoom();
    return g_num_zooms;
}

void k_Ideal::update_conjugates() {
    const std::uint64_t last = match_conjugate_zoom();
    for (std::uint64_t i = 0; i <= last; ++i) {
        const auto [s, s_image] = conjugate_distances(i);
        object_distance.set(i, s);
        image_distance.set(i, s_image);
    }
}

std::pair<double, double> k_Ideal::reduced_conjugates(k_Param_RayTrace& ray) const {
    const std::uint64_t z = ray.zoom;
    const double dz = ray.state.dir.z();
    if (near_zero(dz)) {
        ray.status = S::too_steep_aoi;
        return {0.0, 0.0};
    }
    const bool from_gls1 = enter_from_gls1.value_at(z);
    // The indices of the two sides at the primary wavelength, relative to the
    // system's air there: EFL is the focal length that first order reports in
    // that air (the image of an object at infinity lies EFL behind, in air).
    k_Param_RayTrace primary = ray;
    primary.wl = system_wavelengths().pwl.value_at(z);
    const double air = air_index(primary.wl, z);
    const double na = get_ray_index(primary, from_gls1).real() / air;
    const double nb = get_ray_index(primary, !from_gls1).real() / air;
    if (!(na != 0.0 && nb != 0.0 && std::isfinite(na) && std::isfinite(nb))) {
        ray.status = S::null_index;
        return {0.0, 0.0};
    }
    const double s = object_distance.value_at(z), s_image = image_distance.value_at(z);
    const double A = std::abs(s) < k_infinity ? na * s : far(s);
    const double B = std::abs(s_image) < k_infinity ? nb * s_image : far(s_image);
    if (from_gls1) return dz > 0.0 ? std::pair{A, B} : std::pair{B, A};
    return dz > 0.0 ? std::pair{-B, -A} : std::pair{-A, -B};
}

k_Ideal_Reference k_Ideal::reference_geometry(const k_Param_RayTrace& in, double a, double b) const {
    const Eigen::Vector3d& d = in.state.dir;
    const Eigen::Vector3d& p = in.state.pos;
    // A ray that crosses against the sense of the conjugates (from the image
    // side back to the object side) is imaged with 1/MAG, so that the mapping
    // runs both ways: the image of the image point is the object point.
    const bool reverse = enter_from_gls1.value_at(in.zoom) ? d.z() < 0.0 : d.z() > 0.0;
    const double mag = magnification(in.zoom);
    const double m = reverse && mag != 0.0 ? 1.0 / mag : mag;
    k_Ideal_Reference G;
    if (near_zero(a)) {
        G.axis1 = -d;
        G.object_point = k_infinity * G.axis1;
        G.axis2 = d;
        G.image_point = k_infinity * d;
        return G;
    }
    // Where the incoming line meets the plane z = a.
    const double ox = p.x() + a * d.x() / d.z(), oy = p.y() + a * d.y() / d.z();
    if (std::abs(a) < k_infinity && std::abs(b) < k_infinity) {
        G.object_point = Eigen::Vector3d(ox, oy, a);
        G.image_point = Eigen::Vector3d(m * ox, m * oy, b);
        G.curvature1 = std::copysign(1.0 / G.object_point.norm(), a);
        G.curvature2 = std::copysign(1.0 / G.image_point.norm(), b);
        G.axis1 = normalized_or_same(G.object_point);
        G.axis2 = normalized_or_same(G.image_point);
    } else if (std::abs(a) == k_infinity) {
        // The object at infinity: the image in the focal plane along d.
        G.image_point = Eigen::Vector3d(b * d.x() / d.z(), b * d.y() / d.z(), b);
        G.curvature2 = std::copysign(1.0 / G.image_point.norm(), b);
        G.axis1 = -d;
        G.object_point = k_infinity * G.axis1;
        G.axis2 = normalized_or_same(G.image_point);
    } else {
        // The image at infinity: every ray of the object point leaves along the
        // line from it through the vertex, the dual of the object at infinity.
        G.object_point = Eigen::Vector3d(ox, oy, a);
        G.curvature1 = std::copysign(1.0 / G.object_point.norm(), a);
        G.axis1 = normalized_or_same(G.object_point);
        G.axis2 = -G.axis1;
        G.image_point = k_infinity * G.axis2;
    }
    return G;
}

// ---- the ray ---------------------------------------------------------------------------

k_Type_RayStatus k_Ideal::reference_point(double c, const Eigen::Matrix3d& R, const k_Param_RayTrace& ray,
                                          Eigen::Vector3d& point) {
    if (!ray.state.pos.allFinite() || !ray.state.dir.allFinite()) return S::arithmetic_fault;
    // Into the sphere's frame, whose vertex is this surface's.
    const Eigen::Vector3d p = R * ray.state.pos, d = R * ray.state.dir;
    Eigen::Vector3d hit;
    if (near_zero(c)) {
        bool in_plane = false;
        if (const S s = plane_point(p, d, hit, in_plane); s != S::success) return s;
    } else {
        Eigen::Vector2d t;
        if (conic_roots(c, 0.0, p, d, t) != S::success) return S::skips_surface;
        // As the sphere chooses for a sequential ray arriving from GLS1: the
        // first root on the hemisphere of the vertex where the surface faces
        // the ray.
        const double vertex_radius = 1.0 / c;
        bool found = false;
        for (const double ti : {t[0], t[1]}) {
            const Eigen::Vector3d X = p + ti * d;
            Eigen::Vector3d n;
            if (!(std::abs(X.z()) < std::abs(vertex_radius))) continue;
            if (sphere_normal(c, vertex_radius, X, n) != S::success || !(d.dot(n) < 0.0)) continue;
            hit = X;
            found = true;
            break;
        }
        if (!found) return S::skips_surface;
    }
    point = R.transpose() * hit;
    return S::success;
}

k_Param_RayTrace k_Ideal::transmit(const k_Param_RayTrace& in) const {
    k_Param_RayTrace out = in;
    if (!(std::abs(focal_length(in.zoom)) >= efl_min)) return faulted(out);
    const auto [a, b] = reduced_conjugates(out);
    if (!good(out.status)) return out;
    const k_Ideal_Reference G = reference_geometry(in, a, b);

    k_Param_RayTrace r = in;
    if (r.state.dir.z() < 0.0) r.state.dir = -r.state.dir;
    Eigen::Vector3d P1, P2, P3;
    if (!good(reference_point(G.curvature1, rotation_onto_z(G.axis1), r, P1))) return faulted(out);
    // Parallel to the axis from the object's sphere to the image's.
    r.state.pos = P1;
    r.state.dir = Eigen::Vector3d::UnitZ();
    if (!good(reference_point(G.curvature2, rotation_onto_z(G.axis2), r, P2))) return faulted(out);
    r.state.pos = P2;
    const Eigen::Vector3d u =
        G.image_point.norm() < 9999999999999.0 ? normalized_or_same(Eigen::Vector3d(G.image_point - P2)) : G.axis2;
    r.state.dir = u;
    // The ray goes on in its own sense along z.
    out.state.dir = in.state.dir.z() * u.z() < 0.0 ? Eigen::Vector3d(-u) : u;
    if (r.state.dir.z() < 0.0) r.state.dir = -r.state.dir;
    // Back along that line onto this surface's plane.
    if (!good(k_Terse_Base::intersect_shape(r, P3))) return faulted(out);
    out.state.pos = P3;
    redirect(in, out, P1, P2);
    return out;
}

k_Param_RayTrace k_Ideal::reflect(const k_Param_RayTrace& ray) const {
    k_Param_RayTrace out = k_Terse_Base::reflect(ray);
    out.state.E.setZero();
    return out;
}
