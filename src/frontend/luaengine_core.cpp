// The core bound classes: time, system records, the machine, devices, the manager and plug-ins.
#include "luaconv.h"
#include "luaview.h"

#include "pluginopts.h"
#include "zelkmgr.h"
#include "zelkui.h"

#include "emu/attotime.h"
#include "devices/imagedev/cassette.h"
#include "emu/dislot.h"
#include "emu/distate.h"
#include "emu/ioport.h"
#include "emu/output.h"
#include "emu/parameters.h"
#include "emu/softlist.h"
#include "emu/sound.h"
#include "osd/sdl/winproc.h"
#include "emu/device.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/fileio.h"
#include "lib/util/corestr.h"
#include "emu/dipalette.h"
#include "lib/osdcore/osdfile.h"
#include "emu/video.h"
#include "lib/util/options.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/screen.h"
#include "emu/rewind.h"
#include "emu/save.h"

#include "lib/util/notifier.h"
#include "lib/util/strformat.h"

#include <cinttypes>
#include <cstring>

namespace lua_words
{
// The table's size is a template argument, so adding a word means changing the 3 as well. The
// cassette's seek passes an empty text here when a script names no origin, so what the parser
// gives for a word outside the table matters as much as the three words listed.
int seek_origin(std::string_view word) noexcept
{
    static constexpr lua_engine::enum_parser<int, 3> s_seek_parser{
        {"set", SEEK_SET}, {"cur", SEEK_CUR}, {"end", SEEK_END}};
    return s_seek_parser(word);
}

// Reached from the video manager's begin_recording only when a script names a format. Without one
// the caller picks AVI itself and this parser isn't asked.
movie_recording::format movie_format(std::string_view word) noexcept
{
    static constexpr lua_engine::enum_parser<movie_recording::format, 2> s_movie_recording_format_parser{
        {"avi", movie_recording::format::AVI}, {"mng", movie_recording::format::MNG}};
    return s_movie_recording_format_parser(word);
}

// Several words lead to one space: "p" and "lp" both give the logical program space, while a
// leading "p" before another letter picks the physical one, as in "pd". The single letters "r",
// "o" and "m" stand for direct program, direct opcodes and region. The 15 must match the number of
// rows.
expression_space expression_space_word(std::string_view word) noexcept
{
    static constexpr lua_engine::enum_parser<expression_space, 15> s_expression_space_parser{
        {"p", LOGICAL_PROGRAM}, {"lp", LOGICAL_PROGRAM}, {"pp", PHYSICAL_PROGRAM},
        {"d", LOGICAL_DATA},    {"ld", LOGICAL_DATA},    {"pd", PHYSICAL_DATA},
        {"i", LOGICAL_IO},      {"li", LOGICAL_IO},      {"pi", PHYSICAL_IO},
        {"3", LOGICAL_OPCODES}, {"l3", LOGICAL_OPCODES}, {"p3", PHYSICAL_OPCODES},
        {"r", DIRECT_PROGRAM},  {"o", DIRECT_OPCODES},   {"m", REGION}};
    return s_expression_space_parser(word);
}

// Both orders of the two letters are listed because the parser compares whole words: without the
// "wr" row a script writing the letters that way round would not get READWRITE.
read_or_write read_or_write_word(std::string_view word) noexcept
{
    static constexpr lua_engine::enum_parser<read_or_write, 4> s_read_or_write_parser{{"r", read_or_write::READ},
                                                                                      {"w", read_or_write::WRITE},
                                                                                      {"rw", read_or_write::READWRITE},
                                                                                      {"wr", read_or_write::READWRITE}};
    return s_read_or_write_parser(word);
}

input_seq_type seq_type_word(std::string_view word) noexcept
{
    static constexpr lua_engine::enum_parser<input_seq_type, 3> s_seq_type_parser{
        {"standard", SEQ_TYPE_STANDARD}, {"increment", SEQ_TYPE_INCREMENT}, {"decrement", SEQ_TYPE_DECREMENT}};
    return s_seq_type_parser(word);
}
} // namespace lua_words

// Methods that return an error condition reach scripts through this conversion, so success reads
// as nil and a failure as a text. A script can then write "if err then" after a call such as the
// screen's snapshot.
void lua::pusher<std::error_condition>::push(lua_State *L, std::error_condition const &value)
{
    if (!value)
    {
        lua_pushnil(L);
        return;
    }
    // Never an empty text: scripts only test for nil.
    std::string message = value.message();
    // A category may have no text for a value. The fallback is built from the category's name and
    // the number, so a condition of value 2 in the generic category with no message would read
    // "generic error 2".
    if (message.empty())
        message = util::string_format("%s error %d", value.category().name(), value.value());
    // Pushed with its length, so the text needs no terminator and an embedded zero byte would not
    // cut it short.
    lua_pushlstring(L, message.data(), message.size());
}

// Scripts get a word instead of the enumerator's number, so they don't depend on the order of the
// enumeration. The switch has no default, which lets the compiler warn when an enumerator is added
// without a word; a value that matches no case drops through to "unknown".
void lua::pusher<screen_type_enum>::push(lua_State *L, screen_type_enum value)
{
    switch (value)
    {
    case SCREEN_TYPE_INVALID:
        lua_pushliteral(L, "invalid");
        return;
    case SCREEN_TYPE_RASTER:
        lua_pushliteral(L, "raster");
        return;
    case SCREEN_TYPE_VECTOR:
        lua_pushliteral(L, "vector");
        return;
    case SCREEN_TYPE_LCD:
        lua_pushliteral(L, "lcd");
        return;
    case SCREEN_TYPE_SVG:
        lua_pushliteral(L, "svg");
        return;
    }
    lua_pushliteral(L, "unknown");
}

// Works as the screen type's conversion does, with the fallback word "invalid" for a number that
// is neither PASS nor FAIL.
void lua::pusher<image_init_result>::push(lua_State *L, image_init_result value)
{
    switch (value)
    {
    case image_init_result::PASS:
        lua_pushliteral(L, "pass");
        return;
    case image_init_result::FAIL:
        lua_pushliteral(L, "fail");
        return;
    }
    lua_pushliteral(L, "invalid");
}

// Enumerators beyond MAP_HANDLER_SUBMAP are caught by the comparison before the name lookup, so
// map_handler_type_name is asked only about values up to and including that one. A handler type
// added after it reads as "unknown" until this test is changed.
void lua::pusher<map_handler_type>::push(lua_State *L, map_handler_type value)
{
    // The view handler has no word of its own.
    lua_pushstring(L, (value > MAP_HANDLER_SUBMAP) ? "unknown" : map_handler_type_name(value));
}

// Two outcomes only: whatever is not little reads as "big".
void lua::pusher<util::endianness>::push(lua_State *L, util::endianness value)
{
    lua_pushstring(L, (value == util::endianness::little) ? "little" : "big");
}

namespace
{

// attotime's text, with the magnitude shown for negative seconds.
std::string attotime_text(attotime const &t)
{
    // Widened to 64 bits before the sign is turned, because negating the smallest 32-bit number of
    // seconds would not fit in 32 bits.
    std::int64_t seconds = t.seconds();
    std::int64_t atto = t.attoseconds();
    char const *sign = "";
    if (seconds < 0)
    {
        sign = "-";
        // Negative times come in two shapes. One is floored, with a positive fraction: -1.5 s is
        // held as -2 s and +0.5 s, and gives 2 - 1 = 1 s here and 1 - 0.5 = 0.5 s below. The
        // other, made by the unit constructors, has both parts negative: -1 s and -0.5 s, which
        // are just negated. Both print as "-0001.500,000,000".
        seconds = -seconds - ((atto > 0) ? 1 : 0);
        atto = (atto > 0) ? ATTOSECONDS_PER_SECOND - atto : -atto;
    }
    // Whole nanoseconds, with the rest dropped and not rounded. They are then split into three
    // groups of three digits: 123,456,789 ns prints as ".123,456,789" after the seconds.
    std::int64_t const nsec = atto / 1'000'000'000;
    return util::string_format("%s%04d.%03d,%03d,%03d", sign, seconds, nsec / 1'000'000, (nsec / 1'000) % 1'000,
                               nsec % 1'000);
}

attotime attotime_from_double(double d)
{
    // Tested first, since a NaN fails both range comparisons below and converting it to an integer
    // is undefined.
    if (std::isnan(d))
        return attotime::zero;
    // Reaching the largest number of seconds means "never", positive infinity included. The cast
    // at the end is then only made for values that fit.
    if (d >= double(ATTOTIME_MAX_SECONDS))
        return attotime::never;
    double const whole = std::floor(d);
    // Times too far below zero, negative infinity among them, stop at the smallest seconds with no
    // fraction, as converting a double outside the integer's range is undefined.
    if (whole < double(std::numeric_limits<seconds_t>::min()))
        return attotime(std::numeric_limits<seconds_t>::min(), 0);
    return attotime(seconds_t(whole), attoseconds_t((d - whole) * 1e18));
}

// A count of units as scripts get it: seconds and remainder both truncated toward zero, so a
// negative count has negative attoseconds (-1500 ms is -1 s and -0.5 s). Seconds past the
// range saturate: at "never" above, at the smallest seconds below.
attotime attotime_from_units(std::int64_t count, std::int64_t per_second, attoseconds_t attos_per_unit)
{
    // Division and remainder both truncate toward zero in C++, so the two parts share the sign of
    // the count: 2500 ms gives 2 and 500, while -1500 ms gives -1 and -500.
    std::int64_t const seconds = count / per_second;
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return attotime::never;
    if (seconds < std::numeric_limits<seconds_t>::min())
        return attotime(std::numeric_limits<seconds_t>::min(), 0);
    // The remainder is smaller in size than one second's worth of units, so the product stays
    // under 10^18 and fits in 64 bits. For 2500 ms it is 500 * 10^15, half a second.
    return attotime(seconds_t(seconds), (count % per_second) * attos_per_unit);
}

// Sums and differences on two's-complement wrapping, so that values built un-normalised from
// the two-number constructor never overflow.
attotime attotime_add(attotime const &a, attotime const &b)
{
    // "Never" absorbs whatever is added to it, and is settled before any arithmetic so that its
    // seconds don't enter the sum as an ordinary number.
    if (a.is_never() || b.is_never())
        return attotime::never;
    // Added as unsigned numbers because signed overflow is undefined, whereas unsigned addition
    // wraps. The result is looked at as signed again in the comparison below.
    std::uint64_t atto = std::uint64_t(a.attoseconds()) + std::uint64_t(b.attoseconds());
    std::int64_t carry = 0;
    // Two fractions under one second sum to less than two, so a single carry is enough: 0.7 s +
    // 0.6 s gives 1.3 * 10^18, which turns into 0.3 * 10^18 and one more second.
    if (std::int64_t(atto) >= ATTOSECONDS_PER_SECOND)
    {
        atto -= ATTOSECONDS_PER_SECOND;
        carry = 1;
    }
    std::int64_t const seconds = std::int64_t(a.seconds()) + b.seconds() + carry;
    // A finite sum that reaches the limit saturates to "never" as well. The sum is taken in 64
    // bits, so the comparison sees the true value and not a wrapped one.
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return attotime::never;
    return attotime(seconds_t(seconds), attoseconds_t(atto));
}

// Takes the fractions apart first and borrows a second if needed. For 1.2 s - 0.5 s the fraction
// is -0.3 s, which becomes 0.7 s with a borrow, and the seconds are 1 - 0 - 1 = 0.
attotime attotime_sub(attotime const &a, attotime const &b)
{
    // A left side of "never" stays "never", whatever is taken from it.
    if (a.is_never())
        return attotime::never;
    std::int64_t atto = std::int64_t(std::uint64_t(a.attoseconds()) - std::uint64_t(b.attoseconds()));
    std::int64_t borrow = 0;
    // One borrow suffices when both fractions lie between zero and one second, since their
    // difference is then above minus one second.
    if (atto < 0)
    {
        atto = std::int64_t(std::uint64_t(atto) + ATTOSECONDS_PER_SECOND);
        borrow = 1;
    }
    std::int64_t const seconds = std::int64_t(a.seconds()) - b.seconds() - borrow;
    // The difference of two 32-bit counts can need 33 bits, so it is worked out in 64 and clamped
    // to the range before the cast.
    return attotime(seconds_t(std::clamp<std::int64_t>(seconds, std::numeric_limits<seconds_t>::min(),
                                                       std::numeric_limits<seconds_t>::max())),
                    attoseconds_t(atto));
}

// Makes attotime a value type for scripts. Constructors, operators and the from_ functions return
// lua::copy, so a result is an object of its own and changing it leaves the operands alone. The
// argument emu is the stack index of the table that receives the class, as the lookup through it
// below shows.
void bind_attotime(lua_State *L, int emu)
{
    lua::usertype<attotime> t(L, "attotime");
    t.class_table(
        emu, [] { return lua::copy<attotime>{attotime()}; },
        [](seconds_t s, attoseconds_t a) { return lua::copy<attotime>{attotime(s, a)}; },
        [](attotime const &other) { return lua::copy<attotime>{other}; });
    // The class table made by class_table is fetched back so that the named constructors can be
    // added to it. Its index is taken from the top of the stack at once and stays valid while
    // functions are set; the pop after the last of them leaves the stack as it was.
    lua_getfield(L, emu, "attotime");
    int const cls = lua_gettop(L);
    // The named constructors are fields of the class table and take no object, so scripts call
    // them with a dot.
    lua::set_function(L, cls, "from_double", [](double d) { return lua::copy<attotime>{attotime_from_double(d)}; });
    lua::set_function(L, cls, "from_ticks",
                      [](std::uint64_t ticks, std::uint32_t hz)
                      { return lua::copy<attotime>{attotime::from_ticks(ticks, hz)}; });
    lua::set_function(L, cls, "from_seconds",
                      [](std::int32_t s) { return lua::copy<attotime>{attotime::from_seconds(s)}; });
    lua::set_function(L, cls, "from_msec",
                      [](std::int64_t v)
                      { return lua::copy<attotime>{attotime_from_units(v, 1'000, ATTOSECONDS_PER_MILLISECOND)}; });
    lua::set_function(L, cls, "from_usec",
                      [](std::int64_t v)
                      { return lua::copy<attotime>{attotime_from_units(v, 1'000'000, ATTOSECONDS_PER_MICROSECOND)}; });
    lua::set_function(L, cls, "from_nsec",
                      [](std::int64_t v) {
                          return lua::copy<attotime>{attotime_from_units(v, 1'000'000'000, ATTOSECONDS_PER_NANOSECOND)};
                      });
    lua_pop(L, 1);
    t.method("as_double", [](attotime &a) { return a.as_double(); });
    t.method("as_hz", [](attotime &a) { return a.as_hz(); });
    t.method("as_khz", [](attotime &a) { return a.as_khz(); });
    t.method("as_mhz", [](attotime &a) { return a.as_mhz(); });
    t.method("as_ticks", [](attotime &a, std::uint32_t hz) { return a.as_ticks(hz); });
    // Both parts have to be zero; a time of half a second has zero seconds but isn't zero.
    t.property("is_zero", [](attotime &a) { return a.seconds() == 0 && a.attoseconds() == 0; });
    t.property("is_never", [](attotime &a) { return a.is_never(); });
    t.property("attoseconds", [](attotime &a) { return a.attoseconds(); });
    t.property("seconds", [](attotime &a) { return a.seconds(); });
    // These three give the fraction of the second in a smaller unit, not the whole time converted.
    // For 2.5 s, msec is 500, usec is 500,000 and nsec is 500,000,000, and the two seconds show
    // only in the seconds property.
    t.property("msec", [](attotime &a) { return a.attoseconds() / ATTOSECONDS_PER_MILLISECOND; });
    t.property("usec", [](attotime &a) { return a.attoseconds() / ATTOSECONDS_PER_MICROSECOND; });
    t.property("nsec", [](attotime &a) { return a.attoseconds() / ATTOSECONDS_PER_NANOSECOND; });
    t.meta("__tostring", [](attotime &a) { return attotime_text(a); });
    t.meta("__add", [](attotime &a, attotime &b) { return lua::copy<attotime>{attotime_add(a, b)}; });
    t.meta("__sub", [](attotime &a, attotime &b) { return lua::copy<attotime>{attotime_sub(a, b)}; });
    // The engine's *= changes its left side in place, so it is applied to a local copy. Without
    // that, "b = a * 2" in a script would double a too. Division below does the same.
    t.meta("__mul",
           [](attotime &a, std::uint32_t n)
           {
               attotime r = a;
               r *= n;
               return lua::copy<attotime>{r};
           });
    t.meta("__div",
           [](attotime &a, std::uint32_t n)
           {
               attotime r = a;
               r /= n;
               return lua::copy<attotime>{r};
           });
    t.comparisons();
}

// The open flags of a mode text: r, w and c among its first three characters.
std::uint32_t mode_flags(std::string_view mode)
{
    // Examples: "rw" sets the read and write flags, and "wc" sets write and create. Other letters
    // add nothing, and a "c" in fourth place as in "rwxc" is not looked at. A text with none of
    // the three letters gives 0.
    std::uint32_t flags = 0;
    for (char const c : mode.substr(0, 3))
        flags |= (c == 'r') ? OPEN_FLAG_READ : (c == 'w') ? OPEN_FLAG_WRITE : (c == 'c') ? OPEN_FLAG_CREATE : 0;
    return flags;
}

// The file's seek reports failure as a true value, so success is the path that falls through.
// Scripts get the new position on success and nil on failure.
std::optional<std::uint64_t> seek_to(emu_file &f, std::int64_t offset, int whence)
{
    if (f.seek(offset, whence))
        return std::nullopt;
    return f.tell();
}

// Files are handed over as unique_ptr, so the object made here belongs to the script's side from
// then on. Most methods pass straight through to emu_file; read, write and seek do work of their
// own to fit Lua's strings and numbers.
void bind_file(lua_State *L, int emu)
{
    using file_ptr = std::unique_ptr<emu_file>;
    lua::usertype<emu_file> t(L, "file");
    // Four ways to make a file: with or without a search path first, and with the open flags as a
    // number or as a mode text that goes through mode_flags.
    t.class_table(
        emu, [](std::uint32_t flags) { return file_ptr(std::make_unique<emu_file>(flags)); },
        [](std::string mode) { return file_ptr(std::make_unique<emu_file>(mode_flags(mode))); },
        [](std::string path, std::uint32_t flags) { return file_ptr(std::make_unique<emu_file>(path, flags)); },
        [](std::string path, std::string mode)
        { return file_ptr(std::make_unique<emu_file>(path, mode_flags(mode))); });
    t.method("read",
             [](emu_file &f, std::uint32_t length)
             {
                 // Grown as bytes arrive and never past what is left of the file.
                 std::string data;
                 // The wanted length is bounded by what remains, so a script asking for four
                 // billion bytes of a small file doesn't cause a huge allocation.
                 std::uint64_t const size = f.size();
                 std::uint64_t const at = f.tell();
                 // A position at or past the end gives 0. Plain subtraction of unsigned numbers
                 // would wrap there to an enormous count.
                 std::uint64_t const left = (at < size) ? size - at : 0;
                 std::uint64_t const want = std::min<std::uint64_t>(length, left);
                 while (data.size() < want)
                 {
                     // At most 1 MiB at a time. A read of 3,000,000 bytes from a file that has
                     // them goes as 1,048,576, 1,048,576 and 902,848.
                     std::size_t const chunk = std::size_t(std::min<std::uint64_t>(want - data.size(), 1 << 20));
                     std::size_t const old = data.size();
                     data.resize(old + chunk);
                     std::uint32_t const got = f.read(data.data() + old, std::uint32_t(chunk));
                     // The string was grown for a full chunk before the read; it is cut back to
                     // the bytes that came, so it never ends in padding.
                     data.resize(old + got);
                     // A short chunk ends the read. Without this test a file that delivers nothing
                     // more would keep the loop running, since the string would stop growing.
                     if (got < chunk)
                         break;
                 }
                 // At the end of the file this is an empty string, not nil, so a script's read
                 // loop has to test the length.
                 return data;
             });
    // The file counts bytes in 32 bits, and the length is clamped before the cast. A plain cast
    // would wrap, turning a length of 2^32 + 5 into 5.
    t.method("write", [](emu_file &f, std::string_view data)
             { return f.write(data.data(), std::uint32_t(std::min<std::size_t>(data.size(), UINT32_MAX))); });
    t.method("puts", [](emu_file &f, std::string_view text) { return f.puts(text); });
    t.method("open", [](emu_file &f, std::string name) { return f.open(std::move(name)); });
    t.method("open_next", [](emu_file &f) { return f.open_next(); });
    t.method("close", [](emu_file &f) { f.close(); });
    // Follows the shape of Lua's own file seek: no arguments tell the position, and a word alone
    // moves to that origin with offset 0, so seek("end") goes to the end. With a word the offset
    // comes second, whereas with a numeric origin the offset comes first.
    t.method("seek", lua::overload(
                         [](emu_file &f) { return f.tell(); },
                         [](emu_file &f, std::int64_t offset, int whence) { return seek_to(f, offset, whence); },
                         [](emu_file &f, std::string origin) { return seek_to(f, 0, lua_words::seek_origin(origin)); },
                         [](emu_file &f, std::string origin, std::int64_t offset)
                         { return seek_to(f, offset, lua_words::seek_origin(origin)); }));
    t.method("size", [](emu_file &f) { return f.size(); });
    t.method("filename", [](emu_file &f) { return f.filename(); });
    t.method("fullpath", [](emu_file &f) { return f.fullpath(); });
}

} // namespace

// A save-state item: where its values lie in emulated state.
struct lua_engine::save_item
{
    // Points into memory the save manager knows of and isn't owned here. Null marks an item made
    // from an index that could not be resolved, and read, read_block and write test it before
    // touching memory.
    void *base = nullptr;
    // Bytes in one value.
    std::uint32_t size = 0;
    // Values in the whole item, over all its blocks: block_values times block_count.
    std::uint32_t count = 0;
    // Values that lie next to each other in one block. It is 0 in an unresolved item, which is why
    // at() may not be called for one.
    std::uint32_t block_values = 0;
    std::uint32_t block_count = 0;
    // Bytes from the start of one block to the start of the next. It may exceed the bytes a block
    // holds, in which case the gap belongs to something else and must be stepped over.
    std::uint32_t block_stride = 0;

    // Turns a running value number into an address. With 2-byte values, 4 to a block and a stride
    // of 16, value 6 is number 2 of block 1, at 16 + 2 * 2 = 20 bytes. The caller must have
    // checked i against count, which also rules out dividing by a zero block_values. The products
    // are taken in 64 bits so they can't wrap.
    std::uint8_t *at(std::uint32_t i) const
    {
        return static_cast<std::uint8_t *>(base) + std::uint64_t(i / block_values) * block_stride +
               std::uint64_t(i % block_values) * size;
    }
};

namespace
{

// The constructor takes a position in the save manager's list, the same number that a device's
// "items" property gives as its values. It looks the entry up once and keeps the layout; read,
// read_block and write then go directly to memory.
void bind_item(lua_State *L, int emu, lua_engine &engine)
{
    using item = lua_engine::save_item;
    lua::usertype<item> t(L, "item");
    t.class_table(emu,
                  [&engine](int index)
                  {
                      // Starts out unresolved and stays so if the index is out of range or the
                      // entry has no storage. The script still gets an object, with size and count
                      // 0, whose read gives nil.
                      item made;
                      running_machine &machine = engine.current_machine();
                      if (index >= 0 && index < machine.save().registration_count())
                      {
                          void *base = nullptr;
                          std::uint32_t valsize = 0, valcount = 0, blockcount = 0, stride = 0;
                          // All five out-values are filled by this one call, and its own result is
                          // the entry's name, null when there is none.
                          if (machine.save().indexed_item(index, base, valsize, valcount, blockcount, stride) && base)
                          {
                              made.base = base;
                              made.size = valsize;
                              made.block_values = valcount;
                              made.block_count = blockcount;
                              made.block_stride = stride;
                              // The entry gives values per block and the number of blocks; indexes
                              // from scripts run over all of them, so 4 values in each of 3 blocks
                              // make 12.
                              made.count = valcount * blockcount;
                          }
                      }
                      return lua::copy<item>{made};
                  });
    t.readonly_field("size", &item::size);
    t.readonly_field("count", &item::count);
    t.method("read",
             [](item &it, lua_Integer index) -> std::optional<std::uint64_t>
             {
                 std::uint32_t const i = std::uint32_t(index);
                 if (!it.base || index < 0 || i >= it.count)
                     return std::nullopt;
                 // Little-endian host: the low bytes of the value come first.
                 std::uint64_t value = 0;
                 // Values of 2, 4 or 8 bytes are copied whole and any other size as one byte. The
                 // target starts at zero, so the upper bytes are clear: the bytes 34 12 read as
                 // 0x1234. Copying also avoids any demand on the alignment of the source.
                 std::memcpy(&value, it.at(i), (it.size == 2 || it.size == 4 || it.size == 8) ? it.size : 1);
                 return value;
             });
    // Offset and length count bytes of the item as if its blocks were packed with no gaps. Errors
    // are raised here, unlike in read, which answers nil.
    t.method("read_block",
             [](item &it, std::uint32_t offset, std::uint64_t length)
             {
                 if (!it.base)
                     throw lua::error("Invalid save item");
                 std::uint64_t const total = std::uint64_t(it.size) * it.count;
                 // The length is tested first so that the subtraction can't wrap. With 100 bytes
                 // in all, offset 90 and length 20 fail since 90 is above 80, while offset 80 and
                 // length 20 just fit.
                 if (length > total || offset > total - length)
                     throw lua::error("Range extends beyond end of save item");
                 std::string data;
                 data.reserve(std::size_t(length));
                 // The bytes of values in a block, without the gap after it. An item with no bytes
                 // can only pass the check above with length 0, so the loop doesn't run and this
                 // is never divided by while zero.
                 std::uint64_t const block = std::uint64_t(it.size) * it.block_values;
                 std::uint64_t at = offset;
                 while (data.size() < length)
                 {
                     std::uint64_t const within = at % block;
                     // A chunk stops at the end of its block or of the request, whichever is
                     // nearer. With 8 bytes to a block and a stride of 16, offset 6 and length 4
                     // take 2 bytes at 6 and then 2 bytes at 16, leaving out the gap between.
                     std::uint64_t const chunk = std::min<std::uint64_t>(block - within, length - data.size());
                     char const *const src =
                         static_cast<char const *>(it.base) + (at / block) * it.block_stride + within;
                     data.append(src, std::size_t(chunk));
                     at += chunk;
                 }
                 return data;
             });
    // Quietly does nothing for a negative index or an item with no storage, as the reading side
    // gives nil there.
    t.method("write",
             [](item &it, lua_Integer index, std::uint64_t value)
             {
                 std::uint32_t const i = std::uint32_t(index);
                 if (!it.base || index < 0 || i >= it.count)
                     return;
                 // Only the low bytes of the value are stored, by the same size rule as in read:
                 // 0x12345 written to a 2-byte value leaves 0x2345.
                 std::memcpy(it.at(i), &value, (it.size == 2 || it.size == 4 || it.size == 8) ? it.size : 1);
             });
}

// Binds the option sets, the slot options and the single entry. The base set comes before
// emu_options, which names it as its base and so offers help, command and entries as well.
void bind_options(lua_State *L)
{
    using entry = core_options::entry;
    using type = core_options::option_type;
    lua::usertype<core_options> c(L, "core_options");
    c.method("help", [](core_options &o) { return o.output_help(); });
    c.method("command", [](core_options &o) { return o.command(); });
    c.property(
        "entries",
        [](lua_State *L, core_options &o)
        {
            // Entries end with their option set: the UI's options with their machine.
            lua::holder const *const set = lua::to_holder(L, 1);
            // The serial is taken from the holder of the option set at stack index 1 and stamped
            // on each entry pushed below, so that an entry's life is judged as its set's is.
            std::uint64_t const serial = set ? set->serial : 0;
            lua_newtable(L);
            int unadorned = 0;
            for (entry::shared_ptr const &e : o.entries())
            {
                // The conditional yields a string by value, whose life the const reference extends
                // to the end of the loop body. An entry with several names is listed under its
                // first one only.
                std::string const &name = e->names().empty() ? std::string() : e->names().front();
                if (!name.empty() &&
                    name ==
                        core_options::s_option_unadorned[std::min(unadorned, core_options::MAX_UNADORNED_OPTIONS - 1)])
                {
                    // Options given by position have set names that come in a known order, so one
                    // counter finds them: the first is compared with name 0, and after a match the
                    // next with name 1. They are left out of the table. The clamp keeps the lookup
                    // inside the array once all the names have been met.
                    ++unadorned;
                    continue;
                }
                // Headers and commands are left out too, so the table holds entries that carry a
                // value.
                if (e->type() == type::HEADER || e->type() == type::COMMAND)
                    continue;
                // Pushed as a plain pointer: the script's object takes no share in the shared_ptr,
                // which is why it needs the set's serial on the next line.
                lua::push_ref(L, e.get());
                lua::to_holder(L, -1)->serial = serial;
                lua_setfield(L, -2, name.c_str());
            }
            return lua::multi{1};
        });
    lua::usertype<emu_options> e(L, "emu_options");
    e.base<core_options>();
    e.method("slot_option", [](emu_options &o, std::string name) { return o.find_slot_option(name); });

    // Slot options are made again for each system's slots.
    lua::usertype<::slot_option> so(L, "slot_option");
    // Marks the class as belonging to a machine, so objects a script keeps from an earlier machine
    // are told apart from current ones.
    so.machine_owned();
    // The value is specified first and the BIOS after it, and the BIOS is set only if the script
    // passed a second argument.
    so.method("specify",
              [](::slot_option &o, std::string value, std::optional<std::string> bios)
              {
                  o.specify(std::move(value));
                  if (bios)
                      o.set_bios(std::move(*bios));
              });
    so.property("value", [](::slot_option &o) { return o.value(); });
    so.property("specified_value", [](::slot_option &o) { return o.specified_value(); });
    so.property("bios", [](::slot_option &o) { return o.specified_bios(); });
    so.property("default_card_software", [](::slot_option &o) { return o.default_card_software(); });

    lua::usertype<entry> t(L, "core_options_entry");
    // One path for the three setting forms, so they agree on the priority: a value set by a script
    // counts as if given on the command line.
    auto set = [](entry &en, std::string text) { en.set_value(std::move(text), OPTION_PRIORITY_CMDLINE); };
    // With no argument this reads, and with one it writes. Reading converts the stored text by the
    // option's type, while each writing form accepts only the types that suit its argument and
    // raises an error for the rest.
    t.method("value", lua::overload(
                          [](lua_State *L, entry &en) -> lua::multi
                          {
                              char const *const v = en.value();
                              switch (en.type())
                              {
                              case type::INVALID:
                                  lua_pushnil(L);
                                  break;
                              case type::INTEGER:
                                  // Converted in base 10 and up to the first character that isn't
                                  // part of a number; an option with no text reads as 0.
                                  lua_pushinteger(L, v ? std::strtoll(v, nullptr, 10) : 0);
                                  break;
                              case type::FLOAT:
                                  lua_pushnumber(L, v ? std::strtod(v, nullptr) : 0.0);
                                  break;
                              case type::BOOLEAN:
                                  // The text is read as a number and anything other than zero is
                                  // true, which fits the "1" and "0" that the writing form stores.
                                  lua_pushboolean(L, v && std::strtoll(v, nullptr, 10) != 0);
                                  break;
                              default:
                                  // Texts and paths go out unchanged.
                                  lua::push(L, v);
                                  break;
                              }
                              return lua::multi{1};
                          },
                          [set](entry &en, bool v)
                          {
                              // Keeps a script's true or false from landing as "1" or "0" in an
                              // option that isn't boolean.
                              if (en.type() != type::BOOLEAN)
                                  throw lua::error("Cannot set option to wrong type");
                              set(en, v ? "1" : "0");
                          },
                          [set](entry &en, double v)
                          {
                              // A value within float's range is narrowed first, so the text shows
                              // what a float can hold, and casting beyond that range would be
                              // undefined. Values outside it, infinities and NaN are written from
                              // the double, leaving it to the option to accept the text or not.
                              if (en.type() == type::FLOAT)
                                  set(en, (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max())
                                              ? util::string_format("%f", float(v))
                                              : util::string_format("%f", v));
                              else if (en.type() == type::INTEGER)
                              {
                                  // Outside 32 bits the text keeps the value, so validation refuses it.
                                  double const r = std::round(v);
                                  // NaN fails both range comparisons and has no integer form, so
                                  // it gets a text of its own. Of the others, 2.5 rounds to 3 and
                                  // is stored as "3", while 3,000,000,000 exceeds 32 bits and is
                                  // written out in full by the "%.0f" form.
                                  if (std::isnan(r))
                                      set(en, "nan");
                                  else if (r >= -2147483648.0 && r <= 2147483647.0)
                                      set(en, util::string_format("%d", int(r)));
                                  else
                                      set(en, util::string_format("%.0f", r));
                              }
                              else
                                  throw lua::error("Cannot set option to wrong type");
                          },
                          [set](entry &en, std::string v)
                          {
                              // Text is taken only by the text and path types. An integer option
                              // given "5" as a string through this form raises an error instead of
                              // being parsed.
                              if (en.type() != type::STRING && en.type() != type::PATH && en.type() != type::MULTIPATH)
                                  throw lua::error("Cannot set option to wrong type");
                              set(en, std::move(v));
                          }));
    t.method("description", [](entry &en) { return en.description(); });
    t.method("default_value", [](entry &en) { return en.default_value(); });
    // No bound reads as nil.
    t.method("minimum",
             [](entry &en) -> char const *
             {
                 // An empty text counts as no bound just as a null pointer does, so scripts have
                 // one thing to test for.
                 char const *const m = en.minimum();
                 return (m && *m) ? m : nullptr;
             });
    t.method("maximum",
             [](entry &en) -> char const *
             {
                 char const *const m = en.maximum();
                 return (m && *m) ? m : nullptr;
             });
    t.method("has_range", [](entry &en) { return en.has_range(); });
}

// Read-only facts about a system. Names and source come from the driver's device type, the other
// texts from the record's own fields.
void bind_driver(lua_State *L)
{
    lua::usertype<game_driver> t(L, "game_driver");
    t.property("name", [](game_driver &d) -> char const * { return d.name; });
    t.property("description", [](game_driver &d) { return d.type.fullname(); });
    t.readonly_field("year", &game_driver::year);
    t.readonly_field("manufacturer", &game_driver::manufacturer);
    t.readonly_field("parent", &game_driver::parent);
    t.property("compatible_with",
               [](game_driver &d) -> char const * {
                   // A record may say "0" for "compatible with nothing", and scripts see nil for
                   // it as they do for null. The null test has to come first, since strcmp may not
                   // be given a null pointer.
                   return (d.compatible_with && std::strcmp(d.compatible_with, "0") != 0) ? d.compatible_with : nullptr;
               });
    t.property("source_file", [](game_driver &d) { return d.type.source(); });
    t.property("orientation",
               [](game_driver &d)
               {
                   // The lowest three bits hold the orientation. Four of the eight values are
                   // plain rotations and get a word; the remaining four, such as 1 or 4, read as
                   // "undefined".
                   switch (std::uint32_t(d.flags) & 7)
                   {
                   case 0:
                       return "rot0";
                   case 5:
                       return "rot90";
                   case 3:
                       return "rot180";
                   case 6:
                       return "rot270";
                   default:
                       return "undefined";
                   }
               });
    // The flag bits, one property each.
    static constexpr std::pair<char const *, int> bits[] = {
        {"not_working", 6},       {"supports_save", 7},      {"no_cocktail", 8}, {"is_bios_root", 9},
        {"requires_artwork", 10}, {"clickable_artwork", 11}, {"unofficial", 12}, {"no_sound_hw", 13},
        {"mechanical", 14},       {"is_incomplete", 15},
    };
    // The bit number is copied into each getter, because the getter outlives this loop. Flags of
    // 0x2040 have bits 6 and 13 set, so not_working and no_sound_hw read as true and the other
    // eight as false.
    for (auto const &[name, bit] : bits)
        t.property(name, [bit = bit](game_driver &d) { return ((std::uint32_t(d.flags) >> bit) & 1) != 0; });
}

} // namespace

// A view of the devices of a pre-order walk from a root device down to a maximum depth, all of
// them or those of one type or interface.
struct lua_engine::devenum
{
    // The kind decides three things that must stay in step: which devices pass, what type they are
    // pushed as, and how a pushed element is turned back into its device. A new kind needs a case
    // in passes() and push(), and in element_device() too if its element is an interface.
    enum class kind
    {
        devices,
        palettes, // devices with the palette interface, yielded as the interface
        screens,  // devices whose type is exactly the screen type
        cassettes,
        images,
        slots
    };

    // Where the walk starts. It is part of the view itself and is yielded first if it passes the
    // filter.
    device_t *root;
    // Levels below the root that are visited: 0 means the root alone, and 1 adds its direct
    // children.
    int maxdepth;
    kind what = kind::devices;
    // Filled by the first call to size() and -1 until then.
    int count = -1;

    // A place in the walk. A null device means the end; the depth is counted from the view's root,
    // which is how advance() knows when it has climbed back there.
    struct cursor
    {
        device_t *device;
        int depth;
    };

    // The interface's own device is the device itself.
    template <typename I> static I *own_interface(device_t &d)
    {
        I *found = nullptr;
        return (d.interface(found) && &found->device() == &d) ? found : nullptr;
    }

    // The interface tests return a pointer that turns into true or false. Screens and cassettes
    // are matched by the address of their type object, so a device of another type isn't counted
    // even if its class is derived from theirs.
    bool passes(device_t &d) const
    {
        switch (what)
        {
        case kind::devices:
            return true;
        case kind::palettes:
            return own_interface<device_palette_interface>(d);
        case kind::screens:
            return &d.type() == &SCREEN;
        case kind::cassettes:
            return &d.type() == &CASSETTE;
        case kind::images:
            return own_interface<device_image_interface>(d);
        case kind::slots:
            return own_interface<device_slot_interface>(d);
        }
        return false;
    }
    // May only be given a device that passes() accepted: the casts for screens and cassettes are
    // unchecked and rely on the exact type match made there.
    void push(lua_State *L, device_t &d) const
    {
        switch (what)
        {
        case kind::devices:
            lua::push_ref(L, &d);
            return;
        case kind::palettes:
            lua::push_ref(L, own_interface<device_palette_interface>(d));
            return;
        case kind::screens:
            lua::push_ref(L, static_cast<screen_device *>(&d));
            return;
        case kind::cassettes:
            lua::push_ref(L, static_cast<cassette_image_device *>(&d));
            return;
        case kind::images:
            lua::push_ref(L, own_interface<device_image_interface>(d));
            return;
        case kind::slots:
            lua::push_ref(L, own_interface<device_slot_interface>(d));
            return;
        }
    }
    // The device behind an element of this view, or null.
    device_t *element_device(lua_State *L, int element) const
    {
        // The reverse of push(). An interface pointer is not the device's own address, so those
        // kinds go through the interface to reach the device; screens and cassettes are devices
        // themselves and share the default case.
        switch (what)
        {
        case kind::palettes:
            return interface_device<device_palette_interface>(L, element);
        case kind::images:
            return interface_device<device_image_interface>(L, element);
        case kind::slots:
            return interface_device<device_slot_interface>(L, element);
        default:
            return static_cast<device_t *>(lua::to_pointer(L, element, lua::record_of<device_t>(L)));
        }
    }
    template <typename I> static device_t *interface_device(lua_State *L, int element)
    {
        // A null pointer from the lookup is passed on as null, which index_of() treats as "not in
        // the view".
        I *const i = static_cast<I *>(lua::to_pointer(L, element, lua::record_of<I>(L)));
        return i ? &i->device() : nullptr;
    }
    // Moves the cursor to the first device from it on that passes.
    void settle(cursor &c) const
    {
        // Does nothing if the cursor is already on a fitting device, so it has to follow begin or
        // advance() and can't by itself move on.
        while (c.device && !passes(*c.device))
            advance(c);
    }

    // The root goes through the filter like the others, so the walk may begin further down, or at
    // the end if nothing passes.
    cursor begin() const
    {
        cursor c{root, 0};
        settle(c);
        return c;
    }
    // The walk's next device after the cursor's.
    void advance(cursor &c) const
    {
        // Children come first. With a root A whose children are B and C, and D under B, the order
        // is A, B, D, C. The depth test keeps the walk from going below maxdepth.
        if (c.depth < maxdepth && c.device->subdevices().first())
        {
            c.device = c.device->subdevices().first();
            ++c.depth;
            return;
        }
        // With no child to enter, this takes the next sibling or climbs until an ancestor has one.
        // From D it climbs to B and moves on to C. The loop stops at depth 0, so a walk that
        // starts inside the tree never strays to the siblings of its own root.
        while (c.depth > 0)
        {
            if (device_t *const next = c.device->next())
            {
                c.device = next;
                return;
            }
            c.device = c.device->owner();
            --c.depth;
        }
        c.device = nullptr;
    }
    int size()
    {
        // The whole tree is walked once and the count kept in this view. The machine's properties
        // make a new view at each read, so a count isn't carried from one read to the next.
        if (count < 0)
        {
            count = 0;
            for (cursor c = begin(); c.device; advance(c), settle(c))
                ++count;
        }
        return count;
    }
    bool push_at(lua_State *L, lua_Integer i)
    {
        // Positions start at 1 as in Lua, so 0 and negative numbers find nothing. The walk starts
        // over on each call, which makes a loop over positions cost the square of the number of
        // devices; stepping with a cursor doesn't.
        lua_Integer n = 0;
        for (cursor c = begin(); c.device; advance(c), settle(c))
            if (++n == i)
                return push(L, *c.device), true;
        return false;
    }
    bool push_get(lua_State *L, int key)
    {
        // Numbers are let in beside strings and used as their text, since a tag may consist of
        // digits. Other key types find nothing.
        int const type = lua_type(L, key);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            return false;
        std::string const tag = lua::error_text(L, key);
        // The lookup by tag goes through the device tree and knows nothing of this view, so it may
        // find a device that is too deep or of the wrong kind. The walk that follows rejects it.
        device_t *const found = tag.empty() ? root : root->subdevice(tag);
        if (!found)
            return false;
        // Only devices the walk reaches.
        for (cursor c = begin(); c.device; advance(c), settle(c))
            if (c.device == found)
                return push(L, *found), true;
        return false;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element)
    {
        // Compares devices, not the pushed pointers, so two script objects for the same device are
        // found at the same position. If the element isn't of the right class the device is null
        // and the loop condition ends it at once.
        device_t *const wanted = element_device(L, element);
        lua_Integer n = 0;
        for (cursor c = begin(); wanted && c.device; advance(c), settle(c))
        {
            ++n;
            if (c.device == wanted)
                return n;
        }
        return std::nullopt;
    }
    // Pushes two values, the tag and the element, and only then moves on, so the cursor is always
    // on the device the next call will give. At the end it pushes nothing and returns false.
    bool step(lua_State *L, cursor &c)
    {
        if (!c.device)
            return false;
        lua_pushstring(L, c.device->tag());
        push(L, *c.device);
        advance(c);
        settle(c);
        return true;
    }
};

namespace
{

// Binds devices with their registers and ROM entries. The items, state and roms properties build a
// new table at each read, so scripts that use one repeatedly should keep it.
void bind_device(lua_State *L)
{
    lua::usertype<device_t> t(L, "device");
    t.machine_owned();
    t.meta("__tostring", [](device_t &d) { return util::string_format("%s(%s)", d.shortname(), d.tag()); });
    t.method("subtag", [](device_t &d, std::string tag) { return d.subtag(tag); });
    // A device with no owner has nothing to put in front of the tag and gives it back unchanged.
    t.method("siblingtag", [](device_t &d, std::string tag) { return d.owner() ? d.owner()->subtag(tag) : tag; });
    t.method("subdevice", [](device_t &d, std::string tag) { return d.subdevice(tag); });
    t.method("siblingdevice",
             [](device_t &d, std::string_view tag) -> device_t *
             {
                 // No tag means the device itself. This also makes the look at the first character
                 // below valid.
                 if (tag.empty())
                     return &d;
                 // A leading "^" stands for the owner and is taken off, since the lookup runs from
                 // the owner anyway: "^" alone is the owner, while "^snd" and "snd" both look for
                 // "snd" under it.
                 bool const up = tag.front() == '^';
                 if (up)
                     tag.remove_prefix(1);
                 if (device_t *const owner = d.owner())
                     return (up && tag.empty()) ? owner : owner->subdevice(tag);
                 // The root has no siblings: only absolute tags, and no owner for "^".
                 if (tag.empty() || tag.front() != ':')
                     return nullptr;
                 return d.subdevice(tag);
             });
    t.method("parameter", [](device_t &d, std::string tag) { return d.parameter(tag); });
    t.property("tag", [](device_t &d) { return d.tag(); });
    t.property("basetag", [](device_t &d) { return d.basetag(); });
    t.property("name", [](device_t &d) { return d.name(); });
    t.property("shortname", [](device_t &d) { return d.shortname(); });
    t.property("owner", [](device_t &d) { return d.owner(); });
    t.property("configured", [](device_t &d) { return d.configured(); });
    t.property("started", [](device_t &d) { return d.started(); });
    t.property("clock", [](device_t &d) { return d.clock(); });
    // Saved items of this device: "index/name" keys (the index in hexadecimal) to positions in
    // the save manager's list. The tag must be followed by "/", so ":dev" never takes ":dev1"'s.
    t.property("items",
               [](lua_State *L, device_t &d)
               {
                   lua_newtable(L);
                   std::string const tag = d.tag();
                   save_manager &save = d.machine().save();
                   // The number of entries isn't asked for; the list ends at the first position
                   // without a name.
                   for (int i = 0;; ++i)
                   {
                       void *base = nullptr;
                       std::uint32_t size = 0, count = 0, blocks = 0, stride = 0;
                       char const *const name = save.indexed_item(i, base, size, count, blocks, stride);
                       if (!name)
                           break;
                       std::string_view rest(name);
                       // Names are expected as a first part, a slash, the device tag, a slash and
                       // the rest. For a device ":cpu", an entry "x/:cpu/0/pc" is reduced to
                       // ":cpu/0/pc" and filed under "0/pc". An entry without a slash belongs to
                       // no device and is passed over.
                       std::size_t const slash = rest.find('/');
                       if (slash == std::string_view::npos)
                           continue;
                       rest.remove_prefix(slash + 1);
                       // The size test comes first so that the character after the tag exists
                       // before it is read.
                       if (rest.size() > tag.size() && rest.compare(0, tag.size(), tag) == 0 && rest[tag.size()] == '/')
                       {
                           std::string_view const key = rest.substr(tag.size() + 1);
                           lua_pushlstring(L, key.data(), key.size());
                           // The value is the position itself, which a script can hand to the item
                           // class to read or write the data.
                           lua_pushinteger(L, i);
                           lua_rawset(L, -3);
                       }
                   }
                   return lua::multi{1};
               });
    // Registers by symbol (a later entry of the same symbol wins).
    t.property("state",
               [](lua_State *L, device_t &d)
               {
                   lua_newtable(L);
                   // Stays null for a device without the state interface, and the script then gets
                   // an empty table, not nil.
                   device_state_interface *state = nullptr;
                   if (d.interface(state))
                       for (std::unique_ptr<device_state_entry> const &entry : state->state_entries())
                       {
                           lua::push_ref(L, entry.get());
                           lua_setfield(L, -2, entry->symbol());
                       }
                   return lua::multi{1};
               });
    // Copies of the named ROM entries.
    t.property("roms",
               [](lua_State *L, device_t &d)
               {
                   lua_newtable(L);
                   // Entries with no name are left out, as they would all share one key. Among
                   // entries of the same name, the last one stays in the table.
                   for (rom_entry const &entry : d.rom_region_vector())
                       if (!entry.name().empty())
                       {
                           lua::push(L, lua::copy<rom_entry>{entry});
                           lua_setfield(L, -2, entry.name().c_str());
                       }
                   return lua::multi{1};
               });

    // Values go through the owning interface's own entry, with the pre-save notifications run
    // so that derived registers are current.
    lua::usertype<device_state_entry> st(L, "dev_state");
    st.machine_owned();
    st.method("name", [](device_state_entry &e) { return e.symbol(); });
    st.property(
        "value",
        [](device_state_entry &e) -> std::uint64_t
        {
            // Without an owning interface, or if it no longer knows the index, the value reads as
            // 0, which a script can't tell from a register holding 0.
            device_state_interface *const owner = e.parent_state();
            if (!owner)
                return 0;
            // Has to run before the read: some registers are put together from other state only by
            // these notifications.
            owner->device().machine().save().dispatch_presave();
            device_state_entry const *const found = owner->state_find_entry(e.index());
            return found ? found->value() : 0;
        },
        [](device_state_entry &e, std::uint64_t value)
        {
            device_state_interface *const owner = e.parent_state();
            if (!owner)
                return;
            // The write comes first and the notifications after it, so what they derive is worked
            // out from the new value. They run even if no entry was found.
            if (device_state_entry const *const found = owner->state_find_entry(e.index()))
                found->set_value(value);
            owner->device().machine().save().dispatch_presave();
        });
    st.method("is_visible", [](device_state_entry &e) { return e.visible(); });
    st.method("is_divider", [](device_state_entry &e) { return e.divider(); });

    // Not marked as belonging to a machine, because the roms table holds copies of the entries.
    lua::usertype<rom_entry> rom(L, "rom_entry");
    rom.method("name", [](rom_entry &r) { return r.name(); });
    rom.method("hashdata", [](rom_entry &r) { return r.hashdata(); });
    rom.method("offset", [](rom_entry &r) { return r.get_offset(); });
    rom.method("length", [](rom_entry &r) { return r.get_length(); });
    rom.method("flags", [](rom_entry &r) { return r.get_flags(); });
}

// A coordinate in screen pixels as a fraction of the visible size, clamped to the screen.
float screen_fraction(double v, int size)
{
    // Written as "not above zero" so that NaN is caught along with negative numbers. On a screen
    // 320 wide, 80 gives 0.25 and 400 is held at 1.0. A size of zero would otherwise be divided
    // by.
    if (size <= 0 || !(v > 0))
        return 0.0f;
    return float(std::min<double>(v, size) / size);
}

// The drawing methods fetch the UI manager through here, so a script that draws with none present
// gets a Lua error and not a null pointer in the engine.
zelk_ui_manager &screen_ui()
{
    zelk_machine_manager *const manager = zelk_machine_manager::instance();
    if (!manager || !manager->ui())
        throw lua::error("no user interface");
    return *manager->ui();
}

// A snapshot name: in a relative name "%g" becomes the system's short name ("/" is already the
// host's separator).
std::string snapshot_filename(running_machine &m, std::string name)
{
    // An absolute name is taken literally, with "%g" left in it. For a system named "abc", the
    // relative name "%g/title.png" becomes "abc/title.png".
    if (osd_is_absolute_path(name))
        return name;
    strreplace(name, "%g", m.basename());
    return name;
}

// A script's pen or colour index, checked: the engine's tables only assert their bounds.
u32 palette_index(u32 index, std::size_t count, char const *what)
{
    // With 256 entries, 255 passes and 256 raises an error naming the index. A count of 0 refuses
    // every index, which is how the callers deal with a missing table.
    if (index >= count)
        throw lua::error(util::string_format("%s %u out of range", what, index));
    return index;
}

// A device without a palette is given 0 colours, so the pen is refused before the engine would
// reach for the palette.
u32 checked_pen(device_palette_interface const &p, pen_t pen)
{
    return palette_index(pen, p.palette() ? p.palette()->num_colors() : 0, "pen");
}

u32 checked_indirect(device_palette_interface const &p, u32 index)
{
    return palette_index(index, p.indirect_colors().size(), "indirect colour");
}

void bind_palette(lua_State *L)
{
    using dipalette = device_palette_interface;
    lua::usertype<dipalette> t(L, "dipalette");
    t.machine_owned();
    t.method("pen", [](dipalette &p, u32 index) { return p.pen(checked_pen(p, index)); });
    // Reading the colour without a palette gives opaque black instead of an error, and the
    // contrast below reads as 1.0 in the same case.
    t.method("pen_color", [](dipalette &p, pen_t pen) { return p.palette() ? u32(p.pen_color(pen)) : 0xff000000u; });
    t.method("pen_contrast", [](dipalette &p, pen_t pen) { return p.palette() ? p.pen_contrast(pen) : 1.0; });
    // Checked against the list that maps pens to indirect colours, which has a size of its own,
    // not against the palette's.
    t.method("pen_indirect", [](dipalette &p, u32 index)
             { return p.pen_indirect(palette_index(index, p.indirect_pens().size(), "pen")); });
    t.method("indirect_color",
             [](dipalette &p, u32 index) { return u32(p.indirect_color(checked_indirect(p, index))); });
    // Takes the colour either as one packed number or as red, green and blue; the number of
    // arguments decides.
    t.method("set_pen_color", lua::overload([](dipalette &p, pen_t pen, u32 color)
                                            { p.set_pen_color(checked_pen(p, pen), rgb_t(color)); },
                                            [](dipalette &p, pen_t pen, u8 r, u8 g, u8 b)
                                            { p.set_pen_color(checked_pen(p, pen), r, g, b); }));
    t.method("set_pen_red_level",
             [](dipalette &p, pen_t pen, u8 level) { p.set_pen_red_level(checked_pen(p, pen), level); });
    t.method("set_pen_green_level",
             [](dipalette &p, pen_t pen, u8 level) { p.set_pen_green_level(checked_pen(p, pen), level); });
    t.method("set_pen_blue_level",
             [](dipalette &p, pen_t pen, u8 level) { p.set_pen_blue_level(checked_pen(p, pen), level); });
    t.method("set_pen_contrast",
             [](dipalette &p, pen_t pen, double factor) { p.set_pen_contrast(checked_pen(p, pen), factor); });
    t.method("set_pen_indirect",
             [](dipalette &p, pen_t pen, u16 index)
             {
                 // Both indexes are checked before anything is set, and the pen against two
                 // tables, the palette and the pen mapping. The narrowing to 16 bits can't change
                 // the index, since it arrived as a 16-bit number.
                 u16 const colour = u16(checked_indirect(p, index));
                 p.set_pen_indirect(palette_index(checked_pen(p, pen), p.indirect_pens().size(), "pen"), colour);
             });
    t.method("set_indirect_color", lua::overload([](dipalette &p, u32 index, u32 color)
                                                 { p.set_indirect_color(checked_indirect(p, index), rgb_t(color)); },
                                                 [](dipalette &p, u32 index, u8 r, u8 g, u8 b) {
                                                     p.set_indirect_color(checked_indirect(p, index), rgb_t(r, g, b));
                                                 }));
    t.method("set_shadow_factor", [](dipalette &p, double factor) { p.set_shadow_factor(factor); });
    t.method("set_highlight_factor", [](dipalette &p, double factor) { p.set_highlight_factor(factor); });
    t.method("set_shadow_mode",
             [](dipalette &p, int mode)
             {
                 // A missing table ends the machine in the engine; a script only gets an error.
                 if (!p.shadow_table(mode))
                     throw lua::error(util::string_format("shadow table %d does not exist", mode));
                 p.set_shadow_mode(mode);
             });
    t.property("entries", [](dipalette &p) { return p.entries(); });
    t.property("indirect_entries", [](dipalette &p) { return p.indirect_entries(); });
    t.property("black_pen", [](dipalette &p) { return p.black_pen(); });
    t.property("white_pen", [](dipalette &p) { return p.white_pen(); });
    t.property("shadows_enabled", [](dipalette &p) { return p.shadows_enabled(); });
    t.property("highlights_enabled", [](dipalette &p) { return p.hilights_enabled(); });
    t.property("device", [](dipalette &p) { return &p.device(); });
}

// Drawing methods take pixels of the visible area and hand the engine fractions of it, so a script
// needn't know how the screen is scaled. Colours left out come from the UI's settings, except the
// background of draw_text.
void bind_screen(lua_State *L)
{
    lua::usertype<screen_device> t(L, "screen_dev");
    t.machine_owned().base<device_t>();
    t.method("draw_box",
             [](screen_device &sc, double x1, double y1, double x2, double y2, std::optional<std::uint32_t> fg,
                std::optional<std::uint32_t> bg)
             {
                 // The size is read at each call, so the conversion follows a change of the
                 // visible area.
                 int const w = sc.visible_area().width(), h = sc.visible_area().height();
                 zelk_ui_manager &ui = screen_ui();
                 ui.draw_outlined_box(sc.container(), screen_fraction(x1, w), screen_fraction(y1, h),
                                      screen_fraction(x2, w), screen_fraction(y2, h),
                                      rgb_t(fg ? *fg : std::uint32_t(ui.colors().text_color())),
                                      rgb_t(bg ? *bg : std::uint32_t(ui.colors().background_color())));
             });
    t.method("draw_line",
             [](screen_device &sc, double x1, double y1, double x2, double y2, std::optional<std::uint32_t> color)
             {
                 int const w = sc.visible_area().width(), h = sc.visible_area().height();
                 zelk_ui_manager &ui = screen_ui();
                 sc.container().add_line(screen_fraction(x1, w), screen_fraction(y1, h), screen_fraction(x2, w),
                                         screen_fraction(y2, h), 0.002f,
                                         rgb_t(color ? *color : std::uint32_t(ui.colors().text_color())),
                                         PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
             });
    t.method("draw_text",
             [](screen_device &sc, lua::object x, double y, std::string_view text, std::optional<std::uint32_t> fg,
                std::optional<std::uint32_t> bg)
             {
                 using justify = zelk_ui_manager::text_justify;
                 int const w = sc.visible_area().width(), h = sc.visible_area().height();
                 float xpos = 0.0f;
                 justify just = justify::LEFT;
                 // The first argument is either a position or an alignment. A number sets the left
                 // edge and keeps left alignment; a word leaves the edge at 0 so that the text is
                 // aligned over the full width.
                 if (x.type() == LUA_TNUMBER)
                     xpos = screen_fraction(lua_tonumber(x.L, x.index), w);
                 else if (x.type() == LUA_TSTRING)
                 {
                     // The view looks into Lua's own string, which stays alive as long as the
                     // argument is on the stack. Any word other than "right" and "center" aligns
                     // to the left.
                     std::string_view const word = lua_tostring(x.L, x.index);
                     just = (word == "right") ? justify::RIGHT : (word == "center") ? justify::CENTER : justify::LEFT;
                 }
                 else
                     throw lua::error("Error in param 1 to draw_text");
                 zelk_ui_manager &ui = screen_ui();
                 // The width is what remains to the right of the start: from pixel 80 of 320 the
                 // text begins at 0.25 and wraps within 0.75. Without a background colour 0 is
                 // used, not the UI's background as in draw_box.
                 ui.draw_text_full(sc.container(), text, xpos, screen_fraction(y, h), 1.0f - xpos, just,
                                   zelk_ui_manager::word_wrapping::WORD, zelk_ui_manager::draw_mode::opaque,
                                   rgb_t(fg ? *fg : std::uint32_t(ui.colors().text_color())), rgb_t(bg ? *bg : 0u));
             });
    t.method("orientation",
             [](lua_State *L, screen_device &sc)
             {
                 // Splits the three orientation bits into a clockwise-style angle in degrees and
                 // two flips. The angle is looked up, and the flip bits already contained in it
                 // are then cancelled by the second table.
                 static int const angles[8] = {0, 0, 180, 180, 90, 90, 270, 270};
                 static int const toggles[8] = {0, 0, 3, 3, 1, 1, 2, 2};
                 int const flags = int(sc.orientation() & 7);
                 // For flags 5 the angle is 90 and the toggle 1, leaving 4, so both flips are
                 // false. For flags 1 the angle is 0 and the toggle 0, leaving 1, so only the
                 // first flip is true.
                 int const shown = flags ^ toggles[flags];
                 lua_pushinteger(L, angles[flags]);
                 lua_pushboolean(L, shown & 1);
                 lua_pushboolean(L, shown & 2);
                 return lua::multi{3};
             });
    // Gives seconds as a plain number, while the two vblank methods after it return attotime
    // objects.
    t.method("time_until_pos",
             lua::overload([](screen_device &sc, int vpos) { return sc.time_until_pos(vpos).as_double(); },
                           [](screen_device &sc, int vpos, int hpos)
                           { return sc.time_until_pos(vpos, hpos).as_double(); }));
    t.method("time_until_vblank_start",
             [](screen_device &sc) { return lua::copy<attotime>{sc.time_until_vblank_start()}; });
    t.method("time_until_vblank_end",
             [](screen_device &sc) { return lua::copy<attotime>{sc.time_until_vblank_end()}; });
    t.method("snapshot",
             [](screen_device &sc, std::optional<std::string> name)
             {
                 running_machine &m = sc.machine();
                 std::string const path = name ? snapshot_filename(m, *name) : std::string();
                 // An absolute name is opened without the snapshot directory in front; a relative
                 // one, or none, is looked for under the directory from the options.
                 std::string const search =
                     (name && osd_is_absolute_path(path))
                         ? std::string()
                         : std::string(m.options().value(emu_options::OPTION_SNAPSHOT_DIRECTORY));
                 emu_file file(search, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
                 // Without a name the video manager chooses the next one itself, with "png" as the
                 // extension.
                 std::error_condition const err = name ? file.open(path) : m.video().open_next(file, "png");
                 // Only written and closed once the file is open. The condition is returned in
                 // both cases, so the script sees nil for success and a text for failure.
                 if (!err)
                 {
                     m.video().save_snapshot(&sc, file);
                     file.close();
                 }
                 return err;
             });
    t.method("pixel", [](screen_device &sc, s32 x, s32 y) { return std::uint32_t(sc.pixel(x, y)); });
    t.method("pixels",
             [](lua_State *L, screen_device &sc)
             {
                 int const w = sc.visible_area().width(), h = sc.visible_area().height();
                 // Widened before multiplying, so a large area can't overflow an int, and an area
                 // with no width or height gives an empty buffer.
                 std::size_t const count = (w > 0 && h > 0) ? std::size_t(w) * std::size_t(h) : 0;
                 // Zero-filled first: a bitmap the screen cannot read gives zero bytes.
                 std::vector<std::uint32_t> buffer(count, 0);
                 sc.pixels(buffer.data(), count);
                 // The pixels go out as one string of 4 bytes each in the host's byte order,
                 // followed by width and height: 320 by 240 makes 307,200 bytes. The width is
                 // needed to find the rows.
                 lua_pushlstring(L, reinterpret_cast<char const *>(buffer.data()), count * 4);
                 lua_pushinteger(L, w);
                 lua_pushinteger(L, h);
                 return lua::multi{3};
             });
    t.property("screen_type", [](screen_device &sc) { return sc.screen_type(); });
    t.property("width", [](screen_device &sc) { return sc.visible_area().width(); });
    t.property("height", [](screen_device &sc) { return sc.visible_area().height(); });
    // Turns the length of a frame into a rate: 2 * 10^16 attoseconds is 0.02 s, so 50 Hz.
    t.property("refresh", [](screen_device &sc) { return 1e18 / double(sc.refresh_attoseconds()); });
    t.property("refresh_attoseconds", [](screen_device &sc) { return sc.refresh_attoseconds(); });
    // The three f's are the names scripts use.
    t.property("xofffset", [](screen_device &sc) { return sc.xoffset(); });
    t.property("yofffset", [](screen_device &sc) { return sc.yoffset(); });
    t.property("xscale", [](screen_device &sc) { return sc.xscale(); });
    t.property("yscale", [](screen_device &sc) { return sc.yscale(); });
    // The engine keeps these periods in attoseconds; scripts get them in seconds.
    t.property("pixel_period", [](screen_device &sc) { return double(sc.pixel_period()) * 1e-18; });
    t.property("scan_period", [](screen_device &sc) { return double(sc.scan_period()) * 1e-18; });
    t.property("frame_period", [](screen_device &sc) { return double(sc.frame_period()) * 1e-18; });
    t.method("frame_number", [](screen_device &sc) { return sc.frame_number(); });
    t.property("palette", [](screen_device &sc) { return sc.palette(); });
    // The render classes bind render_container.
    t.property("container", [](screen_device &sc) -> render_container & { return sc.container(); });
}

// The formats of an image device by name.
struct image_interface_formats : lua::named_sequence<device_image_interface::formatlist_type, image_device_format>
{
};

// A slot's options by name.
struct slot_options : lua::tag_object_ptr_map<device_slot_interface::option_map>
{
};

// Binds image devices, cassettes, image formats and slots. Lists of formats and options are given
// out as views that hold a pointer to the device's own list, so making one is cheap but it is only
// good as long as the device exists.
void bind_media(lua_State *L)
{
    using image = device_image_interface;
    lua::usertype<image> i(L, "image");
    i.machine_owned();
    i.method("load", [](image &d, std::string path) { return d.load(path); });
    i.method("load_software", [](image &d, std::string name) { return d.load_software(name); });
    i.method("unload", [](image &d) { d.unload(); });
    i.method("create", [](image &d, std::string path) { return d.create(path); });
    i.method("display", [](image &d) { return d.call_display(); });
    i.property("is_readable", [](image &d) { return d.is_readable(); });
    i.property("is_writeable", [](image &d) { return d.is_writeable(); });
    i.property("is_creatable", [](image &d) { return d.is_creatable(); });
    i.property("must_be_loaded", [](image &d) { return d.must_be_loaded(); });
    i.property("is_reset_on_load", [](image &d) { return d.is_reset_on_load(); });
    i.property("image_type_name", [](image &d) { return d.image_type_name(); });
    i.property("instance_name", [](image &d) { return d.instance_name(); });
    i.property("brief_instance_name", [](image &d) { return d.brief_instance_name(); });
    i.property("formatlist", [](image &d) { return lua::copy<image_interface_formats>{{{&d.formatlist()}}}; });
    i.property("exists", [](image &d) { return d.exists(); });
    i.property("readonly", [](image &d) { return d.is_readonly(); });
    i.property("filename", [](image &d) { return d.filename(); });
    i.property("crc", [](image &d) { return d.crc(); });
    i.property("loaded_through_softlist", [](image &d) { return d.loaded_through_softlist(); });
    i.property("software_list_name", [](image &d) { return d.software_list_name(); });
    // Makes the four software getters from a pointer to the accessor, so the test for an image
    // with no software entry stands in one place. Such an image reads as nil, and otherwise the
    // text is copied.
    auto software = [](std::string const &(software_info::*field)() const)
    {
        return [field](image &d) -> std::optional<std::string>
        {
            software_info const *const info = d.software_entry();
            return info ? std::optional<std::string>((info->*field)()) : std::nullopt;
        };
    };
    i.property("software_longname", software(&software_info::long_name));
    i.property("software_publisher", software(&software_info::publisher));
    i.property("software_year", software(&software_info::year));
    i.property("software_parent", software(&software_info::parent_name));
    i.property("device", [](image &d) { return &d.device(); });

    lua::usertype<cassette_image_device> c(L, "cassette");
    // With two bases, a cassette object offers the methods of a device and of an image beside its
    // own.
    c.machine_owned().base<device_t>().base<image>();
    // The mask limits the change to the transport bits, so stopping, playing or recording leaves
    // the motor and speaker bits as they were.
    c.method("stop", [](cassette_image_device &t) { t.change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT); });
    c.method("play", [](cassette_image_device &t) { t.change_state(TAPE_PLAY, TAPE_MASK_TRANSPORT); });
    c.method("record", [](cassette_image_device &t) { t.change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT); });
    c.method("forward", [](cassette_image_device &t) { t.go_forward(); });
    c.method("reverse", [](cassette_image_device &t) { t.go_reverse(); });
    // A missing origin means from the start.
    c.method("seek",
             [](cassette_image_device &t, double time, std::optional<std::string> origin)
             {
                 // With no tape inserted the call is ignored; the length below likewise reads as 0
                 // then.
                 if (t.exists())
                     t.seek(time, lua_words::seek_origin(origin ? *origin : std::string()));
             });
    c.property("is_stopped", [](cassette_image_device &t) { return t.is_stopped(); });
    c.property("is_playing", [](cassette_image_device &t) { return t.is_playing(); });
    c.property("is_recording", [](cassette_image_device &t) { return t.is_recording(); });
    c.property(
        "motor_state", [](cassette_image_device &t) { return t.motor_on(); },
        [](cassette_image_device &t, bool on) { t.set_motor(on); });
    c.property(
        "speaker_state", [](cassette_image_device &t) { return t.speaker_on(); },
        [](cassette_image_device &t, bool on) { t.set_speaker(on); });
    c.property("position", [](cassette_image_device &t) { return t.get_position(); });
    c.property("length", [](cassette_image_device &t) { return t.exists() ? t.get_length() : 0.0; });

    lua::usertype<image_device_format> f(L, "image_format");
    f.machine_owned();
    f.property("name", [](image_device_format &x) { return x.name(); });
    f.property("description", [](image_device_format &x) { return x.description(); });
    f.property("extensions",
               [](lua_State *L, image_device_format &x)
               {
                   // Sized in advance for the list and filled from index 1, so Lua's length
                   // operator works on it.
                   lua_createtable(L, int(x.extensions().size()), 0);
                   lua_Integer n = 0;
                   for (std::string const &ext : x.extensions())
                   {
                       lua::push_value(L, ext);
                       lua_rawseti(L, -2, ++n);
                   }
                   return lua::multi{1};
               });
    f.property("option_spec", [](image_device_format &x) { return x.optspec(); });
    lua::view_type<image_interface_formats>::bind(L, "image_interface_formats");
    // The view holds a pointer into the device, so it is tied to the machine as the device is.
    lua::usertype<image_interface_formats>(L).machine_owned();

    using slot = device_slot_interface;
    lua::usertype<slot> sl(L, "slot");
    sl.machine_owned();
    sl.property("fixed", [](slot &x) { return x.fixed(); });
    // A fixed slot says no here even if its list holds selectable options, since a script could
    // not change it.
    sl.property("has_selectable_options", [](slot &x) { return !x.fixed() && x.has_selectable_options(); });
    sl.property("default_option", [](slot &x) { return x.default_option(); });
    sl.property("options", [](slot &x) { return lua::copy<slot_options>{{{&x.option_list()}}}; });
    sl.property("device", [](slot &x) { return &x.device(); });

    using option = device_slot_interface::slot_option;
    lua::usertype<option> o(L, "dislot_option");
    o.machine_owned();
    o.property("name", [](option &x) { return x.name(); });
    o.property("device_fullname", [](option &x) { return x.devtype().fullname(); });
    o.property("device_shortname", [](option &x) { return x.devtype().shortname(); });
    o.property("selectable", [](option &x) { return x.selectable(); });
    o.property("default_bios", [](option &x) { return x.default_bios(); });
    o.property("clock", [](option &x) { return x.clock(); });
    lua::view_type<slot_options>::bind(L, "slot_options");
    // Tied to the machine for the same reason as the view of image formats: the option map it
    // points to is the slot's own.
    lua::usertype<slot_options>(L).machine_owned();
}

// Each class here wraps a manager that lives with the machine, so all are marked as machine-owned.
void bind_managers(lua_State *L)
{
    lua::usertype<video_manager> v(L, "video");
    v.machine_owned();
    v.method("frame_update", [](video_manager &x) { x.frame_update(true); });
    v.method("snapshot", [](video_manager &x) { x.save_active_screen_snapshots(); });
    v.method("begin_recording",
             [](video_manager &x, std::optional<std::string> name, std::optional<std::string> format)
             {
                 // The word is parsed only if given, so leaving it out means AVI and doesn't
                 // depend on what the parser makes of an unlisted word.
                 movie_recording::format const kind =
                     format ? lua_words::movie_format(*format) : movie_recording::format::AVI;
                 // A given name has "%g" replaced, as for screen snapshots. The text is a
                 // temporary that lives until the call returns. Without a name a null pointer is
                 // passed, which leaves the naming to the video manager.
                 if (name)
                     x.begin_recording(snapshot_filename(x.machine(), *name).c_str(), kind);
                 else
                     x.begin_recording(nullptr, kind);
             });
    v.method("end_recording", [](video_manager &x) { x.end_recording(); });
    v.method("snapshot_size",
             [](lua_State *L, video_manager &x)
             {
                 s32 width = 0, height = 0;
                 x.compute_snapshot_size(width, height);
                 lua_pushinteger(L, width);
                 lua_pushinteger(L, height);
                 return lua::multi{2};
             });
    // Returns the bytes alone, 4 to a pixel. The size comes from the same computation as
    // snapshot_size, so a script calls that one to learn the rows.
    v.method("snapshot_pixels",
             [](lua_State *L, video_manager &x)
             {
                 s32 width = 0, height = 0;
                 x.compute_snapshot_size(width, height);
                 std::size_t const count = (width > 0 && height > 0) ? std::size_t(width) * std::size_t(height) : 0;
                 std::vector<std::uint32_t> buffer(count, 0);
                 x.pixels(buffer.data(), count);
                 lua_pushlstring(L, reinterpret_cast<char const *>(buffer.data()), count * 4);
                 return lua::multi{1};
             });
    v.property("speed_factor", [](video_manager &x) { return x.speed_factor(); });
    v.property(
        "throttled", [](video_manager &x) { return x.throttled(); },
        [](video_manager &x, bool on) { x.set_throttled(on); });
    v.property(
        "throttle_rate", [](video_manager &x) { return x.throttle_rate(); },
        [](video_manager &x, float rate) { x.set_throttle_rate(rate); });
    v.property(
        "frameskip", [](video_manager &x) { return x.frameskip(); },
        [](video_manager &x, int skip) { x.set_frameskip(skip); });
    v.property("speed_percent", [](video_manager &x) { return x.speed_percent(); });
    v.property("effective_frameskip", [](video_manager &x) { return int(x.effective_frameskip()); });
    v.property("skip_this_frame", [](video_manager &x) { return x.skip_this_frame(); });
    v.property("snap_native", [](video_manager &x) { return x.snap_native(); });
    v.property("is_recording", [](video_manager &x) { return x.is_recording(); });

    lua::usertype<sound_manager> so(L, "sound");
    so.machine_owned();
    so.method("start_recording",
              [](sound_manager &x, std::optional<std::string> name)
              {
                  // A second start is refused with false, and the recording in progress goes on
                  // untouched.
                  if (x.is_recording())
                      return false;
                  if (!name)
                  {
                      // With no name from the script the one from the options is used, and if that
                      // is empty too there is nowhere to write, so the answer is false. The text
                      // is copied into the optional, so both cases go on with a string.
                      std::string_view const option = x.machine().options().value(emu_options::OPTION_WAVWRITE);
                      if (option.empty())
                          return false;
                      name = std::string(option);
                  }
                  return x.start_recording(*name);
              });
    so.method("stop_recording", [](sound_manager &x) { x.stop_recording(); });
    so.method("get_samples",
              [](lua_State *L, sound_manager &x)
              {
                  // Two 16-bit values per sample: a count of 800 gives 1,600 values and a string
                  // of 3,200 bytes. A negative count is raised to 0 first, as it would become a
                  // huge number when converted to an unsigned size.
                  std::vector<s16> buffer(std::size_t(std::max(x.sample_count(), 0)) * 2, 0);
                  x.samples(buffer.data());
                  lua_pushlstring(L, reinterpret_cast<char const *>(buffer.data()), buffer.size() * 2);
                  return lua::multi{1};
              });
    // Compared with 0 so that scripts get a boolean and not the number behind it.
    so.property("muted", [](sound_manager &x) { return x.muted() != 0; });
    so.property(
        "ui_mute", [](sound_manager &x) { return x.ui_mute(); }, [](sound_manager &x, bool on) { x.ui_mute(on); });
    so.property(
        "debugger_mute", [](sound_manager &x) { return x.debugger_mute(); },
        [](sound_manager &x, bool on) { x.debugger_mute(on); });
    so.property(
        "system_mute", [](sound_manager &x) { return x.system_mute(); },
        [](sound_manager &x, bool on) { x.system_mute(on); });
    // Stored truncated; NaN gives 0 and huge values saturate where the engine's float still
    // converts back to an int exactly.
    so.property(
        "attenuation", [](sound_manager &x) { return x.attenuation(); },
        [](sound_manager &x, double value)
        {
            // NaN is replaced before the clamp because it would pass through it unchanged. A value
            // of -7.9 is stored as -7 and 5e12 as 1e9, which a float holds exactly.
            double const whole = std::isnan(value) ? 0.0 : std::trunc(std::clamp(value, -1e9, 1e9));
            x.set_attenuation(float(whole));
        });
    so.property("recording", [](sound_manager &x) { return x.is_recording(); });

    lua::usertype<zelk_ui_manager> u(L, "ui");
    u.machine_owned();
    u.method("get_char_width", [](zelk_ui_manager &x, std::uint32_t ch) { return x.get_char_width(char32_t(ch)); });
    u.method("get_string_width", [](zelk_ui_manager &x, std::string_view text) { return x.get_string_width(text); });
    u.method("set_aggressive_input_focus", [](zelk_ui_manager &, bool on) { osd_set_aggressive_input_focus(on); });
    // The player is 0 if left out, and both forms ask for the standard sequence.
    u.method("get_general_input_setting",
             lua::overload([](zelk_ui_manager &x, std::uint32_t type)
                           { return x.get_general_input_setting(ioport_type(type), 0, SEQ_TYPE_STANDARD); },
                           [](zelk_ui_manager &x, std::uint32_t type, int player)
                           { return x.get_general_input_setting(ioport_type(type), player, SEQ_TYPE_STANDARD); }));
    // The UI manager's options end with its machine, as the manager does.
    u.property("options",
               [](lua_State *L, zelk_ui_manager &x)
               {
                   lua::holder const *const ui = lua::to_holder(L, 1);
                   // Pushed as the base class, so it has the methods and the entries property
                   // bound for core_options. The serial goes on the new holder at the top of the
                   // stack directly after the push.
                   lua::push_ref(L, static_cast<core_options *>(&x.options()));
                   lua::to_holder(L, -1)->serial = ui ? ui->serial : 0;
                   return lua::multi{1};
               });
    u.property("line_height", [](zelk_ui_manager &x) { return x.get_line_height(1.0f); });
    u.property("menu_active", [](zelk_ui_manager &x) { return x.is_menu_active(); });
    u.property(
        "single_step", [](zelk_ui_manager &x) { return x.single_step(); },
        [](zelk_ui_manager &x, bool on) { x.set_single_step(on); });
    u.property(
        "show_fps", [](zelk_ui_manager &x) { return x.show_fps(); },
        [](zelk_ui_manager &x, bool on) { x.set_show_fps(on); });
    u.property(
        "show_profiler", [](zelk_ui_manager &x) { return x.show_profiler(); },
        [](zelk_ui_manager &x, bool on) { x.set_show_profiler(on); });
    u.property(
        "image_display_enabled", [](zelk_ui_manager &x) { return x.image_display_enabled(); },
        [](zelk_ui_manager &x, bool on) { x.set_image_display_enabled(on); });

    lua::usertype<parameters_manager> pa(L, "parameters");
    pa.machine_owned();
    pa.method("add", [](parameters_manager &x, std::string tag, std::string value)
              { x.add(std::move(tag), std::move(value)); });
    pa.method("lookup", [](parameters_manager &x, std::string tag) { return x.lookup(tag); });

    lua::usertype<output_manager> out(L, "output");
    out.machine_owned();
    out.method("set_value", [](output_manager &x, std::string name, s32 value) { x.set_value(name, value); });
    // The index is appended to the name, so "lamp" and 3 set the output "lamp3". The reading
    // counterpart below builds the name the same way, and both reach the same output as the plain
    // methods given "lamp3".
    out.method("set_indexed_value", [](output_manager &x, std::string name, int index, s32 value)
               { x.set_value(util::string_format("%s%d", name, index), value); });
    out.method("get_value", [](output_manager &x, std::string name) { return x.get_value(name); });
    out.method("get_indexed_value", [](output_manager &x, std::string name, int index)
               { return x.get_value(util::string_format("%s%d", name, index)); });
    out.method("name_to_id", [](output_manager &x, std::string name) { return x.name_to_id(name); });
    out.method("id_to_name", [](output_manager &x, std::uint32_t id) { return x.id_to_name(id); });
}

// The machine object is where scripts find the other objects: its properties hand out the
// managers, the options, the system record and the device views. Resets, exit, save and load go
// through the machine's schedule calls, whereas the two buffer methods work on the state directly.
void bind_machine(lua_State *L, lua_engine &engine)
{
    lua::usertype<running_machine> t(L, "machine");
    t.machine_owned();
    t.method("exit", [](running_machine &m) { m.schedule_exit(); });
    t.method("hard_reset", [](running_machine &m) { m.schedule_hard_reset(); });
    t.method("soft_reset", [](running_machine &m) { m.schedule_soft_reset(); });
    t.method("save", [](running_machine &m, std::string name) { m.schedule_save(std::move(name)); });
    t.method("load", [](running_machine &m, std::string name) { m.schedule_load(std::move(name)); });
    t.method("buffer_save",
             [](running_machine &m)
             {
                 // The string is made as large as the save manager's state needs, and the same
                 // size is passed on, so the writer can check it. A failure raises an error and no
                 // partial data is returned.
                 std::string data(ram_state::get_size(m.save()), '\0');
                 if (m.save().write_buffer(data.data(), data.size()) != STATERR_NONE)
                     throw lua::error("State save error.");
                 return data;
             });
    t.method("buffer_load",
             [](running_machine &m, std::string_view data)
             {
                 // Returns true or raises an error, never false, so a script that wants to go on
                 // after a failure needs pcall.
                 if (m.save().read_buffer(data.data(), data.size()) != STATERR_NONE)
                     throw lua::error("State load error.");
                 return true;
             });
    t.method("popmessage",
             [](running_machine &m, std::optional<std::string> text)
             {
                 // The text goes in as an argument to "%s", so a percent sign in it is shown and
                 // not read as a format. The log method below does the same.
                 if (text)
                     m.popmessage("%s", *text);
                 else
                     m.popmessage();
             });
    t.method("logerror", [](running_machine &m, std::string text) { m.logerror("[luaengine] %s\n", text); });
    t.property("time", [](running_machine &m) { return lua::copy<attotime>{m.time()}; });
    t.property("system", [](running_machine &m) -> game_driver const & { return m.system(); });
    t.property("options", [](running_machine &m) -> emu_options & { return m.options(); });
    t.property("paused", [](running_machine &m) { return m.paused(); });
    t.property("exit_pending", [](running_machine &m) { return m.exit_pending(); });
    t.property("hard_reset_pending", [](running_machine &m) { return m.hard_reset_pending(); });
    t.property("root_device", [](running_machine &m) -> device_t & { return m.root_device(); });
    t.property("parameters", [](running_machine &m) -> parameters_manager & { return m.parameters(); });
    t.property("video", [](running_machine &m) -> video_manager & { return m.video(); });
    t.property("sound", [](running_machine &m) -> sound_manager & { return m.sound(); });
    t.property("output", [](running_machine &m) -> output_manager & { return m.output(); });
    t.property("samplerate", [](running_machine &m) { return m.sample_rate(); });
    using kind = lua_engine::devenum::kind;
    // Makes one getter per kind. Each read builds a new view from the root device down to depth
    // 255, the same depth the walkers use when a script gives none.
    auto view = [](kind what)
    {
        return [what](running_machine &m) {
            return lua::copy<lua_engine::devenum>{lua_engine::devenum{&m.root_device(), 255, what}};
        };
    };
    t.property("devices", view(kind::devices));
    t.property("palettes", view(kind::palettes));
    t.property("screens", view(kind::screens));
    t.property("cassettes", view(kind::cassettes));
    t.property("images", view(kind::images));
    t.property("slots", view(kind::slots));
    (void)engine;
}

// The plug-in list by name: positions and iteration give copies, lookup by name the record.
struct plugin_options_plugins : lua::named_sequence<std::list<plugin_options::plugin>, plugin_options::plugin>
{
};

// The manager class isn't marked as machine-owned: one object is stored as a global and asked for
// its machine at each read, so scripts should go through it instead of keeping a machine object.
void bind_manager(lua_State *L, lua_engine &engine)
{
    lua::usertype<plugin_options::plugin> p(L, "plugin");
    p.readonly_field("name", &plugin_options::plugin::name);
    p.readonly_field("description", &plugin_options::plugin::description);
    p.readonly_field("type", &plugin_options::plugin::type);
    p.readonly_field("directory", &plugin_options::plugin::directory);
    p.readonly_field("start", &plugin_options::plugin::start);

    lua::view_type<plugin_options_plugins>::bind(L, "plugin_options_plugins");

    lua::usertype<zelk_machine_manager> m(L, "manager");
    m.property("machine", [](zelk_machine_manager &mgr) { return mgr.machine(); });
    m.property("ui", [](zelk_machine_manager &mgr) { return mgr.ui(); });
    m.property("options", [](zelk_machine_manager &mgr) -> emu_options & { return mgr.options(); });
    // The view points to the manager's own list and copies no records itself.
    m.property("plugins", [](zelk_machine_manager &mgr)
               { return lua::copy<plugin_options_plugins>{{{&mgr.plugins().plugins()}}}; });
    (void)engine;
}

} // namespace

// Fills the table at stack index emu with the constructors and walkers, and registers the classes.
// Classes used as a base are bound before those that name them, device before screen and cassette,
// and a new binder should keep to that.
void lua_engine::build_core_types(int emu)
{
    lua_State *const L = m_lua;
    // Lets a script end a notification itself; after unsubscribe the subscription is empty and
    // is_active reads as false.
    lua::usertype<util::notifier_subscription> sub(L, "notifier_subscription");
    sub.method("unsubscribe", [](util::notifier_subscription &s) { s.reset(); });
    sub.property("is_active", [](util::notifier_subscription &s) { return bool(s); });
    bind_attotime(L, emu);
    bind_file(L, emu);
    bind_item(L, emu, *this);
    bind_options(L);
    bind_driver(L);
    bind_device(L);
    bind_palette(L);
    bind_screen(L);
    // The view binding comes first and supplies lookup, length and iteration from the methods of
    // devenum; the ownership mark is then added to the same class.
    lua::view_type<devenum>::bind(L, "devenum");
    lua::usertype<devenum>(L).machine_owned();
    bind_media(L);
    bind_managers(L);
    // The six walkers: one argument walks down to depth 255.
    static constexpr std::pair<char const *, devenum::kind> walkers[] = {
        {"device_enumerator", devenum::kind::devices}, {"palette_enumerator", devenum::kind::palettes},
        {"screen_enumerator", devenum::kind::screens}, {"cassette_enumerator", devenum::kind::cassettes},
        {"image_enumerator", devenum::kind::images},   {"slot_enumerator", devenum::kind::slots}};
    // Each name gets two forms, with and without a depth. With depth 0 only the given device is
    // considered, and with 1 its direct children too. The kind is copied into the functions, since
    // they are called long after this loop has ended.
    for (auto const &[name, what] : walkers)
        lua::set_function(L, emu, name,
                          lua::overload(
                              [what = what](device_t &d) {
                                  return lua::copy<devenum>{devenum{&d, 255, what}};
                              },
                              [what = what](device_t &d, int depth) {
                                  return lua::copy<devenum>{devenum{&d, depth, what}};
                              }));
    bind_machine(L, *this);
    bind_manager(L, *this);
    // Either branch pushes exactly one value, which setting the global takes off again, so the
    // stack stays level. Without a manager the global is nil and scripts can test for it.
    if (zelk_machine_manager *const manager = zelk_machine_manager::instance())
        lua::push_ref(L, manager);
    else
        lua_pushnil(L);
    lua_setglobal(L, "manager");
}
