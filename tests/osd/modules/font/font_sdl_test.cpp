/*
 * Runs the SDL font module against the host's fontconfig and takes the expected answers from
 * outside it: fc-match and fc-list for files and families, Python's imaging library for glyph
 * widths. The fixture creates and initialises a module for each test, and alloc() hands out fonts
 * that the tests open, draw from and reopen. Tests that add a font file to the process-wide
 * fontconfig configuration clear it again on exit. The last two tests use no fixture and check how
 * font modules register and which one is selected by default.
 */
#include "osd/modules/font/font_sdl.h"

#include "lib/util/bitmap.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using families = std::vector<std::pair<std::string, std::string>>;

// Fonts a test adds to the running configuration leave it with the test.
struct app_fonts_cleared
{
    // Null stands for the current configuration of the process, which later tests in the same run
    // share.
    ~app_fonts_cleared() { FcConfigAppFontClear(nullptr); }
};

struct FontSdl : ::testing::Test
{
    void SetUp() override
    {
        ZELK_REQUIRE_TOOL("fc-match");
        ASSERT_EQ(module->init(osd_options()), 0);
        fonts = dynamic_cast<font_module *>(module.get());
        ASSERT_NE(fonts, nullptr);
    }

    // A unique_ptr cannot be cast down in place, so ownership is released from the base pointer
    // and taken up by one of the concrete type.
    std::unique_ptr<osd_font_sdl> alloc()
    {
        std::unique_ptr<osd_font> font = fonts->font_alloc();
        auto *const sdl = dynamic_cast<osd_font_sdl *>(font.get());
        EXPECT_NE(sdl, nullptr);
        font.release();
        return std::unique_ptr<osd_font_sdl>(sdl);
    }

    // fc-match prints its best substitute for an unknown family, so a file name coming back does
    // not prove that the family is installed. The pattern is quoted because family names contain
    // spaces.
    static std::string fc_match_file(std::string const &pattern)
    {
        return zelk::test::run_command("fc-match -f '%{file}' " + zelk::test::shell_quote(pattern)).out;
    }

    // Pixels with the alpha set in the glyph's bitmap.
    static int ink(osd_font_sdl &font, char32_t ch)
    {
        bitmap_argb32 bitmap;
        std::int32_t width = 0, xoffs = 0, yoffs = 0;
        if (!font.get_bitmap(ch, bitmap, width, xoffs, yoffs))
            return 0;
        int count = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                count += bitmap.pix(y, x)[0] == 0xFFFFFFFFu;
        return count;
    }

    std::unique_ptr<osd_module> module = FONT_SDL();
    font_module *fonts = nullptr;
};

TEST_F(FontSdl, ListsTheScalableFamiliesFontconfigLists)
{
    // The format prints each family name of a font on its own line, and sort -u in the C locale
    // orders them by byte without duplicates. The comparison below is ordered, so the module has
    // to return its list in that same order.
    auto const listed =
        zelk::test::run_command("fc-list :scalable=true --format '%{[]family{%{family}\\n}}' | LC_ALL=C sort -u");
    ASSERT_EQ(listed.status, 0);
    families expected;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            expected.emplace_back(line, line);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());

    families result;
    EXPECT_TRUE(fonts->get_font_families("/ignored/path", result));
    EXPECT_EQ(result, expected);
}

TEST_F(FontSdl, OpensOnlyTheFamilyAskedFor)
{
    auto const font = alloc();
    // No successful open gives -7, so finding it again after a failure shows that height was not
    // written.
    int height = -7;
    ASSERT_TRUE(font->open("", "dejavu sans[B]", height));
    EXPECT_EQ(font->file(), fc_match_file("dejavu sans:bold"));
    EXPECT_EQ(height, 201);

    // The lower-case word alone stands for DejaVu Sans; "Default" and "default[B]" are refused
    // further down.
    ASSERT_TRUE(font->open("", "default", height));
    EXPECT_EQ(font->file(), fc_match_file("DejaVu Sans"));
    EXPECT_EQ(height, 201);
    EXPECT_GT(font->y_ppem(), 0u);

    // Style suffixes may repeat and may be in lower case; both of these together ask for the same
    // oblique face as one would.
    ASSERT_TRUE(font->open("", "DejaVu Sans[i][I]", height));
    EXPECT_EQ(font->file(), fc_match_file("DejaVu Sans:oblique"));

    // fontconfig offers a substitute for each of these; none is taken, and height stays.
    std::string invalid_utf8 = "DejaVu\xff\xfe Sans";
    // Colons and equals signs are fontconfig pattern syntax, but here they count as part of a
    // literal family name, so "DejaVu Sans:bold" is refused although "DejaVu Sans[B]" would name a
    // real face.
    for (std::string const name :
         {"NoSuchFont", "default[B]", "[B][I]", "", "DejaVu Sans:bold", "a=b", "Default", invalid_utf8.c_str()})
    {
        SCOPED_TRACE(name);
        EXPECT_NE(fc_match_file(name), "");
        height = -7;
        EXPECT_FALSE(font->open("", name, height));
        EXPECT_EQ(height, -7);
        // On the first round the oblique face from above is still open, so this also shows that a
        // failed open drops the earlier face.
        EXPECT_EQ(font->file(), "");
        EXPECT_EQ(font->y_ppem(), 0u);
    }
    height = -7;
    EXPECT_FALSE(font->open("", std::string(65536, 'x'), height));
    EXPECT_EQ(height, -7);

    // A failed open leaves the font closed but usable.
    EXPECT_TRUE(font->open("", "DejaVu Sans", height));
    font->close();
    bitmap_argb32 bitmap;
    std::int32_t width = 5, xoffs = 0, yoffs = 0;
    // A closed font refuses to draw but still writes the width, which goes from 5 to 0.
    EXPECT_FALSE(font->get_bitmap('A', bitmap, width, xoffs, yoffs));
    EXPECT_EQ(width, 0);
}

TEST_F(FontSdl, RefusesABitmapOnlyFamily)
{
    std::string const pcf = "/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz";
    if (!std::filesystem::exists(pcf))
        GTEST_SKIP() << "xfonts-base is not installed";
    // Declared before the font is added, so the configuration is cleared even when an assertion
    // leaves the test early.
    app_fonts_cleared const cleared;
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<FcChar8 const *>(pcf.c_str())));
    // The font was added to this process only, so fc-match in a child process would not know it;
    // fc-scan reads the family from the file itself.
    auto const named = zelk::test::run_command("fc-scan -f '%{family[0]}' " + zelk::test::shell_quote(pcf));
    ASSERT_EQ(named.status, 0);
    ASSERT_FALSE(named.out.empty());

    auto const font = alloc();
    int height = -7;
    EXPECT_FALSE(font->open("", named.out, height));
    EXPECT_EQ(height, -7);
    families result;
    ASSERT_TRUE(fonts->get_font_families("", result));
    EXPECT_EQ(std::count(result.begin(), result.end(), std::make_pair(named.out, named.out)), 0);
}

// A face of its own family, renamed in place (same length, both name encodings) from an
// installed file: fontconfig lists it, and once the file is gone it no longer opens.
TEST_F(FontSdl, AMatchedFileThatIsGoneDoesNotOpen)
{
    std::string const source = fc_match_file("DejaVu Math TeX Gyre");
    // The file name is checked because fc-match would name some other font if this one were
    // absent.
    if (source.find("DejaVuMathTeXGyre") == std::string::npos)
        GTEST_SKIP() << "fonts-dejavu-extra is not installed";
    std::string bytes = zelk::test::read_file(source);
    ASSERT_FALSE(bytes.empty());
    // Replaces each occurrence and returns how many there were. The search resumes after the new
    // text, and the equal lengths keep the offsets stored inside the font file valid.
    auto const rename = [&bytes](std::string const &from, std::string const &to)
    {
        int count = 0;
        for (std::size_t pos = 0; (pos = bytes.find(from, pos)) != std::string::npos; pos += to.size(), ++count)
            bytes.replace(pos, from.size(), to);
        return count;
    };
    // Puts a zero byte before each character, so "De" becomes 00 44 00 65. That is big-endian
    // UTF-16 for ASCII text only.
    auto const utf16 = [](std::string const &text)
    {
        std::string wide;
        for (char c : text)
            wide += std::string{'\0', c};
        return wide;
    };
    std::string const family = "DejaVu Math TeX Gyre", renamed = "Zelkgo Math TeX Gyre";
    ASSERT_GT(rename(family, renamed) + rename(utf16(family), utf16(renamed)), 0);
    zelk::test::temp_folder folder;
    std::string const copy = folder / "renamed.ttf";
    zelk::test::write_file(copy, bytes);
    // Destroyed before the folder above, so the configuration lets go of the font before its
    // folder goes away.
    app_fonts_cleared const cleared;
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<FcChar8 const *>(copy.c_str())));

    auto const font = alloc();
    int height = -7;
    ASSERT_TRUE(font->open("", renamed, height));
    EXPECT_EQ(font->file(), copy);
    font->close();
    // The configuration still lists the family, so the next open finds a match and has to fail on
    // the file itself.
    std::filesystem::remove(copy);
    height = -7;
    EXPECT_FALSE(font->open("", renamed, height));
    EXPECT_EQ(height, -7);
    EXPECT_EQ(font->file(), "");
}

TEST_F(FontSdl, GlyphsFillTheCellAndMatchFreeTypeThroughPil)
{
    auto const font = alloc();
    int height = 0;
    ASSERT_TRUE(font->open("", "DejaVu Sans", height));

    // Prints the width of the inked box of each character from 33 to 126, one per line, drawn in
    // one-bit mode to match the module's unsmoothed glyphs.
    std::string const script =
        "import sys\n"
        "from PIL import ImageFont\n"
        "f = ImageFont.truetype(sys.argv[1], int(sys.argv[2]))\n"
        "for c in range(33, 127):\n"
        "    print(f.getmask(chr(c), mode='1').getbbox()[2] - f.getmask(chr(c), mode='1').getbbox()[0])\n";
    // The size passed is y_ppem(), not height: height is that of the whole cell, while the script
    // needs the pixel size at which the face is scaled.
    auto const judged =
        zelk::test::run_command("/usr/bin/python3 -c " + zelk::test::shell_quote(script) + " " +
                                zelk::test::shell_quote(font->file()) + " " + std::to_string(font->y_ppem()));
    if (judged.status != 0)
        GTEST_SKIP() << "python3-pil is not available";
    std::istringstream widths(judged.out);
    std::int32_t first_yoffs = -1;

    // The range and order must match the script's, because each round reads one width from its
    // output.
    for (char32_t ch = 33; ch < 127; ++ch)
    {
        SCOPED_TRACE(char(ch));
        bitmap_argb32 bitmap;
        std::int32_t width = 0, xoffs = 0, yoffs = 0;
        ASSERT_TRUE(font->get_bitmap(ch, bitmap, width, xoffs, yoffs));
        EXPECT_GT(width, 0);
        EXPECT_EQ(bitmap.height(), height);
        bool inked_left = false, inked_right = false;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
            {
                std::uint32_t const pixel = bitmap.pix(y, x)[0];
                // Only opaque white and fully transparent white may occur, so there are no
                // intermediate alpha values.
                ASSERT_TRUE(pixel == 0xFFFFFFFFu || pixel == 0x00FFFFFFu) << std::hex << pixel;
                inked_left |= x == 0 && pixel == 0xFFFFFFFFu;
                inked_right |= x == bitmap.width() - 1 && pixel == 0xFFFFFFFFu;
            }
        // Ink in both the first and the last column means the bitmap is cropped to the glyph
        // sideways, which makes its width comparable with the script's box.
        EXPECT_TRUE(inked_left && inked_right);
        EXPECT_GE(xoffs, -width);
        EXPECT_LE(xoffs, width);
        // The rows below the baseline are the font's, the same for every glyph.
        EXPECT_GE(yoffs, 0);
        EXPECT_LT(yoffs, height);
        // The starting -1 marks the offset as not yet taken; the first glyph's value then becomes
        // the reference for the rest.
        if (first_yoffs < 0)
            first_yoffs = yoffs;
        EXPECT_EQ(yoffs, first_yoffs);
        int pil_width = -1;
        ASSERT_TRUE(widths >> pil_width);
        EXPECT_LE(std::abs(bitmap.width() - pil_width), 1) << "PIL " << pil_width;
    }
}

TEST_F(FontSdl, BlankAndInvalidCodePoints)
{
    auto const font = alloc();
    int height = 0;
    ASSERT_TRUE(font->open("", "DejaVu Sans", height));

    bitmap_argb32 bitmap;
    std::int32_t width = 0, xoffs = 123, yoffs = 456;
    // A space has an advance width but no pixels, so the call returns false with a positive width
    // and leaves the bitmap and both offsets alone.
    EXPECT_FALSE(font->get_bitmap(' ', bitmap, width, xoffs, yoffs));
    EXPECT_GT(width, 0);
    EXPECT_FALSE(bitmap.valid());
    EXPECT_EQ(xoffs, 123);
    EXPECT_EQ(yoffs, 456);

    // The two ends of the surrogate range, the first value past the last Unicode code point, and
    // the largest 32-bit value.
    for (char32_t const ch : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)})
    {
        SCOPED_TRACE(std::uint32_t(ch));
        width = 9;
        EXPECT_FALSE(font->get_bitmap(ch, bitmap, width, xoffs, yoffs));
        EXPECT_EQ(width, 0);
        EXPECT_FALSE(bitmap.valid());
    }
    // U+0000 and a code point the face lacks are drawn like any glyph, whatever that is.
    for (char32_t const ch : {char32_t(0), char32_t(0x10FFFD)})
    {
        // A new bitmap each round, so valid() tells about this call alone.
        bitmap_argb32 fresh;
        width = -1;
        bool const drawn = font->get_bitmap(ch, fresh, width, xoffs, yoffs);
        EXPECT_GE(width, 0);
        EXPECT_EQ(drawn, fresh.valid());
        if (drawn)
        {
            EXPECT_EQ(fresh.height(), height);
        }
    }
}

TEST_F(FontSdl, ObliqueAndSynthesisedBoldDrawMoreInk)
{
    if (fc_match_file("DejaVu Math TeX Gyre").find("DejaVuMathTeXGyre") == std::string::npos)
        GTEST_SKIP() << "fonts-dejavu-extra is not installed";
    auto const plain = alloc(), styled = alloc();
    int height = 0;
    struct
    {
        char const *plain;
        char const *styled;
    } const cases[] = {{"DejaVu Sans", "DejaVu Sans[I]"}, {"DejaVu Math TeX Gyre", "DejaVu Math TeX Gyre[B]"}};
    // The math pair has to stay last, because the check after the loop compares the files its
    // opens left in the two fonts.
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.styled);
        ASSERT_TRUE(plain->open("", c.plain, height));
        ASSERT_TRUE(styled->open("", c.styled, height));
        EXPECT_GT(ink(*styled, 'l'), ink(*plain, 'l'));
    }
    // The math family has one face: the bold one is the same file, emboldened.
    EXPECT_EQ(plain->file(), styled->file());
}

TEST(FontShells, DeclineWithTheirOwnLines)
{
    struct
    {
        module_type creator;
        char const *name;
        char const *line;
    } const rows[] = {
        {FONT_OSX, "osx", ""},
        {FONT_WINDOWS, "win", "GDI is not available on this host\n"},
        {FONT_DWRITE, "dwrite", "DirectWrite is not available on this host\n"},
    };
    osd_options const options;
    for (auto const &row : rows)
    {
        SCOPED_TRACE(row.name);
        {
            auto const module = row.creator();
            EXPECT_EQ(module->kind(), "uifontprovider");
            EXPECT_EQ(module->name(), row.name);
            EXPECT_EQ(dynamic_cast<font_module *>(module.get()), nullptr);
            EXPECT_EQ(module->init(options), -1);
        }
        // Capturing starts after the direct init() above, so the expected text covers a single
        // registration.
        zelk::test::output_capture output;
        osd_module_manager manager;
        manager.register_module(row.creator);
        EXPECT_EQ(output.verbose(), std::string(row.line) + "===> not supported " + row.name + " uifontprovider\n");
        EXPECT_EQ(manager.get_module_generic("uifontprovider", row.name), nullptr);
    }
}

TEST(FontShells, AutoPicksSdl)
{
    zelk::test::output_capture output;
    osd_options const options;
    osd_module_manager manager;
    for (module_type const creator : {FONT_OSX, FONT_WINDOWS, FONT_DWRITE, FONT_SDL, FONT_NONE})
        manager.register_module(creator);
    // No option is set here. The first three creators decline on this host, which leaves sdl as
    // the earliest registered module, ahead of none.
    osd_module *const selected = manager.select_module_options(options, "uifontprovider");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->name(), "sdl");
    EXPECT_NE(dynamic_cast<font_module *>(selected), nullptr);
    int count = 0;
    char const *names[8];
    manager.get_module_names("uifontprovider", 8, count, names);
    // The array starts uninitialised, so the count has to be confirmed before its entries are
    // read.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "sdl");
    EXPECT_STREQ(names[1], "none");
}

} // namespace
