/*
 * Takes the callbacks of a holder device through their life: bindings are collected as creators
 * during configuration, checked in the validity pass, turned into functions by resolve() and then
 * called. The usual path is to build a devcb_rig with a bind function, start it, resolve the
 * callbacks and compare the outcome with the calls the target devices recorded or with the log,
 * ports, bank and outputs of the machine. A callback has to be resolved before a call can reach
 * its targets. The last tests take the same path with the callbacks of a screen.
 */
#include "tests/support/screensystems.h"
#include "emu/devcb.h"

#include "tests/support/devcbmachine.h"
#include "tests/support/fataltext.h"

#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "emu/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zelk::test::devcb_holder_device;
using zelk::test::devcb_rig;
using zelk::test::devcb_target_device;
using call = devcb_target_device::call;

// Keeps the names and the order of the recorded calls and leaves the values out, for tests about
// which bindings fire.
std::vector<std::string> members(devcb_target_device const &target)
{
    std::vector<std::string> result;
    for (call const &c : target.m_calls)
        result.emplace_back(c.member);
    return result;
}

using zelk::test::fatal_text;

//-------------------------------------------------
// binding and registration
//-------------------------------------------------

TEST(DevcbBindingTest, SetReplacesAppendAddsInBindOrder)
{
    struct binding_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        std::vector<std::string> calls;
    };
    binding_case const cases[] = {
        {"set then set keeps the second",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write8.bind().set("target", &devcb_target_device::w8m, "w8m");
             h.m_write8.bind().set("target", &devcb_target_device::w16, "w16");
         },
         {"w16"}},
        {"set then append keeps both in order",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write8.bind().set("target", &devcb_target_device::w8m, "w8m");
             h.m_write8.bind().append("target", &devcb_target_device::w16, "w16");
         },
         {"w8m", "w16"}},
        {"set_nop after appends leaves the nop alone",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write8.bind().append("target", &devcb_target_device::w8m, "w8m");
             h.m_write8.bind().append("target", &devcb_target_device::w16, "w16");
             // The nop takes the place of both appended bindings, so the write below reaches no
             // target.
             h.m_write8.bind().set_nop();
         },
         {}},
        {"a setting builder after two appending ones leaves only itself",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write8.bind().append("target", &devcb_target_device::w8m, "w8m");
             h.m_write8.bind().append("target", &devcb_target_device::w16, "w16");
             h.m_write8.bind().set("target", &devcb_target_device::w32, "w32");
         },
         {"w32"}},
        {"set_log replaces on a write",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_write8.bind().set("target", &devcb_target_device::w8m, "w8m");
             // The log drops the w8m binding, and a log line is not a target call, so the expected
             // list is empty.
             h.m_write8.bind().set_log("replaced");
         },
         {}},
    };
    for (binding_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        devcb_rig rig(c.bind);
        rig.start();
        auto &cb = rig.holder().m_write8;
        cb.resolve();
        cb(0x42);
        EXPECT_EQ(c.calls, members(rig.target()));
    }
}

TEST(DevcbBindingTest, ReadSetLogReplacesAndAppendLogAdds)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // This constant is dropped by set_log, and the two appends follow it. Both logs read
            // as 0, so the result is 0 | 0x22 | 0 = 0x22; with the first constant kept it would be
            // 0x33.
            h.m_read8.bind().set_constant(0x11);
            h.m_read8.bind().set_log("first");
            h.m_read8.bind().append_constant(0x22);
            h.m_read8.bind().append_log("second");
        });
    rig.start();
    auto &cb = rig.holder().m_read8;
    EXPECT_EQ(3u, cb.creator_count());
    cb.resolve();
    EXPECT_EQ(0x22, cb());
    EXPECT_EQ((std::vector<std::string>{"[:holder] (no context): first\n", "[:holder] (no context): second\n"}),
              rig.machine().log());
}

TEST(DevcbBindingTest, MovedBuilderRegistersOnce)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            using builder = devcb_write8::delegate_builder<emu::device_delegate<void(offs_t, u8, u8)>>;
            {
                // A builder registers its creator when it is destroyed, so naming it puts the
                // registration off to the end of the block. Each move hands that duty on: first
                // and second end up consumed, and third alone registers.
                builder first = h.m_write8.bind().append("target", &devcb_target_device::w8m, "w8m");
                builder second(std::move(first));
                builder third(std::move(second));
                EXPECT_TRUE(first.is_consumed());
                EXPECT_TRUE(first.is_built());
                EXPECT_TRUE(second.is_consumed());
                EXPECT_FALSE(third.is_consumed());
                EXPECT_EQ(0u, h.m_write8.creator_count());
            }
            // The moved-from holders went away with the last one: one creator only.
            EXPECT_EQ(1u, h.m_write8.creator_count());

            // A moved-from builder dying on its own changes nothing either.
            auto outer = h.m_write8.bind().append("target", &devcb_target_device::w16, "w16");
            {
                // Now inner holds the binding and registers it when this block ends, so the count
                // goes to 2 while outer is still alive but empty.
                auto inner(std::move(outer));
                EXPECT_EQ(1u, h.m_write8.creator_count());
            }
            EXPECT_EQ(2u, h.m_write8.creator_count());
        });
    rig.start();
    auto &cb = rig.holder().m_write8;
    cb.resolve();
    cb(1);
    EXPECT_EQ((std::vector<std::string>{"w8m", "w16"}), members(rig.target()));
}

TEST(DevcbBindingTest, WrappedBuilderTakesOverAndNeverRegisters)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            using builder = devcb_write8::output_builder;
            // Both objects die at the end of the configuration without registering: b because it
            // has been consumed, and wrapped because it is made to build and not to register. The
            // count checked afterwards is therefore 0.
            builder b = h.m_write8.bind().set_output("lamp");
            builder::wrapped_builder wrapped(std::move(b));
            EXPECT_TRUE(b.is_consumed());
            EXPECT_TRUE(b.is_built());
            EXPECT_FALSE(wrapped.is_built());
        });
    EXPECT_EQ(0u, rig.holder().m_write8.creator_count());
}

TEST(DevcbBindingTest, BinderMoveMarksSourceUsed)
{
    devcb_rig rig;
    auto &cb = rig.holder().m_write8;
    // Calling bind() registers nothing by itself, so the callback is still null at the end. Moving
    // a binder marks the source as used and leaves the new one free to make a binding.
    auto source = cb.bind();
    EXPECT_FALSE(source.used());
    auto moved(std::move(source));
    EXPECT_TRUE(source.used());
    EXPECT_FALSE(moved.used());
    moved.set_used();
    EXPECT_TRUE(moved.used());
    EXPECT_TRUE(cb.isnull());
}

TEST(DevcbBindingTest, EmptyDelegateIsRefusedAtConfiguration)
{
    devcb_rig rig;
    auto &holder = rig.holder();
    // The delegate has its device but no function. It is refused while binding and not at
    // resolution, and the isnull checks at the end confirm that the callback was left unbound.
    EXPECT_EQ("Read callback bound to empty delegate on device :holder\n",
              fatal_text([&] { holder.m_read8.bind().set(emu::device_delegate<u8()>(holder)); }));
    EXPECT_EQ("Write callback bound to empty delegate on device :holder\n",
              fatal_text([&] { holder.m_write_line.bind().append(emu::device_delegate<void(int)>(holder)); }));
    EXPECT_TRUE(holder.m_read8.isnull());
    EXPECT_TRUE(holder.m_write_line.isnull());
}

//-------------------------------------------------
// life stages and resolution
//-------------------------------------------------

TEST(DevcbResolveTest, LifeStages)
{
    // isnull() tells whether anything is bound, pending or resolved; the bool conversion tells
    // whether there is a function to call. Between bind() and resolve() both are false, so bool
    // alone cannot tell a pending callback from an unbound one.
    devcb_rig rig;
    rig.start();
    auto &bound = rig.holder().m_read8;
    auto &unbound = rig.holder().m_read16;

    EXPECT_TRUE(bound.isnull());
    EXPECT_FALSE(bool(bound));
    bound.bind().set_constant(3);
    EXPECT_FALSE(bound.isnull());
    EXPECT_FALSE(bool(bound));
    bound.resolve();
    EXPECT_FALSE(bound.isnull());
    EXPECT_TRUE(bool(bound));

    unbound.resolve();
    EXPECT_TRUE(unbound.isnull());
    EXPECT_FALSE(bool(unbound));
    // Calling it anyway reads nothing rather than past the end.
    EXPECT_EQ(0, unbound(7, 0xffff));
    rig.holder().m_write32.resolve();
    rig.holder().m_write32(5);
}

TEST(DevcbResolveTest, ResolveSafe)
{
    struct safe_case
    {
        // Returned when nothing is bound. With a binding it plays no part: the read gives 0x21 and
        // not 0x21 | 0x55 = 0x75.
        u8 dflt;
        bool bound;
        u8 expected;
    };
    for (safe_case const c : {safe_case{0x55, false, 0x55}, safe_case{0x5a, false, 0x5a}, safe_case{0x55, true, 0x21},
                              safe_case{0x5a, true, 0x21}})
    {
        SCOPED_TRACE(testing::Message() << int(c.dflt) << (c.bound ? " bound" : " unbound"));
        devcb_rig rig;
        rig.start();
        auto &cb = rig.holder().m_read8;
        if (c.bound)
            cb.bind().set_constant(0x21);
        cb.resolve_safe(c.dflt);
        // One function in both cases: the bound constant, or the default put in because there was
        // none.
        EXPECT_EQ(1u, cb.function_count());
        // The default is a plain value: neither offset nor mask changes it, and a mask of 0 still
        // returns all its bits.
        for (offs_t offset : {0u, 1u, 0xffffffffu})
            for (u8 mem_mask : {u8(0), u8(0x0f), u8(0xff)})
                EXPECT_EQ(c.expected, cb(offset, mem_mask));
    }

    devcb_rig rig;
    rig.start();
    auto &write = rig.holder().m_write8;
    write.resolve_safe();
    EXPECT_EQ(1u, write.function_count());
    EXPECT_TRUE(bool(write));
    write(0, 0x12, 0xff);
    // What the first call put in counts as a function, so the second call adds no other.
    write.resolve_safe();
    EXPECT_EQ(1u, write.function_count());
}

TEST(DevcbResolveTest, ResetResolveAgainAndLaterBindings)
{
    devcb_rig rig([](devcb_holder_device &h, machine_config &)
                  { h.m_write8.bind().set("target", &devcb_target_device::w8, "w8"); });
    rig.start();
    auto &cb = rig.holder().m_write8;
    cb.resolve();
    // Called after resolve(), reset() leaves the resolved function in place, so the next write
    // still reaches w8.
    cb.reset();
    cb(1);
    EXPECT_EQ((std::vector<std::string>{"w8"}), members(rig.target()));

    // Nothing new: nothing added.
    cb.resolve();
    EXPECT_EQ(1u, cb.function_count());

    // A binding made after resolution is appended at the next one, whatever its append flag.
    cb.bind().set(rig.target(), &devcb_target_device::w16, "w16");
    cb.resolve();
    EXPECT_EQ(2u, cb.function_count());
    rig.target().m_calls.clear();
    cb(2);
    EXPECT_EQ((std::vector<std::string>{"w8", "w16"}), members(rig.target()));

    // reset drops pending bindings only.
    cb.bind().set(rig.target(), &devcb_target_device::w32, "w32");
    cb.reset();
    cb.resolve();
    EXPECT_EQ(2u, cb.function_count());
}

TEST(DevcbResolveTest, FailingCreateLeavesCallbackConsistent)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            h.m_write8.bind().append("target", &devcb_target_device::w8, "w8");
            h.m_write8.bind().append_ioport("NOPE");
            h.m_write8.bind().append("target", &devcb_target_device::w16, "w16");
        });
    rig.start();
    auto &cb = rig.holder().m_write8;
    EXPECT_EQ("Write callback bound to non-existent I/O port NOPE of device : (Rig Plain System)\n",
              fatal_text([&] { cb.resolve(); }));
    // The creators run in bind order: w8 was made and stays callable, the port threw, and w16 was
    // not reached. All three creators are still there.
    EXPECT_EQ(1u, cb.function_count());
    EXPECT_EQ(3u, cb.creator_count());
    cb(9);
    EXPECT_EQ((std::vector<std::string>{"w8"}), members(rig.target()));
}

//-------------------------------------------------
// reads: OR of targets and the overlap check
//-------------------------------------------------

TEST(DevcbReadTest, TargetsAreOred)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // The results are combined with OR: 0x0f | (0xf0 & 0xf0) = 0xff. The masks 0xff and
            // 0xf0 overlap, which is a matter for the validity pass; resolution accepts it.
            h.m_read8.bind().set("target", &devcb_target_device::r8, "r8");
            h.m_read8.bind().append("target2", &devcb_target_device::r8, "r8").mask(0xf0);
            // The log contributes 0 to the OR, so the port's value comes through unchanged.
            h.m_read32.bind().set_log("peek");
            h.m_read32.bind().append_ioport("IN32");
        });
    rig.start();
    rig.target().m_value = 0x0f;
    rig.target2().m_value = 0xf0;
    auto &cb = rig.holder().m_read8;
    cb.resolve();
    EXPECT_EQ(0xff, cb());

    auto &logged = rig.holder().m_read32;
    logged.resolve();
    EXPECT_EQ(0x89abcdefu, logged());
    EXPECT_EQ(0x89abcdefu, logged());
    // A read log fires on every call.
    EXPECT_EQ(2u, rig.machine().log().size());
}

TEST(DevcbReadTest, OverlapMessages)
{
    struct overlap_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        std::string text;
    };
    // Makes a bind function that appends a constant 0 for each mask. The inner lambda holds its
    // own copy of masks, as the parameter is gone by the time it runs.
    auto const constants = [](std::vector<u8> masks)
    {
        return [masks](devcb_holder_device &h, machine_config &)
        {
            for (u8 mask : masks)
                h.m_read8.bind().append_constant(0).mask(mask);
        };
    };
    // One common bit is enough: 0x0f & 0x18 = 0x08. With 0x03, 0x01 and 0x02 the later two overlap
    // the first but not one another, so there are two messages. Ports and constants without a mask
    // use the full 0xff, while a log takes no part in the check.
    overlap_case const cases[] = {
        {"0x0f and 0x18", constants({0x0f, 0x18}), "Read callback masks F and 18 overlap\n"},
        {"0x0f and 0xf0", constants({0x0f, 0xf0}), ""},
        {"0x03, 0x01, 0x02", constants({0x03, 0x01, 0x02}),
         "Read callback masks 3 and 1 overlap\nRead callback masks 3 and 2 overlap\n"},
        {"two appended ports",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_read8.bind().append_ioport("DSW");
             h.m_read8.bind().append_ioport("IN3C");
         },
         "Read callback masks FF and FF overlap\n"},
        {"a log never overlaps",
         [](devcb_holder_device &h, machine_config &)
         {
             h.m_read8.bind().append_ioport("DSW");
             h.m_read8.bind().append_log("log");
             h.m_read8.bind().append_constant(1);
         },
         "Read callback masks FF and FF overlap\n"},
    };
    for (overlap_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        devcb_rig rig(c.bind);
        auto const [text, errors] = rig.validity(rig.holder().m_read8);
        EXPECT_EQ(c.text, text);
        // Each message ends in a newline and counts as one error, so the newlines give the
        // expected number.
        EXPECT_EQ(int(std::count(c.text.begin(), c.text.end(), '\n')), errors);
    }

    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // Bits above the low 32 must survive both the test and the printing: the common bits
            // here are 0x9000'0000'0000'0000.
            h.m_read64.bind().append_constant(0).mask(0xf000'0000'0000'0001);
            h.m_read64.bind().append_constant(0).mask(0x9000'0000'0000'0000);
        });
    EXPECT_EQ("Read callback masks F000000000000001 and 9000000000000000 overlap\n",
              rig.validity(rig.holder().m_read64).first);
}

TEST(DevcbReadTest, ValidityInterleavesOwnChecksWithOverlaps)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // The bindings are checked in order, and the overlap with earlier masks is reported
            // before a binding's own target check. That puts the overlap between the two tag
            // messages.
            h.m_read8.bind().append("nowhere", &devcb_target_device::r8, "first").mask(0x03);
            h.m_read8.bind().append("nothere", &devcb_target_device::r8, "second").mask(0x01);
        });
    EXPECT_EQ("Read callback bound to non-existent object tag :nowhere (first)\n"
              "Read callback masks 3 and 1 overlap\n"
              "Read callback bound to non-existent object tag :nothere (second)\n",
              rig.validity(rig.holder().m_read8).first);
}

TEST(DevcbReadTest, DeviceValidityRunsCallbackChecks)
{
    devcb_rig rig([](devcb_holder_device &h, machine_config &)
                  { h.m_write16.bind().set("missing", &devcb_target_device::w16, "target::w16"); });
    validity_checker checker;
    validity_checker::item_scope scope(checker, "");
    // The device has to run the checks of its callbacks itself, so this enters through its
    // validity_check() and not through rig.validity(), which is given a single callback.
    rig.holder().validity_check(checker);
    EXPECT_EQ("Write callback bound to non-existent object tag :missing (target::w16)\n", checker.error_text());
}

//-------------------------------------------------
// the transform
//-------------------------------------------------

TEST(DevcbTransformTest, ExorOutsideTheMaskHasNoEffect)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // (0x35 ^ 0xf3) & 0x0f = 0xc6 & 0x0f = 0x06, and the next binding gives 0x36 & 0x0f =
            // 0x06. The mask is applied after the exor, which cuts the high exor bits away.
            h.m_read8.bind().set_constant(0x35).exor(0xf3).mask(0x0f);
            h.m_read16.bind().set_constant(0x35).exor(0x03).mask(0x0f);
            h.m_write8.bind().set("target", &devcb_target_device::w8, "w8").exor(0x0f).mask(0x03);
            h.m_write16.bind().set("target2", &devcb_target_device::w8, "w8").exor(0x03).mask(0x03);
        });
    rig.start();
    auto &h = rig.holder();
    h.m_read8.resolve();
    h.m_read16.resolve();
    EXPECT_EQ(0x06, h.m_read8());
    EXPECT_EQ(0x06, h.m_read16());

    h.m_write8.resolve();
    h.m_write16.resolve();
    for (u8 data : {0x00, 0x01, 0x5a, 0xff})
    {
        h.m_write8(data);
        h.m_write16(data);
        EXPECT_EQ(rig.target2().m_calls.back().data, rig.target().m_calls.back().data);
        // For 0x00, 0x01, 0x5a and 0xff this is 3, 2, 1 and 0, so all values under the mask occur.
        EXPECT_EQ(u64((data ^ 3) & 3), rig.target().m_calls.back().data);
    }
}

//-------------------------------------------------
// ports, constants, banks, outputs and logs
//-------------------------------------------------

TEST(DevcbTargetTest, Ports)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            h.m_read8.bind().set_ioport("DSW");
            h.m_read16.bind().set_ioport("IN3C").exor(0x01).mask(0x0f);
            h.m_read32.bind().set_ioport("IN32");
            // The leading colon makes the tag absolute. The port delivers 32 bits, so the upper
            // half is 0 before the exor and all ones after it.
            h.m_read64.bind().set_ioport(":IN32").exor(0xffff'ffff'0000'0000);
            h.m_write_line.bind().set_ioport("OUT");
            // Shares OUT with the line callback, so m_out_values holds the writes of both in call
            // order.
            h.m_write64.bind().set_ioport("OUT");
        });
    rig.start();
    auto &h = rig.holder();
    h.m_read8.resolve();
    h.m_read16.resolve();
    h.m_read32.resolve();
    h.m_read64.resolve();
    h.m_write_line.resolve();
    h.m_write64.resolve();

    // The mask 0 does not blank the read, as a port uses neither offset nor mask. DSW holds
    // 0x1234, of which the byte callback returns 0x34.
    EXPECT_EQ(0x34, h.m_read8(3, 0));
    EXPECT_EQ(0x0d, h.m_read16());
    EXPECT_EQ(0x89abcdefu, h.m_read32());
    EXPECT_EQ(0xffff'ffff'89ab'cdefu, h.m_read64());

    // The line callback passes bit 0, so 3 gives 1 and 2 gives 0. The 64-bit write loses its bit
    // 32 on the way to the port and leaves 5.
    h.m_write_line(3);
    h.m_write_line(2);
    h.m_write64(0x1'0000'0005);
    EXPECT_EQ((std::vector<ioport_value>{1, 0, 5}), rig.io().m_out_values);
}

TEST(DevcbTargetTest, MissingPortPassesValidityAndFailsResolution)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            h.m_read8.bind().set_ioport("NOPE");
            h.m_write8.bind().set_ioport("NOPE");
            h.m_write16.bind().set_membank("nobank");
        });
    auto &h = rig.holder();
    // A missing port or bank is no validity error; it comes to light in resolve(). Device tags
    // differ, as the validity pass does check them.
    EXPECT_EQ(0, rig.validity(h.m_read8).second);
    EXPECT_EQ(0, rig.validity(h.m_write8).second);
    EXPECT_EQ(0, rig.validity(h.m_write16).second);
    rig.start();
    // The port was bound from the system's configuration, so the message names the root device as
    // the place searched and not the holder.
    EXPECT_EQ("Read callback bound to non-existent I/O port NOPE of device : (Rig Plain System)\n",
              fatal_text([&] { h.m_read8.resolve(); }));
    EXPECT_EQ("Write callback bound to non-existent I/O port NOPE of device : (Rig Plain System)\n",
              fatal_text([&] { h.m_write8.resolve(); }));
    EXPECT_EQ("Write callback bound to non-existent memory bank nobank of device : (Rig Plain System)\n",
              fatal_text([&] { h.m_write16.resolve(); }));
}

TEST(DevcbTargetTest, ConstantIgnoresArguments)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            h.m_read_line.bind().set_constant(-1);
            // 0xdeadbeef ^ 0xff = 0xdeadbe10, and the mask leaves 0xbe10. The caller's offset and
            // mask play no part, so two very different calls must agree.
            h.m_read32.bind().set_constant(0xdeadbeef).exor(0xff).mask(0xffff);
        });
    rig.start();
    auto &h = rig.holder();
    h.m_read_line.resolve();
    h.m_read32.resolve();
    EXPECT_EQ(1, h.m_read_line(9, 0));
    EXPECT_EQ(0xbe10u, h.m_read32(1, 0));
    EXPECT_EQ(0xbe10u, h.m_read32(0xffffffff, 0xffffffff));
}

TEST(DevcbTargetTest, Banks)
{
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // The transformed data is the bank entry: 6 & 0x03 = 2. The other callback reaches the
            // same bank by its absolute tag with the full byte as its mask, so 7 selects entry 7.
            h.m_write32.bind().set_membank("bank").mask(0x03);
            h.m_write8.bind().set_membank(":bank");
        });
    rig.start();
    auto &h = rig.holder();
    h.m_write32.resolve();
    h.m_write8.resolve();
    h.m_write32(6);
    EXPECT_EQ(2, rig.io().m_bank->entry());
    h.m_write8(0x07);
    EXPECT_EQ(7, rig.io().m_bank->entry());
    h.m_write8(0x05);
    EXPECT_EQ(5, rig.io().m_bank->entry());
}

TEST(DevcbTargetTest, OutputsNotifyOnChangeOnly)
{
    struct output_case
    {
        std::vector<int> writes;
        std::vector<std::string> notices;
    };
    // Writing 5 twice gives one notice. Writing 0 gives none, because the output already holds 0.
    // The value 0x1'0003 is cut to 3 by the u16 cast in the write loop, before the callback sees
    // it.
    output_case const cases[] = {
        {{5, 5}, {"lamp=5"}},
        {{5, 6}, {"lamp=5", "lamp=6"}},
        {{0}, {}},
        {{0x1'0003}, {"lamp=3"}},
    };
    for (output_case const &c : cases)
    {
        devcb_rig rig([](devcb_holder_device &h, machine_config &) { h.m_write16.bind().set_output("lamp"); });
        rig.start();
        auto &h = rig.holder();
        std::vector<std::string> notices;
        std::vector<std::string> global;
        output_manager &outputs = rig.machine().machine().output();
        h.m_write16.resolve();
        // Created at resolution with 0, without a notice.
        ASSERT_NE(nullptr, outputs.find_item("lamp"));
        EXPECT_EQ(0, outputs.find_item("lamp")->get());
        // Both notifiers are set after resolution, once the item exists, and both must see the
        // same notices.
        outputs.set_notifier("lamp", zelk::test::record_output, &notices);
        outputs.set_global_notifier(zelk::test::record_output, &global);
        for (int value : c.writes)
            h.m_write16(u16(value));
        EXPECT_EQ(c.notices, notices);
        EXPECT_EQ(c.notices, global);
    }
}

TEST(DevcbTargetTest, WriteLogs)
{
    struct log_case
    {
        char const *name;
        std::function<void(devcb_holder_device &)> write;
        std::size_t lines;
    };
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            h.m_write8.bind().set_log("byte");
            h.m_write_line.bind().set_log("line");
        });
    rig.start();
    auto &h = rig.holder();
    h.m_write8.resolve();
    h.m_write_line.resolve();
    // A write logs when its transformed data is not zero. A byte counts whole, so 0x80 logs; a
    // line counts bit 0, so 3 logs and 2 does not.
    log_case const cases[] = {
        {"byte 0x80", [](devcb_holder_device &d) { d.m_write8(0x80); }, 1},
        {"byte 0", [](devcb_holder_device &d) { d.m_write8(0); }, 0},
        {"line 1", [](devcb_holder_device &d) { d.m_write_line(1); }, 1},
        {"line 3", [](devcb_holder_device &d) { d.m_write_line(3); }, 1},
        {"line 2", [](devcb_holder_device &d) { d.m_write_line(2); }, 0},
    };
    for (log_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        // One machine serves all cases, so the log is emptied first to count the lines of this
        // case alone.
        rig.machine().clear_log();
        c.write(h);
        EXPECT_EQ(c.lines, rig.machine().log().size());
    }
    rig.machine().clear_log();
    h.m_write8(1);
    EXPECT_EQ(std::vector<std::string>{"[:holder] (no context): byte\n"}, rig.machine().log());
}

// The log lines go through the owner's log; without a listener nothing is written.
TEST(DevcbTargetTest, LogWithoutListenerWritesNothing)
{
    // The machine is put together by hand here instead of through devcb_rig. This object has to
    // exist before machine_config is built below, since that is when the holder is added to the
    // device tree.
    zelk::test::rig_configuration configuration(
        [](machine_config &config, zelk::test::rig_state &)
        {
            auto &h = dynamic_cast<devcb_holder_device &>(*config.device_add("holder", DEVCB_HOLDER, 0));
            h.m_write8.bind().set_log("quiet");
            h.m_read8.bind().set_log("quiet");
        });
    emu_options options;
    zelk::test::test_osd_interface osd;
    machine_manager manager(options, osd);
    machine_config config(driver_rigplain, options);
    running_machine machine(config, manager);
    auto &h = *config.device<devcb_holder_device>("holder");
    h.m_write8.resolve();
    h.m_read8.resolve();
    EXPECT_FALSE(machine.allow_logging());
    // The same kind of write logs in WriteLogs. With no listener it just has to return, and the
    // logging read still gives 0.
    h.m_write8(0xff);
    EXPECT_EQ(0, h.m_read8());
}

//-------------------------------------------------
// the system's own paths
//-------------------------------------------------

// A 32-bit DIP-switch read bound by the system's configuration and resolved safe at 0.
TEST(DevcbSystemPathTest, DswPortReadResolvedSafe)
{
    devcb_rig bound([](devcb_holder_device &h, machine_config &) { h.m_read32.bind().set_ioport("DSW"); });
    bound.start();
    // The default is put in where nothing is bound, as in the second rig; here the port's value
    // comes back.
    bound.holder().m_read32.resolve_safe(0);
    EXPECT_EQ(0x1234u, bound.holder().m_read32());

    devcb_rig unbound;
    unbound.start();
    unbound.holder().m_read32.resolve_safe(0);
    EXPECT_EQ(0u, unbound.holder().m_read32());
}

// The screen's VBLANK line is safe unbound; its scanline output exists only when bound, and
// both are checked with the screen and resolved when it starts.
TEST(DevcbSystemPathTest, ScreenOutputs)
{
    // The machine resolves its devices' objects before it starts them.
    auto const start = [](devcb_rig &rig)
    {
        rig.machine().device<screen_device>("screen").resolve_post_map();
        rig.start();
    };
    {
        devcb_rig rig([](devcb_holder_device &, machine_config &config)
                      { zelk::test::add_plain_screen(config, "screen"); });
        start(rig);
        EXPECT_FALSE(rig.machine().device<screen_device>("screen").has_scanline_out());
    }
    {
        devcb_rig rig(
            [](devcb_holder_device &, machine_config &config)
            {
                auto &screen = zelk::test::add_plain_screen(config, "screen");
                screen.screen_vblank().set("target", &devcb_target_device::wline, "target::wline");
                screen.scanline().set("target", &devcb_target_device::w32, "target::w32");
            });
        start(rig);
        EXPECT_TRUE(rig.machine().device<screen_device>("screen").has_scanline_out());
    }
    {
        devcb_rig rig(
            [](devcb_holder_device &, machine_config &config)
            {
                auto &screen = zelk::test::add_plain_screen(config, "screen");
                screen.scanline().set("lost", &devcb_target_device::w32, "target::w32");
            });
        validity_checker checker;
        {
            validity_checker::item_scope scope(checker, "");
            rig.machine().device<screen_device>("screen").validity_check(checker);
        }
        EXPECT_NE(std::string::npos,
                  checker.error_text().find("Write callback bound to non-existent object tag :lost (target::w32)\n"));
        // The validity pass prints the full tag :lost, while the error at start quotes the tag as
        // it was bound.
        EXPECT_NE(std::string::npos, fatal_text([&] { start(rig); }).find("Unable to locate device 'lost'"));
    }
}

} // namespace
