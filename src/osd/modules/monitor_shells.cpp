// The monitor providers of other hosts: the Windows ones say why they decline, the other
// host's one declines silently.
#include "moduledefs.h"
#include "osdoutput.h"

namespace
{

template <char const *Name, char const *Line> class declined_monitor : public osd_module
{
public:
    declined_monitor() : osd_module("monitorprovider", Name) {}
    bool probe() override
    {
        if (Line[0] != '\0')
            osd_printf_verbose("%s", Line);
        return false;
    }
    int init(osd_options const &) override { return -1; }
};

constexpr char WIN32_NAME[] = "win32";
constexpr char WIN32_LINE[] = "Win32 monitor enumeration is not available on this host\n";
constexpr char DXGI_NAME[] = "dxgi";
constexpr char DXGI_LINE[] = "DXGI is not available on this host\n";
constexpr char MAC_NAME[] = "sdl";
constexpr char SILENT[] = "";

using win32_monitor_module = declined_monitor<WIN32_NAME, WIN32_LINE>;
using dxgi_monitor_module = declined_monitor<DXGI_NAME, DXGI_LINE>;
using mac_monitor_module = declined_monitor<MAC_NAME, SILENT>;

} // namespace

module_type const MONITOR_WIN32 = &module_creator<win32_monitor_module>;
module_type const MONITOR_DXGI = &module_creator<dxgi_monitor_module>;
module_type const MONITOR_MAC = &module_creator<mac_monitor_module>;
