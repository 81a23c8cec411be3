// The standard INI files of a system, read in rising priority along "inipath", and the trial
// pass that learns "hashpath" before the real command-line parse.
#include "frontend/clifront.h"
#include "frontend/zelkmgr.h"

#include "emu/emuopts.h"
#include "emu/gamedrv.h"

#include "tests/support/fesystems.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

// Declared outside the unnamed namespace below; inside it the name would mean a separate object
// private to this file.
extern game_driver const driver____empty;

using namespace zelk::test;

namespace
{

// Each file sets an option of its own and "statename", which every file shares.
struct ini_file
{
    // Serves both as the file's name without ".ini", possibly with a subfolder, and as the value
    // the file gives its options. A value read back thus tells which file set it.
    char const *basename;
    char const *folder; // "a" holds only zelk.ini, which points "inipath" at both folders
    // No other file in the table sets this option, so its value shows that the file was read even
    // when later files override "statename".
    char const *own_option;
    int priority;
};

// Listed in rising priority. The last entry, feclone2, is therefore the one whose "statename"
// stands after a full read.
ini_file const s_chain[] = {
    {"zelk", "a", "snapshot_directory", OPTION_PRIORITY_MAIN_INI},
    {"debug", "b", "diff_directory", OPTION_PRIORITY_DEBUG_INI},
    {"horizont", "b", "comment_directory", OPTION_PRIORITY_ORIENTATION_INI},
    {"arcade", "b", "share_directory", OPTION_PRIORITY_SYSTYPE_INI},
    {"raster", "b", "state_directory", OPTION_PRIORITY_SCREEN_INI},
    {"source/fesystems", "b", "input_directory", OPTION_PRIORITY_SOURCE_INI},
    {"febios", "b", "nvram_directory", OPTION_PRIORITY_GPARENT_INI},
    {"febiosc", "b", "cfg_directory", OPTION_PRIORITY_PARENT_INI},
    {"feclone2", "b", "snapname", OPTION_PRIORITY_DRIVER_INI},
};

class StandardInis : public TempDirTest
{
protected:
    void SetUp() override
    {
        for (ini_file const &f : s_chain)
        {
            // For debug this gives "diff_directory debug" and "statename debug". The main file
            // gets a third line with the path to both folders.
            std::string text = std::string(f.own_option) + " " + f.basename + "\nstatename " + f.basename + "\n";
            if (std::string_view(f.basename) == "zelk")
                text += "inipath \"" + tmp("a") + ";" + tmp("b") + "\"\n";
            put(f.folder, f.basename, text);
        }
        // The lowest priority, so that the "inipath" line in zelk.ini can replace it and open the
        // way to folder "b".
        m_options.set_value("inipath", tmp("a"), 0);
    }

    void put(char const *folder, std::string const &basename, std::string const &text)
    {
        std::string const path = tmp(std::string(folder) + "/" + basename + ".ini");
        // A basename such as "source/fesystems" needs its own subfolder before the file can be
        // written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, text);
    }

    // The basenames whose loading was attempted, in order.
    std::vector<std::string> attempts(game_driver const *driver, std::string *errors = nullptr)
    {
        // Has to exist before the parse, since the attempts are recovered from the verbose
        // messages.
        output_capture capture;
        std::ostringstream stream;
        zelk_options::parse_standard_inis(m_options, stream, driver);
        if (errors)
            *errors = stream.str();
        std::vector<std::string> result;
        std::istringstream lines(capture.verbose());
        // The prefix is 19 characters long and ".ini" is 4. "Attempting load of debug.ini" has 28,
        // which leaves 5: "debug". Attempts are listed whether or not a file was found.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Attempting load of ", 0) == 0)
                result.push_back(line.substr(19, line.size() - 19 - 4));
        return result;
    }

    emu_options m_options;
};

TEST_F(StandardInis, CloneOfCloneReadsEveryFileAtItsPriority)
{
    // Without this debug.ini is left out of the chain, as the lists of the next test show.
    m_options.set_value("debug", 1, OPTION_PRIORITY_CMDLINE);
    std::string errors;
    EXPECT_EQ(attempts(&driver_feclone2, &errors),
              (std::vector<std::string>{"zelk", "zelk", "debug", "horizont", "arcade", "raster", "source/fesystems",
                                        "febios", "febiosc", "feclone2"}));
    EXPECT_EQ(errors, "");
    for (ini_file const &f : s_chain)
    {
        auto const entry = m_options.get_entry(f.own_option);
        EXPECT_STREQ(entry->value(), f.basename) << f.own_option;
        EXPECT_EQ(entry->priority(), f.priority) << f.own_option;
    }
    // Nine files set this option. Their rising priorities leave the system's own file as the
    // winner.
    EXPECT_STREQ(m_options.value("statename"), "feclone2");
    EXPECT_EQ(m_options.get_entry("statename")->priority(), OPTION_PRIORITY_DRIVER_INI);
}

TEST_F(StandardInis, WhichFilesEachSystemReads)
{
    // Most rows differ from the common pattern in one place: the orientation, the system type, the
    // screen kind or the parent. A system without a type or a screen skips that file, and the
    // placeholder reads just its source and its own file.
    struct
    {
        game_driver const *driver;
        std::vector<std::string> expected;
    } const cases[] = {
        {nullptr, {"zelk", "zelk"}},
        {&driver_fevert, {"zelk", "zelk", "vertical", "arcade", "raster", "source/fesystems", "fevert"}},
        {&driver_fesvgrast, {"zelk", "zelk", "horizont", "arcade", "raster", "source/fesystems", "fesvgrast"}},
        {&driver_fenotype, {"zelk", "zelk", "horizont", "raster", "source/fesystems", "fenotype"}},
        {&driver_fevector, {"zelk", "zelk", "horizont", "arcade", "vector", "source/fesystems", "fevector"}},
        {&driver_felcd, {"zelk", "zelk", "horizont", "arcade", "lcd", "source/fesystems", "felcd"}},
        {&driver_fenoscreen, {"zelk", "zelk", "horizont", "arcade", "source/fesystems", "fenoscreen"}},
        {&driver_feconsole, {"zelk", "zelk", "horizont", "console", "raster", "source/fesystems", "feconsole"}},
        {&driver_fecomputer, {"zelk", "zelk", "horizont", "computer", "raster", "source/fesystems", "fecomputer"}},
        {&driver_feother, {"zelk", "zelk", "horizont", "othersys", "raster", "source/fesystems", "feother"}},
        {&driver_febiosc, {"zelk", "zelk", "horizont", "arcade", "raster", "source/fesystems", "febios", "febiosc"}},
        {&driver____empty, {"zelk", "zelk", "source/empty", "___empty"}},
    };
    for (auto const &c : cases)
        EXPECT_EQ(attempts(c.driver), c.expected) << (c.driver ? c.driver->name : "(none)");

    // The placeholder reads the debug file too when debugging, and the selected system counts
    // when none is given.
    m_options.set_value("debug", 1, OPTION_PRIORITY_CMDLINE);
    EXPECT_EQ(attempts(&driver____empty),
              (std::vector<std::string>{"zelk", "zelk", "debug", "source/empty", "___empty"}));
    // Named this late because the first row above needs a null driver with no system selected.
    // From here a null driver means feclone, whose file is the last attempted.
    m_options.set_system_name("feclone");
    EXPECT_EQ(zelk_options::system(m_options), &driver_feclone);
    EXPECT_EQ(attempts(nullptr).back(), "feclone");
}

TEST_F(StandardInis, ProblemsAreCollectedPerFileAndNeverStopTheReading)
{
    // Unknown options count only in the system's own file; values before a problem stay.
    put("b", "arcade", "nosuchoption 1\nshare_directory arcade\n");
    // One good line, an unknown option, a single word of 5000 characters, then another good line.
    // The last shows that reading goes on after both problems, and the long word has to be
    // reported once, not in pieces.
    put("b", "feclone2", "snapname own\nnosuchoption 1\n" + std::string(5000, 'x') + "\nstatename own\n");
    std::string errors;
    attempts(&driver_feclone2, &errors);
    std::string const header = "While parsing " + tmp("b") + "/feclone2.ini:\n";
    EXPECT_EQ(errors.rfind(header, 0), 0u) << errors;
    // Searching from 1 skips the header at 0. A second header would mean that the unknown option
    // in arcade.ini had been reported too.
    EXPECT_EQ(errors.find("While parsing", 1), std::string::npos) << errors;
    std::size_t const invalid = errors.find("Warning: invalid line in INI: ");
    ASSERT_NE(invalid, std::string::npos);
    // "invalid line" begins 9 characters into the warning, so starting 20 further on passes the
    // first one and finds just a repeat.
    EXPECT_EQ(errors.find("invalid line", invalid + 20), std::string::npos);
    EXPECT_STREQ(m_options.value("share_directory"), "arcade");
    EXPECT_STREQ(m_options.value("snapname"), "own");
    EXPECT_STREQ(m_options.value("statename"), "own");

    // With "readconfig" off nothing is opened, not even the main file.
    emu_options off;
    // The path leads to a real main file, so the silence below is due to "readconfig" and not to
    // missing files.
    off.set_value("inipath", tmp("a"), OPTION_PRIORITY_CMDLINE);
    off.set_value("readconfig", 0, OPTION_PRIORITY_CMDLINE);
    output_capture capture;
    std::ostringstream stream;
    zelk_options::parse_standard_inis(off, stream, &driver_feclone2);
    EXPECT_EQ(capture.verbose(), "");
    EXPECT_EQ(stream.str(), "");
    // The value of a set that no file has touched.
    EXPECT_STREQ(off.value("statename"), "%g");
}

TEST_F(StandardInis, MissingFilesFoldersInTheWayAndUnreadableInipaths)
{
    std::filesystem::remove(tmp("b/feclone2.ini"));
    // A folder now bears the file's name, so opening the path as a file can't work. The plainly
    // missing febios.ini, in contrast, gives no message.
    std::filesystem::create_directories(tmp("b/feclone2.ini"));
    std::filesystem::remove(tmp("b/febios.ini"));
    std::string errors;
    attempts(&driver_feclone2, &errors);
    // The folder is named and passed over; the file further along the path is read.
    EXPECT_EQ(errors, "While parsing " + tmp("b/feclone2.ini") + ":\nnot a regular file\n");
    // The next file down in priority supplies the value once the system's own file drops out.
    EXPECT_STREQ(m_options.value("statename"), "febiosc");

    emu_options nowhere;
    nowhere.set_value("inipath", tmp("nosuch"), OPTION_PRIORITY_CMDLINE);
    std::ostringstream stream;
    zelk_options::parse_standard_inis(nowhere, stream, &driver_feclone2);
    EXPECT_EQ(stream.str(), "");
}

TEST_F(StandardInis, HashPathFromTheTrialPass)
{
    // The last two rows differ in kind: "-rompath" without its value leaves "hash" at priority 0,
    // while an unknown option at the end still lets "-hashpath x" through.
    struct
    {
        std::vector<std::string> args;
        char const *ini_hashpath; // in zelk.ini, or null
        char const *value;
        int priority;
    } const cases[] = {
        {{"zelk", "-hashpath", "x"}, nullptr, "x", OPTION_PRIORITY_CMDLINE},
        {{"zelk", "-hashpath", "x"}, "fromini", "x", OPTION_PRIORITY_CMDLINE},
        {{"zelk", "feclone2"}, "fromini", "fromini", OPTION_PRIORITY_MAIN_INI},
        // a command, or a command line the engine rejects, leaves it alone
        {{"zelk", "fecount", "-hashpath", "x", "-listfull"}, nullptr, "hash", 0},
        {{"zelk", "-hashpath", "x", "-rompath"}, nullptr, "hash", 0},
        {{"zelk", "-hashpath", "x", "-nosuchoption"}, nullptr, "x", OPTION_PRIORITY_CMDLINE},
    };
    for (auto const &c : cases)
    {
        // Written anew for each row, so a "hashpath" line from an earlier row does not carry over.
        put("a", "zelk",
            std::string("inipath \"") + tmp("a") + ";" + tmp("b") + "\"\n" +
                (c.ini_hashpath ? std::string("hashpath ") + c.ini_hashpath + "\n" : std::string()));
        emu_options options;
        test_osd_interface osd;
        cli_frontend const frontend(options, osd); // its commands
        options.set_value("inipath", tmp("a"), 0);
        // The function returns a reference to the counter, so it can be set back before each
        // measurement.
        fecount_builds() = 0;
        output_capture capture;
        zelk_options::populate_hashpath_from_args_and_inis(options, c.args);
        EXPECT_STREQ(options.value("hashpath"), c.value) << c.args.back();
        EXPECT_EQ(options.get_entry("hashpath")->priority(), c.priority) << c.args.back();
        // The trial pass keeps quiet even about a command line it can't use.
        EXPECT_EQ(capture.errors(), "") << c.args.back();
        // The trial pass reads the real "inipath" default, never the real set's later values.
        EXPECT_STREQ(options.value("inipath"), tmp("a").c_str());
        if (c.args.size() > 1 && c.args[1] == "fecount")
        {
            // With a command on the line the system is not even built, although it is named.
            EXPECT_EQ(fecount_builds(), 0);
        }
    }

    // Without a command the trial pass reads the system's files, building it once.
    emu_options options;
    options.set_value("inipath", tmp("a"), 0);
    fecount_builds() = 0;
    zelk_options::populate_hashpath_from_args_and_inis(options, {"zelk", "fecount"});
    EXPECT_EQ(fecount_builds(), 1);
}

} // namespace
