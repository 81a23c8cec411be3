// Callbacks bound to member functions of devices: the cases the conversion rules single out.
// Every combination of callback type and delegate signature is checked against one model of
// the rules in devcb_combination.h.
#include "emu/devcb.h"

#include "tests/support/devcbmachine.h"

#include "lib/util/delegate.h"
#include "emu/emucore.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using zelk::test::devcb_holder_device;
using zelk::test::devcb_rig;
using zelk::test::devcb_target_device;
using call = devcb_target_device::call;

//-------------------------------------------------
// the cases the conversion rules single out
//-------------------------------------------------

TEST(DevcbDelegateTest, WriteConversions)
{
    // Six writes go through six bindings. The line write reaches both of its bindings, so m_calls
    // must end up with seven records, in the order of the writes.
    devcb_rig rig(
        [](devcb_holder_device &h, machine_config &)
        {
            // Data and mask are cut to the narrower side: 0x12345678 under 0xffffffff reaches w8m
            // as 0x78 under 0xff, with the offset unchanged.
            h.m_write32.bind().set("target", &devcb_target_device::w8m, "w8m");
            // The exor bits lie above the byte the callback carries, so they are masked off: 0x12
            // arrives as 0x0012 and not as 0xff12, under mask 0x00ff.
            h.m_write8.bind().set("target", &devcb_target_device::w16m, "w16m").exor(0xff00);
            h.m_write16.bind().set("target", &devcb_target_device::w8, "w8");
            // The state is widened as a signed int, so -1 reaches the 64-bit delegate as all ones
            // even though the mask covers 32 bits. Without the explicit mask a line delivers bit 0
            // alone.
            h.m_write_line.bind().set("target", &devcb_target_device::w64, "w64").mask(0xffffffff);
            // Appended, because a second set would drop the w64 binding. The data is sign-extended
            // as above but the mask is not: w64m gets all ones under 0x0000'0000'ffff'ffff.
            h.m_write_line.bind().append("target", &devcb_target_device::w64m, "w64m").mask(0xffffffff);
            // The exor bits are outside the mask and change nothing: 0xaa becomes 0xa0 and 0xff
            // becomes 0xf0. The delegate receives the caller's mask 0xff cut by the binding's
            // mask, which is 0xf0.
            h.m_write64.bind().set("target", &devcb_target_device::w16m, "w16m").exor(0x0f).mask(0xf0);
        });
    rig.start();
    auto &h = rig.holder();
    auto &calls = rig.target().m_calls;
    h.m_write8.resolve();
    h.m_write16.resolve();
    h.m_write32.resolve();
    h.m_write64.resolve();
    h.m_write_line.resolve();

    h.m_write32(5, 0x12345678, 0xffffffff);
    h.m_write8(3, 0x12, 0xff);
    h.m_write16(0xabcd);
    h.m_write_line(0, -1, 0xffffffff);
    h.m_write64(7, 0xaa, 0xff);
    h.m_write64(7, 0xff, 0xff);
    // A record holds the member name, the number of arguments it took, then offset, data and mask,
    // with 0 for an argument the signature lacks.
    EXPECT_EQ((std::vector<call>{
                  {"w8m", 3, 5, 0x78, 0xff},
                  {"w16m", 3, 3, 0x0012, 0x00ff},
                  {"w8", 1, 0, 0xcd, 0},
                  {"w64", 1, 0, 0xffff'ffff'ffff'ffff, 0},
                  {"w64m", 3, 0, 0xffff'ffff'ffff'ffff, 0x0000'0000'ffff'ffff},
                  {"w16m", 3, 7, 0xa0, 0xf0},
                  {"w16m", 3, 7, 0xf0, 0xf0},
              }),
              calls);
}

TEST(DevcbDelegateTest, LineToIntTakesOneBitByDefault)
{
    // The delivered bit is (state ^ exor) & 1: state 3 gives 1, 3 with exor 1 gives 2 & 1 = 0, 2
    // gives 0, and 0 with exor 1 gives 1.
    struct line_case
    {
        u32 exor;
        int state;
        u64 delivered;
    };
    for (line_case const c : {line_case{0, 3, 1}, line_case{1, 3, 0}, line_case{0, 2, 0}, line_case{1, 0, 1}})
    {
        SCOPED_TRACE(testing::Message() << "exor " << c.exor << " state " << c.state);
        devcb_rig rig([exor = c.exor](devcb_holder_device &h, machine_config &)
                      { h.m_write_line.bind().set("target", &devcb_target_device::wline, "wline").exor(exor); });
        rig.start();
        rig.holder().m_write_line.resolve();
        rig.holder().m_write_line(c.state);
        EXPECT_EQ((std::vector<call>{{"wline", 1, 0, c.delivered, 0}}), rig.target().m_calls);
    }
}

TEST(DevcbDelegateTest, ReadConversions)
{
    // One read through one bound callback: value is what the target returns, result is what the
    // callback makes of it, and received is the call the target must have recorded, with data 0
    // since a read carries none.
    struct read_case
    {
        char const *name;
        devcb_rig::bind_function bind;
        u64 value;
        std::function<u64(devcb_holder_device &)> read;
        u64 result;
        call received;
        // Checked when not empty. The entry {0} is a list of one zero mask and is therefore
        // checked: a mask of 0xff00 has no bit in common with a byte.
        std::vector<u8> creator_masks; // of the byte callback
    };
    // The first case computes (0x35 ^ 0xff) & 0x0f = 0x0a and passes the mask on to the delegate.
    // Where the signature has no mask parameter the caller's mask cuts nothing: r32o yields 0x1234
    // although 0x00ff was asked for. An int -1 read by the 64-bit callback comes back as
    // 0xffff'ffff, not sign-extended, unlike the line write in WriteConversions.
    read_case const cases[] = {
        {"exor 0xff under mask 0x0f",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read8.bind().set("target", &devcb_target_device::r8m, "r8m").exor(0xff).mask(0x0f); },
         0x35,
         [](devcb_holder_device &h) { return u64(h.m_read8(2, 0xff)); },
         0x0a,
         {"r8m", 2, 2, 0, 0x0f},
         {0x0f}},
        {"byte callback, 16-bit delegate",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read8.bind().set("target", &devcb_target_device::r16m, "r16m"); },
         0x1234,
         [](devcb_holder_device &h) { return u64(h.m_read8(5, 0xff)); },
         0x34,
         {"r16m", 2, 5, 0, 0x00ff},
         {0xff}},
        {"byte callback, 16-bit delegate, high mask",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read8.bind().set("target", &devcb_target_device::r16m, "r16m").mask(0xff00); },
         0x1234,
         [](devcb_holder_device &h) { return u64(h.m_read8(5, 0xff)); },
         0,
         {"r16m", 2, 5, 0, 0},
         {0}},
        {"line on a byte, mask 1, 0x81",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read_line.bind().set("target", &devcb_target_device::r8, "r8"); },
         0x81,
         [](devcb_holder_device &h) { return u64(h.m_read_line()); },
         1,
         {"r8", 0, 0, 0, 0},
         {}},
        {"line on a byte, mask 1, 0x80",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read_line.bind().set("target", &devcb_target_device::r8, "r8"); },
         0x80,
         [](devcb_holder_device &h) { return u64(h.m_read_line()); },
         0,
         {"r8", 0, 0, 0, 0},
         {}},
        {"line on a byte, mask 0xff",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read_line.bind().set("target", &devcb_target_device::r8, "r8").mask(0xff); },
         0x81,
         [](devcb_holder_device &h) { return u64(h.m_read_line()); },
         129,
         {"r8", 0, 0, 0, 0},
         {}},
        {"int -1 read by a 64-bit callback",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read64.bind().set("target", &devcb_target_device::rline, "rline"); },
         0xffff'ffff,
         [](devcb_holder_device &h) { return h.m_read64(); },
         0xffff'ffff,
         {"rline", 0, 0, 0, 0},
         {}},
        {"offset only ignores the mask",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read16.bind().set("target", &devcb_target_device::r32o, "r32o"); },
         0xabcd'1234,
         [](devcb_holder_device &h) { return u64(h.m_read16(9, 0x00ff)); },
         0x1234,
         {"r32o", 1, 9, 0, 0},
         {}},
        {"no argument ignores offset and mask",
         [](devcb_holder_device &h, machine_config &)
         { h.m_read16.bind().set("target", &devcb_target_device::r64, "r64"); },
         0x5555'6666,
         [](devcb_holder_device &h) { return u64(h.m_read16(9, 0x000f)); },
         0x6666,
         {"r64", 0, 0, 0, 0},
         {}},
    };
    for (read_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        devcb_rig rig(c.bind);
        auto &h = rig.holder();
        // The masks belong to the pending bindings, so they are looked at before resolve() turns
        // the bindings into functions.
        if (!c.creator_masks.empty())
        {
            EXPECT_EQ(c.creator_masks, h.m_read8.creator_masks());
        }
        rig.start();
        rig.target().m_value = c.value;
        h.m_read8.resolve();
        h.m_read16.resolve();
        h.m_read64.resolve();
        h.m_read_line.resolve();
        EXPECT_EQ(c.result, c.read(h));
        EXPECT_EQ(std::vector<call>{c.received}, rig.target().m_calls);
    }
}

TEST(DevcbDelegateTest, TargetDevices)
{
    // No tag: the base device itself, whatever the tree holds.
    {
        devcb_rig rig;
        auto &h = rig.holder();
        // The target is given as a reference, so there is no tag to look up and the binding can be
        // made outside the configuration.
        h.m_write8.bind().set(rig.target(), &devcb_target_device::w8, "w8");
        EXPECT_EQ(0, rig.validity(h.m_write8).second);
        rig.start();
        h.m_write8.resolve();
        h.m_write8(0x21);
        EXPECT_EQ((std::vector<call>{{"w8", 1, 0, 0x21, 0}}), rig.target().m_calls);
    }

    // A missing tag: reported in the validity pass, fatal at resolution.
    {
        devcb_rig rig(
            [](devcb_holder_device &h, machine_config &)
            {
                // Bound from the system's configuration, a relative tag counts from the root,
                // which is why the messages below show :nowhere and :nowhere:deeper.
                h.m_read8.bind().set("nowhere", &devcb_target_device::r8, "target::r8");
                h.m_write8.bind().set("nowhere:deeper", &devcb_target_device::w8, "target::w8");
            });
        auto &h = rig.holder();
        EXPECT_EQ(
            std::make_pair(std::string("Read callback bound to non-existent object tag :nowhere (target::r8)\n"), 1),
            rig.validity(h.m_read8));
        EXPECT_EQ(std::make_pair(
                      std::string("Write callback bound to non-existent object tag :nowhere:deeper (target::w8)\n"), 1),
                  rig.validity(h.m_write8));
        rig.start();
        for (auto const &resolve : {std::function<void()>([&] { h.m_read8.resolve(); }),
                                    std::function<void()>([&] { h.m_write8.resolve(); })})
        {
            try
            {
                resolve();
                // Reached when resolve() returns normally; without it a missing exception would
                // let the test pass.
                ADD_FAILURE() << "resolved";
            }
            catch (emu_fatalerror const &error)
            {
                EXPECT_EQ(0, std::string(error.what()).find("Unable to locate device '"));
            }
        }
        // The failed binding made no function and is still pending.
        EXPECT_EQ(0u, h.m_read8.function_count());
        EXPECT_EQ(1u, h.m_read8.creator_count());
    }

    // A device of another class: silent in the validity pass, a binding error at resolution.
    {
        devcb_rig rig(
            [](devcb_holder_device &h, machine_config &)
            {
                h.m_write16.bind().set("io", &devcb_target_device::w16, "target::w16");
                h.m_read16.bind().set("io", &devcb_target_device::r16, "target::r16");
            });
        auto &h = rig.holder();
        // The class of the target is not compared in the validity pass, so a zero here does not
        // promise a binding that resolves.
        EXPECT_EQ(0, rig.validity(h.m_write16).second);
        EXPECT_EQ(0, rig.validity(h.m_read16).second);
        rig.start();
        EXPECT_THROW(h.m_write16.resolve(), binding_type_exception);
        EXPECT_THROW(h.m_read16.resolve(), binding_type_exception);
        EXPECT_FALSE(bool(h.m_write16));
    }
}

} // namespace
