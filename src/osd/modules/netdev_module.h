// The network kind: a module that fills the host's network-adapter list in its init.
#ifndef ZELK_OSD_MODULES_NETDEV_MODULE_H
#define ZELK_OSD_MODULES_NETDEV_MODULE_H

class netdev_module
{
public:
    virtual ~netdev_module() = default;
};

#endif
