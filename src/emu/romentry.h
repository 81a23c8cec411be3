// ROM definitions: the compact rows a device declares and the expanded rows built from them.
#ifndef ZELK_EMU_ROMENTRY_H
#define ZELK_EMU_ROMENTRY_H

#include "coretypes.h"

#include <string>
#include <vector>

// The entry kind is the low four bits of the flags.
constexpr u32 ROMENTRY_TYPEMASK = 0x0000000f;
constexpr u32 ROMENTRYTYPE_ROM = 0;
constexpr u32 ROMENTRYTYPE_REGION = 1;       // name: the region's tag, length: its size
constexpr u32 ROMENTRYTYPE_END = 2;          // ends the list
constexpr u32 ROMENTRYTYPE_IGNORE = 7;       // bytes of the current file that are skipped
constexpr u32 ROMENTRYTYPE_PARAMETER = 10;   // name: parameter tag, hash data: its value
constexpr u32 ROMENTRYTYPE_SYSTEM_BIOS = 8;  // a selectable BIOS; its number in bits 24 to 31
constexpr u32 ROMENTRYTYPE_DEFAULT_BIOS = 9; // names the BIOS chosen when none is asked for

// Region rows: the width code (8 << code bits) and the byte order.
constexpr u32 ROMREGION_WIDTHMASK = 0x00000300;
constexpr u32 ROMREGION_8BIT = 0x00000000;
constexpr u32 ROMREGION_16BIT = 0x00000100;
constexpr u32 ROMREGION_32BIT = 0x00000200;
constexpr u32 ROMREGION_64BIT = 0x00000300;
constexpr u32 ROMREGION_ENDIANMASK = 0x00000400;
constexpr u32 ROMREGION_LE = 0x00000000;
constexpr u32 ROMREGION_BE = 0x00000400;

constexpr u32 ROM_BIOSFLAGS_SHIFT = 24;
constexpr u32 ROM_BIOSFLAGS_MASK = 0xff000000;

// One row of a compact definition, as a device's device_rom_region() lists them.
struct tiny_rom_entry
{
    char const *name_;
    char const *hashdata_;
    u32 offset_;
    u32 length_;
    u32 flags_;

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

// An expanded row, owning its texts.
class rom_entry
{
public:
    explicit rom_entry(tiny_rom_entry const &entry);
    // A row built at run time, such as a software part's.
    rom_entry(std::string &&name, std::string &&hashdata, u32 offset, u32 length, u32 flags)
        : m_name(std::move(name)), m_hashdata(std::move(hashdata)), m_offset(offset), m_length(length), m_flags(flags)
    {
    }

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

#endif
