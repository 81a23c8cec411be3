// What the probe programs built like zelk share: the first argument taken off as the probe's own
// (a system or a scenario), and a body run as the front end runs one, a fatal error becoming its
// message and exit code. Header-only: the probes link the front end, this library does not.
#ifndef ZELK_TESTS_SUPPORT_PROBEMAIN_H
#define ZELK_TESTS_SUPPORT_PROBEMAIN_H

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "frontend/zelkmgr.h"

#include "lib/osdcore/osdoutput.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace zelk::test
{

// Takes args[1] off the command line; prints "usage: <program> <what> [options...]" and gives
// nothing when it is missing.
inline std::optional<std::string> take_probe_argument(std::vector<std::string> &args, char const *program,
                                                      char const *what)
{
    if (args.size() < 2)
    {
        osd_printf_error("usage: %s %s [options...]\n", program, what);
        return std::nullopt;
    }
    std::string const argument = args[1];
    args.erase(args.begin() + 1);
    return argument;
}

// Runs one machine manager over the options, as the front end does.
inline int execute_machine_manager(emu_options &options, osd_interface &osd)
{
    zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
    // Probes start their systems as after a hard reset: no start-up screen waits for a key in a
    // windowed run.
    manager->set_first_run(false);
    manager->start_luaengine();
    int const result = manager->execute();
    zelk_machine_manager::destroy();
    return result;
}

// Runs `body`; a fatal error prints its message and gives its exit code (EMU_ERR_FATALERROR when
// it has none). With `every_exception`, any other exception prints its message and gives
// EMU_ERR_FATALERROR too; without, it leaves the probe as it would leave the program. Standard
// output is flushed when the body returns or a fatal error is caught.
template <typename Body> int run_probe_body(Body &&body, bool every_exception = false)
{
    int result = 0;
    try
    {
        result = body();
    }
    catch (emu_fatalerror const &error)
    {
        osd_printf_error("%s\n", error.what());
        result = error.exit_code() ? error.exit_code() : EMU_ERR_FATALERROR;
    }
    catch (std::exception const &error)
    {
        if (!every_exception)
            throw;
        osd_printf_error("%s\n", error.what());
        result = EMU_ERR_FATALERROR;
    }
    std::fflush(stdout);
    return result;
}

} // namespace zelk::test

#endif
