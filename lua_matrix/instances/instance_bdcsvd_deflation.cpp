// The deflation of BDCSVD of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void BDCSVD<MatrixXd>::deflation(Index, Index, Index, Index, Index, Index);
template void BDCSVD<MatrixXd>::deflation43(Index, Index, Index, Index);
template void BDCSVD<MatrixXd>::deflation44(Index, Index, Index, Index, Index, Index, Index);

}  // namespace Eigen
