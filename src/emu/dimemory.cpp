/*
 * Holds three tables indexed by address space number: map functions set from outside,
 * configurations the device declares, and the spaces created for them. Configurations are copied
 * in when configuration completes; spaces arrive later through set_space, which the allocate
 * templates use after reading the address width from the configuration. The validity check walks
 * maps and configurations side by side and reports problems as messages.
 */
#include "dimemory.h"

#include "emu/memory/addrmap.h"
#include "emucore.h"
#include "lib/osdcore/osdcore.h"
#include "validity.h"

#include <cstring>
#include <exception>
#include <map>
#include <string>

device_memory_interface::device_memory_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "memory")
{
    (void)mconfig;
    device.m_interfaces.m_memory = this;
}

device_memory_interface::~device_memory_interface() = default;

address_space &device_memory_interface::set_space(int spacenum, std::unique_ptr<address_space> &&space)
{
    // Numbers may arrive in any order. Storing space 2 first makes three slots, with 0 and 1 null.
    if (unsigned(spacenum) >= m_addrspace.size())
        m_addrspace.resize(unsigned(spacenum) + 1);
    m_addrspace[spacenum] = std::move(space);
    return *m_addrspace[spacenum];
}

void device_memory_interface::set_addrmap(int spacenum, address_map_constructor map)
{
    // Refused before the cast: -1 would become the largest unsigned value, and adding one would
    // wrap the new size to 0.
    if (spacenum < 0)
        throw emu_fatalerror("set_addrmap called with negative space number %d\n", spacenum);
    if (unsigned(spacenum) >= m_address_map.size())
        m_address_map.resize(unsigned(spacenum) + 1);
    m_address_map[spacenum] = std::move(map);
}

void device_memory_interface::interface_config_complete()
{
    for (auto const &[spacenum, config] : memory_space_config())
    {
        // Skipped numbers are filled with null, which space_config reports as undeclared. If a
        // number is listed twice, the later entry stays.
        if (unsigned(spacenum) >= m_address_config.size())
            m_address_config.resize(unsigned(spacenum) + 1, nullptr);
        m_address_config[spacenum] = config;
    }
}

bool device_memory_interface::memory_translate(int, int, offs_t &)
{
    return true;
}

void device_memory_interface::interface_validity_check(validity_checker &valid) const
{
    static char const valid_chars[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    std::map<std::string, int> names;
    // The longer table sets the range, so a map for space 2 is still noticed when only space 0 is
    // configured.
    size_t const count = std::max(m_address_map.size(), m_address_config.size());
    for (size_t s = 0; s < count; s++)
    {
        int const spacenum = int(s);
        address_space_config const *const config = space_config(spacenum);
        if (config)
        {
            char const *const name = config->name();
            if (!name || !*name)
                osd_printf_error("Name is empty for address space %d\n", spacenum);
            else
            {
                for (char const *c = name; *c; c++)
                {
                    // Tested apart from the other characters to give a clearer message. Either
                    // branch stops the scan, so a name gets one such error at most.
                    if (*c == ' ')
                    {
                        osd_printf_error("Name for address space %s (%d) contains spaces\n", name, spacenum);
                        break;
                    }
                    if (!std::strchr(valid_chars, *c))
                    {
                        osd_printf_error("Name for address space %s (%d) contains invalid character '%c'\n", name,
                                         spacenum, *c);
                        break;
                    }
                }
                // emplace keeps the first entry, so found->second is the space that took the name
                // earlier.
                auto const [found, inserted] = names.emplace(name, spacenum);
                if (!inserted)
                    osd_printf_error("Name for address space %s (%d) already used for space %d\n", name, spacenum,
                                     found->second);
            }

            int const width = config->data_width();
            // The messages below print the name with %s, which needs a string even when the name
            // is null.
            char const *const shown = name ? name : "";
            if (width != 8 && width != 16 && width != 32 && width != 64)
                osd_printf_error("Invalid data width %d specified for address space %s (%d)\n", width, shown, spacenum);
            int const shift = config->addr_shift();
            // A negative shift divides the data width into smaller address units, which must hold
            // at least 8 bits: width 32 with shift -2 gives 8 and passes, width 16 gives 4 and
            // fails.
            if (shift < 0 && (width >> -shift) < 8)
                osd_printf_error("Invalid shift %d specified for address space %s (%d)\n", shift, shown, spacenum);

            // Building a map runs driver code, which may throw: report it as one error.
            try
            {
                address_map map(const_cast<device_t &>(device()), spacenum);
                map.map_validity_check(valid, spacenum);
            }
            catch (std::exception const &err)
            {
                std::string text = err.what();
                // back() needs a non-empty string, so emptiness is tested first.
                if (text.empty() || text.back() != '\n')
                    text += '\n';
                osd_printf_error("%s", text);
            }
        }
        else if (s < m_address_map.size() && !m_address_map[s].isnull())
            osd_printf_warning("Map configured for nonexistent memory space %d\n", spacenum);
    }
}
