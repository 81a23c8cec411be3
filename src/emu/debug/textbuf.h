// Text buffers: fixed rings of numbered text lines, for the debugger's console and log.
//
// All memory is taken when a buffer is made: one character array and one ring of line offsets.
// When either is full the oldest lines go. Every line keeps its sequence number while older
// lines are dropped, so a reader can hold its place as a number and learn when that line has
// gone. No line is longer than 250 characters: a longer one is broken, at its last space where
// it has one. Printing allocates nothing.
#ifndef ZELK_EMU_DEBUG_TEXTBUF_H
#define ZELK_EMU_DEBUG_TEXTBUF_H

#include "lib/util/coretypes.h"

#include <iterator>
#include <memory>
#include <string_view>

struct text_buffer
{
    std::unique_ptr<char[]> buffer;      // every line before the current one ends with a zero byte
    std::unique_ptr<s32[]> line_offsets; // ring of line starts in buffer
    s32 buffer_size = 0;
    s32 text_start = 0;    // the oldest line's first character
    s32 text_end = 0;      // where the next character goes
    s32 line_capacity = 0; // entries of line_offsets
    s32 first_line = 0;    // ring index of the oldest line
    s32 last_line = 0;     // ring index of the current, unended line
    u32 first_seqnum = 0;  // sequence number of the oldest line
    s32 max_width = 0;     // longest line ended since creation or the last clear
};

struct text_buffer_deleter
{
    void operator()(text_buffer *buffer) const noexcept;
};

using text_buffer_ptr = std::unique_ptr<text_buffer, text_buffer_deleter>;

// Empty when memory cannot be had, or when the sizes cannot hold a full line (fewer than 1024
// bytes or 2 lines).
text_buffer_ptr text_buffer_alloc(u32 bytes, u32 lines);
// One empty line, sequence number 0.
void text_buffer_clear(text_buffer &text);
// Any bytes; a carriage return restarts the current line, a line feed ends it.
void text_buffer_print(text_buffer &text, std::string_view data);
// The same, breaking lines at the wrap column (the help command passes 80).
void text_buffer_print_wrap(text_buffer &text, std::string_view data, int wrapcol);
u32 text_buffer_max_width(text_buffer const &text);
// At least 1: the current line counts.
u32 text_buffer_num_lines(text_buffer const &text);
u32 text_buffer_line_index_to_seqnum(text_buffer const &text, u32 index);
// The line's zero-terminated text; null once it has gone, or before it exists.
char const *text_buffer_get_seqnum_line(text_buffer const &text, u32 seqnum);

// The lines from the oldest up to, not including, the current one.
class text_buffer_lines
{
public:
    class text_buffer_line_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = std::string_view const *;
        using reference = std::string_view;

        text_buffer_line_iterator(text_buffer const &buffer, s32 index) noexcept : m_buffer(&buffer), m_lineptr(index)
        {
        }
        std::string_view operator*() const noexcept;
        text_buffer_line_iterator &operator++() noexcept;
        text_buffer_line_iterator operator++(int) noexcept
        {
            text_buffer_line_iterator const result(*this);
            ++*this;
            return result;
        }
        bool operator==(text_buffer_line_iterator const &rhs) const noexcept { return m_lineptr == rhs.m_lineptr; }

    private:
        text_buffer const *m_buffer;
        s32 m_lineptr;
    };

    explicit text_buffer_lines(text_buffer const &buffer) noexcept : m_buffer(buffer) {}
    text_buffer_line_iterator begin() const noexcept { return {m_buffer, m_buffer.first_line}; }
    text_buffer_line_iterator end() const noexcept { return {m_buffer, m_buffer.last_line}; }

private:
    text_buffer const &m_buffer;
};

#endif
