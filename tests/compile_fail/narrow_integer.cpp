// An integer parameter narrower than 64 bits does not bind.
#include "lua/lua_binding.hpp"
void bind(lua::State& L) { L.bind("f", [](int) {}); }
