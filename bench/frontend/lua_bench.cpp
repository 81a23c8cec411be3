// The Lua binding layer against plain C API code doing the same work: a bound property read and
// method call of the machine, an overload set that constructs a value, and the callback-list
// runner.
#include "bench/support/benchsupport.h"
#include "luabench.h"

#include "frontend/luaengine.h"

#include "frontend/luatype.h"

#include "emu/attotime.h"
#include "emu/device.h"
#include "emu/machine.h"
#include "lib/util/strformat.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <stdlib.h>

namespace
{

using namespace zelk::test;

// A plain running machine with the engine holding it as the global `m`.
struct machine_rig
{
    // By default nothing is added to the plain system; device_tree_rig passes a function that adds
    // its leaves.
    explicit machine_rig(rig_state::configure_function configure = [](machine_config &, rig_state &) {})
        : configuration(std::move(configure)), machine(driver_rigplain)
    {
        machine.start_and_reset();
        engine.initialize();
        engine.set_machine(&machine.machine());
        lua::push_ref(engine.state(), &machine.machine());
        lua_setglobal(engine.state(), "m");
    }

    // The order of the members matters. The configuration is built before the machine, and the
    // engine, declared last, is destroyed first, while the machine that the global `m` refers to
    // still exists.
    rig_configuration configuration;
    test_machine machine;
    lua_engine engine;
};

// The same loops of 10^6 calls through bound members of the machine and through hand-written C
// closures: a property read (m.paused) and a method call (m:popmessage() with no text).
void BM_lua_machine_paused(benchmark::State &state)
{
    machine_rig rig;
    // The chunk only defines the global function `loop`; the measured work is done when run_loops
    // runs it. The count in `n` gives the property's value a use.
    run_chunk(rig.engine,
              "function loop() local n = 0 for i = 1, 1000000 do if m.paused then n = n + 1 end end return n end");
    run_loops(state, rig.engine.state());
}
BENCHMARK(BM_lua_machine_paused)->Unit(benchmark::kMillisecond);

// Upvalue 1 must be the machine's address as a light userdata, as plain_machine_loop pushes it. A
// light userdata carries no type, so nothing here checks it.
int plain_paused(lua_State *L)
{
    lua_pushboolean(L, static_cast<running_machine *>(lua_touserdata(L, lua_upvalueindex(1)))->paused());
    return 1;
}

// Returns 0, the number of Lua results, like the bound call whose result the other loop ignores.
int plain_popmessage(lua_State *L)
{
    static_cast<running_machine *>(lua_touserdata(L, lua_upvalueindex(1)))->popmessage();
    return 0;
}

// The reference: the same member reached through a light userdata upvalue of a C closure.
void plain_machine_loop(benchmark::State &state, lua_CFunction f, char const *code)
{
    // The same rig as on the bound side, so that both loops run in an engine set up alike and
    // differ only in how the member is reached.
    machine_rig rig;
    lua_State *const L = rig.engine.state();
    lua_pushlightuserdata(L, &rig.machine.machine());
    // Takes the one value on top of the stack as the closure's upvalue 1, so the address has to be
    // pushed just before.
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, "plain");
    run_chunk(rig.engine, code);
    run_loops(state, L);
}

void BM_lua_plain_paused(benchmark::State &state)
{
    // The loop matches the one in BM_lua_machine_paused except that the read of m.paused becomes a
    // call of plain().
    plain_machine_loop(
        state, &plain_paused,
        "function loop() local n = 0 for i = 1, 1000000 do if plain() then n = n + 1 end end return n end");
}
BENCHMARK(BM_lua_plain_paused)->Unit(benchmark::kMillisecond);
// The first name is measured against the second, and the last argument is the bound on their
// ratio. The names must match the registered ones.
ZELK_BENCH_RATIO("BM_lua_machine_paused", "BM_lua_plain_paused", 2.5);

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
ZELK_BENCH_RATIO("BM_lua_machine_popmessage", "BM_lua_plain_popmessage", 2.5);

} // namespace

// A device that does nothing, for a tree of many.
class bench_leaf_device : public device_t
{
public:
    bench_leaf_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

// Declared ahead of the constructor below, which passes BENCH_LEAF to its base class.
DECLARE_DEVICE_TYPE(BENCH_LEAF, bench_leaf_device)
DEFINE_DEVICE_TYPE(BENCH_LEAF, bench_leaf_device, "bench_leaf", "Bench Leaf Device")

bench_leaf_device::bench_leaf_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, BENCH_LEAF, tag, owner, clock)
{
}

namespace
{

// The root and 255 leaves; `seen` is the Lua function each device and its tag are handed to.
std::unique_ptr<machine_rig> device_tree_rig()
{
    // The index runs from 1 to 255, which makes 256 devices with the root. The formatted tag is a
    // temporary that lives until device_add returns.
    auto rig = std::make_unique<machine_rig>(
        [](machine_config &config, rig_state &)
        {
            for (int i = 1; i < 256; ++i)
                config.device_add(util::string_format("leaf%d", i).c_str(), BENCH_LEAF, 0);
        });
    // Both benchmarks of the pair rest on this number of devices, so a tree of another size stops
    // the program rather than giving times for different work.
    if (device_enumerator(rig->machine.root()).count() != 256)
        std::abort();
    // The function uses the tag but does very little, so the time is mostly that of walking the
    // tree and handing over the values.
    run_chunk(rig->engine, "n = 0 function seen(tag, dev) n = n + #tag end");
    return rig;
}

void BM_lua_devices_pairs(benchmark::State &state)
{
    std::unique_ptr<machine_rig> const holder = device_tree_rig();
    machine_rig &rig = *holder;
    // Each turn of the loop is one full walk over the 256 devices, which is why this pair is
    // reported in microseconds.
    run_chunk(rig.engine, "function loop() for tag, dev in pairs(m.devices) do seen(tag, dev) end end");
    run_loops(state, rig.engine.state());
}
BENCHMARK(BM_lua_devices_pairs)->Unit(benchmark::kMicrosecond);

// The same devices and tags pushed by a C++ walk into the same function.
void BM_cpp_enumerator_pushes(benchmark::State &state)
{
    std::unique_ptr<machine_rig> const holder = device_tree_rig();
    machine_rig &rig = *holder;
    lua_State *const L = rig.engine.state();
    for (auto _ : state)
    {
        // Looked up once for each walk and left on the stack, where it serves all the devices.
        lua_getglobal(L, "seen");
        for (device_t &d : device_enumerator(rig.machine.root()))
        {
            // lua_call removes the function it calls along with the arguments, so a copy is
            // called. Copy, tag and device make three slots; the call takes all three and leaves
            // no result, and `seen` is on top again for the next device.
            lua_pushvalue(L, -1);
            lua_pushstring(L, d.tag());
            lua::push_ref(L, &d);
            lua_call(L, 2, 0);
        }
        // Drops the original function; without this the stack would grow by one slot with each
        // iteration.
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_cpp_enumerator_pushes)->Unit(benchmark::kMicrosecond);
ZELK_BENCH_RATIO("BM_lua_devices_pairs", "BM_cpp_enumerator_pushes", 1.5);

// A 64 MiB file of the benchmark's own, removed at the end of the run.
struct big_file
{
    big_file()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and afterwards it holds the name of the folder that was made.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelk-lua-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::ofstream out(folder / "big.bin", std::ios::binary);
        // One block of 1 MiB, filled with the low byte of i * 13: byte 20 is 260 - 256 = 4. The
        // block is written 64 times, giving 67,108,864 bytes.
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 13);
        for (int i = 0; i < 64; ++i)
            out.write(block.data(), std::streamsize(block.size()));
        // A stream's failure state stays set, so one test after the loop notices a failed open as
        // well as a failed write.
        if (!out)
            std::abort();
    }
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor; a folder that can't be removed is left behind.
    ~big_file()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

big_file &the_big_file()
{
    // Built at the first call, so a run that selects neither file benchmark writes no file. Both
    // benchmarks share the one file, and it is destroyed at normal program exit.
    static big_file file;
    return file;
}

// The whole file read through file:read(2^20), and through Lua's own io library.
void file_reads(benchmark::State &state, std::string const &open_and_read)
{
    // The text passed in must add the bytes it reads to the local `total` and close what it
    // opened. The machine is not needed, so only an engine is made.
    lua_engine engine;
    engine.initialize();
    lua_State *const L = engine.state();
    // The path goes in as a global string rather than into the chunk's text, so no character in it
    // needs escaping.
    lua_pushstring(L, the_big_file().folder.string().c_str());
    lua_setglobal(L, "folder");
    // In Lua the shift binds tighter than the comparison, so `total` is checked against
    // 67,108,864. A short read raises an error instead of passing as a fast one.
    run_chunk(engine,
              ("function loop() local total = 0 " + open_and_read + " if total ~= 64 << 20 then error('short') end end")
                  .c_str());
    run_loops(state, L);
}

void BM_lua_file_read(benchmark::State &state)
{
    // At the end of the file this read gives an empty string, so the loop stops on length 0: 64
    // full reads and one empty one.
    file_reads(state,
               "local f = emu.file(folder, 1) f:open('big.bin') "
               "while true do local s = f:read(1 << 20) if #s == 0 then break end total = total + #s end f:close()");
}
BENCHMARK(BM_lua_file_read)->Unit(benchmark::kMillisecond);

void BM_lua_io_read(benchmark::State &state)
{
    // Lua's own read returns nil at the end of the file, so the loop tests the value and not its
    // length. The block size is the same 1 MiB.
    file_reads(state,
               "local f = io.open(folder .. '/big.bin', 'rb') "
               "while true do local s = f:read(1 << 20) if not s then break end total = total + #s end f:close()");
}
BENCHMARK(BM_lua_io_read)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_lua_file_read", "BM_lua_io_read", 1.2);

// The earlier row, kept for comparison: attotime.seconds of a value type (no machine behind it).
void BM_lua_property_read(benchmark::State &state)
{
    lua_engine engine;
    engine.initialize();
    run_chunk(
        engine,
        "t = emu.attotime(3, 0) function loop() local n = 0 for i = 1, 1000000 do n = n + t.seconds end return n end");
    lua_State *const L = engine.state();
    run_loops(state, L);
}
BENCHMARK(BM_lua_property_read)->Unit(benchmark::kMillisecond);

// At namespace scope, so the address stays valid for each Lua state it is handed to. It is not
// const because lua_pushlightuserdata takes a plain void pointer.
attotime s_plain_time(3, 0);

int plain_seconds(lua_State *L)
{
    lua_pushinteger(L, static_cast<attotime *>(lua_touserdata(L, lua_upvalueindex(1)))->seconds());
    return 1;
}

void BM_lua_plain_field_read(benchmark::State &state)
{
    // No initialize() here: the chunk uses nothing from `emu`, only the closure registered below.
    lua_engine engine;
    lua_State *const L = engine.state();
    lua_pushlightuserdata(L, &s_plain_time);
    lua_pushcclosure(L, &plain_seconds, 1);
    lua_setglobal(L, "seconds");
    run_chunk(engine, "function loop() local n = 0 for i = 1, 1000000 do n = n + seconds() end return n end");
    run_loops(state, L);
}
BENCHMARK(BM_lua_plain_field_read)->Unit(benchmark::kMillisecond);
// A bound of 0 reports the ratio without a limit.
ZELK_BENCH_RATIO("BM_lua_property_read", "BM_lua_plain_field_read", 0);

// What the plain C API itself costs for a property of a userdata: an __index closure that looks
// the key up in a member table and checks the object (a full userdata with this metatable) before
// reading through it. Reported beside the bound, without one, as the floor any binding pays.
int bare_index(lua_State *L)
{
    // Lua calls __index with the object at 1 and the key at 2. lua_rawget replaces the key with
    // the entry found in the member table, so slot 2 now holds the reader. For an unknown key that
    // is nil, which is returned as the property's value.
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA)
        return 1;
    auto *const read = reinterpret_cast<lua_Integer (*)(void *)>(lua_touserdata(L, 2));
    // The order of the tests counts: lua_getmetatable pushes a table only when it succeeds, and
    // lua_rawequal then compares that table, on top, with the one kept as upvalue 2. luaL_error
    // does not return.
    if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(2)))
        return luaL_error(L, "not an object of this type");
    // The userdata's block holds a pointer to the object, not the object, hence the extra
    // dereference. The metatable still lies below the result, but returning 1 hands over only the
    // top value.
    lua_pushinteger(L, read(*static_cast<void **>(lua_touserdata(L, 1))));
    return 1;
}

// The signature must be exactly the one bare_index casts back to; calling through another function
// type is undefined.
lua_Integer bare_seconds(void *object)
{
    return static_cast<attotime *>(object)->seconds();
}

void BM_lua_bare_checked_index(benchmark::State &state)
{
    lua_engine engine;
    lua_State *const L = engine.state();
    *static_cast<void **>(lua_newuserdata(L, sizeof(void *))) = &s_plain_time;
    // The stack now grows to userdata, metatable, member table. The reader goes into the member
    // table under "seconds".
    lua_newtable(L);
    lua_newtable(L);
    lua_pushlightuserdata(L, reinterpret_cast<void *>(&bare_seconds));
    lua_setfield(L, -2, "seconds");
    // Copies the metatable above the member table, so that the closure takes the two as upvalues 1
    // and 2, in the order bare_index expects. That leaves userdata, metatable, closure; the next
    // calls pop them one by one until `t` is set.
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
    // Holding the constructor in a local keeps two table lookups out of each turn. Each result is
    // dropped at once, so collecting the garbage is part of the cost here and in
    // BM_lua_plain_userdata.
    run_chunk(engine, "function loop() local a = emu.attotime for i = 1, 1000000 do a(i, 5) end end");
    lua_State *const L = engine.state();
    run_loops(state, L);
}
BENCHMARK(BM_lua_attotime_overloads)->Unit(benchmark::kMillisecond);

int plain_attotime(lua_State *L)
{
    void *const block = lua_newuserdata(L, sizeof(attotime));
    // Builds the value in the block Lua owns. The metatable is found by its name in the registry,
    // so BM_lua_plain_userdata has to create it before the first call.
    new (block) attotime(seconds_t(lua_tointeger(L, 1)), attoseconds_t(lua_tointeger(L, 2)));
    luaL_setmetatable(L, "attotime");
    return 1;
}

void BM_lua_plain_userdata(benchmark::State &state)
{
    lua_engine engine;
    lua_State *const L = engine.state();
    luaL_newmetatable(L, "attotime");
    // luaL_newmetatable also leaves the table on the stack; the registry keeps its own reference,
    // so it can be popped.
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
    // Ten small functions go on the frame list, so each iteration below adds 10 to `n`.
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
        // The callbacks are an array in the registry under this name, the same list that
        // execute_function is given by name.
        lua_getfield(L, LUA_REGISTRYINDEX, "LUA_ON_FRAME");
        lua_Integer const count = lua_Integer(lua_rawlen(L, -1));
        for (lua_Integer i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, -1, i);
            // A successful call leaves nothing and a failed one leaves its error message, popped
            // here. Either way the list is on top again, as lua_rawgeti at -1 needs on the next
            // turn.
            if (lua_pcall(L, 0, 0, 0) != LUA_OK)
                lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_lua_hand_loop);
ZELK_BENCH_RATIO("BM_lua_execute_function", "BM_lua_hand_loop", 1.1);

} // namespace
