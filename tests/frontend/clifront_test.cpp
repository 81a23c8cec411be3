// The command-line front end as a user meets it: the front-end test program spawned with a
// chosen argv[0], its exit statuses and both output streams; and cli_frontend::execute in
// process where only the process itself can show what happened.
#include "frontend/clifront.h"
#include "frontend/pluginopts.h"
#include "frontend/zelkmgr.h"
#include "frontend/ui/uiopts.h"

#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"

#include "lib/util/corefile.h"
#include "lib/util/unzip.h"

#include "tests/support/outputcapture.h"
#include "tests/support/childprocess.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

using namespace zelk::test;

namespace
{

// Fixture whose spawned programs work in the test's own temporary folder. m_tmp is their current
// directory, so relative names such as ./zelk.ini, plugins/ or debug.log refer to files the test
// itself wrote or will read back. run passes arguments on unchanged, and start adds what a system
// needs to come up without a window or sound.
class FrontEnd : public TempDirTest
{
protected:
    // argv[0] as a Windows user would have it: exename is then "zelk".
    spawn_result run(std::vector<std::string> const &args, char const *program = ZELK_FE_TEST)
    {
        // program is the file to execute, while args carries the whole argument vector, argv[0]
        // included. The two are independent, so the child can be told a name that differs from its
        // real path. The caller's arguments must therefore go in after that first element.
        spawn_request request;
        request.program = program;
        request.args = {"/opt/x/zelk.exe"};
        request.args.insert(request.args.end(), args.begin(), args.end());
        request.cwd = m_tmp.str();
        return spawn_process(request);
    }

    // A normal start, headless.
    spawn_result start(std::vector<std::string> args, char const *program = ZELK_FE_TEST)
    {
        // The list is taken by value, so the additions stay out of the caller's copy. They come
        // last, which leaves a system name at the front where the caller put it.
        args.insert(args.end(), {"-video", "none", "-sound", "none"});
        return run(args, program);
    }

    // Collects what follows the prefix on each line that begins with it, in output order and with
    // repeats kept. With the prefix "Attempting load of ", the line "Attempting load of zelk.ini"
    // yields "zelk.ini". A line with the prefix further in is skipped, because rfind from position
    // 0 can match only at the start.
    static std::vector<std::string> lines_starting(std::string const &text, std::string_view prefix)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                result.push_back(line.substr(prefix.size()));
        return result;
    }

    // Names in the top level of the temporary folder that start with the prefix; subfolders are
    // not searched. Directory order is unspecified, so a caller that expects more than one name
    // has to sort the result before comparing.
    std::vector<std::string> leftovers(char const *prefix)
    {
        std::vector<std::string> names;
        for (auto const &entry : std::filesystem::directory_iterator(m_tmp.path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// The fixed beginning of the help text, ending just before the address that closes its last
// sentence. Callers therefore compare only this many characters of the output. The format holds 14
// line ends of its own, which is where the count of 15 in DispatcherTable comes from: the last one
// ends the sentence left open here.
std::string help_text()
{
    return util::string_format("ZELK v%s\n%s\n\n"
                               "This software reproduces, more or less faithfully, the behaviour of a wide range\n"
                               "of machines. But hardware is useless without software, so images of the ROMs and\n"
                               "other media which run on that hardware are also required.\n"
                               "\n"
                               "Usage:  zelk [machine] [media] [software] [options]\n"
                               "\n"
                               "        zelk -showusage    for a list of options\n"
                               "        zelk -showconfig   to show current configuration in zelk.ini format\n"
                               "        zelk -listmedia    for a full list of supported media\n"
                               "        zelk -createconfig to create a zelk.ini file\n"
                               "\n"
                               "For usage instructions, please visit ",
                               emulator_info::get_build_version(), emulator_info::get_copyright_info());
}

// Bad usage ends with 6, an unknown system with 5 and success with 0. The stream matters as much
// as the status: argument-count complaints with a usage line go to standard output, while the one
// from -validate and the option errors go to standard error.
TEST_F(FrontEnd, DispatcherTable)
{
    struct
    {
        // Must hold at least one word, since args[0] labels a failing row.
        std::vector<std::string> args;
        int status;
        std::string out; // exact unless empty
        std::string err; // exact
    } const cases[] = {
        {{"-romident"},
         6,
         "Auxiliary verb -romident requires at least 1 argument(s)\n\nUsage:  zelk -romident (file or directory "
         "path)\n",
         ""},
        {{"-listclones", "a", "b"},
         6,
         "Auxiliary verb -listclones takes at most 1 argument(s)\n\nUsage:  zelk -listclones [system name]\n",
         ""},
        {{"-version", "x"}, 6, "Auxiliary verb -version takes at most 0 argument(s)\n\nUsage:  zelk -version \n", ""},
        {{"-validate", "a", "b"}, 6, "", "Auxiliary verb -validate takes at most 1 argument\n"},
        {{"nosuch*"}, 5, "", "Unknown system 'nosuch*'\n"},
        {{"-nosuchoption"}, 6, "", "Error: unknown option: -nosuchoption\n"},
        {{"-rompath"}, 6, "", "Error: option -rompath expected a parameter\n"},
        {{"-listfull", "-listclones"}, 6, "", "Error: multiple commands specified -listfull and -listclones\n"},
        {{"-listfoo"}, 6, "", "Unknown command 'listfoo' specified\n"},
        {{"-version"}, 0, emulator_info::get_build_version(), ""},
    };
    // Each row gets a process of its own, so one command's state cannot reach the next.
    for (auto const &c : cases)
    {
        spawn_result const r = run(c.args);
        EXPECT_EQ(r.exit_code(), c.status) << c.args[0];
        // An empty expected text means that standard output is not checked for this row; it does
        // not claim that nothing was printed. Standard error has no such exemption and must match
        // even when empty.
        if (!c.out.empty())
        {
            EXPECT_EQ(r.out, c.out) << c.args[0];
        }
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
    // Kept out of the table because its output is judged by a helper and not against one fixed
    // text.
    spawn_result const midi = run({"-listmidi"});
    EXPECT_EQ(midi.exit_code(), 0);
    expect_midi_port_listing(midi.out, midi.err);

    for (char const *help : {"-help", "-h", "-?"})
    {
        spawn_result const r = run({help});
        EXPECT_EQ(r.exit_code(), 0) << help;
        // substr stops at the end of a shorter string, so truncated help shows up as a mismatch
        // and not as an exception.
        EXPECT_EQ(r.out.substr(0, help_text().size()), help_text()) << help;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 15) << help;
        EXPECT_EQ(r.err, "") << help;
    }

    // A typed name unknown to the option engine's system lookup is an unknown system.
    spawn_result const r = run({"nosuchsys", "-nosuchoption"});
    // Status 5 and not 6: the same bad option alone gives 6 in the table above, so the unknown
    // name has to win over it. Only the first line is pinned, as suggestions of similar names may
    // follow.
    EXPECT_EQ(r.exit_code(), 5);
    EXPECT_EQ(r.err.rfind("Unknown system 'nosuchsys'\n", 0), 0u) << r.err;
}

// The debugger in the real program over the rig processor: the command set registers with no
// name twice and the machine runs to its end; a missing start-up script ends the program with
// exit code 3.
TEST_F(FrontEnd, DebuggerStartsOverTheRigProcessor)
{
    // -seconds_to_run bounds the run, so exit code 0 means the machine reached its end with the
    // debugger attached. -debuglog produces the debug.log that is read below.
    spawn_result const ran = run({"fedebug", "-debug", "-debugger", "none", "-video", "none", "-sound", "none",
                                  "-seconds_to_run", "1", "-debuglog"});
    EXPECT_EQ(ran.exit_code(), 0) << ran.err;
    // The complaint is looked for on both streams, so moving it from one to the other cannot hide
    // a doubled command name.
    EXPECT_EQ(ran.out.find("Duplicate debugger command"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.err.find("Duplicate debugger command"), std::string::npos) << ran.err;
    std::string const log = read_file(tmp("debug.log"));
    EXPECT_NE(log.find("Currently targeting fedebug (Front End Debugger Rig)"), std::string::npos) << log;

    // There is no -seconds_to_run here: the missing script alone has to end the program.
    spawn_result const missing = run(
        {"fedebug", "-debug", "-debugger", "none", "-video", "none", "-sound", "none", "-debugscript", "missing.txt"});
    EXPECT_EQ(missing.exit_code(), 3);
    EXPECT_NE(missing.err.find("Cannot open command file 'missing.txt'"), std::string::npos) << missing.err;
}

// A misspelt system name yields a list of suggestions. The test rebuilds each row from its short
// name and the widest full name, so the column widths are checked without writing out every line.
// Apart from the first row, the order is left open.
TEST_F(FrontEnd, ApproximateMatchesAreAlignedToTheLongestFullName)
{
    // The 16 systems expected as suggestions, by short name. The row count must equal the size of
    // this map, so a change in which systems are suggested needs a change here. The last entry
    // holds quotes, an ampersand and angle brackets, which have to come through unescaped.
    std::map<std::string, std::string> const full_names = {{"feparent", "Front End Parent"},
                                                           {"feclone", "Front End Clone"},
                                                           {"feclone2", "Front End Clone Of Clone"},
                                                           {"febios", "Front End BIOS"},
                                                           {"febiosc", "Front End BIOS Clone"},
                                                           {"fevert", "Front End Vertical"},
                                                           {"feconsole", "Front End Console"},
                                                           {"fecomputer", "Front End Computer"},
                                                           {"feother", "Front End Other"},
                                                           {"fenotype", "Front End Without Type"},
                                                           {"fevector", "Front End Vector"},
                                                           {"felcd", "Front End LCD"},
                                                           {"fesvgrast", "Front End SVG Then Raster"},
                                                           {"fenoscreen", "Front End Without Screen"},
                                                           {"fecount", "Front End Counted"},
                                                           {"fespecial", "Front End \"Special\" & <Marks>"}};
    spawn_result const r = run({"feparant"});
    EXPECT_EQ(r.exit_code(), 5);
    std::string const header = "Unknown system 'feparant'\n\n\"feparant\" approximately matches the following\n"
                               "supported machines (best match first):\n\n";
    // Stops the test on a mismatch, because the rows are cut out after header.size() characters
    // and substr throws when the text is shorter than that.
    ASSERT_EQ(r.err.substr(0, header.size()), header);
    std::vector<std::string> rows;
    std::istringstream in(r.err.substr(header.size()));
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), full_names.size());
    // The full-name column is the longest name plus two. Here that is "Front End \"Special\" &
    // <Marks>" with 29 characters, giving a width of 31; after the 18 characters for the short
    // name, "(Test, 2024)" starts at offset 49 in every row.
    std::size_t longest = 0;
    for (auto const &[name, full] : full_names)
        longest = std::max(longest, full.size());
    // The closest name must come first: "feparent" is 8 characters, padded with 10 spaces to 18.
    EXPECT_EQ(rows.front().substr(0, 18), "feparent          ");
    for (std::string const &row : rows)
    {
        std::string name = row.substr(0, row.find(' '));
        // Has to stop the test for a name that is not in the map, since at() below would throw for
        // it.
        ASSERT_EQ(full_names.count(name), 1u) << row;
        EXPECT_EQ(row, util::string_format("%-18s%-*s(Test, 2024)", name, int(longest + 2), full_names.at(name)));
    }
}

// What a user sees when an exception escapes while a system is being started: one line for the
// kind of exception, and exit code 3 for each of them. Standard error is compared whole, so an
// extra line from another handler fails the test.
TEST_F(FrontEnd, HandlersOfABrokenConfiguration)
{
    struct
    {
        char const *system;
        char const *err;
    } const cases[] = {
        {"fbruntime", "Caught unhandled std::runtime_error exception: boom\n"},
        {"fbfatal", "broken configuration\n"},
        {"fbemu", "Caught unhandled emulator exception\n"},
        {"fbtag", "Tag 'p1' already exists in tagged map\n"},
        {"fbint", "Caught unhandled exception\n"},
    };
    for (auto const &c : cases)
    {
        spawn_result const r = start({c.system}, ZELK_FE_BROKEN);
        EXPECT_EQ(r.exit_code(), 3) << c.system;
        EXPECT_EQ(r.err, c.err) << c.system;
    }
}

// The stand-in host's one command.
options_entry const s_host_commands[] = {
    {nullptr, nullptr, core_options::option_type::HEADER, "HOST COMMANDS"},
    {"hostcmd", "0", core_options::option_type::COMMAND, "a command the host knows"},
    {nullptr, nullptr, core_options::option_type::INVALID, nullptr}};

// Runs in this process because the archive cache and the manager instance live in the process and
// are gone once a child ends. Each round opens an archive, lets a host command return or throw
// inside execute, then checks that no manager is left and that opening the same archive again is
// not answered from the cache.
TEST_F(FrontEnd, ExecuteEmptiesTheArchiveCacheAndEndsTheManagerOnEveryPath)
{
    ZELK_REQUIRE_TOOL("zip");
    write_file(tmp("member"), "data");
    ASSERT_EQ(run_command("cd " + shell_quote(m_tmp.str()) + " && zip -q a.zip member").status, 0);
    // Pairs by index with codes below, so both lists must grow together. The null entry is the
    // round in which the command simply returns.
    std::function<void(char const *)> const throws[] = {
        nullptr,
        [](char const *) { throw emu_fatalerror(0, "fatal"); },
        [](char const *) { throw emu_fatalerror(2, "coded"); },
        [](char const *) { throw emu_exception(); },
        [](char const *) { throw tag_add_exception("p1"); },
        [](char const *) { throw std::runtime_error("boom"); },
        [](char const *) { throw 42; },
    };
    // A fatal error's own code is used when it is not zero: 2 stays 2, while 0 becomes 3 so that a
    // failed run does not look like a success. The other exceptions, even a thrown int, end with 3
    // as well.
    int const codes[] = {0, 3, 2, 3, 3, 3, 3};
    for (std::size_t i = 0; i < std::size(throws); ++i)
    {
        {
            // The handle is dropped at the end of this block, so during execute the archive can be
            // kept only by the cache. ASSERT_FALSE reads as success here, since open_zip returns
            // an error value that is false when nothing went wrong.
            util::archive_file::ptr archive;
            ASSERT_FALSE(util::archive_file::open_zip(tmp("a.zip"), archive));
        }
        // Options and host are new in each round, so nothing set for one exception carries over.
        // The command has to be announced twice: to the options, which would otherwise reject
        // -hostcmd as unknown, and to the host, which carries it out.
        emu_options options;
        options.add_entries(s_host_commands);
        test_osd_interface osd;
        osd.known_commands = {"hostcmd"};
        osd.on_command = throws[i];
        std::vector<std::string> args{"zelk", "-hostcmd"};
        {
            // Declared before the front end and so destroyed after it: output from the front end's
            // destructor is still captured. Both are gone before the manager is checked.
            output_capture capture;
            cli_frontend frontend(options, osd);
            EXPECT_EQ(frontend.execute(args), codes[i]) << i;
        }
        EXPECT_EQ(zelk_machine_manager::instance(), nullptr) << i;
        // The check below rests on a verbose message, so verbose output has to be on before the
        // archive is opened again. The new capture keeps text from execute out of the search.
        options.set_value("verbose", 1, OPTION_PRIORITY_CMDLINE);
        output_capture capture;
        util::archive_file::ptr archive;
        ASSERT_FALSE(util::archive_file::open_zip(tmp("a.zip"), archive));
        EXPECT_EQ(capture.verbose().find("in cache"), std::string::npos) << i;
    }
}

// The exit status tells the outcomes apart: 0 when the systems checked are sound, 1 when a check
// failed and 5 when no system matches the pattern. The report goes to standard error, which stays
// empty on success.
TEST_F(FrontEnd, Validation)
{
    spawn_result r = run({"-validate"});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(r.err, "");

    r = run({"-validate", "fbinvalid"}, ZELK_FE_BROKEN);
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_EQ(r.err, "Driver fbinvalid (file febroken.cpp): 1 errors, 0 warnings\n"
                     "Errors:\n"
                     "   FE Invalid Device device 'bad': always invalid\n"
                     "\n"
                     "Validity check failed (1 errors, 0 warnings in total)\n");

    // A fatal error while a system is built is that system's one error.
    r = run({"-validate", "fbfatal"}, ZELK_FE_BROKEN);
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_NE(r.err.find("Driver fbfatal (file febroken.cpp): 1 errors, 0 warnings\nErrors:\n   Fatal error \n   \n    "
                         " broken configuration"),
              std::string::npos)
        << r.err;

    r = run({"-validate", "nosuch*"});
    EXPECT_EQ(r.exit_code(), 5);
    EXPECT_EQ(r.err, "No matching systems found for 'nosuch*'\n");
}

// Pins which INI files are tried for one system and in what order, and how often a mistake in them
// is reported. The order matters because it runs from the general zelk.ini to the system's own
// file.
TEST_F(FrontEnd, IniFilesOnNormalStartsAndBeforeCommands)
{
    for (char const *name : {"zelk", "horizont", "arcade", "raster", "febios", "febiosc", "feclone2"})
        write_file(tmp(std::string(name) + ".ini"), "snapname " + std::string(name) + "\n");
    std::filesystem::create_directories(tmp("source"));
    write_file(tmp("source/fesystems.ini"), "snapname source\n");
    // The files expected for feclone2, without their extension. zelk stands twice because the main
    // file is tried twice in one pass, and source/fesystems lies in a subfolder, which is why that
    // folder is created above.
    std::vector<std::string> const chain = {"zelk",   "zelk",    "horizont", "arcade", "raster", "source/fesystems",
                                            "febios", "febiosc", "feclone2"};

    // Read by the front end, then again by the machine manager's loop.
    spawn_result r = start({"feclone2", "-verbose", "-inipath", m_tmp.str()});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    // Two full passes, so the 9 names become 18 and the second pass must repeat the order of the
    // first.
    std::vector<std::string> twice = chain;
    twice.insert(twice.end(), chain.begin(), chain.end());
    // The verbose log names each file with its extension; cutting four characters turns
    // "source/fesystems.ini" into "source/fesystems", the form used in chain.
    std::vector<std::string> attempted = lines_starting(r.out, "Attempting load of ");
    for (std::string &a : attempted)
        a.resize(a.size() - 4);
    EXPECT_EQ(attempted, twice);

    // Before a command: the own file's unknown option, once, ahead of the command's own word;
    // the same option in arcade.ini is silent.
    write_file(tmp("arcade.ini"), "nosuchoption 1\n");
    write_file(tmp("feclone2.ini"), "nosuchoption 1\n");
    r = run({"-listmedia", "feclone2", "-inipath", m_tmp.str()});
    std::string const block =
        "While parsing " + tmp("feclone2.ini") + ":\nWarning: unknown option in INI: nosuchoption\n";
    // The warning must open the error stream. The search after it starts at position 1, so it
    // skips this block and finds a second one wherever it stands.
    EXPECT_EQ(r.err.rfind(block, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("While parsing", 1), std::string::npos) << r.err;
    // and the command still runs
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_TRUE(r.out.starts_with("SYSTEM           MEDIA NAME")) << r.out;

    // With "readconfig" off a bad line in every file says nothing, and nothing is attempted.
    for (std::string const &name : chain)
        write_file(tmp(name + ".ini"), "samplerate bad\n");
    // With the reading switched off, the bad values just written must have no effect at all.
    // -verbose stays on, otherwise an empty list of attempts would prove nothing.
    r = start({"feclone2", "-verbose", "-noreadconfig", "-inipath", m_tmp.str()});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    EXPECT_EQ(lines_starting(r.out, "Attempting load of "), std::vector<std::string>{});
    EXPECT_EQ(r.err.find("While parsing"), std::string::npos) << r.err;
}

// A zelk.ini that never ends or is no file at all is named once and passed over; the command runs.
// A command that would stall is killed by timeout (exit 124).
TEST_F(FrontEnd, IniFilesThatAreNoTextFilesNeverStallACommand)
{
    ZELK_REQUIRE_TOOL("timeout");
    ZELK_REQUIRE_TOOL("mkfifo");
    std::string const ini = tmp("zelk.ini");
    // make is a shell command run inside the temporary folder, and problem is the line expected
    // after the file's name. The last row is a regular file, so only its size can rule it out: 17
    // * 1024 * 1024 = 17825792 bytes, all turned into '#'.
    struct
    {
        char const *name;
        std::string make;
        char const *problem;
    } const cases[] = {
        {"a link to /dev/zero", "ln -s /dev/zero zelk.ini", "not a regular file"},
        {"a link to /dev/full", "ln -s /dev/full zelk.ini", "not a regular file"},
        {"a FIFO", "mkfifo zelk.ini", "not a regular file"},
        {"a folder", "mkdir zelk.ini", "not a regular file"},
        {"a 17 MiB file", "head -c 17825792 /dev/zero | tr '\\0' '#' > zelk.ini", "file too large"},
    };
    std::string const cd = "cd " + shell_quote(m_tmp.str()) + " && ";
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        // remove_all because one row leaves a folder behind. For a link it removes the link itself
        // and leaves the device it points to alone.
        std::filesystem::remove_all(ini);
        ASSERT_EQ(run_command(cd + c.make).status, 0);
        // Standard error goes to a file so that the two streams can be checked apart. timeout
        // passes on the program's own status when it ends in time, so 0 means that the command
        // both finished and succeeded.
        command_result const r = run_command(cd + "timeout 60 " + shell_quote(ZELK_FE_TEST) + " -listfull 2>err");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with("Name:")) << r.out;
        EXPECT_EQ(read_file(tmp("err")), std::string("While parsing ./zelk.ini:\n") + c.problem + "\n\n");
    }

    // createconfig reads the same way and then will not write into the device.
    std::filesystem::remove_all(ini);
    std::filesystem::create_symlink("/dev/full", ini);
    command_result const r = run_command(cd + "timeout 60 " + shell_quote(ZELK_FE_TEST) + " -createconfig 2>err");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(read_file(tmp("err")),
              "While parsing ./zelk.ini:\nnot a regular file\n\nUnable to create file zelk.ini\n");
    // The link must survive the failed write; replacing it with a regular file would count as a
    // failure here.
    EXPECT_TRUE(std::filesystem::is_symlink(ini));

    // A link to a file of the user's stays a link; the file it names is rewritten.
    std::filesystem::remove(ini);
    std::filesystem::create_directories(tmp("dotfiles"));
    write_file(tmp("dotfiles/zelk.ini"), "snapname linked\n");
    // The target is relative and is resolved from the folder that holds the link.
    std::filesystem::create_symlink("dotfiles/zelk.ini", ini);
    EXPECT_EQ(run_command(cd + shell_quote(ZELK_FE_TEST) + " -createconfig").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(ini));
    // The padded form shows that the file was written anew, since the original had a single space;
    // the value "linked" shows that it was read through the link first.
    EXPECT_NE(read_file(tmp("dotfiles/zelk.ini")).find("snapname                  linked"), std::string::npos);
}

// Two faults are planted, a bad value in zelk.ini and a plugin definition that breaks off. Neither
// keeps the system from running, so the exit code stays 0.
TEST_F(FrontEnd, NormalStartReportsPluginsThenIniErrorsOnce)
{
    write_file(tmp("zelk.ini"), "samplerate bad\n");
    std::filesystem::create_directories(tmp("plugins/broken"));
    write_file(tmp("plugins/broken/plugin.json"), "{\"plugin\":");
    spawn_result const r = start({"feparent"});
    EXPECT_EQ(r.exit_code(), 0) << r.err;
    std::size_t const plugin = r.err.find("Unable to parse plugin definition file plugins/broken/plugin.json");
    std::size_t const command_line = r.err.find("Error in command line:\nWhile parsing ./zelk.ini:\n");
    // Both positions must be real before they are compared: npos is the largest value and would
    // make the order check meaningless.
    ASSERT_NE(plugin, std::string::npos) << r.err;
    ASSERT_NE(command_line, std::string::npos) << r.err;
    EXPECT_LT(plugin, command_line);
    EXPECT_EQ(r.err.find("Error in command line", command_line + 1), std::string::npos) << r.err;
    // "Error in command line:" and its line end take 23 characters, so the first "While parsing"
    // begins at command_line + 23. Starting at + 30 is past that beginning, and a hit would be a
    // second report. There could be one, as a normal start goes through the INI files twice.
    EXPECT_EQ(r.err.find("While parsing", command_line + 30), std::string::npos) << r.err;
}

// The language name is turned into a folder name: "Foo (Bar)" becomes Foo_Bar, with the space
// replaced and the parentheses dropped. A missing translation is reported, yet the system still
// runs.
TEST_F(FrontEnd, TranslationOnANormalStart)
{
    spawn_result r = start({"feparent", "-language", "Foo (Bar)", "-languagepath", tmp("lang")});
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_NE(r.err.find("Error opening translation file Foo_Bar\n"), std::string::npos) << r.err;

    // Asked for only now, so the part above, which needs no tool, has run by this point.
    ZELK_REQUIRE_TOOL("msgfmt");
    std::filesystem::create_directories(tmp("lang/Foo_Bar"));
    write_file(tmp("hello.po"), "msgid \"Hello\"\nmsgstr \"Bonjour\"\n");
    ASSERT_EQ(
        run_command("msgfmt -o " + shell_quote(tmp("lang/Foo_Bar/strings.mo")) + " " + shell_quote(tmp("hello.po")))
            .status,
        0);
    r = start({"feparent", "-verbose", "-language", "Foo (Bar)", "-languagepath", tmp("lang")});
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_NE(r.out.find("Loading translation file " + tmp("lang") + "/Foo_Bar/strings.mo\n"), std::string::npos);
}

// Writes the three files in a child and reads two of them back into fresh option sets here, which
// checks that the output is valid input. The plugin file is small enough to compare whole.
TEST_F(FrontEnd, CreateConfigWritesThreeFilesThatReadBack)
{
    std::filesystem::create_directories(tmp("plugins/alpha"));
    write_file(tmp("plugins/alpha/plugin.json"),
               "{\"plugin\":{\"name\":\"alpha\",\"description\":\"a\",\"type\":\"plugin\",\"start\":\"true\"}}");
    spawn_result r = run({"-createconfig", "-snapname", "given"});
    EXPECT_EQ(r.exit_code(), 0) << r.err;

    // The host's own options are not in these sets: they are passed over.
    auto read_back = [this](core_options &options, char const *name)
    {
        util::core_file::ptr file;
        // A failed assertion leaves only this lambda. The test goes on, and the priority checks
        // below then fail because nothing was read.
        ASSERT_FALSE(util::core_file::open(tmp(name), OPEN_FLAG_READ, file)) << name;
        options.parse_ini_file(*file, OPTION_PRIORITY_MAIN_INI, true);
    };
    emu_options main;
    test_osd_interface osd;
    cli_frontend const frontend(main, osd);
    read_back(main, "zelk.ini");
    EXPECT_STREQ(main.value("snapname"), "given");
    // The priority shows that the value was set by the file that was read.
    EXPECT_EQ(main.get_entry("snapname")->priority(), OPTION_PRIORITY_MAIN_INI);

    ui_options ui;
    read_back(ui, "ui.ini");
    EXPECT_EQ(ui.output_ini(), ui_options().output_ini());
    // The comparison above would also hold if ui.ini had not been read, since both sides would
    // then be defaults. The priority of one entry proves that the file was parsed.
    EXPECT_EQ(ui.get_entry("font_rows")->priority(), OPTION_PRIORITY_MAIN_INI);

    EXPECT_EQ(read_file(tmp("plugin.ini")), "#\n# PLUGINS OPTIONS\n#\nalpha                     1\n");
    // The prefix ends in a dot, so zelk.ini itself is not counted, only files named after it, such
    // as an unfinished copy.
    EXPECT_EQ(leftovers("zelk.ini."), std::vector<std::string>{});
}

TEST_F(FrontEnd, CreateConfigFailuresLeaveOldFilesAlone)
{
    // A folder where the main file belongs (the INI reader names it): nothing after it is written.
    std::filesystem::create_directories(tmp("zelk.ini"));
    spawn_result r = run({"-createconfig"});
    EXPECT_EQ(r.exit_code(), 3);
    EXPECT_EQ(r.err, "While parsing ./zelk.ini:\nnot a regular file\n\nUnable to create file zelk.ini\n");
    // zelk.ini is written first, and its failure has to stop the command before the other two
    // files.
    EXPECT_FALSE(std::filesystem::exists(tmp("ui.ini")));
    EXPECT_FALSE(std::filesystem::exists(tmp("plugin.ini")));
    EXPECT_EQ(leftovers("zelk.ini."), std::vector<std::string>{});
    std::filesystem::remove(tmp("zelk.ini"));

    // A write that the file-size limit cuts short keeps the old file byte for byte.
    write_file(tmp("zelk.ini"), "snapname old\n");
    // A second copy of the old content, which cmp compares with zelk.ini afterwards.
    write_file(tmp("zelk.ini.orig"), "snapname old\n");
    spawn_request request;
    request.program = ZELK_FE_TEST;
    request.args = {"zelk", "-createconfig"};
    request.cwd = m_tmp.str();
    // The new configuration is longer than 1024 bytes, so the write breaks off in the middle.
    // SIGXFSZ has to be ignored because by default it ends the process; when ignored, the write
    // returns an error that the program can report.
    request.limits = {{RLIMIT_FSIZE, 1024}};
    request.ignore_sigxfsz = true;
    r = spawn_process(request);
    EXPECT_EQ(r.exit_code(), 3);
    EXPECT_EQ(r.err, "Unable to create file zelk.ini\n");
    EXPECT_EQ(run_command("cmp -s " + shell_quote(tmp("zelk.ini")) + " " + shell_quote(tmp("zelk.ini.orig"))).status,
              0);
    // The prefix also matches the copy made above, so exactly that one name is expected and no
    // partly written file beside it.
    EXPECT_EQ(leftovers("zelk.ini."), std::vector<std::string>{"zelk.ini.orig"});
}

// /dev/full accepts being opened and fails writes as if the disk were full, so the program has to
// notice the error itself. A reader that has gone away is treated differently: the program ends
// without a message.
TEST_F(FrontEnd, FailedWritesToStandardOutputAreErrors)
{
    for (char const *command : {"-showconfig", "-help"})
    {
        spawn_request request;
        request.program = ZELK_FE_TEST;
        request.args = {"zelk", command};
        request.cwd = m_tmp.str();
        request.stdout_to = spawn_request::output::FILE;
        request.stdout_path = "/dev/full";
        spawn_result const r = spawn_process(request);
        EXPECT_EQ(r.exit_code(), 3) << command;
        EXPECT_EQ(r.err, "Error writing to standard output\n") << command;
    }
    spawn_request request;
    request.program = ZELK_FE_TEST;
    request.args = {"zelk", "-showusage"};
    request.cwd = m_tmp.str();
    request.stdout_to = spawn_request::output::CLOSED_PIPE;
    spawn_result const r = spawn_process(request);
    // 141 is 128 + 13, the shell's way of writing an end by SIGPIPE.
    EXPECT_EQ(r.exit_code(), 141);
    EXPECT_EQ(r.err, "");
}

// Points file descriptor 1 of the test process at a file while the output channels are being
// captured. The configuration must turn up in the file and the captured info text must stay empty,
// which tells the two routes apart.
TEST_F(FrontEnd, ShowConfigBypassesTheOutputChannels)
{
    // Text already buffered by the test process has to leave before the switch, or it would end up
    // in the file.
    std::fflush(stdout);
    int const saved = ::dup(1);
    int const file = ::open(tmp("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ::dup2(file, 1);
    ::close(file);
    // From here until the descriptor is restored there is no assertion that could leave the test
    // early, so later output cannot stay redirected. The -1 is not a status expected from execute,
    // so it shows if no result was stored.
    int result = -1;
    std::string info;
    {
        output_capture capture;
        emu_options options;
        test_osd_interface osd;
        cli_frontend frontend(options, osd);
        std::vector<std::string> args{"zelk", "-showconfig", "-snapname", "shown"};
        result = frontend.execute(args);
        info = capture.info();
    }
    // Must come before the descriptor is restored: configuration text still in the buffer would
    // otherwise go to the original output and be missing from the file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(info, "");
    std::string const shown = read_file(tmp("stdout"));
    EXPECT_NE(shown.find("\nsnapname                  shown\n"), std::string::npos);
    // The listing closes with an empty line.
    EXPECT_EQ(shown.substr(shown.size() - 2), "\n\n");
}

// The program itself, as a new user runs it after building.
TEST_F(FrontEnd, AsANewUser)
{
    // Without a window there is no browser to show: the run says so and ends.
    spawn_result r = run({"-video", "none", "-sound", "none"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.err, "Warning: -video none doesn't make much sense without -seconds_to_run\n"
                     "The system selection menu needs a window: name a system or leave out -video none\n");
    r = run({"-help"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.out.substr(0, help_text().size()), help_text());
    r = run({"-createconfig"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    for (char const *name : {"zelk.ini", "ui.ini", "plugin.ini"})
        EXPECT_TRUE(std::filesystem::is_regular_file(tmp(name))) << name;
    // Replaces the file that -createconfig has just made, so the value shown next can only come
    // from this text.
    write_file(tmp("zelk.ini"), "snapname fromini\n");
    r = run({"-showconfig"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_NE(r.out.find("\nsnapname                  fromini\n"), std::string::npos);
    r = run({"-validate"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.err, "");
    r = run({"-validate", "mushisam"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.err, "");
    r = run({"-validate", "nosuch"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 5);
    EXPECT_EQ(r.err, "No matching systems found for 'nosuch'\n");

    // Verbose: every set, then every device type of the build, by source file and short name.
    r = run({"-validate", "-verbose"}, ZELK_PROGRAM);
    EXPECT_EQ(r.exit_code(), 0);
    std::vector<std::string> const systems = lines_starting(r.err, "Validating driver ");
    // A fixed count for this build: adding or removing a system means changing it, and the first
    // name below if the order shifts.
    ASSERT_EQ(systems.size(), 29u) << r.err;
    for (std::string const &line : systems)
        EXPECT_TRUE(line.ends_with(" (cv1k)...")) << line;
    EXPECT_EQ(systems.front(), "ddpdfk (cv1k)...");
    std::vector<std::string> const types = lines_starting(r.err, "Validating device ");
    for (char const *type : {"sh4(sh3be)", "epic12.cpp(epic12)", "ymz770(ymz770)", "rtc9701(rtc9701)",
                             "serflash(serflash)", "ram(ram)", "screen.cpp(screen)", "speaker.cpp(speaker)"})
        EXPECT_NE(std::find(types.begin(), types.end(), std::string(type) + "..."), types.end()) << type;
    // A report with an error list would contain this text, as the expected output in Validation
    // shows. Its absence means that no system has errors without warnings.
    EXPECT_EQ(r.err.find("errors, 0 warnings\nErrors"), std::string::npos) << r.err;
    // Exactly the device types that the machine-information document lists.
    std::vector<std::string> checked;
    // Takes the short name from between the brackets. In "screen.cpp(screen)..." they stand at 10
    // and 17, so 17 - 10 - 1 = 6 characters from position 11 give "screen".
    for (std::string const &type : types)
        checked.push_back(type.substr(type.find('(') + 1, type.rfind(')') - type.find('(') - 1));
    spawn_result const xml = run({"-listxml"}, ZELK_PROGRAM);
    ASSERT_EQ(xml.exit_code(), 0);
    std::vector<std::string> listed;
    // [^>]* allows other attributes in between but cannot run past the end of the tag, so a name
    // is paired with the isdevice mark of its own machine.
    std::regex const device("<machine name=\"([^\"]+)\"[^>]* isdevice=\"yes\"");
    for (auto it = std::sregex_iterator(xml.out.begin(), xml.out.end(), device); it != std::sregex_iterator(); ++it)
        listed.push_back((*it)[1]);
    // The two outputs need not agree in order, so both are sorted. Repeats are kept, and a type
    // named twice on one side only makes the comparison fail.
    std::sort(checked.begin(), checked.end());
    std::sort(listed.begin(), listed.end());
    // Two empty lists would be equal, so the comparison means something only if the pattern found
    // devices.
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(checked, listed);
}

} // namespace
