// The Lua binding layer against plain C API code doing the same work: a bound property read, an
// overload set that constructs a value, and the callback-list runner.
#include "benchsupport.h"
#include "luabench.h"

#include "luaengine.h"

#include "attotime.h"

#include <string>

namespace
{

// The same loop of 10^6 calls through a bound member and through a hand-written C closure.
void BM_lua_property_read(benchmark::State &state)
{
    lua_engine engine;
    engine.initialize();
    run_chunk(engine, "t = emu.attotime(3, 0) function loop() local n = 0 for i = 1, 1000000 do n = n + t.seconds end return n end");
    lua_State *const L = engine.state();
    run_loops(state, L);
}
BENCHMARK(BM_lua_property_read)->Unit(benchmark::kMillisecond);

attotime s_plain_time(3, 0);

int plain_seconds(lua_State *L)
{
    lua_pushinteger(L, static_cast<attotime *>(lua_touserdata(L, lua_upvalueindex(1)))->seconds());
    return 1;
}

void BM_lua_plain_field_read(benchmark::State &state)
{
    lua_engine engine;
    lua_State *const L = engine.state();
    lua_pushlightuserdata(L, &s_plain_time);
    lua_pushcclosure(L, &plain_seconds, 1);
    lua_setglobal(L, "seconds");
    run_chunk(engine, "function loop() local n = 0 for i = 1, 1000000 do n = n + seconds() end return n end");
    run_loops(state, L);
}
BENCHMARK(BM_lua_plain_field_read)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_lua_property_read", "BM_lua_plain_field_read", 1.5);

// What the plain C API itself costs for a property of a userdata: an __index closure that looks
// the key up in a member table and checks the object (a full userdata with this metatable) before
// reading through it. Reported beside the bound, without one, as the floor any binding pays.
int bare_index(lua_State *L)
{
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA)
        return 1;
    auto *const read = reinterpret_cast<lua_Integer (*)(void *)>(lua_touserdata(L, 2));
    if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(2)))
        return luaL_error(L, "not an object of this type");
    lua_pushinteger(L, read(*static_cast<void **>(lua_touserdata(L, 1))));
    return 1;
}

lua_Integer bare_seconds(void *object) { return static_cast<attotime *>(object)->seconds(); }

void BM_lua_bare_checked_index(benchmark::State &state)
{
    lua_engine engine;
    lua_State *const L = engine.state();
    *static_cast<void **>(lua_newuserdata(L, sizeof(void *))) = &s_plain_time;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushlightuserdata(L, reinterpret_cast<void *>(&bare_seconds));
    lua_setfield(L, -2, "seconds");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, &bare_index, 2);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "t");
    run_chunk(engine, "function loop() local n = 0 for i = 1, 1000000 do n = n + t.seconds end return n end");
    run_loops(state, L);
}
BENCHMARK(BM_lua_bare_checked_index)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_lua_bare_checked_index", "BM_lua_plain_field_read", 0);

void BM_lua_attotime_overloads(benchmark::State &state)
{
    lua_engine engine;
    engine.initialize();
    run_chunk(engine, "function loop() local a = emu.attotime for i = 1, 1000000 do a(i, 5) end end");
    lua_State *const L = engine.state();
    run_loops(state, L);
}
BENCHMARK(BM_lua_attotime_overloads)->Unit(benchmark::kMillisecond);

int plain_attotime(lua_State *L)
{
    void *const block = lua_newuserdata(L, sizeof(attotime));
    new (block) attotime(seconds_t(lua_tointeger(L, 1)), attoseconds_t(lua_tointeger(L, 2)));
    luaL_setmetatable(L, "attotime");
    return 1;
}

void BM_lua_plain_userdata(benchmark::State &state)
{
    lua_engine engine;
    lua_State *const L = engine.state();
    luaL_newmetatable(L, "attotime");
    lua_pop(L, 1);
    lua_pushcfunction(L, &plain_attotime);
    lua_setglobal(L, "make");
    run_chunk(engine, "function loop() local a = make for i = 1, 1000000 do a(i, 5) end end");
    run_loops(state, L);
}
BENCHMARK(BM_lua_plain_userdata)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_lua_attotime_overloads", "BM_lua_plain_userdata", 2.0);

void BM_lua_execute_function(benchmark::State &state)
{
    lua_engine engine;
    engine.initialize();
    run_chunk(engine, "n = 0 for i = 1, 10 do emu.register_frame(function() n = n + 1 end) end");
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.execute_function("LUA_ON_FRAME"));
}
BENCHMARK(BM_lua_execute_function);

void BM_lua_hand_loop(benchmark::State &state)
{
    lua_engine engine;
    engine.initialize();
    run_chunk(engine, "n = 0 for i = 1, 10 do emu.register_frame(function() n = n + 1 end) end");
    lua_State *const L = engine.state();
    for (auto _ : state)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, "LUA_ON_FRAME");
        lua_Integer const count = lua_Integer(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_pcall(L, 0, 0, 0) != LUA_OK)
                lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_lua_hand_loop);
ZELK_BENCH_RATIO("BM_lua_execute_function", "BM_lua_hand_loop", 1.1);

} // namespace
