#pragma once
// Centred discrete Fourier transforms of matrices over FFTW. A matrix with one
// row or one column is one sequence along its length; any other matrix gets the
// two-dimensional transform. The element at 0-based (floor(R/2), floor(K/2)) is
// the origin of the input, and the output's zero frequency lies at that same
// place. Forward is unscaled, inverse is scaled by 1/N.
#include <algorithm>
#include <complex>
#include <cstddef>
#include <functional>
#include <utility>

#include "lua_matrix/lua_matrix.hpp"

namespace Undo_UI::Matrix_System {

// Results: (real part, imaginary part), new matrices of the input's size.
std::pair<Lua_Matrix, Lua_Matrix> matrix_dft(const Lua_Matrix& re, const Lua_Matrix& im);
std::pair<Lua_Matrix, Lua_Matrix> matrix_dft(const Lua_Matrix& re);
std::pair<Lua_Matrix, Lua_Matrix> matrix_idft(const Lua_Matrix& re, const Lua_Matrix& im);
std::pair<Lua_Matrix, Lua_Matrix> matrix_idft(const Lua_Matrix& re);

// The plain (uncentred) transform of a complex array, same shape rule and
// scaling as above.
Eigen::MatrixXcd matrix_fft(const Eigen::MatrixXcd& z, bool inverse);

// How FFTW plans are made. Plans are made per transform length and layout
// and kept.
//   adaptive: transforms run on a quick plan (FFTW_ESTIMATE) until they have
//             spent about as long as measuring a plan takes; the measured
//             plan is then made and used (k_FFT_Rent says when and within how
//             long). The default.
//   quick:    quick plans only.
//   measured: a measured plan from the first transform on.
// Measured plans are made with FFTW_MEASURE on scratch arrays, at most about
// a second of planning each. Both kinds give the same results up to rounding.
enum class k_FFT_Planning { adaptive, quick, measured };
void set_fft_planning(k_FFT_Planning mode);
k_FFT_Planning get_fft_planning();

// The adaptive policy for one plan. Measuring costs time that is not known
// before it is done, and pays back only over later transforms. So the
// transforms on the quick plan pay first: a measured plan is made once they
// have spent at least `k_first_measure` seconds and at least as long as the
// planning done so far, and FFTW's planning time is limited to what they have
// spent beyond that planning. The time spent planning therefore never exceeds
// the time the transforms have spent (up to FFTW's overrun of its limit), and
// a sequence of transforms costs about twice what it would with the best
// plan known in advance at most. A planning that ran into its limit may have
// stopped short of the best plan: the quick plan stays in use, and the next
// planning, allowed at least as long as all before it (and shortened by what
// FFTW learnt in them), comes when the transforms have paid for it. A
// planning that ends within its limit, or was allowed the planner's whole
// limit, gives the final plan, used from then on.
class k_FFT_Rent {
public:
    static constexpr double k_first_measure = 1e-3;
    explicit k_FFT_Rent(double max_limit) : max_limit_(max_limit) {}
    // Time spent by transforms that ran on a plan that is not final.
    void spent(double seconds) { paid_ += seconds; }
    // Whether a (new) measured plan is due, and the planning time it may take.
    bool due() const {
        return !final_ && paid_ - planned_ >= std::max(k_first_measure, planned_);
    }
    double time_limit() const { return std::min(paid_ - planned_, max_limit_); }
    // A planning allowed `limit` seconds took `seconds`.
    void planned(double seconds, double limit) {
        planned_ += seconds;
        final_ = seconds < limit || limit >= max_limit_;
    }
    bool final() const { return final_; }
    double paid() const { return paid_; }
    double planning() const { return planned_; }

private:
    double max_limit_;
    double paid_ = 0;
    double planned_ = 0;
    bool final_ = false;
};

// FFTW plans kept (for tests and benchmarks), and the adaptive policy's
// account over them: the time transforms spent on plans that were not final,
// and the time spent measuring.
struct k_FFT_Plan_Count {
    std::size_t quick = 0;
    std::size_t measured = 0;
    double paid_seconds = 0;
    double planning_seconds = 0;
    std::size_t total() const { return quick + measured; }
};
k_FFT_Plan_Count fft_plan_count();
// What the adaptive policy is charged for a transform and for a planning: by
// default the seconds they took on the steady clock. A test sets its own
// costs, so that when plans are measured does not depend on how fast the
// machine is: `transform` gets the seconds a transform took (without its
// planning), `planning` those a planning took and the limit it was given. An
// empty function charges the seconds measured.
struct k_FFT_Costs {
    std::function<double(double seconds)> transform;
    std::function<double(double seconds, double limit)> planning;
};
void set_fft_costs(k_FFT_Costs costs);
// Drops every kept plan and what FFTW learnt measuring them; the next
// transforms plan afresh.
void forget_fft_plans();

}  // namespace Undo_UI::Matrix_System
