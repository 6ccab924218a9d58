#include "surfaces/qcon.hpp"

#include <algorithm>
#include <cmath>

#include "base/near_zero.hpp"
#include "core/observer.hpp"
#include "core/zoom_state.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;

// The recurrence Q_{m+1} = (A_m + B_m x) Q_m - C_m Q_{m-1} of P_m^(0,4)(2x - 1):
// with a = (2m + 5)(m + 3) / ((m + 1)(m + 5)), b = -4 (2m + 5) / ((m + 1)(m + 2)(m + 5)),
// A = b - a, B = 2a, C = m (m + 3)(m + 4) / ((m + 1)(m + 2)(m + 5)); each the
// double nearest the fraction (one division of exact integers).
constexpr std::array<double, 7> k_A = {-5.0,          -28.0 / 9.0,   -18.0 / 7.0, -187.0 / 80.0,
                                       -299.0 / 135.0, -15.0 / 7.0, -323.0 / 154.0};
constexpr std::array<double, 7> k_B = {6.0, 14.0 / 3.0, 30.0 / 7.0, 33.0 / 8.0, 182.0 / 45.0, 4.0, 306.0 / 77.0};
constexpr std::array<double, 8> k_C = {0.0,         5.0 / 9.0, 5.0 / 7.0, 63.0 / 80.0, 112.0 / 135.0,
                                       6.0 / 7.0, 135.0 / 154.0, 0.0};

}  // namespace

k_Qcon::k_Qcon(std::uint64_t N) : k_Itr_Surf(N) {
    surf_type = static_cast<std::int32_t>(k_Type_SurfType::QCON);
    k_Qcon::setup_prm_map();
    // NRAD holds the radius in use from the start, so that a copy of the
    // parameters (memento, change of type, script) is the same surface.
    params[nrad_index].set(0, norm_radius.value_at(0));
}

void k_Qcon::setup_prm_map() {
    k_Conic::setup_prm_map();
    set_shape_prm(nrad_index, P::NRAD);
    for (std::int32_t m = 0; m < 7; ++m) set_shape_prm(ep0_index + static_cast<std::uint64_t>(m), param_offset(P::EP0, m));
}

std::vector<k_Type_Params> k_Qcon::get_active_params() const {
    std::vector<k_Type_Params> codes = k_Conic::get_active_params();
    const auto cony = std::find(codes.begin(), codes.end(), P::CONY);
    if (cony == codes.end()) return codes;
    std::array<P, 8> own;
    own[0] = P::NRAD;
    for (std::int32_t m = 0; m < 7; ++m) own[static_cast<std::size_t>(m) + 1] = param_offset(P::EP0, m);
    codes.insert(cony + 1, own.begin(), own.end());
    return codes;
}

// ---- derived members ------------------------------------------------------------

void k_Qcon::update_norm_radius(bool all, std::uint64_t z) {
    auto store = [&](std::uint64_t p) {
        k_Variator& nrad = params[nrad_index];
        const double n = std::abs(nrad.value_at(p));
        const double h = std::abs(get_semi_aperture());
        const double radius = n >= k_zero ? n : (h >= k_zero ? h : 1.0);
        norm_radius.set(p, radius);
        // NRAD 0 takes the radius of the moment: NRAD keeps it, so that the
        // parameters alone restore this surface whatever its aperture then is.
        if (n < k_zero && !nrad.is_reacting(p)) nrad.set(p, radius);
    };
    if (norm_radius.not_zoomed())
        store(0);
    else if (all)
        for (std::uint64_t p = 0; p <= g_num_zooms; ++p) store(p);
    else
        store(z);
}

void k_Qcon::update_coefficient_terms(bool all, std::uint64_t z) {
    auto store = [&](std::uint64_t p) {
        top_term.set(p, std::max<std::uint64_t>(highest_term(p), 2));
        coef_norm.set(p, std::sqrt(coef_sum_squares(p)));
    };
    if (top_term.not_zoomed())
        store(0);
    else if (all)
        for (std::uint64_t p = 0; p <= g_num_zooms; ++p) store(p);
    else
        store(z);
}

bool k_Qcon::coefficients_unzoomed() const {
    for (std::uint64_t i = ep0_index; i < ep0_index + 7; ++i)
        if (!params[i].not_zoomed()) return false;
    return true;
}

void k_Qcon::param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z) {
    k_Itr_Surf::param_changed(code, prm_label, z);
    if (code == P::NRAD) {
        update_norm_radius(params[nrad_index].not_zoomed(), z);
        refresh_bounding_box(params[nrad_index], z);
    } else if (is_coefficient(code)) {
        // A coefficient held once shapes every position of zoomed terms.
        const k_Variator& a = params[ep0_index + static_cast<std::uint64_t>(code) - static_cast<std::uint64_t>(P::EP0)];
        update_coefficient_terms(a.not_zoomed(), z);
        refresh_bounding_box(a, z);
    }
}

void k_Qcon::zoom_param(k_Type_Params code) {
    k_Itr_Surf::zoom_param(code);
    if (code == P::NRAD) {
        norm_radius.zoom();
    } else if (is_coefficient(code)) {
        top_term.zoom();
        coef_norm.zoom();
    } else {
        return;
    }
    box_max.zoom();
    box_min.zoom();
}

void k_Qcon::dezoom_param(k_Type_Params code, std::uint64_t z) {
    k_Itr_Surf::dezoom_param(code, z);
    if (code == P::NRAD) {
        norm_radius.dezoom(z);
    } else if (is_coefficient(code)) {
        if (coefficients_unzoomed()) {
            top_term.dezoom(z);
            coef_norm.dezoom(z);
        } else {
            // The others stay zoomed: every position now sees this one's value.
            update_coefficient_terms(true, z);
        }
    } else {
        return;
    }
    if (!box_min.not_zoomed()) update_bounding_box_everywhere();
}

void k_Qcon::scale(double f) {
    k_NoticeHold hold;
    for (std::uint64_t i = nrad_index; i < ep0_index + 7; ++i) params[i].scale(f);
    k_Itr_Surf::scale(f);
    hold.deliver();
}

k_Denizen_Memento k_Qcon::get_memento() const { return shape_memento<k_Qcon>(k_Surface::get_memento()); }

std::string k_Qcon::shape_listing() const {
    std::string text = k_Itr_Surf::shape_listing();
    for (std::uint64_t i = nrad_index; i < ep0_index + 7; ++i) text += parameter_line(i);
    return text;
}

bool k_Qcon::is_shape_unzoomed() const {
    if (!k_Itr_Surf::is_shape_unzoomed()) return false;
    for (std::uint64_t i = nrad_index; i < ep0_index + 7; ++i)
        if (!params[i].not_zoomed()) return false;
    return true;
}

// ---- the polynomials -------------------------------------------------------------

k_Qcon::Coefs k_Qcon::qcon_clenshaw(std::uint64_t M, const Coefs& q, std::uint64_t i, double x) {
    // Two zeros beyond index 6 stand for the working values past the top.
    std::array<double, 9> a{};
    if (i <= M && M <= 6) {
        const std::size_t top = M - i;
        a[top] = q[top];
        for (std::size_t j = top; j-- > 0;) a[j] = q[j] + (k_A[j] + k_B[j] * x) * a[j + 1] - k_C[j + 1] * a[j + 2];
    }
    Coefs out;
    std::copy_n(a.begin(), 7, out.begin());
    return out;
}

std::array<double, 3> k_Qcon::qcon_derivatives(std::uint64_t M, const Coefs& a, std::uint64_t n, double x) {
    std::array<double, 3> out{};
    Coefs q = a;
    for (std::uint64_t i = 0; i <= n && i < 3; ++i) {
        const Coefs alpha = qcon_clenshaw(M, q, i, x);
        out[i] = alpha[0];
        // The next order runs on (i + 1) B_j alpha_{j+1}, j < M.
        q.fill(0.0);
        for (std::uint64_t j = 0; j < M && j < 6; ++j) q[j] = static_cast<double>(i + 1) * k_B[j] * alpha[j + 1];
    }
    return out;
}

k_Qcon::Coefs k_Qcon::get_coefs(std::uint64_t z) const {
    Coefs a;
    for (std::size_t m = 0; m < 7; ++m) a[m] = params[ep0_index + m].value_at(z);
    return a;
}

std::array<double, 3> k_Qcon::poly_values(std::uint64_t n, double x, std::uint64_t z) const {
    const std::uint64_t M = std::max<std::uint64_t>(top_term.value_at(z), 2);
    return qcon_derivatives(M, get_coefs(z), n, x);
}

std::uint64_t k_Qcon::highest_term(std::uint64_t z) const {
    for (std::uint64_t m = 7; m-- > 0;)
        if (params[ep0_index + m].value_at(z) != 0.0) return m;
    return 0;
}

double k_Qcon::coef_sum_squares(std::uint64_t z) const {
    double sum = 0.0;
    for (const double a : get_coefs(z)) sum += a * a;
    return sum;
}

// ---- the shape ---------------------------------------------------------------------

std::optional<k_Sag_Terms> k_Qcon::sag_and_gradient(const Eigen::Vector3d& p, Eigen::Vector3d& g,
                                                    std::uint64_t z) const {
    std::optional<k_Sag_Terms> terms = k_Itr_Surf::sag_and_gradient(p, g, z);
    if (!terms) return terms;
    const double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
    const double rn = norm_radius.value_at(z);
    const double u = rho / rn, u2 = u * u;
    const std::array<double, 3> s = poly_values(1, u2, z);
    terms->sag += u2 * u2 * s[0];
    if (!near_zero(rho)) {
        const double d = 2.0 * u2 * u * (2.0 * s[0] + u2 * s[1]) / rn;
        g.x() += d * p.x() / rho;
        g.y() += d * p.y() / rho;
    }
    terms->S = s[0];
    terms->dS = s[1];
    terms->rho = u;
    return terms;
}

k_Type_RayStatus k_Qcon::sag_derivatives(double r, Eigen::Vector2d& d, std::uint64_t z) const {
    if (const S s = k_Itr_Surf::sag_derivatives(r, d, z); s != S::success) return s;
    const double rn = norm_radius.value_at(z);
    const double u = r / rn, u2 = u * u;
    const std::array<double, 3> s = poly_values(2, u2, z);
    d[0] += 2.0 * u2 * u * (2.0 * s[0] + u2 * s[1]) / rn;
    d[1] += 2.0 * u2 * (6.0 * s[0] + 9.0 * u2 * s[1] + 2.0 * u2 * u2 * s[2]) / (rn * rn);
    return S::success;
}

k_Type_RayStatus k_Qcon::sag_and_normal(const Eigen::Vector2d& p, k_Sag_Data& out, std::uint64_t z) const {
    Eigen::Vector3d g;
    const std::optional<k_Sag_Terms> terms = sag_and_gradient(Eigen::Vector3d(p.x(), p.y(), 0.0), g, z);
    if (!terms) return S::arithmetic_fault;
    const Eigen::Vector3d n = g / g.norm();
    if (!n.allFinite()) return S::arithmetic_fault;
    out.sag = terms->sag;
    out.normal = n;
    Eigen::Vector2d d;
    if (const S s = sag_derivatives(p.norm(), d, z); s != S::success) return s;
    cartesian_derivatives(d[0], d[1], p.x(), p.y(), curvature(z), out);
    return S::success;
}

bool k_Qcon::sag_range(Eigen::Vector2d& range, std::uint64_t z) const {
    const double sigma = coef_norm.value_at(z);
    const double h = bounding_semi_aperture();
    double sag = 0.0;
    const bool evaluated = k_Conic::sag_at(Eigen::Vector2d(0.0, h), sag, z) == S::success;
    double c0 = sag;
    if (!evaluated || h < k_zero) {
        const double e = 1.0 + conic_constant(z);
        c0 = near_zero(e) ? (evaluated ? sag : 0.0) : vertex_radius.value_at(z) / e;
    }
    const double lo = c0 - 5.0 * sigma, hi = c0 + 5.0 * sigma;
    range = Eigen::Vector2d(std::min({0.0, lo, hi}), std::max({0.0, lo, hi}));
    // Beyond the normalisation radius the departure grows as a polynomial of
    // high degree: bound it at the aperture. The conic part lies between 0 and
    // its sag at the aperture.
    const double u = h / norm_radius.value_at(z);
    if (u > 1.0) {
        const double d = departure_bound(u * u, z);
        range[0] = std::min({range[0], std::min(0.0, c0) - d});
        range[1] = std::max({range[1], std::max(0.0, c0) + d});
    }
    return true;
}

double k_Qcon::departure_bound(double x, std::uint64_t z) const {
    // S in powers of x, from the recurrence run on power-series coefficients:
    // Q_{m+1} = (A_m + B_m x) Q_m - C_m Q_{m-1}.
    std::array<double, 8> q_prev{}, q{}, s{};
    q[0] = 1.0;
    const Coefs a = get_coefs(z);
    for (std::size_t m = 0; m < 7; ++m) {
        for (std::size_t j = 0; j <= m; ++j) s[j] += a[m] * q[j];
        std::array<double, 8> next{};
        for (std::size_t j = 0; j <= m; ++j) {
            next[j] += k_A[m] * q[j] - k_C[m] * q_prev[j];
            next[j + 1] += k_B[m] * q[j];
        }
        q_prev = q;
        q = next;
    }
    // |x^2 S(x)| is at most the sum of |s_j| x^(j + 2) on [0, x].
    double bound = 0.0, power = x * x;
    for (std::size_t j = 0; j < 7; ++j, power *= x) bound += std::abs(s[j]) * power;
    return bound;
}
