#pragma once
// The checks that the matrix operations share, and zero matrices that an empty
// shape gets without a loop.
#include <Eigen/Core>

#include <cstddef>

namespace Undo_UI::Matrix_System {

// True when every element is finite; an empty matrix (which may have a huge
// dimension) is, without a loop over it.
bool all_finite(const Eigen::MatrixXd& m);

// Whether a result of rows x cols elements of bytes_each bytes (plus bytes_per_row
// a row) fits in the machine's memory.
bool fits_in_memory(Eigen::Index rows, Eigen::Index cols, std::size_t bytes_each, std::size_t bytes_per_row = 0);

// Throws "Matrix of <rows> x <cols> elements is too large to build!" when a matrix
// of that size does not fit in memory; nothing is allocated.
void check_buildable(Eigen::Index rows, Eigen::Index cols);

// rows x cols zeros, or an empty matrix of that shape made without a loop.
Eigen::MatrixXd zeros(Eigen::Index rows, Eigen::Index cols);

}  // namespace Undo_UI::Matrix_System
