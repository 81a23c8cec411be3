// The graphics-decode interface: decode tables over regions and shares, fractions, scales,
// XOR masks, raw layouts, palettes, and the checks of validation and decoding.
#include "emu/digfx.h"

#include "emu/dipalette.h"
#include "emu/memory/emumem.h"

#include "tests/support/outputcapture.h"
#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

static_assert(RGN_FRAC(1, 1) == 0x88800000);

// 8x8 tiles of 4 planes, 256 bits apart.
constexpr gfx_layout charlayout{
    8, 8, RGN_FRAC(1, 1), 4, {0, 1, 2, 3}, {0, 4, 8, 12, 16, 20, 24, 28}, {0, 32, 64, 96, 128, 160, 192, 224}, 256};

// One plane, one byte a row.
constexpr gfx_layout onebit{8, 8, 4, 1, {0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 8, 16, 24, 32, 40, 48, 56}, 64};

// 16x16 bytes a tile.
constexpr gfx_layout rawlayout{16, 16, RGN_FRAC(1, 1), 8, {RAW_LAYOUT_MARK}, {0}, {16 * 8}, 16 * 16 * 8};

struct region_spec
{
    char const *tag; // full tag
    u32 bytes;
    u8 width;
    endianness_t endianness = endianness_t::little;
    bool share = false;
};

// A machine whose :gfx device decodes table over the given regions and shares, with a
// palette :pal it uses unless told otherwise.
class gfx_machine
{
public:
    gfx_machine(gfx_decode_entry const *table, std::vector<region_spec> const &regions,
                std::function<void(test_gfx_device &)> const &configure = {})
        : m_rig(
              [&](machine_config &config, rig_state &)
              {
                  config.device_add("pal", TEST_PALETTE, 0);
                  auto &gfx = dynamic_cast<test_gfx_device &>(*config.device_add("gfx", TEST_GFX, 0));
                  gfx.set_info(table);
                  gfx.set_palette("pal");
                  if (configure)
                      configure(gfx);
              }),
          m_machine(driver_rigplain)
    {
        for (auto const &r : regions)
        {
            if (r.share)
                m_machine.machine().memory().share_alloc(m_machine.root(), r.tag, r.width * 8, r.bytes, r.endianness);
            else
            {
                // The ROM loader made the device's own regions; each case gives its own.
                m_machine.machine().memory().region_free(r.tag);
                m_machine.machine().memory().region_alloc(r.tag, r.bytes, r.width, r.endianness);
            }
        }
    }

    std::pair<std::string, std::string> validate() { return validate_config(m_machine.config()); }
    // The fatal text of the start; empty when it started.
    std::string start()
    {
        return fatal_text(
            [this]
            {
                resolve_objects(m_machine.machine());
                m_machine.start_all_devices();
            });
    }
    test_gfx_device &gfx() { return m_machine.device<test_gfx_device>("gfx"); }
    device_palette_interface &palette() { return m_machine.device<test_palette_device>("pal"); }
    running_machine &machine() { return m_machine.machine(); }

private:
    rig_configuration m_rig;
    test_machine m_machine;
};

TEST(GfxDecode, WholeRegionFractionGives2048TilesOf64KiB)
{
    static gfx_decode_entry const table[]{{"gfx", 0, &charlayout, 0x10, 8, 0}, GFXDECODE_END};
    gfx_machine machine(table, {{":gfx", 0x10000, 1}});
    ASSERT_EQ(machine.start(), "");
    ASSERT_TRUE(machine.gfx().decoded());
    gfx_element *const element = machine.gfx().gfx(0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->element_count(), 2048u);
    EXPECT_EQ(element->source_data(), machine.machine().memory().region_find(":gfx")->base());
    EXPECT_EQ(element->owner_palette(), &machine.palette());
    EXPECT_EQ(element->first_pen(), 0x10u);
    EXPECT_EQ(element->color_count(), 8u);
    EXPECT_EQ(element->bit_xor(), 0u);
    EXPECT_EQ(machine.gfx().gfx(1), nullptr);
}

TEST(GfxDecode, FractionOffsetsBecomeBits)
{
    static constexpr gfx_layout halves{
        8, 1, 2, 2, {RGN_FRAC(1, 2), RGN_FRAC(1, 4) + 4}, {0, 1, 2, 3, 4, 5, 6, RGN_FRAC(0, 1) + 7}, {0}, 8};
    static gfx_decode_entry const table[]{{"gfx", 0, &halves, 0, 1, 0}, GFXDECODE_END};
    gfx_machine machine(table, {{":gfx", 0x10000, 1}});
    ASSERT_EQ(machine.start(), "");
    gfx_element const &element = *machine.gfx().gfx(0);
    EXPECT_EQ(element.plane_bits(), (std::vector<u32>{0x40000, 0x20004}));
    EXPECT_EQ(element.column_bits(), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(element.element_count(), 2u);
}

TEST(GfxDecode, ScalesRepeatEachColumnAndRow)
{
    static gfx_decode_entry const table[]{{"gfx", 0, &onebit, 0, 1, GFXENTRY_XSCALE(2)},
                                          {"gfx", 0, &onebit, 0, 1, GFXENTRY_XSCALE(3) | GFXENTRY_YSCALE(2)},
                                          GFXDECODE_END};
    gfx_machine machine(table, {{":gfx", 0x100, 1}});
    ASSERT_EQ(machine.start(), "");
    gfx_element const &twice = *machine.gfx().gfx(0);
    EXPECT_EQ(twice.tile_width(), 16);
    EXPECT_EQ(twice.tile_height(), 8);
    EXPECT_EQ(twice.column_bits(), (std::vector<u32>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
    gfx_element const &both = *machine.gfx().gfx(1);
    EXPECT_EQ(both.tile_width(), 24);
    EXPECT_EQ(both.tile_height(), 16);
    EXPECT_EQ(both.column_bits()[23], 7u);
    EXPECT_EQ(both.row_bits(), (std::vector<u32>{0, 0, 8, 8, 16, 16, 24, 24, 32, 32, 40, 40, 48, 48, 56, 56}));
}

TEST(GfxDecode, XorMaskFromTheEntryAndTheSourceByteOrder)
{
    struct row
    {
        u8 width;
        endianness_t endianness;
        bool share;
        u32 flags;
        u32 expected;
    };
    auto const big = endianness_t::big, little = endianness_t::little;
    row const rows[]{
        {1, little, false, 0, 0x00},
        {1, little, false, GFXENTRY_REVERSE, 0x07},
        {1, big, false, 0, 0x00}, // bytes have no order
        {2, little, false, 0, 0x00},
        {2, big, false, GFXENTRY_REVERSE, 0x0f},
        {2, big, false, 0, 0x08},
        {4, big, false, 0, 0x18},
        {8, big, false, GFXENTRY_REVERSE, 0x3f},
        {2, big, true, 0, 0x08}, // a share's own width and order
        {4, little, true, GFXENTRY_REVERSE, 0x07},
    };
    for (auto const &r : rows)
    {
        gfx_decode_entry const table[]{{"data", 0, &onebit, 0, 1, r.flags | (r.share ? GFXENTRY_RAM : 0)},
                                       GFXDECODE_END};
        gfx_machine machine(table, {{":data", 0x100, r.width, r.endianness, r.share}});
        ASSERT_EQ(machine.start(), "");
        EXPECT_EQ(machine.gfx().gfx(0)->bit_xor(), r.expected)
            << int(r.width) << " " << int(r.endianness) << " " << r.share << " " << r.flags;
    }
}

TEST(GfxDecode, SourcesRelativeToTheOwnerOrTheDeviceAndAtTheirStart)
{
    static gfx_decode_entry const table[]{{"gfx", 0x20, &onebit, 0, 1, 0},
                                          {"gfx", 0x08, &onebit, 0, 1, GFXENTRY_DEVICE},
                                          {"ram", 0, &onebit, 0, 1, GFXENTRY_RAM},
                                          {nullptr, 0, &onebit, 0, 1, 0},
                                          GFXDECODE_END};
    gfx_machine machine(table,
                        {{":gfx", 0x100, 1}, {":gfx:gfx", 0x100, 1}, {":ram", 0x40, 1, endianness_t::little, true}});
    ASSERT_EQ(machine.start(), "");
    memory_manager &memory = machine.machine().memory();
    EXPECT_EQ(machine.gfx().gfx(0)->source_data(), memory.region_find(":gfx")->base() + 0x20);
    EXPECT_EQ(machine.gfx().gfx(1)->source_data(), memory.region_find(":gfx:gfx")->base() + 0x08);
    EXPECT_EQ(machine.gfx().gfx(2)->source_data(), memory.share_find(":ram")->ptr());
    // Without data: no source until the device gives one.
    EXPECT_EQ(machine.gfx().gfx(3)->source_data(), nullptr);
    EXPECT_EQ(machine.gfx().gfx(3)->element_count(), 4u);
}

TEST(GfxDecode, RawTotalsAreTrimmedToTheSource)
{
    struct row
    {
        u32 bytes;
        u32 start;
        u32 expected;
    };
    // A tile is 256 bytes; the last one must end within the region.
    row const rows[]{{0x1000, 0, 16}, {0x1000, 0x80, 15}, {0x180, 0, 1}, {0x100, 0x10, 0}, {0, 0, 0}};
    for (auto const &r : rows)
    {
        gfx_decode_entry const table[]{{"gfx", r.start, &rawlayout, 0, 1, 0}, GFXDECODE_END};
        gfx_machine machine(table, {{":gfx", r.bytes, 1}});
        ASSERT_EQ(machine.start(), "");
        gfx_element const &element = *machine.gfx().gfx(0);
        EXPECT_EQ(element.element_count(), r.expected) << r.bytes << " " << r.start;
        EXPECT_TRUE(element.is_raw());
    }
}

TEST(GfxDecode, AtMostThirtyTwoSlots)
{
    static std::vector<gfx_decode_entry> const table = []
    {
        std::vector<gfx_decode_entry> entries(33, gfx_decode_entry{"gfx", 0, &onebit, 0, 1, 0});
        entries.push_back(GFXDECODE_END);
        return entries;
    }();
    gfx_machine machine(table.data(), {{":gfx", 0x100, 1}});
    ASSERT_EQ(machine.start(), "");
    EXPECT_NE(machine.gfx().gfx(31), nullptr);
    EXPECT_EQ(machine.gfx().gfx(32), nullptr);
}

TEST(GfxDecode, OwnDecodeAtStartSkipsTheConfiguredTable)
{
    static gfx_decode_entry const configured[]{{"gfx", 0, &onebit, 0, 1, 0}, GFXDECODE_END};
    static gfx_decode_entry const own[]{{"gfx", 0, &onebit, 0, 1, 0}, {"gfx", 0, &onebit, 0, 1, 0}, GFXDECODE_END};

    // A null table of its own decodes nothing and leaves the configured one to the interface.
    gfx_machine plain(configured, {{":gfx", 0x100, 1}});
    EXPECT_FALSE(plain.gfx().decoded());
    plain.gfx().decode_gfx(nullptr);
    EXPECT_FALSE(plain.gfx().decoded());
    ASSERT_EQ(plain.start(), "");
    EXPECT_NE(plain.gfx().gfx(0), nullptr);
    EXPECT_EQ(plain.gfx().gfx(1), nullptr);

    gfx_machine ownmachine(configured, {{":gfx", 0x100, 1}}, [](test_gfx_device &gfx) { gfx.m_own_table = own; });
    ASSERT_EQ(ownmachine.start(), "");
    EXPECT_NE(ownmachine.gfx().gfx(1), nullptr);

    // Decoding again replaces the element in its slot.
    gfx_element const *const before = ownmachine.gfx().gfx(0);
    static constexpr gfx_layout two = []
    {
        gfx_layout layout = onebit;
        layout.tile_count = 2;
        return layout;
    }();
    static gfx_decode_entry const again[]{{"gfx", 0, &two, 0, 1, 0}, GFXDECODE_END};
    ownmachine.gfx().decode_gfx(again);
    EXPECT_NE(ownmachine.gfx().gfx(0), before);
    EXPECT_EQ(ownmachine.gfx().gfx(0)->element_count(), 2u);
}

TEST(GfxDecode, Palettes)
{
    static gfx_decode_entry const table[]{{"gfx", 0, &onebit, 0, 1, GFXENTRY_DEVICE}, GFXDECODE_END};
    struct row
    {
        char const *what;
        std::function<void(test_gfx_device &)> configure;
        std::string validity, start;
    };
    std::vector<row> const rows{
        {"none configured", [](test_gfx_device &gfx) { gfx.set_palette(finder_base::DUMMY_TAG); },
         "No palette specified for device ':gfx'\n", "No palette specified for device :gfx\n"},
        {"a tag naming nothing", [](test_gfx_device &gfx) { gfx.set_palette("nopal"); },
         "Device ':gfx' specifies nonexistent device 'nopal' relative to ':' as palette\n",
         "Device ':gfx' specifies nonexistent device 'nopal' relative to ':' as palette\n"},
        {"disabled",
         [](test_gfx_device &gfx)
         {
             gfx.set_palette(finder_base::DUMMY_TAG);
             gfx.set_palette_disable(true);
         },
         "", ""},
    };
    for (auto const &r : rows)
    {
        output_capture capture;
        gfx_machine machine(table, {{":gfx:gfx", 0x100, 1}}, r.configure);
        EXPECT_EQ(machine.validate().first, r.validity) << r.what;
        EXPECT_EQ(machine.start(), r.start) << r.what;
        if (r.start.empty())
        {
            EXPECT_EQ(machine.gfx().gfx(0)->owner_palette(), nullptr);
        }
    }

    // Disabled while a palette exists: the elements still get none.
    gfx_machine disabled(table, {{":gfx:gfx", 0x100, 1}}, [](test_gfx_device &gfx) { gfx.set_palette_disable(true); });
    ASSERT_EQ(disabled.start(), "");
    EXPECT_EQ(disabled.gfx().gfx(0)->owner_palette(), nullptr);
}

TEST(GfxDecode, ValidityOfTheTable)
{
    static constexpr gfx_layout nine_planes = []
    {
        gfx_layout layout = onebit;
        layout.plane_count = 9;
        return layout;
    }();
    static constexpr gfx_layout wide = []
    {
        gfx_layout layout = onebit;
        layout.tile_width = 33;
        return layout;
    }();
    static constexpr gfx_layout tall = []
    {
        gfx_layout layout = onebit;
        layout.tile_height = 33;
        return layout;
    }();
    static constexpr gfx_layout raw_count = []
    {
        gfx_layout layout = rawlayout;
        layout.tile_count = 4;
        return layout;
    }();
    static constexpr gfx_layout many = []
    {
        gfx_layout layout = onebit;
        layout.tile_count = 33; // 33 x 8 bytes over a region of 256
        return layout;
    }();
    struct row
    {
        gfx_decode_entry entry;
        char const *expected;
    };
    row const rows[]{
        {{"gfx", 0, &charlayout, 0, 1, GFXENTRY_DEVICE}, ""},
        {{"missing", 0, &onebit, 0, 1, GFXENTRY_DEVICE}, "gfx[0] references nonexistent region ':gfx:missing'\n"},
        {{"missing", 0, &onebit, 0, 1, GFXENTRY_RAM}, ""}, // shares do not exist yet
        {{"small", 0, &many, 0, 1, GFXENTRY_DEVICE}, "gfx[0] extends past allocated memory of region 'small'\n"},
        {{"small", 0x08, &onebit, 0, 1, GFXENTRY_DEVICE}, ""},
        {{"small", 0xF8, &onebit, 0, 1, GFXENTRY_DEVICE}, "gfx[0] extends past allocated memory of region 'small'\n"},
        // The mark counts as a plane offset for the length check.
        {{"gfx", 0, &raw_count, 0, 1, GFXENTRY_DEVICE},
         "gfx[0] extends past allocated memory of region 'gfx'\ngfx[0] RAW layouts can only be RGN_FRAC(1,1)\n"},
        {{"gfx", 0, &rawlayout, 0, 1, GFXENTRY_DEVICE | GFXENTRY_YSCALE(2)},
         "gfx[0] RAW layouts do not support xscale/yscale\n"},
        {{"gfx", 0, &nine_planes, 0, 1, GFXENTRY_DEVICE}, "gfx[0] planes > 8\n"},
        {{"gfx", 0, &wide, 0, 1, GFXENTRY_DEVICE}, "gfx[0] width > 32 but missing extended xoffset info\n"},
        {{"gfx", 0, &tall, 0, 1, GFXENTRY_DEVICE}, "gfx[0] height > 32 but missing extended yoffset info\n"},
    };
    for (auto const &r : rows)
    {
        gfx_decode_entry const table[]{r.entry, GFXDECODE_END};
        gfx_machine machine(table, {});
        EXPECT_EQ(machine.validate().first, r.expected) << r.entry.memory_region << " " << r.entry.start;
    }
}

TEST(GfxDecode, MissingOrShortSourcesAreFatalAtDecode)
{
    static constexpr gfx_layout many = []
    {
        gfx_layout layout = onebit;
        layout.tile_count = 33;
        return layout;
    }();
    struct row
    {
        gfx_decode_entry entry;
        region_spec source;
        char const *expected;
    };
    row const rows[]{
        {{"nope", 0, &onebit, 0, 1, 0}, {":gfx", 0x100, 1}, "gfx[0] references nonexistent region ':nope'\n"},
        {{"nope", 0, &onebit, 0, 1, GFXENTRY_RAM}, {":gfx", 0x100, 1}, "gfx[0] references nonexistent share ':nope'\n"},
        {{"gfx", 0, &many, 0, 1, 0}, {":gfx", 0x100, 1}, "gfx[0] extends past allocated memory of region ':gfx'\n"},
        {{"gfx", 0, &many, 0, 1, GFXENTRY_RAM},
         {":gfx", 0x100, 1, endianness_t::little, true},
         "gfx[0] extends past allocated memory of share ':gfx'\n"},
        {{"gfx", 0xF9, &onebit, 0, 1, 0},
         {":gfx", 0x100, 1},
         "gfx[0] extends past allocated memory of region ':gfx'\n"},
        {{"gfx", 0x200, &onebit, 0, 1, 0},
         {":gfx", 0x100, 1},
         "gfx[0] extends past allocated memory of region ':gfx'\n"},
        // The last bit of the last tile is the last bit of the source: fine.
        {{"gfx", 0xE0, &onebit, 0, 1, 0}, {":gfx", 0x100, 1}, ""},
        // Swapped words reach the far end of their word.
        {{"gfx", 0, &many, 0, 1, 0}, {":gfx", 33 * 8, 2, endianness_t::big}, ""},
    };
    for (auto const &r : rows)
    {
        gfx_decode_entry const table[]{r.entry, GFXDECODE_END};
        gfx_machine machine(table, {r.source});
        EXPECT_EQ(machine.start(), r.expected) << r.entry.memory_region << " " << r.entry.start;
    }
}

} // namespace
