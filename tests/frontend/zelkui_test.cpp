// The front end's user interface, frame by frame on a started machine: what every frame draws
// around the handler, the pop-up and counter timing, the start-up text, frame skipping, the
// natural keyboard's non-character keys, and the in-game handler's keys.
#include "frontend/zelkui.h"

#include "devices/imagedev/cassette.h"
#include "frontend/ui/confirmquit.h"
#include "frontend/ui/mainmenu.h"
#include "frontend/ui/menu.h"
#include "frontend/ui/sliders.h"
#include "frontend/ui/statemenu.h"

#include "emu/emuopts.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/render/render.h"
#include "emu/rewind.h"
#include "emu/save.h"
#include "emu/render/rendfont.h"
#include "emu/sound.h"
#include "emu/speaker.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdlib.h"

#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/sounddevices.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfbclipboard.h"
#include "tests/support/uirig.h"

#include "frontend/cheat.h"
#include "tests/support/uisystems.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

using namespace zelk::test;

namespace
{

// One item of a container, copied so that the numbers can be checked after the walk. The texture
// is the item's own pointer, not a copy, so it says whether a texture is set and nothing about how
// long that texture lives.
struct drawn
{
    u8 type;
    render_bounds bounds;
    u32 argb;
    u32 flags;
    render_texture *texture;
};

// Rounding, not truncation, brings a colour that began as bytes back to the same bytes: 0xc0 / 255
// is about 0.753, and times 255 it rounds to 192 again. Channels have to lie between 0 and 1,
// since nothing is clamped and a larger value would spill into its neighbour.
u32 to_argb(render_color const &c)
{
    auto const channel = [](float v) { return u32(std::lround(v * 255.0f)); };
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// The items come out in list order, and the tests lean on that: a box's fill is looked for at the
// front, its outline straight after, and the mouse arrow at the back.
std::vector<drawn> items(render_container &container)
{
    std::vector<drawn> result;
    for (render_container::item const *item = container.items().first(); item; item = item->next())
        result.push_back({item->type(), item->bounds(), to_argb(item->color()), item->flags(), item->texture()});
    return result;
}

// The settings keep the address of the driver, so it has to outlive the machine. With no options
// function given, the member stays an empty std::function.
ui_machine::settings system(game_driver const &driver, std::function<void(emu_options &)> options = {})
{
    ui_machine::settings how;
    how.system = &driver;
    how.options = std::move(options);
    return how;
}

// A constant tone into a speaker: the compressor settles at 1 / peak.
ui_machine::settings tone(float peak)
{
    ui_machine::settings how;
    how.options = [](emu_options &options)
    {
        options.set_value("speaker_report", 1, OPTION_PRIORITY_CMDLINE);
        options.set_value("compressor", 0, OPTION_PRIORITY_CMDLINE);
    };
    // The peak is captured by value because this function is called later, when the machine's
    // configuration is built and tone() has long returned.
    how.configure = [peak](machine_config &config, device_t &owner)
    {
        // Casting to a reference makes a device of the wrong class throw std::bad_cast here, where
        // a pointer cast would hand on a null.
        auto &speaker =
            dynamic_cast<speaker_device &>(config.add_device(SPEAKER.create(config, "mono", &owner, 0), &owner));
        speaker.front_center();
        auto &source = dynamic_cast<test_sound_source &>(
            config.add_device(TEST_SOUND_SOURCE.create(config, "tone", &owner, 0), &owner));
        source.m_data = {{peak}};
        // A gain of 1.0 lets the peak reach the speaker unchanged, which the widths expected by
        // the border test depend on.
        source.add_route(0, speaker, 1.0);
    };
    return how;
}

class UiFrames : public ::testing::Test
{
protected:
    // The pop-up text is static, so it is shared by all machines in the process and outlives them.
    // Clearing it before the test body builds its machine keeps a text left by an earlier test out
    // of the comparisons.
    UiFrames() { zelk_ui_manager::messagebox_poptext.clear(); }
};

TEST_F(UiFrames, PauseDimsThePictureByPauseBrightness)
{
    struct row
    {
        char const *brightness;
        u32 alpha;
    };
    // Truncated: (1 - 0.65) x 255 = 89.25 gives 89; full brightness still adds a clear quad.
    for (row const &r : {row{"0.65", 0x59}, row{"1.0", 0x00}, row{"0.0", 0xff}})
    {
        SCOPED_TRACE(r.brightness);
        ui_machine m(system(driver_uiplain, [&r](emu_options &options)
                            { options.set_value("pause_brightness", r.brightness, OPTION_PRIORITY_CMDLINE); }));
        m.frame();
        EXPECT_TRUE(items(m.container()).empty()) << "running: nothing drawn";
        m.machine().pause();
        m.frame();
        std::vector<drawn> const drawn_items = items(m.container());
        ASSERT_EQ(drawn_items.size(), 1u);
        EXPECT_EQ(drawn_items[0].type, render_container::CONTAINER_ITEM_QUAD);
        // The shift leaves red, green and blue at zero, so this checks for black as well as for
        // the alpha: 0x59 has to give 0x59000000.
        EXPECT_EQ(drawn_items[0].argb, r.alpha << 24);
        EXPECT_EQ(drawn_items[0].bounds.x0, 0.0f);
        EXPECT_EQ(drawn_items[0].bounds.y1, 1.0f);
        EXPECT_EQ(drawn_items[0].flags, 0x100u);
    }
}

TEST_F(UiFrames, OverdriveBorderWidthFollowsTheCompressor)
{
    struct row
    {
        float peak;
        float width; // 0: no border
    };
    // Scale 0.95: (1 - 0.95) x 0.4 = 0.02, under 0.15, plus 0.05; scale 0.5 gives 0.2.
    for (row const &r : {row{1.0f / 0.95f, 0.07f}, row{2.0f, 0.2f}, row{1.0f, 0.0f}})
    {
        SCOPED_TRACE(r.peak);
        ui_machine m(tone(r.peak));
        // The compressor works on sound that has been played, so emulated time has to pass before
        // the frame for its scale to settle.
        m.rig().run_until(attotime::from_msec(40));
        m.frame();
        std::vector<drawn> const quads = items(m.container());
        if (r.width == 0.0f)
        {
            // No border means no items at all, not four quads of zero width.
            EXPECT_TRUE(quads.empty());
            continue;
        }
        ASSERT_EQ(quads.size(), 4u);
        float const w = r.width;
        // The top and bottom strips take the full width and the sides fit between them, so the
        // translucent red does not overlap itself in the corners. At w = 0.2 the left strip covers
        // x from 0 to 0.2 and y from 0.2 to 0.8.
        render_bounds const expected[] = {{0, 0, 1, w}, {0, 1 - w, 1, 1}, {0, w, w, 1 - w}, {1 - w, w, 1, 1 - w}};
        for (std::size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(quads[i].argb, 0xc0ff0000u);
            EXPECT_NEAR(quads[i].bounds.x0, expected[i].x0, 1e-5);
            EXPECT_NEAR(quads[i].bounds.y0, expected[i].y0, 1e-5);
            EXPECT_NEAR(quads[i].bounds.x1, expected[i].x1, 1e-5);
            EXPECT_NEAR(quads[i].bounds.y1, expected[i].y1, 1e-5);
        }
    }
}

TEST_F(UiFrames, APopupEndsOnTheFirstFrameAtItsEndTick)
{
    ui_machine m;
    m.ui().popup_time(2, "%s %d", "two", 2);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "two 2");
    m.frame();
    EXPECT_FALSE(items(m.container()).empty());
    // Pop-ups are timed by the host clock, which the test replaces with a fake one counted in
    // ticks. Advancing by 2 x RATE - 1 stops one tick short of the end, without any real waiting.
    m.clock().advance(2 * fake_host_clock::RATE - 1);
    m.frame();
    EXPECT_FALSE(items(m.container()).empty()) << "one tick before the end";
    // This tick brings the total to exactly 2 x RATE. The pop-up is already gone then, so the end
    // tick itself is outside its time.
    m.clock().advance(1);
    m.frame();
    EXPECT_TRUE(items(m.container()).empty()) << "at the end tick";
    // A later, shorter pop-up replaces it and its time.
    m.ui().popup_time_string(1, "again");
    m.frame();
    EXPECT_FALSE(items(m.container()).empty());
    m.clock().advance(fake_host_clock::RATE);
    m.frame();
    EXPECT_TRUE(items(m.container()).empty());
}

TEST_F(UiFrames, ACancelledHandlerStillGetsThePopupAndArrowThenTheInGameHandler)
{
    ui_machine m;
    render_target *const target = m.machine().render().ui_target();
    ASSERT_NE(target, nullptr);
    // The move gives the pointer a place on the UI target and show_mouse() turns the arrow on.
    // Both come before the frame, along with the pop-up, so one frame has everything to draw.
    m.machine().ui_input().push_mouse_move_event(target, 10, 10);
    m.ui().show_mouse(true);
    m.ui().popup_time(5, "%s", "cancelled");
    int calls = 0;
    m.ui().set_handler(ui_callback_type::message, zelk_ui_manager::handler_callback_func(
                                                      [&calls](render_container &) -> u32
                                                      {
                                                          ++calls;
                                                          return zelk_ui_manager::HANDLER_CANCEL;
                                                      }));
    m.frame();
    EXPECT_EQ(calls, 1);
    // The cancel takes effect within the same frame: the in-game handler is already installed,
    // while the container still holds what was drawn around the cancelled one.
    EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal);
    std::vector<drawn> const drawn_items = items(m.container());
    ASSERT_GE(drawn_items.size(), 2u);
    // The pop-up's box, then its text, then the arrow: textured, alpha-blended and antialiased.
    EXPECT_EQ(drawn_items.back().flags, 0x1100u);
    EXPECT_NE(drawn_items.back().texture, nullptr);
    EXPECT_EQ(drawn_items.back().argb, u32(m.ui().colors().text_color()));
    // The product is formed in double and narrowed at the end, so that the expected height is
    // rounded once, not at each step.
    float const size = float(0.6 * double(m.ui().get_line_height()));
    EXPECT_FLOAT_EQ(drawn_items.back().bounds.y1 - drawn_items.back().bounds.y0, size);
    m.frame();
    EXPECT_EQ(calls, 1) << "the in-game handler is in place";
    EXPECT_EQ(m.ui().handler_result(), 0u);
}

TEST_F(UiFrames, StartupTextRedrawsAtMostFourTimesASecondUnlessForced)
{
    ui_machine m;
    m.ui().set_startup_text("one", true);
    // Counted after the forced draw, so the figure is a base to which the later redraws are added.
    int const first = m.frames_drawn();
    m.advance(0.3);
    // At 0.3 s since the last draw the quarter second is over, so "two" is drawn. "three" follows
    // at the same instant on the fake clock and is not, which leaves the count at first + 1.
    m.ui().set_startup_text("two", false);
    m.ui().set_startup_text("three", false);
    EXPECT_EQ(m.frames_drawn(), first + 1) << "twice within a quarter second: once";
    // The text is stored even when the redraw is skipped, so the next frame that is drawn shows
    // the latest one.
    EXPECT_EQ(zelk_ui_manager::messagebox_text, "three");
    m.ui().set_startup_text("four", true);
    m.ui().set_startup_text("five", true);
    // The two forced calls come with no time between them and still draw once each, on top of the
    // one before: first + 1 + 2.
    EXPECT_EQ(m.frames_drawn(), first + 3);
}

TEST_F(UiFrames, FrameskipStepsWrapThroughAutomatic)
{
    struct row
    {
        // Here -1 stands for automatic and 0 to 10 are the fixed steps. Together they form a ring:
        // up from 10 goes to -1, and down from -1 goes to 10.
        int from;
        bool increase;
        int to;
    };
    ui_machine m;
    for (row const &r : {row{-1, true, 0}, row{10, true, -1}, row{-1, false, 10}, row{0, false, -1}, row{4, true, 5}})
    {
        SCOPED_TRACE(std::to_string(r.from) + (r.increase ? " up" : " down"));
        m.machine().video().set_frameskip(r.from);
        // A temporary display started by the row before would still be running, as no time passes
        // between rows. Ending it here makes the check below prove that this step started one.
        m.ui().set_show_fps(false);
        r.increase ? m.ui().increase_frameskip() : m.ui().decrease_frameskip();
        EXPECT_EQ(m.machine().video().frameskip(), r.to);
        EXPECT_TRUE(m.ui().show_fps()) << "shown for two seconds";
    }
    // The last step was taken at this same clock time, so two seconds on is exactly the end of its
    // display, and the counter is already off there.
    m.advance(2.0);
    EXPECT_FALSE(m.ui().show_fps_counter());
}

TEST_F(UiFrames, TemporaryFrameRateDisplay)
{
    ui_machine m;
    m.ui().set_show_fps(true);
    // Asked for while the permanent display is on, so the request is dropped and not kept for
    // later. That is why switching the permanent display off on the next line leaves nothing
    // showing.
    m.ui().show_fps_temp(2.0);
    m.ui().set_show_fps(false);
    EXPECT_FALSE(m.ui().show_fps()) << "no temporary display started under the permanent one";
    m.ui().show_fps_temp(2.0);
    m.ui().set_show_fps(false);
    EXPECT_FALSE(m.ui().show_fps()) << "turning it off ends a temporary display";

    // Spans that are not positive and finite start nothing; a huge one saturates.
    for (double seconds : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
    {
        m.ui().show_fps_temp(seconds);
        EXPECT_FALSE(m.ui().show_fps()) << seconds;
    }
    // So many seconds do not fit a tick count. The end time stays at the largest value and does
    // not wrap into the past, so the counter is still on after a million seconds.
    m.ui().show_fps_temp(1e300);
    m.advance(1e6);
    EXPECT_TRUE(m.ui().show_fps_counter());

    // The counter's text is the video manager's, right-aligned at the top.
    m.ui().set_show_fps(true);
    m.frame();
    std::vector<drawn> const drawn_items = items(m.container());
    ASSERT_FALSE(drawn_items.empty());
    EXPECT_EQ(drawn_items.front().argb, 0xff000000u) << "black behind the characters";
    EXPECT_EQ(drawn_items.front().bounds.y0, 0.0f);
    EXPECT_NEAR(drawn_items.back().bounds.x1, 1.0f, 0.01f);
}

TEST_F(UiFrames, AHeldNonCharacterKeyIsPostedOncePerPress)
{
    ui_machine m(system(driver_uikbd));
    std::u32string typed;
    natural_keyboard &keyboard = m.machine().natkeyboard();
    // These delegates take the place of the system's own input. The first records the characters
    // and returns their count, which reports all of them as taken; the other two accept any
    // character and report an empty queue, so nothing is held back.
    keyboard.configure(natural_keyboard::ioport_queue_chars_delegate(
                           [&typed](char32_t const *chars, std::size_t count)
                           {
                               typed.append(chars, count);
                               return int(count);
                           }),
                       natural_keyboard::ioport_accept_char_delegate([](char32_t) { return true; }),
                       natural_keyboard::ioport_charqueue_empty_delegate([] { return true; }));
    m.key(ITEM_ID_F1, true);
    // Five calls during one press may post one character. The call made after the key goes up is
    // needed as well: it lets the interface see the release, without which the next press would
    // look like the old one still held.
    for (int i = 0; i < 5; ++i)
        m.ui().process_natural_keyboard();
    m.key(ITEM_ID_F1, false);
    m.ui().process_natural_keyboard();
    m.key(ITEM_ID_F1, true);
    m.ui().process_natural_keyboard();
    // F1 is still down when this character arrives. The expected string therefore also shows that
    // handling an ordinary character does not post the held key again.
    m.machine().ui_input().push_char_event(m.machine().render().ui_target(), U'\u00e9');
    m.ui().process_natural_keyboard();
    // Posted characters are passed on as emulated time runs, so the machine runs for a second
    // before the string is compared.
    m.rig().run_until(attotime::from_seconds(1));
    // A key without a character is posted as a code in a range of its own: the start of the range
    // plus the key's item number.
    char32_t const f1 = char32_t(UCHAR_ZELKKEY_BEGIN) + ITEM_ID_F1;
    EXPECT_EQ(typed, (std::u32string{f1, f1, U'\u00e9'}));
}

// The keys, one frame each, on the default sequences of the test keyboard.
class UiKeys : public UiFrames
{
};

TEST_F(UiKeys, CancelQuitsAtOnceWithoutConfirmationAndConfigureWithItOnlyQuits)
{
    ui_machine m;
    EXPECT_EQ(m.press(ITEM_ID_ESC), 0u);
    EXPECT_TRUE(m.machine().exit_pending());
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");

    ui_machine both;
    // Both keys are down on one frame. The cancel key wins, and the empty pop-up text is the sign
    // that the handler did not go on to the configure key's work.
    both.key(ITEM_ID_TAB, true);
    both.key(ITEM_ID_ESC, true);
    both.frame();
    EXPECT_TRUE(both.machine().exit_pending());
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "") << "no menu path ran";
}

TEST_F(UiKeys, MenuKeysOpenTheirMenus)
{
    // A key, whether shift is held with it, the value the handler returns, and a test on the menu
    // left on top of the stack. The test may be handed a null pointer: a dynamic_cast of null
    // gives null, so the row fails with no crash.
    struct row
    {
        input_item_id key;
        bool shift;
        u32 result;
        std::function<bool(ui::menu *)> is_expected;
    };
    // Tab (configure), the on-screen display (`), save (shift F7) and load state (F7).
    for (row const &r :
         {row{ITEM_ID_TAB, false, 0, [](ui::menu *top) { return dynamic_cast<ui::menu_main *>(top) != nullptr; }},
          row{ITEM_ID_TILDE, false, 1,
              [](ui::menu *top)
              {
                  auto *sliders = dynamic_cast<ui::menu_sliders *>(top);
                  return sliders && sliders->hidden() && sliders->is_single_use();
              }},
          row{ITEM_ID_F7, true, 2, [](ui::menu *top) { return dynamic_cast<ui::menu_save_state *>(top) != nullptr; }},
          row{ITEM_ID_F7, false, 1, [](ui::menu *top) { return dynamic_cast<ui::menu_load_state *>(top) != nullptr; }}})
    {
        SCOPED_TRACE(r.key);
        // Each row gets a new machine, because an open menu replaces the in-game handler and would
        // receive the next row's key itself.
        ui_machine m;
        // Save and load share F7 and differ by shift alone, so shift is set either way before the
        // key goes down.
        m.key(ITEM_ID_LSHIFT, r.shift);
        EXPECT_EQ(m.press(r.key), r.result);
        EXPECT_EQ(m.ui().handler_type(), ui_callback_type::menu);
        EXPECT_TRUE(r.is_expected(ui::menu::get_global_state(m.ui()).top()));
        EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");
        EXPECT_FALSE(m.machine().exit_pending());
    }
    ui_machine confirm(system(driver_uiplain, [](emu_options &options)
                              { options.set_value("confirm_quit", 1, OPTION_PRIORITY_CMDLINE); }));
    // With the option on, the same key that quits at once in the test above opens a menu, and no
    // exit is pending until that menu is answered.
    confirm.press(ITEM_ID_ESC);
    EXPECT_NE(dynamic_cast<ui::menu_confirm_quit *>(ui::menu::get_global_state(confirm.ui()).top()), nullptr);
    EXPECT_FALSE(confirm.machine().exit_pending());
}

TEST_F(UiKeys, PauseAndSingleStep)
{
    ui_machine m;
    m.press(ITEM_ID_P);
    EXPECT_TRUE(m.machine().paused());
    m.frame();
    // Shift P: a snapshot for rewinding, one frame run, paused again at the next call.
    m.key(ITEM_ID_LSHIFT, true);
    m.key(ITEM_ID_P, true);
    m.frame();
    m.key(ITEM_ID_P, false);
    m.key(ITEM_ID_LSHIFT, false);
    // The step is spread over two handler calls. This one resumes the machine and sets the
    // single-step flag; the next finds the flag, pauses again and clears it. In between the
    // machine runs its one frame.
    EXPECT_FALSE(m.machine().paused());
    EXPECT_TRUE(m.ui().single_step());
    m.frame();
    EXPECT_TRUE(m.machine().paused());
    EXPECT_FALSE(m.ui().single_step());
    m.press(ITEM_ID_P);
    EXPECT_FALSE(m.machine().paused());
}

// Two single steps capture two states; the rewind key loads the one before the last.
TEST_F(UiKeys, RewindKeyStepsBackToTheEarlierCapture)
{
    ui_machine m(
        system(driver_uiplain, [](emu_options &options) { options.set_value("rewind", 1, OPTION_PRIORITY_CMDLINE); }));
    // Registrations close as the machine's start closes them, after the rig's run timer joins.
    m.rig().run_until(attotime::from_msec(1));
    m.machine().save().allow_registration(false);
    rewinder const &rewind = m.machine().save().rewind();
    ASSERT_TRUE(rewind.enabled());
    // Shift has to be down before the pause key and is let go afterwards, so that the next plain
    // key is not taken as shifted. The 20 ms that follow let the step run, so the second capture
    // is of a later time than the first.
    auto const single_step = [&m]
    {
        m.key(ITEM_ID_LSHIFT, true);
        m.press(ITEM_ID_P);
        m.key(ITEM_ID_LSHIFT, false);
        m.rig().run_until(m.machine().time() + attotime::from_msec(20));
    };
    // A plain press first pauses the machine, so that both steps start from a pause.
    m.press(ITEM_ID_P);
    single_step();
    single_step();
    // The index counts from zero: two captures sit at 0 and 1, and the current one is the last.
    ASSERT_EQ(rewind.current_index(), 1);

    zelk_ui_manager::messagebox_poptext.clear();
    m.key(ITEM_ID_LSHIFT, true);
    m.press(ITEM_ID_TILDE);
    m.key(ITEM_ID_LSHIFT, false);
    EXPECT_EQ(rewind.current_index(), 0);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a "starts with" test that leaves the rest of the message open. The message counts from one:
    // index 0 is called state 1.
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext.rfind("Rewind state 1 loaded.", 0), 0u)
        << zelk_ui_manager::messagebox_poptext;
    // The on-screen display is on the same key without shift, so the handler type shows that the
    // shifted key was not also taken as the plain one.
    EXPECT_EQ(m.ui().handler_type(), ui_callback_type::normal) << "not the on-screen display";
}

TEST_F(UiKeys, GraphicsKeyPausesARunningMachineAndTheViewerResumesIt)
{
    // Paused before the key: it stays paused, result 1.
    ui_machine paused(system(driver_uigfx));
    paused.machine().pause();
    EXPECT_EQ(paused.press(ITEM_ID_F4), 1u);
    EXPECT_EQ(paused.ui().handler_type(), ui_callback_type::viewer);
    // The viewer counts as an active menu although its handler type is its own.
    EXPECT_TRUE(paused.ui().is_menu_active());
    paused.frame();
    // In the viewer this key closes it and goes no further. The machine was paused before the
    // viewer opened, so the viewer has no pause of its own to undo.
    paused.press(ITEM_ID_ESC);
    EXPECT_EQ(paused.ui().handler_type(), ui_callback_type::normal);
    EXPECT_TRUE(paused.machine().paused());

    // Running: paused by the key, result 0, resumed when the viewer closes.
    ui_machine running(system(driver_uigfx));
    EXPECT_EQ(running.press(ITEM_ID_F4), 0u);
    EXPECT_TRUE(running.machine().paused());
    running.frame();
    EXPECT_EQ(running.ui().handler_type(), ui_callback_type::viewer);
    // The key that opened the viewer closes it too. This time the pause came from opening the
    // viewer, so closing lifts it.
    running.press(ITEM_ID_F4);
    EXPECT_EQ(running.ui().handler_type(), ui_callback_type::normal);
    EXPECT_FALSE(running.machine().paused());

    // Nothing to show: the viewer closes on its first frame.
    ui_machine empty;
    empty.key(ITEM_ID_F4, true);
    empty.frame();
    empty.key(ITEM_ID_F4, false);
    // The pause is made by the key, before anything is known about what there is to show. The
    // viewer finds that out on the next frame and has to undo the pause as it leaves.
    EXPECT_TRUE(empty.machine().paused());
    empty.frame();
    EXPECT_EQ(empty.ui().handler_type(), ui_callback_type::normal);
    EXPECT_FALSE(empty.machine().paused());
}

TEST_F(UiKeys, CountersProfilerAndFrameskip)
{
    ui_machine m;
    m.press(ITEM_ID_F11);
    EXPECT_TRUE(m.ui().show_fps());
    m.press(ITEM_ID_F11);
    EXPECT_FALSE(m.ui().show_fps());
    m.ui().show_fps_temp(2.0);
    // The key switches off whatever display is on. It does not turn a temporary one into a
    // permanent one.
    m.press(ITEM_ID_F11);
    EXPECT_FALSE(m.ui().show_fps()) << "a temporary display ends too";

    m.key(ITEM_ID_LSHIFT, true);
    m.press(ITEM_ID_F11);
    m.key(ITEM_ID_LSHIFT, false);
    EXPECT_TRUE(m.ui().show_profiler());

    m.machine().video().set_frameskip(3);
    m.press(ITEM_ID_F9);
    EXPECT_EQ(m.machine().video().frameskip(), 4);
    m.press(ITEM_ID_F8);
    EXPECT_EQ(m.machine().video().frameskip(), 3);
}

TEST_F(UiKeys, HardAndSoftResetAndBothOnOneFrame)
{
    // The machines count their resets from the end of their start.
    struct counted
    {
        counted()
        {
            ui_machine::settings how;
            // The start is held back so that the notifier can be added first. The start itself
            // resets the machine, and setting the counter to zero afterwards takes that out of the
            // count.
            how.start = false;
            m = std::make_unique<ui_machine>(how);
            m->machine().add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate([this] { ++resets; }));
            m->start();
            resets = 0;
        }
        // A soft reset is scheduled, not carried out in the key's handler, so emulated time has to
        // move on before it can be counted.
        void settle() { m->rig().run_until(m->machine().time() + attotime::from_msec(5)); }
        std::unique_ptr<ui_machine> m;
        int resets = 0;
    };

    // F3: a soft reset, run by the scheduler's timer; shift F3: a hard reset.
    counted soft;
    EXPECT_EQ(soft.m->press(ITEM_ID_F3), 0u);
    soft.settle();
    EXPECT_EQ(soft.resets, 1);
    EXPECT_FALSE(soft.m->machine().hard_reset_pending());
    soft.m->key(ITEM_ID_LSHIFT, true);
    soft.m->press(ITEM_ID_F3);
    EXPECT_TRUE(soft.m->machine().hard_reset_pending());

    // One key for both: both are scheduled on the same frame, and the keys after them are tested.
    counted both;
    osd::input_seq const f3(both.m->machine().input().code_from_itemid(ITEM_ID_F3));
    // With one unshifted key bound to all three, a single frame meets them together. The pause
    // stands in for the keys tested after the resets: the machine being paused below shows that
    // the handler did not stop at either reset.
    for (ioport_type const type : {IPT_UI_SOFT_RESET, IPT_UI_RESET_MACHINE, IPT_UI_PAUSE})
        both.m->machine().ioport().set_type_seq(type, 0, SEQ_TYPE_STANDARD, f3);
    both.m->press(ITEM_ID_F3);
    EXPECT_TRUE(both.m->machine().hard_reset_pending());
    EXPECT_TRUE(both.m->machine().paused());
    // The third binding paused the machine. It is resumed so that time can run and the scheduled
    // soft reset can happen, which it does once, although a hard reset is pending as well.
    both.m->machine().resume();
    both.settle();
    EXPECT_EQ(both.resets, 1);
}

TEST_F(UiKeys, ThrottleWithUnthrottleMuteMutesAndUnmutes)
{
    ui_machine::settings how;
    // The machine is built without being started so that the option is already set when its start
    // runs.
    how.start = false;
    ui_machine m(how);
    m.ui().options().set_value("unthrottle_mute", "1", OPTION_PRIORITY_CMDLINE);
    m.start();
    // The key toggles, so the starting side is set by hand. The first press then turns the
    // throttle off, whatever the options made of it.
    m.machine().video().set_throttled(true);
    m.press(ITEM_ID_F10);
    EXPECT_FALSE(m.machine().video().throttled());
    EXPECT_TRUE(m.machine().sound().ui_mute());
    m.frame();
    m.press(ITEM_ID_F10);
    EXPECT_TRUE(m.machine().video().throttled());
    EXPECT_FALSE(m.machine().sound().ui_mute());

    // Without the option the sound is left alone.
    ui_machine plain;
    plain.machine().video().set_throttled(true);
    plain.press(ITEM_ID_F10);
    EXPECT_FALSE(plain.machine().sound().ui_mute());
}

TEST_F(UiKeys, FastForwardWhileHeldAndTheCounterForHalfASecondAfter)
{
    ui_machine m;
    m.key(ITEM_ID_INSERT, true);
    for (int i = 0; i < 3; ++i)
    {
        m.frame();
        EXPECT_TRUE(m.machine().video().fastforward());
        m.advance(0.1);
    }
    m.key(ITEM_ID_INSERT, false);
    m.frame();
    EXPECT_FALSE(m.machine().video().fastforward());
    // Held frames fall at 0, 0.1 and 0.2 s and the release frame at 0.3 s, so the two checks come
    // at 0.6 s and 0.9 s. Half a second from the last held frame ends at 0.7 s, and from the
    // release at 0.8 s: either way between the checks.
    m.advance(0.3);
    EXPECT_TRUE(m.ui().show_fps_counter());
    m.advance(0.3);
    EXPECT_FALSE(m.ui().show_fps_counter());
}

// Two decks: the keys reach the first in device-tree order alone, change its transport bits
// only, and end the handler; without a deck the handler goes on to the pause key.
TEST_F(UiKeys, TapeKeysDriveTheFirstTapeDeck)
{
    ui_machine::settings decks;
    decks.configure = [](machine_config &config, device_t &owner)
    {
        config.add_device(CASSETTE.create(config, "tape1", &owner, 0), &owner);
        config.add_device(CASSETTE.create(config, "tape2", &owner, 0), &owner);
    };
    ui_machine m(decks);
    auto &first = dynamic_cast<cassette_image_device &>(*m.machine().root_device().subdevice("tape1"));
    auto &second = dynamic_cast<cassette_image_device &>(*m.machine().root_device().subdevice("tape2"));
    // With shift the deck is stopped, without it the deck plays. The motor and speaker bits in
    // "before" have to turn up again in "after": RECORD with the speaker off becomes PLAY with the
    // speaker still off.
    struct row
    {
        bool shift;
        int before;
        int after;
    };
    for (row const &r :
         {row{false, TAPE_STOPPED | TAPE_MOTOR_OFF, TAPE_PLAY | TAPE_MOTOR_OFF},
          row{false, TAPE_RECORD | TAPE_SPEAKER_OFF, TAPE_PLAY | TAPE_SPEAKER_OFF},
          row{true, TAPE_PLAY | TAPE_MOTOR_OFF, TAPE_STOPPED | TAPE_MOTOR_OFF}, row{true, TAPE_RECORD, TAPE_STOPPED}})
    {
        SCOPED_TRACE(r.before);
        // Both decks begin each row in the same state, so a key that also reached the second one
        // would show up as a change there.
        first.set_state(cassette_state(r.before));
        second.set_state(cassette_state(r.before));
        m.key(ITEM_ID_LSHIFT, r.shift);
        // The pause key is down on the same frame as the tape key. If the handler went on after
        // the tape key, the machine would be paused, so this tests where the handler ends.
        m.key(ITEM_ID_P, true);
        m.key(ITEM_ID_F2, true);
        EXPECT_EQ(m.frame(), 0u);
        EXPECT_FALSE(m.machine().paused()) << "the handler ended at the tape key";
        for (input_item_id const id : {ITEM_ID_LSHIFT, ITEM_ID_P, ITEM_ID_F2})
            m.key(id, false);
        m.frame();
        EXPECT_EQ(first.get_state(), r.after);
        EXPECT_EQ(second.get_state(), r.before);
        // The rows share one machine, and the next one checks that it is running, so a pause
        // picked up on the way is undone.
        if (m.machine().paused())
            m.machine().resume();
    }

    ui_machine none;
    none.key(ITEM_ID_P, true);
    none.key(ITEM_ID_F2, true);
    none.frame();
    EXPECT_TRUE(none.machine().paused());
}

TEST_F(UiKeys, AKeyboardSystemWithTheUiDisabledTestsOnlyTheToggle)
{
    ui_machine m(system(driver_uikbd));
    m.machine().set_ui_active(false);
    // Pause held while the interface is off: not acted on.
    m.key(ITEM_ID_P, true);
    EXPECT_EQ(m.frame(), 1u);
    EXPECT_FALSE(m.machine().paused());
    // The toggle turns it on, but the other keys wait for the next frame.
    m.key(ITEM_ID_SCRLOCK, true);
    // The pause key is still down here and is passed over: switching the interface on does not
    // make this frame test the rest of the keys.
    EXPECT_EQ(m.frame(), 1u);
    EXPECT_TRUE(m.machine().ui_active());
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "UI controls enabled\nUse SCRLOCK to toggle");
    EXPECT_FALSE(m.machine().paused());
    m.key(ITEM_ID_SCRLOCK, false);
    // The pause key has been down since the interface was off, but its press has not been tested
    // yet. On the first frame that looks at it, it counts as a new press and pauses the machine.
    EXPECT_EQ(m.frame(), 0u);
    EXPECT_TRUE(m.machine().paused());
    m.press(ITEM_ID_SCRLOCK);
    EXPECT_FALSE(m.machine().ui_active());
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "UI controls disabled\nUse SCRLOCK to toggle");

    // Without a keyboard the toggle is never tested.
    zelk_ui_manager::messagebox_poptext.clear();
    ui_machine plain;
    // The starting state is read, not assumed, since the point is that the key leaves it alone.
    bool const active = plain.machine().ui_active();
    plain.press(ITEM_ID_SCRLOCK);
    EXPECT_EQ(plain.machine().ui_active(), active);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");
}

TEST_F(UiKeys, SnapshotAndMovieKeysWriteIntoTheSnapshotFolder)
{
    // Declared before the machine and so destroyed after it: the folder is still there while the
    // machine shuts down and closes its files.
    temp_folder folder;
    ui_machine m(system(driver_uiplain, [&folder](emu_options &options)
                        { options.set_value("snapshot_directory", folder.str(), OPTION_PRIORITY_CMDLINE); }));
    m.rig().run_until(attotime::from_msec(50));
    m.press(ITEM_ID_F12);
    // Looks into subfolders as well, so the test does not depend on where below the snapshot
    // folder the picture goes. Folders add 0 to the sum and regular files add 1.
    auto const count = [&folder]
    {
        std::size_t files = 0;
        for (auto const &entry : std::filesystem::recursive_directory_iterator(folder.path()))
            files += entry.is_regular_file();
        return files;
    };
    EXPECT_EQ(count(), 1u);
    m.key(ITEM_ID_LSHIFT, true);
    m.press(ITEM_ID_F12);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "REC START (MNG)");
    // Shift is still down from before, so this is the same shifted key again: it starts a
    // recording when there is none and stops one that is running.
    m.press(ITEM_ID_F12);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "REC STOP");
}

TEST_F(UiKeys, GeneralInputSettingDropsNegatedCodes)
{
    ui_machine m;
    ioport_manager &ports = m.machine().ioport();
    input_manager &input = m.machine().input();
    auto const key = [&input](input_item_id id) { return input.code_from_itemid(id); };
    struct row
    {
        osd::input_seq seq;
        osd::input_seq shown;
    };
    // Fifteen keys and a "not" in the sixteenth place. Dropping a "not" normally takes the code
    // after it too, so this row checks the case in which there is no such code to reach for.
    osd::input_seq sixteen;
    for (int i = 0; i < 15; ++i)
        sixteen += key(ITEM_ID_A);
    sixteen += osd::input_seq::not_code;
    osd::input_seq fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += key(ITEM_ID_A);
    row const rows[] = {
        {osd::input_seq(key(ITEM_ID_SCRLOCK), osd::input_seq::not_code, key(ITEM_ID_LSHIFT)),
         osd::input_seq(key(ITEM_ID_SCRLOCK))},
        {osd::input_seq(key(ITEM_ID_TAB), osd::input_seq::or_code, key(ITEM_ID_F1)),
         osd::input_seq(key(ITEM_ID_TAB), osd::input_seq::or_code, key(ITEM_ID_F1))},
        // A not in the last slot has no code after it: dropped alone.
        {sixteen, fifteen},
    };
    for (row const &r : rows)
    {
        ports.set_type_seq(IPT_UI_TOGGLE_UI, 0, SEQ_TYPE_STANDARD, r.seq);
        // The setting is returned as text, so the expected sequence is put through the same naming
        // before the two are compared.
        EXPECT_EQ(m.ui().get_general_input_setting(IPT_UI_TOGGLE_UI, 0, SEQ_TYPE_STANDARD), input.seq_name(r.shown));
    }
    // Two empty names would also compare equal. The last row still holds fifteen keys, so its name
    // has to have something in it.
    EXPECT_EQ(m.ui().get_general_input_setting(IPT_UI_TOGGLE_UI, 0, SEQ_TYPE_STANDARD).empty(), false);
}

TEST_F(UiKeys, ImageDevicesShowTheirStatusNearTheTop)
{
    ui_machine m(system(driver_uiimage));
    m.frame();
    std::vector<drawn> const drawn_items = items(m.container());
    ASSERT_FALSE(drawn_items.empty());
    // The box: its fill in the background colour, then the outline, then one line of text.
    EXPECT_EQ(drawn_items[0].argb, u32(m.ui().colors().background_color()));
    float const box_center = (drawn_items[0].bounds.x0 + drawn_items[0].bounds.x1) * 0.5f;
    EXPECT_NEAR(box_center, 0.2f, 1e-4);
    EXPECT_LT(drawn_items[0].bounds.y1, 0.2f);
    m.ui().set_image_display_enabled(false);
    m.frame();
    EXPECT_TRUE(items(m.container()).empty());
}

// The paste key over the real clipboard: an X server of its own, SDL's video for the clipboard.
class UiPaste : public XvfbClipboardTest
{
};

TEST_F(UiPaste, ThePasteKeyTypesTheClipboardIntoAKeyboardSystem)
{
    ui_machine m(system(driver_uikbd));
    m.machine().set_ui_active(true);
    EXPECT_FALSE(m.ui().can_paste());
    // An empty clipboard: the key posts nothing.
    m.key(ITEM_ID_LSHIFT, true);
    // Shift with this key is paste; without shift the key is the interface toggle. Shift stays
    // down until after the real paste below.
    m.press(ITEM_ID_SCRLOCK);
    EXPECT_TRUE(m.machine().natkeyboard().empty());

    // xclip stays in the background to serve the selection after the command returns, so its
    // output is sent away from the command's own.
    ASSERT_EQ(run_command("printf aaa | xclip -i -selection clipboard >/dev/null 2>&1").status, 0);
    // xclip takes the selection on its own time.
    for (int tries = 0; tries < 300 && !m.ui().can_paste(); ++tries)
    {
        SDL_PumpEvents();
        osd_sleep(osd_ticks_per_second() / 100);
    }
    ASSERT_TRUE(m.ui().can_paste());
    EXPECT_EQ(m.press(ITEM_ID_SCRLOCK), 0u);
    m.key(ITEM_ID_LSHIFT, false);
    EXPECT_TRUE(m.machine().ui_active()) << "shifted, the toggle key is not pressed";
    ASSERT_FALSE(m.machine().natkeyboard().empty());

    // The queue types its three characters as key presses of the "A" field, one after another.
    ioport_port *const keys = m.machine().root_device().ioport("keys");
    ASSERT_NE(keys, nullptr);
    int presses = 0;
    bool down = false;
    attotime const step = attotime::from_msec(1);
    for (attotime until = m.machine().time() + step; until < attotime::from_seconds(2); until += step)
    {
        m.rig().run_until(until);
        bool const now = (keys->read() & 0x01) != 0;
        // Counts the moments at which the key goes down, not the time it is held: samples of up,
        // down, down, up, down make two. Three equal letters are counted as three only if the key
        // is seen up between them.
        presses += now && !down;
        down = now;
    }
    EXPECT_EQ(presses, 3);
    EXPECT_TRUE(m.machine().natkeyboard().empty());
}

} // namespace

namespace uitest
{
// An empty type used as a key for the session data. It sits in a named namespace so that its name
// in the error message can be spelled out in the test.
struct session_owner
{
};
} // namespace uitest

namespace
{

// A BDF font of the given pixel height in the folder, for "uifont".
std::string bdf_font(temp_folder const &folder, int height)
{
    // Only the file name is returned. The folder reaches the machine separately through
    // "fontpath", so both options have to be set for the font to be found.
    std::string const name = "f" + std::to_string(height) + ".bdf";
    std::string glyphs;
    // Two glyphs, each one row of eight set pixels. That is enough here, because the font's height
    // is taken from the bounding box in the header and not from the drawn shapes.
    for (int code : {'0', 'a'})
        glyphs += "STARTCHAR g\nENCODING " + std::to_string(code) + "\nDWIDTH 8 0\nBBX 8 1 0 0\nBITMAP\nFF\nENDCHAR\n";
    write_file(folder / name, "STARTFONT 2.1\nFONT test\nFONTBOUNDINGBOX 8 " + std::to_string(height) +
                                  " 0 -2\nCHARS 2\n" + glyphs + "ENDFONT\n");
    return name;
}

class UiMetrics : public UiFrames
{
};

TEST_F(UiMetrics, LineHeightSnapsToThePixelsOfTheFontAndTarget)
{
    // The font and target are heights in pixels, rows is the "font_rows" option, and height is a
    // line as a fraction of the target. In the first row, 600 / 25 gives lines of 24 pixels, 24 /
    // 15 is 1.6, and one times 15 pixels is 15 / 600 = 0.025.
    struct row
    {
        int font;
        int target;
        int rows;
        float height;
    };
    // 15 px on 600: 0.025 a line at one to one, 1.6 floored to 1. On 300: below 1/15, so one
    // to one. 30 px on 1080 at 30 rows: 1.2 gives 36 whole pixels.
    for (row const &r : {row{15, 600, 25, 0.025f}, row{15, 300, 25, 0.05f}, row{30, 1080, 30, 36.0f / 1080.0f}})
    {
        SCOPED_TRACE(r.font);
        temp_folder fonts;
        std::string const name = bdf_font(fonts, r.font);
        ui_machine m(system(driver_uiplain,
                            [&](emu_options &options)
                            {
                                options.set_value("fontpath", fonts.str(), OPTION_PRIORITY_CMDLINE);
                                options.set_value("uifont", name, OPTION_PRIORITY_CMDLINE);
                            }));
        // If the font file were not picked up, the heights below would be measured on some other
        // font, so the test stops here instead.
        ASSERT_EQ(m.ui().get_font().pixel_height(), r.font);
        m.machine().render().ui_target()->set_bounds(800, r.target);
        m.ui().options().set_value("font_rows", r.rows, OPTION_PRIORITY_CMDLINE);
        // The new row count takes effect through this call, which returns the unsnapped height. It
        // has to come before get_line_height(), which starts from that height.
        EXPECT_FLOAT_EQ(m.ui().update_target_font_height(), 1.0f / float(r.rows));
        EXPECT_FLOAT_EQ(m.ui().get_line_height(), r.height);
    }

    // Nothing to snap to: no UI target, or a font of no pixels, give the nominal height.
    ui_machine m;
    float const nominal = m.ui().target_font_height();
    // Clearing the font leaves it without a pixel height, so there is no pixel size to round to.
    // The scale of 2 still has to multiply the nominal height.
    m.ui().get_font().clear();
    EXPECT_FLOAT_EQ(m.ui().get_line_height(2.0f), 2.0f * nominal);
    ui_machine untargeted;
    untargeted.machine().render().target_free(untargeted.machine().render().ui_target());
    ASSERT_EQ(untargeted.machine().render().ui_target(), nullptr);
    EXPECT_FLOAT_EQ(untargeted.ui().get_line_height(), nominal);
}

TEST_F(UiMetrics, TextBoxesStayOnScreenAndMeasuringDrawsNothing)
{
    ui_machine m;
    zelk_ui_manager &ui = m.ui();
    render_container &container = m.container();
    // The border at the side of a box: a quarter of the nominal line height, times the aspect
    // because a unit of width and a unit of height are not the same length on screen.
    float const hborder = 0.25f * ui.target_font_height() * m.machine().render().ui_aspect(&container);

    // Pushed in until the border touches the edge.
    container.empty();
    // Centred on x = 0, half of the box would lie off the left edge. It is moved right until its
    // outer edge, border included, is at 0.
    ui.draw_text_box(container, "left", zelk_ui_manager::text_justify::LEFT, 0.0f, 0.5f, rgb_t(0xff000000));
    std::vector<drawn> box = items(container);
    ASSERT_GE(box.size(), 5u);
    EXPECT_FLOAT_EQ(box[0].bounds.x0, 0.0f);
    // The fill, then top, right, bottom and left lines of the border colour, 0.002 wide.
    EXPECT_EQ(box[0].type, render_container::CONTAINER_ITEM_QUAD);
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_EQ(box[i].type, render_container::CONTAINER_ITEM_LINE);
        EXPECT_EQ(box[i].argb, u32(ui.colors().border_color()));
    }
    container.empty();
    ui.draw_text_box(container, "right", zelk_ui_manager::text_justify::LEFT, 1.0f, 0.5f, rgb_t(0xff000000));
    EXPECT_FLOAT_EQ(items(container)[0].bounds.x1, 1.0f);

    // Wider than the container, asked for at the right edge: the right-bound position, running
    // off the left edge.
    ui::text_layout wide =
        ui.create_layout(container, 1.0f, zelk_ui_manager::text_justify::LEFT, zelk_ui_manager::word_wrapping::NEVER);
    // Enough letters to be at least 1.15 containers wide. At 0.02 a letter, 1.15 / 0.02 is 57.5,
    // rounded up to 58 letters or 1.16. Measuring the letter keeps the line too wide whatever font
    // is loaded.
    std::size_t const count = std::size_t(std::ceil(1.15f / wide.get_char_width(U'w', 1.0f)));
    wide.add_text(std::string(count, 'w'), ui::text_layout::char_style{rgb_t::white(), rgb_t(0), 1.0f});
    float const width = wide.actual_width();
    container.empty();
    ui.draw_text_box(container, wide, 1.0f, 0.5f, rgb_t(0xff000000));
    box = items(container);
    EXPECT_FLOAT_EQ(box[0].bounds.x1, 1.0f);
    // The text and a border on either side are laid out leftwards from the right edge, so the left
    // edge comes out below zero. A text of width 1.16 puts it under -0.16.
    EXPECT_NEAR(box[0].bounds.x0, 1.0f - width - 2.0f * hborder, 1e-5);

    container.empty();
    // No real measurement is negative, so an output that was not written would fail the
    // comparisons below.
    float measured_width = -1.0f, measured_height = -1.0f;
    ui.draw_text_full(container, "two\nlines", 0.1f, 0.1f, 1.0f, zelk_ui_manager::text_justify::LEFT,
                      zelk_ui_manager::word_wrapping::WORD, zelk_ui_manager::draw_mode::measure, rgb_t::white(),
                      rgb_t::black(), &measured_width, &measured_height);
    EXPECT_TRUE(items(container).empty());
    EXPECT_FLOAT_EQ(measured_height, 2.0f * ui.get_line_height());
    // The width of a text is that of its widest line, here the second.
    EXPECT_FLOAT_EQ(measured_width, ui.get_string_width("lines"));
}

TEST_F(UiMetrics, SessionDataIsMadeOnceAndKeepsItsType)
{
    ui_machine m;
    int &value = m.ui().get_session_data<uitest::session_owner, int>(7);
    EXPECT_EQ(value, 7);
    value = 9;
    // The data already exists, so the 1 is ignored. Reading back 9 also shows that the call
    // returned a reference to the stored value. The extra parentheses keep the comma between the
    // template arguments from splitting the macro's.
    EXPECT_EQ((m.ui().get_session_data<uitest::session_owner, int>(1)), 9);
    try
    {
        m.ui().get_session_data<uitest::session_owner, double>();
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "UI session data for uitest::session_owner holds another type\n");
    }
    // The machine's exit empties the store.
    m.ui().exit();
    // After the exit the same call builds the data anew from its argument. The reference taken at
    // the top belongs to the emptied store and must not be used from here on.
    EXPECT_EQ((m.ui().get_session_data<uitest::session_owner, int>(3)), 3);
}

} // namespace

namespace
{

class UiSettingsFiles : public UiFrames
{
protected:
    // A directory is listed in no fixed order, so the names are sorted before being compared.
    // Folders are listed by name too, but not entered.
    static std::vector<std::string> files_in(std::filesystem::path const &folder)
    {
        std::vector<std::string> names;
        for (auto const &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(UiSettingsFiles, UiIniIsReadWithItsErrorsAndEarlierValuesKept)
{
    ui_machine m;
    // Unknown names pass silently; a refused value stops nothing before it.
    write_file(m.folder() / "ui.ini", "# comment\nno_such_option 1\nui_text_color 12345678\nfont_rows 50\n"
                                      "ui_bg_color ef10\nskip_warnings 1\n");
    output_capture capture;
    m.ui().load_ui_options();
    EXPECT_EQ(capture.errors(), "**Error loading ui.ini**\n");
    // The 50 in the file is refused and the option keeps its value of 30. The lines on both sides
    // of it still take effect, as the checks below show.
    EXPECT_EQ(m.ui().options().int_value("font_rows"), 30);
    EXPECT_EQ(u32(m.ui().options().rgb_value("ui_text_color")), 0x12345678u);
    EXPECT_EQ(u32(m.ui().options().rgb_value("ui_bg_color")), 0xef101030u) << "the wrong length reads the default";
    EXPECT_EQ(m.ui().options().int_value("skip_warnings"), 1);

    // What is no regular file is named and passed over without being read (a FIFO would stall the
    // start); the defaults stay.
    struct
    {
        char const *name;
        // The functions return nothing because a failed ASSERT leaves its function with a plain
        // return. That ends the making of the odd file, not the test.
        void (*make)(std::filesystem::path const &);
    } const odd[] = {
        {"a folder", [](std::filesystem::path const &p) { std::filesystem::create_directory(p); }},
        {"a FIFO", [](std::filesystem::path const &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](std::filesystem::path const &p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    for (auto const &c : odd)
    {
        SCOPED_TRACE(c.name);
        ui_machine other;
        std::string const path = other.folder() / "ui.ini";
        c.make(path);
        output_capture report;
        other.ui().load_ui_options();
        EXPECT_EQ(report.errors(), "While parsing " + path + ":\nnot a regular file\n");
        EXPECT_EQ(other.ui().options().int_value("skip_warnings"), 0);
    }
}

TEST_F(UiSettingsFiles, SavingUiIniReplacesTheFileWhole)
{
    ui_machine m;
    // One value is moved off its default, so the file has something of its own to carry.
    m.ui().options().set_value("ui_bg_color", "ff000000", OPTION_PRIORITY_CMDLINE);
    m.ui().save_ui_options();
    EXPECT_EQ(read_file(m.folder() / "ui.ini"), m.ui().options().output_ini());
    // The folder's full listing is compared, so a temporary file left beside the new one would
    // fail the test as well.
    EXPECT_EQ(files_in(m.folder().path()), std::vector<std::string>{"ui.ini"});
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");

    ui_machine blocked;
    // A folder under the file's name cannot be replaced by a file, which makes the save fail at
    // its last step or before, without changing permissions.
    std::filesystem::create_directory(blocked.folder() / "ui.ini");
    output_capture capture;
    blocked.ui().save_ui_options();
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "**Error saving ui.ini**");
    EXPECT_EQ(capture.errors(),
              "**Error saving ui.ini** (" + std::make_error_code(std::errc::is_a_directory).message() + ")\n");
    EXPECT_TRUE(std::filesystem::is_directory(blocked.folder() / "ui.ini"));
    EXPECT_EQ(files_in(blocked.folder().path()), std::vector<std::string>{"ui.ini"}) << "no temporary file left";
}

TEST_F(UiSettingsFiles, AFailedWriteLeavesTheOldFile)
{
    ZELK_REQUIRE_TOOL("cmp");
    ui_machine m;
    write_file(m.folder() / "ui.ini", "skip_warnings 1\n");
    write_file(m.folder() / "old.copy", "skip_warnings 1\n");
    {
        // Past 64 bytes every write fails with EFBIG instead of a signal.
        struct sigaction ignore = {}, previous = {};
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write returns an error that the save can report.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        rlimit limit = {}, saved = {};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Starting from the saved limits keeps the hard limit as it was. Just the soft one is
        // lowered, and an ordinary process may raise that again up to the hard one.
        limit = saved;
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
        output_capture capture;
        m.ui().save_ui_options();
        m.ui().save_main_option();
        // The limit is lifted before the signal's old action returns, so that no write meets the
        // limit while the signal could end the process. Both are undone before cmp runs, since a
        // child process inherits them.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &previous, nullptr);
        std::string const too_large = std::make_error_code(std::errc::file_too_large).message();
        EXPECT_EQ(capture.errors(),
                  "**Error saving ui.ini** (" + too_large + ")\n**Error saving zelk.ini** (" + too_large + ")\n");
    }
    // Both saves failed, and the second pop-up took the place of the first.
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "**Error saving zelk.ini**");
    std::string const compare =
        "cmp " + shell_quote(m.folder() / "ui.ini") + " " + shell_quote(m.folder() / "old.copy");
    EXPECT_EQ(std::system(compare.c_str()), 0);
    // No zelk.ini appears: a save that fails where there was no file leaves none behind, not even
    // a part of one.
    EXPECT_EQ(files_in(m.folder().path()), (std::vector<std::string>{"old.copy", "ui.ini"}));
}

TEST_F(UiSettingsFiles, APopupRaisedJustBeforeAHardResetIsShownByTheNextInterface)
{
    // The settings menus save as they go, and the browser's hard reset follows at once.
    {
        // The inner block ends this machine before the next is built. What is left of the pop-up
        // crosses over in state that belongs to neither machine.
        ui_machine first;
        first.ui().popup_time(5, "%s", "carried over");
        first.clock().advance(fake_host_clock::RATE);
        first.machine().schedule_hard_reset();
    }
    ui_machine next;
    next.frame();
    EXPECT_FALSE(items(next.container()).empty());
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "carried over");
    // One of the five seconds was used up in the first machine, so four remain, and this stops one
    // tick before they end.
    next.clock().advance(4 * fake_host_clock::RATE - 1);
    next.frame();
    EXPECT_FALSE(items(next.container()).empty()) << "what was left of it: 4 s";
    next.clock().advance(1);
    next.frame();
    EXPECT_TRUE(items(next.container()).empty());

    // A machine that ends for good, or whose pop-up is over, passes nothing on.
    for (bool const reset : {false, true})
    {
        {
            ui_machine last;
            last.ui().popup_time(5, "%s", "not carried");
            if (reset)
            {
                last.clock().advance(5 * fake_host_clock::RATE);
                last.machine().schedule_hard_reset();
            }
        }
        ui_machine after;
        after.frame();
        EXPECT_TRUE(items(after.container()).empty()) << reset;
    }
}

TEST_F(UiSettingsFiles, SavingTheMainIniMergesTheRunningValues)
{
    temp_folder top;
    // Neither of the two folder levels exists yet, so the first save has to make both.
    std::string const inipath = top / "new/inis";
    ui_machine m(system(driver_uiplain,
                        [&inipath](emu_options &options)
                        {
                            options.set_value("inipath", inipath, OPTION_PRIORITY_CMDLINE);
                            options.set_value("rompath", "my roms;more", OPTION_PRIORITY_CMDLINE);
                        }));
    // An option the general set does not have, as a slot option would be.
    m.machine().options().add_entry({"testslot"}, "a slot of this system", core_options::option_type::STRING, "card");

    // No file yet: the folder is made and the file written from the running values.
    m.ui().save_main_option();
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "\n    Settings saved    \n\n");
    std::string const written = read_file(inipath + "/zelk.ini");
    EXPECT_NE(written.find("\nrompath                   \"my roms;more\"\n"), std::string::npos) << written;
    // The added option is left out of the file, because what is saved is the general set with the
    // running values put into it, not the machine's own list.
    EXPECT_EQ(written.find("testslot"), std::string::npos);
    EXPECT_NE(written.find("\nvideo                     none\n"), std::string::npos) << "the host's options too";

    // A file value that differs from the running one is replaced; the others stay as they were.
    write_file(inipath + "/zelk.ini", "rompath old\nsnapname custom/%i\n");
    // The running value is set to match the file's, so this entry has no difference to settle,
    // while "rompath" has one.
    m.machine().options().set_value("snapname", "custom/%i", OPTION_PRIORITY_CMDLINE);
    m.ui().save_main_option();
    std::string const merged = read_file(inipath + "/zelk.ini");
    EXPECT_NE(merged.find("\nrompath                   \"my roms;more\"\n"), std::string::npos) << merged;
    EXPECT_NE(merged.find("\nsnapname                  custom/%i\n"), std::string::npos) << merged;

    // A file the option engine refuses (a command has no value to set): nothing saved, no
    // pop-up. A mere warning does not stop the saving.
    zelk_ui_manager::messagebox_poptext.clear();
    write_file(inipath + "/zelk.ini", "listmidi 1\n");
    output_capture capture;
    m.ui().save_main_option();
    EXPECT_EQ(capture.errors(), "**Error loading zelk.ini**\n");
    // The refused file is left exactly as it was, so whatever the user wrote there is not lost to
    // a failed load.
    EXPECT_EQ(read_file(inipath + "/zelk.ini"), "listmidi 1\n");
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "");
    write_file(inipath + "/zelk.ini", "throttle maybe\n");
    m.ui().save_main_option();
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "\n    Settings saved    \n\n");
}

} // namespace

namespace
{

TEST(CheatManager, TheSwitchActsOnlyWithTheCheatOption)
{
    for (bool const option : {false, true})
    {
        temp_folder cheatpath;
        ui_machine m(system(driver_uiplain,
                            [option, &cheatpath](emu_options &options)
                            {
                                options.set_value("cheat", option ? 1 : 0, OPTION_PRIORITY_CMDLINE);
                                options.set_value("cheatpath", cheatpath.str(), OPTION_PRIORITY_CMDLINE);
                            }));
        // Made while the machine starts, as the front end makes it.
        m.rig().set_phase(machine_phase::INIT);
        cheat_manager cheats(m.machine());
        m.rig().set_phase(machine_phase::RUNNING);
        EXPECT_EQ(cheats.enabled(), option);
        // Both cases end with the cheats off, for different reasons: with the option they are
        // switched off here, and without it the request to switch them on is ignored.
        cheats.set_enable(!option);
        EXPECT_EQ(cheats.enabled(), false) << (option ? "turned off" : "stays off without the option");
        cheats.set_enable(true);
        EXPECT_EQ(cheats.enabled(), option);
        // No cheat is loaded: nothing to draw.
        m.container().empty();
        cheats.render_text(m.ui(), m.container());
        EXPECT_TRUE(m.container().is_empty());
    }
}

TEST(UiInitialize, ServiceModeDipTakesTheServiceKeyAndTheThrottleFollowsItsOption)
{
    ui_machine m(
        system(driver_uidips, [](emu_options &options) { options.set_value("throttle", 0, OPTION_PRIORITY_CMDLINE); }));
    ioport_field *const service = m.machine().ioport().port(":dsw")->field(0x01);
    ioport_field *const flip = m.machine().ioport().port(":dsw")->field(0x02);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->defseq(), m.machine().ioport().type_seq(IPT_SERVICE, 0, SEQ_TYPE_STANDARD));
    // The second switch of the same port is an ordinary one and keeps its own sequence, so the
    // service key was given to the one switch and not to the whole port.
    EXPECT_NE(flip->defseq(), service->defseq());
    EXPECT_FALSE(m.machine().video().throttled());
    // Starting unthrottled mutes the sound only when that option is on.
    EXPECT_FALSE(m.machine().sound().ui_mute()) << "unthrottle_mute is off";
}

} // namespace
