// The monitor kind: discovers the host's monitors and places the windows on them.
#ifndef ZELK_OSD_MODULES_MONITOR_MODULE_H
#define ZELK_OSD_MODULES_MONITOR_MODULE_H

#include "osdmodule.h"

class monitor_module : public osd_module
{
protected:
    monitor_module(char const *kind, char const *name) : osd_module(kind, name) {}
};

#endif
