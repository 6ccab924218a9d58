#pragma once
// Numbers and options across the Lua boundary: a table of numbers is read as a
// column, a table of tables as rows; results go back as row tables appended to
// a target table.
#include <Eigen/Dense>
#include <string>
#include <vector>

#include "lua/lua_binding.hpp"

using k_Rows = std::vector<std::vector<double>>;

// Rows of a table, visited 1..#t in order (a table of tables: one row per
// sub-table; a number: a row of one). A userdata given as the table is read
// through its metamethods: its values in __pairs order, else u[1] .. u[#u]
// (__len and __index); without either it is refused. Anything else: no rows.
k_Rows luatbl_to_rows(const lua::Table& table);
// True when there are no rows or one of them is empty.
bool has_empty_row(const k_Rows& rows);
// One matrix row per row; no rows give a 0x0 matrix.
Eigen::MatrixXd rows_to_matrix(const k_Rows& rows);
// Appends the rows as sub-tables (nested) or their numbers one by one (flat).
void append_rows_to_luatbl(const lua::Table& table, const k_Rows& rows, bool nested);
void append_matrix_to_luatbl(const lua::Table& table, const Eigen::MatrixXd& m);
// The first key of the options table not in allowed, or the empty string.
std::string first_unknown_key(const lua::Table& options, const std::vector<std::string>& allowed);
