// The creators of the modules compiled into the program; the host registers them in the order
// they are listed here.
#ifndef ZELK_OSD_MODULES_MODULEDEFS_H
#define ZELK_OSD_MODULES_MODULEDEFS_H

#include "osdmodule.h"

// In the table's order; the rows of the debugger front ends, the network adapters, MIDI and
// the output protocols join at their places.
extern module_type const FONT_OSX;
extern module_type const FONT_WINDOWS;
extern module_type const FONT_DWRITE;
extern module_type const FONT_SDL;
extern module_type const FONT_NONE;
extern module_type const SOUND_DSOUND;
extern module_type const SOUND_XAUDIO2;
extern module_type const SOUND_COREAUDIO;
extern module_type const SOUND_JS;
extern module_type const SOUND_SDL;
extern module_type const SOUND_PORTAUDIO;
extern module_type const SOUND_NONE;
extern module_type const MONITOR_SDL;
extern module_type const MONITOR_WIN32;
extern module_type const MONITOR_DXGI;
extern module_type const MONITOR_MAC;
extern module_type const DEBUG_WINDOWS;
extern module_type const DEBUG_QT;
extern module_type const DEBUG_IMGUI;
extern module_type const DEBUG_GDBSTUB;
extern module_type const DEBUG_NONE;
extern module_type const NETDEV_TAPTUN;
extern module_type const NETDEV_PCAP;
extern module_type const NETDEV_NONE;
extern module_type const MIDI_PM;
extern module_type const MIDI_NONE;
extern module_type const KEYBOARDINPUT_SDL;
extern module_type const KEYBOARDINPUT_RAWINPUT;
extern module_type const KEYBOARDINPUT_DINPUT;
extern module_type const KEYBOARDINPUT_WIN32;
extern module_type const KEYBOARD_NONE;
extern module_type const MOUSEINPUT_SDL;
extern module_type const MOUSEINPUT_RAWINPUT;
extern module_type const MOUSEINPUT_DINPUT;
extern module_type const MOUSEINPUT_WIN32;
extern module_type const MOUSE_NONE;
extern module_type const LIGHTGUN_X11;
extern module_type const LIGHTGUNINPUT_RAWINPUT;
extern module_type const LIGHTGUNINPUT_WIN32;
extern module_type const LIGHTGUN_NONE;
extern module_type const JOYSTICKINPUT_SDLGAME;
extern module_type const JOYSTICKINPUT_SDLJOY;
extern module_type const JOYSTICKINPUT_WINHYBRID;
extern module_type const JOYSTICKINPUT_DINPUT;
extern module_type const JOYSTICKINPUT_XINPUT;
extern module_type const JOYSTICK_NONE;
extern module_type const OUTPUT_NONE;
extern module_type const OUTPUT_CONSOLE;
extern module_type const OUTPUT_NETWORK;
extern module_type const OUTPUT_WIN32;

#endif
