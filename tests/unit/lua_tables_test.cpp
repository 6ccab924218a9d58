#include <gtest/gtest.h>

#include "base/exceptions.hpp"
#include "lua/lua_fields.hpp"
#include "lua/lua_tables.hpp"

namespace {

struct Tables : testing::Test {
    lua::State L;
    Tables() { L.open_library(LUA_GNAME, luaopen_base); }
    // The table stays on the stack (a view refers to it).
    lua::Table table(const std::string& expr) {
        L.safe_script("return " + expr);
        return lua::Table(L, -1);
    }
    // Runs f in a protected native call and returns its error text ("" on
    // success), as the native qv___probe says it.
    std::string error_of(const std::function<void()>& f) {
        L.bind("qv___probe", [&f]() { f(); });
        L.safe_script("local ok, e = pcall(qv___probe) return ok and '' or e");
        std::string e = lua_tostring(L, -1);
        lua_settop(L, 0);
        return e;
    }
};

TEST_F(Tables, RowsFromNestedFlatAndMixedTables) {
    EXPECT_EQ(luatbl_to_rows(table("{1, 2, 3}")), (k_Rows{{1}, {2}, {3}}));
    EXPECT_EQ(luatbl_to_rows(table("{{1, 2}, {3, 4}}")), (k_Rows{{1, 2}, {3, 4}}));
    EXPECT_EQ(luatbl_to_rows(table("{1, {2, 3}}")), (k_Rows{{1}, {2, 3}}));
    EXPECT_EQ(luatbl_to_rows(table("{{}, {1}}")), (k_Rows{{}, {1}}));
    // Built out of order: still read 1..#t.
    EXPECT_EQ(luatbl_to_rows(table("(function() local t = {} t[3] = 3 t[1] = 1 t[2] = 2 return t end)()")),
              (k_Rows{{1}, {2}, {3}}));
    EXPECT_TRUE(luatbl_to_rows(table("{}")).empty());
    EXPECT_TRUE(luatbl_to_rows(table("7")).empty());
    EXPECT_TRUE(has_empty_row({}));
    EXPECT_TRUE(has_empty_row({{}, {1}}));
    EXPECT_FALSE(has_empty_row({{1}, {2, 3}}));
}

TEST_F(Tables, RowErrors) {
    EXPECT_EQ(error_of([&] { luatbl_to_rows(table("{{1, {2}}}")); }), "While parsing 2D LUA table: table > 2D!");
    // A refused value, said by the native that read it.
    EXPECT_EQ(error_of([&] { luatbl_to_rows(table("{1, '2'}")); }),
              "qv___probe: a table element must be a number, got '2'; use qv___probe()");
    EXPECT_EQ(error_of([&] { luatbl_to_rows(table("{{true}}")); }),
              "qv___probe: a table element must be a number, got true; use qv___probe()");
}

TEST_F(Tables, Matrices) {
    const Eigen::MatrixXd col = rows_to_matrix(luatbl_to_rows(table("{1, 2, 3}")));
    EXPECT_EQ(col.rows(), 3);
    EXPECT_EQ(col.cols(), 1);
    EXPECT_EQ(col(2, 0), 3);
    const Eigen::MatrixXd m = rows_to_matrix({{1, 2}, {3, 4}});
    EXPECT_EQ(m(1, 0), 3);
    EXPECT_EQ(rows_to_matrix({}).size(), 0);
    EXPECT_THROW(
        {
            try {
                rows_to_matrix({{1, 2}, {3}});
            } catch (const APPception& e) {
                EXPECT_STREQ(e.what(), "While converting to matrix: unequal row sizes!");
                throw;
            }
        },
        APPception);
}

TEST_F(Tables, AppendingKeepsWhatIsThere) {
    auto flat = table("{9}");
    append_rows_to_luatbl(flat, {{1, 2}, {3}}, false);
    EXPECT_EQ(luatbl_to_rows(flat), (k_Rows{{9}, {1}, {2}, {3}}));
    auto nested = table("{9}");
    append_rows_to_luatbl(nested, {{1, 2}, {}, {3}}, true);
    EXPECT_EQ(luatbl_to_rows(nested), (k_Rows{{9}, {1, 2}, {}, {3}}));
    auto mt = table("{}");
    Eigen::MatrixXd m(2, 3);
    m << 1, 2, 3, 4, 5, 6;
    append_matrix_to_luatbl(mt, m);
    append_matrix_to_luatbl(mt, Eigen::MatrixXd(0, 2));
    append_matrix_to_luatbl(mt, Eigen::MatrixXd(1, 0));
    EXPECT_EQ(luatbl_to_rows(mt), (k_Rows{{1, 2, 3}, {4, 5, 6}, {}}));
}

// A userdata is a table when its metatable gives it table access, and its rows
// are read through that access.
std::string TestMessage(const lua::Table& t) {
    try {
        luatbl_to_rows(t);
    } catch (const APPception& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(Tables, UserdataThatBehavesLikeATable) {
    L.open_library(LUA_TABLIBNAME, luaopen_table);
    // A userdata with the metatable the expression gives (nil: none), on the stack.
    const auto userdata = [&](const std::string& metatable) {
        L.safe_script("return " + metatable);
        lua_newuserdatauv(L, 0, 0);
        lua_insert(L, -2);
        if (lua_istable(L, -1)) lua_setmetatable(L, -2); else lua_pop(L, 1);
        return lua::Table(L, -1);
    };
    const std::string rows = "{{1, 2}, 3}";
    const lua::Table indexed = userdata("{__index = function(u, i) return (" + rows + ")[i] end, __len = function() return 2 end}");
    EXPECT_TRUE(lua::Kind<lua::Table>::test(L, indexed.index()));
    EXPECT_EQ(luatbl_to_rows(indexed), (k_Rows{{1, 2}, {3}}));
    const lua::Table paired = userdata("{__pairs = function(u) return ipairs({{4}, 5, 6}) end}");
    EXPECT_TRUE(lua::Kind<lua::Table>::test(L, paired.index()));
    EXPECT_EQ(luatbl_to_rows(paired), (k_Rows{{4}, {5}, {6}}));
    // No table access: refused by the kind; __index alone gives no length.
    EXPECT_FALSE(lua::Kind<lua::Table>::test(L, userdata("nil").index()));
    EXPECT_FALSE(lua::Kind<lua::Table>::test(L, userdata("{__call = print}").index()));
    const lua::Table no_length = userdata("{__index = function() return 1 end}");
    EXPECT_TRUE(lua::Kind<lua::Table>::test(L, no_length.index()));
    EXPECT_EQ(TestMessage(no_length), "A userdata value without __len or __pairs cannot be read as a table!");
    // An error of a metamethod arrives as it was raised.
    const lua::Table failing = userdata("{__pairs = function() error({code = 7}) end}");
    try {
        luatbl_to_rows(failing);
        ADD_FAILURE() << "no error";
    } catch (const lua::Raised& r) {
        r.error().push(L);
        lua_getfield(L, -1, "code");
        EXPECT_EQ(lua_tointeger(L, -1), 7);
    }
    lua_settop(L, 0);
}

// A table with a metatable is read as Lua reads it: its length through
// __len, its elements through __index, or in __pairs order; a row the same.
TEST_F(Tables, RowsThroughMetamethods) {
    L.open_library(LUA_TABLIBNAME, luaopen_table);
    const std::string rows = "{{1, 2}, 3}";
    EXPECT_EQ(luatbl_to_rows(table("setmetatable({}, {__index = function(_, i) return (" + rows +
                                   ")[i] end, __len = function() return 2 end})")),
              (k_Rows{{1, 2}, {3}}));
    EXPECT_EQ(luatbl_to_rows(table("setmetatable({9}, {__pairs = function() return ipairs({4, {5, 6}}) end})")),
              (k_Rows{{4}, {5, 6}}));
    EXPECT_EQ(luatbl_to_rows(table("{setmetatable({}, {__index = function(_, i) return i * 10 end, "
                                   "__len = function() return 3 end})}")),
              (k_Rows{{10, 20, 30}}));
    // The walk stops at the first nil, which is refused as any value that is
    // no number; the refusal names what was read.
    const std::string long_and_empty = "setmetatable({}, {__len = function() return 1e9 end})";
    EXPECT_EQ(error_of([&] { luatbl_to_rows(table(long_and_empty), "an element of the key angs"); }),
              "qv___probe: an element of the key angs must be a number, got nil; use qv___probe()");
    EXPECT_EQ(error_of([&] { luatbl_to_rows(table("setmetatable({}, {__len = function() return 1.5 end})")); }),
              "object length is not an integer");
}

// Under a key a userdata stands for a table only when it says what it holds
// (__len or __pairs): a file handle, whose __index is its methods, is none.
TEST_F(Tables, WhatStandsForATableUnderAKey) {
    L.open_library(LUA_IOLIBNAME, luaopen_io);
    EXPECT_TRUE(lua::readable_as_sequence(L, table("{}").index()));
    EXPECT_FALSE(lua::readable_as_sequence(L, table("io.stdout").index()));
    EXPECT_FALSE(lua::readable_as_sequence(L, table("5").index()));
    EXPECT_EQ(error_of([&] { rows_field(table("{pos = io.stdout}"), "pos"); }),
              "qv___probe: the key pos must be a table, got a FILE*; use qv___probe()");
    EXPECT_EQ(error_of([&] { rows_field(table("{pos = {1, {io.stdout}}}"), "pos"); }),
              "qv___probe: an element of the key pos must be a number, got a FILE*; use qv___probe()");
    const auto ignore = [](const lua::Table&) {};
    EXPECT_EQ(error_of([&] { with_table_field(table("{rays = io.stdout}"), "rays", "a table", ignore); }),
              "qv___probe: the key rays must be a table, got a FILE*; use qv___probe()");
    lua_settop(L, 0);
}

TEST_F(Tables, OptionKeys) {
    EXPECT_EQ(first_unknown_key(table("{sym = 1, fan = 2}"), {"sym", "fan"}), "");
    EXPECT_EQ(first_unknown_key(table("{sym = 1, fan = 2}"), {"sym"}), "fan");
    EXPECT_EQ(first_unknown_key(table("{Sym = 1}"), {"sym"}), "Sym");
    EXPECT_EQ(first_unknown_key(table("5"), {"sym"}), "");
    EXPECT_EQ(error_of([&] { first_unknown_key(table("{1}"), {"sym"}); }),
              "qv___probe: a table key must be a string, got 1; use qv___probe()");
    // The key is shown, not the value.
    EXPECT_EQ(error_of([&] { first_unknown_key(table("{[2.5] = 'a'}"), {"sym"}); }),
              "qv___probe: a table key must be a string, got 2.5; use qv___probe()");
}

// A table built on the stack goes into its parent and off the stack, stored raw.
TEST_F(Tables, TheTopValueGoesIntoItsParentRaw) {
    const lua::Table parent = table("setmetatable({}, {__newindex = function() error('ran') end})");
    const int top = lua_gettop(L);
    const lua::Table child = lua::Table::create(L, 1, 0);
    child.raw_set(1, 5.5);
    parent.raw_set_top("child");
    lua::push(L, std::string("x"));
    parent.raw_set_top(3);
    EXPECT_EQ(lua_gettop(L), top);
    L.set_global("p", parent);
    L.safe_script("return p.child[1] .. p[3] .. tostring(rawlen(p.child))");
    EXPECT_STREQ(lua_tostring(L, -1), "5.5x1");
    lua_pop(L, 1);
    // Nothing above the table, and a value that is no table.
    EXPECT_THROW(parent.raw_set_top("k"), std::logic_error);
    const lua::Table number = table("5");
    lua::push(L, 1.0);
    EXPECT_THROW(number.raw_set_top(1), lua::TypeError);
    lua_settop(L, 0);
}

// A field read for a scope leaves the stack as it was, whichever way out.
TEST_F(Tables, ScopedFieldsGoWhateverTheWayOut) {
    const lua::Table t = table("setmetatable({a = 'x', n = 2.0}, {__index = function(_, k) return k .. '!' end})");
    const lua::Table failing = table("setmetatable({}, {__index = function() error('bad') end})");
    const int top = lua_gettop(L);
    const auto text = [](const lua::Value& v) { return v.is<std::string>() ? v.get<std::string>() : "?"; };
    EXPECT_EQ(with_field(t, "a", text), "x");
    EXPECT_EQ(with_field(t, "b", text), "b!");  // through __index
    // A float of integral value reads as an integer, as every count does.
    EXPECT_EQ(with_field(t, "n", [](const lua::Value& v) { return v.is<lua_Integer>() ? v.get<lua_Integer>() : -1; }),
              2);
    EXPECT_EQ(lua_gettop(L), top);
    // What read pushed goes with the field when it throws.
    EXPECT_THROW(with_field(t, "a",
                            [&](const lua::Value&) {
                                lua::push(L, 1.0);
                                throw APPception("refused");
                            }),
                 APPception);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_THROW(with_field(failing, "a", text), lua::Raised);
    EXPECT_EQ(lua_gettop(L), top);
    // A view of no state is no value of any kind.
    EXPECT_FALSE(lua::Value().is<lua::Value>());
    lua_settop(L, 0);
}

}  // namespace
