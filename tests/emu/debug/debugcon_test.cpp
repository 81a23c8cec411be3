/*
 * Drives the debugger console on a small rig machine and checks, for many command lines, which
 * handler runs with which parameters, which error class and offset come back, and which lines are
 * printed. One fixture registers commands that record their calls; the other builds a machine with
 * two CPUs and a plain memory device to see how text becomes devices, spaces, numbers, conditions
 * and regions. Commands can be registered only in the INIT phase, so the tests switch to INIT and
 * back to RUNNING around a registration. Printed output is read from a mark that moves with each
 * read, so a check leaves nothing behind for the next one.
 */
#include "emu/debug/debugcon.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/debug/express.h"
#include "emu/emuinfo.h"
#include "emu/machine.h"

#include "lib/osdcore/osdcore.h"

#include "tests/support/debugrig.h"
#include "tests/support/memorydevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace zelk::test;

// The console of a rig machine, with recording commands registered while it initialises.
class ConsoleTest : public ::testing::Test
{
protected:
    // The banner counts as read from here on, so the first printed() of a test holds only what the
    // test caused. lines() still returns the banner.
    ConsoleTest() { m_rig.mark_printed(); }

    debugger_console &console() { return m_rig.console(); }

    // Registers commands whose handlers record "name:param|param".
    void add(std::vector<std::string> const &names, u32 flags = 0, int minparams = 0, int maxparams = 128)
    {
        // register_command() throws outside the INIT phase, and a test may call add() again in the
        // middle of its run, so the phase is set here and put back below.
        m_rig.machine().set_phase(machine_phase::INIT);
        // The handler captures the name by copy: the list passed in is gone by the time a command
        // runs.
        for (std::string const &name : names)
            console().register_command(name, flags, minparams, maxparams,
                                       [this, name](std::vector<std::string_view> const &params)
                                       {
                                           std::string call = name + ":";
                                           // The separator stands between parameters only: three
                                           // of them give "name:a|b|c", none gives "name:". The
                                           // views are copied into the string, so a record stays
                                           // valid after the command has returned.
                                           for (std::size_t i = 0; i < params.size(); ++i)
                                               call += (i ? "|" : "") + std::string(params[i]);
                                           m_calls.push_back(call);
                                       });
        m_rig.machine().set_phase(machine_phase::RUNNING);
    }

    // Reading moves the mark: a second call straight after the first returns an empty list.
    std::vector<std::string> printed() { return m_rig.printed(); }

    debug_rig m_rig;
    // Filled by the handlers in the order the commands ran. It grows until a test clears it, so a
    // test that checks one line at a time clears it first.
    std::vector<std::string> m_calls;
};

// Reads lines() and not printed(), because the fixture has already marked the banner as read. The
// visible CPU is set without any command having been given.
TEST_F(ConsoleTest, TheBannerOpensTheConsole)
{
    std::vector<std::string> const lines = m_rig.lines();
    // An ASSERT, because the two lines below index the list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(std::string(" debugger version ") + emulator_info::get_build_version())) << lines[0];
    EXPECT_EQ(lines[1], "Currently targeting rigplain (Rig Plain System)");
    EXPECT_EQ(console().get_visible_cpu(), &m_rig.cpu());
}

// An exact name wins over longer names that begin with it, and otherwise a prefix must fit a
// single command. "xg" runs although xgo and xgv begin with it, "xgvb" fits xgvblank alone, "xbp"
// fits xbpset and xbpclear and is ambiguous, and "xgx" fits nothing. Case is ignored.
TEST_F(ConsoleTest, CommandsByNameOrUniquePrefix)
{
    // Stand-ins under names of their own: the command set holds the real ones.
    add({"xg", "xgo", "xgv", "xgvblank", "xbpset", "xbpclear", "xprint"});
    struct row
    {
        char const *line;
        u16 error;
        // Null when no handler may have run.
        char const *call;
    };
    // A blank line is ambiguous because an empty name is the start of every registered name.
    // Commas and semicolons inside braces, and commas inside quotes, split nothing, and the
    // enclosing braces or quotes are removed. Spaces around a parameter are trimmed but a tab is
    // not, hence "x|\ty". The parentheses in "(a==b)" keep the "=" from turning the line into an
    // assignment.
    row const rows[] = {
        {"xg", CMDERR_NONE, "xg:"},
        {"XG", CMDERR_NONE, "xg:"},
        {"xgo", CMDERR_NONE, "xgo:"},
        {"xgx", CMDERR_UNKNOWN_COMMAND, nullptr},
        {"xgvb", CMDERR_NONE, "xgvblank:"},
        {"xbp", CMDERR_AMBIGUOUS_COMMAND, nullptr},
        {"   ", CMDERR_AMBIGUOUS_COMMAND, nullptr},
        {"xgo;", CMDERR_NONE, "xgo:"},
        {"xprint (a==b)", CMDERR_NONE, "xprint:(a==b)"},
        {"xbpset 100,1,{print x; go}", CMDERR_NONE, "xbpset:100|1|print x; go"},
        {"xprint \"a,b\"", CMDERR_NONE, "xprint:a,b"},
        {"xprint  {x} ,  \ty ", CMDERR_NONE, "xprint:x|\ty"},
        {"xprint \"", CMDERR_UNBALANCED_QUOTES, nullptr},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.line);
        m_calls.clear();
        // The second argument is the echo flag, off here: the rows look at the result and the
        // calls, not at the output.
        CMDERR const result = console().execute_command(r.line, false);
        EXPECT_EQ(result.error_class(), r.error);
        if (r.call)
            EXPECT_EQ(m_calls, std::vector<std::string>{r.call});
        else
            EXPECT_TRUE(m_calls.empty());
    }

    // The empty command behind "xgo; " is looked up after xgo has run.
    m_calls.clear();
    EXPECT_EQ(console().execute_command("xgo; ", false).error_class(), CMDERR_AMBIGUOUS_COMMAND);
    EXPECT_EQ(m_calls, std::vector<std::string>{"xgo:"});

    // Quotes kept for a command that asks.
    add({"keep"}, debugger_console::CMDFLAG_KEEP_QUOTES);
    m_calls.clear();
    // The quotes still protect the comma when they are kept: one parameter arrives, where a bare
    // a,b would make two.
    console().execute_command("keep \"a,b\"", false);
    EXPECT_EQ(m_calls, std::vector<std::string>{"keep:\"a,b\""});
}

// A line without a command name is evaluated as an expression in the symbol table of the visible
// CPU. The recording "print" is registered to show that it does not run when its line is taken for
// an assignment.
TEST_F(ConsoleTest, AssignmentsAreExpressions)
{
    add({"print"});
    u64 a = 0, b = 0;
    // The symbols reach the test's own variables through their addresses, so what a command
    // assigns can be read here at once.
    m_rig.debug().symtable().add("a", symbol_table::READ_WRITE, &a);
    m_rig.debug().symtable().add("b", symbol_table::READ_WRITE, &b);
    EXPECT_TRUE(console().execute_command("a=1", false).ok());
    EXPECT_EQ(a, 1u);
    // Evaluates and drops the result: a stays 1, which the sum of 6 below depends on.
    EXPECT_TRUE(console().execute_command("do a+1", false).ok());
    // Two commands in one line, run from left to right: b goes from 0 to 1, then a from 1 to 6.
    EXPECT_TRUE(console().execute_command("b++ ; a += 5", false).ok());
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 1u);
    // The top-level "=" makes an expression of the whole line.
    CMDERR const result = console().execute_command("print a==b", false);
    EXPECT_EQ(result.error_class(), CMDERR_ASSIGNMENT_EXPRESSION);
    // For this error class the offset field carries the code of the expression error, not a
    // position in the line. The unknown symbol is "print", read as part of the expression.
    EXPECT_EQ(result.error_offset(), expression_error::ERR_UNKNOWN_SYMBOL);
    EXPECT_EQ(debugger_console::cmderr_to_string(result), "error in assignment expression: unknown symbol");
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(ConsoleTest, ErrorsAndTheirPositions)
{
    // Both names begin with "pr", yet "prnt" is the start of neither, so it is unknown and not
    // ambiguous.
    add({"print", "prompt"});
    struct row
    {
        char const *line;
        u16 error;
        u16 position;
    };
    // Positions count characters from 0. Something left open is reported at the end of the line:
    // "print (1" has 8 characters, so 8. A wrong closer is reported where it stands, 7 in "print
    // 1)". An unknown command is reported at its first letter, past the semicolon and the space: 9
    // in "print 1; prnt 2".
    row const rows[] = {
        {"print (1", CMDERR_UNBALANCED_PARENTHESES, 8},  {"print 1)", CMDERR_UNBALANCED_PARENTHESES, 7},
        {"print [1)", CMDERR_UNBALANCED_PARENTHESES, 8}, {"print \"ab", CMDERR_UNBALANCED_QUOTES, 9},
        {"print 1; prnt 2", CMDERR_UNKNOWN_COMMAND, 9},  {"  prnt", CMDERR_UNKNOWN_COMMAND, 2},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.line);
        CMDERR const result = console().validate_command(r.line);
        EXPECT_EQ(result.error_class(), r.error);
        EXPECT_EQ(result.error_offset(), r.position);
    }
    EXPECT_TRUE(printed().empty()); // validating prints nothing
    EXPECT_TRUE(m_calls.empty());   // and runs nothing

    // Echoed: the line, a caret under the command, the text.
    console().execute_command("prnt 1", true);
    // The echoed line starts with ">", so the caret is indented by the offset plus one: offset 0
    // gives one space, and offset 7 below gives eight.
    EXPECT_EQ(printed(), (std::vector<std::string>{">prnt 1", " ^", "unknown command"}));
    // With the echo flag off a failing line is shown all the same, so that the caret has a line to
    // point into.
    console().execute_command("print 1)", false);
    EXPECT_EQ(printed(), (std::vector<std::string>{">print 1)", "        ^", "unbalanced parentheses"}));

    EXPECT_EQ(debugger_console::cmderr_to_string(CMDERR()), "unknown error");
    // A kind without a text of its own is answered like no error at all.
    EXPECT_EQ(debugger_console::cmderr_to_string(CMDERR(CMDERR::error_kind(8), 0)), "unknown error");
    EXPECT_EQ(debugger_console::cmderr_to_string(CMDERR(CMDERR::NOT_ENOUGH_PARAMS, 0)),
              "not enough parameters for command");
    EXPECT_EQ(debugger_console::cmderr_to_string(CMDERR(CMDERR::TOO_MANY_PARAMS, 0)),
              "too many parameters for command");

    // Positions past 65,535 keep their low 16 bits.
    std::string const line = "print " + std::string(70'000, ' ') + ")";
    // The line has 6 + 70,000 + 1 = 70,007 characters and its last one is the wrong closer, at
    // 70,006. The offset field keeps 70,006 - 65,536 = 4,470.
    EXPECT_EQ(console().validate_command(line).error_offset(), u16(line.size() - 1));
}

// A second registration under a taken name is reported and dropped, and one outside the INIT phase
// is fatal. The parameter limits belong to the registration and are checked when the command is
// given.
TEST_F(ConsoleTest, RegistrationRules)
{
    output_capture capture;
    add({"twice"});
    m_rig.machine().set_phase(machine_phase::INIT);
    // The report goes to the error output, not to the console, and the first handler stays in
    // place: the call recorded below is "twice:" and not "second".
    console().register_command("twice", 0, 0, 0, [this](auto const &) { m_calls.push_back("second"); });
    m_rig.machine().set_phase(machine_phase::RUNNING);
    EXPECT_EQ(capture.errors(), "error: Duplicate debugger command twice registered\n");
    console().execute_command("twice", false);
    EXPECT_EQ(m_calls, std::vector<std::string>{"twice:"});

    try
    {
        // add() has left the machine in the RUNNING phase, which is what makes this call throw.
        // Without the exception the line below records the failure.
        console().register_command("late", 0, 0, 0, [](auto const &) {});
        ADD_FAILURE() << "registered while running";
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_STREQ(e.what(), "Can only call debugger_console::register_command() at init time!");
    }

    // At least one and at most two parameters: none is too few, three are too many.
    add({"count"}, 0, 1, 2);
    EXPECT_EQ(console().execute_command("count", false).error_class(), CMDERR_NOT_ENOUGH_PARAMETERS);
    EXPECT_EQ(console().execute_command("count 1,2,3", false).error_class(), CMDERR_TOO_MANY_PARAMETERS);
}

// What a command does may raise a fatal error (a device refusing an access, a function symbol
// failing): the command ends with the reason, the console and the machine go on.
TEST_F(ConsoleTest, AFatalErrorEndsTheCommandNotTheMachine)
{
    m_rig.machine().set_phase(machine_phase::INIT);
    // The text ends in a line feed, as fatal error texts do here, while the console shows a single
    // line without an empty one after it.
    console().register_command("refuse", 0, 0, 0, [](auto const &) { throw emu_fatalerror("device refused\n"); });
    m_rig.machine().set_phase(machine_phase::RUNNING);
    m_rig.debug().symtable().add("boom", 0, 0, [](int, u64 const *) -> u64 { throw emu_fatalerror("lane refused\n"); });
    struct
    {
        char const *line;
        char const *printed;
    } const cases[] = {
        {"refuse", "Error: device refused"},
        {"do boom()", "Error: lane refused"},
        {"do 1 + boom()", "Error: lane refused"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.line);
        // The result is still ok(): it tells whether the line could be parsed and started, and the
        // failure itself appears only as the printed reason.
        EXPECT_TRUE(console().execute_command(c.line, false).ok());
        EXPECT_EQ(printed(), std::vector<std::string>{c.printed});
    }
    EXPECT_TRUE(console().execute_command("do 1 + 1", false).ok());
    EXPECT_TRUE(printed().empty());
}

TEST_F(ConsoleTest, ConsoleDumpAppends)
{
    temp_folder folder;
    std::string const path = folder / "out_{game}.txt";
    // ">>" in front of the name asks to append, and {game} is replaced by the name of the running
    // system, so the file becomes out_rigplain.txt.
    console().execute_command("condump >>" + path, false);
    std::string const name = folder / "out_rigplain.txt";
    EXPECT_EQ(printed(), std::vector<std::string>{"Wrote console contents to '" + name + "'"});
    std::string const first = read_file(name);
    // The dump holds the whole console buffer: the banner is in it although it was marked as read.
    EXPECT_NE(first.find("Currently targeting rigplain (Rig Plain System)\n"), std::string::npos);
    console().execute_command("condump >>" + path, false);
    EXPECT_EQ(printed(), std::vector<std::string>{"Wrote console contents to '" + name + "'"});
    std::string const second = read_file(name);
    // The second dump contains the first one's text again, so sizes alone prove little. That the
    // file still begins with the complete first dump shows it was extended, not replaced.
    EXPECT_EQ(second.substr(0, first.size()), first);
    EXPECT_GT(second.size(), first.size());

    // The folder is not created on the way: the console reports the path it could not open.
    console().execute_command("condump " + folder.str() + "/missing/out.txt", false);
    EXPECT_EQ(printed(), std::vector<std::string>{"Error opening file '" + folder.str() + "/missing/out.txt'"});
}

TEST_F(ConsoleTest, ScriptsRunWhileStopped)
{
    add({"xprint"});
    m_rig.machine().set_phase(machine_phase::INIT);
    // Setting the CPU running is what makes process_source_file() return before the script's end.
    console().register_command("xresume", 0, 0, 0, [this](auto const &) { m_rig.cpu_state().set_execution_running(); });
    m_rig.machine().set_phase(machine_phase::RUNNING);

    temp_folder folder;
    std::string const script = folder / "script.txt";
    // Covers what the reader must cope with: a comment line, an empty line, a comment behind a
    // command, a carriage return before the line feed, and a last line without one.
    write_file(script, "// a comment\n\nxprint 1 // and another\r\nxresume\nxprint 2\nxprint 3");
    // Opens the script only. Its lines run in process_source_file(), and for that the CPU must be
    // stopped, so the order of the next three calls matters.
    console().source_script(script.c_str());
    m_rig.cpu_state().set_execution_stopped();
    console().process_source_file();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"xprint:1"}));
    EXPECT_EQ(printed(), (std::vector<std::string>{">xprint 1", ">xresume"}));
    // The next stop goes on after the line that resumed, up to the last line without a line feed.
    m_rig.cpu_state().set_execution_stopped();
    console().process_source_file();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"xprint:1", "xprint:2", "xprint:3"}));
    EXPECT_EQ(printed(), (std::vector<std::string>{">xprint 2", ">xprint 3"}));
    console().process_source_file(); // closed at its end: nothing more
    EXPECT_TRUE(printed().empty());

    // A script that is missing: a message while running, a fatal error while initialising.
    console().source_script((folder / "missing.txt").c_str());
    EXPECT_EQ(printed(), std::vector<std::string>{"Cannot open command file '" + (folder / "missing.txt") + "'"});
    m_rig.machine().set_phase(machine_phase::INIT);
    try
    {
        console().source_script((folder / "missing.txt").c_str());
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &e)
    {
        EXPECT_EQ(std::string(e.what()), "Cannot open command file '" + (folder / "missing.txt") + "'\n");
    }
    m_rig.machine().set_phase(machine_phase::RUNNING);
}

TEST_F(ConsoleTest, ScriptsThatWouldNeverEnd)
{
    temp_folder folder;
    std::string const self = folder / "self.txt";
    std::string const a = folder / "a.txt";
    std::string const b = folder / "b.txt";
    // This print is the console's real command, so a line of the script shows up twice: as the
    // echo and as the value printed.
    write_file(self, "print 1\nsource " + self + "\nprint 2\n");
    write_file(a, "print 1\nsource " + b + "\n");
    write_file(b, "print 2\nsource " + a + "\nprint 3\n");
    // "print 1" has 7 characters, so the padding brings the line to exactly MAX_SCRIPT_LINE.
    std::string const padded = "print 1" + std::string(debugger_console::MAX_SCRIPT_LINE - 7, ' ');
    struct row
    {
        std::string script;
        std::string text; // written to the script's file when not empty
        std::vector<std::string> printed;
    };
    // The first two rows have no text because their files name each other and were written above.
    // The trailing blanks of a padded line are missing from its echo.
    std::vector<row> const rows = {
        // A script that sources itself, or the one that sourced it, goes on after the refusal.
        {self, "", {">print 1", "1", ">source " + self, "Script " + self + " is already running", ">print 2", "2"}},
        {a,
         "",
         {">print 1", "1", ">source " + b, ">print 2", "2", ">source " + a, "Script " + a + " is already running",
          ">print 3", "3"}},
        // The longest line runs; one byte more ends the script (the lines before it ran).
        {folder / "long.txt", padded + "\n" + padded, {">print 1", "1", ">print 1", "1"}},
        {folder / "over.txt", "print 1\n" + padded + " ", {">print 1", "1", "I/O error, script processing terminated"}},
        {folder / "endless.txt",
         "print 1\n" + std::string(1'000'000, 'x'),
         {">print 1", "1", "I/O error, script processing terminated"}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.script);
        if (!r.text.empty())
            write_file(r.script, r.text);
        console().source_script(r.script.c_str());
        m_rig.cpu_state().set_execution_stopped();
        console().process_source_file();
        EXPECT_EQ(printed(), r.printed);
        console().process_source_file(); // ended
        EXPECT_TRUE(printed().empty());
    }

    // A script that has run out may be sourced again, as a point's action does at every hit.
    std::string const resumes = folder / "resumes.txt";
    write_file(resumes, "print 4\nxresume\n");
    m_rig.machine().set_phase(machine_phase::INIT);
    console().register_command("xresume", 0, 0, 0, [this](auto const &) { m_rig.cpu_state().set_execution_running(); });
    m_rig.machine().set_phase(machine_phase::RUNNING);
    for (int hit = 0; hit < 2; ++hit)
    {
        console().execute_command("source " + resumes, false);
        // The script's last line set the CPU running, so it has to be stopped again before the
        // script can run for the next hit.
        m_rig.cpu_state().set_execution_stopped();
        console().process_source_file();
        EXPECT_EQ(printed(), (std::vector<std::string>{">print 4", "4", ">xresume"})) << hit;
    }
}

TEST_F(ConsoleTest, ScriptsYieldToTheExitRequestAndTheFrontEnd)
{
    m_rig.machine().set_phase(machine_phase::INIT);
    console().register_command("xslow", 0, 0, 0,
                               [this](auto const &)
                               {
                                   m_calls.push_back("xslow");
                                   // Longer than the runner keeps going before it hands back
                                   // control, so this one line uses up a whole turn.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(60));
                               });
    m_rig.machine().set_phase(machine_phase::RUNNING);
    temp_folder folder;
    std::string const script = folder / "script.txt";
    m_rig.cpu_state().set_execution_stopped();

    // A line that outlasts the front end's turn: the runner returns, and goes on when called again.
    write_file(script, "xslow\nxslow\n");
    console().source_script(script.c_str());
    console().process_source_file();
    EXPECT_EQ(printed(), std::vector<std::string>{">xslow"});
    console().process_source_file();
    EXPECT_EQ(printed(), std::vector<std::string>{">xslow"});

    // An exit asked for by the host (SIGTERM) is taken between lines.
    std::string const other = folder / "other.txt";
    write_file(other, "print 1\nprint 2\n");
    console().source_script(other.c_str());
    // The request is made before the first line, yet "print 1" still runs: the check comes after a
    // line. "print 2" is left out.
    osd_request_exit();
    console().process_source_file();
    // The request is global to the process. Taking it here shows that the console consumed it, and
    // keeps it from ending the machine of a later test if it did not.
    bool const leaked = osd_take_exit_request();
    EXPECT_FALSE(leaked);
    EXPECT_TRUE(m_rig.running().exit_pending());
    EXPECT_EQ(printed(), (std::vector<std::string>{">print 1", "1"}));
}

//-------------------------------------------------
// parameters
//-------------------------------------------------

// Two CPUs and a device that cannot execute, with a program and a data space each.
class ParameterTest : public ::testing::Test
{
protected:
    ParameterTest()
        : m_rig(
              [](machine_config &config)
              {
                  for (char const *tag : {"maincpu", "subcpu"})
                  {
                      // The cast to a reference throws if the configured device is of another
                      // type, so a wrong setup fails here and not in a later check.
                      auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
                      // The program space has 16-bit data and the data space 8-bit data, both with
                      // 16-bit addresses. The numbers 0 and 1 are what the tests pass to
                      // space_ptr() and as default spaces.
                      cpu.set_spaces(
                          {{0, "program", endianness_t::big, 16, 16}, {1, "data", endianness_t::big, 8, 16}});
                      cpu.m_internal = [](address_map &map, int) { map(0, 0xff).ram(); };
                  }
                  // It has memory but does not execute, so it can be found as a device and must
                  // still be refused as a CPU.
                  auto &ram = dynamic_cast<test_memory_device &>(*config.device_add("ram", TEST_MEMORY_DEVICE, 0));
                  ram.m_internal = [](address_map &map, int) { map(0, 0xff).ram(); };
              })
    {
        m_rig.mark_printed();
    }

    debugger_console &console() { return m_rig.console(); }
    std::vector<std::string> printed() { return m_rig.printed(); }

    debug_rig m_rig;
};

TEST_F(ParameterTest, Devices)
{
    device_t *const maincpu = &m_rig.cpu("maincpu");
    device_t *const subcpu = &m_rig.cpu("subcpu");
    struct row
    {
        char const *param;
        device_t *device;
        char const *message;
    };
    // "." and an empty parameter mean the visible CPU. A tag is matched without regard to case.
    // What is no tag is evaluated, and the result is an index among the CPUs, here 0 or 1.
    // "nowhere!" is neither a tag nor an expression.
    row const rows[] = {
        {".", maincpu, nullptr},
        {"", maincpu, nullptr},
        {"subcpu", subcpu, nullptr},
        {"SubCPU", subcpu, nullptr},
        {"1", subcpu, nullptr},
        {"0 + 1", subcpu, nullptr},
        {"5", nullptr, "Invalid CPU index 5"},
        {"nowhere!", nullptr, "Unable to find device 'nowhere!'"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.param);
        device_t *result = nullptr;
        EXPECT_EQ(console().validate_device_parameter(r.param, result), r.device != nullptr);
        EXPECT_EQ(result, r.device);
        EXPECT_EQ(printed(), r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{});
    }

    device_t *result = nullptr;
    EXPECT_FALSE(console().validate_cpu_parameter("ram", result));
    EXPECT_EQ(printed(), std::vector<std::string>{"Device Memory Test Device is not a CPU"});
    EXPECT_EQ(console().get_cpu_by_index(1), subcpu);
    EXPECT_EQ(console().get_cpu_by_index(2), nullptr);

    // Without a visible CPU.
    console().set_visible_cpu(nullptr);
    // An empty parameter stands for the visible CPU, so with none selected there is nothing to
    // fall back on.
    EXPECT_FALSE(console().validate_device_parameter("", result));
    EXPECT_EQ(printed(), std::vector<std::string>{"No valid CPU is currently selected"});
}

TEST_F(ParameterTest, Spaces)
{
    address_space *const mainprogram = m_rig.cpu("maincpu").space_ptr(0);
    address_space *const maindata = m_rig.cpu("maincpu").space_ptr(1);
    address_space *const subdata = m_rig.cpu("subcpu").space_ptr(1);
    struct row
    {
        char const *param;
        int spacenum;
        address_space *space;
        std::string message;
    };
    std::string const root = m_rig.machine().root().name();
    // The default space number counts only when the parameter names no space: "maincpu" with 1
    // gives the data space, "maincpu:data" with 0 gives it too, and -1 takes the first space.
    // Nothing before the colon means the root device, which has no memory. "3" is looked up as the
    // name of a space, not as a CPU index.
    row const rows[] = {
        {"maincpu", 1, maindata, ""},
        {"maincpu", -1, mainprogram, ""},
        {"", 0, mainprogram, ""},
        {"maincpu:data", 0, maindata, ""},
        {"subcpu:data", -1, subdata, ""},
        {"data", 0, maindata, ""}, // a bare word: a space of the visible CPU
        {"maincpu:nothing", 0, nullptr, "Memory space 'nothing' not found found for device ':maincpu'"},
        {":program", 0, nullptr, "No memory interface found for device " + root},
        {"3", 0, nullptr, "Memory space '3' not found found for device ':maincpu'"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.param);
        address_space *result = nullptr;
        EXPECT_EQ(console().validate_device_space_parameter(r.param, r.spacenum, result), r.space != nullptr);
        EXPECT_EQ(result, r.space);
        EXPECT_EQ(printed(), r.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.message});
    }

    // Target addresses split at the first colon outside parentheses.
    address_space *space = nullptr;
    u64 address = 0;
    // Numbers are hexadecimal by default, so 100 is 0x100. The rest, "subcpu:data", is parsed as a
    // space parameter.
    EXPECT_TRUE(console().validate_target_address_parameter("100:subcpu:data", 0, space, address));
    EXPECT_EQ(space, subdata);
    EXPECT_EQ(address, 0x100u);
    // The colon inside the parentheses belongs to the memory access. That byte of RAM was not
    // written and reads 0, so the address is 0 + 8. The default number 1 then picks the data space
    // of maincpu.
    EXPECT_TRUE(console().validate_target_address_parameter("(subcpu:data.b@10 + 8):maincpu", 1, space, address));
    EXPECT_EQ(space, maindata);
    EXPECT_EQ(address, 8u);
}

TEST_F(ParameterTest, NumbersBooleansAndCommands)
{
    u64 number = 7;
    // A failed parse leaves the caller's variable alone: it still holds 7.
    EXPECT_FALSE(console().validate_number_parameter("1 +xyz", number));
    EXPECT_EQ(number, 7u);
    // The caret stands under the failing character of the parameter.
    EXPECT_EQ(printed(),
              (std::vector<std::string>{"Error in expression: 1 +xyz", std::string(21 + 3, ' ') + "^unknown symbol"}));
    EXPECT_TRUE(console().validate_number_parameter("pc + 10", number));
    EXPECT_EQ(number, 0x10u);

    struct row
    {
        char const *param;
        bool ok;
        bool value;
    };
    // The two words are matched in any case and other text is evaluated, where nonzero means true.
    // An empty parameter leaves the default, and so does the failing "maybe".
    row const rows[] = {{"TRUE", true, true}, {"False", true, false}, {"0", true, false},
                        {"5", true, true},    {"", true, true},       {"maybe", false, true}};
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.param);
        bool value = true; // the default an empty parameter leaves
        EXPECT_EQ(console().validate_boolean_parameter(r.param, value), r.ok);
        EXPECT_EQ(value, r.value);
    }
    // Drops the error lines printed for "maybe", so that the next check starts empty.
    printed();

    EXPECT_TRUE(console().validate_command_parameter("helpcustom"));
    // The caret is indented by the 18 characters of "Error in command: " and the 12 that come
    // before "xyzzy" in the parameter.
    EXPECT_FALSE(console().validate_command_parameter("helpcustom; xyzzy"));
    EXPECT_EQ(printed(), (std::vector<std::string>{"Error in command: helpcustom; xyzzy",
                                                   std::string(18 + 12, ' ') + "^unknown command"}));

    parsed_expression expression(m_rig.debug().symtable());
    EXPECT_TRUE(console().validate_expression_parameter("r0 + 1", expression));
    // The expression parser reports the open parenthesis itself, offset 0, so only the 21
    // characters of the prefix come before the caret.
    EXPECT_FALSE(console().validate_expression_parameter("(r0", expression));
    EXPECT_EQ(printed(),
              (std::vector<std::string>{"Error in expression: (r0", std::string(21, ' ') + "^unbalanced parentheses"}));

    m_rig.running().memory().region_alloc(":maincpu:rgn", 16, 1, endianness_t::little);
    memory_region *region = nullptr;
    EXPECT_TRUE(console().validate_memory_region_parameter(".:rgn", region));
    EXPECT_NE(region, nullptr);
    // The region belongs to maincpu. ".:rgn" names that CPU through the dot, while the bare name
    // is not searched for below the visible CPU.
    EXPECT_FALSE(console().validate_memory_region_parameter("rgn", region));
    EXPECT_EQ(printed(), std::vector<std::string>{"No matching memory region found for 'rgn'"});
}

} // namespace
