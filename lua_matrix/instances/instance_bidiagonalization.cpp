// The bidiagonalisation of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template class internal::UpperBidiagonalization<MatrixXd>;

}  // namespace Eigen
