// UTF-8 text laid out in lines of positioned, styled characters for one render font.
//
// Text is appended in runs, each with its own justification and style; a line that grows wider
// than the layout is broken at its last break point (word mode) or cut with an ellipsis
// (truncate mode). Characters are placed with a running x as they are appended, and a line is
// aligned once, when it is finished (a newline, a wrap, or one of actual_left, actual_width,
// emit and hit_test), so building a layout is linear in the length of its text. Lines are
// separate heap objects: the open line stays put while the list grows. Coordinates are in the
// container's units, the origin at the top left of the first line. Invalid UTF-8 ends the
// add_text call that meets it, keeping what came before.
#ifndef ZELK_FRONTEND_UI_TEXTLAYOUT_H
#define ZELK_FRONTEND_UI_TEXTLAYOUT_H

#include "coretypes.h"
#include "palette.h"

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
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

    text_layout(render_font &font, float xscale, float yscale, float width, text_justify justify,
                word_wrapping wrap);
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

    struct positioned_char
    {
        char32_t character;
        rgb_t fgcolor;
        rgb_t bgcolor;
        float size;
        std::size_t source_start;
        std::size_t source_span;
        float xoffset; // within the line, before the line's own offset
        float xwidth;
    };

    class text_line
    {
    public:
        text_line(float yoffset, float height) noexcept : m_yoffset(yoffset), m_height(height) {}

        std::vector<positioned_char> const &characters() const noexcept { return m_characters; }
        std::vector<positioned_char> &characters() noexcept { return m_characters; }
        std::size_t center_start() const noexcept { return m_center_start; }
        std::size_t right_start() const noexcept { return m_right_start; }
        float yoffset() const noexcept { return m_yoffset; }
        float height() const noexcept { return m_height; }
        float width() const noexcept { return m_width; }
        float xoffset(float layout_width) const noexcept { return layout_width * m_layout_pin - m_width * m_line_pin; }

        void set_justification(text_justify justify) noexcept;
        void add_character(char32_t ch, char_style const &style, float advance, float yscale, std::size_t source_start,
                           std::size_t source_span);
        // After characters were appended directly: the new width, and a height at least this.
        void extend(float width, float height) noexcept
        {
            m_width = width;
            if (height > m_height)
                m_height = height;
        }
        // Drops the characters from the index on; the line's width becomes that character's x.
        void truncate(std::size_t position) noexcept;
        void align(float layout_width) noexcept;

    private:
        void shift(std::size_t from, std::size_t to, float offset) noexcept;

        std::vector<positioned_char> m_characters;
        std::size_t m_center_start = npos;
        std::size_t m_right_start = npos;
        float m_yoffset;
        float m_height;
        float m_width = 0.0f;
        float m_line_pin = 0.0f;
        float m_layout_pin = 0.0f;
    };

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
    std::vector<std::unique_ptr<text_line>> m_lines;
    text_line *m_current_line = nullptr;
    std::size_t m_last_break = 0;
    std::size_t m_text_position = 0;
    bool m_truncating = false;
    float m_ascii_size = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 128> m_ascii_widths;
};

} // namespace ui

#endif
