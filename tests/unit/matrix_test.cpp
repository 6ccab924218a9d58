/*
 * Exercises Lua_Matrix and the free functions around it on matrices small enough to work out by
 * hand. M builds operands from nested braces, and app_error and eigen_error run a callable and
 * return the text of what it throws, so messages are compared in full. Many operations change
 * their object in place, so tests copy an operand first and later compare with an untouched one,
 * also to show that a refused call changed nothing. Results that come out exact are compared with
 * ==, rounded ones with a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base/exceptions.hpp"
// Ahead of the singular value decomposition below: it uses the library's instance
// (slow to compile) rather than one of its own.
#include "lua_matrix/decomposition_instances.hpp"
#include "lua_matrix/lua_matrix.hpp"

using namespace Undo_UI::Matrix_System;

namespace {

// The first row fixes the column count, so give all rows the same length: a shorter row leaves
// zeros at its end, as in {{1, 2}, {3}} -> 1 2 / 3 0, and a longer one writes outside the matrix.
// An empty list gives 0 x 0.
Lua_Matrix M(std::initializer_list<std::initializer_list<double>> rows) {
    Lua_Matrix m(rows.size(), rows.size() ? rows.begin()->size() : 0);
    Eigen::Index i = 0;
    for (const auto& r : rows) {
        Eigen::Index j = 0;
        for (double v : r) m.mat(i, j++) = v;
        ++i;
    }
    return m;
}

// The message of what f throws as E (empty when it throws nothing).
template <class E> std::string message_of(const std::function<void()>& f) {
    // Only E and types derived from it are caught. Anything else passes through to the test
    // framework and fails the test, so a wrong exception type cannot pass for "nothing thrown".
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}
// Two separate helpers keep the matrix code's own errors apart from Eigen's assertions; a check
// that slipped through to Eigen would not satisfy app_error.
std::string app_error(const std::function<void()>& f) { return message_of<APPception>(f); }
std::string eigen_error(const std::function<void()>& f) { return message_of<E_ception>(f); }

// NaN is unequal even to itself, so the tests look for it with std::isnan and not with EXPECT_EQ.
const double k_nan = std::numeric_limits<double>::quiet_NaN();
const double k_inf = std::numeric_limits<double>::infinity();

namespace Eigen_Check {
// Word for word the conditions of the library's assertions, which the
// assertion hook throws as their text.
const char* const resize =
    "EIGEN_IMPLIES(RowsAtCompileTime!=Dynamic,rows==RowsAtCompileTime) && "
    "EIGEN_IMPLIES(ColsAtCompileTime!=Dynamic,cols==ColsAtCompileTime) && "
    "EIGEN_IMPLIES(RowsAtCompileTime==Dynamic && MaxRowsAtCompileTime!=Dynamic,rows<=MaxRowsAtCompileTime) && "
    "EIGEN_IMPLIES(ColsAtCompileTime==Dynamic && MaxColsAtCompileTime!=Dynamic,cols<=MaxColsAtCompileTime) && "
    "rows>=0 && cols>=0 && \"Invalid sizes when resizing a matrix or array.\"";
const char* const product =
    "lhs.cols() == rhs.rows() && \"invalid matrix product\" && \"if you wanted a coeff-wise or a dot "
    "product use the respective explicit functions\"";
const char* const coefficient = "row >= 0 && row < rows() && col >= 0 && col < cols()";
const char* const empty = "this->rows()>0 && this->cols()>0 && \"you are using an empty matrix\"";
}  // namespace Eigen_Check

}  // namespace

// Each lambda breaks one precondition: a negative row count, 3 columns against 2 rows, element (0,
// 0) of a matrix without rows, and a decomposition of 0 x 3. Eigen's assertions must be active in
// the build for the texts to appear.
TEST(LuaMatrix, TheLibrarysChecksThrowTheirOwnTexts) {
    EXPECT_EQ(eigen_error([] { Eigen::MatrixXd m; m.resize(-1, 2); }), Eigen_Check::resize);
    EXPECT_EQ(eigen_error([] { Eigen::MatrixXd a(2, 3), b(2, 2); Eigen::MatrixXd c = a * b; }), Eigen_Check::product);
    EXPECT_EQ(eigen_error([] { Eigen::MatrixXd a(0, 0); a(0, 0) = 1; }), Eigen_Check::coefficient);
    EXPECT_EQ(eigen_error([] { Eigen::MatrixXd a(0, 3); Eigen::BDCSVD<Eigen::MatrixXd> s(a, Eigen::ComputeFullU); }),
              Eigen_Check::empty);
}

TEST(LuaMatrix, ConstructionAccessAndBounds) {
    Lua_Matrix z(2, 3);
    EXPECT_EQ(z.size(), (std::pair<std::size_t, std::size_t>{2, 3}));
    // get and set count from 1, so (2, 3) is the last element here, while the mat member counts
    // from 0.
    EXPECT_EQ(z.get(2, 3), 0.0);
    EXPECT_EQ(Lua_Matrix(0, 4).size(), (std::pair<std::size_t, std::size_t>{0, 4}));
    // The size arrives as the largest std::size_t, yet the message shows it as a signed -1; the
    // index messages below print the same value unsigned.
    EXPECT_EQ(message_of<APPception>([] { Lua_Matrix(static_cast<std::size_t>(-1), 2); }),
              "Matrix of -1 x 2 elements cannot be built, a size is below 0!");

    Lua_Matrix m = M({{1, 2}, {3, 4}});
    m.set(1, 2, 7);
    EXPECT_EQ(m.get(1, 2), 7.0);
    EXPECT_EQ(m.mat(0, 1), 7.0);
    struct Case { std::size_t i, j; const char* text; };
    // Both ends are probed: one past the last row and column, and 0, which lies below the first
    // index. get and set must give the same text.
    for (const Case& c : {Case{3, 1, "Matrix index out of bounds: (3, 1)!"},
                          Case{1, 3, "Matrix index out of bounds: (1, 3)!"},
                          Case{0, 1, "Matrix index out of bounds: (0, 1)!"},
                          Case{static_cast<std::size_t>(-1), 1, "Matrix index out of bounds: (18446744073709551615, 1)!"}}) {
        EXPECT_EQ(app_error([&] { m.get(c.i, c.j); }), c.text);
        EXPECT_EQ(app_error([&] { m.set(c.i, c.j, 9); }), c.text);
    }
    EXPECT_EQ(m.mat, M({{1, 7}, {3, 4}}).mat);

    Lua_Matrix col = to_column_matrix({1, 2, 3});
    EXPECT_EQ(col.mat, M({{1}, {2}, {3}}).mat);
    Lua_Matrix dst(1, 1);
    assign_matrix(dst, m);
    EXPECT_EQ(dst.mat, m.mat);
    // Source and destination are the same object here, and the contents must survive.
    assign_matrix(dst, dst);
    EXPECT_EQ(dst.mat, m.mat);
}

TEST(LuaMatrix, TextForm) {
    // All columns share the width of the widest number, here 3 for "2.5", with one space between
    // them. Numbers keep four significant digits, so 3.14159 below prints as 3.142.
    EXPECT_EQ(matrix_to_string(M({{1, 2.5}, {-3, 10}})), "  1 2.5\n -3  10");
    EXPECT_EQ(matrix_to_string(M({{1, 22, 333}})), "  1  22 333");
    EXPECT_EQ(matrix_to_string(Lua_Matrix(2, 3)), "0 0 0\n0 0 0");
    EXPECT_EQ(matrix_to_string(M({{3.14159, 0.5}})), "3.142   0.5");
    EXPECT_EQ(matrix_to_string(Lua_Matrix(0, 4)), "");
    // The limit is on the number of elements, not on either side: 25 x 25 = 625 is still printed,
    // 26 x 25 = 650 and 1 x 626 are not.
    EXPECT_NE(matrix_to_string(Lua_Matrix(25, 25)), "<Matrix too large to display>");
    EXPECT_EQ(matrix_to_string(Lua_Matrix(26, 25)), "<Matrix too large to display>");
    EXPECT_EQ(matrix_to_string(Lua_Matrix(1, 626)), "<Matrix too large to display>");
}

TEST(LuaMatrix, ElementArithmeticAndItsMessages) {
    Lua_Matrix a = M({{1, 2, 3}, {4, 5, 6}});
    const Lua_Matrix before = a;
    const Lua_Matrix b = M({{1, 2}, {3, 4}, {5, 6}});
    const std::string same = "Matrix size is not same!";
    // a is 2 x 3 and b is 3 x 2: both hold six elements, so comparing counts alone would miss the
    // mismatch.
    EXPECT_EQ(app_error([&] { a.plus(b); }), same);
    EXPECT_EQ(app_error([&] { a.minus(b); }), same);
    EXPECT_EQ(app_error([&] { a.dotmul(b); }), same);
    EXPECT_EQ(app_error([&] { a.dotdiv(b); }), same);
    EXPECT_EQ(app_error([&] { a.dotpow(b); }), same);
    EXPECT_EQ(app_error([&] { a.scalar(b); }), same);
    EXPECT_EQ(app_error([&] { a.concatenate(b, true); }), "Matrix row size mismatch for horizontal concatenation!");
    EXPECT_EQ(app_error([&] { a.concatenate(b, false); }), "Matrix column size mismatch for vertical concatenation!");
    EXPECT_EQ(a.mat, before.mat);

    a.plus(a);  // aliasing operand
    EXPECT_EQ(a.mat, M({{2, 4, 6}, {8, 10, 12}}).mat);
    // Traced for the first row: 2 4 6 less 1 is 1 3 5, times 1 2 3 is 1 6 15. Dividing by before
    // then returns 1 3 5, and squaring gives 1 9 25.
    a.minus(1);
    a.dotmul(before);
    EXPECT_EQ(a.mat, M({{1, 6, 15}, {28, 45, 66}}).mat);
    a.dotdiv(before);
    a.dotpow(2);
    EXPECT_EQ(a.mat, M({{1, 9, 25}, {49, 81, 121}}).mat);
    EXPECT_EQ(before.scalar(before), 91.0);
    EXPECT_EQ(Lua_Matrix(0, 0).scalar(Lua_Matrix(0, 0)), 0.0);

    // Division by zero throws nothing and follows floating-point rules: -1 / 0 is -infinity and 0
    // / 0 is NaN.
    Lua_Matrix d = M({{-1, 0}});
    d.divide(0);
    EXPECT_EQ(d.mat(0, 0), -k_inf);
    EXPECT_TRUE(std::isnan(d.mat(0, 1)));
    Lua_Matrix p = M({{-2, 0}});
    p.dotpow(0.5);
    EXPECT_TRUE(std::isnan(p.mat(0, 0)));
    p = M({{0}});
    p.dotpow(-1);
    EXPECT_EQ(p.mat(0, 0), k_inf);

    EXPECT_EQ(before.sum().mat, M({{5, 7, 9}}).mat);
    // sum always gives one row with a total per column, so no columns give 1 x 0, and columns
    // without elements total 0.
    EXPECT_EQ(Lua_Matrix(3, 0).sum().size(), (std::pair<std::size_t, std::size_t>{1, 0}));
    EXPECT_EQ(Lua_Matrix(0, 2).sum().mat, M({{0, 0}}).mat);
    EXPECT_EQ(before.t().mat, M({{1, 4}, {2, 5}, {3, 6}}).mat);
    Lua_Matrix tr = before;
    tr.transpose();
    EXPECT_EQ(tr.mat, M({{1, 4}, {2, 5}, {3, 6}}).mat);

    Lua_Matrix h = before;
    h.concatenate(M({{7}, {8}}), true);
    EXPECT_EQ(h.mat, M({{1, 2, 3, 7}, {4, 5, 6, 8}}).mat);
    // v is both target and operand, so its old elements must be read before growing it discards
    // them.
    Lua_Matrix v = before;
    v.concatenate(v, false);
    EXPECT_EQ(v.mat, M({{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}}).mat);

    // diag works both ways: a single row or column becomes a square matrix with those values on
    // the diagonal, while other shapes yield their diagonal as a column, 1 and 5 for this 2 x 3
    // one.
    EXPECT_EQ(M({{1, 2, 3}}).diag().mat, M({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}).mat);
    EXPECT_EQ(M({{1}, {2}}).diag().mat, M({{1, 0}, {0, 2}}).mat);
    EXPECT_EQ(before.diag().mat, M({{1}, {5}}).mat);
    EXPECT_EQ(Lua_Matrix(0, 0).diag().size(), (std::pair<std::size_t, std::size_t>{0, 1}));
}

TEST(LuaMatrix, ElementWiseFunctionsAtEdgeValues) {
    Lua_Matrix m = M({{0, 1}, {-1, 2}});
    Lua_Matrix l = m;
    apply_array_op(l, 1);
    EXPECT_EQ(l.mat(0, 0), -k_inf);
    EXPECT_EQ(l.mat(0, 1), 0.0);
    EXPECT_TRUE(std::isnan(l.mat(1, 0)));
    EXPECT_NEAR(l.mat(1, 1), std::log(2.0), 1e-15);
    Lua_Matrix a = m;
    apply_array_op(a, 14);
    EXPECT_EQ(a.mat, M({{0, 1}, {1, 2}}).mat);

    struct Case { unsigned code; double x; double expected; };
    for (const Case& c : {Case{12, 1, 0}, Case{12, 0.5, k_nan}, Case{13, 1, k_inf}, Case{13, -1, -k_inf},
                          Case{5, 2, k_nan}, Case{6, -2, k_nan}, Case{0, k_inf, k_inf}, Case{0, -k_inf, 0},
                          Case{14, -k_inf, k_inf}, Case{2, k_nan, k_nan}, Case{7, k_inf, M_PI / 2}, Case{10, -k_inf, -1}}) {
        Lua_Matrix e = M({{c.x}});
        apply_array_op(e, c.code);
        // Three kinds of comparison are needed: NaN equals nothing, and the difference of two
        // equal infinities is NaN, which EXPECT_NEAR would reject.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(e.mat(0, 0))) << c.code << " " << c.x;
        else if (std::isinf(c.expected))
            EXPECT_EQ(e.mat(0, 0), c.expected) << c.code << " " << c.x;
        else
            EXPECT_NEAR(e.mat(0, 0), c.expected, 1e-15) << c.code << " " << c.x;
    }
    Lua_Matrix empty(0, 3);
    // Every code must accept a matrix without elements and keep its 0 x 3 shape.
    for (unsigned code = 0; code < k_array_op_count; ++code) apply_array_op(empty, code);
    EXPECT_EQ(empty.size(), (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_EQ(app_error([&] { apply_array_op(m, 15); }), "Unknown array operation!");
}

TEST(LuaMatrix, ProductsInversesAndPowers) {
    Lua_Matrix a = M({{1, 2, 3}, {4, 5, 6}});
    const Lua_Matrix keep = a;
    EXPECT_EQ(app_error([&] { a.mul(a); }), "Matrix size is not compatible for multiplication!");
    EXPECT_EQ(a.mat, keep.mat);
    a.mul(M({{1}, {0}, {-1}}));
    EXPECT_EQ(a.mat, M({{-2}, {-2}}).mat);
    Lua_Matrix sq = M({{1, 2}, {3, 4}});
    // The operand is the target itself, so the product has to be complete before it is stored: 1*1
    // + 2*3 = 7 needs the old 1.
    sq.mul(sq);
    EXPECT_EQ(sq.mat, M({{7, 10}, {15, 22}}).mat);
    // With an inner size of 0 each element is a sum without terms, so the result is 2 x 3 zeros.
    Lua_Matrix empty_product(2, 0);
    empty_product.mul(Lua_Matrix(0, 3));
    EXPECT_EQ(empty_product.mat, Eigen::MatrixXd::Zero(2, 3));

    Lua_Matrix singular = M({{1, 2}, {2, 4}});
    EXPECT_NEAR(singular.det(), 0.0, 1e-15);
    EXPECT_EQ(app_error([&] { singular.inverse(); }), "Matrix is singular, cannot be inverted!");
    EXPECT_EQ(app_error([&] { singular.pow(-1); }), "Matrix is singular, cannot be inverted!");
    EXPECT_EQ(singular.mat, M({{1, 2}, {2, 4}}).mat);
    // A NaN element gives no usable inverse and is reported with the same text as a singular
    // matrix.
    Lua_Matrix with_nan = M({{1, k_nan}, {3, 4}});
    EXPECT_EQ(app_error([&] { with_nan.inverse(); }), "Matrix is singular, cannot be inverted!");

    EXPECT_EQ(Lua_Matrix(0, 0).det(), 1.0);
    EXPECT_DOUBLE_EQ(M({{2, 1}, {7, 4}}).det(), 1.0);
    EXPECT_DOUBLE_EQ(M({{0, 1}, {1, 0}}).det(), -1.0);
    EXPECT_EQ(app_error([&] { keep.det(); }), "Determinant is only defined for square matrices!");
    EXPECT_EQ(app_error([&] { Lua_Matrix k = keep; k.inverse(); }), "Matrix inverse is only defined for square matrices!");

    const Lua_Matrix b = M({{2, 1}, {7, 4}});
    Lua_Matrix inv = b;
    inv.inverse();
    EXPECT_TRUE(inv.mat.isApprox(M({{4, -1}, {-7, 2}}).mat, 1e-14));
    Lua_Matrix zero(0, 0);
    zero.inverse();
    EXPECT_EQ(zero.size(), (std::pair<std::size_t, std::size_t>{0, 0}));

    const std::string exponent =
        "Currently, only integer exponents -1, 0, 1, 2, and 3 are supported for matrix power!";
    // NaN compares unequal to each supported exponent, so it is refused like 4 or 2.5.
    for (double p : {4.0, -2.0, 2.5, k_nan}) {
        Lua_Matrix c = b;
        EXPECT_EQ(app_error([&] { c.pow(p); }), exponent) << p;
        EXPECT_EQ(c.mat, b.mat);
    }
    EXPECT_EQ(app_error([&] { Lua_Matrix k = keep; k.pow(2); }), "Matrix power is only defined for square matrices!");
    struct Case { double p; Eigen::MatrixXd expected; };
    // -0.0 compares equal to 0, so it too must give the identity.
    for (const Case& c : {Case{0, Eigen::MatrixXd::Identity(2, 2)}, Case{-0.0, Eigen::MatrixXd::Identity(2, 2)},
                          Case{1, b.mat}, Case{2, b.mat * b.mat}, Case{3, b.mat * b.mat * b.mat},
                          Case{-1, M({{4, -1}, {-7, 2}}).mat}}) {
        Lua_Matrix r = b;
        r.pow(c.p);
        EXPECT_TRUE(r.mat.isApprox(c.expected, 1e-14)) << c.p;
    }

    // Right division: B's checks first, then the product size.
    Lua_Matrix x = keep;
    // b can be inverted, so only the product fails, 3 columns against 2 rows. The singular divisor
    // below has the wrong size as well, but its own error is the one reported.
    EXPECT_EQ(app_error([&] { x.div(b); }), "Matrix size is not compatible for multiplication!");
    EXPECT_EQ(app_error([&] { x.div(keep); }), "Matrix inverse is only defined for square matrices!");
    EXPECT_EQ(app_error([&] { x.div(singular); }), "Matrix is singular, cannot be inverted!");
    EXPECT_EQ(x.mat, keep.mat);
    Lua_Matrix self_div = b;
    self_div.div(b);
    EXPECT_TRUE(self_div.mat.isApprox(Eigen::MatrixXd::Identity(2, 2), 1e-14));
}

TEST(LuaMatrix, SingularValueDecompositionReconstructsItsInput) {
    // The inputs cover a tall, a wide, a 1 x 1 and a rank-one matrix, whose second singular value
    // is zero up to rounding.
    for (const Lua_Matrix& a : {M({{1, 2}, {3, 4}, {5, 6}}), M({{1, 2, 3}, {4, 5, 6}}), M({{2}}),
                                M({{1, 2}, {2, 4}})}) {
        const auto [u, s, v] = a.svd();
        const auto [m, n] = a.size();
        EXPECT_EQ(u.size(), (std::pair<std::size_t, std::size_t>{m, m}));
        EXPECT_EQ(s.size(), (std::pair<std::size_t, std::size_t>{m, n}));
        EXPECT_EQ(v.size(), (std::pair<std::size_t, std::size_t>{n, n}));
        // svd returns v itself, not its transpose, so rebuilding the input has to transpose it.
        EXPECT_LT((u.mat * s.mat * v.mat.transpose() - a.mat).norm(), 1e-13);
        EXPECT_LT((u.mat.transpose() * u.mat - Eigen::MatrixXd::Identity(m, m)).norm(), 1e-13);
        EXPECT_LT((v.mat.transpose() * v.mat - Eigen::MatrixXd::Identity(n, n)).norm(), 1e-13);
        for (Eigen::Index k = 1; k < s.mat.diagonal().size(); ++k) EXPECT_GE(s.mat(k - 1, k - 1), s.mat(k, k));
        Eigen::MatrixXd off = s.mat;
        off.diagonal().setZero();
        EXPECT_EQ(off.norm(), 0.0);
    }
    // Empty input must be refused with an APPception before Eigen's own empty-matrix assertion can
    // fire.
    EXPECT_EQ(app_error([] { Lua_Matrix(0, 3).svd(); }), "Matrix is empty, cannot decompose it!");
    EXPECT_EQ(app_error([] { Lua_Matrix(2, 0).svd(); }), "Matrix is empty, cannot decompose it!");
    EXPECT_EQ(app_error([] { M({{1, k_nan}}).svd(); }), "Matrix has non-finite elements, cannot decompose it!");
    EXPECT_EQ(app_error([] { M({{k_inf, 1}}).svd(); }), "Matrix has non-finite elements, cannot decompose it!");
}

TEST(LuaMatrix, LeastSquaresGivesTheMinimumNormSolution) {
    // Overdetermined, full rank: the normal-equation solution.
    const Lua_Matrix a = M({{1, 0}, {1, 1}, {1, 2}});
    const Lua_Matrix y = M({{1}, {2}, {4}});
    const Lua_Matrix x = a.lstsq(y);
    // The normal equations are 3a + 3b = 7 and 3a + 5b = 10, hence b = 1.5 and a = 5/6.
    EXPECT_TRUE(x.mat.isApprox(M({{5.0 / 6}, {1.5}}).mat, 1e-14));
    EXPECT_EQ(a.lstsq(M({{1, 0}, {2, 0}, {4, 0}})).size(), (std::pair<std::size_t, std::size_t>{2, 2}));
    EXPECT_EQ(app_error([&] { a.lstsq(M({{1}, {2}})); }), "Matrix row size is different!");

    // Rank deficient: x1 + x2 = 2 (twice) has the minimum-norm solution (1, 1).
    const Lua_Matrix r = M({{1, 1}, {1, 1}}).lstsq(M({{2}, {2}}));
    EXPECT_TRUE(r.mat.isApprox(M({{1}, {1}}).mat, 1e-14));
    // Underdetermined: x1 + 2 x2 + 2 x3 = 9 -> (1, 2, 2).
    const Lua_Matrix u = M({{1, 2, 2}}).lstsq(M({{9}}));
    // The shortest solution is a multiple of the row (1, 2, 2), with factor 9 / (1 + 4 + 4) = 1.
    EXPECT_TRUE(u.mat.isApprox(M({{1}, {2}, {2}}).mat, 1e-14));

    EXPECT_EQ(Lua_Matrix(2, 0).lstsq(Lua_Matrix(2, 3)).size(), (std::pair<std::size_t, std::size_t>{0, 3}));
    // Without equations every x fits, and the one of least norm is zero.
    EXPECT_EQ(Lua_Matrix(0, 2).lstsq(Lua_Matrix(0, 1)).mat, Eigen::MatrixXd::Zero(2, 1));
    EXPECT_EQ(app_error([] { M({{k_nan, 1}}).lstsq(M({{1}})); }),
              "Matrix has non-finite elements, cannot solve least squares!");
}
