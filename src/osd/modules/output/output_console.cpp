// The output provider that prints every change on the info channel.
#include "osd/modules/moduledefs.h"
#include "osd/modules/output_module.h"

#include "lib/osdcore/osdoutput.h"

namespace
{

class output_console : public osd_module, public output_module
{
public:
    output_console() : osd_module("output", "console") {}

    int init(osd_options const &) override { return 0; }

    void notify(char const *outname, std::int32_t value) override
    {
        osd_printf_info("%s = %d\n", outname ? outname : "none", value);
    }
};

} // namespace

module_type const OUTPUT_CONSOLE = &module_creator<output_console>;
