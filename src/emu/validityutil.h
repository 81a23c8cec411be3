// Small helpers shared by the validity checker's files.
#ifndef ZELK_EMU_VALIDITYUTIL_H
#define ZELK_EMU_VALIDITYUTIL_H

#include "emucore.h"
#include "gamedrv.h"
#include "ioport.h"

#include "lib/util/filename.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

namespace validity
{

// The default input strings have indices 1 to 121.
constexpr std::uintptr_t DEFAULT_STRING_COUNT = 121;

inline char const *default_string(std::uintptr_t index) noexcept
{
    return ioport_configurer::string_from_token(reinterpret_cast<char const *>(index));
}

// Records hold null for texts they lack; the checks read those as empty.
inline std::string_view text(char const *string) noexcept
{
    return string ? std::string_view(string) : std::string_view();
}

// A text for a message: "(null)" for a missing one.
inline char const *printable(char const *string) noexcept
{
    return string ? string : "(null)";
}

// The file-name part of a source path, extension kept.
inline std::string_view source_file(char const *source) noexcept
{
    return core_filename_extract_base(text(source));
}

// The short name, which fills its whole field when it is too long for a terminator.
inline std::string_view driver_name(game_driver const &driver) noexcept
{
    return std::string_view(driver.name, strnlen(driver.name, sizeof(driver.name)));
}

// A class name for a message: demangled, without a marker some compilers put first.
inline std::string type_name(std::type_info const &type)
{
    std::string name = demangled_type_name(type);
    if (!name.empty() && name.front() == '*')
        name.erase(0, 1);
    return name;
}

} // namespace validity

#endif
