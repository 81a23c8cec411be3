/*
 * Runs device address maps through the memory manager and compares what is installed, saved or
 * refused with exact text. A test gives a device its spaces and a map function, binds it to a rig,
 * then has the manager build the spaces, which turns the map into install calls. Spaces are
 * created as recording_space, which keeps those calls as text lines and as records with the memory
 * or bank behind them. fatal_text() runs a step and gives back its fatal error message, or an
 * empty string if there was none. The table of space factories is static, so it is shared between
 * rigs, and a test that changes it has to put it back.
 */
#include "emu/memory/addrmap.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "memfixture.h"
#include "tests/support/memorydevice.h"
#include "emu/save.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using zelk::test::fatal_text;
using zelk::test::recording_space;
using zelk::test::test_memory_device;

class MemoryPopulationTest : public testing::Test
{
protected:
    // Runs before each test body, so the recording factories are in place before a manager creates
    // its first space.
    MemoryPopulationTest() { recording_space::install_everywhere(); }

    // Stores the spaces and the map function before config_complete() and bind_devices(), so the
    // device is fully described once the rig knows it. The spaces themselves do not exist yet: a
    // test must still call initialize() or allocate() before using space().
    test_memory_device &add(char const *tag, std::vector<zelk::test::memory_space_row> rows,
                            std::function<void(address_map &, int)> internal)
    {
        // The lambda bounds the life of the configuration token: it is held while device_add()
        // runs and released on return, before config_complete().
        device_t *const device = [&]
        {
            auto const token = m_rig.config().begin_configuration(m_rig.config().root_device());
            return m_rig.config().device_add(tag, zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        auto &dev = dynamic_cast<test_memory_device &>(*device);
        dev.set_spaces(std::move(rows));
        dev.m_internal = std::move(internal);
        dev.config_complete();
        m_rig.bind_devices();
        return dev;
    }

    recording_space &space(test_memory_device &dev, int spacenum)
    {
        // The reference cast throws if the space was created by some other factory, so a wrong
        // space class fails the test instead of giving empty records.
        return dynamic_cast<recording_space &>(*dev.space_ptr(spacenum));
    }

    std::vector<std::string> saved_names()
    {
        std::vector<std::string> names;
        for (auto const &entry : m_rig.machine().save().entries())
            if (entry->module() == "memory")
                names.push_back(entry->name());
        // Sorted so that the expectation does not depend on the order in which banks, shares and
        // RAM were registered.
        std::sort(names.begin(), names.end());
        return names;
    }

    memory_manager &manager() { return m_rig.machine().memory(); }

    // Built anew for each test. The tests that loop over rows make a local rig per row instead, so
    // a failed start cannot affect the next row.
    zelk::test::mem_rig m_rig;
};

TEST_F(MemoryPopulationTest, InitializeInstallsEveryEntryInOrder)
{
    // The values in a row are space number, name, endianness, data width, address width and
    // address shift.
    auto &dev =
        add("dev", {{0, "program", endianness_t::little, 16, 16, 0}, {1, "data", endianness_t::little, 8, 16, 0}},
            [](address_map &map, int spacenum)
            {
                if (spacenum == 0)
                {
                    map(0x0000, 0x3fff).rom();
                    // This entry and the next one cover 0x100 bytes each, as they must to use one
                    // share: a size that differs is a fatal error.
                    map(0x4000, 0x40ff).ram().share("shr");
                    map(0x4100, 0x41ff).rom().share("shr");
                    // An entry for both directions gives two records, the read side first. These
                    // two bank entries therefore make three records.
                    map(0x5000, 0x50ff).bank_rw(":bank1");
                    map(0x5100, 0x51ff).bank_r(":bank1");
                    map(0x6000, 0x6fff).unmap_r().nop_w();
                    map(0x7000, 0x7001)
                        .r(FUNC(test_memory_device::read8o))
                        .w(FUNC(test_memory_device::write8om))
                        .umask16(0x00ff);
                    // The tag is relative to the device, so it is recorded as ':dev:in'. A leading
                    // colon, as in ':bank1', makes a tag absolute.
                    map(0x7002, 0x7003).port_r("in");
                }
                else
                    map(0x0000, 0x7fff).ram();
            });
    // Has to exist before initialize(), because the ROM entry at 0 names no region and looks for
    // one with the device's own tag.
    manager().region_alloc(":dev", 0x8000, 2, endianness_t::little);
    manager().initialize();

    recording_space &program = space(dev, 0);
    // Numbers are in hex. With no mirror, the mask is the end minus the start: 40ff - 4000 gives
    // ff, and 7001 - 7000 gives 1.
    EXPECT_EQ((std::vector<std::string>{
                  "ram r 0-3fff mirror 0 -> 0-3fff mask 3fff mirror 0",
                  "ram r 4000-40ff mirror 0 -> 4000-40ff mask ff mirror 0",
                  "ram w 4000-40ff mirror 0 -> 4000-40ff mask ff mirror 0",
                  "ram r 4100-41ff mirror 0 -> 4100-41ff mask ff mirror 0",
                  "bank 5000-50ff mirror 0 -> 5000-50ff mask ff mirror 0 r ':bank1' w ''",
                  "bank 5000-50ff mirror 0 -> 5000-50ff mask ff mirror 0 r '' w ':bank1'",
                  "bank 5100-51ff mirror 0 -> 5100-51ff mask ff mirror 0 r ':bank1' w ''",
                  "unmap r 6000-6fff mirror 0 -> 6000-6fff mask fff mirror 0",
                  "nop w 6000-6fff mirror 0 -> 6000-6fff mask fff mirror 0",
                  "reado8 test_memory_device::read8o 7000-7001 -> 7000-7001 mask 1 mirror 0 umask ff cswidth 8 "
                  "flags 0",
                  "writeom8 test_memory_device::write8om 7000-7001 -> 7000-7001 mask 1 mirror 0 umask ff cswidth 8 "
                  "flags 0",
                  "port 7002-7003 mirror 0 -> 7002-7003 mask 1 mirror 0 r ':dev:in' w ''",
              }),
              program.lines());
    // Indexes follow the lines above: 0 is the ROM, 1 and 2 the read and write sides of the shared
    // RAM, 3 the ROM on the same share, and 4 to 6 the bank records.
    auto const &records = program.records();
    // the device's own region backs the ROM; one share backs both entries naming it
    EXPECT_EQ(manager().region_find(":dev")->base(), records[0].memory);
    memory_share *const share = manager().share_find(":dev:shr");
    ASSERT_NE(nullptr, share);
    EXPECT_EQ(0x100u, share->bytes());
    EXPECT_EQ(share->ptr(), records[1].memory);
    EXPECT_EQ(share->ptr(), records[2].memory);
    EXPECT_EQ(share->ptr(), records[3].memory);
    // one bank for every entry naming it, marked as mapped
    memory_bank *const bank = manager().bank_find(":bank1");
    ASSERT_NE(nullptr, bank);
    EXPECT_EQ(bank, records[4].bank);
    EXPECT_EQ(bank, records[6].bank);
    EXPECT_TRUE(bank->mapped());

    // anonymous RAM is named by its range, under the space number
    EXPECT_EQ((std::vector<std::string>{"ram r 0-7fff mirror 0 -> 0-7fff mask 7fff mirror 0",
                                        "ram w 0-7fff mirror 0 -> 0-7fff mask 7fff mirror 0"}),
              space(dev, 1).lines());
    // The share appears once although two entries use it, and the ROM region does not appear at
    // all. Changing these names would change the keys under which memory is saved.
    EXPECT_EQ(
        (std::vector<std::string>{"memory/:bank1/0/m_curentry", "memory/:dev/0/:dev:shr", "memory/:dev/1/0-7fff"}),
        saved_names());

    // a region behind a map entry cannot be freed; an unknown name is ignored
    EXPECT_EQ("region_free called for region \":dev\", which an address map uses\n",
              fatal_text([&] { manager().region_free(":dev"); }));
    // Not wrapped in fatal_text(), so a fatal error here would escape and fail the test.
    manager().region_free(":nothing");

    // the bank has no entry yet: the check after start refuses it
    EXPECT_EQ("Bank ':bank1' is mapped in an address space but has no memory at entry 0",
              fatal_text([&] { manager().check_banks(); }));
    // Four bytes are enough although the bank spans 0x100 addresses: the check wants memory at
    // entry 0 and does not compare sizes.
    u8 memory[4];
    bank->configure_entry(0, memory);
    EXPECT_EQ("", fatal_text([&] { manager().check_banks(); }));
}

TEST_F(MemoryPopulationTest, UnmappedLoggingFollowsTheOptionsAndTheDebugger)
{
    struct row
    {
        char const *option;
        bool debugger;
        bool logs;
    };
    // The first row is the baseline with nothing set. Each other row sets one condition alone,
    // which shows that any of the three is enough.
    row const rows[] = {{nullptr, false, false}, {"log", false, true}, {"oslog", false, true}, {nullptr, true, true}};
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.option ? r.option : r.debugger ? "debugger" : "none");
        zelk::test::mem_rig rig;
        device_t *const device = [&]
        {
            auto const token = rig.config().begin_configuration(rig.config().root_device());
            return rig.config().device_add("dev", zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        // No spaces are set here, so the test relies on the device having a space 0 by default.
        device->config_complete();
        rig.bind_devices();
        if (r.option)
            rig.machine().options().set_value(r.option, 1, 151);
        // The options and the debugger flag are set before initialize(), so they are in force when
        // the space is set up.
        rig.machine().debug_flags = r.debugger ? 1 : 0;
        rig.machine().memory().initialize();
        EXPECT_EQ(r.logs, dynamic_cast<test_memory_device &>(*device).space_ptr(0)->log_unmapped());
    }
}

TEST_F(MemoryPopulationTest, AllocationPicksTheLevelAndRefusesUnknownShapes)
{
    struct row
    {
        u8 data_width, addr_width;
        s8 shift;
        char const *error;
    };
    // An empty error means success. Widths 14 and 15 lie on either side of the change from level 0
    // to level 1, and 32 is the widest bus accepted. The last three rows each break one limit:
    // address width, data width and shift.
    row const rows[] = {
        {8, 14, 0, ""},
        {8, 15, 0, ""},
        {32, 32, 0, ""},
        {8, 33, 0, "Invalid width 8/shift 0 specified for address_space::allocate"},
        {24, 16, 0, "Invalid width 24/shift 0 specified for address_space::allocate"},
        {8, 16, -1, "Invalid width 8/shift -1 specified for address_space::allocate"},
    };
    for (row const &r : rows)
    {
        // The casts make the widths print as numbers; streamed as they are, 8-bit values would
        // come out as characters.
        SCOPED_TRACE(testing::Message() << int(r.data_width) << "/" << int(r.addr_width) << "/" << int(r.shift));
        zelk::test::mem_rig rig;
        device_t *const device = [&]
        {
            auto const token = rig.config().begin_configuration(rig.config().root_device());
            return rig.config().device_add("dev", zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        auto &dev = dynamic_cast<test_memory_device &>(*device);
        dev.set_spaces({{0, "program", endianness_t::big, r.data_width, r.addr_width, r.shift}});
        dev.config_complete();
        rig.bind_devices();
        EXPECT_EQ(r.error, fatal_text([&] { rig.machine().memory().initialize(); }));
        if (!*r.error)
        {
            // For 14 bits this is (1 << 14) - 1 = 0x3fff. At 32 bits the shift would be as wide as
            // a 32-bit offs_t, which is undefined, so that row expects all ones instead.
            EXPECT_EQ(r.addr_width >= 32 ? ~offs_t(0) : (offs_t(1) << r.addr_width) - 1, dev.space_ptr(0)->addrmask());
        }
    }
    // Level 2 is not a valid key for this shape, so the call reports false rather than storing
    // anything.
    EXPECT_FALSE(memory_manager::set_space_factory(memory_manager::space_key(8, 0, 2, false), nullptr));

    // without a class for level 0, a 14-bit bus fails and a 15-bit one does not
    ASSERT_TRUE(memory_manager::set_space_factory(memory_manager::space_key(8, 0, 0, true), nullptr));
    for (u8 width : {u8(14), u8(15)})
    {
        zelk::test::mem_rig rig;
        device_t *const device = [&]
        {
            auto const token = rig.config().begin_configuration(rig.config().root_device());
            return rig.config().device_add("dev", zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        auto &dev = dynamic_cast<test_memory_device &>(*device);
        dev.set_spaces({{0, "program", endianness_t::big, 8, width, 0}});
        dev.config_complete();
        rig.bind_devices();
        EXPECT_EQ(width == 14 ? "Invalid width 8/shift 0 specified for address_space::allocate" : "",
                  fatal_text([&] { rig.machine().memory().initialize(); }));
    }
    // Puts the removed level 0 factory back, since the table outlives this test and its rigs.
    recording_space::install_everywhere();
    // The four arguments are packed into one integer, here 0x1124.
    EXPECT_EQ(0x1000 | 0x100 | 32 | 4, memory_manager::space_key(32, 0, 1, true));
}

TEST_F(MemoryPopulationTest, PreparationErrors)
{
    struct row
    {
        char const *what;
        std::vector<zelk::test::memory_space_row> spaces;
        std::function<void(address_map &, int)> map;
        // The full text is compared, including the newline where the message has one.
        char const *error;
    };
    // The numbers follow from the two 0x100-byte regions made below. ROM at 0-ffff needs 0x10000
    // bytes. The data space row would fit in ':dev', yet fails because only space 0 falls back on
    // the device's region. Offset 0x80 plus 0x100 bytes ends at 0x180, past ':small'. The 4 GiB
    // row needs 0x100000000 bytes, a count that no longer fits in 32 bits. Mask 0x1ffff has 17
    // bits on a 16-bit bus.
    row const rows[] = {
        {"rom beyond the device region",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0xffff).rom(); },
         "device ':dev' program space memory map entry 0-FFFF has no memory to back it\n"},
        {"rom outside space 0",
         {{1, "data", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0x00ff).rom(); },
         "device ':dev' data space memory map entry 0-FF has no memory to back it\n"},
        {"bank without tag",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0x00ff).bank_w(nullptr); },
         "device ':dev' program space memory map entry 0-FF has a write bank with no tag\n"},
        {"port without tag",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0x00ff).port_r(nullptr); },
         "device ':dev' program space memory map entry 0-FF has a read port with no tag\n"},
        {"4 GiB of RAM",
         {{0, "program", endianness_t::little, 8, 32, 0}},
         [](address_map &map, int) { map(0x00000000, 0xffffffff).ram(); },
         "Unable to allocate 4294967296 bytes for memory block '0-ffffffff' of device ':dev'\n"},
        {"missing region",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0x00ff).rom().region("nothing", 0); },
         "device ':dev' program space memory map entry 0-FF references nonexistent region \"nothing\"\n"},
        {"region too small",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0x00ff).rom().region(":small", 0x80); },
         "device ':dev' program space memory map entry 0-FF extends beyond region \":small\" size (100)\n"},
        {"region and share",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map(0x0000, 0x00ff).rom().region(":small", 0).share("s"); },
         "device ':dev' program space memory map entry 0-FF has both .region() and .share()\n"},
        {"share of another size",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int)
         {
             map(0x0000, 0x00ff).ram().share("s");
             // The first entry creates the share with 0x100 bytes; this one asks for 0x17ff -
             // 0x1000 + 1 = 0x800, the expected size in the message.
             map(0x1000, 0x17ff).ram().share("s");
         },
         "share :dev:s found with unexpected size (expected 800, found 100)\n"},
        {"global mask too wide",
         {{0, "program", endianness_t::little, 8, 16, 0}},
         [](address_map &map, int) { map.global_mask(0x1ffff); },
         "Can't set a global address mask of 0001ffff on a 16-bits address width bus.\n"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        zelk::test::mem_rig rig;
        device_t *const device = [&]
        {
            auto const token = rig.config().begin_configuration(rig.config().root_device());
            return rig.config().device_add("dev", zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        auto &dev = dynamic_cast<test_memory_device &>(*device);
        dev.set_spaces(r.spaces);
        dev.m_internal = r.map;
        dev.config_complete();
        rig.bind_devices();
        rig.machine().memory().region_alloc(":dev", 0x100, 1, endianness_t::little);
        rig.machine().memory().region_alloc(":small", 0x100, 1, endianness_t::little);
        EXPECT_EQ(r.error, fatal_text([&] { rig.machine().memory().initialize(); }));
    }
}

TEST_F(MemoryPopulationTest, RunTimeMapsMayNotCreateMemory)
{
    auto &dev = add("dev", {{0, "program", endianness_t::little, 8, 16, 0}},
                    [](address_map &map, int) { map(0x0000, 0x00ff).ram().share("s"); });
    manager().initialize();
    recording_space &program = space(dev, 0);
    // Drops the records made at start, so that what remains comes from the maps below.
    program.clear();

    // A map built from the device already holds the device's own entry for 0-ff. That entry passes
    // because its share exists, so the error names the added range 1000-10FF.
    address_map ram(dev, 0);
    ram(0x1000, 0x10ff).ram();
    EXPECT_EQ("Trying to create memory in range 1000-10FF too late\n",
              fatal_text([&] { program.prepare_device_map(ram); }));

    address_map late(dev, 0);
    // Empties the list of the device's own entries, leaving the new one as the only entry to
    // prepare.
    late.m_entry_list.reset();
    late(0x2000, 0x20ff).ram().share("other");
    EXPECT_EQ("Trying to create share ':dev:other' too late\n", fatal_text([&] { program.prepare_device_map(late); }));

    // an existing share is found, not created
    address_map known(dev, 0);
    known.m_entry_list.reset();
    // The range is 0x100 bytes like the original share, so the size check passes as well.
    known(0x3000, 0x30ff).ram().share("s");
    program.prepare_device_map(known);
    // Population comes after preparation, which is the step that finds the memory for each entry.
    program.populate_from_map(&known);
    EXPECT_EQ(manager().share_find(":dev:s")->ptr(), program.records().back().memory);
}

TEST_F(MemoryPopulationTest, ViewsOnceAndLeftoverSubmaps)
{
    // Captured by reference because the view needs the device, which add() has yet to create. The
    // map function must not run before the pointer is set below.
    memory_view *view = nullptr;
    auto &dev = add("dev", {{0, "program", endianness_t::little, 8, 16, 0}},
                    [&view](address_map &map, int)
                    {
                        map(0x1000, 0x1fff).view(*view);
                        map(0x2000, 0x20ff).r(FUNC(test_memory_device::read8o));
                        map(0x3000, 0x30ff).m("sub", address_map_constructor([](address_map &) {}, "sub::map"));
                    });
    memory_view v(dev, "bankview");
    view = &v;
    // Creates the spaces without populating them, so the records hold only what this test installs
    // by hand.
    manager().allocate(dev);
    recording_space &program = space(dev, 0);
    // built but not imported: the submap entry reaches population
    address_map map(dev, 0);
    program.prepare_device_map(map);
    // The first entry is the view, so the next one is the read8o handler. Its width is changed
    // after preparation so that only population sees the odd value.
    address_map_entry &odd = *map.m_entry_list.first()->m_next;
    odd.m_read.m_bits = 24; // no handler has that width
    EXPECT_EQ("Internal mapping error: leftover mapping of 'sub'.\n",
              fatal_text([&] { program.populate_from_map(&map); }));
    // Entries are handled in order: the view is installed once rather than per direction, the
    // 24-bit handler leaves no record, and the submap then stops the run. What was installed
    // before the error stays.
    EXPECT_EQ((std::vector<std::string>{"view 1000-1fff mirror 0 -> 1000-1fff mask fff mirror 0 'bankview'"}),
              program.lines());
}

} // namespace
