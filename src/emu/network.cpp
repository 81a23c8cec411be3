#include "network.h"

#include "device.h"
#include "dinetwork.h"
#include "machine.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <cstring>

namespace
{

constexpr std::size_t MAC_TEXT_LENGTH = 17;

int hex_digit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Six hexadecimal pairs separated by ":"; anything else is not an address.
bool parse_mac(char const *text, char (&mac)[6]) noexcept
{
    if (std::strlen(text) != MAC_TEXT_LENGTH)
        return false;
    for (int i = 0; i < 6; ++i)
    {
        char const *const pair = text + i * 3;
        int const high = hex_digit(pair[0]);
        int const low = hex_digit(pair[1]);
        if (high < 0 || low < 0 || (i < 5 && pair[2] != ':'))
            return false;
        mac[i] = char((high << 4) | low);
    }
    return true;
}

} // anonymous namespace

network_manager::network_manager(running_machine &machine) : m_machine(machine)
{
    machine.configuration().config_register("network",
                                            configuration_manager::load_delegate(&network_manager::config_load, this),
                                            configuration_manager::save_delegate(&network_manager::config_save, this));
}

void network_manager::config_load(config_type cfg_type, config_level, util::xml::data_node const *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;
    for (util::xml::data_node const *node = parentnode->get_child("device"); node;
         node = node->get_next_sibling("device"))
    {
        char const *const tag = node->get_attribute_string("tag", nullptr);
        if (!tag || !*tag)
            continue;
        for (device_network_interface &network :
             device_interface_enumerator<device_network_interface>(m_machine.root_device()))
        {
            if (std::strcmp(network.device().tag(), tag) != 0)
                continue;
            network.set_interface(int(node->get_attribute_int("interface", 0)));
            char const *const mac_text = node->get_attribute_string("mac", nullptr);
            char mac[6];
            if (mac_text && parse_mac(mac_text, mac))
                network.set_mac(mac);
        }
    }
}

void network_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;
    for (device_network_interface &network :
         device_interface_enumerator<device_network_interface>(m_machine.root_device()))
    {
        util::xml::data_node *const node = parentnode->add_child("device", nullptr);
        if (!node)
            continue;
        node->set_attribute("tag", network.device().tag());
        node->set_attribute_int("interface", network.get_interface());
        u8 const *const mac = reinterpret_cast<u8 const *>(network.get_mac());
        node->set_attribute(
            "mac", util::string_format("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5])
                       .c_str());
    }
}
