// The product of the divide step of BDCSVD of MatrixXd that uses the structure of its blocks
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void BDCSVD<MatrixXd>::structured_update(Block<MatrixXd, Dynamic, Dynamic>, const MatrixXd&, Index);

}  // namespace Eigen
