#include "textlayout.h"

#include "render.h"
#include "rendfont.h"

#include "unicode.h"

#include <algorithm>
#include <utility>

namespace ui
{

text_layout::text_layout(render_font &font, float xscale, float yscale, float width, text_justify justify,
                         word_wrapping wrap)
    : m_font(&font), m_xscale(xscale), m_yscale(yscale), m_width(width), m_justify(justify), m_wrap(wrap)
{
}

text_layout::text_layout(text_layout &&that) noexcept
    : m_font(that.m_font), m_xscale(that.m_xscale), m_yscale(that.m_yscale), m_width(that.m_width),
      m_calculated_actual_width(that.m_calculated_actual_width), m_justify(that.m_justify), m_wrap(that.m_wrap),
      m_lines(std::move(that.m_lines)), m_current_line(that.m_current_line), m_last_break(that.m_last_break),
      m_text_position(that.m_text_position), m_truncating(false)
{
    that.m_lines.clear();
    that.m_current_line = nullptr;
    that.m_calculated_actual_width = -1.0f;
}

text_layout::~text_layout() = default;

bool text_layout::is_breakable_char(char32_t ch) const noexcept
{
    return ch == U'-' || (ch >= 0x3040 && ch <= 0x9fff) || (ch >= 0xac00 && ch <= 0xd7af) ||
           (ch >= 0xf900 && ch <= 0xfaff);
}

float text_layout::measure_ascii(char32_t ch, float size)
{
    if (size != m_ascii_size)
    {
        m_ascii_widths.fill(-1.0f);
        m_ascii_size = size;
    }
    float &width = m_ascii_widths[ch];
    if (width < 0.0f)
        width = m_font->char_width(size * m_yscale, m_xscale / m_yscale, ch);
    return width;
}

float text_layout::get_char_width(char32_t ch, float size)
{
    // A zero line height (a font of no pixels) measures nothing rather than dividing by it.
    if (m_yscale == 0.0f)
        return 0.0f;
    if (ch < 0x80)
        return ascii_width(ch, size);
    return m_font->char_width(size * m_yscale, m_xscale / m_yscale, ch);
}

void text_layout::add_text(std::string_view text, text_justify line_justify, char_style const &style)
{
    while (!text.empty())
    {
        m_calculated_actual_width = -1.0f;
        if (!m_current_line)
            start_new_line(style.size);
        m_current_line->set_justification(line_justify);

        // A run of plain ASCII, the bulk of UI text: the same steps with the line's width in a
        // local, up to a newline, another character or the one that overflows.
        if (!m_truncating && m_yscale != 0.0f && u8(text[0]) < 0x80 && text[0] != '\n')
        {
            text_line &line = *m_current_line;
            std::vector<positioned_char> &chars = line.characters();
            bool const wraps = m_wrap != word_wrapping::NEVER;
            float width = line.width();
            bool overflow = false;
            std::size_t count = 0;
            if (style.size != m_ascii_size)
                measure_ascii(U' ', style.size);
            while (count < text.size())
            {
                u8 const byte = u8(text[count]);
                if (byte >= 0x80 || byte == '\n')
                    break;
                char32_t const ch = byte;
                if (ch == U' ')
                    m_last_break = chars.size();
                float advance = m_ascii_widths[ch];
                if (advance < 0.0f)
                    advance = measure_ascii(ch, style.size);
                chars.push_back(positioned_char{ch, style.fgcolor, style.bgcolor, style.size, m_text_position + count,
                                                1, width, advance});
                width += advance;
                ++count;
                if (wraps && width > m_width)
                {
                    overflow = true;
                    break;
                }
                if (ch == U'-')
                    m_last_break = chars.size();
            }
            line.extend(width, style.size * m_yscale);
            m_text_position += count;
            text.remove_prefix(count);
            if (overflow)
            {
                if (m_wrap == word_wrapping::TRUNCATE)
                    truncate_wrap();
                else
                    word_wrap();
            }
            continue;
        }

        char32_t ch = 0;
        int count = 1;
        if (u8(text[0]) < 0x80)
            ch = char32_t(u8(text[0]));
        else if ((count = uchar_from_utf8(&ch, text)) < 0)
            break;
        std::size_t const source_start = m_text_position;
        std::size_t const source_span = std::size_t(count);
        text.remove_prefix(source_span);
        m_text_position += source_span;

        if (ch == U'\n')
        {
            finish_line();
        }
        else if (!m_truncating)
        {
            if (is_space_character(ch))
                m_last_break = m_current_line->characters().size();
            float const advance = get_char_width(ch, style.size);
            m_current_line->add_character(ch, style, advance, m_yscale, source_start, source_span);

            if (m_wrap != word_wrapping::NEVER && m_current_line->width() > m_width)
            {
                if (m_wrap == word_wrapping::TRUNCATE)
                    truncate_wrap();
                else
                    word_wrap();
            }
            else if (!is_space_character(ch) && is_breakable_char(ch))
            {
                m_last_break = m_current_line->characters().size();
            }
        }
    }
}

void text_layout::start_new_line(float height)
{
    float const yoffset = m_lines.empty() ? 0.0f : m_lines.back()->yoffset() + m_lines.back()->height();
    // About as long as the line before: one allocation a line for wrapped text.
    std::size_t const expected = m_lines.empty() ? 0 : m_lines.back()->characters().size() + 8;
    m_lines.push_back(std::make_unique<text_line>(yoffset, m_yscale * height));
    m_current_line = m_lines.back().get();
    m_current_line->characters().reserve(expected);
    m_last_break = 0;
    m_truncating = false;
}

void text_layout::finish_line()
{
    if (m_current_line)
    {
        m_current_line->align(m_width);
        m_current_line = nullptr;
    }
}

void text_layout::word_wrap()
{
    text_line &old = *m_current_line;
    std::size_t const count = old.characters().size();
    std::size_t const position = m_last_break ? m_last_break : count - 1;

    start_new_line(old.characters().back().size);
    text_line &line = *m_current_line;

    std::size_t start = position;
    while (start < count && is_space_character(old.characters()[start].character))
        ++start;

    if (start >= old.right_start())
        line.set_justification(text_justify::RIGHT);
    else if (start >= old.center_start())
        line.set_justification(text_justify::CENTER);

    for (std::size_t i = start; i < count; ++i)
    {
        if (i == old.right_start())
            line.set_justification(text_justify::RIGHT);
        else if (i == old.center_start())
            line.set_justification(text_justify::CENTER);
        positioned_char const &moved = old.characters()[i];
        char_style const style{moved.fgcolor, moved.bgcolor, moved.size};
        line.add_character(moved.character, style, get_char_width(moved.character, moved.size), m_yscale,
                           moved.source_start, moved.source_span);
    }

    if (position < count)
        old.truncate(position);
    old.align(m_width);
}

void text_layout::truncate_wrap()
{
    text_line &line = *m_current_line;
    positioned_char const &last = line.characters().back();
    char_style const style{last.fgcolor, last.bgcolor, last.size};
    std::size_t const source_end = last.source_start + last.source_span;

    float const ellipsis_width = get_char_width(U'\u2026', style.size);
    std::size_t position = line.characters().size() - 1;
    while (position > 0 && line.characters()[position].xoffset + ellipsis_width > m_width)
        --position;

    line.truncate(position);
    line.add_character(U'\u2026', style, ellipsis_width, m_yscale, source_end, 0);
    m_truncating = true;
}

float text_layout::actual_left()
{
    finish_line();
    if (m_lines.empty())
        return 0.0f;
    float result = 1.0f;
    for (auto const &line : m_lines)
        if (line->width() != 0.0f)
            result = std::min(result, line->xoffset(m_width));
    return result;
}

float text_layout::actual_width()
{
    finish_line();
    if (m_calculated_actual_width >= 0.0f)
        return m_calculated_actual_width;
    float result = 0.0f;
    for (auto const &line : m_lines)
        result = std::max(result, line->width());
    m_calculated_actual_width = result;
    return result;
}

float text_layout::actual_height() const noexcept
{
    return m_lines.empty() ? 0.0f : m_lines.back()->yoffset() + m_lines.back()->height();
}

void text_layout::emit(render_container &container, std::size_t start, std::size_t lines, float x, float y)
{
    finish_line();
    float const base_y = (start < m_lines.size()) ? m_lines[start]->yoffset() : 0.0f;
    float const aspect = (m_yscale != 0.0f) ? (m_xscale / m_yscale) : 0.0f;
    for (std::size_t index = start; index < m_lines.size() && index - start < lines; ++index)
    {
        text_line const &line = *m_lines[index];
        float const line_x = x + line.xoffset(m_width);
        float const line_y = y + line.yoffset() - base_y;
        for (positioned_char const &ch : line.characters())
        {
            float const left = line_x + ch.xoffset;
            if (ch.bgcolor.a() != 0)
                container.add_quad(left, line_y, left + ch.xwidth, line_y + line.height(), ch.bgcolor, nullptr,
                                   PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
            container.add_char(left, line_y, line.height(), aspect, ch.fgcolor, *m_font, ch.character);
        }
    }
}

bool text_layout::hit_test(float x, float y, std::size_t &start, std::size_t &span)
{
    finish_line();
    for (auto const &line : m_lines)
    {
        float const line_x = line->xoffset(m_width);
        if (y < line->yoffset() || y >= line->yoffset() + line->height() || x < line_x ||
            x >= line_x + line->width())
            continue;
        for (positioned_char const &ch : line->characters())
        {
            float const within = x - line_x;
            if (within >= ch.xoffset && within < ch.xoffset + ch.xwidth)
            {
                start = ch.source_start;
                span = ch.source_span;
                return true;
            }
        }
    }
    start = 0;
    span = 0;
    return false;
}

void text_layout::restyle(std::size_t start, std::size_t span, std::optional<rgb_t> fgcolor,
                          std::optional<rgb_t> bgcolor)
{
    for (auto const &line : m_lines)
    {
        for (positioned_char &ch : line->characters())
        {
            if (ch.source_start < start || ch.source_start + ch.source_span > start + span)
                continue;
            if (fgcolor)
                ch.fgcolor = *fgcolor;
            if (bgcolor)
                ch.bgcolor = *bgcolor;
        }
    }
}

void text_layout::text_line::set_justification(text_justify justify) noexcept
{
    switch (justify)
    {
    case text_justify::RIGHT:
        if (m_right_start == npos)
            m_right_start = m_characters.size();
        [[fallthrough]];
    case text_justify::CENTER:
        if (m_center_start == npos)
            m_center_start = m_characters.size();
        break;
    case text_justify::LEFT:
        break;
    }
}

void text_layout::text_line::add_character(char32_t ch, char_style const &style, float advance, float yscale,
                                           std::size_t source_start, std::size_t source_span)
{
    m_characters.push_back(
        positioned_char{ch, style.fgcolor, style.bgcolor, style.size, source_start, source_span, m_width, advance});
    m_width += advance;
    m_height = std::max(m_height, style.size * yscale);
}

void text_layout::text_line::truncate(std::size_t position) noexcept
{
    if (position >= m_characters.size())
        return;
    m_width = m_characters[position].xoffset;
    m_characters.erase(m_characters.begin() + std::ptrdiff_t(position), m_characters.end());
}

void text_layout::text_line::shift(std::size_t from, std::size_t to, float offset) noexcept
{
    for (std::size_t i = from; i < to && i < m_characters.size(); ++i)
        m_characters[i].xoffset += offset;
}

void text_layout::text_line::align(float layout_width) noexcept
{
    std::size_t const count = m_characters.size();
    std::size_t const c = m_center_start;
    std::size_t const r = m_right_start;
    if (count == 0 || c != 0)
    {
        m_line_pin = m_layout_pin = 0.0f;
        if (layout_width > m_width && c < count)
        {
            if (c == r)
            {
                shift(r, count, layout_width - m_width);
                m_width = layout_width;
            }
            else if (r >= count)
            {
                float const xc = m_characters[c].xoffset;
                float const offset = (layout_width - (m_width - xc)) * 0.5f - xc;
                if (offset > 0.0f)
                {
                    shift(c, count, offset);
                    m_width += offset;
                }
            }
            else
            {
                float const xc = m_characters[c].xoffset;
                float const xr = m_characters[r].xoffset;
                float const center_offset = (layout_width - (xr - xc)) * 0.5f - xc;
                float const right_offset = layout_width - m_width;
                if (right_offset < center_offset)
                    shift(c, r, right_offset);
                else if (center_offset > 0.0f)
                    shift(c, r, center_offset);
                shift(r, count, right_offset);
                m_width = layout_width;
            }
        }
    }
    else if (r >= count)
    {
        m_line_pin = m_layout_pin = 0.5f;
    }
    else
    {
        m_line_pin = m_layout_pin = 1.0f;
        if (layout_width > m_width && r > 0)
        {
            float const offset = (layout_width - m_width + m_characters[r].xoffset * 0.5f) - layout_width * 0.5f;
            if (offset > 0.0f)
            {
                shift(r, count, offset);
                m_width += offset;
            }
        }
    }
}

} // namespace ui
