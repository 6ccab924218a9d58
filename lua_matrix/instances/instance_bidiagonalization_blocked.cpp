// The blocked bidiagonalisation of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void internal::upperbidiagonalization_inplace_blocked(
    MatrixXd&, internal::UpperBidiagonalization<MatrixXd>::BidiagonalType&, Index, double*);

}  // namespace Eigen
