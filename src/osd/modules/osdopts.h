// The host's option set: the emulator's options plus the table every host shares.
#ifndef ZELK_OSD_MODULES_OSDOPTS_H
#define ZELK_OSD_MODULES_OSDOPTS_H

#include "emu/emuopts.h"

class osd_options : public emu_options
{
public:
    osd_options();

    // Input, fonts, outputs, debugging, performance, video, sound and post-processing. The
    // provider descriptions end in ": " so that the names of the registered modules can follow.
    static options_entry const s_option_entries[];
    // The names of the options read in more than one file, in table order.
    static constexpr char const *OPTION_VIDEO = "video";
    static constexpr char const *OPTION_FILTER = "filter";
    static constexpr char const *OPTION_SOUND = "sound";
    static constexpr char const *OPTION_BGFX_PATH = "bgfx_path";
};

#endif
