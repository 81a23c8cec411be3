// The UI option table as written to ui.ini, against a hand transcription of the table.
#include "uiopts.h"

#include "corefile.h"

#include "testsupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(UiOptions, IniTextMatchesTheTable)
{
    ui_options const options;
    EXPECT_EQ(options.output_ini(), zelk::test::read_file(ZELK_FE_UI_DATA "/ui.ini.golden"));
    // Range, short name and the description without its closing parenthesis stay as written.
    EXPECT_EQ(options.get_entry("utm"), options.get_entry("unthrottle_mute"));
    EXPECT_STREQ(options.description("hide_main_panel"),
                 "UI hide left/right panel in main view (0 = Show all, 1 = hide left, 2 = hide right, 3 = hide both");
}

TEST(UiOptions, OutOfRangeFontRowsFromAnIniFileIsRefused)
{
    ui_options options;
    std::string const text = "font_rows 50\ninfos_text_size 0.5\n";
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open_ram(text.data(), text.size(), OPEN_FLAG_READ, file));
    try
    {
        options.parse_ini_file(*file, 101);
        ADD_FAILURE() << "no warning";
    }
    catch (options_warning_exception const &warning)
    {
        EXPECT_NE(warning.message().find("font_rows"), std::string::npos) << warning.message();
        EXPECT_NE(warning.message().find("between 25 and 40"), std::string::npos) << warning.message();
    }
    EXPECT_EQ(options.int_value("font_rows"), 30);
    EXPECT_FLOAT_EQ(options.float_value("infos_text_size"), 0.5f);
}

} // namespace
