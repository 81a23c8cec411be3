// The Lua binding layer against plain C API code doing the same work: a bound property read and
// method call of the machine, an overload set that constructs a value, and the callback-list
// runner.
#include "benchsupport.h"
#include "luabench.h"

#include "luaengine.h"

#include "luatype.h"

#include "attotime.h"
#include "machine.h"

#include "testmachine.h"
#include "testsystems.h"

#include <string>

namespace
{

using namespace zelk::test;

// A plain running machine with the engine holding it as the global `m`.
struct machine_rig
{
    machine_rig() : configuration([](machine_config &, rig_state &) {}), machine(driver_rigplain)
    {
        machine.start_and_reset();
        engine.initialize();
        engine.set_machine(&machine.machine());
        lua::push_ref(engine.state(), &machine.machine());
        lua_setglobal(engine.state(), "m");
    }

    rig_configuration configuration;
    test_machine machine;
    lua_engine engine;
};

// The same loops of 10^6 calls through bound members of the machine and through hand-written C
// closures: a property read (m.paused) and a method call (m:popmessage() with no text).
void BM_lua_machine_paused(benchmark::State &state)
{
    machine_rig rig;
    run_chunk(rig.engine, "function loop() local n = 0 for i = 1, 1000000 do if m.paused then n = n + 1 end end return n end");
    run_loops(state, rig.engine.state());
}
BENCHMARK(BM_lua_machine_paused)->Unit(benchmark::kMillisecond);

int plain_paused(lua_State *L)
{
    lua_pushboolean(L, static_cast<running_machine *>(lua_touserdata(L, lua_upvalueindex(1)))->paused());
    return 1;
}

int plain_popmessage(lua_State *L)
{
    static_cast<running_machine *>(lua_touserdata(L, lua_upvalueindex(1)))->popmessage();
    return 0;
}

// The reference: the same member reached through a light userdata upvalue of a C closure.
void plain_machine_loop(benchmark::State &state, lua_CFunction f, char const *code)
{
    machine_rig rig;
    lua_State *const L = rig.engine.state();
    lua_pushlightuserdata(L, &rig.machine.machine());
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, "plain");
    run_chunk(rig.engine, code);
    run_loops(state, L);
}

void BM_lua_plain_paused(benchmark::State &state)
{
    plain_machine_loop(state, &plain_paused,
                       "function loop() local n = 0 for i = 1, 1000000 do if plain() then n = n + 1 end end return n end");
}
BENCHMARK(BM_lua_plain_paused)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_lua_machine_paused", "BM_lua_plain_paused", 1.5);

void BM_lua_machine_popmessage(benchmark::State &state)
{
    machine_rig rig;
    run_chunk(rig.engine, "function loop() for i = 1, 1000000 do m:popmessage() end end");
    run_loops(state, rig.engine.state());
}
BENCHMARK(BM_lua_machine_popmessage)->Unit(benchmark::kMillisecond);

void BM_lua_plain_popmessage(benchmark::State &state)
{
    plain_machine_loop(state, &plain_popmessage, "function loop() for i = 1, 1000000 do plain() end end");
}
BENCHMARK(BM_lua_plain_popmessage)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_lua_machine_popmessage", "BM_lua_plain_popmessage", 1.5);

// The earlier row, kept for comparison: attotime.seconds of a value type (no machine behind it).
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
ZELK_BENCH_RATIO("BM_lua_property_read", "BM_lua_plain_field_read", 0);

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
