// A method returning its receiver by reference must return lua::Self.
#include "lua/lua_binding.hpp"
struct Counter {};
VRL_LUA_USERTYPE(Counter, "Counter");
void bind(lua::State& L) { L.bind("f", [](Counter& c) -> Counter& { return c; }); }
