// SDL's video subsystem, started once for everything in the host that needs it (the monitor
// module first, then the windows) and stopped when the last user lets go.
#ifndef ZELK_LIB_OSDCORE_SDLVIDEO_H
#define ZELK_LIB_OSDCORE_SDLVIDEO_H

namespace osd
{

// Whether the next start runs headless (video mode none), on SDL's "dummy" driver; otherwise SDL
// chooses the driver, honouring SDL_VIDEODRIVER. The host sets it before the monitors start.
void sdl_video_set_headless(bool headless);
// Takes one reference; the first one starts SDL video, later ones only count. False, with no
// reference taken, when SDL could not start; the reason is in sdl_video_error(). Machine thread
// only.
bool sdl_video_acquire();
// Drops one reference taken by a successful acquire; the last one stops SDL video.
void sdl_video_release();
// References currently held.
int sdl_video_references();
// SDL's reason for the last failed start.
char const *sdl_video_error();
// Whether SDL video runs on a driver whose windows someone can see: false when it is not
// started or runs on the "dummy" or "offscreen" driver (no display to show them on).
bool sdl_video_on_screen();

} // namespace osd

#endif
