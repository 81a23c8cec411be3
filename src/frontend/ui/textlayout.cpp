/*
 * Lays styled text out in lines, wrapping or truncating at the layout's width, and keeps it ready
 * for drawing, hit tests and recolouring. Glyphs hold their x and advance within a line, runs
 * group neighbours of one style and map them back to byte offsets in the source, and lines record
 * where their glyphs and runs begin. Text is appended to the last line while that is open; a
 * newline or a word wrap closes the line and aligns it. Drawing, hit tests and width queries close
 * an open line first, since glyph positions are final only then.
 */
#include "textlayout.h"

#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "lib/util/unicode.h"

#include <algorithm>
#include <utility>

namespace ui
{

text_layout::text_layout(render_font &font, float xscale, float yscale, float width, text_justify justify,
                         word_wrapping wrap)
    : m_font(&font), m_xscale(xscale), m_yscale(yscale), m_width(width), m_justify(justify), m_wrap(wrap)
{
}

// The source is left as an empty, closed layout: with its lines gone, a set open flag would make
// the next call use the back of an empty vector.
text_layout::text_layout(text_layout &&that) noexcept
    : m_font(that.m_font), m_xscale(that.m_xscale), m_yscale(that.m_yscale), m_width(that.m_width),
      m_calculated_actual_width(that.m_calculated_actual_width), m_justify(that.m_justify), m_wrap(that.m_wrap),
      m_glyphs(std::move(that.m_glyphs)), m_runs(std::move(that.m_runs)), m_lines(std::move(that.m_lines)),
      m_open(that.m_open), m_last_break(that.m_last_break), m_text_position(that.m_text_position), m_truncating(false)
{
    that.m_glyphs.clear();
    that.m_runs.clear();
    that.m_lines.clear();
    that.m_open = false;
    that.m_calculated_actual_width = -1.0f;
}

text_layout::~text_layout() = default;

// Besides the hyphen, the ranges take in kana and CJK ideographs, Hangul syllables and CJK
// compatibility ideographs, so a line may wrap after one of these without a space.
bool text_layout::is_breakable_char(char32_t ch) const noexcept
{
    return ch == U'-' || (ch >= 0x3040 && ch <= 0x9fff) || (ch >= 0xac00 && ch <= 0xd7af) ||
           (ch >= 0xf900 && ch <= 0xfaff);
}

// The table holds the widths of one size at a time, with a negative value for not yet measured;
// another size clears it. The character is the index, so it has to be ASCII.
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
    // At most one character a byte (an ellipsis only replaces a character): one growth a call,
    // still geometric for many short calls.
    if (std::size_t const needed = m_glyphs.size() + text.size() + 1; m_glyphs.capacity() < needed)
        m_glyphs.reserve(std::max(needed, m_glyphs.capacity() * 2));

    while (!text.empty())
    {
        m_calculated_actual_width = -1.0f;
        // A line is opened only when something is there to go on it: an a, two newlines and a b
        // give three lines, the middle one empty, while a newline at the very end adds none.
        if (!m_open)
            start_new_line(style.size);
        m_lines.back().set_justification(line_justify, open_count());

        // A run of plain ASCII, the bulk of UI text: the same steps with the line's width in a
        // local, up to a newline, another character or the one that overflows.
        if (!m_truncating && m_yscale != 0.0f && u8(text[0]) < 0x80 && text[0] != '\n')
        {
            text_line &line = m_lines.back();
            std::size_t const line_begin = line.first_glyph;
            std::size_t const base = m_glyphs.size();
            float const limit = (m_wrap != word_wrapping::NEVER) ? m_width : std::numeric_limits<float>::infinity();
            float width = line.width;
            std::size_t last_break = m_last_break;
            bool overflow = false;
            std::size_t count = 0;
            // Ties the table to this size before the loop reads it directly; the space is just a
            // character to measure.
            if (style.size != m_ascii_size)
                measure_ascii(U' ', style.size);
            // Has to come before the resize, because a new run begins at the current glyph count.
            open_run(style, m_text_position, 1);
            // Room is made a block at a time: a line that wraps soon never sets up room for all the
            // text that is left.
            bool stopped = false;
            while (!stopped && count < text.size())
            {
                std::size_t const block_end = std::min(text.size(), count + ASCII_BLOCK);
                m_glyphs.resize(base + block_end);
                glyph *const out = m_glyphs.data() + base;
                while (count < block_end)
                {
                    u8 const byte = u8(text[count]);
                    if (byte >= 0x80 || byte == '\n')
                    {
                        stopped = true;
                        break;
                    }
                    char32_t const ch = byte;
                    std::size_t const position = base + count - line_begin;
                    // The break is the space's own position, so a space that overflows can itself
                    // be dropped by the wrap.
                    last_break = (ch == U' ') ? position : last_break;
                    float advance = m_ascii_widths[ch];
                    if (advance < 0.0f)
                        advance = measure_ascii(ch, style.size);
                    out[count] = glyph{ch, width, advance};
                    width += advance;
                    ++count;
                    if (width > limit)
                    {
                        overflow = stopped = true;
                        break;
                    }
                    // A hyphen stays on its line, so the break lies after it. It is recorded only
                    // if the hyphen fits; otherwise word_wrap would cut past the last glyph.
                    last_break = (ch == U'-') ? position + 1 : last_break;
                }
            }
            // Drops the unfilled part of the block and writes the local state back, which the wrap
            // methods below read.
            m_glyphs.resize(base + count);
            m_last_break = last_break;
            line.width = width;
            line.height = std::max(line.height, style.size * m_yscale);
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
        // A negative count from the decoder ends the call, and the rest of the text is left out.
        if (u8(text[0]) < 0x80)
            ch = char32_t(u8(text[0]));
        else if ((count = uchar_from_utf8(&ch, text)) < 0)
            break;
        std::size_t const source_start = m_text_position;
        std::size_t const source_span = std::size_t(count);
        text.remove_prefix(source_span);
        // Characters skipped after an ellipsis still count, so later text keeps its true source
        // offset.
        m_text_position += source_span;

        if (ch == U'\n')
        {
            finish_line();
        }
        else if (!m_truncating)
        {
            if (is_space_character(ch))
                m_last_break = open_count();
            append(ch, style, get_char_width(ch, style.size), source_start, source_span);

            if (m_wrap != word_wrapping::NEVER && m_lines.back().width > m_width)
            {
                if (m_wrap == word_wrapping::TRUNCATE)
                    truncate_wrap();
                else
                    word_wrap();
            }
            else if (!is_space_character(ch) && is_breakable_char(ch))
            {
                m_last_break = open_count();
            }
        }
    }
}

void text_layout::start_new_line(float height)
{
    float const yoffset = m_lines.empty() ? 0.0f : m_lines.back().yoffset + m_lines.back().height;
    m_lines.push_back(text_line{m_glyphs.size(), m_runs.size(), npos, npos, yoffset, m_yscale * height});
    m_open = true;
    m_last_break = 0;
    m_truncating = false;
}

void text_layout::finish_line()
{
    if (m_open)
    {
        align(m_lines.back(), m_glyphs.size());
        m_open = false;
    }
}

// Searches from the back, as callers ask about the last glyph. There must be a run that begins at
// or before the index.
text_layout::glyph_run const &text_layout::run_of(std::size_t index) const noexcept
{
    std::size_t run = m_runs.size() - 1;
    while (m_runs[run].first > index)
        --run;
    return m_runs[run];
}

// A run continues only while style, bytes per glyph and source order all match, so that source +
// (g - first) * span holds for its glyphs: a run from glyph 10 at byte 20 with span 1 accepts
// glyph 15 only from byte 25. Runs do not cross lines.
void text_layout::open_run(char_style const &style, std::size_t source_start, u32 span)
{
    if (m_runs.size() > m_lines.back().first_run)
    {
        glyph_run const &run = m_runs.back();
        if (run.span == span && run.size == style.size && run.fgcolor == style.fgcolor &&
            run.bgcolor == style.bgcolor && run.source + (m_glyphs.size() - run.first) * span == source_start)
            return;
    }
    m_runs.push_back(glyph_run{m_glyphs.size(), source_start, style.fgcolor, style.bgcolor, style.size, span});
}

void text_layout::append(char32_t ch, char_style const &style, float advance, std::size_t source_start,
                         std::size_t source_span)
{
    open_run(style, source_start, u32(source_span));
    text_line &line = m_lines.back();
    m_glyphs.push_back(glyph{ch, line.width, advance});
    line.width += advance;
    line.height = std::max(line.height, style.size * m_yscale);
}

// The position counts from the line's start. As the line is not aligned yet, the x of the first
// glyph cut equals the width of what stays.
void text_layout::truncate_open(std::size_t position)
{
    text_line &line = m_lines.back();
    std::size_t const cut = line.first_glyph + position;
    if (cut >= m_glyphs.size())
        return;
    line.width = m_glyphs[cut].x;
    m_glyphs.resize(cut);
    while (m_runs.size() > line.first_run && m_runs.back().first >= cut)
        m_runs.pop_back();
}

// Moves the tail of the overflowing line to a new one. Say "ab cd ef" overflows at f: the last
// break is 5, the space; start skips to 6, the old line keeps its first 5 glyphs, the space is
// erased and "ef" goes to the new line. Without a break, marked by 0, only the overflowing glyph
// moves.
void text_layout::word_wrap()
{
    std::size_t const index = m_lines.size() - 1;
    std::size_t const begin = m_lines[index].first_glyph;
    std::size_t const count = m_glyphs.size() - begin;
    std::size_t const position = m_last_break ? m_last_break : count - 1;
    std::size_t start = position;
    while (start < count && is_space_character(m_glyphs[begin + start].character))
        ++start;

    // The characters from start on become the new line's; the spaces before them go. The run
    // holding the first moved character is split where the new line begins.
    float const height = run_of(m_glyphs.size() - 1).size;
    std::size_t const cut = begin + position;
    std::size_t const moved = begin + start;
    std::size_t keep = m_runs.size();
    while (keep > m_lines[index].first_run && m_runs[keep - 1].first >= cut)
        --keep;
    if (start < count)
    {
        std::size_t holder = m_runs.size() - 1;
        while (m_runs[holder].first > moved)
            --holder;
        glyph_run first = m_runs[holder];
        first.source += (moved - first.first) * first.span;
        first.first = moved;
        // A run that began before the cut keeps its head and gets a new run for its tail.
        // Otherwise the run itself now begins at the first moved glyph, and runs holding only
        // dropped spaces are erased.
        if (holder < keep)
        {
            m_runs.insert(m_runs.begin() + std::ptrdiff_t(keep), first);
        }
        else
        {
            m_runs[holder] = first;
            m_runs.erase(m_runs.begin() + std::ptrdiff_t(keep), m_runs.begin() + std::ptrdiff_t(holder));
        }
        for (std::size_t run = keep; run < m_runs.size(); ++run)
            m_runs[run].first -= start - position;
    }
    else
    {
        m_runs.erase(m_runs.begin() + std::ptrdiff_t(keep), m_runs.end());
    }

    // Read before the erase, while the cut index still names the first glyph leaving the line.
    m_lines[index].width = m_glyphs[cut].x;
    m_glyphs.erase(m_glyphs.begin() + std::ptrdiff_t(cut), m_glyphs.begin() + std::ptrdiff_t(moved));
    start_new_line(height);
    // References are taken only after start_new_line, whose push_back may move the lines. It also
    // set the first glyph and run to the ends of their vectors, so both are put back to where the
    // moved text begins.
    text_line &old = m_lines[index];
    text_line &line = m_lines.back();
    line.first_glyph = cut;
    line.first_run = keep;

    // The new line takes over the alignment: a tail that begins inside the right part is right
    // aligned from its first glyph, and a part that begins later keeps its place relative to the
    // tail.
    if (start >= old.right_start)
        line.set_justification(text_justify::RIGHT, 0);
    else if (start >= old.center_start)
        line.set_justification(text_justify::CENTER, 0);
    float width = 0.0f;
    for (std::size_t i = start; i < count; ++i)
    {
        if (i == old.right_start)
            line.set_justification(text_justify::RIGHT, i - start);
        else if (i == old.center_start)
            line.set_justification(text_justify::CENTER, i - start);
        glyph &g = m_glyphs[cut + (i - start)];
        g.x = width;
        width += g.advance;
    }
    line.width = width;
    for (std::size_t run = keep; run < m_runs.size(); ++run)
        line.height = std::max(line.height, m_runs[run].size * m_yscale);

    // Comes last, because aligning shifts glyphs by the line's width, and the tail had to be gone
    // from it first.
    align(old, cut);
}

// Backs up from the overflowing glyph until the ellipsis fits in its place. With width 10, glyphs
// of 3 and an ellipsis of 2, the fourth glyph overflows; 9 + 2 is too wide and 6 + 2 fits, so two
// glyphs stay. If nothing fits, the ellipsis stands alone.
void text_layout::truncate_wrap()
{
    std::size_t const last = m_glyphs.size() - 1;
    glyph_run const &run = run_of(last);
    // Copied out, since truncate_open may remove the run referred to.
    char_style const style{run.fgcolor, run.bgcolor, run.size};
    std::size_t const source_end = run.source + (last - run.first + 1) * run.span;

    float const ellipsis_width = get_char_width(U'\u2026', style.size);
    std::size_t const begin = m_lines.back().first_glyph;
    std::size_t position = last - begin;
    while (position > 0 && m_glyphs[begin + position].x + ellipsis_width > m_width)
        --position;

    truncate_open(position);
    // The span of 0 makes a hit on the ellipsis yield an empty range after the character that
    // overflowed.
    append(U'\u2026', style, ellipsis_width, source_end, 0);
    m_truncating = true;
}

float text_layout::actual_left()
{
    finish_line();
    if (m_lines.empty())
        return 0.0f;
    // Lines without width are passed over, so a layout of blank lines gives 1.
    float result = 1.0f;
    for (text_line const &line : m_lines)
        if (line.width != 0.0f)
            result = std::min(result, line.xoffset(m_width));
    return result;
}

float text_layout::actual_width()
{
    finish_line();
    if (m_calculated_actual_width >= 0.0f)
        return m_calculated_actual_width;
    float result = 0.0f;
    for (text_line const &line : m_lines)
        result = std::max(result, line.width);
    m_calculated_actual_width = result;
    return result;
}

float text_layout::actual_height() const noexcept
{
    return m_lines.empty() ? 0.0f : m_lines.back().yoffset + m_lines.back().height;
}

void text_layout::emit(render_container &container, std::size_t start, std::size_t lines, float x, float y)
{
    finish_line();
    // Lines keep their offsets within the whole layout; subtracting that of the first drawn line
    // puts it at y.
    float const base_y = (start < m_lines.size()) ? m_lines[start].yoffset : 0.0f;
    float const aspect = (m_yscale != 0.0f) ? (m_xscale / m_yscale) : 0.0f;
    for (std::size_t index = start; index < m_lines.size() && index - start < lines; ++index)
    {
        text_line const &line = m_lines[index];
        float const line_x = x + line.xoffset(m_width);
        float const line_y = y + line.yoffset - base_y;
        std::size_t const runs_end = run_end(index);
        for (std::size_t r = line.first_run; r < runs_end; ++r)
        {
            glyph_run const &run = m_runs[r];
            std::size_t const stop = (r + 1 < runs_end) ? m_runs[r + 1].first : glyph_end(index);
            for (std::size_t g = run.first; g < stop; ++g)
            {
                float const left = line_x + m_glyphs[g].x;
                if (run.bgcolor.a() != 0)
                    container.add_quad(left, line_y, left + m_glyphs[g].advance, line_y + line.height, run.bgcolor,
                                       nullptr, PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
                container.add_char(left, line_y, line.height, aspect, run.fgcolor, *m_font, m_glyphs[g].character);
            }
        }
    }
}

// Coordinates are relative to the layout's own corner. Boxes exclude their right and bottom edges,
// so neighbours do not both match, and the gap before a right-aligned part hits nothing.
bool text_layout::hit_test(float x, float y, std::size_t &start, std::size_t &span)
{
    finish_line();
    for (std::size_t index = 0; index < m_lines.size(); ++index)
    {
        text_line const &line = m_lines[index];
        float const line_x = line.xoffset(m_width);
        if (y < line.yoffset || y >= line.yoffset + line.height || x < line_x || x >= line_x + line.width)
            continue;
        float const within = x - line_x;
        std::size_t const runs_end = run_end(index);
        for (std::size_t r = line.first_run; r < runs_end; ++r)
        {
            glyph_run const &run = m_runs[r];
            std::size_t const stop = (r + 1 < runs_end) ? m_runs[r + 1].first : glyph_end(index);
            for (std::size_t g = run.first; g < stop; ++g)
            {
                if (within >= m_glyphs[g].x && within < m_glyphs[g].x + m_glyphs[g].advance)
                {
                    start = run.source + (g - run.first) * run.span;
                    span = run.span;
                    return true;
                }
            }
        }
    }
    start = 0;
    span = 0;
    return false;
}

// A run of ten one-byte glyphs from byte 0, restyled for 4 bytes from byte 3, becomes runs at
// glyphs 0, 3 and 7. A glyph counts as inside only with its whole source span. Sizes stay, so
// nothing is laid out again.
void text_layout::restyle(std::size_t start, std::size_t span, std::optional<rgb_t> fgcolor,
                          std::optional<rgb_t> bgcolor)
{
    // Runs are split where the range begins and ends; the lines' first runs follow.
    std::vector<glyph_run> runs;
    runs.reserve(m_runs.size() + 2);
    // Maps an old run index to its first piece; the extra entry serves a last line without glyphs,
    // whose first run equals the run count.
    std::vector<std::size_t> renumbered(m_runs.size() + 1);
    for (std::size_t r = 0; r < m_runs.size(); ++r)
    {
        renumbered[r] = runs.size();
        glyph_run const &run = m_runs[r];
        std::size_t const stop = (r + 1 < m_runs.size()) ? m_runs[r + 1].first : m_glyphs.size();
        std::optional<bool> inside;
        for (std::size_t g = run.first; g < stop; ++g)
        {
            std::size_t const source = run.source + (g - run.first) * run.span;
            bool const within = source >= start && source + run.span <= start + span;
            if (inside == within)
                continue;
            inside = within;
            glyph_run piece = run;
            piece.first = g;
            piece.source = source;
            if (within && fgcolor)
                piece.fgcolor = *fgcolor;
            if (within && bgcolor)
                piece.bgcolor = *bgcolor;
            runs.push_back(piece);
        }
    }
    renumbered[m_runs.size()] = runs.size();
    for (text_line &line : m_lines)
        line.first_run = renumbered[line.first_run];
    m_runs = std::move(runs);
}

// Each start is set once, to the first position with that alignment. Right text also sets an unset
// centre start, so equal starts mean there is no centred part, and left text after either stays in
// the current part.
void text_layout::text_line::set_justification(text_justify justify, std::size_t count) noexcept
{
    switch (justify)
    {
    case text_justify::RIGHT:
        if (right_start == npos)
            right_start = count;
        [[fallthrough]];
    case text_justify::CENTER:
        if (center_start == npos)
            center_start = count;
        break;
    case text_justify::LEFT:
        break;
    }
}

void text_layout::shift(std::size_t from, std::size_t to, float offset) noexcept
{
    for (std::size_t i = from; i < to; ++i)
        m_glyphs[i].x += offset;
}

// A start at or past the count means that part is absent. Parts are moved apart only when the
// layout has room to spare.
void text_layout::align(text_line &line, std::size_t end) noexcept
{
    std::size_t const base = line.first_glyph;
    std::size_t const count = end - base;
    std::size_t const c = line.center_start;
    std::size_t const r = line.right_start;
    float const layout_width = m_width;
    auto const x = [&](std::size_t i) { return m_glyphs[base + i].x; };
    auto const move = [&](std::size_t from, std::size_t to, float offset)
    { shift(base + from, base + std::min(to, count), offset); };
    if (count == 0 || c != 0)
    {
        line.line_pin = line.layout_pin = 0.0f;
        if (layout_width > line.width && c < count)
        {
            if (c == r)
            {
                move(r, count, layout_width - line.width);
                line.width = layout_width;
            }
            else if (r >= count)
            {
                float const xc = x(c);
                // With a left part of 0.2 and a centre part of 0.4 in a layout of 1.0, the offset
                // is 0.3 - 0.2 = 0.1, which puts the centre part at 0.3 to 0.7. A left part longer
                // than 0.3 would give a negative offset, and nothing moves.
                float const offset = (layout_width - (line.width - xc)) * 0.5f - xc;
                if (offset > 0.0f)
                {
                    move(c, count, offset);
                    line.width += offset;
                }
            }
            else
            {
                float const xc = x(c);
                float const xr = x(r);
                float const center_offset = (layout_width - (xr - xc)) * 0.5f - xc;
                float const right_offset = layout_width - line.width;
                // The centre part yields to the right one: with parts of 0.1, 0.4 and 0.4 in 1.0,
                // centring asks for 0.2 but only 0.1 is free, so it moves by 0.1 and touches the
                // right part.
                if (right_offset < center_offset)
                    move(c, r, right_offset);
                else if (center_offset > 0.0f)
                    move(c, r, center_offset);
                move(r, count, right_offset);
                line.width = layout_width;
            }
        }
    }
    else if (r >= count)
    {
        line.line_pin = line.layout_pin = 0.5f;
    }
    else
    {
        line.line_pin = line.layout_pin = 1.0f;
        if (layout_width > line.width && r > 0)
        {
            // The line is pinned at its right edge, so a wider gap pushes the centre part left.
            // Centre 0.4 and right 0.2 in 1.0 give 0.4 + 0.2 - 0.5 = 0.1: the line grows to 0.7
            // and its centre part lies at 0.3 to 0.7.
            float const offset = (layout_width - line.width + x(r) * 0.5f) - layout_width * 0.5f;
            if (offset > 0.0f)
            {
                move(r, count, offset);
                line.width += offset;
            }
        }
    }
}

} // namespace ui
