// Text layout in the built-in font at one unit a line, read back character by character through
// hit testing: lines, breaks, truncation, justification, extents, restyling and moving.
#include "frontend/ui/textlayout.h"

#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;
using ui::text_layout;
using justify = text_layout::text_justify;
using wrapping = text_layout::word_wrapping;

namespace
{

class TextLayout : public ::testing::Test
{
protected:
    TextLayout() : m_font(m_machine.machine().render().font_alloc(nullptr)) {}

    // Lines of 0.05 in container units, no stretching.
    static constexpr float S = 0.05f;
    text_layout layout(float width, wrapping wrap = wrapping::WORD, justify just = justify::LEFT)
    {
        return text_layout(*m_font, S, S, width, just, wrap);
    }
    float w(char32_t ch) { return m_font->char_width(S, 1.0f, ch); }

    // Each line's characters as the hit test finds them, from the source text ("…" for a
    // character of no source bytes); scanned at a fine step across twice the layout's width.
    std::vector<std::string> lines(text_layout &l, std::string const &source)
    {
        std::vector<std::string> result;
        float const height = l.actual_height();
        float const left = l.actual_left();
        for (std::size_t line = 0; line < l.lines(); ++line)
        {
            std::string text;
            std::size_t last = ~std::size_t(0);
            for (float x = left - 0.05f; x < left + 2.0f * l.actual_width() + 0.05f; x += 0.0002f)
            {
                std::size_t start = 0, span = 0;
                if (l.hit_test(x, (float(line) + 0.5f) * S, start, span) && start != last)
                {
                    text += span ? source.substr(start, span) : std::string("\xe2\x80\xa6");
                    last = start;
                }
            }
            result.push_back(text);
        }
        (void)height;
        return result;
    }

    text_layout::char_style const white{rgb_t::white(), rgb_t(0), 1.0f};
    ui_machine m_machine;
    std::unique_ptr<render_font> m_font;
};

TEST_F(TextLayout, NewlinesMakeLinesAndFinishingOneStartsTheNext)
{
    struct row
    {
        std::string text;
        std::vector<std::string> lines;
    };
    for (row const &r : {row{"a\n\nb", {"a", "", "b"}}, row{"\nb", {"", "b"}}, row{"a\n", {"a"}}})
    {
        text_layout l = layout(1.0f);
        l.add_text(r.text, white);
        EXPECT_EQ(lines(l, r.text), r.lines) << r.text;
        EXPECT_FLOAT_EQ(l.actual_height(), float(r.lines.size()) * S);
    }
    // Text after a measure starts a line of its own.
    text_layout l = layout(1.0f);
    l.add_text("ab", white);
    EXPECT_FLOAT_EQ(l.actual_width(), w('a') + w('b'));
    l.add_text("c", white);
    EXPECT_EQ(lines(l, "abc"), (std::vector<std::string>{"ab", "c"}));
}

TEST_F(TextLayout, WordWrapBreaksAtSpacesAndAfterHyphens)
{
    struct row
    {
        std::string text;
        float width; // in characters of 'a'
        std::vector<std::string> lines;
    };
    row const rows[] = {
        {"ab cd", 3.5f, {"ab", "cd"}},    // the space at the break goes
        {"ab  cd", 3.5f, {"ab ", "cd"}},  // an earlier space stays at the end
        {"ab-cd", 3.5f, {"ab-", "cd"}},   // a hyphen stays on the first line
        {"abcdef", 4.5f, {"abcd", "ef"}}, // no break point: only the last character moves
        {"a", 0.5f, {"", "a"}},           // wider than the layout: an empty line before it
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.text);
        text_layout l = layout(r.width * w('a'));
        l.add_text(r.text, white);
        EXPECT_EQ(lines(l, r.text), r.lines);
    }
    // A kana is a break point of its own: the line breaks after it, not at the space.
    std::string const kana = "ab \xe3\x81\x82\xe3\x81\x84";
    text_layout l = layout(w('a') + w('b') + w(' ') + w(U'\u3042') + 0.5f * w(U'\u3044'));
    l.add_text(kana, white);
    EXPECT_EQ(lines(l, kana), (std::vector<std::string>{"ab \xe3\x81\x82", "\xe3\x81\x84"}));
}

TEST_F(TextLayout, TruncationEndsTheLineWithAnEllipsisAndDropsTheRestUntilANewline)
{
    std::string const text = "abcdefgh\nxy";
    text_layout l = layout(4.5f * w('a'), wrapping::TRUNCATE);
    l.add_text(text, white);
    EXPECT_EQ(lines(l, text), (std::vector<std::string>{"abc\xe2\x80\xa6", "xy"}));
    EXPECT_LE(l.actual_width(), 4.5f * w('a'));
    // The ellipsis stands at the source end of the character that overflowed; positions go on
    // counting through the dropped text.
    std::size_t start = 0, span = 0;
    ASSERT_TRUE(l.hit_test(3.0f * w('a') + 0.001f, 0.5f * S, start, span));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(span, 0u);
    ASSERT_TRUE(l.hit_test(0.001f, 1.5f * S, start, span));
    EXPECT_EQ(start, 9u);
}

TEST_F(TextLayout, JustificationAndExtents)
{
    float const width = 0.8f;
    // Centred, then right-justified on one line: the right run ends at the right edge.
    text_layout l = layout(width);
    l.add_text("ab", justify::CENTER, white);
    l.add_text("cd", justify::RIGHT, white);
    std::size_t start = 0, span = 0;
    ASSERT_TRUE(l.hit_test(width - 0.001f, 0.5f * S, start, span));
    EXPECT_EQ(start, 3u);
    ASSERT_TRUE(l.hit_test(width * 0.5f, 0.5f * S, start, span)) << "the centred run at the centre";
    EXPECT_LE(start, 1u);

    // A centred line alone: pinned to the centre, found where it is drawn.
    text_layout centred = layout(width, wrapping::WORD, justify::CENTER);
    centred.add_text("ab", white);
    float const line_width = w('a') + w('b');
    EXPECT_FLOAT_EQ(centred.actual_left(), (width - line_width) * 0.5f);
    ASSERT_TRUE(centred.hit_test(width * 0.5f + 0.001f, 0.5f * S, start, span));
    EXPECT_EQ(start, 1u);
    EXPECT_FALSE(centred.hit_test(0.001f, 0.5f * S, start, span));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(span, 0u);

    // No lines: left 0; only empty lines: 1.0.
    text_layout empty = layout(width);
    EXPECT_FLOAT_EQ(empty.actual_left(), 0.0f);
    EXPECT_FLOAT_EQ(empty.actual_height(), 0.0f);
    empty.add_text("\n\n", white);
    EXPECT_FLOAT_EQ(empty.actual_left(), 1.0f);
}

TEST_F(TextLayout, RestyleChangesExactlyTheWordsCharacters)
{
    text_layout l = layout(1.0f);
    l.add_text("one two three", white);
    l.restyle(4, 3, rgb_t(0xff112233), std::nullopt);
    render_container &container = m_machine.container();
    container.empty();
    l.emit(container, 0.0f, 0.0f);
    std::vector<u32> colours;
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        colours.push_back(u32(std::lround(item->color().r * 255.0f)));
    // Spaces are characters too: one item each, no background quads.
    ASSERT_EQ(colours.size(), 13u);
    for (std::size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(colours[i], (i >= 4 && i < 7) ? 0x11u : 0xffu) << i;
}

// Characters of one style share their record: wrapping inside a run, multi-byte characters and
// a restyle across a wrap must still give each character its own colour and source bytes.
TEST_F(TextLayout, StylesAndSourceBytesSurviveWrapsInsideRuns)
{
    struct piece
    {
        std::string text;
        u32 red;
    };
    piece const pieces[] = {{"ab", 0x10}, {"c\xc3\xa9", 0x20}, {"-\xe3\x81\x82\xe3\x81\x84", 0x30}, {"xyz-uv", 0x40}};
    text_layout l = layout(3.5f * w('a'));
    std::string source;
    std::vector<u32> expected; // each character's red
    auto const add = [&](piece const &p)
    {
        l.add_text(p.text, text_layout::char_style{rgb_t(0xff, u8(p.red), 0, 0), rgb_t(0), 1.0f});
        source += p.text;
        for (char const c : p.text)
            if ((u8(c) & 0xc0) != 0x80)
                expected.push_back(p.red);
    };
    for (piece const &p : pieces)
        add(p);
    // Bytes 3 to 8: the e acute, the hyphen and the first kana (characters 3 to 5).
    l.restyle(3, 6, rgb_t(0xff, 0x77, 0, 0), std::nullopt);
    expected[3] = expected[4] = expected[5] = 0x77;
    add({"w", 0x40});

    std::vector<std::string> const found = lines(l, source);
    ASSERT_GE(found.size(), 3u) << "wraps inside runs";
    std::string joined;
    for (std::string const &line : found)
        joined += line;
    EXPECT_EQ(joined, source);

    render_container &container = m_machine.container();
    container.empty();
    l.emit(container, 0.0f, 0.0f);
    std::vector<u32> reds;
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        reds.push_back(u32(std::lround(item->color().r * 255.0f)));
    EXPECT_EQ(reds, expected);
}

TEST_F(TextLayout, BackgroundsOnlyWithAlphaAndBadInputStopsQuietly)
{
    render_container &container = m_machine.container();
    text_layout l = layout(1.0f);
    l.add_text("a", text_layout::char_style{rgb_t::white(), rgb_t(0x80000000), 1.0f});
    l.add_text("b", white);
    // A cut-off sequence ends the call; what came before stays.
    l.add_text(std::string("c\xe3\x81", 3), white);
    container.empty();
    l.emit(container, 0.0f, 0.0f);
    int quads = 0;
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        ++quads;
    EXPECT_EQ(quads, 4) << "a's background, a, b, c";
    EXPECT_EQ(lines(l, "abc"), (std::vector<std::string>{"abc"}));

    // A layout of no width wraps every character onto its own line, in linear time.
    text_layout narrow = layout(0.0f);
    std::string const long_text(1 << 20, 'x');
    narrow.add_text(long_text, white);
    EXPECT_EQ(narrow.lines(), long_text.size() + 1);
}

TEST_F(TextLayout, MovingTakesTheLinesAndLeavesTheSourceEmpty)
{
    text_layout source = layout(3.5f * w('a'), wrapping::TRUNCATE);
    source.add_text("abcdef", white);
    text_layout moved(std::move(source));
    EXPECT_EQ(source.lines(), 0u);
    EXPECT_FLOAT_EQ(source.actual_width(), 0.0f);
    // The open line moved with it, but not the truncation: more text is added again.
    moved.add_text("g", white);
    EXPECT_EQ(moved.lines(), 1u);
    EXPECT_EQ(lines(moved, "abcdefg").size(), 1u);
}

} // namespace
