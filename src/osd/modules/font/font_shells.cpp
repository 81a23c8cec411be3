// The UI font providers of other hosts. They have no font interface here: their probe declines,
// so the registry never keeps them, and the Windows ones say why first.
#include "moduledefs.h"
#include "osdoutput.h"

namespace
{

class font_osx : public osd_module
{
public:
    font_osx() : osd_module("uifontprovider", "osx") {}
    bool probe() override { return false; }
    int init(osd_options const &) override { return -1; }
};

class font_win : public osd_module
{
public:
    font_win() : osd_module("uifontprovider", "win") {}
    bool probe() override
    {
        osd_printf_verbose("GDI is not available on this host\n");
        return false;
    }
    int init(osd_options const &) override { return -1; }
};

class font_dwrite : public osd_module
{
public:
    font_dwrite() : osd_module("uifontprovider", "dwrite") {}
    bool probe() override
    {
        osd_printf_verbose("DirectWrite is not available on this host\n");
        return false;
    }
    int init(osd_options const &) override { return -1; }
};

} // namespace

module_type const FONT_OSX = &module_creator<font_osx>;
module_type const FONT_WINDOWS = &module_creator<font_win>;
module_type const FONT_DWRITE = &module_creator<font_dwrite>;
