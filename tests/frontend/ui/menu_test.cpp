// The menu base and stack, frame by frame on a started machine: rows and selection, the stack's
// life cycle, keys with their repeats and the pointer, and the machine menus built on them.
#include "frontend/ui/confmachine.h"
#include "frontend/ui/confirmquit.h"
#include "frontend/ui/filemngr.h"
#include "frontend/ui/filesel.h"
#include "frontend/ui/infomenus.h"
#include "frontend/ui/mainmenu.h"
#include "frontend/ui/miscmenus.h"
#include "frontend/ui/menu.h"
#include "frontend/ui/pluginmenu.h"
#include "frontend/ui/sliders.h"
#include "frontend/ui/statemenu.h"
#include "frontend/ui/submenu.h"
#include "frontend/ui/uiopts.h"

#include "frontend/luaengine.h"
#include "frontend/zelkmgr.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"
#include "tests/support/testsupport.h"
#include "lib/util/hash.h"
#include "tests/support/imagedevices.h"
#include "emu/softlist_dev.h"

#include "emu/bookkeeping.h"
#include "emu/romentry.h"
#include "emu/crosshair.h"
#include "frontend/pluginopts.h"
#include "lib/osdcore/sliderstate.h"
#include "osd/modules/osdnet.h"
#include "tests/support/periphdevices.h"
#include "tests/support/slotdevices.h"
#include "osd/sdl/winopts.h"

#include <gtest/gtest.h>

#include <lua5.3/lua.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace zelk::test;

namespace
{

// A menu whose rows, hooks and handling the test gives; it records what the frame reports.
class test_menu : public ui::menu
{
public:
    using rows_func = std::function<void(test_menu &)>;

    // The row builder is only stored here. populate runs it again each time the rows are built, so
    // a test that captures a local by reference can change the rows between two resets without
    // making a new menu.
    test_menu(zelk_ui_manager &ui, render_container &container, rows_func rows)
        : ui::menu(ui, container), m_rows(std::move(rows))
    {
    }
    // Reports its own end through a pointer, because a test can't ask a menu that is already gone.
    // The flag has to outlive the menu. Several tests declare it after the machine, so the menu
    // must be popped before their block ends.
    ~test_menu() override
    {
        if (destroyed)
            *destroyed = true;
    }

    std::vector<int> keys; // one per handle call: the key, or -1 without an event
    std::function<void(test_menu &, event const *)> on_handle;
    std::function<void(test_menu &)> on_activated;
    int activations = 0;
    int deactivations = 0;
    bool *destroyed = nullptr;

    // Hands out the index itself and not a copy, so a test can put the selection on a row without
    // sending keys. No check is made here. The menu works with the new value on the next frame, so
    // a test that writes it runs a frame before judging the outcome.
    int &selection() { return m_selected_index; }
    int &first() { return m_first_shown; }
    int shown_lines() const { return m_shown_lines; }
    // Collects the main texts only. Tests that also care for the sub-texts use row_texts further
    // down, which joins both into one string.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (ui::menu_item const &item : items())
            result.push_back(item.text());
        return result;
    }

protected:
    void populate() override { m_rows(*this); }
    // The key is noted before the hook runs, so the record is complete even when the hook pops the
    // menu. The vector belongs to the menu and goes with it. A test whose menu closes on the frame
    // it examines must therefore collect the keys in a local of its own through on_handle.
    void handle(event const *ev) override
    {
        keys.push_back(ev ? ev->key : -1);
        if (on_handle)
            on_handle(*this, ev);
    }
    // Counts before calling the hook. The hook may push another menu while this one is being
    // activated, as StackLifeCycle does, and the count is then already right when this menu is
    // deactivated again.
    void menu_activated() override
    {
        ++activations;
        if (on_activated)
            on_activated(*this);
    }
    void menu_deactivated() override { ++deactivations; }
    // Only the last box is kept, as left, top, right and bottom in that order. It stays from frame
    // to frame until a test clears it, so a test that wants proof of a new call has to empty it
    // first.
    void custom_render(void *, float, float, float x1, float y1, float x2, float y2) override
    {
        custom_box = {x1, y1, x2, y2};
    }

public:
    std::vector<float> custom_box; // the box custom_render was given last

private:
    rows_func m_rows;
};

// Makes an opaque row reference out of a small number. The tests compare such a pointer and never
// follow it. Numbers start at 1, because ref(0) would be null and could not be told from a row
// without a reference.
void *ref(std::uintptr_t n)
{
    return reinterpret_cast<void *>(n);
}

// Rows "r1" .. "rN" with references 1 .. N.
test_menu::rows_func numbered(int count, u32 flags = 0)
{
    // Count and flags are captured by value, since the builder runs long after this function has
    // returned, at each populate. Row i carries ref(i) but sits at index i - 1: with numbered(3),
    // "r2" has ref(2) and index 1, and the back row follows at index 3.
    return [count, flags](test_menu &menu)
    {
        for (int i = 1; i <= count; ++i)
            menu.item_append("r" + std::to_string(i), std::string(), flags, ref(i));
    };
}

class Menus : public ::testing::Test
{
protected:
    // The message text is a static of the UI manager and so outlives any one machine. Clearing it
    // before each test keeps a message left by an earlier test from passing for one raised in this
    // test.
    Menus() { zelk_ui_manager::messagebox_poptext.clear(); }

    ui::menu::global_state &state(ui_machine &m) { return ui::menu::get_global_state(m.ui()); }

    // Pushes the menu, shows the menus and runs one frame.
    template <typename Menu> Menu &show(ui_machine &m, std::unique_ptr<Menu> &&menu)
    {
        // The reference is taken before the move, because the pointer is empty afterwards and the
        // stack owns the menu. It stays good only while the menu lives: a key that pops the menu,
        // or a stack reset followed by a frame, leaves it dangling.
        Menu &result = *menu;
        state(m).stack_push(std::move(menu));
        m.ui().show_menu();
        m.frame();
        return result;
    }
    test_menu &show_rows(ui_machine &m, test_menu::rows_func rows)
    {
        return show(m, std::make_unique<test_menu>(m.ui(), m.container(), std::move(rows)));
    }
};

TEST_F(Menus, RowsGoBeforeTheBackRowAndResetsRestoreTheSelection)
{
    ui_machine m;
    int count = 5;
    // The wrapper calls numbered anew at each populate with the current value of count. Passing
    // numbered(count) directly would freeze the number at 5, and the cases below could not shrink
    // the list between two resets.
    test_menu &menu = show_rows(m, [&count](test_menu &self) { numbered(count)(self); });
    EXPECT_EQ(menu.texts(), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "Return to Previous Menu"}));
    EXPECT_EQ(menu.items()[2].revision(), 2u) << "built with both texts";

    struct reset_case
    {
        ui::menu::reset_options option;
        int selected;
        int rows_after;
        int expected;
    };
    // With five rows the indexes run from 0 to 5, the back row last. Keeping position 4 after
    // shrinking to two rows fails, as only 0 to 2 remain, so the selection falls to 0. Position 2
    // is still valid and lands on the back row. By reference, index 4 is "r5"; with three rows
    // ref(5) no longer exists, which again gives 0.
    reset_case const cases[] = {
        {ui::menu::reset_options::keep_position, 3, 5, 3},
        {ui::menu::reset_options::keep_position, 4, 2, 0}, // fewer rows
        {ui::menu::reset_options::keep_position, 2, 2, 2}, // the back row now sits there
        {ui::menu::reset_options::keep_ref, 4, 5, 4},
        {ui::menu::reset_options::keep_ref, 4, 3, 0}, // the reference vanished
        {ui::menu::reset_options::first_item, 4, 5, 0},
    };
    for (reset_case const &c : cases)
    {
        // Each case starts from the same five rows. The frame after the reset is needed because a
        // reset empties the rows at once and the next frame builds them again. A selection written
        // before that frame would refer to rows that are not there yet.
        count = 5;
        menu.reset(ui::menu::reset_options::first_item);
        m.frame();
        menu.selection() = c.selected;
        count = c.rows_after;
        menu.reset(c.option);
        // Checks the state between reset and frame: the old rows are dropped right away and not
        // when the new ones are built. Code that holds a reference to an item must not use it past
        // a reset.
        EXPECT_TRUE(menu.items().empty());
        m.frame();
        EXPECT_EQ(menu.selection(), c.expected) << int(c.option) << " from " << c.selected;
    }
}

TEST_F(Menus, AppendHelpersAndSelectionByReference)
{
    ui_machine m;
    test_menu &menu = show_rows(m,
                                [](test_menu &self)
                                {
                                    self.item_append_on_off("on", true, 0, ref(1));
                                    self.item_append_on_off("off", false, 0, ref(2));
                                    self.item_append_on_off("locked", true, ui::menu::ITEM_DISABLED, ref(3));
                                    // Asked for the plain type without a text, the helper adds no
                                    // row. That is why five calls and the back row give five items
                                    // and not six: three switches, the separator at index 3 and
                                    // the back row at index 4.
                                    self.item_append(ui::menu_item_type::plain, 0);
                                    self.item_append(ui::menu_item_type::separator, 0);
                                });
    auto const &items = menu.items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].subtext(), "On");
    // The arrow shows the direction in which the switch can still go: a switch that is on can only
    // move left to off, and one that is off can only move right to on.
    EXPECT_EQ(items[0].flags(), ui::menu::ITEM_LEFT_ARROW);
    EXPECT_EQ(items[1].subtext(), "Off");
    EXPECT_EQ(items[1].flags(), ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(items[2].flags(), ui::menu::ITEM_DISABLED);
    // A disabled switch gets neither an arrow nor the reference passed in, so it can't be found
    // through ref(3) afterwards. A caller must not count on that reference coming back in an
    // event.
    EXPECT_EQ(items[2].ref(), nullptr);
    EXPECT_EQ(items[3].text(), "---");
    EXPECT_EQ(items[3].type(), ui::menu_item_type::separator);

    // ref(2) belongs to the second row, hence index 1. A reference no row carries sets the
    // selection to -1 straight away and keeps nothing of the old one. Only the next frame repairs
    // it, so code that reads the index before then has to cope with -1.
    menu.set_selection(ref(2));
    EXPECT_EQ(menu.selected_index(), 1);
    menu.set_selection(ref(99));
    EXPECT_EQ(menu.selected_index(), -1);
    m.frame();
    EXPECT_EQ(menu.selected_index(), 0) << "validation moves it to the first selectable row";
}

TEST_F(Menus, AMenuWithoutSelectableRowsSelectsNothingAndNothingHangs)
{
    ui_machine m;
    auto menu = std::make_unique<test_menu>(m.ui(), m.container(), numbered(3, ui::menu::ITEM_DISABLED));
    // The back row has to go as well, since it is selectable even when the rows above it are
    // disabled. Without this call the selection would land on it, and the case of nothing to
    // select would not arise.
    menu->set_back_item(false);
    test_menu &shown = show(m, std::move(menu));
    EXPECT_EQ(shown.selected_index(), -1);
    // Each of these keys makes the menu look for another selectable row, from a different start or
    // in a different direction. With none to be found, a search that only ends on a hit would loop
    // for good. The test passes by coming back at all with the index still at -1.
    for (input_item_id key : {ITEM_ID_DOWN, ITEM_ID_UP, ITEM_ID_PGDN, ITEM_ID_PGUP, ITEM_ID_HOME, ITEM_ID_END})
        m.press(key);
    EXPECT_EQ(shown.selected_index(), -1);
    EXPECT_EQ(shown.keys.back(), -1) << "no event without a selected row";
}

TEST_F(Menus, TheUiHandlerBindsOnlyToMenuState)
{
    ui_machine m;
    zelk_ui_manager::handler_callback_func handler = ui::menu::get_ui_handler(m.ui());
    // Deriving from delegate_late_bind makes the object acceptable to the compiler, so the
    // mismatch can only be noticed at run time, when the delegate compares the real type with the
    // one it was made for.
    struct stranger : delegate_late_bind
    {
    } other;
    try
    {
        // The bind must throw. ADD_FAILURE on the next line is reached only if it did not. Both
        // types are then read from the exception, so a handler that refuses for some other reason
        // does not pass for a correct one.
        handler.late_bind(other);
        ADD_FAILURE() << "bound to a stranger";
    }
    catch (binding_type_exception const &error)
    {
        EXPECT_EQ(error.target_type(), typeid(ui::menu::global_state));
        EXPECT_EQ(error.actual_type(), typeid(stranger));
    }
    ui::menu::global_state &own = state(m);
    EXPECT_NO_THROW(handler.late_bind(own));
    // The handler is called directly here and not through the machine's frame. A result of 0 means
    // the menus stay open, as against HANDLER_CANCEL when they close. Three items, two rows and
    // the back row, show that the call really ran the top menu.
    own.stack_push(std::make_unique<test_menu>(m.ui(), m.container(), numbered(2)));
    EXPECT_EQ(handler(m.container()), 0u) << "the rebound handler runs the stack's frame";
    EXPECT_EQ(own.top()->items().size(), 3u);
}

TEST_F(Menus, StackLifeCycle)
{
    // Popping the last menu returns to the game on the same frame; the next showing makes a
    // new main menu.
    {
        ui_machine m;
        bool destroyed = false;
        test_menu &menu = show_rows(m, numbered(2));
        menu.destroyed = &destroyed;
        // press hands back what the UI handler returned on the frame with the key down. The menu
        // is deleted during this call, so from here on only the local flag may be read and no
        // longer the menu reference.
        EXPECT_EQ(m.press(ITEM_ID_ESC), zelk_ui_manager::HANDLER_CANCEL) << "closed on that frame";
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
        EXPECT_EQ(state(m).top(), nullptr);
        // With an empty stack, showing the menus has nothing to resume, so the frame puts a main
        // menu there. The dynamic_cast also fails on a null top, so this one check covers both a
        // missing menu and one of the wrong type.
        m.ui().show_menu();
        m.frame();
        EXPECT_NE(dynamic_cast<ui::menu_main *>(state(m).top()), nullptr);
    }
    // A single-use menu hides the menus below it, which stay on the stack, inactive.
    {
        ui_machine m;
        test_menu &below = show_rows(m, numbered(2));
        auto top = std::make_unique<test_menu>(m.ui(), m.container(), numbered(1));
        // The flag has to be set before the push. Cancelling a menu without it would go back to
        // the menu below. With it, the cancel closes the whole display, while the lower menu keeps
        // its place and waits for the next showing.
        top->set_single_use(true);
        show(m, std::move(top));
        EXPECT_EQ(below.deactivations, 1);
        m.press(ITEM_ID_ESC);
        EXPECT_EQ(state(m).top(), &below);
        EXPECT_FALSE(below.is_active());
        EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
    }
    // A menu pushing another from its activation ends up below it, inactive.
    {
        ui_machine m;
        auto first = std::make_unique<test_menu>(m.ui(), m.container(), numbered(1));
        test_menu *pushed = nullptr;
        first->on_activated = [&](test_menu &self)
        {
            // Activation can happen more than once in a menu's life, so the hook pushes only the
            // first time. Without the guard each new activation would put one more menu on the
            // stack.
            if (!pushed)
            {
                auto next = std::make_unique<test_menu>(self.ui(), self.container(), numbered(2));
                // The raw pointer is taken before the move for the same reason as in show. It
                // serves both as the guard above and as the value the checks compare with the top
                // of the stack.
                pushed = next.get();
                self.global().stack_push(std::move(next));
            }
        };
        test_menu &shown = show(m, std::move(first));
        ASSERT_NE(pushed, nullptr);
        EXPECT_EQ(state(m).top(), pushed);
        EXPECT_TRUE(pushed->is_active());
        EXPECT_FALSE(shown.is_active());
        EXPECT_EQ(shown.deactivations, 1);
    }
    // Resetting a stack with a single-use top asks for the menus to hide.
    {
        ui_machine m;
        auto top = std::make_unique<test_menu>(m.ui(), m.container(), numbered(1));
        top->set_single_use(true);
        show(m, std::move(top));
        // The pending hide is read before any further frame, because it is a request that a frame
        // acts on. A stack reset alone does not change the UI handler at this point.
        state(m).stack_reset();
        EXPECT_TRUE(state(m).hide_pending());
    }
    // A menu popping itself in its own handle lives until the frame ends.
    {
        ui_machine m;
        bool destroyed = false;
        bool alive_after_pop = false;
        test_menu &menu = show_rows(m, numbered(2));
        menu.destroyed = &destroyed;
        menu.on_handle = [&](test_menu &self, ui::menu::event const *ev)
        {
            if (ev && ev->key == IPT_UI_SELECT)
            {
                // The reset takes the menu off the stack while its own handle is still running.
                // The next line reads the flag and the rows through self, which only works if the
                // deletion is put off. The test then wants the flag set once the press is over, so
                // the menu does not linger either.
                self.global().stack_reset();
                alive_after_pop = !destroyed && self.items().size() == 3;
            }
        };
        m.press(ITEM_ID_ENTER);
        EXPECT_TRUE(alive_after_pop);
        EXPECT_TRUE(destroyed);
    }
}

TEST_F(Menus, KeysMoveWrapRepeatAndClaim)
{
    ui_machine m;
    test_menu &menu = show_rows(m, numbered(4));
    // Up from the first row wraps to the last selectable one (the back row), down wraps back.
    m.press(ITEM_ID_UP);
    EXPECT_EQ(menu.selected_index(), 4);
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu.selected_index(), 0);

    // Held down: once, then after 0.3 s, then every 0.1 s.
    m.key(ITEM_ID_DOWN, true);
    std::vector<int> seen;
    // The values are the time added before each frame and not points in time. They sum to 0, 0.1,
    // 0.3, 0.4, 0.45 and 0.5 s. The first press moves to 1, the repeats at 0.3, 0.4 and 0.5 s move
    // to 2, 3 and 4, and the frames at 0.1 and 0.45 s come too early and change nothing.
    for (double t : {0.0, 0.1, 0.2, 0.1, 0.05, 0.05})
    {
        m.advance(t);
        m.frame();
        seen.push_back(menu.selected_index());
    }
    m.key(ITEM_ID_DOWN, false);
    // The frame after letting go lets the input code see the key up. Without it, the next key
    // would be pressed while the repeat state of this one is still running.
    m.frame();
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 3, 3, 4})) << "at 0, 0.1, 0.3, 0.4, 0.45 and 0.5 s";

    // Home acts once while held.
    m.key(ITEM_ID_HOME, true);
    m.frame();
    // Home has already put the selection on row 0, where a repeat would not show. Moving it to 2
    // by hand makes one visible: after a full second with the key held, a repeating Home would
    // have brought the index back to 0.
    menu.selection() = 2;
    m.advance(1.0);
    m.frame();
    m.key(ITEM_ID_HOME, false);
    m.frame();
    EXPECT_EQ(menu.selected_index(), 2);

    // Left on a row without an arrow is claimed by nobody.
    menu.keys.clear();
    m.press(ITEM_ID_LEFT);
    // press runs two frames, one with the key down and one after its release, so handle is called
    // twice. Both calls carry no event, since "r1" has no left arrow and the key is not passed on
    // to the menu.
    EXPECT_EQ(menu.keys, (std::vector<int>{-1, -1}));

    // Select on the back row reports cancel to handle and pops the menu on that frame.
    menu.selection() = 4;
    std::vector<int> last_keys;
    menu.on_handle = [&last_keys](test_menu &, ui::menu::event const *ev) { last_keys.push_back(ev ? ev->key : -1); };
    m.key(ITEM_ID_ENTER, true);
    m.frame();
    // The key is let go without a further frame, so exactly one call to handle is recorded. The
    // player pressed select, but the menu is told cancel, so that a menu can treat the back row
    // and the cancel key alike.
    m.key(ITEM_ID_ENTER, false);
    EXPECT_EQ(last_keys, (std::vector<int>{IPT_UI_CANCEL}));
    EXPECT_EQ(state(m).top(), nullptr);
}

TEST_F(Menus, OnlyCharactersAndCustomNavigation)
{
    ui_machine m;
    auto chars = std::make_unique<test_menu>(m.ui(), m.container(), numbered(3));
    // With this flag the cancel key no longer closes the menu. It suits menus that take typed
    // text. Characters reach handle as IPT_SPECIAL, while select is still recognised as a key.
    chars->set_proc_flags(ui::menu::PF_ONLY_CHAR);
    test_menu &menu = show(m, std::move(chars));
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(state(m).top(), &menu) << "cancel is left alone";
    menu.keys.clear();
    m.machine().ui_input().push_char_event(m.machine().render().ui_target(), U'A');
    m.frame();
    EXPECT_EQ(menu.keys, (std::vector<int>{IPT_SPECIAL}));
    m.press(ITEM_ID_ENTER);
    // Entry 0 is the character from the frame before. Entry 1 is the frame with Enter down, and
    // the release frame adds another behind it, so the select has to be looked up by position and
    // not at the end.
    EXPECT_EQ(menu.keys[1], IPT_UI_SELECT);

    // The flags are replaced and not added to, so the character mode ends here. With custom
    // navigation the menu receives the key and must move the selection itself. The base leaves the
    // index where it was.
    menu.set_proc_flags(ui::menu::PF_CUSTOMNAV);
    menu.keys.clear();
    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(menu.keys.front(), IPT_UI_DOWN);
    EXPECT_EQ(menu.selected_index(), 0) << "reported, not moved";
}

// Moves the pointer down the middle of the UI target until the menu reports the hover value;
// the pixel row, or -1.
int pointer_row_for(ui_machine &m, ui::menu const &menu, int hover)
{
    render_target *const target = m.machine().render().ui_target();
    // Steps of two pixels are fine enough, since a line of text is 8 pixels high on the rig's
    // 240-pixel target. Each step needs its own frame, because the hover index is only worked out
    // while a frame handles the menu.
    for (int y = 0; y < int(target->height()); y += 2)
    {
        m.machine().ui_input().push_mouse_move_event(target, int(target->width()) / 2, y);
        m.frame();
        // Returns the topmost pixel row that fits and leaves the pointer there, so a click at the
        // same place hits what was found. The frames run on the way also call handle and add to
        // the menu's key record.
        if (menu.hover_index() == hover)
            return y;
    }
    return -1;
}

TEST_F(Menus, DoubleClicksAndScrollArrowClicks)
{
    // A double click on a row selects it; on the back row it cancels and pops the menu.
    {
        ui_machine m;
        render_target *const target = m.machine().render().ui_target();
        bool destroyed = false;
        test_menu &menu = show_rows(m, numbered(3));
        menu.destroyed = &destroyed;
        std::vector<void *> refs;
        menu.on_handle = [&refs](test_menu &, ui::menu::event const *ev)
        {
            if (ev)
                refs.push_back(ev->item_ref);
        };
        // Hover index 1 is the second row, so the double click must report ref(2). Finding the
        // place by hover keeps the test free of pixel positions, which depend on font and target
        // size.
        int const y = pointer_row_for(m, menu, 1);
        ASSERT_GE(y, 0);
        m.machine().ui_input().push_mouse_double_click_event(target, int(target->width()) / 2, y);
        m.frame();
        EXPECT_EQ(menu.selected_index(), 1);
        EXPECT_EQ(menu.keys.back(), IPT_UI_SELECT);
        EXPECT_EQ(refs.back(), ref(2));

        int const back = pointer_row_for(m, menu, 3);
        ASSERT_GE(back, 0);
        m.machine().ui_input().push_mouse_double_click_event(target, int(target->width()) / 2, back);
        m.frame();
        EXPECT_TRUE(destroyed) << "popped";
        EXPECT_EQ(state(m).top(), nullptr);
        // Popping an ordinary last menu returns to the game and leaves the machine running. The
        // next block repeats the same click on a special main menu, where there is no game to
        // return to and the exit is requested.
        EXPECT_FALSE(m.machine().exit_pending());
    }
    // On a special main menu the back row also ends the emulation.
    {
        ui_machine m;
        render_target *const target = m.machine().render().ui_target();
        auto special = std::make_unique<test_menu>(m.ui(), m.container(), numbered(2));
        special->set_special_main_menu(true);
        std::vector<int> keys; // the menu is gone after the frame
        special->on_handle = [&keys](test_menu &, ui::menu::event const *ev) { keys.push_back(ev ? ev->key : -1); };
        test_menu &menu = show(m, std::move(special));
        // Two rows put the back row at index 2. The search already runs several frames, so the
        // vector holds many -1 entries by now. Only its last entry says what the double click did.
        int const back = pointer_row_for(m, menu, 2);
        ASSERT_GE(back, 0);
        m.machine().ui_input().push_mouse_double_click_event(target, int(target->width()) / 2, back);
        m.frame();
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), IPT_UI_CANCEL);
        EXPECT_EQ(state(m).top(), nullptr);
        EXPECT_TRUE(m.machine().exit_pending());
    }
    // A click on the arrow line below the rows moves a page; with custom navigation it is
    // handed to the menu as page down and moves nothing.
    for (bool custom : {false, true})
    {
        ui_machine m;
        render_target *const target = m.machine().render().ui_target();
        // A hundred rows are far more than fit, so the lower arrow line must appear. The hover
        // value for that line is a constant of its own and no row index, which keeps a click on an
        // arrow apart from a click on a row.
        auto rows = std::make_unique<test_menu>(m.ui(), m.container(), numbered(100));
        if (custom)
            rows->set_proc_flags(ui::menu::PF_CUSTOMNAV);
        test_menu &menu = show(m, std::move(rows));
        int const y = pointer_row_for(m, menu, ui::menu::HOVER_SCROLL_DOWN);
        ASSERT_GE(y, 0) << custom;
        int const lines = menu.shown_lines();
        ASSERT_GT(lines, 3);
        m.machine().ui_input().push_mouse_down_event(target, int(target->width()) / 2, y);
        m.frame();
        if (custom)
        {
            EXPECT_EQ(menu.selected_index(), 0);
            EXPECT_EQ(menu.keys.back(), IPT_UI_PAGE_DOWN);
        }
        else
        {
            // With 29 lines and row 0 selected, the arrow takes the last line. One page then
            // selects row 28 and puts the window's first line at 27. Row 28 so stands just below
            // the up arrow, the first line that shows a row.
            EXPECT_EQ(menu.selected_index(), lines - 1) << "from the first row: one line further";
            EXPECT_EQ(menu.first(), lines - 2);
            int const up = pointer_row_for(m, menu, ui::menu::HOVER_SCROLL_UP);
            ASSERT_GE(up, 0);
            m.machine().ui_input().push_mouse_down_event(target, int(target->width()) / 2, up);
            m.frame();
            // Both arrows show, so a page is two lines short of the window.
            EXPECT_EQ(menu.selected_index(), 1) << "back up by the rows shown";
            EXPECT_EQ(menu.first(), 0);
        }
    }
}

TEST_F(Menus, ConfigureHidesTheMenusUnlessASpecialMainMenuIsShown)
{
    for (bool special : {false, true})
    {
        ui_machine m;
        auto rows = std::make_unique<test_menu>(m.ui(), m.container(), numbered(2));
        rows->set_special_main_menu(special);
        test_menu &menu = show(m, std::move(rows));
        // Tab is the configure key and normally toggles the menus. With a special main menu on the
        // stack nothing lies behind to return to, so the display stays and the menu itself is
        // handed the key.
        m.press(ITEM_ID_TAB);
        if (special)
        {
            EXPECT_EQ(m.ui().handler_type(), ui_callback_type::menu);
            EXPECT_EQ(menu.keys.back(), -1) << "claimed, then nothing more on the release frame";
            // The key is searched for in the whole record, because press adds a release frame
            // after it and the last entry is -1 by then.
            EXPECT_NE(std::find(menu.keys.begin(), menu.keys.end(), IPT_UI_CONFIGURE), menu.keys.end());
        }
        else
        {
            EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
            EXPECT_EQ(state(m).top(), &menu) << "hidden, still stacked";
        }
    }
}

TEST_F(Menus, PagesStepAtLeastOneLineAndTheWheelIsBounded)
{
    ui_machine m;
    test_menu &menu = show_rows(m, numbered(200));
    // The two limits make sure that the list really scrolls. If the rows fitted, or almost no line
    // were left, the page arithmetic below would say nothing.
    ASSERT_GT(menu.shown_lines(), 2);
    ASSERT_LT(menu.shown_lines(), 200);
    m.press(ITEM_ID_PGDN);
    int const paged = menu.selected_index();
    EXPECT_EQ(paged, menu.shown_lines() - 1) << "from the top: lines - 2, plus one";
    // The page size must be read after the first page down. At the top only one arrow shows,
    // further down both do, so the number of rows shown has dropped by one. With 29 lines it is
    // 27, and page up leads from row 28 to row 1.
    int const page = menu.shown_items();
    m.press(ITEM_ID_PGUP);
    EXPECT_EQ(menu.selected_index(), paged - page);

    // Three lines up from the second row: clamped to 0, then onto a selectable row backwards.
    menu.selection() = 1;
    // A positive delta scrolls up. From row 1 three lines up would be -2, which is held at 0. A
    // second turn from row 0 does not stay there but wraps to index 200, the back row behind the
    // 200 rows.
    m.machine().ui_input().push_mouse_wheel_event(m.machine().render().ui_target(), 0, 0, 120, 3);
    m.frame();
    EXPECT_EQ(menu.selected_index(), 0);
    m.machine().ui_input().push_mouse_wheel_event(m.machine().render().ui_target(), 0, 0, 120, 3);
    m.frame();
    EXPECT_EQ(menu.selected_index(), 200) << "from the first row: the last";

    // A hostile line count.
    m.machine().ui_input().push_mouse_wheel_event(m.machine().render().ui_target(), 0, 0, -120, 0x7fffffff);
    m.frame();
    // Added to row 200, the largest int would run past the end of the type's range. The test
    // leaves open which row is chosen and only asks that the index still names one of the 201
    // rows.
    EXPECT_GE(menu.selected_index(), 0);
    EXPECT_LE(menu.selected_index(), 200);
}

TEST_F(Menus, ConfirmQuitTestsSelectFirstAndKeepsAUserPause)
{
    {
        ui_machine m;
        show(m, std::make_unique<ui::menu_confirm_quit>(m.ui(), m.container()));
        EXPECT_TRUE(m.machine().paused());
        m.key(ITEM_ID_ENTER, true);
        // Both keys go down before the same frame, so the menu sees select and cancel at once. The
        // exit being requested shows that select is looked at first and that the cancel then no
        // longer counts.
        m.key(ITEM_ID_ESC, true);
        m.frame();
        EXPECT_TRUE(m.machine().exit_pending());
    }
    {
        ui_machine m;
        // The pause comes before the menu is shown. The menu must find the machine already paused
        // and remember that it did not cause the pause itself. Otherwise leaving it would resume a
        // machine the user had stopped.
        m.machine().pause();
        show(m, std::make_unique<ui::menu_confirm_quit>(m.ui(), m.container()));
        m.press(ITEM_ID_ESC);
        EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
        EXPECT_TRUE(m.machine().paused()) << "the user's pause stays";
        EXPECT_FALSE(m.machine().exit_pending());
    }
    {
        ui_machine m;
        show(m, std::make_unique<ui::menu_confirm_quit>(m.ui(), m.container()));
        m.press(ITEM_ID_ESC);
        EXPECT_FALSE(m.machine().paused()) << "resumed on leaving";
    }
}

std::unique_ptr<slider_state> make_slider(char const *name, s32 min, s32 def, s32 max, s32 step, s32 &value)
{
    // The value is held by the caller and captured by reference, so it must outlive the slider. It
    // starts at the default, because the slider itself stores no current value and learns it only
    // by calling back.
    value = def;
    return zelk_ui_manager::slider_alloc(name, min, def, max, step,
                                         [&value](std::string *text, s32 newval)
                                         {
                                             // One callback both reads and writes.
                                             // slider_no_change asks for a plain read, and any
                                             // other number is taken over as it is. The limits are
                                             // not checked here, so a value outside them would
                                             // show that the menu does not clamp.
                                             if (newval != slider_no_change)
                                                 value = newval;
                                             if (text)
                                                 *text = std::to_string(value);
                                             return value;
                                         });
}

TEST_F(Menus, SlidersStepClampAndRemember)
{
    ui_machine m;
    s32 big = 0;
    s32 small = 0;
    auto big_slider = make_slider("big", -1000, 0, 1000, 20, big);
    auto small_slider = make_slider("small", 0, 50, 100, 10, small);
    // The slider list is static and the new entries point to sliders owned by this test. The old
    // list is put back at the end, so that no later menu follows a pointer to a slider that no
    // longer exists.
    std::vector<ui::menu_item> saved = zelk_ui_manager::get_slider_list();
    zelk_ui_manager::get_slider_list() = {
        ui::menu_item("big", "", 0, big_slider.get(), ui::menu_item_type::slider),
        ui::menu_item("small", "", 0, small_slider.get(), ui::menu_item_type::slider)};

    auto &menu = show(m, std::make_unique<ui::menu_sliders>(m.ui(), m.container(), false));
    ASSERT_GE(menu.items().size(), 4u);
    EXPECT_EQ(menu.items()[1].subtext(), "50");
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[2].type(), ui::menu_item_type::separator) << "the host's sliders follow a separator";

    struct step_case
    {
        int row;
        input_item_id modifier;
        input_item_id key;
        s32 expected;
    };
    // The cases build on each other. The big slider goes 0, 2, -1000 and back to 0. The small one
    // goes from 50 to 51, then ten steps of 10 would make 151 and are held at 100, and the last
    // key finds it at the maximum. Changing the order changes the expected values.
    step_case const cases[] = {
        {0, ITEM_ID_LSHIFT, ITEM_ID_RIGHT, 2},     // step 20: a tenth
        {1, ITEM_ID_LSHIFT, ITEM_ID_RIGHT, 51},    // step 10: one
        {0, ITEM_ID_LALT, ITEM_ID_LEFT, -1000},    // the minimum
        {0, ITEM_ID_INVALID, ITEM_ID_ENTER, 0},    // the default
        {1, ITEM_ID_LCONTROL, ITEM_ID_RIGHT, 100}, // ten steps, clamped
        {1, ITEM_ID_INVALID, ITEM_ID_RIGHT, 100},  // at the maximum: nothing
    };
    for (step_case const &c : cases)
    {
        // The row is chosen by the slider's reference and not by its index, because the rows are
        // rebuilt after a change and the reference stays the same.
        menu.set_selection(c.row == 0 ? static_cast<void *>(big_slider.get()) : small_slider.get());
        if (c.modifier != ITEM_ID_INVALID)
            m.key(c.modifier, true);
        m.press(c.key);
        if (c.modifier != ITEM_ID_INVALID)
            m.key(c.modifier, false);
        EXPECT_EQ(c.row == 0 ? big : small, c.expected) << c.row << " " << int(c.key);
    }
    // Flags belong to the rows as they were last built. The extra frame makes sure that the row
    // has been rebuilt with the value 100 before its arrows are checked.
    m.frame();
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_LEFT_ARROW) << "no right arrow at the maximum";

    // The on-screen-display key hides the rows and shows them again.
    m.press(ITEM_ID_TILDE);
    EXPECT_TRUE(menu.hidden());
    m.press(ITEM_ID_TILDE);
    EXPECT_FALSE(menu.hidden());
    state(m).stack_reset();
    m.frame();

    // Menuless: the slider adjusted is selected again at the next opening.
    auto &first = show(m, std::make_unique<ui::menu_sliders>(m.ui(), m.container(), true));
    first.set_selection(small_slider.get());
    m.press(ITEM_ID_LEFT);
    m.press(ITEM_ID_TILDE);
    EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
    auto &again = show(m, std::make_unique<ui::menu_sliders>(m.ui(), m.container(), true));
    EXPECT_EQ(again.selected_ref(), small_slider.get());

    state(m).stack_reset();
    m.frame();
    zelk_ui_manager::get_slider_list() = saved;
}

// The state menus over a folder of the test's own.
class StateMenus : public Menus
{
protected:
    ui_machine::settings settings()
    {
        ui_machine::settings how;
        std::string const folder = m_states.str();
        // The folder's path is captured by value, because the function is run later, while the
        // machine is being set up, when the local string of settings() is gone. Command-line
        // priority puts it above a value with a lower one.
        how.options = [folder](emu_options &options)
        { options.set_value("state_directory", folder.c_str(), OPTION_PRIORITY_CMDLINE); };
        return how;
    }
    std::string system_folder() const { return m_states / "uiplain"; }
    // Writes a stand-alone state with a chosen age. One byte is enough, as the menus list states
    // by name and date and the tests never load these files.
    void make_state(std::string const &name, std::time_t mtime)
    {
        std::filesystem::create_directories(system_folder());
        std::string const path = system_folder() + "/" + name;
        write_file(path, "x");
        // The file clock may count from another starting point than the system clock, so a time
        // can't be handed over as it is. The wanted time is turned into a distance from now on the
        // system clock, and that distance is added to now on the file clock.
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() +
                      std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                          std::chrono::system_clock::from_time_t(mtime) - std::chrono::system_clock::now()));
    }

    temp_folder m_states;
};

TEST_F(StateMenus, SavingByKeyAndTheListNewestFirstWithTheirDates)
{
    // The menu shows dates in local time, while the reference below is computed in UTC. Setting
    // the zone, and calling tzset so that the C library takes it over, makes both agree on every
    // host.
    setenv("TZ", "UTC", 1);
    tzset();
    ui_machine m(settings());
    // The key that opened the menu is still held: it does not choose a slot.
    m.key(ITEM_ID_LSHIFT, true);
    m.key(ITEM_ID_F7, true);
    m.frame();
    auto *save = dynamic_cast<ui::menu_save_state *>(state(m).top());
    ASSERT_NE(save, nullptr);
    // A second frame with Shift and F7 still down. F7 is also a valid name for a slot, so without
    // waiting for the release the menu would save at once under the very key that opened it.
    m.frame();
    EXPECT_FALSE(m.machine().saveload_pending());
    m.key(ITEM_ID_LSHIFT, false);
    m.key(ITEM_ID_F7, false);
    m.frame();
    m.key(ITEM_ID_B, true);
    m.frame();
    EXPECT_TRUE(m.machine().saveload_pending());
    // Choosing a slot only marks the save as pending. The rig carries it out here, as the
    // machine's own loop would. The menu closes one step later still, after the key has been let
    // go and another frame has run.
    m.rig().handle_saveload();
    m.key(ITEM_ID_B, false);
    m.frame();
    EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal) << "closed when the key was released";
    EXPECT_TRUE(std::filesystem::is_regular_file(system_folder() + "/b.sta"));
    EXPECT_EQ(ui::menu_load_save_state_base::last_slot_name(), "b");

    // Three files count: "b", saved just now, then the joystick one with time 1100000000 and "old"
    // with 1000000000. Newest first, they take rows 0, 1 and 2. The separator and a closing row
    // make five, so the folder and the dangling link have been passed over.
    make_state("old.sta", 1000000000);
    make_state("joy0-3.sta", 1100000000);
    std::filesystem::create_directories(system_folder() + "/x.sta"); // a folder: not listed
    ::symlink("/nonexistent", (system_folder() + "/dangling.sta").c_str());

    auto &load = show(m, std::make_unique<ui::menu_load_state>(m.ui(), m.container(), false));
    std::vector<std::string> rows;
    for (ui::menu_item const &item : load.items())
        rows.push_back(item.text());
    ASSERT_EQ(rows.size(), 5u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0].substr(0, 3), "B: ");
    EXPECT_EQ(rows[3], "---");
    EXPECT_EQ(load.selected_index(), 0) << "the last slot chosen";
    // The dates, judged by date(1).
    struct judged
    {
        std::size_t row;
        char const *label;
        char const *stamp;
    };
    // The file name joy0-3 stands for button 3 of the first joystick, and the row shows that
    // input's readable name. The name is taken from the machine's input code, so the test does not
    // depend on its wording. "old" matches no input and is shown as it is.
    std::string const button3 = m.machine().input().code_name(
        input_code(DEVICE_CLASS_JOYSTICK, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_BUTTON3));
    ASSERT_FALSE(button3.empty());
    for (judged const &j : {judged{1, button3.c_str(), "1100000000"}, judged{2, "old", "1000000000"}})
    {
        // The system's date command works out the expected text, so the menu's own formatting is
        // not compared with itself. The C locale fixes the order and language of %c, and the
        // newline at the end of the output has to be cut off before comparing.
        auto const r = run_command(std::string("LC_ALL=C TZ=UTC date -u -d @") + j.stamp + " +%c");
        std::string date = r.out;
        while (!date.empty() && date.back() == '\n')
            date.pop_back();
        EXPECT_EQ(rows[j.row], std::string(j.label) + ": " + date);
    }
}

TEST_F(StateMenus, EmptyOneShotLoadAndDeletion)
{
    ui_machine m(settings());
    auto &empty = show(m, std::make_unique<ui::menu_load_state>(m.ui(), m.container(), true));
    ASSERT_EQ(empty.items().size(), 3u);
    EXPECT_EQ(empty.items()[0].text(), "[no saved states found]");
    EXPECT_EQ(empty.items()[0].flags(), ui::menu::ITEM_DISABLED);
    EXPECT_EQ(empty.items()[1].type(), ui::menu_item_type::separator);
    EXPECT_EQ(empty.items()[2].text(), "Cancel");
    state(m).stack_reset();
    m.frame();

    make_state("a.sta", 1000000000);
    // One hundred seconds newer than "a", so "c" comes first in the list and is the row the delete
    // key acts on in the two steps below.
    make_state("c.sta", 1000000100);
    auto &menu = show(m, std::make_unique<ui::menu_load_state>(m.ui(), m.container(), false));
    // Cancelled: kept.
    m.press(ITEM_ID_DEL);
    m.press(ITEM_ID_ESC);
    EXPECT_TRUE(std::filesystem::exists(system_folder() + "/c.sta"));
    EXPECT_EQ(state(m).top(), &menu);
    // Confirmed: gone, the list rebuilt.
    m.press(ITEM_ID_DEL);
    m.press(ITEM_ID_ENTER);
    EXPECT_FALSE(std::filesystem::exists(system_folder() + "/c.sta"));
    m.frame();
    // Three items again, as with the empty list, but now they are the state "a", the separator and
    // the closing row. The count is read after one more frame, since the rebuild happens there.
    EXPECT_EQ(menu.items().size(), 3u);
    // Failing: the file turned into a folder before the confirmation.
    m.press(ITEM_ID_DEL);
    std::string const path = system_folder() + "/a.sta";
    std::filesystem::remove(path);
    // The file is swapped for a folder while the question is open, so the menu acts on something
    // that has changed since it was listed. Removing a folder as a file fails, which leads to the
    // error line and the message on screen, and the list is still rebuilt.
    std::filesystem::create_directories(path + "/inside");
    output_capture capture;
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(capture.errors(), "Error removing file " + path + " for state A (generic:21 Is a directory)\n")
        << "the key's name is the state's name";
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Error removing saved state file " + path);
    m.frame();
    EXPECT_EQ(menu.items()[0].text(), "[no saved states found]") << "rebuilt: the folder is not a state";
}

TEST_F(StateMenus, AnEmptyStateFolderStaysRelative)
{
    ui_machine::settings how;
    how.options = [](emu_options &options) { options.set_value("state_directory", "", OPTION_PRIORITY_CMDLINE); };
    ui_machine m(how);
    auto menu = std::make_unique<ui::menu_save_state>(m.ui(), m.container(), false);
    EXPECT_EQ(menu->state_directory(), "uiplain");
}

// The plug-in menus through the real engine; the functions are registered with its C++ half.
class PluginMenus : public Menus
{
protected:
    // The manager is a single instance for the whole program and keeps using the options and the
    // OSD object. Both are members, so they exist before this body runs. The destructor takes the
    // manager down in its body, before those members go.
    PluginMenus() { zelk_machine_manager::instance(m_options, m_osd); }
    ~PluginMenus() override { zelk_machine_manager::destroy(); }

    void register_menu(ui_machine &m, std::string const &name, std::string const &script)
    {
        lua_engine &engine = ui::ui_lua_engine(m.ui());
        // Both globals are set to nil first, since a script may define only one of them. A
        // function left over from an earlier registration would otherwise be taken for this one.
        // The assertion ends only this helper, and the test itself runs on.
        ASSERT_TRUE(engine.run_string("cb, pop = nil, nil\n" + script, "=fixture"));
        lua_State *const L = engine.state();
        lua_getglobal(L, "cb");
        lua_getglobal(L, "pop");
        // cb was pushed first and pop second, so they lie at -2 and -1, the order in which they
        // are passed: event callback, then populate function. Popping both afterwards leaves the
        // Lua stack as it was found.
        engine.register_menu(-2, -1, name);
        lua_pop(L, 2);
    }
    std::string global(ui_machine &m, char const *name)
    {
        lua_State *const L = ui::ui_lua_engine(m.ui()).state();
        lua_getglobal(L, name);
        // The text is copied before the pop, because the pointer belongs to Lua and may be
        // collected once the value has left the stack. A value that is no string or number gives
        // "(nil)" instead of a null pointer.
        std::string const result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(nil)";
        lua_pop(L, 1);
        return result;
    }

    emu_options m_options;
    test_osd_interface m_osd;
};

TEST_F(PluginMenus, RowsFlagsAndEvents)
{
    ui_machine m;
    // pop returns the rows, the row to select, counted from 1, and the menu's processing flags. cb
    // keeps index and event in the global "last" and asks for a rebuild only for a cancel while
    // "keep" is set. Two unknown words, "bogus" and "weird", are there to be reported and ignored.
    register_menu(m, "demo", R"(
function pop() return {{"both", "x", "lr off on"}, {"Head", "", "heading"}, {"---", "", ""}, {"odd", "", "bogus"}}, 1, "customnav weird" end
function cb(index, event) last = index .. ":" .. event return event == "cancel" and keep end)");
    output_capture capture;
    auto &menu = show(m, std::make_unique<ui::menu_plugin_opt>(m.ui(), m.container(), "demo"));
    EXPECT_EQ(capture.info(), "menu_plugin_opt: unknown flag 'bogus' for item 4 (odd)\n"
                              "menu_plugin_opt: unknown processing flag 'weird'\n");
    ASSERT_EQ(menu.items().size(), 6u);
    // "lr off on" first disables the row and then enables it again, so only the two arrows remain.
    // A heading in turn is always disabled too, so that the selection can't rest on it.
    EXPECT_EQ(menu.items()[0].flags(), ui::menu::ITEM_LEFT_ARROW | ui::menu::ITEM_RIGHT_ARROW);
    EXPECT_EQ(menu.items()[1].flags(), ui::menu::ITEM_HEADING | ui::menu::ITEM_DISABLED);
    EXPECT_EQ(menu.items()[2].type(), ui::menu_item_type::separator);
    EXPECT_EQ(menu.items()[4].type(), ui::menu_item_type::separator);
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_CUSTOMNAV);

    m.press(ITEM_ID_DOWN);
    EXPECT_EQ(global(m, "last"), "1:down");
    EXPECT_EQ(menu.selected_index(), 0) << "customnav: not moved";
    m.machine().ui_input().push_char_event(m.machine().render().ui_target(), U'A');
    m.frame();
    // Typed characters arrive in the script as their code number, 65 for "A", where keys arrive as
    // words such as "down". The index is 1 in both cases, as Lua counts from 1 while the menu's
    // own selection is 0.
    EXPECT_EQ(global(m, "last"), "1:65");
    // Cancel with a rebuild keeps the menu; without one it closes.
    ASSERT_TRUE(ui::ui_lua_engine(m.ui()).run_string("keep = true", "=keep"));
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(state(m).top(), &menu);
    EXPECT_EQ(global(m, "last"), "1:cancel");
    ASSERT_TRUE(ui::ui_lua_engine(m.ui()).run_string("keep = false", "=keep"));
    m.press(ITEM_ID_ESC);
    EXPECT_EQ(state(m).top(), nullptr);
}

} // namespace

namespace
{

// A row with a sub-text becomes "text | sub-text" and one without just its text. The tests can so
// compare a whole menu with one list, where a sub-text too many or too few shows as well.
std::vector<std::string> row_texts(ui::menu const &menu)
{
    std::vector<std::string> result;
    for (ui::menu_item const &item : menu.items())
        result.push_back(item.subtext().empty() ? item.text() : item.text() + " | " + item.subtext());
    return result;
}

ui_machine::settings on(game_driver const &driver)
{
    ui_machine::settings how;
    how.system = &driver;
    return how;
}

TEST_F(Menus, MainMenuRowsFollowTheSystem)
{
    struct main_case
    {
        game_driver const *system;
        std::vector<std::string> rows;
    };
    // The first system gives the basic rows. The non-working one adds only the warning row, and
    // the one with images adds the image information and the file manager. Each full list is
    // compared, so a row in the wrong place fails just like a missing one.
    main_case const cases[] = {
        {&driver_uiplain,
         {"Input Settings", "Bookkeeping Info", "System Information", "Slider Controls", "Video Options", "---",
          "About ZELK", "---", "Select New System", "Close Menu"}},
        {&driver_uinotwork,
         {"Input Settings", "Bookkeeping Info", "System Information", "Warning Information", "Slider Controls",
          "Video Options", "---", "About ZELK", "---", "Select New System", "Close Menu"}},
        {&driver_uiimage,
         {"Input Settings", "Bookkeeping Info", "System Information", "Media Image Information", "File Manager",
          "Slider Controls", "Video Options", "---", "About ZELK", "---", "Select New System", "Close Menu"}},
    };
    for (main_case const &c : cases)
    {
        ui_machine m(on(*c.system));
        m.ui().show_menu();
        m.frame();
        auto *main = dynamic_cast<ui::menu_main *>(state(m).top());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(row_texts(*main), c.rows) << c.system->name;
    }
    // Selecting a row opens its menu; Close Menu pops the main menu.
    ui_machine m(on(driver_uiimage));
    m.ui().show_menu();
    m.frame();
    m.frame(); // keys count once released after the menu opened
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_DOWN);
    // Rows count from 0, so three steps down from the first row reach "Media Image Information".
    // Checking the index before Enter separates a wrong move from a wrong menu being opened.
    EXPECT_EQ(state(m).top()->selected_index(), 3);
    m.press(ITEM_ID_ENTER);
    EXPECT_NE(dynamic_cast<ui::menu_image_info *>(state(m).top()), nullptr);
    m.press(ITEM_ID_ESC);
    m.press(ITEM_ID_END);
    m.press(ITEM_ID_ENTER);
    EXPECT_EQ(state(m).top(), nullptr);
    EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
}

TEST_F(Menus, WarningTextDeviceByDevice)
{
    struct warn_case
    {
        game_driver const *system;
        char const *text;
    };
    warn_case const cases[] = {
        {&driver_uiplain, ""},
        {&driver_uinotwork, "There are known problems with this system\n\n"
                            "UI Not Working:\n\n"
                            "THIS SYSTEM DOESN'T WORK. The emulation for this system is not yet complete. There "
                            "is nothing you can do to fix this problem except wait for the developers to improve "
                            "the emulation.\n"},
        // Two devices of one type, the second after another type: one block, where the type first
        // appears.
        {&driver_uitwofeat, "There are known problems with this system\n\n"
                            "UI Imperfect:\n"
                            "Imperfectly emulated features: timing, controls\n\n"
                            "UI Unemulated:\n"
                            "Completely unemulated features: timing, printer\n"},
        // Known-bad dumps: their line ends the general block, a blank line then the first device.
        {&driver_uiromnodump, "There are known problems with this system\n\n"
                              "One or more ROMs/disk images for this system have not been correctly dumped.\n"},
        {&driver_uibadfeat, "There are known problems with this system\n\n"
                            "One or more ROMs/disk images for this system have not been correctly dumped.\n\n"
                            "UI Imperfect:\n"
                            "Imperfectly emulated features: timing, controls\n\n"
                            "UI Unemulated:\n"
                            "Completely unemulated features: timing, printer\n"},
    };
    for (warn_case const &c : cases)
    {
        ui_machine m(on(*c.system));
        // The text comes from a static function, so no menu has to be shown. Each system needs a
        // machine of its own, because the warnings are gathered from the devices it contains.
        EXPECT_EQ(ui::menu_warn_info::warning_text(m.ui()), c.text) << c.system->name;
    }
}

TEST_F(Menus, ImageInformationAndFileManager)
{
    ui_machine m(on(driver_uiimage));
    auto &info = show(m, std::make_unique<ui::menu_image_info>(m.ui(), m.container()));
    EXPECT_EQ(row_texts(info), (std::vector<std::string>{"cart1 | [empty]", "---", "cart2 | [empty]", "---",
                                                         "Return to Previous Menu"}));
    state(m).stack_reset();
    m.frame();

    auto &files = show(m, std::make_unique<ui::menu_file_manager>(m.ui(), m.container(), nullptr));
    std::vector<std::string> const rows = row_texts(files);
    ASSERT_EQ(rows.size(), 6u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], "[root:]");
    EXPECT_EQ(files.items()[0].flags(), ui::menu::ITEM_HEADING | ui::menu::ITEM_DISABLED);
    // The last six characters are compared alone, because the front of the row holds the device's
    // type name. The second check looks for the brief name in brackets, with the divider right
    // behind it.
    EXPECT_EQ(rows[1].substr(rows[1].size() - 6), " | ---") << "nothing mounted";
    EXPECT_NE(rows[1].find(" (cart1) | "), std::string::npos) << "the brief name in brackets";
    EXPECT_EQ(rows[3], "---");
    EXPECT_EQ(rows[4], "Reset System");
    // Choosing an image keeps it for the footer and opens its image flow; backing out of that
    // returns here.
    void *const device_ref = files.items()[1].ref();
    m.press(ITEM_ID_ENTER);
    m.frame();
    EXPECT_EQ(files.selected_device(), device_ref);
    EXPECT_NE(dynamic_cast<ui::menu_file_selector *>(state(m).top()), nullptr);
    m.press(ITEM_ID_ESC);
    m.frame();
    ASSERT_EQ(state(m).top(), &files);
    // From the first image the first step leads to the second image, and the next one skips the
    // separator and lands on "Reset System". The reset is only requested there and not carried
    // out, so the machine can still be used below.
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_DOWN);
    m.press(ITEM_ID_ENTER);
    EXPECT_TRUE(m.machine().hard_reset_pending());
    EXPECT_EQ(files.selected_device(), device_ref) << "the footer keeps the device chosen last";

    // Forced: the warnings row first, a special main menu that pauses the machine.
    ui::menu_file_manager::force_file_manager(m.ui(), m.container(), "Mount something");
    m.frame();
    auto *forced = dynamic_cast<ui::menu_file_manager *>(state(m).top());
    ASSERT_NE(forced, nullptr);
    EXPECT_TRUE(state(m).stack_has_special_main_menu());
    EXPECT_TRUE(m.machine().paused());
    std::vector<std::string> const forced_rows = row_texts(*forced);
    EXPECT_EQ(forced_rows.front(), "Mount something");
    EXPECT_EQ(forced_rows[forced_rows.size() - 2], "Start System") << "nothing mandatory is missing";
}

} // namespace

namespace
{

// Two images mounted from a software list: one item's part carries a "part_id" feature, the
// other's does not; the third drive stays empty.
TEST_F(Menus, SoftwareListImagesShowTheirPartAndItsId)
{
    temp_folder folder;
    std::filesystem::create_directories(folder / "hash");
    util::hash_collection hashes;
    hashes.compute(reinterpret_cast<u8 const *>("abcdef"), 6, util::hash_collection::HASH_TYPES_ALL);
    // The string holds one marker character, 8 CRC digits, a second marker and 40 SHA-1 digits. So
    // the CRC starts at position 1 and the SHA-1 at position 10. Computing them from the content
    // keeps the list and the files in step.
    std::string const hash = hashes.internal_string();
    std::string const rom = "<dataarea name=\"d\" size=\"6\"><rom name=\"game.bin\" size=\"6\" crc=\"" +
                            hash.substr(1, 8) + "\" sha1=\"" + hash.substr(10, 40) + "\"/></dataarea>";
    // Both items use the same six bytes but need folders of their own, as the path is made up of
    // list name, item name and file name. The list's name must be the same here, in the XML and in
    // the device's configuration.
    for (char const *name : {"withid", "plain"})
    {
        std::filesystem::create_directories(folder / (std::string("roms/menulist/") + name));
        write_file(folder / (std::string("roms/menulist/") + name + "/game.bin"), "abcdef");
    }
    write_file(folder / "hash/menulist.xml",
               "<softwarelist name=\"menulist\" description=\"Menu List\">\n"
               "<software name=\"withid\" supported=\"partial\"><description>With An Id</description>"
               "<year>1990</year><publisher>P</publisher><part name=\"flop1\" interface=\"menudisk\">"
               "<feature name=\"part_id\" value=\"Disk A\"/>" +
                   rom +
                   "</part></software>\n"
                   "<software name=\"plain\"><description>Without</description><year>1991</year>"
                   "<publisher>Q</publisher><part name=\"flop1\" interface=\"menudisk\">" +
                   rom + "</part></software>\n</softwarelist>\n");
    ui_machine::settings how;
    how.options = [&folder](emu_options &options)
    {
        options.set_value("hashpath", folder / "hash", OPTION_PRIORITY_CMDLINE);
        options.set_value("rompath", folder / "roms", OPTION_PRIORITY_CMDLINE);
    };
    how.configure = [](machine_config &config, device_t &owner)
    {
        dynamic_cast<software_list_device &>(config.add_device(SOFTWARE_LIST.create(config, "list", &owner, 0), &owner))
            .set_original("menulist");
        struct drive
        {
            char const *tag, *type_name, *brief_name;
        };
        // All three drives share the interface "menudisk", which is also the one named by the
        // parts in the list. That match lets an item be mounted in any of them, so the drives
        // differ only in their names and in what is loaded.
        for (drive const &d : {drive{"a", "diska", "da"}, drive{"b", "diskb", "db"}, drive{"c", "diskc", "dc"}})
            dynamic_cast<test_image_device &>(
                config.add_device(TEST_IMAGE_DEVICE.create(config, d.tag, &owner, 0), &owner))
                .set_names(d.type_name, d.brief_name)
                .set_interface("menudisk")
                .set_loader(image_software_list_loader::s_instance);
    };
    ui_machine m(how);
    device_t &root = m.machine().root_device();
    auto &a = dynamic_cast<device_image_interface &>(*root.subdevice("a"));
    auto &b = dynamic_cast<device_image_interface &>(*root.subdevice("b"));
    // Mounting happens after the machine has started and before a menu is built, so the menus find
    // the images in place. The device's own error text is printed on failure, since the result
    // code alone would not name the file at fault.
    ASSERT_EQ(a.load_software("withid"), image_init_result::PASS) << a.error();
    ASSERT_EQ(b.load_software("plain"), image_init_result::PASS) << b.error();

    auto &files = show(m, std::make_unique<ui::menu_file_manager>(m.ui(), m.container(), nullptr));
    std::vector<std::string> const rows = row_texts(files);
    ASSERT_GE(rows.size(), 4u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[1], "diska (da) | " + std::string(a.basename()) + " (flop1: Disk A)");
    EXPECT_EQ(rows[2], "diskb (db) | " + std::string(b.basename()) + " (flop1)") << "no part_id: the part alone";
    EXPECT_EQ(rows[3], "diskc (dc) | ---");
    state(m).stack_reset();
    m.frame();

    auto &info = show(m, std::make_unique<ui::menu_image_info>(m.ui(), m.container()));
    // Only the first item has a support level other than full, so it has one row more than the
    // second. The empty drive gets its one row with no details, and each drive's block ends with a
    // separator.
    EXPECT_EQ(row_texts(info),
              (std::vector<std::string>{"da | " + std::string(a.basename()), "With An Id", "P, 1990",
                                        "Partially supported", "---", "db | " + std::string(b.basename()), "Without",
                                        "Q, 1991", "---", "dc | [empty]", "---", "Return to Previous Menu"}));
}

TEST_F(Menus, AMissingMandatoryImageLeavesNoWayToStart)
{
    ui_machine m(on(driver_uiimage));
    device_image_interface *cart = nullptr;
    device_image_interface *quiet = nullptr;
    ASSERT_TRUE(m.machine().root_device().subdevice("cart")->interface(cart));
    ASSERT_TRUE(m.machine().root_device().subdevice("quiet")->interface(quiet));
    // An empty drive that must be loaded keeps the start row away. The second drive is set as not
    // for the user to load, so it disappears from the list. Five rows remain: message, device
    // heading, one image, separator and the back row.
    cart->set_must_be_loaded(true);
    quiet->set_user_loadable(false);
    ui::menu_file_manager::force_file_manager(m.ui(), m.container(), "Mount something");
    m.frame();
    auto *forced = dynamic_cast<ui::menu_file_manager *>(state(m).top());
    ASSERT_NE(forced, nullptr);
    std::vector<std::string> const rows = row_texts(*forced);
    ASSERT_EQ(rows.size(), 5u) << ::testing::PrintToString(rows) << ": no start row";
    EXPECT_EQ(rows[0], "Mount something");
    EXPECT_EQ(rows[1], "[root:]");
    EXPECT_NE(rows[2].find("(cart1)"), std::string::npos) << "the image that is not user-loadable is left out";
    EXPECT_EQ(rows[3], "---");
    EXPECT_EQ(rows[4], "Return to Previous Menu");
}

TEST_F(Menus, BookkeepingText)
{
    ui_machine m;
    std::string const coins = "Coin B: NA\nCoin C: NA\nCoin D: NA\nCoin E: NA\nCoin F: NA\nCoin G: NA\nCoin H: NA\n";
    // 3599 seconds are the last value written without hours, 59:59. One second more switches to
    // 1:00:00 with the minutes padded. Further down, 61 seconds give 1:01, so the leading minutes
    // are not padded.
    EXPECT_EQ(ui::menu_bookkeeping::bookkeeping_text(m.machine(), attotime::from_seconds(3599)),
              "Uptime: 59:59\n\nCoin A: NA\n" + coins);
    EXPECT_EQ(ui::menu_bookkeeping::bookkeeping_text(m.machine(), attotime::from_seconds(3600)),
              "Uptime: 1:00:00\n\nCoin A: NA\n" + coins);

    bookkeeping_manager &counters = m.machine().bookkeeping();
    counters.increment_dispensed_tickets(3);
    for (int i = 0; i < 2; ++i)
    {
        // A coin counts when the line goes from 0 to 1, so it has to be lowered again before the
        // next one. Two rounds of up and down give a count of 2. Writing 1 twice in a row would
        // not show that each pulse is counted once.
        counters.coin_counter_w(0, 1);
        counters.coin_counter_w(0, 0);
    }
    counters.coin_lockout_w(0, 1);
    // Lockouts are numbered from 0, so 0 and 7 are coins A and H. H has no coins and is locked,
    // which shows that the mark does not depend on the count. The ticket line only appears because
    // tickets have been dispensed.
    counters.coin_lockout_w(7, 1);
    EXPECT_EQ(ui::menu_bookkeeping::bookkeeping_text(m.machine(), attotime::from_seconds(61)),
              "Uptime: 1:01\n\nTickets dispensed: 3\n\nCoin A: 2 (locked)\nCoin B: NA\nCoin C: NA\nCoin D: NA\n"
              "Coin E: NA\nCoin F: NA\nCoin G: NA\nCoin H: NA (locked)\n");
}

TEST_F(Menus, NetworkDevicesWithoutAnyShowTheSeparator)
{
    ui_machine m;
    auto &menu = show(m, std::make_unique<ui::menu_network_devices>(m.ui(), m.container()));
    EXPECT_EQ(row_texts(menu), (std::vector<std::string>{"---", "Return to Previous Menu"}));
}

TEST_F(Menus, NetworkInterfacesWrapBelowTheFirst)
{
    for (int count : {0, 3})
    {
        // The list of host adapters is global. It is emptied before each round and once more at
        // the end, so the counts 0 and 3 are exact and later tests do not find these adapters.
        clear_netdev();
        char const *const names[] = {"First Adapter", "Second Adapter", "Third Adapter"};
        for (int i = 0; i < count; ++i)
            add_netdev(names[i], names[i], &test_netdev::create);
        ui_machine::settings how;
        how.configure = [](machine_config &config, device_t &owner)
        { config.add_device(TEST_NETWORK.create(config, "net", &owner, 0), &owner); };
        ui_machine m(how);
        device_network_interface *network = nullptr;
        ASSERT_TRUE(m.machine().root_device().subdevice("net")->interface(network));
        ASSERT_EQ(network->get_interface(), -1);
        auto &menu = show(m, std::make_unique<ui::menu_network_devices>(m.ui(), m.container()));
        EXPECT_EQ(row_texts(menu), (std::vector<std::string>{":net | ------", "---", "Return to Previous Menu"}));
        m.press(ITEM_ID_LEFT);
        // The device starts at -1, no adapter. One step left wraps to the last, count - 1: index 2
        // with three adapters, and -1 again with none, where the row keeps its dashes. A second
        // step gives 1, the normal way down.
        EXPECT_EQ(network->get_interface(), count - 1) << count << " host interfaces";
        EXPECT_EQ(row_texts(menu)[0], count ? ":net | Third Adapter" : ":net | ------");
        if (count)
        {
            m.press(ITEM_ID_LEFT);
            EXPECT_EQ(network->get_interface(), 1);
            EXPECT_EQ(row_texts(menu)[0], ":net | Second Adapter");
        }
        state(m).stack_reset();
        m.frame();
    }
    clear_netdev();
}

TEST_F(PluginMenus, PluginSwitchesToggleAndLibrariesAreLeftOut)
{
    ui_machine m;
    plugin_options &plugins = zelk_machine_manager::instance()->plugins();
    // The only entry is a library, which is meant for other plug-ins and can't be switched by the
    // user. The menu must then say that there are no plug-ins, although the list is not empty.
    plugins.plugins().push_back({"lib", "A library", "library", "/nowhere", true});
    auto &none = show(m, std::make_unique<ui::menu_plugins_configure>(m.ui(), m.container()));
    EXPECT_EQ(row_texts(none), (std::vector<std::string>{"No plugins found", "---", "Return to Previous Menu"}));
    state(m).stack_reset();
    m.frame();

    plugins.plugins().push_back({"demo", "Demo plug-in", "plugin", "/nowhere", false});
    auto &menu = show(m, std::make_unique<ui::menu_plugins_configure>(m.ui(), m.container()));
    EXPECT_EQ(row_texts(menu), (std::vector<std::string>{"Demo plug-in | Off", "---", "Return to Previous Menu"}));
    m.press(ITEM_ID_ENTER);
    // The entry is looked up by name each time and no reference to it is kept, because adding to
    // the list may move its entries. Enter and the arrow both flip the same switch, so the second
    // key undoes the first.
    EXPECT_TRUE(plugins.find("demo")->start);
    m.frame();
    EXPECT_EQ(row_texts(menu)[0], "Demo plug-in | On");
    m.press(ITEM_ID_LEFT);
    EXPECT_FALSE(plugins.find("demo")->start) << "toggled twice: as before";
}

} // namespace

namespace
{

// What the menu should hold for a populate function, worked out by the Lua interpreter itself:
// rows as "text|sub-text|flag words", separators as "---||separator".
constexpr char lua_judge[] = R"lua(
dofile(arg[1])
local rows = pop()
for _, row in ipairs(rows) do
  local text, sub, f = tostring(row[1] or ""), tostring(row[2] or ""), tostring(row[3] or "")
  if text == "---" then
    print("---||separator")
  else
    local set = {}
    for w in f:gmatch("%S+") do
      if w == "l" then set.l = true
      elseif w == "r" then set.r = true
      elseif w == "lr" then set.l = true; set.r = true
      elseif w == "invert" then set.invert = true
      elseif w == "off" then set.off = true
      elseif w == "heading" then set.heading = true; set.off = true
      elseif w == "on" then set.on = true end
    end
    if set.on then set.off = nil end
    local words = {}
    for _, k in ipairs({"l", "r", "invert", "off", "heading"}) do
      if set[k] then words[#words + 1] = k end
    end
    print(text .. "|" .. sub .. "|" .. table.concat(words, " "))
  end
end
print("---||separator")
)lua";

std::string menu_rows_as_words(ui::menu const &menu)
{
    std::string result;
    for (ui::menu_item const &item : menu.items())
    {
        // The back row is known by its text together with its missing reference, so a plug-in row
        // that happens to have the same text is still kept. It has to be left out because the Lua
        // script above does not print it.
        if (item.text() == "Return to Previous Menu" && !item.ref())
            continue;
        // For a separator, sub-text and flags are dropped. The row {"---", "ignored", "lr"} gives
        // the same line as a bare one, just as the Lua side prints it.
        if (item.type() == ui::menu_item_type::separator)
        {
            result += "---||separator\n";
            continue;
        }
        std::vector<std::string> words;
        struct flag_word
        {
            u32 flag;
            char const *word;
        };
        // The order of this table must match the key list in the Lua script, since the two results
        // are compared as plain text. A heading comes out as "off heading", because the disabled
        // flag is set along with it.
        for (flag_word const &w :
             {flag_word{ui::menu::ITEM_LEFT_ARROW, "l"}, flag_word{ui::menu::ITEM_RIGHT_ARROW, "r"},
              flag_word{ui::menu::ITEM_INVERT, "invert"}, flag_word{ui::menu::ITEM_DISABLED, "off"},
              flag_word{ui::menu::ITEM_HEADING, "heading"}})
            if (item.flags() & w.flag)
                words.push_back(w.word);
        std::string joined;
        for (std::string const &word : words)
            joined += (joined.empty() ? "" : " ") + word;
        result += item.text() + "|" + item.subtext() + "|" + joined + "\n";
    }
    return result;
}

// Leaving the plug-in switches writes plugin.ini into the first INI folder; a write that fails
// keeps the old file whole, leaves no temporary file and says so.
TEST_F(PluginMenus, LeavingWritesPluginIniAndAFailedWriteKeepsTheOldOne)
{
    ui_machine m;
    plugin_options &plugins = zelk_machine_manager::instance()->plugins();
    plugins.plugins().push_back({"demo", "Demo plug-in", "plugin", "/nowhere", false});
    std::filesystem::path const ini = m.folder() / "plugin.ini";
    show(m, std::make_unique<ui::menu_plugins_configure>(m.ui(), m.container()));
    m.press(ITEM_ID_ENTER);
    state(m).stack_reset();
    // The file is not written when the switch is flipped but when the menu goes, and a menu taken
    // off the stack is deleted during the next frame. Reading the file before this frame would
    // find nothing.
    m.frame();
    std::string const written = read_file(ini);
    EXPECT_NE(written.find("demo"), std::string::npos) << written;
    EXPECT_NE(written.find("1"), std::string::npos) << written;

    show(m, std::make_unique<ui::menu_plugins_configure>(m.ui(), m.container()));
    m.press(ITEM_ID_ENTER);
    EXPECT_FALSE(plugins.find("demo")->start);
    output_capture capture;
    {
        // With a limit of 8 on the size of files, writing the new settings breaks off part of the
        // way. The limit ends with the block, before the old file is read back and compared. The
        // switch itself stays off in memory, since only the file keeps its old content.
        file_size_limit const limit(8);
        state(m).stack_reset();
        m.frame();
    }
    EXPECT_EQ(read_file(ini), written) << "the old file, whole";
    EXPECT_EQ(capture.errors(), "Unable to write plugin.ini\n");
    for (auto const &entry : std::filesystem::directory_iterator(m.folder().path()))
        EXPECT_EQ(entry.path().filename().string().find("plugin.ini."), std::string::npos)
            << "a temporary file left: " << entry.path();
}

TEST_F(PluginMenus, RowsMatchWhatTheLuaInterpreterWorksOut)
{
    ZELK_REQUIRE_TOOL("lua5.3");
    temp_folder folder;
    write_file(folder / "judge.lua", lua_judge);
    // Each script defines only the populate function, since events play no part here. They cover
    // words that cancel each other, surplus blanks, an unknown word, a number as sub-text and a
    // row with missing fields. For example, {"both", "x", "lr off on"} must become "both|x|l r" on
    // both sides.
    char const *const fixtures[] = {
        R"(function pop() return {{"both", "x", "lr off on"}} end)",
        R"(function pop() return {{"Title", "", "heading"}, {"a", "1", "invert l"}, {"---", "ignored", "lr"}} end)",
        R"(function pop() return {} end)",
        R"(function pop() return {{"b", "2", "on off r"}, {"c", "", "  off   invert  "}, {"d", "", "bogus lr"}} end)",
        R"(function pop() return {{"n", 42, "r"}, {"e"}} end)",
    };
    int n = 0;
    for (char const *fixture : fixtures)
    {
        std::string const script = folder / ("fixture" + std::to_string(n++) + ".lua");
        write_file(script, fixture);
        // The script's path is handed to the interpreter as its first argument, where dofile picks
        // it up. The whole output is compared at the end, so row order and the final separator
        // count too.
        auto const judged = run_command("lua5.3 " + shell_quote(folder / "judge.lua") + " " + shell_quote(script));
        ASSERT_EQ(judged.status, 0);

        ui_machine m;
        register_menu(m, "judged", fixture);
        auto &menu = show(m, std::make_unique<ui::menu_plugin_opt>(m.ui(), m.container(), "judged"));
        EXPECT_EQ(menu_rows_as_words(menu), judged.out) << fixture;
    }
}

} // namespace

namespace
{

// Tiny and empty targets: no division by their size, no negative counts, nothing unfinite drawn.
TEST_F(Menus, DegenerateTargetsDrawNothingUnfinite)
{
    // A size of 0 x 0 makes any division by width or height go wrong, 640 x 0 only one by the
    // height, and 1 x 1 leaves room for less than a line. The title takes space as well, so what
    // is left for rows could drop below zero.
    for (auto const &[width, height] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{640, 0}})
    {
        ui_machine m;
        m.machine().render().ui_target()->set_bounds(width, height);
        auto menu = std::make_unique<test_menu>(m.ui(), m.container(), numbered(30));
        menu->set_title("Title");
        test_menu &shown = show(m, std::move(menu));
        m.press(ITEM_ID_DOWN);
        m.press(ITEM_ID_PGDN);
        EXPECT_GE(shown.shown_items(), 0) << width << "x" << height;
        EXPECT_GE(shown.shown_lines(), 0);
        // Walks over everything the last frame drew. The list may be empty, and then there is
        // nothing to check. An infinite or NaN corner would give away a division by a zero size.
        for (render_container::item const *item = m.container().items().first(); item; item = item->next())
        {
            render_bounds const &b = item->bounds();
            EXPECT_TRUE(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1))
                << width << "x" << height;
        }
    }
}

} // namespace

namespace
{

TEST_F(Menus, BiosSelectionWrapsAndRecordsTheChoice)
{
    ui_machine plain;
    auto &none = show(plain, std::make_unique<ui::menu_bios_selection>(plain.ui(), plain.container()));
    EXPECT_EQ(row_texts(none), (std::vector<std::string>{"---", "Reset", "Return to Previous Menu"}));

    ui_machine m(on(driver_uibios3));
    device_t &root = m.machine().root_device();
    ASSERT_EQ(root.default_bios(), 2);
    // The sets are numbered from 1, with 2 as the default. Starting on the third makes the first
    // step to the right leave the end of the list, which tests the wrap at once.
    root.set_system_bios(3);
    auto &menu = show(m, std::make_unique<ui::menu_bios_selection>(m.ui(), m.container()));
    EXPECT_EQ(row_texts(menu)[0], "System | Third BIOS");
    struct bios_case
    {
        input_item_id key;
        int bios;
        char const *option;
        char const *row;
    };
    // Each case starts where the last one ended: 3, then 1, then 3 again, then the default 2. The
    // "bios" option counts from 0 and so is always one less than the device's number, "0" for set
    // 1.
    bios_case const cases[] = {
        {ITEM_ID_RIGHT, 1, "0", "System | First BIOS"},  // from the last to the first
        {ITEM_ID_LEFT, 3, "2", "System | Third BIOS"},   // from the first to the last
        {ITEM_ID_ENTER, 2, "1", "System | Second BIOS"}, // select: the default
    };
    for (bios_case const &c : cases)
    {
        m.press(c.key);
        EXPECT_EQ(root.system_bios(), c.bios) << int(c.key);
        EXPECT_STREQ(m.machine().options().value("bios"), c.option);
        EXPECT_EQ(row_texts(menu)[0], c.row);
        EXPECT_EQ(menu.selected_index(), 0) << "the row stays selected";
    }
    // End goes to the back row and one step up from there to "Reset", whatever number of BIOS rows
    // lies above. The choice itself is only recorded, and it takes this reset to start with it.
    m.press(ITEM_ID_END);
    m.press(ITEM_ID_UP);
    m.press(ITEM_ID_ENTER);
    EXPECT_TRUE(m.machine().hard_reset_pending());
}

// A card with three BIOS sets of its own, the second the default.
class bios_card_device : public device_t
{
public:
    bios_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    tiny_rom_entry const *device_rom_region() const override
    {
        // The table is static because the caller gets a pointer to it and goes on reading after
        // the return. The default is given by name, "b", and that name belongs to set 2, which is
        // the number the test expects at the start.
        static tiny_rom_entry const rows[]{rom_default_bios("b"), rom_system_bios(1, "a", "Card A"),
                                           rom_system_bios(2, "b", "Card B"), rom_system_bios(3, "c", "Card C"),
                                           rom_end()};
        return rows;
    }
    void device_start() override {}
};

DEFINE_DEVICE_TYPE(UI_BIOS_CARD, bios_card_device, "uibioscard", "UI BIOS Card")

bios_card_device::bios_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, UI_BIOS_CARD, tag, owner, clock)
{
}

TEST_F(Menus, ACardsBiosIsChosenThroughItsSlotOption)
{
    ui_machine_settings how;
    how.system = &driver_uibios3;
    how.options = [](emu_options &options) { options.set_system_name("uibios3"); };
    how.configure = [](machine_config &config, device_t &owner)
    {
        auto const token = config.begin_configuration(owner);
        test_slot_device &slot = test_slot_device::add(config, "slot", nullptr);
        slot.option_add("bioscard", UI_BIOS_CARD);
        // As the default option, the card is plugged in without a further setting. Its tag is then
        // made of the slot's tag and the option's name, "slot:bioscard", which is also how the
        // menu labels its row.
        slot.set_default_option("bioscard");
    };
    ui_machine m(how);
    device_t *const card = m.machine().root_device().subdevice("slot:bioscard");
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->system_bios(), 2) << "the card's own default";
    auto &menu = show(m, std::make_unique<ui::menu_bios_selection>(m.ui(), m.container()));
    EXPECT_EQ(row_texts(menu), (std::vector<std::string>{"System | Second BIOS", "slot:bioscard | Card B", "---",
                                                         "Reset", "Return to Previous Menu"}));
    ::slot_option const &option = m.machine().options().slot_option("slot");
    m.press(ITEM_ID_DOWN);
    struct card_case
    {
        input_item_id key;
        int bios;
        char const *option;
        char const *row;
    };
    // Beginning at the default 2, the keys lead to 3, over the end to 1, back over the start to 3
    // and with Enter to 2 again. As with the system's own BIOS, the option text is one less than
    // the number.
    card_case const cases[] = {
        {ITEM_ID_RIGHT, 3, "2", "slot:bioscard | Card C"},
        {ITEM_ID_RIGHT, 1, "0", "slot:bioscard | Card A"}, // wraps
        {ITEM_ID_LEFT, 3, "2", "slot:bioscard | Card C"},  // wraps back
        {ITEM_ID_ENTER, 2, "1", "slot:bioscard | Card B"}, // select: the card's default
    };
    for (card_case const &c : cases)
    {
        m.press(c.key);
        EXPECT_EQ(card->system_bios(), c.bios) << int(c.key);
        EXPECT_EQ(option.specified_bios(), c.option) << "the card's choice goes to its slot option";
        EXPECT_EQ(row_texts(menu)[1], c.row);
    }
    EXPECT_EQ(m.machine().root_device().system_bios(), 2) << "the system's own BIOS is untouched";
    EXPECT_STREQ(m.machine().options().value("bios"), "") << "and so is its option";
}

} // namespace

namespace
{

TEST_F(Menus, ExportRowsAndFilter)
{
    ui_machine m;
    auto &menu = show(m, std::make_unique<ui::menu_export>(
                             m.ui(), m.container(), std::vector<game_driver const *>{&driver_uiplain, &driver_uigfx}));
    EXPECT_EQ(row_texts(menu), (std::vector<std::string>{
                                   "Export list in XML format (like -listxml)",
                                   "Export list in XML format (like -listxml, but exclude devices)",
                                   "Export list in TXT format (like -listfull)", "---", "Return to Previous Menu"}));
    // The references are 1, 3 and 2 from top to bottom, so they do not follow the rows' order. The
    // chosen export has to be told by its reference, and a row may be moved without changing what
    // it does.
    EXPECT_EQ(menu.items()[0].ref(), ref(1));
    EXPECT_EQ(menu.items()[1].ref(), ref(3));
    EXPECT_EQ(menu.items()[2].ref(), ref(2));

    // The filter accepts a name only when it is identical to one in the list. A shortened name, a
    // longer one and one in capitals are all turned down. It leaves the "done" flag alone, so the
    // caller is not told to stop early.
    auto const accepts = menu.filter();
    struct name_case
    {
        char const *name;
        bool accepted;
    };
    for (name_case const &c : {name_case{"uiplain", true}, name_case{"uigfx", true}, name_case{"uiplai", false},
                               name_case{"uiplainx", false}, name_case{"UIPLAIN", false}, name_case{"", false}})
    {
        bool done = false;
        EXPECT_EQ(accepts(c.name, done), c.accepted) << c.name;
        EXPECT_FALSE(done);
    }
    ui::menu_export empty(m.ui(), m.container(), {});
    bool done = false;
    // A menu made with no systems accepts none. An empty list so means nothing at all and must not
    // be read as no restriction.
    EXPECT_FALSE(empty.filter()("uiplain", done));
}

} // namespace

namespace
{

TEST_F(Menus, CrosshairPictureChoice)
{
    ui_machine m;
    ui::menu_crosshair menu(m.ui(), m.container());
    EXPECT_EQ(menu.proc_flags(), ui::menu::PF_LRREPEAT);
    render_crosshair &crosshair = m.machine().crosshair().get_crosshair(0);
    ui::menu_crosshair::crosshair_item_data data;
    data.target_crosshair = &crosshair;
    crosshair.set_bitmap_name("dot");
    // Index 0 is the built-in picture and pictures from files would start at 1. With none found, 1
    // is already past the end, and the call has to leave the name "dot" as it was.
    menu.choose_picture(data, 1);
    EXPECT_EQ(crosshair.bitmap_name(), "dot") << "past the list of no pictures: nothing";
    menu.choose_picture(data, 0);
    EXPECT_EQ(crosshair.bitmap_name(), "") << "the built-in picture";
}

} // namespace

namespace
{

TEST_F(Menus, SubmenuTablesNameRealOptions)
{
    emu_options emu;
    // Some rows of the tables belong to the host side, so those options have to be added to the
    // emulator's set first. Otherwise the default branch below would not find them.
    osd_setup_osd_specific_emu_options(emu);
    ui_options const ui;
    struct table_case
    {
        std::vector<ui::submenu::option> rows;
        char const *title;
        std::size_t count;
    };
    table_case const cases[] = {
        {ui::submenu::video_options(), "Video Options", 13},
        {ui::submenu::control_options(), "Input Device Options", 14},
        {ui::submenu::advanced_options(), "Advanced Options", 41},
    };
    for (table_case const &c : cases)
    {
        ASSERT_EQ(c.rows.size(), c.count) << c.title;
        EXPECT_EQ(c.rows[0].kind, ui::submenu::ROW_HEADING);
        EXPECT_STREQ(c.rows[0].label, c.title);
        for (ui::submenu::option const &row : c.rows)
        {
            // The tables only describe rows: no option entry, no option set and no choices are
            // attached yet. Whoever fills these in must do so on a copy of their own, which each
            // call provides.
            EXPECT_FALSE(row.entry);
            EXPECT_EQ(row.option_set, nullptr);
            EXPECT_TRUE(row.choices.empty());
            switch (row.kind)
            {
            case ui::submenu::ROW_HEADING:
            case ui::submenu::ROW_SEPARATOR:
                EXPECT_EQ(row.option_name, nullptr) << c.title;
                break;
            case ui::submenu::ROW_UI:
                ASSERT_NE(row.option_name, nullptr) << row.label;
                EXPECT_TRUE(ui.get_entry(row.option_name)) << row.option_name;
                // A name found in both sets would leave open which value the row changes. A UI row
                // therefore has to be known to the UI options and unknown to the emulator's.
                EXPECT_FALSE(emu.get_entry(row.option_name)) << row.option_name;
                break;
            default:
                ASSERT_NE(row.option_name, nullptr) << row.label;
                EXPECT_TRUE(emu.get_entry(row.option_name)) << row.option_name;
                break;
            }
        }
    }
    // The few rows whose kind or place matters beyond their option.
    auto const control = ui::submenu::control_options();
    EXPECT_EQ(control[9].kind, ui::submenu::ROW_SEPARATOR);
    EXPECT_EQ(control[10].kind, ui::submenu::ROW_HOST);
    EXPECT_STREQ(control[10].option_name, "keyboardprovider");
    auto const video = ui::submenu::video_options();
    EXPECT_EQ(video[9].kind, ui::submenu::ROW_EMU);
    EXPECT_STREQ(video[9].option_name, "keepaspect");
    auto advanced = ui::submenu::advanced_options();
    EXPECT_EQ(advanced[1].kind, ui::submenu::ROW_HEADING);
    EXPECT_STREQ(advanced[1].label, "Performance Options");
    EXPECT_STREQ(advanced[40].option_name, "coin_impulse");
    // Writing into the returned table and asking for it again shows whether calls share data. If
    // they did, one menu's changes would turn up in the next.
    advanced[0].label = "changed";
    EXPECT_STREQ(ui::submenu::advanced_options()[0].label, "Advanced Options") << "each call a new copy";
}

// Runs in a scratch folder, where the configured system's INI file is looked for.
class scoped_cwd
{
public:
    // The working directory belongs to the whole process, so it is restored on destruction. Where
    // it is used, the object is declared after the temporary folder. It is therefore destroyed
    // first, and the process has left the folder before it is deleted.
    explicit scoped_cwd(std::filesystem::path const &to) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    ~scoped_cwd() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

TEST_F(Menus, MachineConfigurationRowsAndBiosChoices)
{
    using ui::menu;
    ui_machine m;
    ui_system_info bios3(driver_uibios3, 0, false);
    bios3.description = "UI Three BIOS Sets";
    struct bios_case
    {
        char const *ini; // the "bios" line of uibios3.ini, or none
        std::size_t current;
        char const *row;
        u32 flags;
    };
    // uibios3: "one" (1), "two" (2, the default), "three" (3).
    bios_case const cases[] = {
        {nullptr, 0, "System | First BIOS", menu::ITEM_RIGHT_ARROW},
        {"bios 1", 1, "System | Second BIOS (default)", menu::ITEM_LEFT_ARROW | menu::ITEM_RIGHT_ARROW},
        {"bios three", 2, "System | Third BIOS", menu::ITEM_LEFT_ARROW},
        {"bios default", 1, "System | Second BIOS (default)", menu::ITEM_LEFT_ARROW | menu::ITEM_RIGHT_ARROW},
        {"bios 3", 0, "System | First BIOS", menu::ITEM_RIGHT_ARROW}, // numbers count from 0
        {"bios Third", 0, "System | First BIOS", menu::ITEM_RIGHT_ARROW},
    };
    for (bios_case const &c : cases)
    {
        temp_folder folder;
        if (c.ini)
            std::ofstream(folder / "uibios3.ini") << c.ini << "\n";
        // Filled by the menu's handler when the menu goes. It lies outside the inner block so that
        // it can be checked after the menu is deleted. The handler must run exactly once, and with
        // both values false, as nothing was marked or changed.
        std::vector<std::pair<bool, bool>> handled;
        {
            scoped_cwd const here(folder.path());
            auto &config =
                show(m, std::make_unique<ui::menu_machine_configure>(m.ui(), m.container(), bios3,
                                                                     [&handled](bool favorite, bool changed)
                                                                     { handled.emplace_back(favorite, changed); }));
            EXPECT_EQ(config.current_bios(), c.current) << (c.ini ? c.ini : "no INI");
            ASSERT_GE(config.items().size(), 2u);
            EXPECT_EQ(row_texts(config)[1], c.row) << (c.ini ? c.ini : "no INI");
            EXPECT_EQ(config.items()[1].flags(), c.flags) << (c.ini ? c.ini : "no INI");
            // The menu reads the settings of the system chosen in the list, which is not the one
            // running. The INI file's value must not end up in the options of the running machine.
            EXPECT_STREQ(m.machine().options().value("bios"), "") << "the running system's options stay";
            EXPECT_TRUE(handled.empty());
            state(m).stack_reset();
            m.frame();
        }
        EXPECT_EQ(handled, (std::vector<std::pair<bool, bool>>{{false, false}}));
    }

    temp_folder folder;
    scoped_cwd const here(folder.path());
    auto &config = show(m, std::make_unique<ui::menu_machine_configure>(m.ui(), m.container(), bios3, nullptr));
    EXPECT_EQ(config.title().value_or(""), "System Settings:\nUI Three BIOS Sets");
    EXPECT_EQ(config.bios_choices(), (std::vector<std::pair<std::string, int>>{
                                         {"First BIOS", 0}, {"Second BIOS (default)", 1}, {"Third BIOS", 2}}));
    EXPECT_EQ(row_texts(config),
              (std::vector<std::string>{"BIOS", "System | First BIOS", "---", "Advanced Options", "Video Options",
                                        "Input Device Options", "---", "Add To Favorites", "---",
                                        "Save System Settings", "Return to Previous Menu"}));
    std::vector<std::uintptr_t> refs;
    for (ui::menu_item const &item : config.items())
        refs.push_back(reinterpret_cast<std::uintptr_t>(item.ref()));
    EXPECT_EQ(refs[0], 0u);
    EXPECT_EQ(config.items()[0].flags(), menu::ITEM_HEADING | menu::ITEM_DISABLED);
    // The separators and the heading are left out, which explains the gaps in the indexes. The
    // numbers do not follow the order of the rows, so an event has to be matched by reference here
    // as well.
    EXPECT_EQ((std::vector<std::uintptr_t>{refs[1], refs[3], refs[4], refs[5], refs[7], refs[9]}),
              (std::vector<std::uintptr_t>{6, 7, 4, 5, 1, 3}));
    state(m).stack_reset();

    // A wanted text that matches one set by number and another by name takes the later set.
    ui_system_info numbered(driver_uibiosnum, 0, false);
    numbered.description = "UI Numbered BIOS Names";
    // "0" as a number means the first set, but the result is 1, because a later set has "0" as its
    // name. So the search does not stop at the first match but goes through to the end.
    for (auto const &[wanted, current] : {std::pair<char const *, std::size_t>{"2", 2}, {"0", 1}, {"c", 2}})
    {
        temp_folder scratch;
        std::ofstream(scratch / "uibiosnum.ini") << "bios " << wanted << "\n";
        // This second change of folder lies inside the first. Each round returns to the outer
        // folder when its block ends, and again before the scratch folder is deleted.
        scoped_cwd const inside(scratch.path());
        auto &chooser = show(m, std::make_unique<ui::menu_machine_configure>(m.ui(), m.container(), numbered, nullptr));
        EXPECT_EQ(chooser.current_bios(), current) << "bios " << wanted;
        state(m).stack_reset();
        m.frame();
    }

    ui_system_info plain(driver_uiplain, 0, false);
    plain.description = "UI Plain";
    auto &none = show(m, std::make_unique<ui::menu_machine_configure>(m.ui(), m.container(), plain, nullptr));
    EXPECT_TRUE(none.bios_choices().empty());
    EXPECT_EQ(row_texts(none)[1], "[this system has no BIOS settings]");
    EXPECT_EQ(none.items()[1].flags(), menu::ITEM_DISABLED);
    EXPECT_EQ(none.items()[1].ref(), nullptr);
    state(m).stack_reset();
    m.frame();
}

} // namespace

namespace
{

// What the container holds, in target pixels, with colours as ARGB.
struct drawn
{
    int type;
    float x0, y0, x1, y1;
    u32 argb;
    u32 flags;
};

std::vector<drawn> drawn_items(ui_machine &m)
{
    render_target const &target = *m.machine().render().ui_target();
    // The renderer keeps colours as fractions from 0 to 1. Rounding to the nearest byte and not
    // cutting off makes a value such as 16/255 come back as 16, so colours can be compared exactly
    // as ARGB numbers.
    auto const byte = [](float channel) { return u32(std::lround(channel * 255.0f)); };
    std::vector<drawn> result;
    for (render_container::item const *item = m.container().items().first(); item; item = item->next())
    {
        render_bounds const &b = item->bounds();
        render_color const &c = item->color();
        result.push_back({int(item->type()), b.x0 * float(target.width()), b.y0 * float(target.height()),
                          b.x1 * float(target.width()), b.y1 * float(target.height()),
                          byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b), item->flags()});
    }
    return result;
}

// A menu whose rows fit, on the rig's 320 x 240 target with the built-in font at 30 rows:
// line_h 8 px, border_y 2 px, gutter_w 4 px, border_x 2 px (aspect 0.75). Three rows make a
// 24-pixel row area centred at 108, the box 2 px beyond it. The list below is written from
// those figures: box fill and its four outline lines, the selected row's highlight, then one
// character quad per character of each row, from the left edge of the row area.
TEST_F(Menus, AMenuThatFitsIsDrawnAsComputed)
{
    ui_machine m;
    // The figures in this test hold for one target size and one line height only. These checks
    // come first so that a changed rig is reported as such and not as a long list of wrong
    // positions.
    ASSERT_EQ(m.machine().render().ui_target()->width(), 320);
    ASSERT_EQ(m.machine().render().ui_target()->height(), 240);
    ASSERT_FLOAT_EQ(m.ui().get_line_height(1.0f), 8.0f / 240.0f);
    test_menu &menu = show_rows(m, numbered(2));
    EXPECT_EQ(menu.shown_lines(), 3);
    EXPECT_EQ(menu.shown_items(), 3);

    // The widest row, measured as the UI measures text, sets the width: gutters of 4 px on
    // both sides, 0.01 more, centred; the box adds border_x.
    float const widest = m.ui().get_string_width("Return to Previous Menu", 8.0f / 240.0f) * 320.0f;
    float const visible_width = 4 + widest + 4 + 0.01f * 320;
    float const left = (320 - visible_width) / 2, x1 = left - 2, x2 = left + visible_width + 2;
    // The outline runs once around the box: top, right, bottom, left. The last two lines therefore
    // go from the larger to the smaller coordinate. The order of the entries is the order of
    // drawing, with the fill first so that it does not cover the outline.
    std::vector<drawn> const golden = {
        {render_container::CONTAINER_ITEM_QUAD, x1, 106, x2, 134, 0xef101030, 0x100},
        {render_container::CONTAINER_ITEM_LINE, x1, 106, x2, 106, 0xffffffff, 0x100},
        {render_container::CONTAINER_ITEM_LINE, x2, 106, x2, 134, 0xffffffff, 0x100},
        {render_container::CONTAINER_ITEM_LINE, x2, 134, x1, 134, 0xffffffff, 0x100},
        {render_container::CONTAINER_ITEM_LINE, x1, 134, x1, 106, 0xffffffff, 0x100},
        // The hit area: 0.001 of the width inside the box on both sides.
        {render_container::CONTAINER_ITEM_QUAD, x1 + 0.32f, 108, x2 - 0.32f, 116, 0xef808000, 0x204100}};
    std::vector<drawn> const items = drawn_items(m);
    // Six primitives for the box and the highlight, then 2, 2 and 23 quads for the characters, 33
    // in all. Spaces count too, as "Return to Previous Menu" has 23 characters with them.
    ASSERT_EQ(items.size(), golden.size() + 2 + 2 + 23);
    // Positions may differ by a hundredth of a pixel, since they went through fractions of the
    // target and back. Type, colour and flags have no such rounding and must be equal.
    auto const same = [](drawn const &a, drawn const &b)
    {
        return a.type == b.type && std::fabs(a.x0 - b.x0) < 0.01f && std::fabs(a.y0 - b.y0) < 0.01f &&
               std::fabs(a.x1 - b.x1) < 0.01f && std::fabs(a.y1 - b.y1) < 0.01f && a.argb == b.argb &&
               a.flags == b.flags;
    };
    for (std::size_t i = 0; i < golden.size(); ++i)
        EXPECT_TRUE(same(items[i], golden[i]))
            << "item " << i << ": " << items[i].x0 << "," << items[i].y0 << " " << items[i].x1 << "," << items[i].y1
            << " " << std::hex << items[i].argb << " " << items[i].flags;
    // The rows' characters: "r1" selected (yellow), "r2" and the back row in the text colour.
    struct row
    {
        std::size_t first, count;
        float top;
        u32 argb;
    } const rows[] = {{6, 2, 108, 0xffffff00}, {8, 2, 116, 0xffffffff}, {10, 23, 124, 0xffffffff}};
    for (row const &r : rows)
    {
        EXPECT_NEAR(items[r.first].x0, left + 4, 0.01f) << "row at " << r.top;
        for (std::size_t i = r.first; i < r.first + r.count; ++i)
        {
            EXPECT_EQ(items[i].type, render_container::CONTAINER_ITEM_QUAD);
            EXPECT_NEAR(items[i].y0, r.top, 0.01f);
            EXPECT_NEAR(items[i].y1, r.top + 8, 0.01f);
            EXPECT_EQ(items[i].argb, r.argb) << "row at " << r.top;
            EXPECT_EQ(items[i].flags, 0x200100u);
        }
    }
}

// Sixty rows and the back row on the 240-pixel target: the row area is 1 - 2 border_y = 236 px,
// 29 lines of 8. Each step sets the selection and draws one frame.
TEST_F(Menus, TheScrollWindowFollowsTheSelection)
{
    ui_machine m;
    test_menu &menu = show_rows(m, numbered(60));
    ASSERT_EQ(menu.shown_lines(), 29);
    struct step
    {
        int selected;
        int first;       // first_shown after the frame
        int shown_items; // lines less one for each arrow
    } const steps[] = {
        {60, 32, 28}, // the last row: the window ends there, only the up arrow
        {32, 18, 27}, // onto the first visible line: recentred on it, both arrows
        {0, 0, 28},   // the first row: only the down arrow
        {27, 0, 28},  // the line just above the down arrow: no move
        {28, 1, 27},  // the down arrow's line: one row on, keeping it off both arrows
    };
    for (step const &s : steps)
    {
        menu.selection() = s.selected;
        m.frame();
        EXPECT_EQ(menu.first(), s.first) << "selected " << s.selected;
        EXPECT_EQ(menu.shown_items(), s.shown_items) << "selected " << s.selected;
    }
}

// PF_CUSTOM_ONLY draws no box and no row, and custom_render still gets the box worked out from
// the rows (three rows: 106 to 134 on the 240-pixel target).
TEST_F(Menus, CustomOnlyPassesTheBoxAndDrawsNothing)
{
    ui_machine m;
    test_menu &menu = show_rows(m, numbered(2));
    ASSERT_EQ(menu.custom_box.size(), 4u);
    std::vector<float> const drawn_box = menu.custom_box;
    EXPECT_NEAR(drawn_box[1] * 240, 106, 0.01f);
    EXPECT_NEAR(drawn_box[3] * 240, 134, 0.01f);
    menu.set_proc_flags(ui::menu::PF_CUSTOM_ONLY);
    // Emptied first, so that the comparison can only succeed if custom_render is called again in
    // the new mode. Without this the box from the frame before would still be there and prove
    // nothing.
    menu.custom_box.clear();
    m.frame();
    EXPECT_EQ(menu.custom_box, drawn_box);
    EXPECT_TRUE(drawn_items(m).empty());
}

// A menu over a special main menu draws that menu first, dimmed by a full quad of 0x72000000;
// over an ordinary menu nothing below is drawn.
TEST_F(Menus, MenusOverASpecialMainMenuDimIt)
{
    for (bool const special : {true, false})
    {
        ui_machine m;
        auto below = std::make_unique<test_menu>(m.ui(), m.container(), numbered(2));
        below->set_special_main_menu(special);
        show(m, std::move(below));
        // Counts what the lower menu draws by itself, as a measure for the second frame. The menu
        // pushed next has the same rows, so on its own it must need exactly as many primitives.
        std::size_t const alone = drawn_items(m).size();
        show_rows(m, numbered(2));
        std::vector<drawn> const items = drawn_items(m);
        // The quad is told from other primitives by its colour and by covering the whole 320 x 240
        // target. In the plain case the search has to reach the end of the list, and the count
        // shows that nothing of the lower menu was drawn either.
        auto const dim =
            std::find_if(items.begin(), items.end(),
                         [](drawn const &d)
                         { return d.argb == 0x72000000 && d.x0 == 0 && d.y0 == 0 && d.x1 == 320 && d.y1 == 240; });
        if (special)
        {
            ASSERT_NE(dim, items.end());
            // Everything of the menu below comes first, the dimming quad next.
            EXPECT_GE(std::size_t(dim - items.begin()), alone - 1);
        }
        else
        {
            EXPECT_EQ(dim, items.end());
            EXPECT_EQ(items.size(), alone) << "only the top menu, with as many primitives";
        }
    }
}

// A sub-text too wide for the container shows "..." and, on the selected row, the whole text in
// a box of its own: below the row when it fits within the row area's height, above it
// otherwise (the height compared, not the bottom). Sixty more rows fill 29 lines of 8 px, the
// row area from 4 px; alone with the back row the row area starts at 112 px.
TEST_F(Menus, AWideSubTextShowsWholeBelowOrAboveItsRow)
{
    std::string wide;
    for (int i = 0; i < 16; ++i)
        wide += "words ";
    // With sixty more rows the long row lies from 4 to 12 px, and the pop-up starts at 12. With
    // only the back row below it, the row area is 16 px high and starts at (240 - 16) / 2 = 112.
    // The pop-up does not fit into that height and so ends at 112.
    for (auto const &[extra, below, edge] : {std::tuple{60, true, 4 + 8.0f}, std::tuple{0, false, 112.0f}})
    {
        ui_machine m;
        show_rows(m,
                  [&wide, extra = extra](test_menu &rows)
                  {
                      rows.item_append("Long", wide, 0, ref(100));
                      numbered(extra)(rows);
                  });
        std::vector<drawn> boxes;
        // The menu's box and the pop-up are filled in the same colour, so the filter finds both.
        // They come in the order of drawing, the menu first, which makes the second one the
        // pop-up.
        for (drawn const &d : drawn_items(m))
            if (d.type == render_container::CONTAINER_ITEM_QUAD && d.argb == 0xef101030)
                boxes.push_back(d);
        ASSERT_EQ(boxes.size(), 2u) << "the menu's box and the pop-up's";
        if (below)
            EXPECT_NEAR(boxes[1].y0, edge, 0.01f) << "the pop-up starts under the row";
        else
            EXPECT_NEAR(boxes[1].y1, edge, 0.01f) << "the pop-up ends at the row's top";
    }
}

// "On" in any letter case is green, also on the selected row; an inverted row draws it in its
// third colour instead: the selected colour on the selected row, the clone colour elsewhere.
TEST_F(Menus, OnSubTextsAreGreenUnlessInverted)
{
    struct on_case
    {
        u32 flags;
        u32 selected, other;
    } const cases[] = {{0, 0xff00ff00, 0xff00ff00}, {ui::menu::ITEM_INVERT, 0xffffff00, 0xff808080}};
    for (on_case const &c : cases)
    {
        ui_machine m;
        test_menu &menu = show_rows(m,
                                    [&c](test_menu &rows)
                                    {
                                        rows.item_append("Sound", "oN", c.flags, ref(1));
                                        rows.item_append("Video", "on", c.flags, ref(2));
                                    });
        ASSERT_EQ(menu.selection(), 0);
        std::vector<drawn> const items = drawn_items(m);
        // Box, outline and highlight (6), "Sound" (5), "oN" (2), "Video" (5), "on" (2).
        ASSERT_GE(items.size(), 20u);
        // After the six primitives of box and highlight, "Sound" takes items 6 to 10 and "oN" 11
        // and 12. "Video" follows at 13 to 17 and "on" at 18 and 19. Sub-texts are thus drawn
        // straight after their own row's text, and one more character in a row would shift all
        // later indexes.
        for (std::size_t i : {11u, 12u})
            EXPECT_EQ(items[i].argb, c.selected) << std::hex << c.flags << " item " << i;
        for (std::size_t i : {18u, 19u})
            EXPECT_EQ(items[i].argb, c.other) << std::hex << c.flags << " item " << i;
    }
}

} // namespace
