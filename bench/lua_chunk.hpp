#pragma once
// A Lua chunk run once per iteration of a benchmark's loop, as a user's call
// would run: loaded once, called with no arguments, its one result handed to
// `read` (at the top of the stack) and popped. An error that does not load or
// that the chunk raises ends the run with its text.
#include <benchmark/benchmark.h>

#include <lua.hpp>

template <class Read>
void time_chunk(benchmark::State& state, lua_State* L, const char* text, Read&& read) {
    if (luaL_loadstring(L, text) != LUA_OK) {
        state.SkipWithError("the chunk does not load");
        lua_pop(L, 1);
        return;
    }
    const int chunk = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
        read(L);
        lua_pop(L, 1);
    }
    lua_settop(L, chunk - 1);
}
