#include "emuinfo.h"

char const *emulator_info::get_appname() noexcept
{
    return "ZELK";
}
