// The input providers of other hosts. Each registers, says why it cannot work here, and
// declines; none of them opens a library.
#include "moduledefs.h"
#include "osdoutput.h"

namespace
{

template <char const *Kind, char const *Name, char const *Line> class declined_input : public osd_module
{
public:
    declined_input() : osd_module(Kind, Name) {}
    bool probe() override
    {
        osd_printf_verbose("%s", Line);
        return false;
    }
    int init(osd_options const &) override { return -1; }
};

constexpr char KEYBOARD[] = "keyboardprovider";
constexpr char MOUSE[] = "mouseprovider";
constexpr char LIGHTGUN[] = "lightgunprovider";
constexpr char JOYSTICK[] = "joystickprovider";

constexpr char RAWINPUT[] = "rawinput";
constexpr char DINPUT[] = "dinput";
constexpr char WIN32[] = "win32";
constexpr char WINHYBRID[] = "winhybrid";
constexpr char XINPUT[] = "xinput";

constexpr char RAWINPUT_LINE[] = "Raw Input is not available on this host\n";
constexpr char DINPUT_LINE[] = "DirectInput is not available on this host\n";
constexpr char WIN32_LINE[] = "Window-message input is not available on this host\n";
constexpr char WINHYBRID_LINE[] = "Hybrid joystick module isn't supported, falling back.\n";
constexpr char XINPUT_LINE[] = "XInput is not available on this host\n";

using keyboard_input_rawinput = declined_input<KEYBOARD, RAWINPUT, RAWINPUT_LINE>;
using keyboard_input_dinput = declined_input<KEYBOARD, DINPUT, DINPUT_LINE>;
using keyboard_input_win32 = declined_input<KEYBOARD, WIN32, WIN32_LINE>;
using mouse_input_rawinput = declined_input<MOUSE, RAWINPUT, RAWINPUT_LINE>;
using mouse_input_dinput = declined_input<MOUSE, DINPUT, DINPUT_LINE>;
using mouse_input_win32 = declined_input<MOUSE, WIN32, WIN32_LINE>;
using lightgun_input_rawinput = declined_input<LIGHTGUN, RAWINPUT, RAWINPUT_LINE>;
using lightgun_input_win32 = declined_input<LIGHTGUN, WIN32, WIN32_LINE>;
using winhybrid_joystick_module = declined_input<JOYSTICK, WINHYBRID, WINHYBRID_LINE>;
using joystick_input_dinput = declined_input<JOYSTICK, DINPUT, DINPUT_LINE>;
using xinput_joystick_module = declined_input<JOYSTICK, XINPUT, XINPUT_LINE>;

} // namespace

module_type const KEYBOARDINPUT_RAWINPUT = &module_creator<keyboard_input_rawinput>;
module_type const KEYBOARDINPUT_DINPUT = &module_creator<keyboard_input_dinput>;
module_type const KEYBOARDINPUT_WIN32 = &module_creator<keyboard_input_win32>;
module_type const MOUSEINPUT_RAWINPUT = &module_creator<mouse_input_rawinput>;
module_type const MOUSEINPUT_DINPUT = &module_creator<mouse_input_dinput>;
module_type const MOUSEINPUT_WIN32 = &module_creator<mouse_input_win32>;
module_type const LIGHTGUNINPUT_RAWINPUT = &module_creator<lightgun_input_rawinput>;
module_type const LIGHTGUNINPUT_WIN32 = &module_creator<lightgun_input_win32>;
module_type const JOYSTICKINPUT_WINHYBRID = &module_creator<winhybrid_joystick_module>;
module_type const JOYSTICKINPUT_DINPUT = &module_creator<joystick_input_dinput>;
module_type const JOYSTICKINPUT_XINPUT = &module_creator<xinput_joystick_module>;
