// Callbacks run by the real scheduler: bound to input lines of executing devices, and logging
// while a processor executes.
#include "emu/devcb.h"

#include "tests/support/devcbmachine.h"
#include "tests/support/rigcpu.h"

#include "emu/diexec.h"
#include "emu/emucore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zelk::test::devcb_holder_device;
using zelk::test::devcb_rig;
using zelk::test::rig_cpu_device;

// The holder's bindings, a scripted CPU "cpu" and whatever the test binds.
struct line_rig
{
    // The CPU is added before bind runs, so a test can bind to the tag "cpu" or change the
    // configuration further. The lambda holds its own copy of bind and does not depend on the
    // parameter's lifetime.
    explicit line_rig(devcb_rig::bind_function bind)
        : rig(
              [bind](devcb_holder_device &h, machine_config &config)
              {
                  config.device_add("cpu", RIG_CPU, 1'000'000);
                  bind(h, config);
              })
    {
    }

    void start() { rig.machine().start_and_reset(); }
    rig_cpu_device &cpu() { return rig.machine().device<rig_cpu_device>("cpu"); }

    // The states that reached line 0 of the core once the scheduler has run.
    std::vector<int> states()
    {
        // The time is absolute and in microseconds, so it has to grow for the scheduler to run
        // again: the first call runs to 100, the second to 200.
        rig.machine().run_until(attotime::from_usec(m_time += 100));
        std::vector<int> result;
        for (auto const &event : cpu().m_inputs)
            if (event.line == 0)
                result.push_back(event.state);
        return result;
    }

    devcb_rig rig;
    s64 m_time = 0;
};

TEST(DevcbInputLineTest, PlainLineTakesBitZero)
{
    struct line_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        std::function<void(devcb_holder_device &)> writes;
        std::vector<int> states;
    };
    line_case const cases[] = {
        {"8-bit callback by tag",
         [](devcb_holder_device &h, machine_config &) { h.m_write8.bind().set_inputline("cpu", 0); },
         [](devcb_holder_device &h)
         {
             // Bit 0 of the data is the state: 0xfe and 0x02 give 0, the odd values give 1. A
             // repeated state is passed on as well, so 0x03 and 0xff give two 1s.
             for (u8 data : {0xfe, 0x01, 0x02, 0x03, 0xff})
                 h.m_write8(data);
         },
         {0, 1, 0, 1, 1}},
        {"line callback",
         [](devcb_holder_device &h, machine_config &) { h.m_write_line.bind().set_inputline("cpu", 0); },
         [](devcb_holder_device &h)
         {
             for (int state : {0, 1, 2})
                 h.m_write_line(state);
         },
         {0, 1, 0}},
        {"latched on an 8-bit callback",
         [](devcb_holder_device &h, machine_config &) { h.m_write8.bind().set_inputline("cpu", 0, 1); },
         [](devcb_holder_device &h)
         {
             // With a third argument the data just decides whether that fixed value is sent. The
             // whole byte counts, so 0x80 sends 1 although its bit 0 is clear, and 0x00 sends
             // nothing.
             for (u8 data : {0x00, 0x80, 0x80})
                 h.m_write8(data);
         },
         {1, 1}},
        {"latched on a line callback",
         [](devcb_holder_device &h, machine_config &) { h.m_write_line.bind().set_inputline("cpu", 0, 1); },
         [](devcb_holder_device &h)
         {
             // A line callback takes one bit by default, so the state 2 is cut to 0 before the
             // latched test and sends nothing.
             h.m_write_line(2);
             h.m_write_line(1);
         },
         {1}},
        {"64-bit callback, wide mask cut to the state",
         [](devcb_holder_device &h, machine_config &)
         { h.m_write64.bind().set_inputline("cpu", 0).mask(0x1'0000'0001); },
         [](devcb_holder_device &h)
         {
             // The mask keeps bit 32, but the line state is an int: 0x1'0000'0001 arrives as 1,
             // and 0x1'0000'0000 as 0.
             h.m_write64(0x1'0000'0001);
             h.m_write64(0x1'0000'0000);
         },
         {1, 0}},
    };
    for (line_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        line_rig m(c.bind);
        m.start();
        auto &h = m.rig.holder();
        h.m_write8.resolve();
        h.m_write64.resolve();
        h.m_write_line.resolve();
        c.writes(h);
        EXPECT_EQ(c.states, m.states());
    }
}

TEST(DevcbInputLineTest, InterfaceBindingNeedsNoLookup)
{
    line_rig m([](devcb_holder_device &, machine_config &) {});
    auto &h = m.rig.holder();
    // The device itself is passed, so there is no tag to search for, and the binding can be made
    // before the machine starts.
    h.m_write8.bind().set_inputline(m.cpu(), 0);
    EXPECT_EQ(0, m.rig.validity(h.m_write8).second);
    m.start();
    h.m_write8.resolve();
    h.m_write8(0x81);
    EXPECT_EQ(std::vector<int>{1}, m.states());
}

TEST(DevcbInputLineTest, BadTargetsInValidityAndAtResolution)
{
    struct bad_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        // Expected twice: from the validity pass and as the message of the fatal error thrown by
        // resolve().
        std::string text;
    };
    // Unlike in a delegate binding, a missing tag is printed as it was given, nocpu and not
    // :nocpu. Line numbers are refused at both ends of the range, 67 in the plain form and -1 in
    // the latched one.
    bad_case const cases[] = {
        {"no such device",
         [](devcb_holder_device &h, machine_config &) { h.m_write8.bind().set_inputline("nocpu", 0); },
         "Write callback bound to non-existent object tag nocpu\n"},
        {"not executing",
         [](devcb_holder_device &h, machine_config &) { h.m_write8.bind().set_inputline("target", 1, 1); },
         "Write callback bound to device :target (Callback Target) that does not implement device_execute_interface\n"},
        {"line out of range",
         [](devcb_holder_device &h, machine_config &) { h.m_write8.bind().set_inputline("cpu", 67); },
         "device ':cpu': input line 67 does not exist\n"},
        {"negative line",
         [](devcb_holder_device &h, machine_config &) { h.m_write8.bind().set_inputline("cpu", -1, 1); },
         "device ':cpu': input line -1 does not exist\n"},
    };
    for (bad_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        line_rig m(c.bind);
        auto &h = m.rig.holder();
        EXPECT_EQ(std::make_pair(c.text, 1), m.rig.validity(h.m_write8));
        m.start();
        try
        {
            h.m_write8.resolve();
            ADD_FAILURE() << "resolved";
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(c.text, error.what());
        }
    }

    line_rig m([](devcb_holder_device &, machine_config &) {});
    auto &h = m.rig.holder();
    h.m_write_line.bind().set_inputline(m.cpu(), 70);
    EXPECT_EQ(std::make_pair(std::string("device ':cpu': input line 70 does not exist\n"), 1),
              m.rig.validity(h.m_write_line));
}

TEST(DevcbInputLineTest, BuildKeepsTheInterfaceItFound)
{
    line_rig m([](devcb_holder_device &, machine_config &) {});
    m.start();
    auto &h = m.rig.holder();
    // Bound outside any configuration: relative to the owner.
    {
        // A named builder does not register until it is destroyed, so its destination can be
        // examined before and after build(). The tag starts from the holder's parent, where the
        // CPU is.
        auto builder = h.m_write8.bind().set_inputline("^cpu", 3);
        EXPECT_EQ(nullptr, builder.m_dest.m_exec);
        builder.build();
        EXPECT_TRUE(builder.is_built());
        EXPECT_EQ(static_cast<device_execute_interface *>(&m.cpu()), builder.m_dest.m_exec);
    }
    // Building by hand neither prevents nor doubles the registration at the end of the block. The
    // reset() that follows drops this creator, so that the last count in the test starts from
    // zero.
    EXPECT_EQ(1u, h.m_write8.creator_count());
    h.m_write8.reset();

    auto builder = h.m_write8.bind().set_inputline("^cpu", 3, 1);
    // The wrapped builder takes the binding over, and build() yields the plain target: interface,
    // line and fixed value. No creator is registered on the way.
    auto const bare = devcb_write8::latched_inputline_builder::wrapped_builder(std::move(builder)).build();
    EXPECT_EQ(static_cast<device_execute_interface *>(&m.cpu()), bare.exec);
    EXPECT_EQ(3, bare.line);
    EXPECT_EQ(1, bare.value);
    EXPECT_EQ(0u, h.m_write8.creator_count());
}

// A log line fired from inside the processor's execution names it and its PC; the same
// binding fired outside any execution names no context.
TEST(DevcbLogTest, ProcessorContextWhileTheCpuExecutes)
{
    line_rig m(
        [](devcb_holder_device &h, machine_config &)
        {
            h.m_write8.bind().set_log("byte");
            h.m_read8.bind().set_log("read");
            h.m_write_line.bind().set_log("line");
        });
    m.start();
    auto &h = m.rig.holder();
    h.m_write8.resolve();
    h.m_read8.resolve();
    h.m_write_line.resolve();
    rig_cpu_device &cpu = m.cpu();
    cpu.m_script = {3, 5};
    int steps = 0;
    // Runs inside the CPU's execution, which gives the log lines their context: the first step is
    // logged at PC 0002, the second at 0004. Further steps fall to the default case and add no
    // lines.
    cpu.m_step_hook = [&]
    {
        switch (++steps)
        {
        case 1:
            h.m_write8(0x80);
            EXPECT_EQ(0, h.m_read8());
            h.m_write8(0); // transformed to 0: silent
            break;
        case 2:
            h.m_write_line(2); // bit 0 clear: silent
            h.m_write_line(3);
            break;
        default:
            break;
        }
    };
    m.rig.machine().clear_log();
    m.rig.machine().run_until(attotime::from_usec(10));
    // With fewer than two steps the log would be incomplete, so the test stops here instead of
    // comparing it.
    ASSERT_GE(steps, 2);
    h.m_write8(1);
    EXPECT_EQ((std::vector<std::string>{"[:holder] ':cpu' (0002): byte\n", "[:holder] ':cpu' (0002): read\n",
                                        "[:holder] ':cpu' (0004): line\n", "[:holder] (no context): byte\n"}),
              m.rig.machine().log());
}

} // namespace
