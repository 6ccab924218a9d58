#pragma once
// Explicit instantiation declarations of the heavy parts of the dense
// decompositions behind Matrix:svd and Matrix:lstsq. They exist for compile time
// only.
//
// The singular value decomposition (BDCSVD of MatrixXd, with the JacobiSVD it runs
// on small blocks, the column-pivoting QR that JacobiSVD starts with, and the
// bidiagonalisation) takes the compiler the better part of a minute when it is
// instantiated in one file. A file that uses these decompositions includes this
// header before any use, and so instantiates none of the pieces named here; each
// piece is instantiated once, in a small file of its own (lua_matrix/instances/instance_*.cpp,
// named beside it below), and those files build in parallel. The code is Eigen's
// either way, so the results are the same.
//
// The declarations name Eigen 3.4's internals (private members, the free functions
// of the bidiagonalisation and of the blocked Householder products, their exact
// argument types): another version of Eigen fails to compile here rather than
// changing silently.
#include <Eigen/SVD>

#if !(EIGEN_WORLD_VERSION == 3 && EIGEN_MAJOR_VERSION == 4)
#error "lua_matrix/decomposition_instances.hpp names the internals of Eigen 3.4"
#endif

namespace Eigen {

// ---- column-pivoting QR and the complete orthogonal decomposition -----------

// The QR with column pivoting: the first step of JacobiSVD on a matrix that is not
// square and of the complete orthogonal decomposition (instance_colpiv_qr.cpp),
// and the blocks of Householder reflections of its Q
// (instance_householder_qr_blocks.cpp).
extern template void ColPivHouseholderQR<MatrixXd>::computeInPlace();
extern template void internal::apply_block_householder_on_the_left(Block<MatrixXd, Dynamic, Dynamic>&,
                                                                   const Block<MatrixXd, Dynamic, Dynamic>&,
                                                                   const VectorBlock<const VectorXd>&, bool);

// The complete orthogonal decomposition (instance_complete_orthogonal.cpp) and its
// least-squares solution (instance_complete_orthogonal_solve.cpp).
extern template void CompleteOrthogonalDecomposition<MatrixXd>::computeInPlace();
extern template void CompleteOrthogonalDecomposition<MatrixXd>::_solve_impl(const MatrixXd&, MatrixXd&) const;

// ---- the singular value decomposition ---------------------------------------

// JacobiSVD, which BDCSVD runs on small matrices and blocks: instance_jacobi_svd.cpp.
extern template JacobiSVD<MatrixXd>& JacobiSVD<MatrixXd>::compute(const MatrixXd&, unsigned int);
extern template void JacobiSVD<MatrixXd>::allocate(Index, Index, unsigned int);

// The bidiagonalisation (instance_bidiagonalization.cpp) and the free functions
// that do its work: the blocked reduction (instance_bidiagonalization_blocked.cpp;
// its step on a block of columns stays with it, as the step's signature names a
// constant of internal linkage) and the unblocked reduction
// (instance_bidiagonalization_unblocked.cpp).
extern template class internal::UpperBidiagonalization<MatrixXd>;
extern template void internal::upperbidiagonalization_inplace_blocked(
    MatrixXd&, internal::UpperBidiagonalization<MatrixXd>::BidiagonalType&, Index, double*);
extern template void internal::upperbidiagonalization_inplace_unblocked(Block<MatrixXd, Dynamic, Dynamic>&, double*,
                                                                        double*, double*);
extern template void internal::upperbidiagonalization_inplace_unblocked(MatrixXd&, double*, double*, double*);

// The blocks of Householder reflections of the bidiagonalisation, applied to U
// (instance_householder_u_blocks.cpp) and to V (instance_householder_v_blocks.cpp).
extern template void internal::apply_block_householder_on_the_left(Block<MatrixXd, Dynamic, Dynamic>&,
                                                                   const Block<MatrixXd, Dynamic, Dynamic>&,
                                                                   const VectorBlock<const Diagonal<const MatrixXd, 0>>&,
                                                                   bool);
extern template void internal::apply_block_householder_on_the_left(
    Block<MatrixXd, Dynamic, Dynamic>&, const Transpose<Block<MatrixXd, Dynamic, Dynamic>>&,
    const VectorBlock<const Diagonal<const MatrixXd, 1>>&, bool);

// BDCSVD, member by member.
// The entry: instance_bdcsvd.cpp.
extern template BDCSVD<MatrixXd>& BDCSVD<MatrixXd>::compute(const MatrixXd&, unsigned int);
extern template void BDCSVD<MatrixXd>::allocate(Index, Index, unsigned int);
// The divide step (instance_bdcsvd_divide.cpp) and its product with the
// structure of the blocks (instance_bdcsvd_structured_update.cpp).
extern template void BDCSVD<MatrixXd>::divide(Index, Index, Index, Index, Index);
extern template void BDCSVD<MatrixXd>::structured_update(Block<MatrixXd, Dynamic, Dynamic>, const MatrixXd&, Index);
// The singular vectors from those of the bidiagonal matrix, with the Householder
// sequences in both orders (a wide matrix is decomposed transposed):
// instance_bdcsvd_copy_uv.cpp.
extern template void BDCSVD<MatrixXd>::copyUV(const internal::UpperBidiagonalization<MatrixXd>::HouseholderUSequenceType&,
                                              const internal::UpperBidiagonalization<MatrixXd>::HouseholderVSequenceType&,
                                              const MatrixXd&, const MatrixXd&);
extern template void BDCSVD<MatrixXd>::copyUV(const internal::UpperBidiagonalization<MatrixXd>::HouseholderVSequenceType&,
                                              const internal::UpperBidiagonalization<MatrixXd>::HouseholderUSequenceType&,
                                              const MatrixXd&, const MatrixXd&);
// The decomposition of a deflated block: instance_bdcsvd_svd_of_m.cpp.
extern template void BDCSVD<MatrixXd>::computeSVDofM(Index, Index, MatrixXd&, VectorXd&, MatrixXd&);
// Its secular equation, singular values and vectors: instance_bdcsvd_secular.cpp.
extern template void BDCSVD<MatrixXd>::computeSingVals(const BDCSVD<MatrixXd>::ArrayRef&,
                                                       const BDCSVD<MatrixXd>::ArrayRef&,
                                                       const BDCSVD<MatrixXd>::IndicesRef&, VectorXd&,
                                                       BDCSVD<MatrixXd>::ArrayRef, BDCSVD<MatrixXd>::ArrayRef);
extern template void BDCSVD<MatrixXd>::perturbCol0(const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                                   const BDCSVD<MatrixXd>::IndicesRef&, const VectorXd&,
                                                   const BDCSVD<MatrixXd>::ArrayRef&, const BDCSVD<MatrixXd>::ArrayRef&,
                                                   BDCSVD<MatrixXd>::ArrayRef);
extern template void BDCSVD<MatrixXd>::computeSingVecs(const BDCSVD<MatrixXd>::ArrayRef&,
                                                       const BDCSVD<MatrixXd>::ArrayRef&,
                                                       const BDCSVD<MatrixXd>::IndicesRef&, const VectorXd&,
                                                       const BDCSVD<MatrixXd>::ArrayRef&,
                                                       const BDCSVD<MatrixXd>::ArrayRef&, MatrixXd&, MatrixXd&);
// Deflation: instance_bdcsvd_deflation.cpp.
extern template void BDCSVD<MatrixXd>::deflation(Index, Index, Index, Index, Index, Index);
extern template void BDCSVD<MatrixXd>::deflation43(Index, Index, Index, Index);
extern template void BDCSVD<MatrixXd>::deflation44(Index, Index, Index, Index, Index, Index, Index);

}  // namespace Eigen
