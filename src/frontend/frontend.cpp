// The program's front end: parses the command line and runs what it names.
#include "emucore.h"
#include "emuinfo.h"
#include "emuopts.h"
#include "osdinterface.h"

#include "corestr.h"
#include "options.h"
#include "osdoutput.h"

#include <exception>
#include <typeinfo>

namespace {

// Command-line settings outrank the INI files and lose to what the host forces at start.
constexpr int OPTION_PRIORITY_CMDLINE = 151;

constexpr int EXIT_FATAL = 3;
constexpr int EXIT_INVALID_COMMAND_LINE = 6;

void run_command_line(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    try
    {
        options.parse_command_line(args, OPTION_PRIORITY_CMDLINE, false);
    }
    catch (options_warning_exception const &warning)
    {
        osd_printf_error("%s", warning.message());
    }
    catch (options_exception const &error)
    {
        throw emu_fatalerror(EXIT_INVALID_COMMAND_LINE, "%s", error.message());
    }

    osd.set_verbose(options.int_value("verbose") != 0);

    std::string const &command = options.command();
    if (!command.empty() && !osd.execute_command(command.c_str()))
        throw emu_fatalerror(EXIT_INVALID_COMMAND_LINE, "Unknown command '%s' specified", command);
}

} // namespace

int emulator_info::start_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    try
    {
        run_command_line(options, osd, args);
        return 0;
    }
    catch (emu_fatalerror const &error)
    {
        osd_printf_error("%s\n", strtrimspace(error.what()));
        return error.exit_code() ? error.exit_code() : EXIT_FATAL;
    }
    catch (std::exception const &error)
    {
        char const *name = typeid(error).name();
        if (*name == '*')
            ++name;
        osd_printf_error("Caught unhandled %s exception: %s\n", name, error.what());
        return EXIT_FATAL;
    }
    catch (...)
    {
        osd_printf_error("Caught unhandled exception\n");
        return EXIT_FATAL;
    }
}

int emulator_info::start_frontend(emu_options &options, osd_interface &osd, int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    return start_frontend(options, osd, args);
}
