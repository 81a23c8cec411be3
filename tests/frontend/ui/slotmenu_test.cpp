// The slot devices menu over a UI test system with slots of every kind: the rows of a
// configuration built from the options, rotating cards, and choices that come back with the
// slots they belong to.
#include "frontend/ui/slotopt.h"

#include "menutest.h"
#include "tests/support/slotdevices.h"
#include "tests/support/uirig.h"

#include "emu/emuopts.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

ui_machine_settings slot_system()
{
    ui_machine_settings how;
    how.options = [](emu_options &options) { options.set_system_name("uiplain"); };
    how.configure = [](machine_config &config, device_t &owner)
    {
        auto const token = config.begin_configuration(owner);
        test_slot_device::add(config, "slot", "card");
        test_slot_device::add(config, "fixed", "card", true);
        test_slot_device::add_hidden_only(config, "hidden");
        test_slot_device::add(config, "empty", nullptr);
        test_slot_device::add(config, "odd", "internal");
    };
    return how;
}

std::vector<std::string> rows(ui::menu const &menu)
{
    return menu_rows(menu);
}

class Slots : public ::testing::Test
{
protected:
    Slots() : m(slot_system()) { menu = &show_menu(m, std::make_unique<ui::menu_slot_devices>(m.ui(), m.container())); }

    void select(std::string const &text)
    {
        for (int i = 0; i < 32 && menu->items()[menu->selected_index()].text() != text; ++i)
            m.press(ITEM_ID_DOWN);
        ASSERT_EQ(menu->items()[menu->selected_index()].text(), text);
    }
    std::string card(char const *slot) { return m.machine().options().slot_option(slot).value(); }

    ui_machine m;
    ui::menu_slot_devices *menu = nullptr;
};

TEST_F(Slots, RowsOfEveryKindOfSlot)
{
    EXPECT_EQ(*menu->title(), "Slot Devices");
    EXPECT_EQ(rows(*menu), (std::vector<std::string>{"slot | card", "fixed | card [internal]",
                                                     "hidden | internal [internal]", "empty | ------", "odd | internal",
                                                     "---", "Reset System", "Return to Previous Menu"}));
    std::vector<u32> const flags = {ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW, ui::menu::ITEM_DISABLED,
                                    ui::menu::ITEM_DISABLED, ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW,
                                    ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW};
    for (std::size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(menu->items()[i].flags(), flags[i]) << i;
    // Below the list, the current card's type, or that the slot is empty; the disabled slots are
    // passed over.
    EXPECT_NE(drawn_text(m).find("Test Card"), std::string::npos) << drawn_text(m);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu->items()[menu->selected_index()].text(), "empty");
    EXPECT_NE(drawn_text(m).find("[empty slot]"), std::string::npos) << drawn_text(m);
}

TEST_F(Slots, RotationWrapsThroughTheEmptyChoice)
{
    // Choices "", "bus", "card": right from the last card is no card, then the first card.
    struct step
    {
        input_item_id key;
        char const *value;
    };
    step const steps[] = {{ITEM_ID_RIGHT, ""}, {ITEM_ID_RIGHT, "bus"}, {ITEM_ID_LEFT, ""}, {ITEM_ID_LEFT, "card"}};
    for (step const &s : steps)
    {
        m.press(s.key);
        EXPECT_EQ(card("slot"), s.value);
    }
    EXPECT_EQ(rows(*menu)[0], "slot | card");
    EXPECT_FALSE(m.machine().hard_reset_pending()) << "choices wait for a reset";

    // A current card that is not selectable: right gives no card, left the last card.
    select("odd");
    m.press(ITEM_ID_RIGHT);
    EXPECT_EQ(card("odd"), "");
    EXPECT_EQ(rows(*menu)[4], "odd | ------");
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_LEFT);
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(card("odd"), "card");

    select("Reset System");
    m.press(ITEM_ID_LEFT);
    EXPECT_FALSE(m.machine().hard_reset_pending());
    m.press(ITEM_ID_ENTER);
    EXPECT_TRUE(m.machine().hard_reset_pending());
}

TEST_F(Slots, ACardsOwnSlotAppearsAndGetsItsChoiceBack)
{
    m.press(ITEM_ID_RIGHT);
    m.press(ITEM_ID_RIGHT); // "bus", which has a slot of its own
    ASSERT_EQ(rows(*menu)[0], "slot | bus");
    EXPECT_EQ(rows(*menu)[1], "slot:bus:sub | card");
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu->items()[menu->selected_index()].text(), "slot:bus:sub");
    m.press(ITEM_ID_LEFT); // "bus" again, one level down
    EXPECT_EQ(card("slot:bus:sub"), "bus");
    EXPECT_EQ(rows(*menu)[2], "slot:bus:sub:bus:sub | card");

    // Away and back: the sub-slot vanishes with the card and returns with its saved choice.
    m.press(ITEM_ID_UP);
    m.press(ITEM_ID_RIGHT); // "card"
    EXPECT_EQ(rows(*menu)[1], "fixed | card [internal]");
    EXPECT_EQ(m.machine().options().find_slot_option("slot:bus:sub"), nullptr);
    m.press(ITEM_ID_LEFT); // "bus"
    EXPECT_EQ(rows(*menu)[1], "slot:bus:sub | bus");
    EXPECT_EQ(rows(*menu)[2], "slot:bus:sub:bus:sub | card");
}

// A case that will not take the bus card: building a configuration with it refuses the choice.
ui_machine_settings picky_system()
{
    ui_machine_settings how = slot_system();
    how.configure = [](machine_config &config, device_t &owner)
    {
        {
            auto const token = config.begin_configuration(owner);
            test_slot_device::add(config, "slot", "card");
        }
        ::slot_option const *const option = config.options().find_slot_option("slot");
        if (option && option->value() == "bus")
            throw options_error_exception("The bus card does not fit this case");
    };
    return how;
}

TEST(SlotChoices, ARefusedChoiceIsAPopUpAndChangesNothing)
{
    ui_machine m(picky_system());
    ui::menu_slot_devices &menu = show_menu(m, std::make_unique<ui::menu_slot_devices>(m.ui(), m.container()));
    m.press(ITEM_ID_RIGHT); // no card
    ASSERT_EQ(m.machine().options().slot_option("slot").value(), "");
    zelk_ui_manager::messagebox_poptext.clear();
    m.press(ITEM_ID_RIGHT); // "bus", refused
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "The bus card does not fit this case");
    ::slot_option const &option = m.machine().options().slot_option("slot");
    EXPECT_EQ(option.value(), "");
    EXPECT_EQ(option.specified_value(), "");
    EXPECT_TRUE(option.specified()) << "the empty choice before it stays the user's";
    EXPECT_EQ(m.machine().options().find_slot_option("slot:bus:sub"), nullptr);
    EXPECT_EQ(menu_rows(menu)[0], "slot | ------");
    EXPECT_FALSE(m.machine().hard_reset_pending());
    m.press(ITEM_ID_RIGHT); // on to "card", which the case takes
    EXPECT_EQ(m.machine().options().slot_option("slot").value(), "card");
    EXPECT_EQ(menu_rows(menu)[0], "slot | card");
}

// Saved choices that keep undoing each other: every re-apply reports a change.
class fighting_slot_devices : public ui::menu_slot_devices
{
public:
    using ui::menu_slot_devices::menu_slot_devices;
    std::size_t calls = 0;
    std::size_t saved_when_called = 0;

protected:
    bool try_refresh_current_options() override
    {
        ++calls;
        saved_when_called = m_saved_values.size();
        return true;
    }
};

TEST(SlotChoices, ChoicesThatNeverSettleStopAfterABoundedNumberOfRounds)
{
    ui_machine m(slot_system());
    fighting_slot_devices &menu = show_menu(m, std::make_unique<fighting_slot_devices>(m.ui(), m.container()));
    // Two slots hold choices of the user's, so both are saved when a third changes.
    m.machine().options().slot_option("empty").specify(std::string_view("card"), true);
    m.machine().options().slot_option("odd").specify(std::string_view("card"), true);
    m.press(ITEM_ID_RIGHT);
    output_capture output;
    for (int i = 0; i < 4 && menu.items()[menu.selected_index()].text() != "empty"; ++i)
        m.press(ITEM_ID_DOWN);
    ASSERT_EQ(menu.items()[menu.selected_index()].text(), "empty");
    menu.calls = 0;
    m.press(ITEM_ID_RIGHT);
    ASSERT_EQ(menu.saved_when_called, 2u) << "\"slot\" and \"odd\"";
    EXPECT_EQ(menu.calls, 16u * (2 + 1));
    EXPECT_EQ(output.errors(), "Slot device choices did not settle\n");
    EXPECT_EQ(m.machine().options().slot_option("empty").value(), "");
    EXPECT_EQ(menu_rows(menu)[3], "empty | ------") << "the menu is rebuilt all the same";
}

} // namespace
