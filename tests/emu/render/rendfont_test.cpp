// Render fonts: the BDF reader against FreeType and against malformed text, the BDC cache and
// its safe writing, the built-in fonts, host fonts, metrics and the command glyphs.
#include "emu/render/rendfont.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendersw.h"

#include "lib/util/corefile.h"
#include "lib/util/coreutil.h"
#include "lib/util/ioprocs.h"
#include "lib/util/png.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/font_module.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <limits>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using zelk::test::output_capture;
using zelk::test::temp_folder;
using zelk::test::test_machine;

std::string read_file(std::string const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(std::string const &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string source_path(std::string_view name)
{
    return std::string(ZELK_SOURCE_DIR) + "/src/emu/render/fonts/" + std::string(name);
}

// A rig whose font path is a fresh folder.
struct font_rig
{
    temp_folder folder;
    test_machine rig{driver_rigplain,
                     [this](emu_options &o) { o.set_value("fontpath", folder.str(), OPTION_PRIORITY_CMDLINE); }};
    render_manager &render() { return rig.machine().render(); }
    std::string path(std::string_view name) const { return folder / name; }
};

// The BDC stream of a font, through a file.
std::string save_to_bytes(render_font &font, temp_folder &folder, u64 length = 0, u32 hash = 0)
{
    std::string const path = folder / "out.bdc";
    util::core_file::ptr file;
    EXPECT_FALSE(util::core_file::open(path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
    EXPECT_TRUE(font.save_cached(*file, length, hash));
    file.reset();
    return read_file(path);
}

bool load_bytes(render_font &font, std::string const &bytes)
{
    font.clear();
    util::random_read::ptr const reader = util::ram_read(bytes.data(), bytes.size());
    return font.load_cached(*reader, 0, 0);
}

// A small BDF: the header, then the glyph blocks as written.
std::string bdf(std::string_view glyphs, int count, std::string_view props = "",
                std::string_view bbox = "FONTBOUNDINGBOX 8 10 0 -2\n")
{
    std::string text = "STARTFONT 2.1\nFONT test\n";
    text += bbox;
    text += props;
    text += "CHARS " + std::to_string(count) + "\n";
    text += glyphs;
    text += "ENDFONT\n";
    return text;
}

std::string glyph(int code, std::string_view bbx = "8 2 0 0", std::string_view rows = "FF\n81\n",
                  std::string_view dwidth = "8 0")
{
    return "STARTCHAR g\nENCODING " + std::to_string(code) + "\nDWIDTH " + std::string(dwidth) + "\nBBX " +
           std::string(bbx) + "\nBITMAP\n" + std::string(rows) + "ENDCHAR\n";
}

// The glyph's foreground as text rows ('#' set, '.' clear or outside), in the font's rows.
std::vector<std::string> foreground(render_font::glyph const &g)
{
    std::vector<std::string> rows;
    for (int y = 0; y < g.bitmap.height(); ++y)
    {
        std::string row;
        for (int x = 0; x < g.bitmap.width(); ++x)
            row += (g.bitmap.pix(y)[x] == render_font::PIXEL_FOREGROUND) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

//**************************************************************************
//  The BDF reader against FreeType
//**************************************************************************

// Converts a font of xfonts-base into the folder with pcf2bdf; empty when that fails.
std::string convert_pcf(temp_folder &folder, std::string const &name)
{
    std::string const bdfpath = folder / (name + ".bdf");
    std::string const cmd = "zcat /usr/share/fonts/X11/misc/" + name + ".pcf.gz > " +
                            zelk::test::shell_quote(folder / (name + ".pcf")) + " && pcf2bdf -o " +
                            zelk::test::shell_quote(bdfpath) + " " + zelk::test::shell_quote(folder / (name + ".pcf"));
    if (std::system(cmd.c_str()) != 0)
        return {};
    return bdfpath;
}

// Every glyph of our font equals FreeType's mono rendering, placed by the row rule, with the
// same metrics, the same set of code points and the same default character.
void compare_with_freetype(render_font &font, std::string const &bdfpath, bool cached)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, bdfpath.c_str(), 0, &face), 0) << bdfpath;
    ASSERT_EQ(FT_Select_Size(face, 0), 0);

    BDF_PropertyRec prop;
    if (FT_Get_BDF_Property(face, "DEFAULT_CHAR", &prop) == 0)
    {
        EXPECT_EQ(font.default_char(), int(prop.u.integer)) << bdfpath;
    }

    std::map<u32, bool> ftcodes;
    FT_UInt index;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
        ftcodes[u32(code)] = true;

    int loaded = 0;
    int mismatches = 0;
    for (u32 code = 0; code <= 0x10FFFF; ++code)
    {
        render_font::glyph const *const entered = font.find_loaded(code);
        if (!entered || entered->advance < 0)
            continue;
        if (cached && entered->advance == 0)
            continue;
        ++loaded;
        if (!ftcodes.count(code))
        {
            ADD_FAILURE() << bdfpath << ": U+" << std::hex << code << " not in FreeType's charmap";
            continue;
        }
        // Every font shows the command glyphs in their range, whatever its own are.
        if (code >= render_font::COMMAND_GLYPH_FIRST &&
            code < render_font::COMMAND_GLYPH_FIRST + render_font::COMMAND_GLYPH_COUNT)
            continue;
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        FT_GlyphSlot const slot = face->glyph;
        render_font::glyph const &g = font.get_char(code);
        EXPECT_EQ(g.advance, int(slot->advance.x >> 6)) << std::hex << code;
        if (slot->bitmap.width != 0 && slot->bitmap.rows != 0)
        {
            EXPECT_EQ(g.x_offset, slot->bitmap_left) << std::hex << code;
            EXPECT_EQ(g.y_offset + g.box_height, slot->bitmap_top) << std::hex << code;
        }
        // FreeType's bitmap placed in the font's rows by the row rule.
        int const h = font.pixel_height();
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < g.bitmap.width(); ++x)
            {
                int const by = y - (h + font.y_offset() - g.y_offset - g.box_height);
                bool ft = false;
                if (by >= 0 && by < int(slot->bitmap.rows) && x < int(slot->bitmap.width))
                    ft = (slot->bitmap.buffer[by * slot->bitmap.pitch + x / 8] >> (7 - x % 8)) & 1;
                bool const ours = g.bitmap.pix(y)[x] == render_font::PIXEL_FOREGROUND;
                if (ft != ours && ++mismatches < 10)
                    ADD_FAILURE() << bdfpath << ": U+" << std::hex << code << " differs at " << std::dec << x << ","
                                  << y;
            }
        }
    }
    if (!cached)
    {
        EXPECT_EQ(std::size_t(loaded), ftcodes.size()) << bdfpath;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST(RenderFontJudge, XfontsBaseAgainstFreeType)
{
    ZELK_REQUIRE_TOOL("pcf2bdf");
    font_rig rig;
    for (char const *name : {"6x13", "9x18", "10x20"})
    {
        std::string const path = convert_pcf(rig.folder, name);
        ASSERT_FALSE(path.empty()) << name;
        render_font font(rig.render(), nullptr);
        ASSERT_TRUE(font.load_bdf_text(read_file(path))) << name;
        compare_with_freetype(font, path, false);
    }
}

TEST(RenderFontJudge, BuiltinFontsAgainstTheirSources)
{
    font_rig rig;
    render_font font(rig.render(), nullptr);
    compare_with_freetype(font, source_path("uismall.bdf"), true);
}

//**************************************************************************
//  Malformed BDF
//**************************************************************************

TEST(RenderFontBdf, Messages)
{
    std::string const g = glyph(65);
    struct row
    {
        std::string text;
        char const *error; // null: loads
    } const rows[] = {
        {"COMMENT nothing\n", "render_font::load_bdf: expected STARTFONT\n"},
        {"STARTFONT 2.1\nFONTBOUNDINGBOX 8 10 0 -2\n", "render_font::load_bdf: no glyph section found\n"},
        {bdf("", 0, "FONTBOUNDINGBOX 8 10 0 -2\n"),
         "render_font::load_bdf: found additional bounding box \"8 10 0 -2\"\n"},
        {bdf("", 0, "", "FONTBOUNDINGBOX 8 10 0\n"),
         "render_font::load_bdf: failed to parse bounding box \"8 10 0\"\n"},
        {bdf("", 0, "", "FONTBOUNDINGBOX 0 10 0 -2\n"), "render_font::load_bdf: bounding box is invalid\n"},
        {bdf("", 0, "", "FONTBOUNDINGBOX 8 65536 0 -2\n"), "render_font::load_bdf: bounding box is invalid\n"},
        {bdf("", 0, "", "FONTBOUNDINGBOX 8 10 0 -32769\n"), "render_font::load_bdf: bounding box is invalid\n"},
        {bdf("", 0, "", "FONTBOUNDINGBOX 8 2147483648 0 -2\n"),
         "render_font::load_bdf: failed to parse bounding box \"8 2147483648 0 -2\"\n"},
        {bdf("", 0, "STARTPROPERTIES 0\nENDPROPERTIES\nSTARTPROPERTIES 0\nENDPROPERTIES\n"),
         "render_font::load_bdf: found additional properties\n"},
        {bdf("", 0, "STARTPROPERTIES x\nENDPROPERTIES\n"),
         "render_font::load_bdf: failed to parse property count \"x\"\n"},
        {bdf("", 0, "STARTPROPERTIES 2\nDEFAULT_CHAR 1\nDEFAULT_CHAR 2\nENDPROPERTIES\n"),
         "render_font::load_bdf: found additional default character \"2\"\n"},
        {bdf("", 0, "STARTPROPERTIES 1\nDEFAULT_CHAR 99999999999\nENDPROPERTIES\n"),
         "render_font::load_bdf: failed to parse default character \"99999999999\"\n"},
        {bdf("", 0, "STARTPROPERTIES 3\nA 1\nENDPROPERTIES\n"),
         "render_font::load_bdf: incorrect number of properties 1\n"},
        {"STARTFONT 2.1\nFONTBOUNDINGBOX 8 10 0 -2\nSTARTPROPERTIES 1\nA 1\n",
         "render_font::load_bdf: end of properties not found\n"},
        {"STARTFONT 2.1\nCHARS 0\nFONTBOUNDINGBOX 8 10 0 -2\nENDFONT\n",
         "render_font::load_bdf: no bounding box found\n"},
        {"STARTFONT 2.1\nFONTBOUNDINGBOX 8 10 0 -2\nCHARS 2147483648\nENDFONT\n",
         "render_font::load_bdf: failed to parse character count \"2147483648\"\n"},
        {bdf(g, 2), "render_font::load_bdf: incorrect character count 1\n"},
        {bdf(g, 1).substr(0, bdf(g, 1).size() - 8), "render_font::load_bdf: end of font not found\n"},
        {"STARTFONT 2.1\nFONTBOUNDINGBOX 8 10 0 -2\nCHARS 1\nSTARTCHAR a\nENCODING 1\n",
         "render_font::load_bdf: end of glyph not found\n"},
        {bdf("STARTCHAR a\nENCODING 1\nDWIDTH 8 0\nBBX 8 1 0 0\nENDCHAR\n", 1),
         "render_font::load_bdf: glyph has no bitmap\n"},
        {bdf(glyph(65, "8 3 0 0"), 1), "render_font::load_bdf: incorrect number of bitmap lines 2\n"},
        {bdf(glyph(65, "8 2 0 0", "FFF\n81\n"), 1),
         "render_font::load_bdf: incorrect length for bitmap line \"FFF\"\n"},
        {bdf(glyph(65, "8 2 0 0", "FG\n81\n"), 1),
         "render_font::load_bdf: found invalid character in bitmap line \"FG\"\n"},
        {bdf("STARTCHAR a\nENCODING 1\nENCODING 2\nENDCHAR\n", 1),
         "render_font::load_bdf: found additional glyph encoding \"2\"\n"},
        {bdf(glyph(-1), 1), "render_font::load_bdf: failed to parse glyph encoding \"-1\"\n"},
        {bdf("STARTCHAR a\nENCODING 65 66\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse glyph encoding \"65 66\"\n"},
        {bdf("STARTCHAR a\nENCODING -1 -1\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse glyph encoding \"-1 -1\"\n"},
        {bdf("STARTCHAR a\nENCODING 2147483648\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse glyph encoding \"2147483648\"\n"},
        {bdf("STARTCHAR a\nDWIDTH 8 0\nDWIDTH 8 0\nENDCHAR\n", 1),
         "render_font::load_bdf: found additional pixel width \"8 0\"\n"},
        {bdf("STARTCHAR a\nDWIDTH 8\nENDCHAR\n", 1), "render_font::load_bdf: failed to parse pixel width \"8\"\n"},
        {bdf("STARTCHAR a\nDWIDTH 65536 0\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse pixel width \"65536 0\"\n"},
        {bdf("STARTCHAR a\nDWIDTH 99999999999 0\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse pixel width \"99999999999 0\"\n"},
        {bdf("STARTCHAR a\nBBX 1 1 0\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse black pixel box \"1 1 0\"\n"},
        {bdf("STARTCHAR a\nBBX 1 2147483648 0 0\nENDCHAR\n", 1),
         "render_font::load_bdf: failed to parse black pixel box \"1 2147483648 0 0\"\n"},
        {bdf("STARTCHAR a\nBBX -1 1 0 0\nENDCHAR\n", 1), "render_font::load_bdf: black pixel box is invalid\n"},
        {bdf("STARTCHAR a\nBBX 65536 1 0 0\nENDCHAR\n", 1), "render_font::load_bdf: black pixel box is invalid\n"},
        {bdf("STARTCHAR a\nBBX 1 1 32768 0\nENDCHAR\n", 1), "render_font::load_bdf: black pixel box is invalid\n"},
        {bdf("STARTCHAR a\nBBX 1 1 0 0\nBBX 2 2 0 0\nENDCHAR\n", 1),
         "render_font::load_bdf: found additional black pixel box \"2 2 0 0\"\n"},
        {bdf("STARTCHAR a\nBBX 1 1 0 0\nBITMAP\n", 1), "render_font::load_bdf: glyph has no pixel width\n"},
        {bdf("STARTCHAR a\nDWIDTH 1 0\nBITMAP\n", 1), "render_font::load_bdf: glyph has no black pixel box\n"},
        // Loads: ENDFONT without a line break; a number split across lines; a bitmap line
        // judged by its first word; a property with leading spaces.
        {bdf(g, 1).substr(0, bdf(g, 1).size() - 1), nullptr},
        {bdf(glyph(65, "8\n2 0 0"), 1), nullptr},
        {bdf(glyph(65, "8 2 0 0", "FF junk here\n81\n"), 1), nullptr},
        {bdf(g, 1, "STARTPROPERTIES 2\n  spaced 1\nA 1\n\nENDPROPERTIES\n"), nullptr},
    };
    font_rig rig;
    render_font font(rig.render(), nullptr);
    for (row const &r : rows)
    {
        output_capture out;
        bool const loaded = font.load_bdf_text(r.text);
        EXPECT_EQ(loaded, !r.error) << r.text;
        EXPECT_EQ(out.errors(), r.error ? r.error : "") << r.text;
    }
}

TEST(RenderFontBdf, EntryRules)
{
    font_rig rig;
    render_font font(rig.render(), nullptr);
    std::string glyphs;
    glyphs += glyph(65, "8 2 0 0", "FF\n81\n", "-1 0");                                 // counted only
    glyphs += "STARTCHAR a\nENCODING -1 5\nDWIDTH 3 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n"; // code 5, no bits
    glyphs += "STARTCHAR b\nDWIDTH 3 0\nBBX 8 1 0 0\nBITMAP\nFF\nENDCHAR\n";            // no ENCODING
    glyphs += glyph(66, "8 2 0 0", "FF\n81\n", "4 0");
    glyphs += glyph(66, "8 2 0 0", "81\nFF\n", "6 0"); // overwrites
    glyphs += glyph(0x110000);
    output_capture out;
    ASSERT_TRUE(font.load_bdf_text(bdf(glyphs, 6)));
    EXPECT_EQ(font.find_loaded(65)->advance, -1);
    ASSERT_TRUE(font.find_loaded(5));
    EXPECT_EQ(font.find_loaded(5)->advance, 3);
    EXPECT_EQ(font.find_loaded(5)->raw_bits, nullptr);
    EXPECT_EQ(font.find_loaded(66)->advance, 6);
    EXPECT_EQ(font.get_char(66).texture != nullptr, true);
    std::vector<std::string> const rows = foreground(font.get_char(66));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[6], "#......#"); // baseline at row 8; the box's two rows above it
    EXPECT_EQ(rows[7], "########");
    // The 0 x 0 glyph has an advance and no texture.
    render_bounds bounds{};
    EXPECT_EQ(font.get_char_texture_and_bounds(1.0f, 1.0f, 5, bounds), nullptr);
    EXPECT_EQ(font.char_width(10.0f, 1.0f, 5), 3.0f);

    // 300 glyphs give one progress line.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += glyph(i);
    out.clear();
    ASSERT_TRUE(font.load_bdf_text(bdf(many, 300)));
    EXPECT_EQ(out.info(), "Loading BDF font... (256 characters loaded)\n");
}

TEST(RenderFontBdf, RowsOutsideTheFontAreSkipped)
{
    font_rig rig;
    render_font font(rig.render(), nullptr);
    // A box of 14 rows in a font of 10: two rows fall above, two below.
    std::string rows;
    for (int i = 0; i < 14; ++i)
        rows += (i % 2) ? "0F\n" : "F0\n";
    ASSERT_TRUE(font.load_bdf_text(bdf(glyph(65, "8 14 0 -4", rows), 1)));
    std::vector<std::string> const shown = foreground(font.get_char(65));
    ASSERT_EQ(shown.size(), 10u);
    // Row r = 10 - 2 + 4 - 14 + y: y = 2 lands on row 0.
    EXPECT_EQ(shown[0], "####....");
    EXPECT_EQ(shown[9], "....####");
    // The cache drops the rows outside too, and keeps the rest.
    temp_folder tmp;
    std::string const bytes = save_to_bytes(font, tmp);
    ASSERT_TRUE(load_bytes(font, bytes));
    EXPECT_EQ(foreground(font.get_char(65)), shown);
}

//**************************************************************************
//  The cache
//**************************************************************************

TEST(RenderFontCache, Names)
{
    EXPECT_EQ(render_font::cache_name("ui.bdf"), "ui.bdc");
    EXPECT_EQ(render_font::cache_name("Fonts/X.BDF"), "Fonts/X.bdc");
    EXPECT_EQ(render_font::cache_name("abc"), "abc.bdc");
    EXPECT_EQ(render_font::cache_name(".bdf"), ".bdf.bdc");
}

std::string test_font_text()
{
    std::string glyphs = glyph(65) + glyph(66, "4 3 1 -2", "F0\n90\nF0\n", "5 0") +
                         glyph(67, "8 1 0 0", "FF\n", "0 0"); // zero advance: not cached
    // Padding in a comment, so the first 1024 bytes are not the whole file.
    return bdf(glyphs, 3, "COMMENT " + std::string(1200, 'x') + "\n");
}

TEST(RenderFontCache, WrittenReadAndRecovered)
{
    font_rig rig;
    std::string const text = test_font_text();
    write_file(rig.path("t.bdf"), text);

    std::vector<std::string> parsed_b;
    {
        output_capture out;
        render_font font(rig.render(), "t.bdf");
        EXPECT_EQ(font.format(), render_font::font_format::BDF_TEXT);
        EXPECT_EQ(out.info(), "Generating cached BDF font...\n");
        ASSERT_TRUE(font.find_loaded(67));
        EXPECT_EQ(font.find_loaded(67)->advance, 0);
        parsed_b = foreground(font.get_char(66));
    }
    std::string const cache = read_file(rig.path("t.bdc"));
    ASSERT_GE(cache.size(), 32u);
    EXPECT_EQ(cache.substr(0, 6), "bdcfnt");
    // The header: source length and the hash of the first 1024 bytes.
    u32 const hash = core_crc32(0, reinterpret_cast<u8 const *>(text.data()), 1024);
    EXPECT_EQ(u8(cache[16]), hash >> 24);
    EXPECT_EQ(u8(cache[19]), hash & 0xff);
    EXPECT_EQ(u8(cache[23]), 2); // two glyphs with an advance

    {
        output_capture out;
        render_font font(rig.render(), "t.bdf");
        EXPECT_EQ(font.format(), render_font::font_format::BDC);
        EXPECT_EQ(out.info(), "");
        EXPECT_EQ(foreground(font.get_char(66)), parsed_b);
        EXPECT_EQ(font.find_loaded(67)->advance, -1); // not in the cache
    }

    // A byte changed within the first 1024: stale, regenerated.
    std::string changed = text;
    changed[text.find('x')] = 'y';
    write_file(rig.path("t.bdf"), changed);
    {
        output_capture out;
        render_font font(rig.render(), "t.bdf");
        EXPECT_EQ(font.format(), render_font::font_format::BDF_TEXT);
        EXPECT_EQ(out.info(), "Generating cached BDF font...\n");
    }
    std::string const regenerated = read_file(rig.path("t.bdc"));
    EXPECT_NE(regenerated, cache);

    // A truncated cache: the verbose message, a re-parse and a rewritten cache.
    write_file(rig.path("t.bdc"), regenerated.substr(0, regenerated.size() - 1));
    {
        output_capture out;
        render_font font(rig.render(), "t.bdf");
        EXPECT_EQ(font.format(), render_font::font_format::BDF_TEXT);
        EXPECT_EQ(out.verbose(), "render_font::load_cached: BDC file too small to hold all glyphs\n");
        EXPECT_EQ(foreground(font.get_char(66)), parsed_b);
    }
    EXPECT_EQ(read_file(rig.path("t.bdc")), regenerated);
}

TEST(RenderFontCache, SmallAndEmptySources)
{
    font_rig rig;
    std::string const text = bdf(glyph(65), 1);
    ASSERT_LT(text.size(), 1024u);
    write_file(rig.path("s.bdf"), text);
    {
        render_font font(rig.render(), "s.bdf");
        EXPECT_EQ(font.format(), render_font::font_format::BDF_TEXT);
    }
    std::string const cache = read_file(rig.path("s.bdc"));
    u32 const hash = core_crc32(0, reinterpret_cast<u8 const *>(text.data()), u32(text.size()));
    EXPECT_EQ(u8(cache[15]), text.size());
    EXPECT_EQ(u8(cache[16]) << 24 | u8(cache[17]) << 16 | u8(cache[18]) << 8 | u8(cache[19]), hash);

    // An empty BDF fails to parse: the built-in font, and no cache.
    write_file(rig.path("e.bdf"), "");
    output_capture out;
    render_font font(rig.render(), "e.bdf");
    EXPECT_EQ(font.format(), render_font::font_format::BDC);
    EXPECT_EQ(font.pixel_height(), 23);
    EXPECT_EQ(out.errors(), "render_font::load_bdf: expected STARTFONT\n");
    EXPECT_FALSE(std::filesystem::exists(rig.path("e.bdc")));
}

TEST(RenderFontCache, UnwritableCacheFallsBack)
{
    font_rig rig;
    write_file(rig.path("d.bdf"), test_font_text());
    std::filesystem::create_directory(rig.path("d.bdc"));
    render_font font(rig.render(), "d.bdf");
    EXPECT_EQ(font.pixel_height(), 23); // the built-in font
    std::vector<std::string> names;
    for (auto const &entry : std::filesystem::directory_iterator(rig.folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d.bdc", "d.bdf"}));
    EXPECT_TRUE(std::filesystem::is_directory(rig.path("d.bdc")));
}

TEST(RenderFontCache, WriteCutShortKeepsTheOldCache)
{
    // A child process under RLIMIT_FSIZE writes the cache; it may not leave half of one.
    font_rig rig;
    write_file(rig.path("w.bdf"), test_font_text());
    std::string const old = "an older cache of the right name";
    write_file(rig.path("w.bdc"), old);
    std::string grown = test_font_text();
    for (int i = 0; i < 2000; ++i)
        grown.insert(grown.find("ENDFONT"), glyph(0x100 + i));
    grown.replace(grown.find("CHARS 3"), 7, "CHARS 2003");
    write_file(rig.path("w.bdf"), grown);
    pid_t const pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0)
    {
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        render_font font(rig.render(), "w.bdf");
        _exit(font.pixel_height() == 23 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0); // fell back to the built-in font
    EXPECT_EQ(read_file(rig.path("w.bdc")), old);
    int files = 0;
    for ([[maybe_unused]] auto const &entry : std::filesystem::directory_iterator(rig.folder.path()))
        ++files;
    EXPECT_EQ(files, 2);
}

// A BDC stream from entries: code, advance, x, y, w, h, then the bits.
std::string bdc(std::vector<std::array<u32, 6>> const &entries, std::string const &bits, u16 height = 10)
{
    std::string out = "bdcfnt";
    out += char(1);
    out += char(0);
    auto put = [&out](u64 v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out += char(u8(v >> (8 * i)));
    };
    put(0, 8);
    put(0, 4);
    put(entries.size(), 4);
    put(height, 2);
    put(u16(-2), 2);
    put(0xFFFFFFFF, 4);
    for (auto const &e : entries)
    {
        put(e[0], 4);
        put(e[1], 2);
        put(0, 2);
        put(e[2], 2);
        put(e[3], 2);
        put(e[4], 2);
        put(e[5], 2);
    }
    return out + bits;
}

TEST(RenderFontCache, HostileTables)
{
    font_rig rig;
    render_font font(rig.render(), nullptr);
    // Codes past the table are skipped, their bits stepped over.
    ASSERT_TRUE(load_bytes(
        font, bdc({{0x110000, 8, 0, 0, 8, 1}, {0xFFFFFFFF, 8, 0, 0, 8, 1}, {65, 8, 0, 0, 8, 1}}, "\x01\x02\x81")));
    EXPECT_EQ(foreground(font.get_char(65))[7], "#......#");
    EXPECT_EQ(font.default_char(), -1);

    output_capture out;
    // Height 0 is refused before anything changes.
    EXPECT_FALSE(load_bytes(font, bdc({{65, 8, 0, 0, 8, 1}}, "\xff", 0)));
    EXPECT_EQ(font.scale(), 1.0f);
    // A glyph count whose table would run past the end.
    std::string big = bdc({}, "");
    big[20] = big[21] = big[22] = big[23] = char(0xff);
    EXPECT_FALSE(load_bytes(font, big));
    // Bits past the end of a 65535 x 65535 box.
    EXPECT_FALSE(load_bytes(font, bdc({{65, 8, 0, 0, 65535, 65535}}, "\xff")));
    EXPECT_EQ(out.verbose(), "render_font::load_cached: BDC file too small to hold all glyphs\n");
    // A 65535-wide glyph of one row in a font 65535 high: a few KiB of bits that would expand
    // to 16 GiB stay unexpanded, and a glyph of ordinary size beside it still draws.
    ASSERT_TRUE(load_bytes(
        font, bdc({{66, 8, 0, 0, 65535, 1}, {65, 8, 0, 0, 8, 1}}, std::string(8192, '\xff') + "\x81", 65535)));
    EXPECT_FALSE(font.get_char(66).bitmap.valid());
    EXPECT_TRUE(font.get_char(65).bitmap.valid());
    // A short header.
    out.clear();
    EXPECT_FALSE(load_bytes(font, "bdcfnt"));
    EXPECT_EQ(out.warnings(), "render_font::load_cached: error reading BDC header\n");
}

TEST(RenderFontCache, TallFontStaysWithinTheFontLimit)
{
    // A cache of a few bytes with a tall font: each of the 150 command glyphs scales to
    // 1200 x 1400 pixels, and a 1000-wide glyph of one row of bits expands to 1000 x 1400.
    // Together they stop at the font's limit, lowered here so that two glyphs fit.
    struct limit_guard
    {
        ~limit_guard() { render_font::s_font_pixel_limit = render_font::FONT_PIXEL_LIMIT; }
    } const guard;
    render_font::s_font_pixel_limit = u64(1) << 22;
    font_rig rig;
    render_font font(rig.render(), nullptr);
    std::string const cache = bdc({{65, 1000, 0, 0, 1000, 1}}, std::string(125, '\xff'), 1400);
    ASSERT_LE(cache.size(), 200u);
    ASSERT_TRUE(load_bytes(font, cache));

    output_capture out;
    int drawn = 0;
    for (char32_t code = 0xE000; code < 0xE000 + render_font::COMMAND_GLYPH_COUNT; ++code)
    {
        render_font::glyph const &g = font.get_char(code);
        drawn += g.bitmap.valid();
        if (code == 0xE001)
        {
            EXPECT_EQ(g.advance, 1200); // metrics are derived whether or not the bitmap fits
        }
    }
    bool const a_drawn = font.get_char('A').bitmap.valid();
    EXPECT_GE(drawn, 2); // the narrow ones fit in what two wide ones leave
    EXPECT_LE(drawn, 10);
    EXPECT_FALSE(a_drawn);
    EXPECT_EQ(font.get_char('A').advance, 1000);
    EXPECT_LE(font.expanded_pixels(), render_font::s_font_pixel_limit);
    EXPECT_EQ(out.warnings(), "render_font: glyphs past 4194304 pixels together are not drawn\n");

    // Releasing the font gives its pixels back, keeping only the command font's own glyphs;
    // the glyph then expands.
    font.clear();
    u64 base = 0;
    for (char32_t code = 0xE000; code < 0xE000 + render_font::COMMAND_GLYPH_COUNT; ++code)
    {
        bitmap_argb32 const &b = font.find_command(code)->bitmap;
        base += b.valid() ? u64(b.width()) * u64(b.height()) : 0;
    }
    EXPECT_GT(base, 0u);
    EXPECT_EQ(font.expanded_pixels(), base);
    ASSERT_TRUE(load_bytes(font, cache));
    EXPECT_TRUE(font.get_char('A').bitmap.valid());
    EXPECT_EQ(font.expanded_pixels(), base + 1000 * 1400);
}

//**************************************************************************
//  The built-in fonts
//**************************************************************************

// The C++ source of the two arrays, as checked in.
std::string array_source(std::string const &small, std::string const &cmd)
{
    std::string out =
        "// Generated by the font tests' writer from fonts/uismall.bdf and fonts/uicmd14.bdf; do not edit.\n"
        "#include \"rendfont.h\"\n";
    auto emit = [&out](char const *name, std::string const &bytes)
    {
        out += "\nu8 const " + std::string(name) + "[] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            out += (i % 16) ? " " : "\n    ";
            char buf[8];
            std::snprintf(buf, sizeof(buf), "0x%02x,", u8(bytes[i]));
            out += buf;
        }
        out += "\n};\nstd::size_t const " + std::string(name) + "_size = sizeof(" + name + ");\n";
    };
    emit("font_uismall", small);
    emit("font_uicmd14", cmd);
    return out;
}

TEST(RenderFontBuiltin, ArraysMatchTheirSources)
{
    // ZELK_WRITE_UI_FONTS=<file> writes the arrays there (src/emu/render/uifontdata.cpp).
    font_rig rig;
    render_font font(rig.render(), nullptr);
    std::string streams[2];
    char const *const names[] = {"uismall.bdf", "uicmd14.bdf"};
    for (int i = 0; i < 2; ++i)
    {
        // A font's own glyphs in the command range are never expanded from its own bits, so
        // the command font is written from a copy moved up by 0x1000 and moved back in the table.
        std::string text = read_file(source_path(names[i]));
        u32 const shift = i ? 0x1000 : 0;
        if (shift)
        {
            std::string moved;
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
            {
                if (line.rfind("ENCODING ", 0) == 0)
                    line = "ENCODING " + std::to_string(std::stoul(line.substr(9)) + shift);
                moved += line + "\n";
            }
            text = moved;
        }
        ASSERT_TRUE(font.load_bdf_text(text)) << names[i];
        streams[i] = save_to_bytes(font, rig.folder);
        u32 const count =
            u8(streams[i][20]) << 24 | u8(streams[i][21]) << 16 | u8(streams[i][22]) << 8 | u8(streams[i][23]);
        for (u32 e = 0; e < count && shift; ++e)
        {
            std::size_t const at = 32 + e * 16;
            u32 code = u8(streams[i][at]) << 24 | u8(streams[i][at + 1]) << 16 | u8(streams[i][at + 2]) << 8 |
                       u8(streams[i][at + 3]);
            code -= shift;
            for (int b = 0; b < 4; ++b)
                streams[i][at + b] = char(u8(code >> (24 - 8 * b)));
        }
    }
    if (char const *const out = std::getenv("ZELK_WRITE_UI_FONTS"))
        write_file(out, array_source(streams[0], streams[1]));
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(font_uismall), font_uismall_size), streams[0]);
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(font_uicmd14), font_uicmd14_size), streams[1]);
}

// Glyph entries of a built-in stream, and where its bits end.
struct stream_table
{
    u32 count = 0;
    std::map<u32, std::array<int, 5>> glyphs; // advance, x, y, w, h
    u64 end = 0;
};

stream_table walk(u8 const *data, std::size_t size)
{
    auto u16at = [data](std::size_t p) { return u16(data[p] << 8 | data[p + 1]); };
    stream_table t;
    t.count = u32(data[20]) << 24 | u32(data[21]) << 16 | u32(data[22]) << 8 | data[23];
    u64 bits = 32 + u64(t.count) * 16;
    for (u32 i = 0; i < t.count && 32 + (i + 1) * 16 <= size; ++i)
    {
        std::size_t const e = 32 + i * 16;
        u32 const code = u32(data[e]) << 24 | u32(data[e + 1]) << 16 | u32(data[e + 2]) << 8 | data[e + 3];
        t.glyphs[code] = {u16at(e + 4), s16(u16at(e + 8)), s16(u16at(e + 10)), u16at(e + 12), u16at(e + 14)};
        bits += (u64(u16at(e + 12)) * u16at(e + 14) + 7) / 8;
    }
    t.end = bits;
    return t;
}

TEST(RenderFontBuiltin, CountsMetricsAndCoverage)
{
    stream_table const ui = walk(font_uismall, font_uismall_size);
    EXPECT_EQ(ui.count, 2077u);
    EXPECT_EQ(ui.glyphs.size(), 2077u);
    EXPECT_EQ(ui.end, font_uismall_size);
    using m = std::array<int, 5>;
    EXPECT_EQ(ui.glyphs.at(0x0D), (m{8, 0, 0, 0, 0}));
    EXPECT_EQ(ui.glyphs.at(0x20), (m{4, 0, 0, 0, 0}));
    EXPECT_EQ(ui.glyphs.at('A'), (m{11, 0, 0, 11, 12}));
    EXPECT_EQ(ui.glyphs.at('g'), (m{11, 1, -4, 8, 13}));
    EXPECT_EQ(ui.glyphs.at(0x2588), (m{12, 0, -4, 12, 20}));
    EXPECT_EQ(ui.glyphs.at(0xFFFD), (m{16, 1, -3, 14, 14}));
    for (auto const &[code, g] : ui.glyphs)
    {
        EXPECT_GE(g[0], 1) << code;
        EXPECT_LE(g[0], 24) << code;
        EXPECT_LE(g[3], 24) << code;
        EXPECT_LE(g[4], 20) << code;
    }
    struct block
    {
        u32 first, last, count;
    } const blocks[] = {{0x0D, 0x0D, 1},      {0x20, 0x7E, 95},     {0xA0, 0xFF, 96},      {0x100, 0x17F, 128},
                        {0x180, 0x24F, 208},  {0x250, 0x2AF, 96},   {0x2B0, 0x2FF, 79},    {0x300, 0x36F, 34},
                        {0x370, 0x3FF, 127},  {0x400, 0x4FF, 255},  {0x500, 0x527, 40},    {0x1D00, 0x1DBF, 192},
                        {0x1DC0, 0x1DC0, 1},  {0x1DFE, 0x1DFE, 1},  {0x1E00, 0x1EFF, 247}, {0x1F00, 0x1FFF, 233},
                        {0x2000, 0x206F, 49}, {0x2070, 0x209F, 13}, {0x20A0, 0x20CF, 23},  {0x2100, 0x214F, 9},
                        {0x2150, 0x218F, 7},  {0x2190, 0x21FF, 7},  {0x2200, 0x22FF, 17},  {0x2300, 0x23FF, 4},
                        {0x2500, 0x257F, 40}, {0x2580, 0x259F, 8},  {0x25A0, 0x25FF, 16},  {0x2600, 0x26FF, 12},
                        {0x29F5, 0x29F5, 1},  {0x2C60, 0x2C7F, 21}, {0x2E17, 0x2E17, 1},   {0xA700, 0xA71F, 6},
                        {0xA720, 0xA7FF, 4},  {0xFB01, 0xFB04, 4},  {0xFFFC, 0xFFFC, 1},   {0xFFFD, 0xFFFD, 1}};
    u32 total = 0;
    for (block const &b : blocks)
    {
        u32 const n = u32(std::distance(ui.glyphs.lower_bound(b.first), ui.glyphs.upper_bound(b.last)));
        EXPECT_EQ(n, b.count) << std::hex << b.first;
        total += n;
    }
    EXPECT_EQ(total, 2077u);

    stream_table const cmd = walk(font_uicmd14, font_uicmd14_size);
    EXPECT_EQ(cmd.count, 150u);
    EXPECT_EQ(cmd.end, font_uicmd14_size);
    EXPECT_EQ(cmd.glyphs.begin()->first, 0xE000u);
    EXPECT_EQ(cmd.glyphs.rbegin()->first, 0xE095u);
    EXPECT_EQ(cmd.glyphs.at(0xE000)[0], 10);
    for (u32 code = 0xE001; code <= 0xE004; ++code)
        EXPECT_EQ(cmd.glyphs.at(code)[0], 12);
    for (auto const &[code, g] : cmd.glyphs)
    {
        EXPECT_EQ(g[0], g[3]) << code;
        EXPECT_GE(g[0], 2);
        EXPECT_LE(g[0], 13);
        EXPECT_EQ(g[1], 0);
        EXPECT_EQ(g[2], -2);
        EXPECT_EQ(g[4], 14);
    }
}

TEST(RenderFontBuiltin, Fallbacks)
{
    font_rig rig;
    std::unique_ptr<render_font> font = rig.render().font_alloc(nullptr);
    EXPECT_EQ(font->pixel_height(), 23);
    EXPECT_EQ(font->y_offset(), -5);
    EXPECT_EQ(font->default_char(), 0xFFFD);
    EXPECT_EQ(font->cmd_height(), 14);
    EXPECT_EQ(font->cmd_y_offset(), -2);
    // A page the font lacks: the default character.
    EXPECT_EQ(&font->get_char(0x4E00), &font->get_char(0xFFFD));
    EXPECT_EQ(&font->get_char(0x110000), &font->get_char(0xFFFD));
    // An empty slot of a page it has: returned as it is.
    render_font::glyph &empty = font->get_char(1);
    EXPECT_EQ(empty.advance, -1);
    EXPECT_EQ(empty.texture, nullptr);
    EXPECT_NE(font->get_char('A').texture, nullptr);
}

//**************************************************************************
//  Fonts: construction, host fonts, metrics, containers
//**************************************************************************

class scripted_font : public osd_font
{
public:
    struct log
    {
        std::vector<std::string> opens;
        int bitmap_calls = 0;
        int closes = 0;
    };
    scripted_font(log &l, int height) : m_log(l), m_height(height) {}
    bool open(std::string const &path, std::string const &name, int &height) override
    {
        m_log.opens.push_back(path + "|" + name);
        height = m_height;
        return true;
    }
    void close() override { ++m_log.closes; }
    bool get_bitmap(char32_t ch, bitmap_argb32 &bitmap, s32 &width, s32 &xoffs, s32 &yoffs) override
    {
        ++m_log.bitmap_calls;
        if (ch == 'x')
            return false;
        bitmap.allocate(3, 5);
        bitmap.fill(0xFFFFFFFF);
        width = 4;
        xoffs = 0;
        yoffs = 0;
        return true;
    }

private:
    log &m_log;
    int m_height;
};

TEST(RenderFont, HostFonts)
{
    font_rig rig;
    scripted_font::log log;
    int height = 16;
    int allocs = 0;
    rig.rig.osd().font_factory = [&]() -> std::unique_ptr<osd_font>
    {
        ++allocs;
        return std::make_unique<scripted_font>(log, height);
    };
    {
        render_font font(rig.render(), nullptr);
        EXPECT_EQ(allocs, 0);
    }
    {
        render_font font(rig.render(), "DeFaULT");
        ASSERT_EQ(log.opens.size(), 1u);
        EXPECT_EQ(log.opens[0], rig.folder.str() + "|DeFaULT");
        EXPECT_EQ(font.format(), render_font::font_format::HOST);
        EXPECT_EQ(font.get_char('a').advance, 4);
        EXPECT_NE(font.get_char('a').texture, nullptr);
        // Refused once, never asked again.
        int const calls = log.bitmap_calls;
        EXPECT_EQ(font.get_char('x').box_width, -1);
        font.get_char('x');
        EXPECT_EQ(log.bitmap_calls, calls + 1);
        // Command glyphs at 0.9 of the BDF scale: 12 x 16/14 x 0.9 + 0.5.
        EXPECT_EQ(font.get_char(0xE001).box_width, 12);
    }
    EXPECT_EQ(log.closes, 0);

    // A height of 0 is a failed open; then the BDF attempt, as "ui.bdf".
    height = 0;
    std::string glyphs = glyph(65);
    write_file(rig.path("ui.bdf"), bdf(glyphs, 1, "", "FONTBOUNDINGBOX 8 16 0 -2\n"));
    render_font font(rig.render(), "default");
    EXPECT_EQ(font.format(), render_font::font_format::BDF_TEXT);
    EXPECT_EQ(font.pixel_height(), 16);
    EXPECT_TRUE(std::filesystem::exists(rig.path("ui.bdc")));
    // 12 x 16/14 + 0.5.
    EXPECT_EQ(font.get_char(0xE001).box_width, 14);
    EXPECT_EQ(font.get_char(0xE001).advance, 14);
}

TEST(RenderFont, WidthsBoundsAndContainers)
{
    font_rig rig;
    render_font font(rig.render(), nullptr);
    float const a = font.get_char('a').advance, b = font.get_char('b').advance, c = font.get_char('c').advance;
    float const fffd = font.get_char(0xFFFD).advance;
    float const s = 1.0f / 23.0f;
    EXPECT_FLOAT_EQ(font.string_width(23.0f, 1.0f,
                                      "ab\xFF"
                                      "c"),
                    (a + b + fffd + c) * s * 23.0f);
    EXPECT_FLOAT_EQ(font.utf8string_width(23.0f, 1.0f,
                                          "ab\xFF"
                                          "c"),
                    (a + b) * s * 23.0f);
    EXPECT_EQ(font.utf8string_width(23.0f, 1.0f, ""), 0.0f);
    // Both widths against a plain walk of uchar_from_utf8 and get_char, for the sequences the
    // short decoding handles and those it passes on: overlong, cut, surrogate, command glyph,
    // a missing glyph (default character), one of advance -1, and a space with no bits.
    for (std::string_view const text : {"\xC2\xA0\xDF\xBF\xCE\xB1 \xCE\xB2", "\xC0\x80\xC1\xBF", "\xC2", "\xC2\x41",
                                        "x\xCE", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEE\x80\x81\xEE\x80\x81",
                                        "\x01 \x01", "\xED\xA0\x80", "\x80\xBF", "\xF8\x88\x80\x80\x80"})
    {
        s64 lenient = 0, strict = 0;
        bool valid = true;
        for (std::string_view rest = text; !rest.empty();)
        {
            char32_t code = 0;
            int count = uchar_from_utf8(&code, rest);
            valid = valid && count > 0;
            if (count <= 0)
            {
                code = 0xFFFD;
                count = 1;
            }
            lenient += font.get_char(code).advance;
            strict += valid ? font.get_char(code).advance : 0;
            rest.remove_prefix(std::size_t(count));
        }
        EXPECT_EQ(font.string_width(23.0f, 1.0f, text), float(lenient) * font.scale() * 23.0f) << text;
        EXPECT_EQ(font.utf8string_width(23.0f, 1.0f, text), float(strict) * font.scale() * 23.0f) << text;
    }

    // A destination too small: only the bounds.
    bitmap_argb32 small(4, 4);
    small.fill(0x12345678);
    rectangle bounds;
    font.get_scaled_bitmap_and_bounds(small, 46.0f, 1.0f, 'A', bounds);
    EXPECT_EQ(bounds.min_x, 0);
    EXPECT_EQ(bounds.max_x, 21);
    EXPECT_EQ(bounds.max_y, 45);
    EXPECT_EQ(small.pix(0)[0], 0x12345678u);
    // Large enough: the glyph is drawn.
    bitmap_argb32 big(30, 30);
    font.get_scaled_bitmap_and_bounds(big, 23.0f, 1.0f, 'A', bounds);
    u32 ink = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 11; ++x)
            ink |= big.pix(y)[x] >> 24;
    EXPECT_NE(ink, 0u);
    // Hostile sizes draw nothing.
    font.get_scaled_bitmap_and_bounds(big, std::numeric_limits<float>::quiet_NaN(), 1e30f, 'A', bounds);
    font.get_scaled_bitmap_and_bounds(big, 1e30f, 1e30f, 'A', bounds);

    render_container &container = rig.render().ui_container();
    render_container::item &item = container.add_char(0.25f, 0.5f, 0.1f, 1.0f, rgb_t(0xffffffff), font, 'A');
    EXPECT_EQ(item.flags(), 0x200100u);
    EXPECT_EQ(item.internal(), 1u);
    EXPECT_EQ(item.texture(), font.get_char('A').texture);
    EXPECT_FLOAT_EQ(item.bounds().x1 - item.bounds().x0, 11.0f / 23.0f * 0.1f);
    EXPECT_FLOAT_EQ(item.bounds().y1 - item.bounds().y0, 0.1f);
    container.empty();
}

//**************************************************************************
//  Command glyphs
//**************************************************************************

TEST(RenderFontCommand, Conversion)
{
    struct row
    {
        std::string_view in;
        std::u32string out;
    } const rows[] = {
        {"_A", U"\uE001"},
        {"__A", U"_A"},
        {"^^s", U"^s"},
        {"^s", U"\uE013"},
        {"_E", U"_E"},
        {"x_", U"x_"},
        {"x^", U"x^"},
        {"@start", U"\uE033"},
        {"@select", U"\uE034"},
        {"@START", U"@START"},
        {"@", U"@"},
        {"@xyz", U"@xyz"},
        {"@3player", U"\uE053"},
        {"@3-punch", U"\uE040"},
        {"@upper", U"\uE04Bper"},
        {"_\xC3\xA9", U"_\u00E9"},
        {"ab\xFF"
         "cd",
         U"ab"},
        {"_A@left^M", U"\uE001\uE04D\uE07B"},
    };
    for (row const &r : rows)
    {
        std::string expected;
        for (char32_t const c : r.out)
            expected += utf8_from_uchar(c);
        EXPECT_EQ(convert_command_glyph(r.in), expected) << r.in;
    }
}

TEST(RenderFontCommand, PartialFontLeavesNoHeight)
{
    font_rig rig;
    render_font::s_cmd_page_alloc_budget = 0;
    output_capture out;
    render_font font(rig.render(), nullptr);
    render_font::s_cmd_page_alloc_budget = -1;
    EXPECT_EQ(font.cmd_height(), 0);
    EXPECT_EQ(font.cmd_raw_size(), 0u);
    EXPECT_EQ(out.errors(), "render_font::render_font_command_glyph: allocation error\n");
    // The command range is then an empty glyph, never a read of missing pages.
    EXPECT_EQ(font.get_char(0xE001).texture, nullptr);
}

//**************************************************************************
//  A picture, as a new user would make it
//**************************************************************************

TEST(RenderFontProbe, TextWithCommandGlyphsAsPng)
{
    // A line of text with button symbols, through glyph quads and the software renderer, written
    // as a PNG and read back.
    font_rig rig;
    std::unique_ptr<render_font> font = rig.render().font_alloc("default");
    std::string const text = convert_command_glyph("Press _A or _B, @start \xCE\xB1\xCE\xB2 _2_6 @left@right");
    int const width = 640, height = 40;
    bitmap_rgb32 picture(width, height);
    picture.fill(0x00202040);

    render_primitive_list list;
    float x = 8.0f;
    float const lineheight = 28.0f;
    std::string_view rest = text;
    int glyphs = 0;
    while (!rest.empty())
    {
        char32_t ch = 0;
        int const n = uchar_from_utf8(&ch, rest);
        ASSERT_GT(n, 0);
        rest.remove_prefix(std::size_t(n));
        render_bounds bounds{x, 6.0f, x, 6.0f};
        render_texture *const texture = font->get_char_texture_and_bounds(lineheight, 1.0f, ch, bounds);
        if (texture)
        {
            render_primitive *const prim = list.alloc(render_primitive::QUAD);
            prim->bounds = bounds;
            prim->color = {1.0f, 1.0f, 1.0f, 0.6f};
            prim->flags = PRIMFLAG_TEXFORMAT(TEXFORMAT_ARGB32) | PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
            prim->texcoords = oriented_texcoords[0];
            texture->get_scaled(u32(bounds.x1 - bounds.x0 + 0.5f), u32(bounds.y1 - bounds.y0 + 0.5f), prim->texture,
                                list);
            list.append_or_return(prim, false);
            ++glyphs;
        }
        x += font->char_width(lineheight, 1.0f, ch);
    }
    EXPECT_EQ(glyphs, 17); // every character but the spaces
    list.acquire_lock();
    software_renderer_bilinear::draw_primitive_list(list, &picture.pix(0)[0], width, height, u32(picture.rowpixels()));
    list.release_lock();

    int lit = 0;
    for (int yy = 0; yy < height; ++yy)
        for (int xx = 0; xx < width; ++xx)
            lit += (picture.pix(yy)[xx] & 0xff) > 0x80;
    EXPECT_GT(lit, 400);

    temp_folder const folder;
    std::string const path = folder / "rendfont_probe.png";
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
    util::png_info info;
    EXPECT_FALSE(util::png_write_bitmap(*file, &info, picture, 0, nullptr));
    file.reset();
    // Read back: the same pixels.
    util::random_read::ptr reader;
    std::string const bytes = read_file(path);
    reader = util::ram_read(bytes.data(), bytes.size());
    bitmap_argb32 back;
    ASSERT_FALSE(util::png_read_bitmap(*reader, back));
    ASSERT_EQ(back.width(), width);
    EXPECT_EQ(back.pix(20)[320] & 0xffffff, picture.pix(20)[320] & 0xffffff);
    list.release_all();
}

} // namespace
