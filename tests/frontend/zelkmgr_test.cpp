// The program's machine manager: one machine after another, the placeholder's chooser, the
// hooks' texts and timers, and the option state each machine leaves behind.
#include "zelkmgr.h"

#include "luaengine.h"
#include "zelkui.h"

#include "emucore.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "http.h"
#include "machine.h"
#include "mconfig.h"
#include "schedule.h"

#include "outputcapture.h"
#include "runsystems.h"
#include "testosd.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// One manager per test, destroyed with the test; each machine records its system's name.
class MachineManager : public ::testing::Test
{
protected:
    MachineManager()
    {
        m_options.set_value("nvram_save", "0", 100);
        m_manager = zelk_machine_manager::instance(m_options, m_osd);
    }
    ~MachineManager() override
    {
        zelk_machine_manager::set_chooser_override(nullptr);
        zelk_machine_manager::destroy();
    }

    // At 1 ms of each machine: note the system and whether it is a first run, then act.
    run_scenario acting(std::function<void(running_machine &)> act)
    {
        run_scenario scenario;
        scenario.exit_after = attotime::never;
        scenario.on_machine_start = [this, act](running_machine &machine) {
            emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
                [this, act, &machine](s32) {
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
    zelk_machine_manager *m_manager = nullptr;
    std::vector<std::string> m_runs;
};

TEST_F(MachineManager, ChooserPicksASystemAndExitingItReturnsToTheChooser)
{
    int choices = 0;
    zelk_machine_manager::set_chooser_override([&](running_machine &machine) {
        emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            [&, this](s32) {
                m_runs.push_back("chooser");
                if (choices++ == 0)
                {
                    m_manager->schedule_new_driver(driver_testsys);
                    machine.schedule_hard_reset();
                }
                else
                {
                    machine.schedule_exit();
                }
            },
            "chooser"));
        timer->adjust(attotime::from_msec(1));
    });
    run_scenario_scope scope(acting([](running_machine &machine) { machine.schedule_exit(); }));
    m_options.set_value("bios", "1", 151);
    EXPECT_EQ(m_manager->execute(), 0);
    EXPECT_EQ(m_runs, (std::vector<std::string>{"chooser", "testsys first", "chooser"}));
    EXPECT_EQ(m_options.system(), nullptr);
    EXPECT_STREQ(m_options.value("bios"), "");
    EXPECT_EQ(m_options.get_entry("bios")->priority(), 151);
}

TEST_F(MachineManager, NamedSystemEndsAfterOnePassAndAHardResetRunsItAgain)
{
    int passes = 0;
    run_scenario_scope scope(acting([&passes](running_machine &machine) {
        if (passes++ == 0)
            machine.schedule_hard_reset();
        else
            machine.schedule_exit();
    }));
    m_options.set_system_name("testsys");
    EXPECT_EQ(m_manager->execute(), 0);
    EXPECT_EQ(m_runs, (std::vector<std::string>{"testsys first", "testsys"}));
}

TEST_F(MachineManager, AFailedRunEndsTheLoopEvenWithANewSystemScheduled)
{
    run_scenario scenario;
    scenario.configure = [](machine_config &config, device_t &) {
        config.device_add("bad", RUN_LOG_DEVICE, 0);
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
    std::string startup;
    bool same_ui = false;
    run_scenario_scope scope(acting([&](running_machine &machine) {
        startup = m_manager->ui()->startup_text();
        same_ui = machine.ui() == m_manager->ui();
        machine.schedule_exit();
    }));
    m_options.set_system_name("testsys");
    EXPECT_EQ(m_manager->execute(), 0);
    // The ROM loader runs after the interface is made and leaves its last progress text.
    EXPECT_EQ(startup, "Loading Complete");
    EXPECT_TRUE(same_ui);
}

TEST_F(MachineManager, AutobootScriptRunsInItsOwnEnvironmentAfterTheDelay)
{
    temp_folder folder;
    std::string const marker = folder / "ran";
    // Shared globals (io, string) are visible; its own globals stay in its own table.
    write_file(folder / "boot.lua", "local f = io.open('" + marker + "', 'w')\n"
                                    "f:write(tostring(string ~= nil)) f:close()\nbooted = 1\n");
    m_options.set_value("autoboot_script", (folder / "boot.lua").c_str(), 151);
    m_options.set_value("autoboot_delay", 0, 151);
    std::string ran;
    bool shared_untouched = false;
    run_scenario_scope scope(acting([&](running_machine &machine) {
        ran = read_file(marker);
        shared_untouched = m_manager->lua().run_string("assert(booted == nil)", "=check");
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
    EXPECT_EQ(capture.errors().rfind("Fatal error: Error loading autoboot script " + path + ": syntax error\n", 0), 0u)
        << capture.errors();

    m_options.set_value("autoboot_script", (folder / "missing.lua").c_str(), 151);
    output_capture missing;
    EXPECT_EQ(m_manager->execute(), 3);
    EXPECT_NE(missing.errors().find(": file error\n"), std::string::npos) << missing.errors();
}

TEST_F(MachineManager, HttpServerIsInactiveWhenOffAndRefusesABadPort)
{
    m_manager->start_http_server();
    ASSERT_NE(m_manager->http(), nullptr);
    EXPECT_FALSE(m_manager->http()->active());

    m_options.set_value("http", "1", 151);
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

TEST_F(MachineManager, TheMachineApiIsServedWhileTheMachineRuns)
{
    m_options.set_value("http", "1", 151);
    m_options.set_value("http_port", 0, 151);
    m_manager->start_http_server();
    std::string body;
    run_scenario_scope scope(acting([&](running_machine &machine) {
        auto response = std::make_shared<http_response>();
        EXPECT_TRUE(m_manager->http()->serve(std::make_shared<http_request>("GET", "/api/machine"), response));
        body = response->body();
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
    EXPECT_EQ(split("a,,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split(""), std::vector<std::string>{});
    EXPECT_EQ(split(" a , b"), (std::vector<std::string>{" a ", " b"}));
}

} // namespace
