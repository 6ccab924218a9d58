// The field vector of a ray at an interface: the s and p bases of the incoming
// and the outgoing ray, the coating's amplitudes or the user's Jones matrix,
// the apodization; and the turn of the field when a ray changes direction away
// from any surface. The coating's phase is the phase of its complex amplitudes
// and lives in the field vector alone: the optical path never counts it.
#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "base/near_zero.hpp"
#include "ray_records/ray_frames.hpp"
#include "surfaces/surface_geometry.hpp"
#include "surfaces/surface_media.hpp"

namespace {

// A real matrix times a complex vector, real and imaginary parts apart.
Eigen::Vector3cd times(const Eigen::Matrix3d& m, const Eigen::Vector3cd& v) {
    Eigen::Vector3cd r;
    r.real() = m * v.real();
    r.imag() = m * v.imag();
    return r;
}

// The s direction of the outgoing ray: the incoming s while the ray stays in the
// plane of incidence; otherwise the outgoing ray's own, on the same side.
Eigen::Vector3d outgoing_s(const Eigen::Vector3d& s, const Eigen::Vector3d& normal, const Eigen::Vector3d& d_out) {
    if (std::fabs(s.dot(d_out)) < k_zero) return s;
    Eigen::Vector3d s_out = d_out.cross(normal);
    normalize_or_keep(s_out);
    if (s.dot(s_out) < 0.0) s_out = -s_out;
    return s_out;
}

}  // namespace

Eigen::Vector3d k_SurfRay_Intrf::s_vector(const Eigen::Vector3d& d_in, const Eigen::Vector3d& d_out,
                                          const Eigen::Vector3d& normal) {
    const Eigen::Vector3d n = d_in.dot(normal) > 0.0 ? normal : Eigen::Vector3d(-normal);
    const Eigen::Vector3d w = d_in.cross(n);
    const double w2 = w.squaredNorm();
    if (w2 > k_zero) return w / std::sqrt(w2);
    // Normal incidence: the plane of the outgoing ray, if it has one ...
    const Eigen::Vector3d v = d_out.cross(n);
    const double v2 = v.squaredNorm();
    if (!(v2 < k_zero)) return (d_in.dot(d_out) >= 0.0 ? 1.0 : -1.0) * (v / std::sqrt(v2));
    // ... or any fixed direction across the normal: (1, 0, 1) without its normal
    // part, (0, 1, 0) for a normal along (1, 0, 1) itself.
    Eigen::Vector3d u(1.0, 0.0, 1.0);
    u -= u.dot(n) * n;
    if (u.squaredNorm() <= k_zero) {
        u = Eigen::Vector3d::UnitY();
        u -= u.dot(n) * n;
    }
    normalize_or_keep(u);
    return u;
}

Eigen::Matrix3d k_SurfRay_Intrf::polarisation_basis(const Eigen::Vector3d& s, const Eigen::Vector3d& d) {
    Eigen::Matrix3d b;
    b.col(0) = s;
    b.col(1) = d.cross(s);
    b.col(2) = d;
    return b;
}

Eigen::Vector3cd k_SurfRay_Intrf::apply_user_jones(const k_Param_RayTrace& in, const Eigen::Matrix3cd& J) {
    k_Ray_Frames axes;
    axes.init_from_settings();
    axes.set_local_axes(in.state.dir);
    // to_global has the ray's local x, y and direction as columns: L.
    return times(axes.to_global, J * times(axes.to_local, in.state.E));
}

void k_SurfRay_Intrf::apodize(k_Param_RayTrace& ray) const {
    const Eigen::Vector4d& w = apodization.ref_at(ray.zoom);
    if (std::fabs(w[2]) <= k_zero && std::fabs(w[3]) <= k_zero) return;
    const double dx = ray.state.pos.x() - w[0], dy = ray.state.pos.y() - w[1];
    ray.state.E *= std::exp(-w[2] * dx * dx - w[3] * dy * dy);
}

namespace {

// The components (s, d x s, d) of a field in the basis of the incoming ray,
// real and imaginary parts apart (values held in registers, never taken apart
// from complex numbers in memory).
struct k_Field_Parts {
    double re[3];
    double im[3];
};

k_Field_Parts incoming_parts(const Eigen::Vector3d& s, const Eigen::Vector3d& d_in, const Eigen::Vector3cd& e) {
    const Eigen::Vector3d p = d_in.cross(s);
    return {{s.dot(e.real()), p.dot(e.real()), d_in.dot(e.real())},
            {s.dot(e.imag()), p.dot(e.imag()), d_in.dot(e.imag())}};
}

// Component k times the complex number (ar, ai), as the complex product forms it.
void scale_part(k_Field_Parts& f, int k, double ar, double ai) {
    const double r = f.re[k], i = f.im[k];
    f.re[k] = ar * r - ai * i;
    f.im[k] = ar * i + ai * r;
}

// out's field from its components in the basis of the outgoing ray.
void set_outgoing_field(k_Param_RayTrace& out, const Eigen::Vector3d& s, const Eigen::Vector3d& normal,
                        const k_Field_Parts& f) {
    const Eigen::Vector3d& d_out = out.state.dir;
    const Eigen::Vector3d s_out = outgoing_s(s, normal, d_out);
    const Eigen::Vector3d p_out = d_out.cross(s_out);
    out.state.E.real() = f.re[0] * s_out + f.re[1] * p_out + f.re[2] * d_out;
    out.state.E.imag() = f.im[0] * s_out + f.im[1] * p_out + f.im[2] * d_out;
}

}  // namespace

void k_SurfRay_Intrf::apply_polarisation(k_Param_RayTrace& out, const k_Param_RayTrace& in,
                                         const Eigen::Matrix3cd& J, const k_DOE_Term& term) const {
    // E_out = B_out J B_in^T E_in with B = [s, d x s, d], written out vector by
    // vector.
    const Eigen::Vector3d& d_in = in.state.dir;
    const Eigen::Vector3d s = s_vector(d_in, out.state.dir, term.normal);
    const bool user = use_jones.value_at(in.zoom);
    k_Field_Parts f = incoming_parts(s, d_in, user ? apply_user_jones(in, J) : in.state.E);
    if (!user) {
        Eigen::Vector3cd spd;
        for (int k = 0; k < 3; ++k) spd[k] = {f.re[k], f.im[k]};
        spd = J * spd;
        for (int k = 0; k < 3; ++k) f.re[k] = spd[k].real(), f.im[k] = spd[k].imag();
    }
    set_outgoing_field(out, s, term.normal, f);
    apodize(out);
}

void k_SurfRay_Intrf::polarise_diagonal(k_Param_RayTrace& out, const k_Param_RayTrace& in, const Eigen::Vector3d& s,
                                        const Eigen::Vector3d& normal, std::complex<double> a_s,
                                        std::complex<double> a_p) const {
    // J spd with J = diag(a_s, a_p, 1): the zero terms of the 3x3 product add
    // nothing but the sign of a zero.
    k_Field_Parts f = incoming_parts(s, in.state.dir, in.state.E);
    scale_part(f, 0, a_s.real(), a_s.imag());
    scale_part(f, 1, a_p.real(), a_p.imag());
    set_outgoing_field(out, s, normal, f);
    apodize(out);
}

void k_SurfRay_Intrf::rotate_field(const k_Param_RayTrace& from, k_Param_RayTrace& to) {
    rotate_field(from.state.dir, to);
}

void k_SurfRay_Intrf::rotate_field(const Eigen::Vector3d& from_dir, k_Param_RayTrace& to) {
    const Eigen::Vector3d c = from_dir.cross(to.state.dir);
    const double c2 = c.squaredNorm();
    if (!(c2 > k_zero)) return;
    const double len = std::sqrt(c2);
    const double angle = std::asin(std::min(1.0, len));
    to.state.E = times(Eigen::AngleAxisd(angle, c / len).toRotationMatrix(), to.state.E);
}
