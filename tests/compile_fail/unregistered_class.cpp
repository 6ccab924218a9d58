// A class that is not a declared usertype does not bind.
#include "lua/lua_binding.hpp"
struct Plain {};
void bind(lua::State& L) { L.bind("f", [](const Plain&) {}); }
