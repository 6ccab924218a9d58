// The column-pivoting QR of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void ColPivHouseholderQR<MatrixXd>::computeInPlace();

}  // namespace Eigen
