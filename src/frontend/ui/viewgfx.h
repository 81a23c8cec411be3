// The graphics viewer: a full-screen UI handler that shows the running system's palettes, its
// decoded graphics sets and its tilemaps, one view at a time. Its state lives in the UI
// manager's session data from the first opening to the end of the machine's run, so modes,
// offsets, zooms and rotations persist between openings. While the machine runs the image is
// rebuilt every frame; otherwise only after a change. The bitmap it draws into is never larger
// than the tilemap or the UI target allows, and when the target leaves no room for an image the
// view draws its title box alone.
#ifndef ZELK_FRONTEND_UI_VIEWGFX_H
#define ZELK_FRONTEND_UI_VIEWGFX_H

#include "lib/util/coretypes.h"

#include "lib/util/bitmap.h"

class device_palette_interface;
class gfx_element;
class render_container;
class zelk_ui_manager;

// The per-frame entry: HANDLER_CANCEL once the viewer closes (resuming the machine unless it was
// paused at opening), otherwise the was-paused flag.
u32 ui_gfx_ui_handler(render_container &container, zelk_ui_manager &mui, bool uistate);

// The graphics set view's picture, the viewer's fast path: xcells by ycells cells holding the
// elements from offset on, each in the orientation (1 flip X, 2 flip Y, 4 swap X/Y) with a clear
// one-pixel gap to its right and below, coloured opaque from the palette's raw entries for the
// colour code. Pens past the palette, and cells past the last element, stay clear. The bitmap
// must be (xcells x (1 + element width)) by (ycells x (1 + element height)) pixels, with the
// sizes exchanged for a swapped orientation.
void ui_gfx_draw_set(bitmap_rgb32 &bitmap, gfx_element &gfx, device_palette_interface const *palette, unsigned color,
                     u8 rotate, int xcells, int ycells, int offset);

#endif
