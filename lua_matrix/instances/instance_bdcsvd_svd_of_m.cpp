// The decomposition of a deflated block in BDCSVD of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void BDCSVD<MatrixXd>::computeSVDofM(Index, Index, MatrixXd&, VectorXd&, MatrixXd&);

}  // namespace Eigen
