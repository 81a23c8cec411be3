// Helpers of the Lua benchmarks: chunks run on the engine's state, and a global loop function
// called once per iteration.
#ifndef ZELK_BENCH_FRONTEND_LUABENCH_H
#define ZELK_BENCH_FRONTEND_LUABENCH_H

#include "bench/support/benchsupport.h"

#include "frontend/luaengine.h"

#include <cstdlib>

inline void run_chunk(lua_engine &engine, char const *code)
{
    lua_engine::load_result loaded = engine.load_string(code);
    if (!loaded.valid() || !engine.invoke(*loaded.chunk).valid())
        std::abort();
}

// Calls the global function `loop` once per iteration.
inline void run_loops(benchmark::State &state, lua_State *L)
{
    for (auto _ : state)
    {
        lua_getglobal(L, "loop");
        if (lua_pcall(L, 0, 0, 0) != LUA_OK)
            std::abort();
    }
}

#endif
