// The network provider that finds no adapters.
#include "moduledefs.h"
#include "netdev_module.h"

namespace
{

class netdev_none : public osd_module, public netdev_module
{
public:
    netdev_none() : osd_module("netdevprovider", "none") {}

    int init(osd_options const &) override { return 0; }
};

} // namespace

module_type const NETDEV_NONE = &module_creator<netdev_none>;
