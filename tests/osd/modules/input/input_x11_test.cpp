// The keyboard, mouse and light gun on a private X server with SDL's x11 driver and the window
// layer's window focused. xdotool presses and moves; xmodmap, the kernel's key header and the
// X server say which key is which. The values are read through the core's input system.
#include "osd/modules/input/input_sdl.h"

#include "osd/modules/keytrans.h"
#include "osd/sdl/winproc.h"
#include "osd/sdl/winwindow.h"

#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/machine.h"

#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;

input_code key_code(input_item_id id)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

class InputX11 : public XvfbTest
{
protected:
    // After the fixture's own X server started.
    void start(std::function<void(emu_options &)> extra)
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // SDL's X11 driver leaks from libraries it unloads again: no suppression can name them.
        leak_checks(false);
        m_leak_checks_off = true;
        m_env.set("SDL_VIDEODRIVER", "x11");
        screen_machine::settings how;
        how.options = [extra](emu_options &options)
        {
            options.set_value("video", "gdi", OPTION_PRIORITY_CMDLINE);
            options.set_value("window", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("maximize", 0, OPTION_PRIORITY_CMDLINE);
            extra(options);
        };
        m_rig = std::make_unique<screen_machine>(screen_system::EMPTY, how);
        ASSERT_STREQ("x11", SDL_GetCurrentVideoDriver());
        SDL_SetWindowInputFocus(window().platform_window());
        ASSERT_TRUE(settle([this] { return window().focus() == FOCUS_THIS; }));
    }

    void TearDown() override
    {
        m_rig.reset();
        if (m_leak_checks_off)
            leak_checks(true);
        XvfbTest::TearDown();
    }

    running_machine &machine() { return m_rig->machine(); }
    win_window_info &window() { return *std::dynamic_pointer_cast<win_window_info>(osd_window_list().front()); }
    void pump() { winwindow_process_events(machine(), true, false); }

    // Pumps until the condition holds, for at most about 5 s; nothing is timed.
    bool settle(std::function<bool()> const &condition)
    {
        for (int i = 0; i < 500; ++i)
        {
            pump();
            SDL_Delay(11); // past the modules' 10 ms between polls
            if (condition())
                return true;
        }
        return false;
    }

    // An item's value as its getter reports it, whether or not the core takes the class.
    std::int32_t item_value(input_device_class devclass, input_item_id id)
    {
        input_device_item *const item =
            machine().input().item_from_code(input_code(devclass, 0, ITEM_CLASS_INVALID, ITEM_MODIFIER_NONE, id));
        EXPECT_NE(nullptr, item);
        return item ? item->update_value() : 0;
    }
    // The value once SDL has seen the pointer's last motion; SDL keeps the pointer position
    // it last saw.
    std::int32_t fresh(input_device_class devclass, input_item_id id, std::int32_t expected)
    {
        settle([&] { return item_value(devclass, id) == expected; });
        return item_value(devclass, id);
    }

    std::pair<int, int> pointer()
    {
        command_result const where = run_command("xdotool getmouselocation");
        int x = -1, y = -1;
        std::sscanf(where.out.c_str(), "x:%d y:%d", &x, &y);
        return {x, y};
    }

    osd_rect client()
    {
        osd_rect r;
        SDL_GetWindowPosition(window().platform_window(), &r.left, &r.top);
        SDL_GetWindowSizeInPixels(window().platform_window(), &r.width, &r.height);
        return r;
    }

    scoped_env m_env;
    std::unique_ptr<screen_machine> m_rig;
    bool m_leak_checks_off = false;
};

void keyboard_only(emu_options &options)
{
    options.set_value("keyboardprovider", "sdl", OPTION_PRIORITY_CMDLINE);
}

// xdotool presses the modifier map's first key of a modifier before any other key of it (it
// sends Control_L ahead of Control_R, as xev shows), and the lock keys would stay locked; on the
// fixture's own server the map is emptied.
void clear_modifier_map()
{
    run_command("xmodmap -e 'clear shift' -e 'clear lock' -e 'clear control' -e 'clear mod1' -e 'clear mod2' "
                "-e 'clear mod3' -e 'clear mod4' -e 'clear mod5'");
}

// Every keysym as xmodmap shows it, with the X keycodes that carry it.
std::map<std::string, std::set<int>> keysym_keycodes(std::map<int, std::string> *first = nullptr)
{
    std::map<std::string, std::set<int>> result;
    std::istringstream lines(run_command("xmodmap -pke").out);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string word, equals;
        int keycode = 0;
        if (!(words >> word >> keycode >> equals) || word != "keycode")
            continue;
        bool leading = true;
        while (words >> word)
        {
            if (word == "NoSymbol")
                continue;
            result[word].insert(keycode);
            if (leading && first)
                (*first)[keycode] = word;
            leading = false;
        }
    }
    return result;
}

// Keysyms and the keys of the key table they are, written from the table's rows; keysyms that
// more than one X key carries are left out, since xdotool may pick a shifted one.
struct keysym_token
{
    char const *keysym;
    input_item_id id;
};

keysym_token const KEYSYM_TOKENS[] = {
    {"Escape", ITEM_ID_ESC},
    {"1", ITEM_ID_1},
    {"2", ITEM_ID_2},
    {"3", ITEM_ID_3},
    {"4", ITEM_ID_4},
    {"5", ITEM_ID_5},
    {"6", ITEM_ID_6},
    {"7", ITEM_ID_7},
    {"8", ITEM_ID_8},
    {"9", ITEM_ID_9},
    {"0", ITEM_ID_0},
    {"minus", ITEM_ID_MINUS},
    {"equal", ITEM_ID_EQUALS},
    {"BackSpace", ITEM_ID_BACKSPACE},
    {"Tab", ITEM_ID_TAB},
    {"q", ITEM_ID_Q},
    {"w", ITEM_ID_W},
    {"e", ITEM_ID_E},
    {"r", ITEM_ID_R},
    {"t", ITEM_ID_T},
    {"y", ITEM_ID_Y},
    {"u", ITEM_ID_U},
    {"i", ITEM_ID_I},
    {"o", ITEM_ID_O},
    {"p", ITEM_ID_P},
    {"bracketleft", ITEM_ID_OPENBRACE},
    {"bracketright", ITEM_ID_CLOSEBRACE},
    {"Return", ITEM_ID_ENTER},
    {"Control_L", ITEM_ID_LCONTROL},
    {"a", ITEM_ID_A},
    {"s", ITEM_ID_S},
    {"d", ITEM_ID_D},
    {"f", ITEM_ID_F},
    {"g", ITEM_ID_G},
    {"h", ITEM_ID_H},
    {"j", ITEM_ID_J},
    {"k", ITEM_ID_K},
    {"l", ITEM_ID_L},
    {"semicolon", ITEM_ID_COLON},
    {"apostrophe", ITEM_ID_QUOTE},
    {"grave", ITEM_ID_TILDE},
    {"Shift_L", ITEM_ID_LSHIFT},
    {"backslash", ITEM_ID_BACKSLASH},
    {"less", ITEM_ID_BACKSLASH2},
    {"z", ITEM_ID_Z},
    {"x", ITEM_ID_X},
    {"c", ITEM_ID_C},
    {"v", ITEM_ID_V},
    {"b", ITEM_ID_B},
    {"n", ITEM_ID_N},
    {"m", ITEM_ID_M},
    {"comma", ITEM_ID_COMMA},
    {"period", ITEM_ID_STOP},
    {"slash", ITEM_ID_SLASH},
    {"Shift_R", ITEM_ID_RSHIFT},
    {"KP_Multiply", ITEM_ID_ASTERISK},
    {"Alt_L", ITEM_ID_LALT},
    {"space", ITEM_ID_SPACE},
    {"Caps_Lock", ITEM_ID_CAPSLOCK},
    {"F1", ITEM_ID_F1},
    {"F2", ITEM_ID_F2},
    {"F3", ITEM_ID_F3},
    {"F4", ITEM_ID_F4},
    {"F5", ITEM_ID_F5},
    {"F6", ITEM_ID_F6},
    {"F7", ITEM_ID_F7},
    {"F8", ITEM_ID_F8},
    {"F9", ITEM_ID_F9},
    {"F10", ITEM_ID_F10},
    {"Num_Lock", ITEM_ID_NUMLOCK},
    {"Scroll_Lock", ITEM_ID_SCRLOCK},
    {"KP_Home", ITEM_ID_7_PAD},
    {"KP_Up", ITEM_ID_8_PAD},
    {"KP_Prior", ITEM_ID_9_PAD},
    {"KP_Subtract", ITEM_ID_MINUS_PAD},
    {"KP_Left", ITEM_ID_4_PAD},
    {"KP_Begin", ITEM_ID_5_PAD},
    {"KP_Right", ITEM_ID_6_PAD},
    {"KP_Add", ITEM_ID_PLUS_PAD},
    {"KP_End", ITEM_ID_1_PAD},
    {"KP_Down", ITEM_ID_2_PAD},
    {"KP_Next", ITEM_ID_3_PAD},
    {"KP_Insert", ITEM_ID_0_PAD},
    {"KP_Delete", ITEM_ID_DEL_PAD},
    {"F11", ITEM_ID_F11},
    {"F12", ITEM_ID_F12},
    {"KP_Enter", ITEM_ID_ENTER_PAD},
    {"Control_R", ITEM_ID_RCONTROL},
    {"KP_Divide", ITEM_ID_SLASH_PAD},
    {"Print", ITEM_ID_PRTSCR},
    {"Alt_R", ITEM_ID_RALT},
    {"Home", ITEM_ID_HOME},
    {"Up", ITEM_ID_UP},
    {"Prior", ITEM_ID_PGUP},
    {"Left", ITEM_ID_LEFT},
    {"Right", ITEM_ID_RIGHT},
    {"End", ITEM_ID_END},
    {"Down", ITEM_ID_DOWN},
    {"Next", ITEM_ID_PGDN},
    {"Insert", ITEM_ID_INSERT},
    {"Delete", ITEM_ID_DEL},
    {"Super_L", ITEM_ID_LWIN},
    {"Super_R", ITEM_ID_RWIN},
    {"Menu", ITEM_ID_MENU},
    {"Pause", ITEM_ID_PAUSE},
    {"KP_Equal", ITEM_ID_EQUALS_PAD},
};

TEST_F(InputX11, EachKeysymPressesExactlyItsKey)
{
    ZELK_REQUIRE_TOOL("xdotool");
    ZELK_REQUIRE_TOOL("xmodmap");
    start(keyboard_only);
    if (HasFatalFailure() || IsSkipped())
        return;
    clear_modifier_map();
    std::map<std::string, std::set<int>> const keycodes = keysym_keycodes();
    int tested = 0;
    for (keysym_token const &key : KEYSYM_TOKENS)
    {
        SCOPED_TRACE(key.keysym);
        auto const found = keycodes.find(key.keysym);
        if (found == keycodes.end() || found->second.size() != 1)
            continue;
        ++tested;
        run_command(std::string("xdotool keydown ") + key.keysym);
        ASSERT_TRUE(settle([&] { return machine().input().code_pressed(key_code(key.id)); }));
        std::vector<std::string> pressed;
        for (int id = ITEM_ID_FIRST_VALID; id <= int(ITEM_ID_ABSOLUTE_MAXIMUM); ++id)
        {
            if (machine().input().code_pressed(key_code(input_item_id(id))))
                pressed.push_back(machine().input().code_name(key_code(input_item_id(id))));
        }
        EXPECT_EQ(1u, pressed.size()) << testing::PrintToString(pressed);
        run_command(std::string("xdotool keyup ") + key.keysym);
        ASSERT_TRUE(settle([&] { return !machine().input().code_pressed(key_code(key.id)); }));
    }
    EXPECT_GE(tested, 95);
}

// For the codes 1 to 88 the key table's code is the kernel's key code, which the X server
// shows as its keycode less 8.
TEST_F(InputX11, KeyCodesAgreeWithTheKernelsOneTo88)
{
    ZELK_REQUIRE_TOOL("xdotool");
    ZELK_REQUIRE_TOOL("xmodmap");
    start(keyboard_only);
    if (HasFatalFailure() || IsSkipped())
        return;
    std::map<int, int> kernel; // code -> defined
    {
        std::ifstream header("/usr/include/linux/input-event-codes.h");
        ASSERT_TRUE(header.good()) << "linux/input-event-codes.h";
        std::regex const define(R"(^#define\s+KEY_\w+\s+(\d+)\s*)");
        for (std::string line; std::getline(header, line);)
        {
            std::smatch m;
            if (std::regex_search(line, m, define))
                kernel[std::stoi(m[1])] = 1;
        }
    }
    clear_modifier_map();
    std::map<int, std::string> first;
    std::map<std::string, std::set<int>> const keycodes = keysym_keycodes(&first);
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    int tested = 0;
    for (int code = 1; code <= 88; ++code)
    {
        SCOPED_TRACE(code);
        auto const sym = first.find(code + 8);
        // Keys the table has no row for, and keysyms two keys share, are left out.
        if (!kernel.count(code) || sym == first.end() || keycodes.at(sym->second).size() != 1 ||
            table.map_di_scancode_to_itemid(code) == ITEM_ID_OTHER_SWITCH)
            continue;
        ++tested;
        input_code const item = key_code(table.map_di_scancode_to_itemid(code));
        run_command("xdotool keydown " + sym->second);
        EXPECT_TRUE(settle([&] { return machine().input().code_pressed(item); })) << sym->second;
        run_command("xdotool keyup " + sym->second);
        EXPECT_TRUE(settle([&] { return !machine().input().code_pressed(item); }));
    }
    EXPECT_GE(tested, 80);
}

TEST_F(InputX11, HiddenPointerReadsRelativeMotionAndIsRecentred)
{
    ZELK_REQUIRE_TOOL("xdotool");
    start(
        [](emu_options &options)
        {
            options.set_value("mouseprovider", "sdl", OPTION_PRIORITY_CMDLINE);
            options.set_value("mouse", 1, OPTION_PRIORITY_CMDLINE);
        });
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(settle([] { return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE; }));
    SDL_Delay(11);
    item_value(DEVICE_CLASS_MOUSE, ITEM_ID_XAXIS); // to the centre
    osd_rect const outer = window().window_rect();
    std::pair<int, int> const centre{outer.left + outer.width / 2, outer.top + outer.height / 2};
    EXPECT_EQ(centre, pointer());

    run_command("xdotool mousemove_relative -- 3 -2");
    SDL_Delay(11);
    EXPECT_EQ(1536, item_value(DEVICE_CLASS_MOUSE, ITEM_ID_XAXIS));
    EXPECT_EQ(-1024, item_value(DEVICE_CLASS_MOUSE, ITEM_ID_YAXIS));
    EXPECT_EQ(centre, pointer()) << "recentred";

    // Shown: the axes keep their values and the pointer stays where it is. The window layer
    // owns the pointer and hides it again on any pump while the mouse is on, so it is shown
    // its own way: by pausing. Showing puts the pointer back where it was last hidden.
    machine().pause();
    ASSERT_TRUE(settle([] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }));
    std::pair<int, int> const shown = pointer();
    run_command("xdotool mousemove_relative -- 7 7");
    SDL_Delay(11);
    EXPECT_EQ(1536, item_value(DEVICE_CLASS_MOUSE, ITEM_ID_XAXIS));
    EXPECT_EQ(-1024, item_value(DEVICE_CLASS_MOUSE, ITEM_ID_YAXIS));
    EXPECT_EQ((std::pair<int, int>{shown.first + 7, shown.second + 7}), pointer());

    for (auto const &[button, id] : {std::pair{1, ITEM_ID_BUTTON1}, std::pair{3, ITEM_ID_BUTTON2}})
    {
        run_command("xdotool mousedown " + std::to_string(button));
        EXPECT_TRUE(settle([&] { return item_value(DEVICE_CLASS_MOUSE, id) == 1; })) << button;
        run_command("xdotool mouseup " + std::to_string(button));
        EXPECT_TRUE(settle([&] { return item_value(DEVICE_CLASS_MOUSE, id) == 0; })) << button;
    }
    machine().resume();
}

TEST_F(InputX11, NoMouseDeviceWithoutTheMouseOption)
{
    start([](emu_options &options) { options.set_value("mouseprovider", "sdl", OPTION_PRIORITY_CMDLINE); });
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_EQ(nullptr, machine().input().device_class(DEVICE_CLASS_MOUSE).device(0));
}

TEST_F(InputX11, LightGunEdgesAndCentre)
{
    ZELK_REQUIRE_TOOL("xdotool");
    // Without "lightgun" the pointer is neither hidden nor held in the window.
    start([](emu_options &options) { options.set_value("lightgunprovider", "x11", OPTION_PRIORITY_CMDLINE); });
    if (HasFatalFailure() || IsSkipped())
        return;
    osd_rect const area = client();
    struct
    {
        long long x, y;
        int gx, gy;
    } const cases[] = {
        {area.left, area.top, -65536, -65536},
        {area.right(), area.bottom(), 65536, 65536},
        {area.left + area.width / 2, area.top + area.height / 2, 0, 0},
        {area.left + area.width / 4, area.top + area.height / 4, -32768, -32768},
    };
    for (auto const &c : cases)
    {
        run_command("xdotool mousemove " + std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_EQ(c.gx, fresh(DEVICE_CLASS_LIGHTGUN, ITEM_ID_XAXIS, c.gx)) << c.x;
        EXPECT_EQ(c.gy, item_value(DEVICE_CLASS_LIGHTGUN, ITEM_ID_YAXIS)) << c.y;
    }
}

TEST_F(InputX11, DualLightGunsTakeTheirOwnPresses)
{
    ZELK_REQUIRE_TOOL("xdotool");
    start(
        [](emu_options &options)
        {
            options.set_value("lightgunprovider", "x11", OPTION_PRIORITY_CMDLINE);
            options.set_value("lightgun", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("dual_lightgun", 1, OPTION_PRIORITY_CMDLINE);
        });
    if (HasFatalFailure() || IsSkipped())
        return;
    input_class &guns = machine().input().device_class(DEVICE_CLASS_LIGHTGUN);
    ASSERT_NE(nullptr, guns.device(1));
    osd_rect const area = client();
    auto const value = [&](int gun, input_item_id id)
    {
        input_device_item *const item = guns.device(gun)->item(id);
        return item ? item->update_value() : -1;
    };
    auto const press = [&](int button, long long x, long long y)
    {
        run_command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown " +
                    std::to_string(button));
    };
    auto const release = [&](int button) { run_command("xdotool mouseup " + std::to_string(button)); };

    // Left at the centre: gun 1 at 0, 0 with its Button 1.
    press(1, area.left + area.width / 2, area.top + area.height / 2);
    ASSERT_TRUE(settle([&] { return value(0, ITEM_ID_BUTTON1) == 1; }));
    EXPECT_EQ(0, value(0, ITEM_ID_XAXIS));
    EXPECT_EQ(0, value(0, ITEM_ID_YAXIS));
    EXPECT_EQ(0, value(1, ITEM_ID_BUTTON1));
    release(1);
    ASSERT_TRUE(settle([&] { return value(0, ITEM_ID_BUTTON1) == 0; }));

    // Middle at the top-left corner: gun 2's Button 1 and position only.
    press(2, area.left, area.top);
    ASSERT_TRUE(settle([&] { return value(1, ITEM_ID_BUTTON1) == 1; }));
    EXPECT_EQ(-65536, value(1, ITEM_ID_XAXIS));
    EXPECT_EQ(-65536, value(1, ITEM_ID_YAXIS));
    EXPECT_EQ(0, value(0, ITEM_ID_XAXIS)) << "gun 1 stays";
    release(2);
    ASSERT_TRUE(settle([&] { return value(1, ITEM_ID_BUTTON1) == 0; }));

    // Right: gun 1's Button 2, ignored by gun 2.
    press(3, area.left + area.width / 4, area.top + area.height / 2);
    ASSERT_TRUE(settle([&] { return value(0, ITEM_ID_BUTTON2) == 1; }));
    EXPECT_EQ(-32768, value(0, ITEM_ID_XAXIS));
    EXPECT_EQ(0, value(1, ITEM_ID_BUTTON2));
    EXPECT_EQ(-65536, value(1, ITEM_ID_XAXIS));
    release(3);
}

// The program as a user runs it: Alt+Return on the keyboard switches its window to full screen.
TEST(InputProcess, AltReturnTogglesFullScreen)
{
    for (char const *tool : {"xvfb-run", "xdotool", "xwininfo"})
    {
        if (!require_tool(tool))
            return;
    }
    temp_folder work;
    write_file(work / "case.sh", R"sh(
probe=$1
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
"$probe" -window -resolution 640x480 winpic > out.txt 2> err.txt &
p=$!
for i in $(seq 200); do grep -q ready out.txt && break; sleep 0.05; done
W=$(timeout 10 xdotool search --sync --pid $p | head -1)
geom() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}/  Width/{w=$2}/  Height/{h=$2}END{print w "x" h "+" x "+" y}'
}
geom $W
xdotool windowfocus --sync $W
sleep 0.3
# Held across a poll: a press and release between two polls reads as released.
xdotool keydown alt+Return
sleep 0.3
xdotool keyup alt+Return
for i in $(seq 100); do [ "$(geom $W)" = "1024x768+0+0" ] && break; sleep 0.05; done
geom $W
kill $p; wait $p
)sh");
    command_result const r = run_command(
        "cd " + work.str() + " && timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' sh case.sh " + ZELK_WINDOW_PROBE);
    EXPECT_EQ("640x480+192+144\n1024x768+0+0\n", r.out);
}

} // namespace
