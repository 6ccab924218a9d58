// The entry of BDCSVD of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template BDCSVD<MatrixXd>& BDCSVD<MatrixXd>::compute(const MatrixXd&, unsigned int);
template void BDCSVD<MatrixXd>::allocate(Index, Index, unsigned int);

}  // namespace Eigen
