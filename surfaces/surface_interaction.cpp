// The ray at a surface: the coating computation, the new direction (Snell's
// law, the mirror, the grating equation), the position past the coating, and
// the statuses and bookkeeping of the ray that leaves. All vectors are in the
// surface frame.
#include <cmath>
#include <string_view>

#include "base/near_zero.hpp"
#include "materials/glasses_in_use.hpp"
#include "materials/thin_film_optics.hpp"
#include "surfaces/surface_geometry.hpp"
#include "surfaces/surface_media.hpp"

namespace {

using cd = std::complex<double>;
using S = k_Type_RayStatus;

double sign_of(double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }

// The ray's wavelength in micrometres, in vacuum: the grating's lines and
// phase meet the absolute indices of the media.
double wavelength_um(const k_Param_RayTrace& ray) { return vacuum_wavelength(ray.wl, ray.zoom); }

// The 3x3 matrix the field goes through: JM in the s-p block with USE_JM, the
// coating amplitudes (s, p) on the diagonal otherwise.
Eigen::Matrix3cd interface_jones(const k_SurfRay_Intrf& s, std::uint64_t z, cd amp_s, cd amp_p) {
    Eigen::Matrix3cd J = Eigen::Matrix3cd::Identity();
    if (s.use_jones.value_at(z)) {
        J.topLeftCorner<2, 2>() = s.jones.ref_at(z);
    } else {
        J(0, 0) = amp_s;
        J(1, 1) = amp_p;
    }
    return J;
}

// What the direction, the coating shift and the polarisation share at the hit
// point: the normal turned along the ray, np (N when d.N > 0, else -N), and, off
// the normal (|d x np|^2 > 1e-13), the unit s vector s = (d x np) / |d x np| and
// the unit tangential direction u = s x np. The same values s_vector,
// refracted_direction and coating_shift form there, to the bit: their a = np x d
// is -(d x np), so a / |a| = -s and a x np = -u.
struct k_Incidence {
    Eigen::Vector3d np;
    Eigen::Vector3d s;
    Eigen::Vector3d u;
    bool oblique = false;
};

k_Incidence incidence(const Eigen::Vector3d& d, const Eigen::Vector3d& N) {
    k_Incidence g;
    g.np = d.dot(N) > 0.0 ? N : Eigen::Vector3d(-N);
    const Eigen::Vector3d w = d.cross(g.np);
    const double w2 = w.squaredNorm();
    g.oblique = w2 > k_zero;
    if (g.oblique) {
        g.s = w / std::sqrt(w2);
        g.u = g.s.cross(g.np);
    }
    return g;
}

// Snell's law at the hit point: np turned towards d about the unit axis
// a = (np x d) / |np x d| by the angle of refraction theta, tan theta =
// Re(n1 sin i) / Re(n2 cos t), its cos and sin formed without the trigonometric
// functions. Along the normal (|np x d| = 0) the ray goes straight on.
Eigen::Vector3d refraction(const k_Incidence& g, const Eigen::Vector3d& d, const k_FilmQuery& q) {
    // t = a x np, the unit tangential direction the ray turns towards: -u off
    // the normal.
    Eigen::Vector3d t;
    if (g.oblique) {
        t = -g.u;
    } else {
        Eigen::Vector3d a = g.np.cross(d);
        normalize_or_keep(a);
        if (a.squaredNorm() <= k_zero) return d;
        t = a.cross(g.np);
    }
    const double tan_t = q.beta.real() / q.xi_exit.real();
    const double cos_t = 1.0 / std::sqrt(1.0 + tan_t * tan_t);
    return cos_t * g.np + (tan_t * cos_t) * t;
}

// The coating's lateral shift: q.shift along the unit tangential direction of
// the ray, none along the normal.
Eigen::Vector3d shift_of(const k_Incidence& g, const k_FilmQuery& q) {
    return g.oblique ? Eigen::Vector3d(-q.shift * g.u) : Eigen::Vector3d::Zero();
}

bool finite_geometry(const k_Param_RayTrace& ray, const k_DOE_Term& term) {
    return term.normal.allFinite() && ray.state.dir.allFinite() && ray.state.pos.allFinite();
}

}  // namespace

bool k_SurfRay_Intrf::is_finite_state(const k_Ray_State& s) {
    return s.dir.allFinite() && s.pos.allFinite() && s.E.allFinite() && std::isfinite(s.phase) &&
           std::isfinite(s.ncost.real()) && std::isfinite(s.ncost.imag());
}

// ---- the interface record ------------------------------------------------------

bool k_SurfRay_Intrf::coating_forward(const k_Param_RayTrace& ray) const {
    const bool carrier = film_on_gls1.value_at(ray.zoom);
    return !is_medium(ray.state.medium, carrier, ray.zoom);
}

double k_SurfRay_Intrf::film_thickness_factor(const Eigen::Vector3d& position, std::uint64_t z) const {
    const Eigen::Vector4d& t = film_deviation.ref_at(z);
    const double dx = position.x() - t[0], dy = position.y() - t[1];
    return std::fabs(t[2] + t[3] * (dx * dx + dy * dy));
}

double k_SurfRay_Intrf::film_total_thickness(std::uint64_t z) const {
    const Film& f = film.ref_at(z);
    return f ? f->thickness.ref_at(z) : 0.0;
}

void k_SurfRay_Intrf::fill_media_indices(const k_Param_RayTrace& ray, const Eigen::Vector3d& normal,
                                         k_FilmQuery& q) const {
    media_indices(ray, normal, ray_side(ray), q);
}

void k_SurfRay_Intrf::media_indices(const k_Param_RayTrace& ray, const Eigen::Vector3d& normal, bool side,
                                    k_FilmQuery& q) const {
    q.n_inc = get_ray_index(ray, side);
    q.n_exit = get_ray_index(ray, !side);
    q.cos_inc = std::min(1.0, std::fabs(ray.state.dir.dot(normal)));
    q.sin_inc = std::min(1.0, ray.state.dir.cross(normal).norm());
}

k_FilmQuery k_SurfRay_Intrf::make_interface_data(const k_Param_RayTrace& ray, const k_DOE_Term& term) const {
    k_FilmQuery q;
    q.forward = coating_forward(ray);
    q.wl_index = ray.wl;
    q.zoom = ray.zoom;
    q.thick_offset = film_thickness_factor(ray.state.pos, ray.zoom);
    fill_media_indices(ray, term.normal, q);
    return q;
}

// ---- statuses after the film computation ----------------------------------------

bool k_SurfRay_Intrf::check_transmission(int film_status, const k_FilmQuery& q, k_Param_RayTrace& ray) const {
    switch (film_status) {
        case Film_Status::null_index: ray.status = S::null_index; return false;
        case Film_Status::thick_metal: ray.status = S::thick_metal_layer; return false;
        case Film_Status::thick_tir: ray.status = S::thick_TIR_layer; return false;
        case Film_Status::normal:
        case Film_Status::evanescent:
            if (near_zero(q.xi_exit.real())) {
                ray.status = S::unexpected_TIR;
                return false;
            }
            return true;
        default:
            // A status the film computation does not give: its amplitudes mean nothing.
            ray.status = S::arithmetic_fault;
            return false;
    }
}

bool k_SurfRay_Intrf::check_reflection(int film_status, const k_FilmQuery& q, k_Param_RayTrace& ray) const {
    if (film_status == Film_Status::null_index) {
        ray.status = S::null_index;
        return false;
    }
    if (film_status < Film_Status::normal || film_status > Film_Status::evanescent) {
        ray.status = S::arithmetic_fault;
        return false;
    }
    if (interaction.ref_at(ray.zoom) != static_cast<unsigned long long>(k_Type_Interaction::TIR_ONLY)) return true;
    if (near_zero(q.xi_exit.real()) || film_status == Film_Status::thick_tir) return true;
    ray.status = S::could_not_TIR;
    return false;
}

// ---- directions ----------------------------------------------------------------

Eigen::Vector3d k_SurfRay_Intrf::refracted_direction(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                                     const k_FilmQuery& q) const {
    return refraction(incidence(ray.state.dir, term.normal), ray.state.dir, q);
}

namespace {

// The grating equation: the tangential wave vector of the incoming ray plus m g
// along the grating direction, completed with the normal part that the medium
// the light leaves into allows; zero where that part is not real.
Eigen::Vector3d grating_direction(const k_Param_RayTrace& ray, const k_DOE_Term& term, const k_FilmQuery& q,
                                  bool transmit) {
    const double lambda = wavelength_um(ray) / 1000.0;
    const Eigen::Vector3d& d = ray.state.dir;
    const Eigen::Vector3d& N = term.normal;
    const double s = d.dot(N);
    if ((s * N).squaredNorm() <= k_zero) return Eigen::Vector3d::Zero();
    Eigen::Vector3d t = d - s * N;
    normalize_or_keep(t);
    const Eigen::Vector3d Kt =
        (q.n_inc.real() / lambda) * d.dot(t) * t + (term.order * term.frequency) * term.grating_direction;
    Eigen::Vector3d ahead = s * N;
    normalize_or_keep(ahead);
    const double k_out = (transmit ? q.n_exit.real() : q.n_inc.real()) / lambda;
    const double kt2 = Kt.squaredNorm();
    if (kt2 > k_out * k_out) return Eigen::Vector3d::Zero();
    const double kn = std::sqrt(k_out * k_out - kt2);
    Eigen::Vector3d K = transmit ? Eigen::Vector3d(Kt + kn * ahead) : Eigen::Vector3d(Kt - kn * ahead);
    normalize_or_keep(K);
    return K;
}

}  // namespace

Eigen::Vector3d k_SurfRay_Intrf::diffracted_direction(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                                      const k_FilmQuery& q) const {
    return grating_direction(ray, term, q, true);
}

Eigen::Vector3d k_SurfRay_Intrf::diffracted_reflection(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                                       const k_FilmQuery& q) const {
    return grating_direction(ray, term, q, false);
}

// ---- positions and paths -----------------------------------------------------------

Eigen::Vector3d k_SurfRay_Intrf::coating_shift(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                               const k_FilmQuery& q) const {
    return shift_of(incidence(ray.state.dir, term.normal), q);
}

Eigen::Vector3d k_SurfRay_Intrf::transmitted_position(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                                      const Eigen::Vector3d& shift) const {
    const double T = film_total_thickness(ray.zoom);
    return ray.state.pos + shift + (T * sign_of(term.normal.dot(ray.state.dir))) * term.normal;
}

void k_SurfRay_Intrf::grating_correction(k_Param_RayTrace& out, const k_FilmQuery& q,
                                         const k_DOE_Term& term) const {
    // The grating adds m f (g.P) waves to the path, reflected as transmitted:
    // the direction rule adds m f g to the tangential wave vector either way,
    // and Fermat's principle asks the path for the same gradient.
    out.state.phase += wavelength_um(out) * term.phase / 1000.0;
    const double cos_out = std::fabs(term.normal.dot(out.state.dir));
    const cd l = cos_out * (out.state.type == k_Type_SegKind::T ? q.n_exit : q.n_inc);
    const double ratio = (out.state.ncost / l).real();
    out.state.ncost = l;
    // The power flux of the diffracted ray: a ratio that is negative or not a
    // number has no real amplitude.
    if (!(ratio >= 0.0) || !std::isfinite(ratio)) {
        out.status = S::arithmetic_fault;
        return;
    }
    out.state.E *= std::sqrt(ratio);
}

void k_SurfRay_Intrf::coating_path_term(k_Param_RayTrace& ray, const k_FilmQuery& q, bool transmit) const {
    if (q.shift == 0.0) return;
    ray.state.phase += (transmit ? 1.0 : 2.0) * q.beta.real() * q.shift;
}

// ---- the operations ----------------------------------------------------------------

k_Param_RayTrace k_SurfRay_Intrf::refract(const k_Param_RayTrace& in, const k_DOE_Term& term) const {
    return pass_interface(in, term, true);
}

k_Param_RayTrace k_SurfRay_Intrf::reflect(const k_Param_RayTrace& in, const k_DOE_Term& term) const {
    return pass_interface(in, term, false);
}

k_Param_RayTrace k_SurfRay_Intrf::pass_interface(const k_Param_RayTrace& in, const k_DOE_Term& term,
                                                 bool transmit) const {
    // One record for every outcome, so that it is built in place of the result.
    k_Param_RayTrace out = in;
    if (!finite_geometry(in, term)) {
        out.status = S::arithmetic_fault;
        return out;
    }
    const std::uint64_t z = in.zoom;
    const Eigen::Vector3d& d = in.state.dir;
    const Eigen::Vector3d& N = term.normal;
    const Film& coating = film.ref_at(z);
    const bool side = ray_side(in);

    // make_interface_data with the side found once; the direction of the walk and
    // the thickness profile matter only to layers.
    k_FilmQuery q;
    if (coating) {
        q.forward = coating_forward(in);
        q.thick_offset = film_thickness_factor(in.state.pos, z);
    }
    q.wl_index = in.wl;
    q.zoom = z;
    media_indices(in, N, side, q);
    if (q.n_exit.real() == 0.0) {
        out.status = S::null_index;
        return out;
    }
    Eigen::Matrix2cd A = Eigen::Matrix2cd::Zero();  // r_s, r_p; t_s, t_p
    const int film_status = (coating ? *coating : bare_stack).calc_amplitudes(q, k_AmplitudeView{A.data(), 2});
    if (!(transmit ? check_transmission(film_status, q, out) : check_reflection(film_status, q, out)))
        return out;
    // A reflected ray keeps the incoming n cos.
    if (transmit) out.state.ncost = q.xi_exit;
    // The weight |E|^2 Re(n cos) of a ray is the power it carries: into a
    // medium with loss the p wave carries Re(conj(n) cos) per |E|^2, not
    // Re(n cos), and its amplitude takes the ratio.
    if (transmit && !use_jones.value_at(z)) A(1, 1) *= Film_Optics::p_flux_scale(q);

    const k_Incidence g = incidence(d, N);
    const bool diffracted = term.order != 0.0;
    if (!diffracted) {
        out.state.dir = transmit ? refraction(g, d, q) : Eigen::Vector3d(d - (2.0 * d.dot(N)) * N);
    } else {
        const Eigen::Vector3d k =
            transmit ? diffracted_direction(in, term, q) : diffracted_reflection(in, term, q);
        if (k.squaredNorm() <= k_zero) {
            out.status = S::could_not_diffract;
            return out;
        }
        out.state.dir = k;
    }
    const Eigen::Vector3d shift = shift_of(g, q);
    out.state.pos = transmit ? transmitted_position(in, term, shift) : Eigen::Vector3d(in.state.pos + 2.0 * shift);
    const int column = transmit ? 1 : 0;
    if (use_jones.value_at(z))
        apply_polarisation(out, in, interface_jones(*this, z, A(0, column), A(1, column)), term);
    else
        polarise_diagonal(out, in, g.oblique ? g.s : s_vector(d, out.state.dir, N), N, A(0, column),
                          A(1, column));
    coating_path_term(out, q, transmit);
    out.state.type = transmit ? k_Type_SegKind::T : k_Type_SegKind::R;
    if (diffracted) grating_correction(out, q, term);
    if (out.status == S::arithmetic_fault || !is_finite_state(out.state)) {
        out = in;
        out.status = S::arithmetic_fault;
        return out;
    }
    if (transmit) {
        cross_from(out, side);
    } else {
        out.state.forward_sense = !out.state.forward_sense;
        out.status = medium_status(side, z);
    }
    return out;
}

void k_SurfRay_Intrf::redirect(const k_Param_RayTrace& in, k_Param_RayTrace& out, const Eigen::Vector3d& p1,
                               const Eigen::Vector3d& p2) const {
    cross_medium(out);
    out.state.type = k_Type_SegKind::T;
    // The optical path up to p1 in the medium the ray came through ...
    k_Param_RayTrace arrived = in;
    arrived.state.pos = p1;
    propagate_from(arrived, in.state.pos);
    out.state.phase = arrived.state.phase;
    // ... and from p2 on in the medium it leaves into.
    propagate_from(out, p2);
    out.state.E = in.state.E;
    rotate_field(in, out);
    k_FilmQuery q;
    q.forward = true;
    fill_media_indices(in, Eigen::Vector3d::UnitZ(), q);
    grating_correction(out, q, k_DOE_Term{});
    if (arrived.status == S::arithmetic_fault || out.status == S::arithmetic_fault || !is_finite_state(out.state))
        out = faulted(in);
}
