// The blocks of Householder reflections that make V of the bidiagonalisation of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void internal::apply_block_householder_on_the_left(
    Block<MatrixXd, Dynamic, Dynamic>&, const Transpose<Block<MatrixXd, Dynamic, Dynamic>>&,
    const VectorBlock<const Diagonal<const MatrixXd, 1>>&, bool);

}  // namespace Eigen
