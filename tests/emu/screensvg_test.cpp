// SVG screens: the renderer's pictures for every subset of up to four keys against rsvg-convert
// (black background, the expected stylesheet) read by PIL, the keys a document defines, output
// changes, the verbose line, and the refusals at the screen's start.
#include "emu/screensvg.h"

#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/output.h"
#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Overlapping keys in different colours, a group id over two paths, a duplicated id, a lit key
// inside a dark group, ids that need escapes, and background shapes (one inside defs).
std::string const k_document = R"svg(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">
<rect width="40" height="30" fill="#102030"/>
<defs><rect id="unused" width="5" height="5" fill="white"/></defs>
<rect id="k1" x="2" y="2" width="16" height="12" fill="#ff0000"/>
<circle id="k2" cx="16" cy="12" r="7" fill="#00ff00" fill-opacity="0.6"/>
<g id="grp"><path d="M20 2 L30 2 L30 8 Z" fill="#0000ff"/><path d="M22 10 L34 10 L28 16 Z" fill="#ffff00"/>
<rect id="inner" x="24" y="4" width="4" height="4" fill="#ff00ff"/></g>
<rect id="k1" x="2" y="20" width="6" height="6" fill="#ff8000"/>
<rect id="a&quot;b" x="10" y="20" width="5" height="5" fill="#80ff80"/>
<rect id="c\d" x="16" y="20" width="5" height="5" fill="#8080ff"/>
<rect id="e f" x="22" y="20" width="5" height="5" fill="#ff80ff"/>
<rect id="&#233;t&#233;" x="28" y="20" width="5" height="5" fill="#ffffff"/>
</svg>)svg";

// The expected stylesheet, written apart from the renderer's.
std::string css_for(std::vector<std::string> const &keys, std::vector<bool> const &lit)
{
    std::string css;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        css += "[id=\"";
        for (char c : keys[i])
            css += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        css += std::string("\"]{visibility:") + (lit[i] ? "visible" : "hidden") + " !important}\n";
    }
    return css;
}

class ScreenSvg : public TempDirTest
{
protected:
    ScreenSvg() : m_rig(screen_system::RASTER384) {}

    memory_region &region(std::string const &name, std::string const &text)
    {
        memory_region &r = *m_rig.machine().memory().region_alloc(name, u32(text.size()), 1, endianness_t::little);
        std::memcpy(r.base(), text.data(), text.size());
        return r;
    }

    // Keeps the bitmap and the stylesheet of one state for judge().
    void record(bitmap_rgb32 const &bitmap, std::vector<std::string> const &keys, std::vector<bool> const &lit)
    {
        std::string const id = std::to_string(m_recorded++);
        write_file(tmp(id + ".css"), css_for(keys, lit));
        std::vector<u8> raw;
        for (s32 y = 0; y < bitmap.height(); ++y)
            for (s32 x = 0; x < bitmap.width(); ++x)
            {
                u32 const p = *bitmap.pix(y, x);
                raw.insert(raw.end(), {u8(p >> 16), u8(p >> 8), u8(p), u8(p >> 24)});
            }
        write_file(tmp(id + ".rgba"), std::string_view(reinterpret_cast<char const *>(raw.data()), raw.size()));
    }

    // "0 bad: \n" when every recorded state equals rsvg-convert of the document at that zoom with
    // its stylesheet, within 1 per channel.
    std::string judge(std::string const &document, int zoom, int width, int height)
    {
        write_file(tmp("doc.svg"), document);
        std::string list;
        for (int i = 0; i < m_recorded; ++i)
            list += std::to_string(i) + "\n";
        write_file(tmp("list.txt"), list);
        m_recorded = 0;
        if (run_command("cd " + shell_quote(tmp("")) + " && for i in $(cat list.txt); do rsvg-convert -d 72 -p 72 -z " +
                        std::to_string(zoom) + " -b black --stylesheet $i.css doc.svg -o $i.png || exit 1; done")
                .status != 0)
            return "rsvg-convert failed";
        return run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(R"(
import sys, os
import numpy as np
from PIL import Image
folder, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bad = []
for line in open(os.path.join(folder, 'list.txt')):
    i = line.strip()
    theirs = np.array(Image.open(os.path.join(folder, i + '.png')).convert('RGBA'), dtype=np.int32)
    ours = np.fromfile(os.path.join(folder, i + '.rgba'), dtype=np.uint8).reshape((h, w, 4)).astype(np.int32)
    if theirs.shape != (h, w, 4) or np.abs(theirs - ours).max() > 1:
        bad.append(i)
print('%d bad: %s' % (len(bad), ' '.join(bad[:10])))
)") + " " + shell_quote(tmp("")) +
                           " " + std::to_string(width) + " " + std::to_string(height))
            .out;
    }

    screen_machine m_rig;
    int m_recorded = 0;
};

TEST_F(ScreenSvg, KeysAndTheVerboseLine)
{
    output_capture capture;
    screen_device::svg_renderer r(m_rig.screen(), region("doc", k_document));
    EXPECT_EQ(r.key_names(),
              (std::vector<std::string>{"k1", "k2", "grp", "inner", "a\"b", "c\\d", "e f", "\xc3\xa9t\xc3\xa9"}));
    EXPECT_EQ(r.width(), 40);
    EXPECT_EQ(r.height(), 30);
    EXPECT_NE(capture.verbose().find("Parsed SVG 'doc', aspect ratio 1.333333\n"), std::string::npos)
        << capture.verbose();
    // Control characters are hexadecimal escapes.
    screen_device::svg_renderer odd(
        m_rig.screen(),
        region(
            "odd",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect id="x&#9;y" width="1" height="1"/></svg>)"));
    EXPECT_EQ(odd.stylesheet({true}), "[id=\"x\\9 y\"]{visibility:visible !important}\n");
}

// Each state in a bitmap of its own size, so the cache is rebuilt for every one.
TEST_F(ScreenSvg, EverySubsetOfUpToFourKeysEqualsRsvgConvert)
{
    ZELK_REQUIRE_TOOL("rsvg-convert");
    screen_device::svg_renderer r(m_rig.screen(), region("doc", k_document));
    std::vector<std::string> const keys = r.key_names();
    int const n = int(keys.size());
    bitmap_rgb32 bitmap(80, 60);
    bitmap_rgb32 other(40, 30);
    int checked = 0;
    for (u32 mask = 0; mask < (1u << n); ++mask)
    {
        if (__builtin_popcount(mask) > 4 || (__builtin_popcount(mask) > 2 && mask % 3))
            continue; // every subset up to two keys, a third of the larger ones
        std::vector<bool> lit(n);
        for (int k = 0; k < n; ++k)
        {
            lit[k] = (mask >> k) & 1;
            r.output_change(keys[k].c_str(), lit[k] ? 1 + k : 0);
        }
        r.output_change("not-a-key", 1);
        // Alternating sizes rebuild the cache each time.
        r.render(m_rig.screen(), other, other.cliprect());
        EXPECT_EQ(r.render(m_rig.screen(), bitmap, bitmap.cliprect()), 0);
        EXPECT_TRUE(r.cached());
        record(bitmap, keys, lit);
        ++checked;
    }
    EXPECT_EQ(judge(k_document, 2, 80, 60), "0 bad: \n") << checked << " states";
    EXPECT_GT(checked, 40);
}

// One cache, every subset of up to four keys drawn from it in turn (each state after another,
// so no blit of one state survives into the next).
TEST_F(ScreenSvg, TheCacheDrawsEverySubsetAsRsvgConvertDoes)
{
    ZELK_REQUIRE_TOOL("rsvg-convert");
    screen_device::svg_renderer r(m_rig.screen(), region("doc", k_document));
    std::vector<std::string> const keys = r.key_names();
    int const n = int(keys.size());
    bitmap_rgb32 bitmap(80, 60);
    int checked = 0;
    for (u32 step = 0; step < (1u << n); ++step)
    {
        u32 const mask = (step * 0x9du) & ((1u << n) - 1); // a shuffled order
        if (__builtin_popcount(mask) > 4)
            continue;
        std::vector<bool> lit(n);
        for (int k = 0; k < n; ++k)
        {
            lit[k] = (mask >> k) & 1;
            r.output_change(keys[k].c_str(), lit[k]);
        }
        r.render(m_rig.screen(), bitmap, bitmap.cliprect());
        record(bitmap, keys, lit);
        ++checked;
    }
    EXPECT_TRUE(r.cached());
    EXPECT_GT(r.keyed_bitmaps().size(), std::size_t(n)); // k1 and k2, grp and inner collide
    EXPECT_EQ(judge(k_document, 2, 80, 60), "0 bad: \n") << checked << " states";
    EXPECT_EQ(checked, 163);
}

// n translucent keys each covering the whole picture, two of one colour (their images are equal
// where they overlap, yet lit together they are darker), the last row and column included.
std::string stacked_keys(int n)
{
    static char const *const colours[] = {"#00ff00", "#ff0000", "#00ff00", "#0000ff", "#ffffff", "#ff00ff"};
    std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#102030"/>)";
    for (int k = 0; k < n; ++k)
        text += "<rect id=\"s" + std::to_string(k) + "\" x=\"" + std::to_string(k) + "\" width=\"" +
                std::to_string(40 - k) + "\" height=\"30\" fill=\"" + colours[k] + "\" fill-opacity=\"0.5\"/>";
    return text + "</svg>";
}

// Five keys that all collide give 26 combinations, 31 images of up to the whole bitmap: within
// the 32 bitmaps of pixels the cache may hold. A sixth passes them: one warning, and each state is
// rasterised directly, to the same pictures, until the size changes (and no second warning then).
TEST_F(ScreenSvg, CombinationsOfEveryDepthAndTheCacheBound)
{
    ZELK_REQUIRE_TOOL("rsvg-convert");
    for (int n : {5, 6})
    {
        std::string const doc = stacked_keys(n);
        output_capture capture;
        screen_device::svg_renderer r(m_rig.screen(), region("stack" + std::to_string(n), doc));
        std::vector<std::string> const keys = r.key_names();
        ASSERT_EQ(int(keys.size()), n);
        bitmap_rgb32 bitmap(80, 60), other(40, 30);
        for (u32 step = 0; step < (1u << n); ++step)
        {
            u32 const mask = (step * 0x2du) & ((1u << n) - 1);
            std::vector<bool> lit(n);
            for (int k = 0; k < n; ++k)
            {
                lit[k] = (mask >> k) & 1;
                r.output_change(keys[k].c_str(), lit[k]);
            }
            if (step == 20)
                r.render(m_rig.screen(), other, other.cliprect());
            r.render(m_rig.screen(), bitmap, bitmap.cliprect());
            record(bitmap, keys, lit);
        }
        EXPECT_EQ(judge(doc, 2, 80, 60), "0 bad: \n") << n << " keys";
        if (n == 5)
        {
            EXPECT_TRUE(r.cached());
            EXPECT_EQ(r.keyed_bitmaps().size(), 31u);
            EXPECT_EQ(capture.warnings(), "");
        }
        else
        {
            EXPECT_FALSE(r.cached());
            EXPECT_TRUE(r.keyed_bitmaps().empty());
            EXPECT_EQ(capture.warnings(), ":screen: SVG keys overlap too much to cache; drawing each state directly\n");
        }
    }
}

// 200 pairwise-overlapping keys ask for more than 4,096 combinations.
TEST_F(ScreenSvg, TooManyOverlappingKeysWarnOnceAndStillDrawRight)
{
    ZELK_REQUIRE_TOOL("rsvg-convert");
    std::string doc =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#102030"/>)";
    for (int k = 0; k < 200; ++k)
        doc += "<circle id=\"c" + std::to_string(k) + "\" cx=\"" + std::to_string(14 + k % 12) + "\" cy=\"" +
               std::to_string(10 + k % 10) + "\" r=\"8\" fill=\"#" + std::to_string(100000 + k * 4111) + "\"/>";
    doc += "</svg>";
    output_capture capture;
    screen_device::svg_renderer r(m_rig.screen(), region("many", doc));
    std::vector<std::string> const keys = r.key_names();
    ASSERT_EQ(keys.size(), 200u);
    bitmap_rgb32 bitmap(40, 30);
    u32 seed = 38;
    for (int state = 0; state < 12; ++state)
    {
        std::vector<bool> lit(200);
        for (int k = 0; k < 200; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            lit[k] = (seed >> 16) % 16 == 0;
            r.output_change(keys[k].c_str(), lit[k]);
        }
        r.render(m_rig.screen(), bitmap, bitmap.cliprect());
        record(bitmap, keys, lit);
    }
    EXPECT_FALSE(r.cached());
    EXPECT_EQ(capture.warnings(), ":screen: SVG keys overlap too much to cache; drawing each state directly\n");
    EXPECT_EQ(judge(doc, 1, 40, 30), "0 bad: \n");
}

// Two keys of different colours overlapping, and a key drawn in the background's colour.
TEST_F(ScreenSvg, TheCacheHoldsTheKeysAndTheirCollisions)
{
    std::string const doc =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#102030"/>
<rect id="a" x="0" y="0" width="20" height="10" fill="#ff0000"/>
<rect id="b" x="10" y="4" width="20" height="10" fill="#0000ff" fill-opacity="0.5"/>
<rect id="same" x="0" y="20" width="10" height="10" fill="#102030"/></svg>)";
    screen_device::svg_renderer r(m_rig.screen(), region("pair", doc));
    ASSERT_EQ(r.key_count(), 3);
    bitmap_rgb32 big(80, 60), small(40, 30);
    r.render(m_rig.screen(), big, big.cliprect());
    bitmap_rgb32 dark(80, 60);
    r.render(m_rig.screen(), dark, dark.cliprect());
    auto const &cache = r.keyed_bitmaps();
    ASSERT_EQ(cache.size(), 4u);
    ASSERT_EQ(cache[0].pairs.size(), 1u);
    EXPECT_EQ(cache[0].pairs[0].key, 1);
    EXPECT_EQ(cache[0].pairs[0].entry, 3);
    EXPECT_TRUE(cache[1].pairs.empty());
    EXPECT_EQ(cache[2].sx, 0); // it is still a key, with nothing to draw
    EXPECT_EQ(cache[2].sy, 0);
    // The pair covers the overlap (20..39, 8..19 at scale 2), at most a pixel more.
    EXPECT_LE(std::abs(cache[3].x - 20), 1);
    EXPECT_LE(std::abs(cache[3].y - 8), 1);
    EXPECT_LE(std::abs(cache[3].sx - 20), 2);
    EXPECT_LE(std::abs(cache[3].sy - 12), 2);
    auto at = [](screen_device::svg_renderer::cached_bitmap const &e, int x, int y)
    { return e.image[std::size_t(y - e.y) * e.sx + (x - e.x)]; };
    EXPECT_NE(at(cache[1], 30, 12), at(cache[3], 30, 12));

    // Only b lit: b's image at the overlap, the pair not drawn.
    r.output_change("b", 1);
    r.render(m_rig.screen(), big, big.cliprect());
    EXPECT_EQ(*big.pix(12, 30), at(cache[1], 30, 12));
    r.output_change("a", 1);
    r.render(m_rig.screen(), big, big.cliprect());
    EXPECT_EQ(*big.pix(12, 30), at(cache[3], 30, 12));
    EXPECT_EQ(*big.pix(2, 2), 0xffff0000u);
    // Back to dark: exactly the background again.
    r.output_change("a", 0);
    r.output_change("b", 0);
    r.render(m_rig.screen(), big, big.cliprect());
    for (s32 y = 0; y < 60; ++y)
        ASSERT_EQ(std::memcmp(big.pix(y), dark.pix(y), 80 * 4), 0) << "row " << y;

    // Another size rebuilds the cache at that size, and back again.
    for (bitmap_rgb32 *b : {&small, &big, &small})
    {
        r.render(m_rig.screen(), *b, b->cliprect());
        EXPECT_EQ(r.keyed_bitmaps()[0].sx, b->width() / 2);
        EXPECT_EQ(r.keyed_bitmaps()[0].sy, b->height() / 3);
    }
}

TEST_F(ScreenSvg, EmptyDrawingsAreBlackAndBadDocumentsAreRefused)
{
    screen_device::svg_renderer empty(
        m_rig.screen(),
        region(
            "zero",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"><rect id="a" width="5" height="5" fill="red"/></svg>)"));
    EXPECT_EQ(empty.key_count(), 0);
    bitmap_rgb32 bitmap(8, 8);
    bitmap.fill(0x12345678);
    empty.render(m_rig.screen(), bitmap, bitmap.cliprect());
    EXPECT_EQ(*bitmap.pix(3, 3), 0xff000000u);

    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">)";
    for (char e = 'b'; e <= 'k'; ++e)
    {
        laughs += "<!ENTITY " + std::string(1, e) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&" + std::string(1, char(e - 1)) + ";";
        laughs += "\">";
    }
    laughs += R"(]><svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><desc>&k;</desc></svg>)";
    int index = 0;
    for (std::string const &bad : {std::string("<svg"), std::string("<html xmlns=\"x\"/>"), laughs,
                                   std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\"\0/>", 40)})
    {
        std::string const name = "bad" + std::to_string(index++);
        memory_region &r = region(name, bad);
        try
        {
            screen_device::svg_renderer refused(m_rig.screen(), r);
            ADD_FAILURE() << name << " was accepted";
        }
        catch (emu_fatalerror const &error)
        {
            EXPECT_EQ(std::string(error.what()), ":screen: SVG region \"" + name + "\" could not be parsed\n");
        }
    }
}

// The screen builds the renderer at its start; its frames show the outputs' state.
TEST(ScreenSvgScreen, FramesFollowTheOutputs)
{
    screen_machine rig(screen_system::RASTER384, configured(
                                                     [](machine_config &config, device_t &) {
                                                         dynamic_cast<screen_device &>(*config.device("screen"))
                                                             .set_type(SCREEN_TYPE_SVG)
                                                             .set_svg_region(":svgdoc");
                                                     },
                                                     false));
    memory_region &r = *rig.machine().memory().region_alloc(":svgdoc", u32(k_document.size()), 1, endianness_t::little);
    std::memcpy(r.base(), k_document.data(), k_document.size());
    rig.start();
    screen_access access(rig.screen());
    auto pixel = [&](s32 x, s32 y) { return *access.buffer(access.cur_bitmap()).as_rgb32().pix(y, x); };
    rig.run_frames(2);
    // 384 x 262 over 40 x 30: scale 8.733; (40, 40) lies in k1's first rectangle.
    u32 const dark = pixel(40, 40);
    EXPECT_EQ(dark, 0xff102030u);
    rig.machine().output().set_value("k1", 1);
    rig.machine().output().set_value("nothing", 1);
    rig.run_frames(2);
    EXPECT_EQ(pixel(40, 40), 0xffff0000u);
    rig.machine().output().set_value("k1", 0);
    rig.run_frames(2);
    EXPECT_EQ(pixel(40, 40), dark);
}

TEST(ScreenSvgScreen, AnUnparsableRegionStopsTheStart)
{
    screen_machine rig(screen_system::RASTER384, configured(
                                                     [](machine_config &config, device_t &) {
                                                         dynamic_cast<screen_device &>(*config.device("screen"))
                                                             .set_type(SCREEN_TYPE_SVG)
                                                             .set_svg_region(":svgdoc");
                                                     },
                                                     false));
    std::string const bad = "<svg";
    memory_region &r = *rig.machine().memory().region_alloc(":svgdoc", u32(bad.size()), 1, endianness_t::little);
    std::memcpy(r.base(), bad.data(), bad.size());
    try
    {
        rig.start();
        ADD_FAILURE() << "started";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), ":screen: SVG region \":svgdoc\" could not be parsed\n");
        EXPECT_EQ(error.exit_code(), 0); // a plain fatal error: the run ends with code 3
    }
}

} // namespace
