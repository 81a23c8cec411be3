/*
 * Builds the device tree of a system and keeps the settings that belong to it: default layouts,
 * maximum quantums and the perfect quantum device. The constructor creates the root, whose
 * configuration adds further devices, then fills the slots with cards, and last completes each
 * device not yet configured. Additions are resolved relative to a current device, which a token
 * sets and restores when it is destroyed, so tokens must nest. Layouts and quantums are keyed by
 * device tag and must be erased before a device is removed or replaced.
 */
#include "mconfig.h"

#include "dislot.h"
#include "emucore.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "xtal.h"

#include "lib/osdcore/osdoutput.h"

#include <cstring>
#include <tuple>

namespace
{

// Saves the current device, clears it, and puts it back however the scope ends.
class current_device_saver
{
public:
    // Holds a reference to the pointer, so the destructor writes back into the configuration
    // itself. The old value is copied in the initialiser list, before the body clears it.
    explicit current_device_saver(device_t *&current) noexcept : m_current(current), m_saved(current)
    {
        m_current = nullptr;
    }
    ~current_device_saver() { m_current = m_saved; }
    current_device_saver(current_device_saver const &) = delete;
    current_device_saver &operator=(current_device_saver const &) = delete;

private:
    device_t *&m_current;
    device_t *const m_saved;
};

// Removes the keys of the device's tag and of its descendants' ("tag:..."), not of siblings
// whose tags merely begin the same way.
template <typename Map> void erase_subtree_keys(Map &map, std::string_view tag)
{
    // Keys sharing a prefix are adjacent in the sorted map, so the loop can stop at the first one
    // without it. For ":slot" the order is ":slot", ":slot2", ":slot:cpu", because '2' sorts
    // before ':'. The sibling in the middle must therefore be stepped over, not taken as the end.
    auto it = map.lower_bound(tag);
    while (it != map.end() && std::string_view(it->first).substr(0, tag.size()) == tag)
    {
        std::string_view const key(it->first);
        // The size is tested first, so the character behind the tag is read only when there is
        // one.
        if (key.size() == tag.size() || key[tag.size()] == ':')
            it = map.erase(it);
        else
            ++it;
    }
}

} // anonymous namespace

// Remembers the device that was current before and makes the given one current. Nested tokens form
// a stack and must be destroyed in reverse order, or an outer device is put back too early.
machine_config::token::token(machine_config &host, device_t &device) noexcept
    : m_host(&host), m_device(&device), m_previous(host.m_current_device)
{
    m_host->m_current_device = m_device;
}

machine_config::token::token(token &&that) noexcept
    : m_host(that.m_host), m_device(that.m_device), m_previous(that.m_previous)
{
    // A token without a host restores nothing, so only the token moved to resets the current
    // device.
    that.m_host = nullptr;
    that.m_device = nullptr;
}

machine_config::token::~token()
{
    if (m_host)
        m_host->m_current_device = m_previous;
}

machine_config::machine_config(game_driver const &gamedrv, emu_options &options)
    : m_gamedrv(gamedrv), m_options(options)
{
    // With no device current, "root" has no path to walk and comes back with a null owner, which
    // makes add_device install it as the root of the tree.
    auto const [leaf, owner] = resolve_owner("root");
    std::unique_ptr<device_t> root = m_gamedrv.type.create(*this, leaf, owner, 0);
    // Every lookup by tag walks from the root, so a configuration never stands without one.
    if (!root)
        throw emu_fatalerror("System '%s' has no driver device type\n", m_gamedrv.name);
    add_device(std::move(root), owner);

    // Slots exist only once the root's configuration has run, and the cards must be in place
    // before the completion pass below, so that their devices are completed as well.
    add_slot_cards(options);

    for (device_t &device : device_enumerator(*m_root_device))
    {
        if (!device.configured())
            device.config_complete();
    }
}

machine_config::~machine_config()
{
    // The tables go before the tree whose tags they are keyed by.
    m_perfect_quantum_device.second.clear();
    m_maximum_quantums.clear();
    m_default_layouts.clear();
    m_root_device.reset();
}

machine_config::token machine_config::begin_configuration(device_t &device) noexcept
{
    return token(*this, device);
}

// Splits a tag into its last element and the device that is to own it. From the current device,
// "a:b:c" looks up "a", then "b" in it, and returns "c" with "b" as owner. Each device on the way
// must exist; the last element is not looked up. The returned name points into the caller's string
// and is valid only as long as that is.
std::pair<char const *, device_t *> machine_config::resolve_owner(char const *tag) const
{
    char const *const whole = tag;
    // Tags may only lead downwards from the current device, so a leading ':' or '^' is refused
    // here, and a '^' after a colon in the loop.
    if (!*tag || *tag == ':' || *tag == '^')
        throw emu_fatalerror("Attempting to add device with tag containing parent references '%s'\n", whole);
    device_t *owner = m_current_device;
    for (char const *colon = std::strchr(tag, ':'); colon; colon = std::strchr(tag, ':'))
    {
        std::string_view const element(tag, colon - tag);
        // With no current device a path cannot be followed, which ends in the same error as an
        // unknown element.
        device_t *const next = owner ? owner->subdevices().find(element) : nullptr;
        if (!next)
            throw emu_fatalerror("Could not find '%s' when looking up path for device '%s'\n", std::string(element),
                                 whole);
        owner = next;
        tag = colon + 1;
        if (*tag == '^')
            throw emu_fatalerror("Attempting to add device with tag containing parent references '%s'\n", whole);
    }
    return {tag, owner};
}

std::tuple<char const *, device_t *, device_t *> machine_config::prepare_replace(char const *tag)
{
    auto const [leaf, owner] = resolve_owner(tag);
    device_t *const old = owner ? owner->subdevice(leaf) : nullptr;
    if (!old)
        throw emu_fatalerror("Attempting to replace non-existent device '%s'\n", tag);
    // Must happen before the replacement is configured. The new device takes the same tag, so
    // erasing afterwards would also remove the settings it has just made.
    remove_references(*old);
    return {leaf, owner, old};
}

// Creates the device below the current one, or below the device its path names. With no current
// device and a plain tag, the result becomes a new root.
device_t *machine_config::device_add(char const *tag, device_type type, u32 clock)
{
    auto const [leaf, owner] = resolve_owner(tag);
    return &add_device(type.create(*this, leaf, owner, clock), owner);
}

device_t *machine_config::device_replace(char const *tag, device_type type, u32 clock)
{
    auto const [leaf, owner, old] = prepare_replace(tag);
    return &replace_device(type.create(*this, leaf, owner, clock), *owner, *old);
}

device_t *machine_config::device_add(char const *tag, device_type type, XTAL const &clock)
{
    // Checked before anything is created, with the tag in the text so that an error can name the
    // device concerned.
    clock.validate(std::string("Instantiating device ") + tag);
    return device_add(tag, type, clock.value());
}

device_t *machine_config::device_replace(char const *tag, device_type type, XTAL const &clock)
{
    clock.validate(std::string("Replacing device ") + tag);
    return device_replace(tag, type, clock.value());
}

// Returns null whether or not the device was found, so a caller can assign the result to its
// device pointer. A missing device only gives a warning here, whereas device_replace throws.
device_t *machine_config::device_remove(char const *tag)
{
    device_t *const device = m_current_device ? m_current_device->subdevice(tag) : nullptr;
    if (!device)
    {
        osd_printf_warning("Warning: attempting to remove non-existent device '%s'\n", tag);
        return nullptr;
    }
    // The tag is read from the device, so the references must go while it still exists.
    remove_references(*device);
    if (device_t *const owner = device->owner())
        owner->subdevices().remove(*device);
    return nullptr;
}

// Takes ownership, links the device into the tree and then runs its configuration. The order
// matters: the device must have its place before its configuration adds children to it. Meanwhile
// the current device is null until a token sets one, so the caller's device is not taken for the
// owner by mistake; the saver puts it back, also after an exception.
device_t &machine_config::add_device(std::unique_ptr<device_t> &&device, device_t *owner)
{
    current_device_saver const saver(m_current_device);
    if (owner)
    {
        device_t &result = owner->subdevices().append(std::move(device));
        result.add_machine_configuration(*this);
        return result;
    }
    // A new root: the old tree goes, and with it every setting keyed by its tags.
    m_perfect_quantum_device = {nullptr, std::string()};
    m_maximum_quantums.clear();
    m_default_layouts.clear();
    m_root_device = std::move(device);
    m_root_device->add_machine_configuration(*this);
    return *m_root_device;
}

// Does the same as add_device for a device that takes the place of an existing one. Callers run
// prepare_replace first, which has already dropped the old device's settings.
device_t &machine_config::replace_device(std::unique_ptr<device_t> &&device, device_t &owner, device_t &existing)
{
    current_device_saver const saver(m_current_device);
    device_t &result = owner.subdevices().replace_and_remove(std::move(device), existing);
    result.add_machine_configuration(*this);
    return result;
}

void machine_config::remove_references(device_t &device)
{
    // The configuration holds a plain pointer to this device, which would dangle after the
    // removal. The check comes before the erasing, so a refused removal leaves the tables as they
    // were.
    if (m_perfect_quantum_device.first == &device)
        throw emu_fatalerror("Removing %s device %s would make the perfect quantum device target invalid\n",
                             device.shortname(), device.tag());
    erase_subtree_keys(m_default_layouts, device.tag());
    erase_subtree_keys(m_maximum_quantums, device.tag());
}

// A device must be current, as its tag is the key. A second call for the same device replaces the
// first. Only the address is stored, so the layout must outlive the configuration.
void machine_config::set_default_layout(internal_layout const &layout)
{
    m_default_layouts.insert_or_assign(std::string(m_current_device->tag()), &layout);
}

// Also needs a current device. Each device has one entry, the last one set, and maximum_quantum
// combines them.
void machine_config::set_maximum_quantum(attotime const &quantum)
{
    m_maximum_quantums.insert_or_assign(std::string(m_current_device->tag()), quantum);
}

// Stores a base device and a tag relative to it without looking the target up, so the target may
// be added later. Only the root may set it, while it is being configured, and a later call
// replaces an earlier one.
void machine_config::set_perfect_quantum(device_t &device, std::string tag)
{
    if (!m_current_device)
        throw emu_fatalerror("Perfect quantum device can only be set during configuration (set to %s relative to %s)\n",
                             tag, device.tag());
    if (m_current_device != m_root_device.get())
        throw emu_fatalerror("Perfect quantum device can only be set by the root device (set to %s relative to %s "
                             "while configuring %s device %s)\n",
                             tag, device.tag(), m_current_device->shortname(), m_current_device->tag());
    m_perfect_quantum_device = {&device, std::move(tag)};
}

// The smallest value wins, the default included. With a default of 100 us and entries of 50 and
// 200 us the result is 50 us; without entries it is the default.
attotime machine_config::maximum_quantum(attotime const &default_quantum) const
{
    attotime result = default_quantum;
    for (auto const &entry : m_maximum_quantums)
        result = std::min(result, entry.second);
    return result;
}

// Looks up the stored tag at the time of the call, so it finds the device that stands there after
// replacements. Null means that none was set; a target that is absent or cannot execute is an
// error.
device_execute_interface *machine_config::perfect_quantum_device() const
{
    if (!m_perfect_quantum_device.first)
        return nullptr;
    device_t *const found = m_perfect_quantum_device.first->subdevice(m_perfect_quantum_device.second);
    if (!found)
        throw emu_fatalerror("Device %s relative to %s specified for perfect interleave is not present!\n",
                             m_perfect_quantum_device.second, m_perfect_quantum_device.first->tag());
    if (!found->interfaces().execute())
        throw emu_fatalerror(
            "Device %s (%s) specified for perfect interleave does not implement device_execute_interface!\n",
            found->tag(), found->shortname());
    return found->interfaces().execute();
}

//-------------------------------------------------
// slot filling
//-------------------------------------------------

void machine_config::add_slot_cards(emu_options &options)
{
    // The walk sees the cards added on the way, so a card's own slots are filled as well.
    for (device_t &owner : device_enumerator(*m_root_device))
    {
        device_slot_interface *slot;
        if (!owner.interface(slot))
            continue;

        // Option names are tags without the leading colon: ":bus:slot1" becomes "bus:slot1".
        std::string const slot_option_name(owner.tag() + 1);
        std::string selval;
        bool isdefault;
        // An option that exists but was not specified by the user still supplies the value, yet
        // counts as a default. Without an option the slot's own default applies, which may be null
        // and then leaves the value empty.
        if (::slot_option const *const opt = options.find_slot_option(slot_option_name))
        {
            selval = opt->value();
            isdefault = !opt->specified();
        }
        else
        {
            if (slot->default_option())
                selval = slot->default_option();
            isdefault = true;
        }
        // An empty value means an empty slot, whether it was chosen or came from the default.
        if (selval.empty())
            continue;

        // A card that is not selectable serves only as the slot's own default.
        device_slot_interface::slot_option const *const option = slot->option(selval.c_str());
        if (!option || (!isdefault && !option->selectable()))
            throw emu_fatalerror("Unknown slot option '%s' in slot '%s'", selval, slot_option_name);

        // Makes the slot's device current, so that the card's name resolves to a child of it. The
        // token lasts until the end of this pass, and thus covers the option's callback below.
        token const tok(begin_configuration(owner));
        device_t *const card = device_add(option->name(), option->devtype(), option->clock());
        slot->set_card_device(card);
        if (option->default_bios())
            card->set_default_bios_tag(option->default_bios());
        // The card's own configuration has already run inside device_add, so this callback can
        // adjust what it set up. The current device is the slot's owner again at this point, not
        // the card.
        if (option->machine_config())
            option->machine_config()(card);
        if (option->input_device_defaults())
            card->set_input_default(option->input_device_defaults());
    }
}
