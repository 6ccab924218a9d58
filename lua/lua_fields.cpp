/*
 * Reads single entries of Lua tables, or of userdata that act like them, and turns them into plain
 * C++ values. The typed readers all go through read_field, which pushes t[key], tells nil from a
 * wrong kind and leaves the conversion to a small function for each kind. That function returns
 * nothing for a value it does not accept, and read_field turns this into the refusal. The Lua
 * stack ends at its old height, except after push_field and push_element, whose value the caller
 * pops.
 */
#include "lua/lua_fields.hpp"

#include "base/exceptions.hpp"
#include "lua/lua_tables.hpp"

namespace lua {

namespace {
// (t, k) -> t[k], run protected: an __index metamethod may raise.
int get_indexed(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Pushes t[k], k pushed by push_key: a plain read where no metamethod can run,
// else a protected one.
template <class PushKey> void push_indexed(const lua::Table& t, PushKey&& push_key) {
    lua_State* L = t.state();
    // Three slots cover the longer path: the C function, the table and the key.
    lua::detail::ensure_stack(L, 3);
    if (t.is_table() && !lua_getmetatable(L, t.index())) {
        push_key(L);
        lua_gettable(L, t.index());
        return;
    }
    // Only a table reaches lua_getmetatable above; for a userdata the test stops earlier and
    // nothing was pushed.
    if (t.is_table()) lua_pop(L, 1);  // the metatable
    lua_pushcfunction(L, get_indexed);
    t.push(L);
    push_key(L);
    lua::protected_call_keep(L, 2, 1);
}

// The type is tested first because lua_tolstring would also accept a number and change it to a
// string in place.
std::optional<std::string> string_at(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING) return std::nullopt;
    std::size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
}

// Reads t[key] and hands the value's stack index to take, which gives the value
// when it is of the key's kind; nothing for an absent or nil value, the refusal
// for any other. The value is popped whichever way the read ends.
template <class R, class Take>
std::optional<R> read_field(const lua::Table& t, const char* key, const char* expected, Take&& take) {
    return with_field(t, key, [&](const lua::Value& v) -> std::optional<R> {
        if (v.is_nil()) return std::nullopt;
        std::optional<R> r = take(v.state(), v.index());
        // Tests whether a value came back, not its truth: a key holding false gives a filled
        // optional and is not refused. The value is still on the stack here, as the message needs
        // it.
        if (!r) refuse_field_value(v, key, expected);
        return r;
    });
}

// lua_tointegerx alone would also convert the string "2", hence the test before it.
std::optional<lua_Integer> integer_at(lua_State* L, int i) {
    if (!lua::detail::is_integral(L, i)) return std::nullopt;
    return lua_tointegerx(L, i, nullptr);
}
}  // namespace

void push_field(const lua::Table& t, const char* key) {
    push_indexed(t, [key](lua_State* L) { lua_pushstring(L, key); });
}

void push_element(const lua::Table& t, lua_Integer i) {
    push_indexed(t, [i](lua_State* L) { lua_pushinteger(L, i); });
}

std::optional<std::string> string_element(const lua::Table& t, lua_Integer i) {
    lua_State* L = t.state();
    push_element(t, i);
    // The text is copied before the pop, after which Lua may collect the string.
    std::optional<std::string> s = string_at(L, lua_gettop(L));
    lua_pop(L, 1);
    return s;
}

void refuse_field_value(const lua::Value& v, const char* key, const std::string& expected) {
    throw lua::detail::value_error(v.state(), v.index(), std::string("the key ") + key, expected);
}

// A view without a state has no stack to inspect, so it is ruled out first.
bool is_table_like(const lua::Value& v) { return v.state() != nullptr && readable_as_sequence(v.state(), v.index()); }

std::optional<double> number_field(const lua::Table& t, const char* key) {
    return read_field<double>(t, key, "a number", [](lua_State* L, int i) -> std::optional<double> {
        if (lua_type(L, i) == LUA_TNUMBER) return lua_tonumber(L, i);
        return std::nullopt;
    });
}

std::optional<lua_Integer> integer_field(const lua::Table& t, const char* key) {
    return read_field<lua_Integer>(t, key, "an integer", integer_at);
}

std::optional<std::string> string_field(const lua::Table& t, const char* key) {
    return read_field<std::string>(t, key, "a string", string_at);
}

std::optional<bool> bool_field(const lua::Table& t, const char* key) {
    return read_field<bool>(t, key, "a boolean", [](lua_State* L, int i) -> std::optional<bool> {
        // lua_toboolean gives true for the text 'false' and for 0, so other types must be stopped
        // before it.
        if (lua_type(L, i) == LUA_TBOOLEAN) return lua_toboolean(L, i) != 0;
        return std::nullopt;
    });
}

std::optional<k_Rows> rows_field(const lua::Table& t, const char* key) {
    return read_field<k_Rows>(t, key, "a table", [key](lua_State* L, int i) -> std::optional<k_Rows> {
        if (!readable_as_sequence(L, i)) return std::nullopt;
        // The rows are built while the table is still on the stack, since the view passed here
        // ends with the read.
        return luatbl_to_rows(lua::Table(L, i), std::string("an element of the key ") + key);
    });
}

std::optional<std::string> surface_field(const lua::Table& t, const char* key) {
    return read_field<std::string>(t, key, "a surface id or number", [](lua_State* L, int i) {
        // 5 and 5.0 both become "S 5", while the string "5" is no integer here and stays "5". 8.5
        // fits neither branch and is refused.
        if (const std::optional<lua_Integer> n = integer_at(L, i)) return std::optional<std::string>("S " + std::to_string(*n));
        return string_at(L, i);
    });
}

void refuse_unknown_keys(const lua::Table& t, const std::vector<std::string>& allowed, const std::string& what) {
    const std::string unknown = first_unknown_key(t, allowed);
    // One key is named even when several are unknown.
    if (!unknown.empty()) throw APPception(what + ": unrecognized key " + unknown + "!");
}

}  // namespace lua
