// The validity checker's checks of configured devices, of the slot cards a system could take,
// and of every registered device type.
#include "validity.h"

#include "validityutil.h"

#include "device.h"
#include "dislot.h"
#include "drivenum.h"
#include "emucore.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "mconfig.h"

#include "lib/util/strformat.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace
{

// The placeholder system, whose configuration the type pass adds to, found through the program's
// driver list: a program that links the checker but not the placeholder still links.
game_driver const &empty_system()
{
    int const empty = driver_list::find("___empty");
    if (empty < 0)
        throw emu_fatalerror(EMU_ERR_FATALERROR, "The empty system is not in the driver list\n");
    return driver_list::driver(empty);
}

// Plugs a card of the option into the slot device, as the configuration does for a chosen one.
device_t &add_card(machine_config &config, device_t &slot_device, device_slot_interface::slot_option const &option)
{
    auto const token = config.begin_configuration(slot_device);
    device_t &card = *config.device_add(option.name(), option.devtype(), option.clock());
    if (option.default_bios())
        card.set_default_bios_tag(option.default_bios());
    if (option.machine_config())
        option.machine_config()(&card);
    if (option.input_device_defaults())
        card.set_input_default(option.input_device_defaults());
    return card;
}

// Removes a device the checker added under the current device. Another device of the same tag
// may stand before it (the placeholder's own screen, say): the tag alone would name that one.
void remove_added(machine_config &config, device_t &device)
{
    device_t &owner = *device.owner();
    if (owner.subdevices().find(device.basetag()) == &device)
    {
        std::string const tag(device.basetag());
        config.device_remove(tag.c_str());
    }
    else
    {
        owner.subdevices().remove(device);
    }
}

} // namespace

void validity_checker::validate_devices(machine_config &config)
{
    std::unordered_set<std::string> device_tags;
    for (device_t &device : device_enumerator(config.root_device()))
    {
        m_device_in_check = &device;
        device.findit(this);
        validate_tag(device.basetag());
        bool const new_tag = device_tags.insert(device.tag()).second;
        if (!new_tag)
            osd_printf_error("Multiple devices with the same tag defined\n");
        device.validity_check(*this);
        m_device_in_check = nullptr;

        device_slot_interface *slot;
        if (new_tag && device.interface(slot) && !slot->fixed())
            validate_slot_cards(config, device, *slot);
    }
}

void validity_checker::validate_slot_cards(machine_config &config, device_t &owner, device_slot_interface const &slot)
{
    // The flag stays set exactly while a card is in the configuration.
    struct card_check_scope
    {
        bool &flag;
        explicit card_check_scope(bool &f) noexcept : flag(f) { flag = true; }
        ~card_check_scope() { flag = false; }
    };

    for (auto const &[name, option] : slot.option_list())
    {
        // The default card was walked with the configuration.
        if (slot.default_option() && name == slot.default_option())
            continue;
        // Quick mode tries a card type once per run, whichever slot offers it.
        if (m_quick_mode && !m_checked_cards.insert(std::string(validity::text(option->devtype().shortname()))).second)
            continue;

        card_check_scope const scope(m_in_card_check);
        device_t &card = add_card(config, owner, *option);

        // The card's fixed slots take their defaults; cards added here are walked in turn.
        for (device_t &device : device_enumerator(card))
        {
            device_slot_interface *subslot;
            if (!device.interface(subslot) || !subslot->fixed() || !subslot->default_option())
                continue;
            if (device_slot_interface::slot_option const *const suboption = subslot->option(subslot->default_option()))
                add_card(config, device, *suboption);
        }
        for (device_t &device : device_enumerator(card))
            device.config_complete();

        validate_roms(card);
        for (device_t &device : device_enumerator(card))
        {
            m_device_in_check = &device;
            device.findit(this);
            validate_tag(device.basetag());
            device.validity_check(*this);
            m_device_in_check = nullptr;
        }

        auto const token = config.begin_configuration(owner);
        remove_added(config, card);
    }
}

// The short and full names of the types checked so far, to the type registered first.
struct validity_checker::type_names
{
    std::unordered_map<std::string, emu::detail::device_type_impl_base const *> shortnames;
    std::unordered_map<std::string, emu::detail::device_type_impl_base const *> fullnames;
};

void validity_checker::validate_device_types()
{
    int const errors_before = m_errors;
    int const warnings_before = m_warnings;
    clear_collected();

    // The empty system's configuration from default values: no command-line card changes it.
    machine_config config(empty_system(), *m_own_options);
    {
        auto const token = config.begin_configuration(config.root_device());
        type_names names;
        for (emu::detail::device_type_impl_base const &type : registered_device_types)
        {
            std::string_view const shortname = validity::text(type.shortname());
            std::string const display_name =
                !shortname.empty() ? std::string(shortname) : validity::type_name(type.type());
            std::string const display =
                validity::text(type.source()).empty()
                    ? display_name
                    : util::string_format("%s(%s)", validity::source_file(type.source()), display_name);
            if (m_verbose)
                output_via_next(OSD_OUTPUT_CHANNEL_ERROR, "Validating device %s...\n", display);

            // A broken type ends its own checks only, and takes what it added with it.
            device_t::subdevice_list &children = config.root_device().subdevices();
            device_t *const last_before = children.last();
            try
            {
                validate_device_type(config, type, display_name, display, names);
            }
            catch (emu_fatalerror const &error)
            {
                m_device_in_check = nullptr;
                m_port_in_check = nullptr;
                osd_printf_error("Device %s: fatal error %s", display, error.what());
                while (children.last() != last_before)
                    remove_added(config, *children.last());
            }
            m_device_in_check = nullptr;
            m_port_in_check = nullptr;
            m_region_tags.clear();
            m_port_tags.clear();
        }
    }

    output_summary(errors_before, warnings_before);
}

void validity_checker::validate_device_type(machine_config &config, emu::detail::device_type_impl_base const &type,
                                            std::string const &display_name, std::string const &display,
                                            type_names &names)
{
    // A duplicate names the system checked in this run, else the type registered first, as a
    // device of that type gives them.
    auto const first_holder = [&config](game_driver const *system, emu::detail::device_type_impl_base const *first)
    {
        if (system)
            return std::make_pair(std::string(validity::source_file(system->type.source())),
                                  std::string(validity::driver_name(*system)));
        device_t &dup = *config.device_add("_dup", *first, 0);
        auto result = std::make_pair(std::string(validity::source_file(dup.source())),
                                     std::string(validity::text(dup.shortname())));
        remove_added(config, dup);
        return result;
    };

    char const *const shortname = type.shortname();
    device_t *device = nullptr;
    if (!shortname || !*shortname)
    {
        // No tag to give it: the record alone is checked.
        osd_printf_error("Device %s does not have short name defined\n", display);
    }
    else
    {
        device = config.device_add(shortname, type, 0);

        if (std::strlen(shortname) > 32)
            osd_printf_error("Device short name must be 32 characters or less\n");
        if (std::string_view(shortname).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") !=
            std::string_view::npos)
            osd_printf_error("Device %s short name contains invalid characters\n", display);

        auto const system = m_driver_names.find(shortname);
        auto const [first, added] = names.shortnames.emplace(shortname, &type);
        if (system != m_driver_names.end() || !added)
        {
            auto const [source, name] =
                first_holder(system != m_driver_names.end() ? system->second : nullptr, first->second);
            osd_printf_error("Device %s short name is a duplicate of %s(%s)\n", display, source, name);
        }
    }

    char const *const fullname = type.fullname();
    if (!fullname || !*fullname)
    {
        osd_printf_error("Device %s does not have name defined\n", display);
    }
    else
    {
        auto const system = m_driver_descriptions.find(fullname);
        auto const [first, added] = names.fullnames.emplace(fullname, &type);
        if (system != m_driver_descriptions.end() || !added)
        {
            auto const [source, name] =
                first_holder(system != m_driver_descriptions.end() ? system->second : nullptr, first->second);
            osd_printf_error("Device %s name '%s' is a duplicate of %s(%s)\n", display, fullname, source, name);
        }
    }

    if (validity::text(type.source()).empty())
        osd_printf_error("Device %s does not have source defined\n", display);

    emu::detail::device_type_impl_base const &created = device ? device->type() : type;
    if (device && created.type() != type.type())
        osd_printf_error("Device %s reports type '%s' (created with '%s')\n", display,
                         validity::type_name(created.type()), validity::type_name(type.type()));

    u32 const unemulated = created.unemulated_features();
    u32 const imperfect = created.imperfect_features();
    if (unemulated & ~u32(device_feature::ALL))
        osd_printf_error("Device has invalid unemulated feature flags (0x%08X)\n",
                         unemulated & ~u32(device_feature::ALL));
    if (imperfect & ~u32(device_feature::ALL))
        osd_printf_error("Device has invalid imperfect feature flags (0x%08X)\n",
                         imperfect & ~u32(device_feature::ALL));
    if (unemulated & imperfect)
        osd_printf_error("Device cannot have features that are both unemulated and imperfect (0x%08X)\n",
                         unemulated & imperfect);

    if (auto const *const parent_rom = type.parent_rom_device_type())
    {
        if (parent_rom == &type || validity::text(parent_rom->shortname()) == display_name)
            osd_printf_error("Device has parent ROM set that identical to its type\n");
        if (auto const *const grandparent = parent_rom->parent_rom_device_type())
            osd_printf_error("Device has parent ROM set '%s' which has parent ROM set '%s'\n",
                             validity::printable(parent_rom->shortname()),
                             validity::printable(grandparent->shortname()));
    }

    if (device)
    {
        validate_roms(*device);
        validate_inputs(*device);
        m_device_in_check = nullptr;
        m_port_in_check = nullptr;
        remove_added(config, *device);
    }
}
