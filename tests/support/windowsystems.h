// Systems the window tests run in a process of their own: "winpic", one 320 x 240 RGB32
// screen showing the raw 8-bit RGB file named by ZELK_PICTURE (black without one); "windual",
// two such screens; "winswap", the picture on a system whose orientation swaps X and Y
// (ROT90), and "winrot270", on one turned the other way (ROT270);
// "winind16", a 320 x 240 screen of a 256-pen palette (pen (3x + 5y) & 255 lit as i, 255 - i,
// 7i); "winformats", the picture under UI quads of every texture format (windowsystems.cpp
// says where); "winlines", the picture under UI points and lines of several blend modes with a
// quad among them (windowsystems.cpp says which), both added by add_window_ui_items;
// "winnoscreen", no screen at all. Each screen update counts the frame and calls the frame hook
// with it.
#ifndef ZELK_TESTS_SUPPORT_WINDOWSYSTEMS_H
#define ZELK_TESTS_SUPPORT_WINDOWSYSTEMS_H

#include <cstdint>
#include <functional>

class running_machine;
class game_driver;

extern game_driver const driver_winpic;
extern game_driver const driver_windual;
extern game_driver const driver_winswap;
extern game_driver const driver_winrot270;
extern game_driver const driver_winind16;
extern game_driver const driver_winformats;
extern game_driver const driver_winlines;
extern game_driver const driver_winnoscreen;

namespace zelk::test
{

// Called once per frame of the first screen, from 1 on, before the host draws that frame.
std::function<void(running_machine &, std::uint64_t frame)> &window_frame_hook();

// Adds winformats' or winlines' UI items to the UI container (nothing for the other systems).
// The user interface empties its container every frame, so a UI handler calls this.
void add_window_ui_items(running_machine &machine);

} // namespace zelk::test

#endif
