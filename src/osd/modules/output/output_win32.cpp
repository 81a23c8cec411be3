// The window-message output provider: a protocol of another host's desktop. Here it declines.
#include "osd/modules/moduledefs.h"
#include "osd/modules/output_module.h"

#include "lib/osdcore/osdoutput.h"

namespace
{

class output_win32 : public osd_module, public output_module
{
public:
    output_win32() : osd_module("output", "windows") {}

    bool probe() override
    {
        osd_printf_verbose("Window-message output is not available on this host\n");
        return false;
    }

    int init(osd_options const &) override { return -1; }

    void notify(char const *, std::int32_t) override {}
};

} // namespace

module_type const OUTPUT_WIN32 = &module_creator<output_win32>;
