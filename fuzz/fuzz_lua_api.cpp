// Arbitrary text run as a chunk in the Lua engine with the emu table and the core classes,
// inside a machine manager; no machine runs, so members that need one raise instead. An
// instruction-count hook ends runaway loops and an allocation limit ends runaway memory; the
// file-system and process libraries are taken away so that an input cannot touch the host.
#include "fuzzlua.h"
#include "fuzzsupport.h"

#include "luaengine.h"
#include "zelkmgr.h"

#include "emuopts.h"

#include "testosd.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

struct fuzz_rig
{
    fuzz_rig()
    {
        options.set_value("pluginspath", "/nonexistent", OPTION_PRIORITY_CMDLINE);
        manager = zelk_machine_manager::instance(options, osd);
        manager->start_luaengine();
        lua_State *const L = manager->lua().state();
        allocator.install(L);
        zelk::fuzz::restrict_host(L);
    }
    ~fuzz_rig() { zelk_machine_manager::destroy(); }

    emu_options options;
    zelk::test::test_osd_interface osd;
    zelk_machine_manager *manager = nullptr;
    zelk::fuzz::limited_allocator allocator;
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
    lua_engine &engine = r.manager->lua();
    lua_State *const L = engine.state();
    int const top = lua_gettop(L);
    lua_engine::load_result loaded = engine.load_string(std::string(reinterpret_cast<char const *>(data), size));
    if (loaded.valid())
        zelk::fuzz::with_instruction_limit(L, 200000, [&] { engine.invoke(*loaded.chunk); });
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The callbacks a script registered run like a machine's events would run them.
    zelk::fuzz::with_instruction_limit(L, 200000, [&] {
        engine.on_periodic();
        engine.on_machine_frame();
        engine.on_missing_mandatory_image("cart");
        engine.call_plugin_check_string("data_list", "", true);
    });
    if (lua_gettop(L) != top)
        zelk::fuzz::contract_broken("the engine left values on the stack");
    return 0;
}
