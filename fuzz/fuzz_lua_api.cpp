// Arbitrary text run as a chunk in the Lua engine with the emu table and the core classes,
// inside a machine manager; no machine runs, so members that need one raise instead. An
// instruction-count hook ends runaway loops and an allocation limit ends runaway memory; the
// file-system and process libraries are taken away so that an input cannot touch the host.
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

constexpr std::size_t memory_limit = 64 << 20;

struct limited_allocator
{
    lua_Alloc inner;
    void *inner_ud;
    std::size_t used = 0;
};

void *limited_alloc(void *ud, void *ptr, std::size_t osize, std::size_t nsize)
{
    auto *const a = static_cast<limited_allocator *>(ud);
    std::size_t const old = ptr ? osize : 0;
    // Blocks made before the count started are freed too: the count never goes below zero.
    std::size_t const rest = a->used > old ? a->used - old : 0;
    if (nsize > old && rest + nsize > memory_limit)
        return nullptr;
    void *const result = a->inner(a->inner_ud, ptr, osize, nsize);
    if (result || nsize == 0)
        a->used = rest + nsize;
    return result;
}

void count_hook(lua_State *L, lua_Debug *)
{
    luaL_error(L, "instruction limit");
}

struct fuzz_rig
{
    fuzz_rig()
    {
        options.set_value("pluginspath", "/nonexistent", OPTION_PRIORITY_CMDLINE);
        manager = zelk_machine_manager::instance(options, osd);
        manager->start_luaengine();
        lua_State *const L = manager->lua().state();
        allocator.inner = lua_getallocf(L, &allocator.inner_ud);
        allocator.used = std::size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + std::size_t(lua_gc(L, LUA_GCCOUNTB, 0));
        lua_setallocf(L, &limited_alloc, &allocator);
        luaL_dostring(L, "os = nil io = nil dofile = nil loadfile = nil package.loadlib = nil "
                         "package.preload.lfs = nil package.searchers = { package.searchers[1] } "
                         "emu.file = nil emu.thread = nil");
    }
    ~fuzz_rig() { zelk_machine_manager::destroy(); }

    emu_options options;
    zelk::test::test_osd_interface osd;
    zelk_machine_manager *manager = nullptr;
    limited_allocator allocator;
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
    {
        lua_sethook(L, &count_hook, LUA_MASKCOUNT, 200000);
        engine.invoke(*loaded.chunk);
        lua_sethook(L, nullptr, 0, 0);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The callbacks a script registered run like a machine's events would run them.
    lua_sethook(L, &count_hook, LUA_MASKCOUNT, 200000);
    engine.on_periodic();
    engine.on_machine_frame();
    engine.on_missing_mandatory_image("cart");
    engine.call_plugin_check_string("data_list", "", true);
    lua_sethook(L, nullptr, 0, 0);
    if (lua_gettop(L) != top)
        zelk::fuzz::contract_broken("the engine left values on the stack");
    return 0;
}
