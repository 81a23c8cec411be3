// The UI font providers of other hosts. They have no font interface here: their probe declines,
// so the registry never keeps them, and the Windows ones say why first.
#include "osd/modules/declinedmodule.h"
#include "osd/modules/moduledefs.h"

namespace
{

constexpr char UIFONT[] = "uifontprovider";
constexpr char OSX_NAME[] = "osx";
constexpr char WIN_NAME[] = "win";
constexpr char WIN_LINE[] = "GDI is not available on this host\n";
constexpr char DWRITE_NAME[] = "dwrite";
constexpr char DWRITE_LINE[] = "DirectWrite is not available on this host\n";
constexpr char SILENT[] = "";

using font_osx = declined_module<UIFONT, OSX_NAME, SILENT>;
using font_win = declined_module<UIFONT, WIN_NAME, WIN_LINE>;
using font_dwrite = declined_module<UIFONT, DWRITE_NAME, DWRITE_LINE>;

} // namespace

module_type const FONT_OSX = &module_creator<font_osx>;
module_type const FONT_WINDOWS = &module_creator<font_win>;
module_type const FONT_DWRITE = &module_creator<font_dwrite>;
