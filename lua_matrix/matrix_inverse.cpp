// Matrix:inverse, through the LU decomposition with full pivoting.
#include <Eigen/LU>

#include "base/exceptions.hpp"
#include "lua_matrix/lua_matrix.hpp"
#include "lua_matrix/matrix_checks.hpp"

namespace Undo_UI::Matrix_System {

void Lua_Matrix::inverse() {
    if (mat.rows() != mat.cols()) throw APPception("Matrix inverse is only defined for square matrices!");
    if (mat.size() == 0) return;  // the inverse of 0 x 0 is 0 x 0
    Eigen::FullPivLU<Eigen::MatrixXd> lu(mat);
    if (!lu.isInvertible() || !all_finite(mat)) throw APPception("Matrix is singular, cannot be inverted!");
    mat = lu.inverse();
}

}  // namespace Undo_UI::Matrix_System
