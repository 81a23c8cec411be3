/*
 * Derives what a user should know about a system from its driver and devices, and words it as
 * text. Construction of machine_static_info walks the device tree once, merging flags and
 * features, then the ports for the kinds of inputs; the predicates and colours read those stored
 * results. machine_info passes them to the warning functions, which append to one shared stream,
 * general part before system part, because the general part writes the heading. The information
 * text is read from the live devices at the time of the call.
 */
#include "machinfo.h"

#include "systemlist.h"
#include "uiopts.h"

#include "emu/diexec.h"
#include "emu/dislot.h"
#include "emu/disound.h"
#include "emu/drivenum.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/romentry.h"
#include "emu/romload.h"
#include "emu/screen.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string_view>

using util::lang_translate;

namespace ui
{

namespace
{

// Flags that call for the known-problems heading. The set is wider than the mask in has_warnings,
// which leaves out NO_SOUND_HW and IS_INCOMPLETE.
constexpr machine_flags::type WARNING_FLAGS =
    machine_flags::type(machine_flags::NOT_WORKING | machine_flags::NO_COCKTAIL | machine_flags::REQUIRES_ARTWORK |
                        machine_flags::NO_SOUND_HW | machine_flags::MECHANICAL | machine_flags::IS_INCOMPLETE);

constexpr u32 SEVERE_UNEMULATED = device_feature::PROTECTION | device_feature::GRAPHICS | device_feature::SOUND;

constexpr rgb_t RED_COLOR(0xef, 0xb2, 0x00, 0x00);
constexpr rgb_t YELLOW_COLOR(0xef, 0xcc, 0x7a, 0x28);
constexpr rgb_t GREEN_COLOR(0xef, 0x0a, 0x66, 0x0a);

struct feature_row
{
    device_feature::type feature;
    char const *name;
};

// The order of listing.
constexpr feature_row FEATURE_NAMES[] = {{device_feature::PROTECTION, "protection"},
                                         {device_feature::TIMING, "timing"},
                                         {device_feature::GRAPHICS, "graphics"},
                                         {device_feature::PALETTE, "color palette"},
                                         {device_feature::SOUND, "sound"},
                                         {device_feature::CAPTURE, "capture hardware"},
                                         {device_feature::CAMERA, "camera"},
                                         {device_feature::MICROPHONE, "microphone"},
                                         {device_feature::CONTROLS, "controls"},
                                         {device_feature::KEYBOARD, "keyboard"},
                                         {device_feature::MOUSE, "mouse"},
                                         {device_feature::MEDIA, "media"},
                                         {device_feature::DISK, "disk"},
                                         {device_feature::PRINTER, "printer"},
                                         {device_feature::TAPE, "magnetic tape"},
                                         {device_feature::PUNCH, "punch tape"},
                                         {device_feature::DRUM, "magnetic drum"},
                                         {device_feature::ROM, "solid state storage"},
                                         {device_feature::COMMS, "communications"},
                                         {device_feature::LAN, "LAN"},
                                         {device_feature::WAN, "WAN"}};

// Unemulated sound makes a system severe while imperfect sound does not; flawed protection does
// either way, and so do the two flags whatever the features are.
bool severe(machine_flags::type flags, device_feature::type unemulated, device_feature::type imperfect) noexcept
{
    return (flags & (machine_flags::NOT_WORKING | machine_flags::MECHANICAL)) || (unemulated & SEVERE_UNEMULATED) ||
           (imperfect & device_feature::PROTECTION);
}

// The decimal digits of value with a point before the last `digits` of them, trailing zeros
// of the fraction (and a bare point) dropped.
std::string decimal_with_point(u32 value, int digits)
{
    std::string text = std::to_string(value);
    if (digits > 0)
    {
        // Pads with zeros so that a digit is left before the point: 5 with 3 digits becomes 0005,
        // then 0.005.
        if (text.size() <= std::size_t(digits))
            text.insert(0, std::size_t(digits) + 1 - text.size(), '0');
        text.insert(text.size() - std::size_t(digits), 1, '.');
        // The point ends this loop at the latest, so zeros of the whole part survive: 10000 with 3
        // digits goes from 10.000 to a bare point after 10, and then to 10.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// The number and the unit of a clock.
std::pair<std::string, std::string_view> frequency_text(u32 clock)
{
    // Picks the largest unit that leaves a whole part of at least 1: 3579545 becomes 3.579545 MHz,
    // while 999999 becomes 999.999 kHz. Below 1000 the value is printed as whole hertz.
    int const digits = (clock >= 1'000'000'000) ? 9 : (clock >= 1'000'000) ? 6 : (clock >= 1'000) ? 3 : 0;
    char const *const unit = (digits == 9) ? "GHz" : (digits == 6) ? "MHz" : (digits == 3) ? "kHz" : "Hz";
    return {decimal_with_point(clock, digits), lang_translate(std::string_view(unit))};
}

// One line per group of devices of the same type and clock, in tree order.
template <class Interface, typename Filter>
void write_device_groups(std::ostream &buf, device_t &root, Filter &&include, char const *heading)
{
    std::vector<device_t *> devices;
    for (Interface &intf : device_interface_enumerator<Interface>(root))
        if (include(intf))
            devices.push_back(&intf.device());
    // Tags of devices already counted in a group, so that a later member does not open a group of
    // its own.
    std::set<std::string> reported;
    bool first = true;
    for (device_t *device : devices)
    {
        if (!reported.insert(device->tag()).second)
            continue;
        int count = 1;
        for (device_t *other : devices)
        {
            // The insertion must come last: it marks a tag as reported, which may happen only to a
            // device of this group. The device that opened the group is already in the set and is
            // not counted twice. Two chips at 4 MHz and one of the same type at 2 MHz give a line
            // with a count of 2 and a separate line without a count.
            if (other->type() == device->type() && other->clock() == device->clock() &&
                reported.insert(other->tag()).second)
                ++count;
        }
        if (first && heading)
            buf << lang_translate(heading);
        first = false;
        auto const [number, unit] = frequency_text(device->clock());
        // The numbered arguments let one call serve four layouts: a single device omits the count,
        // and a zero clock omits number and unit.
        char const *format = (count > 1) ? (device->clock() ? "%1$d\u00d7%2$s %3$s\u00a0%4$s\n" : "%1$d\u00d7%2$s\n")
                                         : (device->clock() ? "%2$s %3$s\u00a0%4$s\n" : "%2$s\n");
        util::stream_format(buf, format, count, device->name(), number, unit);
    }
}

// The display text of a raster screen's refresh rate: millionths of a hertz, rounded.
std::string refresh_text(screen_device const &screen)
{
    attoseconds_t const period = screen.frame_period();
    // A period of a sixtieth of a second gives 60000000 after truncation and 60 as text. Adding
    // 0.5 makes that truncation round to nearest, and the test on the period avoids dividing by
    // zero.
    double const rate = (period > 0) ? (double(ATTOSECONDS_PER_SECOND) / double(period) * 1'000'000.0 + 0.5) : 0.0;
    // Capped before the conversion, since turning a double beyond the range of u32 into one is
    // undefined.
    u32 const micro = (rate >= 4294967295.0) ? 0xffffffffu : u32(rate);
    if (micro < 1'000'000)
        return "?";
    return decimal_with_point(micro, 6);
}

} // namespace

machine_static_info::machine_static_info(ui_options const &options, machine_config const &config)
    : machine_static_info(options, config, nullptr)
{
}

machine_static_info::machine_static_info(ui_options const &options, machine_config const &config,
                                         ioport_list const &ports)
    : machine_static_info(options, config, &ports)
{
}

// The public constructors end here. A null list means that ports are built from the devices during
// the walk; otherwise the given list is read and local_ports stays empty.
machine_static_info::machine_static_info(ui_options const &options, machine_config const &config,
                                         ioport_list const *ports)
    : m_options(options), m_flags(config.gamedrv().flags),
      m_unemulated_features(config.gamedrv().type.unemulated_features()),
      m_imperfect_features(config.gamedrv().type.imperfect_features())
{
    ioport_list local_ports;
    std::string sink;
    device_t &root = const_cast<machine_config &>(config).root_device();
    for (device_t &device : device_enumerator(root))
    {
        // One device with a sound interface is enough to withdraw the driver's NO_SOUND_HW flag.
        device_sound_interface *sound = nullptr;
        if (device.interface(sound))
            m_flags = machine_flags::type(m_flags & ~machine_flags::NO_SOUND_HW);

        m_unemulated_features = m_unemulated_features | device.type().unemulated_features();
        m_imperfect_features = m_imperfect_features | device.type().imperfect_features();

        device_slot_interface *slot = nullptr;
        // BIOS choices count for the root device and for a card that is currently chosen in its
        // owner's slot. Other sub-devices are passed over.
        bool const in_effect =
            !device.owner() || (device.owner()->interface(slot) && slot->get_card_device() == &device);
        if (in_effect && !m_has_bioses)
        {
            for (tiny_rom_entry const *rom = device.rom_region(); rom && !ROMENTRY_ISEND(rom); ++rom)
            {
                if (ROMENTRY_ISSYSTEM_BIOS(rom))
                {
                    m_has_bioses = true;
                    break;
                }
            }
        }

        if (!ports)
            local_ports.append(device, sink);
    }

    // The render targets are reached through the running machine, so a bare configuration keeps
    // REQUIRES_ARTWORK. One visible target with external artwork clears it.
    if (root.has_running_machine())
    {
        for (render_target *target = root.machine().render().first_target(); target; target = target->next())
        {
            if (!target->hidden() && target->have_external_art())
            {
                m_flags = machine_flags::type(m_flags & ~machine_flags::REQUIRES_ARTWORK);
                break;
            }
        }
    }

    // A feature reported both ways is kept as unemulated only. This has to follow the walk, since
    // a later device may add the unemulated bit to one already marked imperfect.
    m_imperfect_features = device_feature::type(m_imperfect_features & ~m_unemulated_features);

    for (auto const &port : ports ? *ports : local_ports)
    {
        for (ioport_field const *field = port.second->first_field(); field; field = field->next())
        {
            switch (field->type())
            {
            case IPT_DIPSWITCH:
                m_has_dips = true;
                break;
            case IPT_CONFIG:
                m_has_config = true;
                break;
            case IPT_KEYBOARD:
                m_has_keyboard = true;
                break;
            case IPT_SERVICE:
                m_has_test_switch = true;
                break;
            default:
                break;
            }
            if (field->type() > IPT_ANALOG_FIRST && field->type() < IPT_ANALOG_LAST)
                m_has_analog = true;
        }
    }
}

// A system with just NO_SOUND_HW or IS_INCOMPLETE has no warnings by this test, although
// get_system_warnings has a sentence for each.
bool machine_static_info::has_warnings() const noexcept
{
    constexpr u32 mask = machine_flags::NOT_WORKING | machine_flags::NO_COCKTAIL | machine_flags::REQUIRES_ARTWORK |
                         machine_flags::MECHANICAL;
    return (m_flags & mask) || m_unemulated_features || m_imperfect_features;
}

bool machine_static_info::has_severe_warnings() const noexcept
{
    return severe(m_flags, m_unemulated_features, m_imperfect_features);
}

// The severe test comes first, as a system may meet both. REQUIRES_ARTWORK has no effect here, so
// a system with that flag alone shows green, while warnings_color makes it yellow.
rgb_t machine_static_info::status_color() const noexcept
{
    if (has_severe_warnings())
        return RED_COLOR;
    if (m_unemulated_features || m_imperfect_features || (m_flags & machine_flags::NO_COCKTAIL))
        return YELLOW_COLOR;
    return GREEN_COLOR;
}

rgb_t machine_static_info::warnings_color() const
{
    if (has_severe_warnings())
        return RED_COLOR;
    if (m_unemulated_features || m_imperfect_features ||
        (m_flags & (machine_flags::NO_COCKTAIL | machine_flags::REQUIRES_ARTWORK)))
        return YELLOW_COLOR;
    return m_options.rgb_value(ui_options::OPTION_UI_BG_COLOR);
}

// The machine's own ports are scanned once, here. Input kinds and flags are not refreshed later,
// so artwork loaded afterwards leaves the flag as it was. The machine is held by reference and
// must outlive this object.
machine_info::machine_info(ui_options const &options, running_machine &machine)
    : machine_static_info(options, machine.config(), machine.ioport().ports()), m_machine(machine)
{
}

// Both functions get the same merged flags and features. The result is empty when there is no
// flagged problem, ROM loader message, bad dump or flawed feature.
std::string machine_info::warnings_string() const
{
    std::ostringstream buf;
    get_general_warnings(buf, m_machine, machine_flags(), unemulated_features(), imperfect_features());
    get_system_warnings(buf, m_machine, machine_flags(), unemulated_features(), imperfect_features());
    return std::move(buf).str();
}

std::string machine_info::game_info_string() const
{
    std::ostringstream buf;
    game_driver const &system = m_machine.system();

    std::string_view source(system.type.source() ? system.type.source() : "");
    // Keeps the part after the source root, in either slash style: ../src/zelk/abc/def.cpp becomes
    // abc/def.cpp. The 9 is the length of the text searched for; without a match the path stays
    // whole.
    if (auto const pos = source.find("src/zelk/"); pos != std::string_view::npos)
        source.remove_prefix(pos + 9);
    else if (auto const alt = source.find("src\\zelk\\"); alt != std::string_view::npos)
        source.remove_prefix(alt + 9);

    system_list &list = system_list::instance();
    list.wait_available(system_list::AVAIL_NAMES);
    // The driver's index is used for the system list too, so the two must share their order. A
    // negative index or one past the end falls back to the driver's full name.
    int const index = driver_list::find(system);
    std::string const description = (index >= 0 && std::size_t(index) < list.systems().size())
                                        ? list.systems()[std::size_t(index)].description
                                        : std::string(system.type.fullname());

    util::stream_format(buf, lang_translate("%1$s\n%2$s %3$s\nDriver: %4$s\n\nCPU:\n"), description, system.year,
                        system.manufacturer, source);

    write_device_groups<device_execute_interface>(
        buf, m_machine.root_device(), [](device_execute_interface &) { return true; }, nullptr);
    write_device_groups<device_sound_interface>(
        buf, m_machine.root_device(), [](device_sound_interface &sound) { return sound.issound(); }, "\nSound:\n");

    buf << lang_translate("\nVideo:\n");
    int const screens = int(device_type_enumerator<screen_device>(m_machine.root_device()).count());
    if (screens == 0)
        buf << lang_translate("None\n");
    for (screen_device &screen : device_type_enumerator<screen_device>(m_machine.root_device()))
    {
        std::string detail;
        if (screen.screen_type() == SCREEN_TYPE_VECTOR)
        {
            detail = lang_translate("Vector");
        }
        else
        {
            // The limits are inclusive, hence the + 1: 0 to 319 is 320 wide. The size is not
            // exchanged for a rotated screen; V merely marks swapped axes.
            rectangle const &visarea = screen.visible_area();
            detail = util::string_format(
                "%d \u00d7 %d (%s) %s\u00a0Hz", visarea.max_x - visarea.min_x + 1, visarea.max_y - visarea.min_y + 1,
                (screen.orientation() & ORIENTATION_SWAP_XY) ? "V" : "H", refresh_text(screen));
        }
        // With a single screen the format leaves the first argument out, so the line holds just
        // the details; with several, the description with the tag leads it.
        util::stream_format(buf, (screens > 1) ? lang_translate("%1$s: %2$s\n") : lang_translate("%2$s\n"),
                            get_screen_desc(screen), detail);
    }
    return std::move(buf).str();
}

std::string machine_info::get_screen_desc(screen_device &screen) const
{
    if (device_type_enumerator<screen_device>(m_machine.root_device()).count() > 1)
        return util::string_format(lang_translate("Screen '%1$s'"), screen.tag());
    return lang_translate("Screen");
}

// Must be called before get_system_warnings on the same stream, whose lines belong under the
// heading written here. ROM loader messages come first and may appear without that heading.
void get_general_warnings(std::ostream &buf, running_machine &machine, machine_flags::type flags,
                          device_feature::type unemulated, device_feature::type imperfect)
{
    rom_load_manager const &rom = machine.rom_load();
    bool wrote = false;
    if (rom.warning_count() > 0)
    {
        buf << lang_translate(
            "One or more ROMs/disk images for this system are incorrect. The system may not run correctly.\n");
        wrote = true;
    }
    if (!rom.software_warning_text().empty())
    {
        buf << rom.software_warning_text();
        wrote = true;
    }
    if (rom.known_bad_count() <= 0 && !(flags & WARNING_FLAGS) && !unemulated && !imperfect)
        return;
    if (wrote)
        buf << '\n';
    buf << lang_translate("There are known problems with this system\n\n");
    if (rom.known_bad_count() > 0)
        buf << lang_translate("One or more ROMs/disk images for this system have not been correctly dumped.\n");
}

void get_device_warnings(std::ostream &buf, device_feature::type unemulated, device_feature::type imperfect)
{
    // Writes one line, such as the heading followed by "graphics, sound", in the order of
    // FEATURE_NAMES. An empty set writes nothing, not even the heading.
    auto const list = [&buf](device_feature::type features, char const *heading)
    {
        if (!features)
            return;
        buf << lang_translate(heading);
        bool first = true;
        for (feature_row const &row : FEATURE_NAMES)
        {
            if (!(features & row.feature))
                continue;
            util::stream_format(buf, first ? lang_translate("%s") : lang_translate(", %s"),
                                lang_translate("emulation-feature", row.name));
            first = false;
        }
        buf << '\n';
    };
    list(unemulated, "Completely unemulated features: ");
    list(imperfect, "Imperfectly emulated features: ");
}

// Adds the device features, a sentence per flag, and finally, for a system that does not work, is
// mechanical or has flawed protection, the family members free of those troubles.
void get_system_warnings(std::ostream &buf, running_machine &machine, machine_flags::type flags,
                         device_feature::type unemulated, device_feature::type imperfect)
{
    get_device_warnings(buf, unemulated, imperfect);

    if (flags & machine_flags::NO_COCKTAIL)
        buf << lang_translate("Screen flipping in cocktail mode is not supported.\n");
    if (flags & machine_flags::REQUIRES_ARTWORK)
        buf << lang_translate("This system requires external artwork files.\n");
    if (flags & machine_flags::IS_INCOMPLETE)
        buf << lang_translate("This system was never completed. It may exhibit strange behavior or missing elements "
                              "that are not bugs in the emulation.\n");
    if (flags & machine_flags::NO_SOUND_HW)
        buf << lang_translate("This system has no sound hardware, ZELK will produce no sounds, this is expected "
                              "behaviour.\n");
    if (flags & machine_flags::NOT_WORKING)
        buf << lang_translate("\nTHIS SYSTEM DOESN'T WORK. The emulation for this system is not yet complete. There is "
                              "nothing you can do to fix this problem except wait for the developers to improve the "
                              "emulation.\n");
    if (flags & machine_flags::MECHANICAL)
        buf << lang_translate("\nElements of this system cannot be emulated accurately as they require physical "
                              "interaction or consist of mechanical devices. It is not possible to fully experience "
                              "this system.\n");

    game_driver const &system = machine.system();
    // Looks at the driver's own type and not at its sub-devices, unlike the merged sets that
    // warnings_string passes in.
    auto const protected_type = [](game_driver const &driver) {
        return ((driver.type.unemulated_features() | driver.type.imperfect_features()) & device_feature::PROTECTION) !=
               0;
    };
    if (!(flags & (machine_flags::NOT_WORKING | machine_flags::MECHANICAL)) && !protected_type(system))
        return;

    // The family is searched from the parent, or from the system itself when it has none. A parent
    // flagged as BIOS root is not used, as otherwise the drivers naming it as parent would be
    // listed as clones.
    game_driver const *root = &system;
    if (int const own = driver_list::find(system); own >= 0)
    {
        int const parent = driver_list::find(driver_list::driver(std::size_t(own)).parent);
        if (parent >= 0 && !(driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT))
            root = &driver_list::driver(std::size_t(parent));
    }

    bool found = false;
    for (std::size_t index = 0; index < driver_list::total(); ++index)
    {
        game_driver const &driver = driver_list::driver(index);
        if (!std::strcmp(driver.name, "___empty"))
            continue;
        // strcmp gives non-zero for different names, so what remains is the root and the drivers
        // that name it as parent.
        if (&driver != root && std::strcmp(driver.parent, root->name))
            continue;
        // Applies to a family member the same kinds of conditions that let the search begin, so a
        // driver with one of them is not offered as working.
        if ((driver.flags & (machine_flags::NOT_WORKING | machine_flags::MECHANICAL)) || protected_type(driver))
            continue;
        util::stream_format(
            buf, found ? lang_translate(", %s") : lang_translate("\n\nThere are working clones of this system: %s"),
            driver.name);
        found = true;
    }
    if (found)
        buf << '\n';
}

} // namespace ui
