// The option set the program runs on: the host's options plus the Windows table.
#ifndef ZELK_OSD_SDL_WINOPTS_H
#define ZELK_OSD_SDL_WINOPTS_H

#include "osd/modules/osdopts.h"

class windows_options : public osd_options
{
public:
    windows_options();

    static options_entry const s_option_entries[];
};

// Teaches another option set every host option: the host table, then the Windows table. For
// sets built apart from the main one that must still read and write the host's settings.
void osd_setup_osd_specific_emu_options(emu_options &options);

#endif
