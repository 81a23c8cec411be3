/*
 * Expands a device's compact ROM rows into rows that own their texts, and walks those rows by
 * region, file and parameter. The walkers take a row of the array, or a device whose array they
 * fetch, and return a matching row or null. They rely on the end row to stop, which
 * rom_build_entries() appends to each list it builds.
 */
#include "romentry.h"

#include "device.h"
#include "lib/util/strformat.h"

rom_entry::rom_entry(tiny_rom_entry const &entry)
    : m_name(entry.name_ ? entry.name_ : ""), m_offset(entry.offset_), m_length(entry.length_), m_flags(entry.flags_)
{
    // For these two kinds the pointer holds a number, so it is formatted and not followed: a fill
    // value of 255 becomes the text 0xff.
    u32 const kind = entry.kind();
    if (kind == ROMENTRYTYPE_FILL || kind == ROMENTRYTYPE_COPY)
        m_hashdata = util::string_format("0x%x", u32(reinterpret_cast<std::uintptr_t>(entry.hashdata_)));
    else if (entry.hashdata_)
        m_hashdata = entry.hashdata_;
}

rom_entry::rom_entry(std::string &&name, std::string &&hashdata, u32 offset, u32 length, u32 flags)
    : m_name(std::move(name)), m_hashdata(std::move(hashdata)), m_offset(offset), m_length(length), m_flags(flags)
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

rom_entry const *rom_first_region(device_t const &device)
{
    std::vector<rom_entry> const &entries = device.rom_region_vector();
    return entries.empty() ? nullptr : rom_first_region(entries.data());
}

rom_entry const *rom_first_region(rom_entry const *romp)
{
    while (ROMENTRY_ISSYSTEM_BIOS(romp) || ROMENTRY_ISDEFAULT_BIOS(romp) || ROMENTRY_ISPARAMETER(romp))
        ++romp;
    return ROMENTRY_ISEND(romp) ? nullptr : romp;
}

rom_entry const *rom_next_region(rom_entry const *region)
{
    rom_entry const *romp = region + 1;
    while (!ROMENTRY_ISREGIONEND(romp))
        ++romp;
    // Parameter rows also end a region, so they are passed over to reach the next region row.
    while (ROMENTRY_ISPARAMETER(romp))
        ++romp;
    return ROMENTRY_ISEND(romp) ? nullptr : romp;
}

rom_entry const *rom_first_file(rom_entry const *region)
{
    rom_entry const *romp = region + 1;
    while (!ROMENTRY_ISFILE(romp) && !ROMENTRY_ISREGIONEND(romp))
        ++romp;
    return ROMENTRY_ISREGIONEND(romp) ? nullptr : romp;
}

rom_entry const *rom_next_file(rom_entry const *file)
{
    // The search starts one row after its argument, so it works from a file row as well.
    return rom_first_file(file);
}

rom_entry const *rom_first_parameter(device_t const &device)
{
    std::vector<rom_entry> const &entries = device.rom_region_vector();
    if (entries.empty())
        return nullptr;
    rom_entry const *romp = entries.data();
    while (!ROMENTRY_ISEND(romp) && !ROMENTRY_ISPARAMETER(romp))
        ++romp;
    return ROMENTRY_ISPARAMETER(romp) ? romp : nullptr;
}

rom_entry const *rom_next_parameter(rom_entry const *param)
{
    rom_entry const *romp = param + 1;
    while (!ROMENTRY_ISEND(romp) && !ROMENTRY_ISPARAMETER(romp))
        ++romp;
    return ROMENTRY_ISPARAMETER(romp) ? romp : nullptr;
}

// Each pass adds up the continued and ignored bytes, and a reload starts a new pass. A load of
// 0x8000 continued by 0x8000, then reloaded for 0x4000, gives 0x10000.
u32 rom_file_size(rom_entry const *file)
{
    u32 maxlength = 0;
    rom_entry const *romp = file;
    while (true)
    {
        u32 curlength = romp->get_length();
        for (++romp; ROMENTRY_ISCONTINUE(romp) || ROMENTRY_ISIGNORE(romp); ++romp)
            curlength += romp->get_length();
        maxlength = std::max(maxlength, curlength);
        if (!ROMENTRY_ISRELOAD(romp))
            break;
    }
    return maxlength;
}
