// Placeholder program entry: parses the command line into a small option set and prints help
// or INI text. The real host interface and front end replace it.
#include "options.h"
#include "osdcore.h"
#include "osdoutput.h"

#include <clocale>
#include <string>
#include <vector>

namespace {

// Rows as the full option tables will hold them.
options_entry const s_placeholder_options[] = {
    {nullptr, nullptr, core_options::option_type::HEADER, "CORE COMMANDS"},
    {"help;h;?", "0", core_options::option_type::COMMAND, "show help message"},
    {"showconfig;sc", "0", core_options::option_type::COMMAND, "display running parameters"},
    {nullptr, nullptr, core_options::option_type::HEADER, "CORE SEARCH PATH OPTIONS"},
    {"rompath;rp;biospath;bp", "roms", core_options::option_type::MULTIPATH, "path to ROM sets and hard disk images"},
    {nullptr, nullptr, core_options::option_type::HEADER, "OSD VIDEO OPTIONS"},
    {"numscreens(1-4)", "1", core_options::option_type::INTEGER,
     "number of output screens/windows to create; usually, you want just one"},
    {"window;w", "0", core_options::option_type::BOOLEAN, "enable window mode; otherwise, full screen mode is assumed"},
    {nullptr, nullptr, core_options::option_type::HEADER, "WINDOWS PERFORMANCE OPTIONS"},
    {"priority(-15-1)", "0", core_options::option_type::INTEGER,
     "thread priority for the main game thread; range from -15 to 1"},
    {"<UNADORNED0>", nullptr, core_options::option_type::STRING, nullptr},
    {nullptr, nullptr, core_options::option_type::INVALID, nullptr}};

// Forwards each message to the console with its channel unchanged. main registers one instance
// before parsing, so that warnings and errors from the command line have somewhere to go.
class console_output : public osd_output
{
public:
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override
    {
        osd_write_console(channel, args, false);
    }
};

} // namespace

// Returns 0, or 6 when an options_error_exception was caught. The inner try lets a warning be
// printed and the run go on, while an error skips the command and ends it.
int main(int argc, char *argv[])
{
    std::setlocale(LC_ALL, "");
    std::vector<std::string> const args = osd_get_command_line(argc, argv);
    console_output console;
    // From here on the output stack holds a pointer to a local object, so the pop at the end must
    // be reached; that is why both option exceptions are caught inside.
    osd_output::push(&console);

    int result = 0;
    core_options options;
    options.add_entries(s_placeholder_options);
    try
    {
        try
        {
            options.parse_command_line(args, 151, false);
        }
        catch (options_warning_exception const &warning)
        {
            osd_printf_error("%s", warning.message());
        }
        std::string const &command = options.command();
        // No command at all counts as a request for help. A command other than these two prints
        // nothing and still leaves the result at 0.
        if (command.empty() || command == "help")
            osd_printf_info("%s", options.output_help());
        else if (command == "showconfig")
            osd_printf_info("%s", options.output_ini());
    }
    catch (options_error_exception const &error)
    {
        osd_printf_error("%s", error.message());
        result = 6;
    }

    // Reached after success and after a caught error alike, before console goes out of scope.
    osd_output::pop(&console);
    return result;
}
