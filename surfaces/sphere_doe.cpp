// A ray passed through a shape: the normal and the diffractive term where it
// meets the surface, handed to the interface's refraction or reflection.
#include <array>
#include <cmath>

#include "base/near_zero.hpp"
#include "surfaces/sphere.hpp"
#include "surfaces/zernike_basis.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;

// The enum value doubles as the index into params, so the DP0 + k in zernike_doe_term relies on
// the DP codes being consecutive.
constexpr std::uint64_t index_of(P code) { return static_cast<std::uint64_t>(code); }

bool finite_term(const k_DOE_Term& t) {
    return t.normal.allFinite() && t.grating_direction.allFinite() && std::isfinite(t.frequency) &&
           std::isfinite(t.order) && std::isfinite(t.phase);
}

}  // namespace

// Normal and order are filled in every case; direction, frequency and phase keep the defaults of
// k_DOE_Term unless one of the pattern methods writes them.
k_DOE_Term k_Sphere::doe_term(const Eigen::Vector3d& P, const Eigen::Vector3d& n, std::uint64_t z) const {
    k_DOE_Term term;
    term.normal = n;
    // The point P hides the alias P here, but a name before :: is looked up among namespaces,
    // types and templates only, so P::DE0 still names the parameter code.
    term.order = params[index_of(P::DE0)].value_at(z);
    const auto mode = static_cast<k_Type_Diffractor>(doe_type.value_at(z));
    // An order near zero returns before the pattern's parameters are read, so a NaN coefficient
    // raises no fault then.
    if (mode == k_Type_Diffractor::NONE || near_zero(term.order)) return term;
    if (mode == k_Type_Diffractor::LINEAR) {
        if (grating_freq.value_at(z) > k_zero) linear_doe_term(P, z, term);
    } else if (mode == k_Type_Diffractor::ZERNIKE) {
        zernike_doe_term(P, z, term);
    }
    return term;
}

// Projects the grating vector g onto the tangent plane, taking n as a unit vector. For g = (0, 1,
// 0) and n = (0, 0.6, 0.8) the projection is (0, 0.64, -0.48) with length 0.8, so the direction is
// (0, 0.8, -0.6) and the frequency 0.8 f.
void k_Sphere::linear_doe_term(const Eigen::Vector3d& P, std::uint64_t z, k_DOE_Term& term) const {
    const Eigen::Vector3d& n = term.normal;
    const Eigen::Vector3d& g = grating_dir.ref_at(z);
    const double f = grating_freq.value_at(z);
    Eigen::Vector3d t = g - g.dot(n) * n;
    term.grating_direction = t;
    const double t2 = t.squaredNorm();
    if (t2 <= k_zero) {
        // The grating vector along the normal: no lines on the surface here.
        term.frequency = 0.0;
        term.phase = 0.0;
        return;
    }
    t /= std::sqrt(t2);
    term.grating_direction = t;
    term.frequency = t.dot(g) * f;
    term.phase = g.dot(P) * f * term.order;
}

void k_Sphere::zernike_doe_term(const Eigen::Vector3d& P, std::uint64_t z, k_DOE_Term& term) const {
    std::array<double, zernike_terms> a;
    std::uint64_t count = 0;
    for (std::uint64_t k = 0; k < zernike_terms; ++k) {
        a[k] = params[index_of(P::DP0) + k].value_at(z);
        // Ends one past the last non-zero coefficient: with only DP0 and DP4 set, count is 5.
        if (a[k] != 0.0) count = k + 1;  // a coefficient that is not a number counts
    }
    const double de1 = std::abs(params[index_of(P::DE1)].value_at(z));
    const double sa = std::abs(get_semi_aperture());
    // The scaling radius comes from DE1, else from the semi-aperture, else is 1, so the divisions
    // by rho never meet a zero.
    const double rho = de1 > k_zero ? de1 : (sa > k_zero ? sa : 1.0);
    const Eigen::Vector2d uv((P.x() - params[index_of(P::DE2)].value_at(z)) / rho,
                             (P.y() - params[index_of(P::DE3)].value_at(z)) / rho);
    const k_Zernike_Basis basis(uv, count);
    k_Zernike_Table table;
    basis.evaluate(table, false);
    basis.normalize(table, false);
    const k_Zernike_Sums W = basis.weighted_sum(table, a, false);
    // The phase gradient in the surface frame, its direction and size.
    Eigen::Vector3d G(W[1] / rho, W[2] / rho, 0.0);
    // Dividing by rho turns slopes over u and v into slopes over x and y: sums of 3 and 4 with rho
    // = 2 give G = (1.5, 2, 0) and g = 2.5.
    const double g = G.norm();
    // A zero gradient stays undivided, so direction and frequency come out zero instead of NaN.
    if (g > k_zero) G /= g;
    const Eigen::Vector3d& n = term.normal;
    Eigen::Vector3d t = G - n.dot(G) * n;
    const double t2 = t.squaredNorm();
    if (t2 > k_zero) t /= std::sqrt(t2);
    term.grating_direction = t;
    term.frequency = G.dot(t) * g;
    term.phase = W[0] * term.order;
}

// Returns true only when status is success. If the normal fails, term is left untouched.
bool k_Sphere::interface_term(const k_Param_RayTrace& ray, k_DOE_Term& term, k_Type_RayStatus& status) const {
    const std::uint64_t z = ray.zoom;
    Eigen::Vector3d n;
    status = normal_at(ray.state.pos, n, z);
    if (status != S::success) return false;
    if (static_cast<k_Type_Diffractor>(doe_type.value_at(z)) == k_Type_Diffractor::NONE) {
        term.normal = n;
        return true;
    }
    term = doe_term(ray.state.pos, n, z);
    // A coefficient or grating value that is not a number.
    if (!finite_term(term)) status = S::arithmetic_fault;
    return status == S::success;
}

k_Param_RayTrace k_Sphere::transmit(const k_Param_RayTrace& ray) const {
    k_DOE_Term term;
    k_Type_RayStatus status;
    if (interface_term(ray, term, status)) return refract(ray, term);
    // A failed ray keeps its incoming state; only its status changes.
    k_Param_RayTrace out = ray;
    out.status = status;
    return out;
}

k_Param_RayTrace k_Sphere::reflect(const k_Param_RayTrace& ray) const {
    k_DOE_Term term;
    k_Type_RayStatus status;
    if (interface_term(ray, term, status)) return k_SurfRay_Intrf::reflect(ray, term);
    k_Param_RayTrace out = ray;
    out.status = status;
    return out;
}
