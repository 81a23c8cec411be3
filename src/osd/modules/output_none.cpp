// The output provider that passes machine outputs nowhere.
#include "moduledefs.h"
#include "output_module.h"

namespace
{

class output_none : public osd_module, public output_module
{
public:
    output_none() : osd_module("output", "none") {}

    int init(osd_options const &) override { return 0; }

    void notify(char const *, std::int32_t) override {}
};

} // namespace

module_type const OUTPUT_NONE = &module_creator<output_none>;
