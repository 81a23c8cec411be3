// The debugger front end that has no interface of its own.
#include "debug_module.h"
#include "moduledefs.h"

namespace
{

class debug_none : public osd_module, public debug_module
{
public:
    debug_none() : osd_module("debugger", "none") {}

    int init(osd_options const &) override { return 0; }

    void init_debugger(running_machine &machine) override { m_machine = &machine; }
    // Resuming execution at once needs the debugger core's CPU objects; until they exist no
    // machine can enable the debugger, so nothing ever stops here.
    void wait_for_debugger(device_t &, bool) override {}
    void debugger_update() override {}

private:
    running_machine *m_machine = nullptr;
};

} // namespace

module_type const DEBUG_NONE = &module_creator<debug_none>;
