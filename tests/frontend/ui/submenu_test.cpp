// The option submenus over a running machine: rows shown per option type, stepping by left,
// right and select, which option set a row edits, and the rows that cannot be edited.
#include "frontend/ui/submenu.h"

#include "menurig.h"
#include "tests/support/outputcapture.h"

#include "emu/emuopts.h"
#include "frontend/ui/uiopts.h"
#include "osd/sdl/winopts.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using row = ui::submenu::option;

// Opens a submenu over a machine that the test owns, then finds rows by label, because positions
// shift when a row is left out or becomes the title.
class Submenus : public ::testing::Test
{
protected:
    // The message text is static and outlives a test, so a pop-up left by an earlier one would
    // fail the checks that expect none.
    Submenus() { zelk_ui_manager::messagebox_poptext.clear(); }

    // The rows are moved into the menu, so the caller's vector must not be used afterwards.
    // Without an options set the rows edit the running machine's own options.
    ui::submenu &open(ui_machine &m, std::vector<row> &&rows, game_driver const *driver = nullptr,
                      emu_options *options = nullptr)
    {
        return show_menu(m, std::make_unique<ui::submenu>(m.ui(), m.container(), std::move(rows), driver, options));
    }

    // Selects the row with this label and presses the key; the row's text afterwards.
    std::string step(ui_machine &m, ui::submenu &menu, std::string const &label, input_item_id key)
    {
        ui::menu_item const *item = find_row(menu, label);
        EXPECT_NE(item, nullptr) << label;
        // The lookup failure is already recorded; the return keeps the null pointer from being
        // used. An ASSERT is not possible in a function that returns a value.
        if (!item)
            return {};
        menu.set_selection(item->ref());
        m.press(key);
        // Looked up again because a key that changes an option can rebuild the items, after which
        // the first pointer may no longer be valid. "(gone)" tells a row that vanished from one
        // whose subtext is empty.
        ui::menu_item const *after = find_row(menu, label);
        return after ? after->subtext() : std::string("(gone)");
    }

    u32 arrows(ui::submenu &menu, std::string const &label)
    {
        ui::menu_item const *item = find_row(menu, label);
        EXPECT_NE(item, nullptr) << label;
        // A missing row gives all bits set, which equals no combination of the two arrows. Zero
        // would not do, as it is the right answer for a row that cannot be stepped.
        return item ? item->flags() & (ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW) : ~0u;
    }
};

constexpr u32 L = ui::menu::ITEM_LEFT_ARROW;
constexpr u32 R = ui::menu::ITEM_RIGHT_ARROW;

TEST_F(Submenus, MiscellaneousTableNamesRealOptionsInTheirSets)
{
    emu_options emu;
    // Host options are not part of a bare emu_options, so they are added before the rows' names
    // are looked up.
    osd_setup_osd_specific_emu_options(emu);
    ui_options const ui;
    auto const rows = ui::submenu::misc_options();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].kind, ui::submenu::ROW_HEADING);
    EXPECT_STREQ(rows[0].label, "Miscellaneous Options");
    int ui_rows = 0;
    // Row 0 is the heading checked above; the rows after it have to name an option.
    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        ASSERT_NE(rows[i].option_name, nullptr);
        // The two option classes need the casts to their common base, or the conditional would
        // have no single type to refer to.
        core_options const &set = rows[i].kind == ui::submenu::ROW_UI ? static_cast<core_options const &>(ui)
                                                                      : static_cast<core_options const &>(emu);
        EXPECT_TRUE(set.get_entry(rows[i].option_name)) << rows[i].option_name;
        ui_rows += rows[i].kind == ui::submenu::ROW_UI;
    }
    // Of the 13 rows after the heading, 9 belong to the UI options, which leaves 4 for the
    // emulator's.
    EXPECT_EQ(ui_rows, 9);
    EXPECT_STREQ(rows[4].option_name, "cheat");
    EXPECT_EQ(rows[4].kind, ui::submenu::ROW_EMU);
}

TEST_F(Submenus, TitleRowArrowsAndSubTextsPerType)
{
    ui_machine m;
    // Starts frame skip at its lower bound, so that the row has just a right arrow to begin with.
    m.machine().options().set_value("frameskip", 0, OPTION_PRIORITY_CMDLINE);
    ui::submenu &menu = open(m, ui::submenu::advanced_options());
    ASSERT_TRUE(menu.title());
    EXPECT_EQ(*menu.title(), "Advanced Options");
    ASSERT_FALSE(menu.items().empty());
    // The first heading of the table becomes the title and takes no row of its own, which is why
    // looking for "Advanced Options" among the rows finds nothing.
    EXPECT_EQ(menu.items()[0].text(), "Performance Options") << "the second heading is the first row";
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED | ui::menu::ITEM_HEADING);
    EXPECT_EQ(menu.items()[0].ref(), nullptr);
    EXPECT_EQ(find_row(menu, "Advanced Options"), nullptr);
    // The last item is the way back to the previous menu, and the separator stands just before it.
    EXPECT_EQ(menu.items()[menu.items().size() - 2].type(), ui::menu_item_type::separator);

    EXPECT_EQ(arrows(menu, "Frame skip"), R);
    EXPECT_EQ(find_row(menu, "Speed")->subtext(), "1") << "%g of 1.0";
    EXPECT_EQ(arrows(menu, "Speed"), L | R);
    EXPECT_EQ(arrows(menu, "Coin impulse"), L | R) << "no range: the int limits";
    EXPECT_EQ(find_row(menu, "Throttle")->subtext(), "On");
    // For a switch the arrows show the one direction left: On can go left to Off but not further
    // right.
    EXPECT_EQ(arrows(menu, "Throttle"), L);

    EXPECT_EQ(step(m, menu, "Frame skip", ITEM_ID_LEFT), "0") << "no left arrow: the base sends nothing";
    // Ten steps from 0 reach the upper bound of 10, where the right arrow disappears and the left
    // one remains.
    for (int i = 0; i < 10; ++i)
        step(m, menu, "Frame skip", ITEM_ID_RIGHT);
    EXPECT_EQ(find_row(menu, "Frame skip")->subtext(), "10");
    EXPECT_EQ(arrows(menu, "Frame skip"), L);

    m.machine().options().set_value("coin_impulse", INT_MAX, OPTION_PRIORITY_CMDLINE);
    // The option was changed directly and not through the menu, so the rows have to be rebuilt,
    // and a frame run, before the arrows reflect the new value.
    menu.reset(ui::menu::reset_options::keep_position);
    m.frame();
    EXPECT_EQ(arrows(menu, "Coin impulse"), L) << "stepping past the int range is not offered";
}

TEST_F(Submenus, StepsByTypeAndRange)
{
    struct step_case
    {
        char const *option;
        char const *start;
        input_item_id key;
        char const *expected;
    };
    // Speed steps by 0.01. From 0.015 a full step left would give 0.005, below the minimum, so it
    // stops at 0.01; from 99.995 a step right would give 100.005 and stops at 100. Without a range
    // the step comes from the decimals of the default, so beam_width_min moves by 0.1.
    step_case const cases[] = {
        {"speed", "1.0", ITEM_ID_LEFT, "0.99"},              // the minimum is the step
        {"speed", "0.015", ITEM_ID_LEFT, "0.01"},            // a bound less than a step away is landed on
        {"speed", "99.995", ITEM_ID_RIGHT, "100"},           // the same at the top
        {"joystick_deadzone", "0.3", ITEM_ID_RIGHT, "0.31"}, // "0.00" has two decimals
        {"beam_width_min", "1.0", ITEM_ID_RIGHT, "1.1"},     // no range: the default's decimals
        {"frameskip", "3", ITEM_ID_RIGHT, "4"},
        {"coin_impulse", "-5", ITEM_ID_LEFT, "-6"},
        {"throttle", "1", ITEM_ID_ENTER, "0"},
        {"throttle", "0", ITEM_ID_ENTER, "1"},
        {"throttle", "1", ITEM_ID_LEFT, "0"},
        {"speed", "2.5", ITEM_ID_ENTER, "2.5"}, // select leaves numbers alone
        {"lightgun_device", "keyboard", ITEM_ID_RIGHT, "mouse"},
        {"lightgun_device", "elsewhere", ITEM_ID_LEFT, "joystick"}, // not among the choices: the last
    };
    for (step_case const &c : cases)
    {
        // A new machine for each case keeps a value set by one from being the start of the next.
        ui_machine m;
        output_capture capture;
        emu_options &options = m.machine().options();
        // The start value is set before the menu opens, so the rows are built from it. The capture
        // is already running and would record a warning about the value.
        options.set_value(c.option, c.start, OPTION_PRIORITY_CMDLINE);
        std::vector<row> rows{{ui::submenu::ROW_HEADING, "Steps", nullptr, {}, nullptr, {}},
                              {ui::submenu::ROW_EMU, "Row", c.option, {}, nullptr, {}}};
        ui::submenu &menu = open(m, std::move(rows));
        step(m, menu, "Row", c.key);
        EXPECT_STREQ(options.value(c.option), c.expected) << c.option << " from " << c.start;
        // A step that went past a bound or was refused could leave the value looking right, so the
        // test also wants no pop-up and no warning.
        EXPECT_TRUE(zelk_ui_manager::messagebox_poptext.empty()) << zelk_ui_manager::messagebox_poptext;
        EXPECT_EQ(capture.warnings(), "") << c.option;
        EXPECT_EQ(menu.selected_item()->text(), "Row") << "the same row stays selected";
    }
}

TEST_F(Submenus, StringChoicesFromDescriptions)
{
    using strings = std::vector<std::string>;
    // Choices are taken from a parenthesis that has bars in it. Plain text in parentheses gives
    // none, nor does a bar outside them.
    EXPECT_EQ(ui::submenu::description_choices("enable (none|keyboard|mouse|lightgun|joystick) if present"),
              (strings{"none", "keyboard", "mouse", "lightgun", "joystick"}));
    EXPECT_EQ(ui::submenu::description_choices("plain (text) here"), strings{});
    EXPECT_EQ(ui::submenu::description_choices("a|b (c)"), strings{});
    // "auto" is put in front of the names listed after the colon, and the "or" before the last
    // name is a separator, not a choice. In the next case "x" is not put in front.
    EXPECT_EQ(ui::submenu::host_choices("video output method: gdi, opengl, bgfx or none", "auto"),
              (strings{"auto", "gdi", "opengl", "bgfx", "none"}));
    EXPECT_EQ(ui::submenu::host_choices("method: sdl or or", "x"), (strings{"sdl", "or"})) << "the last token stays";
    EXPECT_EQ(ui::submenu::host_choices("no colon", "auto"), (strings{"auto", "o", "colon"}));
    EXPECT_EQ(ui::submenu::host_choices(":", "auto"), (strings{"auto"}));

    // The host's own description of the running set: "auto" first, then the modules as listed.
    ui_machine m;
    // Selects the first choice, so that the row has just a right arrow and one step right lands on
    // choices[1].
    m.machine().options().set_value("video", "auto", OPTION_PRIORITY_CMDLINE);
    ui::submenu &menu = open(m, ui::submenu::video_options());
    auto const &rows = menu.rows();
    ASSERT_EQ(rows[1].option_name, std::string("video"));
    std::string const description = m.machine().options().description("video");
    // Guards the use of choices[1] below; the description is printed because the modules depend on
    // the host.
    ASSERT_GE(rows[1].choices.size(), 2u) << description;
    EXPECT_EQ(rows[1].choices[0], "auto");
    // Puts the description together again from the choices, so the test holds whichever modules
    // the host lists. "auto" at index 0 is skipped, the first name has no separator, the last gets
    // " or " and those between get a comma.
    std::string rebuilt = "video output method: ";
    for (std::size_t i = 1; i < rows[1].choices.size(); ++i)
        rebuilt += (i == 1 ? "" : i + 1 == rows[1].choices.size() ? " or " : ", ") + rows[1].choices[i];
    EXPECT_EQ(rebuilt, description);
    EXPECT_EQ(arrows(menu, "Video Mode"), R);
    EXPECT_EQ(step(m, menu, "Video Mode", ITEM_ID_RIGHT), rows[1].choices[1]);
}

TEST_F(Submenus, ASystemsSetTakesItsRowsButUiRowsStayGlobal)
{
    ui_machine m;
    emu_options system;
    osd_setup_osd_specific_emu_options(system);
    // Both sets start with throttle on, so a step that wrote to the wrong one would show in the
    // checks below.
    system.set_value("throttle", "1", OPTION_PRIORITY_CMDLINE);
    m.machine().options().set_value("throttle", "1", OPTION_PRIORITY_CMDLINE);
    m.ui().options().set_value("unthrottle_mute", "0", OPTION_PRIORITY_CMDLINE);
    // The last argument replaces the machine's options as the target of the emulator rows.
    ui::submenu &menu = open(m, ui::submenu::advanced_options(), &driver_uiplain, &system);
    EXPECT_EQ(step(m, menu, "Throttle", ITEM_ID_LEFT), "Off");
    EXPECT_STREQ(system.value("throttle"), "0");
    EXPECT_STREQ(m.machine().options().value("throttle"), "1");
    // This row is of the UI kind, and its change goes to the UI's options although a system's set
    // was passed in.
    EXPECT_EQ(step(m, menu, "Mute when unthrottled", ITEM_ID_RIGHT), "On");
    EXPECT_STREQ(m.ui().options().value("unthrottle_mute"), "1");
}

TEST_F(Submenus, RowsThatCannotBeEdited)
{
    ui_machine m;
    // Runs before the menu opens, as the errors for rows that cannot be built are reported while
    // the rows are made.
    output_capture capture;
    m.machine().options().set_value("rompath", "roms;more", OPTION_PRIORITY_CMDLINE);
    std::vector<row> rows{
        {ui::submenu::ROW_EMU, "Plain Title", "throttle", {}, nullptr, {}}, // not a heading: also a row
        {ui::submenu::ROW_EMU, "Paths", "rompath", {}, nullptr, {}},
        {ui::submenu::ROW_EMU, "Missing", "no_such_option", {}, nullptr, {}},
        {ui::submenu::row_kind(2), "Kind Two", nullptr, {}, nullptr, {}},
        {ui::submenu::ROW_COMMAND, "Command", nullptr, {}, nullptr, {}},
        {ui::submenu::ROW_EMU, "Mode", "lightgun_device", {}, nullptr, {}},
    };
    ui::submenu &menu = open(m, std::move(rows));
    EXPECT_EQ(*menu.title(), "Plain Title");
    // "Missing" and "Kind Two" are left out and each reported as an error, while the rows after
    // them still appear. The command row has a label and no value.
    EXPECT_EQ(menu_rows(menu), (std::vector<std::string>{"Plain Title | On", "Paths | roms;more", "Command",
                                                         "Mode | keyboard", "---", "Return to Previous Menu"}));
    EXPECT_NE(capture.errors().find("Unknown option: no_such_option\n"), std::string::npos) << capture.errors();
    EXPECT_NE(capture.errors().find("Unknown option type: Kind Two\n"), std::string::npos) << capture.errors();

    // A path is shown but has no arrows, and select leaves it as it was.
    EXPECT_EQ(arrows(menu, "Paths"), 0u);
    EXPECT_EQ(step(m, menu, "Paths", ITEM_ID_ENTER), "roms;more");
    // Drops the errors from building the rows, so that what follows comes from the command.
    capture.clear();
    step(m, menu, "Command", ITEM_ID_ENTER);
    EXPECT_NE(capture.errors().find("Unhandled option: Command\n"), std::string::npos) << capture.errors();
}

TEST_F(Submenus, TheDescriptionShowsBelowTheListCutToOneLine)
{
    ui_machine m;
    std::vector<row> rows{{ui::submenu::ROW_HEADING, "T", nullptr, {}, nullptr, {}},
                          {ui::submenu::ROW_EMU, "Gun", "lightgun_device", {}, nullptr, {}},
                          {ui::submenu::ROW_COMMAND, "Command", nullptr, {}, nullptr, {}}};
    ui::submenu &menu = open(m, std::move(rows));
    // Counted in characters to compare with the glyphs drawn on the bottom line; spaces count on
    // both sides.
    int const description = int(std::string(m.machine().options().description("lightgun_device")).size());
    menu.set_selection(find_row(menu, "Gun")->ref());
    m.frame();
    EXPECT_EQ(glyph_rows(m.container()).back(), description) << "shown whole, as stored";

    menu.set_selection(find_row(menu, "Command")->ref());
    m.frame();
    // With no description drawn, the bottom line is the menu's own last item.
    EXPECT_EQ(glyph_rows(m.container()).back(), int(std::string("Return to Previous Menu").size()))
        << "no box for a command row";

    // On a narrow target the same text is cut to the box, ending in an ellipsis.
    render_target &target = *m.machine().render().ui_target();
    // A third of the width leaves too little room for the whole description.
    target.set_bounds(target.width() / 3, target.height());
    menu.set_selection(find_row(menu, "Gun")->ref());
    m.frame();
    m.frame();
    int const cut = glyph_rows(m.container()).back();
    // The exact cut depends on font and target size, so the test gives bounds instead of a length:
    // shorter than the whole text, but more than 10 glyphs.
    EXPECT_LT(cut, description);
    EXPECT_GT(cut, 10);
}

} // namespace
