/*
 * Exercises address maps from construction to the final checks, using small devices configured by
 * lambdas. A test adds a device through the fixture, which runs the setup before configuration
 * completes; constructing an address_map for one of its spaces then runs the owner's map function
 * followed by the device's internal one. The resulting entry list is inspected directly, flattened
 * by import_submaps, or passed to map_validity_check with its error output captured. Fatal errors
 * are turned into strings, so failures are compared by their complete text. Devices keep their tag
 * in the shared rig until removed, so tests that loop over cases or import twice must remove them
 * before adding the same tag again.
 */
#include "emu/memory/addrmap.h"

#include "emu/devfind.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "tests/emu/memrig.h"
#include "tests/support/outputcapture.h"
#include "tests/support/recordingspace.h"
#include "emu/romentry.h"
#include "emu/validity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using zelk::test::mem_rig;
using zelk::test::output_capture;

namespace
{

// A device whose spaces and internal map each test chooses before configuration completes:
// space 0 always, space 2 optionally (space 1 stays absent).
class map_test_device : public device_t, public device_memory_interface
{
public:
    // Defined further down, since it passes MAP_TEST_DEVICE to the base class and that object can
    // only be declared once this class is known.
    map_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // The default bus is 32 bits wide with byte addresses. Tests alter width, address width and
    // shift in their setup function, before a map reads them.
    address_space_config m_program{"program", endianness_t::little, 32, 32, 0};
    address_space_config m_io{"io", endianness_t::little, 8, 16, 0};
    // Set this in the setup function, as the list of spaces is built from it in
    // memory_space_config().
    bool m_has_io = false;
    // Body of the internal map of space 0. It may stay empty, in which case the map gets no
    // entries from the device itself.
    std::function<void(address_map &)> m_internal;
    std::function<void(address_map &)> m_submap; // what map() makes when this device is a submap target
    // Returned as it stands by device_rom_region(); null means the device declares no regions.
    tiny_rom_entry const *m_rom = nullptr;

    // The function that submap entries name through FUNC. The test for an empty m_submap matters
    // because calling an empty std::function throws std::bad_function_call.
    void map(address_map &map)
    {
        if (m_submap)
            m_submap(map);
    }

    // Returns the low byte of the offset, so a test can tell that a bound delegate really reached
    // this method: offset 5 reads back as 5. The handlers after it exist for their signatures,
    // which differ in width and in whether they take a space, an offset or a mask.
    u8 read8(offs_t offset) { return u8(offset); }
    void write8(offs_t, u8) {}
    u16 read16som(address_space &, offs_t, u16) { return 0; }
    void write16so(address_space &, offs_t, u16) {}
    u32 read32om(offs_t, u32) { return 0; }
    void write32s(address_space &, u32) {}
    u64 read64plain() { return 0; }
    void write64plain(u64) {}

protected:
    // Pairs a space number with a pointer to a member, so the configurations live exactly as long
    // as the device and later changes to them show through. With m_has_io set the list is 0 and 2,
    // leaving a gap at 1 that the missing-space test relies on.
    space_config_vector memory_space_config() const override
    {
        space_config_vector configs{{0, &m_program}};
        if (m_has_io)
            configs.emplace_back(2, &m_io);
        return configs;
    }
    tiny_rom_entry const *device_rom_region() const override { return m_rom; }
    void device_start() override {}
};

// Has no memory interface and is unrelated to map_test_device by inheritance. The first makes it a
// device that cannot carry a map, the second makes casts from a map_test_device to it fail.
class other_device : public device_t
{
public:
    other_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    u8 other_read(offs_t) { return 0; }
    void other_write(offs_t, u8) {}

protected:
    void device_start() override {}
};

// The type object that device_add() receives to create a map_test_device. The type_identity
// argument carries the class without needing an instance.
emu::detail::device_type_impl_base const MAP_TEST_DEVICE(std::type_identity<map_test_device>(), "map_test_device",
                                                         "Map Test Device", __FILE__);
emu::detail::device_type_impl_base const OTHER_DEVICE(std::type_identity<other_device>(), "map_other_device",
                                                      "Map Other Device", __FILE__);

map_test_device::map_test_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, MAP_TEST_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
{
    // The lambda looks at m_internal when a map is built, not now, so the setup function can still
    // assign it after construction. It captures this, so the configuration must not be used once
    // the device is gone.
    m_program.m_internal_map = address_map_constructor(
        [this](address_map &map)
        {
            if (m_internal)
                m_internal(map);
        },
        "map_test_device::internal");
}

other_device::other_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, OTHER_DEVICE, tag, owner, clock)
{
}

class AddressMapTest : public ::testing::Test
{
protected:
    // A device below the root (or below another device), set up before its configuration
    // completes.
    map_test_device &add(char const *tag, std::function<void(map_test_device &)> setup = {}, device_t *owner = nullptr)
    {
        // The token keeps the configuration open only for the duration of device_add() and is
        // released when the lambda returns, before setup and completion run.
        device_t *const device = [&]
        {
            auto const token = m_rig.config().begin_configuration(owner ? *owner : m_rig.config().root_device());
            return m_rig.config().device_add(tag, MAP_TEST_DEVICE, 0);
        }();
        // A reference cast throws std::bad_cast on a mismatch, so a wrong device type ends the
        // test here instead of yielding a null pointer.
        auto &dev = dynamic_cast<map_test_device &>(*device);
        // Must run before config_complete(), because setup decides which spaces, widths and
        // regions the device has by then.
        if (setup)
            setup(dev);
        dev.config_complete();
        return dev;
    }

    device_t &root() { return m_rig.config().root_device(); }

    // Frees a tag directly below the root so that add() can use it again. References obtained from
    // add() for that device must not be used afterwards. A missing device fails the assertion,
    // which returns from this function before device_remove() is reached; ASSERT_NE needs a void
    // return type for that.
    void remove(char const *tag)
    {
        auto const token = m_rig.config().begin_configuration(root());
        ASSERT_NE(m_rig.config().device(tag), nullptr) << tag;
        m_rig.config().device_remove(tag);
    }

    // Collects start and end of the entries in list order, so a comparison with a range_list
    // checks order and number as well as the addresses.
    static std::vector<std::pair<offs_t, offs_t>> ranges(address_map const &map)
    {
        std::vector<std::pair<offs_t, offs_t>> result;
        for (address_map_entry *e = map.m_entry_list.first(); e; e = e->next())
            result.emplace_back(e->m_address_start, e->m_address_end);
        return result;
    }

    // Runs the body and returns the message of the emu_fatalerror it throws. Other exception types
    // pass through and fail the test. A body that completes yields a text matching none of the
    // expected messages, so a missing error shows up as a plain string difference.
    static std::string fatal_text(std::function<void()> const &body)
    {
        try
        {
            body();
        }
        catch (emu_fatalerror const &err)
        {
            return err.what();
        }
        return "(no error)";
    }

    // GoogleTest constructs the fixture anew for each test, so devices left in the rig by one test
    // are not seen by the next.
    mem_rig m_rig;
};

using range_list = std::vector<std::pair<offs_t, offs_t>>;

//**************************************************************************
//  Entries and setters
//**************************************************************************

TEST_F(AddressMapTest, MaskTakesTheGlobalMaskAsItStandsWhenCalled)
{
    // One map body and the mask its single entry should end up with.
    struct mask_case
    {
        char const *what;
        std::function<void(address_map &)> body;
        offs_t expected;
    };
    // With the global mask set first, the entry gets 0x3fff & 0xfff = 0xfff. In the opposite order
    // the entry keeps 0x3fff, because global_mask() does not go back over entries already made.
    // Without a global mask the value also stays 0x3fff, as the space has 32 address bits.
    std::vector<mask_case> const cases{
        {"global mask first",
         [](address_map &map)
         {
             map.global_mask(0xfff);
             map(0, 0xfff).mask(0x3fff);
         },
         0xfff},
        {"mask first",
         [](address_map &map)
         {
             map(0, 0xfff).mask(0x3fff);
             map.global_mask(0xfff);
         },
         0x3fff},
        {"no global mask", [](address_map &map) { map(0, 0xfff).mask(0x3fff); }, 0x3fff},
    };
    // The body belongs to the device configuration, so each case gets its own device under the
    // same tag, removed at the end of the pass.
    for (auto const &c : cases)
    {
        map_test_device &dev = add("dev", [&](map_test_device &d) { d.m_internal = c.body; });
        address_map map(dev, 0);
        // An assertion rather than an expectation, since the next line dereferences the first
        // entry.
        ASSERT_EQ(map.m_entry_list.count(), 1) << c.what;
        EXPECT_EQ(map.m_entry_list.first()->m_address_mask, c.expected) << c.what;
        remove("dev");
    }
}

// The stored mask has 64 bits whatever setter is used. umask16 repeats its value four times,
// umask32 twice, and umask64 stores it unchanged, so 0x00ff becomes 0x00ff00ff00ff00ff.
TEST_F(AddressMapTest, UnitMasksRepeatAcrossTheWord)
{
    map_test_device &dev = add("dev");
    address_map map(dev, 0);
    EXPECT_EQ(map(0, 3).umask16(0x00ff).m_unit_mask, 0x00ff00ff00ff00ffULL);
    EXPECT_EQ(map(0, 3).umask32(0x0000ffff).m_unit_mask, 0x0000ffff0000ffffULL);
    EXPECT_EQ(map(0, 3).umask32(0xffff0000).m_unit_mask, 0xffff0000ffff0000ULL);
    EXPECT_EQ(map(0, 3).umask64(0x0123456789abcdefULL).m_unit_mask, 0x0123456789abcdefULL);
}

TEST_F(AddressMapTest, SettersFillTheirSidesOnly)
{
    map_test_device &dev = add("dev");
    address_map map(dev, 0);

    // One chain sets the read side and the properties shared by both sides. The checks after it
    // use a different value for each property, so a setter writing to the wrong field would be
    // noticed.
    address_map_entry &rom = map(0, 0xff).rom().region("gfx", 0x100).mirror(0x1000).select(0x2000).cswidth(16).flags(3);
    EXPECT_EQ(rom.m_read.m_type, MAP_HANDLER_ROM);
    // rom() describes reads only; the write side keeps the initial NONE.
    EXPECT_EQ(rom.m_write.m_type, MAP_HANDLER_NONE);
    EXPECT_STREQ(rom.m_region, "gfx");
    EXPECT_EQ(rom.m_region_offset, 0x100u);
    EXPECT_EQ(rom.m_address_mirror, 0x1000u);
    EXPECT_EQ(rom.m_address_select, 0x2000u);
    EXPECT_EQ(rom.m_cswidth, 16);
    EXPECT_EQ(rom.m_flags, 3);
    // Describing an entry does not attach memory to it, so the pointer is still null here.
    EXPECT_EQ(rom.m_backing_memory, nullptr);

    // Write-only memory is recorded as RAM on the write side with NONE on the read side; there is
    // no separate kind for it.
    address_map_entry &wo = map(0, 0xff).writeonly().share("buf");
    EXPECT_EQ(wo.m_read.m_type, MAP_HANDLER_NONE);
    EXPECT_EQ(wo.m_write.m_type, MAP_HANDLER_RAM);
    EXPECT_STREQ(wo.m_share, "buf");

    // Read and write keep separate target tags, so a port on one side and a bank on the other can
    // share an entry.
    address_map_entry &mixed = map(0, 0xff).port_r("in").bank_w("bank");
    EXPECT_EQ(mixed.m_read.m_type, MAP_HANDLER_PORT);
    EXPECT_STREQ(mixed.m_read.m_target_tag, "in");
    EXPECT_EQ(mixed.m_write.m_type, MAP_HANDLER_BANK);
    EXPECT_STREQ(mixed.m_write.m_target_tag, "bank");

    EXPECT_EQ(map(0, 1).nop_r().unmap_w().m_write.m_type, MAP_HANDLER_UNMAP);
    EXPECT_EQ(map(0, 1).readonly().m_read.m_type, MAP_HANDLER_RAM);
    address_map_entry &ram = map(0, 1).ram();
    EXPECT_EQ(ram.m_read.m_type, MAP_HANDLER_RAM);
    EXPECT_EQ(ram.m_write.m_type, MAP_HANDLER_RAM);
}

// An entry has a separate delegate member for each combination of width and signature. m_type
// records the signature and m_bits the width, and the two target accessors need both to find the
// member that was filled.
TEST_F(AddressMapTest, DelegatesGoToTheSlotOfTheirWidthAndForm)
{
    map_test_device &dev = add("dev");
    address_map map(dev, 0);

    // FUNC supplies the method together with its qualified name, which is why m_name can be
    // compared as text.
    address_map_entry &e8 = map(0, 0).r(FUNC(map_test_device::read8)).w(FUNC(map_test_device::write8));
    EXPECT_EQ(e8.m_read.m_type, MAP_HANDLER_DELEGATE_O);
    EXPECT_EQ(e8.m_read.m_bits, 8);
    EXPECT_STREQ(e8.m_read.m_name, "map_test_device::read8");
    EXPECT_EQ(e8.m_write.m_type, MAP_HANDLER_DELEGATE_O);
    EXPECT_FALSE(e8.m_read8_o.isnull());
    EXPECT_FALSE(e8.m_write8_o.isnull());
    // Checks two neighbours that could be confused with the right slot: the same form at another
    // width, and the same width in another form.
    EXPECT_TRUE(e8.m_read16_o.isnull());
    EXPECT_TRUE(e8.m_read8_om.isnull());

    // The two sides of one entry may use different forms: this read takes space, offset and mask,
    // while the write does without the mask.
    address_map_entry &e16 = map(0, 1).r(FUNC(map_test_device::read16som)).w(FUNC(map_test_device::write16so));
    EXPECT_EQ(e16.m_read.m_type, MAP_HANDLER_DELEGATE_SOM);
    EXPECT_EQ(e16.m_write.m_type, MAP_HANDLER_DELEGATE_SO);
    EXPECT_EQ(e16.m_write.m_bits, 16);
    EXPECT_FALSE(e16.m_read16_som.isnull());
    EXPECT_FALSE(e16.m_write16_so.isnull());

    address_map_entry &e32 = map(0, 3).r(FUNC(map_test_device::read32om)).w(FUNC(map_test_device::write32s));
    EXPECT_EQ(e32.m_read.m_type, MAP_HANDLER_DELEGATE_OM);
    EXPECT_EQ(e32.m_write.m_type, MAP_HANDLER_DELEGATE_S);
    EXPECT_FALSE(e32.m_write32_s.isnull());

    address_map_entry &e64 = map(0, 7).r(FUNC(map_test_device::read64plain)).w(FUNC(map_test_device::write64plain));
    EXPECT_EQ(e64.m_read.m_type, MAP_HANDLER_DELEGATE_PLAIN);
    EXPECT_EQ(e64.m_read.m_bits, 64);
    EXPECT_FALSE(e64.m_read64_plain.isnull());
    EXPECT_FALSE(e64.m_write64_plain.isnull());
    // Compares addresses, so the accessor must return the entry's own member and not a copy.
    EXPECT_EQ(e64.read_delegate_target(), &e64.m_read64_plain);
    EXPECT_EQ(e64.write_delegate_target(), &e64.m_write64_plain);

    // A width that is none of the four has no slot.
    e64.m_read.m_bits = 24;
    EXPECT_EQ(e64.read_delegate_target(), nullptr);
}

// With no tag given, rw() takes the entry's device as the target and binds at once. The delegate
// is therefore callable before anything has been started or resolved.
TEST_F(AddressMapTest, ReadWriteBindsOnTheEntrysDeviceOrThrowsBadCast)
{
    map_test_device &dev = add("dev");
    address_map map(dev, 0);
    address_map_entry &entry = map(0, 0).rw(FUNC(map_test_device::read8), FUNC(map_test_device::write8));
    EXPECT_TRUE(entry.m_read8_o.has_object());
    // Goes through the bound delegate into read8(), which returns the low byte of the offset.
    EXPECT_EQ(entry.m_read8_o(5), 5);
    EXPECT_STREQ(entry.m_write.m_name, "map_test_device::write8");

    // The entry's device is a map_test_device, so the cast to other_device that binding needs
    // cannot succeed.
    EXPECT_THROW(map(1, 1).rw(FUNC(other_device::other_read), FUNC(other_device::other_write)), std::bad_cast);
}

TEST_F(AddressMapTest, KindNamesForScripts)
{
    // The two delegate forms tried here share one name, so a script cannot tell them apart. A view
    // has no name of its own and gives the same text as 15 and -1, numbers outside the known
    // kinds.
    std::vector<std::pair<int, char const *>> const cases{{MAP_HANDLER_NONE, "none"},
                                                          {MAP_HANDLER_RAM, "ram"},
                                                          {MAP_HANDLER_ROM, "rom"},
                                                          {MAP_HANDLER_NOP, "nop"},
                                                          {MAP_HANDLER_UNMAP, "unmap"},
                                                          {MAP_HANDLER_DELEGATE_SOM, "delegate"},
                                                          {MAP_HANDLER_DELEGATE_PLAIN, "delegate"},
                                                          {MAP_HANDLER_PORT, "port"},
                                                          {MAP_HANDLER_BANK, "bank"},
                                                          {MAP_HANDLER_SUBMAP, "submap"},
                                                          {MAP_HANDLER_VIEW, "unknown"},
                                                          {15, "unknown"},
                                                          {-1, "unknown"}};
    for (auto const &[type, name] : cases)
        EXPECT_STREQ(map_handler_type_name(type), name) << type;
}

//**************************************************************************
//  Maps of device spaces
//**************************************************************************

TEST_F(AddressMapTest, OwnerEntriesComeFirstAndResolveFromTheOwner)
{
    map_test_device &dev = add("dev",
                               [](map_test_device &d)
                               {
                                   // Captures the device by reference, which outlives the call
                                   // because the rig owns it until the end of the test.
                                   d.m_internal = [&d](address_map &map)
                                   {
                                       // While the internal function runs, the map's current
                                       // device is the device itself, so tags in it are relative
                                       // to that device.
                                       EXPECT_EQ(map.m_device, &d);
                                       map(0x100, 0x1ff).w("sub", FUNC(map_test_device::write8));
                                   };
                               });
    device_t *seen = nullptr;
    // Attached after configuration has completed; this still takes effect because map functions
    // run only when the address_map below is constructed.
    dev.set_addrmap(0, address_map_constructor(
                           [&seen](address_map &map)
                           {
                               seen = map.m_device;
                               map(0, 0xff).w("ymz770", FUNC(map_test_device::write8));
                           },
                           "owner::map"));

    address_map map(dev, 0);
    // The owner's function runs with the owner as current device, here the root, and the map
    // returns to dev afterwards.
    EXPECT_EQ(seen, &root());
    EXPECT_EQ(map.m_device, &dev);
    EXPECT_EQ(ranges(map), (range_list{{0, 0xff}, {0x100, 0x1ff}}));

    address_map_entry const &owners = *map.m_entry_list.first();
    EXPECT_EQ(&owners.m_device, &root());
    // The finder target is a base device plus a relative tag. From the root, "ymz770" resolves to
    // ":ymz770", while the internal entry's "sub" resolves from dev to ":dev:sub". Mixing up the
    // two devices would still give valid-looking but wrong tags.
    auto const [obase, otag] = owners.write_delegate_target()->finder_target();
    EXPECT_EQ(obase.subtag(otag), ":ymz770");

    address_map_entry const &own = *owners.next();
    EXPECT_EQ(&own.m_device, &dev);
    auto const [ibase, itag] = own.write_delegate_target()->finder_target();
    EXPECT_EQ(ibase.subtag(itag), ":dev:sub");
    // The internal entry is the tail as well as the second entry, so appending from two functions
    // kept one consistent list.
    EXPECT_EQ(map.m_entry_list.last(), &own);
}

TEST_F(AddressMapTest, MissingInterfaceOrSpaceIsFatal)
{
    // Added by hand because add() creates only map_test_device. The token must be alive while
    // device_add() runs.
    device_t &plain = [&]() -> device_t &
    {
        auto const token = m_rig.config().begin_configuration(root());
        return *m_rig.config().device_add("plain", OTHER_DEVICE, 0);
    }();
    map_test_device &dev = add("dev", [](map_test_device &d) { d.m_has_io = true; });

    EXPECT_EQ(fatal_text([&] { address_map map(plain, 0); }), "No memory interface defined for device ':plain'\n");
    // The three numbers cover a negative index, the gap between spaces 0 and 2, and an index past
    // the end.
    for (int spacenum : {-1, 1, 3})
        EXPECT_EQ(fatal_text([&] { address_map map(dev, spacenum); }),
                  "No memory address space configuration found for device ':dev', space " + std::to_string(spacenum) +
                      "\n");
    // A space that exists but has no map function from either the owner or the device is valid and
    // gives an empty list.
    address_map io(dev, 2);
    EXPECT_EQ(io.m_space_config, &dev.m_io);
    EXPECT_TRUE(io.m_entry_list.empty());
}

TEST_F(AddressMapTest, AThrowingMapFunctionLeavesNoEntriesBehind)
{
    // The map function throws while the address_map constructor is still running, after two
    // entries were made. C++ does not call the destructor of an object whose constructor throws,
    // so cleanup cannot depend on ~address_map().
    map_test_device &dev = add("dev",
                               [](map_test_device &d)
                               {
                                   d.m_internal = [](address_map &map)
                                   {
                                       map(0, 1).ram();
                                       map(2, 3).ram();
                                       throw emu_fatalerror("Device %s not found in %s\n", "x", "y");
                                   };
                               });
    // The sanitizer build's leak checker sees the entries if they stay.
    EXPECT_EQ(fatal_text([&] { address_map map(dev, 0); }), "Device x not found in y\n");
}

// Removes the tail, then the head, then the sole remaining entry. These are the cases where the
// list must change its end pointers and not just a link between neighbours.
TEST_F(AddressMapTest, EntryListRemovalKeepsHeadTailAndCount)
{
    map_test_device &dev = add("dev");
    address_map map(dev, 0);
    address_map_entry &a = map(0, 1);
    address_map_entry &b = map(2, 3);
    address_map_entry &c = map(4, 5);

    EXPECT_TRUE(map.m_entry_list.remove(c));
    EXPECT_EQ(map.m_entry_list.last(), &b);
    // The new tail must not keep a link to the entry just taken out, or a walk over the list would
    // run into it.
    EXPECT_EQ(b.next(), nullptr);
    EXPECT_EQ(map.m_entry_list.count(), 2);
    EXPECT_TRUE(map.m_entry_list.remove(a));
    EXPECT_EQ(map.m_entry_list.first(), &b);
    EXPECT_TRUE(map.m_entry_list.remove(b));
    EXPECT_EQ(map.m_entry_list.first(), nullptr);
    EXPECT_EQ(map.m_entry_list.last(), nullptr);
    EXPECT_EQ(map.m_entry_list.count(), 0);

    // An entry appended after emptying is head and tail.
    address_map_entry &d = map(6, 7);
    EXPECT_EQ(map.m_entry_list.first(), &d);
    EXPECT_EQ(map.m_entry_list.last(), &d);
}

TEST_F(AddressMapTest, AViewBelongsToOneMapOnly)
{
    map_test_device &dev = add("dev");
    memory_view view(dev, "view");
    address_map first(dev, 0);
    // Placing a view in a map also writes to the view: it takes over the space configuration and
    // the address range of the entry, which the checks below read back.
    first(0x1000, 0x1fff).view(view);
    address_map_entry const &entry = *first.m_entry_list.first();
    EXPECT_EQ(entry.m_view, &view);
    EXPECT_EQ(entry.m_read.m_type, MAP_HANDLER_VIEW);
    EXPECT_EQ(entry.m_write.m_type, MAP_HANDLER_VIEW);
    EXPECT_EQ(view.space_config(), &dev.m_program);
    EXPECT_EQ(view.addrstart(), 0x1000u);
    EXPECT_EQ(view.addrend(), 0x1fffu);

    // The second map is for the same device and space, and the view is still refused, so the
    // restriction is per map object and not per space.
    address_map second(dev, 0);
    EXPECT_EQ(fatal_text([&] { second(0, 0xff).view(view); }), "A memory_view can be present in only one address map.");

    // A map built from a view takes device and space configuration from the view. It has no space
    // number, shown by -1. The configuration is known here because the view was placed in the
    // first map beforehand.
    address_map slot(view);
    EXPECT_EQ(slot.m_spacenum, -1);
    EXPECT_EQ(slot.m_device, &dev);
    EXPECT_EQ(slot.m_view, &view);
    EXPECT_EQ(slot.m_space_config, &dev.m_program);
}

TEST_F(AddressMapTest, InstallMapWrapsTheDeviceMapInOneSubmapEntry)
{
    // A space whose unmapped reads return a wide value, to show only its low byte is kept.
    struct wide_unmap_space : zelk::test::recording_space
    {
        wide_unmap_space(memory_manager &manager, device_memory_interface &memory)
            : recording_space(manager, memory, 0, 24)
        {
            // Only the low byte is carried into the map, so 0x1234 must come out as 0x34.
            m_unmap = 0x1234;
        }
    };
    map_test_device &dev = add("dev", [](map_test_device &d) { d.m_program.m_addr_width = 24; });
    // This body runs during the import further down. Constructing the map only records which
    // function to call.
    map_test_device &target =
        add("target", [](map_test_device &d) { d.m_submap = [](address_map &m) { m(0, 3).ram(); }; });
    wide_unmap_space space(m_rig.machine().memory(), dev);

    // The arguments after the space are the range, unit mask 0xff00, chip select width 16 and
    // flags 2, then the device to install and its map function. The typed null pointer gives the
    // device class of that function without naming an instance.
    address_map map(space, 0x100, 0x1ff, 0xff00, 16, 2, target,
                    address_map_constructor(FUNC(map_test_device::map), static_cast<map_test_device *>(nullptr)));
    EXPECT_EQ(map.m_spacenum, 0);
    EXPECT_EQ(map.m_device, &target);
    EXPECT_EQ(map.m_space_config, &dev.m_program);
    EXPECT_EQ(map.m_unmap_value, 0x34);
    // 24 address bits give 2^24 - 1 = 0xffffff.
    EXPECT_EQ(map.m_global_mask, 0xffffffu);
    ASSERT_EQ(map.m_entry_list.count(), 1);
    address_map_entry const &entry = *map.m_entry_list.first();
    EXPECT_EQ(&entry.m_device, &target);
    EXPECT_EQ(entry.m_read.m_type, MAP_HANDLER_SUBMAP);
    EXPECT_EQ(entry.m_write.m_type, MAP_HANDLER_SUBMAP);
    EXPECT_STREQ(entry.m_read.m_target_tag, "");
    // The entry names its target by the empty tag and leaves the device pointer null, so the
    // result depends on the base device later given to import_submaps().
    EXPECT_EQ(entry.m_submap_device, nullptr);
    EXPECT_EQ(entry.m_unit_mask, 0xff00u);
    EXPECT_EQ(entry.m_cswidth, 16);
    EXPECT_EQ(entry.m_flags, 2);

    // Imported with the installed device as base, the empty tag is that device.
    map.import_submaps(m_rig.machine(), target, 32, endianness_t::little, 0);
    // Unit mask 0xff00 selects one byte of each 32-bit word, so one submap address takes up four
    // host addresses. Submap range 0-3 therefore covers 0x10 addresses, from 0x100 to 0x10f.
    EXPECT_EQ(ranges(map), (range_list{{0x100, 0x10f}}));
    EXPECT_EQ(map.m_entry_list.first()->m_unit_mask, 0xff00u);
}

//**************************************************************************
//  Submap import
//**************************************************************************

class SubmapImportTest : public AddressMapTest
{
protected:
    // A host of the given width and shift whose internal map is the body, and a target ":sub"
    // whose map is the submap body.
    address_map &import(int width, int shift, std::function<void(address_map &)> host,
                        std::function<void(address_map &)> target)
    {
        // Host and target are both created directly below the root, and the width and shift are
        // set before the map is built from them.
        m_host = &add("host",
                      [&](map_test_device &d)
                      {
                          d.m_program.m_data_width = u8(width);
                          // The shift relates addresses to bytes: -1 means one address per 16-bit
                          // word, 3 means one address per bit.
                          d.m_program.m_addr_shift = s8(shift);
                          d.m_internal = host;
                      });
        m_sub = &add("sub", [&](map_test_device &d) { d.m_submap = target; });
        // Constructing the map runs the host body and leaves its submap entries unexpanded; the
        // next call replaces them. Relative tags are resolved from the root because that is the
        // base passed in. If the import throws, m_map and both devices are already in place and
        // stay until removed.
        m_map = std::make_unique<address_map>(*m_host, 0);
        m_map->import_submaps(m_rig.machine(), root(), width, endianness_t::little, shift);
        return *m_map;
    }

    // Adds a submap entry for the shared target. The leading colon makes the tag absolute, so it
    // also works from maps whose base is not the root.
    static address_map_entry &sub(address_map &map, offs_t start, offs_t end)
    {
        return map(start, end).m(":sub", FUNC(map_test_device::map));
    }

    map_test_device *m_host = nullptr;
    map_test_device *m_sub = nullptr;
    // Owns the map that import() returns by reference; resetting it invalidates that reference and
    // its entries. As a member of the derived class it is destroyed before the rig that holds the
    // devices.
    std::unique_ptr<address_map> m_map;
};

TEST_F(SubmapImportTest, NarrowWorkedExample)
{
    // One byte lane on a 32-bit bus makes each submap address four host addresses, so the window
    // of 0x100 holds submap addresses 0-0x3f. Range 0-3 becomes 0x1000-0x100f. Range 0x3c-0x7f
    // starts at 0x3c * 4 = 0xf0 and is clipped at the window's end, giving 0x10f0-0x10ff. Range
    // 0x40-0x4f starts at 0x100, just past the window, and is dropped.
    address_map &map = import(
        32, 0, [](address_map &m) { sub(m, 0x1000, 0x10ff).umask64(0x000000ff); },
        [](address_map &m)
        {
            m(0, 3).ram();
            m(0x3c, 0x7f).ram();
            m(0x40, 0x4f).ram();
        });
    EXPECT_EQ(ranges(map), (range_list{{0x1000, 0x100f}, {0x10f0, 0x10ff}}));
    EXPECT_EQ(map.m_entry_list.first()->m_unit_mask, 0x000000ffULL);
    EXPECT_EQ(map.m_entry_list.count(), 2);
    // An imported entry is moved over to the host map but keeps the submap's device, against which
    // its tags and handlers are meant.
    EXPECT_EQ(map.m_entry_list.first()->m_map, &map);
    EXPECT_EQ(&map.m_entry_list.first()->m_device, m_sub);
}

TEST_F(SubmapImportTest, FullWidthRangesShiftsAndClips)
{
    struct import_case
    {
        int shift;
        offs_t hstart, hend;
        offs_t sstart, send;
        range_list expected;
    };
    // Without a shift, submap addresses are added to the host start, so 0x800-0x17ff is clipped to
    // 0x2800-0x2fff and 0x1000-0x1fff lies wholly outside. With shift -1, bytes 0x10-0x1f are
    // words 8-0xf, hence 0x108-0x10f. With shift 3, bytes 0-1 are bits 0-0xf, hence 0x1000-0x100f.
    std::vector<import_case> const cases{
        {0, 0x2000, 0x2fff, 0, 0xfff, {{0x2000, 0x2fff}}}, {0, 0x2000, 0x2fff, 0x800, 0x17ff, {{0x2800, 0x2fff}}},
        {0, 0x2000, 0x2fff, 0x1000, 0x1fff, {}},           {-1, 0x100, 0x1ff, 0x10, 0x1f, {{0x108, 0x10f}}},
        {3, 0x1000, 0x1fff, 0, 1, {{0x1000, 0x100f}}},
    };
    for (auto const &c : cases)
    {
        address_map &map = import(
            32, c.shift, [&](address_map &m) { sub(m, c.hstart, c.hend); },
            [&](address_map &m) { m(c.sstart, c.send).ram(); });
        EXPECT_EQ(ranges(map), c.expected) << c.shift << " " << c.sstart;
        // The map goes first because its entries refer to the devices removed next. Both tags are
        // then free for the following case.
        m_map.reset();
        remove("host");
        remove("sub");
    }
}

TEST_F(SubmapImportTest, OnlyNarrowEntriesPassTheirMasksWidthAndFlags)
{
    // Full width: the host entry's unit mask, chip select and flags stay behind, the imported
    // entries keep theirs, and the masks are ORed in.
    address_map &full = import(
        32, 0, [](address_map &m) { sub(m, 0x4000, 0x4fff).mirror(0x10000).cswidth(16).flags(1); },
        [](address_map &m)
        {
            // Differs from the host entry in chip select, flags and mirror, so it is visible whose
            // value the result carries. The second entry sets none of them and would reveal values
            // leaking in from the host.
            m(0, 0xff).ram().umask64(~u64(0)).cswidth(8).flags(4).mirror(0x100);
            m(0x100, 0x1ff).ram();
        });
    address_map_entry const &f1 = *full.m_entry_list.first();
    EXPECT_EQ(f1.m_unit_mask, ~u64(0));
    EXPECT_EQ(f1.m_cswidth, 8);
    EXPECT_EQ(f1.m_flags, 4);
    // The host's 0x10000 ORed with the entry's 0x100.
    EXPECT_EQ(f1.m_address_mirror, 0x10100u);
    EXPECT_EQ(f1.next()->m_unit_mask, 0u);
    EXPECT_EQ(f1.next()->m_cswidth, 0);

    // From here on full and f1 are dangling and must not be touched.
    m_map.reset();
    remove("host");
    remove("sub");

    // Narrow: all-ones and zero unit masks become the host's; the larger chip select wins and
    // flags are ORed.
    address_map &narrow = import(
        32, 0, [](address_map &m) { sub(m, 0x4000, 0x4fff).umask32(0x0000ff00).cswidth(16).flags(1); },
        [](address_map &m)
        {
            m(0, 0xf).ram().umask64(~u64(0)).cswidth(8).flags(4).mirror(0x100);
            m(0x10, 0x1f).ram().cswidth(24);
        });
    address_map_entry const &n1 = *narrow.m_entry_list.first();
    // The host's umask32(0x0000ff00) repeated over 64 bits; it replaces the entry's all-ones mask
    // here and the zero mask of the second entry below.
    EXPECT_EQ(n1.m_unit_mask, 0x0000ff000000ff00ULL);
    // Chip select is the larger of 8 and 16 here, and of 24 and 16 for the second entry. Flags
    // combine as 4 | 1 = 5.
    EXPECT_EQ(n1.m_cswidth, 16);
    EXPECT_EQ(n1.m_flags, 5);
    EXPECT_EQ(n1.m_address_mirror, 0x400u); // 0x100 units of the submap, four bytes each
    EXPECT_EQ(n1.next()->m_unit_mask, 0x0000ff000000ff00ULL);
    EXPECT_EQ(n1.next()->m_cswidth, 24);
    // With one byte per 32-bit word the addresses are multiplied by four: 0-0xf becomes 0-0x3f and
    // 0x10-0x1f becomes 0x40-0x7f, both offset by 0x4000.
    EXPECT_EQ(ranges(narrow), (range_list{{0x4000, 0x403f}, {0x4040, 0x407f}}));
}

// The host passes two of the four byte lanes. An entry mask of 0x00ff, repeated every 16 bits,
// picks the lower of them and yields 0xff. A single 0xff in 64 bits cannot be combined in this way
// and is refused; the error prints the entry's own submap range and masks, with the host mask
// repeated to 64 bits and its leading zeros dropped.
TEST_F(SubmapImportTest, NarrowUnitMasksCombineOrDoNotFit)
{
    address_map &fits = import(
        32, 0, [](address_map &m) { sub(m, 0, 0xff).umask32(0x0000ffff); },
        [](address_map &m) { m(0, 1).ram().umask16(0x00ff); });
    EXPECT_EQ(fits.m_entry_list.first()->m_unit_mask, 0x000000ffULL);
    m_map.reset();
    remove("host");
    remove("sub");

    EXPECT_EQ(fatal_text([&] {
                  import(32, 0, [](address_map &m) { sub(m, 0, 0xff).umask32(0x0000ffff); },
                         [](address_map &m) {
        m(0, 1).ram().umask64(0xff).mask(0x1).mirror(0x10); });
}),
              "import_submap: In range 0-1 mask 1 mirror 10 select 0 of device :sub, the import unitmask of ffff0000ffff "
              "combined with an entry unitmask of 000000ff does not fit in 32 bits.\n");
}

TEST_F(SubmapImportTest, UnitMasksWithoutBitsInTheBusAreRefused)
{
    // The mask covers bits 32 to 39, all above a 32-bit bus. The fault lies in the host entry, so
    // the message gives the host range 100-1ff.
    EXPECT_EQ(fatal_text([&] {
                  import(32, 0, [](address_map &m) { sub(m, 0x100, 0x1ff).umask64(0xff00000000ULL); },
                         [](address_map &m) {
        m(0, 1).ram(); });
}),
              "import_submap: In range 100-1ff of device :sub, the unitmask of ff00000000 has no bit within 32 bits.\n");
// The failed import had already stored the map and added both devices, so they are cleared before
// the same tags are used again.
m_map.reset();
remove("host");
remove("sub");

    // Now the host mask is usable and the entry's mask, bits 40 to 47, is not. The message
    // therefore gives the submap range 0-1 along with the entry's mask, mirror and select.
    EXPECT_EQ(fatal_text([&] {
                  import(32, 0, [](address_map &m) { sub(m, 0x100, 0x1ff).umask32(0xff); },
                         [](address_map &m) {
    m(0, 1).ram().umask64(0xff0000000000ULL); });
    }),
              "import_submap: In range 0-1 mask 0 mirror 0 select 0 of device :sub, the entry unitmask of ff0000000000 "
              "has no bit within 32 bits.\n");
    }

    TEST_F(SubmapImportTest, AWholeSpaceWindowDoesNotWrap)
    {
        address_map &map = import(
            32, 0, [](address_map &m) { sub(m, 0, 0xffffffff).umask32(0xff); },
            [](address_map &m)
            {
                // With one lane per 32-bit word, 0x40000000 submap addresses fill the whole 32-bit
                // space, so this range ends exactly at 0xffffffff.
                m(0, 0x3fffffff).ram();
                // Starts at 0x40000000 * 4 = 0x100000000, which is 0 in 32 bits. It must be
                // recognised as outside the window and dropped, not mapped a second time at
                // address 0.
                m(0x40000000, 0x4fffffff).ram();
            });
        EXPECT_EQ(ranges(map), (range_list{{0, 0xffffffff}}));
    }

    TEST_F(SubmapImportTest, ImportedEntriesTakeThePlaceOfTheSubmapEntry)
    {
        address_map &map = import(
            32, 0,
            [](address_map &m)
            {
                m(0, 0xff).ram();
                // Two entries of the host use the same target, one in the middle of the list and
                // one at its end. Each gets its own converted copies of the target's entries, and
                // the surrounding entries keep their order.
                sub(m, 0x1000, 0x1fff);
                m(0x2000, 0x2fff).rom();
                sub(m, 0x3000, 0x3fff);
            },
            [](address_map &m)
            {
                m(0, 0xf).ram();
                m(0x10, 0x1f).rom();
            });
        EXPECT_EQ(
            ranges(map),
            (range_list{
                {0, 0xff}, {0x1000, 0x100f}, {0x1010, 0x101f}, {0x2000, 0x2fff}, {0x3000, 0x300f}, {0x3010, 0x301f}}));
        // Two plain entries plus two imports of two entries each.
        EXPECT_EQ(map.m_entry_list.count(), 6);
        // The last host entry was a submap, so replacing it must also move the tail to the last
        // imported entry.
        EXPECT_EQ(map.m_entry_list.last()->m_address_start, 0x3010u);
        EXPECT_EQ(map.m_entry_list.last()->next(), nullptr);
        for (address_map_entry *e = map.m_entry_list.first(); e; e = e->next())
            EXPECT_NE(e->m_read.m_type, MAP_HANDLER_SUBMAP);
    }

    // The address conversion applies at both levels, so the inner range is halved twice. Halving
    // it once would give 0x10-0x13 in :sub and then 0x108-0x109, which the expected single address
    // rules out.
    TEST_F(SubmapImportTest, NestedSubmapsAreFlatBeforeConversion)
    {
        // Reached through its absolute tag only; the reference itself is not needed.
        map_test_device &inner =
            add("inner", [](map_test_device &d) { d.m_submap = [](address_map &m) { m(0, 3).ram(); }; });
        (void)inner;
        // :sub's map puts :inner at 0x10; the host puts :sub at 0x100 on a word-addressed bus.
        address_map &map = import(
            16, -1, [](address_map &m) { sub(m, 0x100, 0x1ff); },
            [](address_map &m) { m(0x10, 0x1f).m(":inner", FUNC(map_test_device::map)); });
        // Each level converts into its host's units: 0-3 becomes 0x10-0x11 in :sub, then 0x108.
        EXPECT_EQ(ranges(map), (range_list{{0x108, 0x108}}));
    }

    TEST_F(SubmapImportTest, TargetsAreFoundFromTheBaseDevice)
    {
        // The empty tag is the base device itself.
        add("self",
            [](map_test_device &d)
            {
                // The internal map refers to map() of the same device. That is a different
                // function with the body below, so the import ends after one level.
                d.m_internal = [](address_map &m) { m(0, 0xff).m(DEVICE_SELF, FUNC(map_test_device::map)); };
                d.m_submap = [](address_map &m) { m(0, 1).ram(); };
            });
        map_test_device &self = dynamic_cast<map_test_device &>(*m_rig.config().device("self"));
        address_map selfmap(self, 0);
        // Passing the device itself as base makes the empty tag mean this device. The second half
        // of the test uses the root as base, which turns "nowhere" into ":nowhere" in the message.
        selfmap.import_submaps(m_rig.machine(), self, 32, endianness_t::little, 0);
        EXPECT_EQ(ranges(selfmap), (range_list{{0, 1}}));

    EXPECT_EQ(fatal_text([&] {
                  import(32, 0, [](address_map &m) { m(0, 0xff).m("nowhere", FUNC(map_test_device::map)); },
                         [](address_map &) {});
    }),
              "Attempted to submap a non-existent device ':nowhere' in space 0 of device 'host'\n");
    }

    TEST_F(SubmapImportTest, SelfReferenceStopsAtTheNestingLimit)
    {
    // The target's map contains a submap entry for the target itself, so every expansion produces
    // another one to expand. Only the depth limit ends this, and it must do so with a fatal error
    // before the stack or the list grows without bound.
    EXPECT_EQ(fatal_text([&] {
                  import(32, 0, [](address_map &m) { sub(m, 0, 0xff); },
                         [](address_map &m) {
        m(0, 0xff).m(DEVICE_SELF, FUNC(map_test_device::map)); });
    }),
              "Attempted to nest submaps more than 255 deep in space 0 of device 'host'\n");
    }

    } // namespace

    //**************************************************************************
    //  Validity check
    //**************************************************************************

    namespace
    {

    // The empty name is the device's own region. "r" suits the default 32-bit little-endian space,
    // while "r16" differs from it in both width and byte order. "other" shares its tag with a
    // child device, whose 8-bit first space decides the width in place of the 32-bit flag given
    // here.
    tiny_rom_entry const validity_roms[] = {rom_region("", 0x20000, ROMREGION_16BIT),
                                            rom_region("r", 0x1000, ROMREGION_32BIT),
                                            rom_region("r16", 0x1000, ROMREGION_16BIT | ROMREGION_BE),
                                            rom_region("other", 0x1000, ROMREGION_32BIT), rom_end()};

    // One map body and the complete error text it must produce; an empty string means no report at
    // all. The last two fields have defaults, so only cases that need another address width or
    // space number spell them out.
    struct validity_case
    {
        char const *what;
        std::function<void(address_map &)> body;
        std::string expected;
        int addrwidth = 24;
        // The number handed to the check. The map is built for space 0 regardless, so any other
        // value is a deliberate mismatch.
        int checkspace = 0;
    };

    } // namespace

    class MapValidityTest : public AddressMapTest
    {
    protected:
        // Builds a fresh device and map for the case, runs the check on it and returns what was
        // reported as errors.
        std::string check(validity_case const &c)
        {
            map_test_device &dev = add("dev",
                                       [&](map_test_device &d)
                                       {
                                           d.m_program.m_addr_width = u8(c.addrwidth);
                                           d.m_has_io = true;
                                           d.m_rom = validity_roms;
                                           d.m_internal = c.body;
                                       });
            // A device whose own first space says how wide its regions are.
            add(
                "other", [](map_test_device &d) { d.m_program.m_data_width = 8; }, &dev);

            // The capture has to exist before the check runs, and its text is copied out before
            // the device is removed. Removing dev is enough for the next case, as "other" was
            // added beneath it.
            address_map map(dev, 0);
            validity_checker valid;
            output_capture capture;
            map.map_validity_check(valid, c.checkspace);
            std::string const result = capture.errors();
            remove("dev");
            return result;
        }
    };

    // Numbers in the case names refer to the steps of the check. For the bit tests, the bits of a
    // range count as changing up to the highest one in which start and end differ: 0x100-0x203
    // differs in 0x303, so all of 0x3ff changes and mirror 0x80 is reported although it is clear
    // at both ends. In 0x1000-0x1fff, mirror 0x800 is changing and also set in the end address,
    // which gives two reports, whereas 0x1000 is only set.
    TEST_F(MapValidityTest, EachStepReportsAlone)
    {
        // A 32-bit handler at 0x1002-0x1005 is misaligned because 0x1002 is not a multiple of 4;
        // plain memory is held to the bus width in the same way. In the region size case, offset
        // 0xf80 plus 0x100 bytes ends at 0x1080, beyond the region's 0x1000. The reversed range in
        // the last case shows that one report does not stop the later steps.
        std::vector<validity_case> const cases{
            {"clean",
             [](address_map &m)
             {
                 m(0, 0xfff).ram();
                 m(0x1000, 0x1fff).rom().region("r", 0);
                 // The share gives the RAM a name, and the mirror bit 0x10000 lies outside the
                 // range yet within the 24 address bits.
                 m(0x2000, 0x20ff).ram().share("buf").mirror(0x10000);
                 // The same addresses fail in case 7 with a 32-bit handler. An 8-bit one needs no
                 // alignment, so they are accepted here.
                 m(0x1002, 0x1005).r(FUNC(map_test_device::read8));
                 // "other" is the child device added in check(), so the tag resolves and the read
                 // handler is not reported.
                 m(0x3000, 0x3003).r("other", FUNC(map_test_device::read32om)).bank_w("bank");
                 m(0x4000, 0x4fff).mask(0xfff).select(0x10000);
             },
             ""},
            {"mirror filling the ignored address bits",
             [](address_map &m)
             {
                 // The space has 32 address bits, but the global mask drops the top eight. A
                 // mirror of exactly those bits is accepted, whereas case 5 has the same mirror in
                 // a 24-bit space and is reported.
                 m.global_mask(0xffffff);
                 m(0, 0xff).nop_rw().mirror(0xff000000);
             },
             "", 32},
            {"space number", [](address_map &m) { m(0, 0).nop_r(); }, "Space 2 has address space 0 handlers!\n", 24, 2},
            {"1", [](address_map &m) { m(0x100, 0xff); },
             "Wrong program memory read handler start = 00000100 > end = 000000ff\n"},
            {"2",
             [](address_map &m)
             {
                 // Bits 8 to 15 are missing from the global mask. The start 0x100 uses bit 8 and
                 // the end 0xff00ff does not, so only the start is reported.
                 m.global_mask(0xff00ff);
                 m(0x100, 0xff00ff);
             },
             "In program memory range 100-ff00ff, start address is outside of the global address mask ff00ff\n"},
            {"3",
             [](address_map &m)
             {
                 // The mirror image of the case before: start 0 fits, and the end 0x1ff uses the
                 // masked-out bit 8.
                 m.global_mask(0xff00ff);
                 m(0, 0x1ff);
             },
             "In program memory range 0-1ff, end address is outside of the global address mask ff00ff\n"},
            {"4",
             [](address_map &m)
             {
                 // The order matters. Had the global mask been set first, mask() would have cut
                 // 0xffffff down to 0xff00ff and left nothing to report. The suggested value is
                 // that same intersection.
                 m(0, 0xff00ff).mask(0xffffff);
                 m.global_mask(0xff00ff);
             },
             "In program range 0-ff00ff mask ffffff mirror 0 select 0, mask is outside of the global address mask "
             "ff00ff, did you mean ff00ff ?\n"},
            {"5", [](address_map &m) { m(0, 0xff).mirror(0xff000000); },
             "In program range 0-ff mask 0 mirror ff000000 select 0, mirror is outside of the global address mask "
             "ffffff, did you mean 0 ?\n"},
            {"6", [](address_map &m) { m(0, 0xff).select(0x1000000); },
             "In program range 0-ff mask 0 mirror 0 select 1000000, select is outside of the global address mask "
             "ffffff, did you mean 0 ?\n"},
            {"7", [](address_map &m) { m(0x1002, 0x1005).r(FUNC(map_test_device::read32om)); },
             "Wrong program memory read handler start = 00001002, end = 00001005 ALIGN = 4\n"},
            {"8", [](address_map &m) { m(0x1002, 0x1005).w(FUNC(map_test_device::write32s)); },
             "Wrong program memory write handler start = 00001002, end = 00001005 ALIGN = 4\n"},
            {"7 for memory on the bus unit", [](address_map &m) { m(0x1002, 0x1005).readonly().share("buf"); },
             "Wrong program memory read handler start = 00001002, end = 00001005 ALIGN = 4\n"},
            {"9", [](address_map &m) { m(0x1000, 0x1fff).mask(0x1fff); },
             "In program memory range 1000-1fff, mask 1fff is trying to unmask an unchanging address bit (1000)\n"},
            {"9 on a single address", [](address_map &m) { m(0x10, 0x10).mask(1); },
             "In program memory range 10-10, mask 1 is trying to unmask an unchanging address bit (1)\n"},
            {"10", [](address_map &m) { m(0x100, 0x203).mirror(0x80); },
             "In program memory range 100-203, mirror 80 touches a changing address bit (80)\n"},
            {"10 and 12", [](address_map &m) { m(0x1000, 0x1fff).mirror(0x800); },
             "In program memory range 1000-1fff, mirror 800 touches a changing address bit (800)\n"
             "In program memory range 1000-1fff, mirror 800 touches a set address bit (800)\n"},
            {"11", [](address_map &m) { m(0x100, 0x203).select(0x80); },
             "In program memory range 100-203, select 80 touches a changing address bit (80)\n"},
            {"12", [](address_map &m) { m(0x1000, 0x1fff).mirror(0x1000); },
             "In program memory range 1000-1fff, mirror 1000 touches a set address bit (1000)\n"},
            {"13", [](address_map &m) { m(0x1000, 0x1fff).select(0x1000); },
             "In program memory range 1000-1fff, select 1000 touches a set address bit (1000)\n"},
            {"14", [](address_map &m) { m(0, 0xff).mirror(0x1000).select(0x1000); },
             "In program memory range 0-ff, mirror 1000 touches a select bit (1000)\n"},
            {"15 and 17", [](address_map &m) { m(0, 0xff).rom(); }, "", 24, 0},
            {"16", [](address_map &m) { m(0, 0xff).rom().region("r", 0).share("s"); },
             "program space memory map entry 0-FF has both .region() and .share()\n"},
            {"18", [](address_map &m) { m(0, 0xff).writeonly(); },
             "program space memory map entry 0-FF has .writeonly() but no .share()\n"},
            {"19", [](address_map &m) { m(0, 0xff).r(FUNC(map_test_device::read32om)).region("r", 0); },
             "program space memory map entry 0-FF references memory region r, but can't read it\n"},
            {"20", [](address_map &m) { m(0, 0xff).ram().region("r", 0); },
             "program space memory map entry 0-FF references memory region r, but wants to write to it\n"},
            {"21 size", [](address_map &m) { m(0, 0xff).rom().region("r", 0xf80); },
             "program space memory map entry 0-FF extends beyond region 'r' size (1000)\n"},
            {"21 width and order", [](address_map &m) { m(0, 0xff).rom().region("r16", 0); },
             "program space is 32-bit but references 16-bit region ':dev:r16'\n"
             "program space is little-endian but references big-endian region ':dev:r16'\n"},
            {"21 width of the designated device, no order for 8 bits",
             [](address_map &m) { m(0, 0xff).rom().region("other", 0); },
             "program space is 32-bit but references 8-bit region ':dev:other'\n"},
            {"21 nonexistent", [](address_map &m) { m(0, 0xff).rom().region("none", 0); },
             "program space memory map entry 0-FF references nonexistent region 'none'\n"},
            {"22", [](address_map &m) { m(0, 3).r("nodev", FUNC(map_test_device::read32om)); },
             "program space memory map entry reads from nonexistent device ':dev:nodev'\n"},
            {"23 whatever the read side",
             [](address_map &m) { m(0, 3).rom().region("r", 0).w("nodev", FUNC(map_test_device::write8)); },
             "program space memory map entry writes to nonexistent device ':dev:nodev'\n"},
            {"24", [](address_map &m) { m(0, 0xff).bank_r("Bank1"); }, "Tag 'Bank1' contains upper-case characters\n"},
            {"25", [](address_map &m) { m(0, 0xff).bank_w("bad tag"); }, "Tag 'bad tag' contains spaces\n"},
            {"26", [](address_map &m) { m(0, 0xff).ram().share("main"); }, "Invalid generic tag 'main' used\n"},
            {"steps go on after a problem", [](address_map &m) { m(0x1fff, 0x1000).mirror(0x1000).writeonly(); },
             "Wrong program memory read handler start = 00001fff > end = 00001000\n"
             "Wrong program memory write handler start = 00001fff, end = 00001000 ALIGN = 4\n"
             "In program memory range 1fff-1000, mirror 1000 touches a set address bit (1000)\n"
             "program space memory map entry 1FFF-1000 has .writeonly() but no .share()\n"},
        };
        // The whole text is compared, so an extra report from another step fails a case just as a
        // missing one does.
        for (auto const &c : cases)
            EXPECT_EQ(check(c), c.expected) << c.what;
    }

    TEST_F(MapValidityTest, RomWithoutBackingReadsTheDevicesOwnRegion)
    {
        // Space 0 of a word-addressed 16-bit bus: the entry's start in bytes is the offset.
        map_test_device &dev = add("dev",
                                   [](map_test_device &d)
                                   {
                                       d.m_program.m_data_width = 16;
                                       // One address stands for two bytes, so the start 0x8000
                                       // becomes byte offset 0x10000, and the range ends at byte
                                       // 0x11fff, inside the device's own region of 0x20000 bytes.
                                       d.m_program.m_addr_shift = -1;
                                       d.m_has_io = true;
                                       d.m_rom = validity_roms;
                                       d.m_internal = [](address_map &m) { m(0x8000, 0x8fff).rom(); };
                                   });
        address_map map(dev, 0);
        validity_checker valid;
        output_capture capture;
        map.map_validity_check(valid, 0);
        EXPECT_EQ(capture.errors(), "");
        address_map_entry const &entry = *map.m_entry_list.first();
        // The check does more than report: for ROM in space 0 with neither region nor share, it
        // fills in the entry's region and offset. The same entry had no region when the map was
        // built.
        ASSERT_NE(entry.m_region, nullptr);
        // The default is the device's own region, named by the device's full tag.
        EXPECT_STREQ(entry.m_region, ":dev");
        EXPECT_EQ(entry.m_region_offset, 0x10000u);

        // Any other space has no such default.
        address_map io(dev, 2);
        io(0, 0xff).rom();
        io.map_validity_check(valid, 2);
        // The capture was still empty after the first check, so this text comes from the second
        // check alone. The entry is the same kind of bare ROM, but in space 2 it is reported
        // rather than completed.
        EXPECT_EQ(capture.errors(), "io space memory map entry 0-FF has .rom() but no .region() or .share()\n");
    }
