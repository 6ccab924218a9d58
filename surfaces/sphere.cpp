// The sphere's shape operations: sag, derivatives, normal, intersection.
#include "surfaces/sphere.hpp"

#include <algorithm>
#include <cmath>

#include "base/near_zero.hpp"

namespace {

using S = k_Type_RayStatus;

}  // namespace

// A derived shape's constructor body runs after this one, so it can put its own type over SPHERE.
k_Sphere::k_Sphere(std::uint64_t N) : k_Surface(N) {
    surf_type = static_cast<std::int32_t>(k_Type_SurfType::SPHERE);
}

k_Sphere::~k_Sphere() = default;

// ---- sag and its derivatives ----------------------------------------------------

k_Type_RayStatus k_Sphere::conic_sag(double c, double k, double r2, double& sag) {
    // With c = 0.1, k = 0 and r2 = 36, d is 0.64 and the sag 3.6 / 1.8 = 2, which is 10 - 8 on a
    // sphere of radius 10. The form never divides by c, so c = 0 simply gives 0.
    const double d = 1.0 - (1.0 + k) * c * c * r2;
    // Beyond the equator or rim, or a value that is not a number.
    if (!(d >= 0.0)) return S::arithmetic_fault;
    sag = c * r2 / (1.0 + std::sqrt(d));
    return S::success;
}

k_Type_RayStatus k_Sphere::conic_sag_derivatives(double c, double k, double r, Eigen::Vector2d& d) {
    const double q = 1.0 - (1.0 + k) * c * c * r * r;
    // A vertical slope at the equator or rim, and no slope beyond it.
    if (!(q >= k_zero)) return S::arithmetic_fault;
    const double s = std::sqrt(q);
    // For c = 0.1, k = 0, r = 6: s = 0.8, the slope is 0.6 / 0.8 = 0.75 and the second derivative
    // 0.1 / 0.512, about 0.195.
    d = Eigen::Vector2d(c * r / s, c / (s * s * s));
    return S::success;
}

k_Type_RayStatus k_Sphere::sag_at(const Eigen::Vector2d& p, double& sag, std::uint64_t z) const {
    return conic_sag(curvature(z), 0.0, p.squaredNorm(), sag);
}

k_Type_RayStatus k_Sphere::sag_derivatives(double r, Eigen::Vector2d& d, std::uint64_t z) const {
    return conic_sag_derivatives(curvature(z), 0.0, r, d);
}

void k_Sphere::cartesian_derivatives(double d1, double d2, double x, double y, double c, k_Sag_Data& out) {
    const double b = x * x + y * y;
    const double r = std::sqrt(b);
    // On the axis the formulas below would divide 0 by 0. Their limit is taken instead: no slope,
    // and the same curvature c in x and y.
    if (r < k_zero) {
        out.dz_dx = out.dz_dy = 0.0;
        out.d2z_dx2 = out.d2z_dy2 = c;
        out.d2z_dxdy = 0.0;
        return;
    }
    const double r3 = b * r;
    out.dz_dx = x * d1 / r;
    out.dz_dy = y * d1 / r;
    // d2 bends along the radius and d1 / r across it; each second derivative mixes the two by
    // direction. At y = 0 this leaves d2 in x and d1 / r in y.
    out.d2z_dx2 = d2 * x * x / b + d1 * y * y / r3;
    out.d2z_dy2 = d2 * y * y / b + d1 * x * x / r3;
    out.d2z_dxdy = x * y * (d2 - d1 / r) / b;
}

k_Type_RayStatus k_Sphere::sag_and_normal(const Eigen::Vector2d& p, k_Sag_Data& out, std::uint64_t z) const {
    double sag = 0.0;
    if (const S s = sag_at(p, sag, z); s != S::success) return s;
    out.sag = sag;
    Eigen::Vector3d n;
    // The normal is wanted at a point on the surface, so the sag has to be known first and serves
    // as its z.
    if (const S s = normal_at(Eigen::Vector3d(p.x(), p.y(), sag), n, z); s != S::success) return s;
    out.normal = n;
    Eigen::Vector2d d;
    if (const S s = sag_derivatives(p.norm(), d, z); s != S::success) return s;
    cartesian_derivatives(d[0], d[1], p.x(), p.y(), curvature(z), out);
    return S::success;
}

k_Type_RayStatus k_Sphere::normal_at(const Eigen::Vector3d& p, Eigen::Vector3d& n, std::uint64_t z) const {
    const double c = curvature(z);
    // A plane has the same normal everywhere, and vertex_radius holds only a stand-off value of
    // 1e13 here, so p is not used.
    if (near_zero(c)) {
        n = Eigen::Vector3d(-0.0, -0.0, -1.0);
        return S::success;
    }
    return sphere_normal(c, vertex_radius.value_at(z), p, n);
}

k_Type_RayStatus k_Sphere::sphere_normal(double c, double R, const Eigen::Vector3d& p, Eigen::Vector3d& n) {
    // Where the sag is undefined (beyond the equator) so is the normal.
    if (!(1.0 - c * c * p.head<2>().squaredNorm() >= 0.0)) return S::arithmetic_fault;
    // The vector from the centre (0, 0, R) to p points towards -z at the vertex when R > 0. For R
    // = -10 it is (0, 0, 10) there, and the flip below turns it to -z as well, so both signs of R
    // share one convention.
    Eigen::Vector3d v(p.x(), p.y(), p.z() - R);
    const double g = v.squaredNorm();
    if (g > 0.0) v *= 1.0 / std::sqrt(g);
    if (R < 0.0) v = -v;
    // The equator test reads x and y only; a z that is not finite is caught here, before n is
    // written.
    if (!v.allFinite()) return S::arithmetic_fault;
    n = v;
    return S::success;
}

bool k_Sphere::in_sag_domain(const Eigen::Vector3d& p, std::uint64_t z) const {
    // A line usually cuts the full sphere twice. With R = 10 and a ray along z at height 6 the
    // cuts lie at z = 2 and z = 18, and only the first is kept. The equator itself is excluded.
    return std::abs(p.z()) < std::abs(vertex_radius.value_at(z));
}

bool k_Sphere::is_shape_unzoomed() const { return params[cuy_index].not_zoomed(); }

bool k_Sphere::sag_range(Eigen::Vector2d& range, std::uint64_t z) const {
    const double sa = bounding_semi_aperture();
    double v = 0.0;
    const bool evaluated = sag_at(Eigen::Vector2d(0.0, sa), v, z) == S::success && sa >= k_zero;
    // Without a usable semi-aperture the range runs to the equator, whose sag is R. This also
    // replaces a sag already evaluated for an aperture below 1e-13.
    if (!evaluated) v = vertex_radius.value_at(z);
    // The sphere's sag grows steadily in size away from the vertex, so the edge value and 0 bound
    // it. R = -10 with a semi-aperture of 6 gives (-2, 0).
    range = v < 0.0 ? Eigen::Vector2d(v, 0.0) : Eigen::Vector2d(0.0, v);
    return evaluated;
}

// ---- intersection -------------------------------------------------------------------

double k_Sphere::closest_approach(const Eigen::Vector3d& d, const Eigen::Vector3d& p, Eigen::Vector3d& S) {
    // S is read before it is written: the caller must put the reference point in it first.
    const double x = (S - p).dot(d);
    S = p + x * d;
    return x;
}

k_Type_RayStatus k_Sphere::conic_roots(double c, double k, const Eigen::Vector3d& p, const Eigen::Vector3d& d,
                                       Eigen::Vector2d& t) {
    // From the point of the line nearest the vertex the hit lies a short way
    // off whatever the radius: both the start and R = 1e13 keep their digits.
    Eigen::Vector3d q = Eigen::Vector3d::Zero();
    // The quadratic below is in the distance from q, not from p; t0 is added back when the roots
    // are stored.
    const double t0 = closest_approach(d, p, q);
    const double e = 1.0 + k;
    const double a = c * (d.x() * d.x() + d.y() * d.y() + e * d.z() * d.z());
    const double b = 2.0 * (c * (q.x() * d.x() + q.y() * d.y() + e * q.z() * d.z()) - d.z());
    const double g = c * (q.x() * q.x() + q.y() * q.y() + e * q.z() * q.z()) - 2.0 * q.z();
    const double disc = b * b - 4.0 * a * g;
    if (disc < 0.0) return S::skips_surface;
    double t1, t2;
    // The quadratic term also vanishes on curved conics, for instance for a ray along the axis of
    // a paraboloid (k = -1). The equation is then linear, and its one root fills both places.
    if (near_zero(a)) {
        if (near_zero(b)) return S::skips_surface;
        t1 = t2 = -g / b;
    } else {
        // The root of the larger magnitude first, the other from the product
        // of the roots: no cancellation.
        const double h = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        // For c = 0.1, k = 0 and a ray along z from (0, 6, 0): a = 0.1, b = -2, g = 3.6, so h =
        // 1.8 and the roots are 18 and 3.6 / 1.8 = 2.
        t1 = h / a;
        // h is 0 only when b and disc both are, so g is 0 too and both roots are 0; the test
        // avoids 0 / 0.
        t2 = h != 0.0 ? g / h : t1;
    }
    t = Eigen::Vector2d(std::min(t1, t2) + t0, std::max(t1, t2) + t0);
    return S::success;
}

k_Type_RayStatus k_Sphere::sphere_roots(const k_Param_RayTrace& ray, Eigen::Vector2d& t) const {
    return conic_roots(curvature(ray.zoom), 0.0, ray.state.pos, ray.state.dir, t);
}

k_Type_RayStatus k_Sphere::plane_point(const Eigen::Vector3d& p, const Eigen::Vector3d& d, Eigen::Vector3d& point,
                                       bool& in_plane) {
    in_plane = near_zero(d.z());
    if (in_plane) {
        if (!near_zero(p.z())) return S::skips_surface;
        point = p;
        return S::success;
    }
    // A plane behind the start is found as well.
    const Eigen::Vector3d P = p - (p.z() / d.z()) * d;
    if (!P.allFinite()) return S::arithmetic_fault;
    point = P;
    return S::success;
}

k_Type_RayStatus k_Sphere::plane_intersect(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
    bool in_plane = false;
    const S s = plane_point(ray.state.pos, ray.state.dir, point, in_plane);
    // A ray that lies in the plane has its start as the point, no aperture test.
    if (s != S::success || in_plane) return s;
    return contains(point, ray.zoom) ? S::success : S::out_of_ape;
}

bool k_Sphere::faces_ray(const k_Param_RayTrace& ray, const Eigen::Vector3d& P) const {
    Eigen::Vector3d n;
    if (normal_at(P, n, ray.zoom) != S::success) return false;
    const double s = ray.state.dir.dot(n);
    // Normals point towards -z at the vertex, so light travelling forwards gives a negative
    // product and reversed light a positive one. A ray that just grazes the surface (s = 0) faces
    // it in neither case.
    return enter_from_gls1.value_at(ray.zoom) ? s < 0.0 : s > 0.0;
}

k_Type_RayStatus k_Sphere::select_root(const k_Param_RayTrace& ray, std::span<const double> t,
                                       Eigen::Vector3d& point) const {
    const Eigen::Vector3d& p = ray.state.pos;
    const Eigen::Vector3d& d = ray.state.dir;
    const std::uint64_t z = ray.zoom;
    if (ray.sequential) {
        for (const double ti : t) {
            const Eigen::Vector3d P = p + ti * d;
            if (in_sag_domain(P, z) && faces_ray(ray, P)) {
                point = P;
                // The first candidate that fits decides, even outside the aperture; a later root
                // is not tried. The sign of ti is not tested, so a sequential ray may meet a
                // surface behind its start.
                return contains(P, z) ? S::success : S::out_of_ape;
            }
        }
        return S::skips_surface;
    }
    // The surface the ray stands on is not met again at the point it stands
    // on; any other surface is met there too, within 1e-13 either side.
    const bool own = ray.state.sur == surf_id;
    for (const double ti : t) {
        if (own ? ti < k_zero : ti <= -k_zero) continue;
        const Eigen::Vector3d P = p + ti * d;
        // Unlike the sequential case, a point outside the aperture lets the search go on to the
        // next root.
        if (in_sag_domain(P, z) && contains(P, z)) {
            point = P;
            return S::success;
        }
    }
    return S::skips_surface;
}

k_Type_RayStatus k_Sphere::intersect_shape(const k_Param_RayTrace& ray, Eigen::Vector3d& point) const {
    if (near_zero(curvature(ray.zoom))) return plane_intersect(ray, point);
    Eigen::Vector2d t;
    if (sphere_roots(ray, t) != S::success) return S::skips_surface;
    return select_root(ray, std::span<const double>(t.data(), 2), point);
}
