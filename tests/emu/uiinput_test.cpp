#include "emu/uiinput.h"

#include "emu/config.h"
#include "emu/input.h"
#include "tests/support/inputtestmodule.h"
#include "emu/ioport.h"
#include "tests/support/layoutsystems.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "tests/support/renderaccess.h"

#include "lib/util/xmlfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using zelk::test::fake_host_clock;

// A started machine with a keyboard whose keys the test holds, and the fake clock.
class UiInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Devices join only while the machine initialises.
        m_layout.rig().rig().set_phase(machine_phase::INIT);
        auto &keys = m_keys.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        m_keys.add_standard_items(keys);
        m_layout.rig().rig().set_phase(machine_phase::RUNNING);
    }

    running_machine &machine() { return m_layout.machine(); }
    ui_input_manager &ui() { return machine().ui_input(); }
    fake_host_clock &clock() { return m_layout.rig().clock(); }
    void hold(input_item_id key, bool down) { m_keys.value(DEVICE_CLASS_KEYBOARD, 0, key) = down ? 1 : 0; }

    zelk::test::layout_machine m_layout;
    zelk::test::input_test_module m_keys;
};

TEST_F(UiInput, RepeatAtThreeSpeedsThenEverySpeed)
{
    osd_ticks_t const second = fake_host_clock::RATE;
    hold(ITEM_ID_ENTER, true);
    ui().frame_update();
    EXPECT_TRUE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    // The press is once; the first repeat comes 3 x 6 / 60 s later, then every 6 / 60 s.
    osd_ticks_t const first = second * 18 / 60;
    clock().advance(first - 1);
    EXPECT_FALSE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    clock().advance(1);
    EXPECT_TRUE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    EXPECT_FALSE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    clock().advance(second * 6 / 60);
    EXPECT_TRUE(ui().pressed_repeat(IPT_UI_SELECT, 6));

    // pressed reports a held key once.
    hold(ITEM_ID_TAB, true);
    ui().frame_update();
    EXPECT_TRUE(ui().pressed(IPT_UI_CONFIGURE));
    for (int i = 0; i < 3; ++i)
    {
        clock().advance(second);
        ui().frame_update();
        EXPECT_FALSE(ui().pressed(IPT_UI_CONFIGURE));
    }

    // Released at the repeat time: the sample says so and nothing is reported.
    clock().advance(second);
    hold(ITEM_ID_ENTER, false);
    EXPECT_FALSE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    EXPECT_FALSE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    // Out-of-range types read as never pressed.
    EXPECT_FALSE(ui().pressed(-1));
    EXPECT_FALSE(ui().pressed(IPT_COUNT));
}

TEST_F(UiInput, DefaultFileSettingsReachTheQueue)
{
    util::xml::file::ptr const doc = util::xml::file::string_read(
        "<input><port type=\"UI_SELECT\"><newseq type=\"standard\">KEYCODE_X</newseq></port></input>", nullptr);
    ASSERT_TRUE(doc);
    machine().ioport().load_config(config_type::DEFAULT, config_level::DEFAULT, doc->get_child("input"));

    // X now selects; the default key no longer does.
    osd_ticks_t const second = fake_host_clock::RATE;
    hold(ITEM_ID_ENTER, true);
    ui().frame_update();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    hold(ITEM_ID_ENTER, false);
    clock().advance(second);
    ui().frame_update();
    hold(ITEM_ID_X, true);
    ui().frame_update();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT));
    clock().advance(second);
    ui().frame_update();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT)) << "reported once while held";
    hold(ITEM_ID_X, false);
    clock().advance(second);
    ui().frame_update();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
}

TEST_F(UiInput, ResetAndDisabledPressesWaitForARelease)
{
    hold(ITEM_ID_ENTER, true);
    ui().frame_update();
    ui().reset();
    for (int i = 0; i < 2; ++i)
    {
        ui().frame_update();
        EXPECT_FALSE(ui().pressed(IPT_UI_SELECT)) << "held across the reset";
    }
    hold(ITEM_ID_ENTER, false);
    ui().frame_update();
    hold(ITEM_ID_ENTER, true);
    ui().frame_update();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT));

    // Disabled: nothing reads as pressed; enabled again, the held key is a new press.
    ui().set_presses_enabled(false);
    ui().frame_update();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    EXPECT_FALSE(ui().presses_enabled());
    ui().set_presses_enabled(true);
    ui().frame_update();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT));

    // A key already held when marked is not a new press... until its repeat time comes.
    hold(ITEM_ID_ESC, true);
    ui().frame_update();
    ui().mark_all_as_pressed();
    EXPECT_FALSE(ui().pressed(IPT_UI_CANCEL));
}

TEST_F(UiInput, APressTheHostSawCountsOnceThoughReleasedBeforeTheSample)
{
    osd::input_device &keys = *m_keys.device(DEVICE_CLASS_KEYBOARD, 0).device;
    input_code const enter(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_ENTER);
    osd_ticks_t const second = fake_host_clock::RATE;
    auto const frame = [&]
    {
        clock().advance(second);
        ui().frame_update();
    };

    // Down and up between two samples: seen once, for one frame; what the ports read never sees it.
    keys.switch_pressed(ITEM_ID_ENTER);
    EXPECT_FALSE(machine().ioport().type_pressed(IPT_UI_SELECT));
    EXPECT_FALSE(machine().input().code_pressed(enter));
    frame();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT));
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    EXPECT_FALSE(machine().ioport().type_pressed(IPT_UI_SELECT));
    frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT)) << "gone once reported";
    keys.switch_pressed(ITEM_ID_ENTER);
    frame();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT)) << "the next tap counts again";
    frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));

    // Not asked about in its frame (a typed character took the menu's turn): still there at the
    // next, once; unasked for 30 samples after its own, it is dropped.
    keys.switch_pressed(ITEM_ID_ENTER);
    frame();
    frame();
    EXPECT_TRUE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    EXPECT_FALSE(ui().pressed_repeat(IPT_UI_SELECT, 6));
    frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    keys.switch_pressed(ITEM_ID_ENTER);
    for (int i = 0; i < 31; ++i)
        frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));

    // A press that is still held counts once, not again for its own event.
    hold(ITEM_ID_ENTER, true);
    keys.switch_pressed(ITEM_ID_ENTER);
    frame();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT));
    frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    hold(ITEM_ID_ENTER, false);
    frame();
    // Seen held at one sample only and not asked about then: reported at the next all the same.
    hold(ITEM_ID_ENTER, true);
    keys.switch_pressed(ITEM_ID_ENTER);
    frame();
    hold(ITEM_ID_ENTER, false);
    frame();
    EXPECT_TRUE(ui().pressed(IPT_UI_SELECT));
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    frame();

    // A reset forgets a tap not yet sampled, as does a sample with presses disabled.
    keys.switch_pressed(ITEM_ID_ENTER);
    ui().reset();
    frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));
    ui().set_presses_enabled(false);
    keys.switch_pressed(ITEM_ID_ENTER);
    frame();
    ui().set_presses_enabled(true);
    frame();
    EXPECT_FALSE(ui().pressed(IPT_UI_SELECT));

    // Items that are no switch, or not there, are passed over.
    keys.switch_pressed(ITEM_ID_XAXIS);
    keys.switch_pressed(ITEM_ID_INVALID);
    keys.switch_pressed(input_item_id(ITEM_ID_ABSOLUTE_MAXIMUM + 1));
    frame();
    for (int type = int(IPT_UI_FIRST) + 1; type < int(IPT_UI_LAST); ++type)
        EXPECT_FALSE(ui().pressed(type)) << type;

    // With the keyboards merged, a second keyboard's tap is the sequences' key of index 0.
    m_layout.rig().rig().set_phase(machine_phase::INIT);
    auto &second_keys = m_keys.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "More keys");
    m_keys.add_standard_items(second_keys);
    m_layout.rig().rig().set_phase(machine_phase::RUNNING);
    second_keys.device->switch_pressed(ITEM_ID_TAB);
    frame();
    EXPECT_TRUE(ui().pressed(IPT_UI_CONFIGURE));
}

TEST_F(UiInput, RingHoldsOneHundredTwentySeven)
{
    render_target *const target = reinterpret_cast<render_target *>(0x1000); // only compared
    for (int i = 0; i < 127; ++i)
        EXPECT_TRUE(ui().push_event(ui_event{ui_event::type::IME_CHAR, target, 0, 0, 0, char32_t('a' + i % 26)}));
    ui_event extra{ui_event::type::MOUSE_MOVE, target, 7, 9};
    EXPECT_FALSE(ui().push_event(extra)) << "the 128th";
    s32 x = 0, y = 0;
    EXPECT_EQ(target, ui().find_mouse(&x, &y, nullptr)) << "a dropped move still moves the pointer";
    EXPECT_EQ(7, x);
    EXPECT_EQ(9, y);
    ui_event event;
    for (int i = 0; i < 127; ++i)
    {
        ASSERT_TRUE(ui().pop_event(&event));
        EXPECT_EQ(char32_t('a' + i % 26), event.ch);
    }
    event = ui_event{ui_event::type::MOUSE_WHEEL, target, 5, 6, 7, U'x', 8, 9};
    EXPECT_FALSE(ui().pop_event(&event));
    EXPECT_EQ(ui_event::type::NONE, event.event_type);
    EXPECT_EQ(nullptr, event.target);
    EXPECT_EQ(0u, event.ch);
    EXPECT_EQ(0, event.mouse_x);
    // The ring wraps: after the drain, 127 fit again.
    for (int i = 0; i < 127; ++i)
        EXPECT_TRUE(ui().push_event(ui_event{ui_event::type::WINDOW_FOCUS, target}));
    EXPECT_FALSE(ui().push_event(ui_event{ui_event::type::WINDOW_FOCUS, target}));
    ui().reset();
    EXPECT_FALSE(ui().pop_event(&event)) << "reset empties the queue";
}

TEST_F(UiInput, PushersFillTheirFieldsAndThePointerState)
{
    auto *const a = reinterpret_cast<render_target *>(0x1000);
    auto *const b = reinterpret_cast<render_target *>(0x2000);
    ui().push_mouse_move_event(a, 3, 4);
    ui().push_mouse_down_event(a, 3, 4);
    ui().push_mouse_wheel_event(a, 5, 6, -120, 3);
    ui().push_char_event(a, U'€');
    ui().push_mouse_leave_event(b); // not the current target
    bool down = false;
    s32 x = 0, y = 0;
    EXPECT_EQ(a, ui().find_mouse(&x, &y, &down));
    EXPECT_EQ(3, x);
    EXPECT_TRUE(down);
    ui().push_mouse_up_event(a, 3, 4);
    ui().push_mouse_leave_event(a);
    EXPECT_EQ(nullptr, ui().find_mouse(&x, &y, &down));
    EXPECT_EQ(-1, x);
    EXPECT_EQ(-1, y);
    EXPECT_FALSE(down);
    ui().push_window_focus_event(a);
    ui().push_mouse_rdown_event(a, 1, 2);
    ui().push_mouse_double_click_event(a, 8, 9);

    struct expected
    {
        ui_event::type type;
        render_target *target;
        s32 x, y;
        char32_t ch;
        s16 delta;
        s32 lines;
    };
    using t = ui_event::type;
    expected const rows[] = {
        {t::MOUSE_MOVE, a, 3, 4, 0, 0, 0},     {t::MOUSE_DOWN, a, 3, 4, 0, 0, 0},
        {t::MOUSE_WHEEL, a, 5, 6, 0, -120, 3}, {t::IME_CHAR, a, 0, 0, U'€', 0, 0},
        {t::MOUSE_LEAVE, b, 0, 0, 0, 0, 0},    {t::MOUSE_UP, a, 3, 4, 0, 0, 0},
        {t::MOUSE_LEAVE, a, 0, 0, 0, 0, 0},    {t::WINDOW_FOCUS, a, 0, 0, 0, 0, 0},
        {t::MOUSE_RDOWN, a, 1, 2, 0, 0, 0},    {t::MOUSE_DOUBLE_CLICK, a, 8, 9, 0, 0, 0},
    };
    for (expected const &row : rows)
    {
        ui_event event;
        ASSERT_TRUE(ui().pop_event(&event));
        EXPECT_EQ(row.type, event.event_type);
        EXPECT_EQ(row.target, event.target);
        EXPECT_EQ(row.x, event.mouse_x);
        EXPECT_EQ(row.y, event.mouse_y);
        EXPECT_EQ(row.ch, event.ch);
        EXPECT_EQ(row.delta, event.zdelta);
        EXPECT_EQ(row.lines, event.num_lines);
        EXPECT_EQ(0u, event.extra);
    }
}

// A view of two squares side by side, the left one bound to "dev:in" bit 0.
std::string const s_click_layout = zelk::test::layout_text(
    "<element name=\"e\"><rect><color red=\"1\"/></rect></element>"
    "<view name=\"Click\">"
    "<element ref=\"e\" inputtag=\"dev:in\" inputmask=\"0x01\"><bounds x=\"0\" y=\"0\" width=\"10\" "
    "height=\"10\"/></element>"
    "<element ref=\"e\"><bounds x=\"10\" y=\"0\" width=\"10\" height=\"10\"/></element>"
    "</view>");

TEST_F(UiInput, HoldingTheButtonOnAClickableItemPressesItsField)
{
    render_target &target = *machine().render().target_alloc(nullptr, RENDER_CREATE_HIDDEN);
    // Bound and made current: the view lists its clickable items as it is recomputed.
    zelk::test::render_target_access(target).add_layout(m_layout.root(), m_layout.document(s_click_layout));
    ASSERT_STREQ("Click", target.view_name(target.view()));
    target.set_bounds(200, 100, 1.0f);
    ioport_field &field = *machine().ioport().port(":dev:in")->field(0x01);

    ui().push_mouse_move_event(&target, 50, 50);
    ui().frame_update();
    EXPECT_FALSE(field.digital_value()) << "the button is up";
    EXPECT_EQ(&field, ui().find_mouse_field()) << "found without the button";
    ui().push_mouse_down_event(&target, 50, 50);
    ui().frame_update();
    EXPECT_TRUE(field.digital_value());
    ui().push_mouse_move_event(&target, 150, 50); // onto the plain square
    EXPECT_TRUE(field.digital_value()) << "decided at the next frame";
    ui().frame_update();
    EXPECT_FALSE(field.digital_value());
    EXPECT_EQ(nullptr, ui().find_mouse_field());
    ui().push_mouse_move_event(&target, 50, 50);
    ui().frame_update();
    EXPECT_TRUE(field.digital_value());
    ui().push_mouse_up_event(&target, 50, 50);
    EXPECT_TRUE(field.digital_value());
    ui().frame_update();
    EXPECT_FALSE(field.digital_value());
    machine().render().target_free(&target);
}

} // namespace
