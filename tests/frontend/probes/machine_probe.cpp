// A program built like zelk whose systems are the test run systems: the exit-code, signal and
// write-failure checks run it as a real process.
//
// machine_probe SCENARIO [options...]: the scenario picks the system and what its devices do;
// the options are the program's own command-line options.
//   normal     testsys with an NVRAM device, exits after 0.1 s of emulated time
//   fatal2     a device start throws emu_fatalerror with code 2
//   fatal      a device start throws emu_fatalerror without a code
//   runtime    a device start throws std::runtime_error
//   circular   two devices wait for each other to start
//   wait       testsys runs until a signal; "running" on stdout once the loop runs
//   empty      no system named: the placeholder runs and its chooser exits it
//   http       a device tag holding a quote and byte 0x01; prints the body the machine API
//              handler serves, then "after run: handler gone" or "after run: handler left"
//   save       testsave with an NVRAM device: saves state "slot" at 10 ms, exits at 20 ms
// Pop-up messages are printed on stdout as "popup: TEXT".
#include "osd/sdl/winentry.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/http.h"
#include "tests/support/httpclient.h"
#include "emu/machine.h"
#include "emu/main.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"
#include "frontend/zelkmgr.h"
#include "frontend/zelkui.h"

#include "tests/support/probemain.h"
#include "tests/support/runsystems.h"

#include "lib/osdcore/osdoutput.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

run_scenario scenario_for(std::string const &name, bool &known)
{
    known = true;
    run_scenario scenario;
    auto failing = [](run_log_device::failure failure)
    {
        return [failure](machine_config &config, device_t &)
        {
            config.device_add("good", RUN_LOG_DEVICE, 0);
            config.device_add("bad", RUN_LOG_DEVICE, 0);
            dynamic_cast<run_log_device &>(*config.device("bad")).m_failure = failure;
        };
    };
    if (name == "normal")
    {
        scenario.configure = [](machine_config &config, device_t &) { config.device_add("nvram", RUN_LOG_DEVICE, 0); };
    }
    else if (name == "fatal2")
        scenario.configure = failing(run_log_device::failure::FATAL_WITH_CODE);
    else if (name == "fatal")
        scenario.configure = failing(run_log_device::failure::FATAL);
    else if (name == "runtime")
        scenario.configure = failing(run_log_device::failure::RUNTIME);
    else if (name == "circular")
    {
        scenario.configure = [](machine_config &config, device_t &)
        {
            config.device_add("a", RUN_LOG_DEVICE, 0);
            config.device_add("b", RUN_LOG_DEVICE, 0);
            dynamic_cast<run_log_device &>(*config.device("a")).m_wait_for = "b";
            dynamic_cast<run_log_device &>(*config.device("b")).m_wait_for = "a";
        };
    }
    else if (name == "wait")
    {
        scenario.exit_after = attotime::never;
        scenario.configure = [](machine_config &config, device_t &) { config.device_add("nvram", RUN_LOG_DEVICE, 0); };
        scenario.on_machine_start = [](running_machine &machine)
        {
            emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
                [](s32)
                {
                    std::printf("running\n");
                    std::fflush(stdout);
                },
                "machine_probe::running"));
            timer->adjust(attotime::from_msec(1));
        };
    }
    else if (name == "http")
    {
        scenario.exit_after = attotime::never;
        scenario.configure = [](machine_config &config, device_t &)
        { config.device_add("q\"\x01", RUN_LOG_DEVICE, 0); };
        scenario.on_machine_start = [](running_machine &machine)
        {
            emu_timer *const timer = machine.scheduler().timer_alloc(timer_expired_delegate(
                [&machine](s32)
                {
                    auto const reply = zelk::test::http_get(machine.manager()->http()->port(), "/api/machine");
                    if (reply.status_line == "HTTP/1.0 200 OK")
                        std::fwrite(reply.body.data(), 1, reply.body.size(), stdout);
                    std::printf("\n");
                    machine.schedule_exit();
                },
                "machine_probe::http"));
            timer->adjust(attotime::from_msec(1));
        };
    }
    else if (name == "save")
    {
        scenario.exit_after = attotime::from_msec(20);
        scenario.configure = [](machine_config &config, device_t &) { config.device_add("nvram", RUN_LOG_DEVICE, 0); };
        scenario.on_machine_start = [](running_machine &machine)
        {
            emu_timer *const timer = machine.scheduler().timer_alloc(
                timer_expired_delegate([&machine](s32) { machine.schedule_save("slot"); }, "machine_probe::save"));
            timer->adjust(attotime::from_msec(10));
        };
    }
    else if (name != "empty")
    {
        known = false;
    }
    return scenario;
}

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    std::optional<std::string> const scenario = zelk::test::take_probe_argument(args, "machine_probe", "SCENARIO");
    if (!scenario)
        return 1;
    std::string const &scenario_name = *scenario;
    bool known = false;
    run_scenario_scope scope(scenario_for(scenario_name, known));
    if (!known)
    {
        osd_printf_error("unknown scenario %s\n", scenario_name);
        return 1;
    }

    int const result = zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            if (scenario_name == "save")
                options.set_system_name("testsave");
            else if (scenario_name != "empty")
                options.set_system_name("testsys");
            zelk_machine_manager::set_chooser_override(
                [](running_machine &machine)
                {
                    // The user leaves the chooser at once.
                    emu_timer *const timer = machine.scheduler().timer_alloc(
                        timer_expired_delegate([&machine](s32) { machine.schedule_exit(); }, "machine_probe::chooser"));
                    timer->adjust(attotime::from_msec(1));
                });
            zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
            manager->start_http_server();
            int const code = manager->execute();
            if (scenario_name == "http")
                std::printf("after run: %s\n",
                            manager->http()->has_handler("/api/machine") ? "handler left" : "handler gone");
            if (manager->ui() && !zelk_ui_manager::messagebox_poptext.empty())
                std::printf("popup: %s\n", zelk_ui_manager::messagebox_poptext.c_str());
            zelk_machine_manager::destroy();
            return code;
        },
        true);
    zelk_machine_manager::set_chooser_override(nullptr);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
