// The blocks of Householder reflections of the Q of the column-pivoting QR of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void internal::apply_block_householder_on_the_left(Block<MatrixXd, Dynamic, Dynamic>&,
                                                            const Block<MatrixXd, Dynamic, Dynamic>&,
                                                            const VectorBlock<const VectorXd>&, bool);

}  // namespace Eigen
