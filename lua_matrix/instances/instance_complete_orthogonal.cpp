// The complete orthogonal decomposition of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void CompleteOrthogonalDecomposition<MatrixXd>::computeInPlace();

}  // namespace Eigen
