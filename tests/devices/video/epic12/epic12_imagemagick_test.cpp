// ImageMagick judges the blitter's copies: its built-in picture, every channel a multiple of 8
// so that 5-bit channels are exact, is uploaded and drawn mirrored, clipped, transparent and
// shown on the screen; each result, written as PPM, must equal what ImageMagick makes of the
// picture (compare -metric AE prints 0).
#include "epic12_model.h"
#include "epic12_rig.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

constexpr int W = 64, H = 48;

// Runs the ImageMagick tools and compares their pictures with regions of the frame buffer. The
// helpers pass everything through files in the test's temporary directory.
class Epic12ImageMagick : public TempDirTest
{
protected:
    void SetUp() override
    {
        for (std::string const &tool : {std::string(ZELK_CONVERT_IM6), std::string(ZELK_COMPARE_IM6)})
            if (tool.ends_with("NOTFOUND") || !std::filesystem::exists(tool))
            {
                // A missing tool fails the test only where CI is exactly "true"; elsewhere the
                // test is skipped.
                if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
                    FAIL() << "ImageMagick (convert-im6.q16, compare-im6.q16) is missing: scripts/install-deps";
                GTEST_SKIP() << "ImageMagick is missing";
            }
    }

    // Returns the exit status and the output as "status:output". A failing convert is reported
    // here, but compare also exits with 1 when two pictures merely differ, so its status is left
    // to the caller. The arguments reach the shell as they are, so callers must quote file names
    // and special characters.
    std::string im(std::string const &args, bool compare = false)
    {
        // compare prints its metric to the error stream, so that has to be merged into the
        // captured output.
        command_result const r =
            run_command(shell_quote(compare ? ZELK_COMPARE_IM6 : ZELK_CONVERT_IM6) + " " + args + " 2>&1");
        EXPECT_TRUE(compare || r.status == 0) << args << "\n" << r.out;
        return std::to_string(r.status) + ":" + r.out;
    }

    // A file that cannot be opened gives an empty vector, which the size checks in the test then
    // catch.
    std::vector<u8> read_bytes(std::string const &path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(file), {});
    }

    // The colour words of an RGB or RGBA dump; the flag from alpha where there is one.
    std::vector<u16> colours(std::vector<u8> const &bytes, int channels)
    {
        std::vector<u16> out;
        // An incomplete pixel at the end is ignored.
        for (std::size_t i = 0; i + std::size_t(channels) <= bytes.size(); i += std::size_t(channels))
        {
            // With three channels the test stops before it reads bytes[i + 3], which would belong
            // to the next pixel or lie past the end.
            bool const opaque = channels == 3 || bytes[i + 3] >= 128;
            out.push_back(
                u16((opaque ? 0x8000 : 0) | (bytes[i] >> 3) << 10 | (bytes[i + 1] >> 3) << 5 | (bytes[i + 2] >> 3)));
        }
        return out;
    }

    // Expects exit status 0 and no differing pixel. The decoded pictures are compared, so a PPM
    // can be held against a PNG.
    void expect_same(std::string const &ours, std::string const &expected)
    {
        EXPECT_EQ("0:0", im("-metric AE " + shell_quote(ours) + " " + shell_quote(expected) + " null:", true))
            << ours << " against " << expected;
    }

    void region_ppm(epic12_device &b, std::string const &name, int x, int y, int w = W, int h = H)
    {
        ASSERT_TRUE(epic12_model::write_ppm(tmp(name), b.frame_buffer().pix(y) + x, epic12_device::FB_WIDTH, w, h));
    }
};

TEST_F(Epic12ImageMagick, CopiesFlipsClipsTransparencyAndScreen)
{
    std::string const src = tmp("src.png"), srca = tmp("srca.png");
    // Each channel is rounded down to a multiple of 8: 77 becomes 72. Dropping the low three bits
    // later then loses nothing.
    im("rose: -resize 64x48! -fx 'floor(u*255/8)*8/255' -depth 8 " + shell_quote(src));
    im(shell_quote(src) + " -depth 8 rgb:" + shell_quote(tmp("src.rgb")));
    // Pixels with red below one half become transparent, the others opaque.
    im(shell_quote(src) + " -alpha set -channel A -fx 'r<0.5?0:1' +channel -depth 8 " + shell_quote(srca));
    im(shell_quote(srca) + " -depth 8 rgba:" + shell_quote(tmp("srca.rgba")));
    std::vector<u16> const opaque = colours(read_bytes(tmp("src.rgb")), 3);
    std::vector<u16> const alpha = colours(read_bytes(tmp("srca.rgba")), 4);
    // The raw dumps carry no header, so their length is the only check on the size.
    ASSERT_EQ(std::size_t(W * H), opaque.size());
    ASSERT_EQ(std::size_t(W * H), alpha.size());

    epic12_rig rig;
    epic12_device &b = rig.blitter();
    list_builder l(rig.program(), EPIC12_RAM);
    // The uploads come first in the list because the draws read their pixels from the frame
    // buffer.
    l.upload(0, 0, W, H, opaque).upload(0, 100, W, H, alpha).clip(0);

    // Flips through the simple member and through table entry 0 (s0/31 with d0/0 copies too).
    struct flip
    {
        u16 attr;
        char const *im;
    };
    // The bit 0x800 mirrors the columns and 0x400 the rows; both together equal a turn by 180
    // degrees.
    flip const flips[] = {{0x000, ""}, {0x800, "-flop"}, {0x400, "-flip"}, {0xc00, "-rotate 180"}};
    for (int i = 0; i < 4; i++)
        for (int blend = 0; blend < 2; blend++)
        {
            list_builder::draw_cmd d;
            d.attr = u16(flips[i].attr | (blend ? 0x200 : 0));
            d.sa = 31;
            d.da = 0;
            // Steps of 100 exceed the 64 x 48 sprite, so the eight results do not overlap.
            d.dst_x = u16(200 + 100 * i);
            d.dst_y = u16(100 * blend);
            d.w = W;
            d.h = H;
            l.draw(d);
        }
    // A draw window from (1010, 1005) cuts the sprite at (1000, 1000) at the left and top.
    list_builder::draw_cmd cut;
    cut.dst_x = 1000;
    cut.dst_y = 1000;
    cut.w = W;
    cut.h = H;
    // The window applies to this sprite alone: clip(1) goes just before it and clip(0) follows.
    l.clip(1).draw(cut);
    // Transparency over #102030.
    l.clip(0).fill(0, 300, W, H, u16(0x8000 | (0x10 >> 3) << 10 | (0x20 >> 3) << 5 | (0x30 >> 3)));
    list_builder::draw_cmd t;
    t.attr = 0x100;
    // Row 100 is where the upload with the flags begins.
    t.src_y = 100;
    t.dst_y = 300;
    t.w = W;
    t.h = H;
    l.draw(t).end();
    rig.start_list(EPIC12_RAM, 1010, 1005);
    // The same cut of the mirrored sprite, in a second list with its window 100 columns on.
    cut.attr = 0x800;
    // The window moves by the same 100 columns, so again 10 columns and 5 rows are cut.
    cut.dst_x = 1100;
    list_builder(rig.program(), EPIC12_RAM + 0x100000).clip(1).draw(cut).end();
    rig.start_list(EPIC12_RAM + 0x100000, 1110, 1005);
    bitmap_rgb32 screen(320, 240);
    rig.reg_w(epic12_device::REG_SCROLL_0_X, 40);
    rig.reg_w(epic12_device::REG_SCROLL_0_Y, 24);
    b.draw_screen(screen, rectangle(0, 319, 0, 239));

    for (int i = 0; i < 4; i++)
    {
        std::string const expected = tmp("flip" + std::to_string(i) + ".png");
        im(shell_quote(src) + " " + flips[i].im + " " + shell_quote(expected));
        for (int blend = 0; blend < 2; blend++)
        {
            std::string const name = "ours" + std::to_string(i) + "_" + std::to_string(blend) + ".ppm";
            region_ppm(b, name, 200 + 100 * i, 100 * blend);
            expect_same(tmp(name), expected);
        }
    }
    {
        region_ppm(b, "clip0.ppm", 1000, 1000);
        std::string const expected = tmp("clip0.png");
        // The window leaves 64 - 10 = 54 columns and 48 - 5 = 43 rows. The canvas is black because
        // the cut part of the frame buffer was never drawn on.
        im("-size 64x48 xc:black \\( " + shell_quote(src) +
           " -crop 54x43+10+5 +repage \\) -geometry +10+5 -composite " + shell_quote(expected));
        expect_same(tmp("clip0.ppm"), expected);
    }
    {
        // Mirrored, then cut: the image is not shifted.
        region_ppm(b, "clip1.ppm", 1100, 1000);
        std::string const expected = tmp("clip1.png");
        // -flop must come before -crop. The first visible column is then column 10 of the mirrored
        // picture, which is source column 53.
        im("-size 64x48 xc:black \\( " + shell_quote(src) +
           " -flop -crop 54x43+10+5 +repage \\) -geometry +10+5 -composite " + shell_quote(expected));
        expect_same(tmp("clip1.ppm"), expected);
    }
    {
        region_ppm(b, "trans.ppm", 0, 300);
        std::string const expected = tmp("trans.png");
        // 0x10, 0x20 and 0x30 are multiples of 8, so the fill colour survives the 5-bit channels
        // exactly.
        im("-size 64x48 xc:'#102030' " + shell_quote(srca) + " -compose over -composite -alpha off " +
           shell_quote(expected));
        expect_same(tmp("trans.ppm"), expected);
    }
    {
        // The reference is cut from the frame buffer itself; 400 x 300 covers the scrolled screen,
        // which ends at column 360 and row 264.
        region_ppm(b, "fb.ppm", 0, 0, 400, 300);
        ASSERT_TRUE(epic12_model::write_ppm(tmp("screen.ppm"), screen.pix(0), screen.rowpixels(), 320, 240));
        std::string const expected = tmp("screen.png");
        im(shell_quote(tmp("fb.ppm")) + " -crop 320x240+40+24 +repage " + shell_quote(expected));
        expect_same(tmp("screen.ppm"), expected);
    }
}

} // namespace
} // namespace zelk::test
