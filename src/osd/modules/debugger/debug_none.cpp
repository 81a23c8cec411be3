// The debugger front end that has no interface of its own.
#include "debug_module.h"
#include "osd/modules/moduledefs.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/device.h"
#include "emu/machine.h"

namespace
{

class debug_none : public osd_module, public debug_module
{
public:
    debug_none() : osd_module("debugger", "none") {}

    int init(osd_options const &) override { return 0; }

    void init_debugger(running_machine &machine) override { m_machine = &machine; }
    // No interface to wait for: the visible CPU resumes at once.
    void wait_for_debugger(device_t &, bool) override
    {
        if (!m_machine)
            return;
        device_t *const visible = m_machine->debugger().console().get_visible_cpu();
        if (visible && visible->debug())
            visible->debug()->go();
    }
    void debugger_update() override {}

private:
    running_machine *m_machine = nullptr;
};

} // namespace

module_type const DEBUG_NONE = &module_creator<debug_none>;
