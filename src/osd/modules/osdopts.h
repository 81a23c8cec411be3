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
};

#endif
