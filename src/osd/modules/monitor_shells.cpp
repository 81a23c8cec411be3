// The monitor providers of other hosts: the Windows ones say why they decline, the other
// host's one declines silently.
#include "declinedmodule.h"
#include "moduledefs.h"

namespace
{

constexpr char MONITOR[] = "monitorprovider";
constexpr char WIN32_NAME[] = "win32";
constexpr char WIN32_LINE[] = "Win32 monitor enumeration is not available on this host\n";
constexpr char DXGI_NAME[] = "dxgi";
constexpr char DXGI_LINE[] = "DXGI is not available on this host\n";
constexpr char MAC_NAME[] = "sdl";
constexpr char SILENT[] = "";

using win32_monitor_module = declined_module<MONITOR, WIN32_NAME, WIN32_LINE>;
using dxgi_monitor_module = declined_module<MONITOR, DXGI_NAME, DXGI_LINE>;
using mac_monitor_module = declined_module<MONITOR, MAC_NAME, SILENT>;

} // namespace

module_type const MONITOR_WIN32 = &module_creator<win32_monitor_module>;
module_type const MONITOR_DXGI = &module_creator<dxgi_monitor_module>;
module_type const MONITOR_MAC = &module_creator<mac_monitor_module>;
