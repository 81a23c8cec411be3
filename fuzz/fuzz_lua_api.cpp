// Arbitrary text run as a chunk in the Lua engine with the emu table and the core classes, inside
// a machine manager whose machine is the script tests' system luatest (two screens, a palette, a
// slot, media, a tape deck, save items, registers, a keyboard). One machine serves the whole
// process; after each chunk it runs a few emulated milliseconds and the engine's callbacks run as
// a machine's events would run them. An instruction-count hook ends runaway loops and an
// allocation limit ends runaway memory. The host's files are out of reach: the file-system and
// process libraries are taken away, members that write or create host files are refused, and the
// option folders point into a scratch folder that is the working folder for the run.
#include "fuzzlua.h"
#include "fuzzsupport.h"

#include "frontend/luaengine.h"
#include "frontend/luatype.h"
#include "frontend/zelkmgr.h"

#include "emu/config.h"
#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/screen.h"
#include "emu/sound.h"
#include "emu/video.h"

#include "tests/support/lua/luasystems.h"
#include "tests/support/runsystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testosd.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{

using namespace zelk::test;

[[noreturn]] void refuse()
{
    throw std::runtime_error("host file writes are refused here");
}

// Every member that writes or creates a host file raises instead: scripts can name absolute
// paths and point the option folders anywhere.
void refuse_host_writes(lua_State *L)
{
    lua::usertype<device_image_interface>(L)
        .method("load", [](device_image_interface &, std::string) { refuse(); })
        .method("load_software", [](device_image_interface &, std::string) { refuse(); })
        .method("create", [](device_image_interface &, std::string) { refuse(); });
    lua::usertype<screen_device>(L).method("snapshot", [](screen_device &, std::optional<std::string>) { refuse(); });
    lua::usertype<video_manager>(L)
        .method("snapshot", [](video_manager &) { refuse(); })
        .method("begin_recording",
                [](video_manager &, std::optional<std::string>, std::optional<std::string>) { refuse(); });
    lua::usertype<sound_manager>(L).method("start_recording",
                                           [](sound_manager &, std::optional<std::string>) { refuse(); });
    lua::usertype<running_machine>(L).method("save", [](running_machine &, std::string) { refuse(); });
}

run_scenario endless()
{
    run_scenario scenario;
    scenario.exit_after = attotime::never;
    return scenario;
}

struct fuzz_rig
{
    fuzz_rig() : manager(make_manager(options, osd)), machine(driver_luatest, options, osd)
    {
        running_machine &m = machine.machine();
        manager->start_luaengine();
        // As the machine's start hands itself over: the notifiers attach while it is being built.
        manager->set_machine(&m);
        manager->update_machine();
        // The rest of the machine's start: ports, devices bound by tag, memory, start and reset.
        m.ioport().initialize();
        machine.rebuild_natkeyboard();
        machine.rebuild_crosshairs();
        for (device_t &device : device_enumerator(machine.root()))
            device.resolve_pre_map();
        m.memory().initialize();
        for (device_t &device : device_enumerator(machine.root()))
            device.resolve_post_map();
        machine.register_device_state_steps();
        machine.allocate_soft_reset_timer();
        machine.start_and_reset();
        m.call_notifiers(MACHINE_NOTIFY_RESET);
        // The settings' last pass makes the ports safe to read.
        m.configuration().load_settings();
        lua_State *const L = manager->lua().state();
        allocator.install(L);
        zelk::fuzz::restrict_host(L);
        refuse_host_writes(L);
        globals.save(L);
    }
    ~fuzz_rig()
    {
        // The state goes while the machine it holds objects of still lives.
        manager->set_machine(nullptr);
        manager->lua().set_machine(nullptr);
        zelk_machine_manager::destroy();
    }

    static zelk_machine_manager *make_manager(emu_options &options, zelk::test::test_osd_interface &osd)
    {
        options.set_value("pluginspath", "/nonexistent", OPTION_PRIORITY_CMDLINE);
        options.set_value("nvram_save", "0", OPTION_PRIORITY_CMDLINE);
        return zelk_machine_manager::instance(options, osd);
    }

    // Relative option folders (snapshots, states, NVRAM, configuration) land in here.
    zelk::fuzz::scratch_working_folder folder{"zelk-fuzz-lua-api"};
    run_scenario_scope scenario{endless()};
    zelk::fuzz::limited_allocator allocator;
    zelk::fuzz::fresh_globals globals;
    emu_options options;
    zelk::test::test_osd_interface osd;
    zelk_machine_manager *manager = nullptr;
    test_machine machine;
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
    // A little emulated time (a frame and a bit: timers, waits, resets a script asked for), then
    // the callbacks a script registered run like a machine's events would run them.
    zelk::fuzz::with_instruction_limit(L, 200000,
                                       [&]
                                       {
                                           running_machine &m = r.machine.machine();
                                           r.machine.run_until(m.time() + attotime::from_msec(20));
                                           engine.on_periodic();
                                           engine.on_machine_frame();
                                           engine.on_missing_mandatory_image("cart");
                                           engine.call_plugin_check_string("data_list", "", true);
                                       });
    if (lua_gettop(L) != top)
        zelk::fuzz::contract_broken("the engine left values on the stack");
    r.globals.restore(L);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
