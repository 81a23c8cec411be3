#include "romentry.h"

rom_entry::rom_entry(tiny_rom_entry const &entry)
    : m_name(entry.name_ ? entry.name_ : ""), m_hashdata(entry.hashdata_ ? entry.hashdata_ : ""),
      m_offset(entry.offset_), m_length(entry.length_), m_flags(entry.flags_)
{
}

std::vector<rom_entry> rom_build_entries(tiny_rom_entry const *entries)
{
    std::vector<rom_entry> result;
    if (entries)
    {
        for (; entries->kind() != ROMENTRYTYPE_END; ++entries)
            result.emplace_back(*entries);
    }
    result.emplace_back(rom_end());
    return result;
}
