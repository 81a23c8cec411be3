// The palette interface: groups, pens and their formats, shadow and highlight tables, indirect
// colours, and the palette's passage through a real save manager.
#include "emu/dipalette.h"

#include "emu/drawgfx.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// A machine with one palette :pal configured by the case, started up to its devices.
class palette_machine
{
public:
    // The palette is configured while the machine configuration is being built, and its format is
    // set in the constructor body, after the machine exists but before start(). Cases can
    // therefore check start-up results, such as the fixed pens and shadow tables, for the format
    // they asked for.
    explicit palette_machine(std::function<void(test_palette_device &)> const &configure,
                             bitmap_format format = BITMAP_FORMAT_RGB32)
        : m_rig(
              [&](machine_config &config, rig_state &)
              {
                  auto &pal = dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0));
                  configure(pal);
              }),
          m_machine(driver_rigplain)
    {
        palette().set_format(format);
    }

    // The fatal text of the start; empty when it started.
    std::string start()
    {
        // Object resolution comes before the device start, and both run inside fatal_text, so a
        // fatal error in either comes back as text to compare instead of ending the test.
        return fatal_text(
            [this]
            {
                resolve_objects(m_machine.machine());
                m_machine.start_all_devices();
            });
    }
    device_palette_interface &palette() { return m_machine.device<test_palette_device>("pal"); }
    device_t &device() { return m_machine.device<test_palette_device>("pal"); }
    running_machine &machine() { return m_machine.machine(); }
    test_machine &rig() { return m_machine; }

private:
    // Members are built in declaration order, so the configuration has to stay above the machine
    // that is constructed after it. Destruction runs the other way, and the machine goes first.
    rig_configuration m_rig;
    test_machine m_machine;
};

// Lists the changed entries in ascending order. The client hands out a bitmap of 32-bit words with
// inclusive bounds, so entry 40 is bit 8 of word 1. A null list means nothing changed, and the
// bounds are then left unread. The cases rely on a second call reporting just what changed since
// the first.
std::vector<u32> drain(palette_client &client)
{
    std::vector<u32> result;
    u32 lo, hi;
    if (u32 const *words = client.dirty_list(lo, hi))
        for (u32 i = lo; i <= hi; ++i)
            if (words[i / 32] & (1u << (i % 32)))
                result.push_back(i);
    return result;
}

TEST(PaletteInterface, GroupsAndTheirLimit)
{
    palette_machine both([](test_palette_device &p) { p.set_entries(256).enable_shadows().enable_hilights(); });
    ASSERT_EQ(both.start(), "");
    EXPECT_EQ(both.palette().palette()->group_count(), 3u);
    // Three groups of 256 entries make 768, and the fixed black and white entries follow them.
    EXPECT_EQ(both.palette().palette()->max_index(), 768u + 2);
    EXPECT_EQ(both.palette().shadow_group(), 1u);
    EXPECT_EQ(both.palette().hilight_group(), 2u);
    EXPECT_FLOAT_EQ(both.palette().palette()->group_contrast(1), 0.6f);
    EXPECT_EQ(both.palette().palette()->group_contrast(2), 1.6666666f);

    // 22,000 entries in three groups need 66,000 pens, which is past the limit. The next palette
    // needs 2 * 32,768 = 65,536, exactly the limit, and must still start.
    palette_machine over([](test_palette_device &p) { p.set_entries(22000).enable_shadows().enable_hilights(); });
    EXPECT_EQ(over.start(), "test_palette(:pal): Palette has more than 65536 colors.");
    palette_machine exact([](test_palette_device &p) { p.set_entries(32768).enable_shadows(); }, BITMAP_FORMAT_IND16);
    ASSERT_EQ(exact.start(), "");
    // 65,536 pens leave no room for the fixed entries' indexes
    EXPECT_EQ(exact.palette().black_pen(), 0u);
    // The fixed entries would have had indexes 65536 and 65537, which 16 bits cannot hold, so
    // black falls back to the first pen and white to the last.
    EXPECT_EQ(exact.palette().white_pen(), 65535u);
}

TEST(PaletteInterface, DefaultColoursAndPens)
{
    palette_machine rgb([](test_palette_device &p) { p.set_entries(16); });
    ASSERT_EQ(rgb.start(), "");
    device_palette_interface &pal = rgb.palette();
    // The low three bits of an entry number switch its channels in the default colours: 5 is
    // binary 101, red and blue without green, 8 has none of the three bits set and is black, and
    // 15 has them all and is white.
    EXPECT_EQ(u32(pal.pen_color(5)), 0xffff00ffu);
    EXPECT_EQ(u32(pal.pen_color(8)), 0xff000000u);
    EXPECT_EQ(u32(pal.pen_color(15)), 0xffffffffu);
    // RGB32 pens are the adjusted colours themselves, at once
    pal.set_pen_color(3, 1, 2, 3);
    EXPECT_EQ(pal.pen(3), 0xff010203u);
    pal.palette()->set_brightness(0.5f);
    // Half of 255 is truncated to 127, or 0x7f. The white pen checked below stays at full
    // brightness, because the fixed pens do not follow the palette's adjustment.
    EXPECT_EQ(pal.pen(15), 0xff7f7f7fu);
    EXPECT_EQ(pal.black_pen(), 0xff000000u);
    EXPECT_EQ(pal.white_pen(), 0xffffffffu);
    EXPECT_EQ(pal.shadow_table(), nullptr);
    pal.set_pen_contrast(2, 0.5);
    EXPECT_EQ(pal.pen_contrast(2), 0.5);
    // Entry 16 is one past the end of this palette, and reading its contrast gives the neutral 1.0
    // instead of failing.
    EXPECT_EQ(pal.pen_contrast(16), 1.0);
}

TEST(PaletteInterface, StopReleasesOnlyTheInterfacesReference)
{
    palette_machine machine([](test_palette_device &p) { p.set_entries(8); });
    ASSERT_EQ(machine.start(), "");
    // This is a plain reference that holds no count of its own. It stays usable after the devices
    // stop because the bitmap and the client below still own the palette.
    palette_t &palette = *machine.palette().palette();
    EXPECT_EQ(palette.refcount(), 1);
    bitmap_ind16 bitmap(4, 4);
    bitmap.set_palette(&palette);
    {
        palette_client client(palette);
        // One reference each for the interface, the bitmap and the client. Stopping the devices
        // drops the first, and the end of this scope drops the client's.
        EXPECT_EQ(palette.refcount(), 3);
        machine.rig().stop_all_devices();
        EXPECT_EQ(machine.palette().palette(), nullptr);
        EXPECT_EQ(palette.refcount(), 2);
    }
    // the bitmap's reference keeps it alive
    EXPECT_EQ(u32(bitmap.palette()->entry_color(5)), 0xffff00ffu);
}

TEST(PaletteInterface, IndexedShadowAndHighlightTables)
{
    palette_machine shadows([](test_palette_device &p) { p.set_entries(256).enable_shadows(); }, BITMAP_FORMAT_IND16);
    ASSERT_EQ(shadows.start(), "");
    device_palette_interface &pal = shadows.palette();
    // Two groups of 256 entries end at index 511, so the fixed black and white take 512 and 513.
    EXPECT_EQ(pal.black_pen(), 512u);
    EXPECT_EQ(pal.white_pen(), 513u);
    EXPECT_EQ(pal.pen(513), 513u); // the identity, fixed entries included
    ASSERT_NE(pal.shadow_table(), nullptr);
    // Shadowing moves a base pen into the same place of the shadow group, 10 + 256 = 266. Pen 300
    // already lies in that group and maps to itself, so shadowing twice does not darken further.
    EXPECT_EQ(pal.shadow_table()[10], 266u);
    EXPECT_EQ(pal.shadow_table()[300], 300u);
    // Tables 0 and 2 share the shadow table, while table 1 belongs to highlights and is null as
    // long as they are off.
    EXPECT_EQ(pal.shadow_table(2), pal.shadow_table(0));
    EXPECT_EQ(pal.shadow_table(1), nullptr);

    palette_machine hilights([](test_palette_device &p) { p.set_entries(256).enable_hilights(); }, BITMAP_FORMAT_IND16);
    ASSERT_EQ(hilights.start(), "");
    EXPECT_EQ(hilights.palette().hilight_group(), 1u);
    // Without shadows the highlight group moves down to group 1, so pen 10 again maps to 10 + 256.
    // The default table is still the shadow one, which is null here.
    EXPECT_EQ(hilights.palette().shadow_table(1)[10], 266u);
    EXPECT_EQ(hilights.palette().shadow_table(), nullptr);
}

TEST(PaletteInterface, RgbShadowTables)
{
    palette_machine machine([](test_palette_device &p) { p.set_entries(16).enable_shadows().enable_hilights(); });
    ASSERT_EQ(machine.start(), "");
    device_palette_interface &pal = machine.palette();
    // The RGB tables are indexed by a 15-bit colour, five bits for each channel, and hold finished
    // 32-bit pens.
    EXPECT_EQ(pal.shadow_table(0)[0x7fff], 0xff989898u); // 255 * 153 >> 8 = 152
    // 255 * 426 >> 8 is 424, which is clipped to 255.
    EXPECT_EQ(pal.shadow_table(1)[0x7fff], 0xffffffffu);
    // 0x4210 has 16 in each channel, and widening five bits to eight gives 16 << 3 | 16 >> 2 =
    // 132.
    EXPECT_EQ(pal.shadow_table(1)[0x4210], 0xffdbdbdbu); // 132 * 426 >> 8 = 219

    // an unchanged call does nothing: table 2 stays zero
    pal.set_shadow_dRGB32(2, 0, 0, 0, false);
    pen_t const *const table2 = pal.shadow_table(2);
    EXPECT_TRUE(std::all_of(table2, table2 + 32768, [](pen_t p) { return p == 0; }));
    // deltas limited to +-255, and without clipping the sums wrap
    pal.set_shadow_dRGB32(0, 300, -300, 0, true);
    for (u32 i : {0u, 0x4210u, 0x7fffu, 0x1234u})
    {
        // The casts to u8 reproduce the wrap: for 0x4210 red is 132 + 255 = 387, which leaves 131,
        // and green is 132 - 255 = -123, which leaves 133.
        u32 const r = u8(pal_bits<5>(i >> 10) + 255), g = u8(pal_bits<5>(i >> 5) - 255), b = pal_bits<5>(i);
        EXPECT_EQ(pal.shadow_table(0)[i], 0xff000000u | r << 16 | g << 8 | b) << i;
    }
    pal.set_shadow_dRGB32(3, -20, 0, 20, false);
    // Starting from black with clipping on, red stops at 0 instead of going to -20, and blue
    // becomes 20, or 0x14.
    EXPECT_EQ(pal.shadow_table(3)[0], 0xff000014u);
    pal.set_shadow_mode(3);
    EXPECT_EQ(pal.shadow_table(), pal.shadow_table(3));

    palette_machine plain([](test_palette_device &p) { p.set_entries(16); });
    ASSERT_EQ(plain.start(), "");
    EXPECT_EQ(fatal_text([&] { plain.palette().set_shadow_mode(2); }),
              "test_palette(:pal): Shadow table 2 does not exist.");
    EXPECT_EQ(fatal_text([&] { machine.palette().set_shadow_dRGB32(4, 1, 1, 1, false); }),
              "test_palette(:pal): Shadow table 4 does not exist.");
    EXPECT_EQ(fatal_text([&] { machine.palette().set_shadow_mode(-1); }),
              "test_palette(:pal): Shadow table -1 does not exist.");

    // a factor of a group that is off changes the base entries' contrast
    plain.palette().set_shadow_factor(0.5);
    EXPECT_EQ(plain.palette().palette()->group_contrast(0), 0.5f);
}

TEST(PaletteInterface, IndirectColoursAndTransparencyMasks)
{
    palette_machine machine([](test_palette_device &p) { p.set_entries(16).set_indirect_entries(4); });
    ASSERT_EQ(machine.start(), "");
    device_palette_interface &pal = machine.palette();
    // Pens start out cycling through the indirect colours, so pen 6 of a palette with four colours
    // uses 6 % 4 = 2.
    EXPECT_EQ(pal.pen_indirect(6), 2);
    EXPECT_EQ(u32(pal.indirect_color(2)), 0u);
    palette_client client(*pal.palette());
    // The first report names the whole palette, so it is thrown away to let the next one show just
    // the effect of the colour change.
    drain(client);
    pal.set_indirect_color(2, rgb_t(0x00, 0x11, 0x22, 0x33));
    EXPECT_EQ(drain(client), (std::vector<u32>{2, 6, 10, 14}));
    EXPECT_EQ(u32(pal.pen_color(10)), 0xff112233u);     // alpha forced
    pal.set_indirect_color(2, rgb_t(0x11, 0x22, 0x33)); // the same colour once forced
    EXPECT_TRUE(drain(client).empty());
    pal.set_pen_indirect(3, 2);
    EXPECT_EQ(u32(pal.pen_color(3)), 0xff112233u);

    // colour 1 of a 2-plane element covers indirect pens 4 to 7: 4 -> 0, 5 -> 1, 6 -> 2, 7 -> 3
    static gfx_layout const layout{8, 8, 1, 2, {0, 1}, {0, 2, 4, 6, 8, 10, 12, 14}, {0}, 128};
    u8 const data[16] = {};
    gfx_element element(&pal, layout, data, 0, 4, 0);
    // Pen 6 is the one pen of this colour that uses indirect colour 2, and it is the third of its
    // four, hence bit 2. The mask counts from the colour's first pen, not from pen 0 of the
    // palette.
    EXPECT_EQ(pal.transpen_mask(element, 1, 2), 1u << 2);
    pal.set_pen_indirect(5, 2);
    EXPECT_EQ(pal.transpen_mask(element, 5, 2), (1u << 1) | (1u << 2)); // colour 5 is colour 1
    EXPECT_EQ(pal.transpen_mask(element, 1, 9), 0u);
    gfx_element empty(&pal, layout, data, 0, 0, 0);
    EXPECT_EQ(pal.transpen_mask(empty, 1, 0), 0u); // no colours: no division by zero
}

// A shadowed, highlighted, indirect IND16 palette with the machine's own save hooks.
class SavedPalette : public ::testing::Test
{
protected:
    SavedPalette()
        : m_machine([](test_palette_device &p)
                    { p.set_entries(16).set_indirect_entries(4).enable_shadows().enable_hilights(); },
                    BITMAP_FORMAT_IND16)
    {
    }

    void SetUp() override
    {
        ASSERT_EQ(m_machine.start(), "");
        save_manager &save = m_machine.machine().save();
        save.register_presave(save_prepost_delegate([this]() { m_machine.device().pre_save(); }, "presave"));
        save.register_postload(save_prepost_delegate(
            [this]()
            {
                ++m_postloads;
                m_machine.device().post_load();
            },
            "postload"));
        // Registration is closed last, once the devices have started and both hooks are in place.
        save.allow_registration(false);
    }

    std::vector<u8> write_state()
    {
        save_manager &save = m_machine.machine().save();
        // 32 bytes of header come before the registered data. The offset search in the
        // refused-load case starts from the same number.
        std::vector<u8> state(32 + save.body_size());
        EXPECT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
        return state;
    }

    // Every registered byte, in registration order.
    std::vector<u8> registered_bytes()
    {
        std::vector<u8> bytes;
        for (auto const &entry : m_machine.machine().save().entries())
        {
            auto const *data = static_cast<u8 const *>(entry->data());
            bytes.insert(bytes.end(), data, data + entry->statesize());
        }
        return bytes;
    }

    palette_machine m_machine;
    int m_postloads = 0;
};

TEST_F(SavedPalette, LoadRestoresRawColoursAndReportsOnlyRealChanges)
{
    device_palette_interface &pal = m_machine.palette();
    palette_t &palette = *pal.palette();
    pal.set_pen_color(1, 10, 20, 30);
    pal.set_pen_contrast(2, 0.5);
    std::vector<u8> const state = write_state();

    std::vector<rgb_t> colours;
    std::vector<float> contrasts;
    for (u32 i = 0; i < 16; ++i)
    {
        colours.push_back(palette.entry_color(i));
        contrasts.push_back(palette.entry_contrast(i));
    }

    // five changes: 1 back and forth (no net change), 3 and 4 recoloured, 2's contrast, 7 dimmed
    pal.set_pen_color(1, 99, 99, 99);
    pal.set_pen_color(1, 10, 20, 30);
    pal.set_pen_color(3, 1, 1, 1);
    pal.set_pen_color(4, 2, 2, 2);
    pal.set_pen_contrast(2, 1.0);
    pal.set_pen_contrast(7, 0.0);
    // The client is created and drained after the edits, so what it reports later comes from the
    // load alone.
    palette_client client(palette);
    drain(client); // the first report names everything

    ASSERT_EQ(m_machine.machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(m_postloads, 1);
    for (u32 i = 0; i < 16; ++i)
    {
        EXPECT_EQ(palette.entry_color(i), colours[i]) << i;
        EXPECT_EQ(palette.entry_contrast(i), contrasts[i]) << i;
    }
    // entries 2, 3, 4 and 7 in every group of 16 (shadow and highlight groups alike)
    std::vector<u32> expected;
    // Groups on the outside keep the list ascending, as drain returns it: 2, 3, 4, 7, then 18, 19,
    // 20, 23, then 34, 35, 36, 39.
    for (u32 group = 0; group < 3; ++group)
        for (u32 entry : {2u, 3u, 4u, 7u})
            expected.push_back(group * 16 + entry);
    EXPECT_EQ(drain(client), expected);
}

TEST_F(SavedPalette, IndirectPenPastTheColoursRefusesTheLoad)
{
    std::vector<u8> state = write_state();
    device_palette_interface &pal = m_machine.palette();
    // Changed after the state was written, so pen 1 would visibly go back if the refused load had
    // been applied even in part.
    pal.set_pen_color(1, 5, 6, 7);
    std::vector<u8> const before = registered_bytes();

    // the 16 indirect pens sit in the body at the offset of their entry
    std::size_t offset = 32;
    save_manager &save = m_machine.machine().save();
    for (auto const &entry : save.entries())
    {
        if (entry->name().ends_with("/m_indirect_pens"))
            break;
        offset += entry->statesize();
    }
    // 16 pens of two bytes each. If the loop found no such entry, the offset is already at the end
    // of the state and this assertion stops the case before the write below.
    ASSERT_LE(offset + 32, state.size());
    u16 const bad = 4; // K
    // Overwrites pen 9 with 4. With four indirect colours the valid numbers are 0 to 3, so this is
    // the smallest one that has to be refused.
    std::memcpy(&state[offset + 2 * 9], &bad, sizeof(bad));

    m_machine.rig().clear_log();
    EXPECT_EQ(save.read_buffer(state.data(), state.size()), STATERR_INVALID_HEADER);
    EXPECT_EQ(m_postloads, 0);
    EXPECT_EQ(registered_bytes(), before);
    EXPECT_EQ(u32(pal.pen_color(1)), 0xff050607u);
    bool refused = false;
    for (auto const &line : m_machine.rig().log())
        refused = refused || line.rfind("State load refused: ", 0) == 0;
    EXPECT_TRUE(refused);
}

} // namespace
