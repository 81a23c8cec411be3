// The interface of devices that have address spaces.
#ifndef ZELK_EMU_DIMEMORY_H
#define ZELK_EMU_DIMEMORY_H

#include "device.h"
#include "emu/memory/emumem.h"

#include <memory>
#include <utility>
#include <vector>

class device_memory_interface : public device_interface
{
public:
    // (space number, configuration) pairs, as the device declares them.
    using space_config_vector = std::vector<std::pair<int, address_space_config const *>>;

    // Records itself as its device's memory interface.
    device_memory_interface(machine_config const &mconfig, device_t &device);
    ~device_memory_interface() override;

    // The configuration of a space number; null when the device declares none there.
    address_space_config const *space_config(int spacenum = 0) const noexcept
    {
        return (spacenum >= 0 && unsigned(spacenum) < m_address_config.size()) ? m_address_config[spacenum] : nullptr;
    }
    int max_space_count() const noexcept { return int(m_address_config.size()); }
    bool has_configs() const noexcept { return !m_address_config.empty(); }

    // The created space of a number; null before the memory system has started, or where the
    // device has none.
    address_space *space_ptr(int spacenum = 0) const noexcept
    {
        return (spacenum >= 0 && unsigned(spacenum) < m_addrspace.size()) ? m_addrspace[spacenum].get() : nullptr;
    }
    bool has_space(int spacenum = 0) const noexcept { return space_ptr(spacenum) != nullptr; }
    int num_spaces() const noexcept { return int(m_addrspace.size()); }

    // The map function the owner gives a space; the table grows to hold it.
    void set_addrmap(int spacenum, address_map_constructor map);
    address_map_constructor const *get_addrmap(int spacenum) const noexcept
    {
        return (spacenum >= 0 && unsigned(spacenum) < m_address_map.size()) ? &m_address_map[spacenum] : nullptr;
    }

    // Where the memory manager keeps the space it creates for a configured number; replaces
    // what the slot held.
    address_space &set_space(int spacenum, std::unique_ptr<address_space> &&space);
    template <typename Space> Space &allocate(memory_manager &manager, int spacenum)
    {
        auto space = std::make_unique<Space>(manager, *this, spacenum, space_config(spacenum)->addr_width());
        Space &result = *space;
        set_space(spacenum, std::move(space));
        return result;
    }
    address_space &allocate(memory_manager::space_factory factory, memory_manager &manager, int spacenum)
    {
        return set_space(spacenum, factory(manager, *this, spacenum, space_config(spacenum)->addr_width()));
    }

    // A logical address to a physical one; unchanged by default.
    virtual bool memory_translate(int spacenum, int intention, offs_t &address);

protected:
    virtual space_config_vector memory_space_config() const = 0;

    void interface_config_complete() override;
    void interface_validity_check(validity_checker &valid) const override;

private:
    std::vector<address_map_constructor> m_address_map;         // by space number
    std::vector<address_space_config const *> m_address_config; // by space number
    std::vector<std::unique_ptr<address_space>> m_addrspace;    // by space number
};

#endif
