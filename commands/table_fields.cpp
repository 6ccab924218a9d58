#include "commands/table_fields.hpp"

namespace Undo_UI {

namespace {
// (t, key) -> t[key], run protected: an __index metamethod may raise.
int get_field(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}
}  // namespace

std::optional<double> number_field(const lua::Table& t, const char* key) {
    lua_State* L = t.state();
    lua::detail::ensure_stack(L, 3);
    if (t.is_table() && !lua_getmetatable(L, t.index())) {
        lua_getfield(L, t.index(), key);  // no metamethod can run
    } else {
        if (t.is_table()) lua_pop(L, 1);  // the metatable
        lua_pushcfunction(L, get_field);
        t.push(L);
        lua_pushstring(L, key);
        lua::protected_call_keep(L, 2, 1);
    }
    std::optional<double> v;
    if (lua_type(L, -1) == LUA_TNUMBER) v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

}  // namespace Undo_UI
