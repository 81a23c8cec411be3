// The machine settings menus on a started machine: DIP switches with their drawn banks, machine
// configuration, analog adjustments and toggles, driven through the real UI keys and pointer.
#include "frontend/ui/analogipt.h"
#include "frontend/ui/confswitch.h"
#include "frontend/ui/inputtoggle.h"
#include "frontend/ui/miscmenus.h"
#include "frontend/ui/selector.h"

#include "tests/support/crosshairsystems.h"
#include "menutest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/settingsdevices.h"
#include "tests/support/uirig.h"

#include "emu/crosshair.h"
#include "emu/ioport.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <locale>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using kind = settings_ports_device::kind;

// The menu state belongs to the UI of one machine, so it is looked up through m. The tests use it
// to see which menu is on top after one has been opened or closed.
ui::menu::global_state &state(ui_machine &m)
{
    return ui::menu::get_global_state(m.ui());
}

// The unique_ptr is handed on, so the caller is left with a reference and must not use it once the
// menu has been closed. Being a template, it returns the concrete type, which is how the tests
// reach the members that dip_menu and analog_menu make public.
template <typename Menu> Menu &show(ui_machine &m, std::unique_ptr<Menu> &&menu)
{
    return show_menu(m, std::move(menu));
}

// Each entry joins a row's text and subtext with " | ", and a separator reads "---". Positions
// match items(), so rows(menu)[1] and menu.items()[1] are the same row; headings and separators
// count too.
std::vector<std::string> rows(ui::menu const &menu)
{
    return menu_rows(menu);
}

// Compares the text alone, not the subtext, and returns the first match. With two devices of the
// same kind, "Latch" therefore finds the row of the first one. The result is -1 when no row
// matches, which the tests also use to prove that a row is absent.
int row_of(ui::menu const &menu, std::string const &text)
{
    for (std::size_t i = 0; i < menu.items().size(); ++i)
        if (menu.items()[i].text() == text)
            return int(i);
    return -1;
}

// Searches port by port and returns the first field with that name, so it suits names that are
// unique in the system. The toggle test, where two devices share names, goes through the port's
// tag instead. An unknown name throws, which fails the test instead of handing back a null field.
ioport_field &field_named(ui_machine &m, std::string const &name)
{
    for (auto const &port : m.machine().ioport().ports())
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
            if (field->name() == name)
                return *field;
    throw std::invalid_argument(name);
}

// Moves the selection to the row by pressing down.
void select_row(ui_machine &m, ui::menu const &menu, std::string const &text)
{
    // The target is worked out once, before any key is pressed, so moving the selection must not
    // change the list of rows.
    int const target = row_of(menu, text);
    // A fatal assertion leaves just this helper, which must return void for it to compile; the
    // calling test carries on after the failure.
    ASSERT_GE(target, 0) << text;
    // Rows above the current one are reached by wrapping past the end of the list, as when "Dial
    // Reverse" is chosen after "Dial Sensitivity". The limit of 64 presses turns an unreachable
    // row into a failed assertion instead of an endless loop; a longer menu would need a higher
    // limit.
    for (int i = 0; i < 64 && menu.selected_index() != target; ++i)
        m.press(ITEM_ID_DOWN);
    ASSERT_EQ(menu.selected_index(), target) << text;
}

bool same_colour(render_color const &c, rgb_t argb)
{
    // Neighbouring channel values lie 1/255, about 0.0039, apart. A tolerance of 0.002 absorbs
    // float rounding and still tells 128 from 129.
    auto const near = [](float v, u8 channel) { return std::abs(v - float(channel) / 255.0f) < 0.002f; };
    return near(c.a, argb.a()) && near(c.r, argb.r()) && near(c.g, argb.g()) && near(c.b, argb.b());
}

// The untextured quads of one colour that the last frame drew, top edge first.
std::vector<render_bounds> quads(ui_machine &m, rgb_t colour)
{
    // Bounds are collected in the order of the container's item list, without sorting. Textured
    // quads and character quads are skipped, so arrows and text drawn in the same colour are not
    // counted.
    std::vector<render_bounds> result;
    // The container holds what was last drawn, so a test that has changed something must run a
    // frame before it counts quads.
    for (render_container::item const *item = m.container().items().first(); item; item = item->next())
        if (item->type() == render_container::CONTAINER_ITEM_QUAD && !item->texture() &&
            !(item->internal() & render_container::INTERNAL_FLAG_CHAR) && same_colour(item->color(), colour))
            result.push_back(item->bounds());
    return result;
}

// The DIP switch menu with its bank geometry in reach.
class dip_menu : public ui::menu_settings_dip_switches
{
public:
    using menu_confswitch::m_active_groups;
    using menu_confswitch::m_groups;
    using menu_settings_dip_switches::m_cell_width;
    using menu_settings_dip_switches::m_first_nub_x;
    using menu_settings_dip_switches::m_group_top;
    using menu_settings_dip_switches::m_nub_width;
    using menu_settings_dip_switches::m_travel_height;
    using menu_settings_dip_switches::m_visible_groups;
    using ui::menu_settings_dip_switches::menu_settings_dip_switches;
};

// The driver itself supplies the root's fields, "Service Mode" and "Flip", and the two added
// devices supply the rest. Both devices have a bank called SW1, which is what shows that banks are
// told apart by device as well as by name.
ui_machine_settings dip_system()
{
    ui_machine_settings how;
    how.system = &driver_uidips;
    how.configure = [](machine_config &config, device_t &owner)
    {
        add_settings_ports(config, owner, "alpha", kind::dips);
        add_settings_ports(config, owner, "beta", kind::other_dips);
    };
    return how;
}

TEST(DipSwitchMenu, RowsBanksAndTheOddLocationsReported)
{
    ui_machine m(dip_system());
    // The capture must exist before the menu is shown, because the messages about odd locations
    // are written while the menu collects its fields.
    output_capture capture;
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "DIP Switches");
    // Device by device in port order; "Hidden" fails its condition and is left out.
    EXPECT_EQ(rows(menu), (std::vector<std::string>{
                              "Settings Ports [root:alpha]", "Lives | 2", "Bonus | None", "Invert | Off", "Far | Off",
                              "Short | Off", "Settings Ports [root:beta]", "Sound | Off", "[root:]",
                              "Service Mode | Off", "Flip | Off", "---", "Reset System", "Return to Previous Menu"}));
    // Arrows tell which way a value can still move: "Lives" starts between its ends and has both,
    // while "Bonus" starts on its first setting and has just the right one.
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[2].flags(), ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_HEADING | ui::menu::ITEM_DISABLED);

    // Banks by (device, name): SW1 of alpha and of beta are two banks; SW3:40 and the second
    // location of a one-bit field drive no switch, each said once on the error channel.
    ASSERT_EQ(menu.m_groups.size(), 4u);
    // In both masks bit n stands for switch n + 1. A used mask of 0x13 has bits 0, 1 and 4 set,
    // which are SW1:1 and SW1:2 of "Lives" and SW1:5 of "Bonus".
    struct bank_case
    {
        char const *owner;
        char const *name;
        u32 used;
        u32 state;
    };
    // The state of alpha's SW1 is 0x01 because "Lives" defaults to 1. SW2 reads 0x00 although the
    // bit of "Invert" is set, since its location is inverted. "Hidden" would add bit 1 to the used
    // mask of SW2, but it is not listed yet.
    bank_case const banks[] = {{":alpha", "SW1", 0x13, 0x01},
                               {":alpha", "SW2", 0x01, 0x00},
                               {":alpha", "SW3", 0x01, 0x00},
                               {":beta", "SW1", 0x01, 0x00}};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(std::string(menu.m_groups[i].owner->tag()), banks[i].owner) << i;
        EXPECT_EQ(std::string(menu.m_groups[i].name), banks[i].name) << i;
        EXPECT_EQ(menu.m_groups[i].used, banks[i].used) << i;
        EXPECT_EQ(menu.m_groups[i].state, banks[i].state) << i;
    }
    EXPECT_EQ(menu.m_active_groups, 4u);
    // Kept as a snapshot, so that the comparison after the key presses shows whether anything was
    // added.
    std::string const errors = capture.errors();
    EXPECT_NE(errors.find("DIP location SW3:40 of field Far is outside 1 to 32\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("DIP location SW3:2 of field Short"), std::string::npos) << errors;
    // Once per menu, not per populate.
    m.press(ITEM_ID_DOWN);
    // Changing a setting makes the menu rebuild its rows, which is the step that could report the
    // same locations again.
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(capture.errors(), errors);

    // Four banks; SW1 is five cells wide with 3 and 4 unavailable; six nubs in all.
    ui_colors const &colors = m.ui().colors();
    m.frame();
    // Cells 3 and 4 lie below the highest switch in use, so they are drawn as unavailable. The
    // other three banks use switch 1 alone and have no gaps.
    EXPECT_EQ(quads(m, colors.unavailable_color()).size(), 2u);
    // Nubs of the selected field have one colour and the rest have the other. Adding both counts
    // makes the check independent of the selection: 3 + 1 + 1 + 1 = 6.
    EXPECT_EQ(quads(m, colors.dipsw_color()).size() + quads(m, colors.text_color()).size(), 6u);
}

TEST(DipSwitchMenu, StepsDefaultsInversionAndTheHighlight)
{
    ui_machine m(dip_system());
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    ioport_field &lives = field_named(m, "Lives");
    ioport_field &invert = field_named(m, "Invert");
    ui_colors const &colors = m.ui().colors();

    // The selected field's switches are highlighted: Lives drives two.
    select_row(m, menu, "Lives");
    // "Lives" occupies SW1:1 and SW1:2, so two nubs change colour although a single row is
    // selected.
    EXPECT_EQ(quads(m, colors.dipsw_color()).size(), 2u);

    m.press(ITEM_ID_RIGHT);
    // The stored value and the displayed text differ: values 1, 2 and 3 of this field read "2",
    // "3" and "5".
    EXPECT_EQ(lives.live().value, 0x02u);
    EXPECT_EQ(rows(menu)[1], "Lives | 3");
    EXPECT_EQ(menu.selected_index(), 1) << "the selection stays on the field";
    // The bank state follows the value at once: 0x02 means switch 1 is off and switch 2 is on.
    EXPECT_EQ(menu.m_groups[0].state, 0x02u);
    // Bit 1 of Lives enables "Hidden" once the port has read it: the next rebuild lists it and
    // its switch SW2:2.
    EXPECT_EQ(row_of(menu, "Hidden"), -1);
    // A key press changes the live value, but the condition of "Hidden" is tested against what the
    // port last read. Without this update the next press would rebuild the rows with the old
    // reading and "Hidden" would stay out.
    m.machine().ioport().frame_update();
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(rows(menu)[1], "Lives | 5");
    EXPECT_NE(row_of(menu, "Hidden"), -1);
    // Bit 0 is the switch of "Invert" and bit 1 is SW2:2 of "Hidden", giving 0x03.
    EXPECT_EQ(menu.m_groups[1].used, 0x03u);

    // Clear does nothing; select restores the default and rebuilds even at the default.
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(lives.live().value, 0x03u);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(lives.live().value, 0x01u);
    // The port now reads the default again, so the condition of "Hidden" fails, yet the row stays
    // until something rebuilds the list.
    m.machine().ioport().frame_update();
    EXPECT_NE(row_of(menu, "Hidden"), -1) << "not rebuilt since the port changed";
    // The value is already 1, so this press changes nothing in the field. It shows that select
    // rebuilds the rows regardless, and "Hidden" drops out.
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(row_of(menu, "Hidden"), -1);
    EXPECT_EQ(menu.m_groups[1].used, 0x01u);

    // An inverted location moves its nub the other way: "On" clears the bit and sets the switch.
    select_row(m, menu, "Invert");
    // With "Invert" selected, its one nub is the sole quad in the highlight colour, so index 0 is
    // the right one. at() throws if no nub is highlighted.
    auto const nub_top = [&]() { return quads(m, colors.dipsw_color()).at(0).y0; };
    m.frame();
    float const off_y = nub_top();
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(invert.live().value, 0x00u);
    EXPECT_EQ(menu.m_groups[1].state, 0x01u);
    m.frame();
    // The y coordinate grows downwards, so a larger top edge means a lower nub.
    EXPECT_GT(nub_top(), off_y) << "the nub moved down";

    // Reset System schedules a hard reset.
    select_row(m, menu, "Reset System");
    // Checked before the key press to show that moving onto the row does not schedule the reset by
    // itself.
    EXPECT_FALSE(m.machine().hard_reset_pending());
    m.press(ITEM_ID_ENTER);
    EXPECT_TRUE(m.machine().hard_reset_pending());
}

TEST(DipSwitchMenu, GroupJumps)
{
    ui_machine m(dip_system());
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    // From Lives: next group is beta's Sound, then the root's Service Mode, then nothing more
    // (after the root's group comes the separator and "Reset System").
    struct jump
    {
        input_item_id key;
        char const *selected;
    };
    // Each direction is pressed once more than there are groups to reach. The repeated "Service
    // Mode" and "Lives" show that a jump with no further group leaves the selection where it is
    // and does not wrap.
    jump const jumps[] = {{ITEM_ID_CLOSEBRACE, "Sound"},        {ITEM_ID_CLOSEBRACE, "Service Mode"},
                          {ITEM_ID_CLOSEBRACE, "Service Mode"}, {ITEM_ID_OPENBRACE, "Sound"},
                          {ITEM_ID_OPENBRACE, "Lives"},         {ITEM_ID_OPENBRACE, "Lives"}};
    for (jump const &j : jumps)
    {
        m.press(j.key);
        EXPECT_EQ(menu.items()[menu.selected_index()].text(), j.selected);
    }
    // From within a group, previous goes to the start of the group before.
    select_row(m, menu, "Flip");
    m.press(ITEM_ID_OPENBRACE);
    EXPECT_EQ(menu.items()[menu.selected_index()].text(), "Sound");
}

TEST(DipSwitchMenu, ClickingANubFlipsItsBitWhateverTheInversion)
{
    ui_machine m(dip_system());
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    // The pointer events need this target, and its size converts menu coordinates, which are
    // fractions of the screen, to pixels.
    render_target *const target = m.machine().render().ui_target();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(menu.m_visible_groups, 4u);
    // Cells count from 0 while switch names count from 1, so cell 4 is switch 5. The bank index
    // follows m_groups: 0 is alpha's SW1 and 1 is alpha's SW2.
    auto const click = [&](std::size_t bank, unsigned cell)
    {
        float const x = menu.m_first_nub_x + float(cell) * menu.m_cell_width + 0.5f * menu.m_nub_width;
        // Aims at the middle of the nub's travel, so the same point serves whether the switch is
        // on or off.
        float const y = menu.m_group_top[bank] + 0.5f * menu.m_travel_height;
        int const px = int(x * float(target->width())), py = int(y * float(target->height()));
        // The move gets a frame of its own, so the menu has seen the pointer over the cell before
        // the button goes down.
        m.machine().ui_input().push_mouse_move_event(target, px, py);
        m.frame();
        m.machine().ui_input().push_mouse_down_event(target, px, py);
        m.frame();
        m.frame(); // the rows rebuilt
    };
    ioport_field &bonus = field_named(m, "Bonus");
    ioport_field &lives = field_named(m, "Lives");
    ioport_field &invert = field_named(m, "Invert");
    click(0, 4); // SW1:5
    // Switch 5 is bit 4, so flipping it takes "Bonus" from 0x00 to 0x10.
    EXPECT_EQ(bonus.live().value, 0x10u);
    EXPECT_EQ(rows(menu)[2], "Bonus | Extra");
    click(0, 1); // SW1:2 drives the second bit of Lives
    // One click flips one bit, not the whole setting: "Lives" goes from 0x01 to 0x03, straight
    // from "2" to "5" without passing "3".
    EXPECT_EQ(lives.live().value, 0x03u);
    click(1, 0); // SW2:!1
    // The bit goes from 1 to 0 just as it would for a plain location; inversion affects how the
    // nub is drawn, not what a click does.
    EXPECT_EQ(invert.live().value, 0x00u);
    // A cell not in use is left alone.
    click(0, 2);
    EXPECT_EQ(lives.live().value, 0x03u);
    EXPECT_EQ(bonus.live().value, 0x10u);
}

TEST(DipSwitchMenu, BanksBeyondSevenTenthsAreNeitherDrawnNorReserved)
{
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner)
    { add_settings_ports(config, owner, "banks", kind::many_banks); };
    ui_machine m(how);
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    float const lh = menu.line_height();
    // A bank takes 1.92 line heights, and all banks together may take 0.7 of the screen height.
    // With a line height of 0.05 a bank needs 0.096, and 0.7 / 0.096 = 7.29 gives 7 whole banks.
    unsigned const fit = unsigned(std::floor(0.7f / (1.92f * lh)));
    // If all 16 banks fitted, nothing would be cut off and the checks below would prove nothing.
    ASSERT_LT(fit, 16u);
    // The active count covers every bank found, while the visible count covers those with room, so
    // the two differ here.
    EXPECT_EQ(menu.m_active_groups, 16u);
    EXPECT_EQ(menu.m_visible_groups, fit);
    ui_colors const &colors = m.ui().colors();
    m.frame();
    // Each of these banks has a single switch, so the number of nubs equals the number of banks
    // drawn.
    EXPECT_EQ(quads(m, colors.dipsw_color()).size() + quads(m, colors.text_color()).size(), fit);
}

TEST(DipSwitchMenu, WithoutFieldsOnlyTheResetRowAndNoPicture)
{
    ui_machine m;
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"---", "Reset System", "Return to Previous Menu"}));
    EXPECT_EQ(menu.m_visible_groups, 0u);
    m.frame();
    EXPECT_TRUE(quads(m, m.ui().colors().unavailable_color()).empty());
}

TEST(MachineConfigMenu, ListsConfigurationFieldsOnly)
{
    // The same system as for the DIP switches: alpha also has the configuration field "Monitor",
    // which the DIP switch menu leaves out and which is the sole field here.
    ui_machine m(dip_system());
    auto &menu = show(m, std::make_unique<ui::menu_settings_machine_config>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Machine Configuration");
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"Settings Ports [root:alpha]", "Monitor | Color", "---",
                                                    "Reset System", "Return to Previous Menu"}));
    // Row 0 is a disabled heading, so the selection starts on "Monitor" and no move is needed
    // first.
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(field_named(m, "Monitor").live().value, 0x200u);
    EXPECT_EQ(rows(menu)[1], "Monitor | Mono");
}

//-------------------------------------------------
//  Analog adjustments
//-------------------------------------------------

class analog_menu : public ui::menu_analog
{
public:
    using menu_analog::item_data;
    using menu_analog::m_field_list;
    using menu_analog::m_first_row;
    using menu_analog::m_hidden;
    using menu_analog::m_item_list;
    using menu_analog::m_visible_rows;
    using ui::menu_analog::menu_analog;
};

ui_machine_settings analog_system()
{
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner)
    { add_settings_ports(config, owner, "an", kind::analog); };
    return how;
}

TEST(AnalogMenu, SettingsPerFieldWithTheirRanges)
{
    ui_machine m(analog_system());
    analog_menu &menu = show(m, std::make_unique<analog_menu>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Analog Input Adjustments");
    // Centring only for self-centring types: not for the dial, the gun or the wrapping wheel.
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"Settings Ports [root:an]",
                                                    "Paddle Increment/Decrement Speed | 10",
                                                    "Paddle Auto-centering Speed | 20",
                                                    "Paddle Reverse | Off",
                                                    "Paddle Sensitivity | 50",
                                                    "Pedal Increment/Decrement Speed | 70",
                                                    "Pedal Auto-centering Speed | 0",
                                                    "Pedal Reverse | Off",
                                                    "Pedal Sensitivity | 100",
                                                    "Dial Increment/Decrement Speed | 20",
                                                    "Dial Reverse | Off",
                                                    "Dial Sensitivity | 5",
                                                    "Gun Increment/Decrement Speed | 20",
                                                    "Gun Reverse | Off",
                                                    "Gun Sensitivity | 100",
                                                    "Wheel Increment/Decrement Speed | 1",
                                                    "Wheel Reverse | Off",
                                                    "Wheel Sensitivity | 100",
                                                    "Flat Increment/Decrement Speed | 10",
                                                    "Flat Auto-centering Speed | 0",
                                                    "Flat Reverse | Off",
                                                    "Flat Sensitivity | 100",
                                                    "---",
                                                    "Return to Previous Menu"}));
    // Rows are indices into the list checked above, with the heading as row 0: row 5 is the
    // pedal's key speed and row 11 the dial's sensitivity.
    struct range_case
    {
        int row;
        int minimum, maximum;
        u32 flags;
    };
    // The two key speed rows show both cases of the upper limit: 4 x 70 is 280, which exceeds 255,
    // whereas 4 x 20 is 80 and the limit stays at 255.
    range_case const ranges[] = {
        {5, 0, 280, ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW},  // key speed 70: 4 x 70
        {9, 0, 255, ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW},  // key speed 20: 255
        {6, 0, 255, ui::menu::ITEM_RIGHT_ARROW},                              // at its minimum
        {3, 0, 1, ui::menu::ITEM_RIGHT_ARROW},                                // reverse off
        {11, 1, 255, ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW}, // sensitivity from 1
    };
    for (range_case const &c : ranges)
    {
        // The row's reference is cast without a check, so the table may list setting rows only,
        // not the heading or the separator.
        auto const &data = *static_cast<analog_menu::item_data const *>(menu.items()[c.row].ref());
        EXPECT_EQ(data.min_value, c.minimum) << c.row;
        EXPECT_EQ(data.max_value, c.maximum) << c.row;
        EXPECT_EQ(menu.items()[c.row].flags(), c.flags) << c.row;
    }

    // Bars: a wrapping field with its default inside the range fills from the left end and shows
    // the neutral line; a field without travel divides by one.
    ASSERT_EQ(menu.m_field_list.size(), 6u);
    auto const &paddle = menu.m_field_list[0];
    EXPECT_FLOAT_EQ(paddle.neutral, 128.0f / 255.0f);
    // For the paddle the bar grows from the neutral position, so both ends of the travel can be
    // seen as a deviation from 128.
    EXPECT_FLOAT_EQ(paddle.origin, paddle.neutral);
    auto const &wheel = menu.m_field_list[4];
    EXPECT_FLOAT_EQ(wheel.origin, 0.0f);
    EXPECT_FLOAT_EQ(wheel.neutral, 4.0f / 7.0f);
    EXPECT_TRUE(wheel.show_neutral);
    auto const &flat = menu.m_field_list[5];
    // Flat has equal limits, so its real span is 0. Using 1 keeps the division finite when the bar
    // is placed.
    EXPECT_FLOAT_EQ(flat.range, 1.0f);
    EXPECT_FALSE(flat.show_neutral);
    m.frame();
    for (render_container::item const *item = m.container().items().first(); item; item = item->next())
    {
        // A division by zero would show up as an infinite or NaN coordinate, so the bounds of all
        // items are checked, not just those of the bars.
        render_bounds const &b = item->bounds();
        ASSERT_TRUE(std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.y0) && std::isfinite(b.y1));
    }
    EXPECT_EQ(quads(m, m.ui().colors().text_color()).size(), 6u) << "one filled bar per field";
}

TEST(AnalogMenu, StepsWithShiftClampAndRestoreTheDefault)
{
    ui_machine m(analog_system());
    analog_menu &menu = show(m, std::make_unique<analog_menu>(m.ui(), m.container()));
    ioport_field &dial = field_named(m, "Dial");
    // Reads the settings from the field on each call, so the checks see what the menu has stored
    // and not an earlier copy.
    auto const settings = [](ioport_field &field)
    {
        ioport_field::user_settings result;
        field.get_user_settings(result);
        return result;
    };

    // Left Shift steps by ten: 5 - 10 is clamped to 1, which leaves only the right arrow.
    select_row(m, menu, "Dial Sensitivity");
    m.key(ITEM_ID_LSHIFT, true);
    m.press(ITEM_ID_LEFT);
    // The key must be released here; while it is held, later presses would still step by ten.
    m.key(ITEM_ID_LSHIFT, false);
    EXPECT_EQ(settings(dial).sensitivity, 1);
    // The row number stays valid for the checks below, because changing a setting alters the
    // subtext and flags but not the list.
    int const row = row_of(menu, "Dial Sensitivity");
    EXPECT_EQ(menu.items()[row].subtext(), "1");
    EXPECT_EQ(menu.items()[row].flags(), ui::menu::ITEM_RIGHT_ARROW);
    m.press(ITEM_ID_LEFT); // no left arrow: nothing
    EXPECT_EQ(settings(dial).sensitivity, 1);
    m.key(ITEM_ID_LSHIFT, true);
    m.press(ITEM_ID_RIGHT);
    m.key(ITEM_ID_LSHIFT, false);
    // 1 + 10 = 11, well inside the range, so nothing is clamped this time.
    EXPECT_EQ(settings(dial).sensitivity, 11);
    // Clear and select both restore the default.
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(settings(dial).sensitivity, 5);
    // Moves the value to 6 first; otherwise select would find the default already there and the
    // check would prove nothing.
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(settings(dial).sensitivity, 5);
    EXPECT_EQ(menu.items()[row].subtext(), "5");

    select_row(m, menu, "Dial Reverse");
    m.press(ITEM_ID_RIGHT);
    EXPECT_TRUE(settings(dial).reverse);
    EXPECT_EQ(menu.items()[menu.selected_index()].subtext(), "On");
    EXPECT_EQ(menu.items()[menu.selected_index()].flags(), ui::menu::ITEM_LEFT_ARROW);

    // Re-activation collects the fields again and keeps the position.
    int const position = menu.selected_index();
    // Any other menu would do: it covers the analog menu, so that closing it activates the analog
    // menu again.
    auto &toggles = show(m, std::make_unique<ui::menu_input_toggles>(m.ui(), m.container()));
    (void)toggles;
    m.press(ITEM_ID_ESC);
    // Gives the menu underneath a frame to build its rows again before they are checked.
    m.frame();
    EXPECT_EQ(state(m).top(), &menu);
    EXPECT_EQ(menu.selected_index(), position);
    // The value comes back as "On" because it is kept in the field's settings, not in the menu's
    // rows.
    EXPECT_EQ(menu.items()[position].subtext(), "On");
}

TEST(AnalogMenu, HiddenModeScrollsTheBarsOnly)
{
    ui_machine m(analog_system());
    analog_menu &menu = show(m, std::make_unique<analog_menu>(m.ui(), m.container()));
    int const selected = menu.selected_index();
    m.press(ITEM_ID_TILDE);
    EXPECT_TRUE(menu.m_hidden);
    // While the list is hidden, the menu handles navigation itself and has just its custom part
    // drawn; the second tilde must take both flags away again.
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT | ui::menu::PF_CUSTOMNAV | ui::menu::PF_CUSTOM_ONLY);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu.selected_index(), selected) << "the selection does not move while hidden";
    // All six bars fit, so any scroll position is brought back to show them all.
    EXPECT_EQ(menu.m_first_row, 0);
    m.press(ITEM_ID_END);
    EXPECT_EQ(menu.m_first_row, 0);
    m.press(ITEM_ID_TILDE);
    EXPECT_FALSE(menu.m_hidden);
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT);
}

TEST(AnalogMenu, HiddenBarsScrollWithArrowsAtTheEnds)
{
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner)
    { add_settings_ports(config, owner, "many", kind::many_analog); };
    ui_machine m(how);
    analog_menu &menu = show(m, std::make_unique<analog_menu>(m.ui(), m.container()));
    // The system has 48 fields, so the bars need scrolling; with fewer than fit, the arrow and
    // position checks below could not hold.
    EXPECT_LT(menu.m_visible_rows, 48) << "at most 0.4 of the height while visible";
    // Up and down arrows drawn among the bars: the arrow texture's quads beyond the list's own.
    render_texture *const arrow = ui::menu::get_global_state(m.ui()).arrow_texture();
    // Draws a fresh frame and then counts items by comparing texture pointers. The list is hidden
    // at each call, so its own arrows do not add to the count.
    auto const arrows = [&]()
    {
        m.frame();
        int count = 0;
        for (render_container::item const *item = m.container().items().first(); item; item = item->next())
            if (item->texture() == arrow)
                ++count;
        return count;
    };
    m.press(ITEM_ID_TILDE);
    ASSERT_TRUE(menu.m_hidden);
    EXPECT_EQ(arrows(), 1) << "a down arrow on the last row";
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu.m_first_row, 2);
    EXPECT_EQ(arrows(), 2) << "an up arrow too";
    m.press(ITEM_ID_END);
    m.frame();
    // The last position depends on how many bars fit, so it is taken from the menu and just its
    // limits are checked: beyond 2, and below 48 because a full page remains.
    int const last = menu.m_first_row;
    EXPECT_GT(last, 2);
    EXPECT_LT(last, 48);
    EXPECT_EQ(arrows(), 1) << "the last full page: only the up arrow";
    m.press(ITEM_ID_DOWN);
    m.frame();
    EXPECT_EQ(menu.m_first_row, last) << "not past the last page";
    m.press(ITEM_ID_HOME);
    EXPECT_EQ(menu.m_first_row, 0);
}

TEST(AnalogMenu, TheBarsFollowTheSelectedField)
{
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner)
    { add_settings_ports(config, owner, "many", kind::many_analog); };
    ui_machine m(how);
    analog_menu &menu = show(m, std::make_unique<analog_menu>(m.ui(), m.container()));
    // From here to the end of the test this local name hides the rows() helper.
    int const rows = menu.m_visible_rows;
    ASSERT_GT(rows, 0);
    ASSERT_LT(rows, 48);
    m.press(ITEM_ID_END); // the back row: no field, the bars stay
    EXPECT_EQ(menu.m_first_row, 0);
    m.press(ITEM_ID_UP);
    m.press(ITEM_ID_UP); // one of P48's rows
    m.frame();
    // Rows count from 0, so the last page starts at 48 minus the page size. If 10 bars fitted, it
    // would start at 38 and show 38 to 47.
    EXPECT_EQ(menu.m_first_row, 48 - rows);
    m.press(ITEM_ID_HOME); // P1's first row
    m.frame();
    EXPECT_EQ(menu.m_first_row, 0);
}

TEST(AnalogMenu, WithoutAnalogFields)
{
    ui_machine m;
    analog_menu &menu = show(m, std::make_unique<analog_menu>(m.ui(), m.container()));
    EXPECT_EQ(rows(menu),
              (std::vector<std::string>{"[no analog inputs are enabled]", "---", "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED);
    EXPECT_EQ(menu.m_visible_rows, 0);
}

//-------------------------------------------------
//  Toggles
//-------------------------------------------------

ui_machine_settings toggle_system()
{
    // Both devices have the same fields, so names alone do not identify a row. That suits the
    // group jumps, where the two groups must be told apart by position.
    ui_machine_settings how;
    how.configure = [](machine_config &config, device_t &owner)
    {
        add_settings_ports(config, owner, "toga", kind::toggles);
        add_settings_ports(config, owner, "togb", kind::toggles);
    };
    return how;
}

TEST(ToggleMenu, RowsStepsAndDefaults)
{
    ui_machine m(toggle_system());
    auto &menu = show(m, std::make_unique<ui::menu_input_toggles>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Toggle Inputs");
    // Plain buttons are not toggles; a toggle whose condition fails is left out.
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"Settings Ports [root:toga]", "Latch | Off", "Mode | A",
                                                    "Settings Ports [root:togb]", "Latch | Off", "Mode | A", "---",
                                                    "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_RIGHT_ARROW);

    // Fetched by its full tag because the second device has fields with the same names.
    ioport_port *const port = m.machine().ioport().port(":toga:TOG");
    ASSERT_NE(port, nullptr);
    ioport_field &latch = *port->first_field();
    // Mode is two fields after Latch; the field between them does not appear in the menu. Changing
    // the order of the fields in the device would make this pick the wrong one.
    ioport_field &mode = *latch.next()->next();
    m.press(ITEM_ID_DOWN); // the first row is a heading: the selection starts on Latch
    select_row(m, menu, "Latch");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(latch.live().value, 0x01u);
    EXPECT_EQ(rows(menu)[1], "Latch | On");
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW);
    m.press(ITEM_ID_ENTER); // select flips a plain toggle back
    EXPECT_EQ(latch.live().value, 0x00u);
    // Turns the toggle on again so that clear has something to undo.
    m.press(ITEM_ID_ENTER);
    m.press(ITEM_ID_DEL); // clear restores the default
    EXPECT_EQ(latch.live().value, 0x00u);
    EXPECT_EQ(rows(menu)[1], "Latch | Off");

    // A toggle with settings steps through them; select and clear go back to the default.
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_RIGHT);
    // Two steps lead from A past one setting to C, the last one, which is why just the left arrow
    // remains.
    EXPECT_EQ(mode.live().value, 0x08u);
    EXPECT_EQ(rows(menu)[2], "Mode | C");
    EXPECT_EQ(menu.items()[2].flags(), ui::menu::ITEM_LEFT_ARROW);
    // For a toggle with settings select does not flip as it does for Latch: it goes from C
    // straight back to A.
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(mode.live().value, 0x00u);
    EXPECT_EQ(rows(menu)[2], "Mode | A");
}

TEST(ToggleMenu, GroupJumpsPassOverDisabledFields)
{
    ui_machine m(toggle_system());
    auto &menu = show(m, std::make_unique<ui::menu_input_toggles>(m.ui(), m.container()));
    select_row(m, menu, "Mode");
    struct jump
    {
        input_item_id key;
        int row;
    };
    // Rows 0 and 3 are headings, so the groups start at rows 1 and 4. Row numbers are compared
    // because both groups begin with "Latch" and the text could not tell them apart. The repeated
    // entries show that a jump stops at the first and last group.
    jump const jumps[] = {
        {ITEM_ID_CLOSEBRACE, 4}, {ITEM_ID_CLOSEBRACE, 4}, {ITEM_ID_OPENBRACE, 1}, {ITEM_ID_OPENBRACE, 1}};
    for (jump const &j : jumps)
    {
        m.press(j.key);
        EXPECT_EQ(menu.selected_index(), j.row);
    }
    // From the second group's last row, previous goes to the first group's first enabled row.
    m.press(ITEM_ID_CLOSEBRACE);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu.selected_index(), 5);
    m.press(ITEM_ID_OPENBRACE);
    // The jump from row 5 goes to row 1, not to row 4, the start of its own group.
    EXPECT_EQ(menu.selected_index(), 1);
}

TEST(ToggleMenu, WithoutToggles)
{
    ui_machine m;
    auto &menu = show(m, std::make_unique<ui::menu_input_toggles>(m.ui(), m.container()));
    EXPECT_EQ(rows(menu),
              (std::vector<std::string>{"[no toggle inputs are enabled]", "---", "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED);
}

//-------------------------------------------------
//  Crosshairs
//-------------------------------------------------

// Light guns for players 1 and 3; the crosshair folders as given.
ui_machine_settings gun_system(std::string crosshairpath = std::string())
{
    ui_machine_settings how;
    // The path is captured by value because this function runs when the machine is set up, after
    // gun_system has returned; a reference would then dangle.
    how.options = [crosshairpath](emu_options &options)
    { options.set_value("crosshairpath", crosshairpath, OPTION_PRIORITY_CMDLINE); };
    how.configure = [](machine_config &config, device_t &owner)
    {
        // The token has a name so that it lives until the end of the function; an unnamed
        // temporary would be destroyed before device_add ran.
        auto const token = config.begin_configuration(owner);
        config.device_add("guns", CROSSHAIR_PORTS, 0);
    };
    return how;
}

class Crosshairs : public ::testing::Test
{
protected:
    // Setting the global locale returns the previous one, which is kept and put back by the
    // destructor, since the locale is shared by all tests in the process. If the system lacks this
    // locale, the constructor of std::locale throws and the test fails.
    Crosshairs() : m_locale(std::locale::global(std::locale("C.UTF-8"))) {}
    ~Crosshairs() override { std::locale::global(m_locale); }

private:
    std::locale m_locale;
};

TEST_F(Crosshairs, RowsPerPlayerAndTheDelayOnlyWhenSomeShowOnMovement)
{
    ui_machine m(gun_system());
    auto &menu = show(m, std::make_unique<ui::menu_crosshair>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Crosshair Options");
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"P1 Visibility | When moved", "P1 Crosshair | [built-in]", "---",
                                                    "P3 Visibility | When moved", "P3 Crosshair | [built-in]", "---",
                                                    "Auto-Hide Delay | 15 s", "---", "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[1].flags(), 0u) << "no pictures: the built-in one has no arrows";
    // Crosshairs are indexed by player from 0, so players 1 and 3 are indices 0 and 2; there is no
    // gun for player 2 and no row for it.
    render_crosshair &p1 = m.machine().crosshair().get_crosshair(0);
    render_crosshair &p3 = m.machine().crosshair().get_crosshair(2);

    m.press(ITEM_ID_LEFT); // P1: Always
    EXPECT_EQ(p1.mode(), 1);
    EXPECT_TRUE(p1.is_visible());
    m.press(ITEM_ID_LEFT); // P1: Never
    EXPECT_FALSE(p1.is_visible());
    EXPECT_EQ(rows(menu)[0], "P1 Visibility | Never");
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_RIGHT_ARROW);
    select_row(m, menu, "P3 Visibility");
    m.press(ITEM_ID_LEFT); // P3: Always; none shows on movement now
    EXPECT_EQ(p3.mode(), 1);
    // The delay row depends on all players: it stayed while P3 was still set to "When moved" and
    // goes once neither player uses that mode.
    EXPECT_EQ(row_of(menu, "Auto-Hide Delay"), -1);
    m.press(ITEM_ID_ENTER); // select restores "When moved"
    EXPECT_EQ(p3.mode(), 2);
    EXPECT_NE(row_of(menu, "Auto-Hide Delay"), -1);

    // Left Shift steps the delay by ten, clamped to 50; select restores 15; at 0 there is no
    // left arrow.
    select_row(m, menu, "Auto-Hide Delay");
    int const delay = menu.selected_index();
    // Changes the delay behind the menu's back, so the rows have to be rebuilt by hand. keep_ref
    // keeps the selection on the delay row, and the frame carries out the rebuild.
    auto const delay_at = [&](u16 seconds)
    {
        m.machine().crosshair().set_auto_time(seconds);
        menu.reset(ui::menu::reset_options::keep_ref);
        m.frame();
    };
    auto const shifted = [&](input_item_id key)
    {
        m.key(ITEM_ID_LSHIFT, true);
        m.press(key);
        m.key(ITEM_ID_LSHIFT, false);
    };
    delay_at(45);
    // 45 + 10 would be 55, so this checks the upper clamp; the shifted step back then gives 50 -
    // 10 = 40.
    shifted(ITEM_ID_RIGHT);
    EXPECT_EQ(m.machine().crosshair().auto_time(), 50);
    EXPECT_EQ(rows(menu)[delay], "Auto-Hide Delay | 50 s");
    EXPECT_EQ(menu.items()[delay].flags(), ui::menu::ITEM_LEFT_ARROW);
    shifted(ITEM_ID_LEFT);
    EXPECT_EQ(m.machine().crosshair().auto_time(), 40);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(m.machine().crosshair().auto_time(), 15);
    delay_at(0);
    // The row has no left arrow at 0, so the press is ignored and the delay does not step below
    // zero.
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(m.machine().crosshair().auto_time(), 0);
    EXPECT_EQ(rows(menu)[delay], "Auto-Hide Delay | 0 s");
}

TEST_F(Crosshairs, PicturesFromEveryFolderAndAStoredNameWithoutItsFile)
{
    temp_folder one, two;
    // Two of these names count: "b.png" and "A.PNG". ".png" has nothing before its ending, and the
    // other two have different endings.
    for (char const *name : {"b.png", "A.PNG", ".png", "x.txt", "c.pngx"})
        std::ofstream(one / name) << "x";
    std::ofstream(two / "b.png") << "x";
    // The option takes several folders separated by semicolons.
    ui_machine m(gun_system(one.str() + ";" + two.str()));
    auto &menu = show(m, std::make_unique<ui::menu_crosshair>(m.ui(), m.container()));
    // Upper-case endings count; a name found in two folders is listed twice.
    EXPECT_EQ(menu.pictures(), (std::vector<std::string>{"A", "b", "b"}));

    render_crosshair &p1 = m.machine().crosshair().get_crosshair(0);
    select_row(m, menu, "P1 Crosshair");
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_RIGHT_ARROW);
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(p1.bitmap_name(), "A");
    EXPECT_EQ(rows(menu)[1], "P1 Crosshair | A");
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(p1.bitmap_name(), "") << "left of the first picture is the built-in one";

    // The chooser lists the built-in picture first and starts on the current one.
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_ENTER);
    // The cast gives null if some other menu is on top, which the assertion catches before the
    // pointer is used.
    auto *const chooser = dynamic_cast<ui::menu_selector *>(state(m).top());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(*chooser->title(), "P1 Crosshair - Search: _");
    std::vector<std::string> const listed = rows(*chooser);
    // The chooser may have more rows after the pictures, so the first four alone are compared; the
    // size check keeps begin() + 4 within the vector.
    ASSERT_GE(listed.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 4),
              (std::vector<std::string>{"[built-in]", "A", "b", "b"}));
    EXPECT_EQ(chooser->selected_index(), 1);
    m.press(ITEM_ID_UP);
    // Picking an entry also closes the chooser, so its pointer must not be used from here on.
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(state(m).top(), &menu);
    EXPECT_EQ(p1.bitmap_name(), "");
    m.frame();
    EXPECT_EQ(rows(menu)[1], "P1 Crosshair | [built-in]");

    // A name stored by an earlier run whose file is gone: shown, with only a right arrow back
    // to the built-in picture.
    p1.set_bitmap_name("gone");
    menu.reset(ui::menu::reset_options::keep_ref);
    m.frame();
    EXPECT_EQ(rows(menu)[1], "P1 Crosshair | gone");
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_RIGHT_ARROW);
    m.press(ITEM_ID_RIGHT);
    // A missing name has no place in the list of pictures, so the step leads to the built-in
    // picture and not to "A".
    EXPECT_EQ(p1.bitmap_name(), "");
}

} // namespace
