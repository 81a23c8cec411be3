// The debugger kind: the host side of the debugger.
#ifndef ZELK_OSD_MODULES_DEBUG_MODULE_H
#define ZELK_OSD_MODULES_DEBUG_MODULE_H

class device_t;
class running_machine;

class debug_module
{
public:
    virtual ~debug_module() = default;

    // Once for each machine that has the debugger enabled.
    virtual void init_debugger(running_machine &machine) = 0;
    // Repeatedly while emulated execution is stopped; new_stop is true on a stop's first call.
    virtual void wait_for_debugger(device_t &device, bool new_stop) = 0;
    // Once per host update while the host debugger is enabled.
    virtual void debugger_update() = 0;
};

#endif
