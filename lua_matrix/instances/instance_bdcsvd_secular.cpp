// The secular equation of BDCSVD of MatrixXd
// (see lua_matrix/decomposition_instances.hpp).
#include "lua_matrix/decomposition_instances.hpp"

namespace Eigen {

// Runs first of the three: each singular value is also kept as a shift plus a small mu, because
// differences to the diagonal would lose digits if taken from the rounded sum.
template void BDCSVD<MatrixXd>::computeSingVals(const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                                const BDCSVD<MatrixXd>::IndicesRef&, VectorXd&, BDCSVD<MatrixXd>::ArrayRef,
                                                BDCSVD<MatrixXd>::ArrayRef);
// Recomputes the first column so that the values just found fit it closely; this keeps the
// singular vectors orthogonal when values lie close together.
template void BDCSVD<MatrixXd>::perturbCol0(const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                            const BDCSVD<MatrixXd>::IndicesRef&, const VectorXd&,
                                            const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                            BDCSVD<MatrixXd>::ArrayRef);
// Runs last, since it needs the perturbed column as well as the shifts and mus.
template void BDCSVD<MatrixXd>::computeSingVecs(const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                                const BDCSVD<MatrixXd>::IndicesRef&, const VectorXd&,
                                                const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                                MatrixXd&, MatrixXd&);

}  // namespace Eigen
