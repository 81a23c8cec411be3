// The input providers of other hosts. Each registers, says why it cannot work here, and
// declines; none of them opens a library.
#include "osd/modules/declinedmodule.h"
#include "osd/modules/moduledefs.h"

namespace
{

// Defines eleven input modules that differ only in three texts: the provider type, the module name
// and the line that gives the reason. Each alias fills the declined_module template with one of
// each, and the module_type constants at the end expose a creator function for each alias. The
// texts are named arrays because a string literal can't be a template argument, while an array
// with static storage can.
constexpr char KEYBOARD[] = "keyboardprovider";
constexpr char MOUSE[] = "mouseprovider";
constexpr char LIGHTGUN[] = "lightgunprovider";
// The same type text as the SDL joystick modules pass, so these stand beside them under one
// provider type.
constexpr char JOYSTICK[] = "joystickprovider";

// A name may recur under several types: "rawinput" serves keyboard, mouse and light gun, so type
// and name together identify a module.
constexpr char RAWINPUT[] = "rawinput";
constexpr char DINPUT[] = "dinput";
constexpr char WIN32[] = "win32";
constexpr char WINHYBRID[] = "winhybrid";
constexpr char XINPUT[] = "xinput";

constexpr char RAWINPUT_LINE[] = "Raw Input is not available on this host\n";
constexpr char DINPUT_LINE[] = "DirectInput is not available on this host\n";
constexpr char WIN32_LINE[] = "Window-message input is not available on this host\n";
// Worded differently from the others, as it speaks of falling back and not of this host.
constexpr char WINHYBRID_LINE[] = "Hybrid joystick module isn't supported, falling back.\n";
constexpr char XINPUT_LINE[] = "XInput is not available on this host\n";

using keyboard_input_rawinput = declined_module<KEYBOARD, RAWINPUT, RAWINPUT_LINE>;
using keyboard_input_dinput = declined_module<KEYBOARD, DINPUT, DINPUT_LINE>;
using keyboard_input_win32 = declined_module<KEYBOARD, WIN32, WIN32_LINE>;
using mouse_input_rawinput = declined_module<MOUSE, RAWINPUT, RAWINPUT_LINE>;
using mouse_input_dinput = declined_module<MOUSE, DINPUT, DINPUT_LINE>;
using mouse_input_win32 = declined_module<MOUSE, WIN32, WIN32_LINE>;
using lightgun_input_rawinput = declined_module<LIGHTGUN, RAWINPUT, RAWINPUT_LINE>;
using lightgun_input_win32 = declined_module<LIGHTGUN, WIN32, WIN32_LINE>;
using winhybrid_joystick_module = declined_module<JOYSTICK, WINHYBRID, WINHYBRID_LINE>;
using joystick_input_dinput = declined_module<JOYSTICK, DINPUT, DINPUT_LINE>;
using xinput_joystick_module = declined_module<JOYSTICK, XINPUT, XINPUT_LINE>;

} // namespace

// These stand outside the unnamed namespace, unlike the aliases they are built from. A further
// provider needs an alias above and a constant here.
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
