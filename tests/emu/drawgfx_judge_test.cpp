// numpy as the outside judge: the cases are written as raw arrays with a JSON index, and
// tests/tools/judge_drawgfx.py recomputes them with numpy's own operations (slicing, boolean
// masks, rolls, index arithmetic, float32 arithmetic), byte for byte.
#include "emu/dipalette.h"
#include "emu/drawgfx.h"
#include "emu/emupal.h"

#include "tests/support/judgecases.h"
#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Produces random drawing, palette and shadow cases, runs the real routines on them, and hands
// input and result arrays to a numpy script for recomputation. Each test opens a judge_cases over
// its temporary folder, saves the arrays before and after each draw, adds one JSON object per
// case, then calls finish() and run_judge() on that folder, in that order. The case builders share
// rule_pick, which says which copy variant to call and is also written to the JSON. SLOP is the
// border width, in pixels, allocated around many destinations, so writes outside the visible area
// are recorded too.
constexpr s32 SLOP = 4;

class DrawgfxJudge : public TempDirTest
{
};

// Runs the judge over the folder.
void run_judge(std::string const &folder)
{
    // The folder is quoted for the shell so that a temporary path with spaces stays a single
    // argument.
    run_numpy_judge("judge_drawgfx.py", shell_quote(folder));
}

// Fills the visible area plus slop pixels on each side. One pixel in five is the transparent pen
// and one in five has its top byte cleared, so transparent pixels and zero alpha turn up often
// instead of once in millions of random values. The value is cast to the pixel type, so pen
// 0x10000 is stored as 0 in a 16-bit bitmap.
template <typename BitmapT> void fill_random(BitmapT &b, std::mt19937 &rng, s32 slop, u32 pen)
{
    for (s32 y = -slop; y < b.height() + slop; ++y)
        for (s32 x = -slop; x < b.width() + slop; ++x)
        {
            u32 v = rng();
            switch (rng() % 5)
            {
            case 0:
                v = pen;
                break;
            case 1:
                // Zero alpha matters for 32-bit bitmaps only; a 16-bit pixel keeps just the low
                // half, which this mask leaves alone.
                v &= 0x00ffffff;
                break;
            default:
                break;
            }
            *b.pix(y, x) = typename BitmapT::pixel_t(v);
        }
}

// Half of the priority bytes come from a short list that includes the extremes 0 and 255, the rest
// are uniform, so boundary values show up even in very small bitmaps.
void fill_priority(bitmap_ind8 &pri, std::mt19937 &rng)
{
    static u8 const special[] = {0, 5, 31, 63, 255, 0x13};
    for (s32 y = -SLOP; y < pri.height() + SLOP; ++y)
        for (s32 x = -SLOP; x < pri.width() + SLOP; ++x)
            *pri.pix(y, x) = rng() % 2 ? special[rng() % 6] : u8(rng());
}

// One choice of copy variant with its parameters. Every field is filled and written out even when
// the chosen rule or form does not use it, so the JSON of each copy and roz case has the same
// keys.
struct rule_pick
{
    // Which source pixels are drawn: "opaque", "pen" or "alpha".
    char const *rule;
    // How the priority bitmap takes part: "none", "prio" (uses pmask) or "primask" (uses pcode and
    // pkeep).
    char const *form;
    u32 pen;
    u32 pmask;
    u8 pcode;
    u8 pkeep;

    // Returns a run of key and value pairs without enclosing braces, because callers splice it
    // into the middle of a larger object and supply the commas around it.
    std::string json() const
    {
        return std::string("\"rule\": \"") + rule + "\", \"form\": \"" + form + "\", \"pen\": " + std::to_string(pen) +
               ", \"pmask\": " + std::to_string(pmask) + ", \"pcode\": " + std::to_string(pcode) +
               ", \"pkeep\": " + std::to_string(pkeep);
    }
};

// Draws a variant from the caller's generator. Without alpha the modulo is 2, which leaves out the
// third rule; callers need that wherever no alpha routine exists for the bitmap type or operation.
// The braced initialiser is evaluated left to right, so a seed gives the same pick each time.
rule_pick pick(std::mt19937 &rng, bool alpha)
{
    static char const *const rules[] = {"opaque", "pen", "alpha"};
    static char const *const forms[] = {"none", "prio", "primask"};
    // These include values just inside and just outside 16 bits, so a 16-bit bitmap is also tried
    // with pens that no 16-bit pixel can hold. One time in six a fully random pen is used instead.
    static u32 const pens[] = {0, 0xffff, 0x10000, 0xff000000, 0xffffffff};
    // Pairs of pcode and pkeep, picked together as one row.
    static u8 const primasks[][2] = {{0, 0xff}, {0, 0xfe}, {0x04, 0xf0}};
    auto const &pm = primasks[rng() % 3];
    return {rules[rng() % (alpha ? 3 : 2)],
            forms[rng() % 3],
            rng() % 6 == 5 ? u32(rng()) : pens[rng() % 5],
            rng() % 2 ? 0u : u32(rng()),
            pm[0],
            pm[1]};
}

// Calls the one routine that matches rule and form. The alpha routines are compiled in for
// bitmap_rgb32 only; with another bitmap type an "alpha" rule would fall through and draw nothing,
// so pick() must be told not to choose it.
template <typename BitmapT>
void real_copy(BitmapT &d, BitmapT const &s, int fx, int fy, s32 x, s32 y, rectangle const &clip, bitmap_ind8 &pri,
               rule_pick const &r)
{
    // Converted to std::string so that the comparisons below look at the text and not at the
    // pointers.
    std::string const rule = r.rule, form = r.form;
    if (form == "none")
    {
        if (rule == "opaque")
            copybitmap(d, s, fx, fy, x, y, clip);
        else if (rule == "pen")
            copybitmap_trans(d, s, fx, fy, x, y, clip, r.pen);
        else if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
            copybitmap_transalpha(d, s, fx, fy, x, y, clip);
    }
    else if (form == "prio")
    {
        if (rule == "opaque")
            prio_copybitmap(d, s, fx, fy, x, y, clip, pri, r.pmask);
        else if (rule == "pen")
            prio_copybitmap_trans(d, s, fx, fy, x, y, clip, pri, r.pmask, r.pen);
        else if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
            prio_copybitmap_transalpha(d, s, fx, fy, x, y, clip, pri, r.pmask);
    }
    else
    {
        // The argument order differs between families: the primask pen routine takes the pen
        // before the priority bitmap, while the prio one takes it last.
        if (rule == "opaque")
            primask_copybitmap(d, s, fx, fy, x, y, clip, pri, r.pcode, r.pkeep);
        else if (rule == "pen")
            primask_copybitmap_trans(d, s, fx, fy, x, y, clip, r.pen, pri, r.pcode, r.pkeep);
        else if constexpr (std::is_same_v<BitmapT, bitmap_rgb32>)
            primask_copybitmap_transalpha(d, s, fx, fy, x, y, clip, pri, r.pcode, r.pkeep);
    }
}

// Builds count copy cases. Each has its own generator seeded with seed + c, and that sum is in the
// case name, so a failing "copy 512" can be rebuilt alone without running the cases before it.
template <typename BitmapT> void copy_cases(judge_cases &cases, u32 seed, int count)
{
    for (int c = 0; c < count; ++c)
    {
        std::mt19937 rng(seed + c);
        // The source may be 0 wide or 0 high, which covers the empty copy; the destination is at
        // least 1 by 1.
        s32 const dw = 1 + s32(rng() % 40), dh = 1 + s32(rng() % 20), sw = s32(rng() % 30), sh = s32(rng() % 12);
        rule_pick const r = pick(rng, std::is_same_v<BitmapT, bitmap_rgb32>);
        BitmapT dest(dw, dh, SLOP, SLOP), src(sw, sh);
        bitmap_ind8 pri(dw, dh, SLOP, SLOP);
        fill_random(dest, rng, SLOP, r.pen);
        fill_random(src, rng, 0, r.pen);
        fill_priority(pri, rng);
        int const fx = rng() % 2, fy = rng() % 2;
        // Runs from -sw-2 to dw+1, so the source can land fully outside the visible area on either
        // side, partly across an edge, or inside. With dw 10 and sw 5 that is -7 to 11: at -7 the
        // source covers -7 to -3, at 11 it starts beyond column 9.
        s32 const x = s32(rng() % u32(dw + sw + 4)) - sw - 2, y = s32(rng() % u32(dh + sh + 4)) - sh - 2;
        // The clip corner may lie in the slop, from -4 to dw+3. At the largest x0 the divisor dw +
        // SLOP - x0 below is still 1, so there is no modulo by zero, and the right edge cannot
        // pass dw+3, the last allocated slop column. The same holds vertically.
        s32 const x0 = s32(rng() % u32(dw + 2 * SLOP)) - SLOP, y0 = s32(rng() % u32(dh + 2 * SLOP)) - SLOP;
        rectangle const clip(x0, x0 + s32(rng() % u32(dw + SLOP - x0)), y0, y0 + s32(rng() % u32(dh + SLOP - y0)));
        // The destination and priority images have to be saved before the draw, since real_copy
        // overwrites both in place.
        std::string json = "{\"kind\": \"copy\", \"name\": \"copy " + std::to_string(seed + c) + "\", " + r.json() +
                           ", \"slop\": " + std::to_string(SLOP) + ", \"src\": " + cases.bitmap(src, 0) +
                           ", \"dest\": " + cases.bitmap(dest, SLOP) + ", \"pri\": " + cases.bitmap(pri, SLOP);
        real_copy(dest, src, fx, fy, x, y, clip, pri, r);
        json += ", \"dest_after\": " + cases.bitmap(dest, SLOP) + ", \"pri_after\": " + cases.bitmap(pri, SLOP) +
                ", \"flipx\": " + std::to_string(fx) + ", \"flipy\": " + std::to_string(fy) +
                ", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"clip\": " + clip_json(clip) +
                "}";
        cases.add(json);
    }
}

// Builds rotate and zoom cases the same way as copy_cases, with the seed in the name. Source sizes
// are at least 1 here, and the start and step values go into the JSON so that each source position
// can be computed directly.
template <typename BitmapT> void roz_cases(judge_cases &cases, u32 seed, int count)
{
    // The first five sizes are powers of two; wrapping cases index only those, the others use all
    // seven.
    static s32 const sizes[] = {1, 2, 8, 16, 32, 5, 20};
    for (int c = 0; c < count; ++c)
    {
        std::mt19937 rng(seed + c);
        s32 const dw = 1 + s32(rng() % 32), dh = 1 + s32(rng() % 16);
        bool const wrap = rng() % 2;
        // wrap over sizes that are not powers of two masks each step: the closed form holds for
        // powers of two only
        s32 const sw = sizes[rng() % (wrap ? 5 : 7)], sh = sizes[rng() % (wrap ? 5 : 7)];
        // No alpha rule is asked for, because the dispatch below treats whatever is not "pen" as
        // opaque.
        rule_pick r = pick(rng, false);
        BitmapT dest(dw, dh, SLOP, SLOP), src(sw, sh);
        bitmap_ind8 pri(dw, dh, SLOP, SLOP);
        fill_random(dest, rng, SLOP, r.pen);
        fill_random(src, rng, 0, r.pen);
        fill_priority(pri, rng);
        // One step in three is zero, which gives unrotated and degenerate mappings; the others
        // span -0x20000 to 0x1ffff, that is from -2.0 to just under 2.0 source pixels in 16.16
        // fixed point.
        auto const step = [&]() -> s32 { return rng() % 3 == 0 ? 0 : s32(rng() % 0x40000) - 0x20000; };
        // The x start covers the full 32-bit range, so it exercises large and negative
        // coordinates. The y start is shifted right by 0 to 15 bits; at 15 it lies between -65536
        // and 65535, about one source pixel either way, which lands near the source far more
        // often.
        s32 const sx = s32(rng()), sy = s32(rng()) >> (rng() % 16), ixx = step(), ixy = step(), iyx = step(),
                  iyy = step();
        // The left and top edges can reach into the slop by 2 and 1 pixels. On tiny destinations
        // the clip can come out empty: with dw 1, a left edge of 1 can meet a right edge of -2.
        rectangle const clip(s32(rng() % 4) - 2, dw - 1 - s32(rng() % 3), s32(rng() % 3) - 1, dh - 1);
        std::string json = "{\"kind\": \"roz\", \"name\": \"roz " + std::to_string(seed + c) + "\", " + r.json() +
                           ", \"slop\": " + std::to_string(SLOP) + ", \"src\": " + cases.bitmap(src, 0) +
                           ", \"dest\": " + cases.bitmap(dest, SLOP) + ", \"pri\": " + cases.bitmap(pri, SLOP);
        std::string const rule = r.rule, form = r.form;
        bool const pen = rule == "pen";
        if (form == "none")
            pen ? copyrozbitmap_trans(dest, clip, src, sx, sy, ixx, ixy, iyx, iyy, wrap, r.pen)
                : copyrozbitmap(dest, clip, src, sx, sy, ixx, ixy, iyx, iyy, wrap);
        else if (form == "prio")
            pen ? prio_copyrozbitmap_trans(dest, clip, src, sx, sy, ixx, ixy, iyx, iyy, wrap, pri, r.pmask, r.pen)
                : prio_copyrozbitmap(dest, clip, src, sx, sy, ixx, ixy, iyx, iyy, wrap, pri, r.pmask);
        else
            pen ? primask_copyrozbitmap_trans(dest, clip, src, sx, sy, ixx, ixy, iyx, iyy, wrap, r.pen, pri, r.pcode,
                                              r.pkeep)
                : primask_copyrozbitmap(dest, clip, src, sx, sy, ixx, ixy, iyx, iyy, wrap, pri, r.pcode, r.pkeep);
        json += ", \"dest_after\": " + cases.bitmap(dest, SLOP) + ", \"pri_after\": " + cases.bitmap(pri, SLOP) +
                ", \"startx\": " + std::to_string(sx) + ", \"starty\": " + std::to_string(sy) +
                ", \"incxx\": " + std::to_string(ixx) + ", \"incxy\": " + std::to_string(ixy) +
                ", \"incyx\": " + std::to_string(iyx) + ", \"incyy\": " + std::to_string(iyy) +
                ", \"wrap\": " + (wrap ? "true" : "false") + ", \"clip\": " + clip_json(clip) + "}";
        cases.add(json);
    }
}

// Covers plain and transparent copies, rotation, wrapped scrolling and scanline drawing, collected
// into a single index and judged in one run at the end.
TEST_F(DrawgfxJudge, NumpyJudgesCopiesScrollsRozAndScanlines)
{
    judge_cases cases(tmp(""));
    // The seed ranges 100-249, 500-649, 900-999 and 1300-1399 do not overlap, so each copy and roz
    // name occurs once. Keep them apart when raising a count.
    copy_cases<bitmap_ind16>(cases, 100, 150);
    copy_cases<bitmap_rgb32>(cases, 500, 150);
    roz_cases<bitmap_ind16>(cases, 900, 100);
    roz_cases<bitmap_rgb32>(cases, 1300, 100);

    // the CV1000 screen shape, through np.roll
    {
        bitmap_rgb32 frame(8192, 4096), screen(512, 512);
        std::mt19937 rng(7);
        for (s32 y = 0; y < 4096; ++y)
            for (s32 x = 0; x < 8192; ++x)
                *frame.pix(y, x) = rng();
        // All three scroll cases refer to this one saved array, which works because the frame is
        // only read from.
        std::string const frame_ref = cases.bitmap(frame, 0); // written once, 128 MiB
        // The pairs are the source point shown at the screen's top left. At 8000, 4000 the 320 by
        // 240 window crosses both edges: columns 0 to 191 show 8000 to 8191 and the rest restart
        // at 0, while rows 0 to 95 show 4000 to 4095 before wrapping. The last pair tests negative
        // offsets.
        for (auto const &[sx, sy] : std::vector<std::pair<s32, s32>>{{100, 50}, {8000, 4000}, {-3, -7}})
        {
            // Cleared for each case so that the pixels outside the clip have a known value; the
            // whole 512 by 512 screen is saved afterwards, so a write beyond the 320 by 240 clip
            // shows up.
            screen.fill(0);
            // The routine takes the distance the picture moves, which is the opposite sign of the
            // source point wanted at the origin.
            s32 const row = -sx, col = -sy;
            rectangle const clip(0, 319, 0, 239);
            std::string json = "{\"kind\": \"cv1000\", \"name\": \"cv1000 " + std::to_string(sx) +
                               "\", \"src\": " + frame_ref + ", \"dest\": " + cases.bitmap(screen, 0);
            copyscrollbitmap(screen, frame, 1, &row, 1, &col, clip);
            cases.add(json + ", \"dest_after\": " + cases.bitmap(screen, 0) + ", \"sx\": " + std::to_string(sx) +
                      ", \"sy\": " + std::to_string(sy) + ", \"clip\": " + clip_json(clip) + "}");
        }
    }

    // row bands, each rolled on its own
    for (auto const &rows : std::vector<std::vector<s32>>{{5, 5, 5, 7}, {5, 7, 5}, {-1, 300, INT32_MIN, 2}})
    {
        // The destination is larger than the source in both directions, so the source repeats
        // across it.
        bitmap_ind16 src(24, 12), dest(60, 30);
        std::mt19937 rng(rows.size());
        fill_random(src, rng, 0, 0);
        // A fixed background makes the untouched border outside the clip easy to tell from copied
        // pixels.
        dest.fill(0xbeef);
        s32 const col = -5;
        rectangle const clip(3, 55, 2, 27);
        std::string json = "{\"kind\": \"bands\", \"name\": \"bands " + std::to_string(rows.size()) +
                           "\", \"src\": " + cases.bitmap(src, 0) + ", \"dest\": " + cases.bitmap(dest, 0);
        copyscrollbitmap(dest, src, u32(rows.size()), rows.data(), 1, &col, clip);
        std::string values;
        for (auto v : rows)
            values += (values.empty() ? "" : ", ") + std::to_string(v);
        cases.add(json + ", \"dest_after\": " + cases.bitmap(dest, 0) + ", \"rows\": [" + values +
                  "], \"col\": " + std::to_string(col) + ", \"clip\": " + clip_json(clip) + "}");
    }

    // scanlines through np.take on the pen table
    {
        // The table has 65536 entries because source pixels are arbitrary 16-bit values and each
        // must index inside it.
        std::vector<u32> table(65536);
        std::mt19937 rng(11);
        for (auto &e : table)
            e = rng();
        // Saved once and shared by the scanline cases that use a table.
        std::string const table_ref = cases.array(table.data(), {table.size()});
        for (int c = 0; c < 40; ++c)
        {
            bitmap_ind16 d16(80, 4, SLOP, SLOP);
            bitmap_rgb32 d32(80, 4, SLOP, SLOP);
            fill_random(d16, rng, SLOP, 0);
            fill_random(d32, rng, SLOP, 0);
            // The length runs from -3 to 71, so zero and negative lengths occur. The start may lie
            // in the left slop, and the furthest pixel is 3 + 71 - 1 = 73, inside both the
            // 80-pixel row and the 80-value source.
            s32 const length = s32(rng() % 75) - 3, x = s32(rng() % 8) - SLOP, y = s32(rng() % 4);
            std::vector<u16> src(80);
            for (auto &v : src)
                v = u16(rng());
            bool const with_table = rng() % 2;
            // The inputs are the same for both destination types, so this tail is built once. The
            // table key is left out when the routine gets a null table, which is how the judge can
            // tell the two modes apart.
            std::string const common =
                ", \"slop\": " + std::to_string(SLOP) + ", \"src\": " + cases.array(src.data(), {src.size()}) +
                ", \"length\": " + std::to_string(length) + ", \"x\": " + std::to_string(x) +
                ", \"y\": " + std::to_string(y) + (with_table ? ", \"table\": " + table_ref : "");
            // Both strings capture the destinations now, before the two draws below change them.
            std::string j16 = "{\"kind\": \"scanline\", \"name\": \"scanline16 " + std::to_string(c) +
                              "\", \"dest\": " + cases.bitmap(d16, SLOP);
            std::string j32 = "{\"kind\": \"scanline\", \"name\": \"scanline32 " + std::to_string(c) +
                              "\", \"dest\": " + cases.bitmap(d32, SLOP);
            draw_scanline16(d16, x, y, length, src.data(), with_table ? table.data() : nullptr);
            draw_scanline16(d32, x, y, length, src.data(), with_table ? table.data() : nullptr);
            cases.add(j16 + ", \"dest_after\": " + cases.bitmap(d16, SLOP) + common + "}");
            cases.add(j32 + ", \"dest_after\": " + cases.bitmap(d32, SLOP) + common + "}");
        }
    }
    // Completes the case set; the judge must not start until this has been done.
    cases.finish();
    run_judge(tmp(""));
}

// Checks colour arithmetic instead of pixel copying: raw palette formats, brightness, contrast and
// gamma, and the shadow tables. Each block adds to the same case set, judged once at the end.
TEST_F(DrawgfxJudge, NumpyJudgesRawFormatsPalettesAndShadows)
{
    judge_cases cases(tmp(""));

    // every 2-byte format over all 65,536 values; 1-byte over 256; 4-byte over random values
    struct format
    {
        char const *name;
        // Applies the format to a palette device while the machine is being configured.
        std::function<void(palette_device &)> select;
        // Names the decoding rule for the judge, as a string in the JSON.
        char const *decoder;
        // JSON array text, pasted in unquoted. For "standard" and "inverted" it holds the red,
        // green and blue bit counts, then their shifts: [5, 6, 5, 11, 5, 0] puts red at bit 11,
        // green at 5 and blue at 0. "intensity" puts the intensity count and shift ahead of each
        // group of three, and the fixed layouts take an empty list.
        char const *params;
    };
    using pd = palette_device;
    // One palette entry is enough in each row, because the test calls the converter directly and
    // does not go through stored entries.
    std::vector<format> const formats{
        {"rgb_332", [](pd &p) { p.set_format(pd::RGB_332, 1); }, "standard", "[3, 3, 2, 5, 2, 0]"},
        {"bgr_233", [](pd &p) { p.set_format(pd::BGR_233, 1); }, "standard", "[3, 3, 2, 0, 3, 6]"},
        {"rgb_332_inv", [](pd &p) { p.set_format(pd::RGB_332_INV, 1); }, "inverted", "[3, 3, 2, 5, 2, 0]"},
        {"bgr_233_inv", [](pd &p) { p.set_format(pd::BGR_233_INV, 1); }, "inverted", "[3, 3, 2, 0, 3, 6]"},
        {"xrgb_333", [](pd &p) { p.set_format(pd::XRGB_333, 1); }, "standard", "[3, 3, 3, 6, 3, 0]"},
        {"xrbg_333", [](pd &p) { p.set_format(pd::XRBG_333, 1); }, "standard", "[3, 3, 3, 6, 0, 3]"},
        {"xbgr_333", [](pd &p) { p.set_format(pd::XBGR_333, 1); }, "standard", "[3, 3, 3, 0, 3, 6]"},
        {"xrgb_444", [](pd &p) { p.set_format(pd::XRGB_444, 1); }, "standard", "[4, 4, 4, 8, 4, 0]"},
        {"xrbg_444", [](pd &p) { p.set_format(pd::XRBG_444, 1); }, "standard", "[4, 4, 4, 8, 0, 4]"},
        {"xbrg_444", [](pd &p) { p.set_format(pd::XBRG_444, 1); }, "standard", "[4, 4, 4, 4, 0, 8]"},
        {"xbgr_444", [](pd &p) { p.set_format(pd::XBGR_444, 1); }, "standard", "[4, 4, 4, 0, 4, 8]"},
        {"rgbx_444", [](pd &p) { p.set_format(pd::RGBX_444, 1); }, "standard", "[4, 4, 4, 12, 8, 4]"},
        {"gbrx_444", [](pd &p) { p.set_format(pd::GBRX_444, 1); }, "standard", "[4, 4, 4, 4, 12, 8]"},
        {"irgb_4444", [](pd &p) { p.set_format(pd::IRGB_4444, 1); }, "intensity", "[4, 4, 4, 4, 12, 8, 4, 0]"},
        {"rgbi_4444", [](pd &p) { p.set_format(pd::RGBI_4444, 1); }, "intensity", "[4, 4, 4, 4, 0, 12, 8, 4]"},
        {"ibgr_4444", [](pd &p) { p.set_format(pd::IBGR_4444, 1); }, "intensity", "[4, 4, 4, 4, 12, 0, 4, 8]"},
        {"xrgb_555", [](pd &p) { p.set_format(pd::XRGB_555, 1); }, "standard", "[5, 5, 5, 10, 5, 0]"},
        {"xgrb_555", [](pd &p) { p.set_format(pd::XGRB_555, 1); }, "standard", "[5, 5, 5, 5, 10, 0]"},
        {"xgbr_555", [](pd &p) { p.set_format(pd::XGBR_555, 1); }, "standard", "[5, 5, 5, 0, 10, 5]"},
        {"xbrg_555", [](pd &p) { p.set_format(pd::XBRG_555, 1); }, "standard", "[5, 5, 5, 5, 0, 10]"},
        {"xbgr_555", [](pd &p) { p.set_format(pd::XBGR_555, 1); }, "standard", "[5, 5, 5, 0, 5, 10]"},
        {"rgbx_555", [](pd &p) { p.set_format(pd::RGBX_555, 1); }, "standard", "[5, 5, 5, 11, 6, 1]"},
        {"grbx_555", [](pd &p) { p.set_format(pd::GRBX_555, 1); }, "standard", "[5, 5, 5, 6, 11, 1]"},
        {"brgx_555", [](pd &p) { p.set_format(pd::BRGX_555, 1); }, "standard", "[5, 5, 5, 6, 1, 11]"},
        {"xrbg_inv", [](pd &p) { p.set_format(pd::XRBG_INV, 1); }, "inverted", "[5, 5, 5, 10, 0, 5]"},
        {"irgb_1555", [](pd &p) { p.set_format(pd::IRGB_1555, 1); }, "IRRRRRGGGGGBBBBB", "[]"},
        {"rgb_565", [](pd &p) { p.set_format(pd::RGB_565, 1); }, "standard", "[5, 6, 5, 11, 5, 0]"},
        {"bgr_565", [](pd &p) { p.set_format(pd::BGR_565, 1); }, "standard", "[5, 6, 5, 0, 5, 11]"},
        {"xrgb_888", [](pd &p) { p.set_format(pd::XRGB_888, 1); }, "standard", "[8, 8, 8, 16, 8, 0]"},
        {"xgrb_888", [](pd &p) { p.set_format(pd::XGRB_888, 1); }, "standard", "[8, 8, 8, 8, 16, 0]"},
        {"xbrg_888", [](pd &p) { p.set_format(pd::XBRG_888, 1); }, "standard", "[8, 8, 8, 8, 0, 16]"},
        {"xbgr_888", [](pd &p) { p.set_format(pd::XBGR_888, 1); }, "standard", "[8, 8, 8, 0, 8, 16]"},
        {"rgbx_888", [](pd &p) { p.set_format(pd::RGBX_888, 1); }, "standard", "[8, 8, 8, 24, 16, 8]"},
        {"grbx_888", [](pd &p) { p.set_format(pd::GRBX_888, 1); }, "standard", "[8, 8, 8, 16, 24, 8]"},
        {"bgrx_888", [](pd &p) { p.set_format(pd::BGRX_888, 1); }, "standard", "[8, 8, 8, 8, 16, 24]"},
        {"rrrrggggbbbbrgbx", [](pd &p) { p.set_format(pd::RRRRGGGGBBBBRGBX, 1); }, "RRRRGGGGBBBBRGBx", "[]"},
        {"xrgbrrrrggggbbbb_bit0", [](pd &p) { p.set_format(pd::XRGBRRRRGGGGBBBB_BIT0, 1); }, "xRGBRRRRGGGGBBBB_bit0",
         "[]"},
        {"xrgbrrrrggggbbbb_bit4", [](pd &p) { p.set_format(pd::XRGBRRRRGGGGBBBB_BIT4, 1); }, "xRGBRRRRGGGGBBBB_bit4",
         "[]"},
        {"xbgrbbbbggggrrrr_bit0", [](pd &p) { p.set_format(pd::XBGRBBBBGGGGRRRR_BIT0, 1); }, "xBGRBBBBGGGGRRRR_bit0",
         "[]"},
    };
    // Guards against a row being lost or added unnoticed; update the count together with the
    // table.
    ASSERT_EQ(formats.size(), 39u);
    std::mt19937 rng(3);
    for (auto const &f : formats)
    {
        // Each format gets its own configuration and machine. The devices are not started here,
        // unlike in the shadow and element blocks, since the raw size and converter are read
        // straight from the configured device.
        rig_configuration const rig(
            [&](machine_config &config, rig_state &)
            { f.select(dynamic_cast<palette_device &>(*config.device_add("pal", PALETTE, 0))); });
        test_machine machine(driver_rigplain);
        palette_device &pal = machine.device<palette_device>("pal");
        std::vector<u32> raw(65536), colours(65536);
        // For one-byte formats the low byte counts up while bit 8 of i fills the next byte with
        // ones: i = 0x0a5 gives 0x00a5 and i = 0x1a5 gives 0xffa5. Each byte value is thus
        // converted with both clear and set bits above it. Four-byte formats cannot be covered in
        // full and use random values.
        for (u32 i = 0; i < 65536; ++i)
            raw[i] = pal.raw_format() == 4   ? u32(rng())
                     : pal.raw_format() == 1 ? (i & 0xff) | (i & 0x100 ? 0xff00 : 0)
                                             : i;
        for (u32 i = 0; i < 65536; ++i)
            colours[i] = pal.converter()(raw[i]);
        cases.add(std::string("{\"kind\": \"format\", \"name\": \"") + f.name + "\", \"decoder\": \"" + f.decoder +
                  "\", \"params\": " + f.params + ", \"raw\": " + cases.array(raw.data(), {raw.size()}) +
                  ", \"colours\": " + cases.array(colours.data(), {colours.size()}) + "}");
    }

    // adjusted colours and gamma maps in float32 over random settings
    for (int c = 0; c < 40; ++c)
    {
        // 64 colours in 3 groups. The palette is reference counted, so the pointer is given back
        // with deref() at the end of the loop body and not deleted.
        palette_t *const palette = palette_t::alloc(64, 3);
        std::uniform_real_distribution<float> unit(0.0f, 2.0f);
        for (u32 i = 0; i < 64; ++i)
        {
            palette->entry_set_color(i, rgb_t(u32(rng())));
            // About half of the entries keep their default contrast, so untouched and changed
            // entries are mixed in one palette.
            if (rng() % 2)
                palette->entry_set_contrast(i, unit(rng));
        }
        for (u32 g = 0; g < 3; ++g)
        {
            palette->group_set_brightness(g, unit(rng));
            palette->group_set_contrast(g, unit(rng));
        }
        palette->set_brightness(unit(rng));
        // Case 7 uses a NaN contrast, to pin down how it passes through the arithmetic and
        // clamping.
        palette->set_contrast(c == 7 ? std::numeric_limits<float>::quiet_NaN() : unit(rng));
        // In about a quarter of the cases gamma is not set at all, and the flag tells the judge
        // so. Otherwise it lies between 0.3 and about 2.3, clear of zero, with exactly 1.0 for
        // case 9 if it is set there.
        bool const rebuilt = rng() % 4 != 0;
        if (rebuilt)
            palette->set_gamma(c == 9 ? 1.0f : 0.3f + unit(rng));
        std::vector<u32> raw, adjusted;
        std::vector<float> contrasts;
        for (u32 i = 0; i < 64; ++i)
        {
            raw.push_back(palette->entry_color(i));
            contrasts.push_back(palette->entry_contrast(i));
        }
        // There is one adjusted colour for each entry in each group, 192 in total.
        for (u32 i = 0; i < 64 * 3; ++i)
            adjusted.push_back(palette->entry_adjusted_color(i));
        // Nine significant digits are enough for a float32 to survive the trip through decimal
        // text unchanged. NaN needs its own branch because the stream would write it in a spelling
        // that Python's json module does not accept.
        auto const num = [](float v)
        {
            if (std::isnan(v))
                return std::string("NaN");
            std::ostringstream out;
            out.precision(9);
            out << v;
            return out.str();
        };
        // The settings are read back through the getters, so the judge works from the values the
        // palette holds and not from those passed in.
        std::string const text =
            "{\"kind\": \"palette\", \"name\": \"palette " + std::to_string(c) +
            "\", \"brightness\": " + num(palette->brightness()) + ", \"contrast\": " + num(palette->contrast()) +
            ", \"gamma\": " + num(palette->gamma()) + ", \"rebuilt\": " + (rebuilt ? "true" : "false") +
            ", \"group_bright\": [" + num(palette->group_brightness(0)) + ", " + num(palette->group_brightness(1)) +
            ", " + num(palette->group_brightness(2)) + "], \"group_contrast\": [" + num(palette->group_contrast(0)) +
            ", " + num(palette->group_contrast(1)) + ", " + num(palette->group_contrast(2)) + "]";
        cases.add(text + ", \"raw\": " + cases.array(raw.data(), {raw.size()}) +
                  ", \"contrasts\": " + cases.array(contrasts.data(), {contrasts.size()}) +
                  ", \"adjusted\": " + cases.array(adjusted.data(), {adjusted.size()}) +
                  ", \"gamma_map\": " + cases.array(palette->gamma_map(), {256}) + "}");
        // Must follow the saves above, which still read the gamma map through this pointer.
        palette->deref();
    }

    // the shadow tables of a started palette
    {
        rig_configuration const rig(
            [](machine_config &config, rig_state &)
            {
                dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0))
                    .set_entries(16)
                    .enable_shadows()
                    .enable_hilights();
            });
        // The order matters: references between objects are resolved first, then the devices are
        // started, and only after that are the shadow tables read.
        test_machine machine(driver_rigplain);
        resolve_objects(machine.machine());
        machine.start_all_devices();
        device_palette_interface &pal = machine.device<test_palette_device>("pal");
        // Saves the current contents of one mode's table, which has 32768 entries, one for each
        // 15-bit colour.
        auto const table = [&](int mode) { return cases.array(pal.shadow_table(mode), {32768}); };
        // The default tables are saved before the loop below, which replaces the one for mode 0.
        cases.add("{\"kind\": \"shadows\", \"name\": \"shadow 0.6\", \"factor\": 0.6, \"table\": " + table(0) + "}");
        cases.add("{\"kind\": \"shadows\", \"name\": \"highlight\", \"factor\": 1.6666666, \"table\": " + table(1) +
                  "}");
        struct delta_case
        {
            int mode, dr, dg, db;
            bool noclip;
        };
        // The deltas go past 255 in both directions, with and without noclip, so clamped and
        // unclamped sums can both be compared.
        for (auto const &d :
             std::vector<delta_case>{{2, 40, -20, 300, false}, {0, 300, -300, 0, true}, {3, -7, 9, -300, true}})
        {
            pal.set_shadow_dRGB32(d.mode, d.dr, d.dg, d.db, d.noclip);
            cases.add("{\"kind\": \"shadows\", \"name\": \"delta " + std::to_string(d.mode) + "\", \"deltas\": [" +
                      std::to_string(d.dr) + ", " + std::to_string(d.dg) + ", " + std::to_string(d.db) +
                      "], \"noclip\": " + (d.noclip ? "true" : "false") + ", \"table\": " + table(d.mode) + "}");
        }
    }
    cases.finish();
    run_judge(tmp(""));
}

// Element draws, plain and zoomed, with and without priority, into both destination types.
TEST_F(DrawgfxJudge, ElementDraws)
{
    // Registers the palette device through the configuration, which is set up before the machine
    // is created.
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        { dynamic_cast<test_palette_device &>(*config.device_add("pal", TEST_PALETTE, 0)).set_entries(1024); });
    test_machine machine(driver_rigplain);
    resolve_objects(machine.machine());
    machine.start_all_devices();
    device_palette_interface &pal = machine.device<test_palette_device>("pal");
    std::mt19937 rng(38);
    // Random pens make it very likely that a pixel looked up through the wrong index gives a
    // visibly different colour.
    for (u32 i = 0; i < 1024; ++i)
        pal.set_pen_color(i, rgb_t(u32(rng())));

    judge_cases cases(tmp(""));
    // Scale factors in 16.16 fixed point, from just under 1/16 up to 2.625. At 0x1000 a tile one
    // pixel wide comes to a sixteenth of a pixel, so the rounding of very small sizes is covered
    // too.
    static constexpr u32 scales[] = {0xfff, 0x1000, 0x8000, 0x10000, 0x18000, 0x20000, 0x2a000};
    static char const *const modes[] = {"opaque", "transpen", "transmask"};
    for (int n = 0; n < 160; ++n)
    {
        u16 const w = u16(1 + rng() % 33), h = u16(1 + rng() % 20);
        std::vector<u8> tile(std::size_t(w) * h);
        // Values stay below 40, inside the 64 pens of one colour.
        for (auto &p : tile)
            p = u8(rng() % 40);
        // The element works on tile's buffer, so the vector is declared first and outlives it. The
        // colour base is 16 and each colour spans 64 pens, as the next line mirrors.
        gfx_element g(&pal, tile.data(), w, h, w, 1024, 16, 64);
        // The colour can exceed the number available, so the expected base wraps it by
        // color_count(). A wrapped colour of 2 gives 16 + 64 * 2 = 144, and the JSON carries only
        // the 64 pens from there.
        u32 const color = rng() % 40, base = 16 + 64 * (color % g.color_count());
        int const flipx = int(rng() & 1), flipy = int(rng() & 1);
        bool const zoom = (rng() & 1) != 0, prio = (rng() & 1) != 0;
        // Unzoomed cases go through the same zoom calls with a scale of exactly 1.0.
        u32 const scalex = zoom ? scales[rng() % 7] : 0x10000, scaley = zoom ? scales[rng() % 7] : 0x10000;
        // Positions run from -35 to 44 and from -25 to 34 on a 48 by 32 bitmap, so tiles are cut
        // at the edges or miss the bitmap altogether.
        s32 const x = s32(rng() % 80) - 35, y = s32(rng() % 60) - 25;
        // The clip is not empty and stays inside the bitmap: its right edge is 40 to 47 and its
        // bottom edge 24 to 31. These destinations have no slop to catch an overrun.
        rectangle clip(s32(rng() % 10), 40 + s32(rng() % 8), s32(rng() % 6), 24 + s32(rng() % 8));
        int const mode = int(rng() % 3);
        // The pen has the same range as the tile pixels, so it can match some. The mask has 32
        // bits while pixels reach 39, so values without a bit of their own are tried as well.
        u32 const pen = rng() % 40, mask = u32(rng()), pmask = u32(rng());
        bitmap_ind8 pri(48, 32);
        for (s32 py = 0; py < 32; ++py)
            for (s32 px = 0; px < 48; ++px)
                *pri.pix(py, px) = u8(rng());
        // Holds everything but the destination, which depends on the bitmap type. The priority
        // bitmap is saved here, before the draw can change it.
        std::string json = "{\"kind\": \"element\", \"name\": \"element " + std::to_string(n) +
                           "\", \"tile\": " + cases.array(tile.data(), {h, w}) + ", \"x\": " + std::to_string(x) +
                           ", \"y\": " + std::to_string(y) + ", \"flipx\": " + std::to_string(flipx) +
                           ", \"flipy\": " + std::to_string(flipy) + ", \"zoom\": " + (zoom ? "true" : "false") +
                           ", \"scalex\": " + std::to_string(scalex) + ", \"scaley\": " + std::to_string(scaley) +
                           ", \"clip\": " + clip_json(clip) + ", \"mode\": \"" + modes[mode] +
                           "\", \"pen\": " + std::to_string(pen) + ", \"mask\": " + std::to_string(mask) +
                           ", \"prio\": " + (prio ? "true" : "false") + ", \"pmask\": " + std::to_string(pmask) +
                           ", \"base\": " + std::to_string(base) +
                           ", \"pens\": " + cases.array(pal.pens() + base, {64}) + ", \"pri\": " + cases.bitmap(pri, 0);
        // A generic lambda, so one switch serves both bitmap types. In the priority calls pri and
        // pmask come before the pen or mask, which is last.
        auto draw = [&](auto &dest)
        {
            switch (mode)
            {
            case 0:
                if (prio)
                    g.prio_zoom_opaque(dest, clip, 0, color, flipx, flipy, x, y, scalex, scaley, pri, pmask);
                else
                    g.zoom_opaque(dest, clip, 0, color, flipx, flipy, x, y, scalex, scaley);
                break;
            case 1:
                if (prio)
                    g.prio_zoom_transpen(dest, clip, 0, color, flipx, flipy, x, y, scalex, scaley, pri, pmask, pen);
                else
                    g.zoom_transpen(dest, clip, 0, color, flipx, flipy, x, y, scalex, scaley, pen);
                break;
            default:
                if (prio)
                    g.prio_zoom_transmask(dest, clip, 0, color, flipx, flipy, x, y, scalex, scaley, pri, pmask, mask);
                else
                    g.zoom_transmask(dest, clip, 0, color, flipx, flipy, x, y, scalex, scaley, mask);
                break;
            }
        };
        // Odd cases draw to 32-bit bitmaps and even ones to 16-bit, 80 of each. In both branches
        // the destination is saved, drawn on, then saved again; priority is saved afterwards even
        // without prio, so an unwanted change to it would show.
        if (n % 2)
        {
            bitmap_rgb32 dest(48, 32);
            fill_random(dest, rng, 0, 0);
            json += ", \"dest\": " + cases.bitmap(dest, 0);
            draw(dest);
            cases.add(json + ", \"dest_after\": " + cases.bitmap(dest, 0) + ", \"pri_after\": " + cases.bitmap(pri, 0) +
                      "}");
        }
        else
        {
            bitmap_ind16 dest(48, 32);
            fill_random(dest, rng, 0, 0);
            json += ", \"dest\": " + cases.bitmap(dest, 0);
            draw(dest);
            cases.add(json + ", \"dest_after\": " + cases.bitmap(dest, 0) + ", \"pri_after\": " + cases.bitmap(pri, 0) +
                      "}");
        }
    }
    cases.finish();
    run_judge(tmp(""));
}

} // namespace
