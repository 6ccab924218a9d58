#pragma once
// Reading description and option tables by key or position. A table (or a
// userdata that behaves like one) is read as Lua reads t.key or t[i], its
// __index honoured; a value of the wrong Lua type there reads as if it were
// absent, except under an integer key, which refuses it. The readers take a
// lua::Table, so calls find them by its namespace.
#include <optional>
#include <string>
#include <vector>

#include "lua/lua_binding.hpp"

namespace lua {

// Pushes t[key] (its __index honoured, run protected: an error raised there is
// thrown as lua::Raised with nothing pushed). The caller pops it.
void push_field(const lua::Table& t, const char* key);

// Calls read(v), v a view of t[key] pushed as push_field pushes it, and pops
// the value when read returns or throws; gives what read returns (never a view
// of the value: it is gone then).
template <class Read> auto with_field(const lua::Table& t, const char* key, Read&& read) {
    push_field(t, key);
    struct Pop {
        lua_State* L;
        int at;
        ~Pop() { lua_settop(L, at - 1); }
    } const pop{t.state(), lua_gettop(t.state())};
    return read(lua::Value(pop.L, pop.at));
}

// Pushes t[i], as push_field does for a key.
void push_element(const lua::Table& t, lua_Integer i);
// t[i] when it is a Lua string (a number counts as absent).
std::optional<std::string> string_element(const lua::Table& t, lua_Integer i);

// t[key] when it is a Lua number (integer or float), else nothing.
std::optional<double> number_field(const lua::Table& t, const char* key);
// t[key] as a count, an index or a size: nothing when it is absent or nil; a
// Lua integer, or a float of integral value (6/2 is 3), is that integer; any
// other value is refused (lua::TypeError "the key grid must be an integer, got
// 20.5", a string and a boolean too).
std::optional<lua_Integer> integer_field(const lua::Table& t, const char* key);
// t[key] when it is a Lua string (a number counts as absent).
std::optional<std::string> string_field(const lua::Table& t, const char* key);

// t[key] when it is a boolean.
std::optional<bool> bool_field(const lua::Table& t, const char* key);
// The rows of t[key] (luatbl_to_rows) when it is a table, else nothing.
std::optional<std::vector<std::vector<double>>> rows_field(const lua::Table& t, const char* key);

// Refuses a key of the table that is not in allowed, before anything is read:
// "<what>: unrecognized key <k>!" (a misspelt key must not read as absent).
void refuse_unknown_keys(const lua::Table& t, const std::vector<std::string>& allowed, const std::string& what);

// A key of a description table and the Lua type its value takes (LUA_TNUMBER,
// LUA_TSTRING, ...).
struct Typed_Key {
    const char* name;
    int type;
};
// refuse_unknown_keys for the keys' names, then a value of another Lua type
// under one of them (absent, nil, is fine): "<what>: rdy must be a number, not
// a string!". Before anything is read, so a mistyped value never reads as the
// default.
void refuse_unknown_or_mistyped_keys(const lua::Table& t, const std::vector<Typed_Key>& keys, const std::string& what);

}  // namespace lua
