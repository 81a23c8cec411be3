// Screens for the render tests: any number of 60 Hz RGB32 raster screens that draw nothing,
// each with its own visible size and orientation, tagged "screen0", "screen1", ... below the root.
#ifndef ZELK_TESTS_SUPPORT_RENDERSYSTEMS_H
#define ZELK_TESTS_SUPPORT_RENDERSYSTEMS_H

#include "screensystems.h"

#include <vector>

namespace zelk::test
{

struct render_screen
{
    s32 width = 320;
    s32 height = 240;
    u32 orientation = 0; // ROT0
};

// count screens of 320 x 240 at 4:3.
std::vector<render_screen> plain_screens(unsigned count);

// Settings of an unstarted screen machine (screen_system::NONE) with these screens.
screen_machine::settings render_screens(std::vector<render_screen> const &screens);

} // namespace zelk::test

#endif
