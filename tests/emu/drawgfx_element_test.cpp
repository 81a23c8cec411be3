// Graphics elements: decoding tables of known numbers, and every drawing entry point (plain,
// zoomed, priority, alpha-store and alpha-table, both destination types) against the reference
// model over seeded cases, with canary-filled bitmaps compared whole.
#include "emu/digfx.h"
#include "emu/dipalette.h"
#include "emu/drawgfx.h"

#include "tests/support/elementmodel.h"
#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace zelk::test;
using pixel_model::element_draw;
using pixel_model::element_mode;

namespace
{

// Bounds the random pens in EveryEntryPointMatchesTheModel: a case uses at most 4 colours of 256
// pens, so first_pen is picked below 4096 - 1024 = 3072 or higher and the last pen of the case
// stays inside the palette.
constexpr u32 PALETTE_ENTRIES = 4096;

// A started palette of 4096 colours with shadows, and a GFXDECODE device bound to it.
class palette_machine
{
public:
    palette_machine()
        : m_rig(
              [](machine_config &config, rig_state &)
              {
                  // A cast to a reference throws std::bad_cast if device_add returns another type
                  // of device, so a wrong rig stops here and not later in a drawing test.
                  auto &pal = dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0));
                  pal.set_entries(PALETTE_ENTRIES).enable_shadows();
                  auto &gfx = dynamic_cast<gfxdecode_device &>(*config.device_add("gfxdecode", GFXDECODE, 0));
                  gfx.set_palette("pal");
              }),
          m_machine(driver_rigplain)
    {
        resolve_objects(m_machine.machine());
        m_machine.start_all_devices();
        // The fixed seed gives the same colours on each run, so a failing case can be repeated.
        // They are written after the devices have started, and the OR sets the top byte of each
        // colour to 0xff.
        std::mt19937 rng(7);
        for (u32 i = 0; i < PALETTE_ENTRIES; ++i)
            palette().set_pen_color(i, rgb_t(u32(rng()) | 0xff000000));
    }

    device_palette_interface &palette() { return m_machine.device<test_palette_device>("pal"); }
    gfxdecode_device &gfxdecode() { return m_machine.device<gfxdecode_device>("gfxdecode"); }

private:
    // Members are constructed in the order of their declaration, so the rig configuration exists
    // before m_machine is built from driver_rigplain, and it is destroyed after the machine. Keep
    // this order.
    rig_configuration m_rig;
    test_machine m_machine;
};

// Built on the first call and then shared by the tests of this process, so changes to it last:
// TheOperationsOwnNumbers leaves pen 1 altered. Tests that compare colours must read the palette
// at the time of the draw, as view_of does, or set the pens they need.
palette_machine &machine()
{
    static palette_machine m;
    return m;
}

// A planar layout with the given offsets; tiles wider or taller than 32 use wide tables.
struct layout_owner
{
    gfx_layout layout{};
    // The layout points into these vectors when a tile is wider or taller than MAX_GFX_SIZE. They
    // may be edited in place but not resized, and must live as long as that layout is read.
    std::vector<u32> columns, rows;

    // The planes lie side by side within each row. With w = 10 and 3 planes they start at bits 0,
    // 10 and 20 of the row, row y starts at bit 30 * y, and a tile takes 30 * h bits. Nothing is
    // padded to a byte, so rows and tiles can start in the middle of one.
    layout_owner(u16 w, u16 h, u16 planes, u32 count)
    {
        layout.tile_width = w;
        layout.tile_height = h;
        layout.tile_count = count;
        layout.plane_count = planes;
        u32 const row_bits = u32(w) * planes;
        for (u16 p = 0; p < planes; ++p)
            layout.plane_bits[p] = p * u32(w);
        columns.resize(w);
        rows.resize(h);
        for (u16 x = 0; x < w; ++x)
            columns[x] = x;
        for (u16 y = 0; y < h; ++y)
            rows[y] = y * row_bits;
        // The fixed tables have MAX_GFX_SIZE entries: those past the tile's size are set to 0, and
        // for a larger tile they hold just the first offsets, with the wide pointers below giving
        // the full list.
        for (int i = 0; i < MAX_GFX_SIZE; ++i)
        {
            layout.column_bits[i] = i < w ? columns[i] : 0;
            layout.row_bits[i] = i < h ? rows[i] : 0;
        }
        if (w > MAX_GFX_SIZE)
            layout.wide_column_bits = columns.data();
        if (h > MAX_GFX_SIZE)
            layout.wide_row_bits = rows.data();
        layout.tile_bits = row_bits * h;
    }
};

// One call of the entry point that a draw names, into either destination type.
template <typename BitmapT>
void call(gfx_element &g, BitmapT &dest, rectangle const &clip, u32 code, element_draw const &d)
{
    bitmap_ind8 *const pri = d.priority;
    auto const c = d.color;
    // These four modes are called for 32-bit destinations only, and the constexpr test keeps the
    // calls from being instantiated for bitmap_ind16. There such a mode would reach the default of
    // the second switch and draw nothing, which is why the test marks those entries rgb_only.
    if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
    {
        switch (d.mode)
        {
        case element_mode::alpha:
            if (!d.zoom && !pri)
                return g.alpha(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.pen, d.weight);
            if (!d.zoom)
                return g.prio_alpha(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, *pri, d.pmask, d.pen, d.weight);
            if (!pri)
                return g.zoom_alpha(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.scalex, d.scaley, d.pen,
                                    d.weight);
            return g.prio_zoom_alpha(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.scalex, d.scaley, *pri, d.pmask,
                                     d.pen, d.weight);
        // Additive drawing is called only in its priority forms, so pri is dereferenced without a
        // test. A draw with this mode must carry a priority bitmap.
        case element_mode::additive:
            if (!d.zoom)
                return g.prio_transpen_additive(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, *pri, d.pmask, d.pen);
            return g.prio_zoom_transpen_additive(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.scalex, d.scaley,
                                                 *pri, d.pmask, d.pen);
        // The two alpha-table modes are called in one form only: zoom, scales and priority of the
        // draw are ignored here, so the list of entries gives them neither zoom nor priority.
        case element_mode::alphastore:
            return g.alphastore(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.fixed_alpha, d.table);
        case element_mode::alphatable:
            return g.alphatable(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.fixed_alpha, d.table);
        default:
            break;
        }
    }
// Builds the four names of one operation by pasting prio_, zoom_ or prio_zoom_ in front of it,
// chosen by d.zoom and pri. The extra arguments go last, and __VA_OPT__ writes their comma only if
// there are some, so that opaque, which has none, still compiles.
#define ZELK_CALL(name, ...)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!d.zoom && !pri)                                                                                           \
            g.name(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y __VA_OPT__(, ) __VA_ARGS__);                        \
        else if (!d.zoom)                                                                                              \
            g.prio_##name(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, *pri, d.pmask __VA_OPT__(, ) __VA_ARGS__);  \
        else if (!pri)                                                                                                 \
            g.zoom_##name(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.scalex,                                   \
                          d.scaley __VA_OPT__(, ) __VA_ARGS__);                                                        \
        else                                                                                                           \
            g.prio_zoom_##name(dest, clip, code, c, d.flipx, d.flipy, d.x, d.y, d.scalex, d.scaley, *pri,              \
                               d.pmask __VA_OPT__(, ) __VA_ARGS__);                                                    \
    } while (0)
    switch (d.mode)
    {
    case element_mode::opaque:
        ZELK_CALL(opaque);
        break;
    case element_mode::transpen:
        ZELK_CALL(transpen, d.pen);
        break;
    case element_mode::transpen_raw:
        ZELK_CALL(transpen_raw, d.pen);
        break;
    case element_mode::transmask:
        ZELK_CALL(transmask, d.mask);
        break;
    case element_mode::transtable:
        ZELK_CALL(transtable, d.table);
        break;
    default:
        break;
    }
#undef ZELK_CALL
}

// Describes one tile to the model by way of a second element with the same source. Reading
// pixel_data decodes a tile and clears its mark; doing that on the element under test would hide a
// draw that forgets to decode. The pens and shadows come from the shared machine's palette.
pixel_model::element_view view_of(gfx_element &twin, u32 code)
{
    pixel_model::element_view v;
    v.element_count = twin.element_count();
    v.color_count = twin.color_count();
    v.first_pen = twin.first_pen();
    v.color_stride = twin.color_stride();
    v.width = twin.draw_width();
    v.height = twin.draw_height();
    // Codes past the end wrap around, so code 7 of 3 tiles is tile 1. The test for a count of 0
    // avoids a division by zero and gives the model a null pointer.
    v.pixels = twin.element_count() ? twin.pixel_data(code % twin.element_count()) : nullptr;
    v.row_stride = twin.row_stride();
    v.pens = machine().palette().pens();
    v.shadow = machine().palette().shadow_table();
    return v;
}

// The names are indexed by the enumerator's value, so they must stay in the order in which
// element_mode declares its modes, and a new mode needs its name at the same position.
char const *mode_name(element_mode m)
{
    static char const *const names[] = {"opaque", "transpen", "transpen_raw", "transmask", "transtable",
                                        "alpha",  "additive", "alphastore",   "alphatable"};
    return names[int(m)];
}

// Random pixels instead of one constant make a stray write very likely to show, wherever it lands.
// The 32-bit random number is cut to the pixel type, so one generator serves both destination
// types.
template <typename BitmapT> void fill_canary(BitmapT &b, std::mt19937 &rng)
{
    for (s32 y = 0; y < b.height(); ++y)
        for (s32 x = 0; x < b.width(); ++x)
            *b.pix(y, x) = typename BitmapT::pixel_t(rng());
}

// Compares row by row and only the visible width, so that bytes between rows, if a bitmap has
// them, do not count. The size is taken from a, so both bitmaps must have the same one.
template <typename BitmapT> bool same(BitmapT const &a, BitmapT const &b)
{
    for (s32 y = 0; y < a.height(); ++y)
        if (std::memcmp(a.pix(y), b.pix(y), std::size_t(a.width()) * sizeof(*a.pix(y))) != 0)
            return false;
    return true;
}

// Each seed makes one random element and draws it through 28 entries: 6 modes times 4 zoom and
// priority forms, 2 additive forms and 2 alpha-table modes. 8 of them are for rgb32 only and the
// other 20 also run into ind16, so a seed gives 48 draws and 600 seeds give 28800.
TEST(GfxElementDraw, EveryEntryPointMatchesTheModel)
{
    // The values sit at the edges: 31, 32 and 33 surround the end of a 32-bit mask of used pens,
    // 255 is the highest value of a pixel byte, and 256 can match no pixel at all.
    static constexpr u32 pens[] = {0, 31, 32, 33, 255, 256};
    // 16.16 fixed-point factors with 0x10000 as 1:1. 0xfff and 0x1000 lie on either side of the
    // size at which an 8-pixel side rounds to nothing, and 0x13579 gives steps that do not divide
    // evenly.
    static constexpr u32 scales[] = {0xfff, 0x1000, 0x8000, 0x10000, 0x18000, 0x20000, 0x13579};
    static constexpr u8 weights[] = {0, 128, 254, 255};
    static constexpr u8 priorities[] = {0, 2, 31, 63, 130, 255};
    struct entry
    {
        element_mode mode;
        bool zoom, prio, rgb_only;
    };
    std::vector<entry> entries;
    for (bool zoom : {false, true})
        for (bool prio : {false, true})
        {
            for (auto m : {element_mode::opaque, element_mode::transpen, element_mode::transpen_raw,
                           element_mode::transmask, element_mode::transtable, element_mode::alpha})
                entries.push_back({m, zoom, prio, m == element_mode::alpha});
            if (prio)
                entries.push_back({element_mode::additive, zoom, prio, true});
        }
    entries.push_back({element_mode::alphastore, false, false, true});
    entries.push_back({element_mode::alphatable, false, false, true});

    std::array<u8, 256> table{}, alphas{};
    int failures = 0;
    // A failing run ends after the seed that brings the count to 5. The rest of that seed still
    // runs and counts, but only the first five failures are printed.
    for (u32 seed = 1; seed <= 600 && failures < 5; ++seed)
    {
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, so n must not be 0; the ranges below are formed so that this holds.
        auto pick = [&](u32 n) { return u32(rng() % n); };
        // Sizes run from 1 to 33, and 33 is the one value that makes layout_owner use its wide
        // tables.
        u16 const w = u16(1 + pick(33)), h = u16(1 + pick(33));
        u16 const planes = u16(1 + pick(8));
        u32 const count = 1 + pick(5);
        layout_owner lo(w, h, planes, count);
        // Rounds the total up to whole bytes: five tiles of 3 x 3 in one plane are 45 bits, which
        // need 6 bytes.
        std::vector<u8> source((std::size_t(lo.layout.tile_bits) * count + 7) / 8);
        // Sparse or dense bits, so that some tiles are all of one pen.
        u32 const density = pick(4);
        // Density 0 clears the whole source, 1 leaves each bit set with a chance of one in eight
        // because three random bytes are ANDed, and 2 and 3 use plain random bytes.
        for (auto &b : source)
            b = density == 0 ? 0 : density == 1 ? u8(rng() & rng() & rng()) : u8(rng());
        u32 const pens_per = 1u << planes;
        u32 const color_count = 1 + pick(4);
        u32 const first_pen = pick(PALETTE_ENTRIES - pens_per * color_count);
        gfx_element g(&machine().palette(), lo.layout, source.data(), 0, color_count, first_pen);
        gfx_element twin(&machine().palette(), lo.layout, source.data(), 0, color_count, first_pen);
        // Widths and heights above 2 keep w / 2 and h / 2 at 1 or more for pick. The clip is never
        // empty and stays in the tile: with w = 10 and cx = 4 the width is 6 - pick(6), which is 1
        // to 6.
        if (pick(4) == 0 && w > 2 && h > 2)
        {
            u32 const cx = pick(w / 2), cy = pick(h / 2);
            g.set_source_clip(cx, w - cx - pick(w - cx), cy, h - cy - pick(h - cy));
            // The twin takes its clip from the element itself and not from new random numbers, so
            // that the model sees the same part of the tile.
            twin.set_source_clip(g.clip_x(), g.draw_width(), g.clip_y(), g.draw_height());
        }
        // Both tables have 256 entries because an 8-bit pixel value indexes them. This one holds
        // the operations for transtable, 0 to 3; alphas holds arbitrary bytes for alphastore and
        // alphatable.
        for (auto &t : table)
            t = u8(pick(4));
        for (auto &a : alphas)
            a = u8(rng());

        for (std::size_t e = 0; e < entries.size(); ++e)
        {
            entry const &en = entries[e];
            element_draw d;
            d.mode = en.mode;
            // Codes, and half of the colours, run to three times the valid count, and the other
            // colours are any 32-bit number, so that wrapping is tested along with the valid
            // range.
            u32 const code = pick(count * 3);
            d.color = pick(2) ? pick(color_count * 3) : u32(rng());
            d.flipx = int(pick(2));
            d.flipy = int(pick(2));
            s32 const dest_w = 40, dest_h = 36;
            // Covers positions from fully off one side to fully off the other. For w = 8 the pick
            // is 0 to 60 and x is -10 to 50, so an unzoomed tile can end at column -3 or start
            // past column 39.
            d.x = s32(pick(dest_w + 2 * w + 5)) - w - 2;
            d.y = s32(pick(dest_h + 2 * h + 5)) - h - 2;
            d.zoom = en.zoom;
            if (en.zoom)
            {
                // Two times in three a scale comes from the edge list; otherwise it is 0x4000 to
                // 0x33fff, a quarter up to just under 3.25 times.
                d.scalex = pick(3) ? scales[pick(std::size(scales))] : 0x4000 + pick(0x30000);
                d.scaley = pick(3) ? scales[pick(std::size(scales))] : 0x4000 + pick(0x30000);
            }
            d.pen = pick(3) ? pens[pick(std::size(pens))] : pick(pens_per);
            u32 const masks[] = {0, 1, 0xffffffff, u32(rng())};
            d.mask = masks[pick(4)];
            d.weight = pick(2) ? weights[pick(std::size(weights))] : u8(rng());
            d.table = en.mode == element_mode::alphastore || en.mode == element_mode::alphatable ? alphas.data()
                                                                                                 : table.data();
            s32 const fixed[] = {-1, 0, 128, 255, s32(pick(256))};
            d.fixed_alpha = fixed[pick(std::size(fixed))];
            d.pmask = rng();

            rectangle clip;
            switch (pick(4))
            {
            case 0:
                clip.set(0, dest_w - 1, 0, dest_h - 1);
                break;
            case 1:
                // The left edge 5 is past the right edge 4, so neither side may change a pixel.
                clip.set(5, 4, 0, dest_h - 1);
                break; // empty
            default:
            {
                s32 const x0 = s32(pick(dest_w)), y0 = s32(pick(dest_h));
                // The picks keep the clip inside the bitmap and never empty: x0 = 39 leaves
                // pick(1), which is 0, and so the single column 39.
                clip.set(x0, x0 + s32(pick(dest_w - x0)), y0, y0 + s32(pick(dest_h - y0)));
                break;
            }
            }

            // Runs one case into either destination type. Model and element start from identical
            // copies of the destination and priority bitmaps, each draws into its own, and then
            // both pairs are compared whole.
            auto run = [&](auto &dest)
            {
                using bitmap = std::remove_reference_t<decltype(dest)>;
                // The canary has a generator of its own, seeded by the case. The entry number
                // stays below 131, so no two cases share a seed.
                std::mt19937 canary(seed * 131 + u32(e));
                fill_canary(dest, canary);
                bitmap expect(dest_w, dest_h);
                for (s32 y = 0; y < dest_h; ++y)
                    std::memcpy(expect.pix(y), dest.pix(y), dest_w * sizeof(*dest.pix(y)));
                bitmap_ind8 pri(dest_w, dest_h), pri_expect(dest_w, dest_h);
                for (s32 y = 0; y < dest_h; ++y)
                    for (s32 x = 0; x < dest_w; ++x)
                        *pri.pix(y, x) = *pri_expect.pix(y, x) =
                            pick(2) ? priorities[pick(std::size(priorities))] : u8(canary());
                // The two draws differ only in their priority bitmap, so that each side updates
                // its own. Without prio both get null, and the priority bitmaps then stay equal as
                // filled.
                element_draw md = d;
                md.priority = en.prio ? &pri_expect : nullptr;
                element_draw gd = d;
                gd.priority = en.prio ? &pri : nullptr;
                pixel_model::element(expect, clip, view_of(twin, code), md);
                call(g, dest, clip, code, gd);
                bool const ok = same(dest, expect) && same(pri, pri_expect);
                if (!ok && ++failures <= 5)
                    ADD_FAILURE() << "seed " << seed << " entry " << e << ": " << (en.prio ? "prio_" : "")
                                  << (en.zoom ? "zoom_" : "") << mode_name(en.mode) << " into "
                                  << (sizeof(*dest.pix(0)) == 4 ? "rgb32" : "ind16") << ", tile " << w << "x" << h
                                  << " planes " << planes << " code " << code << " colour " << d.color << " at (" << d.x
                                  << ", " << d.y << ") flip " << d.flipx << d.flipy << " scale " << std::hex << d.scalex
                                  << "/" << d.scaley << " pen " << std::dec << d.pen << " mask " << std::hex << d.mask
                                  << " weight " << std::dec << int(d.weight) << " fixed " << d.fixed_alpha << " clip "
                                  << clip.min_x << "-" << clip.max_x << "," << clip.min_y << "-" << clip.max_y;
            };
            bitmap_rgb32 rgb(dest_w, dest_h);
            run(rgb);
            if (!en.rgb_only)
            {
                bitmap_ind16 ind(dest_w, dest_h);
                run(ind);
            }
        }
    }
}

// 8 x 8 tiles, one byte per row per plane, planes 64 bits apart.
layout_owner byte_rows(u16 planes, u32 count)
{
    layout_owner lo(8, 8, planes, count);
    // Replaces the side-by-side planes of the constructor: plane p now starts 8 * p bytes into the
    // tile, so two planes take 16 bytes, first the 8 rows of plane 0 and then those of plane 1.
    // The column offsets 0 to 7 are kept.
    for (u16 p = 0; p < planes; ++p)
        lo.layout.plane_bits[p] = 64u * p;
    for (int y = 0; y < 8; ++y)
        lo.layout.row_bits[y] = lo.rows[y] = 8u * y;
    lo.layout.tile_bits = 64u * planes;
    return lo;
}

TEST(GfxElement, DecodesTheKnownPatterns)
{
    struct decode_case
    {
        char const *name;
        u16 planes;
        // XORed into the bit number within a byte. Bit 0 is the top bit, so 7 makes the leftmost
        // pixel read bit 7, the lowest, and 0x01 then decodes like 0x80 does without it.
        u32 bit_xor;
        std::vector<u8> bytes;
        u8 first, rest; // pixel (0, 0) and the others of row 0
        // Mask with bit n set if pen n occurs in the tile: pens 0 and 2 give 1 + 4 = 5, pens 0 and
        // 3 give 1 + 8 = 9, and pen 1 alone gives 2.
        u32 used;
    };
    std::vector<decode_case> const cases{
        {"one plane, top bit", 1, 0, {0x80, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 3},
        {"one plane, all set", 1, 0, std::vector<u8>(8, 0xff), 1, 1, 2},
        {"bit order reversed", 1, 7, {0x01, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 3},
        {"plane 0 is the top bit", 2, 0, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0, 5},
        {"plane 1 is the low bit", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 3},
        {"both planes", 2, 0, {0x80, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}, 3, 0, 9},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        layout_owner lo = byte_rows(c.planes, 1);
        gfx_element g(nullptr, lo.layout, c.bytes.data(), c.bit_xor, 1, 0);
        // Decoding is lazy: a new element has its tiles marked, and pixel_data decodes the tile
        // and clears the mark. The order of these checks matters, and used_pens is read only after
        // that call. No palette is needed, as nothing is drawn.
        ASSERT_EQ(g.needs_decode()[0], 1);
        u8 const *px = g.pixel_data(0);
        EXPECT_EQ(g.needs_decode()[0], 0);
        EXPECT_EQ(px[0], c.first);
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(px[x], c.rest);
        // Rows 1 to 7 are blank except in the case where all bits are set.
        for (int i = 8; i < 64; ++i)
            EXPECT_EQ(px[i], c.rest == 1 && c.planes == 1 ? 1 : 0) << i;
        EXPECT_EQ(g.used_pens()[0], c.used);
    }
}

TEST(GfxElement, PensPerColourRawLayoutsClipsAndSources)
{
    // 6 planes: 64 pens a colour and no used-pen masks; 5 keep them.
    std::vector<u8> bytes(64 * 6, 0x5a);
    EXPECT_TRUE(gfx_element(nullptr, byte_rows(6, 1).layout, bytes.data(), 0, 1, 0).used_pens().empty());
    gfx_element five(nullptr, byte_rows(5, 1).layout, bytes.data(), 0, 1, 0);
    EXPECT_EQ(five.pens_per_color(), 32);
    EXPECT_EQ(five.used_pens().size(), 1u);

    // A raw layout: the source in place, strides from the offsets, decoding only the mask.
    layout_owner raw = byte_rows(4, 2);
    raw.layout.plane_bits[0] = RAW_LAYOUT_MARK;
    raw.layout.row_bits[0] = 80; // 10 bytes a row
    raw.layout.tile_bits = 800;
    std::vector<u8> pixels(200);
    // The values 0, 1 and 2 occur in each tile, which gives the mask 1 + 2 + 4 = 7 expected below.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = u8(i % 3);
    // Kept to show that pixel_data leaves a source that is used in place unchanged.
    std::vector<u8> const before = pixels;
    gfx_element r(nullptr, raw.layout, pixels.data(), 0, 1, 0);
    EXPECT_TRUE(r.pixel_storage().empty());
    EXPECT_EQ(r.pixel_base(), pixels.data());
    EXPECT_EQ(r.row_stride(), 10u);
    EXPECT_EQ(r.element_stride(), 100u);
    EXPECT_EQ(r.pixel_data(1), pixels.data() + 100);
    EXPECT_EQ(pixels, before);
    EXPECT_EQ(r.used_pens()[1], 7u);
    EXPECT_EQ(r.needs_decode()[1], 0);

    // set_raw_layout: steps in bits truncate to bytes; 256 pens a colour and no masks.
    r.set_raw_layout(pixels.data(), 4, 4, 3, 36, 130);
    EXPECT_EQ(r.row_stride(), 4u);
    EXPECT_EQ(r.element_stride(), 16u);
    EXPECT_EQ(r.pens_per_color(), 256);
    EXPECT_TRUE(r.used_pens().empty());

    // The raw-pixel form: (256 - 16) / 16 colours; a stride of 0 gives none and draws nothing.
    gfx_element one(nullptr, pixels.data(), 8, 8, 10, 256, 16, 16);
    EXPECT_EQ(one.color_count(), 15u);
    EXPECT_TRUE(one.needs_decode().empty());
    EXPECT_EQ(one.pixel_data(0), pixels.data());
    gfx_element none(nullptr, pixels.data(), 8, 8, 10, 256, 16, 0);
    EXPECT_EQ(none.color_count(), 0u);
    bitmap_ind16 dest(8, 8);
    dest.fill(0x1234);
    none.opaque(dest, rectangle(0, 7, 0, 7), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(*dest.pix(3, 3), 0x1234);

    // A source clip draws part of each tile; decoding still covers the whole tile.
    std::vector<u8> ramp(64);
    layout_owner lo = byte_rows(8, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ramp[y * 8 + x] = u8(y * 8 + x);
    gfx_element clipped(nullptr, lo.layout, ramp.data(), 0, 1, 0);
    clipped.set_raw_layout(ramp.data(), 8, 8, 1, 64, 512);
    // Skips 2 columns and 1 row and keeps 4 x 3 pixels. The top left one lands at (0, 0) with the
    // value 1 * 8 + 2 = 10, the last at (3, 2) with 3 * 8 + 5 = 29, and the rest of the bitmap
    // keeps its fill.
    clipped.set_source_clip(2, 4, 1, 3);
    dest.fill(0xffff);
    clipped.opaque(dest, rectangle(0, 7, 0, 7), 0, 0, 0, 0, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(*dest.pix(y, x), x < 4 && y < 3 ? (y + 1) * 8 + x + 2 : 0xffff) << x << "," << y;

    // set_source marks every tile, and the next draw decodes from the new source.
    std::vector<u8> zeros(64, 0), ones(64, 0xff);
    gfx_element planar(nullptr, byte_rows(1, 8).layout, zeros.data(), 0, 1, 0);
    // Decodes tile 3 from the zeros first, so that the 1 read after set_source can only come from
    // a second decoding.
    EXPECT_EQ(planar.pixel_data(3)[0], 0);
    planar.set_source(ones.data());
    EXPECT_EQ(planar.needs_decode()[3], 1);
    EXPECT_EQ(planar.pixel_data(3)[0], 1);
    // The storage shrinks with the count: 2 tiles of 64 pixels at one byte each are 128 bytes.
    planar.set_source_and_total(ones.data(), 2);
    EXPECT_EQ(planar.element_count(), 2u);
    EXPECT_EQ(planar.pixel_storage().size(), 128u);
}

TEST(GfxElementDraw, TheOperationsOwnNumbers)
{
    device_palette_interface &pal = machine().palette();
    // Tile 0: pixel value x + y in each row; tile 1: only pen 0.
    std::vector<u8> pixels(128, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[y * 8 + x] = u8(x + y);
    gfx_element g(&pal, byte_rows(4, 2).layout, pixels.data(), 0, 4, 0);
    // Switches the planar element to reading the bytes above directly, 8 bytes a row and 64 a
    // tile. The 4 colours of the constructor stay in force, as the colour check below relies on.
    g.set_raw_layout(pixels.data(), 8, 8, 2, 64, 512);
    rectangle const clip(0, 15, 0, 15);
    bitmap_ind16 ind(16, 16);
    bitmap_rgb32 rgb(16, 16);

    // x = -3: columns 0-4 take source columns 3-7, mirrored 4..0.
    for (int flip : {0, 1})
    {
        ind.fill(0xffff);
        g.opaque(ind, clip, 0, 0, flip, 0, -3, 0);
        // Destination column x is column x + 3 of the drawn tile; mirrored, that is source column
        // 7 - (x + 3) = 4 - x.
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(*ind.pix(0, x), flip ? 4 - x : x + 3);
        EXPECT_EQ(*ind.pix(0, 5), 0xffff);
    }
    // Code 10 of 2 tiles is tile 0; colour 5 of 4 is colour 1 (stride 256 for a raw layout).
    ind.fill(0);
    g.opaque(ind, clip, 10, 5, 0, 0, 0, 0);
    EXPECT_EQ(*ind.pix(1, 2), 256 + 3);
    // transpen_raw: 0x102030 + 5, and 0x1ffff + 0 in 16 bits.
    g.transpen_raw(rgb, clip, 0, 0x102030, 0, 0, 0, 0, 99);
    EXPECT_EQ(*rgb.pix(0, 5), 0x102035u);
    g.transpen_raw(ind, clip, 0, 0x1ffff, 0, 0, 0, 0, 99);
    EXPECT_EQ(*ind.pix(0, 0), 0xffff);
    // The shadow of 0xff8040 is shadow entry 0x7e08.
    u8 table[256];
    std::fill(std::begin(table), std::end(table), PEN_SHADOW + 1);
    // The index is made of the top five bits of each channel: 0xff gives 31, 0x80 gives 16 and
    // 0x40 gives 8, and 31 * 1024 + 16 * 32 + 8 = 0x7e08. All table entries are equal, so the
    // pixel value does not matter.
    rgb.fill(0xff8040);
    g.transtable(rgb, clip, 0, 0, 0, 0, 0, 0, table);
    EXPECT_EQ(*rgb.pix(0, 0), pal.shadow_table()[0x7e08]);
    // Weight 128: red over blue with alpha 0xff gives 0x7f, 0, 0x7f and alpha 0.
    {
        // The raw-pixel constructor reads this array in place, so it has to outlive the element.
        // With pen 1 throughout, the transparent pen 0 passed below never occurs.
        u8 red[64];
        std::fill(std::begin(red), std::end(red), 1);
        gfx_element solid(&pal, red, 8, 8, 8, 256, 0, 16);
        pal.set_pen_color(1, rgb_t(0xff, 0, 0));
        rgb.fill(0xff0000ff);
        // Red and blue each give 255 * 128 / 256 = 127.5, cut to 0x7f.
        solid.alpha(rgb, clip, 0, 0, 0, 0, 0, 0, 0, 128);
        EXPECT_EQ(*rgb.pix(0, 0), 0x007f007fu);
        // Saturating sums: 0xc0 + 0x80 and 0x10 + 0x20.
        pal.set_pen_color(1, rgb_t(0xc0, 0x10, 0));
        rgb.fill(0x802000);
        bitmap_ind8 pri(16, 16);
        // Priority 0 with mask 0 lets the pixels through, and each drawn pixel then leaves 31 in
        // the priority bitmap.
        pri.fill(0);
        solid.prio_transpen_additive(rgb, clip, 0, 0, 0, 0, 0, 0, pri, 0, 0);
        EXPECT_EQ(*rgb.pix(0, 0), 0xff3000u);
        EXPECT_EQ(*pri.pix(0, 0), 31);
    }
    // Columns at 0x18000, straight and mirrored; 0xfff rounds to nothing, 0x1000 to one column.
    std::vector<int> const straight{0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7};
    // 8 columns at 1.5 make 12, and the source step is 0x80000 / 12 = 43690, cut down from
    // 43690.67. Column 3 is thus at 131070, just below 2 * 65536, and still shows source column 1;
    // columns 6 and 9 fall short in the same way. Mirroring reads the same list from its end.
    for (int flip : {0, 1})
    {
        ind.fill(0xffff);
        g.zoom_opaque(ind, clip, 0, 0, flip, 0, 0, 0, 0x18000, 0x10001);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(*ind.pix(0, x), flip ? straight[11 - x] : straight[x]) << x;
        EXPECT_EQ(*ind.pix(0, 12), 0xffff);
    }
    ind.fill(0xffff);
    // The width is rounded to the nearest pixel: 8 * 0xfff + 0x8000 = 0xfff8 has no whole part,
    // while 8 * 0x1000 + 0x8000 = 0x10000 is exactly one column.
    g.zoom_opaque(ind, clip, 0, 0, 0, 0, 0, 0, 0xfff, 0x20000);
    EXPECT_EQ(*ind.pix(0, 0), 0xffff);
    g.zoom_opaque(ind, clip, 0, 0, 0, 0, 0, 0, 0x1000, 0x10001);
    EXPECT_EQ(*ind.pix(0, 0), 0);
    EXPECT_EQ(*ind.pix(0, 1), 0xffff);
    // Doubled at x = -3: column 0 shows source column 1.
    g.zoom_opaque(ind, clip, 0, 0, 0, 0, -3, 0, 0x20000, 0x20000);
    EXPECT_EQ(*ind.pix(0, 0), 1);
    EXPECT_EQ(*ind.pix(0, 1), 2);
}

TEST(GfxElementDraw, AMaskTestDecodesEvenWhenNothingIsDrawn)
{
    std::vector<u8> zeros(64 * 4, 0);
    rectangle const empty(5, 4, 0, 7), clip(0, 7, 0, 7);
    bitmap_ind16 ind(8, 8);
    ind.fill(0x55);
    gfx_element g(&machine().palette(), byte_rows(1, 4).layout, zeros.data(), 0, 1, 0);
    g.opaque(ind, empty, 0, 0, 0, 0, 0, 0); // no mask test: stays marked
    EXPECT_EQ(g.needs_decode()[0], 1);
    // Uses tile 1 because tile 0 was just shown to be still marked, so each call is judged by its
    // own mark.
    g.transpen(ind, empty, 1, 0, 0, 0, 0, 0, 0); // the mask test decodes; all pen 0 draws nothing
    EXPECT_EQ(g.needs_decode()[1], 0);
    // Code 6 of 4 tiles is tile 2. Pen 40 has no bit in a 32-bit mask, so the mask cannot decide
    // that the tile is blank or solid.
    g.transpen(ind, clip, 6, 0, 0, 0, 0, 0, 40); // pen 40: the per-pixel rule, all written
    EXPECT_EQ(*ind.pix(7, 7), 0);
    // No tiles draws nothing in any mode.
    gfx_element empty_set(&machine().palette(), byte_rows(1, 0).layout, zeros.data(), 0, 1, 0);
    ind.fill(0x55);
    // Code 3 cannot be reduced modulo 0 tiles, so the draw has to end before the code is wrapped.
    empty_set.opaque(ind, clip, 3, 0, 0, 0, 0, 0);
    empty_set.transpen_raw(ind, clip, 3, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(*ind.pix(0, 0), 0x55);
}

TEST(GfxDecodeDevice, TypeAndPalette)
{
    gfxdecode_device &dev = machine().gfxdecode();
    EXPECT_STREQ(dev.type().shortname(), "gfxdecode");
    EXPECT_STREQ(dev.type().fullname(), "gfxdecode");
    EXPECT_STREQ(dev.type().source(), "emu/drawgfx");
    // The rig passed only the tag "pal", so this shows that it was resolved to the palette device
    // of the same machine.
    EXPECT_EQ(dev.palette(), &machine().palette());
}

// ImageMagick's rose as PBM, XBM and PGM, decoded through a 70-pixel-wide 1-plane layout (wide
// tables), the same with the bits of each byte reversed, and a raw layout; PIL reads the files.
class GfxElementDecodeJudge : public TempDirTest
{
protected:
    // The bytes after the header's given number of lines.
    static std::string body(std::string const &file, int lines)
    {
        std::size_t at = 0;
        // If a line end is missing, find gives npos and the sum wraps to 0, so the search starts
        // again at the front of the file. The callers check the size of the result before they use
        // it.
        for (int i = 0; i < lines; ++i)
            at = file.find('\n', at) + 1;
        return file.substr(at);
    }

    // "same" when PIL's picture, mapped by the expression over its array p, equals the bytes.
    std::string judge(std::string const &picture, std::vector<u8> const &ours, char const *expression)
    {
        write_file(tmp("ours.bin"), std::string_view(reinterpret_cast<char const *>(ours.data()), ours.size()));
        // The expression is pasted into the script as Python code. reshape raises an error if our
        // byte count does not fit the picture.
        command_result const r = run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(std::string(R"(
import sys
import numpy as np
from PIL import Image
p = np.array(Image.open(sys.argv[1]).convert('L'), dtype=np.int32)
ours = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(p.shape)
expected = ()") + expression + R"().astype(np.uint8)
print('same' if np.array_equal(ours, expected) else 'differ at %s' % (np.argwhere(ours != expected)[:3].tolist(),))
)") + " " + shell_quote(picture) + " " + shell_quote(tmp("ours.bin")));
        // Only the first line of output counts. A script that stops early prints no "same", so the
        // caller's comparison fails.
        return r.out.substr(0, r.out.find('\n'));
    }
};

TEST_F(GfxElementDecodeJudge, RoseThroughThreeLayouts)
{
    ZELK_REQUIRE_TOOL("convert-im6.q16");
    constexpr u16 W = 70, H = 46;
    std::string const pbm = tmp("rose.pbm"), xbm = tmp("rose.xbm"), pgm = tmp("rose.pgm");
    ASSERT_EQ(run_command("convert-im6.q16 rose: -threshold 50% " + shell_quote(pbm)).status, 0);
    ASSERT_EQ(run_command("convert-im6.q16 rose: -threshold 50% " + shell_quote(xbm)).status, 0);
    ASSERT_EQ(run_command("convert-im6.q16 rose: -colorspace gray " + shell_quote(pgm)).status, 0);

    // Rows of 72 bits.
    layout_owner lo(W, H, 1, 1);
    // With H above MAX_GFX_SIZE the layout's wide_row_bits points at lo.rows, so editing the
    // entries in place changes the layout. The 70 columns stay as they are, and the 2 bits that
    // fill each row up to 9 bytes are skipped.
    for (u16 y = 0; y < H; ++y)
        lo.rows[y] = y * 72u;
    lo.layout.tile_bits = 72u * H;
    auto decoded = [&](gfx_element &g)
    {
        u8 const *px = g.pixel_data(0);
        return std::vector<u8>(px, px + std::size_t(W) * H);
    };

    std::string const bits = body(read_file(pbm), 2);
    ASSERT_EQ(bits.size(), 9u * H);
    gfx_element from_pbm(nullptr, lo.layout, reinterpret_cast<u8 const *>(bits.data()), 0, 1, 0);
    EXPECT_EQ(judge(pbm, decoded(from_pbm), "p == 0"), "same"); // PBM's 1 bits are black

    // XBM: the hexadecimal bytes of the C array, least significant bit first.
    std::string const text = read_file(xbm);
    std::vector<u8> xbits;
    // Takes the two digits after each "0x" and moves past the prefix. The count checked
    // afterwards, 9 * 46 = 414, shows that nothing else in the text was picked up.
    for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
        xbits.push_back(u8(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
    ASSERT_EQ(xbits.size(), 9u * H);
    gfx_element from_xbm(nullptr, lo.layout, xbits.data(), 7, 1, 0);
    EXPECT_EQ(judge(xbm, decoded(from_xbm), "p == 255"), "same"); // PIL gives XBM's 1 bits as white

    // PGM: one byte a pixel, read in place.
    std::string const grey = body(read_file(pgm), 3);
    ASSERT_EQ(grey.size(), std::size_t(W) * H);
    layout_owner raw(W, H, 8, 1);
    raw.layout.plane_bits[0] = RAW_LAYOUT_MARK;
    // One byte a pixel makes 560 bits, or 70 bytes, a row and 3220 bytes a tile. As the source is
    // read in place, grey must live as long as from_pgm.
    raw.layout.row_bits[0] = W * 8;
    raw.layout.tile_bits = W * H * 8u;
    gfx_element from_pgm(nullptr, raw.layout, reinterpret_cast<u8 const *>(grey.data()), 0, 1, 0);
    EXPECT_EQ(judge(pgm, decoded(from_pgm), "p"), "same");
}

} // namespace
