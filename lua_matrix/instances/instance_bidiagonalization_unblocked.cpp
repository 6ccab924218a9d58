// The unblocked bidiagonalisation of MatrixXd and of a block of it
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

template void internal::upperbidiagonalization_inplace_unblocked(Block<MatrixXd, Dynamic, Dynamic>&, double*, double*,
                                                                 double*);
template void internal::upperbidiagonalization_inplace_unblocked(MatrixXd&, double*, double*, double*);

}  // namespace Eigen
