/*
 * Runs short programs on a rig CPU under the debugger and checks where it stops, what is printed
 * and what is recorded, for stepping, points, tracing, code comments and the state shared by the
 * CPUs. Many tests use a session, which answers a stop with the next queued action and so carries
 * the CPU from one stop to the next; others work on the debug object or the address space
 * directly. The two disabled tests are bodies for child processes, started by the tests that
 * follow them to look at the files left after a fault or a failed write.
 */
#include "emu/debug/debugcpu.h"

#include "emu/memory/addrmap.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugger.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/emuopts.h"
#include "emu/debug/points.h"
#include "emu/schedule.h"
#include "emu/screen.h"

#include "lib/osdcore/osdcore.h"

#include "tests/support/childprocess.h"
#include "tests/support/debugrig.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace zelk::test;

// The rig program. Executed in order: 00 02 20 22 24 04 06 08 30 32 0A 0C 0E 14 16 18 18 ...
std::vector<u16> const PROGRAM = {
    0x6000, // 00 mov #0,r0
    0x2010, // 02 call $20
    0x7000, // 04 inc r0
    0x3018, // 06 calld $30
    0x7000, // 08 inc r0 (the slot)
    0x500c, // 0A bz $18 (falls through)
    0x6000, // 0C mov #0,r0
    0x500a, // 0E bz $14 (taken)
    0x0000, // 10 nop
    0x0000, // 12 nop
    0xa042, // 14 trap #42
    0xb000, // 16 priv
    0x100c, // 18 jmp $18
};
// Addresses count bytes and an instruction takes two, so the third word here is at 24. Jump and
// call operands hold half the target: 0x2010 calls 20, and 0x3018 calls 30.
std::vector<u16> const SUB1 = {0x7000, 0x7000, 0x4000}; // 20 inc, 22 inc, 24 ret
// Reached through calld, whose following instruction, the slot at 08, runs before the first one
// here. The return therefore goes to 0A.
std::vector<u16> const SUB2 = {0x7000, 0x4000};         // 30 inc, 32 ret

struct stop
{
    // The instruction about to run, not the one that caused the stop: a trap at 14 is seen here as
    // 16.
    offs_t pc;
    std::vector<std::string> lines; // printed since the previous stop
    bool first;
};

// Drives the rig's CPU through the scheduler: at each stop the next action runs (a command a
// front end would give); once they are used up the machine is asked to exit.
class session
{
public:
    using action = std::function<void(device_debug &)>;

    // The host's callback keeps a pointer to this session, so a session must not be copied or
    // moved once it is made. The programs are in memory before the first slice runs.
    explicit session(debug_rig &rig) : m_rig(rig)
    {
        rig.load(0, PROGRAM);
        rig.load(0x20, SUB1);
        rig.load(0x30, SUB2);
        // Leaves the banner out of the lines of the first stop.
        m_mark = rig.lines().size();
        rig.host().on_wait_for_debugger = [this](device_t &device, bool first)
        {
            // The stop is recorded before its action runs, so output caused by the action counts
            // for the next stop.
            std::vector<std::string> lines = m_rig.lines();
            stops.push_back({m_rig.cpu().m_pc,
                             std::vector<std::string>(lines.begin() + std::ptrdiff_t(m_mark), lines.end()), first});
            m_mark = lines.size();
            // The action gets the debug object of the device that stopped. With five actions there
            // are six stops: the sixth finds none left and schedules the exit.
            if (m_next < m_actions.size())
                m_actions[m_next++](*device.debug());
            else
                m_rig.running().schedule_exit();
        };
    }

    // Runs until the exit is pending or the slices are used up. The limit is what ends a test
    // whose CPU does not stop again. Stops are added to those already recorded.
    std::vector<stop> const &run(std::vector<action> actions, int slices = 20)
    {
        m_actions = std::move(actions);
        m_next = 0;
        for (int i = 0; i < slices && !m_rig.running().exit_pending(); ++i)
            m_rig.running().scheduler().timeslice();
        return stops;
    }

    std::vector<offs_t> pcs() const
    {
        std::vector<offs_t> result;
        for (stop const &s : stops)
            result.push_back(s.pc);
        return result;
    }

    std::vector<stop> stops;

private:
    debug_rig &m_rig;
    std::vector<action> m_actions;
    std::size_t m_next = 0;
    // Number of console lines already given to a stop.
    std::size_t m_mark = 0;
};

TEST(DeviceDebug, SteppingOverAndOut)
{
    debug_rig rig;
    session s(rig);
    s.run({
        [](device_debug &d) { d.single_step(1); },      // 00 -> 02
        [](device_debug &d) { d.single_step_over(1); }, // over the call -> 04
        [](device_debug &d) { d.single_step_over(1); }, // 04 -> 06
        [](device_debug &d) { d.single_step_over(1); }, // over the call and its slot -> 0A
        [](device_debug &d) { d.single_step(3); },      // 0A 0C 0E -> 14
    });
    EXPECT_EQ(s.pcs(), (std::vector<offs_t>{0x00, 0x02, 0x04, 0x06, 0x0a, 0x14}));
    EXPECT_TRUE(s.stops[0].first);
    EXPECT_TRUE(s.stops[0].lines.empty()); // the first stop says nothing
    for (std::size_t i = 1; i < s.stops.size(); ++i)
    {
        EXPECT_TRUE(s.stops[i].first);
        EXPECT_TRUE(s.stops[i].lines.empty()) << i;
    }
    // The called code ran: two increments in the first subroutine, one in the slot and one in
    // the second.
    EXPECT_EQ(rig.cpu().m_r0, 0u);
    // The mov at 0C has cleared r0 again, so the called code is checked through the history of
    // executed addresses.
    device_debug &debug = rig.debug();
    EXPECT_EQ(debug.history_pc(0), std::make_pair(offs_t(0x14), true));
    EXPECT_EQ(debug.history_pc(-1), std::make_pair(offs_t(0x0e), true));
    // Fourteen addresses were hooked, called code included: 00 02 20 22 24 04 06 08 30 32 0A 0C 0E
    // 14. Position 0 is the newest and -13 the oldest. Outside that range, or for a positive
    // position, the second member is false.
    EXPECT_EQ(debug.history_pc(-13), std::make_pair(offs_t(0x00), true));
    EXPECT_FALSE(debug.history_pc(-14).second);
    EXPECT_FALSE(debug.history_pc(1).second);
}

// A long step refreshes the views every hundred steps within one slice: the exit request is
// heard at the next refresh, and the step ends there.
TEST(DeviceDebug, ALongStepHearsTheExitRequest)
{
    debug_rig rig;
    session s(rig);
    rig.load(0x40, {0x9100, 0x1020}); // 40 st r0,@100; 42 jmp $40
    int stores = 0;
    // The tap counts the stores and raises the exit request from within the slice, at the 500th.
    rig.cpu().space_ptr(0)->install_write_tap(0x100, 0x101, 0, "exit",
                                              [&](offs_t, u16 &, u16)
                                              {
                                                  if (++stores == 500)
                                                      osd_request_exit();
                                              });
    s.run({[&](device_debug &d)
           {
               rig.cpu().m_pc = 0x40;
               // Asks for 1,048,576 instructions, about 524,288 stores, which is far past the 550
               // allowed below.
               d.single_step(0x100000);
           }},
          200);
    // Takes the process-wide request, if it is still there, before any check can fail, so that it
    // does not reach a later test.
    bool const left = osd_take_exit_request();
    EXPECT_FALSE(left);
    EXPECT_TRUE(rig.running().exit_pending());
    EXPECT_EQ(rig.debug().flags() & device_debug::DF_STEP_ANY, 0u);
    // Two instructions a store: the refresh within a hundred steps ended it.
    EXPECT_LE(stores, 500 + 50);
}

// A slice cut short (a timer due, a trigger) drops the counter and the cycles granted alike:
// the hooked instruction keeps its start, and one hooked after the cut, as a core that runs on
// would hook it, counts from the new start.
TEST(DeviceDebug, TotalsAcrossASliceCutShort)
{
    debug_rig rig;
    rig.load(0x40, {0x9100, 0x1020}); // 40 st r0,@100; 42 jmp $40
    device_debug &debug = rig.debug();
    bool cut = false;
    // The variables start at values that would fail the checks, so a tap that did not run cannot
    // pass for a result.
    u64 before = ~u64(0), kept = 0, expected = 0, after = 0;
    rig.cpu().space_ptr(0)->install_write_tap(0x100, 0x101, 0, "cut",
                                              [&](offs_t, u16 &, u16)
                                              {
                                                  // Acts at the first store only; the program goes on
                                                  // storing in its loop until the time is up.
                                                  if (std::exchange(cut, true))
                                                      return;
                                                  before = debug.symtable().value("totalcycles");
                                                  rig.cpu().abort_timeslice();
                                                  // Read straight after the cut: cycles granted and
                                                  // counter have both dropped, so the total must not
                                                  // have moved.
                                                  kept = debug.symtable().value("totalcycles");
                                                  // The CPU's own count is the reference for the
                                                  // instruction hooked next.
                                                  expected = rig.cpu().total_cycles();
                                                  debug.instruction_hook(0x42);
                                                  after = debug.symtable().value("totalcycles");
                                              });
    rig.cpu().m_pc = 0x40;
    // No session answers stops in this test, so the CPU is set running by hand before time
    // advances.
    rig.cpu_state().set_execution_running();
    rig.machine().run_until(rig.running().time() + attotime::from_usec(100));
    ASSERT_TRUE(cut);
    EXPECT_EQ(before, 0u); // the first instruction
    EXPECT_EQ(kept, before);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(debug.history_pc(0).first, 0x42u);
}

TEST(DeviceDebug, RunningOutAndToAddresses)
{
    debug_rig rig;
    session s(rig);
    s.run({
        [](device_debug &d) { d.single_step(2); },    // into the subroutine -> 20
        [](device_debug &d) { d.single_step_out(); }, // -> 04, after the return
        [](device_debug &d) { d.go(0x16); },
    });
    EXPECT_EQ(s.pcs(), (std::vector<offs_t>{0x00, 0x20, 0x04, 0x16}));
    // A finished step says nothing, while a run to an address names its temporary breakpoint, in
    // hexadecimal, and the CPU by its full tag.
    EXPECT_EQ(s.stops[3].lines, std::vector<std::string>{"Stopped at temporary breakpoint 16 on CPU ':maincpu'"});
}

// What a memory access asks for within a slice (a tap here, as a watchpoint's action or a script
// would) acts at the next instruction; the cycle symbols hold between stops.
TEST(DeviceDebug, RequestsMadeWithinASliceActAtTheNextInstruction)
{
    using debug_action = std::function<void(device_debug &, debugger_cpu &)>;
    struct row
    {
        char const *name;
        debug_action before; // at the first stop
        debug_action within; // at the store
        offs_t stop_pc;      // 0: no stop
        std::vector<std::string> lines;
    };
    debug_action const none = [](device_debug &, debugger_cpu &) {};
    // The store is at 42, so 44 is the first instruction at which a request made by it can take
    // effect. Rows that stop at 46 wait for a condition or an address.
    row const rows[] = {
        {"a breakpoint",
         none,
         [](device_debug &d, debugger_cpu &) { d.breakpoint_set(0x44); },
         0x44,
         {"Stopped at breakpoint 1"}},
        {"a breakpoint beside one far away",
         [](device_debug &d, debugger_cpu &) { d.breakpoint_set(0x200); },
         [](device_debug &d, debugger_cpu &) { d.breakpoint_set(0x44); },
         0x44,
         {"Stopped at breakpoint 2"}},
        {"conditional breakpoints",
         none,
         [](device_debug &d, debugger_cpu &)
         {
             // r0 is 5 when the instruction at 44 is hooked and becomes 6 when that has run. The
             // first breakpoint is therefore passed over and the second one, at 46, stops.
             d.breakpoint_set(0x44, "r0 == 6");
             d.breakpoint_set(0x46, "r0 == 6");
         },
         0x46,
         {"Stopped at breakpoint 2"}},
        {"a registerpoint",
         none,
         [](device_debug &d, debugger_cpu &) { d.registerpoint_set("r0 == 6"); },
         0x46,
         {"Stopped at registerpoint 1"}},
        {"a stop", none, [](device_debug &, debugger_cpu &cpu) { cpu.set_execution_stopped(); }, 0x44, {}},
        {"a step", none, [](device_debug &d, debugger_cpu &) { d.single_step(); }, 0x44, {}},
        {"a temporary breakpoint",
         none,
         [](device_debug &d, debugger_cpu &) { d.go(0x46); },
         0x46,
         {"Stopped at temporary breakpoint 46 on CPU ':maincpu'"}},
        {"PC tracking", none, [](device_debug &d, debugger_cpu &) { d.set_track_pc(true); }, 0, {}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.name);
        debug_rig rig;
        session s(rig);
        // The code lies at 40, 42, 44, 46 and 48, and the last instruction jumps to itself, so a
        // row that does not stop stays within known code.
        rig.load(0x40, {0x6005, 0x9100, 0x7000, 0x7000, 0x1024}); // mov #5,r0; st r0,@100; inc; inc; jmp $48
        device_debug &debug = rig.debug();
        bool stored = false;
        rig.cpu().space_ptr(0)->install_write_tap(0x100, 0x101, 0, "within",
                                                  [&](offs_t, u16 &, u16)
                                                  {
                                                      // The tap runs within the instruction at 42, after
                                                      // its hook, which is why PC tracking switched on
                                                      // here does not record 42.
                                                      if (!std::exchange(stored, true))
                                                          r.within(debug, rig.cpu_state());
                                                  });
        u64 total = ~u64(0), last = ~u64(0);
        s.run({[&](device_debug &d)
               {
                   rig.cpu().m_pc = 0x40;
                   r.before(d, rig.cpu_state());
                   d.go();
               },
               [&](device_debug &d)
               {
                   // Read at the stop itself: the cycle symbols have to keep their values while
                   // the CPU stands still.
                   total = d.symtable().value("totalcycles");
                   last = d.symtable().value("lastinstructioncycles");
               }});
        ASSERT_TRUE(stored);
        if (!r.stop_pc)
        {
            // The store's row that asks for no stop has the first one only; the run then ends by
            // its limit of slices.
            EXPECT_EQ(s.stops.size(), 1u);
            EXPECT_TRUE(debug.track_pc_visited(0x44));
            EXPECT_TRUE(debug.track_pc_visited(0x48));
            EXPECT_FALSE(debug.track_pc_visited(0x42)); // its hook came before the store
            continue;
        }
        // The second action only reads, so the CPU stays stopped and the host is called once more.
        // That third call finds no action left and schedules the exit.
        ASSERT_EQ(s.stops.size(), 3u);
        EXPECT_EQ(s.stops[1].pc, r.stop_pc);
        EXPECT_EQ(s.stops[1].lines, r.lines);
        // One cycle an instruction from 0x40, the first stop's at none run.
        EXPECT_EQ(total, (r.stop_pc - 0x40) / 2);
        EXPECT_EQ(last, 1u);
    }
}

TEST(DeviceDebug, BranchesTakenAndNot)
{
    // bz looks at r0. It is 5 at 0A, after five increments, so that branch falls through; the mov
    // at 0C makes it 0, so the one at 0E is taken.
    for (bool const taken : {true, false})
    {
        SCOPED_TRACE(taken);
        debug_rig rig;
        session s(rig);
        s.run({[taken](device_debug &d) { d.go_branch(taken, ""); }});
        // The first conditional branch falls through at 0A; the one at 0E is taken to 14.
        EXPECT_EQ(s.pcs(), (std::vector<offs_t>{0x00, taken ? offs_t(0x14) : offs_t(0x0c)}));
    }
    // A condition that never holds lets every branch go.
    debug_rig rig;
    session s(rig);
    // r0 does not reach 77 in this program, so the CPU ends in its loop at 18. No second stop
    // comes, the go_vblank action is not reached, and the limit of three slices ends the run.
    s.run({[](device_debug &d) { d.go_branch(true, "r0 == 77"); }, [](device_debug &d) { d.go_vblank(); }}, 3);
    EXPECT_EQ(s.pcs(), (std::vector<offs_t>{0x00}));
}

TEST(DeviceDebug, ExceptionsPrivilegeAndTime)
{
    {
        debug_rig rig;
        session s(rig);
        // The trap is at 14, and r0 is 0 there because of the mov at 0C. The message gives the
        // address of the trap, and the stop follows at the next instruction, 16.
        s.run({[](device_debug &d) { d.go_exception(0x42, "r0 == 0"); }});
        ASSERT_EQ(s.stops.size(), 2u);
        EXPECT_EQ(s.stops[1].pc, 0x16u);
        EXPECT_EQ(s.stops[1].lines,
                  std::vector<std::string>{"Stopped on exception (CPU ':maincpu', exception 42, PC=14)"});
    }
    {
        // A condition that fails to evaluate stops nothing and looks at no exceptionpoint.
        debug_rig rig;
        session s(rig);
        rig.debug().exceptionpoint_set(0x42);
        // The point set above would stop at the same exception if it were looked at. The single
        // recorded stop shows that the failed condition ended the search.
        s.run({[](device_debug &d) { d.go_exception(0x42, "1 / 0"); }}, 3);
        EXPECT_EQ(s.pcs(), (std::vector<offs_t>{0x00}));
    }
    {
        debug_rig rig;
        session s(rig);
        // The instruction at 16 changes the privilege; the stop is at the one after it, 18.
        s.run({[](device_debug &d) { d.go_privilege(""); }});
        ASSERT_EQ(s.stops.size(), 2u);
        EXPECT_EQ(s.stops[1].pc, 0x18u);
        EXPECT_EQ(s.stops[1].lines, std::vector<std::string>{"Stopped due to privilege change"});
    }
    {
        debug_rig rig;
        session s(rig);
        // Four steps run 00, 02, 20 and 22 and stop at 24. An interval of 0 is over at once, so
        // only the return at 24 runs before the next stop.
        s.run({[](device_debug &d) { d.single_step(4); }, [](device_debug &d) { d.go_milliseconds(0); }});
        ASSERT_EQ(s.stops.size(), 3u);
        EXPECT_EQ(s.stops[1].pc, 0x24u);
        EXPECT_EQ(s.stops[2].pc, 0x04u); // the next instruction
        ASSERT_EQ(s.stops[2].lines.size(), 1u);
        // Only the start is compared, since the rest of the line is the time itself.
        EXPECT_TRUE(s.stops[2].lines[0].starts_with("Stopped at time interval ")) << s.stops[2].lines[0];
    }
}

//-------------------------------------------------
// points
//-------------------------------------------------

TEST(DeviceDebug, BreakpointsAtOneAddress)
{
    struct row
    {
        char const *name;
        std::function<void(device_debug &)> setup;
        std::vector<std::string> lines;
    };
    // The rows share one stopping address, 0C, and differ in the points that lie there or watch
    // for it. Indices start at 1 in the order of setting, so the messages show which point acted.
    row const rows[] = {
        {"first disabled",
         [](device_debug &d)
         {
             // breakpoint_set() returns the index that the enable call takes. The disabled point
             // keeps index 1, so the one that stops is number 2.
             d.breakpoint_enable(d.breakpoint_set(0x0c), false);
             d.breakpoint_set(0x0c);
         },
         {"Stopped at breakpoint 2"}},
        {"first false",
         [](device_debug &d)
         {
             // A false condition does not end the search at this address: the next breakpoint is
             // tried.
             d.breakpoint_set(0x0c, "r0 == 99");
             d.breakpoint_set(0x0c);
         },
         {"Stopped at breakpoint 2"}},
        {"first hits",
         [](device_debug &d)
         {
             // The first hit ends the search among the breakpoints: the second one, without a
             // condition, adds no message.
             d.breakpoint_set(0x0c, "1", "xprint 1");
             d.breakpoint_set(0x0c);
         },
         {"Stopped at breakpoint 1"}},
        {"and a registerpoint",
         [](device_debug &d)
         {
             d.breakpoint_set(0x0c);
             // Registerpoints are looked at even after a breakpoint has hit, so both messages
             // appear. The c in the condition is hexadecimal, address 0C.
             d.registerpoint_set("curpc == c");
         },
         {"Stopped at breakpoint 1", "Stopped at registerpoint 1"}},
        {"a registerpoint enabled again, beside a breakpoint elsewhere",
         [](device_debug &d)
         {
             d.breakpoint_set(0x200);
             int const rp = d.registerpoint_set("curpc == c");
             d.registerpoint_enable(rp, false);
             d.registerpoint_enable(rp, true);
         },
         {"Stopped at registerpoint 1"}},
        {"two registerpoints: the newest acts",
         [](device_debug &d)
         {
             // The newest registerpoint is tried first and its hit ends the search, so the older
             // one with the same condition says nothing.
             d.registerpoint_set("curpc == c");
             d.registerpoint_set("curpc == c");
         },
         {"Stopped at registerpoint 2"}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.name);
        debug_rig rig;
        // The action in "first hits" needs a command that exists, and commands can be registered
        // only in the INIT phase.
        rig.machine().set_phase(machine_phase::INIT);
        rig.console().register_command("xprint", 0, 0, 1, [](auto const &) {});
        rig.machine().set_phase(machine_phase::RUNNING);
        session s(rig);
        r.setup(rig.debug());
        s.run({[](device_debug &d) { d.go(); }});
        ASSERT_EQ(s.stops.size(), 2u);
        EXPECT_EQ(s.stops[1].pc, 0x0cu);
        EXPECT_EQ(s.stops[1].lines, r.lines);
    }
}

TEST(DeviceDebug, AnActionThatResumesSaysNothing)
{
    debug_rig rig;
    rig.machine().set_phase(machine_phase::INIT);
    rig.console().register_command("xresume", 0, 0, 0,
                                   [&rig](auto const &) { rig.cpu_state().set_execution_running(); });
    rig.machine().set_phase(machine_phase::RUNNING);
    session s(rig);
    device_debug &debug = rig.debug();
    // Null instead of a condition makes the breakpoint unconditional.
    debug.breakpoint_set(0x0c, nullptr, "xresume");
    int const rp = debug.registerpoint_set("curpc == c");
    s.run({[](device_debug &d) { d.go(); }});
    ASSERT_EQ(s.stops.size(), 2u);
    // The breakpoint resumed and said nothing; the registerpoint still looked and stopped.
    EXPECT_EQ(s.stops[1].lines, std::vector<std::string>{util::string_format("Stopped at registerpoint %X", rp)});
    // A breakpoint whose action has set the CPU running is not kept as the one that triggered.
    EXPECT_EQ(debug.take_triggered_breakpoint(), nullptr);
}

TEST(DeviceDebug, PointIndicesAndLiveFlags)
{
    debug_rig rig;
    device_debug &debug = rig.debug();
    EXPECT_EQ(debug.breakpoint_set(0x10), 1);
    EXPECT_EQ(debug.breakpoint_set(0x12), 2);
    EXPECT_TRUE(debug.breakpoint_clear(2));
    EXPECT_FALSE(debug.breakpoint_clear(2));
    EXPECT_EQ(debug.breakpoint_set(0x12), 3); // never reused
    // Registerpoints and exceptionpoints here start at 1 although breakpoints 1 to 3 have been
    // given out: the kinds are numbered apart.
    EXPECT_EQ(debug.registerpoint_set("1"), 1);
    EXPECT_EQ(debug.exceptionpoint_set(5), 1);
    try
    {
        debug.breakpoint_set(0x14, "(");
        ADD_FAILURE() << "a bad condition was accepted";
    }
    catch (expression_error const &)
    {
    }
    EXPECT_EQ(debug.breakpoint_set(0x14), 5); // the failed set used its index
    // Three are left, with the indices 1, 3 and 5: number 2 was cleared, and number 4 went to the
    // set that failed.
    EXPECT_EQ(debug.breakpoint_list().size(), 3u);

    // Live while any breakpoint or registerpoint is enabled.
    EXPECT_TRUE(debug.flags() & device_debug::DF_LIVE_POINTS);
    debug.breakpoint_enable_all(false);
    EXPECT_TRUE(debug.flags() & device_debug::DF_LIVE_POINTS); // the registerpoint
    debug.registerpoint_enable(1, false);
    EXPECT_FALSE(debug.flags() & device_debug::DF_LIVE_POINTS);
    // Enabling one breakpoint is enough to bring the flag back, although the registerpoint is
    // still disabled.
    debug.breakpoint_enable(3, true);
    EXPECT_TRUE(debug.flags() & device_debug::DF_LIVE_POINTS);
    debug.breakpoint_clear_all();
    EXPECT_FALSE(debug.flags() & device_debug::DF_LIVE_POINTS);
    EXPECT_EQ(debug.breakpoint_find(0x10), nullptr);

    // Exceptionpoints by number, compared unsigned: -1 lists last.
    debug.exceptionpoint_set(-1);
    debug.exceptionpoint_set(0x42);
    std::vector<int> types;
    for (auto const &[number, ep] : debug.exceptionpoint_list())
        types.push_back(ep->type());
    EXPECT_EQ(types, (std::vector<int>{5, 0x42, -1}));
}

TEST(DeviceDebug, Exceptionpoints)
{
    debug_rig rig;
    session s(rig);
    device_debug &debug = rig.debug();
    // This one is looked at for the same exception, but r0 is 0 at the trap, so its condition
    // fails and the next point with that number is tried.
    debug.exceptionpoint_set(0x42, "r0 == 9");
    int const hit = debug.exceptionpoint_set(0x42, "r0 == 0");
    s.run({[](device_debug &d) { d.go(); }});
    ASSERT_EQ(s.stops.size(), 2u);
    EXPECT_EQ(s.stops[1].pc, 0x16u);
    EXPECT_EQ(s.stops[1].lines, std::vector<std::string>{
                                    util::string_format("Stopped at exception point %X (CPU ':maincpu', PC=14)", hit)});
}

//-------------------------------------------------
// watchpoints
//-------------------------------------------------

TEST(Watchpoint, PiecesOfARange)
{
    struct row
    {
        endianness_t endian;
        offs_t address, length;
        std::vector<std::tuple<offs_t, offs_t, u64>> pieces;
    };
    // A range is cut at the 32-bit words of the bus. 1001 to 1006 touches the words at 1000 and
    // 1004: little-endian, the first byte lies in the low bits, so the masks are ffffff00 and
    // 00ffffff; big-endian, it lies in the high bits and the masks swap. Twelve bytes from 1001
    // end at 100C and need three pieces: a partial word, the whole words 1004 to 100B, and one
    // byte.
    row const rows[] = {
        {endianness_t::little, 0x1001, 6, {{0x1000, 0x1003, 0xffffff00}, {0x1004, 0x1007, 0x00ffffff}}},
        {endianness_t::big, 0x1001, 6, {{0x1000, 0x1003, 0x00ffffff}, {0x1004, 0x1007, 0xffffff00}}},
        {endianness_t::little, 0x1000, 12, {{0x1000, 0x100b, 0xffffffff}}},
        {endianness_t::little,
         0x1001,
         12,
         {{0x1000, 0x1003, 0xffffff00}, {0x1004, 0x100b, 0xffffffff}, {0x100c, 0x100f, 0x000000ff}}},
        {endianness_t::little, 0x1001, 1, {{0x1000, 0x1003, 0x0000ff00}}},
        {endianness_t::little, 0xfffe, 0, {{0xfffc, 0xffff, 0xffff0000}}}, // to the end of the space
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.address);
        debug_rig rig(
            [&r](machine_config &config)
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                cpu.set_spaces({{0, "program", r.endian, 32, 16}});
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            });
        device_debug &debug = rig.debug();
        int const index = debug.watchpoint_set(*rig.cpu().space_ptr(0), read_or_write::READ, r.address, r.length);
        // The lists are kept by space: the first index is the space number, the second the place
        // in that space's list.
        debug_watchpoint const &wp = *debug.watchpoint_vector()[0][0];
        EXPECT_EQ(wp.index(), index);
        std::vector<std::tuple<offs_t, offs_t, u64>> pieces;
        // A range needs at most a head, a middle and a tail. A mask of zero marks a piece not in
        // use.
        for (int i = 0; i < 3; ++i)
            if (wp.piece_mask(i))
                pieces.emplace_back(wp.piece_start(i), wp.piece_end(i), wp.piece_mask(i));
        EXPECT_EQ(pieces, r.pieces);
    }
}

// A little-endian byte-addressed 32-bit space, a read watchpoint on 0x1001-0x1006; accesses of
// the masks as the taps see them.
TEST(Watchpoint, AccessesAndTheirMessages)
{
    struct row
    {
        endianness_t endian;
        bool octal;
        int bits;
        offs_t address;
        std::string expected; // empty: no stop
    };
    // The bytes from 1000 on are 11, 22, 33 and so on. An access counts as a whole as soon as it
    // touches the watched range: the 32-bit read reports its own start, 1000, though that byte is
    // not watched. In an octal space both numbers are octal: 063 is 33 and 010002 is 1002.
    row const rows[] = {
        {endianness_t::little, false, 8, 0x1002, "Stopped at watchpoint 1 reading 33 from 1002"},
        {endianness_t::little, false, 32, 0x1000, "Stopped at watchpoint 1 reading 44332211 from 1000"},
        {endianness_t::little, false, 8, 0x1000, ""}, // the byte at 0x1000 is not watched
        {endianness_t::big, false, 16, 0x1002, "Stopped at watchpoint 1 reading 3344 from 1002"},
        {endianness_t::little, true, 8, 0x1002, "Stopped at watchpoint 1 reading 063 from 010002"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.address);
        debug_rig rig(
            [&r](machine_config &config)
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                cpu.set_spaces({{0, "program", r.endian, 16, 16}, {1, "data", r.endian, 32, 16, 0, 0, r.octal}});
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            });
        address_space &data = *rig.cpu().space_ptr(1);
        // Writes 11, 22 and so on up to 88, so the value in a message tells which bytes were read
        // and in which order.
        for (int i = 0; i < 8; ++i)
            data.write_byte(0x1000 + i, u8(0x11 * (i + 1)));
        debugger_cpu &cpu = rig.cpu_state();
        // Set running beforehand, so that the is_stopped() checks below can tell whether the hit
        // itself stopped the CPU.
        cpu.set_execution_running();
        device_debug &debug = rig.debug();
        debug.watchpoint_set(data, read_or_write::READ, 0x1001, 6);
        std::size_t const mark = rig.lines().size();
        if (r.bits == 8)
            data.read_byte(r.address);
        else if (r.bits == 16)
            data.read_word(r.address);
        else
            data.read_dword(r.address);
        std::vector<std::string> lines = console_lines_since(rig.running(), mark);
        if (r.expected.empty())
        {
            EXPECT_TRUE(lines.empty());
            EXPECT_FALSE(cpu.is_stopped());
            continue;
        }
        // Not the live device: the message alone, and the stop waits for its next slice.
        EXPECT_EQ(lines, std::vector<std::string>{r.expected});
        EXPECT_FALSE(cpu.is_stopped());
        // The hit has asked for this CPU to break; it is left pending because no slice is running.
        EXPECT_EQ(cpu.break_cpu(), &rig.cpu());
        // Taking the point hands it over, so the test also shows that the hit was recorded and not
        // just printed.
        EXPECT_NE(debug.take_triggered_watchpoint(), nullptr);
    }
}

TEST(Watchpoint, WhatTriggersNothingAndReinstalling)
{
    debug_rig rig;
    session s(rig);
    address_space &program = *rig.cpu().space_ptr(0);
    device_debug &debug = rig.debug();
    debugger_cpu &cpu = rig.cpu_state();
    cpu.set_execution_running();
    int const index = debug.watchpoint_set(program, read_or_write::WRITE, 0x100, 2);
    std::size_t const mark = rig.lines().size();

    // The debugger's own accesses: expressions, views.
    parsed_expression(debug.symtable(), "w@100 = 1234").execute();
    {
        // Works for as long as the object lives, so the braces limit it to this one write.
        running_machine::side_effects_disabler const disabler(&rig.running(), true);
        program.write_word(0x100, 0x5678);
    }
    EXPECT_TRUE(console_lines_since(rig.running(), mark).empty());

    // Disabled, then a handler installed into the space: no taps come back until enabled.
    EXPECT_TRUE(debug.watchpoint_enable(index, false));
    // Static, because the rig is destroyed after the variables declared later than it: the space
    // would otherwise still refer to memory that is gone. 0x80 words fill the 256 bytes from 200
    // to 2FF.
    static u16 block[0x80];
    program.install_ram_generic(0x200, 0x2ff, 0, 0, read_or_write::READWRITE, block);
    // Writes to the watched address after the new handler is in: a tap put back for the disabled
    // point would show here as a message.
    program.write_word(0x100, 1);
    EXPECT_TRUE(console_lines_since(rig.running(), mark).empty());
    EXPECT_TRUE(debug.watchpoint_enable(index, true));
    program.write_word(0x100, 2);
    EXPECT_EQ(console_lines_since(rig.running(), mark),
              std::vector<std::string>{"Stopped at watchpoint 1 writing 0002 to 0100"});

    EXPECT_TRUE(debug.watchpoint_clear(index));
    EXPECT_FALSE(debug.watchpoint_clear(index));
    EXPECT_EQ(debug.take_triggered_watchpoint(), nullptr); // it named the deleted one
}

TEST(Watchpoint, TheLiveDeviceStopsWithItsPc)
{
    debug_rig rig;
    session s(rig);
    // The store is at 40, the inc at 42 and the jump back to 42 at 44, so the watched address is
    // written once.
    rig.load(0x40, {0x9080, 0x7000, 0x1021}); // st r0,@$80; inc r0; jmp $42
    device_debug &debug = rig.debug();
    // r0 is still 0 when the CPU is sent to 40 at the first stop, so the condition holds at the
    // store.
    debug.watchpoint_set(*rig.cpu().space_ptr(0), read_or_write::WRITE, 0x80, 1, "wpdata == 0");
    s.run({[&rig](device_debug &d)
           {
               rig.cpu().m_pc = 0x40; // moved while stopped: the CPU goes on from there
               d.go();
           }});
    ASSERT_EQ(s.stops.size(), 2u);
    EXPECT_EQ(s.stops[1].lines, std::vector<std::string>{"Stopped at watchpoint 1 writing 00 to 0080 (PC=0040)"});
    // The store is completed before the stop, so the CPU stands at the next instruction while the
    // message names the storing one, 40.
    EXPECT_EQ(s.stops[1].pc, 0x42u);
    EXPECT_EQ(rig.cpu_state().global_symtable().value("wpaddr"), 0x80u);
    // Counted in bits: 8, which agrees with the two digits of the value in the message.
    EXPECT_EQ(rig.cpu_state().global_symtable().value("wpsize"), 8u);
}

TEST(Watchpoint, WriteTracking)
{
    debug_rig rig;
    device_debug &debug = rig.debug();
    address_space &program = *rig.cpu().space_ptr(0);
    debug.set_track_mem(true);
    // No program runs here. The record takes the writer's address from the CPU, so setting it by
    // hand decides what is stored.
    rig.cpu().m_pc = 0x10;
    program.write_word(0x300, 0x1234);
    rig.cpu().m_pc = 0x20;
    program.write_word(0x300, 0x1234);
    program.write_word(0x300, 0x5678);
    // A record is found by space, address and data. The same value written again replaces the
    // writer, so 20 has taken the place of 10.
    EXPECT_EQ(debug.track_mem_pc_from_space_address_data(0, 0x300, 0x1234), 0x20u);
    EXPECT_EQ(debug.track_mem_pc_from_space_address_data(0, 0x300, 0x5678), 0x20u);
    // All bits set is the answer for a value that was not seen at that address.
    EXPECT_EQ(debug.track_mem_pc_from_space_address_data(0, 0x300, 0x9999), 0xffffffffu);
    // Off: nothing more recorded, the records kept until cleared.
    debug.set_track_mem(false);
    rig.cpu().m_pc = 0x30;
    program.write_word(0x300, 0x1234);
    EXPECT_EQ(debug.track_mem_pc_from_space_address_data(0, 0x300, 0x1234), 0x20u);
    debug.clear_track_mem();
    EXPECT_EQ(debug.track_mem_pc_from_space_address_data(0, 0x300, 0x1234), 0xffffffffu);
}

//-------------------------------------------------
// the CPU-wide state and the manager
//-------------------------------------------------

TEST(DebuggerCpu, ScreenSymbols)
{
    struct row
    {
        int screens;
        std::vector<char const *> present;
        std::vector<char const *> absent;
    };
    // With one screen the symbols have plain names, with two they carry the number of the screen
    // and the plain names are gone, and with none they are absent. The symbols of the debugger
    // itself do not depend on screens.
    row const rows[] = {
        {0, {"wpaddr", "temp9"}, {"beamx", "beamx0", "frame"}},
        {1, {"beamx", "beamy", "frame"}, {"beamx0"}},
        {2, {"beamx0", "beamy1", "frame1"}, {"beamx", "frame"}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.screens);
        debug_rig rig(
            [&r](machine_config &config)
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
                for (int i = 0; i < r.screens; ++i)
                    add_plain_screen(config, i ? "screen2" : "screen");
            });
        symbol_table &global = rig.cpu_state().global_symtable();
        for (char const *name : r.present)
            EXPECT_NE(global.find(name), nullptr) << name;
        for (char const *name : r.absent)
            EXPECT_EQ(global.find(name), nullptr) << name;
    }

    debug_rig rig;
    symbol_table &global = rig.cpu_state().global_symtable();
    // The temporaries can be assigned and start at 0, while the watchpoint symbols can only be
    // read.
    EXPECT_TRUE(global.find("temp0")->is_lval());
    EXPECT_EQ(global.value("temp3"), 0u);
    EXPECT_FALSE(global.find("wpaddr")->is_lval());
    // A device table: the state entries, the cycle counts, no second "curpc".
    symbol_table &table = rig.debug().symtable();
    for (char const *name :
         {"pc", "r0", "curpc", "genpc", "cycles", "totalcycles", "lastinstructioncycles", "logunmap"})
        EXPECT_NE(table.find(name), nullptr) << name;
}

TEST(DebuggerCpu, VblankStops)
{
    // A VBLANK is consumed by the next slice start of any device; only a device with its VBLANK
    // stop armed stops there.
    debug_rig rig(
        [](machine_config &config)
        {
            auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
            cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            add_plain_screen(config, "screen");
        });
    session s(rig);
    // The program soon reaches its loop at 18 and spins there until the screen's VBLANK. That
    // takes many slices, hence the higher limit.
    s.run({[](device_debug &d) { d.go_vblank(); }}, 200);
    ASSERT_EQ(s.stops.size(), 2u);
    EXPECT_EQ(s.stops[1].lines, std::vector<std::string>{"Stopped at VBLANK"});
}

TEST(DebuggerManager, BreaksIgnoresAndPendingSaves)
{
    debug_rig rig;
    session s(rig);
    device_debug &debug = rig.debug();
    debugger_cpu &cpu = rig.cpu_state();
    bool broke = false;
    s.run({
        [&](device_debug &d)
        {
            // The CPU has to be running again before the break is asked for; the request is then
            // answered at its next instruction.
            d.go();
            // Asked while the visible CPU runs: it stops at its next instruction, once.
            rig.running().debug_break();
            broke = true;
        },
    });
    ASSERT_TRUE(broke);
    ASSERT_EQ(s.stops.size(), 2u);
    EXPECT_EQ(s.stops[1].lines, std::vector<std::string>{"Internal breakpoint"});

    // For the device that is already the break CPU, a request is dropped without a message.
    cpu.set_break_cpu(&rig.cpu());
    std::size_t const mark = rig.lines().size();
    // The text is dropped together with the request, which the empty output below shows.
    debug.halt_on_next_instruction("again\n");
    EXPECT_TRUE(console_lines_since(rig.running(), mark).empty());

    // No hook is asked for while a save is pending.
    cpu.set_execution_stopped();
    rig.running().schedule_save("pending");
    // Worked out by hand because no slice runs here that would do it.
    debug.compute_debug_flags();
    EXPECT_FALSE(rig.running().debug_flags & DEBUG_FLAG_CALL_HOOK);
}

TEST(DebuggerManager, IgnoringTheLiveDevice)
{
    debug_rig rig(
        [](machine_config &config)
        {
            for (char const *tag : {"maincpu", "subcpu"})
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            }
        });
    // The word is a jump to 0, so both CPUs repeat one instruction and keep asking for slices.
    rig.load(0, {0x1000}, "maincpu");
    rig.load(0, {0x1000}, "subcpu");
    std::vector<std::string> stopped;
    rig.host().on_wait_for_debugger = [&](device_t &device, bool)
    {
        stopped.push_back(device.tag());
        // Ignoring the device that is stopped must also let it go on, or the scheduler would not
        // get to the other CPU. The stop then moves there.
        if (stopped.size() == 1)
            device.debug()->ignore(true); // resumes until another observed device starts a slice
        else
            rig.running().schedule_exit();
    };
    for (int i = 0; i < 5 && !rig.running().exit_pending(); ++i)
        rig.running().scheduler().timeslice();
    EXPECT_EQ(stopped, (std::vector<std::string>{":maincpu", ":subcpu"}));
    EXPECT_FALSE(rig.debug("maincpu").observing());
}

TEST(DebuggerManager, TheExitFlushIsRegisteredOncePerProcess)
{
    {
        debug_rig first;
    }
    // The count belongs to the process. Rigs made by tests that ran before do not raise it, so 1
    // holds in any order of tests.
    unsigned const registrations = debugger_manager::abnormal_exit_registrations();
    EXPECT_EQ(registrations, 1u);
    debug_rig second;
    EXPECT_EQ(debugger_manager::abnormal_exit_registrations(), registrations);
}

} // namespace

//-------------------------------------------------
// tracer
//-------------------------------------------------

namespace
{

// A loop run four times, a call traced over, and a loop on itself:
// 40 42 44 46 42 44 46 42 44 46 42 44 48 60 62 4A 4A 4A ...
std::vector<u16> const LOOPS = {
    0x6004, // 40 mov #4,r0
    0x7001, // 42 dec r0
    0x5024, // 44 bz $48
    0x1021, // 46 jmp $42
    0x2030, // 48 call $60
    0x1025, // 4A jmp $4A
};

} // namespace

TEST(Tracer, LoopsCallsAndActions)
{
    for (bool const loops : {true, false})
    {
        SCOPED_TRACE(loops);
        temp_folder folder;
        std::string const path = folder / "trace.txt";
        debug_rig rig;
        session s(rig);
        rig.load(0x40, LOOPS);
        // The subroutine at 60: inc r0, ret. It runs, but its lines are missing from both expected
        // lists because calls are traced over.
        rig.load(0x60, {0x7000, 0x4000});
        device_debug &debug = rig.debug();
        // The action runs once per written line: it counts them.
        s.run({[&](device_debug &d)
               {
                   rig.cpu().m_pc = 0x40;
                   // The second argument asks to pass over called code, the third to fold loops.
                   // The action counts in temp1, which the last check compares with the number of
                   // instruction lines.
                   d.trace(std::make_unique<std::ofstream>(path), true, loops, false, "temp1 = temp1 + 1");
                   d.go(0x4a);
               },
               [](device_debug &d) { d.single_step(3); },
               [](device_debug &d) { d.trace(nullptr, false, false, false, ""); }});
        EXPECT_FALSE(debug.has_tracer());
        // The instruction at 0x40 runs as the one the CPU stopped at: its hook came before the trace.
        std::vector<std::string> const expected_loops = {"0042: dec r0",
                                                         "0044: bz $48",
                                                         "0046: jmp $42",
                                                         "0042: dec r0",
                                                         "0044: bz $48",
                                                         "0046: jmp $42",
                                                         "",
                                                         "   (loops for 5 instructions)",
                                                         "",
                                                         "0048: call $60",
                                                         "004A: jmp $4A",
                                                         "004A: jmp $4A"};
        // Without folding, the four passes of the loop are written in full. With folding, an
        // address is dropped once it has been seen twice: two passes are written, the remaining 42
        // 44 46 42 44 make the summary's 5, and the new address 48 brings that summary out.
        std::vector<std::string> const expected_all = {
            "0042: dec r0",  "0044: bz $48",  "0046: jmp $42", "0042: dec r0", "0044: bz $48", "0046: jmp $42",
            "0042: dec r0",  "0044: bz $48",  "0046: jmp $42", "0042: dec r0", "0044: bz $48", "0048: call $60",
            "004A: jmp $4A", "004A: jmp $4A", "004A: jmp $4A", "004A: jmp $4A"};
        std::vector<std::string> lines;
        std::istringstream text(read_file(path));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        // Ended within the loop: no summary for the repeats counted since.
        EXPECT_EQ(lines, loops ? expected_loops : expected_all);
        // Only instruction lines contain a colon followed by a space, so the summary and the empty
        // lines around it are not counted.
        std::size_t written = 0;
        for (std::string const &line : lines)
            written += line.find(": ") != std::string::npos;
        EXPECT_EQ(rig.cpu_state().global_symtable().value("temp1"), written);
    }
}

// A summary is held back until an address that is no repeat arrives. Here 0 is counted, and then 2
// writes the summary for one instruction followed by its own line.
TEST(Tracer, CodeAtZeroRepeatsAtOnce)
{
    temp_folder folder;
    std::string const path = folder / "trace.txt";
    debug_rig rig;
    session s(rig);
    rig.load(0x50, {0x1000}); // jmp $0
    s.run({[&](device_debug &d)
           {
               d.trace(std::make_unique<std::ofstream>(path), false, true, false, "");
               rig.cpu().m_pc = 0x50;
               d.single_step(2); // 0 and 2
           }});
    // The history starts filled with zeros: the instruction at 0 is a repeat already. (The jump
    // at 0x50 runs as the instruction the CPU stopped at, before the trace.)
    EXPECT_EQ(read_file(path), "\n   (loops for 1 instructions)\n\n0002: call $20\n");
}

// The action runs before its line is written: one that ends the trace leaves that line behind.
TEST(Tracer, AnActionThatEndsItsOwnTrace)
{
    temp_folder folder;
    std::string const path = folder / "trace.txt";
    debug_rig rig;
    session s(rig);
    s.run({[&](device_debug &d)
           {
               d.trace(std::make_unique<std::ofstream>(path), false, false, false, "trace off");
               // Three steps reach 02, 20 and 22, but the trace ends itself at 02.
               d.single_step(3);
           }});
    EXPECT_FALSE(rig.debug().has_tracer());
    EXPECT_EQ(read_file(path), "0002: call $20\n");
}

// A traced process that dies of a fault leaves complete lines behind.
TEST(Tracer, DISABLED_ChildTracesThenFaults)
{
    // The parent test passes the file's path in this variable. The test is disabled because in an
    // ordinary run the variable is not set and the fault would end the whole program.
    char const *const path = std::getenv("ZELK_TRACE_CHILD_FILE");
    ASSERT_NE(path, nullptr);
    debug_rig rig;
    session s(rig);
    s.run({[path](device_debug &d)
           {
               d.trace(std::make_unique<std::ofstream>(path), false, false, false, "");
               // Five steps hook 02, 20, 22, 24 and 04. The fault is raised at the stop after
               // them, with the trace still open.
               d.single_step(5);
           },
           [](device_debug &) { std::raise(SIGSEGV); }});
}

TEST(Tracer, LinesSurviveAFault)
{
    temp_folder folder;
    std::string const path = folder / "trace.txt";
    spawn_request request;
    // Starts this same test program again, limited by the filter to the one disabled test.
    request.program = self_path();
    request.args = {self_path(), "--gtest_also_run_disabled_tests",
                    "--gtest_filter=Tracer.DISABLED_ChildTracesThenFaults"};
    // Keeps the address sanitizer from catching the fault, so the child is ended by the signal
    // itself and the status check below holds in such a build too.
    request.env = {"ZELK_TRACE_CHILD_FILE=" + path, "ASAN_OPTIONS=handle_segv=0"};
    spawn_result const result = spawn_process(request);
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.out << result.err;
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
    // The child had no chance to close the file, so these lines are complete only if each was
    // flushed as it was written.
    EXPECT_EQ(read_file(path), "0002: call $20\n0020: inc r0\n0022: inc r0\n0024: ret\n0004: inc r0\n");
}

//-------------------------------------------------
// comments
//-------------------------------------------------

namespace
{

// A rig whose comment folder is the given one.
std::unique_ptr<debug_rig> comment_rig(std::string const &folder)
{
    auto rig = std::make_unique<debug_rig>(debug_rig::configure_function(), [folder](emu_options &options)
                                           { options.set_value("comment_directory", folder, 151); });
    // A comment is tied to a checksum of the code at its address, so a rig that reloads comments
    // needs the same program as the one that saved them.
    rig->load(0, PROGRAM);
    return rig;
}

// Turns the comments into tuples that can be compared as a whole, in the order of the set, with
// the colour as a plain number.
std::vector<std::tuple<offs_t, u32, std::string, u32>> comments_of(device_debug &debug)
{
    std::vector<std::tuple<offs_t, u32, std::string, u32>> result;
    for (auto const &c : debug.comment_set())
        result.emplace_back(c.m_address, c.m_crc, c.m_text, u32(c.m_color));
    return result;
}

} // namespace

TEST(Comments, FollowTheCodeAtTheirAddress)
{
    temp_folder folder;
    auto rig = comment_rig(folder.str());
    device_debug &debug = rig->debug();
    debug.comment_add(0x02, "the call", rgb_t(0xff00ff00));
    debug.comment_add(0x02, "the call, again", rgb_t(0xffff0000)); // the same code: replaced
    // Address and checksum are both the same, so the second text took the place of the first.
    EXPECT_EQ(debug.comment_count(), 1u);
    EXPECT_STREQ(debug.comment_text(0x02), "the call, again");
    EXPECT_EQ(debug.comment_text(0x04), nullptr);

    // The checksum of the new word differs from the stored one, so the comment is no longer found.
    // It is kept, as the return of the old word shows.
    rig->load(0x02, {0x2011}); // other code there: hidden
    EXPECT_EQ(debug.comment_text(0x02), nullptr);
    // Removal looks for address and checksum together, so a hidden comment cannot be removed.
    EXPECT_FALSE(debug.comment_remove(0x02));
    rig->load(0x02, {0x2010}); // back again
    EXPECT_STREQ(debug.comment_text(0x02), "the call, again");
    EXPECT_TRUE(debug.comment_remove(0x02));
    EXPECT_FALSE(debug.comment_remove(0x02));
}

TEST(Comments, SavedFilesReloadAndXmllintAcceptsThem)
{
    temp_folder folder;
    std::vector<std::tuple<offs_t, u32, std::string, u32>> saved;
    {
        // The inner block ends the first rig before the file is read by another, so what comes
        // back can only come from the file.
        auto rig = comment_rig(folder.str());
        device_debug &debug = rig->debug();
        EXPECT_FALSE(rig->cpu_state().comment_save()); // nothing to write: no file
        EXPECT_FALSE(std::filesystem::exists(folder / "rigplain.cmt"));
        // These characters have a meaning in XML. They must be escaped when written and restored
        // when read, and the listing has to show them as they are.
        debug.comment_add(0x00, "start <here> & \"there\"", rgb_t(0xff112233));
        // An empty text is a comment like any other and has to survive the reload.
        debug.comment_add(0x14, "", rgb_t(0xff000000));
        debug.comment_add(0x16, "privilege", rgb_t(0xffffffff));
        saved = comments_of(debug);
        EXPECT_TRUE(rig->cpu_state().comment_save());
    }
    std::string const file = folder / "rigplain.cmt";
    // The reload below is checked whether or not the tool is there.
    if (require_tool("xmllint"))
    {
        EXPECT_EQ(run_command("xmllint --noout " + shell_quote(file)).status, 0);
    }

    auto rig = comment_rig(folder.str());
    // True takes the comments into memory; false, further down, prints them instead.
    EXPECT_TRUE(rig->cpu_state().comment_load(true));
    EXPECT_EQ(comments_of(rig->debug()), saved);
    // Listing changes nothing and prints each comment.
    std::size_t const mark = rig->lines().size();
    EXPECT_TRUE(rig->cpu_state().comment_load(false));
    EXPECT_EQ(console_lines_since(rig->running(), mark),
              (std::vector<std::string>{"@:maincpu", " 00000000 - start <here> & \"there\"", " 00000014 - ",
                                        " 00000016 - privilege"}));
    EXPECT_EQ(comments_of(rig->debug()), saved);
}

TEST(Comments, FilesThatDoNotLoad)
{
    temp_folder folder;
    std::string const file = folder / "rigplain.cmt";
    auto rig = comment_rig(folder.str());
    // The checksum of the word that is in memory now. With another one the loaded comment would be
    // hidden and comment_text() would return null.
    u32 const crc = rig->debug().compute_opcode_crc32(0x02);
    // Address 2 is the call of the program. The checksum is written as eight hexadecimal digits,
    // the form the loader reads.
    std::string const good_cpu = util::string_format(
        "<cpu tag=\":maincpu\"><comment address=\"2\" color=\"0\" crc=\"%08X\">kept</comment></cpu>", crc);
    struct row
    {
        char const *name;
        std::string text;
        bool loads;
        std::size_t comments;
    };
    // The first three rows contain the good block too, so their count of 0 shows that such a file
    // is refused as a whole. In the last two rows only the unusable entries are left out, and the
    // good one is taken.
    row const rows[] = {
        {"another system",
         "<zelkcommentfile version=\"1\"><system name=\"other\">" + good_cpu + "</system></zelkcommentfile>", false, 0},
        {"version 2",
         "<zelkcommentfile version=\"2\"><system name=\"rigplain\">" + good_cpu + "</system></zelkcommentfile>", false,
         0},
        {"wrong root",
         "<othercommentfile version=\"1\"><system name=\"rigplain\">" + good_cpu + "</system></othercommentfile>",
         false, 0},
        {"not XML", "<zelkcommentfile version=\"1\"><system", false, 0},
        {"an unknown tag is passed over",
         "<zelkcommentfile version=\"1\"><system name=\"rigplain\"><cpu tag=\":nowhere\"><comment address=\"2\" "
         "crc=\"0\">x</comment></cpu>" +
             good_cpu + "</system></zelkcommentfile>",
         true, 1},
        {"comments without a readable crc are passed over",
         "<zelkcommentfile version=\"1\"><system name=\"rigplain\"><cpu tag=\":maincpu\"><comment "
         "address=\"4\">x</comment>"
         "<comment address=\"6\" crc=\"12345678Z\">y</comment><comment address=\"8\" crc=\"\">z</comment></cpu>" +
             good_cpu + "</system></zelkcommentfile>",
         true, 1},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.name);
        // From the second row on this replaces the same comment, so it adds exactly one to the
        // count in every round.
        rig->debug().comment_add(0x10, "mine", rgb_t(0));
        // Takes away what the row before may have loaded, so that each count starts from "mine"
        // alone.
        rig->debug().comment_remove(0x02);
        write_file(file, r.text);
        EXPECT_EQ(rig->cpu_state().comment_load(true), r.loads);
        EXPECT_EQ(rig->debug().comment_count(), r.comments + 1); // what memory held stays
        if (r.comments)
        {
            EXPECT_STREQ(rig->debug().comment_text(0x02), "kept");
        }
    }
}

// A save that cannot be written leaves the old file as it was.
TEST(Comments, DISABLED_ChildSavesUnderAFileSizeLimit)
{
    char const *const folder = std::getenv("ZELK_COMMENT_CHILD_FOLDER");
    ASSERT_NE(folder, nullptr);
    auto rig = comment_rig(folder);
    // Twelve comments of 39 characters are 468 bytes of text alone, well past the 200 bytes the
    // parent allows.
    for (offs_t address = 0; address < 0x18; address += 2)
        rig->debug().comment_add(address, "a comment long enough to pass the limit", rgb_t(0));
    EXPECT_FALSE(rig->cpu_state().comment_save());
}

TEST(Comments, AFailedSaveKeepsTheOldFile)
{
    temp_folder folder;
    std::string const file = folder / "rigplain.cmt";
    std::string const old = "<zelkcommentfile version=\"1\"><system name=\"rigplain\"></system></zelkcommentfile>\n";
    write_file(file, old);
    spawn_request request;
    request.program = self_path();
    request.args = {self_path(), "--gtest_also_run_disabled_tests",
                    "--gtest_filter=Comments.DISABLED_ChildSavesUnderAFileSizeLimit"};
    request.env = {"ZELK_COMMENT_CHILD_FOLDER=" + folder.str()};
    request.limits = {{RLIMIT_FSIZE, 200}};
    // Writing past the limit raises SIGXFSZ, which would end the child. With the signal ignored
    // the write fails instead, and the save can report it.
    request.ignore_sigxfsz = true;
    spawn_result const result = spawn_process(request);
    // The child's exit code is 0 only if its own check, that the save returned false, has passed.
    EXPECT_EQ(result.exit_code(), 0) << result.out << result.err;
    EXPECT_EQ(read_file(file), old);
    // Nothing left beside it.
    int entries = 0;
    for (auto const &entry : std::filesystem::directory_iterator(folder.path()))
        entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1);
}

// A VBLANK seen at the next slice start of a device without its VBLANK stop is gone for the one
// that has it.
TEST(DebuggerCpu, AVblankIsConsumedByTheNextSliceStart)
{
    debug_rig rig(
        [](machine_config &config)
        {
            for (char const *tag : {"maincpu", "subcpu"})
            {
                auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add(tag, DEBUG_CPU, 1'000'000));
                cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
            }
            add_plain_screen(config, "screen");
        });
    // A jump to itself on both CPUs, so they keep taking slices for the whole run.
    rig.load(0, {0x1000}, "maincpu");
    rig.load(0, {0x1000}, "subcpu");
    std::vector<std::string> stops;
    rig.host().on_wait_for_debugger = [&](device_t &device, bool)
    {
        stops.push_back(device.tag());
        if (stops.size() == 1)
            rig.debug("subcpu").go_vblank(); // the main CPU starts its slices first
        else
            rig.running().schedule_exit();
    };
    for (int i = 0; i < 200 && !rig.running().exit_pending(); ++i)
        rig.running().scheduler().timeslice();
    EXPECT_EQ(stops, std::vector<std::string>{":maincpu"});
    // Shows that there were VBLANKs to miss; without it the single stop would also fit a run that
    // ended before the first frame did.
    EXPECT_GT(rig.running().time(), attotime::from_msec(100)); // several frames
}
