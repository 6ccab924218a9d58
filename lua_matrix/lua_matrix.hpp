#pragma once
// The dense real matrix behind the Lua Matrix type: construction, element
// access, text form, arithmetic, element-wise functions and linear algebra.
// Every check runs before the matrix is changed, so a failing operation leaves
// its operands as they were.
#include <Eigen/Dense>

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace lua {
class Table;
}

namespace Undo_UI::Matrix_System {

class Lua_Matrix {
public:
    Lua_Matrix() = default;
    // rows x cols zeros; a size that is negative as a signed index throws E_ception.
    Lua_Matrix(std::size_t rows, std::size_t cols);
    // The rows of a Lua table: a number is a row of one, a table a row of its
    // numbers; both levels are read as sequences 1 .. #t. {} gives 0 x 0.
    explicit Lua_Matrix(const lua::Table& t);
    explicit Lua_Matrix(Eigen::MatrixXd m) : mat(std::move(m)) {}

    std::pair<std::size_t, std::size_t> size() const {
        return {static_cast<std::size_t>(mat.rows()), static_cast<std::size_t>(mat.cols())};
    }
    // 1-based element access, bounds-checked.
    double get(std::size_t i, std::size_t j) const;
    void set(std::size_t i, std::size_t j, double v);
    // 0-based; throws unless r < rows and c < cols (unsigned comparison).
    void check_bounds(std::size_t r, std::size_t c) const;

    // Element-wise arithmetic, in place.
    void check_same_size(const Lua_Matrix& b) const;
    void plus(const Lua_Matrix& b);
    void plus(double d) { mat.array() += d; }
    void minus(const Lua_Matrix& b);
    void minus(double d) { mat.array() -= d; }
    void scale(double d) { mat.array() *= d; }
    void divide(double d) { mat.array() /= d; }
    void dotmul(const Lua_Matrix& b);
    void dotdiv(const Lua_Matrix& b);
    void dotpow(double d);
    void dotpow(const Lua_Matrix& b);
    double scalar(const Lua_Matrix& b) const;
    Lua_Matrix sum() const;
    void transpose();
    Lua_Matrix t() const;
    void concatenate(const Lua_Matrix& b, bool horizontal);
    Lua_Matrix diag() const;

    // Linear algebra.
    void check_mul_size(const Lua_Matrix& b) const;
    void mul(const Lua_Matrix& b);
    void div(const Lua_Matrix& b);
    void inverse();
    void pow(double p);
    double det() const;
    std::tuple<Lua_Matrix, Lua_Matrix, Lua_Matrix> svd() const;
    Lua_Matrix lstsq(const Lua_Matrix& b) const;

    Eigen::MatrixXd mat;
};

using splm = std::shared_ptr<Lua_Matrix>;

// A values.size() x 1 column.
Lua_Matrix to_column_matrix(const std::vector<double>& values);
// dst takes src's shape and a copy of its elements (src may be dst).
void assign_matrix(Lua_Matrix& dst, const Lua_Matrix& src);
// Throws when the table of rows of m would not fit in memory.
void check_table_size(const Lua_Matrix& m);
// The text form: aligned columns at the console's precision; "" when empty;
// "<Matrix too large to display>" above 625 elements.
std::string matrix_to_string(const Lua_Matrix& m);

// Element-wise functions by code: 0 exp, 1 log, 2 sin, 3 cos, 4 tan, 5 asin,
// 6 acos, 7 atan, 8 sinh, 9 cosh, 10 tanh, 11 asinh, 12 acosh, 13 atanh, 14 abs.
enum : unsigned { k_array_op_count = 15 };
Lua_Matrix& apply_array_op(Lua_Matrix& m, unsigned code);

}  // namespace Undo_UI::Matrix_System
