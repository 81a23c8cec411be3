// Tilemaps: mappings, the tile cache and its dirtiness, pen-to-layer tables, drawing against the
// shared per-pixel model and against numpy (scroll bands, flags, priority, palette offset,
// alpha), rotate-and-zoom, the manager, the TILEMAP device's write handlers and the saved state.
#include "emu/tilemap.h"

#include "emu/digfx.h"
#include "emu/dipalette.h"
#include "emu/drawgfx.h"
#include "emu/memory/emumem.h"

#include "tests/support/judgecases.h"
#include "tests/support/memorydevice.h"
#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"
#include "tests/support/tilemapmodel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// 8 x 8 tiles of one byte a pixel over the gfx device's 64 KiB region: 1024 tiles, 16 colours.
constexpr gfx_layout rawtiles{8, 8, RGN_FRAC(1, 1), 8, {RAW_LAYOUT_MARK}, {0}, {8 * 8}, 8 * 8 * 8};
// With 8 bits a pixel each of the 16 colours spans 256 pens, so colour c starts at pen 256 * c and
// the highest pen is 0xfff. model_view() repeats this arithmetic.
gfx_decode_entry const gfxtable[]{{"gfx", 0, &rawtiles, 0, 16, 0}, GFXDECODE_END};

using info_function = std::function<void(tilemap_t &, tile_data &, u32)>;

// A machine with a palette, a graphics decoder over raw tiles and, when asked, a TILEMAP
// device ":tmap"; shares are allocated before the start.
class tilemap_machine
{
public:
    // A memory share to allocate under the root device. The width is in bytes and is turned into
    // bits for share_alloc().
    struct share_spec
    {
        char const *tag;
        u32 bytes;
        u8 width;
    };

    // Only configures and allocates. Starting is left to start(), so a test can create tilemaps,
    // set m_info or expect a refusal first. The callbacks hold this, so the object must stay where
    // it was constructed.
    explicit tilemap_machine(std::function<void(tilemap_device &)> const &device = {},
                             std::vector<share_spec> const &shares = {})
        : m_rig(
              [&](machine_config &config, rig_state &)
              {
                  // 0x1400 entries are the 0x1000 pens of the tiles and 0x400 more. The random
                  // RGB32 draws use palette offsets below 0x400, so their highest lookup is 0xfff
                  // + 0x3ff = 0x13ff, still inside the palette.
                  dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0)).set_entries(0x1400);
                  auto &gfx = dynamic_cast<gfxdecode_device &>(*config.device_add("gfx", GFXDECODE, 0));
                  gfx.set_info(gfxtable);
                  gfx.set_palette("pal");
                  if (device)
                  {
                      auto &tmap = dynamic_cast<tilemap_device &>(*config.device_add("tmap", TILEMAP, 0));
                      tmap.set_decoder("gfx");
                      // The callback goes through call_info() and not to m_info directly, so a
                      // test may set or replace m_info after the device is configured or even
                      // started.
                      tmap.set_info_callback(tilemap_get_info_delegate(
                          tmap, [this](tilemap_t &t, tile_data &d, u32 i) { call_info(t, d, i); }, "test_info"));
                      // The test's own settings come last and can replace those above, as the case
                      // without an info callback does.
                      device(tmap);
                  }
              }),
          m_machine(driver_rigplain)
    {
        m_machine.machine().memory().region_alloc(":gfx", 0x10000, 1, endianness_t::little);
        for (auto const &s : shares)
            m_machine.machine().memory().share_alloc(m_machine.root(), s.tag, s.width * 8, s.bytes,
                                                     endianness_t::little);
    }

    // Returns the text of the fatal error that stopped the start, or an empty string when it
    // succeeded. The objects the devices look up are resolved before any device starts.
    std::string start()
    {
        return fatal_text(
            [this]
            {
                resolve_objects(m_machine.machine());
                m_machine.start_all_devices();
            });
    }

    gfxdecode_device &gfx() { return m_machine.device<gfxdecode_device>("gfx"); }
    device_palette_interface &palette() { return m_machine.device<test_palette_device>("pal"); }
    tilemap_device &device() { return m_machine.device<tilemap_device>("tmap"); }
    running_machine &machine() { return m_machine.machine(); }
    test_machine &rig() { return m_machine; }
    u8 *tiles() { return machine().memory().region_find(":gfx")->base(); }

    // The callback for tilemaps that a test creates through the manager. It is bound to the root
    // device and shares m_info and m_calls with the TILEMAP device, so m_calls mixes the requests
    // of all tilemaps of this machine.
    tilemap_get_info_delegate info_delegate()
    {
        return tilemap_get_info_delegate(
            m_machine.root(), [this](tilemap_t &t, tile_data &d, u32 i) { call_info(t, d, i); }, "test_info");
    }

    // May be empty: the request is then recorded and the tile data is left as it was passed in.
    info_function m_info;
    std::vector<u32> m_calls; // memory indexes asked for, in order

private:
    void call_info(tilemap_t &t, tile_data &d, u32 index)
    {
        // Recorded before m_info runs, so each rendering of a tile adds one index. Tests clear
        // m_calls and then count to see which tiles were rendered again.
        m_calls.push_back(index);
        if (m_info)
            m_info(t, d, index);
    }

    // Declared before m_machine, so the configuration and the devices it holds outlive the machine
    // on destruction.
    rig_configuration m_rig;
    test_machine m_machine;
};

// One video-memory entry of the model.
struct entry
{
    u32 code = 0;
    u32 color = 0;
    u8 flags = 0;
    u8 category = 0;
    u8 group = 0;
    // The default 0xff passes the pixel's pen through unchanged.
    u8 pen_and_mask = 0xff;
    // Not owned. Null means that the tile has no opacity bits and its flags come from the pens
    // alone.
    u8 const *opacity = nullptr;
};

// A started machine with one manager tilemap of tiles described by vram.
class TilemapTest : public ::testing::Test
{
protected:
    // The callback reads m_vram at the time a tile is rendered. Changing an entry therefore shows
    // only once the tile is dirty, and an index past m_vram throws from at() instead of reading
    // stray memory.
    void SetUp() override
    {
        ASSERT_EQ(m_machine.start(), "");
        m_machine.m_info = [this](tilemap_t &, tile_data &tile, u32 index)
        {
            entry const &e = m_vram.at(index);
            tile.set(0, e.code, e.color, e.flags);
            tile.category = e.category;
            tile.pen_group = e.group;
            tile.pen_and_mask = e.pen_and_mask;
            tile.opacity_bits = e.opacity;
        };
        // every tile pixel a different pen, pen 0 in a quarter of them
        std::mt19937 rng(38);
        // The fixed seed gives the same tile pixels in every test and every run.
        u8 *const tiles = m_machine.tiles();
        for (u32 i = 0; i < 0x10000; i++)
            tiles[i] = (rng() & 3) ? u8(rng()) : 0;
    }

    // Resets m_vram to default entries for the new size. All maps of the fixture share that
    // vector, so creating a smaller map leaves an earlier, larger one with indexes that at()
    // refuses. Earlier maps stay in the manager.
    tilemap_t &create(u32 cols, u32 rows, tilemap_standard_mapper mapper = MAPPER_ROWS, u16 tw = 8, u16 th = 8)
    {
        m_vram.assign(std::size_t(cols) * rows, entry());
        return m_machine.machine().tilemap().create(m_machine.gfx(), m_machine.info_delegate(), mapper, tw, th, cols,
                                                    rows);
    }

    tilemap_machine m_machine;
    std::vector<entry> m_vram;
};

// ---- mappings ----

TEST_F(TilemapTest, StandardMappersMapEveryPosition)
{
    // The expected memory index for column c and row r of a map with C columns and R rows.
    struct mapper_case
    {
        tilemap_standard_mapper mapper;
        u32 (*expect)(u32 c, u32 r, u32 C, u32 R);
    };
    // For the 3 x 2 map, position (0, 0) under MAPPER_ROWS_FLIP_XY gives (2 - 1 - 0) * 3 + (3 - 1
    // - 0) = 5, and position (0, 1) under MAPPER_COLS_FLIP_X gives (3 - 1 - 0) * 2 + 1 = 5.
    static mapper_case const cases[]{
        {MAPPER_ROWS, [](u32 c, u32 r, u32 C, u32) { return r * C + c; }},
        {MAPPER_ROWS_FLIP_X, [](u32 c, u32 r, u32 C, u32) { return r * C + (C - 1 - c); }},
        {MAPPER_ROWS_FLIP_Y, [](u32 c, u32 r, u32 C, u32 R) { return (R - 1 - r) * C + c; }},
        {MAPPER_ROWS_FLIP_XY, [](u32 c, u32 r, u32 C, u32 R) { return (R - 1 - r) * C + (C - 1 - c); }},
        {MAPPER_COLS, [](u32 c, u32 r, u32, u32 R) { return c * R + r; }},
        {MAPPER_COLS_FLIP_X, [](u32 c, u32 r, u32 C, u32 R) { return (C - 1 - c) * R + r; }},
        {MAPPER_COLS_FLIP_Y, [](u32 c, u32 r, u32, u32 R) { return c * R + (R - 1 - r); }},
        {MAPPER_COLS_FLIP_XY, [](u32 c, u32 r, u32 C, u32 R) { return (C - 1 - c) * R + (R - 1 - r); }},
    };
    for (auto const &tc : cases)
    {
        // Unequal numbers of columns and rows make a mapper that swaps the two show up. Both
        // tables are checked, since the second has to be the exact inverse of the first.
        tilemap_t &tmap = create(3, 2, tc.mapper);
        for (u32 r = 0; r < 2; r++)
            for (u32 c = 0; c < 3; c++)
            {
                u32 const mem = tc.expect(c, r, 3, 2);
                EXPECT_EQ(tmap.log_to_mem()[r * 3 + c], mem) << tc.mapper;
                EXPECT_EQ(tmap.mem_to_log()[mem], r * 3 + c) << tc.mapper;
            }
    }
}

TEST_F(TilemapTest, ColumnMapperUnderFlipX)
{
    // Logical index 1 is column 1 of row 0, which the column mapper puts at 1 * 2 + 0 = 2. Flip X
    // then exchanges the two entries within each row, so memory index 0 moves from logical 0 to
    // logical 1.
    tilemap_t &tmap = create(2, 2, MAPPER_COLS);
    EXPECT_EQ(tmap.log_to_mem(), (std::vector<u32>{0, 2, 1, 3}));
    tmap.set_flip(TMAP_FLIP_X);
    EXPECT_EQ(tmap.mem_to_log()[0], 1u);
    EXPECT_EQ(tmap.log_to_mem(), (std::vector<u32>{2, 0, 3, 1}));
}

TEST_F(TilemapTest, CustomMapperSharingOneIndex)
{
    // The info callback is asked for index 5, so the entries must reach that far although the map
    // has four tiles.
    m_vram.assign(6, entry());
    tilemap_t &tmap = m_machine.machine().tilemap().create(
        m_machine.gfx(), m_machine.info_delegate(),
        tilemap_mapper_delegate(
            m_machine.rig().root(), [](u32, u32, u32, u32) { return u32(5); }, "five"),
        8, 8, 2, 2);
    ASSERT_EQ(tmap.mem_to_log().size(), 6u);
    for (u32 i = 0; i < 5; i++)
        EXPECT_EQ(tmap.mem_to_log()[i], NO_LOGICAL_INDEX);
    EXPECT_EQ(tmap.mem_to_log()[5], 3u); // the last logical index wins
    // The first update renders all four tiles. After it, the calls below come from the dirty marks
    // alone.
    tmap.pixmap_update();
    m_machine.m_calls.clear();
    tmap.mark_tile_dirty(5);
    tmap.mark_tile_dirty(4);   // no tile
    tmap.mark_tile_dirty(600); // past the table
    tmap.pixmap_update();
    // Four tiles show index 5, but a mark reaches just the one that mem_to_log names, so there is
    // a single call. Index 4 maps to NO_LOGICAL_INDEX and 600 lies past the six entries, and both
    // are ignored.
    EXPECT_EQ(m_machine.m_calls, (std::vector<u32>{5}));
    EXPECT_EQ(tmap.tile_state(3), 0u);
}

TEST_F(TilemapTest, RefusedConfigurations)
{
    tilemap_manager &manager = m_machine.machine().tilemap();
    // Tries one creation with 8-pixel-high tiles and returns the refusal's text.
    auto const mapper_text = [&](tilemap_mapper_delegate mapper, u32 cols, u32 rows, u16 tw) {
        return fatal_text([&]
                          { manager.create(m_machine.gfx(), m_machine.info_delegate(), mapper, tw, 8, cols, rows); });
    };
    device_t &root = m_machine.rig().root();
    EXPECT_EQ(
        fatal_text(
            [&]
            { manager.create(m_machine.gfx(), m_machine.info_delegate(), tilemap_standard_mapper(8), 8, 8, 2, 2); }),
        "Tilemap init unknown mapper 8");
    EXPECT_EQ(mapper_text(tilemap_mapper_delegate(
                              root, [](u32, u32, u32, u32) { return ~u32(0); }, "huge"),
                          2, 2, 8),
              "Tilemap mapper returned memory index 4294967295, above 16777215");
    tilemap_mapper_delegate const rows(root, &tilemap_t::scan_rows, "tilemap_t::scan_rows");
    EXPECT_EQ(mapper_text(rows, 0, 64, 8), "Invalid tilemap size: 0 x 64 tiles of 8 x 8 pixels");
    EXPECT_EQ(mapper_text(rows, 4, 4, 0), "Invalid tilemap size: 4 x 4 tiles of 0 x 8 pixels");
    // 65536 x 257 is 16,842,752 tiles, more than the 16,777,216 memory indexes from 0 to 16777215
    // that a mapper may return.
    EXPECT_EQ(mapper_text(rows, 0x10000, 0x101, 1), "Invalid tilemap size: 65536 x 257 tiles of 1 x 8 pixels");
    // A refused creation leaves nothing in the manager's list.
    EXPECT_EQ(manager.count(), 0);
}

// ---- the tile cache ----

TEST_F(TilemapTest, TileRenderingRules)
{
    tilemap_t &tmap = create(2, 1);
    std::vector<u8> pixels(64);
    std::vector<u8> opacity(8, 0);
    // Gives the pixels directly, without the graphics decoder. It sets each field that the cases
    // below change, so no case depends on what the one before left in the tile data.
    m_machine.m_info = [&](tilemap_t &, tile_data &tile, u32)
    {
        tile.pixels = pixels.data();
        tile.opacity_bits = nullptr;
        tile.pen_base = 0;
        tile.pen_and_mask = 0xff;
        tile.tile_flags = 0;
        tile.category = 0;
    };
    // The tilemap cannot see a change of the callback or of the pixels, so everything is marked
    // dirty before each update.
    auto const render = [&]
    {
        tmap.mark_all_dirty();
        tmap.pixmap_update();
    };

    // pen_and_mask 0x0f on 0x1f over pen base 0x100
    pixels.assign(64, 0x1f);
    // A copy, so that the wrappers below call the plain callback. Calling m_info from inside its
    // own replacement would recurse without end.
    auto info = m_machine.m_info;
    m_machine.m_info = [&](tilemap_t &t, tile_data &tile, u32 i)
    {
        info(t, tile, i);
        tile.pen_and_mask = 0x0f;
        tile.pen_base = 0x100;
    };
    render();
    // (0x1f & 0x0f) + 0x100 = 0x10f: the mask applies to the pixel before the base is added.
    EXPECT_EQ(tmap.pen_cache().pix(0)[0], 0x10f);
    m_machine.m_info = info;

    // transparent pen 0: a tile of pen 0 only is uniform, one with pens 0 and 1 varies in layer 0
    tmap.set_transparent_pen(0);
    pixels.assign(64, 0);
    m_machine.m_info = [&](tilemap_t &t, tile_data &tile, u32 i)
    {
        info(t, tile, i);
        tile.category = 3;
    };
    // With all pixels on the transparent pen no layer flag is set, so each flag byte is the bare
    // category 3 and no flag bit varies over the tile.
    render();
    EXPECT_EQ(tmap.tile_state(0), 0u);
    EXPECT_EQ(tmap.flag_cache().pix(0)[0], 3u);
    pixels[5] = 1;
    render();
    // The state holds the flag bits that differ within the tile. Pixel 5 has 0x13, layer 0 and
    // category 3, while its neighbours have 0x03, which leaves 0x10.
    EXPECT_EQ(tmap.tile_state(0), 0x10u);
    EXPECT_EQ(tmap.flag_cache().pix(0)[5], 0x13u);

    // forced layer 1 ignores the opacity bits
    m_machine.m_info = [&](tilemap_t &t, tile_data &tile, u32 i)
    {
        info(t, tile, i);
        tile.tile_flags = TILE_INTO_LAYER1;
        tile.opacity_bits = opacity.data();
    };
    // The opacity bits are all 0 here and would take the layer flag from each pixel if they were
    // used, as the next case shows.
    render();
    for (int x = 0; x < 8; x++)
        EXPECT_TRUE(tmap.flag_cache().pix(7)[x] & 0x20);

    // opacity 0x80 0x00 over an opaque 8 x 2 tile: only the first pixel keeps its flag
    tilemap_t &small = create(1, 1, MAPPER_ROWS, 8, 2);
    // Shrinks the shared pixels to 16 bytes. From here on just the 8 x 2 tilemap may be rendered,
    // since an 8 x 8 tile would read past the end.
    pixels.assign(16, 7);
    opacity = {0x80, 0x00};
    m_machine.m_info = [&](tilemap_t &t, tile_data &tile, u32 i)
    {
        info(t, tile, i);
        tile.opacity_bits = opacity.data();
        tile.category = 2;
    };
    // Each row has one opacity byte with the leftmost pixel in the top bit. 0x80 keeps the layer
    // flag of pixel 0 in row 0, and pixels with a 0 bit fall back to the category alone.
    small.pixmap_update();
    EXPECT_EQ(small.flag_cache().pix(0)[0], PIXEL_LAYER0 | 2);
    for (int y = 0; y < 2; y++)
        for (int x = (y ? 0 : 1); x < 8; x++)
            EXPECT_EQ(small.flag_cache().pix(y)[x], 2u) << x << "," << y;
    EXPECT_EQ(small.tile_state(0), 0x10u);
}

TEST_F(TilemapTest, MirroredTileUnderFlipXIsUnmirrored)
{
    tilemap_t &tmap = create(1, 1);
    // Pixel values equal to their position make the order readable: mirrored, row 0 starts with
    // pen 7.
    std::vector<u8> pixels(64);
    for (int i = 0; i < 64; i++)
        pixels[i] = u8(i);
    m_machine.m_info = [&](tilemap_t &, tile_data &tile, u32)
    {
        tile.pixels = pixels.data();
        tile.tile_flags = TILE_MIRROR_X;
    };
    tmap.pixmap_update();
    EXPECT_EQ(tmap.pen_cache().pix(0)[0], 7u);
    // The map's flip and the tile's own mirror cancel out, so row 2 reads 16 to 23 from left to
    // right. The flip also dirties the tile, which is why the next update renders it again.
    tmap.set_flip(TMAP_FLIP_X);
    tmap.pixmap_update();
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(tmap.pen_cache().pix(2)[x], 16u + x);
}

TEST_F(TilemapTest, PenLayerTables)
{
    tilemap_t &tmap = create(1, 1);
    EXPECT_EQ(tmap.pen_layer(9, 200), PIXEL_LAYER0);
    // A set bit in the first mask takes layer 0 from the pen of that number, and a set bit in the
    // second takes layer 1. With both masks 0, pens 0 to 31 are in both layers, 0x30. The masks do
    // not reach pen 32 and above, which keep what they had.
    tmap.set_transmask(9, 0, 0);
    for (u32 pen = 0; pen < 32; pen++)
        EXPECT_EQ(tmap.pen_layer(9, pen), 0x30u);
    EXPECT_EQ(tmap.pen_layer(9, 32), PIXEL_LAYER0);
    // 0x5 takes layer 0 from pens 0 and 2, and 0x4 takes layer 1 from pen 2. That leaves pen 0 in
    // layer 1, pen 1 in both and pen 2 in neither.
    tmap.set_transmask(9, 0x5, 0x4);
    EXPECT_EQ(tmap.pen_layer(9, 0), PIXEL_LAYER1);
    EXPECT_EQ(tmap.pen_layer(9, 1), 0x30u);
    EXPECT_EQ(tmap.pen_layer(9, 2), PIXEL_CLEAR);
    // 300 is above the highest pen, 255, so no pen becomes transparent.
    tmap.set_transparent_pen(300); // wholly opaque
    for (u32 pen = 0; pen < 256; pen++)
        EXPECT_EQ(tmap.pen_layer(0, pen), PIXEL_LAYER0);
    // Selects the pens whose bits under the mask equal the given value: 0x05 under 0x0f takes
    // 0x05, 0x15, 0x25 and so on up to 0xf5.
    tmap.map_pens_to_layer(3, 0x05, 0x0f, PIXEL_LAYER2);
    for (u32 pen = 0; pen < 256; pen++)
        EXPECT_EQ(tmap.pen_layer(3, pen), (pen & 0x0f) == 5 ? PIXEL_LAYER2 : PIXEL_LAYER0) << pen;

    // an unchanged table leaves the cache clean; groups outside 0-255 change nothing
    tmap.pixmap_update();
    m_machine.m_calls.clear();
    tmap.map_pens_to_layer(3, 0x05, 0x0f, PIXEL_LAYER2);
    tmap.map_pens_to_layer(300, 0, 0, PIXEL_CLEAR);
    tmap.set_transmask(-1, ~0u, ~0u);
    tmap.pixmap_update();
    EXPECT_TRUE(m_machine.m_calls.empty());
    tmap.map_pens_to_layer(3, 0x06, 0x0f, PIXEL_LAYER2);
    tmap.pixmap_update();
    // The one tile is in group 0, yet a change to group 3 renders it again. A changed table
    // dirties the cache without regard to which groups the tiles use.
    EXPECT_EQ(m_machine.m_calls.size(), 1u);
}

TEST_F(TilemapTest, DirtyTrackingRendersOnlyWhatChanged)
{
    tilemap_t &tmap = create(4, 4);
    bitmap_ind16 dest(32, 32);
    bitmap_ind8 prio(32, 32);
    rectangle const clip(0, 31, 0, 31);
    tmap.draw(dest, prio, clip, clip, DRAWF_OPAQUE);
    // The first draw meets a wholly dirty cache and renders all 4 x 4 tiles. The second finds them
    // clean and asks for none.
    EXPECT_EQ(m_machine.m_calls.size(), 16u);
    m_machine.m_calls.clear();
    tmap.draw(dest, prio, clip, clip, DRAWF_OPAQUE);
    EXPECT_TRUE(m_machine.m_calls.empty());
    // Marking a tile twice still renders it once.
    tmap.mark_tile_dirty(6);
    tmap.mark_tile_dirty(6);
    tmap.draw(dest, prio, clip, clip, DRAWF_OPAQUE);
    EXPECT_EQ(m_machine.m_calls, (std::vector<u32>{6}));

    // only the tiles a draw meets are rendered
    m_machine.m_calls.clear();
    tmap.mark_all_dirty();
    // The clip covers one 8 x 8 tile, so of the 16 dirty tiles just tile 0 is asked for. The rest
    // stay dirty until the full update that follows.
    tmap.draw(dest, prio, clip, rectangle(0, 7, 0, 7), DRAWF_OPAQUE);
    EXPECT_EQ(m_machine.m_calls, (std::vector<u32>{0}));

    // a flip rebuilds the mappings and dirties everything; the same value does nothing
    tmap.pixmap_update();
    m_machine.m_calls.clear();
    tmap.set_flip(0);
    m_machine.machine().tilemap().set_flip_all(0);
    tmap.pixmap_update();
    EXPECT_TRUE(m_machine.m_calls.empty());
    // The comparison sees 0x100 against 0 and takes it as a change, so the whole map is dirtied.
    // Just the low byte is stored, so flip() is still 0 afterwards.
    m_machine.machine().tilemap().set_flip_all(0x100); // differs from the stored byte
    tmap.pixmap_update();
    EXPECT_EQ(m_machine.m_calls.size(), 16u);
    EXPECT_EQ(tmap.flip(), 0u);
}

TEST_F(TilemapTest, InfoDebugIgnoresFlipAndGivesTheColourCode)
{
    tilemap_t &tmap = create(2, 2);
    m_vram[1].code = 77;
    m_vram[1].color = 5;
    // Under both flips position (1, 0) of the 2 x 2 map would show memory index 2, whose entry is
    // all zeros. Getting 77 and 5 from entry 1 shows that the position is looked up unflipped.
    tmap.set_flip(TMAP_FLIP_X | TMAP_FLIP_Y);
    u8 element = 0;
    u32 code = 0, colour = 0;
    tmap.get_info_debug(1, 0, element, code, colour);
    EXPECT_EQ(element, 0u);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(colour, 5u);
}

// ---- drawing ----

TEST_F(TilemapTest, BlitParameters)
{
    tilemap_t &tmap = create(1, 1);
    // A pixel is drawn when its flag byte under mask equals value.
    struct blit_case
    {
        u32 flags;
        u8 mask, value, alpha;
    };
    // With no flags, mask 0x1f and value 0x10 ask for layer 0 and category 0. DRAWF_OPAQUE drops
    // the layer bits and DRAWF_ANY_CATEGORY the category bits, and with both the mask is 0 and
    // each pixel passes. The top byte of the flags becomes the alpha just when DRAWF_ALPHA is set,
    // otherwise alpha is 0xff.
    static blit_case const cases[]{
        {0, 0x1f, 0x10, 0xff},
        {DRAWF_OPAQUE | 3, 0x0f, 0x03, 0xff},
        {DRAWF_OPAQUE | DRAWF_ANY_CATEGORY, 0, 0, 0xff},
        {0x30, 0x3f, 0x30, 0xff},
        {DRAWF_ANY_CATEGORY | DRAWF_LAYER1, 0x20, 0x20, 0xff},
        {DRAWF_ALPHA | 0x80000000, 0x1f, 0x10, 0x80},
        {0x80000000, 0x1f, 0x10, 0xff},
    };
    bitmap_ind8 prio;
    tmap.set_palette_offset(0x12345);
    for (auto const &tc : cases)
    {
        tilemap_t::blit_parameters blit;
        tmap.configure_blit_parameters(blit, prio, rectangle(0, 1, 0, 1), tc.flags, 2, 0x0c);
        EXPECT_EQ(blit.mask, tc.mask) << std::hex << tc.flags;
        EXPECT_EQ(blit.value, tc.value) << std::hex << tc.flags;
        EXPECT_EQ(blit.alpha, tc.alpha) << std::hex << tc.flags;
        // The priority 0x02 is in the low byte, the priority mask 0x0c in the next, and the low 16
        // bits of the palette offset on top: 0x12345 is cut to 0x2345.
        EXPECT_EQ(blit.tilemap_priority_code, 0x23450c02u);
    }
}

TEST_F(TilemapTest, EffectiveScroll)
{
    tilemap_t &tmap = create(32, 32); // 256 x 256
    // The result is the amount by which the map is shifted, brought into range of the 256-pixel
    // map: scroll 10 gives -10 + 256 = 246.
    tmap.set_row_scroll(0, 10);
    EXPECT_EQ(tmap.effective_rowscroll(0, 256), 246u);
    // A whole multiple of the map's width comes out as 256 and not as 0, and the most negative
    // scroll, also a multiple of 256, gives the same.
    tmap.set_row_scroll(0, 256);
    EXPECT_EQ(tmap.effective_rowscroll(0, 256), 256u);
    tmap.set_row_scroll(0, -10);
    EXPECT_EQ(tmap.effective_rowscroll(0, 256), 10u);
    tmap.set_row_scroll(0, s32(0x80000000));
    EXPECT_EQ(tmap.effective_rowscroll(0, 256), 256u);
    tmap.set_row_scroll(0, 0);
    tmap.set_flip(TMAP_FLIP_X);
    // Flipped, the shift counts from the far edge: screen width minus map width is 256 - 256 = 0,
    // and that 0 is kept.
    EXPECT_EQ(tmap.effective_rowscroll(0, 256), 0u);
    tmap.set_scroll_dy(3, 5);
    tmap.set_col_scroll(0, 1);
    // Flip X leaves the vertical direction alone, so the unflipped dy applies: 3 - 1 = 2.
    EXPECT_EQ(tmap.effective_colscroll(0, 256), 2u);
    tmap.set_flip(TMAP_FLIP_Y);
    // Under flip Y the second dy value applies: 240 - 256 - (5 - 1) = -20, and adding the map's
    // 256 gives 236.
    EXPECT_EQ(tmap.effective_colscroll(0, 240), 240u + 1 - 256 - 5 + 256);

    // counts stay within the map; indexes past the count are ignored
    tmap.set_row_scroll(3, 99);
    EXPECT_EQ(tmap.rowscroll(3), 0);
    // The counts are clamped and not refused: 0 becomes 1, and 1000 becomes the map's height of
    // 256.
    tmap.set_scroll_rows(0);
    EXPECT_EQ(tmap.scroll_rows(), 1u);
    tmap.set_scroll_rows(1000);
    EXPECT_EQ(tmap.scroll_rows(), 256u);
    tmap.set_scroll_cols(0);
    EXPECT_EQ(tmap.scroll_cols(), 1u);
}

// One seeded draw: a map of random tiles, flips, scroll bands, pen masks and opacity bits, and
// the draw's flags, priority, palette offset, destination type, visible area and clip.
struct random_draw
{
    // Points into the two vectors below once random_map() has run, so they must not be resized
    // after that.
    pixel_model::tilemap_scroll scroll;
    std::vector<s32> rowscroll, colscroll;
    pixel_model::tilemap_draw draw;
    bool rgb = false;
    // False draws to an empty bitmap, which leaves the priority bitmap as the one thing the draw
    // can change.
    bool has_dest = true;
    rectangle visarea, clip;

    random_draw() = default;
    random_draw(random_draw const &) = delete; // scroll points into the vectors
};

class TilemapDraw : public TilemapTest
{
protected:
    static constexpr s32 DEST_W = 180, DEST_H = 140;

    // The base comes first because it starts the machine and fills the tiles. The opacity bytes
    // serve all the random tiles that have opacity bits.
    void SetUp() override
    {
        TilemapTest::SetUp();
        for (auto &b : m_opacity)
            b = u8(m_rng());
    }

    // Makes a map and writes the same choices to the tilemap and to c, from which the model and
    // numpy work. A setting given to one side and not the other would show as a false mismatch.
    tilemap_t &random_map(random_draw &c)
    {
        static u32 const flag_cases[]{0,
                                      DRAWF_OPAQUE,
                                      DRAWF_OPAQUE | DRAWF_ANY_CATEGORY,
                                      0x30,
                                      1,
                                      DRAWF_ANY_CATEGORY,
                                      DRAWF_LAYER1 | 2,
                                      DRAWF_ALPHA | 0x80000000 | DRAWF_ANY_CATEGORY};
        std::mt19937 &rng = m_rng;
        u32 const cols = 8 + rng() % 3 * 8; // 64 to 192 pixels, also not a power of two
        u32 const rows = 4 + rng() % 8;
        tilemap_t &tmap = create(cols, rows);
        for (auto &e : m_vram)
        {
            // Codes up to 1099 wrap over the 1024 tiles, so 1099 shows tile 75. Colours wrap
            // likewise over 16, so 19 shows colour 3.
            e.code = rng() % 1100; // some past the element's count
            e.color = rng() % 20;
            e.flags = u8(rng() & 3) | ((rng() % 6 == 0) ? TILE_INTO_LAYER1 : 0);
            e.category = u8(rng() % 3);
            e.group = u8(rng() % 3);
            e.pen_and_mask = rng() % 4 ? 0xff : u8(rng());
            e.opacity = rng() % 5 ? nullptr : m_opacity.data();
        }
        tmap.set_transparent_pen(0);
        // model_view() repeats these tables in closed form, so the two must be changed together.
        tmap.set_transmask(1, 0x0000ffff, 0xffff0000);
        tmap.set_transmask(2, 0x0f0f0f0f, 0);
        tmap.set_flip(rng() % 4);
        pixel_model::tilemap_scroll &scroll = c.scroll;
        scroll.width = cols * 8;
        scroll.height = rows * 8;
        scroll.flip = tmap.flip();
        scroll.dx = s32(rng() % 64) - 32;
        scroll.dx_flipped = s32(rng() % 64) - 32;
        scroll.dy = s32(rng() % 64) - 32;
        scroll.dy_flipped = s32(rng() % 64) - 32;
        tmap.set_scroll_dx(scroll.dx, scroll.dx_flipped);
        tmap.set_scroll_dy(scroll.dy, scroll.dy_flipped);
        // Either rows or columns get more than one band, but not both, because such a map draws
        // nothing, as DrawEdgeCases checks.
        switch (rng() % 3)
        {
        case 0:
            break;
        case 1:
            scroll.scroll_rows = std::array<u32, 4>{2, 3, 8, scroll.height}[rng() % 4];
            break;
        case 2:
            scroll.scroll_cols = std::array<u32, 4>{2, 5, 8, scroll.width}[rng() % 4];
            break;
        }
        tmap.set_scroll_rows(scroll.scroll_rows);
        tmap.set_scroll_cols(scroll.scroll_cols);
        c.rowscroll.assign(scroll.scroll_rows, 0);
        c.colscroll.assign(scroll.scroll_cols, 0);
        for (u32 i = 0; i < c.rowscroll.size(); i++) // equal neighbours merge into one band
            c.rowscroll[i] = (i > 0 && rng() % 2) ? c.rowscroll[i - 1] : s32(rng() % 1000) - 500;
        for (u32 i = 0; i < c.colscroll.size(); i++)
            c.colscroll[i] = (i > 0 && rng() % 2) ? c.colscroll[i - 1] : s32(rng() % 1000) - 500;
        // Now and then a scroll at or next to the most negative 32-bit value, where negating or
        // wrapping it carelessly would overflow.
        if (rng() % 8 == 0)
            c.rowscroll[0] = s32(0x80000000 + rng() % 3);
        for (u32 i = 0; i < c.rowscroll.size(); i++)
            tmap.set_row_scroll(i, c.rowscroll[i]);
        for (u32 i = 0; i < c.colscroll.size(); i++)
            tmap.set_col_scroll(i, c.colscroll[i]);
        scroll.rowscroll = c.rowscroll.data();
        scroll.colscroll = c.colscroll.data();
        // Offsets above 0xffff only for IND16, whose pens wrap at 16 bits; an RGB32 draw looks
        // its pens up in the palette, which the offset must stay inside.
        c.rgb = rng() % 2;
        u32 const palette_offset =
            (!c.rgb && rng() % 3 == 0) ? 0x10000 + rng() % 0x800 : (rng() % 2 ? 0 : rng() % 0x400);
        tmap.set_palette_offset(palette_offset);

        c.draw.flags = flag_cases[rng() % std::size(flag_cases)];
        c.draw.priority = u8(rng() % 2 ? 0 : rng());
        c.draw.priority_mask = u8(rng() % 2 ? 0xff : rng());
        c.draw.palette_offset = palette_offset;
        c.draw.pens = m_machine.palette().pens();
        c.has_dest = rng() % 8 != 0;
        c.visarea = rectangle(s32(rng() % 3), 99 + s32(rng() % 60), 0, 79 + s32(rng() % 40));
        c.clip = rectangle(s32(rng() % 20), 0, s32(rng() % 20), 0);
        // Start and extent are at most 19 + 149 = 168, so the clip can pass the right edge of the
        // visible area, which lies between 99 and 158, and still stay inside the bitmap.
        c.clip.max_x = std::min<s32>(c.clip.min_x + s32(rng() % 150), DEST_W - 1);
        c.clip.max_y = std::min<s32>(c.clip.min_y + s32(rng() % 120), DEST_H - 1);
        return tmap;
    }

    // Canaries: every destination and priority pixel a different value.
    static void fill_canaries(bitmap_ind16 &d16, bitmap_rgb32 &d32, bitmap_ind8 &prio)
    {
        for (s32 y = 0; y < DEST_H; y++)
            for (s32 x = 0; x < DEST_W; x++)
            {
                // The 16-bit canaries start at 0xc000. The highest pen a random draw can store is
                // 0xfff + 0x7ff = 0x17fe, so a drawn pixel cannot pass for an untouched one.
                d16.pix(y)[x] = u16(0xc000 + x + y);
                d32.pix(y)[x] = 0x55000000 | (u32(x) << 8) | u32(y);
                prio.pix(y)[x] = u8(x * 7 + y);
            }
    }

    // Picks the overload by the destination type. A draw without a destination gets an empty
    // bitmap of that type.
    static void draw(tilemap_t &tmap, random_draw const &c, bitmap_ind16 &d16, bitmap_rgb32 &d32, bitmap_ind8 &prio)
    {
        bitmap_ind16 none16;
        bitmap_rgb32 none32;
        if (c.rgb)
            tmap.draw(c.has_dest ? d32 : none32, prio, c.visarea, c.clip, c.draw.flags, c.draw.priority,
                      c.draw.priority_mask);
        else
            tmap.draw(c.has_dest ? d16 : none16, prio, c.visarea, c.clip, c.draw.flags, c.draw.priority,
                      c.draw.priority_mask);
    }

    // One generator runs through all cases of a test, so the case number is no seed of its own. A
    // failing case comes up again only after the cases before it have run.
    std::mt19937 m_rng{1238};
    // Eight bytes, one for each row of an 8 x 8 tile.
    std::vector<u8> m_opacity = std::vector<u8>(8);
};

// The shared model's view of the fixture's map: tiles of the raw element, 256 pens a colour,
// and the layer tables the random maps set, in closed form: group 0 pen 0 clear; groups 1 and
// 2 by their masks over pens 0-31; every other pen in layer 0.
pixel_model::tilemap_view model_view(tilemap_t const &tmap, std::vector<entry> const &vram, u8 const *tiles)
{
    // The view keeps a reference to vram and a pointer to the tiles, so it describes the map only
    // until the fixture creates the next one.
    pixel_model::tilemap_view view;
    view.cols = tmap.cols();
    view.rows = tmap.rows();
    view.tile_w = tmap.tile_width();
    view.tile_h = tmap.tile_height();
    view.flip = tmap.flip();
    // Fits the MAPPER_ROWS default that random_map() uses, before any flip.
    view.mapper = [cols = tmap.cols()](u32 col, u32 row) { return row * cols + col; };
    view.tile = [&vram, tiles](u32 index)
    {
        entry const &e = vram.at(index);
        pixel_model::tile_view t;
        t.pixels = tiles + (e.code % 1024) * 64;
        t.pen_base = 256 * (e.color % 16);
        t.pen_and_mask = e.pen_and_mask;
        t.opacity_bits = e.opacity;
        t.category = e.category;
        t.group = e.group;
        t.flags = e.flags;
        return t;
    };
    view.layer = [](u8 group, u8 pen) -> u8
    {
        if (group == 0)
            return pen == 0 ? PIXEL_CLEAR : PIXEL_LAYER0;
        if (pen >= 32)
            return PIXEL_LAYER0;
        // In group 1, pen 3 has its fg bit set and its bg bit clear and is in layer 1 alone. Pen
        // 20 is the other way round and is in layer 0 alone. In group 2, pens 4 to 7 are in both
        // layers.
        u32 const fg = group == 1 ? 0x0000ffff : 0x0f0f0f0f, bg = group == 1 ? 0xffff0000 : 0;
        return u8(((fg >> pen) & 1 ? 0 : PIXEL_LAYER0) | ((bg >> pen) & 1 ? 0 : PIXEL_LAYER1));
    };
    return view;
}

// Seeded draws against the shared model, from video memory on: scroll rows or columns, flips,
// flags, pen masks, opacity bits, priority, palette offset, both destination types, alpha,
// priority-only draws; destination and priority bitmaps compared whole.
TEST_F(TilemapDraw, DrawMatchesTheModel)
{
    for (int seed = 0; seed < 120; seed++)
    {
        SCOPED_TRACE(::testing::Message() << "case " << seed);
        random_draw c;
        tilemap_t &tmap = random_map(c);
        bitmap_ind16 dest16(DEST_W, DEST_H), expect16(DEST_W, DEST_H), none16;
        bitmap_rgb32 dest32(DEST_W, DEST_H), expect32(DEST_W, DEST_H), none32;
        bitmap_ind8 prio(DEST_W, DEST_H), expectprio(DEST_W, DEST_H);
        fill_canaries(dest16, dest32, prio);
        fill_canaries(expect16, expect32, expectprio);

        // The model reads the tiles from video memory through the view and not from the tilemap's
        // cache, so errors in rendering the cache show up as well as errors in drawing.
        pixel_model::tilemap_view const view = model_view(tmap, m_vram, m_machine.tiles());
        auto const source = [&view](u32 mx, u32 my) { return pixel_model::map_at(view, mx, my); };
        if (c.rgb)
            pixel_model::tilemap(c.has_dest ? expect32 : none32, expectprio, c.visarea, c.clip, c.scroll, source,
                                 c.draw);
        else
            pixel_model::tilemap(c.has_dest ? expect16 : none16, expectprio, c.visarea, c.clip, c.scroll, source,
                                 c.draw);
        draw(tmap, c, dest16, dest32, prio);
        // without a destination both stay as they were
        ASSERT_EQ(std::memcmp(dest32.pix(0), expect32.pix(0), DEST_W * DEST_H * 4), 0);
        // Both destinations are compared in each case, so the one that was not drawn to must still
        // hold its canaries.
        ASSERT_EQ(std::memcmp(dest16.pix(0), expect16.pix(0), DEST_W * DEST_H * 2), 0);
        ASSERT_EQ(std::memcmp(prio.pix(0), expectprio.pix(0), DEST_W * DEST_H), 0);
    }
}

// numpy recomputes seeded draws from the pen and flag caches the test dumps: per-band np.roll,
// the category and layer masks, (old & mask) | value on priority, the adjusted-colour lookup
// and the alpha blend (tests/tools/judge_drawgfx.py, "tilemap").
TEST_F(TilemapDraw, NumpyJudgesDrawsFromTheCaches)
{
    temp_folder folder;
    judge_cases cases(folder.str());
    device_palette_interface &palette = m_machine.palette();
    // The palette is dumped once, and all cases refer to the same array.
    std::string const clut = cases.array(palette.pens(), {std::size_t(palette.entries())});
    for (int seed = 0; seed < 80; seed++)
    {
        random_draw c;
        tilemap_t &tmap = random_map(c);
        tmap.pixmap_update(); // the whole cache, which the draw then only reads
        bitmap_ind16 dest16(DEST_W, DEST_H);
        bitmap_rgb32 dest32(DEST_W, DEST_H);
        bitmap_ind8 prio(DEST_W, DEST_H);
        fill_canaries(dest16, dest32, prio);
        // Dumps the destination as it is at the time of the call. It is called once before the
        // draw and once after it.
        auto const dest = [&] { return c.rgb ? cases.bitmap(dest32, 0) : cases.bitmap(dest16, 0); };
        auto const values = [](std::vector<s32> const &v)
        {
            std::string out;
            for (s32 e : v)
                out += (out.empty() ? "" : ", ") + std::to_string(e);
            return "[" + out + "]";
        };
        // This part has to be built before the draw, since it dumps the destination and priority
        // bitmaps that numpy starts from.
        std::string json =
            "{\"kind\": \"tilemap\", \"name\": \"tilemap " + std::to_string(seed) +
            "\", \"pens\": " + cases.bitmap(tmap.pen_cache(), 0) +
            ", \"flags\": " + cases.bitmap(tmap.flag_cache(), 0) + ", \"dest\": " + (c.has_dest ? dest() : "null") +
            ", \"pri\": " + cases.bitmap(prio, 0) + ", \"clut\": " + clut +
            ", \"flip\": " + std::to_string(c.scroll.flip) + ", \"rowscroll\": " + values(c.rowscroll) +
            ", \"colscroll\": " + values(c.colscroll) + ", \"dx\": " + std::to_string(c.scroll.dx) +
            ", \"dx_flipped\": " + std::to_string(c.scroll.dx_flipped) + ", \"dy\": " + std::to_string(c.scroll.dy) +
            ", \"dy_flipped\": " + std::to_string(c.scroll.dy_flipped) + ", \"visarea\": " + clip_json(c.visarea) +
            ", \"clip\": " + clip_json(c.clip) + ", \"drawflags\": " + std::to_string(c.draw.flags) +
            ", \"priority\": " + std::to_string(c.draw.priority) +
            ", \"priority_mask\": " + std::to_string(c.draw.priority_mask) +
            ", \"palette_offset\": " + std::to_string(c.draw.palette_offset);
        draw(tmap, c, dest16, dest32, prio);
        cases.add(json + ", \"dest_after\": " + (c.has_dest ? dest() : "null") +
                  ", \"pri_after\": " + cases.bitmap(prio, 0) + "}");
    }
    // The cases are finished before the judge runs on the folder they were written to.
    cases.finish();
    run_numpy_judge("judge_drawgfx.py", shell_quote(folder.str()));
}

TEST_F(TilemapTest, DrawEdgeCases)
{
    tilemap_t &tmap = create(32, 32); // 256 x 256
    bitmap_ind16 dest(256, 256);
    bitmap_ind8 prio(256, 256);
    rectangle const all(0, 255, 0, 255);

    // priority 2 under mask 0x0c over 0x05 gives 0x06
    prio.fill(0x05);
    // (0x05 & 0x0c) | 2 = 0x04 | 2 = 0x06. The mask says which bits of the old priority are kept.
    tmap.draw(dest, prio, all, all, DRAWF_OPAQUE, 2, 0x0c);
    EXPECT_EQ(prio.pix(10)[10], 0x06u);

    // two scroll rows and two scroll columns draw nothing; a disabled map draws nothing
    dest.fill(0x1234);
    tmap.set_scroll_rows(2);
    tmap.set_scroll_cols(2);
    tmap.draw(dest, prio, all, all, DRAWF_OPAQUE);
    EXPECT_EQ(dest.pix(100)[100], 0x1234u);
    tmap.set_scroll_rows(1);
    tmap.set_scroll_cols(1);
    tmap.set_enable(false);
    tmap.draw(dest, prio, all, all, DRAWF_OPAQUE);
    EXPECT_EQ(dest.pix(100)[100], 0x1234u);
    tmap.set_enable(true);

    // alpha 0x80 over black: each channel (colour x 128) >> 8, alpha byte 0
    bitmap_rgb32 dest32(256, 256);
    dest32.fill(0);
    // Tile 0 with colour 0 has pen base 0, so the first tile byte is itself the palette index of
    // pixel (0, 0).
    m_machine.palette().set_pen_color(m_machine.tiles()[0] + 0, rgb_t(0xff, 0x80, 0x11, 0x42));
    // DRAWF_OPAQUE draws the pixel even if its pen is one that a transparent map would skip, and
    // the one-pixel clip limits the draw to it. A channel of 0x42 gives (66 * 128) >> 8 = 33.
    tmap.draw(dest32, prio, all, rectangle(0, 0, 0, 0), DRAWF_OPAQUE | DRAWF_ALPHA | 0x80000000);
    u32 const src = m_machine.palette().pens()[m_machine.tiles()[0]];
    EXPECT_EQ(dest32.pix(0)[0], ((((src >> 16) & 0xff) * 128) >> 8) << 16 | ((((src >> 8) & 0xff) * 128) >> 8) << 8 |
                                    (((src & 0xff) * 128) >> 8));
}

TEST_F(TilemapTest, DrawWithoutADestinationOnlyWritesPriority)
{
    tilemap_t &tmap = create(4, 4);
    bitmap_ind16 none;
    bitmap_ind8 prio(32, 32);
    prio.fill(1);
    rectangle const all(0, 31, 0, 31);
    // (1 & 0xff) | 0x40 = 0x41: the priority is written although there is no destination to draw
    // to.
    tmap.draw(none, prio, all, all, DRAWF_OPAQUE, 0x40, 0xff);
    EXPECT_EQ(prio.pix(5)[5], 0x41u);
    // the whole code is the no-op only with palette offset 0
    prio.fill(1);
    // The palette offset shares one code word with the priority and its mask, as BlitParameters
    // shows. With offset 1 the word differs from the no-op, so the draw does not take that
    // shortcut, and the priority must still come out unchanged.
    tmap.set_palette_offset(1);
    tmap.draw(none, prio, all, all, DRAWF_OPAQUE);
    EXPECT_EQ(prio.pix(5)[5], 1u);
}

// The no-op priority code never touches the priority bitmap: one over an inaccessible page
// would fault at the first access.
TEST_F(TilemapTest, NoOpPriorityNeverTouchesThePriorityBitmap)
{
    tilemap_t &tmap = create(8, 8);
    tmap.set_transparent_pen(0);
    std::size_t const page = std::size_t(sysconf(_SC_PAGESIZE));
    // Sixteen pages without any access right hold far more than the 64 x 64 bytes of the bitmap
    // laid over them.
    void *const guard = mmap(nullptr, page * 16, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guard, MAP_FAILED);
    bitmap_ind8 prio(static_cast<u8 *>(guard), 64, 64, 64);
    bitmap_ind16 dest(64, 64);
    rectangle const all(0, 63, 0, 63);
    // The three flag sets take transparent, both-layer and opaque draws through the no-op case.
    // The alpha draw and the rotated draw below do the same for their own loops.
    for (u32 flags : {0u, 0x30u, u32(DRAWF_OPAQUE)})
        tmap.draw(dest, prio, all, all, flags);
    // Shows that drawing took place. The last of the three draws is opaque, so the pixel equals
    // the cache whatever its pen is.
    EXPECT_EQ(dest.pix(1)[1], tmap.pen_cache().pix(1)[1]);
    bitmap_rgb32 dest32(64, 64);
    tmap.draw(dest32, prio, all, all, DRAWF_ALPHA | 0x40000000);
    tmap.draw_roz(dest, prio, all, all, 0, 0, 0xc000, 0x1000, -0x1000, 0xc000, true, 0);
    munmap(guard, page * 16);
}

TEST_F(TilemapTest, RotateAndZoom)
{
    tilemap_t &tmap = create(32, 32); // 256 x 256
    u8 const *const tiles = m_machine.tiles();
    bitmap_ind16 dest(300, 300);
    bitmap_ind8 prio(300, 300);
    rectangle const vis(0, 299, 0, 299);

    // identity without wrap: the unrotated copy, nothing past the map's edges
    dest.fill(0xbeef);
    // Positions and steps are 16.16 fixed point, so 0x10000 is one map pixel for each screen
    // pixel.
    tmap.draw_roz(dest, prio, vis, vis, 0, 0, 0x10000, 0, 0, 0x10000, false, DRAWF_OPAQUE);
    EXPECT_EQ(dest.pix(0)[0], tiles[0]);
    EXPECT_EQ(dest.pix(255)[255], tmap.pen_cache().pix(255)[255]);
    EXPECT_EQ(dest.pix(10)[256], 0xbeefu);
    EXPECT_EQ(dest.pix(256)[10], 0xbeefu);
    // The draw without wrap leaves the scroll values alone, unlike the wrapping one below.
    EXPECT_EQ(tmap.rowscroll(0), 0);

    // zoom 2 with wrap from x = 256: columns 0, 0, 1, 1
    dest.fill(0xbeef);
    // The step of 0x8000 is half a map pixel, so the four positions are 256, 256.5, 257 and 257.5.
    // They are cut to whole pixels and wrapped at 256.
    tmap.draw_roz(dest, prio, vis, rectangle(0, 3, 0, 0), 256 << 16, 0, 0x8000, 0, 0, 0x10000, true, DRAWF_OPAQUE);
    u16 const *const cache = tmap.pen_cache().pix(0);
    EXPECT_EQ(dest.pix(0)[0], cache[0]);
    EXPECT_EQ(dest.pix(0)[1], cache[0]);
    EXPECT_EQ(dest.pix(0)[2], cache[1]);
    EXPECT_EQ(dest.pix(0)[3], cache[1]);

    // identity with wrap is a scrolled draw, and its start stays as scroll 0
    tmap.draw_roz(dest, prio, vis, vis, 5 << 16, 7 << 16, 0x10000, 0, 0, 0x10000, true, DRAWF_OPAQUE);
    EXPECT_EQ(tmap.rowscroll(0), 5);
    EXPECT_EQ(tmap.colscroll(0), 7);
    EXPECT_EQ(dest.pix(0)[0], tmap.pen_cache().pix(7)[5]);

    // rotated, wrapping and not, against the cache sampled in wrapping 32-bit arithmetic
    for (bool wrap : {true, false})
    {
        dest.fill(0xbeef);
        // As a signed 16.16 value startx is -16, so the first samples lie left of the map, and
        // starty is 64.
        u32 const startx = 0xfff00000, starty = 0x00400000;
        int const dxx = 0xe000, dxy = 0x3000, dyx = -0x3000, dyy = 0xe000;
        rectangle const clip(3, 250, 5, 260);
        tmap.draw_roz(dest, prio, vis, clip, startx, starty, dxx, dxy, dyx, dyy, wrap, DRAWF_OPAQUE);
        for (s32 y = 0; y < 300; y++)
            for (s32 x = 0; x < 300; x++)
            {
                u16 expect = 0xbeef;
                if (clip.contains(x, y))
                {
                    // Unsigned sums wrap without undefined behaviour. At (3, 5) cx is 0xfff1b000
                    // and cy 0x0044f000: with wrap this samples column 241 of row 68, while
                    // without wrap cx is past the map and the pixel stays 0xbeef.
                    u32 const cx = startx + u32(x) * u32(dxx) + u32(y) * u32(dyx);
                    u32 const cy = starty + u32(x) * u32(dxy) + u32(y) * u32(dyy);
                    if (wrap)
                        expect = tmap.pen_cache().pix((cy >> 16) & 255)[(cx >> 16) & 255];
                    else if (cx < (256u << 16) && cy < (256u << 16))
                        expect = tmap.pen_cache().pix(cy >> 16)[cx >> 16];
                }
                ASSERT_EQ(dest.pix(y)[x], expect) << x << "," << y << " wrap " << wrap;
            }
    }
}

// ---- the manager ----

TEST_F(TilemapTest, ManagerListsInCreationOrder)
{
    tilemap_manager &manager = m_machine.machine().tilemap();
    tilemap_t &a = create(1, 1);
    tilemap_t &b = create(2, 1);
    EXPECT_EQ(manager.count(), 2);
    EXPECT_EQ(manager.find(0), &a);
    EXPECT_EQ(manager.find(1), &b);
    EXPECT_EQ(manager.find(2), nullptr);
    EXPECT_EQ(manager.find(-1), nullptr);
    // instance numbers from 1 name the saved items
    int found = 0;
    // One entry is counted for each tilemap, by a name that each registers once. The entries come
    // in the order of the instance numbers, so the index has to equal the running count.
    for (auto const &e : m_machine.machine().save().entries())
        if (e->module() == "tilemap" && e->name().ends_with("/m_scrollrows"))
        {
            EXPECT_EQ(e->index(), ++found);
        }
    EXPECT_EQ(found, 2);
}

// ---- the device ----

TEST(TilemapDevice, WritesMarkEveryOverlappedEntry)
{
    // A write and the memory indexes it must mark. The offset counts in units of the written width
    // and not in entries or bytes.
    struct write_case
    {
        int entry_bytes;
        int width; // 1, 2 or 4 bytes written
        offs_t offset;
        u32 mask;
        std::vector<u32> marked;
    };
    // The first byte written is offset * width, and each entry that shares a byte with the write
    // is marked. A 4-byte write at offset 3 covers bytes 12 to 15, which are entries 6 and 7 of 2
    // bytes. A 2-byte write at 5 covers bytes 10 and 11, inside entry 2 of 4 bytes. The last two
    // cases have mask 0: nothing is stored, but the entry is still marked.
    std::vector<write_case> const cases{
        {2, 2, 5, 0xffff, {5}},
        {2, 1, 11, 0xff, {5}},
        {2, 4, 3, 0xffffffff, {6, 7}},
        {1, 2, 5, 0xffff, {10, 11}},
        {1, 4, 1, 0xffffffff, {4, 5, 6, 7}},
        {4, 2, 5, 0xffff, {2}},
        {2, 2, 5, 0, {5}},
        {4, 4, 2, 0, {2}},
    };
    for (auto const &tc : cases)
    {
        SCOPED_TRACE(::testing::Message() << tc.entry_bytes << " bytes, write " << tc.width << " at " << tc.offset);
        // The entry size is fixed by the configuration, so each case needs a machine of its own.
        tilemap_machine machine(
            [&](tilemap_device &t)
            {
                t.set_entry_bytes(tc.entry_bytes);
                t.set_mapper(MAPPER_ROWS, 8, 8);
            },
            {{":tmap", 0x200, 2}});
        std::vector<u8> pixels(64, 1);
        machine.m_info = [&](tilemap_t &, tile_data &tile, u32) { tile.pixels = pixels.data(); };
        ASSERT_EQ(machine.start(), "");
        tilemap_device &tmap = machine.device();
        ASSERT_NE(tmap.base_memory().base(), nullptr);
        EXPECT_EQ(tmap.ext_memory().base(), nullptr);
        // Cleans the whole cache, so that the calls counted later come from the write.
        tmap.pixmap_update();
        machine.m_calls.clear();
        auto *const bytes = static_cast<u8 *>(tmap.base_memory().base());
        std::vector<u8> const before(bytes, bytes + 0x200);
        switch (tc.width)
        {
        case 1:
            tmap.write8(tc.offset, 0xa5);
            break;
        case 2:
            tmap.write16(tc.offset, 0xa5a5, u16(tc.mask));
            break;
        case 4:
            tmap.write32(tc.offset, 0xa5a5a5a5, tc.mask);
            break;
        }
        tmap.pixmap_update();
        EXPECT_EQ(machine.m_calls, tc.marked);
        // Byte i of the mask guards byte i of the value, which lands at offset * width + i in the
        // little-endian share. Comparing the whole share also shows that no byte next to the write
        // was touched.
        std::vector<u8> after(before);
        for (int i = 0; i < tc.width; i++)
            if ((tc.mask >> (8 * i)) & 0xff)
                after[tc.offset * tc.width + i] = 0xa5;
        EXPECT_EQ(std::vector<u8>(bytes, bytes + 0x200), after);
    }
}

// A program space maps the device's share as RAM with the device's write handler over it.
TEST(TilemapDevice, ProgramSpaceWritesRerenderTheOverlappedTiles)
{
    rig_configuration rig(
        [](machine_config &config, rig_state &)
        {
            dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0)).set_entries(256);
            auto &gfx = dynamic_cast<gfxdecode_device &>(*config.device_add("gfx", GFXDECODE, 0));
            gfx.set_palette("pal");
            auto &tmap = dynamic_cast<tilemap_device &>(*config.device_add("tmap", TILEMAP, 0));
            tmap.set_decoder("gfx");
            tmap.set_entry_bytes(2);
            tmap.set_mapper(MAPPER_ROWS, 16, 16);
            tmap.set_info_callback(tilemap_get_info_delegate(
                tmap,
                [](tilemap_t &t, tile_data &tile, u32 index)
                {
                    // Tile n is filled with pen n, so a value in the pen cache tells which code
                    // was read from the share.
                    static std::vector<u8> pixels(256 * 64);
                    for (std::size_t i = 0; i < pixels.size(); i++)
                        pixels[i] = u8(i / 64);
                    // The tilemap passed in is the device itself, so the cast reaches the device's
                    // share.
                    auto &self = dynamic_cast<tilemap_device &>(t);
                    tile.pixels = &pixels[(self.base_memory().entry_read(int(index)) & 0xff) * 64];
                    // The client data must point to a vector before the first tile is rendered.
                    // The test sets it after the start and ahead of the first update.
                    static_cast<std::vector<u32> *>(t.client_data())->push_back(index);
                },
                "cpu_info"));
            auto &cpu = dynamic_cast<test_memory_device &>(*config.device_add("cpu", TEST_MEMORY_DEVICE, 0));
            cpu.set_spaces({{0, "program", endianness_t::little, 16, 16, 0}});
            // The range is 512 bytes, which is 16 x 16 entries of 2 bytes. Reads go straight to
            // the RAM, while writes pass through the device so that it can mark the tiles.
            cpu.m_internal = [](address_map &map, int)
            { map(0x1000, 0x11ff).ram().w(":tmap", FUNC(tilemap_device::write16)).share(":tmap"); };
        });
    test_machine machine(driver_rigplain);
    // Here the share comes from the address map, so the memory system is set up before the objects
    // are resolved and the device starts and looks for it.
    machine.machine().memory().initialize();
    resolve_objects(machine.machine());
    machine.start_all_devices();
    auto &tmap = machine.device<tilemap_device>("tmap");
    std::vector<u32> calls;
    tmap.set_client_data(&calls);
    ASSERT_NE(tmap.base_memory().base(), nullptr);
    tmap.pixmap_update();
    EXPECT_EQ(calls.size(), 256u);
    calls.clear();

    address_space &program = *machine.device<test_memory_device>("cpu").space_ptr(0);
    program.write_word(0x1000 + 2 * 17, 0x0005);
    // Byte 81 of the range is the high half of entry 40. The 16-bit handler has to leave the low
    // half at 0, which gives 0x1200, and mark that entry alone.
    program.write_byte(0x1000 + 2 * 40 + 1, 0x12); // the high byte of entry 40 only
    tmap.pixmap_update();
    EXPECT_EQ(calls, (std::vector<u32>{17, 40}));
    EXPECT_EQ(tmap.base_memory().entry_read(17), 5u);
    EXPECT_EQ(tmap.base_memory().entry_read(40), 0x1200u);
    // Map pixel (8, 8) is the first pixel of the tile in column 1 and row 1, memory index 1 * 16 +
    // 1 = 17, now filled with pen 5.
    EXPECT_EQ(tmap.pen_cache().pix(8)[8], 5u); // entry 17 is column 1 of row 1
}

TEST(TilemapDevice, SharesAndExtension)
{
    {
        // 64 x 64 entries of 2 bytes take exactly the 0x2000 bytes of each share.
        tilemap_machine machine(
            [](tilemap_device &t)
            {
                t.set_entry_bytes(2);
                t.set_mapper(MAPPER_ROWS, 64, 64);
            },
            {{":tmap", 0x2000, 2}, {":tmap_ext", 0x2000, 2}});
        ASSERT_EQ(machine.start(), "");
        tilemap_device &tmap = machine.device();
        ASSERT_NE(tmap.ext_memory().base(), nullptr);
        EXPECT_EQ(tmap.width(), 512u); // 64 x 64 tiles of 8 x 8 by default
        machine.m_info = [](tilemap_t &, tile_data &tile, u32)
        {
            static u8 const pixels[64] = {};
            tile.pixels = pixels;
        };
        tmap.pixmap_update();
        machine.m_calls.clear();
        // The extension runs parallel to the base share, so writing its entry 9 marks the same
        // memory index 9.
        tmap.write16_ext(9, 0x1234);
        tmap.pixmap_update();
        EXPECT_EQ(machine.m_calls, (std::vector<u32>{9}));
        EXPECT_EQ(static_cast<u16 *>(tmap.ext_memory().base())[9], 0x1234);
    }
    {
        tilemap_machine machine(
            [](tilemap_device &t)
            {
                t.set_entry_bytes(2);
                t.set_mapper(MAPPER_ROWS, 64, 64);
            },
            {{":tmap_ext", 0x2000, 2}});
        ASSERT_EQ(machine.start(), "");
        // The extension share exists, but without a base share neither is bound.
        EXPECT_EQ(machine.device().base_memory().base(), nullptr);
        EXPECT_EQ(machine.device().ext_memory().base(), nullptr);
        machine.device().write16(0, 1); // unbound: ignored
    }
}

TEST(TilemapDevice, RefusedConfigurations)
{
    // start() returns the refusal's text, so each case is one temporary machine that is gone at
    // the end of its statement.
    EXPECT_EQ(
        tilemap_machine([](tilemap_device &t) { t.set_mapper(MAPPER_ROWS, 8, 8); }, {{":tmap", 0x200, 2}}).start(),
        "Tilemap device ':tmap' has memory share but no entry size!");
    EXPECT_EQ(tilemap_machine([](tilemap_device &) {}).start(), "Tilemap device ':tmap' has no mapper callback!");
    EXPECT_EQ(tilemap_machine(
                  [](tilemap_device &t)
                  {
                      t.set_mapper(MAPPER_ROWS, 8, 8);
                      // Replaces the working callback that tilemap_machine set just before with an
                      // unbound one.
                      t.set_info_callback(tilemap_get_info_delegate(t));
                  })
                  .start(),
              "Tilemap device ':tmap' has no get info callback!");
}

TEST(TilemapDevice, TransparentPenAtStartAndListedInTheManager)
{
    tilemap_machine machine(
        [](tilemap_device &t)
        {
            t.set_mapper(MAPPER_COLS, 4, 4);
            t.set_tile_size(8, 8);
            t.set_transparent_pen_at_start(3);
        });
    ASSERT_EQ(machine.start(), "");
    tilemap_device &tmap = machine.device();
    EXPECT_EQ(tmap.pen_layer(0, 3), PIXEL_CLEAR);
    EXPECT_EQ(tmap.pen_layer(0, 4), PIXEL_LAYER0);
    // Logical index 1 is column 1 of row 0, which the column mapper puts at 1 * 4 + 0 = 4.
    EXPECT_EQ(tmap.log_to_mem()[1], 4u);
    EXPECT_EQ(machine.machine().tilemap().find(0), &tmap);
    EXPECT_EQ(tmap.device(), &tmap);

    // the device's tilemap renders through the device's info callback
    static u8 const pixels[64] = {};
    machine.m_info = [](tilemap_t &, tile_data &tile, u32) { tile.pixels = pixels; };
    tmap.mark_all_dirty();
    tmap.pixmap_update();
    // Only pen 3 is transparent, so a tile of pen 0 is opaque throughout and no flag bit varies.
    EXPECT_EQ(tmap.tile_state(0), 0u);
}

// The manager goes while a device's tilemap lives (as the machine goes before the configuration
// that holds the device): it unlinks the device's tilemap, here between two of its own, and
// destroys only its own. The device's tilemap still renders and draws the same picture, and goes
// with its device; under ASan any use of a destroyed tilemap or a second destruction shows.
TEST(TilemapDevice, ManagerDestroyedBeforeADeviceTilemap)
{
    tilemap_machine machine([](tilemap_device &t) { t.set_mapper(MAPPER_ROWS, 4, 4); });
    std::vector<u8> pixels(64);
    // Pixel i has pen i + 1, and the callback adds 0x100 times the tile's index, so a drawn value
    // names both the tile and the pixel.
    for (std::size_t i = 0; i < pixels.size(); i++)
        pixels[i] = u8(i + 1);
    machine.m_info = [&](tilemap_t &, tile_data &tile, u32 index)
    {
        tile.pixels = pixels.data();
        tile.pen_base = index * 0x100;
    };
    tilemap_manager &manager = machine.machine().tilemap();
    // Created before the start, so it is listed ahead of the device's tilemap, which joins the
    // manager during the start. The third is created afterwards and follows it.
    tilemap_t &before = manager.create(machine.gfx(), machine.info_delegate(), MAPPER_ROWS, 8, 8, 2, 2);
    ASSERT_EQ(machine.start(), "");
    tilemap_t &tmap = machine.device();
    tilemap_t &after = manager.create(machine.gfx(), machine.info_delegate(), MAPPER_COLS, 8, 8, 3, 3);
    ASSERT_EQ(manager.count(), 3);
    EXPECT_EQ(manager.find(1), &tmap);
    EXPECT_EQ(before.next(), &tmap);
    EXPECT_EQ(tmap.next(), &after);

    bitmap_ind16 first(32, 32), again(32, 32);
    bitmap_ind8 prio(32, 32);
    rectangle const all(0, 31, 0, 31);
    tmap.draw(first, prio, all, all, DRAWF_OPAQUE);
    // Pixel (8, 9) lies in column 1 and row 1 of the 4 x 4 map, tile 5. Within the tile it is
    // column 0 of row 1, pixel 8 with value 9, so the result is 0x509.
    EXPECT_EQ(first.pix(9)[8], 0x100u * 5 + 9); // tile 5, pixel 8

    // From here on manager, before and after refer to destroyed objects and must not be used.
    machine.rig().destroy_tilemap_manager();
    EXPECT_EQ(tmap.next(), nullptr);
    EXPECT_EQ(tmap.device(), &machine.device());
    machine.m_calls.clear();
    // Forces all 16 tiles through the info callback again. Without it the second draw could be
    // served from the cache and would not show that rendering still works.
    tmap.mark_all_dirty();
    tmap.draw(again, prio, all, all, DRAWF_OPAQUE);
    EXPECT_EQ(machine.m_calls.size(), 16u);
    EXPECT_EQ(std::memcmp(first.pix(0), again.pix(0), 32 * 32 * 2), 0);
}

// ---- saved state ----

class SavedTilemap : public TilemapTest
{
protected:
    // The whole state as the save manager writes it: 32 bytes ahead of the body, then the
    // registered items in order.
    std::vector<u8> write_state()
    {
        save_manager &save = m_machine.machine().save();
        std::vector<u8> state(32 + save.body_size());
        EXPECT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
        return state;
    }
    // Copies the items straight from live memory, without a save in between, so a refused load can
    // be checked for having changed nothing.
    std::vector<u8> registered_bytes()
    {
        std::vector<u8> bytes;
        for (auto const &e : m_machine.machine().save().entries())
        {
            auto const *data = static_cast<u8 const *>(e->data());
            bytes.insert(bytes.end(), data, data + e->statesize());
        }
        return bytes;
    }
    // Gives the first entry whose name ends so. With several tilemaps that is just the first one's
    // item.
    std::size_t offset_of(char const *suffix)
    {
        std::size_t offset = 32;
        for (auto const &e : m_machine.machine().save().entries())
        {
            if (e->name().ends_with(suffix))
                return offset;
            offset += e->statesize();
        }
        ADD_FAILURE() << suffix;
        return 0;
    }
};

TEST_F(SavedTilemap, LoadRestoresEveryValueAndRebuildsTheCaches)
{
    tilemap_t &tmap = create(32, 32, MAPPER_ROWS);
    // Made before registration is closed, since creating a tilemap registers its items. It has the
    // same size as the first, so the reset of m_vram suits both maps, and the codes are filled in
    // after it.
    tilemap_t &again = create(32, 32, MAPPER_ROWS); // drawn from fresh caches at the end
    for (u32 i = 0; i < m_vram.size(); i++)
        m_vram[i].code = i * 7;
    m_machine.machine().save().allow_registration(false);
    tmap.set_scroll_rows(4);
    tmap.set_row_scroll(2, 33);
    tmap.set_flip(TMAP_FLIP_Y);
    tmap.set_palette_offset(0x40);
    bitmap_ind16 dest(256, 256), fresh(256, 256);
    bitmap_ind8 prio(256, 256);
    rectangle const all(0, 255, 0, 255);
    std::vector<u8> const state = write_state();

    // Values are changed away from the saved ones, so that finding them again after the load comes
    // from the load.
    tmap.set_scroll_rows(1);
    tmap.set_row_scroll(2, 0);
    tmap.set_flip(0);
    tmap.set_enable(false);
    tmap.set_palette_offset(0);
    tmap.draw(dest, prio, all, all, DRAWF_OPAQUE);
    ASSERT_EQ(m_machine.machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(tmap.scroll_rows(), 4u);
    EXPECT_EQ(tmap.rowscroll(2), 33);
    EXPECT_EQ(tmap.flip(), TMAP_FLIP_Y);
    EXPECT_TRUE(tmap.enabled());
    EXPECT_EQ(tmap.palette_offset(), 0x40u);
    // Under the restored flip Y the first memory entry is shown at the start of the last row, 31 *
    // 32 = 992. The mapping tables are rebuilt from the loaded flip.
    EXPECT_EQ(tmap.mem_to_log()[0], 31u * 32);
    tmap.draw(dest, prio, all, all, DRAWF_OPAQUE);

    // the same map drawn from fresh caches
    again.set_scroll_rows(4);
    again.set_row_scroll(2, 33);
    again.set_flip(TMAP_FLIP_Y);
    again.set_palette_offset(0x40);
    again.draw(fresh, prio, all, all, DRAWF_OPAQUE);
    EXPECT_EQ(std::memcmp(dest.pix(0), fresh.pix(0), 256 * 256 * 2), 0);
}

TEST_F(SavedTilemap, ScrollCountsOutsideTheMapAreRefused)
{
    tilemap_t &tmap = create(32, 32, MAPPER_ROWS);
    m_machine.machine().save().allow_registration(false);
    std::vector<u8> const good = write_state();
    // Makes the live values differ from the saved ones. If a refused load copied even the valid
    // items, the comparison with before would fail.
    tmap.set_row_scroll(0, 17);
    std::vector<u8> const before = registered_bytes();
    struct bad_case
    {
        u32 rows, cols;
        char const *line;
    };
    // The counts must lie between 1 and the map's size in pixels: 0 is below the range, 1000 is
    // far above the height of 256, and 257 is one more than the width.
    static bad_case const cases[]{
        {0, 1, "State load refused: tilemap 1: 0 scroll rows and 1 scroll columns do not fit a 256 x 256 map\n"},
        {1000, 1, "State load refused: tilemap 1: 1000 scroll rows and 1 scroll columns do not fit a 256 x 256 map\n"},
        {1, 257, "State load refused: tilemap 1: 1 scroll rows and 257 scroll columns do not fit a 256 x 256 map\n"},
    };
    for (auto const &tc : cases)
    {
        // Each case starts from the good state again and has both counts replaced, so the counts
        // are all that is wrong with it.
        std::vector<u8> state = good;
        std::memcpy(&state[offset_of("/m_scrollrows")], &tc.rows, 4);
        std::memcpy(&state[offset_of("/m_scrollcols")], &tc.cols, 4);
        m_machine.rig().clear_log();
        EXPECT_NE(m_machine.machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
        EXPECT_EQ(registered_bytes(), before);
        // The log may hold other lines too, so the test asks for this line among them.
        bool logged = false;
        for (auto const &line : m_machine.rig().log())
            logged |= line == tc.line;
        EXPECT_TRUE(logged) << tc.line;
    }
}

} // namespace
