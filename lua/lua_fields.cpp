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
    lua::detail::ensure_stack(L, 3);
    if (t.is_table() && !lua_getmetatable(L, t.index())) {
        push_key(L);
        lua_gettable(L, t.index());
        return;
    }
    if (t.is_table()) lua_pop(L, 1);  // the metatable
    lua_pushcfunction(L, get_indexed);
    t.push(L);
    push_key(L);
    lua::protected_call_keep(L, 2, 1);
}

// Reads t[key], hands the value's stack index to take and pops it.
template <class R, class Take> std::optional<R> read_field(const lua::Table& t, const char* key, Take&& take) {
    lua_State* L = t.state();
    push_field(t, key);
    std::optional<R> v = take(L, lua_gettop(L));
    lua_pop(L, 1);
    return v;
}

std::optional<std::string> string_at(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING) return std::nullopt;
    std::size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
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
    std::optional<std::string> s = string_at(L, lua_gettop(L));
    lua_pop(L, 1);
    return s;
}

std::optional<double> number_field(const lua::Table& t, const char* key) {
    return read_field<double>(t, key, [](lua_State* L, int i) -> std::optional<double> {
        if (lua_type(L, i) == LUA_TNUMBER) return lua_tonumber(L, i);
        return std::nullopt;
    });
}

std::optional<lua_Integer> integer_field(const lua::Table& t, const char* key) {
    lua_State* L = t.state();
    push_field(t, key);
    const int i = lua_gettop(L);
    std::optional<lua_Integer> v;
    if (lua::detail::is_integral(L, i)) {
        v = lua_tointegerx(L, i, nullptr);
    } else if (lua_type(L, i) != LUA_TNIL) {
        const lua::TypeError refused = lua::detail::value_error(L, i, std::string("the key ") + key, "an integer");
        lua_pop(L, 1);
        throw refused;
    }
    lua_pop(L, 1);
    return v;
}

std::optional<std::string> string_field(const lua::Table& t, const char* key) {
    return read_field<std::string>(t, key, string_at);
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

void refuse_unknown_or_mistyped_keys(const lua::Table& t, const std::vector<Typed_Key>& keys, const std::string& what) {
    std::vector<std::string> names;
    names.reserve(keys.size());
    for (const Typed_Key& k : keys) names.emplace_back(k.name);
    refuse_unknown_keys(t, names, what);
    lua_State* L = t.state();
    if (L == nullptr) return;
    for (const Typed_Key& k : keys) {
        push_field(t, k.name);
        const int type = lua_type(L, -1);
        lua_pop(L, 1);
        if (type == LUA_TNIL || type == k.type) continue;
        throw APPception(what + ": " + k.name + " must be a " + lua_typename(L, k.type) + ", not a " +
                         lua_typename(L, type) + "!");
    }
}

}  // namespace lua
