#include "tilemap.h"

tilemap_manager::tilemap_manager(running_machine &machine) noexcept : m_machine(machine)
{
}

tilemap_manager::~tilemap_manager() = default;

void tilemap_manager::set_flip_all(u32 attributes)
{
    for (auto const &tmap : m_tilemap_list)
        tmap->set_flip(attributes);
}
