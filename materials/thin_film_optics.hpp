#pragma once
// Thin-film optics: the amplitude coefficients of a coated or bare interface.
//
// Characteristic matrices of homogeneous layers, in the form with -i in the
// off-diagonal terms, one 2x2 matrix per polarisation (s and p), are multiplied
// from the incident side towards the substrate. The tangential admittances are
//   xi  = n cos(theta)  (s polarisation)
//   psi = cos(theta)/n  (p polarisation)
// both formed from the tangential index beta = sin(theta_inc) * n_inc.
//
// Everything here is plain numbers: a film stack (k_FilmStack, the one walk over
// layers) resolves each layer's complex index at the wavelength and zoom position
// and its thickness into a k_LayerOptics record and hands it to apply_char_matrix,
// layer after layer; start_walk, finish_amplitudes and rt_row are the steps before
// and after the walk. No function allocates, locks, throws or calls virtually
// except rt_row, which fills a std::vector row for the film analysis.
//
// Units: layer thickness in nanometres, wavelength in micrometres, shift in
// millimetres, calc_rt angles in degrees.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

// Status of a thin-film evaluation.
namespace Film_Status {
inline constexpr int normal = 0;       // continue the ray
inline constexpr int null_index = 1;   // a layer's or a medium's index has real part exactly 0
inline constexpr int thick_metal = 2;  // a thick absorbing layer ends the stack
inline constexpr int thick_tir = 3;    // a thick evanescent layer ends the stack
inline constexpr int evanescent = 4;   // last layer evaluated carries an evanescent wave
}  // namespace Film_Status

// What the caller asks of a stack, completed by calc_amplitudes. A default
// record is zero-filled (member by member: the record is made per ray, and a
// block fill of its size costs more than the stores).
struct k_FilmQuery {
    k_FilmQuery() noexcept
        : forward(false), wl_index(0), zoom(0), thick_offset(0.0), cos_inc(0.0), sin_inc(-1.0), n_inc(), n_exit(),
          shift(0.0), xi_exit(), psi_exit(), xi_inc(), psi_inc(), beta() {}

    bool forward;                   // in: true: the light meets the first layer first
    std::uint64_t wl_index;         // in: wavelength index in the system wavelength list
    std::uint64_t zoom;             // in: zoom position
    double thick_offset;            // in: every layer is (1 + o) times its thickness
    double cos_inc;                 // in: cosine of the angle of incidence
    double sin_inc;                 // in: its sine where the caller has it (< 0: from cos_inc)
    std::complex<double> n_inc;     // in: index of the incident medium
    std::complex<double> n_exit;    // in: index of the exit medium (substrate)
    double shift;                   // out: lateral displacement through the layers, mm
    std::complex<double> xi_exit;   // out: xi of the medium the stack ends in
    std::complex<double> psi_exit;  // out: psi of the medium the stack ends in
    std::complex<double> xi_inc;    // out: xi of the incident medium
    std::complex<double> psi_inc;   // out: psi of the incident medium
    std::complex<double> beta;      // out: tangential index sin(theta) * n_inc
};

// The running state of one walk through the layers.
struct k_LayerQuery {
    bool forward = false;
    std::uint64_t wl_index = 0;
    std::uint64_t zoom = 0;
    double thick_offset = 0.0;
    std::complex<double> beta{};
    std::complex<double> xi_stop{};   // out: xi of the layer that ended the stack
    std::complex<double> psi_stop{};  // out: psi of the layer that ended the stack
    double shift = 0.0;               // accumulated lateral displacement, mm
    std::complex<double> n_stop{};    // out: index of the layer that ended the stack
    double growth = 0.0;              // accumulated |Im phase| of the layers multiplied in
};

// One layer as the optics sees it: its index at the wavelength and zoom
// position, and its physical thickness in nanometres.
struct k_LayerOptics {
    std::complex<double> n{};
    double thickness = 0.0;
};

// The accumulated characteristic matrix: the two diagonal 2x2 blocks of the
// block-diagonal 4x4 matrix (rows/columns 0,1 are s, 2,3 are p).
struct k_CharMatrix {
    std::complex<double> s00{1.0, 0.0}, s01{}, s10{}, s11{1.0, 0.0};
    std::complex<double> p00{1.0, 0.0}, p01{}, p10{}, p11{1.0, 0.0};
};

// A caller's 2x2 complex matrix, column-major with a column stride:
// (0,0) r_s, (1,0) r_p, (0,1) t_s, (1,1) t_p.
struct k_AmplitudeView {
    std::complex<double>* data = nullptr;
    std::ptrdiff_t col_stride = 2;
    std::complex<double>& operator()(std::ptrdiff_t row, std::ptrdiff_t col) const {
        return data[row + col * col_stride];
    }
};

namespace Film_Optics {

// A layer ends the stack once the layers multiplied in would grow the
// accumulated matrix by more than exp(max_growth): past that the complex cosine
// and sine of the phase, or their products, overflow; the light that reaches
// beyond such a layer is below exp(-max_growth) of what came in.
inline constexpr double max_growth = 600.0;

// One layer's step of the walk: multiplies m on the right by the layer's
// characteristic matrix, or ends the stack (status 1, 2 or 3). wl in micrometres.
int apply_char_matrix(k_LayerQuery& l, const k_LayerOptics& layer, double wl, k_CharMatrix& m);

// True for the statuses after which the walk goes no further (1, 2 and 3).
inline bool ends_walk(int status) {
    return status == Film_Status::null_index || status == Film_Status::thick_metal ||
           status == Film_Status::thick_tir;
}

// The walk record of q, with beta = sin(theta) * n_inc.
k_LayerQuery start_walk(const k_FilmQuery& q);

// The amplitude coefficients of the stack between q.n_inc and q.n_exit from a
// finished walk whose result was status; bare tells that no layer was multiplied
// into m (m is then the identity). Writes q.shift first. With status 1 (a layer,
// the incident medium or the exit medium has an index whose real part is exactly
// 0) only q.shift is written. When a layer ends the stack (status 2 or 3) that
// layer plays the exit medium for the reflection: q.xi_exit/psi_exit are its
// terms, and t_s, t_p are the amplitudes entering it.
int finish_amplitudes(k_FilmQuery& q, const k_LayerQuery& l, int status, const k_CharMatrix& m,
                      bool bare, k_AmplitudeView out);

// finish_amplitudes of an empty stack (status normal) in real arithmetic, for
// the common bare interface between two media of real index where the wave
// propagates into the exit medium: the same coefficients and outputs of q, bit
// for bit in every value (a zero may differ in sign only in an imaginary part).
// False, with nothing written, wherever that does not hold (an index with an
// imaginary part or real part 0, an evanescent exit wave, a value outside the
// range of the direct reciprocal): the complex computation then decides.
bool real_bare_amplitudes(k_FilmQuery& q, k_AmplitudeView out);

// The power of the transmitted p wave through the exit boundary per |t_p|^2
// (t_p an amplitude of the electric field, as the stack gives it), over that
// of the incident wave per |E|^2: Re(conj(n') cos(theta')) / Re(conj(n) cos(theta)).
// The p wave's magnetic field H is tangential, and its tangential electric
// field is psi H, so the normal part of its Poynting vector is |H|^2 Re(psi);
// with |E| = |H| / |n| that is |E|^2 Re(|n|^2 psi) = |E|^2 Re(conj(n) cos).
// The s wave's is |E|^2 Re(xi), xi = n cos: in a medium with loss the two
// differ (the cosine is complex there), without loss they agree.
double p_power_factor(const k_FilmQuery& q);

// The factor by which the p amplitude t_p of a wave transmitted into the
// exit medium of q is to be multiplied so that |t_p|^2 Re(xi') is the power
// it carries across the boundary, Re(conj(n') cos(theta')) |t_p|^2: the
// square root of Re(|n'|^2 psi') / Re(xi'). 1 where the exit medium has no
// loss (a real index), and where Re(xi') is not positive.
double p_flux_scale(const k_FilmQuery& q);

// One row of the film analysis at angle_deg (degrees) from the coefficients a
// (r_s, r_p, t_s, t_p) of an evaluation of q that returned status: angle, R_s,
// R_p, T_s, T_p, then the phases of r_s, r_p, t_s, t_p in degrees (-180..180).
// T is the power that leaves the stack into the exit medium, with the power
// factor of each polarisation: 0 when a thick layer ended it (see rt_row in
// the source for the bound).
void rt_row(const k_FilmQuery& q, const double& angle_deg, int status,
            const std::complex<double> (&a)[4], std::vector<double>& row);

}  // namespace Film_Optics
