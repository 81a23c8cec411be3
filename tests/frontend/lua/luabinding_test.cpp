// Scripts over the machine's input (ports and fields, the natural keyboard, host codes,
// sequences and pollers, the user interface's input) and its render side (bounds and colours,
// palettes, targets, containers and the render manager).
#include "frontend/luaengine.h"
#include "luarun.h"
#include "frontend/zelkmgr.h"
#include "frontend/zelkui.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcpu.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/natkeyboard.h"
#include "emu/render/render.h"
#include "lib/util/xmlfile.h"
#include "emu/schedule.h"
#include "emu/screen.h"

#include "tests/support/debugrig.h"
#include "tests/support/fielddevices.h"
#include "tests/support/inputtestmodule.h"
#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/screensystems.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace zelk::test;

namespace
{

using cases = std::vector<std::pair<std::string, std::string>>;

// Fixture around one zelk_machine_manager and its Lua engine. run() evaluates a chunk in the
// engine's state, and run_machine() executes the system testsys with the devices a test chooses
// and calls the test back inside emulated time. The Lua state outlives the machine, so globals
// assigned during a run are still there once it has ended. Several tests use this to check that an
// object kept from an ended machine raises an error when a script touches it.
class LuaBindings : public WorkingFolderTest
{
protected:
    // The options are set before the manager is created and the Lua engine started, so that both
    // begin with them. Plugins, ini files and cfg files are looked up under the test's own folder,
    // which keeps a host's settings out of the results and keeps settings written by a run out of
    // the host's folders.
    LuaBindings()
    {
        m_options.set_value("nvram_save", "0", OPTION_PRIORITY_CMDLINE);
        m_options.set_value("pluginspath", tmp("plugins"), OPTION_PRIORITY_CMDLINE);
        m_options.set_value("inipath", tmp("ini"), OPTION_PRIORITY_CMDLINE);
        m_options.set_value("cfg_directory", tmp("cfg"), OPTION_PRIORITY_CMDLINE);
        // Without throttling, emulated time is not held back to the pace of the host's clock, so a
        // run of some emulated milliseconds ends as soon as the host has computed it.
        m_options.set_value("throttle", 0, OPTION_PRIORITY_CMDLINE);
        m_manager = zelk_machine_manager::instance(m_options, m_osd);
        m_manager->start_luaengine();
    }
    // A destructor's body runs before the members are destroyed, so the manager goes while the
    // options and the OSD object it was created with still exist. Leaving this to member
    // destruction would not work, because m_manager is a plain pointer.
    ~LuaBindings() override { zelk_machine_manager::destroy(); }

    // A chunk's first result as text, or "error: " and the message.
    std::string run(std::string const &code)
    {
        lua_State *const L = m_manager->lua().state();
        // Loading compiles the text without running it. A syntax error therefore ends here, with
        // the load status and the message as the result, while an error raised during execution
        // comes from run_loaded_chunk() below.
        lua_engine::load_result loaded = m_manager->lua().load_string(code);
        if (!loaded.valid())
            return std::string(loaded.status) + ": " + loaded.error;
        // The loaded chunk is held as a reference into Lua's registry. This pushes the function
        // itself onto the stack, where run_loaded_chunk() expects it. The local variable loaded
        // must stay in scope until the call has returned, since it is what holds the chunk.
        lua_rawgeti(L, LUA_REGISTRYINDEX, loaded.chunk->ref());
        return run_loaded_chunk(L);
    }

    // Runs each case in order; the results, for comparison with the expected texts.
    void expect_cases(cases const &list)
    {
        // The cases share one Lua state and run in list order, so a global assigned by one case is
        // there for the cases after it, and several lists depend on that. Moving, removing or
        // inserting a case can change the result of later ones. A mismatch is reported with its
        // chunk and the loop goes on.
        for (auto const &[code, expected] : list)
            EXPECT_EQ(run(code), expected) << code;
    }

    // testsys with the devices `configure` adds and a standard keyboard of the test input
    // module; `act` runs at 1 ms of emulated time and schedules the end.
    int run_machine(std::function<void(running_machine &)> act,
                    std::function<void(machine_config &, device_t &)> configure)
    {
        // Execution happens in three stages: the scenario is filled in, the scope puts it into
        // force, and execute() runs the machine to its end. The return value is that of execute(),
        // which the tests expect to be 0.
        run_scenario scenario;
        scenario.configure = std::move(configure);
        // A limit of five emulated seconds, for a run whose act never reaches its schedule_exit(),
        // for instance because an ASSERT left the callback early. The tests here end well before
        // it, the longest after about 1.2 s.
        scenario.exit_after = attotime::from_seconds(5);
        // act is captured by value and copied again into the timer's delegate, because it is
        // called later, after this start function has returned.
        scenario.on_machine_start = [this, act](running_machine &machine)
        {
            // The keyboard is added when the machine starts because it registers with that
            // machine's input manager. As device 0 of the keyboard class it is what tokens such as
            // KEYCODE_A refer to, and tests press its keys by writing to m_keys.value().
            m_keys.add_standard_items(
                m_keys.add_device(machine.input(), DEVICE_CLASS_KEYBOARD, "Test Keyboard", "kbd0"));
            // A timer calls act instead of the start function calling it directly, so scripts run
            // from the scheduler with the machine already under way, and timers they or the tests
            // add count from 1 ms.
            machine.scheduler()
                .timer_alloc(timer_expired_delegate([act, &machine](s32) { act(machine); }, "act"))
                ->adjust(attotime::from_msec(1));
        };
        // The scope has to exist before execute() and last until it returns, since that is the
        // time in which the machine is configured and started from the scenario. The scenario is
        // moved into it and must not be used afterwards.
        run_scenario_scope scope(std::move(scenario));
        m_options.set_system_name("testsys");
        // The capture covers execute() alone. Its texts are copied into the members before it goes
        // out of scope, so that a test can print m_errors with a failed expectation and search
        // m_warnings after the machine has gone.
        output_capture capture;
        int const result = m_manager->execute();
        m_errors = capture.errors();
        m_warnings = capture.warnings();
        return result;
    }

    emu_options m_options;
    test_osd_interface m_osd;
    // Obtained from instance() and given back through destroy(), so the fixture must not delete
    // it.
    zelk_machine_manager *m_manager = nullptr;
    input_test_module m_keys; // outlives the machine that reads it
    // What the last run_machine() captured; both texts are empty until it has returned. A callback
    // that wants output during the run opens an output_capture of its own.
    std::string m_errors;
    std::string m_warnings;
};

// Gives the scripts the tags they address: ":inp" with the ports in, dsw, keys, adj and ana, and
// ":pad" with the port pad. The case that lists io.ports counts these six, so another port on
// either device changes its expected text.
void input_devices(machine_config &config, device_t &)
{
    config.device_add("inp", TEST_INPUT_DEVICE, 0);
    config.device_add("pad", TEST_KEYPAD_DEVICE, 0);
}

// The port manager's type table, ports and fields.
TEST_F(LuaBindings, PortsFieldsAndTypes)
{
    // Globals used by the cases and by the later steps of this test. The name io hides Lua's own
    // file library for the rest of this state, and in_ has its underscore because "in" is a
    // reserved word in Lua. The text needs manager.machine, so it can be run only while the
    // machine exists.
    std::vector<std::string> const prelude = {
        "io = manager.machine.ioport in_ = manager.machine.input p = io.ports[':inp:in'] "
        "dsw = io.ports[':inp:dsw'].fields function tok(s) return in_:seq_to_tokens(s) end"};
    // Types are plain numbers here, and players count from 0 in scripts but from 1 in tokens: type
    // 64 of player 1 has the token P2_BUTTON1, and setting a field's player to 2 makes
    // count_players() return 3. p:field() takes a bit mask, not an index, so p:field(6) finds the
    // field that holds bits 2 and 4. The analog field ranges from 16 to 240: 0x200 reads back as
    // f0, -5 and 0 both as 10, and after clear_value() the port returns to 80.
    cases const list = {
        // Types and players without a row of the table are answered without one.
        {"return io:type_name(9999) .. ' ' .. io:type_group(9999) .. ' ' .. io:type_group(64, 12) .. ' ' .. "
         "io:input_type_to_token(9999, 3)",
         "??? 13 13 TYPE_OTHER(9999,3)"},
        {"return tostring(io:type_pressed(9999, 0)) .. ' ' .. tostring(io:type_seq(9999, 0).empty) .. ' ' .. "
         "tostring(io:type_seq(-1, nil).empty)",
         "false true true"},
        {"io:set_type_seq(9999, 40, nil, emu.input_seq()) return 'ok'", "ok"},
        {"return table.concat({io:token_to_input_type('TYPE_OTHER(12,3)')}, ' ') .. ' ' .. "
         "table.concat({io:token_to_input_type('NOPE')}, ' ') "
         ".. ' ' .. table.concat({io:token_to_input_type(io:input_type_to_token(65, 1))}, ' ')",
         "12 3 3 0 65 1"},
        {"return io:type_name(64) == io:type_name(64, 0) and io:type_group(64) == 1 and io:type_name(64, 256) == "
         "io:type_name(64, 0)",
         "true"},
        // The overloads match by count: a type alone is no variant of type_seq, a nil player is player 1.
        {"return select(2, pcall(io.type_seq, io, 64))", std::string(lua::no_match)},
        {"return tok(io:type_seq(64, nil)) == tok(io:type_seq(64, 0, 'standard')) and tok(io:type_seq(64, 0, "
         "'INCREMENT')) == tok(io:type_seq(64, 0, '')) "
         "and io:type_seq(64, 0, 'increment').empty and not io:type_seq(64, nil).empty",
         "true"},
        {"old = tok(io:type_seq(64, 0)) io:set_type_seq(64, nil, nil, in_:seq_from_tokens('keycode_z')) local a = "
         "tok(io:type_seq(64, nil)) "
         "local d = emu.input_seq() d:set_default() io:set_type_seq(io.types[1], nil, d) io:set_type_seq(64, 0, "
         "'standard', d) "
         "return a .. ' ' .. tostring(tok(io:type_seq(64, 0)) == old)",
         "KEYCODE_Z true"},
        // Each read of the type table is a new copy.
        {"local t = io.types local n = #t t[1] = nil return tostring(n == #io.types and n > 200 and io.types[1] ~= "
         "nil) .. ' ' .. "
         "tostring(io:type_pressed(io.types[1]))",
         "true false"},
        {"local e for _, r in ipairs(io.types) do if r.type == 64 and r.player == 1 then e = r end end "
         "return table.concat({e.group, e.token, tostring(e.is_analog), tostring(e.name == io:type_name(64, 1))}, ' ')",
         "2 P2_BUTTON1 false true"},
        {"return io:count_players()", "1"},
        // Ports: the view, the device lookup, the bits the fields take.
        {"return p.tag .. ' ' .. p.device.tag .. ' ' .. string.format('%x', p.active) .. ' ' .. "
         "tostring(io.ports[':none']) .. ' ' .. "
         "manager.machine.devices[':inp']:ioport('dsw').tag .. ' ' .. "
         "tostring(manager.machine.devices[':inp']:ioport('x'))",
         ":inp:in :inp 10f nil :inp:dsw nil"},
        {"local t = {} for tag in pairs(io.ports) do t[#t + 1] = tag end return table.concat(t, ',') .. ' ' .. "
         "#io.ports",
         ":inp:adj,:inp:ana,:inp:dsw,:inp:in,:inp:keys,:pad:pad 6"},
        {"return tostring(p:field(0)) .. ' ' .. p:field(6).name .. ' ' .. select(2, pcall(function() return "
         "p:field(0x200).type_class end))",
         "nil Turbo caught (...) exception"},
        // Fields by display name and by own name; a later field wins a shared name.
        {"local f = p.fields f.Turbo.live.name = 'Shown' f = p.fields local t = {} for k in pairs(f) do t[#t + 1] = k "
         "end table.sort(t) "
         "local r = table.concat(t, ',') .. ' ' .. f.Fire.mask .. ' ' .. f.Shown.mask .. ' ' .. f.Turbo.default_name "
         ".. ' ' .. f.Turbo.name "
         "f.Turbo.live.name = '' return r",
         "Fire,Lamp,P1 Button 1,Shown,Turbo 8 2 Turbo Shown"},
        {"local f = p:field(1) return table.concat({f.type, f.player, f.mask, f.defvalue, tostring(f.minvalue), "
         "tostring(f.sensitivity), "
         "f.type_class, tostring(f.enabled), tostring(f.toggle), tostring(p:field(2).toggle), f.user_value}, ' ')",
         "64 0 1 0 nil nil controller true false true 0"},
        {"local f = p:field(1) f.user_value = 5 f.player = 2 local r = f.user_value .. ' ' .. f.player .. ' ' .. "
         "io:count_players() "
         "f.player = 0 return r",
         "0 2 3"},
        {"local f = p:field(1) f.crosshair_scale = 0.5 return f.crosshair_scale .. ' ' .. f.crosshair_offset",
         "0.5 0.0"},
        {"return select(2, pcall(function() p:field(1).mask = 3 end))", "sol: cannot write to a readonly property"},
        // A field's own sequences, saved with the settings.
        {"local f = p:field(1) f:set_input_seq('standard', in_:seq_from_tokens('KEYCODE_Q OR KEYCODE_W')) return "
         "tok(f:input_seq('standard'))",
         "KEYCODE_Q OR KEYCODE_W"},
        {"local f = p:field(4) f:set_default_input_seq('increment', in_:seq_from_tokens('KEYCODE_E')) "
         "return tok(f:input_seq('increment')) .. '|' .. tok(f:default_input_seq('increment')) .. '|' .. "
         "tok(f:input_seq('decrement'))",
         "KEYCODE_E|KEYCODE_E|"},
        // Keys and their characters; the engine's own range check.
        {"local k = io.ports[':inp:keys']:field(8) return k.type_class .. ' ' .. #k:keyboard_codes(0) .. ' ' .. "
         "string.byte(k:keyboard_codes(0)[1]) .. ' ' "
         ".. #k:keyboard_codes(1) .. ' ' .. io.ports[':inp:keys']:field(1):keyboard_codes(0)[1]",
         "keyboard 1 13 0 a"},
        {"return select(2, pcall(function() return io.ports[':inp:keys']:field(1):keyboard_codes(4) end))",
         "Tried to access keyboard_code with out-of-range index 4\n"},
        {"return select(2, pcall(function() return io.ports[':inp:keys']:field(1):keyboard_codes(-1) end))",
         "Tried to access keyboard_code with out-of-range index -1\n"},
        {"local v = io.ports[':inp:adj'].fields.Volume local a = v.user_value v.user_value = 70 return a .. ' ' .. "
         "v.user_value .. ' ' .. v.type_class",
         "50 70 misc"},
        // Analog fields: their ranges, and overrides clamped to them.
        {"local f = io.ports[':inp:ana']:field(0xff) return table.concat({tostring(f.is_analog), f.minvalue, "
         "f.maxvalue, f.sensitivity, "
         "tostring(f.is_digital_joystick), f.type_class}, ' ')",
         "true 16 240 50 false controller"},
        {"local a = io.ports[':inp:ana'] local f = a:field(0xff) f:set_value(0x200) local hi = a:read() & 0xff "
         "f:set_value(-5) local lo = a:read() & 0xff "
         "f:set_value(0) local z = a:read() & 0xff f:clear_value() return string.format('%x %x %x %x', hi, lo, z, "
         "a:read() & 0xff)",
         "f0 10 10 80"},
    };
    // Filled inside the callback and compared after the run, when the whole sequence can be
    // checked at once.
    std::vector<std::string> held, dips;
    std::string cfg;
    EXPECT_EQ(
        run_machine(
            [&](running_machine &machine)
            {
                // The prelude goes first because the cases use its globals, such as p, dsw and
                // tok.
                for (std::string const &code : prelude)
                    run(code);
                expect_cases(list);
                // The settings are read on the C++ side, independently of the binding. One of the
                // cases just run gave field 1 the sequence "KEYCODE_Q OR KEYCODE_W", and this text
                // is what would be stored in the configuration for it.
                ioport_field::user_settings settings;
                machine.ioport().port(":inp:in")->field(1)->get_user_settings(settings);
                cfg = settings.cfg[SEQ_TYPE_STANDARD];
                // A hold counts from the next frame update; clear_value and 0 release it.
                for (char const *step : {"p:field(1):set_value(1)", "p:field(1):clear_value()",
                                         "p:field(1):set_value(7)", "p:field(1):set_value(0)"})
                {
                    // The port is read before and after the frame update that follows a step.
                    // set_value(1) therefore gives 0 then 1, clear_value() 1 then 0, set_value(7)
                    // 0 then 1, and set_value(0) 1 then 0. The value 7 reads as a single bit
                    // because a digital field is either held or not.
                    run(step);
                    held.push_back(run("return p:read() & 1"));
                    machine.ioport().frame_update();
                    held.push_back(run("return p:read() & 1"));
                }
                // DIP switches list only the settings whose condition holds, from the frame on
                // that applies the switch they depend on.
                run("function s(f) local t = {} for v, n in pairs(f.settings) do t[#t + 1] = v .. '=' .. n end "
                    "table.sort(t) return table.concat(t, ',') end");
                // An entry is taken before the mode of its round is set, so it shows the effect of
                // the round before. The first is the starting mode 0 with "0=1,4=2", the second
                // mode 1 with "0=1,8=3", and the third mode 2 with "0=1". The last round puts mode
                // 0 back, which is read after the loop.
                for (int mode : {1, 2, 0})
                {
                    dips.push_back(
                        run("local r = s(dsw.Lives) dsw.Mode.user_value = " + std::to_string(mode) + " return r"));
                    // Without this update the next round would still list the settings of the old
                    // mode, because the condition is evaluated against the switch value that the
                    // last frame applied.
                    machine.ioport().frame_update();
                }
                dips.push_back(run("return s(dsw.Lives) .. ' ' .. dsw.Mode.user_value .. ' ' .. dsw.Mode.type_class"));
                // A default sequence and an empty one are stored differently. The default leaves
                // the text empty, meaning nothing to save, while an empty sequence is stored as
                // NONE, so that a control cleared on purpose stays cleared. With the first text
                // this gives "KEYCODE_Q OR KEYCODE_W||NONE".
                run("local f = p:field(1) local d = emu.input_seq() d:set_default() f:set_input_seq('standard', d)");
                machine.ioport().port(":inp:in")->field(1)->get_user_settings(settings);
                cfg += "|" + settings.cfg[SEQ_TYPE_STANDARD];
                run("p:field(1):set_input_seq('standard', emu.input_seq())");
                machine.ioport().port(":inp:in")->field(1)->get_user_settings(settings);
                cfg += "|" + settings.cfg[SEQ_TYPE_STANDARD];
                machine.schedule_exit();
            },
            input_devices),
        0)
        << m_errors;
    EXPECT_EQ(held, (std::vector<std::string>{"0", "1", "1", "0", "0", "1", "1", "0"}));
    EXPECT_EQ(dips, (std::vector<std::string>{"0=1,4=2", "0=1,8=3", "0=1", "0=1,4=2 0 dipswitch"}));
    EXPECT_EQ(cfg, "KEYCODE_Q OR KEYCODE_W||NONE");
    // The global p still refers to a port of the machine that has just ended. The call must fail
    // with a message naming the object, since the port itself no longer exists.
    std::string const ended = run("return select(2, pcall(function() return p:read() end))");
    EXPECT_NE(ended.find("ioport_port object belongs to a machine that has ended"), std::string::npos) << ended;
}

// The natural keyboard: its entries as a view, typing through the key fields in emulated time,
// and coded text handed to a keyboard that takes characters directly.
TEST_F(LuaBindings, NaturalKeyboard)
{
    // The keyboards view is indexed by tag with brackets and by position with at(). Positions
    // count from 1 and are rounded, so k:at(1.6) is the second entry, while k[1], k:at(0) and
    // k:at(3) are nil. The globals nk and k are assigned just before the list runs.
    cases const list = {
        {"return #k .. ' ' .. tostring(k[1]) .. ' ' .. k[':inp'].tag .. ' ' .. k:at(1).basetag .. ' ' .. k:at(1.6).tag "
         ".. ' ' .. "
         "tostring(k:at(0)) .. ' ' .. tostring(k:at(3)) .. ' ' .. tostring(k[':nope'])",
         "2 nil :inp inp :pad nil nil nil"},
        {"local t = {} for tag, e in pairs(k) do t[#t + 1] = tag .. '=' .. e.shortname .. '/' .. e.name .. '/' .. "
         "tostring(e.is_keypad) .. '/' .. "
         "tostring(e.enabled) .. '/' .. e.device.tag end return table.concat(t, ' ')",
         ":inp=test_input/Test Input Device/false/true/:inp :pad=test_keypad/Test Keypad/true/true/:pad"},
        {"return select(2, pcall(k.index_of, k, k:at(1))):find('no supported comparison operator', 1, true) ~= nil",
         "true"},
        {"return select(2, pcall(function() k[':inp'] = 1 end)):find('container is not modifiable', 1, true) ~= nil",
         "true"},
        {"return select(2, pcall(function() k:at(1).tag = 'x' end))", "sol: cannot write to a readonly property"},
        {"return table.concat({tostring(nk.empty), tostring(nk.full), tostring(nk.can_post), tostring(nk.is_posting), "
         "tostring(nk.in_use)}, ' ')",
         "true false true false false"},
        {"nk:post('') return tostring(nk.empty)", "true"},
        {"return nk:dump():find('test_input(:inp) - keyboard enabled\\n', 1, true) ~= nil", "true"},
    };
    std::vector<std::pair<int, u32>> presses; // (ms after the post, key bits)
    std::vector<std::string> locks;
    std::string natural;
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // Both globals stay in use after the list, for locking and for typing.
                      run("nk = manager.machine.natkeyboard k = nk.keyboards");
                      expect_cases(list);
                      // Disabling an entry locks its keys; enabling it again in natural mode keeps
                      // keyboard keys locked and frees keypad keys.
                      ioport_field &key = *machine.ioport().port(":inp:keys")->field(1);
                      // The key and the keypad field are watched side by side, because natural
                      // mode treats the two kinds differently.
                      ioport_field &pad = *machine.ioport().port(":pad:pad")->field(1);
                      // Two digits, the keyboard key first and the keypad key second, with 1 for
                      // locked. "10" means that the keyboard key is locked and the keypad key is
                      // free.
                      auto lock_state = [&]
                      { return std::to_string(key.live().lockout) + std::to_string(pad.live().lockout); };
                      // The mode is already off, so this assignment changes nothing. The option
                      // must keep the priority it had, which the next line records as 0.
                      run("nk.in_use = false");
                      natural = std::to_string(machine.options().get_entry("natural")->priority());
                      // With both entries disabled both keys are locked, whichever mode is in use:
                      // "11", followed by the enabled flag read back as false.
                      run("k[':inp'].enabled = false k[':pad'].enabled = false");
                      locks.push_back(lock_state() + run("return tostring(k[':inp'].enabled)"));
                      // Natural mode is switched on before the entries are enabled again. The
                      // keyboard's keys stay locked, since in this mode they are driven by typed
                      // characters, while the keypad's key comes free: "10".
                      run("nk.in_use = true k[':inp'].enabled = true k[':pad'].enabled = true");
                      locks.push_back(lock_state() + run("return tostring(nk.in_use)"));
                      // A real change of mode is written to the option: its value becomes 1 and
                      // its priority that of the command line.
                      natural += " " + std::string(machine.options().value("natural")) + " " +
                                 std::to_string(machine.options().get_entry("natural")->priority());
                      // Leaving natural mode frees both keys, giving "00". The typing below is
                      // done in this state, so posted text does not depend on in_use.
                      run("nk.in_use = false");
                      locks.push_back(lock_state());

                      // Typed keys, read from the port every 10 ms of emulated time.
                      run("nk:post('ab\\r\\nc\\n')");
                      // Times are measured from the post. The text holds a, b, a carriage return
                      // with a line feed, c and a lone line feed, and is expected to press five
                      // keys.
                      attotime const start = machine.time();
                      // The timer goes on firing after this callback has returned, so its state
                      // cannot be a local variable captured by reference. start is copied, and the
                      // last bits sit in a shared pointer that the delegate keeps alive. What the
                      // delegate captures by reference belongs to the test itself or to the
                      // machine, and both last until the run ends.
                      auto last = std::make_shared<u32>(0);
                      emu_timer *const sampler = machine.scheduler().timer_alloc(timer_expired_delegate(
                          [&, start, last](s32)
                          {
                              // A port shows key changes from a frame update on, so the sampler
                              // makes one before it reads.
                              machine.ioport().frame_update();
                              // The low four bits are the keys that matter: 1 is a, 2 is b, 4 is c
                              // and 8 is Return.
                              u32 const bits = machine.ioport().port(":inp:keys")->read() & 0x0f;
                              // A press is recorded when the bits change to something other than
                              // zero. Releases update last without an entry, so a key pressed
                              // twice with a release between counts twice. The added 0.5 rounds
                              // the time to the nearest millisecond instead of cutting it off.
                              if (bits != *last && bits)
                                  presses.emplace_back(int((machine.time() - start).as_double() * 1000 + 0.5), bits);
                              *last = bits;
                              // The presses measured below span about 600 ms (100 + 250 + 250),
                              // and the last Return follows after them, so 1200 ms leaves room for
                              // the whole text and for presses that should not be there.
                              if ((machine.time() - start) > attotime::from_msec(1200))
                                  machine.schedule_exit();
                          },
                          "sample"));
                      // Sampling every 10 ms limits how exactly a press can be placed, hence the
                      // tolerance of 10 in the gaps below.
                      sampler->adjust(attotime::from_msec(10), 0, attotime::from_msec(10));
                  },
                  input_devices),
              0)
        << m_errors;
    EXPECT_EQ(locks, (std::vector<std::string>{"11false", "10true", "00"}));
    EXPECT_EQ(natural, "0 1 " + std::to_string(OPTION_PRIORITY_CMDLINE)) << "an unchanged mode leaves the option alone";
    std::vector<u32> order;
    for (auto const &p : presses)
        order.push_back(p.second);
    // This has to be an ASSERT: gap() indexes presses without a check, and gap(2) reads the
    // entries 2 and 3. With fewer presses the lines below would read past the end.
    ASSERT_EQ(order, (std::vector<u32>{1, 2, 8, 4, 8})) << "a carriage return and line feed type one Return";
    auto gap = [&](std::size_t i) { return presses[i + 1].first - presses[i].first; };
    // A press and the release after it are two steps of 50 ms, so a and b are 100 ms apart.
    EXPECT_NEAR(gap(0), 100, 10) << "0.05 s per key step";
    // The step before a carriage return and its own step wait 0.2 s.
    EXPECT_NEAR(gap(1), 250, 10);
    // The same sum after the Return: 200 ms for its own step and 50 ms for the other one before c
    // is pressed.
    EXPECT_NEAR(gap(2), 250, 10);
}

// A device that accepts characters directly gets the posted text as code points, with no key
// fields pressed. The test posts one string that mixes known names in braces, an unclosed brace, a
// UTF-8 character and a malformed byte, and then reads what the device collected.
TEST_F(LuaBindings, CodedTextReachesADirectKeyboard)
{
    std::u32string typed;
    EXPECT_EQ(
        run_machine(
            [&](running_machine &machine)
            {
                // The doubled backslashes leave the escapes to Lua, which turns them into the
                // bytes c3 a9 (one UTF-8 character) and ff (not valid UTF-8).
                run("manager.machine.natkeyboard:post_coded('{enter}{F12}{F1\\xc3\\xa9\\xff')");
                // Posted text is delivered in emulated time, so the result is read 100 ms later
                // and not straight after the post.
                machine.scheduler().timer_set(
                    attotime::from_msec(100),
                    timer_expired_delegate(
                        [&](s32)
                        {
                            // The characters are copied out here because the device is destroyed
                            // together with the machine. Casting to a reference makes a wrong
                            // device type throw instead of yielding a null pointer.
                            typed =
                                dynamic_cast<debug_keyboard_device &>(*machine.root_device().subdevice("kbd")).m_typed;
                            machine.schedule_exit();
                        },
                        "read"));
            },
            [](machine_config &config, device_t &) { config.device_add("kbd", DEBUG_KEYBOARD, 0); }),
        0)
        << m_errors;
    // {enter} becomes a carriage return, and {F12} a code point computed from its item number,
    // which is why a string of length one is built from it. "{F1" has no closing brace and passes
    // through as it was typed, the two UTF-8 bytes arrive as the one character U+00E9, and the
    // malformed byte as a question mark.
    EXPECT_EQ(typed, U"\r" + std::u32string(1, char32_t(0x100002 + ITEM_ID_F12)) + U"{F1\u00e9?");
}

// Host codes, sequences, devices and pollers over the test input module's keyboard, and the
// user interface's input.
TEST_F(LuaBindings, CodesSequencesDevicesAndPollers)
{
    // No key is down while these run. The globals a, cp, kp and sp stay for the steps after the
    // list: a is the code of KEYCODE_A, cp and kp are code pollers, and sp is a sequence poller.
    // The three pollers are reset or started with the keys up, so that the press of A made later
    // counts as a change for them.
    cases const list = {
        {"a = in_:code_from_token('KEYCODE_A') return in_:code_to_token(a) .. ' ' .. "
         "in_:code_to_token(in_:code_from_token('KEYCODE_NOPE')) "
         ".. ' ' .. in_:code_to_token(in_:code_from_token('KEYCODE_2_A')) .. ' ' .. tostring(a == "
         "in_:code_from_token('KEYCODE_A')) .. ' ' .. "
         "tostring(a < in_:code_from_token('KEYCODE_B')) .. ' ' .. in_:code_name(a)",
         "KEYCODE_A INVALID KEYCODE_2_UNKNOWN_SWITCH true true A"},
        {"return tostring(in_:code_pressed(a)) .. ' ' .. in_:code_value(a)", "false 0"},
        {"local s = in_:seq_from_tokens('keycode_a or keycode_b') return in_:seq_to_tokens(s) .. '|' .. "
         "tostring(in_:seq_to_tokens(s) == in_:seq_to_tokens(in_:seq_from_tokens('KEYCODE_A OR KEYCODE_B'))) .. '|' .. "
         "in_:seq_name(s)",
         "KEYCODE_A OR KEYCODE_B|true|A or B"},
        {"local s = in_:seq_from_tokens('bogus') return tostring(s.empty) .. ' ' .. in_:seq_name(s) .. ' ' .. "
         "in_:seq_name(in_:seq_from_tokens('KEYCODE_2_A')) "
         ".. ' ' .. in_:seq_to_tokens(in_:seq_clean(in_:seq_from_tokens('KEYCODE_2_A OR KEYCODE_A')))",
         "true None n/a KEYCODE_A"},
        {"local s = emu.input_seq() local r = table.concat({tostring(s.empty), s.length, tostring(s.is_valid), "
         "tostring(s.is_default)}, ' ') "
         "s:set_default() local c = emu.input_seq(s) s:reset() return r .. ' | ' .. tostring(c.is_default) .. ' ' .. "
         "tostring(c.is_valid) .. ' ' .. tostring(s.empty)",
         "true 0 false false | true true true"},
        {"return select(2, pcall(emu.input_seq, 5))", std::string(lua::no_match)},
        {"local t = {} for name, c in pairs(in_.device_classes) do t[#t + 1] = name .. '/' .. c.name .. '/' .. "
         "tostring(c.enabled) .. '/' .. #c.devices end "
         "table.sort(t) return table.concat(t, ' ')",
         "joystick/joystick/true/0 keyboard/keyboard/true/1 lightgun/lightgun/false/0 mouse/mouse/false/0"},
        {"local d = in_.device_classes.keyboard.devices[1] local i = d.items[1] return table.concat({d.name, d.id, "
         "d.devindex, i.name, i.token, "
         "in_:code_to_token(i.code), i.current, tostring(d.items[0])}, ' ')",
         "Test Keyboard kbd0 0 A A KEYCODE_A 0 nil"},
        // The user interface: no mouse yet, types outside its range never pressed.
        {"local ui = manager.machine.uiinput local x, y, b, t = ui:find_mouse() return table.concat({x, y, "
         "tostring(b), tostring(t), "
         "tostring(ui:pressed(999)), tostring(ui:pressed(-1)), tostring(ui:pressed_repeat(100000, 1)), "
         "tostring(ui.presses_enabled)}, ' ')",
         "-1 -1 false nil false false false true"},
        {"local ui = manager.machine.uiinput ui.presses_enabled = false local r = ui.presses_enabled "
         "ui.presses_enabled = true return tostring(r)",
         "false"},
        {"cp = in_:switch_code_poller() cp:reset() kp = in_:keyboard_code_poller() kp:reset() sp = "
         "in_:switch_sequence_poller() sp:start() "
         "return in_:code_to_token(cp:poll()) .. ' ' .. tostring(sp:poll()) .. ' ' .. tostring(sp.modified)",
         "INVALID false false"},
    };
    std::vector<std::string> held;
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      run("in_ = manager.machine.input");
                      expect_cases(list);
                      // The key is pressed by setting the value that the input system reads for
                      // item A of keyboard 0. No frame or poll of the host is involved, so the
                      // next script sees it at once.
                      m_keys.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = 1;
                      // code_pressed() reports the state, whereas code_pressed_once() reports the
                      // change: its first call returns true, and the second returns false although
                      // the key is still down. Expected: "true 1 true false".
                      held.push_back(
                          run("return tostring(in_:code_pressed(a)) .. ' ' .. in_:code_value(a) .. ' ' .. "
                              "tostring(in_:code_pressed_once(a)) .. ' ' .. tostring(in_:code_pressed_once(a))"));
                      // A code poller hands out a held key once, so the second poll of cp gives
                      // INVALID. kp remembers on its own which keys it has reported and still
                      // returns KEYCODE_A. sp:poll() returns false because the sequence is not
                      // finished yet, although it is already marked as modified and valid.
                      held.push_back(
                          run("return in_:code_to_token(cp:poll()) .. ' ' .. in_:code_to_token(cp:poll()) .. ' ' .. "
                              "in_:code_to_token(kp:poll()) .. ' ' .. tostring(sp:poll()) .. ' ' .. "
                              "tostring(sp.modified) .. ' ' .. "
                              "in_:seq_to_tokens(sp.sequence) .. ' ' .. tostring(sp.valid)"));
                      m_keys.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = 0;
                      // The poll with the key up lets the sequence poller notice the release.
                      // Without it, the next press would look like the same one continued. The
                      // sequence so far stays KEYCODE_A.
                      held.push_back(run("sp:poll() return in_:seq_to_tokens(sp.sequence)"));
                      m_keys.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = 1;
                      // Pressing the same key again turns the code into its negation, NOT
                      // KEYCODE_A. Starting afresh from KEYCODE_B then gives "KEYCODE_B OR", ready
                      // for an alternative to be added, with modified back to false.
                      held.push_back(run("sp:poll() local s = sp.sequence sp:start(in_:seq_from_tokens('KEYCODE_B')) "
                                         "return in_:seq_to_tokens(s) .. '|' .. in_:seq_to_tokens(sp.sequence) .. '|' "
                                         ".. tostring(sp.modified)"));
                      machine.schedule_exit();
                  },
                  input_devices),
              0)
        << m_errors;
    EXPECT_EQ(held,
              (std::vector<std::string>{"true 1 true false", "KEYCODE_A INVALID KEYCODE_A false true KEYCODE_A true",
                                        "KEYCODE_A", "NOT KEYCODE_A|KEYCODE_B OR|false"}));
    // The token was written in lower case in the case above. The warning shows it as BOGUS because
    // tokens are put into upper case before they are looked up.
    EXPECT_NE(m_warnings.find("Input: Dropping invalid input token BOGUS\n"), std::string::npos) << m_warnings;
    std::string const ended = run("return select(2, pcall(function() return cp:poll() end))");
    EXPECT_NE(ended.find("input_code_poller object belongs to a machine that has ended"), std::string::npos) << ended;
    // The pollers are collected after their machine has gone, so their finalizers must not reach
    // into it. Dropping the globals and forcing a collection makes that happen here and not at
    // some later moment.
    EXPECT_EQ(run("cp = nil kp = nil sp = nil collectgarbage() return 'ok'"), "ok");
}

// Bounds, colours and palettes: scripts' own values.
TEST_F(LuaBindings, BoundsColoursAndPalettes)
{
    // Calling emu.render_bounds() gives the unit square, but emu.render_bounds.new() gives zeros,
    // so its aspect is 0/0, which the case detects as a value unequal to itself. In a palette of 4
    // colours and 2 groups, index 5 is entry 1 of group 1 (1 * 4 + 1), and index 8 is the first
    // beyond the end and reads as black. A red level of 300 keeps its low eight bits: 300 - 256 =
    // 44, or 2c.
    cases const list = {
        {"local b = emu.render_bounds() return table.concat({b.x0, b.y0, b.x1, b.y1, b.width, b.height, b.aspect}, ' "
         "')",
         "0.0 0.0 1.0 1.0 1.0 1.0 1.0"},
        {"local b = emu.render_bounds.new() return table.concat({b.width, b.height, tostring(b.aspect ~= b.aspect)}, ' "
         "')",
         "0.0 0.0 true"},
        {"local b = emu.render_bounds(1, 2, 3, 0.1) return table.concat({b.x0, b.y0, b.x1, string.format('%.7f', "
         "b.y1)}, ' ')",
         "1.0 2.0 3.0 0.1000000"},
        {"local b = emu.render_bounds() local r = b:set_wh(10, 20, 5, 6) return tostring(r == b) .. ' ' .. b.x1 .. ' ' "
         ".. b.y1",
         "true 15.0 26.0"},
        {"local b = emu.render_bounds(1, 1, 3, 3) b.width = 4 b.height = '2' return table.concat({b.x0, b.x1, b.y0, "
         "b.y1}, ' ')",
         "1.0 5.0 1.0 3.0"},
        {"local b = emu.render_bounds(0, 0, 2, 0) return b.aspect", "inf"},
        {"local b = emu.render_bounds() return tostring(b:includes(1, 1)) .. tostring(b:includes(0, 0)) .. "
         "tostring(b:includes(1.01, 0.5)) .. "
         "tostring(b:set_xy(2, 0, 1, 1):includes(1.5, 0.5))",
         "truetruefalsefalse"},
        {"local b = emu.render_bounds() b.x0 = {} return b.x0", "0.0"},
        {"return select(2, pcall(emu.render_bounds, 1, 2, 3))", std::string(lua::no_match)},
        {"return select(2, pcall(emu.render_bounds, '1', 2, 3, 4))", std::string(lua::no_match)},
        {"return select(2, pcall(emu.render_bounds.new, 1))", std::string(lua::no_match)},
        {"return select(2, pcall(function() return emu.render_bounds().set_xy(1, 2, 3, 4) end))",
         std::string(lua::nil_self)},
        {"return tostring(emu.render_bounds() == emu.render_bounds())", "false"},
        {"local c = emu.render_color() local h = emu.render_color(0.5, 1, 0, 0) return table.concat({c.a, c.r, c.g, "
         "c.b, h.a, h.r, h.g, h.b, "
         "c:set(0.25, 0, 0, 1).a, c.a}, ' ')",
         "1.0 1.0 1.0 1.0 0.5 1.0 0.0 0.0 0.25 0.25"},
        {"local c = emu.render_color.new() c.r = 2 return c.a .. ' ' .. c.r", "0.0 2.0"},
        // Palettes.
        {"local p = emu.palette(0) return table.concat({p.colors, p.groups, p.max_index, p.black_entry, p.white_entry, "
         "string.format('%x', p:entry_color(0))}, ' ') "
         ".. ' ' .. select(2, pcall(p.entry_set_color, p, 0, 0))",
         "0 1 2 0 1 ff000000 Color index out of range"},
        {"local p = emu.palette(256) p:entry_set_color(5, 10, 20, 30) local a = p:entry_color(5) p:entry_set_color(5, "
         "0x12345678) "
         "local b = p:entry_color(5) p:entry_set_red_level(6, 300) return string.format('%x %x %x', a, b, "
         "p:entry_color(6))",
         "ff0a141e 12345678 ff2c0000"},
        {"local p = emu.palette(4, 2) for i = 0, 3 do p:entry_set_color(i, 0x10 * (i + 1), 0, 0) end "
         "p:group_set_brightness(1, 0.5) "
         "local g1 = p:entry_adjusted_color(1, 1) return tostring(g1 == p:entry_adjusted_color(5) and g1 ~= "
         "p:entry_adjusted_color(1, 0)) .. "
         "string.format(' %x %x %x %x %x', p:entry_adjusted_color(1), p:entry_adjusted_color(4, 0), "
         "p:entry_adjusted_color(0, 2), "
         "p:entry_adjusted_color(8), p:entry_adjusted_color(1, nil))",
         "true ff200000 ff000000 ff000000 ff000000 ff200000"},
        {"local p = emu.palette(4, 2) return select(2, pcall(p.group_set_brightness, p, 2, 1)) .. ' ' .. select(2, "
         "pcall(p.group_set_contrast, p, -1, 1)) "
         ".. ' ' .. tostring(pcall(emu.palette(2, 8).group_set_brightness, emu.palette(2, 8), 5, 0.5)) .. ' ' .. "
         "select(2, pcall(p.entry_set_contrast, p, -1, 1))",
         "Group index out of range Group index out of range true Color index out of range"},
        {"local p = emu.palette(3) p:entry_set_color(2, 0x80402010) return tostring(p:entry_adjusted_color(2) == "
         "p:entry_color(2)) .. ' ' .. p:entry_contrast(9)",
         "true 1.0"},
        {"local p = emu.palette(3) p.gamma = 2 p.brightness = 1 p.contrast = 1 return select(2, pcall(function() "
         "return p.gamma end))",
         std::string(lua::writeonly_property)},
        {"local p = emu.palette(3) return select(2, pcall(function() p.colors = 4 end))",
         std::string(lua::readonly_property)},
        {"return select(2, pcall(emu.palette, 1 << 20, 1 << 20)) .. ' ' .. select(2, pcall(emu.palette, 'x'))",
         "Palette too large " + std::string(lua::no_match)},
        // A device's colour table shared through a palette object.
        {"local p = manager.machine.screens[':screen'].palette.palette p:entry_set_color(7, 0x11223344) "
         "return string.format('%x %d', manager.machine.screens[':screen'].palette:pen_color(7), p.colors)",
         "11223344 256"},
    };
    // The last case needs a screen whose palette device has 256 colours, which the IND16 screen
    // system provides. The other cases work on values the scripts make themselves.
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      expect_cases(list);
                      machine.schedule_exit();
                  },
                  [](machine_config &config, device_t &owner)
                  { add_screen_system(config, owner, screen_system::IND16); }),
              0)
        << m_errors;
}

// Targets, containers and the render manager over a screen system with a second target.
// Adjusted colours of script palettes, for random colours, contrasts, brightnesses and gammas,
// against a numpy model of the colour arithmetic.
TEST_F(LuaBindings, PaletteAdjustedColoursMatchANumpyModel)
{
    // Script palettes need no machine, so the chunk runs without run_machine(). The seed is fixed,
    // and the four cases vary the size, the global levels and the order of the setters, because
    // setting the globals before or after the entries must give the same colours. With by_parts,
    // even entries are set by components and their green is then replaced by 255 minus its value,
    // which leaves alpha at ff. Nine significant digits are enough to carry a 32-bit float through
    // text without loss.
    std::string const cases = run(R"(
        math.randomseed(7276)
        local out = {}
        local function list(t, f) local s = {} for i, v in ipairs(t) do s[i] = f(v) end return '[' .. table.concat(s, ', ') .. ']' end
        local function float(x) return string.format('%.9g', x) end
        local function int(x) return string.format('%d', x) end
        -- globals first or last; some entries set by components and level setters
        local function case(c, g, bright, con, gamma, globals_first, by_parts)
            local p = emu.palette(c, g)
            if globals_first then p.brightness = bright p.contrast = con p.gamma = gamma end
            local raw, econ, gb, gc = {}, {}, {}, {}
            for i = 0, c - 1 do
                local r, gr, b = math.random(0, 255), math.random(0, 255), math.random(0, 255)
                if by_parts and i % 2 == 0 then
                    p:entry_set_color(i, r, gr, b)
                    p:entry_set_green_level(i, 255 - gr)
                    raw[i + 1] = 0xff000000 | r << 16 | (255 - gr) << 8 | b
                else
                    raw[i + 1] = math.random(0, 255) << 24 | r << 16 | gr << 8 | b
                    p:entry_set_color(i, raw[i + 1])
                end
                econ[i + 1] = 0.25 + math.random() * 1.75
                p:entry_set_contrast(i, econ[i + 1])
            end
            for k = 0, g - 1 do
                gb[k + 1], gc[k + 1] = 0.5 + math.random(), 0.5 + math.random() * 1.5
                p:group_set_brightness(k, gb[k + 1])
                p:group_set_contrast(k, gc[k + 1])
            end
            if not globals_first then p.brightness = bright p.contrast = con p.gamma = gamma end
            local adjusted = {}
            for index = 0, c * g - 1 do adjusted[index + 1] = p:entry_adjusted_color(index) end
            for k = 0, g - 1 do for i = 0, c - 1 do
                if p:entry_adjusted_color(i, k) ~= adjusted[k * c + i + 1] then error('the two forms differ at ' .. i .. ', ' .. k) end
            end end
            for i = 0, c - 1 do if p:entry_color(i) ~= raw[i + 1] then error('raw colour ' .. i .. ' reads back differently') end end
            out[#out + 1] = string.format('{"colors": %d, "groups": %d, "raw": %s, "entry_contrast": %s, "group_brightness": %s, '
                .. '"group_contrast": %s, "brightness": %s, "contrast": %s, "gamma": %s, "adjusted": %s}',
                c, g, list(raw, int), list(econ, float), list(gb, float), list(gc, float), float(bright), float(con), float(gamma),
                list(adjusted, int))
        end
        case(64, 3, 1.0, 1.0, 1.0, false, false)
        case(64, 3, 1.2, 0.8, 2.2, false, true)
        case(48, 2, 0.7, 1.7, 0.5, true, true)
        case(32, 4, 1.0, 1.0, 1.8, true, false)
        return '[' .. table.concat(out, ',\n') .. ']')");
    // A Lua error, including those the chunk raises when the two forms of entry_adjusted_color()
    // differ or a raw colour reads back changed, comes back as a text that does not begin with a
    // bracket. It is printed here instead of being passed on as broken JSON.
    ASSERT_EQ(cases.front(), '[') << cases;
    // The palettes' inputs and the colours the binding computed go into one file, so the Python
    // model can recompute the colours from the inputs and compare, without sharing code with the
    // program.
    write_file(tmp("palettes.json"), cases);
    run_numpy_judge("palette_model.py", shell_quote(tmp("palettes.json")));
}

// Scripts work on two targets, on the user interface's container and on the screen's container.
// The cases check properties first. After that the test draws from a script and reads the
// containers' item lists in C++, where clamping, colour conversion and item order show directly.
TEST_F(LuaBindings, TargetsAndContainers)
{
    // Positions in views and orientations are rounded (3.4 gives 3, 1.6 gives 2), and a view index
    // outside 1 to the number of views is ignored, so t.view_index stays 1. user_settings returns
    // a copy: changing s.brightness has no effect until s is assigned back, which is why "before"
    // is 1.0 and "after" 0.5. The snapshot target is asked for twice and has index 3 both times,
    // and r.targets then counts 3, so one target was made.
    cases const list = {
        {"local t = r.targets return #t .. ' ' .. t['1'].index .. ' ' .. t[2].index .. ' ' .. tostring(t['x']) .. ' ' "
         ".. tostring(t[3]) .. ' ' .. "
         "tostring(r.ui_target.is_ui_target) .. ' ' .. tostring(t[2].is_ui_target) .. ' ' .. tostring(t[2].hidden) .. "
         "' ' .. r.max_update_rate",
         "2 1 2 nil nil true false true 0.0"},
        {"local t = r.targets[1] t.max_update_rate = 30 local a = r.max_update_rate t.max_update_rate = 0 return a .. "
         "' ' .. r.max_update_rate",
         "30.0 0.0"},
        {"local t = r.targets[1] local n = t.view_names local a = t.view_index t.view_index = 0 t.view_index = #n + 1 "
         "return #n .. ' ' .. a .. ' ' .. t.view_index .. ' ' .. tostring(n:find(n[1]) == n[1]) .. ' ' .. "
         "tostring(n:find('no such view'))",
         "VIEWS 1 1 true nil"},
        {"local t = r.targets[1] t.orientation = 3.4 local o = t.orientation t.orientation = 0 return o", "3"},
        {"local c = r.ui_container local s = c.user_settings s.brightness = 0.5 local before = "
         "c.user_settings.brightness c.user_settings = s "
         "local after = c.user_settings.brightness c.xscale = 2 c.orientation = 1.6 local r = table.concat({before, "
         "after, c.xscale, c.orientation, "
         "c.user_settings.brightness}, ' ') c.user_settings = emu.render_bounds and s return r",
         "1.0 0.5 2.0 2 0.5"},
        {"return select(2, pcall(function() r.ui_container.user_settings = 5 end)) ~= nil", "true"},
        {"local c = r.ui_container return select(2, pcall(c.draw_text, c, nil, 0, 'x')) .. '|' .. select(2, "
         "pcall(c.draw_text, c, {}, 0, 'x'))",
         "Error in param 1 to draw_text|Error in param 1 to draw_text"},
        // Snapshots draw through a hidden target of their own, made on first use.
        {"local s = manager.machine.video.snapshot_target return table.concat({tostring(s.hidden), "
         "tostring(s.is_ui_target), "
         "tostring(s.screen_overlay), s.index, manager.machine.video.snapshot_target.index, #r.targets}, ' ')",
         "true false false 3 3 3"},
    };
    std::vector<std::string> items;
    EXPECT_EQ(
        run_machine(
            [&](running_machine &machine)
            {
                // The two targets allocated next must be the first ones, since the cases address
                // them as 1 and 2. A failed ASSERT returns from this callback and not from the
                // test; the machine then runs on to the limit set in run_machine().
                ASSERT_TRUE(machine.render().targets().empty()) << "the test host opens no window";
                machine.render().target_alloc();
                machine.render().target_alloc(nullptr, RENDER_CREATE_HIDDEN);
                run("r = manager.machine.render");
                cases expanded = list;
                // "VIEWS" in the third case stands for a number known only at run time, the count
                // of views the first target offers. The index 2 and the length 5 are tied to that
                // case and that word, so a case inserted before it needs a new index here.
                expanded[2].second.replace(0, 5, std::to_string(machine.render().targets().front()->view_count()));
                expect_cases(expanded);
                render_container &ui = machine.render().ui_container();
                render_container &screen =
                    dynamic_cast<screen_device &>(*machine.root_device().subdevice("screen")).container();
                // Both containers are emptied first, so that the lists read below hold just what
                // the script draws.
                ui.empty();
                screen.empty();
                // Clamped boxes and lines, an unclamped quad; colours count only as numbers.
                run("local c = r.ui_container c:draw_box(-1, 0.25, 2, 0.5, 0xff00ff00, 0x80000080) "
                    "c:draw_line(0.5, -3, 0.5, 3, '0xffffffff') "
                    "manager.machine.screens[':screen'].container:draw_line(0, 0, 1, 1, 2^32 + 5.5)");
                // The user interface's items come first and the screen's after them, in drawing
                // order: the box's filled rectangle, its four border lines, the separate line, and
                // then the screen's line. An item's text is its type, its bounds, its colour as
                // alpha, red, green and blue in hex, and its flags.
                for (render_container const *c : {&ui, &screen})
                    for (render_container::item const *i = c->items().first(); i; i = i->next())
                        items.push_back(util::string_format(
                            "%d %g,%g-%g,%g %02x%02x%02x%02x %x", i->type(), i->bounds().x0, i->bounds().y0,
                            i->bounds().x1, i->bounds().y1, int(i->color().a * 255 + 0.5f),
                            int(i->color().r * 255 + 0.5f), int(i->color().g * 255 + 0.5f),
                            int(i->color().b * 255 + 0.5f), i->flags()));
                zelk_ui_manager &uim = *m_manager->ui();
                // The user interface's text colour is appended for the comparison with the line
                // whose colour was given as a string. With the count added below, the list ends in
                // two entries that are not items, which is why the check after the run takes the
                // entry before the last.
                items.push_back(util::string_format("%08x", u32(uim.colors().text_color())));
                // Emptied again so that the count covers the glyphs of the two texts alone. The
                // number 12 is accepted as a text of two characters.
                ui.empty();
                run("r.ui_container:draw_text('center', 0.5, 'mid') r.ui_container:draw_text(0.5, -1, 12)");
                items.push_back(std::to_string(ui.items().count()));
                machine.schedule_exit();
            },
            [](machine_config &config, device_t &owner) { add_screen_system(config, owner, screen_system::EMPTY); }),
        0)
        << m_errors;
    // The indexes below go up to 6, so a shorter list must stop the test here.
    ASSERT_GE(items.size(), 7u);
    std::string const text = items[items.size() - 2];
    // The box was asked for from x -1 to 2 and is clamped to 0 to 1. Its fill colour 80000080
    // belongs to the rectangle, and its line colour ff00ff00 to the four edges.
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 5),
              (std::vector<std::string>{"1 0,0.25-1,0.5 80000080 100", "0 0,0.25-1,0.25 ff00ff00 100",
                                        "0 1,0.25-1,0.5 ff00ff00 100", "0 1,0.5-0,0.5 ff00ff00 100",
                                        "0 0,0.5-0,0.25 ff00ff00 100"}));
    // The line's y coordinates -3 and 3 are clamped to 0 and 1. Its colour '0xffffffff' is a
    // string and so not taken as a colour, which leaves the default, the text colour.
    EXPECT_EQ(items[5], "0 0.5,0-0.5,1 " + text + " 100") << "a string colour is omitted";
    // The colour 2^32 + 5.5 is rounded to 2^32 + 6 and cut to its low 32 bits, giving 00000006.
    EXPECT_EQ(items[6], "0 0,0-1,1 00000006 100");
    EXPECT_GE(std::stoi(items.back()), 5) << "two texts of three and two characters";
    std::string const ended = run("return select(2, pcall(function() return r.ui_target.width end))");
    EXPECT_NE(ended.find("render object belongs to a machine that has ended"), std::string::npos) << ended;
}

// Script bitmaps: sizes, pixels, wrapping with its storage locks, palettes and every refusal.
TEST_F(LuaBindings, Bitmaps)
{
    // A, B and C form a chain across several cases. B covers columns 10 to 19 and rows 20 to 29 of
    // A, both ends included, so it is 10 by 10 and its pixel (9, 9) is A's (19, 29). C is made
    // from B but locks A, so A stays locked after B is reset and comes free once C is reset. A is
    // then resized to 10 by 10, and the later bounds errors rely on that size. A border of 1 pixel
    // makes a 3 pixel row 5 pixels long, or 20 bytes.
    cases const list = {
        {"local b = emu.bitmap_rgb32() local s, w, h = b:pixels() return table.concat({b.width, b.height, "
         "tostring(b.valid), #s, w, h}, ' ') .. ' ' .. "
         "table.concat({b:cliprect()}, ' ')",
         "0 0 false 0 0 0 0 0 -1 -1"},
        {"local p = emu.palette(16) local b = emu.bitmap_ind16(p, 0, 10) return tostring(b.valid) .. ' ' .. "
         "b.palette.colors",
         "false 16"},
        {"local b = emu.bitmap_ind8(emu.palette(4), 4, 3) local s, w, h = b:pixels() return #s .. ' ' .. w .. ' ' .. h "
         ".. ' ' .. s:byte(1) .. ' ' .. b:pix(3, 2) .. ' ' .. b.bpp",
         "12 4 3 0 0 8"},
        {"local b = emu.bitmap_ind16(emu.palette(4), 2, 1) b:plot(1, 0, 0x1234) local s, w, h = b:pixels(1, 0, 1, 0) "
         "return string.format('%02x %02x %d %d', s:byte(1), s:byte(2), w, h)",
         "34 12 1 1"},
        {"local b = emu.bitmap_ind8(emu.palette(4), 4, 4) b:plot(-1, 0, 1) b:plot(4, 0, 1) b:plot(0, 0, 0x1ff) "
         "b:plot('x', {}, 7) "
         "return b:pix(0, 0) .. ' ' .. #b:pixels()",
         "7 16"},
        {"local b = emu.bitmap_rgb32(3, 2, 1, 1) b:fill(9, -5, -5, 1000, 1000) local s = b:pixels() return "
         "table.concat({b.rowpixels, b.rowbytes, #s, "
         "b:pix(2, 1), select(2, pcall(b.pix, b, 3, 0))}, ' ')",
         "5 20 24 9 Coordinates outside bitmap clipping rectangle"},
        {"local b = emu.bitmap_rgb32() return select(2, pcall(b.pix, b, 0, 0))",
         "Coordinates outside bitmap clipping rectangle"},
        // Wrapping: own coordinates, shared pixels, the owner locked and the outermost owner recorded.
        {"A = emu.bitmap_argb32(100, 50) A:plot(10, 20, 0x11223344) B = emu.bitmap_argb32(A, 10, 20, 19, 29) B:plot(9, "
         "9, 5) "
         "return table.concat({B.width, B.height, table.concat({B:cliprect()}, ','), string.format('%x', B:pix(0, 0)), "
         "A:pix(19, 29), "
         "tostring(A.locked), tostring(B.locked), select(2, pcall(A.resize, A, 10, 10))}, ' ')",
         "10 10 0,0,9,9 11223344 5 true false Cannot resize bitmap while in use"},
        {"C = emu.bitmap_argb32(B) B:reset() return tostring(A.locked) .. ' ' .. C:pix(0, 0) .. ' ' .. "
         "tostring(B.valid) .. ' ' .. tostring(pcall(A.reset, A))",
         "true 287454020 false false"},
        {"C:reset() return tostring(A.locked) .. ' ' .. tostring(pcall(A.resize, A, 10, 10)) .. ' ' .. A.width",
         "false true 10"},
        {"return select(2, pcall(A.wrap, A, A)) .. '|' .. select(2, pcall(emu.bitmap_argb32, A, 0, 0, 10, 0)) .. '|' "
         ".. "
         "select(2, pcall(emu.bitmap_argb32, A, 5, 5, 2, 2)) .. '|' .. select(2, pcall(A.pixels, A, 0, 0, 0, 10))",
         "Bitmap cannot wrap itself|Bounds exceed source clipping rectangle|Bounds describe a rectangle of negative "
         "size|"
         "Bounds exceed source clipping rectangle"},
        {"return select(2, pcall(emu.bitmap_rgb32, A)) == select(2, pcall(emu.bitmap_rgb32(2, 2).wrap, "
         "emu.bitmap_rgb32(2, 2), A))",
         "true"},
        {"return select(2, pcall(emu.bitmap_rgb32, A))", std::string(lua::no_match)},
        {"local D = emu.bitmap_argb32(4, 4) D:wrap(A, 0, 0, 1, 1) local r = tostring(A.locked) .. ' ' .. D.width local "
         "E = emu.bitmap_argb32(2, 2) "
         "local ok, e = pcall(A.wrap, A, E) D:allocate(3, 3) return r .. ' ' .. tostring(A.locked) .. ' ' .. D:pix(2, "
         "2) .. ' ' .. e",
         "true 2 false 0 Cannot free bitmap storage while in use"},
        // Resizing keeps a large enough block without clearing it; past it the memory is new.
        {"local b = emu.bitmap_ind16(emu.palette(2), 4, 4) b:fill(7) b:resize(2, 2) local a = b:pix(1, 1) b:resize(0, "
         "0) local v = tostring(b.valid) "
         "b:resize(8, 8) return a .. ' ' .. v .. ' ' .. b:pix(7, 7) .. ' ' .. b.palette.colors",
         "7 true 0 2"},
        {"local b = emu.bitmap_rgb32(2, 2) return select(2, pcall(b.allocate, b, 2, 2, -1, 0)) .. '|' .. select(2, "
         "pcall(emu.bitmap_rgb32, 65536, 65536)) .. '|' .. "
         "b.width",
         "Error allocating bitmap storage|Error allocating bitmap storage|2"},
        // Palettes: the wrapping constructor takes the source's, wrap keeps its own; a new one is not passed on.
        {"local p, q = emu.palette(3), emu.palette(5) local s = emu.bitmap_ind8(p, 2, 2) local w = emu.bitmap_ind8(s) "
         "local k = emu.bitmap_ind8(q, 1, 1) "
         "k:wrap(s) s.palette = q return w.palette.colors .. ' ' .. k.palette.colors .. ' ' .. s.palette.colors",
         "3 5 5"},
        {"local p = emu.palette(3) local s = emu.bitmap_ind8(p, 1, 1) p = nil collectgarbage() "
         "s.palette:entry_set_color(2, 0x12) return s.palette:entry_color(2)",
         "18"},
        {"local s = emu.bitmap_ind8(emu.palette(3), 1, 1) return select(2, pcall(function() s.palette = 5 end)) ~= nil "
         "and "
         "select(2, pcall(function() s.locked = true end)) == 'sol: cannot write to a readonly property'",
         "true"},
        // Textures hold their bitmap and lock it until they are freed.
        {"local b = emu.bitmap_ind16(emu.palette(4), 8, 8) T = r:texture_alloc(b) local a = tostring(T.valid) .. ' ' "
         ".. select(2, pcall(function() b.palette = emu.palette(2) end)) "
         ".. ' ' .. select(2, pcall(b.reset, b)) T:free() T:free() return a .. ' ' .. tostring(T.valid) .. ' ' .. "
         "tostring(pcall(b.reset, b))",
         "true Cannot set palette while in use Cannot reset bitmap while in use false true"},
        {"local b = emu.bitmap_argb32(4, 4) b:fill(0xff00ff00) U = r:texture_alloc(b) b = nil collectgarbage() "
         "collectgarbage() return tostring(U.valid)",
         "true"},
        {"return select(2, pcall(r.texture_alloc, r, emu.bitmap_ind8(emu.palette(2), 2, 2))) .. '|' .. select(2, "
         "pcall(r.texture_alloc, r))",
         std::string(lua::no_match) + "|" + std::string(lua::no_match)},
        {"return select(2, pcall(emu.render_texture.new))", "ERROR"},
    };
    std::vector<u32> live;
    std::vector<std::string> quads;
    std::string picture;
    EXPECT_EQ(
        run_machine(
            [&](running_machine &machine)
            {
                run("r = manager.machine.render");
                // The message for a class without a constructor comes from the sol library, so it
                // is fetched at run time and put in place of the last case's "ERROR". That case
                // must therefore stay last. The separate check for "sol:" makes sure the fetched
                // text really is such an error.
                std::string const no_ctor = run("return select(2, pcall(emu.render_texture.new))");
                cases expanded = list;
                expanded.back().second = no_ctor;
                EXPECT_NE(no_ctor.find("sol:"), std::string::npos) << no_ctor;
                expect_cases(expanded);
                // At this point the list has left T freed and U still alive. The count may include
                // textures of the program's own, so it is the difference to the second count that
                // gets compared.
                live.push_back(machine.render().live_textures());
                // A freed texture draws a plain quad; a live one draws its texture.
                render_container &ui = machine.render().ui_container();
                // Emptied first, so the items found below are the two quads of the next script.
                ui.empty();
                // U keeps its texture although the script gave up its bitmap b and collected
                // garbage twice, while T was freed and gives a quad without a texture. The call
                // with a table in place of a texture fails inside pcall and adds no item. A quad's
                // bounds are not clamped: -1 and 2 come back unchanged.
                run("local c = r.ui_container c:draw_quad(U, -1, 0, 2, 0.5) c:draw_quad(T, 0, 0, 1, 1, 0x80ffffff) "
                    "return select(2, pcall(c.draw_quad, c, {}, 0, 0, 1, 1))");
                for (render_container::item const *i = ui.items().first(); i; i = i->next())
                    quads.push_back(
                        util::string_format("%g %g %d", i->bounds().x0, i->bounds().x1, i->texture() != nullptr));
                ui.empty();
                // Freeing U and collecting the two objects must give back exactly one texture. T
                // had already returned its own, so collecting it must not count a second time.
                run("U:free() U = nil T = nil collectgarbage()");
                live.push_back(machine.render().live_textures());
                // A picture drawn by plot_box and plot, for the outside decoder.
                picture = run("local b = emu.bitmap_argb32(6, 4) b:fill(0xff000080) b:plot_box(1, 1, 3, 2, 0xffff0000) "
                              "b:plot(5, 3, 0x8000ff00) "
                              "local s = b:pixels() return (s:gsub('.', function(c) return string.format('%02x', "
                              "c:byte()) end))");
                machine.schedule_exit();
            },
            nullptr),
        0)
        << m_errors;
    // Both entries are read below, and a callback left early would have stored fewer.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0] - live[1], 1u) << "the texture still held went back to the manager";
    EXPECT_EQ(quads, (std::vector<std::string>{"-1 2 1", "0 1 0"}));
    // PIL reads the bytes as the little-endian ARGB words they are (BGRA in memory).
    ZELK_REQUIRE_TOOL("python3");
    // A separate decoder checks that the bytes from pixels() have the layout another program
    // expects. The picture travels as hex digits on the command line: 6 by 4 pixels of 4 bytes
    // make 96 bytes, or 192 digits.
    std::string const script = tmp("judge.py");
    write_file(script,
               "import sys\nfrom PIL import Image\n"
               "im = Image.frombytes('RGBA', (6, 4), bytes.fromhex(sys.argv[1]), 'raw', 'BGRA')\n"
               "rows = [' '.join('%02x%02x%02x%02x' % im.getpixel((x, y)) for x in range(6)) for y in range(4)]\n"
               "print('|'.join(rows))\n");
    std::string const out = tmp("judge.txt");
    // The script's output goes to a file because std::system() returns just the exit status.
    ASSERT_EQ(std::system((std::string(ZELK_PYTHON3) + " " + script + " " + picture + " > " + out).c_str()), 0);
    std::string const blue = "000080ff", red = "ff0000ff";
    // The rows as red, green, blue and alpha. plot_box(1, 1, 3, 2) takes a position and a size, so
    // red covers columns 1 to 3 of rows 1 and 2. The single plotted pixel 0x8000ff00 is the last
    // of row 3 and reads as 00ff0080, with its alpha 80 now at the end.
    std::string const expected = blue + " " + blue + " " + blue + " " + blue + " " + blue + " " + blue + "|" + blue +
                                 " " + red + " " + red + " " + red + " " + blue + " " + blue + "|" + blue + " " + red +
                                 " " + red + " " + red + " " + blue + " " + blue + "|" + blue + " " + blue + " " +
                                 blue + " " + blue + " " + blue + " 00ff0080\n";
    EXPECT_EQ(read_file(out), expected);
}

// Layout files, views and items from a layout's script and from a target, with script
// callbacks in place of the layout's own sources.
TEST_F(LuaBindings, LayoutViewsItemsAndCallbacks)
{
    // The view Main is 40 by 30 units with a lamp of 10 by 10 at its origin. Scripts see item
    // bounds as fractions of the view, so the lamp's right edge is 10/40 = 0.25 and its bottom
    // 10/30 = 0.33. The view has three items, the screen and two elements, of which just the lamp
    // has an id.
    std::string const layout =
        "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
        "<view name=\"Main\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"40\" height=\"30\"/></screen>"
        "<element ref=\"e\" id=\"lamp\"><bounds x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></element>"
        "<element ref=\"e\"><bounds x=\"30\" y=\"20\" width=\"10\" height=\"10\"/></element></view>"
        "<view name=\"Alt\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen></view>"
        "<script>scripted()</script></zelklayout>";
    // t, v, lamp and seen are globals set before the list runs. Passing 5 in place of a function
    // leaves the earlier callback in force: the 0.25 read afterwards is the callback's x0, while
    // the layout's own is 0. Element states round halves away from zero (2.5 gives 3, -2.5 gives
    // -3), a string gives 0, and 0x100000005 keeps its low 32 bits, 5. The scroll size is limited
    // to between 0.01 and 1.
    cases const list = {
        {"return seen", "Main,Alt : scripted()"},
        {"return table.concat({v.name, v.unqualified_name, v.visible_screen_count, tostring(v.has_art), "
         "string.format('%.4f', v.effective_aspect), "
         "v.bounds.x1, v.bounds.y1, tostring(v:has_screen(manager.machine.screens[':screen']))}, ' ')",
         "Main Main 1 true 1.3333 40.0 30.0 true"},
        {"local it = v.items local e = select(2, pcall(function() for k in pairs(it) do end end)) return #it .. ' ' .. "
         "tostring(it.lamp.id) .. ' ' .. "
         "tostring(it[3].id) .. ' ' .. tostring(it.nope) .. ' ' .. tostring(e:find(\"^sol: cannot call 'pairs' on type "
         "'.+': not iterable by ID$\") ~= nil)",
         "3 lamp nil nil true"},
        {"local n = 0 for i, item in ipairs(v.items) do n = n + i end return n", "6"},
        {"local b = lamp.bounds return string.format('%.2f %.2f %.2f %.2f %s', b.x0, b.y0, b.x1, b.y1, "
         "tostring(lamp.bounds == lamp.bounds))",
         "0.00 0.00 0.25 0.33 false"},
        // Callbacks: their values replace the layout's, once per read; nil gives the layout's back.
        {"calls = 0 lamp:set_bounds_callback(function() calls = calls + 1 return emu.render_bounds(0.25, 0.25, 0.75, "
         "0.75) end) "
         "local b = lamp.bounds local c = lamp.bounds return b.x0 .. ' ' .. c.y1 .. ' ' .. calls",
         "0.25 0.75 2"},
        {"lamp:set_bounds_callback(5) return lamp.bounds.x0", "0.25"},
        {"lamp:set_bounds_callback(nil) return string.format('%.2f', lamp.bounds.x1)", "0.25"},
        {"lamp:set_element_state_callback(function() return 2.5 end) local a = lamp.element_state "
         "lamp:set_element_state_callback(function() return -2.5 end) local b = lamp.element_state "
         "lamp:set_element_state_callback(function() return '7' end) local c = lamp.element_state "
         "lamp:set_element_state_callback(function() return 0x100000005 end) local d = lamp.element_state "
         "lamp:set_element_state_callback(nil) "
         "lamp:set_state(4.6) return table.concat({a, b, c, d, lamp.element_state}, ' ')",
         "3 -3 0 5 5"},
        {"lamp:set_color_callback(function() return 0x80 end) local c = lamp.color lamp:set_color_callback(nil) return "
         "table.concat({c.a, c.r, c.g, c.b}, ' ')",
         "1.0 1.0 1.0 1.0"},
        {"lamp:set_scroll_pos_x_callback(function() error('x') end) local p = lamp.scroll_pos_x "
         "lamp:set_scroll_pos_x_callback(nil) return p",
         "1.0"},
        {"lamp.scroll_size_x = 0 local a = lamp.scroll_size_x lamp.scroll_size_x = 2 local b = lamp.scroll_size_x "
         "lamp.scroll_pos_x = -3 "
         "return string.format('%.2f %.2f %.1f %.1f', a, b, lamp.scroll_pos_x, lamp.scroll_pos_y)",
         "0.01 1.00 -3.0 0.0"},
        // A callback that replaces itself takes effect at its next call.
        {"lamp:set_animation_state_callback(function() lamp:set_animation_state_callback(function() return 9 end) "
         "return 1 end) "
         "local a = lamp.animation_state collectgarbage() return a .. ' ' .. lamp.animation_state",
         "1 9"},
        {"recomputed = 0 v:set_recomputed_callback(function() recomputed = recomputed + 1 error('dropped') end) "
         "v:set_prepare_items_callback(nil) "
         "t.view_index = 2 t.view_index = 1 v:set_recomputed_callback(nil) t.view_index = 2 t.view_index = 1 return "
         "recomputed .. ' ' .. t.current_view.name",
         "1 Main"},
        {"return tostring(v.items[1].blend_mode) .. ' ' .. v.items[2].blend_mode .. ' ' .. v.items[2].orientation .. ' "
         "' .. tostring(lamp.bounds_animated)",
         "-1 1 0 false"},
    };
    std::string errors;
    std::vector<std::string> switched;
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // Registered before the layout is loaded, because the callback is called
                      // while target_alloc() builds the views. It records what it is given and
                      // does not run the script, so scripted() need not exist. The first case
                      // compares the record: both view names, the tag ":" and the script's text.
                      run("seen = nil emu.register_callback(function(file, script) local names = {} "
                          "for name, view in pairs(file.views) do names[#names + 1] = name end "
                          "seen = table.concat(names, ',') .. ' ' .. file.device.tag .. ' ' .. script end, 'layout')");
                      // The document is parsed here and handed over as a tree, so no layout file
                      // has to be written.
                      util::xml::file::ptr const doc = util::xml::file::string_read(layout.c_str(), nullptr);
                      ASSERT_TRUE(doc);
                      render_target *const target = machine.render().target_alloc(*doc);
                      ASSERT_NE(target, nullptr);
                      // The target just made is the first one. The global lamp holds on to one
                      // item throughout, so the cases see callbacks that earlier cases left set on
                      // it.
                      run("t = manager.machine.render.targets[1] v = t.current_view lamp = v.items.lamp");
                      // This capture covers the messages that the cases cause by wrong arguments
                      // and wrong return values, which are searched for after the run.
                      output_capture capture;
                      expect_cases(list);
                      errors = capture.errors();
                      // A view chosen from the target's own callback waits until its build has ended.
                      run("v:set_prepare_items_callback(function() t.view_index = 2 t.zoom_to_screen = not "
                          "t.zoom_to_screen end)");
                      // Building the primitives calls the prepare callback, which asks for view 2
                      // and changes the zoom while the items of view 1 are still being worked on.
                      target->get_primitives();
                      // Right after the build the old view is still current. The callback is
                      // removed in the same chunk, so that it cannot ask for another change later.
                      switched.push_back(run("v:set_prepare_items_callback(nil) return t.view_index"));
                      // The postponed switch is carried out once the scheduler runs again, so it
                      // is read 1 ms of emulated time later: view 2, named Alt.
                      machine.scheduler().timer_set(
                          attotime::from_msec(1),
                          timer_expired_delegate(
                              [&](s32)
                              {
                                  switched.push_back(run("return t.view_index .. ' ' .. t.current_view.name"));
                                  machine.schedule_exit();
                              },
                              "later"));
                  },
                  [](machine_config &config, device_t &owner)
                  { add_screen_system(config, owner, screen_system::EMPTY); }),
              0)
        << m_errors;
    EXPECT_EQ(switched, (std::vector<std::string>{"1", "2 Alt"}));
    EXPECT_NE(errors.find("[LUA ERROR] must call set_bounds_callback with function or nil\n"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("[LUA ERROR] invalid return from element state callback\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[LUA ERROR] invalid return from color callback\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[LUA ERROR] invalid return from horizontal scroll position callback\n"), std::string::npos)
        << errors;
}

// The shipped layout plug-in runs each layout's script as text in an environment without the
// host's files, other chunks' code or the machine, and stops a top level that runs too long.
TEST_F(LuaBindings, LayoutPluginRunsScriptsRestricted)
{
    // One layout script with its expected outcome. The results are stored in the same order as the
    // table, so entry i of errors and bounds belongs to scripts[i].
    struct script_case
    {
        char const *script;
        char const *error; // expected in the error line; null when the script runs
    };
    // The first script is accepted: it checks from the inside that the host's libraries are
    // absent, uses load() on text, installs a callback that moves the lamp, and removes
    // string.upper from its own environment. The others reach for one missing thing or run without
    // end, and must fail with the message beside them.
    static script_case const scripts[] = {
        {"file:set_resolve_tags_callback(function() file.views.Main.items.lamp:set_bounds_callback(function() "
         "return emu.render_bounds(0.5, 0.5, 0.75, 0.75) end) end) "
         "assert(getmetatable('') == nil and io == nil and os == nil and package == nil and manager == nil and "
         "emu.file == nil and emu.thread == nil) "
         "assert(load('return 1 + 1')() == 2 and file.device.tag == ':') string.upper = nil",
         nullptr},
        {"io.open('/etc/passwd')", "attempt to index a nil value (global 'io')"},
        {"os.execute('true')", "attempt to index a nil value (global 'os')"},
        {"require('lfs')", "attempt to call a nil value (global 'require')"},
        {"dofile('/etc/passwd')", "attempt to call a nil value (global 'dofile')"},
        {"debug.getinfo(1)", "attempt to index a nil value (global 'debug')"},
        {"return manager.machine", "attempt to index a nil value (global 'manager')"},
        {"assert(load(string.dump(function() end)))", "attempt to load a binary chunk (mode is 't')"},
        {"while true do end", "layout script ran too long"},
    };
    std::vector<std::string> errors, bounds;
    std::string upper;
    EXPECT_EQ(
        run_machine(
            [&](running_machine &machine)
            {
                // Starting the plug-in installs the handler for layout scripts, so this has to
                // come before the first layout is loaded. The call runs in the host's own Lua
                // environment, which still has dofile.
                run("local plugin = dofile('" ZELK_PLUGINS "/layout/init.lua') plugin.startplugin()");
                for (script_case const &c : scripts)
                {
                    // The script sits in a CDATA section, so characters such as < and & in Lua
                    // code need no escaping. The one sequence it must not contain is "]]>", which
                    // would end the section early.
                    std::string const text =
                        "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
                        "<view name=\"Main\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" "
                        "height=\"3\"/></screen>"
                        "<element ref=\"e\" id=\"lamp\"><bounds x=\"0\" y=\"0\" width=\"1\" "
                        "height=\"1\"/></element></view>"
                        "<script><![CDATA[" +
                        std::string(c.script) + "]]></script></zelklayout>";
                    util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
                    ASSERT_TRUE(doc);
                    // A new capture for each script, so that a message can be matched to the
                    // script that caused it. It starts after the parse and covers the loading of
                    // the layout.
                    output_capture capture;
                    render_target *const target = machine.render().target_alloc(*doc);
                    errors.push_back(capture.errors());
                    ASSERT_NE(target, nullptr) << "the layout loads on without its script";
                    // The newest target is the last in the list. The lamp's x0 is 0.5 if the first
                    // script's callback is at work and the layout's own 0.0 otherwise.
                    bounds.push_back(run("local t = manager.machine.render.targets[#manager.machine.render.targets] "
                                         "return t.current_view.items.lamp.bounds.x0"));
                }
                // The first script set string.upper to nil. Asked from the host's environment, the
                // function must still be there.
                upper = run("return string.upper('a')");
                machine.schedule_exit();
            },
            [](machine_config &config, device_t &owner) { add_screen_system(config, owner, screen_system::EMPTY); }),
        0)
        << m_errors;
    // The callback's ASSERTs leave just the callback, so a short list is possible here and would
    // make the indexes below run past its end.
    ASSERT_EQ(errors.size(), std::size(scripts));
    for (std::size_t i = 0; i < std::size(scripts); ++i)
    {
        if (!scripts[i].error)
            EXPECT_EQ(errors[i], "") << scripts[i].script;
        else
        {
            // A failed script must give one complete line: the prefix, the expected message, and a
            // single line break at the end.
            EXPECT_TRUE(errors[i].starts_with("[LUA ERROR] in layout script: ")) << errors[i];
            EXPECT_NE(errors[i].find(scripts[i].error), std::string::npos) << errors[i];
            EXPECT_TRUE(errors[i].ends_with("\n") && !errors[i].ends_with("\n\n")) << errors[i];
        }
    }
    EXPECT_EQ(bounds[0], "0.5") << "the script's callback moved its item";
    EXPECT_EQ(bounds[1], "0.0");
    EXPECT_EQ(upper, "A") << "the script changed only its own copy of the string library";
}

// A layout with one view, a screen and an element item "lamp", carrying the script.
std::string scripted_layout(std::string const &script)
{
    // The script is placed in a CDATA section, so Lua code goes in unescaped as long as it does
    // not contain "]]>".
    return "<?xml version=\"1.0\"?><zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
           "<view name=\"Main\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen>"
           "<element ref=\"e\" id=\"lamp\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></element></view>"
           "<script><![CDATA[" +
           script + "]]></script></zelklayout>";
}

// A layout script's file reaches the views and the device's tag and outputs, nothing of the
// machine: a processor's register, its RAM from the resolve-tags callback, and a watchpoint whose
// action saves planted bytes into a host file all fail at the device, and change nothing.
TEST_F(LuaBindings, LayoutScriptsReachNoDeviceInternals)
{
    // The debugger is on so that device.debug() exists and a watchpoint could really be set.
    // Otherwise the last script would fail for the wrong reason, and the test would show nothing
    // about the device's limits.
    m_options.set_value("debug", 1, OPTION_PRIORITY_CMDLINE);
    // With the debugger on, a processor may stop and wait for a command. Nobody is there to give
    // one, so the handler lets it go on at once.
    m_osd.on_wait_for_debugger = [](device_t &device, bool)
    {
        if (device_debug *const debug = device.debug())
            debug->go();
    };
    // The file the planted watchpoint action would write. Its name is built into the last script,
    // and its absence is checked at the very end.
    std::string const saved = tmp("planted.sh");
    struct script_case
    {
        // A std::string and not a literal, since the last script contains the path computed above.
        std::string script;
        char const *error; // in the error line; null when the script runs
    };
    // The first script goes through the names it must not find on the device or the file, and then
    // checks the little that it may use. The third expects no error line although its callback
    // fails, because that failure happens while tags are resolved and not at the script's top
    // level. It prints "resolving" before the forbidden access and would print "wrote" after it.
    script_case const scripts[] = {
        {"local m = {} for _, name in ipairs({'subdevice', 'spaces', 'state', 'memregion', 'memshare', 'membank', "
         "'debug', 'images', 'slots', 'ioport', 'owner', 'siblingtag', 'subtag', 'manager', 'machine'}) do "
         "if file.device[name] ~= nil or file[name] ~= nil then m[#m + 1] = name end end "
         "assert(#m == 0, table.concat(m, ',')) "
         "assert(file.device.tag == ':' and file.device.output:get_value('lamp0') == 3 and #file.views == 1) "
         "assert(getmetatable(file) == false and getmetatable(file.views) == nil) "
         "assert(not pcall(function() file.device = 1 end) and not pcall(function() file.device.tag = 'x' end))",
         nullptr},
        {"file.device:subdevice(':cpu1').state.R0.value = 0x1234", "attempt to call a nil value (method 'subdevice')"},
        {"file:set_resolve_tags_callback(function() emu.print_error('resolving') "
         "file.device:subdevice(':cpu1').spaces.program:write_u8(0x44, 0x99) emu.print_error('wrote') end)",
         nullptr},
        {"local cpu = file.device:subdevice(':cpu1') cpu.spaces.program:write_u32(0x80, 0x6d6f6f62) "
         "cpu.debug:wpset(cpu.spaces.program, 'w', 0x40, 1, nil, 'save " +
             saved + ",0x80,4')",
         "attempt to call a nil value (method 'subdevice')"},
    };
    std::vector<std::string> errors;
    std::string state;
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // Set before the first script is loaded, which expects to read 3 from this
                      // output through file.device.output.
                      machine.output().set_value("lamp0", 3);
                      run("local plugin = dofile('" ZELK_PLUGINS "/layout/init.lua') plugin.startplugin()");
                      for (script_case const &c : scripts)
                      {
                          util::xml::file::ptr const doc =
                              util::xml::file::string_read(scripted_layout(c.script).c_str(), nullptr);
                          ASSERT_TRUE(doc);
                          output_capture capture;
                          // Loading runs the script's top level and also its resolve-tags
                          // callback, so the text "resolving" ends up in this capture.
                          ASSERT_NE(machine.render().target_alloc(*doc), nullptr);
                          errors.push_back(capture.errors());
                      }
                      // A write the watchpoint would have seen.
                      run("manager.machine.devices[':cpu1'].spaces.program:write_u8(0x40, 1)");
                      // The state is read with the host's full access: the register R0, the byte
                      // written just above, the byte the third script aimed at, and the word the
                      // fourth one tried to plant. "0 1 0 0" means that the host's write alone
                      // took effect.
                      state = run("local cpu = manager.machine.devices[':cpu1'] local p = cpu.spaces.program "
                                  "return table.concat({cpu.state.R0.value, p:read_u8(0x40), p:read_u8(0x44), "
                                  "p:read_u32(0x80)}, ' ')");
                      // The machine runs on for 5 ms, so that a watchpoint action, had one been
                      // set, would have time to write its file before the check.
                      machine.scheduler().timer_set(
                          attotime::from_msec(5),
                          timer_expired_delegate([&machine](s32) { machine.schedule_exit(); }, "end"));
                  },
                  [](machine_config &config, device_t &owner)
                  {
                      add_screen_system(config, owner, screen_system::EMPTY);
                      // The processor runs at 1 MHz under the tag ":cpu1", which the scripts above
                      // name.
                      auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("cpu1", DEBUG_CPU, 1'000'000));
                      cpu.m_internal = [](address_map &map, int spacenum)
                      {
                          // Space 0, the program space, gets 64 KiB of RAM. Without memory behind
                          // the addresses a write would leave no trace, and the zeros expected
                          // later would prove nothing.
                          if (spacenum == 0)
                              map(0, 0xffff).ram();
                      };
                  }),
              0)
        << m_errors;
    // Guards the indexes below, errors[2] among them, against a callback that ended early.
    ASSERT_EQ(errors.size(), std::size(scripts));
    for (std::size_t i = 0; i < std::size(scripts); ++i)
    {
        if (scripts[i].error)
            EXPECT_TRUE(errors[i].starts_with("[LUA ERROR] in layout script: ") &&
                        errors[i].find(scripts[i].error) != std::string::npos)
                << errors[i];
        else
            EXPECT_EQ(errors[i].find("[LUA ERROR]"), std::string::npos) << errors[i];
    }
    // The resolve-tags callback ran, and stopped at the device.
    EXPECT_NE(errors[2].find("resolving\n"), std::string::npos) << errors[2];
    EXPECT_EQ(errors[2].find("wrote"), std::string::npos) << errors[2];
    EXPECT_EQ(state, "0 1 0 0");
    EXPECT_FALSE(std::filesystem::exists(saved));
}

// A layout script's top level, its coroutines and its callbacks share one budget: code over it
// ends with "layout script ran too long", allocations past the script's share with "not enough
// memory", and C work that instructions do not count (repeats, backtracking patterns) is charged
// or refused. A callback over budget is dropped and its item keeps the last value it gave; past
// the memory share every callback of the script goes and its memory is freed.
TEST_F(LuaBindings, LayoutScriptBudgets)
{
    // The error text here is the end of the line and not a part of it, so nothing may follow the
    // message but the line break.
    struct script_case
    {
        char const *script;
        char const *error; // the end of the error line; null when the script runs
    };
    // The order matters: the last three scripts install callbacks that are triggered after
    // loading, and they are found again by their position. The examples are sized to go far past a
    // limit. In one, ten million bytes repeated 50 times would need 500 MB. In another, eight "a*"
    // followed by a missing "b" make the pattern matcher try a huge number of splits of 3000
    // letters. The accepted script shows that small repeats, an empty string repeated many times
    // and a plain find still work.
    static script_case const scripts[] = {
        {"coroutine.wrap(function() while true do end end)()", "layout script ran too long"},
        {"coroutine.resume(coroutine.create(function() while true do end end))", "layout script ran too long"},
        {"while true do pcall(coroutine.wrap(function() while true do pcall(error) end end)) end",
         "layout script ran too long"},
        {"local t = {} for i = 1, 1e9 do t[i] = ('x'):rep(1000) .. i end", "not enough memory"},
        {"local s = ('x'):rep(1e7):rep(50)", "not enough memory"},
        {"local s = string.rep('x', 1e15)", "layout script ran too long"},
        {"assert(('').rep('', 1e15) == '' and ('ab'):rep(3, ',') == 'ab,ab,ab' and ('a+b'):find('+', 1, true) == 2)",
         nullptr},
        {"local s = ('a'):rep(3000) return s:find(('a*'):rep(8) .. 'b')", "layout script ran too long"},
        {"table.move({}, 1, 1e15, 2)", "layout script ran too long"},
        {"local t = {} for i = 1, 1e6 do table.insert(t, 1, i) end", "layout script ran too long"},
        {"setmetatable({}, {__gc = function() while true do end end})", "layout scripts may not set __gc"},
        {"error(setmetatable({}, {__tostring = function() while true do end end}))", "(error object is a table value)"},
        // Callbacks: the bounds loop from their second call, the colour one prints at each call.
        {"file:set_resolve_tags_callback(function() local lamp = file.views.Main.items.lamp local n = 0 "
         "lamp:set_bounds_callback(function() n = n + 1 if n > 1 then while true do end end "
         "return emu.render_bounds(0.5, 0.5, 0.75, 0.75) end) end)",
         nullptr},
        {"big = {} file:set_resolve_tags_callback(function() local lamp = file.views.Main.items.lamp local n = 0 "
         "lamp:set_color_callback(function() emu.print_error('colour') return emu.render_color(1, 0, 1, 0) end) "
         "lamp:set_bounds_callback(function() n = n + 1 if n > 1 then local s = 'y' while true do s = s .. s "
         "big[#big + 1] = s end end return emu.render_bounds(0.25, 0.25, 0.5, 0.5) end) end)",
         nullptr},
        // Over budget before it gave a value: the item has the layout's own bounds back.
        {"file:set_resolve_tags_callback(function() "
         "file.views.Main.items.lamp:set_bounds_callback(function() while true do end end) end)",
         nullptr},
    };
    std::vector<std::string> errors;
    std::string looping, loop_errors, hungry, hungry_errors, memory, never, never_errors;
    EXPECT_EQ(
        run_machine(
            [&](running_machine &machine)
            {
                run("local plugin = dofile('" ZELK_PLUGINS "/layout/init.lua') plugin.startplugin()");
                // Loading a layout runs its script's top level to the end or to its limit. A
                // script stopped by its budget must still leave a target behind, and the numbering
                // used below depends on that.
                for (script_case const &c : scripts)
                {
                    util::xml::file::ptr const doc =
                        util::xml::file::string_read(scripted_layout(c.script).c_str(), nullptr);
                    ASSERT_TRUE(doc);
                    output_capture capture;
                    ASSERT_NE(machine.render().target_alloc(*doc), nullptr);
                    errors.push_back(capture.errors());
                }
                // Gives the Lua expression for the lamp of the nth target. Since each script
                // produced one target, in table order, and Lua counts from 1, the number of a
                // target is the number of its script.
                auto const lamp_of = [](int n)
                { return "manager.machine.render.targets[" + std::to_string(n) + "].current_view.items.lamp"; };
                // The third script from the end, as a number counting from 1. With 15 scripts this
                // is 13, and the two after it are 14 and 15.
                int const first = int(std::size(scripts)) - 2;
                {
                    output_capture capture;
                    // The first call of the callback returns 0.5. The second loops until the
                    // budget is spent and is dropped, and the item keeps 0.5 for that read and the
                    // next. The message must appear once, since a dropped callback is not called
                    // again.
                    looping = run("local l = " + lamp_of(first) +
                                  " local r = {} for i = 1, 3 do r[i] = l.bounds.x0 end return table.concat(r, ' ')");
                    loop_errors = capture.errors();
                }
                {
                    output_capture capture;
                    // The colour is read before and after the two reads of the bounds. The first
                    // read prints "colour" and gives green. The second call of the bounds callback
                    // doubles a string until the script's memory share is used up, which removes
                    // the colour callback as well, so the last read prints nothing and returns the
                    // colour the item already had.
                    hungry = run("local l = " + lamp_of(first + 1) +
                                 " local c1 = l.color local b = {l.bounds.x0, l.bounds.x0} local c2 = l.color "
                                 "return table.concat({c1.r, b[1], b[2], c2.r, c2.g}, ' ')");
                    hungry_errors = capture.errors();
                }
                {
                    output_capture capture;
                    // This callback never returned a value, so there is no last value to keep.
                    // After it is dropped, the lamp has the layout's right edge again, 1/4 = 0.25.
                    // The first read is the one that exhausts the budget, and its own result is
                    // left unchecked.
                    never = run("local l = " + lamp_of(first + 2) +
                                " local a = l.bounds.x1 return a .. ' ' .. "
                                "l.bounds.x1 .. ' ' .. l.bounds.x1");
                    never_errors = capture.errors();
                }
                // The memory-hungry script stored its strings in the table big, which stays
                // reachable for as long as its environment does. After a full collection the state
                // must be below 32 MiB (collectgarbage counts in KiB), so that table has to be
                // gone.
                memory = run("collectgarbage() return collectgarbage('count') < 32 * 1024");
                machine.scheduler().timer_set(
                    attotime::from_msec(5),
                    timer_expired_delegate([&machine](s32) { machine.schedule_exit(); }, "end"));
            },
            [](machine_config &config, device_t &owner) { add_screen_system(config, owner, screen_system::EMPTY); }),
        0)
        << m_errors;
    ASSERT_EQ(errors.size(), std::size(scripts));
    for (std::size_t i = 0; i < std::size(scripts); ++i)
    {
        if (!scripts[i].error)
            EXPECT_EQ(errors[i].find("[LUA ERROR]"), std::string::npos) << scripts[i].script << ": " << errors[i];
        else
            EXPECT_TRUE(errors[i].starts_with("[LUA ERROR] in layout script: ") &&
                        errors[i].ends_with(std::string(scripts[i].error) + "\n"))
                << scripts[i].script << ": " << errors[i];
    }
    EXPECT_EQ(looping, "0.5 0.5 0.5");
    // Compared as a whole and not searched, so a second report of the same callback would fail the
    // test.
    EXPECT_EQ(loop_errors, "[LUA ERROR] in layout script: layout script ran too long\n");
    // The colour callback ran once: dropped with the rest, its item keeps its colour.
    EXPECT_EQ(hungry, "0.0 0.25 0.25 0.0 1.0");
    EXPECT_EQ(hungry_errors, "colour\n[LUA ERROR] in layout script: not enough memory\n");
    EXPECT_EQ(memory, "true");
    EXPECT_TRUE(never.ends_with(" 0.25 0.25")) << never;
    EXPECT_EQ(never_errors, "[LUA ERROR] in layout script: layout script ran too long\n");
}

// Symbol tables and expressions of scripts' own, with the debugger off.
TEST_F(LuaBindings, SymbolTablesAndExpressions)
{
    // The list builds up one pair of tables: root with x = 5, and child below it with x = 7.
    // child:find() looks in child alone, while value(), find_deep() and expressions go on to the
    // parent, so 'x + y' in child is 7 + 3 = 10. Numbers are hexadecimal unless a base is given:
    // '10' is 16, or 10 in base 10. A getter's 2.5 is rounded to 3, and one that returns a string
    // counts as 0. The case listing root.entries names the symbols added so far, so a new symbol
    // changes it.
    cases const list = {
        {"return tostring(manager.machine.debugger) .. ' ' .. tostring(manager.machine.devices[':cpu'].debug)",
         "nil nil"},
        {"root = emu.symbol_table(manager.machine) child = emu.symbol_table(root, manager.machine.devices[':cpu']) "
         "root:add('x', 5) child:add('x', 7) return child:value('x') .. ' ' .. root:value('x') .. ' ' .. "
         "root:find('x').value .. ' ' .. "
         "tostring(child:find('y')) .. ' ' .. child:find_deep('x').value .. ' ' .. tostring(child.parent == nil)",
         "7 5 5 nil 7 false"},
        {"root:add('y', 3) return child:find_deep('y').value .. ' ' .. tostring(child:find('y')) .. ' ' .. "
         "child:value('nope') .. ' ' .. "
         "tostring(child:find(nil)) .. ' ' .. child:value(nil)",
         "3 nil 0 nil 0"},
        {"child:set_value('nope', 1) child:set_value(nil, 1) return 'ok'", "ok"},
        {"local v = root:add('v') v.value = 9 return v.value .. ' ' .. tostring(v.is_lval) .. ' ' .. "
         "tostring(root:find('x').is_lval) .. ' ' .. "
         "select(2, pcall(function() root:find('x').value = 1 end))",
         "9 true false Symbol 'x' is read-only"},
        {"return emu.parsed_expression(root, '10'):execute() .. ' ' .. emu.parsed_expression(root, '10', 10):execute() "
         ".. ' ' .. "
         "emu.parsed_expression(child, 'x + y'):execute()",
         "16 10 10"},
        {"local e = emu.parsed_expression(root) local a = tostring(e.is_empty) e:set_default_base(10) e:parse('x * 3') "
         "return a .. ' ' .. tostring(e.is_empty) .. ' ' .. e.original_string .. ' ' .. e:execute()",
         "true false x * 3 15"},
        {"local e = emu.parsed_expression(root, 'x') return tostring((select(2, pcall(emu.parsed_expression, root, "
         "'(1')))) .. '|' .. "
         "tostring((select(2, pcall(e.parse, e, '(x')))) .. '|' .. tostring((select(2, pcall(function() return "
         "emu.parsed_expression(root, '1 +'):execute() end))))",
         "caught (...) exception|caught (...) exception|caught (...) exception"},
        // Malformed orders fail when built or parsed, never later at execute; the neighbours work.
        {"local e = emu.parsed_expression(root, 'x') local out = {} "
         "for _, t in ipairs({'1+', '*', '+', '1*', 'x+', '1 2', 'x,'}) do "
         "local built = select(2, pcall(emu.parsed_expression, root, t)) "
         "local parsed = select(2, pcall(e.parse, e, t)) "
         "out[#out + 1] = t .. '=' .. tostring(built) .. '/' .. tostring(parsed) end "
         "for _, t in ipairs({'1+2', '2*3', '+1', '1*4', 'x+1', '3 - 2'}) do "
         "out[#out + 1] = string.format('%d', emu.parsed_expression(root, t):execute()) end "
         "return table.concat(out, ' ')",
         "1+=caught (...) exception/caught (...) exception *=caught (...) exception/caught (...) exception "
         "+=caught (...) exception/caught (...) exception 1*=caught (...) exception/caught (...) exception "
         "x+=caught (...) exception/caught (...) exception 1 2=caught (...) exception/caught (...) exception "
         "x,=caught (...) exception/caught (...) exception 3 6 1 4 6 1"},
        {"local e = emu.parsed_expression(root, 'x') local ok, m = pcall(function() e.symbols = nil end) e.symbols = "
         "child "
         "return m .. ' ' .. e:execute()",
         "symbols must be set to a symbol_table 5"},
        // Getters, setters and functions of the script.
        {"g = 2.5 set = nil root:add('g', function() return g end, function(v) set = v end) root:add('h', function() "
         "return 'x' end) "
         "local e = root:find('g') e.value = 4 return root:value('g') .. ' ' .. set .. ' ' .. root:value('h') .. ' ' "
         ".. tostring(e.is_lval)",
         "3 4 0 true"},
        {"root:add('f', 1, 2, function(a, b) return a * 10 + (b or 0) end) root:add('bad', 0, 1, function() error('x') "
         "end) "
         "return emu.parsed_expression(root, 'f(2, 3)'):execute() .. ' ' .. emu.parsed_expression(root, "
         "'bad()'):execute() .. ' ' .. "
         "tostring(root:find('f').is_function) .. ' ' .. select(2, pcall(function() return root:find('f').value end))",
         "23 0 true Symbol 'f' is a function and cannot be used in this context"},
        {"local a = root:add('z', 1) local b = root:add('z', 2) return root:value('z') .. ' ' .. select(2, "
         "pcall(root.add, root, nil, 1))",
         "2 " + std::string(lua::no_match)},
        {"root:add('fmt', function() return 1 end, '%04X') return root:find('fmt').format .. '|' .. "
         "root:find('g').format",
         "%04X|"},
        {"local t = {} for name in pairs(root.entries) do t[#t + 1] = name end table.sort(t) return table.concat(t, "
         "',') .. ' ' .. root.entries.x.value",
         "bad,f,fmt,g,h,v,x,y,z 5"},
        {"root:set_memory_modified_func(5) root:set_memory_modified_func(function() end) "
         "root:set_memory_modified_func(nil) return 'ok'",
         "ok"},
        // Memory through the table.
        {"local p = manager.machine.devices[':cpu'].spaces.program p:write_u16(0x10, 0x1234) "
         "return string.format('%x %x', child:read_memory(p, 0x10, 2, true), child:memory_value(':cpu', 'p', 0x10, 2, "
         "false))",
         "1234 1234"},
        {"child:set_memory_value(':cpu', 'pp', 0x20, 1, 0xab, false) return string.format('%x %d', "
         "manager.machine.devices[':cpu'].spaces.program:read_u8(0x20), "
         "child:memory_value(':nope', 'p', 0, 1, false))",
         "ab 0"},
    };
    std::string errors;
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // The capture takes in the messages of the getter with a wrong result and of
                      // the wrong argument to set_memory_modified_func, which are checked after
                      // the run.
                      output_capture capture;
                      expect_cases(list);
                      errors = capture.errors();
                      machine.schedule_exit();
                  },
                  [](machine_config &config, device_t &)
                  {
                      // The processor ":cpu" gives the tables a device to belong to and an address
                      // space to read. The debugger stays off, which the first case confirms.
                      auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("cpu", DEBUG_CPU, 1'000'000));
                      cpu.m_internal = [](address_map &map, int spacenum)
                      {
                          // RAM in space 0, so that what the memory cases write can be read back
                          // through the symbol table.
                          if (spacenum == 0)
                              map(0, 0xffff).ram();
                      };
                  }),
              0)
        << m_errors;
    EXPECT_NE(errors.find("[LUA EROR] invalid return from symbol value getter callback\n"), std::string::npos)
        << errors;
    // The global root still refers to a table that was made for the ended machine, so its use must
    // raise an error.
    std::string const ended = run("return select(2, pcall(function() return root:value('x') end))");
    EXPECT_NE(ended.find("symbol_table object belongs to a machine that has ended"), std::string::npos) << ended;
    EXPECT_NE(errors.find("[LUA ERROR] must call set_memory_modified_func with function or nil\n"), std::string::npos)
        << errors;
}

// The debugger, two processors' points and the console's log, with the debugger on.
TEST_F(LuaBindings, DebuggerPointsAndLogs)
{
    // Set before the run, because the scripts need manager.machine.debugger and the processors'
    // debug objects, which are nil with the debugger off.
    m_options.set_value("debug", 1, OPTION_PRIORITY_CMDLINE);
    // Breakpoint numbers are shared between the processors: the first one set on c2 follows
    // directly after the one on c1, so b - a is 1, yet c2 cannot clear a breakpoint of c1. A call
    // without an argument applies to all points of its processor and returns nil, and an unknown
    // number gives false. An unknown execution state is ignored, so 'pause' leaves "run" in place.
    // The globals dbg, c1, c2 and p1 come from the first case.
    cases const list = {
        {"dbg = manager.machine.debugger c1 = manager.machine.devices[':cpu1'].debug c2 = "
         "manager.machine.devices[':cpu2'].debug "
         "p1 = manager.machine.devices[':cpu1'].spaces.program local a = c1:bpset(0x100) local b = c2:bpset(0x200, 'pc "
         "== 0x200', 'print 1') "
         "local n1, n2 = 0, 0 for i, bp in pairs(c1:bplist()) do n1 = n1 + 1 end for i, bp in pairs(c2:bplist()) do n2 "
         "= n2 + 1 end "
         "local bp = c1:bplist()[a] return table.concat({b - a, n1, n2, bp.index == a and 'same' or 'other', "
         "string.format('%x', bp.address), "
         "bp.condition, '[' .. bp.action .. ']', c2:bplist()[b].action, tostring(bp.enabled)}, ' ')",
         "1 1 1 same 100 1 [] print 1 true"},
        {"local r = {tostring(c1:bpenable('x')), tostring(c1:bpdisable('x')), tostring(c1:bpenable(999)), "
         "tostring(c1:bpdisable())} "
         "local bp for _, b in pairs(c1:bplist()) do bp = b end r[#r + 1] = tostring(bp.enabled) bp.enabled = true "
         "r[#r + 1] = tostring(bp.enabled) "
         "r[#r + 1] = tostring(c1:bpenable(bp.index)) r[#r + 1] = tostring(c2:bpclear(bp.index)) r[#r + 1] = "
         "tostring(c1:bpclear(bp.index)) "
         "return table.concat(r, ' ')",
         "nil nil false nil false true true false true"},
        {"local a = c1:wpset(p1, 'wr', 0x40, 4) local b = c1:wpset(p1, 'x', 0x50, 2, nil, nil) local l = c1:wplist(p1) "
         "local r = l[a].type .. ' ' .. l[b].type .. ' ' .. l[a].length .. ' ' .. l[b].condition .. ' ' .. "
         "tostring(c1:wpenable('x')) "
         "l[a].enabled = false r = r .. ' ' .. tostring(c1:wplist(p1)[a].enabled) .. ' ' .. tostring(c1:wpclear(a)) "
         "c1:wpclear() "
         "local n = 0 for _ in pairs(c1:wplist(p1)) do n = n + 1 end return r .. ' ' .. n",
         "rw r 4 1 nil false true 0"},
        {"return select(2, pcall(c1.bpset, c1, 0x10, '(1'))", "caught (...) exception"},
        {"dbg.execution_state = 'pause' local a = dbg.execution_state dbg.execution_state = 'stop' local b = "
         "dbg.execution_state "
         "dbg.execution_state = 'run' return a .. ' ' .. b",
         "run stop"},
        {"dbg.visible_cpu = manager.machine.devices[':cpu2'] local t = dbg.visible_cpu.tag dbg.visible_cpu = "
         "manager.machine.devices[':cpu1'] return t",
         ":cpu2"},
        {"local log = dbg.consolelog local before = #log dbg:command('print 1+2') local n = #log log[1] = 'x' "
         "return tostring(log[0]) .. ' ' .. (n - before) .. ' ' .. log[n] .. ' ' .. tostring(getmetatable(log) ~= nil "
         "and type(getmetatable(log)))",
         "nil 1 3 function"},
        {"dbg:command('nosuchcommand') local log = dbg.consolelog return log[#log - 2] .. '|' .. log[#log - 1] .. '|' "
         ".. log[#log]",
         ">nosuchcommand| ^|unknown command"},
    };
    std::string errors;
    std::vector<std::string> stops;
    // Called when a processor has stopped and the debugger waits. The stop is noted as the tag and
    // the program counter in hex, for example ":cpu1:1000", and the processor is told to go on,
    // since otherwise the run would not end.
    m_osd.on_wait_for_debugger = [&](device_t &device, bool)
    {
        auto &cpu = dynamic_cast<debug_cpu_device &>(device);
        stops.push_back(std::string(device.tag()) + util::string_format(":%x", cpu.m_pc));
        if (device_debug *const debug = device.debug())
            debug->go();
    };
    EXPECT_EQ(run_machine(
                  [&](running_machine &machine)
                  {
                      // Stops from before this moment, such as one at the start with the debugger
                      // on, are not of interest.
                      stops.clear();
                      output_capture capture;
                      expect_cases(list);
                      errors = capture.errors();
                      // A breakpoint set from a script stops its processor there.
                      run("c1:bpclear() c2:bpclear() c1:bpset(0x1000)");
                      // The breakpoint set above is the one left after both processors' lists were
                      // cleared. Five milliseconds are 5000 cycles at 1 MHz, the time in which
                      // cpu1 has to arrive at 0x1000.
                      machine.scheduler().timer_set(
                          attotime::from_msec(5),
                          timer_expired_delegate([&machine](s32) { machine.schedule_exit(); }, "end"));
                  },
                  [](machine_config &config, device_t &)
                  {
                      // Two identical processors, so that the cases can tell points of one from
                      // points of the other.
                      for (char const *tag : {"cpu1", "cpu2"})
                      {
                          auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
                          cpu.m_internal = [](address_map &map, int spacenum)
                          {
                              // RAM over the whole 16-bit program space, for the processors to run
                              // through and for the watchpoints to lie in.
                              if (spacenum == 0)
                                  map(0, 0xffff).ram();
                          };
                      }
                  }),
              0)
        << m_errors;
    EXPECT_NE(
        errors.find(
            "[LUA ERROR] must call bpenable with integer or nil\n[LUA ERROR] must call bpenable with integer or nil\n"),
        std::string::npos)
        << errors;
    EXPECT_NE(errors.find("[LUA ERROR] must call wpenable with integer or nil"), std::string::npos) << errors;
    // The stop is searched for and not expected to be the only one.
    EXPECT_NE(std::find(stops.begin(), stops.end(), ":cpu1:1000"), stops.end()) << ::testing::PrintToString(stops);
}

} // namespace
