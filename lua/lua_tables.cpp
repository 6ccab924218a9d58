/*
 * Moves numbers between Lua tables and C++ rows or matrices, and checks the keys of option tables.
 * On the way in, a Lua value is first flattened into a plain table inside one protected call, so
 * its metamethods have finished before C++ reads an element and copies it into rows, which can
 * then become a matrix. On the way out, each row is built as a fresh table or a single number on
 * top of the stack, then stored past the end of the target. Refusals leave as C++ exceptions.
 */
#include "lua/lua_tables.hpp"

#include <algorithm>
#include <limits>

#include "base/exceptions.hpp"

namespace {

// A value that is not a number: the binding layer's refusal, thrown.
double number_at(lua_State* L, int index, const std::string& element) {
    // Tests the type itself because lua_isnumber would also accept a string such as "2".
    if (lua_type(L, index) != LUA_TNUMBER) throw lua::detail::value_error(L, index, element, "a number");
    return lua_tonumber(L, index);
}

// Argument 1, a value read as a sequence: returns a plain table of its
// elements and their count (the last may be nil), in __pairs order when the
// value has __pairs, else v[1] .. v[#v], __len and __index honoured as Lua's
// length operator and indexing honour them; the walk stops at the first nil.
int elements_of(lua_State* L) {
    // The fixed indices below rely on exactly one value being on the stack here.
    lua_settop(L, 1);
    lua_newtable(L);  // 2
    lua_Integer n = 0;
    // A missing field pushes nothing, so the else branch starts with only the value and the table
    // on the stack.
    if (luaL_getmetafield(L, 1, "__pairs") != LUA_TNIL) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 3);  // iterator, state, control at 3, 4, 5
        for (;;) {
            lua_pushvalue(L, 3);
            lua_pushvalue(L, 4);
            lua_pushvalue(L, 5);
            lua_call(L, 2, 2);  // key, value at 6, 7
            if (lua_isnil(L, 6)) break;
            // Pops the value, leaving the key on top; the next line moves it into the control
            // slot, so each round starts again with five values.
            lua_rawseti(L, 2, ++n);
            lua_replace(L, 5);
        }
    } else {
        const lua_Integer length = luaL_len(L, 1);
        for (lua_Integer i = 1; i <= length; ++i) {
            // With length 3 and a nil at 2, the nil is counted and the walk ends with n = 2.
            const bool nil = lua_geti(L, 1, i) == LUA_TNIL;
            lua_rawseti(L, 2, ++n);
            if (nil) break;
        }
    }
    // Drops what either branch left behind, so the table and the count are the two results.
    lua_settop(L, 2);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

namespace lua {

bool readable_as_sequence(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TTABLE) return true;
    if (type != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
    bool found = false;
    for (const char* name : {"__pairs", "__len"}) {
        lua_pushstring(L, name);
        // Once a field is found the lookup is skipped and the name stays on the stack; either way
        // one value is there to pop.
        found = found || lua_rawget(L, -2) != LUA_TNIL;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

lua_Integer push_elements(lua_State* L, int index) {
    // A relative index would point elsewhere after the pushes below.
    index = lua_absindex(L, index);
    lua::detail::ensure_stack(L, 3);
    if (lua_type(L, index) == LUA_TTABLE && !lua_getmetatable(L, index)) {
        lua_pushvalue(L, index);  // nothing can run: read as it stands
        // The table is shared, not copied, so a store made to it during a walk is seen by that
        // walk.
        return static_cast<lua_Integer>(lua_rawlen(L, index));
    }
    // The test above pushed a metatable only if the value is a table; for a userdata it stopped
    // before that.
    if (lua_type(L, index) == LUA_TTABLE) lua_pop(L, 1);  // the metatable
    if (!readable_as_sequence(L, index))
        throw APPception("A " + lua::detail::type_name_at(L, index) +
                         " value without __len or __pairs cannot be read as a table!");
    lua_pushcfunction(L, elements_of);
    lua_pushvalue(L, index);
    lua::protected_call_keep(L, 1, 2);
    const lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return n;
}

}  // namespace lua

k_Rows luatbl_to_rows(const lua::Table& table, const std::string& element) {
    k_Rows rows;
    lua_State* L = table.state();
    if (L == nullptr || !lua::detail::behaves_like_table(L, table.index())) return rows;
    lua::for_each_element(table, [&](lua_State* S, int e) {
        // {{1, 2}, 3} gives the rows {1, 2} and {3}; a userdata element is not a table here and is
        // refused as a non-number.
        if (lua_istable(S, e)) {
            std::vector<double> row;
            lua::for_each_element(lua::Table(S, e), [&](lua_State* R, int v) {
                if (lua_istable(R, v)) throw APPception("While parsing 2D LUA table: table > 2D!");
                row.push_back(number_at(R, v, element));
            });
            rows.push_back(std::move(row));
        } else {
            rows.push_back({number_at(S, e, element)});
        }
    });
    return rows;
}

bool has_empty_row(const k_Rows& rows) {
    return rows.empty() || std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.empty(); });
}

Eigen::MatrixXd rows_to_matrix(const k_Rows& rows) {
    if (rows.empty()) return Eigen::MatrixXd(0, 0);
    const std::size_t cols = rows.front().size();
    // Checked before the copy, which indexes every row up to the width of the first.
    for (const auto& r : rows)
        if (r.size() != cols) throw APPception("While converting to matrix: unequal row sizes!");
    Eigen::MatrixXd m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(cols));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < cols; ++j)
            m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows[i][j];
    return m;
}

namespace {

// Stores the value on top of the stack raw at #target + 1 (length with __len,
// which may fail: it runs protected and its error is thrown).
void append_top(lua_State* L, const lua::Table& target) {
    const lua_Integer n = target.len();
    // The view may hold a userdata with a length, but a raw store needs a real table.
    if (lua_type(L, target.index()) != LUA_TTABLE) throw APPception("Cannot append to a value that is not a table!");
    lua_rawseti(L, target.index(), n + 1);
}

template <class Row> void push_row_table(lua_State* L, const Row& row, std::size_t n) {
    lua::detail::ensure_stack(L, 3);
    // The size is only a preallocation hint, so capping it to int loses no elements.
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max())), 0);
    for (std::size_t j = 0; j < n; ++j) {
        lua_pushnumber(L, row(j));
        lua_seti(L, -2, static_cast<lua_Integer>(j + 1));
    }
}

}  // namespace

void append_rows_to_luatbl(const lua::Table& table, const k_Rows& rows, bool nested) {
    lua_State* L = table.state();
    const int top = lua_gettop(L);
    for (const auto& row : rows) {
        // Rows {1, 2} and {3} add two sub-tables when nested, three numbers when flat; an empty
        // row adds an empty table or nothing.
        if (nested) {
            push_row_table(L, [&row](std::size_t j) { return row[j]; }, row.size());
            append_top(L, table);
        } else {
            for (double v : row) {
                lua::detail::ensure_stack(L, 3);
                lua_pushnumber(L, v);
                append_top(L, table);
            }
        }
    }
    lua_settop(L, top);
}

void append_matrix_to_luatbl(const lua::Table& table, const Eigen::MatrixXd& m) {
    lua_State* L = table.state();
    const int top = lua_gettop(L);
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        push_row_table(L, [&m, i](std::size_t j) { return m(i, static_cast<Eigen::Index>(j)); },
                       static_cast<std::size_t>(m.cols()));
        append_top(L, table);
    }
    lua_settop(L, top);
}

std::string first_unknown_key(const lua::Table& options, const std::vector<std::string>& allowed) {
    std::string unknown;
    lua_State* L = options.state();
    if (L == nullptr) return unknown;
    options.for_each([&](lua_State* S, int key, int) {
        // The key is shown (the value is not looked at).
        if (lua_type(S, key) != LUA_TSTRING) throw lua::detail::value_error(S, key, "a table key", "a string");
        // The traversal is not cut short, so later keys still pass the string check above even
        // after an unknown one is found.
        if (!unknown.empty()) return;
        std::size_t n = 0;
        const char* k = lua_tolstring(S, key, &n);
        const std::string name(k, n);
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) unknown = name;
    });
    return unknown;
}
