/*
 * Finds an installed scalable font by family name through fontconfig and draws its characters with
 * FreeType as one-bit glyphs, turned into ARGB pixels. The module hands out font objects, each
 * with its own FreeType library that lasts across opens. Opening picks and sizes a face and
 * settles the cell, the ascent and any synthetic bold or slant; drawing relies on these for each
 * character, so it fails until an open has succeeded.
 */
#include "font_sdl.h"

#include "lib/util/bitmap.h"
#include "osd/modules/moduledefs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

constexpr char const DEFAULT_FACE[] = "DejaVu Sans";
constexpr FT_Long CELL_REQUEST = 200;

// Removes every occurrence of both markers and tells whether there was one.
bool take_marker(std::string &name, std::string_view upper, std::string_view lower)
{
    // The search restarts at the front after each cut, so a marker formed by the cut goes too:
    // "[[B]B]" becomes "[B]" and then empty.
    bool found = false;
    for (std::string_view const marker : {upper, lower})
        for (std::size_t pos; (pos = name.find(marker)) != std::string::npos;)
        {
            name.erase(pos, marker.size());
            found = true;
        }
    return found;
}

// Only the letters A to Z are folded, whatever the locale; the other bytes of a UTF-8 name must
// match exactly.
bool equal_ascii_nocase(std::string_view a, std::string_view b) noexcept
{
    auto const lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

struct pattern_deleter
{
    void operator()(FcPattern *pattern) const noexcept { FcPatternDestroy(pattern); }
};
using pattern_ptr = std::unique_ptr<FcPattern, pattern_deleter>;

} // namespace

void osd_font_sdl::library_deleter::operator()(FT_LibraryRec_ *library) const noexcept
{
    FT_Done_FreeType(library);
}

void osd_font_sdl::face_deleter::operator()(FT_FaceRec_ *face) const noexcept
{
    FT_Done_Face(face);
}

osd_font_sdl::osd_font_sdl()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0)
        m_library.reset(library);
}

osd_font_sdl::~osd_font_sdl()
{
    // The face must go before the library: FT_Done_FreeType also frees the faces opened from it,
    // so a later FT_Done_Face would touch freed memory.
    close();
}

unsigned osd_font_sdl::y_ppem() const noexcept
{
    return m_face ? m_face->size->metrics.y_ppem : 0;
}

bool osd_font_sdl::open(std::string const &, std::string const &name, int &height)
{
    // The old face goes first, so a failed open leaves the font closed; the members are set only
    // after the last check has passed.
    close();
    if (!m_library)
        return false;

    std::string family = name == "default" ? std::string(DEFAULT_FACE) : name;
    bool const bold = take_marker(family, "[B]", "[b]");
    bool const italic = take_marker(family, "[I]", "[i]");
    if (family.empty())
        return false;

    // The name goes in as a family, never parsed, so ':' and '=' are part of it.
    pattern_ptr const pattern(FcPatternCreate());
    if (!pattern)
        return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<FcChar8 const *>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return false;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    pattern_ptr const match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return false;

    // fontconfig always offers a substitute; only the family asked for is taken, and only a
    // face that scales.
    bool named = false;
    FcChar8 *text = nullptr;
    // A font may carry several family names, for instance one per language; a match on one is
    // enough.
    for (int i = 0; !named && FcPatternGetString(match.get(), FC_FAMILY, i, &text) == FcResultMatch; ++i)
        named = equal_ascii_nocase(reinterpret_cast<char const *>(text), family);
    FcBool scalable = FcFalse;
    if (!named || FcPatternGetBool(match.get(), FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
        return false;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &text) != FcResultMatch)
        return false;
    std::string file(reinterpret_cast<char const *>(text));
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;

    FT_Face face = nullptr;
    if (FT_New_Face(m_library.get(), file.c_str(), index, &face) != 0)
        return false;
    std::unique_ptr<FT_FaceRec_, face_deleter> owned(face);
    FT_Size_RequestRec request{};
    // Real dimensions make ascender to descender, not the em square, span the requested height,
    // which is given in 1/64 pixel: 200 * 64 = 12800.
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = CELL_REQUEST * 64;
    if (!FT_IS_SCALABLE(face) || FT_Request_Size(face, &request) != 0)
        return false;
    FT_Size_Metrics const &metrics = face->size->metrics;
    // Both parts round up to whole pixels: an ascender of 9700 gives (9700 + 63) >> 6 = 152. The
    // descender is negative below the baseline and changes sign first, so -3050 gives 48 and the
    // cell is 200.
    int const ascent = int((metrics.ascender + 63) >> 6);
    int const descent = int((-metrics.descender + 63) >> 6);
    if (ascent + descent <= 0)
        return false;

    m_face = std::move(owned);
    m_file = std::move(file);
    m_ascent = ascent;
    m_cell = ascent + descent;
    // A weight or slant the face lacks is drawn by FreeType, as GDI would. The face's own flags
    // tell: fontconfig reports the weight it was asked for when it plans to embolden.
    m_embolden = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    m_oblique = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    height = m_cell;
    return true;
}

void osd_font_sdl::close()
{
    m_face.reset();
    m_file.clear();
    m_ascent = m_cell = 0;
    m_embolden = m_oblique = false;
}

// When no image can be made or it has no ink, as for a space, the bitmap and offsets stay as they
// came and the result tells whether the caller's bitmap was already valid. The width is then the
// advance if the glyph loaded, else 0.
bool osd_font_sdl::get_bitmap(char32_t chnum, bitmap_argb32 &bitmap, std::int32_t &width, std::int32_t &xoffs,
                              std::int32_t &yoffs)
{
    width = 0;
    if (!m_face || (chnum >= 0xD800 && chnum <= 0xDFFF) || chnum > 0x10FFFF)
        return false;

    FT_Face const face = m_face.get();
    FT_UInt const glyph = FT_Get_Char_Index(face, FT_ULong(chnum));
    // Hinted for one-bit drawing but not rendered yet, so the outline can still be slanted or
    // thickened.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) != 0)
        return bitmap.valid();
    FT_GlyphSlot const slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        if (m_oblique)
            FT_GlyphSlot_Oblique(slot);
        if (m_embolden)
            FT_GlyphSlot_Embolden(slot);
    }
    // Read after the emboldening, which also widens the advance. The value is in 1/64 pixel and
    // rounds to the nearest pixel: 7392 (115.5) gives 116.
    width = std::int32_t((slot->advance.x + 32) >> 6);
    // The bit test below holds only for one-bit images, so other pixel formats are turned away.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return bitmap.valid();

    FT_Bitmap const &image = slot->bitmap;
    int const rows = int(image.rows), columns = int(image.width);
    auto const set = [&](int row, int column)
    {
        // Rows lie pitch bytes apart and the leftmost pixel is the top bit: column 10 is in byte 1
        // under the mask 0x80 >> 2 = 0x20.
        unsigned char const *line = image.buffer + std::ptrdiff_t(row) * image.pitch;
        return (line[column >> 3] & (0x80 >> (column & 7))) != 0;
    };

    // The ink's columns, over every row the glyph drew.
    int left = columns, right = -1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (set(row, column))
            {
                left = std::min(left, column);
                right = std::max(right, column);
            }
    if (right < left)
        return bitmap.valid();

    bitmap.allocate(right - left + 1, m_cell);
    if (!bitmap.valid())
        return false;
    // Cell row j lies j rows below the cell's top, the ascent above the baseline.
    int const first = m_ascent - slot->bitmap_top;
    for (int j = 0; j < m_cell; ++j)
    {
        std::uint32_t *const dest = bitmap.pix(j);
        // With an ascent of 152 and a bitmap_top of 110, first is 42: cell row 42 shows image row
        // 0 and the rows above it stay transparent. Image rows outside the cell are dropped.
        int const row = j - first;
        for (int i = 0; i <= right - left; ++i)
            dest[i] = row >= 0 && row < rows && set(row, left + i) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
    // The blank columns cut off at the left move into the offset: bitmap_left 3 and left 1 give 4.
    xoffs = slot->bitmap_left + left;
    // One less than the rows below the baseline: 200 - 152 - 1 = 47.
    yoffs = m_cell - m_ascent - 1;
    return true;
}

namespace
{

class font_sdl : public osd_module, public font_module
{
public:
    font_sdl() : osd_module("uifontprovider", "sdl") {}

    // fontconfig starts here rather than at probe, so a run that opens no font does no font work.
    int init(osd_options const &) override { return FcInit() ? 0 : -1; }

    std::unique_ptr<osd_font> font_alloc() override { return std::make_unique<osd_font_sdl>(); }

    // Every family name of every scalable font, once each, sorted by bytes. The path is not used.
    bool get_font_families(std::string const &, std::vector<std::pair<std::string, std::string>> &result) override
    {
        pattern_ptr const pattern(FcPatternCreate());
        if (!pattern)
            return false;
        FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
        FcObjectSet *const objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        if (!objects)
            return false;
        FcFontSet *const fonts = FcFontList(nullptr, pattern.get(), objects);
        FcObjectSetDestroy(objects);
        if (!fonts)
            return false;
        std::set<std::string> names;
        for (int f = 0; f < fonts->nfont; ++f)
        {
            FcChar8 *text = nullptr;
            for (int i = 0; FcPatternGetString(fonts->fonts[f], FC_FAMILY, i, &text) == FcResultMatch; ++i)
                names.emplace(reinterpret_cast<char const *>(text));
        }
        // The names were copied into the set, because the strings die with the font set here.
        FcFontSetDestroy(fonts);
        // Both halves of a pair are the family name, the form open looks up; entries already in
        // result stay.
        for (auto const &name : names)
            result.emplace_back(name, name);
        return true;
    }
};

} // namespace

module_type const FONT_SDL = &module_creator<font_sdl>;
