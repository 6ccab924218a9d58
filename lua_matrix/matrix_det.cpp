// Matrix:det, through the LU decomposition with partial pivoting.
#include <Eigen/LU>

#include "base/exceptions.hpp"
#include "lua_matrix/lua_matrix.hpp"

namespace Undo_UI::Matrix_System {

double Lua_Matrix::det() const {
    if (mat.rows() != mat.cols()) throw APPception("Determinant is only defined for square matrices!");
    if (mat.size() == 0) return 1.0;
    return Eigen::PartialPivLU<Eigen::MatrixXd>(mat).determinant();
}

}  // namespace Undo_UI::Matrix_System
