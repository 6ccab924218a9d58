// Matrix:svd, through the divide-and-conquer singular value decomposition.
#include "lua_matrix/decomposition_instances.hpp"

#include "base/exceptions.hpp"
#include "lua_matrix/lua_matrix.hpp"
#include "lua_matrix/matrix_checks.hpp"

namespace Undo_UI::Matrix_System {

// Factors an R x K matrix A as U S V^T, V being returned untransposed. A 2 x 3 matrix gives a 2 x
// 2 U, a 2 x 3 S and a 3 x 3 V.
std::tuple<Lua_Matrix, Lua_Matrix, Lua_Matrix> Lua_Matrix::svd() const {
    if (mat.rows() == 0 || mat.cols() == 0) throw APPception("Matrix is empty, cannot decompose it!");
    if (!all_finite(mat)) throw APPception("Matrix has non-finite elements, cannot decompose it!");
    // The full factors are square in each dimension, so a 5000 x 1 column already needs a 5000 x
    // 5000 U.
    check_buildable(mat.rows(), mat.rows());
    check_buildable(mat.cols(), mat.cols());
    Eigen::BDCSVD<Eigen::MatrixXd> d(mat, Eigen::ComputeFullU | Eigen::ComputeFullV);
    if (d.info() != Eigen::Success) throw APPception("Singular value decomposition failed!");
    Eigen::MatrixXd s = Eigen::MatrixXd::Zero(mat.rows(), mat.cols());
    // There are min(R, K) singular values, exactly the length of the diagonal of S; the rest stays
    // zero.
    s.diagonal() = d.singularValues();
    return {Lua_Matrix(d.matrixU()), Lua_Matrix(std::move(s)), Lua_Matrix(d.matrixV())};
}

}  // namespace Undo_UI::Matrix_System
