// The graphics viewer: a full-screen UI handler that shows the running system's palettes, its
// decoded graphics sets and its tilemaps, one view at a time. Its state lives in the UI
// manager's session data from the first opening to the end of the machine's run, so modes,
// offsets, zooms and rotations persist between openings. While the machine runs the image is
// rebuilt every frame; otherwise only after a change. The bitmap it draws into is never larger
// than the tilemap or the UI target allows, and when the target leaves no room for an image the
// view draws its title box alone.
#ifndef ZELK_FRONTEND_UI_VIEWGFX_H
#define ZELK_FRONTEND_UI_VIEWGFX_H

#include "coretypes.h"

class render_container;
class zelk_ui_manager;

// The per-frame entry: HANDLER_CANCEL once the viewer closes (resuming the machine unless it was
// paused at opening), otherwise the was-paused flag.
u32 ui_gfx_ui_handler(render_container &container, zelk_ui_manager &mui, bool uistate);

#endif
