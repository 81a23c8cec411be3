// The Lua engine inside the machine manager: state and loading, callback lists over a running
// machine, start-up with boot.lua and the shipped plug-ins, autoboot, threads and waits, the
// emu table and the core classes.
#include "frontend/luaconv.h"
#include "luarun.h"
#include "frontend/zelkmgr.h"

#include "devices/imagedev/cassette.h"
#include "emu/distate.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/schedule.h"
#include "emu/speaker.h"
#include "lib/util/strformat.h"

#include "tests/support/imagedevices.h"
#include "tests/support/lua/luasystems.h"
#include "tests/support/memorydevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/screensystems.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <filesystem>
#include <string>
#include <thread>

using namespace zelk::test;

namespace
{

// Fixture of the engine tests. Each test gets its own working folder, option set, OSD and manager.
// run() executes Lua text on the engine's main state and run_machine() executes a whole emulated
// system. Globals set by one run() call are still there for the next, which is how callbacks
// inside a machine hand values to later checks. A test that needs just the Lua state calls
// engine().initialize(); one that runs a machine calls m_manager->start_luaengine() instead, after
// its files and options are in place.
class LuaEngine : public WorkingFolderTest
{
protected:
    // The options are set before the manager is created, because the manager receives m_options
    // here. Pointing the plug-in and ini paths into the working folder keeps the plug-ins and
    // settings of the host machine out of a run; at this point neither folder exists, so a test
    // that wants plug-ins creates them itself.
    LuaEngine()
    {
        m_options.set_value("nvram_save", "0", OPTION_PRIORITY_CMDLINE);
        m_options.set_value("pluginspath", tmp("plugins"), OPTION_PRIORITY_CMDLINE);
        m_options.set_value("inipath", tmp("ini"), OPTION_PRIORITY_CMDLINE);
        m_manager = zelk_machine_manager::instance(m_options, m_osd);
    }
    // The manager is released in the destructor's body, so it goes before the members m_options
    // and m_osd, which it was given by the constructor. A test may also call destroy() itself, but
    // must then fetch a new instance into m_manager, since the old pointer no longer leads
    // anywhere.
    ~LuaEngine() override { zelk_machine_manager::destroy(); }

    // Asks the manager on every call instead of keeping a reference, so that it still reaches the
    // right engine after a test has replaced m_manager.
    lua_engine &engine() { return m_manager->lua(); }

    // Runs a chunk on the main state; its first result as text, or "error: " and the message.
    std::string run(std::string const &code)
    {
        lua_State *const L = engine().state();
        // Loading and running are separate steps with separate failure texts. A chunk that does
        // not load gives its status word and the message, such as "syntax: ..."; the "error: "
        // prefix belongs to failures while the chunk runs.
        lua_engine::load_result loaded = engine().load_string(code);
        if (!loaded.valid())
            return std::string(loaded.status) + ": " + loaded.error;
        // Pushes the loaded function through its registry reference, so that it lies on top of the
        // stack for run_loaded_chunk. The load result stays in scope until the function returns,
        // which keeps the reference valid for the push.
        lua_rawgeti(L, LUA_REGISTRYINDEX, loaded.chunk->ref());
        return run_loaded_chunk(L);
    }

    // A plug-in folder with its description and init.lua.
    void plugin(std::string const &name, std::string const &init, char const *type = "plugin")
    {
        // The name also serves as the description, and it goes into the JSON text as it is, so it
        // must not hold quotes or backslashes. "start" is "false", so a test that wants the
        // plug-in started names it in the "plugin" option. Type "library" is for a plug-in that
        // others load with require.
        std::filesystem::create_directories(tmp("plugins/" + name));
        write_file(tmp("plugins/" + name + "/plugin.json"), "{\"plugin\":{\"name\":\"" + name +
                                                                "\",\"description\":\"" + name +
                                                                "\",\"version\":\"1\",\"author\":\"t\","
                                                                "\"type\":\"" +
                                                                type + "\",\"start\":\"false\"}}");
        write_file(tmp("plugins/" + name + "/init.lua"), init);
    }
    void shipped_boot()
    {
        // Copies boot.lua alone out of the shipped folder, so that the plug-ins found are the ones
        // the test wrote with plugin(). copy_file reports an existing target as an error, which
        // means one call per test.
        std::filesystem::create_directories(tmp("plugins"));
        std::filesystem::copy_file(ZELK_PLUGINS "/boot.lua", tmp("plugins/boot.lua"));
    }

    // Runs m_system until `act` (at 1 ms unless `when` says) schedules its end (or at m_exit_after).
    int run_machine(std::function<void(running_machine &)> act = {},
                    std::function<void(machine_config &, device_t &)> configure = {},
                    attotime when = attotime::from_msec(1))
    {
        run_scenario scenario;
        scenario.configure = std::move(configure);
        scenario.exit_after = m_exit_after;
        // The hook runs at the start of each machine, not once per call: after a hard reset `act`
        // is scheduled again for the new machine. Tests that go through a hard reset count the
        // calls to tell the first machine from the second. `act` and `when` are captured by value,
        // since the hook is stored in the scenario.
        scenario.on_machine_start = [act, when](running_machine &machine)
        {
            // Without an `act` no timer is made, and the machine simply runs until exit_after.
            if (!act)
                return;
            // The timer is adjusted without a period, so it fires once per machine. A soft reset
            // requested from `act` therefore does not lead to a second call of `act`.
            machine.scheduler()
                .timer_alloc(timer_expired_delegate([act, &machine](s32) { act(machine); }, "act"))
                ->adjust(when);
        };
        // The scenario applies for as long as this scope object lives, so it has to exist before
        // execute() and last until it returns. The system name is set on each call because tests
        // change m_system between runs.
        run_scenario_scope scope(std::move(scenario));
        m_options.set_system_name(m_system);
        // The manager's exit code is handed to the caller: the tests expect 0 from a run that ends
        // through schedule_exit() and 3 from one stopped by a failing autoboot script.
        return m_manager->execute();
    }

    // Waits (in real time) until the thread's busy flag clears.
    std::string wait_idle(char const *name)
    {
        // Up to 2000 polls with 2 ms between them allow a thread about four seconds. The result is
        // read only after busy has become false, because before that the thread may still be
        // working on it. If the time runs out, the returned text matches none of the expected
        // results and the caller's comparison shows the problem.
        for (int i = 0; i < 2000; ++i)
        {
            if (run(std::string("return ") + name + ".busy") == "false")
                return run(std::string("return ") + name + ".result");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return "still busy";
    }

    // The system run_machine runs, and when it ends at the latest.
    char const *m_system = "testsys";
    // Emulated time, not host time. 100 ms covers the default `act` at 1 ms and the tests that
    // wait 40 ms for drawn frames; a test that needs longer raises it before run_machine().
    attotime m_exit_after = attotime::from_msec(100);
    emu_options m_options;
    test_osd_interface m_osd;
    zelk_machine_manager *m_manager = nullptr;
};

// Works on an initialized engine without a machine: what is preloaded, how strings and files load,
// how a chunk gets its own globals, and what remains usable after close().
TEST_F(LuaEngine, StateLoadingAndPreloads)
{
    engine().initialize();
    // Nothing preloaded is opened before its require; all four load without a search path.
    EXPECT_EQ(run("return package.loaded.lfs == nil and package.loaded.zlib == nil and package.loaded.linenoise == nil "
                  "and package.loaded.lsqlite3 == nil"),
              "true");
    // With both search strings empty, require can find nothing on disk, so the four modules have
    // to come from the state's preload table. The strings stay empty for the rest of this test,
    // which loads its other script by path through load_script().
    EXPECT_EQ(run("package.path = '' package.cpath = '' "
                  "return type(require('lfs').attributes) .. type(require('zlib').deflate) .. "
                  "type(require('linenoise').linenoise) .. type(require('lsqlite3').open_memory)"),
              "functionfunctionfunctionfunction");
    // 5 is 101 and 3 is 011 in binary, so the exclusive or is 110, which is 6. The next check runs
    // an empty text: it is a valid chunk that returns no values, and run() turns that into an
    // empty string, not into "nil".
    EXPECT_EQ(run("return bit32.bxor(5, 3)"), "6");
    EXPECT_EQ(run(""), "");

    // A private environment keeps its globals and still reads emu.
    temp_folder folder;
    write_file(folder / "env.lua", "private = type(emu)\nreturn private");
    lua_engine::load_result script = engine().load_script(folder / "env.lua");
    ASSERT_TRUE(script.valid()) << script.error;
    // The environment is attached between loading and invoking, because the script's assignment to
    // `private` must already go to the new table. The chunk can still evaluate type(emu), while
    // the main state finds no `private` afterwards.
    engine().make_environment(*script.chunk);
    lua::protected_result const r = engine().invoke(*script.chunk);
    EXPECT_EQ(r.status, LUA_OK);
    EXPECT_EQ(run("return private"), "nil");

    // A failed load carries a status word that tells its cause apart: "file" for a script that
    // cannot be read, "syntax" for text that does not compile. Callers can choose their message by
    // it without looking into the error text.
    lua_engine::load_result const missing = engine().load_script(folder / "missing.lua");
    EXPECT_FALSE(missing.valid());
    EXPECT_STREQ(missing.status, "file");
    lua_engine::load_result const bad = engine().load_string("return +");
    EXPECT_STREQ(bad.status, "syntax");
    // Long texts name their chunk after their first 508 characters.
    std::string const long_text = "return debug.getinfo(1, 'S').source --" + std::string(600, 'a');
    // The text is 638 characters long: 38 of code ending in "--", which turns the 600 filler
    // characters into a Lua comment, so it still compiles. The chunk name keeps 508 of them and
    // adds three dots, 511 in all. The short text in the next check stays whole and gets no dots.
    EXPECT_EQ(run(long_text), long_text.substr(0, 508) + "...");
    EXPECT_EQ(run("return debug.getinfo(1, 'S').source"), "return debug.getinfo(1, 'S').source");

    // A table error object gives an empty message in the error line.
    output_capture capture;
    // The callback raises a table instead of a string, so there is no text to print. The line must
    // still appear with its usual prefix and an empty message. on_machine_frame() is the call that
    // reaches the frame list here, and the prefix shows that it goes through execute_function.
    run("emu.register_frame(function() error({}) end)");
    engine().on_machine_frame();
    EXPECT_EQ(capture.errors(), "[LUA ERROR] in execute_function: \n");

    // The second close() has to do nothing. After it, running a callback list answers false
    // instead of touching the closed state, and the fixture's destructor later destroys a manager
    // whose engine is already closed.
    engine().close();
    engine().close();
    EXPECT_FALSE(engine().execute_function("LUA_ON_FRAME"));
}

TEST_F(LuaEngine, CallbackListsAndNamedCallbacks)
{
    engine().initialize();
    output_capture capture;
    run("calls = {}\n"
        "local function f() calls[#calls + 1] = 'f' end\n"
        "emu.register_frame(f) emu.register_frame(f)\n"
        "emu.register_frame(function() error('boom') end)\n"
        "emu.register_frame(function() calls[#calls + 1] = 'after' end)\n"
        "emu.register_start(42)\n"
        "emu.register_periodic(nil)\n"
        "emu.register_stop(setmetatable({}, {__call = function() calls[#calls + 1] = 'stop' end}))\n"
        "emu.register_callback(function() return 'f' end, 'which')\n"
        "emu.register_callback(function(v) return {1, 'x'} end, 7)\n"
        "emu.register_callback(function(v) return {'a', v, 3} end, 'list')\n"
        "emu.register_callback(function() error('cb') end, 'bad')\n"
        "emu.register_callback(function() return 'g' end, 'which')\n"
        "emu.register_mandatory_file_manager_override(function(name) return false end)\n"
        "emu.register_mandatory_file_manager_override(function(name) seen1 = name return 'mine' end)\n"
        "emu.register_mandatory_file_manager_override(function(name) seen2 = name return true end)\n");
    // The list runs in the order of registration, and the failing third callback does not stop the
    // fourth: f, f, then 'after'. The failure is printed, yet the call still answers true, because
    // the list had callbacks to run.
    EXPECT_TRUE(engine().execute_function("LUA_ON_FRAME"));
    EXPECT_EQ(run("return table.concat(calls, ',')"), "f,f,after");
    EXPECT_EQ(capture.errors(), "[LUA ERROR] in execute_function: [string \"calls = {}...\"]:4: boom\n");
    EXPECT_FALSE(engine().execute_function("LUA_ON_START")); // 42 is skipped
    // Registering nil leaves an existing but empty list, which the next line confirms by looking
    // into the registry. An empty list, one with no callable entry and a name never registered all
    // answer false.
    EXPECT_FALSE(engine().execute_function("LUA_ON_PERIODIC"));
    EXPECT_EQ(run("return next(debug.getregistry().LUA_ON_PERIODIC)"), "nil");
    EXPECT_FALSE(engine().execute_function("LUA_ON_NOTHING"));
    // The registered value is a table with a __call metamethod, so the list accepts what Lua can
    // call and not functions alone.
    EXPECT_TRUE(engine().execute_function("LUA_ON_STOP"));
    EXPECT_EQ(run("return calls[#calls]"), "stop");

    // 'which' was registered twice under one name. Unlike the event lists, a named callback is
    // replaced by the later registration, so it returns 'g'. The parameter may be a null pointer.
    // The last argument says whether a table is expected as the result instead of a string.
    EXPECT_TRUE(engine().call_plugin_check_string("which", nullptr, false));
    EXPECT_FALSE(engine().call_plugin_check_string("7", "", true)); // only entry 1 (a number) is examined
    EXPECT_TRUE(engine().call_plugin_check_string("list", "", true));
    // The callback returns {'a', v, 3} with v set to "v". The two strings are collected in order
    // and the number 3 is left out of the result, although Lua would convert it to text readily.
    std::vector<std::string> names;
    EXPECT_TRUE(engine().call_plugin_strings("list", "v", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "v"}));
    EXPECT_FALSE(engine().call_plugin_check_string("absent", "", false));
    capture.clear();
    // A failing named callback counts as no answer: the call returns false and the message goes to
    // the error output. The capture was cleared just before, so the text compared is this failure
    // alone.
    EXPECT_FALSE(engine().call_plugin_check_string("bad", "", false));
    EXPECT_EQ(capture.errors(), "[LUA ERROR] in call_plugin: [string \"calls = {}...\"]:12: cb\n");
    lua_State *const L = engine().state();
    // call_plugin leaves the callback's result on the Lua stack for the caller. The test reads it
    // at the top and has to pop it, or each later use of the state would start with a leftover
    // value.
    engine().call_plugin("which", "");
    EXPECT_STREQ(lua_tostring(L, -1), "g");
    lua_pop(L, 1);
    EXPECT_EQ(run("emu.register_callback(print, {})"),
              "error: bad argument #2 to 'register_callback' (string expected, got table)");

    // The overrides are asked in the order of registration until one gives a true value. The first
    // returns false, the second returns the string 'mine' and ends the search, so the third never
    // sets seen2 and "cart nil" results.
    EXPECT_TRUE(engine().on_missing_mandatory_image("cart"));
    EXPECT_EQ(run("return tostring(seen1) .. ' ' .. tostring(seen2)"), "cart nil");
}

// Follows a plug-in through a complete machine life. The plug-in's callbacks append to the global
// `events`, which belongs to the engine's state and not to the machine, so it can still be read
// after the run has ended.
TEST_F(LuaEngine, EventsOfAMachineAndItsSoftReset)
{
    shipped_boot();
    // note() skips an event equal to the one before it, so a row of frames becomes a single entry.
    // A count of 'frame' entries is therefore a count of runs separated by some other event, such
    // as 'periodic', and not the number of frames drawn.
    plugin("probe", "local exports = {}\n"
                    "function exports.startplugin()\n"
                    "  events = {}\n"
                    "  local function note(e) if events[#events] ~= e then events[#events + 1] = e end end\n"
                    "  emu.register_before_load_settings(function() note('settings') end)\n"
                    "  emu.register_prestart(function() note('prestart') end)\n"
                    "  emu.register_start(function() note('start') end)\n"
                    "  emu.register_frame(function() note('frame') end)\n"
                    "  emu.register_periodic(function() note('periodic') end)\n"
                    "  emu.register_pause(function() note('pause') end)\n"
                    "  emu.register_resume(function() note('resume') end)\n"
                    "  emu.register_stop(function() note('stop') end)\n"
                    "end\n"
                    "return exports\n");
    m_options.set_value("plugin", "probe", OPTION_PRIORITY_CMDLINE);
    // boot.lua, the plug-in's folder and the "plugin" option are all ready before this call,
    // because this is where the boot script runs and the selected plug-in's startplugin registers
    // its callbacks.
    m_manager->start_luaengine();
    bool soft = false;
    std::string during;
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // This runs while the machine exists, so emu.romname() and manager.machine
                      // have something to answer for. The same romname() call after the run raises
                      // an error instead.
                      during = run(
                          "return emu.romname() .. ' ' .. emu.gamename() .. ' ' .. tostring(manager.machine.paused)");
                      machine.schedule_soft_reset();
                      soft = true;
                      // The timer is set 20 ms after the soft reset was requested, so the pause
                      // comes after the second prestart and start. A second timer without delay
                      // does the unpausing from a callback of its own, which keeps pause and
                      // resume two separate events.
                      machine.scheduler().timer_set(
                          attotime::from_msec(20),
                          timer_expired_delegate(
                              [this, &machine](s32)
                              {
                                  run("emu.pause()");
                                  machine.scheduler().timer_set(
                                      attotime::from_msec(0),
                                      timer_expired_delegate([this](s32) { run("emu.unpause()"); }, "r"));
                              },
                              "p"));
                  }),
              0);
    EXPECT_TRUE(soft);
    EXPECT_EQ(during, "testsys Test System false");
    // The machine's own events in order (frames also run while the start-up screens show);
    // the soft reset runs prestart and start again, and frames follow the first start.
    EXPECT_EQ(
        run("local t = {} for _, e in ipairs(events) do if e ~= 'frame' and e ~= 'periodic' then t[#t + 1] = e end end "
            "return table.concat(t, ' ')"),
        "settings prestart start prestart start pause resume stop");
    // Here the unfiltered list is used. Directly after the first 'start' come the reset's
    // 'prestart' and 'start', with no frame noted between them, since the reset was requested only
    // 1 ms into the run.
    EXPECT_EQ(
        run("for i, e in ipairs(events) do if e == 'start' then return events[i + 1] .. ' ' .. events[i + 2] end end"),
        "prestart start");
    EXPECT_EQ(run("local n = 0 for _, e in ipairs(events) do if e == 'frame' then n = n + 1 end end return n > 3"),
              "true");
    // After the run the machine is gone.
    EXPECT_EQ(run("return manager.machine"), "nil");
    EXPECT_EQ(run("return emu.romname()"), "error: no machine is running");
}

// Two kinds of object are checked: the plug-in records of the manager, which exist without a
// machine, and machine objects kept in Lua globals beyond the life of their machine, which must
// answer with an error.
TEST_F(LuaEngine, StaleMachineObjectsAndManagerPlugins)
{
    shipped_boot();
    plugin("lib", "return { value = 41 }", "library");
    plugin("user", "local lib = require('lib')\nreturn { startplugin = function() used = lib.value + 1 end }");
    plugin("broken", "error('no good')");
    // "broken" is named first, so its failure comes before "user" is started and must not prevent
    // that. "lib" is not named at all: it is loaded by the require inside "user", which then
    // computes 41 + 1.
    m_options.set_value("plugin", "broken,user", OPTION_PRIORITY_CMDLINE);
    output_capture capture;
    m_manager->start_luaengine();
    EXPECT_NE(capture.errors().find("[LUA ERROR] loading plugin broken: "), std::string::npos) << capture.errors();
    EXPECT_EQ(run("return used"), "42");
    // The view counts the three folders written above; boot.lua beside them is no plug-in. The
    // library's record still says start is false, although its code was loaded through require.
    EXPECT_EQ(run("return #manager.plugins .. ' ' .. manager.plugins.user.name .. ' ' .. "
                  "tostring(manager.plugins.lib.start)"),
              "3 user false");
    EXPECT_EQ(run("local n = 0 for name, p in pairs(manager.plugins) do assert(p.name == name) n = n + 1 end return n"),
              "3");
    // Positions give copies, which index_of does not find; lookup by name gives the record.
    EXPECT_EQ(
        run("local v = manager.plugins return tostring(v:index_of(v:at(1))) .. ' ' .. v:index_of(v[v:at(2).name])"),
        "nil 2");

    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // The machine and its root device are stored in globals to keep the Lua
                      // objects alive. After the run the C++ objects behind them are gone, so each
                      // access has to notice that before it reads anything.
                      run("kept = manager.machine kept_root = kept.root_device");
                      machine.schedule_exit();
                  }),
              0);
    EXPECT_EQ(run("return kept.paused"), "error: machine object belongs to a machine that has ended");
    EXPECT_EQ(run("return kept_root.tag"), "error: device object belongs to a machine that has ended");
}

TEST_F(LuaEngine, BootScriptFailuresAreFatal)
{
    std::filesystem::create_directories(tmp("plugins"));
    struct row
    {
        char const *script;
        char const *expected;
    };
    // Each expected message has two places for the path: the engine's own line names the script,
    // and Lua's message names the chunk, which carries the same path. The two replace calls below
    // fill them one after the other, since the first call removes the marker it found.
    row const rows[] = {
        {"return +", "Error plugin bootstrap script %s: syntax error\n%s:1: unexpected symbol near '+'\n"},
        {"error('stop here')", "Error running plugin bootstrap script %s: runtime error\n%s:1: stop here\n"},
    };
    for (row const &r : rows)
    {
        write_file(tmp("plugins/boot.lua"), r.script);
        std::string const path = tmp("plugins/boot.lua");
        std::string expected = r.expected;
        expected.replace(expected.find("%s"), 2, path);
        expected.replace(expected.find("%s"), 2, path);
        try
        {
            // The call is expected to throw, so reaching the next line is itself a failure. The
            // whole text is compared, final line break included.
            m_manager->start_luaengine();
            ADD_FAILURE() << "not fatal: " << r.script;
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(error.what(), expected);
        }
        // The engine has already begun its start-up when the script fails, so the next row gets a
        // new manager. m_manager has to be assigned again, because engine() and run() go through
        // it.
        zelk_machine_manager::destroy();
        m_manager = zelk_machine_manager::instance(m_options, m_osd);
    }
    // The console plug-in needs its folder; with "plugins" off none is scanned.
    m_options.set_value("plugins", "0", OPTION_PRIORITY_CMDLINE);
    // The path moves to the shipped folder because the boot.lua in the working folder still holds
    // the failing script of the last row, which would throw by itself and hide the cause that is
    // to be tested here.
    m_options.set_value("console", "1", OPTION_PRIORITY_CMDLINE);
    m_options.set_value("pluginspath", ZELK_PLUGINS, OPTION_PRIORITY_CMDLINE);
    EXPECT_THROW(m_manager->start_luaengine(), emu_fatalerror);
}

// Covers the two ways to act on a machine at its start. First a command is typed on the emulated
// keyboard, observed through its input port. Then a script file is given as well, which takes
// precedence over the command.
TEST_F(LuaEngine, AutobootCommandIsTypedAndAScriptFailureIsFatal)
{
    m_manager->start_luaengine();
    // The command reaches luatest's keyboard whole, apostrophes included, the keys read from its
    // port every 5 ms, its escapes read as a Lua string's; one that is no valid string (a lone
    // backslash at the end, a raw line break, an unknown escape) is dropped without a word. Text
    // that would close the string and run code is typed as text: the file it names is not made.
    std::string const made = tmp("made");
    // Read as a Lua string the text begins with an escaped apostrophe. Code that put a backslash
    // before each apostrophe and nothing else would turn \' into \\', an escaped backslash
    // followed by a closing quote, and the rest would no longer be text.
    std::string const injection = "\\'); os.execute(\"touch " + made + "\") --";
    struct row
    {
        std::string command;
        char const *typed;
    };
    row const rows[] = {{"it's\\n", "it's\r"},
                        {"print\\n", "print\r"},
                        {"\\x61\\098\\u{63}\\z  \n d", "abcd"},
                        {injection, "' osexec"},
                        {"end\\", ""},
                        {"a\nb", ""},
                        {"a\\qb", ""}};
    m_system = "luatest";
    // Typing takes many frames, so these runs get 1.5 s of emulated time instead of 100 ms. Both
    // settings are put back after the loop, because the script part expects the small system.
    m_exit_after = attotime::from_msec(1500);
    for (row const &r : rows)
    {
        m_options.set_value("autoboot_command", r.command.c_str(), OPTION_PRIORITY_CMDLINE);
        m_options.set_value("autoboot_delay", 0, OPTION_PRIORITY_CMDLINE);
        output_capture capture;
        std::string typed;
        // Reads the key port and schedules itself again 5 ms later with the value just read. The
        // function refers to itself by reference, so it has to outlive the machine; it does, since
        // run_machine() returns before the loop body ends.
        std::function<void(running_machine &, ioport_value)> sample = [&](running_machine &machine, ioport_value before)
        {
            ioport_value const now = machine.ioport().ports().at(":kbd:keys")->read();
            // now & ~before leaves the keys that went down since the last sample, so a key held
            // over several samples is recorded once. With before = 01 and now = 11 only bit 1 adds
            // a character. A key typed twice in a row must be seen released in between.
            for (unsigned bit = 0; bit < 32; ++bit)
                if ((now & ~before) & (1u << bit))
                    typed += char(lua_keyboard_device::key_char(bit));
            machine.scheduler().timer_set(attotime::from_msec(5),
                                          timer_expired_delegate([&, now](s32) { sample(machine, now); }, "sample"));
        };
        // The first sample is taken at time zero with nothing held before, so that no key press
        // can come ahead of the sampling, even with an autoboot delay of 0.
        EXPECT_EQ(run_machine([&](running_machine &machine) { sample(machine, 0); }, {}, attotime::zero), 0);
        if (r.command == injection)
            EXPECT_TRUE(typed.starts_with(r.typed)) << typed;
        else
            EXPECT_EQ(typed, r.typed) << r.command;
        // A command that is dropped for its syntax leaves no message either, so the error output
        // must be empty for each row, valid or not.
        EXPECT_EQ(capture.errors(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    m_system = "testsys";
    m_exit_after = attotime::from_msec(100);

    // With a script set only the script runs; its globals last for the machine, and a failure
    // while running is fatal.
    write_file(tmp("auto.lua"), "runs = (runs or 0) + 1 shared_runs = runs if runs == 2 then error('second') end");
    m_options.set_value("autoboot_script", tmp("auto.lua"), OPTION_PRIORITY_CMDLINE);
    m_options.set_value("autoboot_command", "typed", OPTION_PRIORITY_CMDLINE);
    // Replaces emu.keypost with a function that records its argument. Were the command typed in
    // spite of the script, `typed` would change from 'nothing'.
    run("typed = 'nothing' emu.keypost = function(text) typed = text end");
    output_capture capture;
    EXPECT_EQ(run_machine([](running_machine &machine) { machine.schedule_soft_reset(); }), 3);
    EXPECT_NE(capture.errors().find("Error running autoboot script " + tmp("auto.lua") + ": runtime error\n" +
                                    tmp("auto.lua") + ":1: second\n"),
              std::string::npos)
        << capture.errors();
    // `runs` is nil in the main state although the script counted to 2: the script's globals live
    // in an environment of its own.
    EXPECT_EQ(run("return typed .. ' ' .. tostring(runs)"), "nothing nil");
}

TEST_F(LuaEngine, WaitResumesInEmulatedTime)
{
    m_manager->start_luaengine();
    // Lua's own errors, with the caller's position before them; checked in the order number,
    // coroutine, machine.
    auto ends_with = [](std::string const &text, std::string const &end)
    { return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0; };
    // A valid number outside a coroutine and without a machine breaks two rules, and the message
    // names the coroutine, so that test comes before the one for the machine. The next check
    // breaks all three and gets the message about the number, which is therefore tested first.
    EXPECT_EQ(run("return emu.wait(1)"),
              "error: [string \"return emu.wait(1)\"]:1: cannot wait from outside coroutine");
    EXPECT_TRUE(ends_with(run("return emu.wait('x')"), ":1: bad argument #1 to 'wait' (waiting duration expected)"));
    EXPECT_TRUE(
        ends_with(run("return coroutine.wrap(function() return emu.wait(1) end)()"), ":1: no machine is running"));
    // NaN, both infinities, a string and 1e9 seconds are refused, the last because times reach
    // "never" at 1e9 seconds. A plain negative number is not in the list: it is accepted and
    // treated as a wait that is already over.
    for (char const *bad : {"0/0", "-math.huge", "math.huge", "1e9", "'x'"})
        EXPECT_TRUE(ends_with(run(std::string("return coroutine.wrap(function() emu.wait(") + bad + ") end)()"),
                              ":1: bad argument #1 to 'wait' (waiting duration expected)"))
            << bad;
    std::string woke;
    run_machine(
        [&](running_machine &machine)
        {
            // Each wrapped function runs up to its emu.wait and then returns control here, so both
            // waits begin at the same emulated time. The start is kept as a number and turned back
            // into a time for the subtraction, which makes the results independent of when `act`
            // was called.
            run("started = manager.machine.time:as_double()\n"
                "coroutine.wrap(function() emu.wait(0.0155) woke = manager.machine.time - "
                "emu.attotime.from_double(started) end)()\n"
                "coroutine.wrap(function() emu.wait(-5) past = manager.machine.time - "
                "emu.attotime.from_double(started) end)()");
            // The check runs 30 ms after the waits began, well past the 15.5 ms of the longer one.
            // It also ends the machine, so the globals must be read first; they hold differences
            // of times and not machine objects.
            machine.scheduler().timer_set(attotime::from_msec(30), timer_expired_delegate(
                                                                       [&, this, m = &machine](s32)
                                                                       {
                                                                           woke = run("return tostring(woke) .. ' ' .. "
                                                                                      "tostring(past)");
                                                                           m->schedule_exit();
                                                                       },
                                                                       "check"));
        });
    // A wait into the past ends at the next timer pass, before any time has gone by.
    EXPECT_EQ(woke, "0000.015,500,000 0000.000,000,000");
}

// The scripts' unit conversions truncate toward zero, seconds and remainder alike; Lua 5.4's
// own integer arithmetic judges them: (n - math.fmod(n, d)) // d and math.fmod(n, d).
TEST_F(LuaEngine, AttotimeUnitsTruncateTowardZero)
{
    // The expected values come from a separate Lua 5.4 process, so the test does not repeat the
    // engine's arithmetic. For -1500 ms, math.fmod(-1500, 1000) is -500, (-1500 + 500) // 1000 is
    // -1, and -500 times 10^15 gives -5 * 10^17 attoseconds.
    ZELK_REQUIRE_TOOL("lua5.4");
    engine().initialize();
    struct unit
    {
        char const *name;
        long long per_second;
        long long attos_per_unit;
    };
    // attos_per_unit is 10^18 divided by per_second. The remainder is smaller than per_second in
    // magnitude, so its product with attos_per_unit stays below 10^18 and fits into 64 bits.
    unit const units[] = {{"msec", 1'000, 1'000'000'000'000'000},
                          {"usec", 1'000'000, 1'000'000'000'000},
                          {"nsec", 1'000'000'000, 1'000'000'000}};
    // The counts sit on both sides of the points where rounding directions differ: just below, at
    // and above one full second of milliseconds, with both signs, and some that are larger than 32
    // bits.
    std::vector<long long> const counts = {-1500,         1500,           -1,          1,           0,
                                           -999,          -1000,          -1001,       999'999'999, -2'000'000'001,
                                           3'000'000'007, -7'999'999'999, 123456789012};
    for (unit const &u : units)
    {
        std::string judge;
        for (long long const n : counts)
            judge +=
                util::string_format("io.write((%d - math.fmod(%d, %d)) // %d, ' ', math.fmod(%d, %d) * %d, '\\n')\n", n,
                                    n, u.per_second, u.per_second, n, u.per_second, u.attos_per_unit);
        command_result const expected = run_command("lua5.4 -e " + shell_quote(judge));
        ASSERT_EQ(expected.status, 0) << judge;
        // The engine's answers are put together in the judge's own layout, seconds, a blank and
        // attoseconds per line, so that one comparison per unit covers all counts.
        std::string got;
        for (long long const n : counts)
            got += run(util::string_format(
                       "local t = emu.attotime.from_%s(%d) return t.seconds .. ' ' .. t.attoseconds", u.name, n)) +
                   "\n";
        EXPECT_EQ(got, expected.out) << u.name;
    }
    // The Part's own case, then counts whose seconds leave the range.
    struct row
    {
        char const *code;
        char const *expected;
    };
    // from_msec(10^12) would be 10^9 seconds and becomes "never"; one millisecond less is
    // 999999999 seconds and still fits. The lowest integer is clamped to -2147483648 seconds. For
    // the frequencies, a quarter second is 4 Hz or 0.004 kHz, and two seconds are 0.5 Hz, that is
    // 0.0005 kHz or 5e-07 MHz.
    row const rows[] = {
        {"local t = emu.attotime.from_msec(-1500) return t.seconds .. ' ' .. t.attoseconds .. ' ' .. t.msec",
         "-1 -500000000000000000 -500"},
        {"return tostring(emu.attotime.from_msec(1500))", "0001.500,000,000"},
        {"return emu.attotime.from_msec(math.maxinteger).is_never", "true"},
        {"return emu.attotime.from_msec(1000000000000).is_never", "true"},
        {"local t = emu.attotime.from_msec(999999999999) return tostring(t.is_never) .. ' ' .. t.seconds",
         "false 999999999"},
        {"return emu.attotime.from_msec(math.mininteger).seconds", "-2147483648"},
        {"return emu.attotime.from_usec(-1).seconds .. ' ' .. emu.attotime.from_usec(-1).attoseconds",
         "0 -1000000000000"},
        // Frequencies: infinite for zero, 0 for never, the reciprocal otherwise.
        {"local z = emu.attotime() return z:as_hz() == math.huge and z:as_khz() == math.huge and z:as_mhz() == "
         "math.huge",
         "true"},
        {"return emu.attotime.from_double(1e9):as_hz()", "0.0"},
        {"return emu.attotime.from_double(1e9):as_khz() .. ' ' .. emu.attotime.from_double(1e9):as_mhz()", "0.0 0.0"},
        {"return emu.attotime(0, 250000000000000000):as_hz()", "4.0"},
        {"return emu.attotime(0, 250000000000000000):as_khz()", "0.004"},
        {"return emu.attotime(2, 0):as_khz() .. ' ' .. emu.attotime(2, 0):as_mhz()", "0.0005 5e-07"},
        {"return emu.attotime.from_ticks(1, 50):as_hz()", "50.0"},
    };
    for (row const &r : rows)
        EXPECT_EQ(run(r.code), r.expected) << r.code;
}

TEST_F(LuaEngine, AttotimeAndEmuMembers)
{
    engine().initialize();
    struct row
    {
        char const *code;
        char const *expected;
    };
    // Some results need their arithmetic. -1 s plus 0.75 s prints as -0.25 s. Dividing by 0 leaves
    // the time as it was. The factor 2^32 + 2 is reduced to 32 bits, so it multiplies by 2.
    // Printing cuts off after nanoseconds, so one attosecond less than a second shows nine nines.
    // In the row with two return values run() reports the first one.
    row const rows[] = {
        {"return tostring(emu.attotime(1, 500000000000000000))", "0001.500,000,000"},
        {"return tostring(emu.attotime(-1, 750000000000000000))", "-0000.250,000,000"},
        {"return tostring(emu.attotime.from_ticks(3, 2))", "0001.500,000,000"},
        {"return emu.attotime.from_double(1e9).is_never", "true"},
        {"return emu.attotime.from_double(0/0).is_zero", "true"},
        {"return emu.attotime.from_double(-1e12).seconds", "-2147483648"},
        {"local n = emu.attotime.from_double(1e9) return (n + emu.attotime(1, 0)).is_never", "true"},
        {"return tostring(emu.attotime(3, 0) / 0)", "0003.000,000,000"},
        {"return tostring(emu.attotime(1, 0) * (2^32 + 2))", "0002.000,000,000"},
        {"return tostring(emu.attotime(1, 0) - emu.attotime(0, 1))", "0000.999,999,999"},
        {"return emu.attotime(1, 0) == emu.attotime(1, 0), emu.attotime(1, 0) < emu.attotime(2, 0)", "true"},
        {"return emu.attotime(emu.attotime(4, 5)).attoseconds", "5"},
        {"return emu.attotime(1)",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return emu.attotime.from_msec(1500).msec", "500"},
        {"return emu.app_name()", "zelk"},
        {"return emu.start('nothing')", "error: no machine is running"},
        {"return emu.driver_find('nothing')", "nil"},
        {"return emu.driver_find('TESTSYS').name .. '|' .. emu.driver_find('testsys').description",
         "testsys|Test System"},
        {"local d = emu.driver_find('testsys') return d.parent .. tostring(d.compatible_with) .. d.orientation .. "
         "d.year "
         ".. tostring(d.no_sound_hw) .. tostring(d.not_working)",
         "0nilrot02024truefalse"},
        {"emu.driver_find('testsys').year = 1", "error: sol: cannot write to a sol::readonly variable"},
        {"return emu.lang_translate('Pause')", "Pause"},
        {"return emu.lang_translate('ctx', 'Pause')", "Pause"},
        {"return emu.lang_translate()",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return emu.subst_env('no percent')", "no percent"},
        {"return emu.pid() > 0 and emu.osd_ticks_per_second() == 1000000000", "true"},
        {"return zelk_manager == manager", "true"},
    };
    for (row const &r : rows)
        EXPECT_EQ(run(r.code), r.expected) << r.code;
    // A sum past the limit is never, also from un-normalised operands.
    EXPECT_EQ(run("return (emu.attotime(2147483647, 999999999999999999) + emu.attotime(2147483647, "
                  "999999999999999999)).is_never"),
              "true");
    output_capture capture;
    // An empty text still prints its line break, and the number 12 is converted to text.
    // Information and errors go to separate channels, which the capture keeps apart.
    run("emu.print_info('hello') emu.print_info('') emu.print_error(12)");
    EXPECT_EQ(capture.info(), "hello\n\n");
    EXPECT_EQ(capture.errors(), "12\n");
}

// Adds nothing to the fixture; the name groups the tests of emu.thread, whose scripts run on a
// host thread while the test polls from the main state.
class LuaThreads : public LuaEngine
{
};

TEST_F(LuaThreads, ResultsStatusAndWhatThreadsLack)
{
    engine().initialize();
    output_capture capture;
    struct row
    {
        char const *script;
        char const *result;
        char const *error;
    };
    // The rows share the one thread object and depend on their order: a script that fails keeps
    // the result before it. The second row therefore still shows "42", and the last two still show
    // "falsefunction". That text is pcall's false for lsqlite3, which a thread cannot load,
    // followed by the type of lfs.dir, which it can.
    row const rows[] = {
        {"return 42", "42", ""},
        {"local x = 1", "42", "[LUA ERROR] in thread: return value must be string\n"},
        {"return tostring(pcall(require, 'lsqlite3')) .. type(require('lfs').dir)", "falsefunction", ""},
        {"return emu.romname()", "falsefunction",
         "[LUA ERROR] in thread: [string \"return emu.romname()\"]:1: attempt to index a nil value (global 'emu')"},
        {"return +", "falsefunction",
         "[LUA ERROR] when loading script for thread: [string \"return +\"]:1: unexpected symbol near '+'\n"},
    };
    run("t = emu.thread()");
    for (row const &r : rows)
    {
        capture.clear();
        // The script is passed in long brackets, so its quotes need no escaping; it must not
        // contain "]]" itself. start answers true even for text that does not compile, because the
        // compiling happens on the thread.
        EXPECT_EQ(run(std::string("return t:start([[") + r.script + "]])"), "true") << r.script;
        EXPECT_EQ(wait_idle("t"), r.result) << r.script;
        // The comparison ends with the expected text, which leaves open what follows the message
        // in the fourth row.
        EXPECT_EQ(capture.errors().substr(0, std::strlen(r.error)), r.error) << r.script;
    }

    // status round trip: yield publishes it, continue sends the answer back.
    run("t:start([[status = 'asking' yield() return 'got ' .. status]])");
    std::string seen;
    // The thread reaches its yield at a moment of its own choosing, so the flag is polled for up
    // to 2000 rounds of 1 ms. If it never comes, the next check fails instead of the test hanging.
    for (int i = 0; i < 2000 && seen != "true"; ++i)
    {
        seen = run("return t.yield");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // While the thread waits in yield it still counts as busy, so a second start is refused with
    // false and its script is not run.
    EXPECT_EQ(run("return t.result .. ' ' .. tostring(t:start('return 1'))"), "asking false");
    run("t:continue('answer')");
    EXPECT_EQ(wait_idle("t"), "got answer");
}

TEST_F(LuaThreads, AThousandYieldsAnsweredByContinue)
{
    engine().initialize();
    // busy reads true as soon as start returns: the script cannot end before its first answer.
    EXPECT_EQ(
        run("t = emu.thread() return t:start([[for i = 1, 1000 do status = tostring(i) yield() end return status]]) "
            "and t.busy"),
        "true");
    int answered = 0;
    // The bound on the rounds ends the loop if the thread gets stuck. busy is read through the
    // same run() path that answers the thread, so the answering and the polling never overlap on
    // the Lua state.
    for (int spins = 0; spins < 200000 && run("return t.busy") == "true"; ++spins)
    {
        if (run("return t.yield") == "true")
        {
            // Exactly 1000 answers also show that continue takes back the yield flag before it
            // returns. If the flag could still read true in the next round, one yield would be
            // answered twice and the count would pass 1000. The final status is the last answer,
            // "n1000", because the script returns it right after its last yield.
            run("t:continue('n' .. t.result)");
            ++answered;
        }
        else
            std::this_thread::yield();
    }
    EXPECT_EQ(answered, 1000);
    EXPECT_EQ(run("return t.result"), "n1000");
}

} // namespace

namespace
{

// Lua's own CLI judges the language and the two Debian modules: the engine's main state and a
// Lua thread print the same bytes as `lua5.3` for the same script.
TEST_F(LuaEngine, StandardLibrariesMatchLuasOwnCommandLine)
{
    ZELK_REQUIRE_TOOL("lua5.3");
    std::filesystem::create_directories(tmp("tree/sub"));
    write_file(tmp("tree/a.txt"), "hello");
    write_file(tmp("tree/sub/b.bin"), std::string(300, 'x'));
    // Python's zlib packs 250 bytes of repeated text into a file, so that the data to be unpacked
    // comes from neither of the two Lua programs being compared.
    command_result const packed =
        run_command(std::string(ZELK_PYTHON3) +
                    " -c \"import sys, zlib; sys.stdout.buffer.write(zlib.compress(b'zelk ' * 50))\" > " +
                    shell_quote(tmp("packed")));
    ASSERT_EQ(packed.status, 0);
    // The paths are given as global assignments in front of the script. All three runs, by the
    // CLI, the main state and the thread, get the same prelude and so work on the same files.
    std::string const prelude = "folder = '" + tmp("tree") + "' packed = '" + tmp("packed") + "' ";
    std::string const script = ZELK_LUA_DATA "/stdlib.lua";

    // yield is a function of the engine's threads that plain Lua does not have, so the command
    // line defines an empty one before it runs the script.
    command_result const cli =
        run_command("lua5.3 -e " + shell_quote(prelude + "yield = function() end io.write(dofile('" + script + "'))"));
    ASSERT_EQ(cli.status, 0);
    // Asks for this line in the CLI's output before comparing. Otherwise two outputs could agree
    // simply because the zlib part was missing from both.
    ASSERT_NE(cli.out.find("zlib true"), std::string::npos) << cli.out;

    engine().initialize();
    EXPECT_EQ(run(prelude + "return dofile('" + script + "')"), cli.out);
    // The same script again on a thread, which has its own Lua state, so its libraries are checked
    // separately from the main state's.
    run("t = emu.thread() t:start([[" + prelude + "return dofile('" + script + "')]])");
    EXPECT_EQ(wait_idle("t"), cli.out);
}

// sqlite3 judges lsqlite3: values bound through it read back exactly through the CLI and
// Python's json, a database the CLI made reads back through the module, and the error
// messages agree.
TEST_F(LuaEngine, SqliteValuesMatchTheCommandLineTool)
{
    ZELK_REQUIRE_TOOL("sqlite3");
    engine().initialize();
    std::string const db = tmp("made.db");
    // The last value is nil, which gives the table no sixth element, so the loop counts to 6 by
    // hand instead of using its length. Each turn binds, steps and resets the one prepared
    // statement, and it is finalized before the database closes. The result "1 6" is the change
    // count of the last insert and its row number.
    EXPECT_EQ(run("local sqlite = require('lsqlite3')\n"
                  "local db = sqlite.open('" +
                  db +
                  "')\n"
                  "assert(db:exec('CREATE TABLE t (k INTEGER, v)') == sqlite.OK)\n"
                  "local st = db:prepare('INSERT INTO t VALUES (?, ?)')\n"
                  "local values = {\"it's; DROP TABLE t; --\", 'a\\0b', string.rep('\\1\\2', 5000000), "
                  "math.maxinteger, 2.5, nil}\n"
                  "for i = 1, 6 do st:bind_values(i, values[i]) assert(st:step() == sqlite.DONE) st:reset() end\n"
                  "st:finalize()\n"
                  "local n = db:changes() .. ' ' .. db:last_insert_rowid()\n"
                  "db:close()\n"
                  "return n"),
              "1 6");
    // Casting to BLOB makes length count bytes, so the zero byte in 'a\0b' does not end the text:
    // 3 bytes, 610062. The long string is two bytes repeated 5,000,000 times, 10,000,000 bytes.
    // The largest integer has 19 digits and starts with 9223, which is 39323233 in hex. The null
    // has no length, which Python prints as None.
    command_result const json = run_command("sqlite3 -json " + shell_quote(db) +
                                            " 'SELECT k, typeof(v) AS t, length(CAST(v AS BLOB)) AS n, "
                                            "hex(substr(CAST(v AS BLOB), 1, 4)) AS h FROM t ORDER BY k' | " +
                                            ZELK_PYTHON3 +
                                            " -c \"import json, sys; print(';'.join('%s %s %s %s' % (r['k'], r['t'], "
                                            "r['n'], r['h']) for r in json.load(sys.stdin)))\"");
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "1 text 22 69742773;2 text 3 610062;3 text 10000000 01020102;4 integer 19 39323233;"
                        "5 real 3 322E35;6 null None \n");
    // In the dump the apostrophe appears doubled, as SQL writes it inside a string. One matching
    // line shows that the text was stored as a value, punctuation and all.
    command_result const dump =
        run_command("sqlite3 " + shell_quote(db) + " .dump | grep -c \"'it''s; DROP TABLE t; --'\"");
    EXPECT_EQ(dump.out, "1\n");

    std::string const cli_db = tmp("cli.db");
    ASSERT_EQ(run_command("sqlite3 " + shell_quote(cli_db) +
                          " \"CREATE TABLE p (name TEXT, n INTEGER); INSERT INTO p VALUES ('x', 1), ('y', 2);\"")
                  .status,
              0);
    // Goes the other way: the CLI made this file and the module reads it. nrows gives each row as
    // a table by column name, urows gives the values themselves, and the prepared statement binds
    // by name. The two loops sort in opposite directions, so "x1,y2" is followed by "y2,x1".
    EXPECT_EQ(run("local db = require('lsqlite3').open('" + cli_db +
                  "')\n"
                  "local out = {}\n"
                  "for row in db:nrows('SELECT * FROM p ORDER BY n') do out[#out + 1] = row.name .. row.n end\n"
                  "for name, n in db:urows('SELECT name, n FROM p ORDER BY n DESC') do out[#out + 1] = name .. n end\n"
                  "local st = db:prepare('SELECT name FROM p WHERE n = :n') st:bind_names({n = 2}) st:step()\n"
                  "out[#out + 1] = st:get_named_values().name st:finalize()\n"
                  "db:exec('SELEC nonsense')\n"
                  "out[#out + 1] = db:errmsg()\n"
                  "return table.concat(out, ',')"),
              "x1,y2,y2,x1,y,near \"SELEC\": syntax error");
    // The CLI writes its error to the standard error stream, so the command redirects it into the
    // captured output.
    command_result const error = run_command("sqlite3 " + shell_quote(cli_db) + " 'SELEC nonsense' 2>&1");
    EXPECT_NE(error.out.find("near \"SELEC\": syntax error"), std::string::npos) << error.out;
}

} // namespace

namespace
{

TEST_F(LuaEngine, DeviceViews)
{
    m_manager->start_luaengine();
    std::vector<std::string> seen;
    // Appends one result per call, so the order of the look() calls has to match the order of the
    // expected list below. The values are compared after the run, in one go.
    auto look = [&](char const *code) { seen.push_back(run(code)); };
    run_machine(
        [&](running_machine &machine)
        {
            run("m = manager.machine devs = m.devices root = m.root_device");
            // The root device's tag is ":", but the view finds it under the empty string as well.
            // If the lookup failed, the text would be "nil".
            look("return devs[''] == nil and 'nil' or devs[''].tag");
            // Positions start at 1 as in Lua tables. Zero, a negative position and the one after
            // the last all give nil without an error.
            look("return devs:at(1).tag .. ' ' .. tostring(devs:at(0)) .. ' ' .. tostring(devs:at(-1)) .. ' ' .. "
                 "tostring(devs:at(#devs + 1))");
            look("local n = 0 for tag, d in pairs(devs) do assert(d.tag == tag) n = n + 1 end return n == #devs and n "
                 "== devs:size()");
            look("local n = 0 for i, d in ipairs(devs) do assert(devs:index_of(d) == i) n = i end return n == #devs");
            // Depth 0 yields the starting device alone, and leaving the depth out means 255. An
            // explicit nil, tried next, is not the same as leaving it out and matches no form of
            // the call.
            look("return #emu.device_enumerator(root, 0) .. ' ' .. tostring(#emu.device_enumerator(root) == "
                 "#emu.device_enumerator(root, 255))");
            look("return emu.device_enumerator(root, nil)");
            // size and get exist both as method names and as possible device tags; different
            // values here mean that the names reach two different methods and not one generic
            // lookup.
            look("return devs.size == devs.get and 'same' or 'methods'");
            look("devs.x = 1");
            // Misuse of the view: calling a method without its object, with nil as the object, and
            // searching by a value that cannot be compared. Each must produce its own error and
            // leave the view usable for the lookup that follows.
            look("return devs.at()");
            look("return devs.at(nil)");
            look("return devs:find(root)");
            look("return devs:get('nothing here')");
            machine.schedule_exit();
        });
    std::vector<std::string> const expected = {
        ":",
        ": nil nil nil",
        "true",
        "true",
        "1 true",
        "error: sol: no matching function call takes this number of arguments and the specified types",
        "methods",
        "error: sol: cannot call 'container[key] = value' on type 'lua_engine::devenum': container is not modifiable",
        "error: sol: 'self' is not of type 'lua_engine::devenum' (pass 'self' as first argument with ':' or call on "
        "proper type)",
        "error: sol: 'self' argument is nil (pass 'self' as first argument with ':' or call on a 'lua_engine::devenum' "
        "type",
        "error: sol: cannot call 'find' on type 'lua_engine::devenum': no supported comparison operator for the value "
        "type",
        "nil",
    };
    EXPECT_EQ(seen, expected);
    // The view itself is tied to the machine as its devices are, so even asking for its length is
    // refused after the run.
    EXPECT_EQ(run("return #devs"), "error: devenum object belongs to a machine that has ended");
}

} // namespace

namespace
{

TEST_F(LuaEngine, FilesAndSaveItems)
{
    engine().initialize();
    std::string const dir = tmp("files");
    std::filesystem::create_directories(dir);
    write_file(dir + "/small.bin", "0123456789");
    struct row
    {
        std::string code;
        char const *expected;
    };
    // open returns nil on success and a message otherwise, so type "string" means failure; without
    // "c" in the flags a missing file is not created. In the seek row, three before the end of ten
    // bytes is 7: it reads "78", seek() then reports 9, and the unknown word counts as "set" with
    // offset 0, which gives "7890". In the fourth row the whole file is read, the second read
    // returns nothing, and both sizes are 10.
    row const rows[] = {
        {"return emu.file('" + dir + "', 'rwc'):open('made.txt')", "nil"},
        {"return type(emu.file('" + dir + "', 'rrrw'):open('not-made.txt'))", "string"},
        {"return type(emu.file('" + dir + "', 'wr'):open('not-made.txt'))", "string"},
        {"local f = emu.file('" + dir + "', 1) f:open('small.bin') return #f:read(0xFFFFFFFF) .. f:read(4) .. f:size()",
         "1010"},
        {"local f = emu.file('" + dir +
             "', 'r') f:open('small.bin') f:seek('end', -3) return f:read(2) .. f:seek() .. f:seek('bogus')",
         "7890"},
        {"local f = emu.file('" + dir +
             "', 'r') f:open('small.bin') return f:seek(4, 0) .. f:read(1) .. tostring(f:seek(-20, 0))",
         "44nil"},
        {"local f = emu.file('" + dir +
             "', 'rwc') f:open('w.txt') f:write('ab') f:puts('cd') f:close() "
             "local g = emu.file('" +
             dir + "', 'r') g:open('w.txt') return g:read(9) .. g:filename() .. (g:fullpath() == '" + dir +
             "/w.txt' and '!' or '?')",
         "abcdw.txt!"},
        {"return emu.file(7) ~= nil", "true"},
        {"return emu.file(true)",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return emu.file():read(1)",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return emu.item(0)", "error: no machine is running"},
    };
    for (row const &r : rows)
        EXPECT_EQ(run(r.code), r.expected) << r.code;
    EXPECT_TRUE(std::filesystem::exists(dir + "/made.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/not-made.txt"));

    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            // Item -1 exists as an object with a count of 0, so reading one value gives nil while
            // reading a block raises an error. The two huge lengths test the range check: 1 +
            // math.maxinteger no longer fits into a signed 64-bit number and must still be seen as
            // too long. The last row puts the old value back, because item 0 belongs to the
            // running machine.
            for (char const *code :
                 {"return emu.item(-1).count .. tostring(emu.item(-1):read(0))", "return emu.item(-1):read_block(0, 1)",
                  "local it = emu.item(0) return #it:read_block(0, it.size * it.count) == it.size * it.count",
                  "local it = emu.item(0) return it:read_block(0, it.size * it.count + 1)",
                  "return emu.item(0):read_block(1, 2^64 - 1)", "return emu.item(0):read_block(1, math.maxinteger)",
                  "local it = emu.item(0) local v = it:read(0) it:write(0, 1) local w = it:read(0) it:write(0, v) "
                  "return w == 1 and it:read(0) == v and it:read(it.count) == nil and it:read(-1) == nil"})
                seen.push_back(run(code));
            machine.schedule_exit();
        });
    std::vector<std::string> const expected = {"0nil",
                                               "error: Invalid save item",
                                               "true",
                                               "error: Range extends beyond end of save item",
                                               "error: Range extends beyond end of save item",
                                               "error: Range extends beyond end of save item",
                                               "true"};
    EXPECT_EQ(seen, expected);
}

} // namespace

namespace
{

TEST_F(LuaEngine, OptionEntries)
{
    engine().initialize();
    struct row
    {
        char const *code;
        char const *expected;
    };
    // The rows share one option set and build on each other. 2.5 is rounded to 3, and the
    // following -2.5 is rounded to -3, refused, and the message names 3 as the value kept. Calling
    // value() with an argument sets the option and returns nothing. Numbers, booleans and strings
    // are not converted for an option of another type.
    row const rows[] = {
        {"local e = manager.options.entries.speed e:value(1.5) return e:value() .. ' ' .. "
         "manager.options.entries.speed:value()",
         "1.5 1.5"},
        {"return ({manager.options.entries.speed:value(1.5)})[1] == nil and emu.subst_env('x')", "x"},
        {"local e = manager.options.entries.rewind_capacity e:value(2.5) return e:value()", "3"},
        {"manager.options.entries.rewind_capacity:value(-2.5)",
         "error: Out-of-range integer value for rewind_capacity: \"-3\" (must be between 1 and 2048, inclusive); "
         "reverting to 3\n"},
        {"manager.options.entries.rewind_capacity:value(true)", "error: Cannot set option to wrong type"},
        {"manager.options.entries.snapname:value(5)", "error: Cannot set option to wrong type"},
        {"manager.options.entries.rewind:value('1')", "error: Cannot set option to wrong type"},
        {"local e = manager.options.entries.rewind e:value(true) return tostring(e:value())", "true"},
        {"local e = manager.options.entries.rewind_capacity return e:minimum() .. '-' .. e:maximum() .. "
         "tostring(e:has_range())",
         "1-2048true"},
        {"return manager.options.entries.snapname:default_value()", "%g/%i"},
        {"return manager.options.entries.snapname:minimum()", "nil"},
        {"return manager.options.entries['<UNADORNED0>']", "nil"},
        {"return manager.options.entries.rewind_capacity:value({})",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return type(manager.options:help())", "string"},
    };
    for (row const &r : rows)
        EXPECT_EQ(run(r.code), r.expected) << r.code;
    // Out-of-range and out-of-type values are refused by the option engine with its own text
    // and change nothing, also beyond 32 bits and for NaN.
    for (char const *value : {"5000", "2^40", "0/0", "-2^31 - 1"})
    {
        std::string const out =
            run(std::string("local e = manager.options.entries.rewind_capacity e:value(") + value + ")");
        EXPECT_EQ(out.rfind("error: ", 0), 0u) << value << ": " << out;
        EXPECT_EQ(run("return manager.options.entries.rewind_capacity:value()"), "3") << value;
    }
}

} // namespace

namespace
{

// A state saved to a string and loaded back at once leaves every item where it was; a string
// that is no state is refused and changes nothing.
TEST_F(LuaEngine, BufferSaveAndLoad)
{
    m_manager->start_luaengine();
    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            // Joins the raw bytes of the items 0 to 200 into one string, passing over numbers that
            // have no item, whose count is 0. Two equal strings then mean that none of these items
            // has changed.
            char const *const snapshot =
                "local t = {} for i = 0, 200 do local it = emu.item(i) if it.count > 0 then "
                "t[#t + 1] = it:read_block(0, it.size * it.count) end end return table.concat(t)";
            run(std::string("function snap() ") + snapshot + " end");
            // The steps share the globals before, state and changed. First the state is saved and
            // item 0 altered, which must show in snap(). Loading brings back the old bytes within
            // the same callback, with no emulated time in between.
            seen.push_back(run("before = snap() state = manager.machine:buffer_save() return #state > 0"));
            seen.push_back(run("local it = emu.item(0) it:write(0, it:read(0) + 1) return snap() ~= before"));
            seen.push_back(run("return manager.machine:buffer_load(state) and snap() == before"));
            // Alters the item again before a text that is no state is loaded. The refusal has to
            // leave the altered value, and not the saved one, so the next step compares with
            // `changed`. The last step shows that the good state can still be loaded after the
            // failure.
            seen.push_back(run("local it = emu.item(0) it:write(0, it:read(0) + 1) changed = snap() "
                               "return manager.machine:buffer_load('not a state')"));
            seen.push_back(run("return snap() == changed"));
            seen.push_back(run("return manager.machine:buffer_load(state) and snap() == before"));
            machine.schedule_exit();
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"true", "true", "true", "error: State load error.", "true", "true"}));
}

} // namespace

namespace
{

// A device's saved items, keyed by registration index and name; a sibling whose tag only adds a
// digit keeps its own.
// luatest's ":dev" and ":dev1": a tag that is a prefix of its sibling's keeps each device to its
// own save items, and writing one device's block leaves the other's alone.
TEST_F(LuaEngine, DeviceItemsBelongToTheirOwnTag)
{
    m_manager->start_luaengine();
    m_system = "luatest";
    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            // it() looks up an item's number by its key in the device's table and opens the item.
            // It is a global because the four rows below are separate chunks.
            run("dev, dev1 = manager.machine.devices[':dev'], manager.machine.devices[':dev1'] "
                "function it(d, name) return emu.item(d.items[name]) end");
            // The second row shows element 1 of the four words, 2222 in hex. The third writes to
            // :dev alone: 0x1ff is cut to the byte ff, while :dev1 keeps 2222 and 6. In the last
            // row a block of 4 from offset 2 ends exactly at the sixth and last byte, and 5 would
            // go one past it.
            for (char const *code : {
                     "local function keys(d) local t = {} for k in pairs(d.items) do t[#t + 1] = k end table.sort(t) "
                     "return table.concat(t, ',') end return keys(dev) .. ' ' .. keys(dev1)",
                     "local w = it(dev, '0/m_words') return w.size .. ' ' .. w.count .. ' ' .. "
                     "string.format('%x', w:read(1)) .. ' ' .. it(dev, '0/m_bytes').size",
                     "it(dev, '0/m_words'):write(1, 0xbeef) it(dev, '0/m_bytes'):write(5, 0x1ff) "
                     "return string.format('%x %x %x %x', it(dev, '0/m_words'):read(1), it(dev1, '0/m_words'):read(1), "
                     "it(dev, '0/m_bytes'):read(5), it(dev1, '0/m_bytes'):read(5))",
                     "local b = it(dev, '0/m_bytes') return #b:read_block(2, 4) .. ' ' .. select(2, "
                     "pcall(b.read_block, b, 2, 5))",
                 })
                seen.push_back(run(code));
            machine.schedule_exit();
        });
    std::vector<std::string> const expected = {
        "0/m_bytes,0/m_clock_scale,0/m_unscaled_clock,0/m_words 0/m_bytes,0/m_clock_scale,0/m_unscaled_clock,0/m_words",
        "2 4 2222 1",
        "beef 2222 ff 6",
        "4 Range extends beyond end of save item",
    };
    EXPECT_EQ(seen, expected);
}

// What luatest holds, as scripts see it: its two screens, the indirect palette with its shadow
// and highlight tables, the slot's two cards, its media, its output and its parameter.
TEST_F(LuaEngine, LuatestSystemAsScriptsSeeIt)
{
    m_manager->start_luaengine();
    m_system = "luatest";
    // The rows run in order on one machine. Pen 5 points to indirect colour 7, so its colour is
    // e01fa7 with a full alpha byte in front. With 16 pens and 8 indirect colours, 16 and 8 are
    // the first numbers out of range. In the final row add() does not overwrite: the parameter was
    // already "a" and stays so.
    std::vector<std::pair<std::string, std::string>> const cases = {
        {"local t = {} for tag, sc in pairs(m.screens) do t[#t + 1] = tag .. '=' .. sc.width .. 'x' .. sc.height .. "
         "(sc.palette and sc.palette.device.tag or '') end table.sort(t) return table.concat(t, ' ')",
         ":lcd=256x224:palette :screen=320x240"},
        {"return p.entries .. ' ' .. p.indirect_entries .. ' ' .. tostring(p.shadows_enabled) .. ' ' .. "
         "tostring(p.highlights_enabled)",
         "16 8 true true"},
        {"return string.format('%06x %d', p:indirect_color(7) & 0xffffff, p:pen_indirect(5))", "e01fa7 7"},
        {"return string.format('%08x', p:pen_color(5))", "ffe01fa7"},
        {"p:set_pen_indirect(2, 6) return p:pen_color(2) == p:indirect_color(6)", "true"},
        {"return p:indirect_color(8)", "error: indirect colour 8 out of range"},
        {"p:set_pen_indirect(16, 0)", "error: pen 16 out of range"},
        {"p:set_shadow_mode(1) p:set_shadow_mode(0) return 'ok'", "ok"},
        {"local s = m.slots[':slot'] local o = s.options return s.default_option .. ' ' .. #o .. ' ' .. "
         "tostring(o.internal.selectable) .. ' ' .. tostring(o.card.selectable) .. ' ' .. o.card.default_bios .. ' ' "
         ".. "
         "tostring(o.internal.default_bios) .. ' ' .. tostring(s.has_selectable_options) .. ' ' .. "
         "m.devices[':slot:card'].roms.bios:name()",
         "card 2 false true v2 nil true bios"},
        {"local i = m.images[':img'] return #i.formatlist .. ' ' .. i.formatlist:at(1).name .. ' ' .. "
         "m.cassettes[':cass'].image_type_name",
         "2 fa cassette"},
        {"return m.output:get_value('led0') .. ' ' .. m.parameters:lookup(':regs:mode') .. ' ' .. "
         "m.devices[':regs']:parameter('mode')",
         "1 a a"},
        {"m.parameters:add(':regs:mode', 'b') return m.parameters:lookup(':regs:mode')", "a"},
    };
    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            run("m = manager.machine p = m.palettes[':palette']");
            for (auto const &c : cases)
                seen.push_back(run(c.first));
            machine.schedule_exit();
        });
    // The number of results is checked first, because the loop below indexes both lists. If the
    // machine ended before the callback ran, the test stops here instead of reading past the end.
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].second) << cases[i].first;
}

// Two bank entries of four bytes each. It lives at file level because the bank keeps pointers into
// it while the machine runs, and because the region test compares the bank's base with the second
// row.
u8 bank_memory[2][4];

// A big-endian 16-bit space (RAM, a device-handler range, a share, an unmapped hole) and a
// little-endian 32-bit one with a 32-bit address bus, on the device ":mem", with a two-entry bank.
void memory_config(machine_config &config, device_t &)
{
    // The cast is made to a reference, so a device of another type would throw here instead of
    // giving a null pointer.
    auto &mem = dynamic_cast<test_memory_device &>(*config.device_add("mem", TEST_MEMORY_DEVICE, 0));
    // The bank is allocated in the device's start hook, since it needs the machine's memory
    // manager. The entries are numbered 0 and 1 and lie 4 bytes apart, which matches the rows of
    // bank_memory.
    mem.m_on_start = [](test_memory_device &d)
    { d.machine().memory().bank_alloc(d, ":bnk")->configure_entries(0, 2, bank_memory, 4); };
    mem.set_spaces({{0, "program", endianness_t::big, 16, 16, 0}, {1, "data", endianness_t::little, 32, 32, 0}});
    // Called once for each space. Both have RAM at 0x00-0xff; the big-endian one also has handlers
    // at 0x100-0x1ff and the shared RAM at 0x200-0x20f. Addresses outside these ranges are left
    // unmapped on purpose, for the rows that read across a border.
    mem.m_internal = [](address_map &map, int spacenum)
    {
        map(0x0000, 0x00ff).ram();
        if (spacenum == 0)
        {
            map(0x0100, 0x01ff).r(FUNC(test_memory_device::read16o)).w(FUNC(test_memory_device::write16o));
            map(0x0200, 0x020f).ram().share("shr");
        }
    };
}

// Address spaces from scripts.
TEST_F(LuaEngine, AddressSpaceAccesses)
{
    m_manager->start_luaengine();
    struct check
    {
        char const *code;
        char const *expected;
    };
    // The rows run in order and share memory. Written big-endian, 0x11223344 puts 33 44 at address
    // 2. After -1 goes to byte 6, the word there is ff00, which is -256. Direct access packs the
    // bytes that have memory: at 0xfe a 32-bit read finds two RAM bytes and two handler addresses,
    // and gives beef. In the range row 0x3 to 0x21f are 541 bytes; the tap over four bytes counts
    // 8 calls, four from the range and four from the single reads.
    static check const checks[] = {
        // Plain accesses: byte order, truncation of written values, sign extension.
        {"p:write_u32(0, 0x11223344) return string.format('%x %x %x', p:read_u16(0), p:read_u16(2), p:read_u8(1))",
         "1122 3344 22"},
        {"p:write_u8(4, 0x1ff) p:write_u8(5, 256) return p:read_u8(4) .. ' ' .. p:read_u8(5)", "255 0"},
        {"p:write_i8(6, -1) return p:read_u8(6) .. ' ' .. p:read_i8(6) .. ' ' .. p:read_i16(6)", "255 -1 -256"},
        {"p:write_u16(0x11, 0xabcd) return string.format('%x %x %x', p:read_u8(0x11), p:read_u8(0x12), "
         "p:read_u16(0x11))",
         "ab cd abcd"},
        {"p:write_u64(0x20, -1) return p:read_i64(0x20) .. ' ' .. math.type(p:read_u64(0x20)) .. ' ' .. "
         "p:read_u32(0x24)",
         "-1 float 4294967295"},
        {"p:write_u64(0x28, 0x0102030405060708) return math.type(p:read_u64(0x28)) .. string.format(' %x', "
         "p:read_u64(0x28))",
         "integer 102030405060708"},
        {"p:write_u32(0x10000, 7) return p:read_u32(0)", "7"},
        // A float address or value is rounded.
        {"p:write_u8(8.6, 3.5) return p:read_u8(9)", "4"},
        {"return p:readv_u16(0) == p:read_u16(0) and p:readv_u32(0x10) == p:read_u32(0x10)", "true"},
        {"p:writev_u16(0x40, 0x5a5a) return p:read_u16(0x40)", "23130"},
        // Direct accesses pack the bytes that have memory behind them.
        {"p:write_direct_u16(0x30, 0x1234) return string.format('%x %x', p:read_u16(0x30), p:read_direct_u16(0x30))",
         "1234 1234"},
        {"p:write_u16(0xfe, 0xbeef) return string.format('%x', p:read_direct_u32(0xfe))", "beef"},
        {"p:write_direct_u32(0xfe, 0x11223344) return string.format('%x %x', p:read_u16(0xfe), "
         "p:read_direct_u8(0x100))",
         "3344 0"},
        {"d:write_u32(0, 0x11223344) return string.format('%x %x %x', d:read_u8(0), d:read_direct_u16(1), "
         "d:read_u16(2))",
         "44 2233 1122"},
        {"d:write_direct_u32(0xfe, 0xaabbccdd) return string.format('%x %x', d:read_u32(0xfc), "
         "d:read_direct_u64(0xfc))",
         "ccdd0000 ccdd0000"},
        // Ranges: elements little-endian, in address order.
        {"p:write_u32(0, 0x11223344) local s = p:read_range(0, 3, 8) .. p:read_range(0, 3, 16, 2) "
         "return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end))",
         "1122334422114433"},
        {"return #p:read_range(0, 9, 32, 3) .. ' ' .. #p:read_range(0, 0, 64) .. ' ' .. #p:read_range(0, 4, 8, 'x')",
         "16 8 5"},
        // A byte range over RAM, a handler, a share and the hole after it, with a tap in the RAM,
        // reads what single reads do (plain memory is copied, big-endian words byte by byte).
        {"function differ(s, first, last) local r, n = s:read_range(first, last, 8), 0 "
         "for i = 1, #r do if r:byte(i) ~= s:read_u8(first + i - 1) then n = n + 1 end end return #r .. ':' .. n end "
         "for a = 0x80, 0xbf do p:write_u8(a, a * 7) end for a = 0x200, 0x20f do p:write_u8(a, a) end "
         "for a = 0x80, 0xff do d:write_u8(a, 255 - a) end "
         "local plain = differ(p, 0x3, 0x21f) .. ' ' .. differ(d, 0x1, 0x10e) .. ' ' .. differ(p, 0x81, 0x81) "
         "tapped = 0 local t = p:install_read_tap(0x10, 0x13, 'rr', function() tapped = tapped + 1 return 0x5a5a end) "
         "local a = differ(p, 0x3, 0x21f) local c = tapped t:remove() "
         "return plain .. ' ' .. a .. ' ' .. c .. ' ' .. string.format('%x', p:read_range(0x81, 0x81, 8):byte())",
         "541:0 270:0 1:0 541:0 8 87"},

        {"return select(2, pcall(p.read_range, p, 5, 3, 12, 0))", "Invalid step"},
        {"return select(2, pcall(p.read_range, p, 0, 3, 8, 4))", "Invalid step"},
        {"return select(2, pcall(p.read_range, p, 5, 3, 12))", "Invalid offset"},
        {"return select(2, pcall(p.read_range, p, 0, 0x10000, 8))", "Invalid offset"},
        {"return select(2, pcall(p.read_range, p, 0, 3, 12))", "Invalid width. Must be 8/16/32/64"},
        {"return select(2, pcall(d.read_range, d, 0, 0xffffffff, 64))", "not enough memory"},
        // The description.
        {"return tostring(p) == manager.machine.devices[':mem'].shortname .. '(:mem):program'", "true"},
        {"return table.concat({p.name, p.shift, p.index, p.address_mask, p.data_width, p.endianness, "
         "d.name, d.index, d.address_mask, d.endianness}, ' ')",
         "program 0 0 65535 16 big data 1 4294967295 little"},
        {"return select(2, pcall(function() p.name = 'x' end))", "sol: cannot write to a readonly property"},
        // The map the space was built from.
        {"local m = p.map local t = {m.spacenum, m.device.tag, m.unmap_value, m.global_mask, #m.entries} "
         "for i, e in ipairs(m.entries) do t[#t + 1] = string.format('%x-%x:%s/%s:%d:%s', e.address_start, "
         "e.address_end, "
         "e.read.handlertype, e.write.handlertype, e.read.bits, tostring(e.share)) end return table.concat(t, ' ')",
         "0 :mem 0 0 3 0-ff:ram/ram:0:nil 100-1ff:delegate/delegate:16:nil 200-20f:ram/ram:0:shr"},
        {"local e = p.map.entries[2] return tostring(e.read.name):find('read16o', 1, true) ~= nil and e.read.tag == "
         "nil",
         "true"},
        {"return select(2, pcall(function() p.map.entries[1].address_start = 1 end))",
         "sol: cannot write to a sol::readonly variable"},
        {"return select(2, pcall(function() p.map.entries[1].read.handlertype = 'x' end))",
         "sol: cannot write to a readonly property"},
        {"return d.map.spacenum .. ' ' .. d.map.entries[1].read.handlertype .. ' ' .. tostring(d.map.entries[2])",
         "1 ram nil"},
    };
    std::vector<std::string> results;
    std::vector<std::string> calls;
    run_machine(
        [&](running_machine &machine)
        {
            // p is the big-endian program space and d the little-endian data space; the rows use
            // these two globals throughout.
            run("local dev = manager.machine.devices[':mem'] p, d = dev.spaces.program, dev.spaces.data");
            for (check const &c : checks)
                results.push_back(run(c.code));
            auto &mem = dynamic_cast<test_memory_device &>(*machine.root_device().subdevice("mem"));
            // Direct writes reach the host memory in bus-word order; handlers run for plain accesses.
            auto const *const ram = static_cast<u8 const *>(mem.space_ptr(0)->get_read_ptr(0x30));
            // The row that wrote 0x1234 directly to 0x30 left it as a word in host order. On a
            // little-endian host the low byte 0x34 = 52 comes first and 0x12 = 18 second.
            results.push_back(std::to_string(ram[0]) + " " + std::to_string(ram[1]));
            // Rows above have already run the handlers, so their record is emptied before the one
            // chunk whose calls are compared.
            mem.m_calls.clear();
            // Handlers receive word offsets: (0x104 - 0x100) / 2 is 2 and 0x102 gives 1, which the
            // read handler returns. The direct read of the same address yields 0 and must not
            // appear among the recorded calls.
            results.push_back(
                run("p:write_u16(0x104, 0x55aa) return p:read_u16(0x102) .. ' ' .. p:read_direct_u16(0x102)"));
            // Copied while the device still exists; it is destroyed with the machine, and the
            // comparison comes after that.
            calls = mem.m_calls;
            machine.schedule_exit();
        },
        memory_config);
    ASSERT_EQ(results.size(), std::size(checks) + 2);
    for (std::size_t i = 0; i < std::size(checks); ++i)
    {
        // Raised messages carry the caller's location in front.
        std::string const &got = results[i];
        std::string const expected = checks[i].expected;
        // True when the expected text stands at the end of the result with ": " right before it,
        // as it does after a chunk name and line number. The check below accepts this form for the
        // "Invalid ..." messages alone; the other rows have to match exactly.
        bool const located =
            got.size() > expected.size() && got.compare(got.size() - expected.size() - 2, 2, ": ") == 0;
        EXPECT_TRUE(got == expected || (got.ends_with(expected) && located && expected.starts_with("Invalid")))
            << checks[i].code << " gave " << got;
    }
    EXPECT_EQ(results[std::size(checks)], "52 18"); // 0x1234 held as a host-order word
    EXPECT_EQ(results[std::size(checks) + 1], "1 0");
    EXPECT_EQ(calls, (std::vector<std::string>{"write16o 2=55aa", "read16o 1"}));
    // Once the machine has ended its spaces refuse use.
    std::string const ended = run("return select(2, pcall(function() return p:read_u8(0) end))");
    EXPECT_NE(ended.find("addr_space object belongs to a machine that has ended"), std::string::npos) << ended;
}

// Lua taps see and change each access of their range; changes asked for from a callback wait
// until the access has returned.
TEST_F(LuaEngine, MemoryTaps)
{
    m_manager->start_luaengine();
    struct check
    {
        char const *code;
        char const *expected;
    };
    // The rows depend on each other through the globals seen, ret and the tap objects. A tap's
    // return value replaces the data: 0x12345 is cut to 2345, 2.5 is rounded to 3, -1 becomes
    // ffff, while nil and the string '7' leave 0x1111, which is 4369. A byte read at address 1 of
    // the little-endian 32-bit space shows up with mask ff00. The tap that removes itself is still
    // called for the second read, because removal waits for the scheduler.
    static check const checks[] = {
        {"p:write_u16(0x80, 0x1111) ret = nil t = p:install_read_tap(0x80, 0x8f, 'probe', "
         "function(o, v, m) seen[#seen + 1] = string.format('%x:%x/%x', o, v, m) return ret end) "
         "return table.concat({t.addrstart, t.addrend, t.name}, ' ')",
         "128 143 probe"},
        {"seen = {} local v = p:read_u16(0x80) return string.format('%x ', v) .. table.concat(seen, ' ')",
         "1111 80:1111/ffff"},
        {"ret = 0x12345 return string.format('%x %x', p:read_u16(0x80), p:read_u8(0x81))", "2345 45"},
        {"ret = 2.5 local a = p:read_u16(0x80) ret = -1 local b = p:read_u16(0x80) ret = '7' "
         "return a .. ' ' .. string.format('%x', b) .. ' ' .. p:read_u16(0x80)",
         "3 ffff 4369"},
        // A read tap hides the memory from direct accesses; an error leaves the data alone.
        {"ret = nil return p:read_direct_u16(0x80) .. ' ' .. p:read_direct_u16(0x7e)", "0 0"},
        {"ret = nil "
         "t2 = p:install_read_tap(0x90, 0x91, 'err', function() error('boom') end) p:write_u16(0x90, 5) "
         "return p:read_u16(0x90) .. ' ' .. p:read_u16(0x90)",
         "5 5"},
        {"seen = {} t:remove() local a = p:read_u16(0x80) local n = #seen t:reinstall() p:read_u16(0x80) "
         "return a .. ' ' .. n .. ' ' .. #seen .. ' ' .. p:read_direct_u16(0x80)",
         "4369 0 1 0"},
        {"t:remove() t:remove() return p:read_direct_u16(0x80)", "4369"},
        // A write tap changes what the memory receives; the mask goes on unchanged.
        {"seen = {} w = p:install_write_tap(0xa0, 0xaf, 'w', function(o, v, m) seen[#seen + 1] = "
         "string.format('%x/%x', v, m) return v + 1 end) "
         "p:write_u8(0xa1, 0x41) return string.format('%x %x ', p:read_u16(0xa0), p:read_direct_u16(0xa0)) .. seen[1]",
         "42 42 41/ff"},
        // Narrow accesses reach a 32-bit space's tap with its full width.
        {"seen = {} d:write_u32(0x10, 0x11223344) d32 = d:install_read_tap(0x10, 0x13, 'd', function(o, v, m) "
         "seen[#seen + 1] = "
         "string.format('%x:%x/%x', o, v, m) end) d:read_u8(0x11) return seen[1]",
         "10:11223344/ff00"},
        {"local ok, e = pcall(p.install_read_tap, p, 0x10, 0x5, 'x', function() end) return e",
         "install_read_tap: In range 10-5 mirror 0, start address is after the end address.\n"},
        {"local ok, e = pcall(p.install_write_tap, p, 0x10, 0x5, 'x', function() end) return e",
         "install_write_tap: In range 10-5 mirror 0, start address is after the end address.\n"},
        // A callback reading its own range recurses until Lua stops it; the access completes.
        {"p:write_u16(0xb0, 0x77) depth = 0 r = p:install_read_tap(0xb0, 0xb1, 'r', function() depth = depth + 1 "
         "p:read_u16(0xb0) return 1 end) "
         "return p:read_u16(0xb0) .. ' ' .. tostring(depth > 10)",
         "1 true"},
        {"r:remove() calls = 0 "
         "self_removing = p:install_read_tap(0xc0, 0xc1, 's', function() calls = calls + 1 self_removing:remove() "
         "return 9 end) "
         "collected = 0 p:install_read_tap(0xc2, 0xc3, 'g', function() collected = collected + 1 end) collectgarbage() "
         "collectgarbage() "
         "return p:read_u16(0xc0) .. ' ' .. p:read_u16(0xc0) .. ' ' .. calls .. ' ' .. p:read_u16(0xc2) .. ' ' .. "
         "collected",
         "9 9 2 0 0"},
        // Change notifiers hear each side; one that reinstalls a tap cannot undo the tap's removal.
        {"sides = {} sub = p:add_change_notifier(function(s) sides[#sides + 1] = s end) "
         "bad = p:add_change_notifier(function() error('dropped') end) "
         "local x = p:install_write_tap(0xd0, 0xd1, 'n', function() end) x:remove() sub:unsubscribe() x:reinstall() "
         "x:remove() "
         "return table.concat(sides, ',') .. ' ' .. tostring(sub.is_active) .. ' ' .. tostring(bad.is_active)",
         "w,rw false true"},
        {"rt = p:install_read_tap(0xe0, 0xe1, 're', function() return 5 end) heard = 0 "
         "keeper = p:add_change_notifier(function() heard = heard + 1 rt:reinstall() end) "
         "rt:reinstall() local a = p:read_u16(0xe0) rt:remove() local b = p:read_u16(0xe0) keeper:unsubscribe() "
         "return a .. ' ' .. b .. ' ' .. heard",
         "5 0 3"},
        // A range read from a tap's callback in the middle of another range leaves the outer one whole.
        {"p:write_u16(0xee, 0xa1a2) p:write_u16(0xf0, 0xb1b2) p:write_u16(0xf2, 0xc1c2) p:write_u16(0x60, 0x0102) "
         "p:write_u16(0x62, 0x0304) nested = p:install_read_tap(0xf0, 0xf1, 'nest', function() inner = "
         "p:read_range(0x60, 0x63, 8) end) "
         "local outer = p:read_range(0xee, 0xf3, 8) nested:remove() "
         "return table.concat({outer:byte(1, -1)}, ',') .. ' ' .. table.concat({inner:byte(1, -1)}, ',')",
         "161,162,177,178,193,194 1,2,3,4"},
    };
    std::vector<std::string> results;
    std::string later;
    run_machine(
        [&](running_machine &machine)
        {
            // `seen` has to exist before the first row, because the tap installed there appends to
            // it on each call.
            run("local dev = manager.machine.devices[':mem'] p, d = dev.spaces.program, dev.spaces.data seen = {}");
            for (check const &c : checks)
                results.push_back(run(c.code));
            // After the scheduler's next synchronisation the removal asked for from the callback holds.
            machine.scheduler().timer_set(attotime::from_msec(1),
                                          timer_expired_delegate(
                                              [this, &machine, &later](s32)
                                              {
                                                  later = run("return p:read_u16(0xc0) .. ' ' .. calls");
                                                  machine.schedule_exit();
                                              },
                                              "later"));
        },
        memory_config);
    ASSERT_EQ(results.size(), std::size(checks));
    for (std::size_t i = 0; i < std::size(checks); ++i)
        EXPECT_EQ(results[i], checks[i].expected) << checks[i].code;
    EXPECT_EQ(later, "0 2");
    std::string const ended = run("return select(2, pcall(function() t:reinstall() end))");
    EXPECT_NE(ended.find("mempassthrough object belongs to a machine that has ended"), std::string::npos) << ended;
    // Drops the last references to taps whose machine is gone and forces a collection. Releasing
    // such an object must not reach for the address space it once belonged to.
    EXPECT_EQ(run("t = nil w = nil d32 = nil collectgarbage() return 'ok'"), "ok");
}

// Regions and shares read and written by byte offsets in their own byte order.
TEST_F(LuaEngine, RegionsAndShares)
{
    m_manager->start_luaengine();
    struct check
    {
        char const *code;
        char const *expected;
    };
    // le and be hold the same two words, 0x1234 and 0x5678. Read as 32 bits that is 56781234 in
    // little-endian and 12345678 in big-endian order; an odd offset in be gives 3456. Bytes past
    // the end count as 0, so le at offset 2 gives just 5678. A share of 16 bytes with 16-bit words
    // has a length of 8. The refused bank entry 5 leaves entry 1 selected, which the C++ side
    // confirms afterwards.
    static check const checks[] = {
        {"return string.format('%x %x %x %x %x', le:read_u16(0), le:read_u8(0), le:read_u32(0), le:read_u32(2), "
         "le:read_u32(4))",
         "1234 34 56781234 5678 0"},
        {"return string.format('%x %x %x %x %x', be:read_u16(0), be:read_u8(0), be:read_u8(1), be:read_u32(0), "
         "be:read_u16(1))",
         "1234 12 34 12345678 3456"},
        {"le:write_u32(2, 0x11223344) be:write_u32(2, 0x11223344) return string.format('%x %x', le:read_u16(2), "
         "be:read_u16(2))",
         "3344 3344"},
        {"be:write_u16(0, 0xfffe) return be:read_i16(0) .. ' ' .. be:read_u16(0) .. ' ' .. be:read_i8(1)",
         "-2 65534 -2"},
        {"be32:write_u8(0, 0xab) be32:write_u8(5, 0xcd) return be32.length .. ' ' .. be32.size .. ' ' .. be32.bitwidth "
         ".. ' ' .. be32.endianness",
         "1 6 32 big"},
        {"return table.concat({le.tag, le.length, le.bytewidth, le.endianness}, ' ')", ":le16 2 2 little"},
        {"p:write_u16(0x200, 0xbeef) return string.format('%x %x %x %x', shr:read_u16(0), shr:read_u8(0), "
         "shr:read_u8(0x80000000), shr:read_u16(15))",
         "beef be 0 0"},
        {"shr:write_u32(0xc, 0x01020304) return string.format('%x %x', p:read_u32(0x20c), shr:read_u64(0xc))",
         "1020304 1020304"},
        {"return table.concat({shr.tag, shr.size, shr.length, shr.bitwidth, shr.endianness}, ' ')",
         ":mem:shr 16 8 16 big"},
        {"return tostring(dev:memregion('nothing')) .. ' ' .. tostring(dev:memshare('nothing')) .. ' ' .. "
         "tostring(dev:memregion(':be16') ~= nil)",
         "nil nil true"},
        {"return select(2, pcall(function() le.size = 1 end))", "sol: cannot write to a readonly property"},
        // The manager's tag-keyed views and a two-entry bank.
        {"local m = manager.machine.memory local n = 0 for tag, r in pairs(m.regions) do if tag == r.tag then n = n + "
         "1 end end "
         "return tostring(m.regions[':be16'] ~= nil) .. ' ' .. tostring(m.regions[':nothing']) .. ' ' .. tostring(n == "
         "#m.regions) .. ' ' .. "
         "m.shares[':mem:shr'].size .. ' ' .. m.banks[':bnk'].tag",
         "true nil true 16 :bnk"},
        {"local b = dev:membank(':bnk') b.entry = 1 return b.entry", "1"},
        {"local b = dev:membank(':bnk') local ok, e = pcall(function() b.entry = 5 end) return e .. ' ' .. b.entry",
         "memory_bank::set_entry called for bank ':bnk' with out-of-range entry 5 1"},
    };
    std::vector<std::string> results;
    u32 be32_word = 0;
    u8 be32_last = 0;
    void *bank_base = nullptr, *expected_base = nullptr;
    run_machine(
        [&](running_machine &machine)
        {
            memory_manager &memory = machine.memory();
            memory_region &le = *memory.region_alloc(":le16", 4, 2, endianness_t::little);
            memory_region &be = *memory.region_alloc(":be16", 4, 2, endianness_t::big);
            // Six bytes with 4-byte words give one full word and a rest of two bytes, which is why
            // the length is 1 and the size 6. This region is there to test the short last word.
            memory_region &be32 = *memory.region_alloc(":be32", 6, 4, endianness_t::big);
            le.as_u16(0) = be.as_u16(0) = 0x1234;
            le.as_u16(1) = be.as_u16(1) = 0x5678;
            memory_bank &bank = *memory.banks().at(":bnk");
            run("dev = manager.machine.devices[':mem'] p = dev.spaces.program le, be, be32 = dev:memregion(':le16'), "
                "dev:memregion(':be16'), dev:memregion(':be32') shr = dev:memshare('shr')");
            for (check const &c : checks)
                results.push_back(run(c.code));
            // The values are taken out before the exit, because regions and bank belong to the
            // machine. The expected base is the second row of bank_memory, matching entry 1.
            be32_word = be32.as_u32(0);
            be32_last = be32.as_u8(5);
            bank_base = bank.base();
            expected_base = bank_memory[1];
            machine.schedule_exit();
        },
        memory_config);
    ASSERT_EQ(results.size(), std::size(checks));
    for (std::size_t i = 0; i < std::size(checks); ++i)
        EXPECT_EQ(results[i], checks[i].expected) << checks[i].code;
    // The first byte of a big-endian word is its most significant; a byte whose storage position
    // lies past a short region's end is skipped.
    EXPECT_EQ(be32_word, 0xab000000u);
    // Byte 5 of the region is the second highest byte of its second word. A big-endian word that
    // starts at storage position 4 keeps that byte at position 6 on a little-endian host, and the
    // region ends after position 5, so the write of 0xcd leaves no trace.
    EXPECT_EQ(be32_last, 0);
    EXPECT_EQ(bank_base, expected_base);
}

// Spaces of 8, 16, 32 and 64 bits in both byte orders, each with RAM at 0x00-0x3f, a device
// handler at 0x40-0x4f and RAM shared as "shN" at 0x50-0x5f.
struct byte_order_space
{
    // width is in bits here, while the JSON layout given to the judge uses bytes, hence the
    // divisions by 8 below.
    char const *name;
    endianness_t endian;
    u8 width;
};
// The index in this table is also the number of the space and the index of its share in
// byte_order_shares, so the two tables must keep the same order. An 8-bit space appears once,
// because a single byte has no order.
byte_order_space const byte_order_spaces[] = {{"s8l", endianness_t::little, 8},   {"s16b", endianness_t::big, 16},
                                              {"s16l", endianness_t::little, 16}, {"s32b", endianness_t::big, 32},
                                              {"s32l", endianness_t::little, 32}, {"s64b", endianness_t::big, 64},
                                              {"s64l", endianness_t::little, 64}};
char const *const byte_order_shares[] = {"sh0", "sh1", "sh2", "sh3", "sh4", "sh5", "sh6"};

void byte_order_config(machine_config &config, device_t &)
{
    auto &mem = dynamic_cast<test_memory_device &>(*config.device_add("mem", TEST_MEMORY_DEVICE, 0));
    std::vector<memory_space_row> rows;
    for (int i = 0; i < int(std::size(byte_order_spaces)); ++i)
        rows.push_back({i, byte_order_spaces[i].name, byte_order_spaces[i].endian, byte_order_spaces[i].width, 16, 0});
    mem.set_spaces(rows);
    mem.m_internal = [](address_map &map, int spacenum)
    {
        map(0x00, 0x3f).ram();
        // The handler has to match the data width of the space, so each width installs its own
        // read function. These addresses have no memory behind them, which the direct reads must
        // notice.
        switch (byte_order_spaces[spacenum].width)
        {
        case 8:
            map(0x40, 0x4f).r(FUNC(test_memory_device::read8o));
            break;
        case 16:
            map(0x40, 0x4f).r(FUNC(test_memory_device::read16o));
            break;
        case 32:
            map(0x40, 0x4f).r(FUNC(test_memory_device::read32o));
            break;
        default:
            map(0x40, 0x4f).r(FUNC(test_memory_device::read64o));
            break;
        }
        map(0x50, 0x5f).ram().share(byte_order_shares[spacenum]);
    };
}

// Two hex digits per byte in storage order. This is the form in which the judge receives memory,
// before any byte order is applied.
std::string hex_bytes(void const *data, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += util::string_format("%02x", static_cast<u8 const *>(data)[i]);
    return out;
}

// Random host memory written from C++, read back through every Lua family at every offset and
// judged by Python's struct module from the raw bytes alone.
TEST_F(LuaEngine, MemoryByteOrderMatchesPythonStruct)
{
    m_manager->start_luaengine();
    std::string layout, reads;
    run_machine(
        [&](running_machine &machine)
        {
            // A fixed seed makes the same numbers come out on each run, so a mismatch can be
            // reproduced.
            std::mt19937 random(7276);
            // Fills the block and returns the same bytes as hex, so memory and layout text cannot
            // drift apart.
            auto fill = [&random](void *base, std::size_t size)
            {
                for (std::size_t i = 0; i < size; ++i)
                    static_cast<u8 *>(base)[i] = u8(random());
                return hex_bytes(base, size);
            };
            auto &mem = dynamic_cast<test_memory_device &>(*machine.root_device().subdevice("mem"));
            std::string spaces, blocks, regions;
            for (int i = 0; i < int(std::size(byte_order_spaces)); ++i)
            {
                byte_order_space const &row = byte_order_spaces[i];
                address_space &space = *mem.space_ptr(i);
                bool const big = row.endian == endianness_t::big;
                // The two fill() calls are function arguments, whose order of evaluation C++
                // leaves open. That does not matter, because each call returns the bytes it wrote
                // itself. 96 is 0x60, the end of the mapped range, and 80 is 0x50, where the
                // shared RAM begins.
                spaces += util::string_format(
                    "%s\"%s\": {\"width\": %d, \"big\": %s, \"end\": 96, \"ram\": [[0, \"%s\"], [80, \"%s\"]]}",
                    spaces.empty() ? "" : ", ", row.name, row.width / 8, big ? "true" : "false",
                    fill(space.get_write_ptr(0), 0x40), fill(space.get_write_ptr(0x50), 0x10));
                // The share is the same memory as 0x50-0x5f of its space, so it is read after the
                // fill and not filled again; a second fill would make the space's layout wrong.
                memory_share const &share = *machine.memory().shares().at(std::string(":mem:") + byte_order_shares[i]);
                blocks +=
                    util::string_format(", \"%s\": {\"width\": %d, \"big\": %s, \"raw\": \"%s\"}", byte_order_shares[i],
                                        row.width / 8, big ? "true" : "false", hex_bytes(share.ptr(), share.bytes()));
            }
            for (u8 width : {1, 2, 4, 8})
                for (endianness_t endian : {endianness_t::little, endianness_t::big})
                {
                    std::string const tag =
                        util::string_format(":r%d%s", width, endian == endianness_t::big ? "b" : "l");
                    // 22 bytes do not divide evenly by 4 or 8: they leave 2 bytes after five
                    // 32-bit words and 6 after two 64-bit words. The reads near the end therefore
                    // meet a partial word in both byte orders.
                    memory_region &region = *machine.memory().region_alloc(tag, 22, width, endian);
                    blocks += util::string_format(", \"%s\": {\"width\": %d, \"big\": %s, \"raw\": \"%s\"}", tag, width,
                                                  endian == endianness_t::big ? "true" : "false",
                                                  fill(region.base(), region.bytes()));
                    regions += (regions.empty() ? "'" : ", '") + tag + "'";
                }
            // Each block was added with ", " in front of it, and substr(2) takes the first one off
            // again.
            layout = "{\"spaces\": {" + spaces + "}, \"blocks\": {" + blocks.substr(2) + "}}";
            // Writes one line per read. Plain and volatile reads are made where the whole value
            // lies in RAM, direct ones at each address from 0 to 0x5f, handler range included.
            // Blocks are read two offsets past their size. A value that arrives as a float, such
            // as an unsigned one above the largest Lua integer, is marked with "f" so that the
            // judge can tell the two apart.
            reads = run("local dev = manager.machine.devices[':mem'] "
                        "local types = {'i8', 'u8', 'i16', 'u16', 'i32', 'u32', 'i64', 'u64'} "
                        "local sizes = {i8 = 1, u8 = 1, i16 = 2, u16 = 2, i32 = 4, u32 = 4, i64 = 8, u64 = 8} "
                        "local out = {} local function put(...) out[#out + 1] = table.concat({...}, ' ') end "
                        "local function val(v) return math.type(v) == 'float' and string.format('f%.17g', v) or "
                        "string.format('%d', v) end "
                        "local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) "
                        "end)) end "
                        "for name, sp in pairs(dev.spaces) do "
                        "  for _, t in ipairs(types) do local n = sizes[t] "
                        "    for a = 0, 0x5f do "
                        "      if a + n <= 0x40 or (a >= 0x50 and a + n <= 0x60) then "
                        "        put('space', name, 'read', t, a, val(sp['read_' .. t](sp, a))) "
                        "        put('space', name, 'readv', t, a, val(sp['readv_' .. t](sp, a))) end "
                        "      put('space', name, 'direct', t, a, val(sp['read_direct_' .. t](sp, a))) end end "
                        "  for _, w in ipairs({8, 16, 32, 64}) do for _, step in ipairs({1, 3}) do for _, first in "
                        "ipairs({0, 1, 5, 0x50, 0x53}) do "
                        "    local last = (first < 0x40 and 0x40 or 0x60) - w // 8 "
                        "    put('range', name, w, step, first, last, hex(sp:read_range(first, last, w, step))) end "
                        "end end end "
                        "local function block(name, b) for _, t in ipairs(types) do for o = 0, b.size + 2 do "
                        "  put('block', name, t, o, val(b['read_' .. t](b, o))) end end end "
                        "for i = 0, 6 do block('sh' .. i, dev:memshare('sh' .. i)) end "
                        "for _, tag in ipairs({" +
                        regions +
                        "}) do block(tag, dev:memregion(tag)) end "
                        "return table.concat(out, '\\n')");
            machine.schedule_exit();
        },
        byte_order_config);
    // run() reports a Lua failure as text starting with "error". Without this check that text
    // would go to the judge as if it were a list of reads.
    ASSERT_FALSE(reads.starts_with("error")) << reads;
    write_file(tmp("layout.json"), layout);
    write_file(tmp("reads.txt"), reads);
    command_result const judged = run_command(std::string(ZELK_PYTHON3) + " " + ZELK_LUA_JUDGES "/byteorder_judge.py " +
                                              shell_quote(tmp("layout.json")) + " " + shell_quote(tmp("reads.txt")));
    EXPECT_EQ(judged.status, 0) << judged.out;
    // Lines are joined without a final break, so their number is the count of breaks plus one. The
    // judge must name the same number, which shows that no line was left out of the comparison.
    std::size_t const lines = std::count(reads.begin(), reads.end(), '\n') + 1;
    EXPECT_NE(judged.out.find(util::string_format("checked %d, 0 mismatches", lines)), std::string::npos) << judged.out;
}

} // namespace

namespace
{

// A 384 x 262 screen at 60 Hz showing lines 16 to 239, each pixel drawn as the recorder's
// pattern; drawn with no window to show it.
void add_drawn_screen(machine_config &config, device_t &owner)
{
    // The screen is added first, because the attributes are set on the device it creates. Without
    // the attribute a hidden screen might not be drawn, and these tests read pixels with no window
    // open.
    add_screen_system(config, owner, zelk::test::screen_system::RASTER384);
    dynamic_cast<screen_device &>(*owner.subdevice("screen")).set_video_attributes(VIDEO_UPDATE_EVEN_WHEN_HIDDEN);
}

TEST_F(LuaEngine, ScreenGeometryTimingAndPixels)
{
    m_manager->start_luaengine();
    std::vector<std::string> seen;
    auto look = [&](char const *code) { seen.push_back(run(code)); };
    u32 pattern_pixel = 0;
    run_machine(
        [&](running_machine &machine)
        {
            // The expected colour comes from the pattern function that the recorder draws with, so
            // no number has to be written down here.
            pattern_pixel = zelk::test::screen_recorder_device::rgb_pattern(10, 20);
            run("sc = manager.machine.screens[':screen']");
            look("return sc.screen_type .. ' ' .. sc.width .. 'x' .. sc.height");
            // One frame at 60 Hz lasts 10^18 / 60 attoseconds, cut to 16666666666666666. The next
            // check allows no tolerance: the period in seconds is the same number times 1e-18.
            look("return string.format('%.6f %d', sc.refresh, sc.refresh_attoseconds)");
            look("return sc.frame_period == sc.refresh_attoseconds * 1e-18");
            // Scripts have to use the spelling with three f. The two-f form of the x offset is not
            // a member and reads as nil.
            look("return sc.xofffset .. ' ' .. sc.yofffset .. ' ' .. sc.xscale .. ' ' .. sc.yscale .. ' ' .. "
                 "tostring(sc.xoffset)");
            look("return math.abs(sc.frame_period - 1 / 60) < 1e-12 and math.abs(sc.scan_period * 262 - "
                 "sc.frame_period) < 1e-12 "
                 "and math.abs(sc.pixel_period * 384 - sc.scan_period) < 1e-12");
            look("return sc:pixel(10, 20)");
            // Outside the 384 x 262 area a pixel reads as 0: one column to the left, one line
            // below and one column to the right.
            look("return sc:pixel(-1, 0) .. ' ' .. sc:pixel(0, 262) .. ' ' .. sc:pixel(384, 0)");
            // pixels starts at the visible area's first line.
            look("local s, w, h = sc:pixels() return #s == w * h * 4 and string.unpack('<I4', s, (4 * w + 10) * 4 + 1) "
                 "== sc:pixel(10, 20)");
            // The beam's distances: never beyond a frame, hpos 0 when omitted, and vblank start at the
            // line after the visible area.
            look("local t = sc:time_until_pos(100) return t > 0 and t <= sc.frame_period and t == "
                 "sc:time_until_pos(100, 0)");
            look("local vs = sc:time_until_vblank_start() "
                 "return math.abs(vs:as_double() - sc:time_until_pos(240)) < 1e-12 and "
                 "sc:time_until_vblank_end():as_double() > 0");
            look("return sc:time_until_pos()");
            machine.schedule_exit();
        },
        add_drawn_screen, attotime::from_msec(40));
    std::vector<std::string> const expected = {
        "raster 384x224",
        "60.000000 16666666666666666",
        "true",
        "0.0 0.0 1.0 1.0 nil",
        "true",
        std::to_string(pattern_pixel),
        "0 0 0",
        "true",
        "true",
        "true",
        "error: sol: no matching function call takes this number of arguments and the specified types",
    };
    EXPECT_EQ(seen, expected);
}

// Snapshots named by the script land under "snapshot_directory" with "%g" as the system's name;
// a nameless one takes the next free name; one that cannot be created gives an error value and
// writes nothing. PIL judges the pictures.
TEST_F(LuaEngine, ScreenSnapshotsAreReadablePngs)
{
    ZELK_REQUIRE_TOOL("python3");
    std::string const snaps = tmp("snaps");
    m_options.set_value("snapshot_directory", snaps, OPTION_PRIORITY_CMDLINE);
    // An ordinary file in the place of a folder: no picture can be created below it, whatever
    // rights the test runs with.
    write_file(tmp("blocker"), "a file, not a folder");
    m_manager->start_luaengine();
    std::vector<std::string> seen;
    // The three results are nil, nil and a string: snapshot returns nothing when it succeeds and
    // an error value when it cannot create its file. All three are taken in one callback, so no
    // frame passes between them.
    auto shoot = [&](running_machine &machine)
    {
        run("sc = manager.machine.screens[':screen']");
        seen.push_back(run("return tostring(sc:snapshot('%g/named.png'))"));
        seen.push_back(run("return tostring(sc:snapshot())"));
        seen.push_back(run("return type(sc:snapshot('" + tmp("blocker") + "/no.png'))"));
        machine.schedule_exit();
    };
    // A target that shows the screen, so that its frames reach the picture a snapshot draws.
    run_machine(
        [&](running_machine &machine)
        {
            machine.render().target_alloc();
            // The timer starts counting when `act` allocates the target at 1 ms, which leaves 40
            // ms for frames to be drawn into it and still ends within the 100 ms limit.
            machine.scheduler()
                .timer_alloc(timer_expired_delegate([&](s32) { shoot(machine); }, "shoot"))
                ->adjust(attotime::from_msec(40));
        },
        add_drawn_screen);
    EXPECT_EQ(seen, (std::vector<std::string>{"nil", "nil", "string"}));
    EXPECT_FALSE(std::filesystem::exists(tmp("blocker/no.png")));

    std::vector<std::string> pngs;
    // Searches the whole tree, since the name chosen for the second snapshot is not fixed here.
    // Two files in total also prove that the failed third one left nothing in this folder.
    for (auto const &e : std::filesystem::recursive_directory_iterator(snaps))
        if (e.is_regular_file())
            pngs.push_back(e.path().string());
    ASSERT_EQ(pngs.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(snaps + "/testsys/named.png"));
    std::string const script =
        "import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
        " im=Image.open(p).convert('RGB')\n"
        " print(im.size[0],im.size[1],'%02x%02x%02x'%im.getpixel((10,4)),'%02x%02x%02x'%im.getpixel((383,223)))\n";
    auto const r = zelk::test::run_command(std::string(ZELK_PYTHON3) + " -c " + zelk::test::shell_quote(script) + " " +
                                           zelk::test::shell_quote(pngs[0]) + " " + zelk::test::shell_quote(pngs[1]));
    ASSERT_EQ(r.status, 0);
    auto hex = [](u32 c)
    {
        char b[8];
        std::snprintf(b, sizeof b, "%06x", unsigned(c & 0xffffff));
        return std::string(b);
    };
    using zelk::test::screen_recorder_device;
    std::string const line = "384 224 " + hex(screen_recorder_device::rgb_pattern(10, 20)) + " " +
                             hex(screen_recorder_device::rgb_pattern(383, 239)) + "\n";
    // Both files must give the same line, so the order in which the directory walk found them does
    // not matter.
    EXPECT_EQ(r.out, line + line);
}

} // namespace

namespace
{

// The indexed screen's 256-pen palette: colours as scripts store them, reads past the table
// answered as the engine does, and pens, indirect colours or shadow tables that do not exist
// refused with an error instead of reaching past the engine's tables.
TEST_F(LuaEngine, PaletteColoursAndTheirBounds)
{
    m_manager->start_luaengine();
    // A colour given as one number is stored with its top byte, 12345678, while red, green and
    // blue apart get a full alpha: after the levels for red and blue change, green 02 remains and
    // ffaa0244 results. Reading past the 256 pens is treated in two ways: pen_color gives opaque
    // black and pen_contrast 1.0, but pen(256) raises an error. This palette has no indirect
    // colours, so even number 0 is refused.
    std::vector<std::pair<std::string, std::string>> const cases = {
        {"return p.entries .. ' ' .. p.indirect_entries .. ' ' .. p.device.tag .. ' ' .. tostring(p.shadows_enabled)",
         "256 0 :palette false"},
        {"p:set_pen_color(5, 0x12345678) return string.format('%08x', p:pen_color(5))", "12345678"},
        {"p:set_pen_color(6, 1, 2, 3) p:set_pen_red_level(6, 0xaa) p:set_pen_blue_level(6, 0x44) "
         "return string.format('%08x', p:pen_color(6))",
         "ffaa0244"},
        {"p:set_pen_contrast(6, 0.5) return p:pen_contrast(6) .. ' ' .. p:pen_contrast(999)", "0.5 1.0"},
        {"return string.format('%08x', p:pen_color(256))", "ff000000"},
        {"return p:pen(256)", "error: pen 256 out of range"},
        {"p:set_pen_color(300, 0)", "error: pen 300 out of range"},
        {"return p:indirect_color(0)", "error: indirect colour 0 out of range"},
        {"p:set_pen_indirect(0, 0)", "error: indirect colour 0 out of range"},
        {"p:set_shadow_mode(3)", "error: shadow table 3 does not exist"},
        {"return p:pen(255)", "255"},
        // The palette views hold the palette device alone, keyed by its tag, as the interface.
        {"local t = {} for tag, q in pairs(manager.machine.palettes) do t[#t + 1] = tag .. '=' .. q.entries end "
         "return table.concat(t, ',') .. ' ' .. #emu.palette_enumerator(manager.machine.root_device, 0) .. ' ' .. "
         "manager.machine.palettes[':palette'].device.tag",
         ":palette=256 0 :palette"},
    };
    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            // The palette is reached through the screen here; the final row finds the same device
            // again through the machine's palette view, by its tag.
            run("p = manager.machine.screens[':screen'].palette");
            for (auto const &c : cases)
                seen.push_back(run(c.first));
            machine.schedule_exit();
        },
        [](machine_config &config, device_t &owner)
        { add_screen_system(config, owner, zelk::test::screen_system::IND16); });
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].second) << cases[i].first;
}

} // namespace

namespace
{

// Checks the conversions between Lua words and engine values by themselves, with no manager and no
// machine, which is why this is a plain TEST and not one of the fixture's.
TEST(LuaConversions, WordTablesAndEnginePushes)
{
    // Only the exact lower-case words match; anything else takes the first entry.
    struct seek_row
    {
        char const *word;
        int origin;
    };
    // A different case, a trailing blank and an empty text all fall back to the first entry, 0.
    // Scripts get no error for a misspelled word.
    for (seek_row const &r : {seek_row{"set", 0}, {"cur", 1}, {"end", 2}, {"CUR", 0}, {"end ", 0}, {"", 0}})
        EXPECT_EQ(lua_words::seek_origin(r.word), r.origin) << '"' << r.word << '"';
    EXPECT_EQ(lua_words::movie_format("mng"), movie_recording::format::MNG);
    for (char const *word : {"MNG", "avi", "mkv"})
        EXPECT_EQ(lua_words::movie_format(word), movie_recording::format::AVI) << word;
    struct space_row
    {
        char const *word;
        int space;
    };
    // "zz" and the empty word give 1, the number of the first entry, so an unknown word cannot be
    // told from that entry by its result.
    for (space_row const &r : {space_row{"pp", 5}, {"l3", 4}, {"m", 11}, {"p3", 8}, {"o", 10}, {"zz", 1}, {"", 1}})
        EXPECT_EQ(int(lua_words::expression_space_word(r.word)), r.space) << '"' << r.word << '"';
    EXPECT_EQ(lua_words::read_or_write_word("wr"), read_or_write::READWRITE);
    EXPECT_EQ(lua_words::read_or_write_word("w"), read_or_write::WRITE);
    EXPECT_EQ(lua_words::read_or_write_word("R"), read_or_write::READ);
    EXPECT_EQ(lua_words::seq_type_word("decrement"), SEQ_TYPE_DECREMENT);
    EXPECT_EQ(lua_words::seq_type_word("increment"), SEQ_TYPE_INCREMENT);
    EXPECT_EQ(lua_words::seq_type_word("Decrement"), SEQ_TYPE_STANDARD);

    // Engine values as scripts see them, including values outside the known sets.
    lua_State *const L = luaL_newstate();
    auto pushed = [L](auto value)
    {
        lua::push(L, value);
        // The text is copied into a std::string before the pop, because the pointer from
        // lua_tostring is valid only while the value is on the stack. nil is handled first, as
        // lua_tostring would return a null pointer for it.
        std::string const text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    };
    EXPECT_EQ(pushed(screen_type_enum(1)), "raster");
    EXPECT_EQ(pushed(SCREEN_TYPE_SVG), "svg");
    // The casts make values that no enumerator has. Each type gives a fixed word for them,
    // "unknown" or "invalid", instead of failing.
    EXPECT_EQ(pushed(screen_type_enum(5)), "unknown");
    EXPECT_EQ(pushed(map_handler_type(7)), "delegate");
    EXPECT_EQ(pushed(map_handler_type(13)), "submap");
    EXPECT_EQ(pushed(map_handler_type(14)), "unknown");
    EXPECT_EQ(pushed(util::endianness(1)), "big");
    EXPECT_EQ(pushed(util::endianness::little), "little");
    EXPECT_EQ(pushed(image_init_result::PASS), "pass");
    EXPECT_EQ(pushed(image_init_result::FAIL), "fail");
    EXPECT_EQ(pushed(image_init_result(7)), "invalid");
    EXPECT_EQ(pushed(std::error_condition()), "nil");
    // A default error condition means success and becomes nil; a real one becomes its message. The
    // wording depends on the C++ library, so the test asks just for some text.
    std::string const failed = pushed(std::make_error_condition(std::errc::no_such_file_or_directory));
    EXPECT_NE(failed, "nil");
    EXPECT_FALSE(failed.empty());
    lua_close(L);
}

// Tags, relatives, registers through the owning interface, ROM entries and parameters.
TEST_F(LuaEngine, DeviceMembersRegistersAndRoms)
{
    m_manager->start_luaengine();
    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            // regs.state is kept in the global s for the rows and for the check after the run,
            // where its entries must be refused.
            run("m = manager.machine root = m.root_device regs = m.devices[':regs'] s = regs.state");
            // 0x1ff written to the 8-bit register reads back as 255. PRESAVES counts
            // notifications: two reads in a row differ by 1, and after a write to R8 the next read
            // is 2 higher, one for the write and one for itself. -1 stored in the unsigned 64-bit
            // register comes back as a float equal to 2^64. The parameter row adds "speed" twice
            // and the first value, "slow", stays.
            for (char const *code : {
                     "return tostring(root) .. ' ' .. tostring(regs)",
                     "return tostring(root:siblingdevice('^')) .. ' ' .. root:siblingtag('x') .. ' ' .. "
                     "root:siblingdevice('').tag .. ' ' .. "
                     "root:siblingdevice(':regs').tag .. ' ' .. tostring(root:siblingdevice('regs'))",
                     "return regs:siblingdevice('^').tag .. ' ' .. regs:siblingdevice('other').tag .. ' ' .. "
                     "regs:siblingtag('other') .. ' ' "
                     ".. regs:subtag('x') .. ' ' .. regs:subdevice('').tag .. ' ' .. "
                     "tostring(regs:siblingdevice('nothing'))",
                     "return tostring(next(m.devices[':other'].state)) .. ' ' .. tostring(next(regs.spaces))",
                     "return s.R8:name() .. ' ' .. tostring(s.R8:is_visible()) .. ' ' .. tostring(s.HID:is_visible()) "
                     ".. ' ' .. "
                     "tostring(s.R8:is_divider())",
                     "local n = 0 for _, e in pairs(s) do if e:is_divider() then n = n + 1 end end return n",
                     "s.R8.value = 0x1ff return s.R8.value",
                     // Each read runs the notifications once; a write runs them after setting.
                     "local a = s.PRESAVES.value local b = s.PRESAVES.value s.R8.value = 1 return (b - a) .. ' ' .. "
                     "(s.PRESAVES.value - b)",
                     "s.WIDE.value = -1 return math.type(s.WIDE.value) .. ' ' .. tostring(s.WIDE.value == 2^64)",
                     "s.WIDE.value = 2.5 return s.WIDE.value",
                     "return s.R8.name()",
                     "regs.tag = 'x'",
                     "local r = regs.roms local n = 0 for k in pairs(r) do n = n + 1 end "
                     "return n .. ' ' .. r.rgn:name() .. ' ' .. r.rgn:length() .. ' ' .. r.rgn:offset() .. ' ' .. "
                     "r.rgn:flags() % 16",
                     "local p = m.parameters p:add(':regs:speed', 'slow') p:add(':regs:speed', 'fast') "
                     "return regs:parameter('speed') .. ' ' .. p:lookup(':regs:speed') .. ' [' .. "
                     "regs:parameter('none') .. ']' .. "
                     "' [' .. p:lookup('speed') .. ']'",
                 })
                seen.push_back(run(code));
            machine.schedule_exit();
        },
        [](machine_config &config, device_t &)
        {
            config.device_add("regs", LUA_STATE_DEVICE, 0);
            config.device_add("other", RUN_LOG_DEVICE, 0);
        });
    std::vector<std::string> const expected = {
        "testsys(:) lua_state(:regs)",
        "nil x : :regs nil",
        ": :other :other :regs:x :regs nil",
        "nil nil",
        "R8 true false false",
        "1",
        "255",
        "1 2",
        "float true",
        "3",
        "error: " + std::string(lua::nil_self),
        "error: sol: cannot write to a readonly property",
        "1 rgn 16 0 1",
        "slow slow [] []",
    };
    EXPECT_EQ(seen, expected);
    // The object's serial is checked before the entry is touched.
    EXPECT_EQ(run("return s.R8.value"), "error: dev_state object belongs to a machine that has ended");
}

// The tape deck, an image device with two formats, one that resets on load, and two slots; the
// machine's views of them, the objects of the first machine after a hard reset, and the image
// mounted by the second machine.
TEST_F(LuaEngine, MediaSlotsAndTheirViews)
{
    m_manager->start_luaengine();
    std::string const made = tmp("made.img");
    std::string const later = tmp("later.img");
    // The file has to exist before the run, since loading it is what triggers the hard reset.
    // made.img, in contrast, must not be prepared: the first machine creates it through the
    // device.
    write_file(later, "0123");
    std::vector<std::string> first, second;
    // Counts the machines. The first one runs the long list and ends with a load that asks for a
    // hard reset; the second one checks what the reset left behind and ends the run.
    int machines = 0;
    run_machine(
        [&](running_machine &machine)
        {
            if (++machines == 1)
            {
                run("m = manager.machine c = m.cassettes[':cass'] i = m.images[':img'] f = i.formatlist");
                // The codes are strings and not literals, because some contain paths of the
                // working folder. Their order matters: the tape goes from stopped to playing to
                // recording, the image is created and then unloaded. The load that leaves a hard
                // reset pending has to be last, as this machine ends after it.
                for (std::string const &code : std::vector<std::string>{
                         "return #m.cassettes .. #m.images .. #m.slots .. ' ' .. #emu.image_enumerator(m.root_device, "
                         "0) .. "
                         "#emu.cassette_enumerator(c, 0) .. #emu.slot_enumerator(m.devices[':slot'], 0) .. ' ' .. "
                         "tostring(m.palettes[':cass']) .. ' ' .. emu.image_enumerator(m.root_device):index_of(i)",
                         "return c.tag .. ' ' .. c.image_type_name .. ' ' .. c.device.tag .. ' ' .. c.length .. ' ' .. "
                         "tostring(c.filename) "
                         ".. ' ' .. tostring(c.exists) .. ' ' .. m.images:index_of(c)",
                         "c:stop() c.motor_state = false return tostring(c.motor_state) .. tostring(c.speaker_state) "
                         ".. tostring(c.is_stopped)",
                         "c:play() return tostring(c.is_playing) .. tostring(c.motor_state)",
                         "c.motor_state = true c:reverse() c:seek(5, 'END') c:seek(1) return tostring(c.motor_state) "
                         ".. c.position",
                         "c:record() c:forward() return tostring(c.is_recording)",
                         "return #f .. ' ' .. f.fb.description .. ' ' .. table.concat(f:at(1).extensions, ',') .. ' ' "
                         ".. "
                         "tostring(f:index_of(f:at(1))) .. ' ' .. f:index_of(f.fb) .. ' ' .. tostring(f[1]) .. ' ' .. "
                         "f:at(2).option_spec",
                         "local t = {} for name, x in pairs(f) do t[#t + 1] = name .. '=' .. x.name end return "
                         "table.concat(t, ',')",
                         "return i:create('" + made +
                             "') .. ' ' .. tostring(i.exists) .. ' ' .. i.filename .. ' ' .. tostring(i.readonly)",
                         "i:unload() return tostring(i.filename) .. ' ' .. tostring(i.exists) .. ' ' .. "
                         "tostring(i.software_longname) .. ' ' .. "
                         "tostring(i.loaded_through_softlist) .. ' [' .. i.software_list_name .. ']'",
                         "return i:load('" + tmp("missing.img") + "')",
                         "local s = m.slots[':slot'] local o = s.options return s.default_option .. ' ' .. "
                         "tostring(s.fixed) .. ' ' .. "
                         "tostring(s.has_selectable_options) .. ' ' .. #o .. ' ' .. tostring(o.internal.selectable) .. "
                         "' ' .. "
                         "o.card.device_shortname .. ' ' .. o.card.device_fullname .. ' ' .. tostring(o[1]) .. ' ' .. "
                         "tostring(o:at(1) ~= nil) .. ' ' .. s.device.tag .. ' ' .. tostring(o.card.default_bios)",
                         "return tostring(m.slots[':fixed'].has_selectable_options) .. ' ' .. "
                         "tostring(m.slots[':fixed'].fixed)",
                         "local o = m.options:slot_option('slot') return o.value .. ' [' .. o.specified_value .. '] ' "
                         ".. "
                         "tostring(m.options:slot_option('nothing'))",
                         "local o = m.options:slot_option('slot') o:specify('bus,bios=one') local a = "
                         "o.specified_value .. ' ' .. o.bios "
                         "o:specify('bus', 'two') return a .. ' ' .. o.value .. ' ' .. o.bios .. ' [' .. "
                         "o.default_card_software .. ']'",
                         "old_c = c r = m.images[':rimg'] return r:load('" + later +
                             "') .. ' ' .. tostring(r.exists) .. ' ' .. "
                             "tostring(m.hard_reset_pending)",
                     })
                    first.push_back(run(code));
            }
            else
            {
                // Objects of the first machine are still in the globals old_c, c and f and must
                // all be refused. The image is then looked up anew, and the second machine has
                // mounted the file that the first one loaded.
                for (char const *code :
                     {"return old_c.tag", "return c:play()", "return #f",
                      "local r = manager.machine.images[':rimg'] return tostring(r.exists) .. ' ' .. r.filename"})
                    second.push_back(run(code));
                machine.schedule_exit();
            }
        },
        [](machine_config &config, device_t &)
        {
            // The speaker comes before the cassette, whose route names it "mono". This function
            // configures both machines, so the second has the same devices under the same tags.
            auto &speaker = dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0));
            speaker.front_center();
            auto &cass = dynamic_cast<cassette_image_device &>(*config.device_add("cass", CASSETTE, 0));
            cass.add_route(ALL_OUTPUTS, "mono", 1.0);
            auto &img = dynamic_cast<test_image_device &>(*config.device_add("img", TEST_IMAGE_DEVICE, 0));
            img.add_format("fa", "Format A", "x,y,z", "");
            img.add_format("fb", "Format B", "b", "S[1]-2;");
            dynamic_cast<test_image_device &>(*config.device_add("rimg", TEST_IMAGE_DEVICE, 0)).set_reset_on_load(true);
            test_slot_device::add(config, "slot", "card");
            test_slot_device::add(config, "fixed", "card", true);
        });
    // The first row reads 1 cassette, 3 images and 2 slots, since the cassette is an image device
    // too. Depth 0 from the root finds no image, while the same depth from a cassette or a slot
    // finds that device itself.
    std::vector<std::string> const first_expected = {
        "132 011 nil 2",
        ":cass cassette :cass 0.0 nil false 1",
        "falsetruetrue",
        "truefalse",
        "true0.0",
        "true",
        "2 Format B x,y,z nil 2 nil S[1]-2;",
        "fa=fa,fb=fb",
        "pass true " + made + " false",
        "nil false nil false []",
        "fail",
        "card false true 3 false test_card Test Card nil true :slot nil",
        "false true",
        "card [] nil",
        "bus,bios=one one bus two []",
        "pass false true",
    };
    EXPECT_EQ(first, first_expected);
    std::vector<std::string> const second_expected = {
        "error: cassette object belongs to a machine that has ended",
        "error: cassette object belongs to a machine that has ended",
        "error: image_interface_formats object belongs to a machine that has ended",
        "true " + later,
    };
    EXPECT_EQ(second, second_expected);
    EXPECT_EQ(machines, 2);
}

// The machine's video, sound, output and parameter managers and the UI manager.
TEST_F(LuaEngine, ManagersOfTheMachine)
{
    m_manager->start_luaengine();
    // There is no UI manager before a machine runs, and the property gives nil instead of an
    // error. The same member is an object inside the run below.
    EXPECT_EQ(run("return manager.ui"), "nil");
    std::vector<std::string> seen;
    run_machine(
        [&](running_machine &machine)
        {
            // Besides the managers it keeps one options entry of the UI and one of the front end
            // in globals. After the run the two are compared: the first belongs to the machine,
            // the second to the manager. The loop stops at the first entry because any one will
            // do.
            run("m = manager.machine v = m.video so = m.sound o = m.output u = manager.ui ui_options = u.options "
                "front_options = manager.options front_entry = front_options.entries.speed "
                "for _, e in pairs(ui_options.entries) do ui_entry = e break end");
            // Values are clamped or converted: a frameskip of 25 becomes 10 and -5 becomes -1, an
            // attenuation of -12.7 is cut to -12, NaN gives 0, and values beyond the range stop at
            // 10^9 with their sign. Unknown outputs read as 0. Rows that switch something on
            // switch it off again, so that they do not affect the ones after them.
            for (char const *code : {
                     "v.frameskip = 25 local a = v.frameskip v.frameskip = -5 return a .. ' ' .. v.frameskip .. ' ' .. "
                     "v.effective_frameskip",
                     "return v.speed_factor .. ' ' .. tostring(v.is_recording) .. ' ' .. tostring(v.snap_native)",
                     "v.throttled = false v.throttle_rate = 2 return tostring(v.throttled) .. ' ' .. v.throttle_rate",
                     "so.attenuation = -12.7 return so.attenuation",
                     "so.attenuation = 0/0 return so.attenuation",
                     "so.attenuation = 2^40 local a = so.attenuation so.attenuation = -1/0 local b = so.attenuation "
                     "so.attenuation = 0 return a .. ' ' .. b",
                     "return tostring(so:start_recording()) .. ' ' .. tostring(so.recording)",
                     "so.ui_mute = true local a = tostring(so.ui_mute) .. tostring(so.muted) so.ui_mute = false "
                     "return a .. ' ' .. tostring(so.ui_mute) .. tostring(so.system_mute) .. "
                     "tostring(so.debugger_mute)",
                     "return #so:get_samples() % 4",
                     "o:set_indexed_value('led', 3, 7) return o:get_value('led3') .. ' ' .. o:get_indexed_value('led', "
                     "3) .. ' ' .. "
                     "o:get_value('nope') .. ' ' .. o:name_to_id('nope') .. ' ' .. tostring(o:id_to_name(123456)) .. ' "
                     "' .. "
                     "o:id_to_name(o:name_to_id('led3'))",
                     "return math.type(m.samplerate) .. ' ' .. tostring(m.samplerate > 0) .. ' ' .. "
                     "m.screens:at(1).tag .. ' ' .. "
                     "m.screens:at(1).screen_type",
                     "return tostring(u ~= nil) .. ' ' .. type(u.options.entries) .. ' ' .. tostring(u.menu_active)",
                     "u.show_profiler = true u.single_step = true local a = tostring(u.show_profiler) .. "
                     "tostring(u.single_step) "
                     "u.show_profiler = false u.single_step = false return a",
                     "u.show_fps = true local a = u.show_fps u.show_fps = false return tostring(a) .. "
                     "tostring(u.show_fps)",
                     "return type(u:get_general_input_setting(1)) .. type(u:get_general_input_setting(1, 0))",
                     "return u:get_general_input_setting('x')",
                 })
                seen.push_back(run(code));
            // Fast-forward is switched on from C++ for this single reading, which gives 11, above
            // the highest setting of 10. It is switched off again before the machine ends.
            machine.video().set_fastforward(true);
            seen.push_back(run("return v.effective_frameskip"));
            machine.video().set_fastforward(false);
            machine.schedule_exit();
        },
        add_drawn_screen);
    std::vector<std::string> const expected = {
        "10 -1 0",
        "1000 false false",
        "false 2.0",
        "-12",
        "0",
        "1000000000 -1000000000",
        "false false",
        "truetrue falsefalsefalse",
        "0",
        "7 7 0 0 nil led3",
        "integer true :screen raster",
        "true table false",
        "truetrue",
        "truefalse",
        "stringstring",
        "error: sol: no matching function call takes this number of arguments and the specified types",
        "11",
    };
    EXPECT_EQ(seen, expected);
    // Objects taken from the machine raise an error naming their kind, whereas the front end's
    // options answer as before, the speed entry with 1.0.
    EXPECT_EQ(run("return u.show_fps"), "error: ui object belongs to a machine that has ended");
    // What the UI manager hands out ends with it; the front end's options do not.
    EXPECT_EQ(run("return ui_options:help()"), "error: core_options object belongs to a machine that has ended");
    EXPECT_EQ(run("return ui_entry:value()"), "error: core_options_entry object belongs to a machine that has ended");
    EXPECT_EQ(run("return type(front_options:help()) .. ' ' .. front_entry:value()"), "string 1.0");
    EXPECT_EQ(run("return v.frameskip"), "error: video object belongs to a machine that has ended");
}

// The autoboot script keeps its globals across a soft reset; the next machine gets a fresh
// environment.
TEST_F(LuaEngine, AutobootGlobalsLastForOneMachine)
{
    m_manager->start_luaengine();
    // record() and its list live in the main state, so they survive every reset and collect the
    // counts of both machines. The script can call the function although its own globals are kept
    // apart.
    run("seen = {} function record(n) seen[#seen + 1] = n end");
    write_file(tmp("auto.lua"), "runs = (runs or 0) + 1 record(runs)");
    m_options.set_value("autoboot_script", tmp("auto.lua"), OPTION_PRIORITY_CMDLINE);
    m_options.set_value("autoboot_delay", 0, OPTION_PRIORITY_CMDLINE);
    int machines = 0;
    // The first machine asks for a soft reset at 1 ms and a hard one 1 ms later, and the second
    // machine exits at once. The script therefore runs three times.
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      if (++machines == 1)
                      {
                          machine.schedule_soft_reset();
                          machine.scheduler()
                              .timer_alloc(
                                  timer_expired_delegate([&machine](s32) { machine.schedule_hard_reset(); }, "hard"))
                              ->adjust(attotime::from_msec(1));
                      }
                      else
                          machine.schedule_exit();
                  }),
              0);
    EXPECT_EQ(machines, 2);
    // 1 and 2 come from the first machine, before and after the soft reset. The second machine
    // starts again at 1 because it has a new environment, and the main state never sees `runs`.
    EXPECT_EQ(run("return table.concat(seen, ' ') .. ' ' .. tostring(runs)"), "1 2 1 nil");
}

} // namespace

namespace
{

// A system record's orientation from its low three flag bits and its compatible system, on
// copies of the test system's record.
TEST_F(LuaEngine, SystemRecordOrientationAndCompatibility)
{
    engine().initialize();
    lua_State *const L = engine().state();
    struct row
    {
        std::uint32_t flags;
        char const *compatible;
        char const *expected;
    };
    // The low three bits select the orientation: 0, 5, 3 and 6 are the four rotations, other
    // combinations are "undefined". The last row sets a higher bit as well, which must not change
    // the answer. A compatible system of "0" means none and reads as nil, like a null pointer.
    row const rows[] = {{0, nullptr, "rot0 nil"},
                        {5, "0", "rot90 nil"},
                        {3, "other", "rot180 other"},
                        {6, nullptr, "rot270 nil"},
                        {1, nullptr, "undefined nil"},
                        {7, nullptr, "undefined nil"},
                        {0x40 | 2, nullptr, "undefined nil"}};
    for (row const &r : rows)
    {
        // Fetches a new copy for each row, so the changes of one row are not carried into the next
        // and the engine's own record is left alone.
        ASSERT_EQ(run("record = emu.driver_find('testsys') return record.parent"), "0");
        lua_getglobal(L, "record");
        auto *const copy = static_cast<game_driver *>(lua::to_pointer(L, -1, lua::record_of<game_driver>(L)));
        // The value can be popped before the pointer is used, because the global `record` keeps
        // the Lua object, and with it the C++ copy, alive.
        lua_pop(L, 1);
        ASSERT_NE(copy, nullptr);
        copy->flags = machine_flags::type(r.flags);
        copy->compatible_with = r.compatible;
        EXPECT_EQ(run("return record.orientation .. ' ' .. tostring(record.compatible_with)"), r.expected) << r.flags;
    }
    // Looks at the copy of the last row, whose flags are 0x42. The same two members are plain flag
    // tests, so no extra row is needed for them.
    EXPECT_EQ(run("return tostring(record.not_working) .. ' ' .. tostring(record.supports_save)"), "true false");
}

} // namespace

namespace
{

// Each of luatest's screens: its snapshot "shots/%g.png" lands as shots/luatest.png under the
// snapshot folder, accepted by pngcheck and equal pixel for pixel (read by PIL) to the bytes its
// pixels() gives: the RGB screen as drawn, the indexed one through its palette's indirect
// colours, with one pen changed from Lua.
TEST_F(LuaEngine, SnapshotsEqualThePixelsScriptsRead)
{
    ZELK_REQUIRE_TOOL("python3");
    ZELK_REQUIRE_TOOL("pngcheck");
    std::string const snaps = tmp("snaps");
    // Both screens use the same snapshot name and so the same file. Each picture is moved away
    // before the next is taken, or the second would collide with the first.
    std::string const png = snaps + "/shots/luatest.png";
    m_options.set_value("snapshot_directory", snaps, OPTION_PRIORITY_CMDLINE);
    // Each screen's snapshot shows that screen alone.
    m_options.set_value("snapview", "native", OPTION_PRIORITY_CMDLINE);
    m_manager->start_luaengine();
    m_system = "luatest";
    struct row
    {
        char const *tag;
        int width, height;
        int colours; // distinct colours drawn
    };
    // The first screen is drawn with a different colour for each pixel, 320 * 240 = 76800 of them.
    // The second shows the 8 indirect colours and the one that pen 1 is given below, 9 together.
    row const rows[] = {{":screen", 320, 240, 320 * 240}, {":lcd", 256, 224, 9}};
    std::vector<std::string> seen;
    auto shoot = [&](running_machine &machine)
    {
        for (row const &r : rows)
        {
            std::string const name = std::string(r.tag + 1);
            // Picture and raw data are taken in the same chunk, so no frame can be drawn between
            // them and a difference must come from the conversion.
            seen.push_back(run(std::string("local sc = manager.machine.screens['") + r.tag +
                               "'] local made = sc:snapshot('shots/%g.png') "
                               "local data, w, h = sc:pixels() local f = io.open('" +
                               tmp(name + ".raw") +
                               "', 'wb') f:write(data) f:close() "
                               "return tostring(made) .. ' ' .. #data .. ' ' .. w .. ' ' .. h"));
            // The form with an error code does not throw when the picture is missing. The failure
            // is reported later by the check that the moved file exists, outside the machine's
            // callback.
            std::error_code ec;
            std::filesystem::rename(png, tmp(name + ".png"), ec);
        }
        machine.schedule_exit();
    };
    int const status = run_machine(
        [&](running_machine &machine)
        {
            // Targets that show the screens, so that their frames reach the pictures snapshots draw.
            machine.render().target_alloc();
            // The second target is switched to view 1, so that the second screen gets shown as
            // well.
            machine.render().target_alloc()->set_view(1);
            // Pen 1 leaves the indirect colours for one of its own.
            run("manager.machine.palettes[':palette']:set_pen_color(1, 0x10, 0x20, 0x30)");
            machine.scheduler().timer_set(attotime::from_msec(40),
                                          timer_expired_delegate([&](s32) { shoot(machine); }, "shoot"));
        });
    ASSERT_EQ(status, 0);
    // Four bytes per pixel: 320 * 240 * 4 is 307200 and 256 * 224 * 4 is 229376.
    EXPECT_EQ(seen, (std::vector<std::string>{"nil 307200 320 240", "nil 229376 256 224"}));
    // The raw bytes are little-endian 0xAARRGGBB words.
    std::string const script =
        "import sys, struct\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "data = open(sys.argv[2], 'rb').read()\n"
        "words = struct.unpack('<%dI' % (len(data) // 4), data)\n"
        "want = [((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in words]\n"
        "got = list(im.getdata())\n"
        "print(im.size[0], im.size[1], len(set(want)), (16, 32, 48) in want, sum(a != b for a, b in zip(got, want)))\n";
    for (row const &r : rows)
    {
        std::string const name = std::string(r.tag + 1);
        ASSERT_TRUE(std::filesystem::exists(tmp(name + ".png"))) << r.tag;
        // pngcheck examines the file's structure by itself, since an image reader may accept files
        // with defects.
        auto const checked = zelk::test::run_command("pngcheck " + zelk::test::shell_quote(tmp(name + ".png")));
        EXPECT_EQ(checked.status, 0) << r.tag << ": " << checked.out;
        auto const judged = zelk::test::run_command(
            std::string(ZELK_PYTHON3) + " -c " + zelk::test::shell_quote(script) + " " +
            zelk::test::shell_quote(tmp(name + ".png")) + " " + zelk::test::shell_quote(tmp(name + ".raw")));
        ASSERT_EQ(judged.status, 0) << judged.out;
        bool const indexed = std::string(r.tag) == ":lcd";
        // The final 0 is the number of differing pixels. The colour count in front of it guards
        // against two equal but empty pictures.
        EXPECT_EQ(judged.out, std::to_string(r.width) + " " + std::to_string(r.height) + " " +
                                  std::to_string(r.colours) + (indexed ? " True" : " False") + " 0\n")
            << r.tag;
    }
}

} // namespace
