// Matrix:lstsq, the minimum-norm least-squares solution through the complete
// orthogonal decomposition.
#include "lua_matrix/decomposition_instances.hpp"

#include "base/exceptions.hpp"
#include "lua_matrix/lua_matrix.hpp"
#include "lua_matrix/matrix_checks.hpp"

namespace Undo_UI::Matrix_System {

Lua_Matrix Lua_Matrix::lstsq(const Lua_Matrix& b) const {
    if (mat.rows() != b.mat.rows()) throw APPception("Matrix row size is different!");
    if (!all_finite(mat)) throw APPception("Matrix has non-finite elements, cannot solve least squares!");
    // Nothing to fit, or no right-hand side: the minimum-norm solution is zero
    // (the decomposition is never asked to solve for no columns).
    if (mat.size() == 0 || b.mat.cols() == 0) return Lua_Matrix(zeros(mat.cols(), b.mat.cols()));
    check_buildable(mat.cols(), b.mat.cols());
    Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(mat);
    return Lua_Matrix(Eigen::MatrixXd(cod.solve(b.mat)));
}

}  // namespace Undo_UI::Matrix_System
