// The divide step of BDCSVD of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void BDCSVD<MatrixXd>::divide(Index, Index, Index, Index, Index);

}  // namespace Eigen
