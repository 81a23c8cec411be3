// The program's machine manager: one machine after another, the placeholder's chooser, the
// hooks' texts and timers, and the option state each machine leaves behind.
#include "frontend/zelkmgr.h"

#include "frontend/cheat.h"
#include "frontend/luaengine.h"
#include "frontend/zelkui.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/input.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"
#include "emu/http.h"
#include "tests/support/httpclient.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"

#include "tests/support/inputtestmodule.h"
#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// One manager per test, destroyed with the test; each machine records its system's name.
class MachineManager : public WorkingFolderTest
{
protected:
    // The options are set before instance() is given them. m_options and m_osd are members, so
    // both already exist when this body runs.
    MachineManager()
    {
        m_options.set_value("nvram_save", "0", 100);
        m_manager = zelk_machine_manager::instance(m_options, m_osd);
    }
    // This body runs before the members are destroyed, so destroy() ends the manager while the
    // options and the OSD handed to it still exist.
    ~MachineManager() override
    {
        // The override is held outside the fixture, and some tests' choosers refer to their own
        // locals. Left in place, it could be called by a later test after those locals are gone.
        zelk_machine_manager::set_chooser_override(nullptr);
        zelk_machine_manager::destroy();
    }

    // At 1 ms of each machine: note the system and whether it is a first run, then act.
    run_scenario acting(std::function<void(running_machine &)> act)
    {
        // The scenario is built here but takes effect when a test puts it in a run_scenario_scope
        // around execute().
        run_scenario scenario;
        // No end time is set, so act has to end the machine itself with an exit or a hard reset.
        // An act that does neither leaves execute() running.
        scenario.exit_after = attotime::never;
        scenario.on_machine_start = [this, act](running_machine &machine)
        {
            // The timer belongs to the machine being started, so a hard reset, which starts a new
            // machine, arms a new one and act is called again. A test that needs different steps
            // per machine keeps its own counter.
            emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
                [this, act, &machine](s32)
                {
                    // The record is written before act, so it is there whatever act schedules. A
                    // first run adds " first": testsys started and then hard reset leaves "testsys
                    // first", "testsys".
                    m_runs.push_back(std::string(machine.system().name) + (m_manager->first_run() ? " first" : ""));
                    act(machine);
                },
                "act"));
            timer->adjust(attotime::from_msec(1));
        };
        return scenario;
    }

    emu_options m_options;
    test_osd_interface m_osd;
    // Points at the instance the manager class keeps. The fixture gives it up through destroy()
    // and must not delete it.
    zelk_machine_manager *m_manager = nullptr;
    // One entry per acted machine, in running order. Choosers may add lines of their own, so the
    // list shows how placeholder and systems alternate.
    std::vector<std::string> m_runs;
};

// The first choice names testsys and resets; acting() then exits testsys, the manager falls back
// to the placeholder, and the second choice exits for good. That gives three entries in the
// expected order.
TEST_F(MachineManager, ChooserPicksASystemAndExitingItReturnsToTheChooser)
{
    // The choice is played as the chooser opens, in the placeholder's own start, or a moment later.
    for (bool const at_start : {true, false})
    {
        SCOPED_TRACE(at_start ? "chosen during the start" : "chosen at 1 ms");
        m_runs.clear();
        // Declared inside the loop so that both passes begin with the choice that picks a system.
        int choices = 0;
        zelk_machine_manager::set_chooser_override(
            [&, at_start](running_machine &machine)
            {
                auto choose = [&, this]
                {
                    // Noted before the choice is acted on, so a second visit to the chooser shows
                    // in the list even though it just exits.
                    m_runs.push_back(std::string("chooser ") + machine.system().name);
                    // The count is 0 on the first visit, which picks testsys, and 1 on the second,
                    // which ends the program's loop.
                    if (choices++ == 0)
                    {
                        // The driver is named before the reset is asked for, so it is already
                        // waiting when the manager goes round to the next machine.
                        m_manager->schedule_new_driver(driver_testsys);
                        machine.schedule_hard_reset();
                    }
                    else
                    {
                        machine.schedule_exit();
                    }
                };
                // Should a choice be lost, the placeholder would run on: end it, and say so.
                emu_timer *const fallback = machine.scheduler().timer_alloc(timer_expired_delegate(
                    [this, &machine](s32)
                    {
                        m_runs.push_back("the choice was lost");
                        machine.schedule_exit();
                    },
                    "fallback"));
                // Five seconds of machine time lie far beyond the 1 ms choice, so this fires just
                // when the choice had no effect. Its extra entry then makes the list comparison
                // fail instead of the test hanging.
                fallback->adjust(attotime::from_seconds(5));
                if (at_start)
                {
                    choose();
                    return;
                }
                // The callback holds a copy of choose, because the local one is gone once the
                // chooser returns. What choose refers to, the machine and the test's locals, lives
                // on outside this call.
                emu_timer *const timer =
                    machine.scheduler().timer_alloc(timer_expired_delegate([choose](s32) { choose(); }, "chooser"));
                timer->adjust(attotime::from_msec(1));
            });
        // The expected list has no "___empty" entry in acting()'s form, so the scenario's record
        // comes from testsys alone.
        run_scenario_scope scope(acting([](running_machine &machine) { machine.schedule_exit(); }));
        // Set again in each pass, since the run below empties it.
        m_options.set_value("bios", "1", 151);
        EXPECT_EQ(m_manager->execute(), 0);
        EXPECT_EQ(m_runs, (std::vector<std::string>{"chooser ___empty", "testsys first", "chooser ___empty"}));
        // Back at the chooser no system is selected, and the BIOS choice made for testsys is
        // dropped. Its text is cleared while its entry keeps priority 151.
        EXPECT_EQ(m_options.system(), nullptr);
        EXPECT_STREQ(m_options.value("bios"), "");
        EXPECT_EQ(m_options.get_entry("bios")->priority(), 151);
    }
}

// The placeholder runs quietly: with "log" on it writes no error.log, which a named system does.
TEST_F(MachineManager, NoSystemNamedRunsThePlaceholderQuietly)
{
    temp_folder folder;
    std::filesystem::path const oldcwd = std::filesystem::current_path();
    // error.log is looked for in this folder, so the process has to stand in it during both runs.
    // The old folder is restored before the temporary one goes out of scope.
    std::filesystem::current_path(folder.path());
    m_options.set_value("log", "1", 151);
    std::vector<std::string> seen;
    zelk_machine_manager::set_chooser_override(
        [&seen](running_machine &machine)
        {
            seen.push_back(machine.system().name);
            machine.schedule_exit();
        });
    run_scenario_scope scope(run_scenario{});
    int const result = m_manager->execute();
    // Must be read before the second run, because testsys writes a file of the same name.
    bool const placeholder_log = std::filesystem::exists(folder / "error.log");
    m_options.set_system_name("testsys");
    int const named = m_manager->execute();
    bool const named_log = std::filesystem::exists(folder / "error.log");
    std::filesystem::current_path(oldcwd);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"___empty"});
    EXPECT_FALSE(placeholder_log);
    EXPECT_EQ(named, 0);
    EXPECT_TRUE(named_log);
}

TEST_F(MachineManager, NamedSystemEndsAfterOnePassAndAHardResetRunsItAgain)
{
    // Counts machines across the hard reset: pass 0 resets and pass 1 exits. The chooser does not
    // follow, as the system was named in the options and not picked there.
    int passes = 0;
    run_scenario_scope scope(acting(
        [&passes](running_machine &machine)
        {
            if (passes++ == 0)
                machine.schedule_hard_reset();
            else
                machine.schedule_exit();
        }));
    m_options.set_system_name("testsys");
    EXPECT_EQ(m_manager->execute(), 0);
    EXPECT_EQ(m_runs, (std::vector<std::string>{"testsys first", "testsys"}));
}

// The failing device makes the run return 2 although testnext is waiting. Both hooks would apply
// to testnext as well, so a manager that carried on would schedule it again and again.
TEST_F(MachineManager, AFailedRunEndsTheLoopEvenWithANewSystemScheduled)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &)
    {
        config.device_add("bad", RUN_LOG_DEVICE, 0);
        // The device has to be added before it can be looked up. The cast to a reference throws if
        // "bad" is of another type, so a wrong set-up can't pass unnoticed.
        dynamic_cast<run_log_device &>(*config.device("bad")).m_failure = run_log_device::failure::FATAL_WITH_CODE;
    };
    scenario.on_machine_start = [this](running_machine &) { m_manager->schedule_new_driver(driver_testnext); };
    run_scenario_scope scope(scenario);
    m_options.set_system_name("testsys");
    output_capture capture;
    EXPECT_EQ(m_manager->execute(), 2);
}

TEST_F(MachineManager, CreateUiGivesTheMachineTheFrontEndsInterface)
{
    // Holds copies of what one machine saw. The message texts are shared between machines and
    // overwritten by the next one, so they are taken during the run and compared after it.
    struct seen_ui
    {
        std::string startup;
        bool same_ui;
        bool first_time;
        std::string popup;
    };
    // Its size also serves as the pass number, which decides what each machine does next.
    std::vector<seen_ui> seen;
    run_scenario_scope scope(acting(
        [&](running_machine &machine)
        {
            // Called before the push, so the size is still the number of earlier machines: 0, 1,
            // 2. The popup texts therefore match the index in the checking loop.
            machine.popmessage("pass %d", int(seen.size()));
            zelk_ui_manager *const ui = m_manager->ui();
            seen.push_back({zelk_ui_manager::messagebox_text, machine.ui() == ui, m_manager->first_run(),
                            zelk_ui_manager::messagebox_poptext});
            // A hard reset of the same system, then a change of system, then the end.
            if (seen.size() == 1)
                machine.schedule_hard_reset();
            else if (seen.size() == 2)
            {
                // A new driver makes the following machine count as a first run again, "testnext
                // first", where the plain reset before it gave just "testsys".
                m_manager->schedule_new_driver(driver_testnext);
                machine.schedule_hard_reset();
            }
            else
                machine.schedule_exit();
        }));
    m_options.set_system_name("testsys");
    EXPECT_EQ(m_manager->execute(), 0);
    EXPECT_EQ(m_runs, (std::vector<std::string>{"testsys first", "testsys", "testnext first"}));
    // An assertion, because the checks below index elements 0 to 2.
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The ROM loader runs after the interface is made and leaves its last progress text.
        EXPECT_EQ(seen[i].startup, "Loading Complete");
        EXPECT_TRUE(seen[i].same_ui);
        EXPECT_EQ(seen[i].popup, "pass " + std::to_string(i));
    }
    // The start-up screens show as for a first start on the first machine and after a change
    // of system, not after a hard reset.
    EXPECT_TRUE(seen[0].first_time);
    EXPECT_FALSE(seen[1].first_time);
    EXPECT_TRUE(seen[2].first_time);
}

// F6 on a running machine reaches the manager's cheat engine through the in-game handler; it
// switches cheats only while the "cheat" option is on.
TEST_F(MachineManager, TheCheatKeySwitchesTheManagersCheatEngine)
{
    // Both passes share one manager, so the second also shows that the option is looked at afresh
    // for a later machine.
    for (bool const option : {true, false})
    {
        SCOPED_TRACE(option);
        m_options.set_value("cheat", option ? 1 : 0, OPTION_PRIORITY_CMDLINE);
        input_test_module keys; // outlives the machine that polls it
        std::vector<bool> seen;
        // Starts as a value the test does not expect, so a run in which the act never happened
        // fails the check for the normal handler.
        ui_callback_type handler = ui_callback_type::menu;
        run_scenario scenario = acting(
            [&](running_machine &machine)
            {
                zelk_ui_manager &ui = *m_manager->ui();
                handler = ui.handler_type();
                // Plays one interface frame by hand. The key state is written first, then polled
                // by frame_update(), then acted on by the handler; in another order the press
                // would be seen a frame late.
                auto const frame = [&](bool down)
                {
                    keys.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_F6) = down ? 1 : 0;
                    machine.ui_input().frame_update();
                    ui.update_and_render(machine.render().ui_container());
                };
                ASSERT_NE(m_manager->cheat(), nullptr);
                seen.push_back(m_manager->cheat()->enabled());
                // The key is released between presses so that the second counts as a new one. With
                // the starting state this gives three samples.
                for (int press = 0; press < 2; ++press)
                {
                    frame(true);
                    seen.push_back(m_manager->cheat()->enabled());
                    frame(false);
                }
                machine.schedule_exit();
            });
        // Input devices join while the machine starts.
        scenario.on_machine_start = [&keys, timed = scenario.on_machine_start](running_machine &machine)
        {
            keys.add_standard_items(keys.add_device(machine.input(), DEVICE_CLASS_KEYBOARD, "Test Keyboard"));
            // This is the start hook acting() made, copied by the capture before the assignment
            // replaced it. Without the call there is no 1 ms timer and nothing ends the machine.
            timed(machine);
        };
        run_scenario_scope scope(scenario);
        m_options.set_system_name("testsys");
        output_capture capture;
        EXPECT_EQ(m_manager->execute(), 0) << capture.errors();
        EXPECT_EQ(handler, ui_callback_type::normal);
        // With the option on, two presses switch off and on again: true, false, true. The
        // parentheses in the other branch ask for three false values, where braces would make a
        // two-element list.
        std::vector<bool> const expected = option ? std::vector<bool>{true, false, true} : std::vector<bool>(3, false);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(MachineManager, AutobootScriptRunsInItsOwnEnvironmentAfterTheDelay)
{
    temp_folder folder;
    std::string const marker = folder / "ran";
    // Shared globals (io, string) are visible; its own globals stay in its own table.
    write_file(folder / "boot.lua", "local f = io.open('" + marker +
                                        "', 'w')\n"
                                        "f:write(tostring(string ~= nil)) f:close()\nbooted = 1\n");
    m_options.set_value("autoboot_script", (folder / "boot.lua").c_str(), 151);
    // With no delay the script has run before the act at 1 ms looks for its marker file.
    m_options.set_value("autoboot_delay", 0, 151);
    std::string ran;
    bool shared_untouched = false;
    run_scenario_scope scope(acting(
        [&](running_machine &machine)
        {
            ran = read_file(marker);
            // The script set booted to 1. This chunk, run in the shared environment, must still
            // find it nil.
            lua_engine::load_result check = m_manager->lua().load_string("assert(booted == nil)");
            // The chunk is touched just after a successful load, as there may be none to run
            // otherwise.
            shared_untouched = check.valid() && m_manager->lua().invoke(*check.chunk).valid();
            machine.schedule_exit();
        }));
    m_options.set_system_name("testsys");
    output_capture capture;
    EXPECT_EQ(m_manager->execute(), 0);
    EXPECT_EQ(ran, "true");
    EXPECT_TRUE(shared_untouched) << capture.errors();
}

TEST_F(MachineManager, AnAutobootScriptThatDoesNotCompileIsFatal)
{
    temp_folder folder;
    write_file(folder / "bad.lua", "this is not lua\n");
    std::string const path = folder / "bad.lua";
    m_options.set_value("autoboot_script", path.c_str(), 151);
    run_scenario_scope scope(run_scenario{});
    m_options.set_system_name("testsys");
    output_capture capture;
    EXPECT_EQ(m_manager->execute(), 3);
    // Checks the start of the text, so the compiler's further details may follow the first line.
    EXPECT_EQ(capture.errors().rfind("Fatal error: Error loading autoboot script " + path + ": syntax error\n", 0), 0u)
        << capture.errors();

    m_options.set_value("autoboot_script", (folder / "missing.lua").c_str(), 151);
    // A fresh capture, so the search can't be satisfied by text from the first failure.
    output_capture missing;
    EXPECT_EQ(m_manager->execute(), 3);
    EXPECT_NE(missing.errors().find(": file error\n"), std::string::npos) << missing.errors();
}

TEST_F(MachineManager, HttpServerIsInactiveWhenOffAndRefusesABadPort)
{
    // With "http" off the call still creates a server object, one that does not listen, so http()
    // can be used without asking about the option first.
    m_manager->start_http_server();
    ASSERT_NE(m_manager->http(), nullptr);
    EXPECT_FALSE(m_manager->http()->active());

    m_options.set_value("http", "1", 151);
    // Port numbers end at 65535. Calling start_http_server() directly, not through execute(), lets
    // the test see the exception itself with its exit code.
    m_options.set_value("http_port", 70000, 151);
    try
    {
        m_manager->start_http_server();
        ADD_FAILURE() << "no exception";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_EQ(error.exit_code(), 6);
        EXPECT_STREQ(error.what(), "Invalid HTTP port 70000\n");
    }
}

TEST_F(MachineManager, StartingTheServerAgainListensOnTheSamePort)
{
    m_options.set_value("http", "1", 151);
    // Port 0 lets the system pick a free port. The number it picked is then set as the option, so
    // the second start can succeed just when the first listener has let go of it.
    m_options.set_value("http_port", 0, 151);
    m_manager->start_http_server();
    unsigned short const port = m_manager->http()->port();
    m_options.set_value("http_port", int(port), 151);
    m_manager->start_http_server();
    EXPECT_EQ(m_manager->http()->port(), port);
    EXPECT_EQ(zelk::test::http_get(port, "/").status_line, "HTTP/1.0 400 Bad Request");
}

TEST_F(MachineManager, TheMachineApiIsServedWhileTheMachineRuns)
{
    // With "http" off the running machine registers nothing.
    m_manager->start_http_server();
    // Starts as true so that the check below fails if the act never ran.
    bool registered_while_off = true;
    {
        // The inner block ends this scenario's scope before the next one is set up.
        run_scenario_scope off(acting(
            [&](running_machine &machine)
            {
                registered_while_off = m_manager->http()->has_handler("/api/machine");
                machine.schedule_exit();
            }));
        m_options.set_system_name("testsys");
        EXPECT_EQ(m_manager->execute(), 0);
    }
    EXPECT_FALSE(registered_while_off);
    m_runs.clear();

    m_options.set_value("http", "1", 151);
    m_options.set_value("http_port", 0, 151);
    m_manager->start_http_server();
    std::string body;
    run_scenario_scope scope(acting(
        [&](running_machine &machine)
        {
            // The request is made inside a timer callback and waits for its answer, so the machine
            // stands still meanwhile. The reply can't depend on emulated time moving on.
            auto const reply = zelk::test::http_get(m_manager->http()->port(), "/api/machine");
            EXPECT_EQ(reply.status_line, "HTTP/1.0 200 OK");
            body = reply.body;
            machine.schedule_exit();
        }));
    m_options.set_system_name("testsys");
    EXPECT_EQ(m_manager->execute(), 0);
    EXPECT_EQ(body, "{\"name\":\"testsys\",\"devices\":[\":\"]}");
    // Nothing outlives the machine.
    EXPECT_FALSE(m_manager->http()->has_handler("/api/machine"));
}

TEST(SplitList, KeepsNonEmptyPiecesUntrimmed)
{
    // The pieces between the two commas and after the last one are empty and dropped. Spaces are
    // kept, so a caller that wants clean names has to trim them.
    EXPECT_EQ(split("a,,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split(""), std::vector<std::string>{});
    EXPECT_EQ(split(" a , b"), (std::vector<std::string>{" a ", " b"}));
}

} // namespace
