// Engine values across the Lua boundary: the words scripts use for engine choices, and the
// engine types that reach scripts as a word or nil.
#ifndef ZELK_FRONTEND_LUACONV_H
#define ZELK_FRONTEND_LUACONV_H

#include "luaengine.h"

#include "emu/memory/addrmap.h"
#include "emu/diimage.h"
#include "emu/memory/emumem_installer.h"
#include "emu/debug/express.h"
#include "lib/osdcore/inputcode.h"
#include "emu/recording.h"
#include "emu/screen.h"

#include "lib/util/endianness.h"

#include <string_view>
#include <system_error>

// Word tables: a word of no entry, in any other letter case or spacing, gives the first entry.
namespace lua_words
{
// "set" 0, "cur" 1, "end" 2.
int seek_origin(std::string_view word) noexcept;
// "avi" (default), "mng".
movie_recording::format movie_format(std::string_view word) noexcept;
// The debugger's memory spaces: "p" (default), "lp", "pp", "d", "ld", "pd", "i", "li", "pi",
// "3", "l3", "p3", "r", "o", "m".
expression_space expression_space_word(std::string_view word) noexcept;
// "r" (default), "w", "rw", "wr".
read_or_write read_or_write_word(std::string_view word) noexcept;
// "standard" (default), "increment", "decrement".
input_seq_type seq_type_word(std::string_view word) noexcept;
} // namespace lua_words

namespace lua
{
// nil on success, the condition's message otherwise.
template <> struct pusher<std::error_condition>
{
    static constexpr bool custom = true;
    static void push(lua_State *L, std::error_condition const &value);
};
// "invalid", "raster", "vector", "lcd", "svg"; "unknown" for any other value.
template <> struct pusher<screen_type_enum>
{
    static constexpr bool custom = true;
    static void push(lua_State *L, screen_type_enum value);
};
// "pass", "fail"; "invalid" for any other value.
template <> struct pusher<image_init_result>
{
    static constexpr bool custom = true;
    static void push(lua_State *L, image_init_result value);
};
// "none", "ram", "rom", "nop", "unmap", "delegate" for the six delegate kinds, "port", "bank",
// "submap"; "unknown" above.
template <> struct pusher<map_handler_type>
{
    static constexpr bool custom = true;
    static void push(lua_State *L, map_handler_type value);
};
// "little"; "big" for any other value.
template <> struct pusher<util::endianness>
{
    static constexpr bool custom = true;
    static void push(lua_State *L, util::endianness value);
};
} // namespace lua

#endif
