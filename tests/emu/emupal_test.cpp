// The palette device: raw colour formats, presets, the PROM preset, palette RAM handlers over
// real shares, and the errors of its start.
#include "emu/emupal.h"

#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "tests/support/memorydevice.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Reads one client's dirty bitmap and returns the marked entries in ascending order. Entry i sits
// in bit i % 32 of word i / 32, so entry 37 is bit 5 of word 1. Taking the list also uses it up: a
// second call with no change in between comes back empty, which lets the tests see the effect of
// one write at a time.
std::vector<u32> drain(palette_client &client)
{
    std::vector<u32> result;
    u32 lo, hi;
    // A null result means nothing is marked, and lo and hi must not be read then, as they start
    // uninitialised. The range is inclusive at both ends, hence the <= below.
    if (u32 const *words = client.dirty_list(lo, hi))
        for (u32 i = lo; i <= hi; ++i)
            if (words[i / 32] & (1u << (i % 32)))
                result.push_back(i);
    return result;
}

struct share_spec
{
    char const *tag;
    u8 bits;
    u32 bytes;
    endianness_t endianness = endianness_t::little;
};

// A machine with one palette device :pal, configured by the case, and the shares and regions
// it asks for.
class pal_machine
{
public:
    // The rig's callback adds and configures the palette, and has to run while this constructor
    // does: it holds configure by reference, and callers pass temporaries. A failed dynamic_cast
    // to a reference throws instead of giving null.
    pal_machine(std::function<void(palette_device &)> const &configure, std::vector<share_spec> const &shares = {},
                std::vector<std::pair<char const *, std::vector<u8>>> const &regions = {})
        : m_rig([&](machine_config &config, rig_state &)
                { configure(dynamic_cast<palette_device &>(*config.device_add("pal", PALETTE, 0))); }),
          m_machine(driver_rigplain)
    {
        // Shares and regions go in before start(), because the palette looks for its RAM and its
        // PROM while it starts; one added later would be missed.
        memory_manager &memory = m_machine.machine().memory();
        for (auto const &s : shares)
            memory.share_alloc(m_machine.root(), s.tag, s.bits, s.bytes, s.endianness);
        for (auto const &[tag, bytes] : regions)
        {
            memory_region *const region = memory.region_alloc(tag, u32(bytes.size()), 1, endianness_t::little);
            std::copy(bytes.begin(), bytes.end(), region->base());
        }
    }

    // Returns the text of the fatal error that stopped the start, or an empty string when there
    // was none, so the same call serves both the working and the failing cases. Nothing is started
    // until this call, so a machine whose start is meant to fail can still be built.
    std::string start()
    {
        return fatal_text(
            [this]
            {
                resolve_objects(m_machine.machine());
                m_machine.start_all_devices();
            });
    }
    palette_device &pal() { return m_machine.device<palette_device>("pal"); }
    u8 *share(char const *tag) { return static_cast<u8 *>(m_machine.machine().memory().share_find(tag)->ptr()); }

private:
    // Declared before m_machine so that it is built first and destroyed last: the rig has to be in
    // place when the machine reads its configuration.
    rig_configuration m_rig;
    test_machine m_machine;
};

TEST(PaletteDevice, TypeRecord)
{
    EXPECT_STREQ(PALETTE.shortname(), "palette");
    EXPECT_STREQ(PALETTE.fullname(), "palette");
    EXPECT_STREQ(PALETTE.source(), "emu/emupal");
}

// No device is started in the loop, so the entry size, the entry count and the converter have to
// be available from configuration alone.
TEST(RawColourFormats, TheCatalogueDecodes)
{
    struct format_case
    {
        char const *name;
        std::function<void(palette_device &)> select;
        int bytes;
        u32 raw;
        u32 expect;
    };
    using pd = palette_device;
    // The expected colours show how fields widen to 8 bits: a 5-bit field repeats its top bits
    // below, so 0x10 gives 0x80 | 0x04 = 0x84. In the 4-bit intensity formats both nibbles are
    // doubled and multiplied, as in 0x88 * 0xff >> 8 = 0x87, which is why full red stops at 0xfe.
    // In the split formats red 0x0f with its extra bit clear is 01111 for BIT4, giving 0x7b, and
    // 11110 for BIT0, giving 0xf7. The inverted ones flip the word first, so 0x83ff reads as pure
    // red.
    std::vector<format_case> const cases{
        {"xrgb_555 white", [](pd &p) { p.set_format(pd::XRGB_555, 32); }, 2, 0x7fff, 0xffffffff},
        {"xrgb_555 grey", [](pd &p) { p.set_format(pd::XRGB_555, 32); }, 2, 0x4210, 0xff848484},
        {"xrgb_555 bit 15", [](pd &p) { p.set_format(pd::XRGB_555, 32); }, 2, 0xc210, 0xff848484},
        {"rgb_332 red", [](pd &p) { p.set_format(pd::RGB_332, 32); }, 1, 0xe0, 0xffff0000},
        {"rgb_332 blue", [](pd &p) { p.set_format(pd::RGB_332, 32); }, 1, 0x03, 0xff0000ff},
        {"rgb_332_inv", [](pd &p) { p.set_format(pd::RGB_332_INV, 32); }, 1, 0x00, 0xffffffff},
        {"irgb_4444 full", [](pd &p) { p.set_format(pd::IRGB_4444, 32); }, 2, 0xff00, 0xfffe0000},
        {"irgb_4444 half", [](pd &p) { p.set_format(pd::IRGB_4444, 32); }, 2, 0x8f00, 0xff870000},
        {"irgb_1555 no i", [](pd &p) { p.set_format(pd::IRGB_1555, 32); }, 2, 0x7fff, 0xfffbfbfb},
        {"irgb_1555 all", [](pd &p) { p.set_format(pd::IRGB_1555, 32); }, 2, 0xffff, 0xffffffff},
        {"irgb_1555 i", [](pd &p) { p.set_format(pd::IRGB_1555, 32); }, 2, 0x8000, 0xff040404},
        {"xrgb_888", [](pd &p) { p.set_format(pd::XRGB_888, 32); }, 4, 0x12345678, 0xff345678},
        {"rgbx_888", [](pd &p) { p.set_format(pd::RGBX_888, 32); }, 4, 0x12345678, 0xff123456},
        {"bit4 full", [](pd &p) { p.set_format(pd::XRGBRRRRGGGGBBBB_BIT4, 32); }, 2, 0x4f00, 0xffff0000},
        {"bit0 full", [](pd &p) { p.set_format(pd::XRGBRRRRGGGGBBBB_BIT0, 32); }, 2, 0x4f00, 0xffff0000},
        {"bit4 low", [](pd &p) { p.set_format(pd::XRGBRRRRGGGGBBBB_BIT4, 32); }, 2, 0x0f00, 0xff7b0000},
        {"bit0 low", [](pd &p) { p.set_format(pd::XRGBRRRRGGGGBBBB_BIT0, 32); }, 2, 0x0f00, 0xfff70000},
        {"xbgr bit0", [](pd &p) { p.set_format(pd::XBGRBBBBGGGGRRRR_BIT0, 32); }, 2, 0x100f, 0xffff0000},
        {"rrrrggggbbbbrgbx", [](pd &p) { p.set_format(pd::RRRRGGGGBBBBRGBX, 32); }, 2, 0xf008, 0xffff0000},
        {"bgr_565", [](pd &p) { p.set_format(pd::BGR_565, 32); }, 2, 0x001f, 0xffff0000},
        {"xbrg_444", [](pd &p) { p.set_format(pd::XBRG_444, 32); }, 2, 0x0f00, 0xff0000ff},
        {"gbrx_444", [](pd &p) { p.set_format(pd::GBRX_444, 32); }, 2, 0x00f0, 0xffff0000},
        {"ibgr_4444", [](pd &p) { p.set_format(pd::IBGR_4444, 32); }, 2, 0xf00f, 0xfffe0000},
        {"rgbi_4444", [](pd &p) { p.set_format(pd::RGBI_4444, 32); }, 2, 0xf00f, 0xfffe0000},
        {"xrbg_inv", [](pd &p) { p.set_format(pd::XRBG_INV, 32); }, 2, 0x83ff, 0xffff0000},
        {"brgx_555", [](pd &p) { p.set_format(pd::BRGX_555, 32); }, 2, 0xf800, 0xff0000ff},
        {"bgr_233_inv", [](pd &p) { p.set_format(pd::BGR_233_INV, 32); }, 1, 0xf8, 0xffff0000},
    };
    for (auto const &c : cases)
    {
        rig_configuration const rig(
            [&](machine_config &config, rig_state &)
            {
                auto &pal = dynamic_cast<palette_device &>(*config.device_add("pal", PALETTE, 0));
                c.select(pal);
            });
        test_machine machine(driver_rigplain);
        palette_device &pal = machine.device<palette_device>("pal");
        EXPECT_EQ(pal.raw_format(), c.bytes) << c.name;
        EXPECT_EQ(pal.entries(), 32u) << c.name;
        EXPECT_EQ(u32(pal.converter()(c.raw)), c.expect) << c.name;
    }
}

// Lets a preset fill the palette and then samples a few pens. They are read after start() has
// returned empty, since the preset does its work during the start.
TEST(PaletteDevice, Presets)
{
    struct preset_case
    {
        void (palette_device::*preset)(palette_device &);
        u32 entries;
        std::vector<std::pair<u32, u32>> colours;
    };
    // In several presets the entry number is itself the colour. For 3bit_brg, bit 0 is blue, bit 1
    // red and bit 2 green, so entry 1 is blue and entry 6 (110) is yellow; for rgb_565, entry
    // 0xf800 has its five red bits set and nothing else.
    std::vector<preset_case> const cases{
        {&palette_device::palette_init_monochrome_highlight, 3, {{0, 0xff000000}, {1, 0xffc0c0c0}, {2, 0xffffffff}}},
        {&palette_device::palette_init_3bit_brg, 8, {{1, 0xff0000ff}, {6, 0xffffff00}}},
        {&palette_device::palette_init_rgb_565, 65536, {{0xf800, 0xffff0000}, {0x07e0, 0xff00ff00}}},
        {&palette_device::palette_init_bgr_555, 32768, {{0x001f, 0xffff0000}}},
        {&palette_device::palette_init_all_black, 16, {{7, 0xff000000}, {15, 0xff000000}}},
        {&palette_device::palette_init_monochrome_inverted, 2, {{0, 0xffffffff}, {1, 0xff000000}}},
    };
    for (auto const &c : cases)
    {
        pal_machine machine(
            [&](palette_device &pal)
            {
                pal.set_entries(c.entries);
                pal.set_init(palette_device::init_delegate(pal, nullptr, c.preset, "preset"));
            });
        ASSERT_EQ(machine.start(), "");
        for (auto const &[entry, colour] : c.colours)
            EXPECT_EQ(u32(machine.pal().pen_color(entry)), colour) << c.entries << " entry " << entry;
    }
}

TEST(PaletteDevice, ColourPromPreset)
{
    auto const with_proms = [](palette_device &pal)
    {
        pal.set_entries(2);
        pal.set_prom_region("proms");
        pal.set_init(palette_device::init_delegate(pal, nullptr, &palette_device::palette_init_rgb_444_proms,
                                                   "palette_device::palette_init_rgb_444_proms"));
    };
    // Two entries need three bytes each, stored as all reds, then all greens, then all blues, so
    // entry 0 takes bytes 0, 2 and 4: 0x0f, 0x05 and 0x0a. The nibble's bits are weighted, not
    // scaled evenly: 0x05 gives 0x51 and 0x0a gives 0xae, and together they make the 0xff of 0x0f.
    // Entry 1 takes 0xf0, 0x00 and 0x00.
    pal_machine good(with_proms, {}, {{":proms", {0x0f, 0xf0, 0x05, 0x00, 0x0a, 0x00}}});
    ASSERT_EQ(good.start(), "");
    EXPECT_EQ(u32(good.pal().pen_color(0)), 0xffff51aeu);
    EXPECT_EQ(u32(good.pal().pen_color(1)), 0xff000000u); // upper nibbles ignored

    pal_machine missing(with_proms);
    EXPECT_EQ(missing.start(), "Unable to find color PROM region 'proms'.");
    pal_machine shortened(with_proms, {}, {{":proms", {0x0f, 0x0f, 0x05, 0x05, 0x0a}}});
    EXPECT_EQ(shortened.start(), "Color PROM region 'proms' is too short (5 of 6 bytes).");
}

TEST(PaletteDevice, StartErrors)
{
    struct error_case
    {
        std::function<void(palette_device &)> configure;
        std::vector<share_spec> shares;
        char const *text;
    };
    // The rules behind the rows: RAM needs a format to be decoded with; forcing 16 bits on a share
    // already 16 bits wide is refused; a byte order is refused when an extension share holds the
    // other half or when one 16-bit word already holds a whole 2-byte entry; and a 1-byte format
    // cannot be divided between two shares.
    std::vector<error_case> const cases{
        {[](palette_device &p) { p.set_entries(16); },
         {{":pal", 16, 32}},
         "palette_device(:pal): Palette has memory share but no format specified"},
        {[](palette_device &p) { p.set_format(palette_device::XRGB_555, 16).set_membits(16); },
         {{":pal", 16, 32}},
         "palette_device(:pal): Improper use of MCFG_PALETTE_MEMBITS"},
        {[](palette_device &p) { p.set_format(palette_device::XRGB_555, 16).set_endianness(endianness_t::big); },
         {{":pal", 8, 16}, {":pal_ext", 8, 16}},
         "palette_device(:pal): Improper use of MCFG_PALETTE_ENDIANNESS"},
        {[](palette_device &p) { p.set_format(palette_device::XRGB_555, 16).set_endianness(endianness_t::big); },
         {{":pal", 16, 32}},
         "palette_device(:pal): Improper use of MCFG_PALETTE_ENDIANNESS"},
        {[](palette_device &p) { p.set_format(palette_device::RGB_332, 16); },
         {{":pal", 8, 16}, {":pal_ext", 8, 16}},
         "Illegal memory bits/bus width combo in memory_array"},
    };
    for (auto const &c : cases)
    {
        pal_machine machine(c.configure, c.shares);
        EXPECT_EQ(machine.start(), c.text);
    }
    // a narrower bus with an entry spanning two of its words takes a byte order
    pal_machine fine([](palette_device &p)
                     { p.set_format(palette_device::XRGB_555, 16).set_membits(8).set_endianness(endianness_t::big); },
                     {{":pal", 16, 32}});
    EXPECT_EQ(fine.start(), "");
}

// Offsets count units of the handler's width, so the entry an offset reaches depends on both that
// width and the entry size.
TEST(PaletteDevice, HandlersDecodeTheEntriesTheyTouch)
{
    // 2-byte entries over 8-bit RAM: a byte at offset 5 belongs to entry 2
    {
        pal_machine machine([](palette_device &p) { p.set_format(palette_device::XRGB_555, 16); },
                            {{":pal", 8, 32, endianness_t::big}});
        ASSERT_EQ(machine.start(), "");
        palette_device &pal = machine.pal();
        palette_client client(*pal.palette());
        // Uses up whatever is marked at this point, so the next list holds the effect of the write
        // alone.
        drain(client);
        pal.write8(5, 0x1f);
        EXPECT_EQ(drain(client), std::vector<u32>{2});
        EXPECT_EQ(pal.read_entry(2), 0x001fu); // big-endian: byte 5 is the low half
        EXPECT_EQ(u32(pal.pen_color(2)), 0xff0000ffu);
        pal.write8(5, 0x1f); // the same value again marks nothing
        EXPECT_TRUE(drain(client).empty());
        EXPECT_EQ(pal.read8(5), 0x1f);
        pal.write8(4, 0x7c);
        EXPECT_EQ(u32(pal.pen_color(2)), 0xffff00ffu);
    }
    // 1-byte entries over 16-bit RAM: word 2 holds entries 4 and 5; a mask keeps the other byte
    {
        pal_machine machine([](palette_device &p) { p.set_format(palette_device::RGB_332, 16); }, {{":pal", 16, 16}});
        ASSERT_EQ(machine.start(), "");
        palette_device &pal = machine.pal();
        palette_client client(*pal.palette());
        drain(client);
        // The share is little-endian, so the low byte 0x1c goes to entry 4 and decodes as green
        // (000 111 00), and the high byte 0xe0 goes to entry 5 as red.
        pal.write16(2, 0xe01c);
        EXPECT_EQ(drain(client), (std::vector<u32>{4, 5}));
        EXPECT_EQ(u32(pal.pen_color(4)), 0xff00ff00u);
        EXPECT_EQ(u32(pal.pen_color(5)), 0xffff0000u);
        // The mask takes just the low byte of the data: (0xe01c & 0xff00) | (0x1203 & 0x00ff) =
        // 0xe003, and the 0x12 is dropped.
        pal.write16(2, 0x1203, 0x00ff);
        EXPECT_EQ(pal.read16(2), 0xe003);
        EXPECT_EQ(u32(pal.pen_color(4)), 0xff0000ffu);
        EXPECT_EQ(drain(client), std::vector<u32>{4}); // entry 5 decoded again, unchanged
        pal.write32(0, 0xe0e0e0e0);
        EXPECT_EQ(drain(client), (std::vector<u32>{0, 2, 3})); // entry 1 was red already
        EXPECT_EQ(pal.read32(0), 0xe0e0e0e0u);
    }
    // an extension share holds the high half of every entry
    {
        // XRGB_555 is split here: each 8-bit share gives one byte to an entry, so 16 bytes apiece
        // serve all 16 entries and the offset equals the entry number.
        pal_machine machine([](palette_device &p)
                            { p.set_format(palette_device::XRGB_555, 16).set_indirect_entries(16); },
                            {{":pal", 8, 16}, {":pal_ext", 8, 16}});
        ASSERT_EQ(machine.start(), "");
        palette_device &pal = machine.pal();
        EXPECT_NE(pal.extmem().base(), nullptr);
        pal.write8(3, 0x1f);
        pal.write8_ext(3, 0x7c);
        EXPECT_EQ(pal.read_entry(3), 0x7c1fu);
        EXPECT_EQ(u32(pal.pen_color(3)), 0xffff00ffu);
        EXPECT_EQ(pal.read8_ext(3), 0x7c);
        // the indirect handlers set the indirect colour instead
        pal.write_indirect(6, 0x1f);
        EXPECT_EQ(u32(pal.indirect_color(6)), 0xff0000ffu);
        // Green is now (0x031f >> 5) & 0x1f = 0x18, which widens to 0xc0 | 0x06 = 0xc6; blue keeps
        // its five set bits from the write before.
        pal.write_indirect_ext(6, 0x03);
        EXPECT_EQ(u32(pal.indirect_color(6)), 0xff00c6ffu); // raw 0x031f
    }
    // a share longer than the palette: the extra entries are stored but decode nowhere
    {
        pal_machine machine([](palette_device &p)
                            { p.set_format(palette_device::XRGB_555, 4).set_indirect_entries(2); },
                            {{":pal", 8, 64}});
        ASSERT_EQ(machine.start(), "");
        palette_device &pal = machine.pal();
        palette_client client(*pal.palette());
        drain(client);
        // 64 bytes hold 32 entries while the palette has 4 pens and 2 indirect colours. Byte 41
        // belongs to entry 20, beyond both, so it must be stored without being decoded.
        pal.write8(41, 0x1f);
        pal.write_indirect(41, 0x1f);
        EXPECT_EQ(pal.read8(41), 0x1f);
        EXPECT_TRUE(drain(client).empty());
    }
    // without palette RAM there is no memory
    {
        pal_machine machine([](palette_device &p) { p.set_entries(4); });
        ASSERT_EQ(machine.start(), "");
        EXPECT_EQ(machine.pal().basemem().base(), nullptr);
        EXPECT_EQ(machine.pal().extmem().base(), nullptr);
        EXPECT_EQ(machine.pal().read_entry(0), 0u);
    }
}

} // namespace

namespace
{

// Palette RAM mapped in a real address space, beside a reference palette whose handlers are called
// directly with the same data: the same colours and the same dirty entries.
TEST(PaletteDevice, PaletteRamThroughAnAddressSpace)
{
    for (bool const split : {false, true})
    {
        SCOPED_TRACE(split ? "main and _ext shares, 8-bit" : "one share, 16-bit big-endian");
        rig_configuration const rig(
            [&](machine_config &config, rig_state &)
            {
                auto &dev = dynamic_cast<test_memory_device &>(*config.device_add("dev", TEST_MEMORY_DEVICE, 0));
                if (split)
                {
                    dev.set_spaces({{0, "program", endianness_t::little, 8, 16, 0}});
                    dev.m_internal = [](address_map &map, int)
                    {
                        // The write handler takes the place of plain RAM writes, while reads still
                        // come from the RAM. The share carries the palette's own tag, which is how
                        // the device finds it. Each range is 0x20 bytes, one for each of the 32
                        // entries.
                        map(0x1000, 0x101f).ram().w(":pal", FUNC(palette_device::write8)).share(":pal");
                        map(0x1100, 0x111f).ram().w(":pal", FUNC(palette_device::write8_ext)).share(":pal_ext");
                    };
                }
                else
                {
                    dev.set_spaces({{0, "program", endianness_t::big, 16, 16, 0}});
                    dev.m_internal = [](address_map &map, int)
                    { map(0x1000, 0x103f).ram().w(":pal", FUNC(palette_device::write16)).share(":pal"); };
                }
                dynamic_cast<palette_device &>(*config.device_add("pal", PALETTE, 0))
                    .set_format(palette_device::XRGB_555, 32);
                dynamic_cast<palette_device &>(*config.device_add("ref", PALETTE, 0))
                    .set_format(palette_device::XRGB_555, 32);
            });
        test_machine machine(driver_rigplain);
        memory_manager &memory = machine.machine().memory();
        if (split)
        {
            // No address map names the reference's shares, so they are made by hand with the same
            // widths, sizes and byte order as the mapped ones.
            memory.share_alloc(machine.root(), ":ref", 8, 32, endianness_t::little);
            memory.share_alloc(machine.root(), ":ref_ext", 8, 32, endianness_t::little);
        }
        else
        {
            memory.share_alloc(machine.root(), ":ref", 16, 64, endianness_t::big);
        }
        ASSERT_EQ(fatal_text(
                      [&]
                      {
                          // The order matters: setting up memory builds the maps and with them the
                          // shares of :pal, which have to exist before the palette resolves and
                          // starts.
                          memory.initialize();
                          resolve_objects(machine.machine());
                          machine.start_all_devices();
                      }),
                  "");
        palette_device &pal = machine.device<palette_device>("pal");
        palette_device &ref = machine.device<palette_device>("ref");
        address_space &space = *machine.device<test_memory_device>("dev").space_ptr(0);
        palette_client bus_client(*pal.palette()), ref_client(*ref.palette());
        drain(bus_client);
        drain(ref_client);

        std::mt19937 rng(split ? 2 : 1);
        for (int i = 0; i < 200; ++i)
        {
            offs_t const entry = rng() % 32;
            u16 const value = u16(rng());
            if (split)
            {
                space.write_byte(0x1000 + entry, u8(value));
                ref.write8(entry, u8(value));
                space.write_byte(0x1100 + entry, u8(value >> 8));
                ref.write8_ext(entry, u8(value >> 8));
            }
            else
            {
                // The bus counts bytes and the handler counts 16-bit words: entry 5 is address
                // 0x100a on the bus and offset 5 in the direct call.
                space.write_word(0x1000 + 2 * entry, value);
                ref.write16(entry, value);
            }
            // Comparing after every step catches a missed or extra dirty mark at the write that
            // caused it.
            ASSERT_EQ(drain(bus_client), drain(ref_client)) << i;
        }
        for (u32 i = 0; i < 32; ++i)
        {
            EXPECT_EQ(pal.pen_color(i), ref.pen_color(i)) << i;
            EXPECT_EQ(pal.read_entry(i), ref.read_entry(i)) << i;
        }
    }
}

} // namespace
