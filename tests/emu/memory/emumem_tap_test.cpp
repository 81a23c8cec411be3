// Taps on real spaces: what callbacks see and change, how groups stack, share and go, and that
// every count stays exact, a callback that throws or removes its own group included.
#include "spacefixture.h"

#include "emu/memory/emumem_tap.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

// Gives the tests an 8-bit space with known contents and two ways to look inside it: the handler
// that sits in a slot, and the reference count check that must come back empty after taps are
// added or removed. The RAM array belongs to the fixture, so all spaces that ram_space() makes in
// one test share it.
class TapTest : public space_fixture
{
protected:
    // An 8-bit space with RAM over 0x0000-0x7fff, filled with its own low address bits.
    address_space &ram_space()
    {
        address_space &space = make_space(8, 0, endianness_t::little, 16);
        // Refilling undoes what earlier accesses wrote, which matters to tests that call this in a
        // loop. Address 0x142 reads 0x42.
        for (size_t i = 0; i != m_ram.size(); i++)
            m_ram[i] = u8(i);
        space.install_ram_generic(0, 0x7fff, 0, 0, read_or_write::READWRITE, m_ram.data());
        return space;
    }

    static handler_entry_read<0, 0> *read_handler(address_space &space, offs_t address)
    {
        // The cast fits only spaces with 8-bit data and no address shift, which is what
        // ram_space() makes.
        auto *const root = static_cast<handler_entry_read<0, 0> *>(space.get_cache_info().first);
        offs_t s, e;
        handler_entry_read<0, 0> *handler;
        root->lookup(address, s, e, handler);
        return handler;
    }

    static void expect_exact_counts(address_space &space) { EXPECT_TRUE(space.check_reference_counts().empty()); }

    std::array<u8, 0x8000> m_ram{};
};

TEST_F(TapTest, ReadTapsSeeTheValueAndMaskAndMayChangeTheValueWriteTapsChangeTheData)
{
    address_space &space = ram_space();
    std::vector<std::string> calls;
    memory_passthrough_handler const r =
        space.install_read_tap(0x100, 0x1ff, 0, "r",
                               [&](offs_t a, u8 &d, u8 m)
                               {
                                   calls.push_back(util::string_format("r %x %x %x", a, d, m));
                                   d = 0x12;
                               });
    EXPECT_EQ(space.read_byte(0x142), 0x12);
    EXPECT_EQ(space.read_byte(0x242), 0x42) << "outside the range nothing is tapped";
    // The returned handle is dropped here and the tap still fires below: losing a handle does not
    // remove its tap.
    space.install_write_tap(0x100, 0x1ff, 0, "w",
                            [&](offs_t a, u8 &d, u8 m)
                            {
                                calls.push_back(util::string_format("w %x %x %x", a, d, m));
                                d = 0;
                            });
    space.write_byte(0x150, 0x99);
    EXPECT_EQ(m_ram[0x150], 0) << "the underlying handler gets the changed data";
    EXPECT_EQ(calls, (std::vector<std::string>{"r 142 42 ff", "w 150 99 ff"}));
    expect_exact_counts(space);
}

// Taps nest like shells round the RAM handler. A read comes back from the inside out and a write
// goes in from the outside, so the two taps run in opposite orders for the two kinds of access.
TEST_F(TapTest, TheLastTapStandsInFrontAndRemovingEitherGroupLeavesTheOtherInPlace)
{
    for (bool remove_first : {true, false})
    {
        SCOPED_TRACE(remove_first ? "remove the first" : "remove the last");
        address_space &space = ram_space();
        std::string const ram_name = read_handler(space, 0x10)->name();
        std::string order;
        memory_passthrough_handler first = space.install_readwrite_tap(
            0, 0xff, 0, "first",
            [&](offs_t, u8 &d, u8)
            {
                order += util::string_format("1r%x ", d);
                d += 1;
            },
            [&](offs_t, u8 &d, u8)
            {
                order += util::string_format("1w%x ", d);
                d += 1;
            });
        memory_passthrough_handler last = space.install_readwrite_tap(
            0, 0xff, 0, "last",
            [&](offs_t, u8 &d, u8)
            {
                order += util::string_format("2r%x ", d);
                d += 0x10;
            },
            [&](offs_t, u8 &d, u8)
            {
                order += util::string_format("2w%x ", d);
                d += 0x10;
            });
        EXPECT_EQ(read_handler(space, 0x10)->name(), "(last) (first) " + ram_name);

        // RAM gives 0x10, the first tap makes it 0x11 and the last makes it 0x21.
        EXPECT_EQ(space.read_byte(0x10), 0x21);
        space.write_byte(0x20, 0x40);
        // The write passes the last tap first: 0x40 becomes 0x50, then 0x51 by the time RAM stores
        // it.
        EXPECT_EQ(m_ram[0x20], 0x51);
        EXPECT_EQ(order, "1r10 2r11 2w40 1w50 ");

        (remove_first ? first : last).remove();
        // Taking out the inner tap means the outer one must be relinked to the RAM handler; taking
        // out the outer one leaves the inner in the slot.
        EXPECT_EQ(read_handler(space, 0x10)->name(), std::string(remove_first ? "(last) " : "(first) ") + ram_name);
        order.clear();
        EXPECT_EQ(space.read_byte(0x10), remove_first ? 0x20 : 0x11);
        EXPECT_EQ(order, remove_first ? "2r10 " : "1r10 ");
        expect_exact_counts(space);
        (remove_first ? last : first).remove();
        EXPECT_EQ(read_handler(space, 0x10)->name(), ram_name);
        expect_exact_counts(space);
    }
}

TEST_F(TapTest, ACallbackThatRemovesItsOwnGroupFinishesTheAccessAndIsNeverCalledAgain)
{
    address_space &space = ram_space();
    // Declared before the install because the callback captures it by reference and uses it during
    // a later access, when the assignment is done.
    memory_passthrough_handler handle;
    int reads = 0, writes = 0;
    handle = space.install_readwrite_tap(
        0, 0xff, 0, "once",
        [&](offs_t, u8 &d, u8)
        {
            ++reads;
            // The tap is taken out while its own callback is running, so the access has to keep
            // the tap alive until it returns. A change to d after the removal still reaches the
            // caller: 0x05 ^ 0x80 is 0x85.
            handle.remove();
            d ^= 0x80;
        },
        [&](offs_t, u8 &d, u8)
        {
            ++writes;
            d = 0x77;
        });
    EXPECT_EQ(space.read_byte(0x05), 0x85) << "the value read is still returned";
    EXPECT_EQ(space.read_byte(0x05), 0x05);
    space.write_byte(0x06, 0x11);
    EXPECT_EQ(m_ram[0x06], 0x11) << "the group went with its read tap's removal";
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(writes, 0);
    expect_exact_counts(space);

    // A write tap that removes itself still reaches the handler below.
    memory_passthrough_handler w;
    w = space.install_write_tap(0, 0xff, 0, "w",
                                [&](offs_t, u8 &d, u8)
                                {
                                    w.remove();
                                    // Changed after the removal and still passed down, so 0x33
                                    // rather than 0x01 lands in RAM.
                                    d = 0x33;
                                });
    space.write_byte(0x07, 0x01);
    EXPECT_EQ(m_ram[0x07], 0x33);
    space.write_byte(0x07, 0x02);
    EXPECT_EQ(m_ram[0x07], 0x02);
    expect_exact_counts(space);
}

TEST_F(TapTest, RemovingIsHarmlessTwiceThroughACopyOrADefaultHandleAndAnEmptiedGroupIsReused)
{
    address_space &space = ram_space();
    int calls = 0;
    memory_passthrough_handler handle = space.install_read_tap(0, 0xff, 0, "t", [&](offs_t, u8 &, u8) { ++calls; });
    memory_passthrough_handler const copy = handle;
    memory_passthrough_handler().remove();
    handle.remove();
    memory_passthrough_handler(copy).remove();
    handle.remove();
    space.read_byte(0x10);
    EXPECT_EQ(calls, 0);
    expect_exact_counts(space);

    // Passing &handle adds the tap to that handle's group instead of starting a new one, even
    // though the group was emptied before.
    memory_passthrough_handler const again = space.install_read_tap(
        0x200, 0x2ff, 0, "t2", [&](offs_t, u8 &, u8) { ++calls; }, &handle);
    EXPECT_EQ(again.m_impl.lock(), handle.m_impl.lock()) << "the emptied group takes the new tap";
    space.read_byte(0x210);
    EXPECT_EQ(calls, 1);
    // The handle was made for the first range, yet it removes the tap at 0x200 too, since both
    // handles name one group.
    handle.remove();
    space.read_byte(0x210);
    EXPECT_EQ(calls, 1);
}

TEST_F(TapTest, OneHandlerInManySlotsGetsOnePlacedTapAndTwoHandlersTwo)
{
    address_space &space = ram_space();
    std::array<u8, 0x100> rom{};
    space.install_ram_generic(0x8000, 0x80ff, 0, 0, read_or_write::READ, rom.data());
    // The range crosses from the last 0x100 bytes of RAM into the ROM, so it meets exactly two
    // handlers.
    memory_passthrough_handler const handle = space.install_read_tap(0x7f00, 0x80ff, 0, "t", [](offs_t, u8 &, u8) {});
    auto const impl = handle.m_impl.lock();
    ASSERT_TRUE(impl);
    EXPECT_EQ(impl->handlers().size(), 2u) << "one tap per distinct handler";
    EXPECT_EQ(read_handler(space, 0x7f00), read_handler(space, 0x7fff));
    EXPECT_NE(read_handler(space, 0x7fff), read_handler(space, 0x8000));

    // The slots' ranges shrink to the tap's.
    auto *const root = static_cast<handler_entry_read<0, 0> *>(space.get_cache_info().first);
    offs_t s, e;
    handler_entry_read<0, 0> *h;
    // The RAM was installed from 0, but the slot's range now begins where the tap begins. It ends
    // at 0x7fff because the RAM handler ends there, not at the tap's own end of 0x80ff.
    root->lookup(0x7f80, s, e, h);
    EXPECT_EQ(s, 0x7f00u);
    EXPECT_EQ(e, 0x7fffu);
    expect_exact_counts(space);
}

TEST_F(TapTest, ATapInFrontOfEveryWholeSlotOfABigRangeIsStillOneTap)
{
    address_space &space = make_space(32, 0, endianness_t::big, 32);
    std::vector<u32> ram(0x10000);
    space.install_ram_generic(0, 0x3ffff, 0, 0, read_or_write::READ, ram.data());
    memory_passthrough_handler const handle =
        space.install_read_tap(0, 0x3ffff, 0, "big", [](offs_t, u32 &d, u32) { d = 0xdeadbeef; });
    EXPECT_EQ(handle.m_impl.lock()->handlers().size(), 1u);
    EXPECT_EQ(space.read_dword(0x3fffc), 0xdeadbeefu);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

TEST_F(TapTest, RemovingAGroupFindsTapsOnEveryMirrorAndFarApartAndSparesTheirNeighbours)
{
    // A removal looks only at the addresses its group covered: a tap's mirrors, each in a node of
    // its own, and taps joined at both ends of the space must all go, a neighbour's tap between
    // them must stay.
    address_space &space = make_space(32, 0, endianness_t::big, 32);
    std::vector<u32> low(0x100), high(0x100);
    offs_t const mirrors[] = {0x00000, 0x10000, 0x70000, 0xf0000};
    for (offs_t base : mirrors)
        space.install_ram_generic(base, base + 0x3ff, 0, 0, read_or_write::READWRITE, low.data());
    space.install_ram_generic(0xfffffc00, 0xffffffff, 0, 0, read_or_write::READWRITE, high.data());
    int mirrored_seen = 0, far_seen = 0, neighbour_seen = 0;
    // The mirror bits 0xf0000 repeat the tap at sixteen bases, of which touch() reads the four
    // that have RAM.
    memory_passthrough_handler mirrored =
        space.install_read_tap(0x10, 0x13, 0xf0000, "m", [&](offs_t, u32 &, u32) { mirrored_seen++; });
    memory_passthrough_handler far =
        space.install_read_tap(0x20, 0x23, 0, "f", [&](offs_t, u32 &, u32) { far_seen++; });
    // Joined to far, so one removal must reach a read tap near the bottom of the space and a write
    // tap near its top; far_seen counts both.
    space.install_write_tap(
        0xfffffff0, 0xfffffff3, 0, "f", [&](offs_t, u32 &, u32) { far_seen++; }, &far);
    // Sits one dword above the mirrored tap at 0x70010, so a removal that cleared too wide a range
    // would take it along.
    memory_passthrough_handler const neighbour =
        space.install_read_tap(0x70014, 0x70017, 0, "n", [&](offs_t, u32 &, u32) { neighbour_seen++; });
    // One call should add 4 to mirrored_seen, 2 to far_seen and 1 to neighbour_seen; after the
    // removals only the last may still grow.
    auto const touch = [&]
    {
        for (offs_t base : mirrors)
        {
            space.read_dword(base | 0x10);
            space.read_dword(base | 0x14);
        }
        space.read_dword(0x20);
        space.write_dword(0xfffffff0, 1);
    };
    touch();
    EXPECT_EQ(mirrored_seen, 4);
    EXPECT_EQ(far_seen, 2);
    EXPECT_EQ(neighbour_seen, 1);

    mirrored.remove();
    far.remove();
    // The handle can still lock its group after the removal, and the group's list empties as the
    // taps go.
    EXPECT_EQ(mirrored.m_impl.lock()->handlers().size(), 0u) << "no tap of the group is left alive";
    EXPECT_EQ(far.m_impl.lock()->handlers().size(), 0u);
    touch();
    EXPECT_EQ(mirrored_seen, 4);
    EXPECT_EQ(far_seen, 2);
    EXPECT_EQ(neighbour_seen, 2);
    expect_exact_counts(space);
}

TEST_F(TapTest, AThrowingCallbackUnwindsThroughTheAccessAndLeavesTheCountsExact)
{
    address_space &space = ram_space();
    memory_passthrough_handler handle;
    // Removes the tap and then throws. The reference that keeps the tap alive during the access
    // has to be released by unwinding, since the read never returns normally; one released only on
    // the normal path would show up in the counts.
    handle = space.install_read_tap(0, 0xff, 0, "boom",
                                    [&](offs_t, u8 &, u8)
                                    {
                                        handle.remove();
                                        throw std::runtime_error("boom");
                                    });
    EXPECT_THROW(space.read_byte(0x10), std::runtime_error);
    EXPECT_EQ(space.read_byte(0x10), 0x10);
    expect_exact_counts(space);
}

TEST_F(TapTest, RemovingTellsBothSidesFirstEvenWithNothingToRemove)
{
    address_space &space = ram_space();
    notification_log log;
    listen(space, log);
    std::unordered_set<handler_entry *> nothing;
    space.remove_passthrough(nothing, 1, 0);
    memory_passthrough_handler const r = space.install_read_tap(0, 0xff, 0, "r", [](offs_t, u8 &, u8) {});
    memory_passthrough_handler const w = space.install_write_tap(0, 0xff, 0, "w", [](offs_t, u8 &, u8) {});
    memory_passthrough_handler rw = space.install_readwrite_tap(
        0, 0xff, 0, "rw", [](offs_t, u8 &, u8) {}, [](offs_t, u8 &, u8) {});
    rw.remove();
    // Reads count as 1 and writes as 2. The entries are, in order, the removal with an empty set,
    // the read tap, the write tap, the read/write tap and its removal.
    EXPECT_EQ(log.sides, (std::vector<int>{3, 1, 2, 3, 3}));
}

TEST_F(TapTest, RefusalsSayWhatIsWrongWordForWord)
{
    address_space &space = ram_space();
    // Callbacks of the wrong width go through the installer interface, which accepts them at
    // compile time and leaves the refusal to run time.
    address_space_installer &installer = space;
    EXPECT_EQ(fatal_text([&] { space.install_read_tap(0x10, 0x1f, 0, "t", memory_tap<u8>()); }),
              "install_read_tap: In range 10-1f mirror 0, the read tap callback is empty.\n");
    EXPECT_EQ(fatal_text(
                  [&]
                  {
                      // The read callback is good here, so the message names the write side, and
                      // it prints the mirror in hexadecimal.
                      space.install_readwrite_tap(
                          0x10, 0x1f, 0x100, "t", [](offs_t, u8 &, u8) {}, memory_tap<u8>());
                  }),
              "install_readwrite_tap: In range 10-1f mirror 100, the write tap callback is empty.\n");
    EXPECT_EQ(fatal_text([&] { installer.install_read_tap(0, 0xff, 0, "t", [](offs_t, u16 &, u16) {}); }),
              "Trying to install a 16-bits wide bus read tap in a 8-bits wide bus\n");
    EXPECT_EQ(fatal_text(
                  [&]
                  {
                      installer.install_readwrite_tap(
                          0, 0xff, 0, "t", [](offs_t, u32 &, u32) {}, [](offs_t, u32 &, u32) {});
                  }),
              "Tryingw to install a 32-bits wide bus read/write tap in a 8-bits wide bus\n");
    EXPECT_TRUE(space.check_reference_counts().empty());
}

} // namespace
} // namespace zelk::test

namespace zelk::test
{
namespace
{

// Two taps of one group over the same bytes stack like taps of two groups; removing the group
// must take both out, whether the pair sits directly in the slot or behind another group's tap.
TEST_F(TapTest, RemovingAGroupTakesOutEveryTapOfItStackedOnOneHandler)
{
    for (bool behind_other : {false, true})
    {
        SCOPED_TRACE(behind_other ? "behind another group's tap" : "directly in the slot");
        address_space &space = ram_space();
        std::string order;
        memory_passthrough_handler group = space.install_readwrite_tap(
            0x10, 0x1f, 0, "a", [&](offs_t, u8 &, u8) { order += "ra "; }, [&](offs_t, u8 &, u8) { order += "wa "; });
        // Passing &group puts this pair into the first group although it covers the same bytes, so
        // the group owns two taps on one handler for each kind of access.
        space.install_readwrite_tap(
            0x10, 0x1f, 0, "b", [&](offs_t, u8 &, u8) { order += "rb "; }, [&](offs_t, u8 &, u8) { order += "wb "; },
            &group);
        memory_passthrough_handler other;
        if (behind_other)
            other = space.install_read_tap(0x10, 0x1f, 0, "c", [&](offs_t, u8 &, u8) { order += "rc "; });
        space.read_byte(0x10);
        space.write_byte(0x10, 1);
        // Tap c was installed last and stands outermost, so it reads last; it has no write half,
        // so the writes are the same in both rounds.
        EXPECT_EQ(order, behind_other ? "ra rb rc wb wa " : "ra rb wb wa ");
        // With c in front, the two read taps to remove are not in the slot itself, so the removal
        // has to follow the chain and join c to the RAM handler.
        group.remove();
        order.clear();
        space.read_byte(0x10);
        space.write_byte(0x10, 1);
        EXPECT_EQ(order, behind_other ? "rc " : "");
        EXPECT_EQ(group.m_impl.lock()->handlers().size(), 0u) << "no tap of the group is left alive";
        expect_exact_counts(space);
    }

    // The inner tap of the pair removes the group during a read: both still see this access.
    address_space &space = ram_space();
    std::string order;
    memory_passthrough_handler group;
    group = space.install_read_tap(0x10, 0x1f, 0, "a",
                                   [&](offs_t, u8 &, u8)
                                   {
                                       order += "ra ";
                                       // The inner callback runs first on a read, while tap b is
                                       // still waiting for its value. Tap b is taken out here too,
                                       // yet it finishes this access and returns 0x77; the next
                                       // read, at 0x11, gets plain RAM.
                                       group.remove();
                                   });
    space.install_read_tap(
        0x10, 0x1f, 0, "b",
        [&](offs_t, u8 &d, u8)
        {
            order += "rb ";
            d = 0x77;
        },
        &group);
    EXPECT_EQ(space.read_byte(0x10), 0x77);
    EXPECT_EQ(space.read_byte(0x11), 0x11);
    EXPECT_EQ(order, "ra rb ");
    EXPECT_EQ(group.m_impl.lock()->handlers().size(), 0u);
    expect_exact_counts(space);
}

} // namespace
} // namespace zelk::test
