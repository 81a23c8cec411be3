// The UI's own mouse arrow: 32 x 32 ARGB pixels, row by row; the tip (row 1, column 0) is the
// point placed at the mouse position.
#ifndef ZELK_FRONTEND_UI_MOUSEBITMAP_H
#define ZELK_FRONTEND_UI_MOUSEBITMAP_H

#include "lib/util/coretypes.h"

namespace ui
{

constexpr int MOUSE_BITMAP_SIZE = 32;
extern u32 const mouse_bitmap[MOUSE_BITMAP_SIZE * MOUSE_BITMAP_SIZE];

} // namespace ui

#endif
