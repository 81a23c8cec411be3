/*
 * Types debugger commands at an emulated machine and compares the console lines, files and machine
 * state they leave. A command_rig builds and starts the machine; its run method executes a line
 * and returns what the console gained. The rows of a table mostly share one rig and run in order,
 * so later rows see what earlier ones set, cleared or left running. Where instructions have to
 * execute, run_stops drives the scheduler and feeds in a command at each debugger prompt. Tests
 * that name relative files enter a scoped working folder first.
 */
#include "emu/debug/debugcmd.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcon.h"
#include "emu/emuopts.h"
#include "emu/debug/express.h"
#include "emu/ioport.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debughelp.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/save.h"
#include "emu/schedule.h"
#include "emu/debug/textbuf.h"

#include "tests/support/debugrig.h"
#include "tests/support/imagedevices.h"
#include "tests/support/memorydevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/rigcpu.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace zelk::test;
using lines = std::vector<std::string>;

// Saved variables that the command set exports or skips.
struct saved_globals
{
    // One four-byte value: of these variables it is the one that a symbol both reads and writes.
    u32 score = 0x11;
    u32 pair[2] = {};
    u8 blocks[4] = {};
    // Three bytes is not a width the symbol can read: .odd exists, but it reads as all ones and
    // ignores writes.
    u8 odd[3] = {1, 2, 3};
};

// A machine with the debugger on, its commands run as the console runs them. The default
// machine has ":maincpu" with a big-endian 16-bit program space (RAM), a little-endian 8-bit
// data space (RAM below 8000) and a word-addressed big-endian I/O space (RAM), and ":subcpu"
// with a program space; `extra` adds devices.
class command_rig
{
public:
    // The configuration callback is set up first because the machine is built from it. The saved
    // variables are registered next, and only then is the machine started. The caller's globals
    // are stored by address, so they have to outlive the rig.
    explicit command_rig(std::function<void(machine_config &)> extra = {}, saved_globals *globals = nullptr,
                         std::function<void(emu_options &)> setup = {}, game_driver const &driver = driver_rigplain)
    {
        m_rig = std::make_unique<rig_configuration>(
            [extra](machine_config &config, rig_state &)
            {
                auto &main = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                main.set_spaces({{0, "program", endianness_t::big, 16, 16},
                                 {1, "data", endianness_t::little, 8, 16},
                                 {2, "io", endianness_t::big, 16, 16, -1}});
                // The data space's RAM ends at 0x7fff, which leaves addresses from 0x8000 up
                // without writable memory. The cheat search relies on that for its empty area.
                main.m_internal = [](address_map &map, int spacenum)
                {
                    if (spacenum == 1)
                        map(0, 0x7fff).ram();
                    else
                        map(0, 0xffff).ram();
                };
                auto &sub = dynamic_cast<debug_cpu_device &>(*config.device_add("subcpu", DEBUG_CPU, 1'000'000));
                sub.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
                if (extra)
                    extra(config);
            });
        m_machine = std::make_unique<test_machine>(driver,
                                                   [&setup](emu_options &options)
                                                   {
                                                       options.set_value("debug", 1, 151);
                                                       // The caller's options are set after the debug
                                                       // option, so a test can add to them or replace it.
                                                       if (setup)
                                                           setup(options);
                                                   });
        running_machine &m = m_machine->machine();
        if (globals)
        {
            // The calls differ in the parts the symbol export looks at: a value count of 2 for
            // pair, a block count of 2 for blocks, an element size of 3 for odd, and a name
            // outside "globals" for hidden, which shares its storage with score.
            save_manager &save = m.save();
            save.save_memory(nullptr, "drv", "globals", 0, "score", &globals->score, 4);
            save.save_memory(nullptr, "drv", "globals", 0, "pair", globals->pair, 4, 2);
            save.save_memory(nullptr, "drv", "globals", 0, "blocks", globals->blocks, 1, 1, 2, 2);
            save.save_memory(nullptr, "drv", "globals", 0, "odd", globals->odd, 3);
            save.save_memory(nullptr, "drv", "other", 0, "hidden", &globals->score, 4);
        }
        m.memory().initialize();
        m_machine->start_and_reset();
    }
    ~command_rig()
    {
        // The machine goes first, while the configuration it was built from still exists.
        m_machine.reset();
        m_rig.reset();
    }

    running_machine &machine() { return m_machine->machine(); }
    debugger_console &console() { return machine().debugger().console(); }
    debug_cpu_device &cpu(char const *tag = "maincpu") { return m_machine->device<debug_cpu_device>(tag); }
    address_space &space(int spacenum, char const *tag = "maincpu") { return *cpu(tag).space_ptr(spacenum); }
    test_machine &test() { return *m_machine; }

    // The lines the command line printed.
    lines run(std::string_view line)
    {
        // The mark is the line count before the command, so the result holds just what this
        // command added. The command's error value is kept in last for tests that check the kind
        // of failure.
        std::size_t const mark = console_lines(machine()).size();
        last = console().execute_command(line, false);
        return console_lines_since(machine(), mark);
    }
    std::string run1(std::string_view line)
    {
        // Anything but exactly one line comes back as a placeholder such as "<2 lines>", so a
        // failed comparison shows how many lines there were.
        lines const out = run(line);
        return out.size() == 1 ? out[0] : "<" + std::to_string(out.size()) + " lines>";
    }

    CMDERR last;

private:
    std::unique_ptr<rig_configuration> m_rig;
    std::unique_ptr<test_machine> m_machine;
};

std::string bytes_of(std::string const &path)
{
    return read_file(path);
}

// Writes 16-bit opcodes in the program space's byte order.
void load_words(address_space &space, offs_t address, std::vector<u16> const &words)
{
    // The address moves by 2 a word, which fits the byte-addressed program spaces. In the
    // word-addressed I/O space this step would leave every other word unwritten.
    for (u16 const word : words)
    {
        space.write_word(address, word);
        address += 2;
    }
}

//-------------------------------------------------
// the command table
//-------------------------------------------------

TEST(DebuggerCommands, RegisteredSetMatchesTheDocumentedList)
{
    ZELK_REQUIRE_TOOL("python3");
    // The script prints one command a line as tab-separated fields: name, flags, least and
    // greatest parameter count, and bound argument. Its exit status is checked first, because a
    // failed run could leave an empty or partial list.
    auto const table = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                   shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/emu/debug/debugger_commands.py"));
    ASSERT_EQ(table.status, 0);

    struct row
    {
        u32 flags;
        int min, max;
        std::string bound;
        // The defaulted comparison lets a single check cover flags, both counts and the bound
        // argument.
        bool operator==(row const &) const = default;
    };
    std::map<std::string, row> expected;
    std::istringstream in(table.out);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name, flags, min, max, bound;
        std::getline(fields, name, '\t');
        std::getline(fields, flags, '\t');
        std::getline(fields, min, '\t');
        std::getline(fields, max, '\t');
        std::getline(fields, bound, '\t');
        // A line that ends after the fourth field leaves bound empty, which matches the empty text
        // a registered command without a bound argument gets below.
        expected[name] = {u32(std::stoul(flags)), std::stoi(min), std::stoi(max), bound};
    }
    // A fixed count keeps the comparison from passing on a list that was cut short.
    ASSERT_EQ(expected.size(), 149u);

    output_capture capture;
    command_rig rig;
    // The capture was started before the rig, so an error reported while the commands were being
    // registered would show up here.
    EXPECT_EQ(capture.errors(), "");
    std::map<std::string, row> registered;
    for (auto const &command : rig.console().registered_commands())
        registered[std::string(command.name)] = {command.flags, command.min_params, command.max_params, ""};
    // The console's own two.
    EXPECT_EQ(registered["helpcustom"], (row{0, 0, 0, ""}));
    EXPECT_EQ(registered["condump"], (row{0, 1, 1, ""}));
    // These two are not in the documented list and would upset the size comparison, so they are
    // checked by hand and then taken out.
    registered.erase("helpcustom");
    registered.erase("condump");

    // The bound arguments, from the table that registered them.
    std::map<std::string, std::string> bound;
    // The console's list has no bound argument, so it is looked up by name here: integers as
    // decimal text, booleans as true or false. A command with neither has no entry, and the lookup
    // below then yields an empty string.
    for (auto const &command : debugger_commands::command_table())
        if (command.with_int)
            bound[command.name] = std::to_string(command.bound);
        else if (command.with_bool || command.bool_after)
            bound[command.name] = command.bound ? "true" : "false";
    for (auto &[name, r] : registered)
        r.bound = bound[name];
    // The loop that follows finds documented commands that are missing or different; comparing the
    // sizes is what catches a registered command that the list does not mention.
    EXPECT_EQ(registered.size(), expected.size());
    for (auto const &[name, r] : expected)
    {
        auto const found = registered.find(name);
        ASSERT_NE(found, registered.end()) << name;
        EXPECT_EQ(found->second, r) << name;
    }
}

TEST(DebuggerCommands, WordsReachCommandsByNameOrUniquePrefix)
{
    scoped_working_folder cwd;
    command_rig rig;
    debugger_cpu &state = rig.machine().debugger().cpu();
    struct row
    {
        char const *line;
        u16 error;
        bool runs; // the line leaves the debugger running
    };
    // An exact name wins over longer ones, so s runs although st and so are ambiguous. Otherwise a
    // prefix has to fit a single command, as mem does for memdump. Case does not matter, and
    // parameter counts are checked after the command has been found.
    row const rows[] = {
        {"hi", CMDERR::NONE, false},
        {"s", CMDERR::NONE, true},
        {"STEP", CMDERR::NONE, true},
        {"gvb", CMDERR::NONE, true},
        {"f 0,2,0", CMDERR::NONE, false},
        {"mem", CMDERR::NONE, false},
        {"st", CMDERR::AMBIGUOUS_COMMAND, false},
        {"h", CMDERR::AMBIGUOUS_COMMAND, false},
        {"he", CMDERR::AMBIGUOUS_COMMAND, false},
        {"so", CMDERR::AMBIGUOUS_COMMAND, false},
        {"c", CMDERR::AMBIGUOUS_COMMAND, false},
        {"do", CMDERR::NOT_ENOUGH_PARAMS, false},
        {"cls 1", CMDERR::TOO_MANY_PARAMS, false},
        {"do 1,2", CMDERR::TOO_MANY_PARAMS, false},
    };
    for (row const &r : rows)
    {
        // Each row starts from a stopped debugger. Otherwise a row that sets the machine running
        // would make the next one look as if it had done so too.
        state.set_execution_stopped();
        rig.run(r.line);
        EXPECT_EQ(rig.last.error_class(), r.error) << r.line;
        EXPECT_EQ(!state.is_stopped(), r.runs) << r.line;
    }
    EXPECT_TRUE(std::filesystem::exists("memdump.log"));
    EXPECT_EQ(rig.run("f 0,2,0"), (lines{"Found at 0000", "Found at 0001"}));

    // q is quit's unique prefix: the warning channel has its message, the console nothing.
    output_capture capture;
    // The request to leave is recorded as a pending exit, so the machine object is still there to
    // be asked afterwards.
    EXPECT_EQ(rig.run("q"), lines{});
    EXPECT_EQ(capture.warnings(), "Exited via the debugger\n");
    EXPECT_TRUE(rig.machine().exit_pending());
}

TEST(DebuggerCommands, ExpressionFunctionsAndSymbols)
{
    saved_globals globals;
    command_rig rig({}, &globals);
    struct row
    {
        char const *expression;
        char const *value;
    };
    // Values are unsigned unless a function says otherwise, so min picks 1 over all ones, while
    // abs treats fffffffffffffffb as -5. The most negative number has no positive partner and
    // comes back unchanged. Bit positions wrap at 64, so #68 (decimal) means bit 4, whereas a
    // count of #64 takes everything from bit 4 up. s32 first drops the bits above 32: 180000000
    // becomes 80000000 and is then sign-extended.
    row const rows[] = {
        {"min(ffffffffffffffff,1)", "1"},
        {"max(ffffffffffffffff,1)", "FFFFFFFFFFFFFFFF"},
        {"if(0,1,2)", "2"},
        {"if(3,1,2)", "1"},
        {"abs(fffffffffffffffb)", "5"},
        {"abs(8000000000000000)", "8000000000000000"},
        {"bit(f0,4)", "1"},
        {"bit(f0,4,3)", "7"},
        {"bit(f0,#68,3)", "7"},
        {"bit(f0,4,#64)", "F"},
        {"bit(f0,4,0)", "0"},
        {"s8(80)", "FFFFFFFFFFFFFF80"},
        {"s16(7fff)", "7FFF"},
        {"s32(180000000)", "FFFFFFFF80000000"},
        {"cpunum", "0"},
        {".score", "11"},
        {".odd", "FFFFFFFFFFFFFFFF"},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run1(std::string("print ") + r.expression), r.value) << r.expression;

    // Nine hex digits go into a four-byte variable: the store keeps the low 32 bits, so the
    // leading 1 of 123456789 is lost.
    rig.run("do .score = 123456789");
    EXPECT_EQ(globals.score, 0x23456789u);
    rig.run("do .odd = 0");
    EXPECT_EQ(globals.odd[0], 1);
    // Two values, two blocks, or no "/globals/" in the name: no symbol.
    for (char const *name : {".pair", ".blocks", ".hidden"})
        EXPECT_EQ(rig.run(std::string("print ") + name).back(), "                     ^unknown symbol") << name;

    // cpunum follows the console's visible CPU and gives its index. With no CPU selected there is
    // no index, and the symbol reads as all ones.
    rig.console().set_visible_cpu(&rig.cpu("subcpu"));
    EXPECT_EQ(rig.run1("print cpunum"), "1");
    rig.console().set_visible_cpu(nullptr);
    EXPECT_EQ(rig.run1("print cpunum"), "FFFFFFFFFFFFFFFF");
}

TEST(DebuggerCommands, ClsClearsOnlyTheConsole)
{
    command_rig rig;
    rig.machine().logerror("kept\n");
    rig.run("print 1");
    rig.run("cls");
    EXPECT_EQ(console_lines(rig.machine()), lines{});
    // The log text ended in a newline, so the buffer counts the line "kept" and the empty line
    // begun after it.
    EXPECT_EQ(text_buffer_num_lines(*rig.console().errorlog_textbuf()), 2u);
}

//-------------------------------------------------
// formatted output
//-------------------------------------------------

TEST(DebuggerCommands, FormattedOutput)
{
    command_rig rig;
    struct row
    {
        char const *line;
        lines out;
    };
    // Integer conversions other than %d keep all 64 bits, while %d takes the low 32 as signed:
    // ffffffff is -1 and 100000000 is 0. A width counts the minus sign, so %05d of fffffff9 gives
    // -0007. An unknown letter such as l is dropped and the x after it is plain text, and a format
    // that breaks off after % or a backslash loses just that tail. A final \n leaves an empty
    // second line. Too few parameters print the error in place of any partial text.
    row const rows[] = {
        {"print 1,2", {"12"}},
        // A dangling operator fails when parsed, its caret under the operator.
        {"print 1+", {"Error in expression: 1+", "                      ^syntax error"}},
        {"print 1 2", {"Error in expression: 1 2", "                       ^syntax error"}},
        {"printf A\\n", {"A", ""}},
        {"printf %5%", {"%"}},
        {"printf %lx,1", {"x"}},
        {"printf %04X,1", {"0001"}},
        {"printf %X,100000000", {"100000000"}},
        {"printf %10X,5", {"         5"}},
        {"printf %010X,5", {"0000000005"}},
        {"printf %d,ffffffff", {"-1"}},
        {"printf %d,100000000", {"0"}},
        {"printf %5d,7", {"    7"}},
        {"printf %05d,fffffff9", {"-0007"}},
        {"printf %c,41", {"A"}},
        {"printf %o,8", {"10"}},
        {"printf %O,ffffffffffffffff", {"1777777777777777777777"}},
        {"printf a\\tb", {"ab"}},
        {"printf a\\\\b", {"a\\b"}},
        {"printf ab\\", {"ab"}},
        {"printf ab%", {"ab"}},
        {"printf ab%12", {"ab"}},
        {"printf %d", {"Not enough parameters for format!"}},
        {"printf %X %X,1", {"Not enough parameters for format!"}},
        {"printf %X,nosuch", {"Error in expression: nosuch", "                     ^unknown symbol"}},
        {"tracesym cpunum", {"Unknown symbol: cpunum"}},
        {"tracelog %d", {"Not enough parameters for format!"}},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run(r.line), r.out) << r.line;

    // logerror reaches the listeners without a newline of its own.
    rig.run("logerror x=%d,5");
    EXPECT_EQ(rig.test().log().back(), "x=5");
}

TEST(DebuggerCommands, TracelogAndTracesymWriteTheTraceFile)
{
    scoped_working_folder cwd;
    command_rig rig;
    rig.cpu().m_r0 = 0x1234;
    // No trace is open yet, so this text goes nowhere. The file compared at the end starts with
    // the line logged after the trace command.
    rig.run("tracelog before");
    EXPECT_EQ(rig.run1("trace t.log"), "Tracing CPU ':maincpu' to file t.log");
    EXPECT_EQ(rig.run("tracelog A=%02X\\n,5"), lines{});
    EXPECT_EQ(rig.run("tracesym PC,r0"), lines{});
    EXPECT_EQ(rig.run1("trace off"), "Stopped tracing on CPU ':maincpu'");
    // tracesym writes each symbol as name=value followed by a blank, which is why the file ends in
    // one. r0 is padded to eight digits and PC to four.
    EXPECT_EQ(bytes_of("t.log"), "A=05\nPC=0000 r0=00001234 ");
}

//-------------------------------------------------
// execution control
//-------------------------------------------------

TEST(DebuggerCommands, ExecutionControl)
{
    command_rig rig;
    debugger_cpu &state = rig.machine().debugger().cpu();
    device_debug &main = *rig.cpu().debug();
    device_debug &sub = *rig.cpu("subcpu").debug();

    EXPECT_EQ(rig.run("gni 0"), lines{});
    EXPECT_TRUE(state.is_stopped());
    // Parameters are hexadecimal, so 200 is 512 and sits exactly on the limit, and 201 is the
    // first count refused. A refused count, like a count of zero, leaves the machine stopped.
    EXPECT_EQ(rig.run("gni 200"), lines{});
    EXPECT_FALSE(state.is_stopped());
    state.set_execution_stopped();
    EXPECT_EQ(rig.run1("gni 201"), "Too many instructions (must be 512 or fewer)");
    EXPECT_TRUE(state.is_stopped());

    EXPECT_EQ(rig.run("cpulist"), (lines{"[*0] :maincpu", "[1] :subcpu"}));
    EXPECT_EQ(rig.run1("ignore"), "Not currently ignoring any devices");
    EXPECT_EQ(rig.run1("observe"), "Currently observing CPU ':maincpu', ':subcpu'");
    // The devices are handled one after the other, so maincpu is already ignored when subcpu is
    // refused for being the last one observed. The first change is not undone.
    EXPECT_EQ(rig.run("ignore maincpu,subcpu"), (lines{"Now ignoring device ':maincpu'", "Can't ignore all devices!"}));
    EXPECT_FALSE(main.observing());
    EXPECT_TRUE(sub.observing());
    EXPECT_EQ(rig.run1("ignore"), "Currently ignoring device ':maincpu'");
    EXPECT_EQ(rig.run1("observe maincpu"), "Now observing device ':maincpu'");

    // Every CPU is checked before any changes.
    EXPECT_EQ(rig.run1("suspend subcpu,nosuch"), "Unable to find device 'nosuch'");
    EXPECT_FALSE(sub.suspended());
    EXPECT_EQ(rig.run1("suspend"), "No currently suspended devices");
    // A CPU can be given by its index as well as its tag. Without parameters, suspend and resume
    // both just list what is suspended.
    EXPECT_EQ(rig.run1("suspend 1"), "Suspended device ':subcpu'");
    EXPECT_EQ(rig.run1("suspend"), "Currently suspended device ':subcpu'");
    EXPECT_EQ(rig.run1("resume"), "Currently suspended device ':subcpu'");
    // Suspending an already suspended CPU is reported as done again, and maincpu is then refused
    // because nothing would be left to run.
    EXPECT_EQ(rig.run("suspend subcpu,maincpu"), (lines{"Suspended device ':subcpu'", "Can't suspend all devices!"}));
    EXPECT_EQ(rig.run1("resume subcpu"), "Resumed device ':subcpu'");
    EXPECT_FALSE(sub.suspended());

    // The unknown device is noticed before any observing state is touched. A successful focus
    // observes its target and ignores the other CPU.
    EXPECT_EQ(rig.run1("focus nosuch"), "Unable to find device 'nosuch'");
    EXPECT_TRUE(main.observing());
    EXPECT_EQ(rig.run1("focus subcpu"), "Now focused on CPU ':subcpu'");
    EXPECT_FALSE(main.observing());
    EXPECT_TRUE(sub.observing());

    // The commands above changed whether the debugger counts as stopped, but no timeslice has run,
    // so machine time still stands at zero.
    EXPECT_EQ(rig.run1("time"), "0.000000000");
    // The expression error takes two console lines, the text and the caret, so just the first is
    // compared. The step is not begun.
    EXPECT_EQ(rig.run("step nosuch")[0], "Error in expression: nosuch");
    EXPECT_TRUE(state.is_stopped());

    // Without a visible CPU the run commands say so and do nothing.
    rig.console().set_visible_cpu(nullptr);
    for (char const *line : {"step", "over", "out", "go", "gv", "gi", "gex", "gt", "gp", "gbt", "gbf", "gni", "next"})
    {
        EXPECT_EQ(rig.run1(line), "No valid CPU is currently selected") << line;
        EXPECT_TRUE(state.is_stopped()) << line;
    }
}

TEST(DebuggerCommands, IgnoringTheOnlyObservedCpuIsRefused)
{
    command_rig rig;
    rig.run("ignore subcpu");
    EXPECT_EQ(rig.run1("ignore maincpu"), "Can't ignore all devices!");
    EXPECT_TRUE(rig.cpu().debug()->observing());
}

// Runs the machine, giving the console one line each time the front end is called; then lets it
// run. The PCs of the stops.
std::vector<offs_t> run_stops(command_rig &rig, std::vector<std::string> actions)
{
    std::vector<offs_t> pcs;
    std::size_t next = 0;
    bool done = false;
    // The front end calls this hook repeatedly while the machine is stopped, with first set on the
    // opening call of a stop. PCs are noted only then, so several commands given at one stop add a
    // single entry. Once the actions are used up, the next call sets the machine running and ends
    // the loop.
    rig.test().osd().on_wait_for_debugger = [&](device_t &, bool first)
    {
        if (first)
            pcs.push_back(rig.cpu().m_pc);
        if (next < actions.size())
            rig.console().execute_command(actions[next++], false);
        else
        {
            rig.machine().debugger().cpu().set_execution_running();
            done = true;
        }
    };
    // The limit of 50 timeslices ends the loop even when the machine never stops again, and the
    // missing PCs then fail the caller's comparison.
    for (int i = 0; i < 50 && !done; ++i)
        rig.machine().scheduler().timeslice();
    // The hook refers to this function's local variables, so it has to be removed before they go
    // out of scope.
    rig.test().osd().on_wait_for_debugger = nullptr;
    return pcs;
}

TEST(DebuggerCommands, StepCountsOfZeroOrLessTakeNoStep)
{
    command_rig rig;
    rig.run("ignore subcpu");
    load_words(rig.space(0), 0, {0x7000, 0x7000, 0x1000}); // 00 inc r0; 02 inc r0; 04 jmp 0
    std::size_t const mark = console_lines(rig.machine()).size();
    // Each count that comes to 0 or less as a signed 32-bit number leaves the machine stopped
    // where it is; 100000001 comes to 1.
    std::vector<offs_t> const pcs =
        run_stops(rig, {"step 0", "s 100000000", "step 80000000", "step -1", "over 0", "o ffffffff", "step 100000001"});
    // Seven commands give two stops. The first six come to 0 or less, for example 100000000 is 0
    // and 80000000 is negative in 32 bits, so they are all taken at pc 0. The seventh comes to 1
    // and moves the machine on to 2.
    EXPECT_EQ(pcs, (std::vector<offs_t>{0, 2}));
    EXPECT_EQ(console_lines_since(rig.machine(), mark), lines{});
    // A step that was refused but left its flag set would stop the machine later, so the step
    // flags have to be clear too.
    EXPECT_EQ(rig.cpu().debug()->flags() & device_debug::DF_STEP_ANY, 0u);
}

TEST(DebuggerCommands, BreakpointAndWatchpointStopTheMachine)
{
    command_rig rig;
    rig.run("ignore subcpu");
    // 00 mov #7,r0; 02 inc r0; 04 st r0,@102; 06 jmp 6
    load_words(rig.space(0), 0, {0x6007, 0x7000, 0x9102, 0x1003});
    std::size_t const mark = console_lines(rig.machine()).size();
    // At pc 0 the breakpoint is set and the machine goes on, stopping at 2. There the watchpoint
    // on 0x100 to 0x103 is set. The store at 4 writes to 0x102, inside that range, and the machine
    // stops with its pc already on the next instruction.
    std::vector<offs_t> const pcs = run_stops(rig, {"bpset 2,,{print 1234}", "go", "wp 100,4,w", "go"});
    lines const printed = console_lines_since(rig.machine(), mark);
    ASSERT_EQ(pcs.size(), 3u);
    EXPECT_EQ(pcs[1], 2u);
    EXPECT_EQ(pcs[2], 6u); // after the store
    // The breakpoint's action prints among other console lines, so the text is searched for and
    // not compared by position.
    EXPECT_NE(std::find(printed.begin(), printed.end(), "1234"), printed.end());
    EXPECT_EQ(rig.run("bplist"), (lines{"Device ':maincpu' breakpoints:", "    1 @ 0002 do print 1234"}));
    EXPECT_EQ(rig.run("wplist"), (lines{"Device ':maincpu' program space watchpoints:", "    1 @ 0100-0103 write"}));
}

//-------------------------------------------------
// points
//-------------------------------------------------

TEST(DebuggerCommands, PointCommands)
{
    command_rig rig(
        [](machine_config &config)
        {
            // This device has an address space but is not a processor, so a point address can name
            // it and still has to be refused.
            auto &mem = dynamic_cast<test_memory_device &>(*config.device_add("mem", TEST_MEMORY_DEVICE, 0));
            mem.set_spaces({{0, "program", endianness_t::little, 8, 16, 0}});
        });
    std::string const memname = rig.machine().root_device().subdevice("mem")->name();
    struct row
    {
        char const *line;
        lines out;
    };
    // Numbers run on across the CPUs, so breakpoint 2 belongs to subcpu. Clearing works CPU by
    // CPU, which is why "bpclear 2,5" reports 5 first. Parameters are all evaluated before
    // anything is cleared: after "bpclear 1,nosuch" breakpoint 1 is still there to be disabled. A
    // number is matched by its low 32 bits, so 100000004 enables 4 but is echoed in full.
    // Registerpoints and exception points list the newest first.
    row const rows[] = {
        {"bpclear", {"Cleared all breakpoints"}},
        {"bplist", {"No breakpoints currently installed"}},
        {"bplist subcpu", {"No breakpoints currently installed for CPU :subcpu"}},
        {"bpset 10", {"Breakpoint 1 set"}},
        {"bpset 20:subcpu", {"Breakpoint 2 set"}},
        {"bpset 30,1", {"Breakpoint 3 set"}},
        {"bpset 32,,{print 1}", {"Breakpoint 4 set"}},
        {"bpset 34,r0==5", {"Breakpoint 5 set"}},
        {"bpset 10:maincpu:data", {"Only program space breakpoints are supported"}},
        {"bpset 10:mem", {"Device " + memname + " is not a CPU"}},
        {"bpset 10,,{nosuchcommand}", {"Error in command: nosuchcommand", "                  ^unknown command"}},
        {"bplist",
         {"Device ':maincpu' breakpoints:", "    1 @ 0010", "    3 @ 0030", "    4 @ 0032 do print 1",
          "    5 @ 0034 if r0==5", "Device ':subcpu' breakpoints:", "    2 @ 0020"}},
        {"bpclear 2,5", {"Breakpoint 5 cleared", "Breakpoint 2 cleared"}},
        {"bpclear 1,nosuch", {"Error in expression: nosuch", "                     ^unknown symbol"}},
        {"bpclear 3,3", {"Breakpoint 3 cleared", "Invalid breakpoint number 3"}},
        {"bpdisable 1,1", {"Breakpoint 1 disabled", "Breakpoint 1 disabled"}},
        {"bpenable 100000004", {"Breakpoint 100000004 enabled"}},
        {"bpdisable 4,77", {"Breakpoint 4 disabled", "Invalid breakpoint number 77"}},
        {"bplist maincpu", {"Device ':maincpu' breakpoints:", "D   1 @ 0010", "D   4 @ 0032 do print 1"}},
        {"bpenable", {"Enabled all breakpoints"}},

        {"wpset 1000,4,WR", {"Watchpoint 1 set"}},
        {"wpdset 10,1,r,wpdata==3", {"Watchpoint 2 set"}},
        {"wp 1000,4,x", {"Invalid watchpoint type: expected r, w, or rw"}},
        {"wp 10:mem,4,r", {"Device " + memname + " is not a CPU"}},
        {"wpiset 8,2,w", {"Watchpoint 3 set"}},
        {"wplist",
         {"Device ':maincpu' program space watchpoints:", "    1 @ 1000-1003 r/w  ",
          "Device ':maincpu' data space watchpoints:", "    2 @ 0010-0010 read  if wpdata==3",
          "Device ':maincpu' io space watchpoints:", "    3 @ 0008-0009 write"}},
        {"wpdisable 2", {"Watchpoint 2 disabled"}},
        {"wpclear 1,3,9", {"Watchpoint 1 cleared", "Watchpoint 3 cleared", "Invalid watchpoint number 9"}},
        {"wplist subcpu", {"No watchpoints currently installed for CPU :subcpu"}},
        {"wpclear", {"Cleared all watchpoints"}},
        {"wplist", {"No watchpoints currently installed"}},

        {"rpset {r0==1}", {"Registerpoint 1 set"}},
        {"rpset 1,{print 2}", {"Registerpoint 2 set"}},
        {"rplist", {"Device ':maincpu' registerpoints:", "    2 if 1 do print 2", "    1 if r0==1"}},
        {"rpdisable 1", {"Registerpoint 1 disabled"}},
        {"rpclear 1,1", {"Registerpoint 1 cleared", "Invalid registerpoint number 1"}},
        {"rpclear", {"Cleared all registerpoints"}},
        {"rplist", {"No registerpoints currently installed"}},

        {"epset 42", {"Exception point 1 set"}},
        {"epset 5,r0!=0,{print 3}", {"Exception point 2 set"}},
        {"eplist", {"Device ':maincpu' exception points:", "    2 : 5 if r0!=0 do print 3", "    1 : 42"}},
        {"epdisable", {"Disabled all exception points"}},
        {"eplist maincpu", {"Device ':maincpu' exception points:", "D   2 : 5 if r0!=0 do print 3", "D   1 : 42"}},
        {"epclear 2", {"Exception point 2 cleared"}},
        {"epclear", {"Cleared all exception points"}},
        {"eplist", {"No exception points currently installed"}},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run(r.line), r.out) << r.line;

    // Parameters are hexadecimal: 10 names the sixteenth breakpoint.
    for (int i = 0; i < 16; ++i)
        rig.run("bpset 100");
    // The table handed out numbers 1 to 5, so with sixteen more set there is certain to be a
    // sixteenth. Read as decimal, the parameter would name a different breakpoint, and the message
    // would print it differently.
    EXPECT_EQ(rig.run1("bpclear 10"), "Breakpoint 10 cleared");
}

//-------------------------------------------------
// memory transfer and dumps
//-------------------------------------------------

// The rig's extra processors: a bit-addressed one (shift 3, 16-bit data) and one of shift 1
// (8-bit data).
void add_shifted_cpus(machine_config &config)
{
    auto &bit = dynamic_cast<debug_cpu_device &>(*config.device_add("bitcpu", DEBUG_CPU, 1'000'000));
    // With shift 3 an address names one bit, so a 16-bit word covers 16 addresses and the 20-bit
    // range holds 64 Ki words.
    bit.set_spaces({{0, "program", endianness_t::little, 16, 20, 3}});
    bit.m_internal = [](address_map &map, int) { map(0, 0xfffff).ram(); };
    auto &half = dynamic_cast<debug_cpu_device &>(*config.device_add("halfcpu", DEBUG_CPU, 1'000'000));
    // With shift 1 each byte covers two addresses, so the range of 0x20000 addresses holds 64 KiB.
    half.set_spaces({{0, "program", endianness_t::little, 8, 17, 1}});
    half.m_internal = [](address_map &map, int) { map(0, 0x1ffff).ram(); };
}

TEST(DebuggerCommands, SaveAndLoad)
{
    ZELK_REQUIRE_TOOL("cmp");
    ZELK_REQUIRE_TOOL("head");
    scoped_working_folder cwd;
    command_rig rig(add_shifted_cpus);
    address_space &data = rig.space(1);
    address_space &io = rig.space(2);
    for (int i = 0; i < 16; ++i)
        data.write_byte(0x100 + i, u8(0xa0 + i));
    // The expected bytes are written to a file and left to cmp, so the check does not depend on
    // the debugger's own way of reading. A plain literal ends at its first zero byte when it
    // becomes a std::string; expected data with a zero in it needs an explicit length.
    auto const same = [](std::string const &path, std::string const &bytes)
    {
        write_file("expected.bin", bytes);
        return run_command("cmp " + shell_quote(path) + " expected.bin").status == 0;
    };

    EXPECT_EQ(rig.run1("saved a.bin,100,10"), "Data saved successfully");
    EXPECT_TRUE(same("a.bin", "\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf"));
    // A length of zero is not an error: the file is created and stays empty.
    EXPECT_EQ(rig.run1("saved z.bin,100,0"), "Data saved successfully");
    EXPECT_TRUE(same("z.bin", ""));

    // A word-addressed big-endian space saves each word low byte first.
    io.write_word(0, 0x1234);
    io.write_word(1, 0xabcd);
    EXPECT_EQ(rig.run1("savei w.bin,0,2"), "Data saved successfully");
    EXPECT_TRUE(same("w.bin", "\x34\x12\xcd\xab"));

    // Untranslatable addresses save the space's unmapped value.
    rig.cpu().m_translate = [](int spacenum, int, offs_t &address) { return spacenum != 1 || address != 0x102; };
    // The range 0x101 to 0x103 has one refused address in the middle. It still takes up a byte in
    // the file, so the bytes after it keep their positions.
    EXPECT_EQ(rig.run1("saved u.bin,101,3"), "Data saved successfully");
    EXPECT_TRUE(same("u.bin", std::string("\xa1") + char(u8(data.unmap())) + "\xa3"));
    // The refusal is lifted again so that later loads and saves in this space are not affected.
    rig.cpu().m_translate = nullptr;

    // Bit-addressed: a word every 16 addresses; shift 1: a word every 4.
    address_space &bit = *rig.cpu("bitcpu").space_ptr(0);
    bit.write_word(0, 0x1122);
    bit.write_word(0x10, 0x3344);
    // Eight bit addresses are less than one 16-bit word, so there is no whole word to save and the
    // file is empty, which still counts as success.
    EXPECT_EQ(rig.run1("save b1.bin,5:bitcpu,8"), "Data saved successfully");
    EXPECT_TRUE(same("b1.bin", ""));
    // 20 is 32 bit addresses, which make two words and so four bytes, each word low byte first.
    EXPECT_EQ(rig.run1("save b2.bin,0:bitcpu,20"), "Data saved successfully");
    EXPECT_TRUE(same("b2.bin", "\x22\x11\x44\x33"));
    address_space &half = *rig.cpu("halfcpu").space_ptr(0);
    for (int i = 0; i < 4; ++i)
        half.write_byte(2 * i, u8(0x55 + 0x11 * i));
    // Eight addresses at two a byte make a four-byte file.
    EXPECT_EQ(rig.run1("save h.bin,0:halfcpu,8"), "Data saved successfully");
    EXPECT_TRUE(same("h.bin", "\x55\x66\x77\x88"));
    // The file's four bytes are spread over eight addresses, so the message ends at 0xF, and the
    // last byte is found at 0xe.
    EXPECT_EQ(rig.run1("load h.bin,8:halfcpu"), "Data loaded successfully to memory : 0x8 to 0xF");
    EXPECT_EQ(half.read_byte(8), 0x55);
    EXPECT_EQ(half.read_byte(0xe), 0x88);

    // A wrapping range is refused by both.
    EXPECT_EQ(rig.run1("saved wrap.bin,fff0,20"), "Length specified too large, save failed");
    // The length is checked before the file is opened, so a refused save leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists("wrap.bin"));
    EXPECT_EQ(rig.run1("loadd a.bin,fff0,20"), "Length specified too large, load failed");

    // A 5-byte file into the word space: two words.
    write_file("src.bin", "\x01\x02\x03\x04\x05\x06\x07\x08");
    ASSERT_EQ(run_command("head -c 5 src.bin > five.bin").status, 0);
    // Without a length the file's size decides. Five bytes fill two words, built low byte first as
    // 0x0201 and 0x0403; the odd fifth byte is dropped and the word at 0x102 stays zero.
    EXPECT_EQ(rig.run1("loadi five.bin,100"), "Data loaded successfully to memory : 0x100 to 0x101");
    EXPECT_EQ(io.read_word(0x100), 0x0201);
    EXPECT_EQ(io.read_word(0x101), 0x0403);
    EXPECT_EQ(io.read_word(0x102), 0);
    // The length asks for 16 bytes and the file has 5. Those five are stored before the load
    // reports its failure, so memory has changed even though the command failed.
    EXPECT_EQ(rig.run1("loadd five.bin,200,10"), "I/O error, load failed");
    EXPECT_EQ(data.read_byte(0x204), 5);
    EXPECT_EQ(data.read_byte(0x205), 0);
    EXPECT_EQ(rig.run1("loadd five.bin,300,3"), "Data loaded successfully to memory : 0x300 to 0x302");
    EXPECT_EQ(data.read_byte(0x303), 0);
    EXPECT_EQ(rig.run1("loadd nosuch.bin,300"), "Error opening file 'nosuch.bin'");

    // Regions.
    memory_region &region = *rig.machine().memory().region_alloc(":test", 16, 1, endianness_t::little);
    for (int i = 0; i < 16; ++i)
        region.base()[i] = u8(i);
    // The region has 16 bytes, so offset 0x10 is the first one outside it.
    EXPECT_EQ(rig.run1("saver r.bin,10,0,test"), "Invalid offset");
    // A length of zero means up to the end of the region: 16 - 12 leaves four bytes.
    EXPECT_EQ(rig.run1("saver r.bin,c,0,test"), "Data saved successfully");
    EXPECT_TRUE(same("r.bin", "\x0c\x0d\x0e\x0f"));
    // A length of all ones is cut down to the same four bytes, which also shows that offset plus
    // length does not overflow into a small number.
    EXPECT_EQ(rig.run1("saver r.bin,c,ffffffffffffffff,test"), "Data saved successfully");
    EXPECT_TRUE(same("r.bin", "\x0c\x0d\x0e\x0f"));
    // The five bytes land at 2 to 6, and offset 7 keeps its old value 7.
    EXPECT_EQ(rig.run1("loadr five.bin,2,0,test"), "Data loaded successfully to memory : 0x2 to 0x6");
    EXPECT_EQ(region.base()[2], 1);
    EXPECT_EQ(region.base()[6], 5);
    EXPECT_EQ(region.base()[7], 7);
    // Two bytes are left from 0xe to the region's end, so the rest of the file is ignored and the
    // load still succeeds.
    EXPECT_EQ(rig.run1("loadr five.bin,e,0,test"), "Data loaded successfully to memory : 0xE to 0xF");
    write_file("empty.bin", "");
    // With nothing loaded the end is the start minus one, so the message runs backwards from 0x3
    // to 0x2.
    EXPECT_EQ(rig.run1("loadr empty.bin,3,0,test"), "Data loaded successfully to memory : 0x3 to 0x2");
    EXPECT_EQ(rig.run1("loadr five.bin,10,0,test"), "Invalid offset");
    EXPECT_EQ(rig.run1("saver r.bin,0,0,nosuch"), "No matching memory region found for 'nosuch'");
}

TEST(DebuggerCommands, DumpColumnsMatchXxd)
{
    ZELK_REQUIRE_TOOL("xxd");
    ZELK_REQUIRE_TOOL("python3");
    scoped_working_folder cwd;
    command_rig rig;
    address_space &data = rig.space(1);
    for (int i = 0; i < 0x40; ++i)
        data.write_byte(0x100 + i, u8(i * 7 + 0x1f));
    // 3b is 59 bytes, three full rows and eleven bytes over, so the last row tests the padding.
    EXPECT_EQ(rig.run1("saved d.bin,100,3b"), "Data saved successfully");
    EXPECT_EQ(rig.run1("dumpd d.txt,100,3b"), "Data dumped successfully");
    // The hex columns of every row, read by Python, against xxd of the saved bytes.
    auto const parsed =
        run_command(shell_quote(ZELK_PYTHON3) +
                    " -c \"import sys\nfor l in open('d.txt'): sys.stdout.write(''.join(l[6:54].split()).lower())\"");
    // xxd breaks its plain output into lines of its own length. Without the line breaks both sides
    // are one string of hex digits.
    auto const xxd = run_command("xxd -p d.bin | tr -d '\\n'");
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.out, xxd.out);

    // A row: address, sixteen chunks, two blanks, sixteen characters; a short last row is padded.
    std::istringstream text(read_file("d.txt"));
    std::string first, row;
    std::getline(text, first);
    // The width is 6 characters of address, 16 chunks of 3, 2 blanks and 16 text characters, which
    // makes 72.
    EXPECT_EQ(first.size(), 72u);
    EXPECT_EQ(first.substr(0, 10), "0100:  1F ");
    while (std::getline(text, row))
        first = row;
    // Eleven chunks, five blank ones, and eleven characters.
    EXPECT_EQ(first.size(), 72u - 5);
    // The five absent chunks leave 15 blanks, followed by the two in front of the text column, so
    // the text still lines up with the rows above.
    EXPECT_EQ(first.substr(6 + 11 * 3, 5 * 3 + 2), std::string(5 * 3 + 2, ' '));

    struct row_case
    {
        char const *line;
        char const *out;
    };
    // Row sizes are hexadecimal, so f is 15 and does not divide into chunks of 2. Every row writes
    // to the same file, and the last one leaves it empty, as checked afterwards.
    row_case const rows[] = {
        {"dumpd e.txt,100,10,3", "Invalid width! (must be 1,2,4 or 8)"},
        {"dumpd e.txt,100,10,2,1,f", "Invalid row size! (must be a positive multiple of 2)"},
        {"dumpd e.txt,100,10,1,1,0", "Invalid row size! (must be a positive multiple of 1)"},
        {"dumpd e.txt,100,10,1,1,10000000", "Invalid row size! (must be at most 4096 chunks)"},
        {"dumpd e.txt,110,10", "Data dumped successfully"},
        {"dumpd e.txt,fff0,20", "Data dumped successfully"},
    };
    for (row_case const &r : rows)
        EXPECT_EQ(rig.run1(r.line), r.out) << r.line;
    EXPECT_EQ(read_file("e.txt"), ""); // the wrapping range writes nothing

    // The word-addressed space: width 1 becomes 2, eight addresses to a row.
    address_space &io = rig.space(2);
    io.write_word(0, 0x4142);
    EXPECT_EQ(rig.run1("dumpi w.txt,0,8,1"), "Data dumped successfully");
    // Eight addresses make eight 16-bit chunks, which fill a row of sixteen bytes. The text column
    // shows a chunk high byte first, so 0x4142 reads AB.
    EXPECT_EQ(read_file("w.txt"), "0000:  4142 0000 0000 0000 0000 0000 0000 0000  AB..............\n");

    // Untranslatable chunks: asterisks, and one blank in the text column.
    rig.cpu().m_translate = [](int spacenum, int, offs_t &address) { return spacenum != 1 || address != 0x101; };
    EXPECT_EQ(rig.run1("dumpd u.txt,100,3,1,1,4"), "Data dumped successfully");
    // 0x1F does not print and shows as a dot, the refused address shows as ** and a blank, and
    // 0x2D is a minus sign. The row was asked to hold four bytes, so the missing fourth chunk is
    // filled with blanks.
    EXPECT_EQ(read_file("u.txt"), "0100:  1F ** 2D     . -\n");
}

TEST(DebuggerCommands, StringDumps)
{
    scoped_working_folder cwd;
    command_rig rig;
    address_space &data = rig.space(1);
    auto const put = [&data](offs_t address, std::string_view bytes)
    {
        for (char const c : bytes)
            data.write_byte(address++, u8(c));
    };
    // The length is given because the text contains zero bytes; a view made from the bare literal
    // would end at the first of them.
    put(0x200, std::string_view("Hi\n\0\0\"\\\x01q", 9));
    EXPECT_EQ(rig.run1("strdumpd s.txt,200,9"), "Data dumped successfully");
    // Each zero ends a string, so two in a row give an empty string at 0204. Quotes and
    // backslashes are escaped, and a control character becomes a three-digit octal escape. The
    // backslash after the last closing quote marks a string that the range cut off before its
    // terminator.
    EXPECT_EQ(read_file("s.txt"), "0200: \"Hi\\n\"\n0204: \"\"\n0205: \"\\\"\\\\\\001q\"\\\n");

    put(0x300, "\x48\xc9\x41");
    EXPECT_EQ(rig.run1("strdumpd s.txt,300,3,-80"), "Data dumped successfully");
    // Termination -80 means that a set top bit marks the last character. 0xc9 has it set, so the
    // string ends there, and with the bit removed it is 0x49, an I. The A that follows has no
    // marked end and gets the backslash.
    EXPECT_EQ(read_file("s.txt"), "0300: \"HI\"\n0302: \"A\"\\\n");
    // 100 is 256 and does not fit in a byte, so it cannot be a termination character.
    EXPECT_EQ(rig.run1("strdumpd s.txt,300,3,100"), "Invalid termination character");

    // A little-endian word space stops at the second byte of 0x0041.
    command_rig le(
        [](machine_config &config)
        {
            auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("lecpu", DEBUG_CPU, 1'000'000));
            cpu.set_spaces({{0, "program", endianness_t::little, 16, 16, -1}});
            cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
        });
    // The command below names no CPU, so it works on the visible one.
    le.console().set_visible_cpu(&le.cpu("lecpu"));
    le.cpu("lecpu").space_ptr(0)->write_word(0x10, 0x0041);
    le.cpu("lecpu").space_ptr(0)->write_word(0x11, 0x4300);
    EXPECT_EQ(le.run1("strdump s.txt,10,2"), "Data dumped successfully");
    // The last string runs past the end of the range.
    EXPECT_EQ(read_file("s.txt"), "0010: \"A\"\n0011: \"\"\n0011.1: \"C\"\\\n");
}

TEST(DebuggerCommands, DisassemblyListings)
{
    scoped_working_folder cwd;
    command_rig rig(
        [](machine_config &config)
        {
            auto &mem = dynamic_cast<test_memory_device &>(*config.device_add("mem", TEST_MEMORY_DEVICE, 0));
            mem.set_spaces({{0, "program", endianness_t::little, 8, 16, 0}});
        });
    load_words(rig.space(0), 0x100, {0x6042, 0x2010, 0x0000, 0x7000});
    // The comment is attached to 0102 so that the listings can show it behind that instruction and
    // no other.
    rig.run("comadd 102,{call it}");
    EXPECT_EQ(rig.run1("dasm a.asm,100,8"), "Data dumped successfully");
    EXPECT_EQ(read_file("a.asm"), "0100: 6042 mov #$42,r0\n"
                                  "0102: 2010 call $20    // call it\n"
                                  "0104: 0000 nop\n"
                                  "0106: 7000 inc r0\n");
    // The fourth parameter turns off the opcode column; comments stay.
    EXPECT_EQ(rig.run1("dasm b.asm,100,6,0"), "Data dumped successfully");
    EXPECT_EQ(read_file("b.asm"), "0100: mov #$42,r0\n0102: call $20    // call it\n0104: nop\n");
    EXPECT_EQ(rig.run1("dasm c.asm,100,0"), "Data dumped successfully");
    EXPECT_EQ(read_file("c.asm"), "");
    // The device has a space to read but no disassembler, which is checked on its own and reported
    // by the device's name.
    EXPECT_EQ(rig.run1("dasm d.asm,0,2,1,mem"),
              "No disassembler available for " + std::string(rig.machine().root_device().subdevice("mem")->name()));
    EXPECT_EQ(rig.run1("dasm nodir/d.asm,0,2"), "Error opening file 'nodir/d.asm'");
    // /dev/full opens like any file but fails writes for lack of space. It therefore reaches the
    // error for a failed write, which a folder that does not exist cannot, since that fails on
    // opening.
    if (std::filesystem::exists("/dev/full"))
    {
        EXPECT_EQ(rig.run1("dasm /dev/full,0,1000"), "Error writing file '/dev/full'");
    }
}

TEST(DebuggerCommands, MemdumpAndWriteErrors)
{
    scoped_working_folder cwd;
    command_rig rig;
    EXPECT_EQ(rig.run1("memdump"), "Dumping memory maps to memdump.log");
    std::string const maps = read_file("memdump.log");
    EXPECT_NE(maps.find("  Debugger Rig CPU ':maincpu' space program read:\n0000 - ffff:"), std::string::npos) << maps;
    // The data space's RAM ends at 7fff, so its first range does too, in contrast to the program
    // space above.
    EXPECT_NE(maps.find("  Debugger Rig CPU ':maincpu' space data write:\n0000 - 7fff:"), std::string::npos) << maps;
    EXPECT_EQ(rig.run1("memdump m2.log,subcpu"), "Dumping memory maps to m2.log");
    EXPECT_EQ(read_file("m2.log").find(":maincpu"), std::string::npos);

    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (char const *line : {"save /dev/full,0,100", "dump /dev/full,0,100", "strdump /dev/full,0,100"})
        EXPECT_EQ(rig.run1(line), "Error writing file '/dev/full'") << line;
    // The announcement is printed before the dump is written, so a failed dump has two lines where
    // the other commands have one.
    EXPECT_EQ(rig.run("memdump /dev/full"),
              (lines{"Dumping memory maps to /dev/full", "Error writing file '/dev/full'"}));
    EXPECT_EQ(rig.run1("condump /dev/full"), "Error writing file '/dev/full'");

    // The trace says so at its first failed write, once, and ends.
    rig.run("ignore subcpu");
    load_words(rig.space(0), 0, {0x7000, 0x1000}); // 00 inc r0; 02 jmp 0
    EXPECT_EQ(rig.run1("trace /dev/full"), "Tracing CPU ':maincpu' to file /dev/full");
    std::size_t const mark = console_lines(rig.machine()).size();
    // Five steps would trace several instructions, yet a single error line is expected, because
    // the tracer is removed at the first failure.
    run_stops(rig, {"step 5"});
    EXPECT_EQ(console_lines_since(rig.machine(), mark), lines{"Error writing file '/dev/full'"});
    EXPECT_FALSE(rig.cpu().debug()->has_tracer());
    EXPECT_EQ(rig.run1("trace /dev/full"), "Tracing CPU ':maincpu' to file /dev/full");
    // Opening succeeded again, so a new tracer was there, and this time the text from tracelog is
    // what hits the failed write. The tracer is dropped in the same way.
    EXPECT_EQ(rig.run1("tracelog 1"), "Error writing file '/dev/full'");
    EXPECT_FALSE(rig.cpu().debug()->has_tracer());
}

//-------------------------------------------------
// find, fill and map
//-------------------------------------------------

TEST(DebuggerCommands, FindFillAndMap)
{
    command_rig rig;
    address_space &data = rig.space(1);
    auto const put = [&data](offs_t address, std::string_view bytes)
    {
        for (char const c : bytes)
            data.write_byte(address++, u8(c));
    };
    // The zero byte belongs to the data, so the view has an explicit length.
    put(6, std::string_view("AB\0", 3));
    put(0x20, "\x34\x12\x05\x34\x12");
    // 257 characters are one data item more than the limit of 256.
    std::string const many(257, 'x');

    struct row
    {
        std::string line;
        lines out;
    };
    // A search moves in steps of its first item's size, so a word search from 20 skips 0x23, while
    // the same search from 21 finds it two bytes on. A question mark matches any byte, and on its
    // own it matches at all sixteen addresses. An empty string adds no item: next to others it
    // changes nothing, alone it finds or fills nothing. Fill has no use for a wildcard and rejects
    // it as an invalid token.
    row const rows[] = {
        {"fd 0,10,\"AB\",0", {"Found at 0006"}},
        {"fd 0,10,\"\",\"AB\",0", {"Found at 0006"}},
        {"fd 0,10,\"AB\",1", {"Not found"}},
        {"fd 20,5,w.1234", {"Found at 0020"}}, // 0x23 is an odd offset from the start
        {"fd 21,5,w.1234", {"Found at 0023"}},
        {"fd 20,5,?,5", {"Found at 0021"}},
        {"fd 20,5,B.34,w.0534", {"Not found"}},
        {"fd 20,5,b.34,12,5", {"Found at 0020"}},
        {"fd 0,10,?",
         {"Found at 0000", "Found at 0001", "Found at 0002", "Found at 0003", "Found at 0004", "Found at 0005",
          "Found at 0006", "Found at 0007", "Found at 0008", "Found at 0009", "Found at 000A", "Found at 000B",
          "Found at 000C", "Found at 000D", "Found at 000E", "Found at 000F"}},
        {"fd 10,0,0", {"Not found"}},
        {"fd 0,10,\"\"", {"Not found"}},
        {"fd 0,10,\"" + many + "\"", {"Too many data items (must be 256 or fewer)"}},
        {"fd 0,10,nosuch", {"Error in expression: nosuch", "                     ^unknown symbol"}},
        {"filld 0,10,?", {"Error in expression: ?", "                     ^invalid token"}},
        {"filld 0,10,\"\"", {}},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run(r.line), r.out) << r.line;

    // A byte item in the word-addressed space matches at both bytes of a word.
    rig.space(2).write_word(3, 0x7777);
    // One address holds two bytes here and both are 77. They are separate matches, and both print
    // the address of the word.
    EXPECT_EQ(rig.run("fi 0,8,b.77"), (lines{"Found at 0003", "Found at 0003"}));

    auto const bytes = [&data](offs_t address, int count)
    {
        std::string result;
        for (int i = 0; i < count; ++i)
            result += util::string_format("%02X ", data.read_byte(address + i));
        return result;
    };
    EXPECT_EQ(rig.run("filld 100,10,55"), lines{});
    // The check reads one byte before and one after the filled sixteen, so a fill that starts or
    // ends one off shows as a missing 00.
    EXPECT_EQ(bytes(0xff, 18), "00 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 00 ");
    // The length counts bytes, but an item is written whole: three bytes need two words, so four
    // bytes change. The same holds below for a length of 1 with an eight-byte item.
    EXPECT_EQ(rig.run("filld 200,3,w.1234"), lines{});
    EXPECT_EQ(bytes(0x200, 5), "34 12 34 12 00 ");
    EXPECT_EQ(rig.run("filld 300,1,q.1122334455667788"), lines{});
    EXPECT_EQ(bytes(0x300, 9), "88 77 66 55 44 33 22 11 00 ");
    // Items follow each other as a single pattern: A, B, then the word 4443, stored low byte first
    // as 43 44, which completes the four bytes.
    EXPECT_EQ(rig.run("filld 400,4,\"AB\",w.4443"), lines{});
    EXPECT_EQ(bytes(0x400, 5), "41 42 43 44 00 ");
    EXPECT_EQ(rig.run("filld 500,5,\"" + many + "\""), (lines{"Too many data items (must be 256 or fewer)"}));
    // The item count is checked before anything is written.
    EXPECT_EQ(bytes(0x500, 1), "00 ");

    rig.cpu().m_translate = [](int spacenum, int, offs_t &address) { return spacenum != 1 || address != 0x604; };
    // The fill stops at the first address that does not translate. What was written before 0604
    // stays, and nothing after it is touched.
    EXPECT_EQ(rig.run("filld 600,10,66"), (lines{"Fill aborted due to page fault at 0604"}));
    EXPECT_EQ(bytes(0x602, 4), "66 66 00 00 ");
    // The search covers the refused address without stopping or reporting it, and finds just the
    // bytes stored before the fault.
    EXPECT_EQ(rig.run("fd 600,8,66"), (lines{"Found at 0600", "Found at 0601", "Found at 0602", "Found at 0603"}));
    EXPECT_EQ(rig.run("mapd 604"), (lines{"   Read: 0604 logical is unmapped", "  Write: 0604 logical is unmapped",
                                          "  Fetch: 0604 logical is unmapped"}));
    rig.cpu().m_translate = nullptr;

    // The expected handler names come from the space itself, so the check does not depend on how
    // RAM is described. Fetches use the read handler.
    lines const map = rig.run("mapd 10");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0],
              "   Read: 0010 logical == 0010 physical -> " + data.get_handler_string(read_or_write::READ, 0x10));
    EXPECT_EQ(map[1],
              "  Write: 0010 logical == 0010 physical -> " + data.get_handler_string(read_or_write::WRITE, 0x10));
    EXPECT_EQ(map[2],
              "  Fetch: 0010 logical == 0010 physical -> " + data.get_handler_string(read_or_write::READ, 0x10));
}

//-------------------------------------------------
// trace and history
//-------------------------------------------------

TEST(DebuggerCommands, TraceAndHistory)
{
    scoped_working_folder cwd;
    command_rig rig;
    // Text that is already in the file shows whether the trace below appends to it or replaces it.
    write_file("old.log", "old\n");
    struct row
    {
        char const *line;
        lines out;
    };
    // Two arrows append, {game} is replaced by the driver's name, and off works in any case. Flags
    // are separated by a bar in any case too; an empty flag is accepted after the last bar but not
    // before the first. The rejected commands for g.log come while f.log is being traced, and the
    // line "still" is written after them to show that the trace goes on.
    row const rows[] = {
        {"trace >>old.log", {"Tracing CPU ':maincpu' to file old.log"}},
        {"tracelog new", {}},
        {"trace OFF", {"Stopped tracing on CPU ':maincpu'"}},
        {"trace {game}.log,subcpu", {"Tracing CPU ':subcpu' to file rigplain.log"}},
        {"trace Off,subcpu", {"Stopped tracing on CPU ':subcpu'"}},
        {"trace f.log,,logerror|noloop", {"Tracing CPU ':maincpu' to file f.log"}},
        {"trace f.log,,NoLoop|", {"Tracing CPU ':maincpu' to file f.log"}},
        {"trace g.log,,|noloop", {"Invalid flag ''"}},
        {"trace g.log,,loop", {"Invalid flag 'loop'"}},
        {"trace g.log,nosuch", {"Unable to find device 'nosuch'"}},
        {"traceover g.log,,,{nosuchcommand}",
         {"Error in command: nosuchcommand", "                  ^unknown command"}},
        {"trace nodir/g.log", {"Error opening file 'nodir/g.log'"}},
        {"tracelog still", {}},
        {"traceflush", {}},
        {"trace off", {"Stopped tracing on CPU ':maincpu'"}},
        {"pcatmem 100", {"UNKNOWN PC"}},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run(r.line), r.out) << r.line;
    EXPECT_EQ(read_file("old.log"), "old\nnew");
    EXPECT_TRUE(std::filesystem::exists("rigplain.log"));
    // A rejected trace command leaves no file: its flags, device and action are checked before the
    // file is opened.
    EXPECT_FALSE(std::filesystem::exists("g.log"));
    // The failed commands left the running trace alone.
    EXPECT_EQ(read_file("f.log"), "still");

    // Right after the start the history holds only what ran; it keeps at most 256.
    EXPECT_EQ(rig.run("history"), lines{});
    rig.run("ignore subcpu");
    load_words(rig.space(0), 0, {0x7000, 0x1000}); // 00 inc r0; 02 jmp 0
    run_stops(rig, {"step 3"});
    // The empty first parameter stands for the visible CPU.
    lines const two = rig.run("history ,2");
    ASSERT_EQ(two.size(), 2u);
    // The two instructions form an endless loop, and where in it the machine was left is not
    // fixed, so either of them may be the older entry.
    EXPECT_TRUE(two[0] == "0000: inc r0" || two[0] == "0002: jmp $0") << two[0];
    EXPECT_EQ(rig.run("history ,0"), lines{});
    // 1000 is far more than the history keeps, so the answer is the full 256 entries, which the
    // loop has run long enough to fill.
    EXPECT_EQ(rig.run("history maincpu,1000").size(), 256u);

    EXPECT_EQ(rig.run1("trackpc"), "PC tracking enabled");
    // Turning tracking on marks the current pc as visited at once, without an instruction being
    // executed.
    EXPECT_TRUE(rig.cpu().debug()->track_pc_visited(rig.cpu().m_pc));
    EXPECT_EQ(rig.run1("trackpc 0,,1"), "PC tracking disabled");
    EXPECT_EQ(rig.run("trackmem"), lines{});
    EXPECT_TRUE(rig.cpu().debug()->track_mem());
}

// An executing device without a state interface has no PC to track: trackpc refuses it, while a
// processor beside it is tracked.
TEST(DebuggerCommands, TrackpcRefusesADeviceWithoutState)
{
    command_rig rig([](machine_config &config) { config.device_add("ticker", RIG_EXEC, 1'000'000); });
    device_t &ticker = rig.test().device<device_t>("ticker");
    // The device does have a debugger object, so the refusal that follows comes from the missing
    // pc and not from missing debug support.
    ASSERT_NE(ticker.debug(), nullptr);
    EXPECT_EQ(rig.run1("trackpc 1,ticker"), "Device has no PC to be tracked");
    EXPECT_EQ(rig.run1("trackpc 1,maincpu"), "PC tracking enabled");
}

//-------------------------------------------------
// comments, states, scripts, media, keyboard, symbols
//-------------------------------------------------

TEST(DebuggerCommands, Comments)
{
    ZELK_REQUIRE_TOOL("xmllint");
    scoped_working_folder cwd;
    // The comment file goes to the current folder, which is the scoped one, so the checks below
    // can find it by its bare name.
    command_rig rig({}, nullptr, [](emu_options &options) { options.set_value("comment_directory", ".", 151); });
    device_debug &debug = *rig.cpu().debug();
    address_space &program = rig.space(0);
    // A comment belongs to an address together with the opcode found there. The word is set first
    // so that it can be changed and put back later.
    program.write_word(0x10, 0x7000);
    struct row
    {
        char const *line;
        lines out;
    };
    // With no comments yet there is nothing to save and no file to list. commit adds and then
    // saves, so a bad address prints both failures. The // form adds like comadd and replaces the
    // text stored at the same address. Deleting where there is no comment is silent.
    row const rows[] = {
        {"comsave", {"Comment not saved"}},
        {"comlist", {"Error while parsing XML file"}},
        {"comadd 10", {"Error : comment text empty"}},
        {"comadd 10,", {"Error : comment text empty"}},
        {"commit nosuch,text",
         {"Error in expression: nosuch", "                     ^unknown symbol", "Comment not saved"}},
        {"comadd 10,first", {}},
        {"// 10, \"second, with a comma\"", {}},
        {"comdelete 20", {}},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run(r.line), r.out) << r.line;
    // An unquoted comma starts another parameter, so a comment that contains one has to be quoted
    // as in the table above.
    EXPECT_EQ(rig.run("comadd 10,a,b").back(), "too many parameters for command");
    ASSERT_NE(debug.comment_text(0x10), nullptr);
    EXPECT_STREQ(debug.comment_text(0x10), "second, with a comma");

    // Another bank at the address: the comment is not its own.
    program.write_word(0x10, 0x7001);
    // The changed opcode means that no comment matches here, so nothing is deleted and nothing is
    // printed. With the old word back, the comment is found again.
    EXPECT_EQ(rig.run("comdelete 10"), lines{});
    program.write_word(0x10, 0x7000);
    EXPECT_STREQ(debug.comment_text(0x10), "second, with a comma");

    // commit saves after a failed add too; the file is XML and lists back.
    EXPECT_EQ(rig.run("/* 12"), (lines{"Error : comment text empty", "Comment successfully saved"}));
    std::string const file = "rigplain.cmt";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(run_command("xmllint --noout " + file).status, 0);
    lines const listed = rig.run("comlist");
    EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                           [](std::string const &l) { return l.find("second, with a comma") != std::string::npos; }),
              listed.end());
    // This time the opcode matches, so the comment really goes.
    EXPECT_EQ(rig.run("comdelete 10"), lines{});
    EXPECT_EQ(debug.comment_text(0x10), nullptr);
}

// input reaches a keyboard through the natural keyboard; mount and unmount act on an image
// device; a saved state loads back into both processors on a system that supports saves.
TEST(DebuggerCommands, KeyboardMediaAndStateRoundTrip)
{
    scoped_working_folder cwd;
    command_rig rig(
        [](machine_config &config)
        {
            config.device_add("kbd", DEBUG_KEYBOARD, 0);
            config.device_add("cart", TEST_IMAGE_DEVICE, 0);
        },
        nullptr, {}, driver_rigsave);

    // The natural keyboard over the ports, as the machine's start builds it.
    auto &keyboard = rig.test().device<debug_keyboard_device>("kbd");
    // The order matters: the ports are initialized in the INIT phase, the default configuration is
    // loaded once the phase is RUNNING, and the natural keyboard is then rebuilt from the finished
    // ports. The reference taken from the rebuild is the one the device is connected to.
    rig.test().set_phase(machine_phase::INIT);
    rig.machine().ioport().initialize();
    rig.test().set_phase(machine_phase::RUNNING);
    rig.machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    natural_keyboard &natural = rig.test().rebuild_natkeyboard();
    keyboard.connect(natural);
    EXPECT_EQ(rig.run("input ab{ENTER}{enter}{NOPE}"), lines{});
    // The command just queues the characters. They are delivered as emulated time passes, so the
    // queue is still full here.
    EXPECT_FALSE(natural.empty());
    // A stopped debugger would hold the machine, so it is set running before the clock is moved
    // on.
    rig.machine().debugger().cpu().set_execution_running();
    rig.test().run_until(attotime::from_seconds(5));
    // {ENTER} in either case becomes a carriage return, while a name in braces that is not known
    // is typed out letter by letter, braces included.
    EXPECT_EQ(keyboard.m_typed, std::u32string(U"ab\r\r{NOPE}"));
    EXPECT_TRUE(natural.empty());

    test_image_device &cart = rig.test().device<test_image_device>("cart");
    write_file("game.bin", "1234");
    EXPECT_EQ(rig.run1("images"), "cart: [no media]");
    EXPECT_EQ(rig.run1("unmount cart"), "No media mounted on cart");
    // Instance names have to match in case, unlike command names.
    EXPECT_EQ(rig.run1("mount CART,game.bin"), "No image instance CART");
    EXPECT_EQ(rig.run1("mount cart,game.bin"), "File game.bin mounted on cart");
    EXPECT_EQ(cart.m_loads, 1);
    ASSERT_TRUE(cart.exists());
    EXPECT_EQ(rig.run1("images"), std::string("cart: ") + cart.filename());
    EXPECT_EQ(std::filesystem::path(cart.filename()).filename(), "game.bin");
    // The device answers to its long name as well as to the short one, and the message repeats
    // whichever was typed.
    EXPECT_EQ(rig.run1("unmount cartridge"), "Unmounted media from cartridge");
    EXPECT_EQ(cart.m_unloads, 1);
    EXPECT_FALSE(cart.exists());
    // From here on loading fails, and the device has to be left without an image although the file
    // itself exists.
    cart.m_on_load = [](test_image_device &) { return image_init_result::FAIL; };
    EXPECT_EQ(rig.run1("mount cart,game.bin"), "Unable to mount file game.bin on cart");
    EXPECT_FALSE(cart.exists());

    debug_cpu_device &main = rig.cpu();
    debug_cpu_device &sub = rig.cpu("subcpu");
    main.m_pc = 0x40, main.m_r0 = 0x12345678, sub.m_r0 = 0x9abc;
    // The console line reads the same for success and failure; the result is found in the popup
    // text, which is why each step checks both.
    std::string const attempted = "State %s attempted.  Please refer to window message popup for results.";
    EXPECT_EQ(rig.run1("statesave s1"), util::string_format(attempted, "save"));
    EXPECT_EQ(rig.test().popup_text(), "State successfully saved.");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path("sta") / "rigsave" / "s1.sta"));
    // The registers are cleared so that their old values can only come back from the saved state.
    main.m_pc = 0, main.m_r0 = 0, sub.m_r0 = 0;
    EXPECT_EQ(rig.run1("stateload s1"), util::string_format(attempted, "load"));
    EXPECT_EQ(rig.test().popup_text(), "State successfully loaded.");
    EXPECT_EQ(main.m_pc, 0x40u);
    EXPECT_EQ(main.m_r0, 0x12345678u);
    EXPECT_EQ(sub.m_r0, 0x9abcu);
    // A missing state changes nothing.
    main.m_r0 = 7;
    EXPECT_EQ(rig.run1("stateload s2"), util::string_format(attempted, "load"));
    EXPECT_EQ(rig.test().popup_text(), "Error: No savestate file to load.");
    EXPECT_EQ(main.m_r0, 7u);
}

TEST(DebuggerCommands, ScriptsMediaKeyboardAndSymbols)
{
    scoped_working_folder cwd;
    command_rig rig;
    EXPECT_EQ(rig.run1("source missing.txt"), "Cannot open command file 'missing.txt'");
    write_file("script.txt", "print 77\nprint 78\n");
    // source just opens the script. Its lines run when process_source_file is called, which echoes
    // each one behind a > before its output.
    EXPECT_EQ(rig.run("source script.txt"), lines{});
    std::size_t const mark = console_lines(rig.machine()).size();
    rig.console().process_source_file();
    EXPECT_EQ(console_lines_since(rig.machine(), mark), (lines{">print 77", "77", ">print 78", "78"}));

    EXPECT_EQ(rig.run1("images"), "No image devices present");
    EXPECT_EQ(rig.run1("mount cart,x.bin"), "No image instance cart");
    EXPECT_EQ(rig.run1("unmount cart"), "No image instance cart");

    std::string const dump = rig.machine().natkeyboard().dump();
    lines const shown = rig.run("dumpkbd");
    // An empty file name counts as none, so both forms print to the console.
    EXPECT_EQ(shown, rig.run("dumpkbd \"\""));
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(rig.run("dumpkbd kbd.txt"), lines{});
    // The file gets one newline more than the dump text.
    EXPECT_EQ(read_file("kbd.txt"), dump + "\n");
    EXPECT_EQ(rig.run1("dumpkbd nodir/kbd.txt"), "Cannot open \"nodir/kbd.txt\"");

    // Without a rewind state the tracking stays; a load, even of a missing state, clears it.
    device_debug &debug = *rig.cpu().debug();
    debug.set_track_pc(true);
    debug.set_track_pc_visited(0);
    EXPECT_EQ(rig.run1("rewind"), "Rewind error occured.  See error.log for details.");
    EXPECT_TRUE(debug.track_pc_visited(0));
    EXPECT_EQ(rig.run1("stateload nosuch"), "State load attempted.  Please refer to window message popup for results.");
    EXPECT_FALSE(debug.track_pc_visited(0));
    EXPECT_EQ(rig.run1("statesave x"), "State save attempted.  Please refer to window message popup for results.");
    // The screen number defaults to 0, which is already out of range on a machine that has no
    // screen.
    EXPECT_EQ(rig.run1("snap shot"), "Invalid screen number '0'"); // no screen at all
    EXPECT_EQ(rig.run("snap shot,nosuch")[0], "Error in expression: nosuch");

    // Sorted, read-only marked, at most 1000, and a CPU's own table only.
    lines const global = rig.run("symlist");
    ASSERT_FALSE(global.empty());
    EXPECT_EQ(global[0], "Global symbols:");
    // The first line is the heading and is left out of the order check.
    EXPECT_TRUE(std::is_sorted(global.begin() + 1, global.end()));
    EXPECT_NE(std::find(global.begin(), global.end(), "cpunum = 0  (read-only)"), global.end());
    symbol_table &symbols = rig.cpu().debug()->symtable();
    // With 1005 symbols added the table is over the limit, so the listing is 1000 symbols and a
    // heading, 1001 lines.
    for (int i = 0; i < 1005; ++i)
        symbols.add(util::string_format("zz%04d", i).c_str(), u64(i));
    lines const cpu = rig.run("symlist maincpu");
    ASSERT_EQ(cpu.size(), 1001u);
    EXPECT_EQ(cpu[0], "CPU ':maincpu' symbols:");
    EXPECT_TRUE(std::is_sorted(cpu.begin() + 1, cpu.end()));
    EXPECT_EQ(std::find(cpu.begin(), cpu.end(), "cpunum = 0  (read-only)"), cpu.end());
}

TEST(DebuggerCommands, SnapshotsOfTheScreen)
{
    ZELK_REQUIRE_TOOL("identify");
    temp_folder snaps;
    screen_machine::settings how;
    // The hook captures the snapshot folder by reference, so the folder is declared before the
    // machine that uses it.
    how.options = [&snaps](emu_options &options)
    {
        options.set_value("debug", 1, 151);
        options.set_value("snapshot_directory", snaps.str().c_str(), 151);
    };
    screen_machine rig(screen_system::EMPTY, how);
    rig.run_frames(1);
    debugger_console &console = rig.machine().debugger().console();
    // This machine is not a command_rig, so the same counting of console lines before and after a
    // command is repeated here.
    auto const run = [&](std::string_view line)
    {
        std::size_t const mark = console_lines(rig.machine()).size();
        console.execute_command(line, false);
        return console_lines_since(rig.machine(), mark);
    };
    EXPECT_EQ(run("snap shot"), (lines{"Saved screen #0 snapshot as 'shot'"}));
    // A name that already has an extension is used as it stands, while the plain name above gets
    // .png added.
    EXPECT_EQ(run("snap shot.png.bak,0"), (lines{"Saved screen #0 snapshot as 'shot.png.bak'"}));
    EXPECT_EQ(run("snap other,1"), (lines{"Invalid screen number '1'"}));
    for (char const *name : {"shot.png", "shot.png.bak"})
    {
        // identify goes by the contents, so it also confirms that the file ending in .bak is a
        // PNG, and that both have the screen's 640 by 480 size.
        auto const kind = run_command("identify -format '%m %w %h' " + shell_quote(snaps / name));
        EXPECT_EQ(kind.status, 0) << name;
        EXPECT_EQ(kind.out, "PNG 640 480") << name;
    }
    // A bad screen number is refused before a file is made.
    EXPECT_FALSE(std::filesystem::exists(snaps / "other.png"));
}

//-------------------------------------------------
// remote scope
//-------------------------------------------------

// The remote scope in the working folder: links, pipes and hidden files are refused for reading
// and writing; the user's files are read but never written, while a file the scope created may
// be rewritten and appended to until someone else puts another in its place. Actions and scripts
// are refused outright; with the scope closed the user keeps every right.
TEST(DebuggerCommands, RemoteScopeKeepsToPlainFilesItCreated)
{
    scoped_working_folder cwd;
    temp_folder outside;
    write_file(outside / "target", "outside");
    std::filesystem::create_symlink(outside / "target", "link");
    // This link points to nothing. A write that followed it would create the file outside, which
    // the check for "gone" would notice.
    std::filesystem::create_symlink(outside / "gone", "dangling");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // A reader keeps a write to the pipe from blocking, should the scope let one through.
    int const reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
    // Opening a pipe for reading with O_NONBLOCK returns at once even though there is no writer.
    ASSERT_GE(reader, 0);
    write_file("user.bin", "user");
    write_file("disk.img", "user");
    command_rig rig(
        [](machine_config &config)
        {
            // The two devices differ in whether their images can be written. Mounting on the disk
            // counts as writing to the file and is refused for the user's image, while the
            // read-only device may mount the user's file.
            dynamic_cast<test_image_device &>(*config.device_add("disk", TEST_IMAGE_DEVICE, 0))
                .set_access(true, true, false)
                .set_names("harddisk", "hard");
            dynamic_cast<test_image_device &>(*config.device_add("rom", TEST_IMAGE_DEVICE, 0))
                .set_access(true, false, false)
                .set_names("cdrom", "cdrm");
        });
    // Files saved from address 0 start with this letter, which tells them from the user's files.
    rig.space(0).write_byte(0, 'A');
    rig.console().set_remote_scope(true);
    // The own.bin rows build on each other: the scope creates the file, writes it again with one
    // byte, appends the console to it and mounts it on the writable device. The refused rows
    // around them are checked for side effects after the loop.
    struct row
    {
        std::string line;
        std::string out;
    } const rows[] = {
        {"save link,0,4", "Remote commands may not follow a link: link"},
        {"save dangling,0,4", "Remote commands may not follow a link: dangling"},
        {"load link,0", "Remote commands may not follow a link: link"},
        {"dump pipe,0,4", "Remote commands may only name regular files: pipe"},
        {"load pipe,0", "Remote commands may only name regular files: pipe"},
        {"save .profile,0,4", "Remote commands may not name a hidden file: .profile"},
        {"load .,0", "Remote commands may not name a folder: ."},
        {"save user.bin,0,4", "Remote commands may not write to a file they did not create: user.bin"},
        {"trace >>user.bin", "Remote commands may not write to a file they did not create: user.bin"},
        {"mount hard,disk.img", "Remote commands may not write to a file they did not create: disk.img"},
        {"mount cdrm,user.bin", "File user.bin mounted on cdrm"},
        {"load user.bin,100", "Data loaded successfully to memory : 0x100 to 0x103"},
        {"save own.bin,0,4", "Data saved successfully"},
        {"save own.bin,0,1", "Data saved successfully"},
        {"condump >>own.bin", "Wrote console contents to 'own.bin'"},
        {"mount hard,own.bin", "File own.bin mounted on hard"},
        {"bpset 10,1,{print pc}", "Remote commands may not set actions: print pc"},
        {"wpset 10,1,r,1,{print pc}", "Remote commands may not set actions: print pc"},
        {"rpset 1,{print pc}", "Remote commands may not set actions: print pc"},
        {"epset 1,1,{print pc}", "Remote commands may not set actions: print pc"},
        {"traceover t.log,,,{print pc}", "Remote commands may not set actions: print pc"},
        {"source user.bin", "Remote commands may not run scripts: user.bin"},
    };
    for (row const &r : rows)
        EXPECT_EQ(rig.run1(r.line), r.out) << r.line;
    EXPECT_EQ(read_file(outside / "target"), "outside");
    EXPECT_FALSE(std::filesystem::exists(outside / "gone"));
    // The user's files still have the text they were given, so the refusals came before anything
    // was opened for writing.
    EXPECT_EQ(read_file("user.bin"), "user");
    EXPECT_EQ(read_file("disk.img"), "user");
    EXPECT_EQ(rig.space(0).read_byte(0x100), 'u');
    // The file starts with the single byte of the second save and is longer than that, so condump
    // appended and did not start over.
    EXPECT_TRUE(read_file("own.bin").starts_with("A") && read_file("own.bin").size() > 1);
    EXPECT_FALSE(std::filesystem::exists(".profile"));
    EXPECT_FALSE(std::filesystem::exists("t.log"));
    // With no writer a read gives 0, and with an open but silent one it fails with -1, so any
    // positive count would mean that data got into the pipe.
    EXPECT_LE(::read(reader, std::array<char, 16>().data(), 16), 0) << "nothing reached the pipe";
    ::close(reader);

    // The file of the same name that someone else put in its place is not the scope's.
    rig.run("unmount hard");
    // The new file has the same name and is allowed to keep its contents, so the scope has to
    // recognise the file it made and not just remember a name.
    std::filesystem::remove("own.bin");
    write_file("own.bin", "user");
    EXPECT_EQ(rig.run1("save own.bin,0,4"), "Remote commands may not write to a file they did not create: own.bin");
    EXPECT_EQ(read_file("own.bin"), "user");

    rig.console().set_remote_scope(false);
    EXPECT_EQ(rig.run1("save user.bin,0,1"), "Data saved successfully");
    // The number is 1, so the breakpoint refused under the scope did not use one up.
    EXPECT_EQ(rig.run1("bpset 12,1,{print pc}"), "Breakpoint 1 set");
    std::filesystem::create_directory("sub");
    // Names in a subfolder work once the scope is closed.
    EXPECT_EQ(rig.run1("save sub/d.bin,0,1"), "Data saved successfully");
    EXPECT_EQ(read_file("user.bin"), "A");
}

// strace watches every file the process opens while refused commands run under the scope: none
// of their names is opened. The same process then saves a file outside the scope, which strace
// must see, so a blind trace cannot pass.
TEST(DebuggerCommands, RemoteScopeOpensNothingUnderStrace)
{
    // This test plays two parts. With the variable set it is the process being traced: it runs the
    // commands in the given folder and returns. Without it, it is the parent, which starts the
    // same test again and examines the trace.
    if (char const *const child = std::getenv("ZELK_REMOTE_SCOPE_DIR"))
    {
        std::filesystem::current_path(child);
        command_rig rig;
        rig.console().set_remote_scope(true);
        for (std::string const &line :
             {"trace " + std::string(child) + "/abs.log", std::string("save ../a,0,1"), std::string("snap ~/s"),
              std::string("dump sub/d.txt,0,10"), std::string("trace >>sub/t.log")})
            rig.run(line);
        rig.console().set_remote_scope(false);
        // The scope is closed by now, so this save goes through and puts its name in the trace.
        rig.run("save allowed.bin,0,1");
        return;
    }
    ZELK_REQUIRE_TOOL("strace");
    temp_folder folder;
    std::filesystem::create_directory(folder / "sub");
    // The last argument has to match this test's suite and name, because it selects what the
    // traced process runs. Renaming the test means changing the string too.
    std::vector<std::string> const opened =
        traced_opens(folder / "strace.log", "ZELK_REMOTE_SCOPE_DIR=" + shell_quote(folder.str()),
                     "DebuggerCommands.RemoteScopeOpensNothingUnderStrace");
    EXPECT_NE(std::find(opened.begin(), opened.end(), "allowed.bin"), opened.end()) << "the save outside the scope";
    // Each opened path is searched for each refused name. s.png is in the list because a snapshot
    // may have its extension added before it is opened.
    for (std::string const &path : opened)
        for (char const *refused : {"abs.log", "../a", "~/s", "s.png", "sub/d.txt", "sub/t.log"})
            EXPECT_EQ(path.find(refused), std::string::npos) << path;
    EXPECT_TRUE(std::filesystem::exists(folder / "allowed.bin"));
}

//-------------------------------------------------
// cheat search
//-------------------------------------------------

// A processor with 32-bit logical addresses whose program space has 150 RAM entries of 16 bytes.
void add_wide_cpu(machine_config &config)
{
    auto &wide = dynamic_cast<debug_cpu_device &>(*config.device_add("widecpu", DEBUG_CPU, 1'000'000));
    wide.set_spaces({{0, "program", endianness_t::little, 8, 32}});
    wide.m_internal = [](address_map &map, int)
    {
        // The entries start every 0x100 addresses and fill 16 of them, so the gaps keep them
        // separate.
        for (offs_t i = 0; i < 150; ++i)
            map(i * 0x100, i * 0x100 + 0xf).ram();
    };
}

TEST(DebuggerCommands, CheatSearch)
{
    ZELK_REQUIRE_TOOL("xmllint");
    scoped_working_folder cwd;
    command_rig rig(add_wide_cpu);
    address_space &program = rig.space(0);
    std::string const intro = " cheat locations initialized for Debugger Rig CPU ':maincpu' program space";
    struct row
    {
        char const *line;
        lines out;
    };
    // The order matters. A failed cheatinit leaves no search behind, which the second cheatlist
    // confirms. Sizes are hexadecimal and counts decimal: 10 gives 16 bytes or 8 words. cheatrange
    // adds to the running search in its format, so four more bytes make 8 + 2 words. The q after
    // the swap letter is ignored.
    row const before[] = {
        {"cheatrange 0,10", {"Use cheatinit before cheatrange"}},
        {"cheatnext eq", {"Use cheatinit before cheatnext"}},
        {"cheatlist", {"Use cheatinit before cheatlist"}},
        {"cheatundo", {"Maximum undo reached"}},
        {"ci x,1000,10", {"Invalid sign: expected s or u"}},
        {"ci uz,1000,10", {"Invalid width: expected b, w, d or q"}},
        {"ci ubx,1000,10", {"Invalid swap: expected s"}},
        {"ci ub,8000,10,maincpu:data", {"No writable bytes found in this area"}},
        {"cheatlist", {"Use cheatinit before cheatlist"}},
        {"ci ub,1000,10", {"16" + intro}},
        {"ci uw,1000,10", {"8" + intro}},
        {"cr 1000,4", {"10" + intro}},
        {"ci ubsq,1000,10", {"16" + intro}},
        {"ci sw,1000,4", {"2" + intro}},
        {"ci ,1000,4", {"2" + intro}},
    };
    for (row const &r : before)
        EXPECT_EQ(rig.run(r.line), r.out) << r.line;
    // The empty format kept signed words.
    program.write_word(0x1000, 0xfffe);
    // As a signed word fffe is -2, which is below 0; read as unsigned it would not have been
    // found.
    EXPECT_EQ(rig.run("cheatnext lt,0"), (lines{"Address=1000 Start=0000 Current=FFFE", "1 cheats found"}));

    // Steps over sixteen bytes.
    for (offs_t a = 0x1000; a < 0x1010; ++a)
        program.write_byte(a, 0);
    EXPECT_EQ(rig.run1("ci ub,1000,10"), "16" + intro);
    program.write_byte(0x1003, 5);
    program.write_byte(0x1004, 5);
    program.write_byte(0x1005, 9);
    EXPECT_EQ(rig.run1("cheatnext all"), "16 cheats found");
    EXPECT_EQ(rig.run1("cheatnext eq"), "16 cheats found");
    // With a value given, the current byte is compared with it and not with the previous one.
    // Three of the sixteen are no longer 0, which leaves 13.
    EXPECT_EQ(rig.run1("cheatnext eq,0"), "13 cheats found");
    EXPECT_EQ(rig.run1("cheatnext same"), "Invalid condition type");
    EXPECT_EQ(rig.run1("cheatnext Eq"), "13 cheats found");
    // Undo goes back one search at a time and reports how many candidates return: 0, 3, 0 and 0
    // for the four that ran. The rejected condition took no undo step, so the fifth undo finds
    // nothing left.
    EXPECT_EQ(rig.run1("cheatundo"), "0 cheat reactivated");
    EXPECT_EQ(rig.run1("cheatundo"), "3 cheat reactivated");
    EXPECT_EQ(rig.run1("cheatundo"), "0 cheat reactivated");
    EXPECT_EQ(rig.run1("cheatundo"), "0 cheat reactivated");
    EXPECT_EQ(rig.run1("cheatundo"), "Maximum undo reached");

    // 1003 drops by one; then 1005 changes by 4.
    program.write_byte(0x1003, 4);
    program.write_byte(0x1005, 5);
    // Changes are measured from the previous search. 1003 went from 5 to 4 and fits, while 1005
    // went from 9 to 5, a drop of 4, and does not.
    EXPECT_EQ(rig.run("cn -,1"), (lines{"Address=1003 Start=00 Current=04", "1 cheats found"}));
    EXPECT_EQ(rig.run1("cu"), "15 cheat reactivated");
    program.write_byte(0x1005, 9);
    // The value of 1005 went from 5 back to 9, a change of 4. The 5 was recorded by the search
    // just undone, so undo brings candidates back but keeps the values that search stored.
    EXPECT_EQ(rig.run("cn ~,4"), (lines{"Address=1005 Start=00 Current=09", "1 cheats found"}));
    EXPECT_EQ(rig.run1("cu"), "15 cheat reactivated");
    // Nothing was written since the last search, so no value can have dropped and every candidate
    // is ruled out; the undo then returns all sixteen.
    EXPECT_EQ(rig.run1("cn DECREASE"), "0 cheats found");
    EXPECT_EQ(rig.run1("cu"), "16 cheat reactivated");
    program.write_byte(0x1003, 1);
    program.write_byte(0x1004, 2);
    program.write_byte(0x1005, 3);
    EXPECT_EQ(rig.run("cn ne"), (lines{"Address=1003 Start=00 Current=01", "Address=1004 Start=00 Current=02",
                                       "Address=1005 Start=00 Current=03", "3 cheats found"}));
    // Against the first values, the symbols exactly.
    EXPECT_EQ(rig.run("cnf >,2"), (lines{"Address=1005 Start=00 Current=03", "1 cheats found"}));

    // Swapped words show memory's own byte order.
    program.write_word(0x1000, 0x1234);
    EXPECT_EQ(rig.run1("ci uws,1000,2"), "1" + intro);
    EXPECT_EQ(rig.run("cl"), (lines{"Address=1000 Start=1234 Current=1234"}));

    // 150 RAM entries: the first hundred count; blocks with 8 address and 2 value digits.
    rig.console().set_visible_cpu(&rig.cpu("widecpu"));
    EXPECT_EQ(rig.run1("ci ub"), "1600 cheat locations initialized for Debugger Rig CPU ':widecpu' program space");
    // 0x205 lies in the third RAM entry, well inside the first hundred that are searched.
    rig.cpu("widecpu").space_ptr(0)->write_byte(0x205, 0x42);
    EXPECT_EQ(rig.run("cn gt,41"), (lines{"Address=00000205 Start=00 Current=42", "1 cheats found"}));
    EXPECT_EQ(rig.run("cl cheats.xml"), lines{});
    std::string const blocks = read_file("cheats.xml");
    // Each remaining candidate becomes one block. The description shows the current value 42, and
    // the action sets the starting value 00, written with the CPU's tag and the address in eight
    // digits.
    EXPECT_EQ(blocks, "  <cheat desc=\"Possibility 1: 00000205 (42)\">\n"
                      "    <script state=\"run\">\n"
                      "      <action>:widecpu.pb@0x00000205=0x00</action>\n"
                      "    </script>\n"
                      "  </cheat>\n\n");
    // The file holds bare blocks without a common parent, so they are put inside one element
    // before xmllint is asked whether the XML is well formed.
    write_file("wrapped.xml", "<zelkcheat>\n" + blocks + "</zelkcheat>\n");
    EXPECT_EQ(run_command("xmllint --noout wrapped.xml").status, 0);
    EXPECT_EQ(rig.run1("cl nodir/c.xml"), "Error opening file 'nodir/c.xml'");
    if (std::filesystem::exists("/dev/full"))
    {
        EXPECT_EQ(rig.run1("cl /dev/full"), "Error writing file '/dev/full'");
    }
}

//-------------------------------------------------
// help
//-------------------------------------------------

TEST(DebuggerHelpDeathTest, LookupFillsOnlyAsFarAsNeeded)
{
    // The threadsafe style starts the test program again for the child, so the lookup there begins
    // in a process that has not used the help yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 if no topic was loaded at first, two were after
    // looking up "general", and more than 100 after "unmount".
    EXPECT_EXIT(
        {
            bool const empty = debug_help_topics_loaded() == 0;
            debug_get_help("general");
            bool const partial = debug_help_topics_loaded() == 2;
            debug_get_help("unmount");
            std::size_t const all = debug_help_topics_loaded();
            std::exit(empty && partial && all > 100 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DebuggerHelp, Lookup)
{
    std::string const top = debug_get_help("");
    EXPECT_TRUE(top.starts_with("\nZELK Debugger Help\n  help [<topic>]"));
    struct row
    {
        char const *request;
        std::string text;
    };
    // A request has to match from the start of a topic's name, so rw, which appears inside
    // rewind[rw], gives the top page, while rew finds it. An exact name beats longer ones, as
    // print does over printf. pcatmemd leads to the topic of pcatmem and // to that of comadd.
    // Several matches give a list of suggestions.
    row const rows[] = {
        {"xyz", top},
        {"rw", top},
        {"ss", top},
        {"/*", top},
        {"cls", top},
        {"cpulist", top},
        {"exception points", top},
        {"PRINT", debug_get_help("print")},
        {"rew", debug_get_help("rewind[rw]")},
        {"pcatmemd", debug_get_help("pcatmem")},
        {"//", debug_get_help("comadd")},
        {"exception", debug_get_help("exceptionpoints")},
        {"pri", "Ambiguous help request, did you mean:\n  help print?\n  help printf?\n"},
        {"state", "Ambiguous help request, did you mean:\n  help stateload[sl]?\n  help statesave[ss]?\n"},
        {"wpd", "Ambiguous help request, did you mean:\n  help wpdisable?\n  help wpdset?\n"},
    };
    // Most expected texts are themselves looked up by full topic name, so this compares ways of
    // asking; the text of "do" is checked literally below.
    for (row const &r : rows)
        EXPECT_EQ(debug_get_help(r.request), r.text) << r.request;
    EXPECT_EQ(
        std::string(debug_get_help("do")),
        "\n  do <expression>\n\nThe do command simply evaluates the given <expression>. This is typically used to "
        "set or modify variables.\n\nExamples:\n\ndo pc = 0\n  Sets the register 'pc' to 0.\n");
    EXPECT_TRUE(std::string(debug_get_help("print")).starts_with("\n  print <item>[,...]\n\nThe print command"));
}

TEST(DebuggerHelp, EveryCommandHasItsUsage)
{
    command_rig rig;
    // Topics named differently from their command.
    std::map<std::string, std::string> const renamed = {
        {"rewind", "rewind[rw]"}, {"statesave", "statesave[ss]"}, {"stateload", "stateload[sl]"}};
    // These commands have no topic, so asking for them has to give the top page. A command that
    // gains a topic must leave this list or the comparison fails.
    std::set<std::string> const without = {"help", "cls", "exit", "cpulist", "suspend", "resume", "input", "dumpkbd",
                                           "helpcustom", "condump", "/*",
                                           // short names that begin no topic
                                           "ci", "cl", "cn", "cnf", "cr", "cu", "fd", "gp", "rw", "sl", "ss"};
    std::string const top = debug_get_help("");
    for (auto const &command : rig.console().registered_commands())
    {
        std::string const name(command.name);
        // For the three renamed commands the full topic name is asked for; the others are looked
        // up by the command's own name.
        std::string const tag = renamed.count(name) ? renamed.at(name) : name;
        std::string const text = debug_get_help(tag);
        if (without.count(name))
        {
            EXPECT_EQ(text, top) << name;
            continue;
        }
        if (text.starts_with("Ambiguous"))
        {
            // An alias such as s or bp: one of the candidates is the command it stands for.
            EXPECT_NE(text.find("  help "), std::string::npos) << name;
            continue;
        }
        // A real topic begins with a newline and has an indented usage line, and differing from
        // the top page shows that the lookup did not fall back.
        EXPECT_TRUE(text.starts_with("\n")) << name;
        EXPECT_NE(text, top) << name;
        EXPECT_NE(text.find("\n  "), std::string::npos) << name;
    }
    // Through the console, wrapped at 80 columns.
    lines const out = rig.run("help pri");
    // The text ends in a newline, which gives the empty fourth line.
    EXPECT_EQ(out, (lines{"Ambiguous help request, did you mean:", "  help print?", "  help printf?", ""}));
    for (std::string const &line : rig.run("help expressions"))
        EXPECT_LE(line.size(), 80u) << line;
}

} // namespace
