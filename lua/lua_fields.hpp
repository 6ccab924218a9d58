#pragma once
// Reading description and option tables by key or position. A table (or a
// userdata that behaves like one) is read as Lua reads t.key or t[i], its
// __index honoured. A key that is absent, or holds nil, takes the command's
// default; a value of the wrong kind under a key is refused, naming the key,
// what it takes and what it got, never read as if it were absent. The readers
// take a lua::Table, so calls find them by its namespace.
//
// A read may run Lua code (__index, __len, __pairs and what they call), and
// that code may call any command: delete the item a command was about to
// change, blank the system, undo. So a command reads its arguments and every
// table it is given into plain C++ values first, each key once, and only then
// looks at the system: it holds no item, pointer, index or count taken from
// the system across a read.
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

// The readers of a key: nothing when t[key] is absent or nil; a value of the
// key's kind as that; any other value is refused, never read as absent
// (lua::TypeError "the key sur must be a surface id or number, got true",
// which the binding layer makes a refusal of the command that was given the
// table).

// A Lua number (integer or float; NaN and infinities too, for the command's
// own range check).
std::optional<double> number_field(const lua::Table& t, const char* key);
// A count, an index or a size: a Lua integer, or a float of integral value
// (6/2 is 3), is that integer; "the key grid must be an integer, got 20.5".
std::optional<lua_Integer> integer_field(const lua::Table& t, const char* key);
// A Lua string (a number is no string here).
std::optional<std::string> string_field(const lua::Table& t, const char* key);
// A boolean (the text 'false' is none).
std::optional<bool> bool_field(const lua::Table& t, const char* key);
// The rows (luatbl_to_rows) of a table, or of a userdata with __pairs or
// __len; "the key pos must be a table, got a FILE*", and for an element of
// another kind "an element of the key pos must be a number, got 'x'".
std::optional<std::vector<std::vector<double>>> rows_field(const lua::Table& t, const char* key);
// A surface: an ID string as it is ("S 5", "N 1"), or a whole number n (an
// integer, or a float of integral value), which names the sequential surface
// at position n, as the ID string "S n"; "the key sur must be a surface id or
// number, got 8.5".
std::optional<std::string> surface_field(const lua::Table& t, const char* key);

// Calls read(table), a view of t[key], when it is a table or a userdata that
// can be read as one (is_table_like), and returns true; false when it is
// absent or nil; any other value is refused: "the key <key> must be
// <expected>, got 'x'".
template <class Read>
bool with_table_field(const lua::Table& t, const char* key, const char* expected, Read&& read);

// The refusal of a value of the wrong kind under a key: "the key <key> must be
// <expected>, got <value>".
[[noreturn]] void refuse_field_value(const lua::Value& v, const char* key, const std::string& expected);

// Refuses a key of the table that is not in allowed, before anything is read:
// "<what>: unrecognized key <k>!" (a misspelt key must not read as absent).
void refuse_unknown_keys(const lua::Table& t, const std::vector<std::string>& allowed, const std::string& what);

// A value under a key that stands for a table: a table, or a userdata whose
// metatable has __pairs or __len (lua::readable_as_sequence); a userdata with
// only an __index (a file handle, an object with methods) is none.
bool is_table_like(const lua::Value& v);

template <class Read>
bool with_table_field(const lua::Table& t, const char* key, const char* expected, Read&& read) {
    return with_field(t, key, [&](const lua::Value& v) {
        if (v.is_nil()) return false;
        if (!is_table_like(v)) refuse_field_value(v, key, expected);
        read(lua::Table(v.state(), v.index()));
        return true;
    });
}

}  // namespace lua
