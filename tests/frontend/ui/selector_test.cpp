// The list chooser on a started machine: its rows with and without a search, typing, erasing,
// cancelling and choosing; pasting from the host clipboard; and the choice filters that open it.
#include "frontend/ui/selector.h"
#include "frontend/ui/systemlist.h"
#include "frontend/ui/utils.h"

#include "lib/osdcore/osdlib.h"
#include "lib/util/unicode.h"

#include "tests/support/uirig.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfbclipboard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

class Selector : public ::testing::Test
{
protected:
    ui::menu::global_state &state(ui_machine &m) { return ui::menu::get_global_state(m.ui()); }

    // Pushes a chooser over the entries and shows it for one frame; the handler records.
    ui::menu_selector &open(ui_machine &m, std::vector<std::string> entries, int initial = -1)
    {
        auto selector =
            std::make_unique<ui::menu_selector>(m.ui(), m.container(), std::string("Pick"), std::move(entries), initial,
                                                [this](int index) { chosen.push_back(index); });
        ui::menu_selector &result = *selector;
        state(m).stack_push(std::move(selector));
        m.ui().show_menu();
        m.frame();
        return result;
    }

    // Each character on a frame of its own; a last frame lists what the edits asked for.
    static void type(ui_machine &m, std::u32string const &text)
    {
        for (char32_t ch : text)
        {
            m.machine().ui_input().push_char_event(m.machine().render().ui_target(), ch);
            m.frame();
        }
        m.frame();
    }

    // The rows above the separator.
    static std::vector<std::string> rows(ui::menu const &menu)
    {
        std::vector<std::string> result;
        for (ui::menu_item const &item : menu.items())
        {
            if (item.type() == ui::menu_item_type::separator)
                break;
            result.push_back(item.text());
        }
        return result;
    }

    static std::string selected_text(ui::menu &menu)
    {
        return menu.selected_item() ? menu.selected_item()->text() : std::string("<none>");
    }

    std::vector<int> chosen;
};

TEST_F(Selector, AnEmptyListAndASearchWithoutMatches)
{
    ui_machine m;
    ui::menu_selector &selector = open(m, {});
    ASSERT_EQ(selector.items().size(), 3u);
    EXPECT_EQ(selector.items()[0].text(), "[no choices]");
    EXPECT_EQ(selector.items()[0].flags(), ui::menu::ITEM_DISABLED);
    EXPECT_EQ(selector.items()[0].ref(), nullptr);
    EXPECT_EQ(selector.items()[1].type(), ui::menu_item_type::separator);
    EXPECT_EQ(selector.title(), std::optional<std::string>("Pick - Search: _"));

    type(m, U"a");
    EXPECT_EQ(rows(selector), std::vector<std::string>{"[no matches]"});
    EXPECT_EQ(selector.items()[0].flags(), ui::menu::ITEM_DISABLED);
    EXPECT_EQ(selector.title(), std::optional<std::string>("Pick - Search: a_"));
    m.press(ITEM_ID_ENTER);
    EXPECT_TRUE(chosen.empty()) << "selecting the back row chooses nothing";
}

TEST_F(Selector, TheInitialSelectionHoldsOnlyForTheFirstList)
{
    ui_machine m;
    ui::menu_selector &selector = open(m, {"zero", "one", "two", "three", "four"}, 3);
    EXPECT_EQ(selected_text(selector), "three");
    type(m, U"o");
    type(m, U"\b");
    EXPECT_EQ(selector.search_text(), "");
    EXPECT_EQ(rows(selector), (std::vector<std::string>{"zero", "one", "two", "three", "four"}));
    EXPECT_EQ(selected_text(selector), "zero");
}

TEST_F(Selector, SearchingRanksBestFirstAndChoosingReportsTheListIndex)
{
    ui_machine m;
    // "Qix" and "Mr. Do" share no letter with the search: they tie last, in list order.
    ui::menu_selector &selector = open(m, {"Qix", "Mr. Do", "Galaga", "Galaxian", "Gals Panic"});
    type(m, U"gala");
    EXPECT_EQ(selector.search_text(), "gala");
    std::vector<std::string> const ranked = rows(selector);
    ASSERT_EQ(ranked.size(), 5u) << "a short list is shown whole while searching";
    EXPECT_EQ(ranked.front(), "Galaga");
    EXPECT_EQ(std::vector<std::string>(ranked.end() - 2, ranked.end()), (std::vector<std::string>{"Qix", "Mr. Do"}));
    EXPECT_EQ(selected_text(selector), "Galaga") << "each edit selects the best match";

    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(selected_text(selector), ranked[1]);
    m.press(ITEM_ID_ENTER);
    ASSERT_EQ(chosen.size(), 1u);
    std::vector<std::string> const list{"Qix", "Mr. Do", "Galaga", "Galaxian", "Gals Panic"};
    EXPECT_EQ(list[std::size_t(chosen[0])], ranked[1]);
    EXPECT_NE(state(m).top(), &selector) << "the chooser pops itself";
}

TEST_F(Selector, EqualDistancesKeepListOrderAndOnly200AreRanked)
{
    ui_machine m;
    std::vector<std::string> entries;
    for (int i = 0; i < 250; ++i)
        entries.push_back("entry " + std::to_string(i));
    ui::menu_selector &selector = open(m, entries);
    EXPECT_EQ(rows(selector).size(), 250u);

    // Nothing in common with any entry: all tie at the largest distance.
    type(m, U"#");
    std::vector<std::string> const shown = rows(selector);
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), entries.begin()));

    // An empty-search list of equal names still reports each one's own index.
    ui::menu_selector &twins = open(m, {"same", "same", "same"});
    type(m, U"same");
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_NE(state(m).top(), &twins);
}

// The ranking against a Python model (tests/tools/jaro_model.py: NFD with case folding, the
// Jaro-Winkler distance that python3-jellyfish judges, a stable sort, the best 200): 250 seeded
// entries and a table of searches, among them composed and decomposed accents, "ß" and a Greek
// final sigma.
TEST_F(Selector, RankingMatchesAPythonModel)
{
    std::vector<std::string> entries;
    u32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    char const *const pieces[] = {"Gal",
                                  "axian",
                                  "Sp",
                                  "ace",
                                  "\u00c9cole",
                                  "e\u0301t\u00e9",
                                  "Stra\u00dfe",
                                  "STRASSE",
                                  "\u03bf\u03b4\u03bf\u03c2",
                                  "\u039f\u0394\u039f\u03a3",
                                  "Zoo",
                                  "mr.",
                                  "Do",
                                  "42",
                                  "x"};
    for (int i = 0; i < 250; ++i)
    {
        std::string entry;
        for (u32 n = 1 + next() % 3; n > 0; --n)
            entry += std::string(entry.empty() ? "" : " ") + pieces[next() % std::size(pieces)];
        entries.push_back(std::move(entry));
    }
    std::string list;
    for (std::string const &entry : entries)
        list += entry + "\n";
    std::filesystem::path const input =
        std::filesystem::temp_directory_path() / ("zelk_selector_" + std::to_string(::getpid()));
    std::ofstream(input) << list;
    std::string const script = R"(
import sys
sys.path.insert(0, sys.argv[2])
from jaro_model import key, d
search = key(sys.argv[1])
entries = sys.stdin.read().split('\n')[:-1]
ranked = sorted(range(len(entries)), key=lambda i: d(search, key(entries[i])))[:200]
print('\n'.join(entries[i] for i in ranked))
)";
    for (char const *search :
         {"gala", "\u00c9COLE", "e\u0301cole", "strasse", "\u00df", "\u03bf\u03b4\u03bf\u03c3", "ODOS", "mr do", "zz"})
    {
        ui_machine m;
        ui::menu_selector &selector = open(m, entries);
        std::u32string typed;
        for (std::string_view rest = search; !rest.empty();)
        {
            char32_t ch = 0;
            int const used = uchar_from_utf8(&ch, rest);
            ASSERT_GT(used, 0);
            typed.push_back(ch);
            rest.remove_prefix(std::size_t(used));
        }
        type(m, typed);
        ASSERT_EQ(selector.search_text(), search);
        command_result const model =
            run_command(std::string(ZELK_PYTHON3) + " -c " + shell_quote(script) + " " + shell_quote(search) +
                        " " ZELK_SOURCE_DIR "/tests/tools < " + shell_quote(input.string()));
        ASSERT_EQ(model.status, 0) << model.out;
        std::vector<std::string> expected;
        std::istringstream lines(model.out);
        for (std::string line; std::getline(lines, line);)
            expected.push_back(line);
        EXPECT_EQ(rows(selector), expected) << search;
    }
    std::filesystem::remove(input);
}

TEST_F(Selector, CaseAndComposedAccentsSearchAlike)
{
    ui_machine m;
    ui::menu_selector &selector = open(m, {"xylophone", "e\u0301cole", "Zoo"});
    type(m, U"\u00c9COLE");
    EXPECT_EQ(rows(selector).front(), "e\u0301cole");
    EXPECT_EQ(selector.search_text(), "\u00c9COLE");
}

TEST_F(Selector, ErasingTypingAndCancelling)
{
    ui_machine m;
    ui::menu_selector &selector = open(m, {"one", "two"});
    type(m, U"\b");
    EXPECT_EQ(selector.search_text(), "");

    // Control characters and noncharacters are not typed; a multi-byte character goes whole.
    type(m, U"a\u00e9\x01\uFFFE");
    EXPECT_EQ(selector.search_text(), "a\u00e9");
    type(m, U"\x7f");
    EXPECT_EQ(selector.search_text(), "a");
    type(m, U"\U0001F600");
    EXPECT_EQ(selector.search_text(), "a\U0001F600");
    type(m, U"\b");
    EXPECT_EQ(selector.search_text(), "a");

    m.press(ITEM_ID_ESC);
    EXPECT_EQ(state(m).top(), &selector) << "the first cancel clears the search";
    EXPECT_EQ(selector.search_text(), "");
    EXPECT_EQ(rows(selector), (std::vector<std::string>{"one", "two"}));
    m.press(ITEM_ID_ESC);
    EXPECT_NE(state(m).top(), &selector);
    EXPECT_TRUE(chosen.empty());
}

// The machine choice filters open the chooser over a copy of their choices.
TEST_F(Selector, ChoiceFiltersChooseTheirValueThroughTheChooser)
{
    ui_machine m;
    ui::machine_filter_data data;
    for (char const *year : {"1980", "1985", "1990"})
        data.add_year(year);

    ui::machine_filter::ptr year = ui::machine_filter::create(ui::machine_filter::YEAR, data, "1985");
    ASSERT_TRUE(year);
    std::vector<ui::machine_filter *> handled;
    year->show_ui(m.ui(), m.container(), [&handled](ui::machine_filter &f) { handled.push_back(&f); });
    EXPECT_TRUE(handled.empty()) << "the handler waits for the choice";
    auto *const selector = dynamic_cast<ui::menu_selector *>(state(m).top());
    ASSERT_NE(selector, nullptr);
    m.ui().show_menu();
    m.frame();
    EXPECT_EQ(selector->title(), std::optional<std::string>("Filter - Search: _"));
    EXPECT_EQ(rows(*selector), (std::vector<std::string>{"1980", "1985", "1990"}));
    EXPECT_EQ(selected_text(*selector), "1985");
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(handled, std::vector<ui::machine_filter *>{year.get()});
    EXPECT_STREQ(year->filter_text(), "1990");

    // Cancelling calls nothing and keeps the value.
    year->show_ui(m.ui(), m.container(), [&handled](ui::machine_filter &f) { handled.push_back(&f); });
    m.frame();
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_STREQ(year->filter_text(), "1990");

    // Without choices, and for a plain filter, the handler runs at once.
    ui::machine_filter_data empty;
    for (ui::machine_filter::type type : {ui::machine_filter::MANUFACTURER, ui::machine_filter::WORKING})
    {
        ui::machine_filter::ptr filter = ui::machine_filter::create(type, empty);
        ui::menu *const before = state(m).top();
        handled.clear();
        filter->show_ui(m.ui(), m.container(), [&handled](ui::machine_filter &f) { handled.push_back(&f); });
        EXPECT_EQ(handled, std::vector<ui::machine_filter *>{filter.get()}) << filter->config_name();
        EXPECT_EQ(state(m).top(), before);
    }
}

// Pasting over a real clipboard: an X server of our own.
class Paste : public XvfbClipboardTest
{
};

TEST_F(Paste, TheClipboardIsAppendedCharacterByCharacter)
{
    struct paste_case
    {
        char const *clipboard;
        char const *before;
        std::size_t maxlen;
        char const *after;
        bool result;
    };
    paste_case const cases[] = {
        {"abcdefg", "", 5, "abcde", true},
        {"\x01\x02\x7f", "x", std::string::npos, "x", false}, // only refused characters
        {"abcd\u00e9f", "", 5, "abcd", true},                 // the two-byte character ends it
        {"a\xff"
         "b\xc3"
         "c",
         "", std::string::npos, "abc", true}, // malformed bytes skipped
        {"tab\tnew\nline", "", std::string::npos, "tabnewline", true},
        {"more", "long", 3, "long", false}, // already past the limit
    };
    for (paste_case const &c : cases)
    {
        ASSERT_FALSE(osd_set_clipboard_text(c.clipboard));
        std::string text = c.before;
        EXPECT_EQ(ui::paste_text(text, c.maxlen, uchar_is_printable), c.result) << c.clipboard;
        EXPECT_EQ(text, c.after) << c.clipboard;
    }
    ASSERT_FALSE(osd_set_clipboard_text("0123x45"));
    std::string digits;
    EXPECT_TRUE(ui::paste_text(digits, std::string::npos, uchar_is_digit));
    EXPECT_EQ(digits, "012345");
}

// The paste key extends the chooser's search with the clipboard's text, control characters left
// out: text our own host put there, and text another program (xclip) offers.
TEST_F(Paste, ThePasteKeyExtendsTheSearch)
{
    struct paste_case
    {
        bool xclip; // xclip owns the clipboard, else the host's own setter
        char const *text;
        char const *expected;
    };
    paste_case const cases[] = {
        {false, "be\x01ta", "beta"},
        {true, "\u00e9\x01t\u00e9", "\u00e9t\u00e9"},
    };
    for (paste_case const &c : cases)
    {
        ui_machine m;
        auto selector = std::make_unique<ui::menu_selector>(
            m.ui(), m.container(), std::string("Pick"), std::vector<std::string>{"alpha", c.expected}, -1, [](int) {});
        ui::menu_selector &shown = *selector;
        ui::menu::get_global_state(m.ui()).stack_push(std::move(selector));
        m.ui().show_menu();
        m.frame();
        if (c.xclip)
        {
            // Once the selection reads back: xclip takes it over from this process's window in
            // the background.
            own_clipboard(c.text);
            ASSERT_FALSE(HasFatalFailure());
        }
        else
            ASSERT_FALSE(osd_set_clipboard_text(c.text));
        m.key(ITEM_ID_LSHIFT, true);
        m.press(ITEM_ID_SCRLOCK);
        m.key(ITEM_ID_LSHIFT, false);
        EXPECT_EQ(shown.search_text(), c.expected);
        ASSERT_FALSE(shown.items().empty());
        EXPECT_EQ(shown.items()[0].text(), c.expected);
    }
}

} // namespace
