// Arbitrary text run as a chunk over the memory, input and render bindings: the address spaces of
// a test device, the input manager, the render manager with a target, and scripts' own bitmaps,
// palettes, bounds and colours. One test machine serves the whole process; the instruction hook
// and allocation limit of the engine's own target apply, and the host's files are out of reach.
#include "fuzzlua.h"
#include "fuzzsupport.h"

#include "frontend/luaengine.h"

#include "emu/memory/emumem.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "emu/render/render.h"

#include "tests/support/memorydevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <cstdint>
#include <string>

namespace
{

using namespace zelk::test;

struct fuzz_rig
{
    fuzz_rig()
        : configuration(
              [](machine_config &config, rig_state &)
              {
                  auto &mem = dynamic_cast<test_memory_device &>(*config.device_add("mem", TEST_MEMORY_DEVICE, 0));
                  mem.set_spaces({{0, "program", endianness_t::big, 16, 16, 0},
                                  {1, "data", endianness_t::little, 32, 32, 0},
                                  {2, "io", endianness_t::little, 8, 12, 0}});
                  // RAM below 0x100; the rest is an unmapped hole.
                  mem.m_internal = [](address_map &map, int) { map(0, 0xff).ram(); };
              }),
          machine(driver_rigplain)
    {
        running_machine &m = machine.machine();
        m.memory().initialize();
        machine.start_and_reset();
        m.memory().region_alloc(":blob", 6, 2, endianness_t::big);
        target = m.render().target_alloc();
        engine.initialize();
        lua_State *const L = engine.state();
        allocator.install(L);
        auto &mem = machine.device<test_memory_device>("mem");
        static char const *const names[] = {"p", "d", "o"};
        for (int i = 0; i < 3; ++i)
        {
            lua::push(L, lua::copy<lua_engine::addr_space>{{*mem.space_ptr(i), mem}});
            lua_setglobal(L, names[i]);
        }
        lua::push_ref(L, &m.input());
        lua_setglobal(L, "input");
        lua::push_ref(L, &m.render());
        lua_setglobal(L, "render");
        lua::push_ref(L, target);
        lua_setglobal(L, "target");
        lua::push_ref(L, m.memory().regions().find(":blob")->second.get());
        lua_setglobal(L, "blob");
        zelk::fuzz::restrict_host(L);
        // Printing still converts every value, quietly.
        luaL_dostring(L, "print = function(...) for i = 1, select('#', ...) do tostring((select(i, ...))) end end");
    }

    // The state outlives the machine, whose pending timers may still hold scripts' objects, and
    // the allocator outlives the state.
    zelk::fuzz::limited_allocator allocator;
    lua_engine engine;
    rig_configuration configuration;
    test_machine machine;
    render_target *target = nullptr;
};

fuzz_rig &rig()
{
    static fuzz_rig s_rig;
    return s_rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    fuzz_rig &r = rig();
    zelk::fuzz::capture();
    lua_State *const L = r.engine.state();
    int const top = lua_gettop(L);
    lua_engine::load_result loaded = r.engine.load_string(std::string(reinterpret_cast<char const *>(data), size));
    if (loaded.valid())
        zelk::fuzz::with_instruction_limit(L, 200000, [&] { r.engine.invoke(*loaded.chunk); });
    // Taps and textures a script left behind are collected here, and their callbacks run.
    zelk::fuzz::with_instruction_limit(L, 200000,
                                       [&]
                                       {
                                           lua_gc(L, LUA_GCCOLLECT, 0);
                                           r.machine.device<test_memory_device>("mem").space_ptr(0)->read_word(0x10);
                                           r.target->get_primitives();
                                       });
    if (lua_gettop(L) != top)
        zelk::fuzz::contract_broken("the engine left values on the stack");
    return 0;
}
