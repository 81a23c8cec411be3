/*
 * Builds devices into an owned tree, gives each its full tag, and takes it through configuration,
 * validation, start, reset, saving, loading and stop. Children sit in a singly linked owning list
 * with an index by base tag beside it; tag lookups try that index first and otherwise walk down
 * from the root. Most lifecycle steps wrap the device's own hook in passes over its list of
 * interfaces. set_machine() has to come before resolve_post_map() and start(), and the finders are
 * resolved before start() so that its hooks can use them. Clocks run down the tree: a child's
 * clock may be a fraction of its owner's, so a change to one device is carried on to the derived
 * clocks below it.
 */
#include "device.h"

#include "emu/debug/debugcpu.h"
#include "devcb.h"
#include "devfind.h"
#include "disound.h"
#include "driver.h"
#include "emu/memory/emumem.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "machine.h"
#include "mconfig.h"
#include "parameters.h"
#include "speaker.h"
#include "validity.h"

#include "lib/osdcore/osdoutput.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

namespace emu::detail
{

// A type with no creator function yields null instead of a device, so the caller has to test the
// result.
std::unique_ptr<device_t> device_type_impl_base::create(machine_config const &mconfig, char const *tag, device_t *owner,
                                                        u32 clock) const
{
    if (!m_creator)
        return nullptr;
    return m_creator(*this, mconfig, tag, owner, clock);
}

// The list is a function-local static, made on first use, so types can register during static
// initialization whatever order the translation units run in.
device_registrar::registration_data &device_registrar::device_registration_data() noexcept
{
    static registration_data data;
    return data;
}

device_registrar::const_iterator device_registrar::cbegin() const noexcept
{
    return const_iterator(device_registration_data().first);
}

// Appends through the types' own m_next links, so nothing is allocated and the order is that of
// registration. A type may be registered once only: passing the last one again would link it to
// itself.
void device_registrar::register_device(device_type_impl_base const &type) noexcept
{
    registration_data &data = device_registration_data();
    if (!data.first)
        data.first = &type;
    if (data.last)
        data.last->m_next = &type;
    data.last = &type;
}

} // namespace emu::detail

emu::detail::device_registrar const registered_device_types;

namespace
{

// A top byte of 0xff marks a code rather than a frequency: bits 12 to 23 hold a multiplier and
// bits 0 to 11 a divider, both applied to the owner's clock. 0xff001002 means 1/2 of it. Plain
// clocks therefore have to stay below 0xff000000.
constexpr bool is_derived_clock(u32 clock) noexcept
{
    return (clock & 0xff000000) == 0xff000000;
}

} // anonymous namespace

//-------------------------------------------------
// child list
//-------------------------------------------------

device_t::subdevice_list::~subdevice_list()
{
    // The index views the children's own tags, so it goes first; then the children, from the
    // head, one at a time, so that a long list does not recurse.
    m_tag_index.clear();
    while (m_list.head)
    {
        // The successor is taken out before the old head is destroyed, so the dying child's m_next
        // is already null and its destructor reaches no sibling.
        std::unique_ptr<device_t> next = std::move(m_list.head->m_next);
        m_list.head = std::move(next);
    }
}

// Looks among direct children only and takes the tag literally; '^' and ':' get their meaning in
// subtag().
device_t *device_t::subdevice_list::find(std::string_view basetag) const noexcept
{
    auto const found = m_tag_index.find(basetag);
    return (found != m_tag_index.end()) ? found->second : nullptr;
}

// try_emplace keeps an entry that is already there, so among children with the same base tag the
// one entered first stays the one found.
void device_t::subdevice_list::index_add(device_t &device)
{
    if (m_tag_index.empty())
        m_tag_index.max_load_factor(1.0f);
    m_tag_index.try_emplace(device.m_basetag, &device);
}

void device_t::subdevice_list::index_remove(device_t &device) noexcept
{
    // Only the entry that points at this device: a later child with the same base tag was never
    // entered, and the first one keeps its place.
    auto const found = m_tag_index.find(device.m_basetag);
    if (found != m_tag_index.end() && found->second == &device)
        m_tag_index.erase(found);
}

device_t &device_t::subdevice_list::append(std::unique_ptr<device_t> &&device)
{
    assert(device && !device->m_next);
    device_t &result = *device;
    // Before the device is linked, so that a failed insertion leaves the list as it was.
    index_add(result);
    if (m_list.tail)
        m_list.tail->m_next = std::move(device);
    else
        m_list.head = std::move(device);
    // tail is a plain pointer beside the owning links. The reference taken above is still good,
    // because the moves pass on ownership and leave the device where it is.
    m_list.tail = &result;
    ++m_list.count;
    return result;
}

device_t &device_t::subdevice_list::replace_and_remove(std::unique_ptr<device_t> &&device, device_t &existing)
{
    assert(device && !device->m_next);
    device_t &result = *device;
    index_remove(existing);
    // link is the owning pointer that holds existing, either the head or a predecessor's m_next,
    // so replacing the first child needs no case of its own.
    std::unique_ptr<device_t> *link = &m_list.head;
    while (*link && link->get() != &existing)
        link = &(*link)->m_next;
    if (*link)
    {
        // Same position, same successor; the old device goes with its subtree.
        result.m_next = std::move(existing.m_next);
        if (m_list.tail == &existing)
            m_list.tail = &result;
        // A copy, because the old device and its tag are destroyed before reindex() needs the
        // text.
        std::string const basetag = existing.m_basetag;
        std::unique_ptr<device_t> old = std::exchange(*link, std::move(device));
        old.reset();
        index_add(result);
        // Matters when the replacement has another tag: a further child with the old tag becomes
        // findable. If the tag is the same, an entry exists by now and the call returns at once.
        reindex(basetag);
        return result;
    }
    // Not one of ours: the replacement joins at the end.
    index_add(result);
    // existing is neither unlinked nor destroyed on this path, and the count grows by one, whereas
    // a replacement in place leaves it unchanged.
    if (m_list.tail)
        m_list.tail->m_next = std::move(device);
    else
        m_list.head = std::move(device);
    m_list.tail = &result;
    ++m_list.count;
    return result;
}

// A device that is not in this list is ignored. Otherwise it is destroyed here with its subtree,
// so the caller's reference is dead afterwards.
void device_t::subdevice_list::remove(device_t &device)
{
    std::unique_ptr<device_t> *link = &m_list.head;
    // Becomes the new tail if the last child is removed; it is still null when that child was the
    // only one, which leaves the list properly empty.
    device_t *previous = nullptr;
    while (*link && link->get() != &device)
    {
        previous = link->get();
        link = &(*link)->m_next;
    }
    if (!*link)
        return;
    std::string const basetag = device.m_basetag;
    index_remove(device);
    if (m_list.tail == &device)
        m_list.tail = previous;
    // The successor moves into the link first, so destroying the removed device does not take the
    // rest of the list with it.
    std::unique_ptr<device_t> old = std::exchange(*link, std::move(device.m_next));
    --m_list.count;
    old.reset();
    reindex(basetag);
}

// Call it after the departing child is out of both the index and the list: a leftover entry would
// end the search at once, and a child still linked could be entered again.
void device_t::subdevice_list::reindex(std::string const &basetag)
{
    // A child that shared the base tag of one that left is found again, the first of them.
    if (m_tag_index.find(basetag) != m_tag_index.end())
        return;
    for (device_t *child = m_list.head.get(); child; child = child->m_next.get())
    {
        if (child->m_basetag == basetag)
        {
            index_add(*child);
            return;
        }
    }
}

//-------------------------------------------------
// construction
//-------------------------------------------------

device_t::device_t(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock)
    : m_type(type), m_owner(owner), m_configured_clock(clock), m_unscaled_clock(clock), m_clock(clock),
      m_clock_scale(1.0), m_attoseconds_per_clock((clock == 0) ? 0 : (ATTOSECONDS_PER_SECOND / clock)),
      m_machine_config(mconfig), m_basetag(tag ? tag : "")
{
    // The root is ":" and its children add only a colon and their base tag, since prefixing the
    // root's tag would double the colon. Deeper devices prefix the owner's full tag: "cpu" under
    // the root is ":cpu", and "timer" under that is ":cpu:timer".
    if (!owner)
        m_tag = ":";
    else
    {
        if (owner->m_owner)
            m_tag = owner->m_tag;
        m_tag += ':';
        m_tag += m_basetag;
    }
    // This pair holds the last clock and scale that were accepted; post_load() returns to it when
    // a saved state brings values out of range.
    m_valid_unscaled_clock = m_unscaled_clock;
    m_valid_clock_scale = m_clock_scale;

    // Last, so that a derived clock sees the whole device.
    if (is_derived_clock(clock))
        set_unscaled_clock(derived_clock_value(clock));
}

device_t::~device_t() = default;

// start() uses both pointers without a test, so this has to run first; stop() clears them again.
void device_t::set_machine(running_machine &machine)
{
    m_machine = &machine;
    m_save = &machine.save();
}

//-------------------------------------------------
// tags and lookups
//-------------------------------------------------

std::string device_t::subtag(std::string_view tag) const
{
    // An absolute tag starts from the root, any other from this device. From ":main:cpu", "^snd"
    // starts as ":main:cpu:", the '^' cuts that to ":main:", and the result is ":main:snd".
    std::string result;
    if (!tag.empty() && tag.front() == ':')
    {
        result = ":";
        tag.remove_prefix(1);
    }
    else
    {
        result = m_tag;
        // The root's tag already ends in a colon.
        if (m_owner)
            result += ':';
    }

    auto const strip_trailing_colons = [&result]()
    {
        // The size test keeps the root's single ":", so the result is never empty and always
        // begins with a colon. subdevice_slow() relies on that.
        while (result.size() > 1 && result.back() == ':')
            result.pop_back();
    };

    for (auto pos = tag.find_first_of("^:"); pos != std::string_view::npos; pos = tag.find_first_of("^:"))
    {
        // Text in front of a '^' is appended first and then cut off again by the step up: from the
        // root, "a^b" goes through ":a" and ":" to ":b".
        result.append(tag.substr(0, pos));
        char const separator = tag[pos];
        tag.remove_prefix(pos + 1);
        if (separator == '^')
        {
            // Up one level; the root is its own parent.
            strip_trailing_colons();
            if (result != ":")
                result.resize(result.rfind(':') + 1);
        }
        else
        {
            // Runs of colons collapse into one, so "a::b" and "a:b" name the same device. After a
            // '^' the colon is already there and none is added.
            if (result.back() != ':')
                result += ':';
            while (!tag.empty() && tag.front() == ':')
                tag.remove_prefix(1);
        }
    }
    result.append(tag);
    strip_trailing_colons();
    return result;
}

// An empty tag is the device itself. A direct child is found without building a string; everything
// else, including paths and '^', takes the slow way.
device_t *device_t::subdevice(std::string_view tag) const
{
    if (tag.empty())
        return const_cast<device_t *>(this);
    if (device_t *const child = m_subdevices.find(tag))
        return child;
    return subdevice_slow(tag);
}

device_t *device_t::subdevice_slow(std::string_view tag) const
{
    std::string const fulltag = subtag(tag);
    device_t *current = &mconfig().root_device();
    std::string_view rest(fulltag);
    // Drops the leading colon. For the root's own tag nothing remains, the loop does not run, and
    // the root is returned.
    rest.remove_prefix(1);
    while (current && !rest.empty())
    {
        // Each pass resolves one base tag among the children of the device reached so far:
        // ":main:cpu" looks up "main" in the root, then "cpu" in that. A step that finds nothing
        // makes current null, which ends the loop and is the result.
        auto const colon = rest.find(':');
        current = current->m_subdevices.find(rest.substr(0, colon));
        rest.remove_prefix((colon == std::string_view::npos) ? rest.size() : (colon + 1));
    }
    return current;
}

// Without a machine, that is before set_machine() or after stop(), the result is an empty string.
// The lookup key is the full tag, so equal relative tags on different devices stay apart.
std::string device_t::parameter(std::string_view tag) const
{
    if (!m_machine)
        return std::string();
    return m_machine->parameters().lookup(subtag(tag));
}

// Puts the finder at the head of the list and returns the former head for it to keep as its next.
// findit() therefore visits the finders newest first.
finder_base *device_t::register_auto_finder(finder_base &autodev) noexcept
{
    return std::exchange(m_auto_finder_list, &autodev);
}

// Built on first use and kept. An empty list counts as not yet built, so a device without rows
// builds it again on each call.
std::vector<rom_entry> const &device_t::rom_region_vector() const
{
    if (m_rom_entries.empty())
        m_rom_entries = rom_build_entries(device_rom_region());
    return m_rom_entries;
}

// Gives the most specific name first: this device's short name, then that of its parent ROM type
// if it has one, then the path of the nearest driver above it. The two names are put in front in
// reverse order to get there.
std::vector<std::string> device_t::searchpath() const
{
    std::vector<std::string> result;
    for (device_t const *parent = m_owner; parent; parent = parent->m_owner)
    {
        if (auto const *const driver = dynamic_cast<driver_device const *>(parent))
        {
            result = driver->searchpath();
            break;
        }
    }
    if (auto const *const parent_rom = m_type.parent_rom_device_type())
        result.insert(result.begin(), parent_rom->shortname());
    result.insert(result.begin(), shortname());
    return result;
}

//-------------------------------------------------
// log
//-------------------------------------------------

bool device_t::logging_enabled() const noexcept
{
    return m_machine && m_machine->allow_logging();
}

// Uses m_machine untested, so it may be reached only when there is one, as logging_enabled() makes
// sure. The buffer is reused between messages; the terminating null ends the text, whatever a
// longer earlier message left behind.
void device_t::logerror_impl(util::detail::format_argument_pack<std::ostream> const &args) const
{
    m_log_buffer.clear();
    m_log_buffer.seekp(0);
    util::stream_format(m_log_buffer, "[%s] ", tag());
    util::stream_format(m_log_buffer, args);
    m_log_buffer.put('\0');
    m_machine->strlog(&m_log_buffer.vec()[0]);
}

//-------------------------------------------------
// lifecycle
//-------------------------------------------------

void device_t::add_machine_configuration(machine_config &config)
{
    // Begun before the hook, because a finder tagged there without a base device takes the one
    // whose configuration is running.
    auto const token = config.begin_configuration(*this);
    device_add_mconfig(config);
    end_finder_configuration();
}

// Picks by falling priority: a number already set, the row named by m_default_bios_tag, the row
// named by the first default-BIOS row, and last the first BIOS row. Without ROM rows both BIOS
// fields stay as they are.
void device_t::choose_default_bios()
{
    tiny_rom_entry const *const roms = device_rom_region();
    if (!roms)
        return;
    if (!m_default_bios)
    {
        // A default-BIOS row may stand before or after the rows it names: a name met before any
        // wanted name is known needs a second pass.
        char const *wanted = m_default_bios_tag.empty() ? nullptr : m_default_bios_tag.c_str();
        // 0 stands for no BIOS seen, here as in m_default_bios, so the numbers of real BIOS rows
        // have to start at 1.
        u8 firstbios = 0;
        bool twopass = false;
        auto const matches = [](char const *name, char const *wanted)
        { return name && wanted && !std::strcmp(name, wanted); };
        for (tiny_rom_entry const *rom = roms; rom->kind() != ROMENTRYTYPE_END && !m_default_bios; ++rom)
        {
            if (rom->kind() == ROMENTRYTYPE_SYSTEM_BIOS)
            {
                u8 const number = rom->bios_number();
                if (!firstbios)
                    firstbios = number;
                if (!wanted)
                    twopass = true;
                else if (matches(rom->name_, wanted))
                    m_default_bios = number;
            }
            else if (rom->kind() == ROMENTRYTYPE_DEFAULT_BIOS && !wanted)
            {
                // Reached only while no name is wanted, so a configured tag overrides this row and
                // later default rows are ignored.
                wanted = rom->name_;
            }
        }
        if (firstbios && !m_default_bios)
        {
            // With the rows BIOS 1 "old", BIOS 2 "new" and default "new", the first pass meets
            // both names before it knows which is wanted. This second pass then picks 2.
            if (twopass && wanted)
            {
                for (tiny_rom_entry const *rom = roms; rom->kind() != ROMENTRYTYPE_END && !m_default_bios; ++rom)
                {
                    if (rom->kind() == ROMENTRYTYPE_SYSTEM_BIOS && matches(rom->name_, wanted))
                        m_default_bios = rom->bios_number();
                }
            }
            // Also covers a wanted name that matches no row.
            if (!m_default_bios)
                m_default_bios = firstbios;
        }
    }
    m_system_bios = m_default_bios;
}

// The BIOS is settled before the hooks, which can therefore rely on it, and the device's hook runs
// after those of its interfaces. The flag is set only when all of them have returned.
void device_t::config_complete()
{
    choose_default_bios();
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_config_complete();
    device_config_complete();
    m_config_complete = true;
}

void device_t::validity_check(validity_checker &valid) const
{
    // Callbacks check their own bindings first.
    for (devcb_base const *callback : m_callbacks)
        callback->validity_check(valid);
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_validity_check(valid);
    device_validity_check(valid);
}

bool device_t::findit(validity_checker *valid) const
{
    // Every finder runs, so that one pass reports everything that is missing.
    bool allfound = true;
    for (finder_base *autodev = m_auto_finder_list; autodev; autodev = autodev->next())
    {
        // The tag tests belong to validation alone; at machine start each finder deals with its
        // tag itself.
        if (valid)
        {
            char const *const finder_tag = autodev->finder_tag();
            if (!finder_tag)
            {
                osd_printf_error("Finder tag is null!\n");
                allfound = false;
                continue;
            }
            if (finder_tag[0] == '^' && finder_tag[1] == ':')
            {
                osd_printf_error("Malformed finder tag: %s\n", finder_tag);
                allfound = false;
                continue;
            }
        }
        // &= makes the call even when something is already missing; && would skip the remaining
        // finders and their reports.
        allfound &= autodev->findit(valid);
    }
    return allfound;
}

void device_t::resolve_pre_map()
{
    if (logging_enabled())
        m_log_buffer.reserve(1024);
}

void device_t::resolve_post_map()
{
    // Missing optional objects do not count as failure. The hook below runs only once each
    // required object has been found.
    if (!findit(nullptr))
        throw emu_fatalerror("Missing some required objects, unable to proceed");
    device_resolve_objects();
}

void device_t::start()
{
    if (logging_enabled())
        m_log_buffer.reserve(1024);

    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_pre_start();

    // A device that runs on its own, or makes sound, and saves nothing cannot be restored.
    int const state_registrations = m_save->registration_count();
    // The count is taken after the interfaces' pre-start and compared right after this call, so
    // only what is registered during device_start() satisfies the test.
    device_start();
    if (state_registrations == m_save->registration_count() && needs_saved_state())
    {
        logerror("Device did not register any state to save!\n");
        // A machine declared to support saving refuses to start; for others the log line is all.
        if (mconfig().gamedrv().flags & machine_flags::SUPPORTS_SAVE)
            throw emu_fatalerror("Device '%s' did not register any state to save!\n", tag());
    }

    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_post_start();

    // The first notification the device gets: while m_started is false, clock changes update the
    // fields without calling the hooks.
    notify_clock_changed(false);

    if (m_machine->debug_flags & DEBUG_FLAG_ENABLED)
    {
        m_debug = std::make_unique<device_debug>(*this);
        debug_setup();
    }

    // m_clock and the clock period are not saved; post_load() works them out from these two.
    // Registered after the test above, they do not count as the device's own state.
    save_item(m_unscaled_clock, "m_unscaled_clock");
    save_item(m_clock_scale, "m_clock_scale");

    register_view_state();

    // Set last: from here on a clock change reaches the hooks.
    m_started = true;
}

void device_t::stop()
{
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_pre_stop();
    device_stop();
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_post_stop();
    m_debug.reset();
    m_started = false;
    // Cleared after the hooks, which may still need the machine to log or to clean up.
    m_machine = nullptr;
    m_save = nullptr;
}

void device_t::reset()
{
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_pre_reset();
    device_reset();
    // Recurses, so the whole subtree has been reset by the time device_reset_after_children() and
    // the interfaces' post-reset run.
    for (device_t *child = m_subdevices.first(); child; child = child->next())
        child->reset();
    device_reset_after_children();
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_post_reset();
}

// Handles this device alone; unlike reset() it does not go down to the children.
void device_t::pre_save()
{
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_pre_save();
    device_pre_save();
}

void device_t::post_load()
{
    // The restored unscaled clock and scale come from a file: a product that is not a 32-bit
    // clock, or one that takes a derived clock below out of range, keeps the clock the device had.
    if (!clock_product_valid(m_unscaled_clock, m_clock_scale) ||
        !derived_children_fit(u32(double(m_unscaled_clock) * m_clock_scale)))
    {
        osd_printf_warning("Device '%s': invalid clock in saved state ignored\n", tag());
        // Loading overwrote only these two fields, so putting them back makes them agree again
        // with the untouched m_clock and its period.
        m_unscaled_clock = m_valid_unscaled_clock;
        m_clock_scale = m_valid_clock_scale;
    }
    else
    {
        u32 const newclock = u32(double(m_unscaled_clock) * m_clock_scale);
        m_valid_unscaled_clock = m_unscaled_clock;
        m_valid_clock_scale = m_clock_scale;
        // Compares the effective clock: a saved 4000000 x 0.5 on a device running at 2000000 x 1.0
        // changes both stored values but notifies nobody.
        if (newclock != m_clock)
        {
            m_clock = newclock;
            m_attoseconds_per_clock = (m_clock == 0) ? 0 : (ATTOSECONDS_PER_SECOND / m_clock);
            // Comes before this device's hooks, so they see children that already match the new
            // clock. derived_children_fit() has ruled out the range errors this could raise.
            recompute_derived_children();
            for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
                intf->interface_clock_changed(false);
            device_clock_changed();
        }
    }

    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_post_load();
    device_post_load();
}

void device_t::debug_setup()
{
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_debug_setup();
    device_debug_setup();
}

void device_t::end_finder_configuration()
{
    for (finder_base *autodev = m_auto_finder_list; autodev; autodev = autodev->next())
        autodev->end_configuration();
}

void device_t::register_view_state()
{
    if (m_views.empty())
        return;
    osd_printf_verbose("%s: Registering %d views\n", tag(), int(m_views.size()));
    for (memory_view *view : m_views)
        view->register_state();
}

bool device_t::needs_saved_state() const
{
    // Tested before the interfaces, so a speaker is exempt even though it may have the sound
    // interface.
    if (m_type == SPEAKER)
        return false;
    device_sound_interface const *sound;
    return m_interfaces.m_execute || interface(sound);
}

//-------------------------------------------------
// clocks
//-------------------------------------------------

bool device_t::clock_product_valid(u32 unscaled, double scale) noexcept
{
    // The conversions of this product to u32 depend on this test, since converting a double
    // outside the range is undefined in C++. 4000000 x 2000 is 8000000000 and is refused, as are
    // NaN, infinity and negative products.
    double const product = double(unscaled) * scale;
    return std::isfinite(product) && product >= 0.0 && product <= 4294967295.0;
}

u32 device_t::derived_clock_value(u32 code) const
{
    u32 const multiplier = (code >> 12) & 0xfff;
    u32 const divider = code & 0xfff;
    if (divider == 0)
        throw emu_fatalerror("Derived clock of device '%s' has a divider of 0\n", tag());
    // The owner's clock is taken after its scale; a device without an owner gets 0.
    u32 const ownerclock = m_owner ? m_owner->m_clock : 0;
    // Multiplies first, in 64 bits, so that neither precision nor high bits are lost; the division
    // drops any fraction. Code 0xff003004 on an owner at 8000000 gives 24000000 / 4 = 6000000.
    u64 const value = u64(ownerclock) * multiplier / divider;
    if (value > 0xffffffffu)
        throw emu_fatalerror("Derived clock of device '%s' is out of range (%u x %u / %u)\n", tag(), ownerclock,
                             multiplier, divider);
    return u32(value);
}

void device_t::set_clock(u32 clock)
{
    // Computed first, so that a refused code leaves the device as it was.
    u32 const value = is_derived_clock(clock) ? derived_clock_value(clock) : clock;
    // Keeps the code rather than its value, so it can be worked out again when the owner's clock
    // changes. A plain clock stored here ends that dependence.
    m_configured_clock = clock;
    set_unscaled_clock(value);
}

void device_t::calculate_derived_clock()
{
    if (is_derived_clock(m_configured_clock))
        set_unscaled_clock(derived_clock_value(m_configured_clock));
}

void device_t::set_unscaled_clock(u32 clock, bool sync_on_new_clock_domain)
{
    // Besides saving work, this ends the descent through derived children at the first device
    // whose clock stays the same.
    if (clock == m_unscaled_clock)
        return;
    if (!clock_product_valid(clock, m_clock_scale))
        throw emu_fatalerror("Device '%s': clock %u x %g is out of range\n", tag(), clock, m_clock_scale);
    m_unscaled_clock = clock;
    update_clock_fields();
    // Before the notification, so that this device's hooks find the derived clocks below it up to
    // date.
    recompute_derived_children();
    if (m_started)
        notify_clock_changed(sync_on_new_clock_domain);
}

void device_t::set_clock_scale(double clockscale)
{
    if (clockscale == m_clock_scale)
        return;
    if (!clock_product_valid(m_unscaled_clock, clockscale))
        throw emu_fatalerror("Device '%s': clock %u x %g is out of range\n", tag(), m_unscaled_clock, clockscale);
    m_clock_scale = clockscale;
    update_clock_fields();
    // Needed for a change of scale too, since children derive from the scaled clock.
    recompute_derived_children();
    if (m_started)
        notify_clock_changed(false);
}

void device_t::update_clock_fields()
{
    // 4000000 x 0.5 gives 2000000 and a period of 500000000000 attoseconds. A stopped clock has
    // period 0, which also avoids dividing by zero.
    m_clock = u32(double(m_unscaled_clock) * m_clock_scale);
    m_attoseconds_per_clock = (m_clock == 0) ? 0 : (ATTOSECONDS_PER_SECOND / m_clock);
    m_valid_unscaled_clock = m_unscaled_clock;
    m_valid_clock_scale = m_clock_scale;
}

// Goes deeper through set_unscaled_clock(), which calls this on the child in turn. A child with a
// plain clock is passed over together with everything below it.
void device_t::recompute_derived_children()
{
    for (device_t *child = m_subdevices.first(); child; child = child->next())
    {
        if (is_derived_clock(child->m_configured_clock))
            child->set_unscaled_clock(child->derived_clock_value(child->m_configured_clock));
    }
}

// A trial run of recompute_derived_children() for a clock not yet adopted: it makes the same
// calculations but returns false where the real one would throw, and changes nothing.
bool device_t::derived_children_fit(u32 clock) const noexcept
{
    for (device_t const *child = m_subdevices.first(); child; child = child->next())
    {
        u32 const code = child->m_configured_clock;
        if (!is_derived_clock(code))
            continue;
        u32 const divider = code & 0xfff;
        if (divider == 0)
            return false;
        u64 const value = u64(clock) * ((code >> 12) & 0xfff) / divider;
        // The order matters: the value must fit 32 bits and its scaled product must be valid
        // before the cast in the last test. That test applies the child's own scale, because
        // grandchildren derive from the scaled clock. At 3000000000, a child at 2/1 would need
        // 6000000000, so the answer is false.
        if (value > 0xffffffffu || !clock_product_valid(u32(value), child->m_clock_scale) ||
            !child->derived_children_fit(u32(double(value) * child->m_clock_scale)))
            return false;
    }
    return true;
}

void device_t::notify_clock_changed(bool sync_on_new_clock_domain)
{
    for (device_interface *intf = m_interfaces.m_head; intf; intf = intf->interface_next())
        intf->interface_clock_changed(sync_on_new_clock_domain);
    device_clock_changed();
}

u64 device_t::attotime_to_clocks(attotime const &duration) const noexcept
{
    // The period is 0 as well in this case, so the division below must not be reached.
    if (m_clock == 0)
        return 0;
    // Counts whole seconds and the fraction apart, rounding the fraction down. At 2000000, 1.5
    // seconds is 500000000000000000 / 500000000000 = 1000000 plus 2000000, so 3000000 clocks.
    return u64(duration.attoseconds()) / u64(m_attoseconds_per_clock) + u64(m_clock) * u64(duration.seconds());
}

//-------------------------------------------------
// default hooks
//-------------------------------------------------

tiny_rom_entry const *device_t::device_rom_region() const
{
    // Null means no ROM rows, and choose_default_bios() then does nothing.
    return nullptr;
}

void device_t::device_add_mconfig(machine_config &) {}

ioport_constructor device_t::device_input_ports() const
{
    return nullptr;
}

void device_t::device_config_complete() {}

void device_t::device_validity_check(validity_checker &) const {}

void device_t::device_resolve_objects() {}

void device_t::device_stop() {}

void device_t::device_reset() {}

void device_t::device_reset_after_children() {}

void device_t::device_pre_save() {}

void device_t::device_post_load() {}

void device_t::device_clock_changed() {}

void device_t::device_debug_setup() {}

//-------------------------------------------------
// interfaces
//-------------------------------------------------

device_interface::device_interface(device_t &device, char const *type) : m_device(device), m_type_name(type)
{
    // Joins the device's list at the tail, so the hooks run in the order the interfaces were
    // constructed. The device has to be constructed already, as its list is written here.
    device_t::interface_list &list = device.m_interfaces;
    if (list.m_tail)
        list.m_tail->m_next = this;
    else
        list.m_head = this;
    list.m_tail = this;
}

// Does not take itself off the device's list, so an interface has to last as long as anything
// walks that list.
device_interface::~device_interface() = default;

void device_interface::interface_config_complete() {}

void device_interface::interface_validity_check(validity_checker &) const {}

void device_interface::interface_pre_start() {}

void device_interface::interface_post_start() {}

void device_interface::interface_pre_reset() {}

void device_interface::interface_post_reset() {}

void device_interface::interface_pre_stop() {}

void device_interface::interface_post_stop() {}

void device_interface::interface_pre_save() {}

void device_interface::interface_post_load() {}

void device_interface::interface_clock_changed(bool) {}

void device_interface::interface_debug_setup() {}

//-------------------------------------------------
// walks
//-------------------------------------------------

void device_enumerator::iterator::advance() noexcept
{
    if (!m_curdevice)
        return;
    // Visits a device before its children and a child's subtree before its next sibling: a root
    // with children A and B, where A has A1, gives root, A, A1, B. With a maximum depth of 1, A1
    // is left out.
    if (m_curdevice->subdevices().first() && m_curdepth < m_maxdepth)
    {
        m_curdevice = m_curdevice->subdevices().first();
        ++m_curdepth;
        return;
    }
    // Climbs until some level has a further sibling. m_curdepth counts levels below the start
    // device, so the climb cannot go above it.
    while (m_curdepth > 0 && m_curdevice)
    {
        if (device_t *const sibling = m_curdevice->next())
        {
            m_curdevice = sibling;
            return;
        }
        m_curdevice = m_curdevice->owner();
        --m_curdepth;
    }
    // Back at the start device: its siblings are not part of the walk.
    m_curdevice = nullptr;
}

int device_enumerator::count() const noexcept
{
    int result = 0;
    for (auto it = begin(); it != end(); ++it)
        ++result;
    return result;
}

// Positions follow the walk, with the start device at 0; a device outside the walk, or below its
// depth limit, gives -1.
int device_enumerator::indexof(device_t &device) const noexcept
{
    int index = 0;
    for (device_t &candidate : *this)
    {
        if (&candidate == &device)
            return index;
        ++index;
    }
    return -1;
}

// The inverse of indexof() for the same walk. An index that is negative or past the end gives
// null.
device_t *device_enumerator::byindex(int index) const noexcept
{
    for (device_t &candidate : *this)
    {
        if (index-- == 0)
            return &candidate;
    }
    return nullptr;
}

device_t *device_t::siblingdevice(std::string_view tag) const
{
    if (tag.empty())
        return const_cast<device_t *>(this);
    if (tag.front() == '^')
    {
        tag.remove_prefix(1);
        // The '^' stands for the owner, so "^" alone is the owner and "^name" finds the same
        // device as "name". A second '^' is left in the tag for subdevice() to resolve from the
        // owner.
        if (m_owner)
            return tag.empty() ? m_owner : m_owner->subdevice(tag);
        if (tag.empty())
            return nullptr;
    }
    else if (m_owner)
        return m_owner->subdevice(tag);
    // Reached only without an owner. The root has no siblings, so just an absolute tag can name
    // something. "^" gives null here, while subdevice("^") on the root returns the root.
    return (tag.front() == ':') ? subdevice(tag) : nullptr;
}
