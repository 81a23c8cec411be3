// UTF-8 text laid out in lines of positioned, styled characters for one render font.
//
// Text is appended in runs, each with its own justification and style; a line that grows wider
// than the layout is broken at its last break point (word mode) or cut with an ellipsis
// (truncate mode). Characters are placed with a running x as they are appended, and a line is
// aligned once, when it is finished (a newline, a wrap, or one of actual_left, actual_width,
// emit and hit_test), so building a layout is linear in the length of its text. Characters of all
// lines share one array, and their colours, size and source bytes are kept once per run of
// characters that share them; only the last line grows or wraps. Coordinates are in the
// container's units, the origin at the top left of the first line. Invalid UTF-8 ends the
// add_text call that meets it, keeping what came before.
#ifndef ZELK_FRONTEND_UI_TEXTLAYOUT_H
#define ZELK_FRONTEND_UI_TEXTLAYOUT_H

#include "lib/util/coretypes.h"
#include "lib/util/palette.h"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class render_container;
class render_font;

namespace ui
{

class text_layout
{
public:
    enum class text_justify : int
    {
        LEFT = 0,
        CENTER = 1,
        RIGHT = 2
    };

    enum class word_wrapping : int
    {
        NEVER = 0,
        TRUNCATE = 1,
        WORD = 2
    };

    struct char_style
    {
        rgb_t fgcolor;
        rgb_t bgcolor;
        float size;
    };

    text_layout(render_font &font, float xscale, float yscale, float width, text_justify justify, word_wrapping wrap);
    // Takes everything over but the truncating state; the source is left with no lines.
    text_layout(text_layout &&that) noexcept;
    text_layout(text_layout const &) = delete;
    text_layout &operator=(text_layout const &) = delete;
    text_layout &operator=(text_layout &&) = delete;
    ~text_layout();

    render_font &font() const noexcept { return *m_font; }
    float xscale() const noexcept { return m_xscale; }
    float yscale() const noexcept { return m_yscale; }
    float width() const noexcept { return m_width; }
    text_justify justify() const noexcept { return m_justify; }
    word_wrapping wrap() const noexcept { return m_wrap; }
    std::size_t lines() const noexcept { return m_lines.size(); }

    void add_text(std::string_view text, text_justify line_justify, char_style const &style);
    void add_text(std::string_view text, char_style const &style) { add_text(text, m_justify, style); }
    // An empty line below the last, which becomes the open line.
    void start_new_line(float height);

    float get_char_width(char32_t ch, float size);
    void invalidate_calculated_actual_width() noexcept { m_calculated_actual_width = -1.0f; }

    float actual_left();
    float actual_width();
    float actual_height() const noexcept;

    void emit(render_container &container, std::size_t start, std::size_t lines, float x, float y);
    void emit(render_container &container, float x, float y) { emit(container, 0, m_lines.size(), x, y); }

    // The character under a point relative to the layout's origin: its source bytes.
    bool hit_test(float x, float y, std::size_t &start, std::size_t &span);
    // Recolours the characters whose source bytes lie within the range.
    void restyle(std::size_t start, std::size_t span, std::optional<rgb_t> fgcolor, std::optional<rgb_t> bgcolor);

private:
    static constexpr std::size_t npos = ~std::size_t(0);
    static constexpr std::size_t ASCII_BLOCK = 256;

    // What is stored for every character: its code and where it sits.
    struct glyph
    {
        char32_t character;
        float x; // within the line, before the line's own offset
        float advance;
    };

    // Consecutive characters of one line with the same style and the same number of source bytes
    // each, taken from consecutive source bytes: character i of the run starts at source
    // + (i - first) * span.
    struct glyph_run
    {
        std::size_t first; // index into m_glyphs
        std::size_t source;
        rgb_t fgcolor;
        rgb_t bgcolor;
        float size;
        u32 span;
    };

    // A line's characters are m_glyphs from first_glyph up to the next line's (the last line's up
    // to the end), its runs likewise from first_run. Only the last line ever changes.
    struct text_line
    {
        std::size_t first_glyph;
        std::size_t first_run;
        std::size_t center_start = npos; // indices within the line
        std::size_t right_start = npos;
        float yoffset;
        float height;
        float width = 0.0f;
        float line_pin = 0.0f;
        float layout_pin = 0.0f;

        float xoffset(float layout_width) const noexcept { return layout_width * layout_pin - width * line_pin; }
        void set_justification(text_justify justify, std::size_t count) noexcept;
    };

    std::size_t glyph_end(std::size_t line) const noexcept
    {
        return line + 1 < m_lines.size() ? m_lines[line + 1].first_glyph : m_glyphs.size();
    }
    std::size_t run_end(std::size_t line) const noexcept
    {
        return line + 1 < m_lines.size() ? m_lines[line + 1].first_run : m_runs.size();
    }
    std::size_t open_count() const noexcept { return m_glyphs.size() - m_lines.back().first_glyph; }
    // The run of the open line holding the glyph at that index.
    glyph_run const &run_of(std::size_t index) const noexcept;
    // Makes the open line's last run the one a character of this style and source comes in.
    void open_run(char_style const &style, std::size_t source_start, u32 span);
    // Appends a character to the open line at its width.
    void append(char32_t ch, char_style const &style, float advance, std::size_t source_start, std::size_t source_span);
    // Drops the open line's characters from the index within it on; its width becomes that x.
    void truncate_open(std::size_t position);
    void align(text_line &line, std::size_t end) noexcept;
    void shift(std::size_t from, std::size_t to, float offset) noexcept;

    bool is_space_character(char32_t ch) const noexcept { return ch == U' '; }
    bool is_breakable_char(char32_t ch) const noexcept;
    void finish_line();
    void word_wrap();
    void truncate_wrap();

    // Widths of the ASCII characters at m_ascii_size, measured once (negative: not yet): a
    // layout measures the same few characters again and again.
    float ascii_width(char32_t ch, float size)
    {
        if (size == m_ascii_size && m_ascii_widths[ch] >= 0.0f)
            return m_ascii_widths[ch];
        return measure_ascii(ch, size);
    }
    float measure_ascii(char32_t ch, float size);

    render_font *m_font;
    float m_xscale;
    float m_yscale;
    float m_width;
    float m_calculated_actual_width = -1.0f;
    text_justify m_justify;
    word_wrapping m_wrap;
    // Leaves resized-in glyphs unset: the ASCII loop writes them in place.
    template <typename T> struct uninitialised_allocator : std::allocator<T>
    {
        template <typename U> struct rebind
        {
            using other = uninitialised_allocator<U>;
        };
        template <typename U, typename... Args> void construct(U *p, Args &&...args)
        {
            if constexpr (sizeof...(Args) == 0)
                ::new (static_cast<void *>(p)) U;
            else
                ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
        }
    };

    std::vector<glyph, uninitialised_allocator<glyph>> m_glyphs;
    std::vector<glyph_run> m_runs;
    std::vector<text_line> m_lines;
    bool m_open = false; // the last line is open
    std::size_t m_last_break = 0;
    std::size_t m_text_position = 0;
    bool m_truncating = false;
    float m_ascii_size = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 128> m_ascii_widths;
};

} // namespace ui

#endif
