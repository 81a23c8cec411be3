// The UI option table as written to ui.ini, against a hand transcription of the table.
#include "frontend/ui/uiopts.h"

#include "lib/util/corefile.h"
#include "emu/emuopts.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace
{

// The written text is compared with the golden file as one string, so a changed default,
// description or order of entries must be made in the golden file as well. The lookup by utm must
// give the very entry that unthrottle_mute gives, which makes the short name a second key and not
// a second option.
TEST(UiOptions, IniTextMatchesTheTable)
{
    ui_options const options;
    EXPECT_EQ(options.output_ini(), zelk::test::read_file(ZELK_FE_UI_DATA "/ui.ini.golden"));
    // Range, short name and the description without its closing parenthesis stay as written.
    EXPECT_EQ(options.get_entry("utm"), options.get_entry("unthrottle_mute"));
    EXPECT_STREQ(options.description("hide_main_panel"),
                 "UI hide left/right panel in main view (0 = Show all, 1 = hide left, 2 = hide right, 3 = hide both");
}

TEST(UiOptions, SharedNamesAreTheEntriesOwn)
{
    ui_options const options;
    zelk::test::expect_entry_names(options, {ui_options::OPTION_HISTORYPATH, ui_options::OPTION_UI_PATH,
                                             ui_options::OPTION_SYSTEM_NAMES, ui_options::OPTION_INFOS_TEXT_SIZE,
                                             ui_options::OPTION_FONT_ROWS, ui_options::OPTION_UI_BG_COLOR,
                                             ui_options::OPTION_UI_MOUSEOVER_COLOR, ui_options::OPTION_UI_TEXT_BG_COLOR,
                                             ui_options::OPTION_UI_TEXT_COLOR, ui_options::OPTION_HIDE_MAIN_PANEL});
}

TEST(UiOptions, OutOfRangeFontRowsFromAnIniFileIsRefused)
{
    ui_options options;
    // 50 lies outside the range of 25 to 40, while 0.5 is accepted. The bad line comes first so
    // that the last check can show that parsing went on past it.
    std::string const text = "font_rows 50\ninfos_text_size 0.5\n";
    util::core_file::ptr file;
    // The open call gives an error condition, which converts to false on success.
    ASSERT_FALSE(util::core_file::open_ram(text.data(), text.size(), OPEN_FLAG_READ, file));
    try
    {
        // The warning arrives as an exception even though the line after the faulty one takes
        // effect, so catching it does not mean that the file was dropped.
        options.parse_ini_file(*file, 101);
        ADD_FAILURE() << "no warning";
    }
    catch (options_warning_exception const &warning)
    {
        EXPECT_NE(warning.message().find("font_rows"), std::string::npos) << warning.message();
        EXPECT_NE(warning.message().find("between 25 and 40"), std::string::npos) << warning.message();
    }
    // The refused 50 leaves the value that a fresh table holds.
    EXPECT_EQ(options.int_value("font_rows"), 30);
    EXPECT_FLOAT_EQ(options.float_value("infos_text_size"), 0.5f);
}

} // namespace

namespace
{

TEST(UiOptions, ColourValuesAndTheirFallbacks)
{
    struct row
    {
        // Only the length selects the default: seven and nine characters fall back, but eight
        // unreadable ones give 0. "12zz5678" stops at the first z and gives 0x12. "0xffffff" has
        // eight characters with its prefix, which base 16 reading skips, so the alpha byte is 0.
        char const *value;
        u32 colour;
    };
    // Eight characters read in base 16 up to the first other one; any other length is the
    // default's ("ef101030" for the background).
    row const rows[] = {{"ef101030", 0xef101030}, {"1234567", 0xef101030},  {"123456789", 0xef101030},
                        {"zzzzzzzz", 0x00000000}, {"12zz5678", 0x00000012}, {"0xffffff", 0x00ffffff}};
    ui_options options;
    for (row const &r : rows)
    {
        options.set_value("ui_bg_color", r.value, OPTION_PRIORITY_CMDLINE);
        EXPECT_EQ(u32(options.rgb_value("ui_bg_color")), r.colour) << r.value;
    }
    // The last row left ui_bg_color at 0x00ffffff, so this value shows that the viewer's colour
    // has a default of its own.
    rgb_t const background = options.rgb_value("ui_gfxviewer_color");
    EXPECT_EQ(background.a(), 0xef);
    EXPECT_EQ(background.r(), 0x10);
    EXPECT_EQ(background.b(), 0x30);
    try
    {
        options.rgb_value("ui_no_such_color");
        ADD_FAILURE() << "no exception";
    }
    catch (options_error_exception const &error)
    {
        // The text says "set" although the option was only read, and it ends with a newline.
        EXPECT_EQ(error.message(), "Attempted to set unknown option ui_no_such_color\n");
    }
}

TEST(UiOptions, CachedColoursChangeOnlyOnRefresh)
{
    ui_options options;
    ui_colors colours;
    EXPECT_EQ(u32(colours.text_color()), 0u) << "all 0 before the first refresh";
    colours.refresh(options);
    // The sixteen in their table's order, each from its own option.
    u32 const expected[] = {0xffffffff, 0xef101030, 0xef101030, 0xff404040, 0xffffffff, 0xef000000,
                            0xffffffff, 0xff808080, 0xffffff00, 0xef808000, 0xffffff80, 0x70404000,
                            0xffffff80, 0xb0606000, 0xffffff00, 0xffffffff};
    // The two arrays are matched by position, and a failure prints the index: 3, for example, is
    // unavailable_color with 0xff404040.
    u32 const actual[] = {colours.border_color(),      colours.background_color(),   colours.gfxviewer_bg_color(),
                          colours.unavailable_color(), colours.text_color(),         colours.text_bg_color(),
                          colours.subitem_color(),     colours.clone_color(),        colours.selected_color(),
                          colours.selected_bg_color(), colours.mouseover_color(),    colours.mouseover_bg_color(),
                          colours.mousedown_color(),   colours.mousedown_bg_color(), colours.dipsw_color(),
                          colours.slider_color()};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(actual[i], expected[i]) << i;
    // This changes the option table alone. The cached white stays until refresh() reads the
    // options again.
    options.set_value("ui_text_color", "ff102030", OPTION_PRIORITY_CMDLINE);
    EXPECT_EQ(u32(colours.text_color()), 0xffffffffu);
    colours.refresh(options);
    EXPECT_EQ(u32(colours.text_color()), 0xff102030u);
}

} // namespace
