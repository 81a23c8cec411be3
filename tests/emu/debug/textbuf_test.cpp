#include "emu/debug/textbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> listed(text_buffer const &text)
{
    std::vector<std::string> lines;
    for (std::string_view const line : text_buffer_lines(text))
        lines.emplace_back(line);
    return lines;
}

TEST(TextBuffer, Rows)
{
    struct row
    {
        char const *name;
        std::vector<std::string> prints;
        int wrapcol; // 0: text_buffer_print
        u32 lines;   // capacity
        std::vector<std::string> expected;
        u32 max_width;
        u32 first_seqnum;
    };
    std::string const letters300(300, 'z');
    row const rows[] = {
        {"new", {}, 0, 100, {}, 0, 0},
        {"one line", {"abc\n"}, 0, 100, {"abc"}, 3, 0},
        {"carriage return", {"abc\rxy\n"}, 0, 100, {"xy"}, 2, 0},
        {"a long line", {letters300 + "\n"}, 0, 100, {std::string(250, 'z'), std::string(50, 'z')}, 250, 0},
        {"wrapped at a space", {"aaaa bbbbbb cc\n"}, 10, 100, {"aaaa", "bbbbbb cc"}, 9, 0},
        {"full ring", {"1\n", "2\n", "3\n"}, 0, 3, {"2", "3"}, 1, 1},
        {"tabs and controls kept", {"a\tb\x01\n"}, 0, 100, {"a\tb\x01"}, 4, 0},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.name);
        text_buffer_ptr text = text_buffer_alloc(4096, r.lines);
        ASSERT_TRUE(text);
        for (std::string const &p : r.prints)
        {
            if (r.wrapcol)
                text_buffer_print_wrap(*text, p, r.wrapcol);
            else
                text_buffer_print(*text, p);
        }
        EXPECT_EQ(listed(*text), r.expected);
        EXPECT_EQ(text_buffer_max_width(*text), r.max_width);
        EXPECT_EQ(text_buffer_num_lines(*text), r.expected.size() + 1);
        EXPECT_EQ(text->first_seqnum, r.first_seqnum);
        // The current line is there and empty; nothing after it; nothing dropped answers.
        u32 const current = r.first_seqnum + u32(r.expected.size());
        ASSERT_NE(text_buffer_get_seqnum_line(*text, current), nullptr);
        EXPECT_STREQ(text_buffer_get_seqnum_line(*text, current), "");
        EXPECT_EQ(text_buffer_get_seqnum_line(*text, current + 1), nullptr);
        if (r.first_seqnum)
        {
            EXPECT_EQ(text_buffer_get_seqnum_line(*text, r.first_seqnum - 1), nullptr);
        }
        for (std::size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_EQ(text_buffer_get_seqnum_line(*text, r.first_seqnum + u32(i)), r.expected[i]);
    }
}

TEST(TextBuffer, ClearAndRefusedSizes)
{
    text_buffer_ptr text = text_buffer_alloc(4096, 16);
    text_buffer_print(*text, "one\ntwo\n");
    text_buffer_clear(*text);
    EXPECT_EQ(text_buffer_num_lines(*text), 1u);
    EXPECT_EQ(text_buffer_max_width(*text), 0u);
    EXPECT_STREQ(text_buffer_get_seqnum_line(*text, 0), "");
    EXPECT_TRUE(listed(*text).empty());
    // Too small to hold one full line, or a ring of one line.
    EXPECT_FALSE(text_buffer_alloc(256, 16));
    EXPECT_FALSE(text_buffer_alloc(4096, 1));
}

// Room is made before a print: the oldest lines go until its length and a line's worth are
// free, but never the current line.
TEST(TextBuffer, RoomIsMadeBeforeAPrint)
{
    text_buffer_ptr text = text_buffer_alloc(1024, 100);
    std::string const line(60, 'l');
    for (int i = 0; i < 10; ++i)
        text_buffer_print(*text, line + "\n"); // 610 bytes used, 414 free
    text_buffer_print(*text, std::string(200, 'p'));
    EXPECT_EQ(text->first_seqnum, 1u);
    EXPECT_EQ(text_buffer_get_seqnum_line(*text, 0), nullptr);

    // An empty print drops lines while fewer than a line's worth are free.
    auto const free_bytes = [&text]
    {
        s32 used = text->text_end - text->text_start;
        if (used < 0)
            used += text->buffer_size;
        return text->buffer_size - used;
    };
    text_buffer_print(*text, "\n");
    while (free_bytes() >= 250)
        text_buffer_print(*text, line + "\n");
    u32 const before = text->first_seqnum;
    text_buffer_print(*text, "");
    EXPECT_GT(text->first_seqnum, before);
    EXPECT_GE(free_bytes(), 250);
}

// A new line that would start within the last 251 bytes starts the array.
TEST(TextBuffer, LinesWrapToTheStart)
{
    text_buffer_ptr text = text_buffer_alloc(1024, 100);
    std::string const line(60, 'w');
    for (int i = 0; i < 13; ++i)
        text_buffer_print(*text, line + "\n");
    EXPECT_EQ(text->line_offsets[text->last_line], 0);
    std::vector<std::string> const lines = listed(*text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), line);

    // A line cut at a space just as the array wraps: the carried characters begin the new
    // line at the start.
    text_buffer_ptr cut = text_buffer_alloc(1024, 100);
    text_buffer_print(*cut, std::string(20, 'a') + "\n");
    text_buffer_print(*cut, std::string(500, 'x'));
    text_buffer_print(*cut, std::string(240, 'a') + " " + std::string(9, 'b') + "cc\n");
    EXPECT_EQ(listed(*cut), (std::vector<std::string>{std::string(250, 'x'), std::string(250, 'x'),
                                                      std::string(240, 'a'), "bbbbbbbbbcc"}));
}

// A print larger than the array goes in pieces: every listed line stays whole.
TEST(TextBuffer, APrintLargerThanTheRoom)
{
    text_buffer_ptr text = text_buffer_alloc(1024, 100);
    text_buffer_print(*text, "first\n");
    text_buffer_print(*text, std::string(2900, 'y') + "\n");
    std::vector<std::string> const lines = listed(*text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), std::string(150, 'y'));
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::string(250, 'y'));
}

// A narrow wrapped print continuing a line an unwrapped print left longer than its width.
TEST(TextBuffer, NarrowWrapAfterWiderLine)
{
    text_buffer_ptr text = text_buffer_alloc(1024, 100);
    text_buffer_print(*text, std::string(20, 'a'));
    text_buffer_print_wrap(*text, std::string(299, 'b') + "\n", 10);
    std::vector<std::string> expected{std::string(20, 'a') + "b"};
    for (int i = 0; i < 29; ++i)
        expected.push_back(std::string(10, 'b'));
    expected.push_back(std::string(8, 'b'));
    EXPECT_EQ(listed(*text), expected);
}

// Random prints of every kind of byte keep the ring's invariants.
TEST(TextBuffer, InvariantsHoldOverRandomPrints)
{
    std::mt19937 rng(1234);
    text_buffer_ptr text = text_buffer_alloc(4096, 64);
    std::string piece;
    for (int round = 0; round < 100'000; ++round)
    {
        piece.clear();
        int const length = int(rng() % (rng() % 16 == 0 ? 2000 : 120));
        for (int i = 0; i < length; ++i)
        {
            unsigned const kind = rng() % 20;
            piece.push_back(kind == 0 ? '\n' : kind == 1 ? ' ' : kind == 2 ? '\r' : kind == 3 ? char(rng()) : 'a');
        }
        if (rng() % 3 == 0)
            text_buffer_print_wrap(*text, piece, int(rng() % 300) + 1);
        else
            text_buffer_print(*text, piece);

        u32 const count = text_buffer_num_lines(*text);
        ASSERT_LE(count, u32(text->line_capacity));
        ASSERT_GE(count, 1u);
        ASSERT_EQ(text->buffer[text->text_end], '\0');
        u32 seq = text->first_seqnum;
        s32 index = text->first_line;
        for (u32 i = 0; i + 1 < count; ++i, ++seq, index = (index + 1) % text->line_capacity)
        {
            s32 const offset = text->line_offsets[index];
            ASSERT_GE(offset, 0);
            ASSERT_LT(offset + 251, text->buffer_size);
            ASSERT_LE(std::strlen(&text->buffer[offset]), 250u);
            ASSERT_EQ(text_buffer_get_seqnum_line(*text, seq), &text->buffer[offset]);
        }
        ASSERT_EQ(text_buffer_get_seqnum_line(*text, text->first_seqnum + count), nullptr);
    }
}

} // namespace
