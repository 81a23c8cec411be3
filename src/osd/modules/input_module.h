// The four input kinds: providers of keyboards, mice, light guns and joysticks.
#ifndef ZELK_OSD_MODULES_INPUT_MODULE_H
#define ZELK_OSD_MODULES_INPUT_MODULE_H

#include "lib/osdcore/inputintf.h"
#include "osdmodule.h"

class running_machine;

class input_module : public osd_module
{
public:
    // Adds the module's devices to the machine's input system; called while the machine
    // initialises.
    virtual void input_init(osd::input_manager &manager) = 0;
    virtual void poll_if_necessary(running_machine &machine) = 0;
    // Stop and restart polling while the machine is paused.
    virtual void pause() = 0;
    virtual void resume() = 0;

protected:
    input_module(char const *kind, char const *name) : osd_module(kind, name) {}
};

#endif
