// The SDL keyboard and mouse, fed by the window layer's key and button events. There is one of
// each: SDL does not tell physical devices apart here.
#include "input_sdl.h"
#include "input_pointer.h"

#include "osd/modules/input_common.h"
#include "osd/modules/keytrans.h"
#include "osd/modules/moduledefs.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace osd
{

namespace
{

// One pair of the key table. No row uses key code 0 or scancode 0, so 0 is free to mean "no key"
// in the lookups built from it.
struct scancode_row
{
    SDL_Scancode scancode;
    std::uint8_t keycode;
};

// In SDL scancode order; the first row of a key code names it.
constexpr scancode_row SCANCODE_ROWS[] = {
    {SDL_SCANCODE_A, 0x1e},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2e},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1f},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2f},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2d},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2c},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0a},
    {SDL_SCANCODE_0, 0x0b},
    {SDL_SCANCODE_RETURN, 0x1c},
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0e},
    {SDL_SCANCODE_TAB, 0x0f},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0c},
    {SDL_SCANCODE_EQUALS, 0x0d},
    {SDL_SCANCODE_LEFTBRACKET, 0x1a},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1b},
    {SDL_SCANCODE_BACKSLASH, 0x2b},
    {SDL_SCANCODE_NONUSHASH, 0x2b},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x3a},
    {SDL_SCANCODE_F1, 0x3b},
    {SDL_SCANCODE_F2, 0x3c},
    {SDL_SCANCODE_F3, 0x3d},
    {SDL_SCANCODE_F4, 0x3e},
    {SDL_SCANCODE_F5, 0x3f},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0xb7},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0xc5},
    {SDL_SCANCODE_INSERT, 0xd2},
    {SDL_SCANCODE_HOME, 0xc7},
    {SDL_SCANCODE_PAGEUP, 0xc9},
    {SDL_SCANCODE_DELETE, 0xd3},
    {SDL_SCANCODE_END, 0xcf},
    {SDL_SCANCODE_PAGEDOWN, 0xd1},
    {SDL_SCANCODE_RIGHT, 0xcd},
    {SDL_SCANCODE_LEFT, 0xcb},
    {SDL_SCANCODE_DOWN, 0xd0},
    {SDL_SCANCODE_UP, 0xc8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_KP_DIVIDE, 0xb5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4a},
    {SDL_SCANCODE_KP_PLUS, 0x4e},
    {SDL_SCANCODE_KP_ENTER, 0x9c},
    {SDL_SCANCODE_KP_1, 0x4f},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4b},
    {SDL_SCANCODE_KP_5, 0x4c},
    {SDL_SCANCODE_KP_6, 0x4d},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0xdd},
    {SDL_SCANCODE_POWER, 0xde},
    {SDL_SCANCODE_KP_EQUALS, 0x8d},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6a},
    {SDL_SCANCODE_F20, 0x6b},
    {SDL_SCANCODE_F21, 0x6c},
    {SDL_SCANCODE_F22, 0x6d},
    {SDL_SCANCODE_F23, 0x6e},
    {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_MUTE, 0xa0},
    {SDL_SCANCODE_VOLUMEUP, 0xb0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xae},
    {SDL_SCANCODE_KP_COMMA, 0xb3},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7d},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7b},
    {SDL_SCANCODE_LCTRL, 0x1d},
    {SDL_SCANCODE_LSHIFT, 0x2a},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0xdb},
    {SDL_SCANCODE_RCTRL, 0x9d},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xb8},
    {SDL_SCANCODE_RGUI, 0xdc},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_AUDIOSTOP, 0xa4},
    {SDL_SCANCODE_AUDIOPLAY, 0xa2},
    {SDL_SCANCODE_MEDIASELECT, 0xed},
    {SDL_SCANCODE_MAIL, 0xec},
    {SDL_SCANCODE_CALCULATOR, 0xa1},
    {SDL_SCANCODE_COMPUTER, 0xeb},
    {SDL_SCANCODE_AC_SEARCH, 0xe5},
    {SDL_SCANCODE_AC_HOME, 0xb2},
    {SDL_SCANCODE_AC_BACK, 0xea},
    {SDL_SCANCODE_AC_FORWARD, 0xe9},
    {SDL_SCANCODE_AC_STOP, 0xe8},
    {SDL_SCANCODE_AC_REFRESH, 0xe7},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xe6},
    {SDL_SCANCODE_SLEEP, 0xdf},
};

// Both directions of the table, filled at compile time, so that a lookup is one array read instead
// of a search. An entry of 0 means no key.
struct scancode_maps
{
    std::array<std::uint8_t, SDL_SCANCODE_LIMIT> to_keycode{};
    // Sixteen bits, because some scancodes, such as SDL_SCANCODE_AUDIONEXT (258), do not fit in
    // eight.
    std::array<std::uint16_t, 256> to_scancode{};

    constexpr scancode_maps()
    {
        for (scancode_row const &row : SCANCODE_ROWS)
        {
            to_keycode[row.scancode] = row.keycode;
            // The first row wins the way back: BACKSLASH and NONUSHASH both map to 0x2b, but 0x2b
            // maps back to BACKSLASH. Reordering the rows can therefore change a key's name.
            if (to_scancode[row.keycode] == 0)
                to_scancode[row.keycode] = std::uint16_t(row.scancode);
        }
    }
};

constexpr scancode_maps MAPS;

} // namespace

// Returns 0 both for a scancode outside the table and for one without a row, so callers need a
// single test.
int sdl_scancode_to_keycode(int scancode) noexcept
{
    if (scancode < 0 || scancode >= SDL_SCANCODE_LIMIT)
        return 0;
    return MAPS.to_keycode[std::size_t(scancode)];
}

// Returns 0 for a key code outside 0 to 255 and for one without a row.
int keycode_to_sdl_scancode(int keycode) noexcept
{
    if (keycode < 0 || keycode > 255)
        return 0;
    return MAPS.to_scancode[std::size_t(keycode)];
}

} // namespace osd

namespace
{

// Tries the key's name under the current keyboard layout, then SDL's name for its position, then a
// number. The names are copied into the returned string, as SDL may reuse its buffer. A key code
// without a scancode goes straight to the number: 0 gives "Scan000".
std::string key_item_name(int keycode)
{
    if (int const scancode = osd::keycode_to_sdl_scancode(keycode); scancode != 0)
    {
        SDL_Scancode const s = SDL_Scancode(scancode);
        if (char const *const key = SDL_GetKeyName(SDL_GetKeyFromScancode(s)); key && *key)
            return key;
        if (char const *const name = SDL_GetScancodeName(s); name && *name)
            return name;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "Scan%03d", keycode);
    return text;
}

// Holds one state byte per key code, written as events are processed. The input items are given
// pointers into m_keys, so the array must stay where it is as long as they are in use.
class sdl_keyboard_device : public event_based_device<key_message_args>
{
public:
    sdl_keyboard_device(input_module_base &module, std::string const &name)
        : event_based_device(module, DEVICE_CLASS_KEYBOARD, name, name)
    {
    }

    void reset() override { m_keys.fill(0); }
    // The code is not checked: it must be 0 to 255.
    unsigned char *key(int code) noexcept { return &m_keys[std::size_t(code)]; }
    void set_item_id(int code, input_item_id id) noexcept { m_ids[std::size_t(code)] = id; }

protected:
    void process_event(key_message_args &event) override
    {
        // Code 0 is what unmapped scancodes give, so it is refused here too, although the module
        // already turns such events away; entry 0 stays up.
        int const code = osd::sdl_scancode_to_keycode(event.scan_code);
        if (code == 0)
            return;
        // The old state is needed for the report: a repeated down event for a held key finds 0x80
        // set and is not told as a new press. The new state must therefore be written last.
        unsigned char &state = m_keys[std::size_t(code)];
        // The module's handler writes 0 for down and 1 for up.
        bool const down = event.key_event == 0;
        // Told as it happens: the up event in the same poll would hide the press from the state.
        if (down && !(state & 0x80) && device())
            device()->switch_pressed(m_ids[std::size_t(code)]);
        state = down ? 0x80 : 0x00;
    }

private:
    std::array<unsigned char, 256> m_keys{};
    std::array<input_item_id, 256> m_ids{};
};

class sdl_keyboard_module : public wininput_module
{
public:
    sdl_keyboard_module() : wininput_module("keyboardprovider", "sdl") {}

    void input_init(osd::input_manager &manager) override
    {
        set_manager(manager);
        auto &device = create_device(manager, std::make_unique<sdl_keyboard_device>(*this, "SDL Keyboard 1"));
        keyboard_trans_table const &table = keyboard_trans_table::instance();
        // Each key code gets an item, even one that no scancode reaches, so the items match the
        // state bytes one for one.
        for (int i = 0; i < 256; ++i)
        {
            // The id that add_item returns is the one stored, and presses are later reported under
            // it.
            device.set_item_id(i, device.device()->add_item(key_item_name(i), table.map_di_scancode_to_itemid(i),
                                                            &generic_button_get_state<unsigned char>, device.key(i)));
        }
    }

    bool handle_input_event(input_event event, void *data) override
    {
        if (!input_enabled() || !data || (event != KEYDOWN && event != KEYUP))
            return false;
        // A copy, because key_event is set here from the kind of event and the caller's data must
        // stay as it was.
        key_message_args args = *static_cast<key_message_args const *>(data);
        if (osd::sdl_scancode_to_keycode(args.scan_code) == 0)
            return false;
        args.key_event = event == KEYDOWN ? 0 : 1;
        queue_to_devices<sdl_keyboard_device>(args);
        return true;
    }
};

// Deltas are whole pixels times 512, held to the 32-bit range.
std::int32_t scaled_delta(long long pixels) noexcept
{
    // Computed in 64 bits so that the product does not wrap before the clamp: 3 pixels give 1536,
    // and 4194304 give 2147483648, which is held to 2147483647.
    long long const value = pixels * 512;
    return std::int32_t(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max()));
}

// Turns the absolute desktop pointer into relative motion: a poll with the cursor hidden measures
// how far the pointer is from where the last one left it, then warps it back to the window's
// centre. Buttons come separately, as events. The input items are given pointers to the deltas and
// the button bytes.
class sdl_mouse_device : public event_based_device<mouse_button_args>
{
public:
    sdl_mouse_device(input_module_base &module, std::string const &name)
        : event_based_device(module, DEVICE_CLASS_MOUSE, name, name)
    {
    }

    void poll() override
    {
        event_based_device::poll();
        // While the cursor is shown the pointer is not warped, or it could not be used on the
        // desktop.
        if (SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE)
            return;
        osd_rect window;
        input_window_hooks const &layer = input_window_layer();
        if (!layer.first_window_rect || !layer.first_window_rect(window))
        {
            // With no window there is no centre to return to, so no motion is given.
            m_x = m_y = 0;
            return;
        }
        int x = 0, y = 0;
        osd::pointer_position(x, y);
        // Until the pointer has been placed once (at the start, and after a reset), there is no
        // last position to move from: the first poll only places it.
        m_x = m_placed ? scaled_delta(static_cast<long long>(x) - m_last_x) : 0;
        m_y = m_placed ? scaled_delta(static_cast<long long>(y) - m_last_y) : 0;
        m_placed = true;
        // The centre leaves room to move in each direction. It is also kept as the last position,
        // so the warp itself does not count as motion: with left 100 and width 640 the centre is
        // 420, and a pointer found at 423 next time gives 3 * 512 = 1536.
        m_last_x = window.left + window.width / 2;
        m_last_y = window.top + window.height / 2;
        SDL_WarpMouseGlobal(m_last_x, m_last_y);
    }

    void reset() override
    {
        m_x = m_y = 0;
        m_buttons.fill(0);
        m_last_x = m_last_y = 0;
        // Without this the next poll would measure from 0, 0 and report a jump.
        m_placed = false;
    }

    int *x() noexcept { return &m_x; }
    int *y() noexcept { return &m_y; }
    // The index must be 0 to 7. Input items use the first two buttons; the others are stored
    // without an item.
    unsigned char *button(int i) noexcept { return &m_buttons[std::size_t(i)]; }

protected:
    void process_event(mouse_button_args &event) override
    {
        // The index comes with the event and picks the byte to write, so one outside the array is
        // ignored.
        if (event.button_index < 0 || event.button_index >= int(m_buttons.size()))
            return;
        // Only an is_down of exactly 1 counts as pressed; another value releases the button.
        m_buttons[std::size_t(event.button_index)] = event.is_down == 1 ? 0x80 : 0x00;
        if (event.is_down == 1)
            poll_module_if_necessary();
    }

private:
    int m_x = 0;
    int m_y = 0;
    std::array<unsigned char, 8> m_buttons{};
    int m_last_x = 0;
    int m_last_y = 0;
    bool m_placed = false;
};

class sdl_mouse_module : public wininput_module
{
public:
    sdl_mouse_module() : wininput_module("mouseprovider", "sdl") {}

    void input_init(osd::input_manager &manager) override
    {
        set_manager(manager);
        // With input or the mouse off no device is made, and handle_input_event refuses events
        // under the same test.
        if (!input_enabled() || !mouse_enabled())
            return;
        auto &device = create_device(manager, std::make_unique<sdl_mouse_device>(*this, "SDL Mouse 1"));
        osd::add_pointer_items(*device.device(), device.x(), device.y(), device.button(0));
    }

    bool handle_input_event(input_event event, void *data) override
    {
        if (!input_enabled() || !mouse_enabled() || event != MOUSE_BUTTON || !data)
            return false;
        // The button index is not checked here but in process_event, so an event for a button out
        // of range still returns true.
        queue_to_devices<sdl_mouse_device>(*static_cast<mouse_button_args const *>(data));
        return true;
    }
};

} // namespace

module_type const KEYBOARDINPUT_SDL = &module_creator<sdl_keyboard_module>;
module_type const MOUSEINPUT_SDL = &module_creator<sdl_mouse_module>;
