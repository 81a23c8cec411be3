// Render fonts: construction, glyph lookup and expansion, metrics, the BDC cache and the
// command glyphs. The BDF text reader is in rendfont_bdf.cpp.
#include "rendfont.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "render.h"
#include "rendconv.h"

#include "lib/util/coreutil.h"
#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/util/ioprocs.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/font_module.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

constexpr std::size_t BDC_HEADER_SIZE = 32;
constexpr std::size_t BDC_ENTRY_SIZE = 16;
constexpr char BDC_MAGIC[6] = {'b', 'd', 'c', 'f', 'n', 't'};
constexpr u32 MAX_CODE = 0x10FFFF;

// Cache numbers are stored high byte first, so they are put together byte by byte and neither host
// byte order nor alignment matters: the bytes 0x12, 0x34 give 0x1234.
u16 get_u16(u8 const *p) noexcept
{
    return u16((p[0] << 8) | p[1]);
}
u32 get_u32(u8 const *p) noexcept
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}
u64 get_u64(u8 const *p) noexcept
{
    return (u64(get_u32(p)) << 32) | get_u32(p + 4);
}
// Keeps the low 16 bits, which lets callers pass signed values through u32: an offset of -2
// arrives as 0xFFFFFFFE, is stored as FF FE, and reads back as -2 through the s16 cast in
// bdc_header.
void put_u16(u8 *p, u32 v) noexcept
{
    p[0] = u8(v >> 8);
    p[1] = u8(v);
}
void put_u32(u8 *p, u32 v) noexcept
{
    put_u16(p, v >> 16);
    put_u16(p + 2, v);
}

bool in_command_range(char32_t code) noexcept
{
    return code >= render_font::COMMAND_GLYPH_FIRST &&
           code < render_font::COMMAND_GLYPH_FIRST + render_font::COMMAND_GLYPH_COUNT;
}

// Reads in pieces of at most 0xFFFFFFFF bytes; false on an error or a short read.
bool read_all(util::random_read &file, void *buffer, u64 length) noexcept
{
    // The piece size fits a 32-bit size_t: a length of 0x100000000 is read as 0xFFFFFFFF bytes and
    // then 1. A length of 0 reads nothing and succeeds.
    auto *dest = static_cast<char *>(buffer);
    while (length != 0)
    {
        std::size_t const chunk = std::size_t(std::min<u64>(length, 0xFFFFFFFFu));
        std::size_t actual = 0;
        if (util::read_fully(file, dest, chunk, actual) || actual != chunk)
            return false;
        dest += chunk;
        length -= chunk;
    }
    return true;
}

// The 32 header bytes stay as read and are decoded on request. Bytes 0 to 7 are the signature, 8
// the source length, 16 its hash, 20 the glyph count, 24 the height, 26 the vertical offset and 28
// the default character, where FF FF FF FF reads as -1, no default. save_cached writes the same
// offsets by hand, so a layout change has to be made in both places.
struct bdc_header
{
    u8 raw[BDC_HEADER_SIZE] = {};

    bool valid_magic() const noexcept { return !std::memcmp(raw, BDC_MAGIC, 6) && raw[6] == 1 && raw[7] == 0; }
    u64 source_length() const noexcept { return get_u64(raw + 8); }
    u32 source_hash() const noexcept { return get_u32(raw + 16); }
    u32 glyph_count() const noexcept { return get_u32(raw + 20); }
    u16 height() const noexcept { return get_u16(raw + 24); }
    s16 y_offset() const noexcept { return s16(get_u16(raw + 26)); }
    s32 default_char() const noexcept { return s32(get_u32(raw + 28)); }
};

// Thrown inside save_cached only.
struct write_failure
{
};

} // namespace

// The one fallback glyph is shared by all fonts and handed out by reference, so a caller that
// changed it would change it for every font.
render_font::glyph &render_font::dummy_glyph()
{
    static glyph s_dummy;
    return s_dummy;
}

// Returns null when memory runs out instead of throwing, and the callers test for that. The
// parentheses after the type value-initialise the page.
std::unique_ptr<render_font::glyph_page> render_font::make_page() noexcept
{
    return std::unique_ptr<glyph_page>(new (std::nothrow) glyph_page());
}

// Tries three sources in order: the host's font, the named BDF file or its cache, then the
// built-in font. A null filename goes straight to the built-in one. Each path ends by loading the
// command glyphs, which get_char later scales to the height of whichever font was chosen.
render_font::render_font(render_manager &manager, char const *filename)
    : m_manager(manager), m_glyph_pages(GLYPH_PAGE_COUNT), m_cmd_glyph_pages(GLYPH_PAGE_COUNT)
{
    if (filename)
    {
        // The host's provider first; a null object or a height that is no height counts as a
        // failed open.
        m_host_font = m_manager.machine().osd().font_alloc();
        if (m_host_font)
        {
            std::string const fontpath = m_manager.machine().options().value(emu_options::OPTION_FONTPATH);
            int height = 0;
            if (m_host_font->open(fontpath, filename, height) && height > 0)
            {
                m_height = height;
                m_format = font_format::HOST;
                // One over the height turns font units into a fraction of a line. With a font
                // height of 14, an advance of 7 is half a line, so text drawn at height 28 moves
                // on by 14.
                m_scale = 1.0f / float(m_height);
                render_font_command_glyph();
                return;
            }
            m_host_font.reset();
        }

        std::string_view name = filename;
        if (!core_stricmp(name, "default"))
            name = "ui.bdf";
        if (load_cached_bdf(name))
        {
            render_font_command_glyph();
            return;
        }
        // A failed load can leave pages, metrics and raw data behind. They are cleared here so
        // that the built-in font does not mix with glyphs of the failed one.
        release_pages(m_glyph_pages);
        reset_to_initial();
    }

    // A source length of 0 switches off the length and hash comparison in load_cached, as the
    // built-in font has no BDF file to be compared with.
    if (util::random_read::ptr const reader = util::ram_read(font_uismall, font_uismall_size))
        load_cached(*reader, 0, 0);
    render_font_command_glyph();
}

// Both tables own textures. The command originals get theirs when get_char expands them for
// scaling, and the texture manager has to be given those back too.
render_font::~render_font()
{
    release_pages(m_glyph_pages);
    release_pages(m_cmd_glyph_pages);
    // The host font is deleted without close.
}

// Textures come from the manager and are not freed with the page, so each glyph is visited before
// its page goes. The texture is freed first because make_texture pointed it at the glyph's bitmap,
// and drop_bitmap then takes the pixels off the font's total.
void render_font::release_pages(page_table &pages) noexcept
{
    for (auto &page : pages)
    {
        if (!page)
            continue;
        for (glyph &g : *page)
        {
            m_manager.texture_free(g.texture);
            drop_bitmap(g);
        }
        page.reset();
    }
}

// Only the font's own glyphs and metrics go. The command pages and their raw data stay, so command
// glyphs can be scaled again to the height of the next font.
void render_font::clear() noexcept
{
    release_pages(m_glyph_pages);
    reset_to_initial();
}

// The pixel total is left alone on purpose of accounting: release_pages has already taken off the
// font's glyphs, and expanded command originals may still be counted in it. Glyphs keep pointers
// into the raw data, so the pages have to be released along with this call.
void render_font::reset_to_initial() noexcept
{
    m_format = font_format::NONE;
    m_height = 0;
    m_y_offset = 0;
    m_default_char = -1;
    m_scale = 1.0f;
    m_raw_data.clear();
    m_raw_size = 0;
    m_pixel_limit_warned = false;
}

// A pure lookup that neither creates a page nor expands a glyph. A result that is not null only
// means that the page exists: a code the font does not define can share a page with one it does.
render_font::glyph const *render_font::find_loaded(char32_t code) const noexcept
{
    if (code > MAX_CODE || !m_glyph_pages[code / GLYPH_PAGE_SIZE])
        return nullptr;
    return &(*m_glyph_pages[code / GLYPH_PAGE_SIZE])[code % GLYPH_PAGE_SIZE];
}

render_font::glyph const *render_font::find_command(char32_t code) const noexcept
{
    if (code > MAX_CODE || !m_cmd_glyph_pages[code / GLYPH_PAGE_SIZE])
        return nullptr;
    return &(*m_cmd_glyph_pages[code / GLYPH_PAGE_SIZE])[code % GLYPH_PAGE_SIZE];
}

// Finds the glyph and expands it on first use. The first pass tries the code itself and the second
// the font's default character; if neither has a page the shared dummy is returned. The default
// replaces codes without a page only, so an undefined code in an existing page returns its own
// blank entry.
render_font::glyph &render_font::get_char(char32_t code)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (code <= MAX_CODE)
        {
            auto &page = m_glyph_pages[code / GLYPH_PAGE_SIZE];
            // The other formats create their pages while loading. Host glyphs are not known until
            // asked for, and scaled command glyphs are stored in the font's own pages, so these
            // two need pages on demand. If memory runs out the page stays null and the default
            // character is tried.
            if (!page && (m_format == font_format::HOST || in_command_range(code)))
                page = make_page();
            if (page)
            {
                glyph &g = (*page)[code % GLYPH_PAGE_SIZE];
                // A valid bitmap marks a glyph as done. One without pixels comes through here on
                // each call, and char_expand returns early for it.
                if (!g.bitmap.valid())
                {
                    auto const &cmdpage = m_cmd_glyph_pages[code / GLYPH_PAGE_SIZE];
                    // The command height is set only after all command glyphs were entered, so a
                    // value other than 0 means that the table can be used.
                    if (m_cmd_height != 0 && in_command_range(code) && cmdpage)
                    {
                        glyph &c = (*cmdpage)[code % GLYPH_PAGE_SIZE];
                        // Command glyphs have their own height and are resized to the font's. For
                        // a font of height 28 and command glyphs of height 14 the scale is 2, and
                        // an advance of 14 becomes 28. With a host font the scale is 1.8, and 25.2
                        // rounds to 25.
                        float scale = float(m_height) / float(m_cmd_height);
                        if (m_format == font_format::HOST)
                            scale *= 0.9f;
                        // The original is expanded at its own size once and kept, as the source
                        // for scaling if the font's copy is released later.
                        if (!c.bitmap.valid())
                            char_expand(code, c);
                        g.advance = render_trunc_int(float(c.advance) * scale + 0.5f);
                        g.x_offset = render_trunc_int(float(c.x_offset) * scale + 0.5f);
                        g.y_offset = render_trunc_int(float(c.y_offset) * scale + 0.5f);
                        g.box_width = render_trunc_int(float(c.box_width) * scale + 0.5f);
                        g.box_height = render_trunc_int(float(c.box_height) * scale + 0.5f);
                        // If the original has no pixels or the size is refused, the metrics stay
                        // set without a bitmap: the text still moves on by the advance but nothing
                        // is drawn.
                        if (c.bitmap.valid())
                            allocate_bitmap(g, g.box_width, g.box_height);
                        if (g.bitmap.valid())
                        {
                            // Rectangle limits are inclusive, hence the width and height less one.
                            rectangle const whole(0, c.bitmap.width() - 1, 0, c.bitmap.height() - 1);
                            render_texture::hq_scale(g.bitmap, c.bitmap, whole, nullptr);
                            make_texture(g);
                        }
                    }
                    else
                    {
                        char_expand(code, g);
                    }
                }
                return g;
            }
        }
        // Ends the search when the font has no default character, or when the default is the code
        // that has just failed and a second pass could not do better.
        if (m_default_char < 0 || char32_t(m_default_char) == code)
            break;
        code = char32_t(m_default_char);
    }
    return dummy_glyph();
}

// A cache's 16-bit sizes would let a glyph of a few bytes (65535 wide, one row of bits, in a
// font 65535 high) expand to 16 GiB: glyphs of more than 2^26 pixels stay unexpanded.
bool render_font::glyph_too_large(int width, int height) noexcept
{
    // The product is formed in 64 bits because 65535 x 65535 does not fit an int. Exactly 2^26
    // pixels, such as 8192 x 8192, are still accepted.
    return width > 0 && height > 0 && u64(width) * u64(height) > (u64(1) << 26);
}

// The glyphs of a font together: a cache of a few bytes with a tall font would otherwise scale
// each of the 150 command glyphs, and each of its own, close to the bound above. Past it glyphs
// stay unexpanded and draw nothing; the warning comes once per font.
bool render_font::within_pixel_limit(u64 pixels)
{
    // The room left is compared, not the sum, so nothing can wrap: with a limit of 100 and 90 in
    // use, 10 more pixels pass and 11 do not. The min keeps the subtraction at 0 or above if the
    // total is ever past the limit.
    if (pixels <= s_font_pixel_limit - std::min(m_expanded_pixels, s_font_pixel_limit))
        return true;
    if (!m_pixel_limit_warned)
        osd_printf_warning("render_font: glyphs past %llu pixels together are not drawn\n",
                           static_cast<unsigned long long>(s_font_pixel_limit));
    m_pixel_limit_warned = true;
    return false;
}

// Bitmaps that the font allocates itself are counted here, and only once the allocation has
// succeeded. drop_bitmap is the counterpart, so a bitmap reset elsewhere without it would stay in
// the total for good.
bool render_font::allocate_bitmap(glyph &g, int width, int height)
{
    if (width <= 0 || height <= 0 || glyph_too_large(width, height) || !within_pixel_limit(u64(width) * u64(height)))
        return false;
    g.bitmap.allocate(width, height);
    if (!g.bitmap.valid())
        return false;
    m_expanded_pixels += u64(width) * u64(height);
    return true;
}

// The size has to be read before the reset, which loses it. The min stops the total from wrapping
// below 0.
void render_font::drop_bitmap(glyph &g) noexcept
{
    if (g.bitmap.valid())
        m_expanded_pixels -= std::min(m_expanded_pixels, u64(g.bitmap.width()) * u64(g.bitmap.height()));
    g.bitmap.reset();
}

// Overwrites the texture pointer without freeing an old one, so it may only be called for a glyph
// that has none. That holds because bitmap and texture are created and dropped together.
void render_font::make_texture(glyph &g)
{
    g.texture = m_manager.texture_alloc(render_texture::hq_scale);
    g.texture->set_bitmap(g.bitmap, g.bitmap.cliprect(), TEXFORMAT_ARGB32);
}

// Turns a glyph's source into an ARGB bitmap and a texture. Command glyphs and BDC fonts hold
// packed bits, BDF text holds hex digits, and a host font supplies a finished bitmap. For the
// first three the bitmap is as wide as the glyph's box but as high as the whole font, so glyphs
// line up when drawn from the same top edge.
void render_font::char_expand(char32_t code, glyph &g)
{
    int height = m_height;
    int font_y_offset = m_y_offset;
    bool packed = m_format == font_format::BDC;

    if (in_command_range(code))
    {
        // A glyph without pixels, such as a space, stays unexpanded, and its advance remains
        // usable.
        if (g.box_width <= 0 || g.box_height <= 0 || !g.raw_bits)
            return;
        height = m_cmd_height;
        font_y_offset = m_cmd_y_offset;
        packed = true;
    }
    else if (m_format == font_format::HOST)
    {
        // A negative width records that the host failed to give this glyph, or that it was over
        // the limit, so the host is asked only once.
        if (g.box_width < 0 || !m_host_font)
            return;
        if (!m_host_font->get_bitmap(code, g.bitmap, g.advance, g.x_offset, g.y_offset))
        {
            g.bitmap.reset();
            g.box_width = -1;
            return;
        }
        g.box_width = g.bitmap.width();
        g.box_height = g.bitmap.height();
        if (g.bitmap.valid())
        {
            // Past the font's limit the host's bitmap is dropped and not asked for again.
            u64 const pixels = u64(g.box_width) * u64(g.box_height);
            if (!within_pixel_limit(pixels))
            {
                g.bitmap.reset();
                g.box_width = -1;
                return;
            }
            // The host allocated this bitmap, so its pixels are counted here instead of in
            // allocate_bitmap. drop_bitmap later takes off the same width times height.
            m_expanded_pixels += pixels;
            make_texture(g);
        }
        return;
    }
    else
    {
        if (g.box_width <= 0 || g.box_height <= 0 || !g.raw_bits)
            return;
        if (m_format != font_format::BDC && m_format != font_format::BDF_TEXT)
            return;
    }

    // Allocation clears to 0; a failed or refused one leaves the glyph unexpanded.
    if (!allocate_bitmap(g, g.box_width, height))
        return;

    int const width = g.box_width;
    if (packed)
    {
        // Bits are read from the highest down, and rows follow one another without padding. At a
        // width of 5 the first row takes bits 7 to 3 of the first byte and the second row starts
        // at bit 2. enter_bdc_glyphs has checked that the data holds all of them.
        auto const *bits = reinterpret_cast<u8 const *>(g.raw_bits);
        u8 accum = 0;
        int bitnum = 7;
        for (int y = 0; y < g.box_height; ++y)
        {
            // Places the box by the baseline. With height 14, font offset -3, glyph offset 0 and
            // box height 9, the first row is 14 - 3 - 0 - 9 = 2 and the last is 10. Rows that fall
            // outside the bitmap are not drawn, but their bits are still read, or the rows after
            // them would be out of step.
            s64 const r = s64(height) + font_y_offset - g.y_offset - g.box_height + y;
            u32 *const dest = (r >= 0 && r < height) ? g.bitmap.pix(s32(r)) : nullptr;
            for (int x = 0; x < width; ++x)
            {
                if (bitnum == 7)
                    accum = *bits++;
                bool const set = (accum >> bitnum) & 1;
                // Counts 7, 6, down to 0 and then back to 7, which makes the next pixel fetch a
                // new byte.
                bitnum = (bitnum + 7) & 7;
                if (dest)
                    dest[x] = set ? PIXEL_FOREGROUND : PIXEL_BACKGROUND;
            }
        }
    }
    else
    {
        // BDF text has one line for each row and one hex digit for each four pixels, the leftmost
        // in the highest bit: A is 1010, so the first and third pixels are set.
        char const *ptr = g.raw_bits;
        for (int y = 0; y < g.box_height; ++y)
        {
            s64 const r = s64(height) + font_y_offset - g.y_offset - g.box_height + y;
            if (r >= 0 && r < height)
            {
                u32 *const dest = g.bitmap.pix(s32(r));
                // A copy walks along the digits while ptr stays at the start of the line. The skip
                // below then finds the next line in the same way for drawn rows, rows out of range
                // and lines with more digits than the width needs.
                char const *p = ptr;
                for (int x = 0; x < width; x += 4)
                {
                    // Characters that are not hex digits are passed over. If the line ends first,
                    // the value stays 15 and the four pixels are drawn as foreground.
                    int value = 15;
                    while (*p && *p != '\r' && *p != '\n')
                    {
                        char const c = *p;
                        int digit = -1;
                        if (c >= '0' && c <= '9')
                            digit = c - '0';
                        else if (c >= 'A' && c <= 'F')
                            digit = c - 'A' + 10;
                        else if (c >= 'a' && c <= 'f')
                            digit = c - 'a' + 10;
                        ++p;
                        if (digit >= 0)
                        {
                            value = digit;
                            break;
                        }
                    }
                    // The last digit may be used in part: at a width of 10, x takes the values 0,
                    // 4 and 8, and the third digit gives only two pixels.
                    for (int b = 0; b < 4 && x + b < width; ++b)
                        dest[x + b] = (value & (8 >> b)) ? PIXEL_FOREGROUND : PIXEL_BACKGROUND;
                }
            }
            // On to the next line; at the closing NUL there is none.
            while (*ptr && *ptr != '\r' && *ptr != '\n')
                ++ptr;
            if (*ptr)
            {
                // A carriage return followed by a line feed counts as one line end; otherwise the
                // line feed would be taken for an empty row.
                ++ptr;
                if (*ptr == '\n')
                    ++ptr;
            }
        }
    }
    make_texture(g);
}

// The advance is in font units, the scale makes it a fraction of a line, and height and aspect
// bring it to the caller's units: advance 7 in a font of height 14, at height 0.04 and aspect 0.5,
// gives 0.01.
float render_font::char_width(float height, float aspect, char32_t code)
{
    return float(get_char(code).advance) * m_scale * height * aspect;
}

// One code point of UTF-8 as uchar_from_utf8 reads it (count <= 0 for an invalid sequence),
// with the one- and two-byte forms decoded here: they are nearly all UI text.
inline int render_font::next_code(std::string_view text, char32_t &code) noexcept
{
    // The first byte is read without a length test, so the text must not be empty. Both callers
    // check that in their loop conditions.
    auto const *const p = reinterpret_cast<unsigned char const *>(text.data());
    if (p[0] < 0x80)
    {
        code = p[0];
        return 1;
    }
    // Lead bytes C0 and C1 are left out because they could only start overlong forms, which are
    // invalid. The bytes C3 A9 give 3 << 6 | 0x29, which is 0xE9.
    if (p[0] >= 0xC2 && p[0] < 0xE0 && text.size() >= 2 && (p[1] & 0xC0) == 0x80)
    {
        code = char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    return uchar_from_utf8(&code, text);
}

// The advance get_char gives, read in place where get_char would return the glyph unchanged:
// expanded, or a font glyph with nothing to expand (a space). The rest goes through get_char.
inline s32 render_font::advance_of(char32_t code)
{
    if (code <= MAX_CODE)
    {
        glyph_page const *const page = m_glyph_pages[code / GLYPH_PAGE_SIZE].get();
        if (page)
        {
            // Without a bitmap, a host glyph may not have been asked for and a command glyph may
            // not have been scaled, so the advance stored here is not yet the final one. Those
            // take the slow way, as do codes without a page, which may need the default character.
            glyph const &g = (*page)[code % GLYPH_PAGE_SIZE];
            if (g.bitmap.valid() || ((g.box_width <= 0 || g.box_height <= 0 || !g.raw_bits) &&
                                     m_format != font_format::HOST && !in_command_range(code)))
                return g.advance;
        }
    }
    return get_char(code).advance;
}

// An invalid byte counts as one U+FFFD and the measuring goes on, while utf8string_width stops
// there: for A, the byte FF and B this adds three advances and the other only the first. Advances
// are summed as integers and scaled once, so rounding errors do not build up over a long text.
float render_font::string_width(float height, float aspect, std::string_view text)
{
    s64 total = 0;
    while (!text.empty())
    {
        char32_t code = 0;
        int count = next_code(text, code);
        if (count <= 0)
        {
            code = 0xFFFD;
            count = 1;
        }
        total += advance_of(code);
        text.remove_prefix(std::size_t(count));
    }
    return float(total) * m_scale * height * aspect;
}

float render_font::utf8string_width(float height, float aspect, std::string_view text)
{
    s64 total = 0;
    while (!text.empty())
    {
        char32_t code = 0;
        int const count = next_code(text, code);
        if (count <= 0)
            break;
        total += advance_of(code);
        text.remove_prefix(std::size_t(count));
    }
    return float(total) * m_scale * height * aspect;
}

// The caller puts the pen position in x0 and the top in y0; x0 is moved by the glyph's offset and
// the other two edges are worked out from there. The bottom edge uses the font height, not the box
// height, because char_expand makes bitmaps of full height. The texture stays the font's and must
// not be freed by the caller.
render_texture *render_font::get_char_texture_and_bounds(float height, float aspect, char32_t code,
                                                         render_bounds &bounds)
{
    glyph &g = get_char(code);
    float const s = m_scale * height;
    bounds.x0 += float(g.x_offset) * s * aspect;
    bounds.x1 = bounds.x0 + float(g.box_width) * s * aspect;
    bounds.y1 = bounds.y0 + float(m_height) * s;
    return g.texture;
}

void render_font::get_scaled_bitmap_and_bounds(bitmap_argb32 &dest, float height, float aspect, char32_t code,
                                               rectangle &bounds)
{
    glyph &g = get_char(code);
    float const s = m_scale * height;
    // The limits are inclusive, so a width of 0 gives a max_x one below min_x, an empty range. The
    // sums are made unsigned because signed overflow would be undefined.
    bounds.min_x = render_trunc_int(float(g.x_offset) * s * aspect);
    bounds.min_y = 0;
    int const w = render_trunc_int(float(g.box_width) * s * aspect);
    bounds.max_x = int(u32(bounds.min_x) + u32(w) - 1u);
    int const h = render_trunc_int(s * float(m_height));
    bounds.max_y = int(u32(h) - 1u);

    // When the destination is too small it is left untouched, but the bounds are already set, so
    // the caller can learn the size needed from them.
    if (w > dest.width() || h > dest.height())
        return;
    if (!g.texture)
    {
        dest.fill(0);
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    // The scaler fills its whole target, so it gets a view of just w by h pixels over the
    // destination's memory. The row length is the destination's own, which keeps each row in its
    // place.
    bitmap_argb32 view(dest.pix(0), w, h, dest.rowpixels());
    render_texture::hq_scale(view, g.bitmap, g.bitmap.cliprect(), nullptr);
}

//**************************************************************************
//  BDC cache
//**************************************************************************

bool render_font::enter_bdc_glyphs(std::vector<char> &raw, page_table &pages, u64 count, char const *who,
                                   bool cmd_pages)
{
    // The bitmaps start right after the table and follow in table order. The callers have checked
    // that the table itself fits into the data, so only the bitmaps are checked in the loop.
    u64 offset = count * BDC_ENTRY_SIZE;
    auto const *table = reinterpret_cast<u8 const *>(raw.data());
    for (u64 index = 0; index < count; ++index)
    {
        u8 const *const entry = table + index * BDC_ENTRY_SIZE;
        u32 const code = get_u32(entry);
        u16 const box_width = get_u16(entry + 12);
        u16 const box_height = get_u16(entry + 14);
        if (code <= MAX_CODE)
        {
            auto &page = pages[code / GLYPH_PAGE_SIZE];
            if (!page)
            {
                // The page budget applies to command pages only. A positive value is used up by
                // one for each page, 0 refuses the page as if memory had run out, and a negative
                // value sets no limit.
                bool const refused = cmd_pages && s_cmd_page_alloc_budget == 0;
                if (cmd_pages && s_cmd_page_alloc_budget > 0)
                    --s_cmd_page_alloc_budget;
                if (!refused)
                    page = make_page();
                if (!page)
                {
                    osd_printf_error("%s: allocation error\n", who);
                    raw.clear();
                    return false;
                }
            }
            // If a code occurs twice, the later entry replaces the earlier one.
            glyph &g = (*page)[code % GLYPH_PAGE_SIZE];
            g.advance = get_u16(entry + 4);
            g.x_offset = s16(get_u16(entry + 8));
            g.y_offset = s16(get_u16(entry + 10));
            g.box_width = box_width;
            g.box_height = box_height;
            // The glyph points into the raw data without copying it, so the vector must not be
            // resized or refilled while these pages are in use.
            g.raw_bits = raw.data() + offset;
        }
        // The size is rounded up to whole bytes: 5 x 9 = 45 bits take 6 bytes. This also runs for
        // codes out of range, whose bitmaps still take up room in the data.
        offset += (u64(box_width) * box_height + 7) / 8;
        // The check comes after the glyph was entered, so on failure the pages hold pointers to
        // data that is gone. A caller that gets false has to release them or leave them
        // unexpanded.
        if (offset > raw.size())
        {
            osd_printf_verbose("%s: BDC file too small to hold all glyphs\n", who);
            raw.clear();
            return false;
        }
    }
    return true;
}

// Reads a cache from the stream's current position. The metrics are set before the last checks, so
// a false result can leave the font half changed, and load_cached_bdf and the constructor clean up
// before they try another source.
bool render_font::load_cached(util::random_read &file, u64 length, u32 hash)
{
    u64 filesize = 0;
    if (file.length(filesize))
        return false;

    bdc_header header;
    std::size_t actual = 0;
    if (util::read_fully(file, header.raw, BDC_HEADER_SIZE, actual) || actual != BDC_HEADER_SIZE)
    {
        osd_printf_warning("render_font::load_cached: error reading BDC header\n");
        return false;
    }
    if (!header.valid_magic())
        return false;
    // The cache has to belong to the present BDF file: a different length or hash means that it
    // was made from another text.
    if (length != 0 && (header.source_length() != length || header.source_hash() != hash))
        return false;
    // A zero height would make the scale infinite.
    if (header.height() == 0)
        return false;

    m_height = header.height();
    m_y_offset = header.y_offset();
    m_default_char = header.default_char();
    m_scale = 1.0f / float(m_height);

    u64 position = 0;
    if (file.tell(position))
        return false;
    // The count is widened to 64 bits before it is multiplied, as a 32-bit count times 16 could
    // wrap and let a table longer than the file pass this check.
    u64 const count = header.glyph_count();
    if (count * BDC_ENTRY_SIZE + position > filesize)
        return false;

    try
    {
        m_raw_data.resize(std::size_t(filesize - position));
    }
    catch (std::bad_alloc const &)
    {
        osd_printf_error("render_font::load_cached: allocation error\n");
        return false;
    }
    if (!read_all(file, m_raw_data.data(), m_raw_data.size()))
    {
        osd_printf_error("render_font::load_cached: error reading BDC data\n");
        m_raw_data.clear();
        return false;
    }
    if (!enter_bdc_glyphs(m_raw_data, m_glyph_pages, count, "render_font::load_cached", false))
        return false;
    // The format comes last. Until then it is NONE after a reset, and char_expand does not touch
    // the raw bits of the font's glyphs.
    m_format = font_format::BDC;
    return true;
}

// Writes the header, a zeroed table to hold its place, then the bitmaps, and at the end goes back
// to fill in the table. A write error and a lack of memory both come out as false, possibly with
// part of the file already written.
bool render_font::save_cached(util::random_write &file, u64 length, u32 hash)
{
    try
    {
        auto const fail = [] { throw emu_fatalerror("Error writing cached file"); };
        auto const write = [&fail, &file](void const *data, std::size_t size)
        {
            std::size_t actual = 0;
            if (file.write(data, size, actual) || actual != size)
                fail();
        };

        // The glyphs are counted first because the header and the table size need the number. The
        // loop below picks them by the same test, an advance above 0, and the two must stay alike.
        u32 count = 0;
        for (auto const &page : m_glyph_pages)
            if (page)
                for (glyph const &g : *page)
                    if (g.advance > 0)
                        ++count;

        u8 header[BDC_HEADER_SIZE] = {};
        std::memcpy(header, BDC_MAGIC, 6);
        header[6] = 1;
        header[7] = 0;
        put_u32(header + 8, u32(length >> 32));
        put_u32(header + 12, u32(length));
        put_u32(header + 16, hash);
        put_u32(header + 20, count);
        put_u16(header + 24, u32(m_height));
        put_u16(header + 26, u32(m_y_offset));
        put_u32(header + 28, u32(m_default_char));
        write(header, sizeof(header));

        u64 table_position = 0;
        if (file.tell(table_position))
            fail();

        std::vector<u8> table(std::size_t(count) * BDC_ENTRY_SIZE, 0);
        std::vector<u8> staging(65536);
        if (!table.empty())
            write(table.data(), table.size());

        u8 *entry = table.data();
        for (char32_t code = 0; code <= MAX_CODE && count != 0; ++code)
        {
            auto const &page = m_glyph_pages[code / GLYPH_PAGE_SIZE];
            if (!page)
            {
                // Jumps to the last code of the missing page, and the loop's increment then enters
                // the next one. This needs a page size that is a power of two.
                code |= GLYPH_PAGE_SIZE - 1;
                continue;
            }
            if ((*page)[code % GLYPH_PAGE_SIZE].advance <= 0)
                continue;
            // Keeps the entry pointer within the table, which was sized by the first count.
            if (entry == table.data() + table.size())
                break;

            glyph &g = get_char(code);
            if (g.bitmap.valid())
            {
                std::size_t const bytes =
                    std::size_t((u64(u32(std::max(g.box_width, 0))) * u32(std::max(g.box_height, 0)) + 7) / 8);
                if (staging.size() < bytes)
                    staging.resize(bytes);
                std::size_t out = 0;
                u8 accum = 0;
                int bitnum = 7;
                for (int y = 0; y < g.box_height; ++y)
                {
                    // The same formula as in char_expand, used the other way round: it picks the
                    // box's rows out of the full-height bitmap. Rows or columns outside the bitmap
                    // are written as 0 bits, so the box keeps its size.
                    s64 const r = s64(m_height) + m_y_offset - g.y_offset - g.box_height + y;
                    bool const inside = r >= 0 && r < m_height && r < g.bitmap.height();
                    for (int x = 0; x < g.box_width; ++x)
                    {
                        // A pixel counts as set when its alpha byte is not 0.
                        bool const set = inside && x < g.bitmap.width() && (g.bitmap.pix(s32(r))[x] >> 24) != 0;
                        accum |= u8(set) << bitnum;
                        if (bitnum-- == 0)
                        {
                            staging[out++] = accum;
                            accum = 0;
                            bitnum = 7;
                        }
                    }
                }
                // Bits left over after the last row go out as a final byte padded with zeros,
                // which agrees with the rounding up in enter_bdc_glyphs.
                if (bitnum != 7)
                    staging[out++] = accum;
                if (out != 0)
                    write(staging.data(), out);

                // The expanded form is dropped as soon as it is written. Otherwise the whole font
                // would be held expanded at once and could reach the pixel limit before the end.
                // get_char expands the glyph again when it is next drawn.
                m_manager.texture_free(g.texture);
                g.texture = nullptr;
                drop_bitmap(g);
            }

            put_u32(entry, u32(code));
            put_u16(entry + 4, u32(g.advance));
            put_u16(entry + 6, 0);
            put_u16(entry + 8, u32(g.x_offset));
            put_u16(entry + 10, u32(g.y_offset));
            put_u16(entry + 12, u32(g.box_width));
            put_u16(entry + 14, u32(g.box_height));
            entry += BDC_ENTRY_SIZE;
        }

        if (count != 0)
        {
            if (file.seek(s64(table_position), SEEK_SET))
                fail();
            write(table.data(), table.size());
        }
        return true;
    }
    catch (emu_fatalerror const &)
    {
        return false;
    }
    catch (std::bad_alloc const &)
    {
        return false;
    }
}

// The ending is exchanged only if something stands before it: ui.bdf gives ui.bdc, while a name of
// just .bdf becomes .bdf.bdc and a name without the ending simply gets .bdc added.
std::string render_font::cache_name(std::string_view filename)
{
    std::string result(filename);
    if (filename.size() > 4 && core_filename_ends_with(filename, ".bdf"))
        result.resize(result.size() - 4);
    result += ".bdc";
    return result;
}

// Loads the start of the BDF file, uses it to check for a matching cache, and reads and parses the
// whole text only if there is none. After parsing, a new cache is written for the next start.
bool render_font::load_cached_bdf(std::string_view filename)
{
    std::string const fontpath = m_manager.machine().options().value(emu_options::OPTION_FONTPATH);
    emu_file file(fontpath, OPEN_FLAG_READ);
    if (file.open(filename))
        return false;

    m_raw_size = file.size();
    std::size_t const head = std::size_t(std::min<u64>(m_raw_size, CACHED_BDF_HASH_SIZE));
    auto const read_head = [&]() -> bool
    {
        try
        {
            // One byte more than the file, for the closing NUL at which the row reader in
            // char_expand stops.
            m_raw_data.assign(std::size_t(m_raw_size) + 1, 0);
        }
        catch (std::bad_alloc const &)
        {
            m_raw_data.clear();
            return false;
        }
        if (file.seek(0, SEEK_SET) || file.read(m_raw_data.data(), u32(head)) != head)
        {
            m_raw_data.clear();
            return false;
        }
        return true;
    };
    if (!read_head())
        return false;
    // Only the start of the file is hashed, up to CACHED_BDF_HASH_SIZE bytes, so a valid cache can
    // be accepted without reading a long text to its end. The file length is compared as well.
    u32 const hash = core_crc32(0, reinterpret_cast<u8 const *>(m_raw_data.data()), u32(head));

    std::string const cachename = cache_name(filename);
    {
        emu_file cachefile(fontpath, OPEN_FLAG_READ);
        if (!cachefile.open(cachename))
        {
            if (load_cached(static_cast<util::core_file &>(cachefile), m_raw_size, hash))
                return true;
            // A cache that failed after changing the font: back to the state before it.
            u64 const rawsize = m_raw_size;
            release_pages(m_glyph_pages);
            reset_to_initial();
            // The reset has set the size to 0, and read_head needs it to allocate the buffer.
            // Reading the head again also leaves the file just behind it, where the loop below
            // goes on.
            m_raw_size = rawsize;
            if (!read_head())
                return false;
        }
    }

    // The rest of the text, then the closing NUL.
    u64 done = head;
    while (done < m_raw_size)
    {
        u32 const chunk = u32(std::min<u64>(m_raw_size - done, 0xFFFFFFFFu));
        if (file.read(m_raw_data.data() + done, chunk) != chunk)
        {
            m_raw_data.clear();
            return false;
        }
        done += chunk;
    }
    m_raw_data[std::size_t(m_raw_size)] = 0;

    if (!load_bdf())
    {
        m_raw_data.clear();
        return false;
    }

    osd_printf_info("Generating cached BDF font...\n");
    // The cache counts as written only after the commit, and output from a failed save is
    // discarded, so a half-written file is not left for a later start to find.
    atomic_output_file cachefile(fontpath);
    if (cachefile.open(cachename))
        return false;
    if (!save_cached(cachefile.file(), m_raw_size, hash))
    {
        cachefile.discard();
        return false;
    }
    return !cachefile.commit();
}

//**************************************************************************
//  Command glyphs
//**************************************************************************

void render_font::render_font_command_glyph()
{
    // Follows load_cached, but into separate pages and raw data, so the font's metrics stay as
    // they are. There is no BDF source to compare with. When it gives up, the command height is
    // not set and get_char does not use the command pages.
    util::random_read::ptr const reader = util::ram_read(font_uicmd14, font_uicmd14_size);
    if (!reader)
        return;
    bdc_header header;
    std::size_t actual = 0;
    if (util::read_fully(*reader, header.raw, BDC_HEADER_SIZE, actual) || actual != BDC_HEADER_SIZE)
    {
        osd_printf_warning("render_font::render_font_command_glyph: error reading BDC header\n");
        return;
    }
    if (!header.valid_magic())
        return;
    u64 position = 0;
    if (reader->tell(position))
        return;
    u64 const count = header.glyph_count();
    if (count * BDC_ENTRY_SIZE + position > font_uicmd14_size)
        return;
    try
    {
        m_cmd_raw_data.resize(std::size_t(font_uicmd14_size - position));
    }
    catch (std::bad_alloc const &)
    {
        osd_printf_error("render_font::render_font_command_glyph: allocation error\n");
        return;
    }
    if (!read_all(*reader, m_cmd_raw_data.data(), m_cmd_raw_data.size()))
    {
        osd_printf_error("render_font::render_font_command_glyph: error reading BDC data\n");
        m_cmd_raw_data.clear();
        return;
    }
    // The heights only once every glyph is in: get_char relies on the pages when they are set.
    if (!enter_bdc_glyphs(m_cmd_raw_data, m_cmd_glyph_pages, count, "render_font::render_font_command_glyph", true))
    {
        // Pages entered before the failure point into data that has been cleared, so they have to
        // go.
        release_pages(m_cmd_glyph_pages);
        return;
    }
    m_cmd_height = header.height();
    m_cmd_y_offset = header.y_offset();
}

namespace
{

// A row with glyph 0 ends each table, so 0 cannot be used as a real glyph number.
struct char_row
{
    char ch;
    int glyph;
};

struct name_row
{
    std::string_view name;
    int glyph;
};

// Characters after an underscore: _A gives glyph 1 and _P gives glyph 53.
constexpr char_row default_text[] = {
    {'A', 1},   {'B', 2},   {'C', 3},   {'D', 4},   {'H', 8},   {'Z', 26},  {'a', 27},  {'b', 28},  {'c', 29},
    {'d', 30},  {'e', 31},  {'f', 32},  {'g', 33},  {'h', 34},  {'i', 35},  {'j', 36},  {'+', 39},  {'.', 40},
    {'1', 41},  {'2', 42},  {'3', 43},  {'4', 44},  {'5', 45},  {'6', 46},  {'7', 47},  {'8', 48},  {'9', 49},
    {'N', 50},  {'S', 51},  {'P', 53},  {'K', 54},  {'G', 55},  {'!', 90},  {'k', 100}, {'l', 101}, {'m', 102},
    {'n', 103}, {'o', 104}, {'p', 105}, {'q', 106}, {'r', 107}, {'s', 108}, {'t', 109}, {'u', 110}, {'v', 111},
    {'w', 112}, {'x', 113}, {'y', 114}, {'z', 115}, {'L', 116}, {'M', 117}, {'Q', 118}, {'R', 119}, {'^', 121},
    {'?', 122}, {'X', 124}, {'|', 125}, {'O', 126}, {'-', 127}, {'=', 128}, {'~', 131}, {'`', 135}, {'@', 136},
    {')', 137}, {'(', 138}, {'*', 139}, {'&', 140}, {'%', 141}, {'$', 142}, {'#', 143}, {']', 144}, {'[', 145},
    {'{', 146}, {'}', 147}, {'<', 148}, {'>', 149}, {0, 0}};

// Characters after a caret. The same character can mean another glyph than after an underscore: ^S
// gives 52, _S gives 51.
constexpr char_row expand_text[] = {{'s', 19},  {'S', 52},  {'E', 57},  {'F', 58},  {'G', 59},  {'H', 60}, {'I', 61},
                                    {'J', 62},  {'T', 63},  {'U', 64},  {'V', 65},  {'W', 66},  {'!', 91}, {'1', 92},
                                    {'2', 93},  {'3', 94},  {'4', 95},  {'6', 96},  {'7', 97},  {'8', 98}, {'9', 99},
                                    {'M', 123}, {'-', 129}, {'=', 130}, {'*', 132}, {'?', 133}, {0, 0}};

// Names after an at sign, tried from the top, and the first that the text starts with wins. A new
// name that begins with an existing one has to stand above it, or it would never be reached.
constexpr name_row convert_text[] = {
    {"A-button", 1},  {"B-button", 2},  {"C-button", 3},  {"D-button", 4},  {"E-button", 5},  {"F-button", 6},
    {"G-button", 7},  {"H-button", 8},  {"I-button", 9},  {"J-button", 10}, {"K-button", 11}, {"L-button", 12},
    {"M-button", 13}, {"N-button", 14}, {"O-button", 15}, {"P-button", 16}, {"Q-button", 17}, {"R-button", 18},
    {"S-button", 19}, {"T-button", 20}, {"U-button", 21}, {"V-button", 22}, {"W-button", 23}, {"X-button", 24},
    {"Y-button", 25}, {"Z-button", 26}, {"decrease", 37}, {"increase", 38}, {"BALL", 45},     {"start", 51},
    {"select", 52},   {"punch", 53},    {"kick", 54},     {"guard", 55},    {"L-punch", 57},  {"M-punch", 58},
    {"S-punch", 59},  {"L-kick", 60},   {"M-kick", 61},   {"S-kick", 62},   {"3-kick", 63},   {"3-punch", 64},
    {"2-kick", 65},   {"2-punch", 66},  {"custom1", 67},  {"custom2", 68},  {"custom3", 69},  {"custom4", 70},
    {"custom5", 71},  {"custom6", 72},  {"custom7", 73},  {"custom8", 74},  {"up", 75},       {"down", 76},
    {"left", 77},     {"right", 78},    {"lever", 79},    {"nplayer", 80},  {"1player", 81},  {"2player", 82},
    {"3player", 83},  {"4player", 84},  {"5player", 85},  {"6player", 86},  {"7player", 87},  {"8player", 88},
    {"-->", 90},      {"==>", 91},      {"hcb", 100},     {"huf", 101},     {"hcf", 102},     {"hub", 103},
    {"qfd", 104},     {"qdb", 105},     {"qbu", 106},     {"quf", 107},     {"qbd", 108},     {"qdf", 109},
    {"qfu", 110},     {"qub", 111},     {"fdf", 112},     {"fub", 113},     {"fuf", 114},     {"fdb", 115},
    {"xff", 116},     {"xbb", 117},     {"dsf", 118},     {"dsb", 119},     {"AIR", 121},     {"DIR", 122},
    {"MAX", 123},     {"TAP", 124},     {"jump", 125},    {"hold", 126},    {"air", 127},     {"sit", 128},
    {"close", 129},   {"away", 130},    {"charge", 131},  {"tap", 132},     {"button", 133},  {"", 0}};

// The rows, and the end row of each.
static_assert(std::size(default_text) == 76 + 1 && std::size(expand_text) == 26 + 1 &&
              std::size(convert_text) == 101 + 1);

// The end row is recognised before its character is compared, so a NUL in the text finds nothing
// and gives 0, which the caller takes as no match.
int find_char_row(char_row const *table, char ch) noexcept
{
    for (; table->glyph != 0; ++table)
        if (table->ch == ch)
            return table->glyph;
    return 0;
}

} // namespace

std::string convert_command_glyph(std::string_view text)
{
    std::string out;
    // Enough for the worst growth: the shortest codes, such as _A, are two bytes and become one
    // code point of at most four bytes in UTF-8. Other characters are copied at their own length.
    out.resize(2 * text.size() + 2);
    std::size_t used = 0;
    while (!text.empty())
    {
        char32_t ch = 0;
        int const count = uchar_from_utf8(&ch, text);
        // An invalid sequence ends the conversion, and what was converted before it is returned.
        if (count <= 0)
            break;
        text.remove_prefix(std::size_t(count));

        if ((ch == '^' || ch == '_') && !text.empty())
        {
            // A doubled sign stands for itself: __ puts out a single underscore, as ch is left
            // unchanged. If the next character is not in the table, the sign is put out and that
            // character is handled in the next round.
            if (text.front() == char(ch))
            {
                text.remove_prefix(1);
            }
            else if (int const n = find_char_row(ch == '^' ? expand_text : default_text, text.front()))
            {
                ch = render_font::COMMAND_GLYPH_FIRST + char32_t(n);
                text.remove_prefix(1);
            }
        }
        else if (ch == '@')
        {
            for (name_row const *row = convert_text; row->glyph != 0; ++row)
            {
                // Only the matched name is removed, so @BALL! becomes glyph 45 followed by the
                // exclamation mark. Without a match the at sign is kept as text.
                if (row->name.size() <= text.size() && text.substr(0, row->name.size()) == row->name)
                {
                    ch = render_font::COMMAND_GLYPH_FIRST + char32_t(row->glyph);
                    text.remove_prefix(row->name.size());
                    break;
                }
            }
        }

        int const written = utf8_from_uchar(out.data() + used, out.size() - used, ch);
        if (written <= 0)
            break;
        used += std::size_t(written);
    }
    out.resize(used);
    return out;
}
