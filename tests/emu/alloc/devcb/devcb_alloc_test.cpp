// Heap use of device callbacks: resolution allocates the function list once (and one block
// for each function too large to sit inside its wrapper); calls allocate nothing.
#include "emu/devcb.h"

#include "tests/support/alloccount/allocation_count.h"
#include "tests/support/devcbmachine.h"
#include "tests/support/rigcpu.h"

#include "emu/machine.h"
#include "emu/output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace
{

using zelk::test::devcb_holder_device;
using zelk::test::devcb_rig;
using zelk::test::devcb_target_device;

// Allocations made by one action.
std::size_t allocations(std::function<void()> const &action)
{
    std::size_t const before = allocation_count();
    action();
    return allocation_count() - before;
}

TEST(DevcbAllocationTest, FirstResolutionAllocatesTheListOnce)
{
    struct resolve_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        std::function<void(devcb_holder_device &)> resolve;
        std::size_t functions;
        std::size_t allocations; // the list, then one block per delegate or log target
    };
    resolve_case const cases[] = {
        {"ports and a constant",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_read32.bind().set_ioport("IN32");
             h.m_read32.bind().append_constant(1);
             h.m_read32.bind().append_ioport("DSW").exor(0x0f).mask(0xff);
         },
         [](devcb_holder_device &h) { h.m_read32.resolve(); }, 3, 1},
        {"bank, existing output and port",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write32.bind().set_membank("bank");
             h.m_write32.bind().append_output("lamp");
             h.m_write32.bind().append_ioport("OUT");
         },
         [](devcb_holder_device &h) { h.m_write32.resolve(); }, 3, 1},
        {"two write delegates",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write8.bind().set("target", &devcb_target_device::w8m, "w8m");
             h.m_write8.bind().append("target2", &devcb_target_device::w8, "w8");
         },
         [](devcb_holder_device &h) { h.m_write8.resolve(); }, 2, 3},
        {"a read delegate and a constant",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_read16.bind().set("target", &devcb_target_device::r16m, "r16m").mask(0xff00);
             h.m_read16.bind().append_constant(0x12);
         },
         [](devcb_holder_device &h) { h.m_read16.resolve(); }, 2, 2},
        {"a log line", [](devcb_holder_device &h, machine_config &) { h.m_write_line.bind().set_log("line"); },
         [](devcb_holder_device &h) { h.m_write_line.resolve(); }, 1, 2},
        {"nothing bound, resolved safe", [](devcb_holder_device &, machine_config &) {},
         [](devcb_holder_device &h) { h.m_read8.resolve_safe(0x55); }, 1, 1},
    };
    for (resolve_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        devcb_rig rig(c.bind);
        rig.start();
        // An output is created when first bound; here it exists already.
        rig.machine().machine().output().find_or_create_item("lamp", 0);
        auto &h = rig.holder();
        EXPECT_EQ(c.allocations, allocations([&] { c.resolve(h); }));
        EXPECT_EQ(0, allocations([&] { c.resolve(h); })) << "nothing was pending";
    }

    // A later binding grows the list once more, by exactly what it adds.
    devcb_rig rig([](devcb_holder_device &h, machine_config &) { h.m_read8.bind().set_ioport("IN3C"); });
    rig.start();
    auto &h = rig.holder();
    EXPECT_EQ(1u, allocations([&] { h.m_read8.resolve(); }));
    h.m_read8.bind().append_constant(0x40);
    h.m_read8.bind().append_constant(0x80);
    EXPECT_EQ(1u, allocations([&] { h.m_read8.resolve(); }));
    EXPECT_EQ(3u, h.m_read8.function_count());
    EXPECT_EQ(0xfc, h.m_read8());
}

// Every target but the log line, whose formatting is its own business, called with one and
// with several functions.
TEST(DevcbAllocationTest, CallsAllocateNothing)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &config)
        {
            config.device_add("cpu", RIG_CPU, 1'000'000);
            h.m_read8.bind().set_ioport("IN3C");
            h.m_read16.bind().set("target", &devcb_target_device::r16m, "r16m");
            h.m_read32.bind().set_ioport("IN32").exor(0xff).mask(0xffff);
            h.m_read32.bind().append("target", &devcb_target_device::r8o, "r8o");
            h.m_read64.bind().set_constant(5);
            h.m_read_line.bind().set("target2", &devcb_target_device::rline, "rline");
            h.m_write8.bind().set("target", &devcb_target_device::w8m, "w8m");
            h.m_write16.bind().set_membank("bank").mask(0x07);
            h.m_write16.bind().append_output("lamp");
            h.m_write32.bind().set_ioport("OUT");
            h.m_write32.bind().append("target2", &devcb_target_device::w64m, "w64m");
            h.m_write64.bind().set_inputline("cpu", 0);
            h.m_write_line.bind().set_inputline("cpu", 1, 1);
            h.m_write_line.bind().append("target2", &devcb_target_device::wline, "wline");
        });
    rig.start();
    auto &h = rig.holder();
    h.m_read8.resolve();
    h.m_read16.resolve();
    h.m_read32.resolve();
    h.m_read64.resolve();
    h.m_read_line.resolve();
    h.m_write8.resolve();
    h.m_write16.resolve();
    h.m_write32.resolve();
    h.m_write64.resolve();
    h.m_write_line.resolve();
    // A line change synchronises through a scheduler timer, which the scheduler takes from its
    // pool and makes only when the pool is empty: one round fills it.
    auto &cpu = rig.machine().device<zelk::test::rig_cpu_device>("cpu");
    h.m_write64(1);
    h.m_write_line(1);
    rig.machine().run_until(attotime::from_usec(10));
    cpu.m_inputs.clear();
    rig.target2().m_calls.clear();
    // What the rig records goes into room made beforehand.
    rig.target().m_calls.reserve(10'000);
    rig.target2().m_calls.reserve(10'000);
    rig.io().m_out_values.reserve(10'000);

    u64 sum = 0;
    std::size_t const made = allocations(
        [&]
        {
            for (unsigned i = 0; i < 1000; ++i)
            {
                sum += h.m_read8() + h.m_read16(i, 0xff) + h.m_read32() + h.m_read64() + u64(h.m_read_line());
                h.m_write8(i, u8(i), 0xff);
                h.m_write16(u16(i));
                h.m_write32(i);
                // An input line queues its changes until the processor runs: stay within the queue,
                // whose overflow is reported in a log line.
                if (i < 10)
                {
                    h.m_write64(i & 1);
                    h.m_write_line(int(i & 1));
                }
            }
        });
    EXPECT_EQ(0u, made);
    EXPECT_NE(0u, sum);
    EXPECT_EQ(3000u, rig.target().m_calls.size());
    EXPECT_EQ(2010u, rig.target2().m_calls.size());
    EXPECT_EQ(7, rig.io().m_bank->entry());
    EXPECT_EQ(999u, rig.io().m_out_values.size()) << "the port's field reports changes only";
    // The queued line changes reach the processor once it runs.
    rig.machine().run_until(attotime::from_usec(100));
    std::size_t lines[2] = {0, 0};
    for (auto const &event : cpu.m_inputs)
        if (event.line == 0 || event.line == 1)
            ++lines[event.line];
    EXPECT_EQ(10u, lines[0]);
    EXPECT_EQ(5u, lines[1]);
}

} // namespace
