// JacobiSVD of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template JacobiSVD<MatrixXd>& JacobiSVD<MatrixXd>::compute(const MatrixXd&, unsigned int);
template void JacobiSVD<MatrixXd>::allocate(Index, Index, unsigned int);

}  // namespace Eigen
