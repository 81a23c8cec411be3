// The machine settings menus on a started machine: DIP switches with their drawn banks, machine
// configuration, analog adjustments and toggles, driven through the real UI keys and pointer.
#include "confswitch.h"

#include "outputcapture.h"
#include "settingsdevices.h"
#include "uirig.h"

#include "ioport.h"
#include "render.h"
#include "uiinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using kind = settings_ports_device::kind;

ui::menu::global_state &state(ui_machine &m)
{
    return ui::menu::get_global_state(m.ui());
}

// Pushes the menu and shows it; two frames so that keys count from the next press on.
template <typename Menu> Menu &show(ui_machine &m, std::unique_ptr<Menu> &&menu)
{
    Menu &result = *menu;
    state(m).stack_push(std::move(menu));
    m.ui().show_menu();
    m.frame();
    m.frame();
    return result;
}

std::vector<std::string> rows(ui::menu const &menu)
{
    std::vector<std::string> result;
    for (ui::menu_item const &item : menu.items())
        result.push_back(item.subtext().empty() ? item.text() : item.text() + " | " + item.subtext());
    return result;
}

int row_of(ui::menu const &menu, std::string const &text)
{
    for (std::size_t i = 0; i < menu.items().size(); ++i)
        if (menu.items()[i].text() == text)
            return int(i);
    return -1;
}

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
    int const target = row_of(menu, text);
    ASSERT_GE(target, 0) << text;
    for (int i = 0; i < 64 && menu.selected_index() != target; ++i)
        m.press(ITEM_ID_DOWN);
    ASSERT_EQ(menu.selected_index(), target) << text;
}

bool same_colour(render_color const &c, rgb_t argb)
{
    auto const near = [](float v, u8 channel) { return std::abs(v - float(channel) / 255.0f) < 0.002f; };
    return near(c.a, argb.a()) && near(c.r, argb.r()) && near(c.g, argb.g()) && near(c.b, argb.b());
}

// The untextured quads of one colour that the last frame drew, top edge first.
std::vector<render_bounds> quads(ui_machine &m, rgb_t colour)
{
    std::vector<render_bounds> result;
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
    output_capture capture;
    dip_menu &menu = show(m, std::make_unique<dip_menu>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "DIP Switches");
    // Device by device in port order; "Hidden" fails its condition and is left out.
    EXPECT_EQ(rows(menu), (std::vector<std::string>{
                              "Settings Ports [root:alpha]", "Lives | 2", "Bonus | None", "Invert | Off", "Far | Off",
                              "Short | Off", "Settings Ports [root:beta]", "Sound | Off", "[root:]",
                              "Service Mode | Off", "Flip | Off", "---", "Reset System", "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[2].flags(), ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_HEADING | ui::menu::ITEM_DISABLED);

    // Banks by (device, name): SW1 of alpha and of beta are two banks; SW3:40 and the second
    // location of a one-bit field drive no switch, each said once on the error channel.
    ASSERT_EQ(menu.m_groups.size(), 4u);
    struct bank_case
    {
        char const *owner;
        char const *name;
        u32 used;
        u32 state;
    };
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
    std::string const errors = capture.errors();
    EXPECT_NE(errors.find("DIP location SW3:40 of field Far is outside 1 to 32\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("DIP location SW3:2 of field Short"), std::string::npos) << errors;
    // Once per menu, not per populate.
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(capture.errors(), errors);

    // Four banks; SW1 is five cells wide with 3 and 4 unavailable; six nubs in all.
    ui_colors const &colors = m.ui().colors();
    m.frame();
    EXPECT_EQ(quads(m, colors.unavailable_color()).size(), 2u);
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
    EXPECT_EQ(quads(m, colors.dipsw_color()).size(), 2u);

    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(lives.live().value, 0x02u);
    EXPECT_EQ(rows(menu)[1], "Lives | 3");
    EXPECT_EQ(menu.selected_index(), 1) << "the selection stays on the field";
    EXPECT_EQ(menu.m_groups[0].state, 0x02u);
    // Bit 1 of Lives enables "Hidden" once the port has read it: the next rebuild lists it and
    // its switch SW2:2.
    EXPECT_EQ(row_of(menu, "Hidden"), -1);
    m.machine().ioport().frame_update();
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(rows(menu)[1], "Lives | 5");
    EXPECT_NE(row_of(menu, "Hidden"), -1);
    EXPECT_EQ(menu.m_groups[1].used, 0x03u);

    // Clear does nothing; select restores the default and rebuilds even at the default.
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(lives.live().value, 0x03u);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(lives.live().value, 0x01u);
    m.machine().ioport().frame_update();
    EXPECT_NE(row_of(menu, "Hidden"), -1) << "not rebuilt since the port changed";
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(row_of(menu, "Hidden"), -1);
    EXPECT_EQ(menu.m_groups[1].used, 0x01u);

    // An inverted location moves its nub the other way: "On" clears the bit and sets the switch.
    select_row(m, menu, "Invert");
    auto const nub_top = [&]() { return quads(m, colors.dipsw_color()).at(0).y0; };
    m.frame();
    float const off_y = nub_top();
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(invert.live().value, 0x00u);
    EXPECT_EQ(menu.m_groups[1].state, 0x01u);
    m.frame();
    EXPECT_GT(nub_top(), off_y) << "the nub moved down";

    // Reset System schedules a hard reset.
    select_row(m, menu, "Reset System");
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
    render_target *const target = m.machine().render().ui_target();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(menu.m_visible_groups, 4u);
    auto const click = [&](std::size_t bank, unsigned cell)
    {
        float const x = menu.m_first_nub_x + float(cell) * menu.m_cell_width + 0.5f * menu.m_nub_width;
        float const y = menu.m_group_top[bank] + 0.5f * menu.m_travel_height;
        int const px = int(x * float(target->width())), py = int(y * float(target->height()));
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
    EXPECT_EQ(bonus.live().value, 0x10u);
    EXPECT_EQ(rows(menu)[2], "Bonus | Extra");
    click(0, 1); // SW1:2 drives the second bit of Lives
    EXPECT_EQ(lives.live().value, 0x03u);
    click(1, 0); // SW2:!1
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
    unsigned const fit = unsigned(std::floor(0.7f / (1.92f * lh)));
    ASSERT_LT(fit, 16u);
    EXPECT_EQ(menu.m_active_groups, 16u);
    EXPECT_EQ(menu.m_visible_groups, fit);
    ui_colors const &colors = m.ui().colors();
    m.frame();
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
    ui_machine m(dip_system());
    auto &menu = show(m, std::make_unique<ui::menu_settings_machine_config>(m.ui(), m.container()));
    EXPECT_EQ(*menu.title(), "Machine Configuration");
    EXPECT_EQ(rows(menu), (std::vector<std::string>{"Settings Ports [root:alpha]", "Monitor | Color", "---",
                                                    "Reset System", "Return to Previous Menu"}));
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(field_named(m, "Monitor").live().value, 0x200u);
    EXPECT_EQ(rows(menu)[1], "Monitor | Mono");
}

} // namespace
