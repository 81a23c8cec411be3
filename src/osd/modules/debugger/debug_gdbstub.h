// What the GDB remote stub offers beyond its module interface.
#ifndef ZELK_OSD_MODULES_DEBUGGER_DEBUG_GDBSTUB_H
#define ZELK_OSD_MODULES_DEBUGGER_DEBUG_GDBSTUB_H

#include "lib/osdcore/osdfile.h"

class osd_module;

// Serves `connection` as the stub's client from its first stop on, in place of the listening
// socket (a harness drives it over a socket pair). False when `stub` is not the GDB stub.
bool gdbstub_use_connection(osd_module &stub, osd_file::ptr connection);

#endif
