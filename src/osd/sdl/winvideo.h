// Turning the host's video options into the video configuration.
#ifndef ZELK_OSD_SDL_WINVIDEO_H
#define ZELK_OSD_SDL_WINVIDEO_H

#include "osd/modules/render/videoconfig.h"

class core_options;

// One resolution option ("WxH", "WxHxD", each optionally "@R") into config; data "auto" takes
// default_data, and both "auto" leave all zero. Aspect is untouched. Malformed text prints
// "Illegal resolution value = %s\n" or "Illegal refresh rate in resolution value = %s\n" on the
// error channel and keeps what was read; a negative number, or one beyond int, reads as none.
void get_resolution(char const *default_data, char const *data, osd_window_config &config);

// Fills config and the four window records from the options, in a fixed order: window,
// prescale, filter and screen count (windowed under the host debugger), the resolutions, the
// video mode, the synchronisation flags, the prescale check, the OpenGL flags, the GLSL shaders.
// Warnings go to the warning channel.
void extract_video_config(core_options const &options, bool host_debugger, struct video_config &config,
                          std::array<osd_window_config, MAX_WINDOWS> &windows);

#endif
