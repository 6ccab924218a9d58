#pragma once
// Numbers and options across the Lua boundary: a table of numbers is read as a
// column, a table of tables as rows; results go back as row tables appended to
// a target table.
#include <Eigen/Dense>
#include <string>
#include <vector>

#include "lua/lua_binding.hpp"

using k_Rows = std::vector<std::vector<double>>;

// Rows of a table (a table of tables: one row per sub-table; a number: a row
// of one), its elements and those of each sub-table read as
// lua::for_each_element reads them, metamethods honoured. A userdata without
// __len or __pairs is refused. Anything else: no rows. A value that is no
// number is refused as "<element> must be a number, got ...".
k_Rows luatbl_to_rows(const lua::Table& table, const std::string& element = "a table element");
// True when there are no rows or one of them is empty.
bool has_empty_row(const k_Rows& rows);
// One matrix row per row; no rows give a 0x0 matrix.
Eigen::MatrixXd rows_to_matrix(const k_Rows& rows);
// Appends the rows as sub-tables (nested) or their numbers one by one (flat).
void append_rows_to_luatbl(const lua::Table& table, const k_Rows& rows, bool nested);
void append_matrix_to_luatbl(const lua::Table& table, const Eigen::MatrixXd& m);
// The first key of the options table not in allowed, or the empty string.
std::string first_unknown_key(const lua::Table& options, const std::vector<std::string>& allowed);

namespace lua {

// Whether the value at index can be read as a sequence of elements: a table,
// or a userdata whose metatable has __pairs or __len (a userdata with only an
// __index, a file handle or an object with methods, says nothing of what it
// holds).
bool readable_as_sequence(lua_State* L, int index);

// Pushes a plain table of the elements of the value at index and returns their
// count: in __pairs order when the value has __pairs, else v[1] .. v[#v] with
// __len and __index honoured, as Lua's own length operator and indexing honour
// them, up to the first nil (counted: the last element may be nil). A table
// without a metatable is pushed itself (nothing can run). The metamethods run
// protected: an error raised there is thrown as lua::Raised. A userdata that
// cannot be read so is refused ("A FILE* value without __len or __pairs cannot
// be read as a table!").
lua_Integer push_elements(lua_State* L, int index);

// Calls f(L, i) for each element of t in order, i the stack index of the
// element; every metamethod has run before the first call. The stack is as it
// was when it returns or throws.
template <class F> void for_each_element(const lua::Table& t, F&& f) {
    lua_State* L = t.state();
    struct Restore {
        lua_State* L;
        int top;
        ~Restore() { lua_settop(L, top); }
    } const restore{L, lua_gettop(L)};
    const lua_Integer n = push_elements(L, t.index());
    const int elements = lua_gettop(L);
    for (lua_Integer i = 1; i <= n; ++i) {
        lua::detail::ensure_stack(L, 2);
        lua_rawgeti(L, elements, i);
        f(L, lua_gettop(L));
        lua_settop(L, elements);
    }
}

}  // namespace lua
