// Runs the chunk on top of a Lua stack for the tests: its first result as text (Lua's own
// tostring), nothing for no result, or "error: " and the message.
#ifndef ZELK_TESTS_FRONTEND_LUA_LUARUN_H
#define ZELK_TESTS_FRONTEND_LUA_LUARUN_H

#include "frontend/luatype.h"

#include <string>

inline std::string run_loaded_chunk(lua_State *L)
{
    lua::protected_result const r = lua::pcall(L, 0);
    std::string out;
    if (!r.valid())
        out = "error: " + r.error;
    else if (r.count > 0)
    {
        out = luaL_tolstring(L, r.base + 1, nullptr);
        lua_pop(L, 1);
    }
    lua_settop(L, r.base);
    return out;
}

#endif
