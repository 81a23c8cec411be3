// Bitmap fonts for the user interface and layout text.
//
// A font holds up to one glyph per code point in pages of 256, made when a loader enters a code
// (or, for host fonts and the command range, when a code is asked for). A glyph is expanded into
// an ARGB bitmap and a pool texture on its first get_char and kept. The glyphs come from the
// host's font provider, else from a BDF file on "fontpath" through its ".bdc" cache, else from
// the built-in font; every font also carries the 150 command glyphs at U+E000 to U+E095, scaled
// to its own height. BDF text and cache files are the user's: every field is checked before it
// sizes or indexes anything, and a cache is replaced only by a complete new one.
#ifndef ZELK_EMU_RENDER_RENDFONT_H
#define ZELK_EMU_RENDER_RENDFONT_H

#include "lib/util/coretypes.h"

#include "lib/util/bitmap.h"
#include "renderprim.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace util
{
class random_read;
class random_write;
} // namespace util

class osd_font;
class render_manager;
class render_texture;

class render_font
{
public:
    static constexpr int GLYPH_PAGE_SIZE = 256;
    static constexpr int GLYPH_PAGE_COUNT = 4352;
    static constexpr char32_t COMMAND_GLYPH_FIRST = 0xE000;
    static constexpr int COMMAND_GLYPH_COUNT = 150;
    static constexpr u32 CACHED_BDF_HASH_SIZE = 1024;

    // Pixels of glyphs expanded from BDF, BDC or command-glyph bits.
    static constexpr u32 PIXEL_FOREGROUND = 0xFFFFFFFF;
    static constexpr u32 PIXEL_BACKGROUND = 0x00FFFFFF;
    static constexpr u32 PIXEL_OUTSIDE = 0x00000000;

    enum class font_format
    {
        NONE = 0,
        BDF_TEXT = 1,
        BDC = 2,
        HOST = 3
    };

    struct glyph
    {
        s32 advance = -1;
        s32 x_offset = -1;
        s32 y_offset = -1; // from the baseline up to the bottom of the box
        s32 box_width = 0; // -1 for a host glyph the host could not supply
        s32 box_height = 0;
        char const *raw_bits = nullptr; // into the font's raw data, not owned
        render_texture *texture = nullptr;
        bitmap_argb32 bitmap; // expanded exactly when it has pixels
    };

    // A null name selects the built-in font without asking the host.
    render_font(render_manager &manager, char const *filename);
    virtual ~render_font();
    render_font(render_font const &) = delete;
    render_font &operator=(render_font const &) = delete;

    font_format format() const noexcept { return m_format; }
    int pixel_height() const noexcept { return m_height; }
    int y_offset() const noexcept { return m_y_offset; }
    int default_char() const noexcept { return m_default_char; }
    float scale() const noexcept { return m_scale; }
    int cmd_height() const noexcept { return m_cmd_height; }
    int cmd_y_offset() const noexcept { return m_cmd_y_offset; }
    std::size_t raw_size() const noexcept { return m_raw_data.size(); }
    std::size_t cmd_raw_size() const noexcept { return m_cmd_raw_data.size(); }

    // The glyph, expanded; a code whose page is missing falls back to the default character
    // once, then to the one shared empty glyph.
    glyph &get_char(char32_t code);
    // Whether a loader entered something at the code's slot (no expansion, no fallback).
    glyph const *find_loaded(char32_t code) const noexcept;
    glyph const *find_command(char32_t code) const noexcept;

    float char_width(float height, float aspect, char32_t code);
    // An invalid byte counts as U+FFFD and consumes one byte.
    float string_width(float height, float aspect, std::string_view text);
    // Stops at the first invalid sequence.
    float utf8string_width(float height, float aspect, std::string_view text);
    render_texture *get_char_texture_and_bounds(float height, float aspect, char32_t code, render_bounds &bounds);
    void get_scaled_bitmap_and_bounds(bitmap_argb32 &dest, float height, float aspect, char32_t code,
                                      rectangle &bounds);

    // Back to an empty font (the command glyphs stay), for loading another stream.
    void clear() noexcept;

    // The BDC stream of the loaded font (glyphs with an advance above 0, ascending).
    bool save_cached(util::random_write &file, u64 length, u32 hash);
    // Reads a BDC stream; length 0 accepts any source fields.
    bool load_cached(util::random_read &file, u64 length, u32 hash);
    // Parses BDF text into an empty font. For tools and tests; the constructor reads files
    // through load_cached_bdf.
    bool load_bdf_text(std::string_view text);

    // The cache's name for a BDF name.
    static std::string cache_name(std::string_view filename);

    // Tests: page allocations of the command font fail after this many (negative: never).
    static inline int s_cmd_page_alloc_budget = -1;
    // The pixels a font's expanded glyphs may hold together (tests lower it).
    static constexpr u64 FONT_PIXEL_LIMIT = u64(1) << 26;
    static inline u64 s_font_pixel_limit = FONT_PIXEL_LIMIT;
    u64 expanded_pixels() const noexcept { return m_expanded_pixels; }

private:
    using glyph_page = std::array<glyph, GLYPH_PAGE_SIZE>;
    using page_table = std::vector<std::unique_ptr<glyph_page>>;

    static glyph &dummy_glyph();
    static std::unique_ptr<glyph_page> make_page() noexcept;

    static int next_code(std::string_view text, char32_t &code) noexcept;
    s32 advance_of(char32_t code);
    void reset_to_initial() noexcept;
    void release_pages(page_table &pages) noexcept;
    void char_expand(char32_t code, glyph &g);
    static bool glyph_too_large(int width, int height) noexcept;
    bool within_pixel_limit(u64 pixels);
    bool allocate_bitmap(glyph &g, int width, int height);
    void drop_bitmap(glyph &g) noexcept;
    void make_texture(glyph &g);
    bool load_bdf();
    bool load_cached_bdf(std::string_view filename);
    void render_font_command_glyph();
    // Enters a BDC table and its bits, found in raw; the prefix names the messages' function.
    bool enter_bdc_glyphs(std::vector<char> &raw, page_table &pages, u64 count, char const *who, bool cmd_pages);

    render_manager &m_manager;
    font_format m_format = font_format::NONE;
    int m_height = 0;
    int m_y_offset = 0;
    int m_default_char = -1;
    float m_scale = 1.0f;
    page_table m_glyph_pages;
    std::vector<char> m_raw_data;
    u64 m_raw_size = 0;
    std::unique_ptr<osd_font> m_host_font;
    int m_cmd_height = 0;
    int m_cmd_y_offset = 0;
    page_table m_cmd_glyph_pages;
    std::vector<char> m_cmd_raw_data;
    u64 m_expanded_pixels = 0; // of the expanded bitmaps in both page tables
    bool m_pixel_limit_warned = false;
};

// The text with its "_x", "^x" and "@name" escapes replaced by command glyphs; invalid UTF-8
// ends the output.
std::string convert_command_glyph(std::string_view text);

// The built-in BDC streams (generated from the BDF sources beside them).
extern u8 const font_uismall[];
extern std::size_t const font_uismall_size;
extern u8 const font_uicmd14[];
extern std::size_t const font_uicmd14_size;

#endif
