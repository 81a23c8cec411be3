// Input settings, keyboard selection and the input device menus on the input test systems and
// the rig's test keyboard and joystick.
#include "frontend/ui/analogipt.h"
#include "frontend/ui/inputdevices.h"
#include "frontend/ui/inputmap.h"
#include "frontend/ui/inputopts.h"
#include "frontend/ui/inputtoggle.h"
#include "frontend/ui/mainmenu.h"

#include "tests/support/inputsystems.h"
#include "menurig.h"
#include "tests/support/xvfbclipboard.h"

#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/natkeyboard.h"

#include "emu/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using strings = std::vector<std::string>;

// Rows are selected by reference, so this suits only rows whose text is unique in the menu and
// whose reference is not null.
void select(ui::menu &menu, std::string const &text)
{
    ui::menu_item const *item = find_row(menu, text);
    ASSERT_NE(item, nullptr) << text;
    menu.set_selection(item->ref());
}

TEST(InputSettings, EntriesFollowTheSystem)
{
    struct settings_case
    {
        game_driver const *system;
        strings rows;
    };
    // The first system has nothing to assign, adjust, select or toggle, so the upper block goes
    // away together with its separator and the general entries move to the top.
    settings_case const cases[] = {
        {&driver_inpdips, {"Input Assignments (general)", "Input Devices", "---", "Return to Previous Menu"}},
        {&driver_inpmap,
         {"Input Assignments (this system)", "Analog Input Adjustments", "Keyboard Selection", "Toggle Inputs", "---",
          "Input Assignments (general)", "Input Devices", "---", "Return to Previous Menu"}},
    };
    for (settings_case const &c : cases)
    {
        // The system is fixed when a machine is built, so each case needs a machine of its own.
        ui_machine m(with_system(*c.system));
        auto &menu = show_menu(m, std::make_unique<ui::menu_input_options>(m.ui(), m.container()));
        EXPECT_EQ(*menu.title(), "Input Settings");
        EXPECT_EQ(menu_rows(menu), c.rows) << c.system->name;
    }
}

TEST(InputSettings, EachEntryOpensItsMenuAndComingBackKeepsIt)
{
    ui_machine m(with_system(driver_inpmap));
    auto &menu = show_menu(m, std::make_unique<ui::menu_input_options>(m.ui(), m.container()));
    struct open_case
    {
        char const *row;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // asks whether the top menu is of the expected class.
        bool (*is)(ui::menu *);
    };
    open_case const cases[] = {
        {"Input Assignments (this system)", [](ui::menu *t) { return !!dynamic_cast<ui::menu_input_specific *>(t); }},
        {"Analog Input Adjustments", [](ui::menu *t) { return !!dynamic_cast<ui::menu_analog *>(t); }},
        {"Keyboard Selection", [](ui::menu *t) { return !!dynamic_cast<ui::menu_keyboard_mode *>(t); }},
        {"Toggle Inputs", [](ui::menu *t) { return !!dynamic_cast<ui::menu_input_toggles *>(t); }},
        {"Input Assignments (general)", [](ui::menu *t) { return !!dynamic_cast<ui::menu_input_groups *>(t); }},
        {"Input Devices", [](ui::menu *t) { return !!dynamic_cast<ui::menu_input_devices *>(t); }},
    };
    for (open_case const &c : cases)
    {
        select(menu, c.row);
        m.press(ITEM_ID_ENTER);
        // An expectation, not an assertion, so a wrong menu is reported and the loop still backs
        // out of it and tries the other rows.
        EXPECT_TRUE(c.is(menu_state(m).top())) << c.row;
        m.press(ITEM_ID_ESC);
        // The very same menu object has to be on top again. The loop keeps using this reference,
        // so going on with another menu there would make no sense.
        ASSERT_EQ(menu_state(m).top(), &menu);
        ASSERT_NE(menu.selected_item(), nullptr);
        // The row is checked by its text, which stays meaningful when the items have been built
        // again on return.
        EXPECT_EQ(menu.selected_item()->text(), c.row) << "rebuilt with the same entry selected";
    }
}

TEST(InputSettings, TheMainMenuOpensThemFromItsNullReferenceRow)
{
    ui_machine m(with_system(driver_inpmap));
    m.ui().show_menu();
    m.frame();
    m.frame();
    auto *main = dynamic_cast<ui::menu_main *>(menu_state(m).top());
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->items()[0].text(), "Input Settings");
    // With a null reference the row can't be found again through its reference, so the test checks
    // the index and relies on the first row being selected when the menu opens.
    EXPECT_EQ(main->items()[0].ref(), nullptr);
    EXPECT_EQ(main->selected_index(), 0);
    m.press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_input_options *>(menu_state(m).top()), nullptr);
}

TEST(KeyboardSelection, ModeAndKeyboardsChangeInPlace)
{
    ui_machine m(with_system(driver_inpmap));
    natural_keyboard &natkbd = m.machine().natkeyboard();
    // The mode row is there only when the system can take posted characters. Without this the rows
    // expected below would be wrong.
    ASSERT_TRUE(natkbd.can_post());
    ASSERT_EQ(natkbd.keyboard_count(), 1u);
    // The starting state is read, not assumed. The expected texts and arrows are built from it, so
    // the test holds whichever way the keyboard starts.
    bool const enabled = natkbd.keyboard_enabled(0);
    auto &menu = show_menu(m, std::make_unique<ui::menu_keyboard_mode>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Keyboard Selection");
    EXPECT_EQ(menu_rows(menu), (strings{"Keyboard Mode | Emulated", "---",
                                        std::string("[root:] | ") + (enabled ? "Enabled" : "Disabled"), "---",
                                        "Return to Previous Menu"}));
    // The arrows show where a change is possible: Emulated is the first of the two modes, so only
    // right is offered, and Natural later offers only left.
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_RIGHT_ARROW);

    select(menu, "Keyboard Mode");
    m.press(ITEM_ID_LEFT);
    EXPECT_FALSE(natkbd.in_use()) << "left on Emulated does nothing";
    m.press(ITEM_ID_RIGHT);
    EXPECT_TRUE(natkbd.in_use());
    EXPECT_EQ(menu.items()[0].subtext(), "Natural");
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_LEFT_ARROW);

    select(menu, "[root:]");
    // Enter toggles a keyboard row. If it was enabled it becomes "Disabled" with a right arrow,
    // otherwise "Enabled" with a left one, and a second Enter brings the first state back.
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(natkbd.keyboard_enabled(0), !enabled);
    EXPECT_EQ(menu.items()[2].subtext(), enabled ? "Disabled" : "Enabled");
    EXPECT_EQ(menu.items()[2].flags(), enabled ? ui::menu::ITEM_RIGHT_ARROW : ui::menu::ITEM_LEFT_ARROW);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(natkbd.keyboard_enabled(0), enabled);
}

TEST(KeyboardSelection, WithoutPostingOnlyTheKeyboardsShow)
{
    ui_machine m(with_system(driver_inpnochar));
    ASSERT_FALSE(m.machine().natkeyboard().can_post());
    auto &menu = show_menu(m, std::make_unique<ui::menu_keyboard_mode>(m.ui(), m.container()));
    // The keyboard, a separator and the return row make three. The mode row and the separator
    // below it are both gone.
    ASSERT_EQ(menu.items().size(), 3u);
    EXPECT_EQ(menu.items()[0].text(), "[root:]");
    EXPECT_EQ(menu.items()[1].type(), ui::menu_item_type::separator);
}

TEST(InputDevices, ClassesInOrderAndGroupMoves)
{
    ui_machine_settings how;
    how.options = [](emu_options &o) { o.set_value("joystick", "1", OPTION_PRIORITY_CMDLINE); };
    ui_machine m(how);
    auto &menu = show_menu(m, std::make_unique<ui::menu_input_devices>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Input Devices");
    // Class headings stand at rows 0 and 2 and the devices at rows 1 and 3. The index checks below
    // rest on this layout.
    EXPECT_EQ(menu_rows(menu), (strings{"keyboard", "1 | Test Keyboard", "joystick", "1 | Test Joystick", "---",
                                        "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED | ui::menu::ITEM_HEADING);

    // Both devices have the text "1", as numbering starts again in each class, so the row is
    // picked by index and not by text.
    menu.set_selection(menu.items()[1].ref());
    m.press(ITEM_ID_OPENBRACE);
    EXPECT_EQ(menu.selected_index(), 1) << "no class above the first";
    m.press(ITEM_ID_CLOSEBRACE);
    // The jump goes from the keyboard at row 1 past the joystick heading at row 2 to the first
    // device of that class at row 3.
    EXPECT_EQ(menu.selected_index(), 3);
    m.press(ITEM_ID_CLOSEBRACE);
    EXPECT_EQ(menu.selected_index(), 3) << "no class below the last";
    m.press(ITEM_ID_OPENBRACE);
    EXPECT_EQ(menu.selected_index(), 1);

    // With the joystick class off, only the keyboards.
    ui_machine plain;
    // Turning the class off takes away its heading as well as its devices.
    plain.machine().input().device_class(DEVICE_CLASS_JOYSTICK).enable(false);
    auto &only = show_menu(plain, std::make_unique<ui::menu_input_devices>(plain.ui(), plain.container()));
    EXPECT_EQ(menu_rows(only), (strings{"keyboard", "1 | Test Keyboard", "---", "Return to Previous Menu"}));

    // With no listed class enabled at all, the message row alone.
    ui_machine none;
    // These two classes are the ones that had rows above, so turning both off leaves the list
    // empty and the message takes its place.
    for (input_device_class devclass : {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_JOYSTICK})
        none.machine().input().device_class(devclass).enable(false);
    auto &empty = show_menu(none, std::make_unique<ui::menu_input_devices>(none.ui(), none.container()));
    EXPECT_EQ(menu_rows(empty), (strings{"[no input devices are enabled]", "---", "Return to Previous Menu"}));
    EXPECT_EQ(empty.items()[0].flags(), ui::menu::ITEM_DISABLED);
}

TEST(InputDevices, ADeviceViewShowsLiveValues)
{
    ui_machine m;
    auto &list = show_menu(m, std::make_unique<ui::menu_input_devices>(m.ui(), m.container()));
    // Row 0 is the class heading, so row 1 is the first keyboard.
    list.set_selection(list.items()[1].ref());
    m.press(ITEM_ID_ENTER);
    ui::menu *view = menu_state(m).top();
    ASSERT_NE(view, &list);
    EXPECT_EQ(*view->title(), "Test Keyboard (keyboard 1)");
    ASSERT_GE(view->items().size(), 4u);
    EXPECT_EQ(view->items()[0].text(), "Copy Device ID");
    EXPECT_EQ(view->items()[0].ref(), nullptr);
    // Devices are counted from zero here but from one in the menus, so device 0 is "keyboard 1" in
    // the title.
    input_device &keyboard = *m.machine().input().device_class(DEVICE_CLASS_KEYBOARD).device(0);
    // The item's name is taken from the device itself, so the test does not depend on how the
    // keyboard names its keys.
    std::string const a_name = keyboard.item(ITEM_ID_A)->name();
    ui::menu_item const *a = find_row(*view, a_name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->subtext(), "0");
    int const selected = view->selected_index();
    m.key(ITEM_ID_A, true);
    m.frame();
    // The row is looked up again after the frame instead of through the earlier pointer, which
    // would be wrong if the items had been built again.
    EXPECT_EQ(find_row(*view, a_name)->subtext(), "1") << "rewritten in place";
    EXPECT_EQ(view->selected_index(), selected);
    m.key(ITEM_ID_A, false);
    m.frame();
    EXPECT_EQ(find_row(*view, a_name)->subtext(), "0");
}

// The bar below an axis: its outline and centre line (three vertical lines of one span) and the
// fill from the centre, clipped at the ends.
struct bar_picture
{
    // All three stay at zero when no bar is found, so the caller's check that left is less than
    // centre fails in that case.
    float left = 0, centre = 0, right = 0;
    bool filled = false;
    // These two mean something only when filled is set.
    float fill_x0 = 0, fill_x1 = 0;
};

bar_picture bar_of(render_container &container)
{
    // Vertical lines are gathered by their exact top and bottom. The ends are put in order first,
    // so a line drawn upwards falls in with one drawn downwards.
    std::map<std::pair<float, float>, std::vector<float>> verticals;
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        if (item->type() == render_container::CONTAINER_ITEM_LINE && item->bounds().x0 == item->bounds().x1)
            verticals[std::minmax(item->bounds().y0, item->bounds().y1)].push_back(item->bounds().x0);
    bar_picture bar;
    for (auto &[span, xs] : verticals)
    {
        // Vertical lines of other parts of the menu are passed over as long as exactly three of
        // them don't share one span.
        if (xs.size() != 3)
            continue;
        // The lines may be drawn in any order. Once sorted by x, the middle one is the centre
        // line.
        std::sort(xs.begin(), xs.end());
        bar.left = xs[0];
        bar.centre = xs[1];
        bar.right = xs[2];
        // The fill is the quad without a texture that has the same top and bottom as the three
        // lines. Quads with a texture, such as glyphs, are left out, and so are backgrounds of
        // another height.
        for (render_container::item const *item = container.items().first(); item; item = item->next())
            if (item->type() == render_container::CONTAINER_ITEM_QUAD && !item->texture() &&
                std::minmax(item->bounds().y0, item->bounds().y1) == std::minmax(span.first, span.second))
            {
                bar.filled = true;
                bar.fill_x0 = item->bounds().x0;
                bar.fill_x1 = item->bounds().x1;
            }
    }
    return bar;
}

TEST(InputDevices, AxisBarsFillFromTheCentreAndClipAtTheEnds)
{
    ui_machine m;
    auto &list = show_menu(m, std::make_unique<ui::menu_input_devices>(m.ui(), m.container()));
    ui::menu_item const *stick = find_row(list, "1");
    // The text "1" fits the keyboard as well as the joystick, so the row is settled by the device
    // name in its subtext.
    for (ui::menu_item const &item : list.items())
        if (item.subtext() == "Test Joystick")
            stick = &item;
    ASSERT_NE(stick, nullptr);
    list.set_selection(stick->ref());
    m.press(ITEM_ID_ENTER);
    ui::menu *view = menu_state(m).top();
    input_device &joystick = *m.machine().input().device_class(DEVICE_CLASS_JOYSTICK).device(0);
    ASSERT_NE(joystick.item(ITEM_ID_XAXIS), nullptr);
    // The rows of a device view refer to the device's items, so the axis can be selected directly.
    // The bar belongs to the selected axis.
    view->set_selection(joystick.item(ITEM_ID_XAXIS));

    struct bar_case
    {
        std::int32_t value;
        int fill; // -1 left half, 0 none, 1 right half
    };
    // At -65536 the fill already reaches the left end. The values of 262144 either way are four
    // times that, so an unclipped bar would run far outside the outline.
    bar_case const cases[] = {{-65536, -1}, {0, 0}, {65536 * 4, 1}, {-65536 * 4, -1}};
    for (bar_case const &c : cases)
    {
        m.joystick(ITEM_ID_XAXIS) = c.value;
        m.frame();
        bar_picture const bar = bar_of(m.container());
        // Guards against a frame in which no bar was found, where all positions are zero and the
        // comparisons below would say nothing.
        ASSERT_LT(bar.left, bar.centre) << c.value;
        ASSERT_LT(bar.centre, bar.right) << c.value;
        EXPECT_EQ(bar.filled, c.fill != 0) << c.value;
        if (c.fill < 0)
        {
            // The fill is compared by its smaller and larger x, so it does not matter whether the
            // quad is drawn from the centre outwards or towards it.
            EXPECT_FLOAT_EQ(std::min(bar.fill_x0, bar.fill_x1), bar.left) << c.value;
            EXPECT_FLOAT_EQ(std::max(bar.fill_x0, bar.fill_x1), bar.centre) << c.value;
        }
        else if (c.fill > 0)
        {
            EXPECT_FLOAT_EQ(std::min(bar.fill_x0, bar.fill_x1), bar.centre) << c.value;
            EXPECT_FLOAT_EQ(std::max(bar.fill_x0, bar.fill_x1), bar.right) << c.value;
        }
    }
}

TEST(InputDevices, TheTokenNamesDeviceZeroUnlessTheClassTellsDevicesApart)
{
    for (bool multi : {false, true})
    {
        ui_machine_settings how;
        // The machine is held back from starting so that the second keyboard is present before the
        // input system and menus come up.
        how.start = false;
        how.options = [multi](emu_options &o)
        { o.set_value("multikeyboard", multi ? "1" : "0", OPTION_PRIORITY_CMDLINE); };
        ui_machine m(how);
        // The new keyboard gets the standard items as well, since the test later selects its A
        // key.
        m.module().add_standard_items(
            m.module().add_device(m.machine().input(), DEVICE_CLASS_KEYBOARD, "Second Keyboard"));
        m.start();
        auto &list = show_menu(m, std::make_unique<ui::menu_input_devices>(m.ui(), m.container()));
        ui::menu_item const *second = find_row(list, "2");
        ASSERT_NE(second, nullptr);
        list.set_selection(second->ref());
        m.press(ITEM_ID_ENTER);
        ui::menu *view = menu_state(m).top();
        // The list menu is still on the stack below the view, so its row and the device it refers
        // to can still be used.
        input_device &keyboard = *static_cast<input_device *>(second->ref());
        ASSERT_NE(keyboard.item(ITEM_ID_A), nullptr);
        view->set_selection(keyboard.item(ITEM_ID_A));
        m.frame();
        // One count of glyphs per drawn row. The token without a device number has nine, and the
        // number with its underscore makes it eleven.
        std::vector<int> const rows = glyph_rows(m.container());
        ASSERT_FALSE(rows.empty());
        // The box below the list is the last row drawn: "KEYCODE_A", or "KEYCODE_2_A".
        EXPECT_EQ(rows.back(), multi ? 11 : 9) << multi;
    }
}

// Everything comes from the base class. This one only gives the tests a suite name of their own.
class InputDeviceClipboard : public XvfbClipboardTest
{
};

TEST_F(InputDeviceClipboard, CopyDeviceIdPutsTheIdOnTheClipboard)
{
    ui_machine_settings how;
    how.start = false;
    ui_machine m(how);
    // The ID ends in a character outside ASCII, so the comparison at the end also shows that the
    // text keeps its encoding on the way through the clipboard.
    m.module().add_device(m.machine().input(), DEVICE_CLASS_KEYBOARD, "Id Keyboard", "usb-0042:kbd \u00e9");
    m.start();
    // The message text is static and outlives a single machine. Clearing it keeps a message left
    // by an earlier test from passing the check below.
    zelk_ui_manager::messagebox_poptext.clear();
    auto &list = show_menu(m, std::make_unique<ui::menu_input_devices>(m.ui(), m.container()));
    ui::menu_item const *second = find_row(list, "2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->subtext(), "Id Keyboard");
    list.set_selection(second->ref());
    m.press(ITEM_ID_ENTER);
    ui::menu *view = menu_state(m).top();
    ASSERT_NE(view, &list);
    // The copy row has a null reference and can't be selected through it. The test relies on the
    // view opening with that row selected, so Enter acts on it.
    ASSERT_EQ(view->selected_index(), 0);
    m.press(ITEM_ID_ENTER);

    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Copied device ID to clipboard");

    // xclip asks the owner, which answers while SDL pumps its events.
    std::string const id = run_while_pumping("xclip -o -selection clipboard");
    EXPECT_EQ(id, "usb-0042:kbd \u00e9");
}

} // namespace
