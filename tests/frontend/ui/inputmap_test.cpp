// Input assignment menus: the groups, one group of general types, and the running system's own
// fields, with recording through the real pollers on the test keyboard and the fake clock.
#include "frontend/ui/inputmap.h"

#include "tests/support/inputsystems.h"
#include "menurig.h"

#include "emu/input.h"
#include "emu/ioport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using strings = std::vector<std::string>;

// Each test builds its own machine, opens a menu on it and drives it by key presses, then compares
// what the menu shows with what the field or type table has stored. The helpers look a row up by
// its text at each call, so they hold no item pointers between frames.
class InputAssignments : public ::testing::Test
{
protected:
    // The menu is handed over with its unique_ptr, so the returned reference is good only as long
    // as the machine keeps that menu on its stack.
    ui::menu_input_specific &open_specific(ui_machine &m)
    {
        return show_menu(m, std::make_unique<ui::menu_input_specific>(m.ui(), m.container()));
    }

    // Selects the row with this text.
    void select(ui::menu &menu, std::string const &text)
    {
        ui::menu_item const *item = find_row(menu, text);
        // A failed ASSERT returns from this helper alone. The calling test goes on with whatever
        // row was selected before.
        ASSERT_NE(item, nullptr) << text;
        menu.set_selection(item->ref());
    }

    // Takes the first field of that name on the port. There is no null to return through a
    // reference, so an unknown name throws and the test fails with that name.
    ioport_field &field(ui_machine &m, char const *port, char const *name)
    {
        for (ioport_field *f = m.machine().ioport().ports().at(port)->first_field(); f; f = f->next())
            if (f->name() == name)
                return *f;
        throw std::runtime_error(name);
    }

    // Reads the stored text of the standard sequence. As the tests below show, it is empty for the
    // default, "NONE" for a cleared sequence and the code tokens otherwise.
    std::string cfg(ioport_field &f)
    {
        ioport_field::user_settings settings;
        f.get_user_settings(settings);
        return settings.cfg[SEQ_TYPE_STANDARD];
    }

    std::string subtext(ui::menu const &menu, std::string const &text)
    {
        ui::menu_item const *item = find_row(menu, text);
        // A missing row gives a text that matches no expected sequence, so the comparison fails
        // readably instead of following a null pointer.
        return item ? item->subtext() : std::string("(missing)");
    }
    u32 flags(ui::menu const &menu, std::string const &text)
    {
        ui::menu_item const *item = find_row(menu, text);
        return item ? item->flags() : ~0u;
    }

    // Starts a recording on the selected row, presses the key, and lets the poller's second pass.
    void record(ui_machine &m, input_item_id key)
    {
        m.press(ITEM_ID_ENTER);
        m.press(key);
        // 1.5 seconds is past the one second without a change that completes a sequence. The
        // frames after it let the menu poll again and take the result.
        m.advance(1.5);
        m.frame();
        m.frame();
    }
};

TEST_F(InputAssignments, SystemRowsAreSortedUnderTheirDevices)
{
    ui_machine m(with_system(driver_inpmap));
    ui::menu_input_specific &menu = open_specific(m);
    ASSERT_TRUE(menu.title());
    EXPECT_EQ(*menu.title(), "Input Assignments (this system)");
    // Only the texts are gathered here. menu_rows would join each one to its sequence with " | ",
    // and the order is all that matters in this comparison.
    strings texts;
    for (ui::menu_item const &item : menu.items())
        texts.push_back(item.text());
    // Player 1 before the other controls; keys by their characters, those without one after them by
    // name; an analog field's three sequences in their order; DIP switches left out.
    EXPECT_EQ(texts, (strings{"[root:]", "(Fire)", "Paddle Analog", "Paddle Analog Inc", "Paddle Analog Dec", "A", "B",
                              "C", "Shift", "Spare", "Spare", "Input Pad [root:pad]", "Pad Button", "Turbo", "---",
                              "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED | ui::menu::ITEM_HEADING);
    EXPECT_EQ(menu.items()[0].ref(), nullptr);
    for (ui::menu_item const &item : menu.items())
    {
        // Headings, the separator and the return row carry no reference, so this check reaches
        // only the rows that stand for a record.
        if (item.ref())
        {
            EXPECT_EQ(item.flags(), 0u) << item.text() << ": every sequence is its default";
        }
    }
    auto const &records = menu.records();
    // Sixteen rows less two device headings, the separator and the return row leave twelve
    // records. Up to the second heading a record's index is its row's index less one: "(Fire)" is
    // row 1 and record 0.
    ASSERT_EQ(records.size(), 12u);
    // Equal in every key: port order (":ctrl" before ":keys").
    EXPECT_EQ(records[8].target, &field(m, ":ctrl", "Spare"));
    EXPECT_EQ(records[9].target, &field(m, ":keys", "Spare"));
    // One analog field yields three neighbouring records, told apart by kind and sequence type:
    // the axis itself, then increment, then decrement.
    EXPECT_EQ(records[1].kind, ui::menu_input::KIND_ANALOG);
    EXPECT_EQ(records[2].seq_type, SEQ_TYPE_INCREMENT);
    EXPECT_EQ(records[3].kind, ui::menu_input::KIND_ANALOG_DEC);
    // The optional mark is what puts the parentheses around "(Fire)" in the row text.
    EXPECT_TRUE(records[0].optional);
}

TEST_F(InputAssignments, WithoutAssignableInputs)
{
    ui_machine m(with_system(driver_inpdips));
    ui::menu_input_specific &menu = open_specific(m);
    EXPECT_EQ(menu_rows(menu), (strings{"[no assignable inputs are enabled]", "---", "Return to Previous Menu"}));
    // The message is disabled but lacks the heading flag, unlike a device row.
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_DISABLED);
}

TEST_F(InputAssignments, RecordingAppendingAndTheCfgTexts)
{
    ui_machine m(with_system(driver_inpmap));
    ui::menu_input_specific &menu = open_specific(m);
    ioport_field &a = field(m, ":keys", "A");
    select(menu, "A");
    // The reference is taken once and used again after recording, which works because storing a
    // sequence does not rebuild the records. Only reactivating the menu does that.
    void *const ref = menu.selected_ref();
    EXPECT_EQ(menu.hint_lines(ref),
              (strings{"Press ENTER or Joy 1 BUTTON1 or ENTERPAD to set\n", "Press DEL to clear\n"}));

    m.press(ITEM_ID_ENTER);
    ASSERT_NE(menu.recording(), nullptr);
    // Until a code arrives the row shows three blanks, and the arrows on both sides mark it as the
    // one being recorded.
    EXPECT_EQ(subtext(menu, "A"), "   ");
    EXPECT_EQ(flags(menu, "A"), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    m.press(ITEM_ID_K);
    EXPECT_EQ(menu.hint_lines(ref), strings{"K"}) << "the sequence so far";
    m.advance(1.5);
    m.frame();
    m.frame();
    EXPECT_EQ(menu.recording(), nullptr);
    EXPECT_EQ(subtext(menu, "A"), "K");
    // Inverted drawing marks a sequence that differs from the default. Rows at their default have
    // no flags.
    EXPECT_EQ(flags(menu, "A"), ui::menu::ITEM_INVERT);
    EXPECT_EQ(cfg(a), "KEYCODE_K");
    // Storing a sequence turns appending on by itself, so the next recording on this row adds an
    // alternative instead of replacing K.
    EXPECT_TRUE(menu.appending());
    EXPECT_EQ(menu.hint_lines(ref)[0], "Press ENTER or Joy 1 BUTTON1 or ENTERPAD to append\n");

    // Appending starts from the old sequence and an or.
    record(m, ITEM_ID_J);
    EXPECT_EQ(subtext(menu, "A"), "K or J");
    EXPECT_EQ(cfg(a), "KEYCODE_K OR KEYCODE_J");

    // Left or right toggles appending, but never on for an empty sequence.
    m.press(ITEM_ID_LEFT);
    EXPECT_FALSE(menu.appending());
    m.press(ITEM_ID_RIGHT);
    EXPECT_TRUE(menu.appending());
    // The sequence is not the default here, so this key clears it. Clearing also turns appending
    // off, as there is nothing left to append to.
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(subtext(menu, "A"), "None");
    EXPECT_EQ(cfg(a), "NONE");
    EXPECT_FALSE(menu.appending());
    m.press(ITEM_ID_RIGHT);
    EXPECT_FALSE(menu.appending()) << "an empty sequence";
}

TEST_F(InputAssignments, CancelAtOnceClearsThenRestoresAndCancelAfterACodeAbandons)
{
    ui_machine m(with_system(driver_inpmap));
    ui::menu_input_specific &menu = open_specific(m);
    ioport_field &fire = field(m, ":ctrl", "Fire");
    std::string const standard = m.machine().input().seq_name(fire.defseq());
    // With an empty default, clearing and restoring would look the same and the steps below would
    // prove nothing.
    ASSERT_FALSE(fire.defseq().empty());
    select(menu, "(Fire)");
    void *const ref = menu.selected_ref();

    m.press(ITEM_ID_ENTER);
    // No code has been taken yet, so cancel acts on the stored sequence: a default one is cleared,
    // and in the next round the cleared one goes back to its default.
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(menu_state(m).top(), &menu) << "cancel during a recording does not leave the menu";
    EXPECT_EQ(subtext(menu, "(Fire)"), "None");
    EXPECT_EQ(cfg(fire), "NONE");
    EXPECT_EQ(menu.hint_lines(ref)[1], "Press DEL to restore default\n");

    m.press(ITEM_ID_ENTER);
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(subtext(menu, "(Fire)"), standard);
    EXPECT_EQ(flags(menu, "(Fire)"), 0u) << "the default is drawn normally";
    EXPECT_EQ(cfg(fire), "");

    m.press(ITEM_ID_ENTER);
    m.press(ITEM_ID_K);
    // 0.2 seconds is well short of the one second, so the recording is still open when the cancel
    // arrives and K has not been stored.
    m.advance(0.2);
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(menu.recording(), nullptr);
    EXPECT_EQ(subtext(menu, "(Fire)"), standard) << "abandoned: the old sequence stays";
    EXPECT_EQ(cfg(fire), "");
}

TEST_F(InputAssignments, AnInvalidRecordingIsRefusedWithItsMessage)
{
    ui_machine m(with_system(driver_inpmap));
    ui::menu_input_specific &menu = open_specific(m);
    select(menu, "B");
    void *const ref = menu.selected_ref();
    std::string const before = subtext(menu, "B");
    // K, K again (not K), J, then K: K stands both plain and negated in one group.
    m.press(ITEM_ID_ENTER);
    // Traced through the poller: K, then not K, then not K J, then not K J K. The last K follows
    // J, so it is added as a new code instead of toggling the not.
    for (input_item_id key : {ITEM_ID_K, ITEM_ID_K, ITEM_ID_J, ITEM_ID_K})
        m.press(key);
    // The recording still runs to its normal end. The check comes when the finished sequence would
    // be stored, so the field keeps its old one.
    m.advance(1.5);
    m.frame();
    m.frame();
    EXPECT_EQ(menu.recording(), nullptr);
    EXPECT_EQ(menu.error(), "Invalid combination entered");
    EXPECT_EQ(subtext(menu, "B"), before) << "not stored";
    EXPECT_EQ(menu.hint_lines(ref), strings{"Invalid combination entered"});
    m.press(ITEM_ID_LEFT);
    EXPECT_EQ(menu.error(), "") << "left or right clears the message";
    EXPECT_FALSE(menu.appending());
}

TEST_F(InputAssignments, PressedBoxAndGroupJumps)
{
    ui_machine m(with_system(driver_inpmap));
    ui::menu_input_specific &menu = open_specific(m);
    select(menu, "(Fire)");
    void *const fire = menu.selected_ref();
    input_code const code = field(m, ":ctrl", "Fire").defseq()[0];
    // The key is worked through the test keyboard, so a default starting with another device's
    // code would make the next step meaningless.
    ASSERT_EQ(code.device_class(), DEVICE_CLASS_KEYBOARD);
    m.key(code.item_id(), true);
    EXPECT_EQ(menu.hint_lines(fire), strings{"Pressed"});
    m.key(code.item_id(), false);

    struct jump_case
    {
        char const *from;
        input_item_id key;
        char const *to;
    };
    // From "C" the jump lands on the first record below the next heading, not on the heading
    // itself. At either end the selection stays where it was, even when it is not on the group's
    // first record.
    jump_case const cases[] = {
        {"C", ITEM_ID_CLOSEBRACE, "Pad Button"},
        {"Turbo", ITEM_ID_CLOSEBRACE, "Turbo"},                        // the last group
        {"Turbo", ITEM_ID_OPENBRACE, "(Fire)"},                        // the first record of the group before
        {"Paddle Analog Inc", ITEM_ID_OPENBRACE, "Paddle Analog Inc"}, // the first group
    };
    for (jump_case const &c : cases)
    {
        select(menu, c.from);
        m.press(c.key);
        ASSERT_NE(menu.selected_item(), nullptr);
        EXPECT_EQ(menu.selected_item()->text(), c.to) << c.from;
    }
}

TEST_F(InputAssignments, ReactivationRebuildsTheRecordsAndEndsARecording)
{
    ui_machine m(with_system(driver_inpmap));
    ui::menu_input_specific &menu = open_specific(m);
    select(menu, "B");
    m.press(ITEM_ID_ENTER);
    ASSERT_NE(menu.recording(), nullptr);
    // A menu over it and back: the records are rebuilt, and nothing points into the old ones.
    menu_state(m).stack_push(std::make_unique<ui::menu_input_groups>(m.ui(), m.container()));
    // The pushed menu has to run a frame as the top one. Otherwise the menu below would not be
    // left and entered again.
    m.frame();
    menu_state(m).stack_pop();
    m.frame();
    m.frame();
    EXPECT_EQ(menu.recording(), nullptr);
    // Still twelve, not twenty-four: the records are replaced on reactivation, not added to.
    EXPECT_EQ(menu.records().size(), 12u);
    // A recording that had survived would take this K and store it after the second. The row must
    // still show the field's default.
    m.press(ITEM_ID_K);
    m.advance(1.5);
    m.frame();
    m.frame();
    EXPECT_EQ(subtext(menu, "B"), m.machine().input().seq_name(field(m, ":keys", "B").defseq()));
}

TEST_F(InputAssignments, GroupsAndGeneralTypes)
{
    ui_machine m(with_system(driver_inpmap));
    auto &groups = show_menu(m, std::make_unique<ui::menu_input_groups>(m.ui(), m.container()));
    strings expected{"User Interface"};
    for (int i = 1; i <= 10; ++i)
        expected.push_back("Player " + std::to_string(i) + " Controls");
    expected.insert(expected.end(), {"Other Controls", "---", "Return to Previous Menu"});
    EXPECT_EQ(menu_rows(groups), expected) << "all ten players for a one-player system";

    select(groups, "Player 1 Controls");
    m.press(ITEM_ID_ENTER);
    auto *general = dynamic_cast<ui::menu_input_general *>(menu_state(m).top());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(*general->title(), "Input Assignments (Player 1 Controls)");
    ioport_manager &ports = m.machine().ioport();
    // The count comes from the type table, so it follows changes there: three records for a named
    // analog type, one for any other named type of the group, none for a nameless one.
    std::size_t expected_records = 0;
    for (input_type_entry const &entry : ports.types())
        if (entry.group() == IPG_PLAYER1 && !entry.name().empty())
            expected_records += ioport_manager::type_is_analog(entry.type()) ? 3 : 1;
    ASSERT_EQ(general->records().size(), expected_records);
    for (ui::menu_input::input_item_data const &record : general->records())
        EXPECT_EQ(record.owner_device, nullptr);
    for (ui::menu_item const &item : general->items())
        EXPECT_FALSE(item.flags() & ui::menu::ITEM_HEADING) << item.text() << ": no device, no heading";

    // Clearing a general type goes into the type table with its token text.
    auto const &first = general->records()[0];
    // In this menu a record's target is an entry of the type table, not a field. The entry is held
    // by reference, so its text can be read again after each key.
    auto const &entry = *static_cast<input_type_entry const *>(first.target);
    // A row's reference is the address of its record. records() gives const access only, hence the
    // cast.
    general->set_selection(const_cast<ui::menu_input::input_item_data *>(&first));
    m.press(ITEM_ID_DEL);
    EXPECT_TRUE(ports.type_seq(entry.type(), entry.player()).empty());
    EXPECT_EQ(entry.cfg(), "NONE");
    m.press(ITEM_ID_DEL);
    EXPECT_EQ(ports.type_seq(entry.type(), entry.player()), entry.defseq());
    EXPECT_EQ(entry.cfg(), "");
}

} // namespace
