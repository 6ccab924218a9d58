/*
 * Builds, reads and combines dense double matrices held in the single field mat. Operations on two
 * matrices compare shapes first, and results that can outgrow their operands, such as products,
 * joins and diagonal matrices, pass check_buildable before storage is allocated. Larger results
 * are made in a separate matrix and assigned to mat at the end, so a throw on the way leaves mat
 * as it was and an operand may be the object itself. Empty shapes take branches of their own,
 * because one dimension can be 0 while the other is huge.
 */
#include "lua_matrix/lua_matrix.hpp"

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "lua/lua_binding.hpp"
#include "lua/lua_tables.hpp"
#include "lua_matrix/matrix_checks.hpp"

namespace Undo_UI::Matrix_System {

using Eigen::Index;

namespace {

std::size_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    // When the system cannot tell, the largest size_t stands in, so the limit hardly restricts
    // anything instead of refusing all matrices.
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

// The product into a temporary, so that either operand may be the result.
Eigen::MatrixXd product(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    if (a.cols() != b.rows()) throw APPception("Matrix size is not compatible for multiplication!");
    // An inner dimension of 0 still gives a full result: 2 x 0 times 0 x 3 is a 2 x 3 matrix of
    // zeros.
    if (a.size() == 0 || b.size() == 0) return zeros(a.rows(), b.cols());
    check_buildable(a.rows(), b.cols());
    Eigen::MatrixXd r(a.rows(), b.cols());
    // r is new storage that neither operand shares, so Eigen can skip the temporary it would
    // otherwise make.
    r.noalias() = a * b;
    return r;
}

}  // namespace

// An empty matrix may have a huge dimension: nothing here loops over it.
bool all_finite(const Eigen::MatrixXd& m) { return m.size() == 0 || m.array().isFinite().all(); }

// Compares with the total physical memory, not with what is free at the moment, so passing does
// not guarantee that an allocation succeeds.
bool fits_in_memory(Index rows, Index cols, std::size_t bytes_each, std::size_t bytes_per_row) {
    // The factors are widened before multiplying: 2^32 x 2^32 doubles need 2^67 bytes, which
    // 64-bit arithmetic would wrap to 0 and accept.
    const auto r = static_cast<unsigned __int128>(rows);
    const auto c = static_cast<unsigned __int128>(cols);
    return r * (c * bytes_each + bytes_per_row) <= physical_memory();
}

void check_buildable(Index rows, Index cols) {
    if (!fits_in_memory(rows, cols, sizeof(double)))
        throw APPception("Matrix of " + std::to_string(rows) + " x " + std::to_string(cols) +
                         " elements is too large to build!");
}

Eigen::MatrixXd zeros(Index rows, Index cols) {
    check_buildable(rows, cols);
    // The plain constructor leaves elements unset, which is harmless here because there are none.
    if (rows == 0 || cols == 0) return Eigen::MatrixXd(rows, cols);
    return Eigen::MatrixXd::Zero(rows, cols);
}

// ---- construction and access ------------------------------------------------

Lua_Matrix::Lua_Matrix(std::size_t rows, std::size_t cols) {
    const auto r = static_cast<Index>(rows);
    const auto c = static_cast<Index>(cols);
    // A negative size from the caller arrives as a huge unsigned value; the cast back to a signed
    // index reveals it, so -1 is reported as -1.
    if (r < 0 || c < 0)
        throw APPception("Matrix of " + std::to_string(r) + " x " + std::to_string(c) +
                         " elements cannot be built, a size is below 0!");
    mat = zeros(r, c);
}

Lua_Matrix::Lua_Matrix(const lua::Table& t) {
    if (t.type() != LUA_TTABLE) throw APPception("Matrix constructor expects a Lua table or size information!");
    mat = rows_to_matrix(luatbl_to_rows(t));
}

void Lua_Matrix::check_bounds(std::size_t r, std::size_t c) const {
    // The message adds 1 to return to the caller's 1-based numbering; for index 0 the addition
    // wraps back to 0.
    if (!(r < static_cast<std::size_t>(mat.rows()) && c < static_cast<std::size_t>(mat.cols())))
        throw APPception("Matrix index out of bounds: (" + std::to_string(r + 1) + ", " + std::to_string(c + 1) +
                         ")!");
}

double Lua_Matrix::get(std::size_t i, std::size_t j) const {
    // Index 0 wraps to the largest size_t and fails the upper bound, so no separate lower check is
    // needed. It must come first, as coeff does no range check in a release build.
    check_bounds(i - 1, j - 1);
    return mat.coeff(static_cast<Index>(i - 1), static_cast<Index>(j - 1));
}

void Lua_Matrix::set(std::size_t i, std::size_t j, double v) {
    check_bounds(i - 1, j - 1);
    mat.coeffRef(static_cast<Index>(i - 1), static_cast<Index>(j - 1)) = v;
}

Lua_Matrix to_column_matrix(const std::vector<double>& values) {
    Lua_Matrix m;
    // The Map only views the vector; the assignment copies the elements, so the matrix does not
    // depend on values afterwards.
    m.mat = Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Index>(values.size()));
    return m;
}

void assign_matrix(Lua_Matrix& dst, const Lua_Matrix& src) {
    if (&dst != &src) dst.mat = src.mat;
}

void check_table_size(const Lua_Matrix& m) {
    // One table per row (its header and its array) and one value per element.
    constexpr std::size_t table_bytes = 64;
    constexpr std::size_t value_bytes = 16;
    // For example, 1000 x 3 counts as 1000 * (3 * 16 + 64) = 112000 bytes. Rows without columns
    // still cost their tables.
    if (!fits_in_memory(m.mat.rows(), m.mat.cols(), value_bytes, table_bytes))
        throw APPception("Matrix of " + std::to_string(m.mat.rows()) + " x " + std::to_string(m.mat.cols()) +
                         " elements is too large for a Lua table!");
}

std::string matrix_to_string(const Lua_Matrix& m) {
    const Index n = m.mat.size();
    // The limit is on the element count, not the shape: 25 x 25 and 1 x 625 are shown, 26 x 25 is
    // not.
    if (n > 625) return "<Matrix too large to display>";
    if (n == 0) return "";
    k_oStringStrm s;
    s << m.mat;  // aligned columns, one blank between, rows on lines
    return s.str();
}

// ---- element-wise arithmetic ------------------------------------------------

void Lua_Matrix::check_same_size(const Lua_Matrix& b) const {
    // Eigen itself checks shapes only by assertion, so without this a mismatch could read past the
    // smaller operand.
    if (mat.rows() != b.mat.rows() || mat.cols() != b.mat.cols()) throw APPception("Matrix size is not same!");
}

void Lua_Matrix::plus(const Lua_Matrix& b) {
    check_same_size(b);
    mat.array() += b.mat.array();
}

void Lua_Matrix::minus(const Lua_Matrix& b) {
    check_same_size(b);
    mat.array() -= b.mat.array();
}

void Lua_Matrix::dotmul(const Lua_Matrix& b) {
    check_same_size(b);
    mat.array() *= b.mat.array();
}

void Lua_Matrix::dotdiv(const Lua_Matrix& b) {
    check_same_size(b);
    // Division by zero does not throw: it follows floating-point rules and leaves an infinity or a
    // NaN in the element.
    mat.array() /= b.mat.array();
}

void Lua_Matrix::dotpow(double d) {
    // A negative element with a fractional exponent becomes NaN.
    mat = mat.unaryExpr([d](double x) { return std::pow(x, d); });
}

void Lua_Matrix::dotpow(const Lua_Matrix& b) {
    check_same_size(b);
    mat = mat.binaryExpr(b.mat, [](double x, double y) { return std::pow(x, y); });
}

double Lua_Matrix::scalar(const Lua_Matrix& b) const {
    check_same_size(b);
    // The sum over an empty matrix is 0.
    return mat.cwiseProduct(b.mat).sum();
}

Lua_Matrix Lua_Matrix::sum() const {
    // Sums run down the columns, so 0 x 5 gives a 1 x 5 row of zeros. That row takes memory
    // although the source took none, hence the size check inside zeros.
    if (mat.rows() == 0) return Lua_Matrix(zeros(1, mat.cols()));
    check_buildable(1, mat.cols());
    return Lua_Matrix(Eigen::MatrixXd(mat.colwise().sum()));
}

void Lua_Matrix::transpose() {
    // Without elements only the shape has to be exchanged: 0 x 5 becomes 5 x 0.
    if (mat.size() == 0)
        mat.resize(mat.cols(), mat.rows());
    else
        mat.transposeInPlace();
}

Lua_Matrix Lua_Matrix::t() const {
    if (mat.size() == 0) return Lua_Matrix(Eigen::MatrixXd(mat.cols(), mat.rows()));
    return Lua_Matrix(Eigen::MatrixXd(mat.transpose()));
}

void Lua_Matrix::concatenate(const Lua_Matrix& b, bool horizontal) {
    const Eigen::MatrixXd& a = mat;
    // The joined size is checked before it is added: it must be an index.
    auto joined = [](Index x, Index y) {
        // Compares by subtraction because x + y itself could overflow a signed index, which is
        // undefined behaviour.
        if (y > std::numeric_limits<Index>::max() - x) throw APPception("Joined matrix is too large to build!");
        return x + y;
    };
    if (horizontal && b.mat.rows() != a.rows())
        throw APPception("Matrix row size mismatch for horizontal concatenation!");
    if (!horizontal && b.mat.cols() != a.cols())
        throw APPception("Matrix column size mismatch for vertical concatenation!");
    // Only the joined direction grows; the other was found equal above. That holds for empty
    // matrices too, so 0 x 0 does not join with 2 x 3.
    const Index rows = horizontal ? a.rows() : joined(a.rows(), b.mat.rows());
    const Index cols = horizontal ? joined(a.cols(), b.mat.cols()) : a.cols();
    if (rows == 0 || cols == 0) {
        mat = zeros(rows, cols);
        return;
    }
    check_buildable(rows, cols);
    Eigen::MatrixXd j(rows, cols);
    if (horizontal) {
        j.leftCols(a.cols()) = a;
        j.rightCols(b.mat.cols()) = b.mat;
    } else {
        j.topRows(a.rows()) = a;
        j.bottomRows(b.mat.rows()) = b.mat;
    }
    // Replaces mat only after both parts are copied, since a refers to mat and b may be this same
    // object.
    mat = std::move(j);
}

Lua_Matrix Lua_Matrix::diag() const {
    // Works both ways: a 1 x 3 or 3 x 1 vector becomes a 3 x 3 diagonal matrix, while 2 x 3 yields
    // its diagonal as a 2 x 1 column. A vector of n elements needs n * n, which zeros checks.
    if (mat.rows() == 1 || mat.cols() == 1) {
        const Index n = mat.size();
        Eigen::MatrixXd d = zeros(n, n);
        d.diagonal() = Eigen::Map<const Eigen::VectorXd>(mat.data(), n);
        return Lua_Matrix(std::move(d));
    }
    return Lua_Matrix(Eigen::MatrixXd(mat.diagonal()));
}

// ---- linear algebra ---------------------------------------------------------
// The decompositions have files of their own: matrix_inverse.cpp, matrix_det.cpp,
// matrix_svd.cpp and matrix_lstsq.cpp.

void Lua_Matrix::check_mul_size(const Lua_Matrix& b) const {
    if (mat.cols() != b.mat.rows()) throw APPception("Matrix size is not compatible for multiplication!");
}

void Lua_Matrix::mul(const Lua_Matrix& b) {
    check_mul_size(b);
    mat = product(mat, b.mat);
}

void Lua_Matrix::div(const Lua_Matrix& b) {
    // Inverts a copy, because inverse works in place and b must stay unchanged. The product's size
    // check follows the inversion.
    Lua_Matrix inv(b);
    inv.inverse();
    mat = product(mat, inv.mat);  // the library's product-size check, made explicitly
}

void Lua_Matrix::pow(double p) {
    if (mat.rows() != mat.cols()) throw APPception("Matrix power is only defined for square matrices!");
    // The exponent is compared exactly, so 0.5, -2 or NaN ends in the throw below. Exponent 1 has
    // an empty branch because mat is already the answer.
    if (p == -1.0) {
        inverse();
    } else if (p == 0.0) {
        mat.setIdentity();
    } else if (p == 1.0) {
    } else if (p == 2.0) {
        mat = product(mat, mat);
    } else if (p == 3.0) {
        mat = product(product(mat, mat), mat);
    } else {
        throw APPception("Currently, only integer exponents -1, 0, 1, 2, and 3 are supported for matrix power!");
    }
}

// ---- element-wise functions -------------------------------------------------

Lua_Matrix& apply_array_op(Lua_Matrix& m, unsigned code) {
    // A negative code converted to unsigned is huge and is refused here too. A new function needs
    // both a case below and a higher k_array_op_count; with the count alone, its code would return
    // m unchanged.
    if (code >= k_array_op_count) throw APPception("Unknown array operation!");
    auto each = [&m](double (*f)(double)) {
        double* p = m.mat.data();
        // The order of storage does not matter, as each result depends on its own element only.
        for (Index k = 0, n = m.mat.size(); k < n; ++k) p[k] = f(p[k]);
    };
    switch (code) {
        case 0: m.mat = m.mat.array().exp().matrix(); break;
        case 1: m.mat = m.mat.array().log().matrix(); break;
        case 2: each([](double x) { return std::sin(x); }); break;
        case 3: each([](double x) { return std::cos(x); }); break;
        case 4: each([](double x) { return std::tan(x); }); break;
        case 5: each([](double x) { return std::asin(x); }); break;
        case 6: each([](double x) { return std::acos(x); }); break;
        case 7: each([](double x) { return std::atan(x); }); break;
        case 8: each([](double x) { return std::sinh(x); }); break;
        case 9: each([](double x) { return std::cosh(x); }); break;
        case 10: each([](double x) { return std::tanh(x); }); break;
        case 11: each([](double x) { return std::asinh(x); }); break;
        case 12: each([](double x) { return std::acosh(x); }); break;
        case 13: each([](double x) { return std::atanh(x); }); break;
        case 14: m.mat = m.mat.array().abs().matrix(); break;
    }
    return m;
}

}  // namespace Undo_UI::Matrix_System
