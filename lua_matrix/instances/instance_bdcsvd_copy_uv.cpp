// The singular vectors of BDCSVD of MatrixXd from the bidiagonalisation
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

// Serves an input with at least as many rows as columns: the reflections of U come first and
// complete the first naive matrix.
template void BDCSVD<MatrixXd>::copyUV(const internal::UpperBidiagonalization<MatrixXd>::HouseholderUSequenceType&,
                                       const internal::UpperBidiagonalization<MatrixXd>::HouseholderVSequenceType&,
                                       const MatrixXd&, const MatrixXd&);
// Serves a wide input, decomposed through its transpose: U and V trade places, so the sequence
// types arrive swapped.
template void BDCSVD<MatrixXd>::copyUV(const internal::UpperBidiagonalization<MatrixXd>::HouseholderVSequenceType&,
                                       const internal::UpperBidiagonalization<MatrixXd>::HouseholderUSequenceType&,
                                       const MatrixXd&, const MatrixXd&);

}  // namespace Eigen
