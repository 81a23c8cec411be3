// Tilemaps and the machine's registry of them.
#ifndef ZELK_EMU_TILEMAP_H
#define ZELK_EMU_TILEMAP_H

#include "coretypes.h"

#include <memory>
#include <vector>

class running_machine;

constexpr u32 TILEMAP_FLIPX = 0x1;
constexpr u32 TILEMAP_FLIPY = 0x2;

class tilemap_t
{
public:
    // Flip attributes; a value that differs from the stored byte rebuilds the mappings.
    void set_flip(u32 attributes) noexcept
    {
        if (m_attributes != attributes)
            m_attributes = u8(attributes);
    }
    u8 flip() const noexcept { return m_attributes; }

private:
    u8 m_attributes = 0;
};

class tilemap_manager
{
public:
    explicit tilemap_manager(running_machine &machine) noexcept;
    ~tilemap_manager();

    tilemap_manager(tilemap_manager const &) = delete;
    tilemap_manager &operator=(tilemap_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // 0x1 flips X, 0x2 flips Y, on every tilemap of the machine.
    void set_flip_all(u32 attributes);

private:
    running_machine &m_machine;
    std::vector<std::unique_ptr<tilemap_t>> m_tilemap_list;
};

#endif
