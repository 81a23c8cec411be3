// The memory, bitmap and layout bindings against plain code doing the same work: a range read
// into a string, reads through a Lua tap, region reads, a bitmap's pixels and a frame of items
// placed by Lua bounds callbacks.
#include "bench/support/benchsupport.h"
#include "luabench.h"

#include "frontend/luaengine.h"
#include "frontend/luatype.h"

#include "lib/util/bitmap.h"
#include "emu/memory/emumem.h"
#include "emu/render/layout.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "lib/util/xmlfile.h"
#include "emu/machine.h"

#include "tests/support/memorydevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstring>
#include <string>

namespace
{

using namespace zelk::test;

// 1 MiB of RAM on an 8-bit bus, a 1 MiB region, and the engine with the space as `p` and the
// region as `r`.
struct memory_machine
{
    memory_machine()
        : rig(
              [](machine_config &config, rig_state &)
              {
                  auto &ram = dynamic_cast<test_memory_device &>(*config.device_add("ram", TEST_MEMORY_DEVICE, 0));
                  // 8 data bits and 20 address bits: 2^20 addresses, 0 to 0xfffff, which the map
                  // below covers completely with RAM.
                  ram.set_spaces({{0, "program", endianness_t::little, 8, 20, 0}});
                  ram.m_internal = [](address_map &map, int) { map(0, 0xfffff).ram(); };
              }),
          machine(driver_rigplain)
    {
        machine.machine().memory().initialize();
        machine.start_and_reset();
        region = machine.machine().memory().region_alloc(":blob", 1 << 20, 4, endianness_t::little);
        // Fills the RAM with the low byte of a * 7, so address 37 holds 259 - 256 = 3. The region
        // is not filled here.
        for (offs_t a = 0; a < 0x100000; ++a)
            space().write_byte(a, u8(a * 7));
        engine.initialize();
        lua_State *const L = engine.state();
        auto &ram = machine.device<test_memory_device>("ram");
        // The wrapper built here is a temporary, so it is pushed as a copy; the region outlives
        // the constructor and is pushed by reference.
        lua::push(L, lua::copy<lua_engine::addr_space>{{space(), ram}});
        lua_setglobal(L, "p");
        lua::push_ref(L, region);
        lua_setglobal(L, "r");
    }
    // Looks the device up by its tag on each call, so the benchmark that reads bytes keeps the
    // result in a reference outside its loop.
    address_space &space() { return *machine.device<test_memory_device>("ram").space_ptr(0); }

    // The engine comes last and is therefore destroyed first, while the space and the region
    // behind `p` and `r` still exist. The configuration has to be built before the machine.
    rig_configuration rig;
    test_machine machine;
    memory_region *region = nullptr;
    lua_engine engine;
};

void BM_lua_read_range(benchmark::State &state)
{
    memory_machine m;
    // The end address is included, so the result is a string of 1,048,576 bytes. It is stored in a
    // global, which drops the string of the turn before.
    run_chunk(m.engine, "function loop() s = p:read_range(0, 0xfffff, 8) end");
    run_loops(state, m.engine.state());
}

void BM_reference_read_bytes(benchmark::State &state)
{
    memory_machine m;
    address_space &space = m.space();
    for (auto _ : state)
    {
        // Allocated anew in each iteration, since the binding also has to produce a new string
        // each time.
        std::string out(0x100000, '\0');
        for (offs_t a = 0; a < 0x100000; ++a)
            out[a] = char(space.read_byte(a));
        benchmark::DoNotOptimize(out.data());
    }
}

// The mask keeps each address within 0 to 0xff, the range both taps cover, so all 1,000,000 reads
// pass through a tap.
constexpr char TAPPED_READS[] = "function loop() local n = 0 for i = 1, 1000000 do n = n + p:read_u8(i & 0xff) end end";

void BM_lua_tap_reads(benchmark::State &state)
{
    memory_machine m;
    // The handle is kept in the global `tap`, so Lua can't collect it while the reads run. `seen`
    // returns nothing.
    run_chunk(m.engine, "function seen(offset, data, mask) end tap = p:install_read_tap(0, 0xff, 'bench', seen)");
    run_chunk(m.engine, TAPPED_READS);
    run_loops(state, m.engine.state());
}

// The same Lua function called from a C++ tap through a plain protected call.
void BM_reference_cpp_tap_reads(benchmark::State &state)
{
    memory_machine m;
    lua_State *const L = m.engine.state();
    run_chunk(m.engine, "function seen(offset, data, mask) end");
    lua_getglobal(L, "seen");
    // luaL_ref pops the function and stores it in the registry under an integer key. The lambda
    // captures that key and reaches the function without a lookup by name.
    int const function = luaL_ref(L, LUA_REGISTRYINDEX);
    memory_passthrough_handler handle =
        m.space().install_read_tap(0, 0xff, 0, "bench",
                                   [L, function](offs_t offset, u8 &data, u8 mask)
                                   {
                                       lua_rawgeti(L, LUA_REGISTRYINDEX, function);
                                       lua_pushinteger(L, offset);
                                       lua_pushinteger(L, data);
                                       lua_pushinteger(L, mask);
                                       // One result is asked for, so exactly one value is left in
                                       // each case: the result, nil when `seen` returns nothing,
                                       // or an error message. The single lua_pop below balances
                                       // them all. Only an integer replaces the data, so here the
                                       // byte read stays as it was.
                                       if (lua_pcall(L, 3, 1, 0) == LUA_OK && lua_isinteger(L, -1))
                                           data = u8(lua_tointeger(L, -1));
                                       lua_pop(L, 1);
                                   });
    run_chunk(m.engine, TAPPED_READS);
    run_loops(state, L);
    // The lambda holds the Lua state of m's engine, so the tap is taken off before `m` is
    // destroyed.
    handle.remove();
}

void BM_lua_region_reads(benchmark::State &state)
{
    memory_machine m;
    // The argument is a byte offset, so three reads in four are unaligned. The last one ends at
    // byte 1,000,003, still inside the 1,048,576 bytes of the region.
    run_chunk(m.engine, "function loop() local n = 0 for i = 1, 1000000 do n = n + r:read_u32(i) end end");
    run_loops(state, m.engine.state());
}

// The little-endian word at a byte offset, bytes past the end skipped.
u32 assemble_u32(memory_region &region, lua_Integer offset)
{
    u8 const *const data = region.base();
    u32 value = 0;
    // Runs from the highest byte down, so the byte at `offset` ends in the low bits. The unsigned
    // conversion turns a negative position into a huge one, and one comparison covers both ends.
    // In a region of 0x100000 bytes, offset 0xffffe skips i = 3 and 2 and gives data[0xfffff] << 8
    // | data[0xffffe].
    for (int i = 3; i >= 0; --i)
        if (std::uint64_t(offset + i) < region.bytes())
            value = (value << 8) | data[offset + i];
    return value;
}

// A plain function, so the offset is argument 1; in bare_read_u32 the object comes first and the
// offset is argument 2.
int plain_read_u32(lua_State *L)
{
    auto *const region = static_cast<memory_region *>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushinteger(L, assemble_u32(*region, lua_tointeger(L, 1)));
    return 1;
}

void BM_reference_plain_region_reads(benchmark::State &state)
{
    memory_machine m;
    lua_State *const L = m.engine.state();
    lua_pushlightuserdata(L, m.region);
    lua_pushcclosure(L, &plain_read_u32, 1);
    lua_setglobal(L, "read_u32");
    run_chunk(m.engine, "function loop() local n = 0 for i = 1, 1000000 do n = n + read_u32(i) end end");
    run_loops(state, L);
}

// The plain C API's floor for a method of a userdata with properties: an __index function that
// finds the method in a member table, and a method that checks its object (a full userdata with
// this metatable) before assembling the same bytes. Reported without a bound.
int bare_method_index(lua_State *L)
{
    // The key is on top of the stack and is replaced by the method found, or by nil for an unknown
    // name.
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int bare_read_u32(lua_State *L)
{
    // The type is tested first, then the metatable is fetched, which pushes it only on success,
    // and compared with the one kept as upvalue 1.
    if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
        return luaL_error(L, "not an object of this type");
    lua_pop(L, 1);
    // The block holds the region's address, so it is read once more to reach the region.
    auto *const region = *static_cast<memory_region **>(lua_touserdata(L, 1));
    lua_pushinteger(L, assemble_u32(*region, lua_tointeger(L, 2)));
    return 1;
}

void BM_reference_bare_checked_method(benchmark::State &state)
{
    memory_machine m;
    lua_State *const L = m.engine.state();
    *static_cast<memory_region **>(lua_newuserdata(L, sizeof(memory_region *))) = m.region;
    // Builds the metatable and above it the member table. A copy of the metatable becomes the
    // upvalue of bare_read_u32, which is stored in the member table; that table then becomes the
    // upvalue of bare_method_index, stored as __index. This leaves the userdata and its metatable
    // for the last two calls.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, &bare_read_u32, 1);
    lua_setfield(L, -2, "read_u32");
    lua_pushcclosure(L, &bare_method_index, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bare");
    run_chunk(m.engine, "function loop() local n = 0 for i = 1, 1000000 do n = n + bare:read_u32(i) end end");
    run_loops(state, L);
}

void BM_lua_bitmap_pixels(benchmark::State &state)
{
    lua_engine engine;
    engine.initialize();
    // The bitmap is made and filled once, outside the loop; each turn copies its 1024 * 1024 * 4 =
    // 4,194,304 bytes into a string.
    run_chunk(engine, "b = emu.bitmap_argb32(1024, 1024) b:fill(0xff102030) function loop() s = b:pixels() end");
    run_loops(state, engine.state());
}

void BM_reference_memcpy_pixels(benchmark::State &state)
{
    lua_engine engine;
    lua_State *const L = engine.state();
    bitmap_argb32 bitmap(1024, 1024);
    bitmap.fill(0xff102030);
    for (auto _ : state)
    {
        std::string out(std::size_t(1024) * 1024 * 4, '\0');
        // Goes row by row through pix(y), so it does not depend on the rows lying next to each
        // other in memory.
        for (s32 y = 0; y < 1024; ++y)
            std::memcpy(&out[std::size_t(y) * 1024 * 4], bitmap.pix(y), 1024 * 4);
        // Lua makes its own copy of the bytes, so the reference pays for one copy into the string
        // and another into the Lua state.
        lua_pushlstring(L, out.data(), out.size());
        lua_setglobal(L, "s");
    }
}

// A target whose only view holds 1,000 element items, each with a bounds callback.
struct layout_machine_1000
{
    layout_machine_1000() : rig([](machine_config &, rig_state &) {}), machine(driver_rigplain)
    {
        machine.machine().memory().initialize();
        machine.start_and_reset();
        std::string text =
            "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"e\"><rect/></element><view name=\"v\">";
        // Places the items in 40 columns and 25 rows of unit squares: item 85 gets x = 5 and y =
        // 2.
        for (int i = 0; i < 1000; ++i)
            text += "<element ref=\"e\"><bounds x=\"" + std::to_string(i % 40) + "\" y=\"" + std::to_string(i / 40) +
                    "\" width=\"1\" height=\"1\"/></element>";
        text += "</view></zelklayout>";
        document = util::xml::file::string_read(text.c_str(), nullptr);
        target = machine.machine().render().target_alloc(*document);
        target->set_bounds(640, 480);
        engine.initialize();
        lua::push_ref(engine.state(), target);
        lua_setglobal(engine.state(), "target");
        // Makes a new bounds object at each call, the same one for each item, so the cost lies in
        // the calls and not in the layout. Both benchmarks use this function.
        run_chunk(engine, "function bounds() return emu.render_bounds(0.1, 0.1, 0.2, 0.2) end");
    }

    // The items' callbacks hold references into the engine's state: it outlives the machine.
    lua_engine engine;
    rig_configuration rig;
    test_machine machine;
    // Kept as a member so that the document the target was made from lives on after the
    // constructor.
    util::xml::file::ptr document;
    render_target *target = nullptr;
};

void BM_lua_bounds_callbacks(benchmark::State &state)
{
    layout_machine_1000 m;
    // The callbacks are set once, before timing starts; each iteration then asks the target for a
    // frame's primitives.
    run_chunk(m.engine, "for i, item in ipairs(target.current_view.items) do item:set_bounds_callback(bounds) end");
    for (auto _ : state)
        benchmark::DoNotOptimize(&m.target->get_primitives());
}

// The same Lua function called from C++ delegates through a plain protected call.
void BM_reference_cpp_bounds_delegates(benchmark::State &state)
{
    layout_machine_1000 m;
    lua_State *const L = m.engine.state();
    lua_getglobal(L, "bounds");
    int const function = luaL_ref(L, LUA_REGISTRYINDEX);
    for (layout_view_item &item : m.target->current_view()->items())
        item.set_bounds_callback(layout_view_item::bounds_delegate(
            [L, function]
            {
                // The box used when the call fails or returns something other than a
                // render_bounds.
                render_bounds result{0.0f, 0.0f, 1.0f, 1.0f};
                lua_rawgeti(L, LUA_REGISTRYINDEX, function);
                // The bounds are copied while the result is still on the stack. After lua_pop
                // nothing holds the object, and Lua may collect it.
                if (lua_pcall(L, 0, 1, 0) == LUA_OK)
                    if (auto const *const b = static_cast<render_bounds const *>(
                            lua::to_pointer(L, -1, lua::record_of<render_bounds>(L))))
                        result = *b;
                lua_pop(L, 1);
                return result;
            }));
    for (auto _ : state)
        benchmark::DoNotOptimize(&m.target->get_primitives());
}

} // namespace

// The names given here are the ones the ratios below refer to, so renaming a function means
// changing both places.
BENCHMARK(BM_lua_read_range)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_read_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_tap_reads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_cpp_tap_reads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_region_reads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_plain_region_reads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_bare_checked_method)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_bitmap_pixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_memcpy_pixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lua_bounds_callbacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reference_cpp_bounds_delegates)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_lua_read_range", "BM_reference_read_bytes", 1.2);
ZELK_BENCH_RATIO("BM_lua_tap_reads", "BM_reference_cpp_tap_reads", 1.2);
ZELK_BENCH_RATIO("BM_lua_region_reads", "BM_reference_plain_region_reads", 2.5);
ZELK_BENCH_RATIO("BM_reference_bare_checked_method", "BM_reference_plain_region_reads", 0);
ZELK_BENCH_RATIO("BM_lua_bitmap_pixels", "BM_reference_memcpy_pixels", 1.3);
ZELK_BENCH_RATIO("BM_lua_bounds_callbacks", "BM_reference_cpp_bounds_delegates", 1.2);
