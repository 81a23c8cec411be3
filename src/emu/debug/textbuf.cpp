#include "textbuf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <emmintrin.h>

namespace
{

constexpr s32 MAX_LINE_LENGTH = 250;
// A line starting at p always has p + LINE_ROOM < buffer_size: it fits, with its zero byte.
constexpr s32 LINE_ROOM = MAX_LINE_LENGTH + 1;

s32 next_line(text_buffer const &text, s32 index) noexcept
{
    return (index + 1 < text.line_capacity) ? index + 1 : 0;
}

// Copies the run before the first line feed or carriage return, 16 bytes a step, and gives its
// length. Whole steps are stored: up to n bytes at dst may be written.
std::size_t copy_ordinary_run(char *dst, char const *p, std::size_t n) noexcept
{
    __m128i const lf = _mm_set1_epi8('\n');
    __m128i const cr = _mm_set1_epi8('\r');
    auto const step = [&](std::size_t at) -> int
    {
        __m128i const chunk = _mm_loadu_si128(reinterpret_cast<__m128i const *>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + at), chunk);
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (int const mask = step(i))
            return i + std::size_t(__builtin_ctz(unsigned(mask)));
    if (i < n && n >= 16)
    {
        // The last, overlapping step.
        std::size_t const last = n - 16;
        int const mask = step(last);
        return mask ? last + std::size_t(__builtin_ctz(unsigned(mask))) : n;
    }
    for (; i < n; ++i)
    {
        if (p[i] == '\n' || p[i] == '\r')
            return i;
        dst[i] = p[i];
    }
    return n;
}

[[gnu::noinline]] void drop_oldest_line(text_buffer &text) noexcept
{
    text.first_line = next_line(text, text.first_line);
    ++text.first_seqnum;
    text.text_start = text.line_offsets[text.first_line];
}

// Stores at text_end. Listed text is never overwritten: should the current line reach the
// oldest line, that line goes first.
[[gnu::always_inline]] inline void store(text_buffer &text, char c) noexcept
{
    while (text.text_end == text.text_start && text.first_line != text.last_line)
        [[unlikely]] drop_oldest_line(text);
    text.buffer[text.text_end] = c;
}

void make_room(text_buffer &text, s32 length) noexcept
{
    for (;;)
    {
        s32 used = text.text_end - text.text_start;
        if (used < 0)
            used += text.buffer_size;
        if (text.buffer_size - used >= length + MAX_LINE_LENGTH || text.first_line == text.last_line)
            return;
        drop_oldest_line(text);
    }
}

// Ends the current line at its last space when asked to look and one is found (the characters
// after the space begin the next line), else after its last character.
[[gnu::always_inline]] inline void end_line(text_buffer &text, s32 length, bool look_for_space) noexcept
{
    s32 const start = text.line_offsets[text.last_line];
    s32 carried = 0;
    bool cut = false;
    if (look_for_space)
    {
        // The line's first character is never examined.
        for (s32 i = length - 1; i >= 1; --i)
        {
            if (text.buffer[start + i] == ' ')
            {
                text.buffer[start + i] = '\0';
                text.max_width = std::max(text.max_width, i);
                carried = length - i - 1;
                cut = true;
                break;
            }
        }
    }
    if (!cut)
    {
        text.max_width = std::max(text.max_width, length);
        store(text, '\0');
        ++text.text_end;
    }
    s32 const carry_from = text.text_end - carried;

    text.last_line = next_line(text, text.last_line);
    if (text.last_line == text.first_line)
        drop_oldest_line(text);

    if (text.text_end + LINE_ROOM >= text.buffer_size)
    {
        // The new line starts the array; characters carried over move there with it.
        text.text_end = 0;
        text.line_offsets[text.last_line] = 0;
        for (s32 i = 0; i < carried; ++i)
        {
            char const c = text.buffer[carry_from + i];
            store(text, c);
            ++text.text_end;
        }
    }
    else
        text.line_offsets[text.last_line] = carry_from;
}

void print_piece(text_buffer &text, std::string_view data, s32 limit, s32 wrapcol)
{
    make_room(text, s32(data.size()));
    auto const look = [wrapcol](s32 length)
    { return wrapcol ? (length >= wrapcol && length > 1) : length > MAX_LINE_LENGTH - 1; };
    char const *p = data.data();
    char const *const end = p + data.size();
    while (p < end)
    {
        char const c = *p;
        if (c == '\r')
        {
            text.text_end = text.line_offsets[text.last_line];
            ++p;
            continue;
        }
        s32 length = text.text_end - text.line_offsets[text.last_line];
        if (c == '\n')
        {
            end_line(text, length, look(length));
            ++p;
            continue;
        }
        // A run of ordinary bytes, up to the next line control or the line limit, goes at once
        // unless it would reach the oldest line.
        // A line already past this print's limit (an earlier print wrapped wider) takes one byte.
        std::size_t const room = std::size_t(std::max<s32>(limit - length, 1));
        std::size_t const bound = std::min<std::size_t>(std::size_t(end - p), room);
        bool const clear = text.first_line == text.last_line || text.text_start < text.text_end ||
                           text.text_start >= text.text_end + s32(bound);
        if (clear)
        {
            std::size_t const run = copy_ordinary_run(&text.buffer[text.text_end], p, bound);
            text.text_end += s32(run);
            length += s32(run);
            p += run;
        }
        else
        {
            store(text, c);
            ++text.text_end;
            ++length;
            ++p;
        }
        if (length >= limit)
            end_line(text, length, look(length));
    }
    store(text, '\0');
}

void print_common(text_buffer &text, std::string_view data, s32 limit, s32 wrapcol)
{
    // A print larger than the room one step can make goes in pieces, each making room first.
    s32 const piece = text.buffer_size - 2 * LINE_ROOM;
    do
    {
        std::string_view const part = data.substr(0, std::size_t(piece));
        print_piece(text, part, limit, wrapcol);
        data.remove_prefix(part.size());
    } while (!data.empty());
}

} // namespace

void text_buffer_deleter::operator()(text_buffer *buffer) const noexcept
{
    delete buffer;
}

text_buffer_ptr text_buffer_alloc(u32 bytes, u32 lines)
{
    if (bytes < 1024 || bytes > 0x7fffffff || lines < 2 || lines > 0x7fffffff)
        return text_buffer_ptr();
    text_buffer_ptr text(new (std::nothrow) text_buffer);
    if (!text)
        return text;
    text->buffer.reset(new (std::nothrow) char[bytes]);
    if (!text->buffer)
        return text_buffer_ptr();
    text->line_offsets.reset(new (std::nothrow) s32[lines]);
    if (!text->line_offsets)
        return text_buffer_ptr();
    text->buffer_size = s32(bytes);
    text->line_capacity = s32(lines);
    text_buffer_clear(*text);
    return text;
}

void text_buffer_clear(text_buffer &text)
{
    text.text_start = 0;
    text.text_end = 0;
    text.first_line = 0;
    text.last_line = 0;
    text.first_seqnum = 0;
    text.max_width = 0;
    text.line_offsets[0] = 0;
    text.buffer[0] = '\0';
}

void text_buffer_print(text_buffer &text, std::string_view data)
{
    print_common(text, data, MAX_LINE_LENGTH, 0);
}

void text_buffer_print_wrap(text_buffer &text, std::string_view data, int wrapcol)
{
    wrapcol = std::max(wrapcol, 1);
    print_common(text, data, std::min<s32>(wrapcol, MAX_LINE_LENGTH), wrapcol);
}

u32 text_buffer_max_width(text_buffer const &text)
{
    return u32(text.max_width);
}

u32 text_buffer_num_lines(text_buffer const &text)
{
    s32 lines = text.last_line - text.first_line + 1;
    if (lines <= 0)
        lines += text.line_capacity;
    return u32(lines);
}

u32 text_buffer_line_index_to_seqnum(text_buffer const &text, u32 index)
{
    return text.first_seqnum + index;
}

char const *text_buffer_get_seqnum_line(text_buffer const &text, u32 seqnum)
{
    u32 const index = seqnum - text.first_seqnum;
    if (index >= text_buffer_num_lines(text))
        return nullptr;
    s32 const line = s32((u64(text.first_line) + index) % u64(text.line_capacity));
    return &text.buffer[text.line_offsets[line]];
}

std::string_view text_buffer_lines::text_buffer_line_iterator::operator*() const noexcept
{
    char const *const line = &m_buffer->buffer[m_buffer->line_offsets[m_lineptr]];
    return std::string_view(line, std::strlen(line));
}

text_buffer_lines::text_buffer_line_iterator &text_buffer_lines::text_buffer_line_iterator::operator++() noexcept
{
    m_lineptr = next_line(*m_buffer, m_lineptr);
    return *this;
}
