// Memory views on real spaces: slot numbers and ids, installation and its nodes, switching and
// its notifications, slot installs and their window checks, keys, dumps, taps inside slots, and
// the saved selection with its load check.
#include "spacefixture.h"

#include "emu/memory/addrmap.h"
#include "emu/memory/emumem_cache.h"
#include "emu/memory/emumem_hedr.h"
#include "emu/memory/emumem_hedw.h"
#include "emu/memory/emumem_mview.h"
#include "tests/support/outputcapture.h"

#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

// Adds a small default space and a text form for dump rows, so a whole dump can be compared with a
// list of plain strings, contexts included.
class MemoryViewTest : public space_fixture
{
protected:
    // Addresses run from 0 to ffff with one byte each. A further call replaces the device's
    // program space and ends the one before, so a reference from an earlier call must not be used
    // after it.
    address_space &byte_space() { return make_space(8, 0, endianness_t::little, 16); }

    // Gives one bracket per enclosing view, in the order the row holds them. A row under slot 2 of
    // "bank" becomes "[bank:2]", and a row under no view becomes an empty string. The disabled
    // state is tested first, because such a row stands for no slot and its number would mislead.
    static std::string context_of(memory_entry const &row)
    {
        std::string text;
        for (memory_entry_context const &c : row.context)
            text +=
                c.disabled ? "[" + c.view->name() + ":off]" : util::string_format("[%s:%d]", c.view->name(), c.slot);
        return text;
    }

    // Rows as "start-end context".
    static std::vector<std::string> rows(std::vector<memory_entry> const &map, offs_t from)
    {
        // The filter looks at where a row starts, not at what it covers. With from at 0x8100 a row
        // 0-80ff is dropped, and so would be a row that starts lower but reaches past 8100.
        std::vector<std::string> out;
        for (memory_entry const &row : map)
            if (row.start >= from)
                out.push_back(util::string_format("%x-%x%s", row.start, row.end, context_of(row)));
        return out;
    }
};

// Slot numbers are the caller's own and may be negative or have gaps, while ids are dense and
// count up from 0. Here the numbers 5, -3 and 0 get the ids 0, 1 and 2.
TEST_F(MemoryViewTest, SlotNumbersGetIdsInCreationOrderAndSelectRecordsBoth)
{
    address_space &space = byte_space();
    memory_view view(dev(), "bank");
    // Indexing makes a slot, and a slot needs the view's range and bus layout, so it is refused
    // until a map or a space has supplied them.
    EXPECT_EQ(fatal_text([&] { view[0]; }), "A view must be in a map or a space before it can be setup.");
    space.install_view(0x8000, 0xffff, 0, view);

    // These lines make the slots as they look them up, so their order is what fixes the ids.
    // Swapping two of them would change the expected values.
    EXPECT_EQ(view[5].id(), 0);
    EXPECT_EQ(view[-3].id(), 1);
    EXPECT_EQ(view[0].id(), 2);
    EXPECT_EQ(&view[5], &view[5]) << "an existing number makes nothing";
    EXPECT_EQ(view.slot_count(), 3u);
    EXPECT_EQ(view.id_to_slot(1), -3);

    view.select(5);
    EXPECT_EQ(view.entry(), 5);
    EXPECT_EQ(view.current_id(), 0);
    // entry() gives -1 while the view is disabled, yet -1 is not a way to disable it through
    // select. No slot with that number was made here, so it is refused like any unknown one.
    EXPECT_EQ(fatal_text([&] { view.select(-1); }), "memory_view bank: select of unknown slot -1");
    EXPECT_EQ(view.entry(), 5) << "a refused select changes nothing";
    view.disable();
    EXPECT_EQ(view.entry(), -1);
    EXPECT_EQ(view.current_id(), -1);
    // Three slots were made, so the valid ids are 0 to 2 and 3 is the first one past the end.
    EXPECT_EQ(fatal_text([&] { view.id_to_slot(3); }), "memory_view::id_to_slot on unknown id 3\n");
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// Setting up a view and installing it are separate steps. After the first alone the view can hold
// slots, but it has no place in a space where a switch could take effect.
TEST_F(MemoryViewTest, AViewNeverInstalledRefusesToSwitchAndHasNoSlotsToLoad)
{
    address_space &space = byte_space();
    memory_view view(dev(), "lonely");
    // Gives the view its range and the space's layout without placing it there, which is enough
    // for view[1] below to work.
    view.initialize_from_address_map(0x8000, 0xffff, space.space_config());
    view[1];
    // The slot number is checked before the installation. Slot 2 was never made, so that is what
    // the text complains about, although the view is not installed either.
    EXPECT_EQ(fatal_text([&] { view.select(2); }), "memory_view lonely: select of unknown slot 2");
    EXPECT_EQ(fatal_text([&] { view.select(1); }), "memory_view lonely: select before the view is installed");
    EXPECT_EQ(fatal_text([&] { view.disable(); }), "memory_view lonely: disable before the view is installed");
    // The window has to match the configured range at both ends. Here the start agrees and only
    // the end differs, bfff against ffff, and that is enough for a refusal.
    EXPECT_EQ(fatal_text([&] { space.install_view(0x8000, 0xbfff, 0, view); }),
              "A memory_view must be installed at its configuration address.");
}

// The dispatch node is sized by the low address bits in which the window's two ends differ. For
// ff0-100f they differ by 1fff, which gives 13 bits although the window holds only 0x20 addresses.
TEST_F(MemoryViewTest, NodesSpanTheWindowAndAreMadeOncePerPlace)
{
    struct row
    {
        int databits;
        offs_t start, end;
        // The expected node type is a template argument and so cannot be stored as a number. Each
        // row carries a lambda without captures instead, which converts to this plain function
        // pointer.
        bool (*is)(handler_entry *);
    };
    // The last row is the lower limit. Its ends are equal, but a 32-bit bus word covers four
    // addresses, so the node still spans 2 bits. The second template argument, also 2 there, is
    // the width as a power of two bytes.
    row const table[] = {
        {8, 0x8000, 0xbfff,
         [](handler_entry *h) { return !!dynamic_cast<handler_entry_read_dispatch<14, 0, 0> *>(h); }},
        {8, 0xff0, 0x100f, [](handler_entry *h) { return !!dynamic_cast<handler_entry_read_dispatch<13, 0, 0> *>(h); }},
        {8, 0x0000, 0x7fff,
         [](handler_entry *h) { return !!dynamic_cast<handler_entry_read_dispatch<15, 0, 0> *>(h); }},
        {8, 0x1000, 0x1fff,
         [](handler_entry *h) { return !!dynamic_cast<handler_entry_read_dispatch<12, 0, 0> *>(h); }},
        {32, 0x40, 0x40, [](handler_entry *h) { return !!dynamic_cast<handler_entry_read_dispatch<2, 2, 0> *>(h); }},
    };
    for (row const &r : table)
    {
        SCOPED_TRACE(util::string_format("%d bits %x-%x", r.databits, r.start, r.end));
        address_space &space = make_space(r.databits, 0, endianness_t::little, 16);
        memory_view view(dev(), "v");
        // The first call builds the read and write nodes with a count of one each on the read side
        // checked below. The pointers handed out by a repeated call add nothing to that count.
        auto const [rn, wn] = view.make_handlers(space, r.start, r.end);
        EXPECT_TRUE(r.is(rn));
        EXPECT_TRUE(wn->is_view());
        EXPECT_EQ(rn->reference_count(), 1u);
        auto const again = view.make_handlers(space, r.start, r.end);
        EXPECT_EQ(again.first, rn);
        EXPECT_EQ(rn->reference_count(), 1u) << "no further reference";
        // Once the nodes exist, the range is fixed. Moving the end by a single address already
        // counts as a second installation and is refused.
        EXPECT_EQ(fatal_text([&] { view.make_handlers(space, r.start, r.end + 1); }),
                  "A memory_view can be installed only once.");
    }
}

// A slot begins as a copy of what the window showed before, so an install into part of a slot
// leaves the rest of it showing the old contents.
TEST_F(MemoryViewTest, SlotsStartFromWhatLayUnderTheViewAndOnlyTheSelectedOneIsSeen)
{
    address_space &space = byte_space();
    // Each buffer has its own fill value, so a single byte read tells which memory answered: 11
    // for the space below, aa for slot 0, bb for slot 1.
    std::vector<u8> under(0x10000, 0x11), a(0x4000, 0xaa), b(0x4000, 0xbb);
    space.install_ram_generic(0, 0xffff, 0, 0, read_or_write::READWRITE, under.data());
    memory_view view(dev(), "bank");
    space.install_view(0x8000, 0xbfff, 0, view);
    // A view that is set up but not installed has slots without nodes to install into. The refusal
    // names the slot by its number, 4, and not by its id, which would be 0.
    EXPECT_EQ(fatal_text(
                  [&]
                  {
                      memory_view early(dev(), "early");
                      early.initialize_from_address_map(0, 0xff, space.space_config());
                      early[4].install_ram_generic(0, 0xff, 0, 0, read_or_write::READ, a.data());
                  }),
              "memory_view early: an install into slot 4 before the view is installed");
    view[0].install_ram_generic(0x8000, 0xbfff, 0, 0, read_or_write::READWRITE, a.data());
    EXPECT_EQ(space.read_byte(0x8000), 0x11) << "disabled: what lay there before";

    // Listening starts after the first installs, so the log holds just the changes from here on,
    // beginning with the switch to slot 0.
    notification_log log;
    listen(space, log);
    view.select(0);
    EXPECT_EQ(space.read_byte(0x8000), 0xaa);
    EXPECT_EQ(space.read_byte(0x7fff), 0x11);
    EXPECT_EQ(space.read_byte(0xc000), 0x11);

    view[1]; // made on an installed view: a copy of the disabled state
    view[1].install_ram_generic(0x9000, 0x9fff, 0, 0, read_or_write::READWRITE, b.data());
    // Two entries are expected: one for select(0) and one for the install into slot 1. Making slot
    // 1 did not add one, since it changes nothing that is mapped.
    EXPECT_EQ(log.sides, (std::vector<int>{3, 3})) << "an unselected slot's change is told at once";
    EXPECT_EQ(space.read_byte(0x9000), 0xaa) << "but changes no read";
    view.select(1);
    EXPECT_EQ(space.read_byte(0x9000), 0xbb);
    // Slot 1 has its own memory at 9000-9fff only. At 8000 it still shows the copy it began with,
    // so the byte comes from the lower buffer and not from slot 0.
    EXPECT_EQ(space.read_byte(0x8000), 0x11);
    space.write_byte(0x9001, 0x42);
    // The buffer is indexed from the start of the installed range, not from the start of the view:
    // 9001 less 9000 gives index 1.
    EXPECT_EQ(b[1], 0x42);
    view.disable();
    EXPECT_EQ(space.read_byte(0x9000), 0x11);
    // The switch to slot 1 and the disable each add one entry to the two seen above. The reads and
    // the write between them add none.
    EXPECT_EQ(log.sides, (std::vector<int>{3, 3, 3, 3}));
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// A listener may switch a view while it is being told of a change. Since that notification already
// covers reads and writes, listeners will look again anyway, and a nested one would only repeat
// it.
TEST_F(MemoryViewTest, ASwitchInsideANotificationOfBothSidesIsNotToldAgain)
{
    address_space &space = byte_space();
    memory_view view(dev(), "bank");
    space.install_view(0x8000, 0xffff, 0, view);
    view[0];
    int calls = 0;
    util::notifier_subscription const sub = space.add_change_notifier(
        [&](read_or_write)
        {
            // Switches on the first call only. If nested notifications did occur, the counter
            // would reach 2 and the check would fail, instead of the callback calling itself
            // without end.
            if (++calls == 1)
                view.select(0);
        });
    // The view is already disabled at this point, but disable() notifies all the same, and that
    // call is what sets the callback going.
    view.disable();
    EXPECT_EQ(calls, 1);
}

// An address inside both windows reaches the inner view only while the outer one has slot 2
// selected, and the inner view then applies its own selection.
TEST_F(MemoryViewTest, KeysNestAndNestedViewsSwitchInsideTheirSlot)
{
    address_space &space = byte_space();
    memory_view outer(dev(), "bank");
    memory_view inner(dev(), "sub");
    std::vector<u8> ram(0x1000, 0x5a);
    space.install_view(0x8000, 0xffff, 0, outer);
    outer[2].install_view(0x8000, 0x8fff, 0, inner);
    // A slot's key is the key of the slot its view sits in, followed by its own name and number.
    // This keeps equal ranges in different slots apart, for instance in the names of saved memory.
    EXPECT_EQ(outer[2].key(), "bank[2].");
    EXPECT_EQ(inner[0].key(), "bank[2].sub[0].");
    inner[0].install_ram_generic(0x8000, 0x8fff, 0, 0, read_or_write::READ, ram.data());
    // Nothing else is mapped at this address, and unmapped reads in this space give 0, so 0 means
    // that the RAM was not reached.
    EXPECT_EQ(space.read_byte(0x8000), 0);
    outer.select(2);
    EXPECT_EQ(space.read_byte(0x8000), 0) << "the inner view is still disabled";
    inner.select(0);
    EXPECT_EQ(space.read_byte(0x8000), 0x5a);
    // The inner view was installed through a slot, yet it reports the real space underneath and
    // not the slot.
    EXPECT_EQ(inner.space(), &space);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// A dump shows the states that are not selected as well. The disabled state comes first and the
// slots follow in id order, each one covering the full window, so the same addresses appear
// several times with different contexts.
TEST_F(MemoryViewTest, DumpsListTheWindowOncePerStateWithTheirContexts)
{
    address_space &space = byte_space();
    std::vector<u8> ram(0x8000);
    memory_view view(dev(), "bank");
    space.install_view(0x8000, 0xffff, 0, view);
    view[0].install_ram_generic(0x8000, 0x8fff, 0, 0, read_or_write::READWRITE, ram.data());
    view[7];
    std::vector<memory_entry> r, w;
    space.dump_maps(r, w);
    // Slot 0 needs two rows because its RAM ends at 8fff. Slot 7 received no install, so a single
    // unmapped row covers its window.
    EXPECT_EQ(rows(r, 0), (std::vector<std::string>{"0-7fff", "8000-ffff[bank:off]", "8000-8fff[bank:0]",
                                                    "9000-ffff[bank:0]", "8000-ffff[bank:7]"}));

    // A window that is no aligned block: each state still covers it from its first address.
    address_space &other = byte_space();
    // The ends 8100 and 82ff differ in 10 low bits, so the node spans 8000-83ff, more than the
    // window itself. The dump must cut the states to the window and not list the whole node.
    memory_view odd(dev(), "odd");
    std::vector<u8> backdrop(0x10000);
    other.install_ram_generic(0, 0xffff, 0, 0, read_or_write::READ, backdrop.data());
    other.install_view(0x8100, 0x82ff, 0, odd);
    odd[1].install_ram_generic(0x8200, 0x82ff, 0, 0, read_or_write::READ, ram.data());
    // The vectors still hold the first dump, whose row 9000-ffff[bank:0] would pass the filter
    // below. The exact list therefore also shows that dump_maps replaces their contents.
    other.dump_maps(r, w);
    EXPECT_EQ(rows(r, 0x8100),
              (std::vector<std::string>{"8100-82ff[odd:off]", "8100-81ff[odd:1]", "8200-82ff[odd:1]", "8300-ffff"}));
}

// The nodes belong to the space as well as to the view, so they outlive it. What was selected last
// stays mapped, and the states that were not selected are gone from the dump.
TEST_F(MemoryViewTest, AViewThatEndsBeforeItsSpaceLeavesTheSelectedStateInPlace)
{
    address_space &space = byte_space();
    std::vector<u8> under(0x10000, 0x11), a(0x100, 0xaa);
    space.install_ram_generic(0, 0xffff, 0, 0, read_or_write::READWRITE, under.data());
    // Held by pointer so that the view can be destroyed in the middle of the run while its space
    // goes on.
    auto view = std::make_unique<memory_view>(dev(), "gone");
    space.install_view(0x8100, 0x81ff, 0, *view);
    (*view)[2].install_ram_generic(0x8100, 0x81ff, 0, 0, read_or_write::READWRITE, a.data());
    view->select(2);
    view.reset();

    EXPECT_TRUE(dev().views().empty()) << "the device no longer starts it";
    EXPECT_EQ(space.read_byte(0x8100), 0xaa);
    space.write_byte(0x81ff, 0x42);
    EXPECT_EQ(a[0xff], 0x42);
    std::vector<memory_entry> r, w;
    space.dump_maps(r, w);
    // With the view gone there is no name to give, so the rows look like ordinary ones. The old
    // window still shows as 8100-81ff, because its RAM differs from what lies on either side.
    EXPECT_EQ(rows(r, 0x8000), (std::vector<std::string>{"8000-80ff", "8100-81ff", "8200-ffff"}))
        << "only the state selected last, without a context";
    EXPECT_TRUE(space.check_reference_counts().empty());

    // Installs beside and across the old window still work around its node.
    std::vector<u8> c(0x200, 0xcc);
    space.install_ram_generic(0x8000, 0x80ff, 0, 0, read_or_write::READ, c.data());
    EXPECT_EQ(space.read_byte(0x8000), 0xcc);
    EXPECT_EQ(space.read_byte(0x81ff), 0x42);
    // This range crosses the end of the old window at 81ff. Its first half, 8180-81ff, has to go
    // into the node left behind and the second half, 8200-827f, into the space around it.
    space.install_ram_generic(0x8180, 0x827f, 0, 0, read_or_write::READ, c.data());
    // 8100 lies below the new range, so it keeps the byte from the old slot, while 81ff lies
    // inside it and now gives cc in place of the 42 written before.
    EXPECT_EQ(space.read_byte(0x8100), 0xaa);
    EXPECT_EQ(space.read_byte(0x81ff), 0xcc);
    space.dump_maps(r, w);
    // The last row has to reach the end of the space: a dump that stopped at the leftover node
    // would end too early.
    EXPECT_EQ(r.back().end, 0xffffu);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// The reverse order of ending: the view object lives on with its slots and numbers but without
// nodes. It must refuse to use them, since they ended with the space.
TEST_F(MemoryViewTest, AViewWhoseSpaceEndsFirstRefusesToSwitchOrInstall)
{
    address_space &space = byte_space();
    std::vector<u8> a(0x100, 0xaa);
    memory_view view(dev(), "orphan");
    space.install_view(0x8100, 0x81ff, 0, view);
    view[2].install_ram_generic(0x8100, 0x81ff, 0, 0, read_or_write::READWRITE, a.data());
    view.select(2);
    address_space &next = byte_space(); // the device's program space is replaced: the old one ends

    EXPECT_EQ(view.handler_read(), nullptr) << "the nodes went with the space";
    EXPECT_EQ(fatal_text([&] { view.select(2); }), "memory_view orphan: select after its space has ended");
    EXPECT_EQ(fatal_text([&] { view.disable(); }), "memory_view orphan: disable after its space has ended");
    // Looking up slot 2 still works, because the slots belong to the view. It is the install that
    // is refused.
    EXPECT_EQ(fatal_text([&] { view[2].install_ram_generic(0x8100, 0x81ff, 0, 0, read_or_write::READ, a.data()); }),
              "memory_view orphan: an install into slot 2 after its space has ended");
    // An ended space does not free the view for a new one. It still counts as installed, so a
    // replacement space needs a new view.
    EXPECT_EQ(fatal_text([&] { next.install_view(0x8100, 0x81ff, 0, view); }),
              "A memory_view can be installed only once.");
    // The refused installation must leave the new space untouched, with no reference taken on its
    // nodes.
    EXPECT_TRUE(next.check_reference_counts().empty());
}

// A slot may change nothing outside its view's window. The range is checked before anything is
// installed, and the text repeats the caller's addresses unrounded.
TEST_F(MemoryViewTest, SlotInstallsAreCheckedAgainstTheWindowWithTheValuesAsPassed)
{
    address_space &space = byte_space();
    std::vector<u8> ram(0x4000);
    memory_view view(dev(), "bank");
    space.install_view(0x8000, 0xbfff, 0, view);
    auto &slot = view[0];
    EXPECT_EQ(fatal_text([&] { slot.install_ram_generic(0x7000, 0x80ff, 0, 0, read_or_write::READ, ram.data()); }),
              "install_ram_generic: The range 7000-80ff mirror 0, exceeds the view window boundaries 8000-bfff.\n");
    // The range itself fits, but its mirror does not: bit 4000 repeats 8000-80ff at c000-c0ff,
    // beyond the window's end at bfff.
    EXPECT_EQ(fatal_text([&] { slot.install_ram_generic(0x8000, 0x80ff, 0x4000, 0, read_or_write::READ, ram.data()); }),
              "install_ram_generic: The range 8000-80ff mirror 4000, exceeds the view window boundaries 8000-bfff.\n");
    EXPECT_EQ(fatal_text([&] { slot.unmap_generic(0xbf00, 0xc0ff, 0, 0, read_or_write::READ, false); }),
              "unmap_generic: The range bf00-c0ff mirror 0, exceeds the view window boundaries 8000-bfff.\n");
    // Ranges include their end, so c000 is one address too many. The port install below misses by
    // one at the other side, with 7fff.
    EXPECT_EQ(fatal_text([&] { slot.install_read_tap(0x8000, 0xc000, 0, "t", [](offs_t, u8 &, u8) {}); }),
              "install_read_tap: The range 8000-c000 mirror 0, exceeds the view window boundaries 8000-bfff.\n");
    EXPECT_EQ(fatal_text([&] { slot.install_readwrite_port(0x7fff, 0x8000, 0, 0, "in", ""); }),
              "install_readwrite_port: The range 7fff-8000 mirror 0, exceeds the view window boundaries 8000-bfff.\n");
    address_map_constructor nothing;
    // A device map is installed without a mirror, so this text has none to report, unlike the
    // others.
    EXPECT_EQ(fatal_text([&] { slot.install_device_delegate(0x8000, 0xc0ff, dev(), nothing); }),
              "install_device_delegate: The range 8000-c0ff exceeds the view window boundaries 8000-bfff.\n");
    // This range lies inside the window, so the port lookup is reached. The text names the view,
    // "bank", as the space, because the install went through its slot.
    EXPECT_EQ(fatal_text([&] { slot.install_readwrite_port(0x8000, 0x80ff, 0, 0, "", "missing"); }),
              "Attempted to map non-existent port 'missing' for write in space bank of device ':dev'\n");
    // A range that ends at the window's end passes.
    slot.install_ram_generic(0xb000, 0xbfff, 0, 0, read_or_write::READ, ram.data());
    view.select(0);
    EXPECT_EQ(space.read_byte(0xbfff), 0);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// A tap handle stands for a group that can hold taps from the space and from slots together.
// Removing it must find them all, whichever slot is selected at the time.
TEST_F(MemoryViewTest, TapsInSlotsJoinTheSpacesGroupsAndGoWithThem)
{
    address_space &space = byte_space();
    std::vector<u8> ram(0x8000, 0x33);
    memory_view view(dev(), "bank");
    space.install_view(0x8000, 0xffff, 0, view);
    view[0].install_ram_generic(0x8000, 0xffff, 0, 0, read_or_write::READWRITE, ram.data());
    view[1];
    int calls = 0;
    memory_passthrough_handler handle = view[0].install_read_tap(0x8000, 0x80ff, 0, "t",
                                                                 [&](offs_t, u8 &d, u8)
                                                                 {
                                                                     ++calls;
                                                                     d = 0x44;
                                                                 });
    // Passing the first handle adds this tap to the same group, so the single remove() below takes
    // out both.
    space.install_read_tap(
        0x0000, 0x00ff, 0, "s", [&](offs_t, u8 &, u8) { ++calls; }, &handle);
    view.select(0);
    // The RAM holds 33 and the tap replaces the value on its way to the reader. The memory is not
    // changed, which is why 33 comes back once the tap is gone.
    EXPECT_EQ(space.read_byte(0x8010), 0x44);
    space.read_byte(0x10);
    EXPECT_EQ(calls, 2);
    view.select(1); // the tap sits in slot 0, which is no longer the one populated
    handle.remove();
    view.select(0);
    EXPECT_EQ(space.read_byte(0x8010), 0x33) << "a tap in any slot leaves with its group";
    space.read_byte(0x10);
    // Still 2, one from each tap before the removal. The reads after it, in the slot and in the
    // space, reached neither.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// RAM declared in a slot's map without a buffer gets memory when the view is installed. Two slots
// over one range must get separate memory and separate names in the saved state.
TEST_F(MemoryViewTest, TwoRamSlotsOverOneRangeSaveApart)
{
    address_space &space = byte_space();
    memory_view view(dev(), "bank");
    // Has to come before the slots are indexed, so that their maps can be filled before
    // install_view turns the entries into memory.
    view.initialize_from_address_map(0x8000, 0xffff, space.space_config());
    view[0](0x8000, 0xffff).ram();
    view[1](0x8000, 0xffff).ram();
    space.install_view(0x8000, 0xffff, 0, view);
    std::vector<std::string> names;
    void *base;
    u32 size, count, blocks, stride;
    // indexed_item returns a null name past the last item, which ends the loop. The other results
    // are required by the call but not used here.
    for (int i = 0; char const *name = machine().save().indexed_item(i, base, size, count, blocks, stride); ++i)
        if (std::string(name).find("8000-ffff") != std::string::npos)
            names.push_back(name);
    ASSERT_EQ(names.size(), 2u);
    // The range alone is the same for both slots. The slot's key in front of it is what makes the
    // two names differ.
    EXPECT_NE(names[0].find("bank[0].8000-ffff"), std::string::npos) << names[0];
    EXPECT_NE(names[1].find("bank[1].8000-ffff"), std::string::npos) << names[1];
    view.select(1);
    // The 1 goes into slot 1 only. If the slots shared memory, slot 0 would read 1 below.
    space.write_byte(0x8000, 1);
    view.select(0);
    EXPECT_EQ(space.read_byte(0x8000), 0) << "each slot has its own memory";
}

// A 64-bit bus takes handlers of its own width directly and narrower ones through units that split
// an access and join the results.
TEST_F(MemoryViewTest, HandlersInSlotsAreCheckedSelectTheSlotAndGoNarrowThroughUnits)
{
    address_space &space = make_space(64, 0, endianness_t::big, 32);
    memory_view view(dev(), "regs");
    space.install_view(0x1000, 0x1fff, 0, view);
    auto &slot = view[0];
    // Select bits widen the range just as a mirror does: 1000 with bit 2000 set is 3000, outside
    // 1000-1fff.
    EXPECT_EQ(fatal_text(
                  [&]
                  {
                      slot.install_read_handler(0x1000, 0x100f, 0, 0, 0x2000,
                                                read64om_delegate(
                                                    dev(), [](offs_t, u64) -> u64 { return 0; }, "z"));
                  }),
              "install_read_handler: The range 1000-100f mirror 0 select 2000, exceeds the view window boundaries "
              "1000-1fff.\n");
    std::vector<std::string> calls;
    // A 32-bit handler fills half of the 64-bit bus, so one full read calls it twice, with offsets
    // 0 and 1. On this big-endian space offset 0 supplies the high half, which gives 10203040
    // followed by 10203041.
    slot.install_read_handler(0x1000, 0x1007, 0, 0, 0,
                              read32om_delegate(
                                  dev(),
                                  [&](offs_t o, u32 m) -> u32
                                  {
                                      calls.push_back(util::string_format("%x %x", o, m));
                                      return 0x10203040 + o;
                                  },
                                  "half"));
    slot.install_read_handler(0x1008, 0x100f, 0, 0, 0,
                              read64om_delegate(
                                  dev(), [](offs_t o, u64) -> u64 { return 0xabc0 + o; }, "whole"));
    EXPECT_EQ(space.read_qword(0x1000), 0u) << "the slot is not selected";
    view.select(0);
    EXPECT_EQ(space.read_qword(0x1000), 0x1020304010203041u);
    // The handler starts at 1008, so its first word has offset 0 and adds nothing to abc0. Counted
    // from the window's start the offset would be 1 and the result abc1.
    EXPECT_EQ(space.read_qword(0x1008), 0xabc0u) << "a bus-wide handler counts bus words from its own start";
    // Just the two calls of the read at 1000 are listed. The read made before the switch did not
    // reach the handler, and each half was asked for with its full mask.
    EXPECT_EQ(calls, (std::vector<std::string>{"0 ffffffff", "1 ffffffff"}));
    EXPECT_TRUE(space.check_reference_counts().empty());
}

// Adds a way to find the view's saved id inside a raw state, so that a test can alter it there.
class MemoryViewStateTest : public MemoryViewTest
{
protected:
    // The position of the view's saved id in a buffer state.
    std::size_t id_offset()
    {
        // The items follow the header in index order, so the position is the header size plus the
        // sizes of the items before it. Stride is left out, which is right only if blocks are
        // stored packed. The caller confirms the position by reading back a known id.
        std::size_t offset = STATE_HEADER_SIZE;
        void *base;
        u32 size, count, blocks, stride;
        for (int i = 0; char const *name = machine().save().indexed_item(i, base, size, count, blocks, stride); ++i)
        {
            // Stops at the first match, so this suits a machine with a single registered view.
            if (std::string(name).ends_with("m_cur_id"))
                return offset;
            offset += std::size_t(size) * count * blocks;
        }
        ADD_FAILURE() << "no saved id";
        return 0;
    }
};

// The state holds the id and not the slot number. Slots 0 and 3 have the ids 0 and 1, so a saved 1
// must bring back slot 3, and an id without a slot must be refused.
TEST_F(MemoryViewStateTest, ALoadRestoresTheSelectionAndCachesSeeItAHostileIdIsRefused)
{
    address_space &space = make_space(64, 0, endianness_t::big, 32);
    std::vector<u64> a(0x200, 0x1111111111111111), b(0x200, 0x2222222222222222);
    memory_view view(dev(), "bank");
    space.install_view(0x10000, 0x10fff, 0, view);
    view[0].install_ram_generic(0x10000, 0x10fff, 0, 0, read_or_write::READ, a.data());
    view[3].install_ram_generic(0x10000, 0x10fff, 0, 0, read_or_write::READ, b.data());
    // Registers the id as a saved item. It must come before the buffer is sized, because
    // body_size() depends on what is registered by then.
    view.register_state();
    emu::detail::memory_access_cache<3, 0, endianness_t::big> cache;
    space.cache(cache);

    view.select(3);
    std::vector<u8> state(STATE_HEADER_SIZE + machine().save().body_size());
    ASSERT_EQ(machine().save().write_buffer(state.data(), state.size()), STATERR_NONE);
    // Moves away from the saved selection. The cached read that follows makes the cache hold slot
    // 0's memory, so a load that failed to notify it would show up as an old value.
    view.select(0);
    EXPECT_EQ(cache.read_qword(0x10008), 0x1111111111111111u);
    ASSERT_EQ(machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(view.entry(), 3);
    EXPECT_EQ(view.current_id(), 1);
    EXPECT_EQ(space.read_qword(0x10008), 0x2222222222222222u);
    EXPECT_EQ(cache.read_qword(0x10008), 0x2222222222222222u) << "the cache heard the switch";

    // Id 7 on a two-slot view: refused before anything changes.
    view.select(0);
    std::size_t const at = id_offset();
    int id;
    // Copied by bytes because an item's position in the buffer need not suit an int's alignment.
    std::memcpy(&id, state.data() + at, sizeof(id));
    // Makes sure the right bytes were found before they are changed; otherwise the refusal below
    // could come from damage elsewhere in the state.
    ASSERT_EQ(id, 1);
    id = 7;
    std::memcpy(state.data() + at, &id, sizeof(id));
    EXPECT_EQ(machine().save().read_buffer(state.data(), state.size()), STATERR_INVALID_HEADER);
    EXPECT_EQ(view.entry(), 0);
    EXPECT_EQ(view.current_id(), 0);
    // The cache must agree with the view after a refused load: both still show slot 0, with no
    // half-made switch.
    EXPECT_EQ(cache.read_qword(0x10008), 0x1111111111111111u);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

} // namespace
} // namespace zelk::test

namespace zelk::test
{
namespace
{

// A tap on the space over a whole view window sits in front of the view itself in every slot
// that holds it; the slots' own taps are behind it, and removing their group must still reach them.
TEST_F(MemoryViewTest, ASlotTapBehindATapOfTheSpaceGoesWithItsGroup)
{
    address_space &space = byte_space();
    std::vector<u8> ram(0x8000, 0x33);
    memory_view view(dev(), "bank");
    space.install_view(0x8000, 0xffff, 0, view);
    view[0].install_ram_generic(0x8000, 0xffff, 0, 0, read_or_write::READWRITE, ram.data());
    view.select(0);
    std::string order;
    memory_passthrough_handler inner =
        view[0].install_read_tap(0x8000, 0x80ff, 0, "inner", [&](offs_t, u8 &, u8) { order += "inner "; });
    // Installed after the inner tap and over the full range, so on a read at 8010 it is met first
    // and the slot's tap lies behind it.
    memory_passthrough_handler outer =
        space.install_read_tap(0x0000, 0xffff, 0, "outer", [&](offs_t, u8 &, u8) { order += "outer "; });
    space.read_byte(0x8010);
    // A read tap runs once the access behind it has returned its value. The outer tap is met first
    // but finishes last, so the inner one adds its word before it.
    EXPECT_EQ(order, "inner outer ");
    inner.remove();
    order.clear();
    space.read_byte(0x8010);
    EXPECT_EQ(order, "outer ");
    // The group is still there after remove(), with an empty handler list. This shows that the tap
    // was taken out of the group too, and not merely silenced.
    EXPECT_EQ(inner.m_impl.lock()->handlers().size(), 0u);
    outer.remove();
    order.clear();
    space.read_byte(0x8010);
    EXPECT_EQ(order, "");
    // With both taps gone, the RAM installed before them answers again, so removal put back what
    // each tap had covered.
    EXPECT_EQ(space.read_byte(0x8010), 0x33);
    EXPECT_TRUE(space.check_reference_counts().empty());
}

} // namespace
} // namespace zelk::test

namespace zelk::test
{
namespace
{

// A class the memory test device is not, so that delegates naming it fail to bind.
class foreign_device : public device_t
{
public:
    // Defined further down, because it needs FOREIGN_DEVICE, and that object in turn needs the
    // complete class.
    foreign_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    // The read and write methods serve to give delegates something to name. Binding fails before
    // one of them could be called.
    u8 read(offs_t) { return 0; }
    u16 read16(offs_t) { return 0; }
    void write(offs_t, u8) {}

protected:
    void device_start() override {}
};

emu::detail::device_type_impl_base const FOREIGN_DEVICE(std::type_identity<foreign_device>(), "foreign_device",
                                                        "Foreign Device", __FILE__);

foreign_device::foreign_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, FOREIGN_DEVICE, tag, owner, clock)
{
}

// Slot handler installs refuse what they cannot build before touching the slot, in the order
// empty delegate, binding, width, window; narrow ones refuse a bad lane count. Each row gives the
// fatal text or, for a binding failure, the line printed before the exception goes on.
TEST_F(MemoryViewTest, SlotHandlerInstallRefusalsSayWhatIsWrongWordForWord)
{
    // One attempted install and its expected outcome. An empty printed text selects the fatal
    // error check, so a row fills in one of the two texts and leaves the other empty.
    struct row
    {
        std::function<void()> action;
        std::string fatal;   // the emu_fatalerror's text
        std::string printed; // or the binding line, with the binding exception passed on
    };
    auto const check = [](std::vector<row> const &rows)
    {
        for (row const &r : rows)
        {
            // A new capture for each row keeps one row's output out of the next row's comparison.
            output_capture capture;
            if (r.printed.empty())
                EXPECT_EQ(fatal_text(r.action), r.fatal);
            else
            {
                EXPECT_THROW(r.action(), binding_type_exception) << r.printed;
                // Compares the whole error output, so an extra line printed before or after the
                // binding message would fail as well.
                EXPECT_EQ(capture.errors(), r.printed);
            }
        }
    };
    auto const good_r = read8o_delegate(
        dev(), [](offs_t) -> u8 { return 0; }, "r");
    auto const good_w = write8o_delegate(
        dev(), [](offs_t, u8) {}, "w");
    // Building this delegate succeeds, although the device is not a foreign_device. The mismatch
    // comes out when an install binds it, which is why it can be made here, outside the checks.
    auto const foreign_r = read8o_delegate(dev(), nullptr, &foreign_device::read, "foreign_device::read");

    {
        address_space &space = byte_space();
        memory_view view(dev(), "bank");
        space.install_view(0x8000, 0xbfff, 0, view);
        auto &slot = view[0];
        // With the slot selected, anything a refused install left behind would be visible through
        // the space below. The switch comes before listening starts, so it does not appear in the
        // log.
        view.select(0);
        // The 16-bit delegates are passed through this base interface, which accepts handlers
        // wider than the 8-bit bus and leaves the refusal to run time.
        address_space_installer &installer = slot;
        notification_log log;
        listen(space, log);
        auto const wide_r = read16o_delegate(
            dev(), [](offs_t) -> u16 { return 0; }, "r16");
        auto const wide_w = write16o_delegate(
            dev(), [](offs_t, u16) {}, "w16");
        auto const foreign_r16 = read16o_delegate(dev(), nullptr, &foreign_device::read16, "foreign_device::read16");
        auto const foreign_w = write8o_delegate(dev(), nullptr, &foreign_device::write, "foreign_device::write");
        check({
            {[&] { slot.install_read_handler(0x8010, 0x801f, 0, 0x100, 0, read8o_delegate(dev())); },
             "install_read_handler: In range 8010-801f mask 0 mirror 100 select 0, the read delegate is empty.\n", ""},
            {[&] { slot.install_write_handler(0x8010, 0x801f, 0xf, 0, 0x200, write8o_delegate(dev())); },
             "install_write_handler: In range 8010-801f mask f mirror 0 select 200, the write delegate is empty.\n",
             ""},
            {[&] {
                 // Both delegates are empty, and the text names the read one because it is checked
                 // first. The next row has a good read delegate, so there the write one is named.
                 slot.install_readwrite_handler(0x8010, 0x801f, 0, 0, 0, read8o_delegate(dev()),
                                                write8o_delegate(dev()));
             },
             "install_readwrite_handler: In range 8010-801f mask 0 mirror 0 select 0, the read delegate is empty.\n",
             ""},
            {[&] { slot.install_readwrite_handler(0x8010, 0x801f, 0, 0, 0, good_r, write8o_delegate(dev())); },
             "install_readwrite_handler: In range 8010-801f mask 0 mirror 0 select 0, the write delegate is empty.\n",
             ""},
            {[&] { installer.install_read_handler(0x8010, 0x801f, 0, 0, 0, wide_r); },
             "install_read_handler: cannot install a 16-wide handler in a 8-wide bus", ""},
            {[&] { installer.install_write_handler(0x8010, 0x801f, 0, 0, 0, wide_w); },
             "install_write_handler: cannot install a 16-wide handler in a 8-wide bus", ""},
            {[&] { installer.install_readwrite_handler(0x8010, 0x801f, 0, 0, 0, wide_r, wide_w); },
             "install_readwrite_handler: cannot install a 16-wide handler in a 8-wide bus", ""},
            {[&] { slot.install_read_handler(0x8010, 0x801f, 0x7, 0x100, 0x200, foreign_r, 0x1122334455667788ULL); },
             "",
             "Binding error while installing read handler foreign_device::read for range 0x8010-0x801F mask 0x7 "
             "mirror 0x100 select 0x200 umask 0x1122334455667788\n"},
            {[&] { slot.install_readwrite_handler(0x8010, 0x801f, 0, 0, 0, good_r, foreign_w); }, "",
             "Binding error while installing write handler foreign_device::write for range 0x8010-0x801F mask 0x0 "
             "mirror 0x0 select 0x0 umask 0x0\n"},
            // Binding comes before the width check.
            {[&] { installer.install_read_handler(0x8010, 0x801f, 0, 0, 0, foreign_r16); }, "",
             "Binding error while installing read handler foreign_device::read16 for range 0x8010-0x801F mask 0x0 "
             "mirror 0x0 select 0x0 umask 0x0\n"},
        });
        EXPECT_TRUE(log.sides.empty()) << "no refused install changes anything";
        // The slot is selected, so these look inside it: no refused row left a handler on either
        // side.
        EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x8010), "unmapped");
        EXPECT_EQ(space.get_handler_string(read_or_write::WRITE, 0x8010), "unmapped");
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
    {
        // The narrow path, on a slot and on the space.
        address_space &space = make_space(64, 0, endianness_t::big, 32);
        memory_view view(dev(), "regs");
        space.install_view(0x1000, 0x1fff, 0, view);
        auto &slot = view[0];
        // The slot is selected here too, so the lookup at 1000 further down sees the slot's
        // contents.
        view.select(0);
        notification_log log;
        listen(space, log);
        // An 8-bit handler on this bus uses one byte lane per ff in the unit mask.
        // ff00ff00ff00ff00 has four and passes, so its row gets as far as binding, while
        // 00ffffff00000000 has three and is refused. The last row has a good delegate and mask, so
        // only its start, ff8, below 1000, is left to object to.
        check({
            {[&] { slot.install_read_handler(0x1000, 0x100f, 0, 0, 0, foreign_r, 0xff00ff00ff00ff00ULL); }, "",
             "Binding error while installing read handler foreign_device::read for range 0x1000-0x100F mask 0x0 "
             "mirror 0x0 select 0x0 umask 0xFF00FF00FF00FF00\n"},
            {[&] { space.install_read_handler(0x2000, 0x200f, 0, 0, 0, foreign_r, 0xff); }, "",
             "Binding error while installing read handler foreign_device::read for range 0x2000-0x200F mask 0x0 "
             "mirror 0x0 select 0x0 umask 0xFF\n"},
            {[&] { slot.install_write_handler(0x1000, 0x100f, 0, 0, 0, write8o_delegate(dev()), 0xff); },
             "install_write_handler: In range 1000-100f mask 0 mirror 0 select 0, the write delegate is empty.\n", ""},
            {[&] { slot.install_readwrite_handler(0x1000, 0x100f, 0, 0, 0, good_r, good_w, 0x00ffffff00000000ULL); },
             "install_readwrite_handler: In range 1000-100f mask 0 mirror 0 select 0, the unitmask of "
             "00ffffff00000000 has 3 active units, expected 1, 2, 4 or 8.\n",
             ""},
            {[&] { slot.install_read_handler(0x0ff8, 0x100f, 0, 0, 0, good_r, 0xff); },
             "install_read_handler: The range ff8-100f mirror 0 select 0, exceeds the view window boundaries "
             "1000-1fff.\n",
             ""},
        });
        EXPECT_TRUE(log.sides.empty()) << "no refused install changes anything";
        EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x1000), "unmapped");
        // 2000 lies outside the view, so this covers the install attempted directly on the space.
        EXPECT_EQ(space.get_handler_string(read_or_write::READ, 0x2000), "unmapped");
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
}

} // namespace
} // namespace zelk::test
