/*
 * Turns a command line into either one utility command or a machine session, and the outcome into
 * a process exit code. The path runs from execute through start_execution, which parses the
 * options and then hands a named command to execute_commands or else starts the manager. The
 * handlers share m_options and leave their result in m_result, or throw an exception that execute
 * translates into a message and a code. Listing commands are found in a table of names, argument
 * limits and member functions, and a command found nowhere goes to the OSD layer before it is
 * rejected.
 */
#include "clifront.h"
#include "infoxml.h"
#include "mediaident.h"

#include "pluginopts.h"
#include "stdoutcheck.h"
#include "zelkmgr.h"
#include "frontend/ui/translation.h"
#include "frontend/ui/uiopts.h"

#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/validity.h"

#include "lib/util/unzip.h"
#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/datapath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace
{

// Where the help text sends the user: the project's own documentation.
constexpr char DOCUMENTATION_ADDRESS[] = "the README.md file of the zelk sources";

using ot = core_options::option_type;

// Semicolons separate the aliases of an option. The code below compares commands with the first
// spelling, so a renamed verb must change here as well as in s_info_commands or execute_commands.
// The entry with null names and type INVALID ends the table and has to stay last.
options_entry const cli_option_entries[] = {
    {nullptr, nullptr, ot::HEADER, "CORE COMMANDS"},
    {"help;h;?", "0", ot::COMMAND, "show help message"},
    {"validate;valid", "0", ot::COMMAND, "perform validation on system drivers and devices"},

    {nullptr, nullptr, ot::HEADER, "CONFIGURATION COMMANDS"},
    {"createconfig;cc", "0", ot::COMMAND, "create the default configuration file"},
    {"showconfig;sc", "0", ot::COMMAND, "display running parameters"},
    {"showusage;su", "0", ot::COMMAND, "show this help"},

    {nullptr, nullptr, ot::HEADER, "FRONTEND COMMANDS"},
    {"listxml;lx", "0", ot::COMMAND, "all available info on driver in XML format"},
    {"listfull;ll", "0", ot::COMMAND, "short name, full name"},
    {"listsource;ls", "0", ot::COMMAND, "driver sourcefile"},
    {"listclones;lc", "0", ot::COMMAND, "show clones"},
    {"listbrothers;lb", "0", ot::COMMAND, "show \"brothers\", or other drivers from same sourcefile"},
    {"listcrc", "0", ot::COMMAND, "CRC-32s"},
    {"listroms;lr", "0", ot::COMMAND, "list required ROMs for a driver"},
    {"listsamples", "0", ot::COMMAND, "list optional samples for a driver"},
    {"verifyroms", "0", ot::COMMAND, "report romsets that have problems"},
    {"verifysamples", "0", ot::COMMAND, "report samplesets that have problems"},
    {"romident", "0", ot::COMMAND, "compare files with known ZELK ROMs"},
    {"listdevices;ld", "0", ot::COMMAND, "list available devices"},
    {"listslots;lslot", "0", ot::COMMAND, "list available slots and slot devices"},
    {"listmedia;lm", "0", ot::COMMAND, "list available media for the system"},
    {"listsoftware;lsoft", "0", ot::COMMAND, "list known software for the system"},
    {"verifysoftware;vsoft", "0", ot::COMMAND, "verify known software for the system"},
    {"getsoftlist;glist", "0", ot::COMMAND, "retrieve software list by name"},
    {"verifysoftlist;vlist", "0", ot::COMMAND, "verify software list by name"},
    {"version", "0", ot::COMMAND, "get ZELK version"},

    {nullptr, nullptr, ot::HEADER, "FRONTEND COMMAND OPTIONS"},
    {"dtd", "1", ot::BOOLEAN, "include DTD in XML output"},
    {nullptr, nullptr, ot::INVALID, nullptr}};

using fe = cli_frontend;

// Table order is search order.
cli_frontend::info_command const s_info_commands[] = {
    {"listxml", 0, -1, &fe::listxml, "[pattern] ..."},
    {"listfull", 0, -1, &fe::listfull, "[pattern] ..."},
    {"listsource", 0, -1, &fe::listsource, "[system name]"},
    {"listclones", 0, 1, &fe::listclones, "[system name]"},
    {"listbrothers", 0, 1, &fe::listbrothers, "[system name]"},
    {"listcrc", 0, -1, &fe::listcrc, "[system name]"},
    {"listdevices", 0, 1, &fe::listdevices, "[system name]"},
    {"listslots", 0, 1, &fe::listslots, "[system name]"},
    {"listroms", 0, -1, &fe::listroms, "[pattern] ..."},
    {"listsamples", 0, 1, &fe::listsamples, "[system name]"},
    {"verifyroms", 0, -1, &fe::verifyroms, "[pattern] ..."},
    {"verifysamples", 0, 1, &fe::verifysamples, "[system name|*]"},
    {"listmedia", 0, 1, &fe::listmedia, "[system name]"},
    {"listsoftware", 0, 1, &fe::listsoftware, "[system name]"},
    {"verifysoftware", 0, 1, &fe::verifysoftware, "[system name|*]"},
    {"romident", 1, 1, &fe::romident, "(file or directory path)"},
    {"getsoftlist", 0, 1, &fe::getsoftlist, "[system name|*]"},
    {"verifysoftlist", 0, 1, &fe::verifysoftlist, "[system name|*]"},
    {"version", 0, 0, &fe::version, ""},
};

// Writes the whole text to a temporary file beside the target and renames it over the target,
// so that a failure leaves the old file as it was.
bool write_atomically(char const *name, std::string const &text)
{
    atomic_output_file file("");
    // open, write and commit give a value that tests true on failure, which is why the final
    // return is negated.
    if (file.open(name))
        return false;
    std::size_t actual = 0;
    // A write can report no error and still store fewer bytes than asked, so the count is compared
    // too. Returning here skips commit, and the target keeps its old content.
    if (file.file().write(text.data(), text.size(), actual) || actual != text.size())
        return false;
    return !file.commit();
}

} // namespace

cli_frontend::cli_frontend(emu_options &options, osd_interface &osd) : m_options(options), m_osd(osd)
{
    // The commands must be registered before execute parses the arguments, or the parser would not
    // know them.
    m_options.add_entries(cli_option_entries);
}

// Returns the exit code: what the command or the manager left in m_result, or the code chosen by
// the handler that caught an exception. The handlers go from specific to general because the first
// one that matches wins, so a new one belongs above std::exception.
int cli_frontend::execute(std::vector<std::string> &args)
{
    m_result = EMU_ERR_NONE;
    zelk_machine_manager *const manager = zelk_machine_manager::instance(m_options, m_osd);

    try
    {
        start_execution(manager, args);
    }
    catch (standard_output_closed const &)
    {
        m_result = EXIT_STANDARD_OUTPUT_CLOSED;
    }
    catch (emu_fatalerror const &error)
    {
        osd_printf_error("%s\n", strtrimspace(error.what()));
        // An error that carries code 0 is reported as EMU_ERR_FATALERROR, so a failure thrown
        // without a code of its own doesn't pass for success.
        m_result = error.exit_code() ? error.exit_code() : EMU_ERR_FATALERROR;

        std::string const &typed = m_options.attempted_system_name();
        // Suggestions make sense just for a mistyped plain name: a wildcard pattern is not a near
        // miss, and a system that did resolve needs no alternatives.
        if (m_result == EMU_ERR_NO_SUCH_SYSTEM && !typed.empty() && !core_iswildstr(typed) &&
            !zelk_options::system(m_options))
            display_suggestions(typed);
    }
    catch (emu_exception const &)
    {
        osd_printf_error("Caught unhandled emulator exception\n");
        m_result = EMU_ERR_FATALERROR;
    }
    catch (tag_add_exception const &error)
    {
        osd_printf_error("Tag '%s' already exists in tagged map\n", error.tag());
        m_result = EMU_ERR_FATALERROR;
    }
    catch (std::exception const &error)
    {
        osd_printf_error("Caught unhandled %s exception: %s\n", demangled_type_name(typeid(error)), error.what());
        m_result = EMU_ERR_FATALERROR;
    }
    catch (...)
    {
        osd_printf_error("Caught unhandled exception\n");
        m_result = EMU_ERR_FATALERROR;
    }

    // Reached after success and after each handler above. The manager is destroyed only here
    // because start_execution works through the pointer to it.
    util::archive_file::cache_clear();
    zelk_machine_manager::destroy();
    return m_result;
}

void cli_frontend::display_suggestions(std::string const &name)
{
    constexpr std::size_t COUNT = 16;
    driver_enumerator drivlist(m_options);
    int matches[COUNT];
    drivlist.find_approximate_matches(name, COUNT, matches);

    int width = 0;
    // The first pass finds the longest full name, so that the second can align the column after
    // it. With a longest name of 20 characters the field is 22 wide, and a name of 5 is followed
    // by 17 spaces.
    for (int const index : matches)
        if (index >= 0)
            width = std::max<int>(width, std::strlen(driver_list::driver(index).type.fullname()));

    osd_printf_error("\n\"%s\" approximately matches the following\n"
                     "supported machines (best match first):\n\n",
                     name);
    for (int const index : matches)
    {
        // A negative index marks a slot without a match, as when fewer than 16 names were found.
        if (index < 0)
            continue;
        game_driver const &driver = driver_list::driver(index);
        osd_printf_error("%-18s%-*s(%s, %s)\n", driver.name, width + 2, driver.type.fullname(), driver.manufacturer,
                         driver.year);
    }
}

void cli_frontend::start_execution(zelk_machine_manager *manager, std::vector<std::string> const &args)
{
    std::ostringstream option_errors;

    // This comes before the parse so that the hash path is already in the options while the
    // command line is read.
    zelk_options::populate_hashpath_from_args_and_inis(m_options, args);

    try
    {
        m_options.parse_command_line(args, OPTION_PRIORITY_CMDLINE, false);
    }
    catch (options_warning_exception const &warning)
    {
        // A warning is printed and the run goes on with the options as parsed; other option errors
        // end it below.
        osd_printf_error("%s", warning.message());
    }
    catch (options_exception const &error)
    {
        // The special code is used only if no command was given and a system name was tried but
        // not resolved. It is what makes execute print suggestions, so a bad option beside a
        // command gets EMU_ERR_INVALID_CONFIG instead.
        if (m_options.command().empty() && !zelk_options::system(m_options) &&
            !m_options.attempted_system_name().empty())
            throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "Unknown system '%s'", m_options.attempted_system_name());
        throw emu_fatalerror(EMU_ERR_INVALID_CONFIG, "%s", error.message());
    }

    m_osd.set_verbose(m_options.int_value(emu_options::OPTION_VERBOSE) != 0);

    std::string const exename(core_filename_extract_base(args.empty() ? std::string_view() : args[0], true));

    if (!m_options.command().empty())
    {
        // Commands leave before the ini files are read here; execute_commands reads them itself,
        // at the point where it needs them.
        execute_commands(exename);
        return;
    }

    if (m_options.int_value(emu_options::OPTION_READCONFIG))
    {
        zelk_options::parse_standard_inis(m_options, option_errors);
        // Set a second time because the ini files may have changed the option since the command
        // line was parsed.
        m_osd.set_verbose(m_options.int_value(emu_options::OPTION_VERBOSE) != 0);
    }

    // Translation, HTTP server and Lua engine start after the ini files are in, so they see the
    // final options. The collected ini errors are printed after that, and they don't stop the
    // machine from starting.
    load_translation(m_options);
    manager->start_http_server();
    manager->start_luaengine();

    if (!option_errors.str().empty())
        osd_printf_error("Error in command line:\n%s\n", strtrimspace(option_errors.str()));

    m_result = manager->execute();
}

// Tries the commands in a fixed order: those that don't need the ini files, then the two
// configuration commands, the table, and the OSD layer last. Argument mistakes set m_result and
// return, while other failures throw and get their code in execute.
void cli_frontend::execute_commands(std::string_view exename)
{
    std::string const &command = m_options.command();
    std::vector<std::string> const &args = m_options.command_arguments();

    if (command == "help")
    {
        display_help(exename);
        check_standard_output();
        return;
    }

    if (command == "showusage")
    {
        osd_printf_info("Usage:  %s [machine] [media] [software] [options]", exename);
        osd_printf_info("\n\nOptions:\n%s", m_options.output_help());
        check_standard_output();
        return;
    }

    if (command == "validate")
    {
        if (args.size() > 1)
        {
            osd_printf_error("Auxiliary verb -validate takes at most 1 argument\n");
            m_result = EMU_ERR_INVALID_CONFIG;
            return;
        }
        validity_checker valid(m_options, false);
        bool const result = valid.check_all_matching(args.empty() ? nullptr : args[0].c_str());
        // The thrown code is how a failed check reaches the exit status; a passed one leaves
        // m_result at EMU_ERR_NONE.
        if (!result)
            throw emu_fatalerror(EMU_ERR_FAILED_VALIDITY, "Validity check failed (%d errors, %d warnings in total)\n",
                                 valid.errors(), valid.warnings());
        return;
    }

    {
        // Read whatever OPTION_READCONFIG says, unlike in start_execution. Errors are shown but
        // not fatal. The two configuration commands below therefore write out values that include
        // those of the existing ini files.
        std::ostringstream errors;
        zelk_options::parse_standard_inis(m_options, errors);
        if (!errors.str().empty())
            osd_printf_error("%s\n", errors.str());
    }

    if (command == "createconfig")
    {
        create_config();
        return;
    }

    if (command == "showconfig")
    {
        // Straight to standard output: this text is for files and pipes, not for listeners.
        std::cout << m_options.output_ini() << '\n';
        check_standard_output();
        return;
    }

    if (info_command const *const info = find_command(command))
    {
        int const count = int(args.size());
        bool wrong = false;
        // A max_args of -1 means no upper limit. For example, romident has limits 1 and 1, so no
        // argument fails the first test and two fail the second, while listfull with 0 and -1
        // accepts any number.
        if (count < info->min_args)
        {
            osd_printf_info("Auxiliary verb -%s requires at least %d argument(s)\n", info->name, info->min_args);
            wrong = true;
        }
        else if (info->max_args >= 0 && count > info->max_args)
        {
            osd_printf_info("Auxiliary verb -%s takes at most %d argument(s)\n", info->name, info->max_args);
            wrong = true;
        }
        if (wrong)
        {
            osd_printf_info("\n");
            osd_printf_info("Usage:  %s -%s %s\n", exename, info->name, info->usage);
            check_standard_output();
            m_result = EMU_ERR_INVALID_CONFIG;
            return;
        }
        (this->*info->function)(args);
        // Skipped when the handler throws, as romident does for an incomplete match; that
        // exception then decides the exit code.
        check_standard_output();
        return;
    }

    // A false result means the OSD layer doesn't know the command either, and it falls through to
    // the error.
    if (m_osd.execute_command(command.c_str()))
    {
        check_standard_output();
        return;
    }

    throw emu_fatalerror(EMU_ERR_INVALID_CONFIG, "Unknown command '%s' specified", command);
}

// Matches the whole name, case included. The result points into the static table and so stays
// valid; null sends execute_commands on to the OSD layer.
cli_frontend::info_command const *cli_frontend::find_command(std::string const &name)
{
    for (info_command const &info : s_info_commands)
        if (name == info.name)
            return &info;
    return nullptr;
}

void cli_frontend::display_help(std::string_view exename)
{
    // The numbers in the format pick arguments by position, so the executable name is passed once
    // and printed five times. Adding or moving an argument means renumbering the text.
    osd_printf_info("%3$s v%2$s\n"
                    "%5$s\n"
                    "\n"
                    "This software reproduces, more or less faithfully, the behaviour of a wide range\n"
                    "of machines. But hardware is useless without software, so images of the ROMs and\n"
                    "other media which run on that hardware are also required.\n"
                    "\n"
                    "Usage:  %1$s [machine] [media] [software] [options]\n"
                    "\n"
                    "        %1$s -showusage    for a list of options\n"
                    "        %1$s -showconfig   to show current configuration in %4$s.ini format\n"
                    "        %1$s -listmedia    for a full list of supported media\n"
                    "        %1$s -createconfig to create a %4$s.ini file\n"
                    "\n"
                    "For usage instructions, please visit %6$s\n",
                    exename, emulator_info::get_build_version(), emulator_info::get_appname(),
                    emulator_info::get_configname(), emulator_info::get_copyright_info(), DOCUMENTATION_ADDRESS);
}

// Writes three files in turn. A failure throws at once, so the files already replaced stay new and
// the later ones are not touched.
void cli_frontend::create_config()
{
    // In the working folder; each file replaces the old one only once it is whole.
    std::string const main_name = std::string(emulator_info::get_configname()) + ".ini";
    if (!write_atomically(main_name.c_str(), m_options.output_ini()))
        throw emu_fatalerror("Unable to create file %s.ini\n", emulator_info::get_configname());

    // Nothing here reads an existing ui.ini into this object, so the file is written with the
    // defaults, unlike the main one, which gets the current m_options.
    ui_options const ui_opts;
    if (!write_atomically("ui.ini", ui_opts.output_ini()))
        throw emu_fatalerror("Unable to create file ui.ini\n");

    plugin_options plugin_opts;
    path_iterator paths(emu_data_path(m_options, emu_options::OPTION_PLUGINSPATH));
    // Each folder on the plugin path is scanned first, because the options written to plugin.ini
    // come from what the scan finds.
    for (std::string folder; paths.next(folder);)
        plugin_opts.scan_directory(folder, true);
    if (!write_atomically("plugin.ini", plugin_opts.output_ini()))
        throw emu_fatalerror("Unable to create file plugin.ini\n");
}

void cli_frontend::version(std::vector<std::string> const &)
{
    osd_printf_info("%s", emulator_info::get_build_version());
}

void cli_frontend::listxml(std::vector<std::string> const &args)
{
    info_xml_creator creator(m_options, m_options.int_value(cli_frontend::OPTION_DTD) != 0);
    // The XML goes directly to std::cout, not through the osd_printf functions that the other
    // messages use.
    creator.output(std::cout, args);
}
// Reports the result through the exit code: a full match returns normally, and each other outcome
// throws its own code. The table guarantees exactly one argument, so args[0] exists.
void cli_frontend::romident(std::vector<std::string> const &args)
{
    // Only the hash path of the front end's options: no list is found without it.
    emu_options options;
    options.set_value(emu_options::OPTION_HASHPATH, m_options.value(emu_options::OPTION_HASHPATH), 0);
    media_identifier ident(options);

    osd_printf_info("Identifying %s....\n", args[0]);
    ident.identify(args[0]);

    if (ident.total_files() == 0)
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "No files found.\n");
    if (ident.matched_files() == ident.total_files())
        return;
    // Tested before the partial case, so that files which are no ROMs don't count as failures.
    // With 10 files, 7 matched and 3 not ROMs, 7 equals 10 - 3 and this code is used; with only 1
    // not a ROM, 7 differs from 9 and the match is partial, with 3 reported as unmatched. If no
    // file is a ROM, 0 equals 0 and this case applies too, not the last one.
    if (ident.matched_files() == ident.total_files() - ident.non_rom_files())
        throw emu_fatalerror(EMU_ERR_IDENT_NONROMS, "Out of %d files, %d matched, %d are not roms.\n",
                             ident.total_files(), ident.matched_files(), ident.non_rom_files());
    if (ident.matched_files() > 0)
        throw emu_fatalerror(EMU_ERR_IDENT_PARTIAL, "Out of %d files, %d matched, %d did not match.\n",
                             ident.total_files(), ident.matched_files(), ident.total_files() - ident.matched_files());
    throw emu_fatalerror(EMU_ERR_IDENT_NONE, "No roms matched.\n");
}
