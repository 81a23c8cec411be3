// The debugger front ends this host cannot provide: the Windows debugger registers and declines
// with its own line; the Qt one declines silently.
#include "osd/modules/declinedmodule.h"
#include "osd/modules/moduledefs.h"

namespace
{

constexpr char DEBUGGER[] = "debugger";
constexpr char WINDOWS_NAME[] = "windows";
constexpr char WINDOWS_LINE[] = "The Windows debugger is not available on this host\n";
constexpr char QT_NAME[] = "qt";
constexpr char SILENT[] = "";

using debugger_windows = declined_module<DEBUGGER, WINDOWS_NAME, WINDOWS_LINE>;
using debug_qt = declined_module<DEBUGGER, QT_NAME, SILENT>;

} // namespace

module_type const DEBUG_WINDOWS = &module_creator<debugger_windows>;
module_type const DEBUG_QT = &module_creator<debug_qt>;
