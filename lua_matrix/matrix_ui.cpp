/*
 * Exposes matrices to Lua as a usertype held by shared pointer, and adds two Fourier transforms to
 * the math table. Named arithmetic methods change the receiver and return it, while operators
 * first copy their matrix operand. Reading m[i] yields a small view table that holds only the row
 * number and a weak pointer; reading or writing an element of that view comes back to the matrix
 * through the view's metatable. Row and column keys pass through the same index parser, which
 * leaves the upper bound to the matrix's own access methods.
 */
#include "lua_matrix/matrix_ui.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "base/exceptions.hpp"
#include "lua/lua_tables.hpp"
#include "lua_matrix/matrix_fft.hpp"

namespace Undo_UI::Matrix_System {

namespace {

splm copy_of(const splm& m) { return std::make_shared<Lua_Matrix>(*m); }

// The locked matrix of a row view.
splm lock_view(const std::weak_ptr<Lua_Matrix>& w) {
    // The shared pointer returned here keeps the matrix alive until the element access that asked
    // for it is over.
    splm p = w.lock();
    if (!p) throw APPception("Attempt to index a deleted Matrix object!");
    return p;
}

}  // namespace

// Turns a Lua key into a 1-based index and never returns 0. The key's type is tested, not its
// convertibility, so the string "1" is refused. The matrix size is unknown here, so an index that
// is too large passes through.
std::size_t parse_index(const lua::Value& key) {
    if (key.type() != LUA_TNUMBER) throw APPception("Matrix index must be a number!");
    if (key.is<lua_Integer>()) {  // also a float of integral value within the integers' range
        const lua_Integer i = key.get<lua_Integer>();
        if (i <= 0) throw APPception("Matrix index must be a positive integer!");
        return static_cast<std::size_t>(i);
    }
    const double d = key.get<double>();
    // Written as a negated condition so that NaN, for which each comparison is false, is refused
    // too. 2.5 fails because its floor is 2; infinity equals its own floor and goes on to the next
    // test.
    if (!(d > 0 && d == std::floor(d))) throw APPception("Matrix index must be a positive integer!");
    // Beyond every matrix: the bounds check names the largest index.
    if (d >= 18446744073709551616.0) return std::numeric_limits<std::size_t>::max();
    // Here d is integral and below 2^64, so the conversion is defined where size_t has 64 bits.
    // Floats such as 2^63, too large for lua_Integer, take this path.
    return static_cast<std::size_t>(d);
}

// Builds the value of m[i]: a new, empty table whose metatable reads and writes row i. The write
// handler never stores into the table itself, so its keys stay absent and each later access still
// reaches the handlers. A bad row key fails here, but a row beyond the matrix is noticed only when
// an element is used.
lua::Value index_metamethod(const splm& m, lua::Value key, lua_State* L) {
    const std::size_t row = parse_index(key);
    // A view kept in a Lua variable must not prolong the matrix's life, so the handlers capture a
    // weak pointer; a shared one would keep the matrix alive as long as the view.
    const std::weak_ptr<Lua_Matrix> w = m;
    const lua::Table view = lua::Table::create(L);
    lua::detail::ensure_stack(L, 3);
    const lua::Table meta = lua::Table::create(L, 0, 2);
    lua::push_native(
        L,
        [w, row](lua::Value, lua::Value k) -> double {
            // Locking comes before the key is parsed, so a view of a deleted matrix reports that,
            // whatever the column key.
            const splm p = lock_view(w);
            return p->get(row, parse_index(k));
        },
        {"Matrix row"});
    meta.raw_set_top("__index");
    lua::push_native(
        L,
        [w, row](lua::Value, lua::Value k, lua::Value v) {
            const splm p = lock_view(w);
            const std::size_t col = parse_index(k);
            // Tested by type, so a numeric string such as "3" is refused instead of being
            // converted.
            if (v.type() != LUA_TNUMBER)
                throw APPception("A Matrix element must be a number, got " +
                                 lua::detail::describe_value(v.state(), v.index()) + "!");
            p->set(row, col, v.get<double>());
        },
        {"Matrix row"});
    meta.raw_set_top("__newindex");
    lua_setmetatable(L, view.index());  // pops meta
    return view;
}

// Replaces each element by f(element), in place and in storage order, which is column by column:
// for rows (1, 2) and (3, 4), f sees 1, 3, 2, 4. If f fails or returns something other than a
// number, the elements already handled keep their new values.
lua::Self apply(const splm& m, const lua::Function& f, lua_State* L) {
    Eigen::MatrixXd& a = m->mat;
    const Eigen::Index rows = a.rows();
    const Eigen::Index cols = a.cols();
    // This pointer is kept across calls into Lua, and f can reach the same matrix. It stays valid
    // only because shape and address are compared after each call, before the result is written.
    double* const data = a.data();
    lua::detail::ensure_stack(L, 3);
    for (Eigen::Index k = 0, n = a.size(); k < n; ++k) {
        f.push(L);
        lua::push(L, data[k]);
        // An error inside f unwinds this frame first and is then raised again
        // unchanged (lua::Raised).
        lua::protected_call_keep(L, 1, 1);
        // The element count alone would not do: transposing a 2 x 3 matrix keeps 6 elements but
        // changes the shape. The address catches storage that was replaced by one of the same
        // shape.
        if (a.rows() != rows || a.cols() != cols || a.data() != data) {
            lua_pop(L, 1);
            throw APPception("Matrix was resized by the function given to apply!");
        }
        const lua::Value result(L, -1);
        if (result.type() != LUA_TNUMBER)
            throw lua::detail::value_error(L, -1, "the result of the function", "a number");
        data[k] = result.get<double>();
        lua_pop(L, 1);
    }
    return {};
}

// Registers the matrix type and its functions in L. The math table must already exist, as the
// transforms are stored in it at the end.
void register_matrix_ui(lua_State* L) {
    using MM = const splm&;
    using Self = lua::Self;
    lua::Usertype<splm> t(L);
    t.factory("new", lua::overloads([](std::size_t rows, std::size_t cols) { return std::make_shared<Lua_Matrix>(rows, cols); },
                                    [](lua::Table tbl) { return std::make_shared<Lua_Matrix>(tbl); }),
              {"rows, cols", "table"});
    t.method("size", [](MM m) { return m->size(); });
    t.method("set", [](MM m, std::size_t i, std::size_t j, double v) { m->set(i, j, v); }, {"i, j, value"});
    t.method("get", [](MM m, std::size_t i, std::size_t j) { return m->get(i, j); }, {"i, j"});
    t.method("to_table", [](MM m, lua_State* S) {
        // Checked before the table is created, so a refused matrix costs no table.
        check_table_size(*m);
        const lua::Table tbl = lua::Table::create(S);
        append_matrix_to_luatbl(tbl, m->mat);
        return tbl;
    });
    // With one argument this returns a new matrix; with two it overwrites the receiver's contents
    // and returns nothing, so other references to the receiver see the new values.
    t.method("clone", lua::overloads([](MM m) { return copy_of(m); },
                                     [](MM dst, MM src) { assign_matrix(*dst, *src); }));
    t.index_fallback(&index_metamethod);
    // m[i] = v would store nothing: say how to write an element instead.
    t.meta("__newindex", [](MM, lua::Value key, lua::Value) {
        // Called only for its errors: a bad key is reported as such, and a valid one gets the hint
        // below.
        parse_index(key);
        throw APPception("A Matrix row cannot be assigned, write m[i][j] = v!");
    });
    t.meta("__tostring", [](MM m) { return matrix_to_string(*m); });

    // Arithmetic: named methods change the receiver and return it; operators
    // work on a copy of their matrix operand.
    t.method("plus", lua::overloads([](MM a, MM b) -> Self { a->plus(*b); return {}; },
                                    [](MM a, double d) -> Self { a->plus(d); return {}; }));
    t.meta("__add", lua::overloads([](MM a, MM b) { auto r = copy_of(a); r->plus(*b); return r; },
                                   [](MM a, double d) { auto r = copy_of(a); r->plus(d); return r; },
                                   [](double d, MM a) { auto r = copy_of(a); r->plus(d); return r; }));
    t.method("minus", lua::overloads([](MM a, MM b) -> Self { a->minus(*b); return {}; },
                                     [](MM a, double d) -> Self { a->minus(d); return {}; }));
    t.meta("__sub", lua::overloads([](MM a, MM b) { auto r = copy_of(a); r->minus(*b); return r; },
                                   [](MM a, double d) { auto r = copy_of(a); r->minus(d); return r; },
                                   [](double d, MM a) {
                                       // Computes d - A as -A + d. The sign must change first:
                                       // with d = 5 and an element 2, -2 + 5 = 3, whereas adding
                                       // first would give -7.
                                       auto r = copy_of(a);
                                       r->scale(-1.0);
                                       r->plus(d);
                                       return r;
                                   }));
    t.meta("__unm", [](MM a) { auto r = copy_of(a); r->scale(-1.0); return r; });
    t.method("mul", lua::overloads([](MM a, MM b) -> Self { a->mul(*b); return {}; },
                                   [](MM a, double d) -> Self { a->scale(d); return {}; }));
    t.meta("__mul", lua::overloads([](MM a, MM b) { auto r = copy_of(a); r->mul(*b); return r; },
                                   [](MM a, double d) { auto r = copy_of(a); r->scale(d); return r; },
                                   [](double d, MM a) { auto r = copy_of(a); r->scale(d); return r; }));
    t.method("dotmul", [](MM a, MM b) -> Self { a->dotmul(*b); return {}; });
    t.method("div", lua::overloads([](MM a, MM b) -> Self { a->div(*b); return {}; },
                                   [](MM a, double d) -> Self { a->divide(d); return {}; }));
    t.meta("__div", lua::overloads([](MM a, MM b) { auto r = copy_of(a); r->div(*b); return r; },
                                   [](MM a, double d) { auto r = copy_of(a); r->divide(d); return r; },
                                   [](double d, MM a) {
                                       // d / A is d times the matrix inverse, not an element-wise
                                       // quotient, so a non-square or singular A raises an error.
                                       // For d = 8 and a diagonal matrix of 2 and 4, the inverse
                                       // has 0.5 and 0.25 and the result 4 and 2.
                                       auto r = copy_of(a);
                                       r->inverse();
                                       r->scale(d);
                                       return r;
                                   }));
    t.method("dotdiv", [](MM a, MM b) -> Self { a->dotdiv(*b); return {}; });
    t.method("transpose", [](MM a) -> Self { a->transpose(); return {}; });
    // Unlike transpose, this hands back a new matrix object instead of the receiver.
    t.method("t", [](MM a) { return std::make_shared<Lua_Matrix>(a->t()); });
    t.method("concat", [](MM a, MM b, bool horizontal) -> Self { a->concatenate(*b, horizontal); return {}; },
             {"other, horizontal"});
    // The operator has no room for a direction and always joins horizontally; the other direction
    // needs the concat method.
    t.meta("__concat", [](MM a, MM b) { auto r = copy_of(a); r->concatenate(*b, true); return r; });
    t.method("diag", [](MM a) { return std::make_shared<Lua_Matrix>(a->diag()); });

    // Linear algebra.
    t.method("det", [](MM a) { return a->det(); });
    t.method("pow", lua::overloads([](MM a, double p) -> Self { a->pow(p); return {}; }));
    t.meta("__pow", lua::overloads([](MM a, double p) { auto r = copy_of(a); r->pow(p); return r; }));
    t.method("inverse", [](MM a) -> Self { a->inverse(); return {}; });
    t.method("dotpow", lua::overloads([](MM a, double d) -> Self { a->dotpow(d); return {}; },
                                      [](MM a, MM b) -> Self { a->dotpow(*b); return {}; }));
    t.method("svd", [](MM a) {
        auto [u, s, v] = a->svd();
        return std::make_tuple(std::make_shared<Lua_Matrix>(std::move(u)), std::make_shared<Lua_Matrix>(std::move(s)),
                               std::make_shared<Lua_Matrix>(std::move(v)));
    });
    t.method("lstsq", [](MM a, MM b) { return std::make_shared<Lua_Matrix>(a->lstsq(*b)); });
    t.method("apply", &apply);
    t.method("scalar", [](MM a, MM b) { return a->scalar(*b); });
    t.method("sum", [](MM a) { return std::make_shared<Lua_Matrix>(a->sum()); });

    // Element-wise functions, in the order of their codes.
    static constexpr const char* names[k_array_op_count] = {"exp",  "log",  "sin",   "cos",   "tan",
                                                            "asin", "acos", "atan",  "sinh",  "cosh",
                                                            "tanh", "asinh", "acosh", "atanh", "abs"};
    // A name's position is the code passed on, so "exp" gives 0 and "abs" 14; reordering the names
    // would bind them to other functions. The code is captured by value because the loop variable
    // is gone when Lua calls the method.
    for (unsigned code = 0; code < k_array_op_count; ++code)
        t.method(names[code], [code](MM a) -> Self { apply_array_op(*a, code); return {}; });

    // The centred transforms, in the math table.
    auto wrap = [](std::pair<Lua_Matrix, Lua_Matrix>&& r) {
        // Lua holds matrices by shared pointer, so both parts of the result are moved into objects
        // of their own.
        return std::make_pair(std::make_shared<Lua_Matrix>(std::move(r.first)),
                              std::make_shared<Lua_Matrix>(std::move(r.second)));
    };
    // The table stays on the stack while both functions are added. Each pushed function lies above
    // it, which puts the table at -2, and lua_setfield pops the function again.
    lua_getglobal(L, "math");
    lua::push_native(L,
                     lua::overloads([wrap](MM re, MM im) { return wrap(matrix_dft(*re, *im)); },
                                    [wrap](MM re) { return wrap(matrix_dft(*re)); }),
                     {"math.dft", {"re, im", "re"}});
    lua_setfield(L, -2, "dft");
    lua::push_native(L,
                     lua::overloads([wrap](MM re, MM im) { return wrap(matrix_idft(*re, *im)); },
                                    [wrap](MM re) { return wrap(matrix_idft(*re)); }),
                     {"math.idft", {"re, im", "re"}});
    lua_setfield(L, -2, "idft");
    // Removes the math table, leaving the stack as it was before lua_getglobal.
    lua_pop(L, 1);
}

}  // namespace Undo_UI::Matrix_System
