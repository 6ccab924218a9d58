/*
 * Reads single fields out of Lua tables into optionals, so that a caller can tell an absent or
 * mistyped value from a real one. The typed readers go through push_field, which leaves one value
 * on the Lua stack; they test its type, copy it into C++ and pop it. The key check stands apart
 * from these reads and throws when a table carries a key outside the given list.
 */
#include "commands/table_fields.hpp"

#include "lua/lua_tables.hpp"
#include "base/exceptions.hpp"

namespace Undo_UI {

namespace {
// (t, key) -> t[key], run protected: an __index metamethod may raise.
int get_field(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Reads t[key], hands the value's stack index to take and pops it.
template <class R, class Take> std::optional<R> read_field(const lua::Table& t, const char* key, Take&& take) {
    lua_State* L = t.state();
    push_field(t, key);
    std::optional<R> v = take(L, lua_gettop(L));
    lua_pop(L, 1);
    return v;
}
}  // namespace

void push_field(const lua::Table& t, const char* key) {
    lua_State* L = t.state();
    lua::detail::ensure_stack(L, 3);
    // Only a table without a metatable is read directly; a userdata or a table with one takes the
    // protected call below.
    if (t.is_table() && !lua_getmetatable(L, t.index())) {
        lua_getfield(L, t.index(), key);  // no metamethod can run
        return;
    }
    // lua_getmetatable pushes only when it finds a metatable, and a non-table never reaches it.
    if (t.is_table()) lua_pop(L, 1);  // the metatable
    lua_pushcfunction(L, get_field);
    t.push(L);
    lua_pushstring(L, key);
    lua::protected_call_keep(L, 2, 1);
}

std::optional<double> number_field(const lua::Table& t, const char* key) {
    return read_field<double>(t, key, [](lua_State* L, int i) -> std::optional<double> {
        if (lua_type(L, i) == LUA_TNUMBER) return lua_tonumber(L, i);
        return std::nullopt;
    });
}

std::optional<lua_Integer> integer_field(const lua::Table& t, const char* key) {
    return read_field<lua_Integer>(t, key, [](lua_State* L, int i) -> std::optional<lua_Integer> {
        // Tests the number's subtype: 2 is read, 2.0 gives nothing.
        if (lua_isinteger(L, i)) return lua_tointeger(L, i);
        return std::nullopt;
    });
}

std::optional<std::string> string_field(const lua::Table& t, const char* key) {
    return read_field<std::string>(t, key, [](lua_State* L, int i) -> std::optional<std::string> {
        // Tested first because lua_tolstring also accepts a number and converts it in place.
        if (lua_type(L, i) != LUA_TSTRING) return std::nullopt;
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    });
}

std::optional<bool> bool_field(const lua::Table& t, const char* key) {
    return read_field<bool>(t, key, [](lua_State* L, int i) -> std::optional<bool> {
        if (lua_type(L, i) == LUA_TBOOLEAN) return lua_toboolean(L, i) != 0;
        return std::nullopt;
    });
}

std::optional<k_Rows> rows_field(const lua::Table& t, const char* key) {
    lua_State* L = t.state();
    push_field(t, key);
    std::optional<k_Rows> rows;
    try {
        if (lua_type(L, -1) == LUA_TTABLE) rows = luatbl_to_rows(lua::Table(L, -1));
    } catch (...) {
        // The value has to leave the stack on the failure path too.
        lua_pop(L, 1);
        throw;
    }
    lua_pop(L, 1);
    return rows;
}

void refuse_unknown_keys(const lua::Table& t, const std::vector<std::string>& allowed, const std::string& what) {
    const std::string unknown = first_unknown_key(t, allowed);
    if (!unknown.empty()) throw APPception(what + ": unrecognized key " + unknown + "!");
}

}  // namespace Undo_UI
