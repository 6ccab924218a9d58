#pragma once
// Centred discrete Fourier transforms of matrices over FFTW. A matrix with one
// row or one column is one sequence along its length; any other matrix gets the
// two-dimensional transform. The element at 0-based (floor(R/2), floor(K/2)) is
// the origin of the input, and the output's zero frequency lies at that same
// place. Forward is unscaled, inverse is scaled by 1/N.
#include <complex>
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

// Number of FFTW plans kept (for tests and benchmarks).
std::size_t fft_plan_count();

}  // namespace Undo_UI::Matrix_System
