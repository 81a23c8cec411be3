/*
 * Keeps one process-wide list of network adapters, each with an id, two texts and a function that
 * opens it. Providers add entries, the listing prints their descriptions, and open_netdev finds an
 * entry by id and calls its function. No lock guards the list.
 */
#include "osdnet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

netdev_list &the_list()
{
    // Never destroyed: the providers' exit clears it whenever a machine ends.
    static auto *const s_list = new netdev_list;
    return *s_list;
}

template <std::size_t N> void copy_text(char (&dest)[N], char const *src) noexcept
{
    // One byte stays free for the terminator: with N = 256, a 300-byte text copies 255 bytes and
    // ends at index 255.
    std::size_t const length = src ? ::strnlen(src, N - 1) : 0;
    std::memcpy(dest, src ? src : "", length);
    dest[length] = '\0';
}

} // namespace

void add_netdev(char const *name, char const *description, create_netdev func)
{
    auto entry = std::make_unique<netdev_list_entry>();
    // Ids count from 0 and start again at 0 after clear_netdev, so an id kept from before may name
    // another adapter.
    entry->id = int(the_list().size());
    copy_text(entry->name, name);
    copy_text(entry->description, description ? description : "(no name)");
    entry->create = func;
    the_list().push_back(std::move(entry));
}

void clear_netdev()
{
    the_list().clear();
}

netdev_list const &get_netdev_list()
{
    return the_list();
}

int netdev_count()
{
    return int(the_list().size());
}

void osd_list_network_adapters()
{
    netdev_list const &list = the_list();
    if (list.empty())
    {
        std::fputs("No network adapters were found\n", stdout);
        return;
    }
    std::fputs("Available network adapters:\n", stdout);
    for (auto const &entry : list)
        std::printf("    %s\n", entry->description);
}

std::unique_ptr<osd_netdev> open_netdev(int id, device_network_interface *ifdev, int rate)
{
    for (auto const &entry : the_list())
    {
        // Comparing ids instead of indexing makes a negative or too large id fall through to null.
        if (entry->id == id)
            return entry->create(entry->name, ifdev, rate);
    }
    return nullptr;
}
