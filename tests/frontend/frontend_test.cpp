// The front end over a stand-in host: the command line at its priority, the host's commands, and
// every failure turned into its exit code and message.
#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"

#include "tests/support/outputcapture.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

options_entry const s_test_commands[] = {
    {nullptr, nullptr, core_options::option_type::HEADER, "TEST COMMANDS"},
    {"hostcmd;hc", "0", core_options::option_type::COMMAND, "a command the host knows"},
    {"othercmd", "0", core_options::option_type::COMMAND, "a command nobody knows"},
    {nullptr, nullptr, core_options::option_type::INVALID, nullptr}};

struct frontend_case
{
    char const *name;
    std::vector<std::string> args;
    std::function<void(char const *)> on_command;
    int result;
    char const *errors;
    std::vector<std::string> calls;
};

// Each test starts its machines in a working folder of its own.
class StartFrontend : public WorkingFolderTest
{
};

TEST_F(StartFrontend, ResultsAndMessages)
{
    frontend_case const cases[] = {
        // a normal start: verbosity again after the INI files, then the placeholder machine,
        // whose interface draws its first start-up text at once and whose chooser ends the run
        // when no system was named
        {"no command", {"zelk"}, nullptr, 0, "", {"set_verbose 0", "set_verbose 0", "init", "update", "input_update"}},
        {"verbose",
         {"zelk", "-v"},
         nullptr,
         0,
         "",
         {"set_verbose 1", "set_verbose 1", "init", "update", "input_update"}},
        {"host command by short name", {"zelk", "-hc"}, nullptr, 0, "", {"set_verbose 0", "execute_command hostcmd"}},
        {"unknown command",
         {"zelk", "-othercmd"},
         nullptr,
         6,
         "Unknown command 'othercmd' specified\n",
         {"set_verbose 0", "execute_command othercmd"}},
        {"unknown option", {"zelk", "-nosuchoption"}, nullptr, 6, "Error: unknown option: -nosuchoption\n", {}},
        {"missing value", {"zelk", "-samplerate"}, nullptr, 6, "Error: option -samplerate expected a parameter\n", {}},
        // a warning is printed as it comes and the run goes on
        {"out of range",
         {"zelk", "-sr", "5", "-hc"},
         nullptr,
         0,
         "Out-of-range integer value for samplerate: \"5\" (must be between 1000 and 1000000, inclusive); reverting to "
         "48000\n",
         {"set_verbose 0", "execute_command hostcmd"}},
        {"fatal error without code",
         {"zelk", "-hc"},
         [](char const *) { throw emu_fatalerror(0, "  \n fatal text \n\n"); },
         3,
         "fatal text\n",
         {"set_verbose 0", "execute_command hostcmd"}},
        {"fatal error with code",
         {"zelk", "-hc"},
         [](char const *) { throw emu_fatalerror(5, "No such system"); },
         5,
         "No such system\n",
         {"set_verbose 0", "execute_command hostcmd"}},
        {"standard exception",
         {"zelk", "-hc"},
         [](char const *) { throw std::runtime_error("boom"); },
         3,
         "Caught unhandled std::runtime_error exception: boom\n",
         {"set_verbose 0", "execute_command hostcmd"}},
        {"anything else",
         {"zelk", "-hc"},
         [](char const *) { throw 42; },
         3,
         "Caught unhandled exception\n",
         {"set_verbose 0", "execute_command hostcmd"}},
    };
    for (auto const &c : cases)
    {
        emu_options options;
        options.add_entries(s_test_commands);
        test_osd_interface osd;
        osd.known_commands = {"hostcmd"};
        osd.on_command = c.on_command;
        std::vector<std::string> args = c.args;
        output_capture capture;
        EXPECT_EQ(emulator_info::start_frontend(options, osd, args), c.result) << c.name;
        EXPECT_EQ(capture.errors(), c.errors) << c.name;
        EXPECT_EQ(osd.calls, c.calls) << c.name;
    }
}

TEST_F(StartFrontend, UnknownSlotCardEndsWithTheFatalExitCode)
{
    // A card the slot lacks, and one it keeps for its own default: the configuration of the
    // system fails without a code of its own, and the run ends with the fatal code.
    for (char const *card : {"nonesuch", "internal"})
    {
        emu_options options;
        options.add_entries(s_test_commands);
        {
            machine_config const probe(test_slot_system, options);
            for (device_slot_interface &slot : device_interface_enumerator<device_slot_interface>(probe.root_device()))
                options.add_slot_option(slot);
        }
        options.slot_option("slot").specify(std::string_view(card));
        test_osd_interface osd;
        osd.known_commands = {"hostcmd"};
        bool built = false;
        osd.on_command = [&options, &built](char const *)
        {
            machine_config const config(test_slot_system, options);
            built = true;
        };
        std::vector<std::string> args{"zelk", "-hc"};
        output_capture capture;
        EXPECT_EQ(emulator_info::start_frontend(options, osd, args), 3) << card;
        EXPECT_EQ(capture.errors(), std::string("Unknown slot option '") + card + "' in slot 'slot'\n");
        EXPECT_FALSE(built) << card;
    }
}

TEST_F(StartFrontend, CommandLineOutranksIniFilesAndLosesToTheHost)
{
    emu_options options;
    options.add_entries(s_test_commands);
    options.set_value("samplerate", 22050, 150);
    options.set_value("volume", -5, 152);
    test_osd_interface osd;
    std::vector<std::string> args{"zelk", "-samplerate", "44100", "-volume", "-10"};
    output_capture capture;
    EXPECT_EQ(emulator_info::start_frontend(options, osd, args), 0);
    EXPECT_EQ(options.int_value("samplerate"), 44100);
    EXPECT_EQ(options.int_value("volume"), -5);
}

} // namespace
