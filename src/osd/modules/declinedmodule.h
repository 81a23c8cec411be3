// A row of the module table that cannot work on this host: it registers, says why on the
// verbose channel (nothing when the line is empty), and declines. It opens no library.
#ifndef ZELK_OSD_MODULES_DECLINEDMODULE_H
#define ZELK_OSD_MODULES_DECLINEDMODULE_H

#include "osdmodule.h"
#include "lib/osdcore/osdoutput.h"

template <char const *Kind, char const *Name, char const *Line> class declined_module : public osd_module
{
public:
    declined_module() : osd_module(Kind, Name) {}
    bool probe() override
    {
        if (Line[0] != '\0')
            osd_printf_verbose("%s", Line);
        return false;
    }
    int init(osd_options const &) override { return -1; }
};

#endif
