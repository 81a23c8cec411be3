// ROM definitions: the compact rows a device declares, the expanded rows built from them, and
// the walkers every reader of a definition uses.
#ifndef ZELK_EMU_ROMENTRY_H
#define ZELK_EMU_ROMENTRY_H

#include "lib/util/coretypes.h"

#include <cstdint>
#include <string>
#include <vector>

class device_t;

// The entry kind is the low four bits of the flags.
constexpr u32 ROMENTRY_TYPEMASK = 0x0000000f;
constexpr u32 ROMENTRYTYPE_ROM = 0;          // a file; name: the file (a disk: without ".chd")
constexpr u32 ROMENTRYTYPE_REGION = 1;       // name: the region's tag, length: its size
constexpr u32 ROMENTRYTYPE_END = 2;          // ends the list
constexpr u32 ROMENTRYTYPE_RELOAD = 3;       // reads the current file again from its start
constexpr u32 ROMENTRYTYPE_CONTINUE = 4;     // goes on reading the current file
constexpr u32 ROMENTRYTYPE_FILL = 5;         // hash data: the fill byte as number text
constexpr u32 ROMENTRYTYPE_COPY = 6;         // name: source region, hash data: source offset text
constexpr u32 ROMENTRYTYPE_IGNORE = 7;       // bytes of the current file that are skipped
constexpr u32 ROMENTRYTYPE_SYSTEM_BIOS = 8;  // a selectable BIOS; its number in bits 24 to 31
constexpr u32 ROMENTRYTYPE_DEFAULT_BIOS = 9; // names the BIOS chosen when none is asked for
constexpr u32 ROMENTRYTYPE_PARAMETER = 10;   // name: parameter tag, hash data: its value
constexpr u32 ROMENTRYTYPE_FILE = ROMENTRYTYPE_ROM;

// Region rows.
constexpr u32 ROMREGION_WIDTHMASK = 0x00000300; // width in bytes is 1 << field
constexpr u32 ROMREGION_WIDTHSHIFT = 8;
constexpr u32 ROMREGION_8BIT = 0x00000000;
constexpr u32 ROMREGION_16BIT = 0x00000100;
constexpr u32 ROMREGION_32BIT = 0x00000200;
constexpr u32 ROMREGION_64BIT = 0x00000300;
constexpr u32 ROMREGION_ENDIANMASK = 0x00000400;
constexpr u32 ROMREGION_LE = 0x00000000;
constexpr u32 ROMREGION_BE = 0x00000400;
constexpr u32 ROMREGION_INVERTMASK = 0x00000800;
constexpr u32 ROMREGION_INVERT = 0x00000800;
constexpr u32 ROMREGION_ERASEMASK = 0x00002000;
constexpr u32 ROMREGION_ERASE = 0x00002000;
constexpr u32 ROMREGION_DATATYPEMASK = 0x00004000;
constexpr u32 ROMREGION_DATATYPEROM = 0x00000000;
constexpr u32 ROMREGION_DATATYPEDISK = 0x00004000;
constexpr u32 ROMREGION_ERASEVALMASK = 0x00ff0000;
constexpr u32 ROMREGION_ERASEVALSHIFT = 16;
constexpr u32 ROMREGION_ERASEVAL(u8 value) noexcept
{
    return (u32(value) << ROMREGION_ERASEVALSHIFT) | ROMREGION_ERASE;
}
constexpr u32 ROMREGION_ERASE00 = ROMREGION_ERASEVAL(0x00);
constexpr u32 ROMREGION_ERASEFF = ROMREGION_ERASEVAL(0xff);

// File rows (FILL uses the skip and BIOS fields; RELOAD, CONTINUE and IGNORE the whole set).
constexpr u32 DISK_READONLYMASK = 0x00000010;
constexpr u32 DISK_READWRITE = 0x00000000;
constexpr u32 DISK_READONLY = 0x00000010;
constexpr u32 ROM_OPTIONALMASK = 0x00000020;
constexpr u32 ROM_OPTIONAL = 0x00000020;
constexpr u32 ROM_REVERSEMASK = 0x00000040;
constexpr u32 ROM_REVERSE = 0x00000040;
constexpr u32 ROM_INHERITFLAGSMASK = 0x00000080;
constexpr u32 ROM_INHERITFLAGS = 0x00000080;
constexpr u32 ROM_GROUPMASK = 0x00000f00; // bytes per group minus one
constexpr u32 ROM_GROUPSHIFT = 8;
constexpr u32 ROM_GROUPSIZE(u32 n) noexcept
{
    return ((n - 1) & 15) << ROM_GROUPSHIFT;
}
constexpr u32 ROM_GROUPBYTE = ROM_GROUPSIZE(1);
constexpr u32 ROM_GROUPWORD = ROM_GROUPSIZE(2);
constexpr u32 ROM_GROUPDWORD = ROM_GROUPSIZE(4);
constexpr u32 ROM_SKIPMASK = 0x0000f000; // bytes skipped in the region after each group
constexpr u32 ROM_SKIPSHIFT = 12;
constexpr u32 ROM_SKIP(u32 n) noexcept
{
    return (n & 15) << ROM_SKIPSHIFT;
}
constexpr u32 ROM_NOSKIP = ROM_SKIP(0);
constexpr u32 ROM_BITWIDTHMASK = 0x000f0000; // bits taken from each file byte; 0 means 8
constexpr u32 ROM_BITWIDTHSHIFT = 16;
constexpr u32 ROM_BITWIDTH(u32 n) noexcept
{
    return (n & 15) << ROM_BITWIDTHSHIFT;
}
constexpr u32 ROM_NIBBLE = ROM_BITWIDTH(4);
constexpr u32 ROM_FULLBYTE = ROM_BITWIDTH(8);
constexpr u32 ROM_BITSHIFTMASK = 0x00f00000; // where those bits go in the region byte
constexpr u32 ROM_BITSHIFTSHIFT = 20;
constexpr u32 ROM_BITSHIFT(u32 n) noexcept
{
    return (n & 15) << ROM_BITSHIFTSHIFT;
}
constexpr u32 ROM_NOSHIFT = ROM_BITSHIFT(0);
constexpr u32 ROM_SHIFT_NIBBLE_LO = ROM_BITSHIFT(0);
constexpr u32 ROM_SHIFT_NIBBLE_HI = ROM_BITSHIFT(4);
constexpr u32 ROM_BIOSFLAGS_SHIFT = 24;
constexpr u32 ROM_BIOSFLAGS_MASK = 0xff000000; // 0: always; n: only with system BIOS n
constexpr u32 ROM_BIOS(u32 n) noexcept
{
    return (n & 255) << ROM_BIOSFLAGS_SHIFT;
}

// One row of a compact definition, as a device's device_rom_region() lists them.
struct tiny_rom_entry
{
    char const *name_;
    char const *hashdata_; // FILL and COPY: the pointer's value is the fill byte or source offset
    u32 offset_;
    u32 length_;
    u32 flags_;

    constexpr u32 get_offset() const noexcept { return offset_; }
    constexpr u32 get_length() const noexcept { return length_; }
    constexpr u32 get_flags() const noexcept { return flags_; }
    constexpr u32 kind() const noexcept { return flags_ & ROMENTRY_TYPEMASK; }
    constexpr u8 bios_number() const noexcept { return u8((flags_ & ROM_BIOSFLAGS_MASK) >> ROM_BIOSFLAGS_SHIFT); }
};

constexpr tiny_rom_entry rom_end() noexcept
{
    return tiny_rom_entry{nullptr, nullptr, 0, 0, ROMENTRYTYPE_END};
}

constexpr tiny_rom_entry rom_system_bios(u8 number, char const *name, char const *description) noexcept
{
    return tiny_rom_entry{name, description, 0, 0, ROMENTRYTYPE_SYSTEM_BIOS | (u32(number) << ROM_BIOSFLAGS_SHIFT)};
}

constexpr tiny_rom_entry rom_default_bios(char const *name) noexcept
{
    return tiny_rom_entry{name, nullptr, 0, 0, ROMENTRYTYPE_DEFAULT_BIOS};
}

constexpr tiny_rom_entry rom_region(char const *tag, u32 length, u32 flags = 0) noexcept
{
    return tiny_rom_entry{tag, nullptr, 0, length, ROMENTRYTYPE_REGION | (flags & ~ROMENTRY_TYPEMASK)};
}

// A region of disk images; it gets no memory.
constexpr tiny_rom_entry disk_region(char const *tag) noexcept
{
    return rom_region(tag, 0, ROMREGION_DATATYPEDISK);
}

constexpr tiny_rom_entry rom_load(char const *name, u32 offset, u32 length, char const *hash, u32 flags = 0) noexcept
{
    return tiny_rom_entry{name, hash, offset, length, ROMENTRYTYPE_ROM | (flags & ~ROMENTRY_TYPEMASK)};
}

// Every other byte: the even or odd bytes of a 16-bit bus.
constexpr tiny_rom_entry rom_load16_byte(char const *name, u32 offset, u32 length, char const *hash) noexcept
{
    return rom_load(name, offset, length, hash, ROM_SKIP(1));
}

// 16-bit words stored with their bytes swapped.
constexpr tiny_rom_entry rom_load16_word_swap(char const *name, u32 offset, u32 length, char const *hash) noexcept
{
    return rom_load(name, offset, length, hash, ROM_GROUPWORD | ROM_REVERSE);
}

constexpr tiny_rom_entry disk_image(char const *name, u32 index, char const *hash, u32 flags = DISK_READWRITE) noexcept
{
    return tiny_rom_entry{name, hash, index, 0, ROMENTRYTYPE_ROM | (flags & ~ROMENTRY_TYPEMASK)};
}

constexpr tiny_rom_entry rom_reload(u32 offset, u32 length, u32 flags = ROM_INHERITFLAGS) noexcept
{
    return tiny_rom_entry{nullptr, nullptr, offset, length, ROMENTRYTYPE_RELOAD | (flags & ~ROMENTRY_TYPEMASK)};
}

constexpr tiny_rom_entry rom_continue(u32 offset, u32 length, u32 flags = ROM_INHERITFLAGS) noexcept
{
    return tiny_rom_entry{nullptr, nullptr, offset, length, ROMENTRYTYPE_CONTINUE | (flags & ~ROMENTRY_TYPEMASK)};
}

constexpr tiny_rom_entry rom_ignore(u32 length) noexcept
{
    return tiny_rom_entry{nullptr, nullptr, 0, length, ROMENTRYTYPE_IGNORE | ROM_INHERITFLAGS};
}

constexpr tiny_rom_entry rom_parameter(char const *tag, char const *value) noexcept
{
    return tiny_rom_entry{tag, value, 0, 0, ROMENTRYTYPE_PARAMETER};
}

// The value rides in the hash-data pointer, so these rows cannot be constant expressions.
inline tiny_rom_entry rom_fill(u32 offset, u32 length, u8 value, u32 flags = 0) noexcept
{
    return tiny_rom_entry{nullptr, reinterpret_cast<char const *>(std::uintptr_t(value)), offset, length,
                          ROMENTRYTYPE_FILL | (flags & ~ROMENTRY_TYPEMASK)};
}

inline tiny_rom_entry rom_copy(char const *srctag, u32 srcoffset, u32 offset, u32 length) noexcept
{
    return tiny_rom_entry{srctag, reinterpret_cast<char const *>(std::uintptr_t(srcoffset)), offset, length,
                          ROMENTRYTYPE_COPY};
}

// An expanded row, owning its texts.
class rom_entry
{
public:
    explicit rom_entry(tiny_rom_entry const &entry);
    rom_entry(std::string &&name, std::string &&hashdata, u32 offset, u32 length, u32 flags);

    std::string const &name() const noexcept { return m_name; }
    std::string const &hashdata() const noexcept { return m_hashdata; }
    u32 get_offset() const noexcept { return m_offset; }
    u32 get_length() const noexcept { return m_length; }
    u32 get_flags() const noexcept { return m_flags; }
    u32 kind() const noexcept { return m_flags & ROMENTRY_TYPEMASK; }
    // Of a region row.
    int region_bitwidth() const noexcept { return 8 << ((m_flags & ROMREGION_WIDTHMASK) >> 8); }
    bool region_big_endian() const noexcept { return (m_flags & ROMREGION_ENDIANMASK) == ROMREGION_BE; }

private:
    std::string m_name;
    std::string m_hashdata;
    u32 m_offset;
    u32 m_length;
    u32 m_flags;
};

// The rows of a compact list up to and including its end row; one end row for a null list.
std::vector<rom_entry> rom_build_entries(tiny_rom_entry const *entries);

// Row predicates over either form.
template <typename T> constexpr u32 ROMENTRY_GETTYPE(T const *r) noexcept
{
    return r->get_flags() & ROMENTRY_TYPEMASK;
}
template <typename T> constexpr bool ROMENTRY_ISFILE(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_ROM;
}
template <typename T> constexpr bool ROMENTRY_ISREGION(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_REGION;
}
template <typename T> constexpr bool ROMENTRY_ISEND(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_END;
}
template <typename T> constexpr bool ROMENTRY_ISRELOAD(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_RELOAD;
}
template <typename T> constexpr bool ROMENTRY_ISCONTINUE(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_CONTINUE;
}
template <typename T> constexpr bool ROMENTRY_ISFILL(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_FILL;
}
template <typename T> constexpr bool ROMENTRY_ISCOPY(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_COPY;
}
template <typename T> constexpr bool ROMENTRY_ISIGNORE(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_IGNORE;
}
template <typename T> constexpr bool ROMENTRY_ISSYSTEM_BIOS(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_SYSTEM_BIOS;
}
template <typename T> constexpr bool ROMENTRY_ISDEFAULT_BIOS(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_DEFAULT_BIOS;
}
template <typename T> constexpr bool ROMENTRY_ISPARAMETER(T const *r) noexcept
{
    return ROMENTRY_GETTYPE(r) == ROMENTRYTYPE_PARAMETER;
}
// A block of region content ends at these.
template <typename T> constexpr bool ROMENTRY_ISREGIONEND(T const *r) noexcept
{
    return ROMENTRY_ISREGION(r) || ROMENTRY_ISPARAMETER(r) || ROMENTRY_ISEND(r);
}

// Region fields.
inline u32 ROMREGION_GETLENGTH(rom_entry const *r) noexcept
{
    return r->get_length();
}
inline u32 ROMREGION_GETFLAGS(rom_entry const *r) noexcept
{
    return r->get_flags();
}
inline u32 ROMREGION_GETWIDTH(rom_entry const *r) noexcept
{
    return 8 << ((r->get_flags() & ROMREGION_WIDTHMASK) >> ROMREGION_WIDTHSHIFT);
}
inline bool ROMREGION_ISLITTLEENDIAN(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROMREGION_ENDIANMASK) == ROMREGION_LE;
}
inline bool ROMREGION_ISBIGENDIAN(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROMREGION_ENDIANMASK) == ROMREGION_BE;
}
inline bool ROMREGION_ISINVERTED(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROMREGION_INVERTMASK) == ROMREGION_INVERT;
}
inline bool ROMREGION_ISERASE(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROMREGION_ERASEMASK) == ROMREGION_ERASE;
}
inline u8 ROMREGION_GETERASEVAL(rom_entry const *r) noexcept
{
    return u8((r->get_flags() & ROMREGION_ERASEVALMASK) >> ROMREGION_ERASEVALSHIFT);
}
inline bool ROMREGION_ISROMDATA(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROMREGION_DATATYPEMASK) == ROMREGION_DATATYPEROM;
}
inline bool ROMREGION_ISDISKDATA(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROMREGION_DATATYPEMASK) == ROMREGION_DATATYPEDISK;
}

// File fields.
inline bool ROM_ISOPTIONAL(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROM_OPTIONALMASK) == ROM_OPTIONAL;
}
inline u32 ROM_GETGROUPSIZE(rom_entry const *r) noexcept
{
    return ((r->get_flags() & ROM_GROUPMASK) >> ROM_GROUPSHIFT) + 1;
}
inline u32 ROM_GETSKIPCOUNT(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROM_SKIPMASK) >> ROM_SKIPSHIFT;
}
inline bool ROM_ISREVERSED(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROM_REVERSEMASK) == ROM_REVERSE;
}
inline u32 ROM_GETBITWIDTH(rom_entry const *r) noexcept
{
    u32 const bits = (r->get_flags() & ROM_BITWIDTHMASK) >> ROM_BITWIDTHSHIFT;
    return bits ? bits : 8;
}
inline u32 ROM_GETBITSHIFT(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROM_BITSHIFTMASK) >> ROM_BITSHIFTSHIFT;
}
inline bool ROM_INHERITSFLAGS(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROM_INHERITFLAGSMASK) == ROM_INHERITFLAGS;
}
inline u32 ROM_GETBIOSFLAGS(rom_entry const *r) noexcept
{
    return (r->get_flags() & ROM_BIOSFLAGS_MASK) >> ROM_BIOSFLAGS_SHIFT;
}
inline bool DISK_ISREADONLY(rom_entry const *r) noexcept
{
    return (r->get_flags() & DISK_READONLYMASK) == DISK_READONLY;
}
inline u32 ROM_GETBIOS_NUMBER(rom_entry const *r) noexcept
{
    return ROM_GETBIOSFLAGS(r);
}

// Walkers. Each compares only the type bits and never looks past the end row.
rom_entry const *rom_first_region(device_t const &device);
rom_entry const *rom_first_region(rom_entry const *romp);
rom_entry const *rom_next_region(rom_entry const *region);
rom_entry const *rom_first_file(rom_entry const *region);
rom_entry const *rom_next_file(rom_entry const *file);
rom_entry const *rom_first_parameter(device_t const &device);
rom_entry const *rom_next_parameter(rom_entry const *param);
// The size a file must have: the longest of its load passes (the first one and each reload).
u32 rom_file_size(rom_entry const *file);

#endif
