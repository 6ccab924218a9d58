#pragma once
// Centred discrete Fourier transforms of matrices over FFTW. A matrix with one
// row or one column is one sequence along its length; any other matrix gets the
// two-dimensional transform. The element at 0-based (floor(R/2), floor(K/2)) is
// the origin of the input, and the output's zero frequency lies at that same
// place. Forward is unscaled, inverse is scaled by 1/N.
#include <complex>
#include <cstddef>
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

// How FFTW plans are made. A plan is made once per transform length and
// layout in a run and kept.
//   adaptive: the first transform of a length runs on a quick plan
//             (FFTW_ESTIMATE); the next one makes a measured plan, which every
//             later transform of that length uses. The default.
//   quick:    quick plans only.
//   measured: a measured plan from the first transform on.
// Measured plans are made with FFTW_MEASURE on scratch arrays, at most about
// a second of planning each. Both kinds give the same results up to rounding.
enum class k_FFT_Planning { adaptive, quick, measured };
void set_fft_planning(k_FFT_Planning mode);
k_FFT_Planning get_fft_planning();

// FFTW plans kept (for tests and benchmarks).
struct k_FFT_Plan_Count {
    std::size_t quick = 0;
    std::size_t measured = 0;
    std::size_t total() const { return quick + measured; }
};
k_FFT_Plan_Count fft_plan_count();
// Drops every kept plan; the next transforms plan afresh.
void forget_fft_plans();

}  // namespace Undo_UI::Matrix_System
