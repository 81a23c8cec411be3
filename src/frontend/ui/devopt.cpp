/*
 * Builds the text that tells a user what a slot option's card contains. For one call of text() the
 * card is added to the running machine's configuration by a card_scope, its devices are configured
 * but not started, and the sections are read off them in a fixed order into one string. The scope
 * then removes the card, so no reference to it may outlive the call; the result holds copied text.
 * The small formatting helpers at the top turn clocks, counts and frame periods into the strings
 * those sections use.
 */
#include "devopt.h"

#include "emu/diexec.h"
#include "emu/diimage.h"
#include "emu/disound.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

#include <set>
#include <vector>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// The digits with a point before the last `places` of them, trailing zeros and a bare point
// dropped.
std::string decimal_text(std::uint64_t value, int places)
{
    std::string digits = std::to_string(value);
    // Whole numbers leave here, because the zero stripping below would otherwise turn 100 into 1.
    if (places <= 0)
        return digits;
    // Pads with zeros until one digit stands before the point: value 5 with 3 places becomes
    // "0005", and then "0.005" once the point is in.
    if (digits.size() <= std::size_t(places))
        digits.insert(0, std::size_t(places) + 1 - digits.size(), '0');
    digits.insert(digits.size() - std::size_t(places), 1, '.');
    // The loop stops at the point at the latest, so zeros of the whole part survive: 4000 with 3
    // places goes from "4.000" to "4." here.
    while (digits.back() == '0')
        digits.pop_back();
    if (digits.back() == '.')
        digits.pop_back();
    return digits;
}

// One line of a processor or sound chip, with a count and a clock.
std::string chip_line(int count, char const *name, u32 clock)
{
    // A clock of zero gives a line without a clock rather than "0 Hz". The arguments are picked by
    // position, so a single chip's format starts at %2$s and leaves the count unprinted.
    if (clock == 0)
        return count > 1 ? util::string_format("  %1$d\u00d7%2$s\n", count, name)
                         : util::string_format("  %2$s\n", count, name);
    auto const [text, unit] = menu_device_config::clock_text(clock);
    return count > 1 ? util::string_format("  %1$d\u00d7%2$s %3$s\u00a0%4$s\n", count, name, text, unit)
                     : util::string_format("  %2$s %3$s\u00a0%4$s\n", count, name, text, unit);
}

// Adds the card below the root for as long as it lives, under a tag of its own, and removes it
// and ends the configuration's current device on every way out.
class card_scope
{
public:
    // The token is taken before the card is added, as device_add works on the configuration's
    // current device, here the root.
    card_scope(machine_config &config, device_slot_interface::slot_option const &option)
        : m_config(config), m_token(config.begin_configuration(config.root_device()))
    {
        // A top-level device of the option's name is a real one: the card must not take its
        // place, nor its removal take the real device with it.
        m_tag = option.name();
        // Tries the option's name first, then the name with "~info", "~info1", "~info2" and so on,
        // until no device below the root has that tag.
        for (int n = 0; config.root_device().subdevice(m_tag); ++n)
            m_tag = std::string(option.name()) + "~info" + (n ? std::to_string(n) : std::string());
        m_card = config.device_add(m_tag.c_str(), option.devtype(), 0);
    }
    // The body runs before the members are destroyed, so m_token still holds the configuration
    // open while the device is removed.
    ~card_scope()
    {
        if (m_config.root_device().subdevice(m_tag))
            m_config.device_remove(m_tag.c_str());
    }
    // A copy would remove the same tag a second time from its own destructor, so copying is ruled
    // out.
    card_scope(card_scope const &) = delete;
    card_scope &operator=(card_scope const &) = delete;

    // The reference is good for as long as this scope lives; the destructor removes the device
    // behind it.
    device_t &card() const noexcept { return *m_card; }

private:
    machine_config &m_config;
    machine_config::token m_token;
    // The tag chosen in the constructor, kept because removal goes by tag and it can differ from
    // the option's name.
    std::string m_tag;
    device_t *m_card = nullptr;
};

} // namespace

menu_device_config::menu_device_config(zelk_ui_manager &ui, render_container &container, device_slot_interface *slot,
                                       device_slot_interface::slot_option const *option)
    : menu_textbox(ui, container), m_option(option)
{
    // The option counts as mounted when a device with its name exists directly under the slot's
    // own device. This is settled once, at construction, and a null slot or option leaves it
    // false.
    if (slot && option)
        m_mounted = machine().root_device().subdevice(slot->device().subtag(option->name())) != nullptr;
    set_proc_flags(PF_CUSTOMNAV);
}

menu_device_config::~menu_device_config() = default;

// The unit is the largest one that gives at least 1, so 999999 shows as "999.999 kHz" and 1000000
// as "1 MHz". No digits are rounded away: 3579545 gives "3.579545 MHz".
std::pair<std::string, char const *> menu_device_config::clock_text(u32 clock)
{
    if (clock >= 1'000'000'000)
        return {decimal_text(clock, 9), lang_translate("GHz")};
    if (clock >= 1'000'000)
        return {decimal_text(clock, 6), lang_translate("MHz")};
    if (clock >= 1'000)
        return {decimal_text(clock, 3), lang_translate("kHz")};
    return {decimal_text(clock, 0), lang_translate("Hz")};
}

std::string menu_device_config::refresh_text(attoseconds_t period)
{
    // Rejects zero and negative periods before the division below.
    if (period <= 0)
        return "?";
    // A second is 1e18 attoseconds, so this is the rate in millionths of a hertz, with 0.5 added
    // so that the cast below rounds to nearest. A period of 16666666666666667 gives about
    // 60000000.5, which is cut to 60000000 and shown as "60".
    double const rate = 1e18 / double(period) * 1'000'000.0 + 0.5;
    // The upper test keeps the cast to 64 bits defined. The literal rounds to 2 to the power 64 as
    // a double, so the first value that does not fit is already refused; a period of 1 attosecond
    // ends here.
    if (rate < 1'000'000.0 || rate >= 18446744073709551615.0)
        return "?";
    return decimal_text(std::uint64_t(rate), 6);
}

// There are no menu items to add: the content is a text layout, supplied through populate_text.
void menu_device_config::populate() {}

void menu_device_config::handle(event const *ev)
{
    if (ev)
        handle_key(ev->key);
}

// Passes text() on as a callable, so the card is added to the configuration only when fill_layout
// asks for the text.
void menu_device_config::populate_text(std::optional<text_layout> &layout, float &width, int &lines)
{
    fill_layout(layout, width, lines, [this] { return text(); });
}

std::string menu_device_config::text()
{
    if (!m_option)
        return std::string();
    // The running configuration is the machine's own; the card visits it for this call only.
    machine_config &config = const_cast<machine_config &>(machine().config());
    // Must stay alive until the last read of the card below. Being a local object, it also takes
    // the card out again if building the text throws.
    card_scope const scope(config, *m_option);
    device_t &card = scope.card();
    // Completes the configuration of each device that has not been through it, before the sections
    // below read clocks, screen areas and ports from them.
    for (device_t &device : device_enumerator(card))
        if (!device.configured())
            device.config_complete();

    // The whole format string is the key for the translation, so changing a word in it also means
    // changing the entry in the language files.
    std::string out = util::string_format(
        lang_translate(m_mounted
                           ? "[This option is currently mounted in the running system]\n\nOption: %1$s\nDevice: "
                             "%2$s\n\nThe selected option enables the following items:\n"
                           : "[This option is NOT currently mounted in the running system]\n\nOption: %1$s\nDevice: "
                             "%2$s\n\nIf you select this option, the following items will be enabled:\n"),
        m_option->name(), card.type().fullname());

    // Processors, alike ones counted together.
    std::vector<device_execute_interface *> cpus;
    for (device_execute_interface &exec : device_interface_enumerator<device_execute_interface>(card))
        cpus.push_back(&exec);
    if (!cpus.empty())
    {
        out += lang_translate("* CPU:\n");
        // Holds the tags already accounted for, whether printed themselves or counted into an
        // earlier line.
        std::set<std::string> listed;
        for (device_execute_interface *exec : cpus)
        {
            device_t &dev = exec->device();
            // A failed insert means that an earlier line has counted this device. With A, B and a
            // second A at the same clock, the first pass prints two of A, the next prints B, and
            // the third stops here.
            if (!listed.insert(dev.tag()).second)
                continue;
            int count = 1;
            for (device_execute_interface *other : cpus)
            {
                device_t &odev = other->device();
                // The insert has to come last: it marks a device as counted, and doing so for one
                // that does not match would drop it from the list. The device being printed is in
                // the set already and so is not counted twice.
                if (odev.type() == dev.type() && std::string_view(odev.type().fullname()) == dev.type().fullname() &&
                    odev.clock() == dev.clock() && listed.insert(odev.tag()).second)
                    ++count;
            }
            out += chip_line(count, dev.type().fullname(), dev.clock());
        }
    }

    // Screens.
    std::vector<screen_device *> screens;
    for (screen_device &screen : screen_device_enumerator(card))
        screens.push_back(&screen);
    if (!screens.empty())
    {
        out += lang_translate("* Video:\n");
        for (screen_device *screen : screens)
        {
            // Vector screens get a line of their own without size or refresh rate.
            if (screen->screen_type() == SCREEN_TYPE_VECTOR)
                out += util::string_format(lang_translate("  Screen '%1$s': Vector\n"), screen->tag());
            else
            {
                rectangle const &area = screen->visible_area();
                // Swapped axes mark the screen as vertical, (V). The width and height printed are
                // those of the visible area as configured, not exchanged to suit.
                bool const vertical = (screen->orientation() & ORIENTATION_SWAP_XY) != 0;
                out += util::string_format(
                    lang_translate(vertical ? "  Screen '%1$s': %2$d \u00d7 %3$d (V) %4$s\u00a0Hz\n"
                                            : "  Screen '%1$s': %2$d \u00d7 %3$d (H) %4$s\u00a0Hz\n"),
                    screen->tag(), area.width(), area.height(), refresh_text(screen->refresh_attoseconds()));
            }
        }
    }

    // Sound.
    std::vector<device_sound_interface *> sounds;
    for (device_sound_interface &sound : sound_interface_enumerator(card))
        sounds.push_back(&sound);
    if (!sounds.empty())
    {
        out += lang_translate("* Sound:\n");
        std::set<std::string> listed;
        for (device_sound_interface *sound : sounds)
        {
            device_t &dev = sound->device();
            // The issound() test comes first, so a device that declines to be listed does not
            // enter the set of counted tags.
            if (!sound->issound() || !listed.insert(dev.tag()).second)
                continue;
            int count = 1;
            for (device_sound_interface *other : sounds)
            {
                device_t &odev = other->device();
                // Groups in the same way as the processors, but by type and clock alone.
                if (odev.type() == dev.type() && odev.clock() == dev.clock() && listed.insert(odev.tag()).second)
                    ++count;
            }
            out += chip_line(count, dev.type().fullname(), dev.clock());
        }
    }

    // BIOS choices of the card itself.
    int bios_count = 0;
    if (tiny_rom_entry const *const roms = card.rom_region())
    {
        char const *default_name = nullptr;
        // The default's name is found in a pass of its own, since the BIOS entries can be matched
        // only once it is known, wherever it stands in the list. With several default entries the
        // last one counts.
        for (tiny_rom_entry const *rom = roms; !ROMENTRY_ISEND(rom); ++rom)
            if (ROMENTRY_ISDEFAULT_BIOS(rom))
                default_name = rom->name_;
        std::string default_text;
        bool matched = false;
        for (tiny_rom_entry const *rom = roms; !ROMENTRY_ISEND(rom); ++rom)
        {
            if (!ROMENTRY_ISSYSTEM_BIOS(rom))
                continue;
            ++bios_count;
            if (default_name && rom->name_ && std::string_view(rom->name_) == default_name)
            {
                // The default is shown by the matching entry's description, taken from hashdata_,
                // rather than by its short name.
                default_text = rom->hashdata_ ? rom->hashdata_ : "";
                matched = true;
            }
        }
        // Without a matching entry the bare name is shown. The flag is needed because a matched
        // entry may have an empty description, which must not be replaced by the name.
        if (!matched)
            default_text = default_name ? default_name : "";
        if (bios_count)
            out += util::string_format(lang_translate("* BIOS settings:\n  %1$d options    [default: %2$s]\n"),
                                       bios_count, default_text);
    }

    // Inputs, DIP switches and configuration settings.
    ioport_list ports;
    std::string errors;
    // Collects the ports of the card and of the devices below it into one local list, apart from
    // the running machine's own ports.
    for (device_t &device : device_enumerator(card))
        ports.append(device, errors);
    int dips = 0, confs = 0;
    // The order is shared with the formats table further down; the two must change together.
    int counts[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // user, mahjong, hanafuda, gambling, analog, adjuster, keypad, keyboard
    std::string dip_text, conf_text;
    for (auto const &[tag, port] : ports)
    {
        for (ioport_field *field = port->first_field(); field; field = field->next())
        {
            u32 const type = field->type();
            // The first matching test wins, so the wide range at the end of this chain takes just
            // what the earlier tests left. The upper ends 109, 121, 148 and 170 are inclusive and
            // tied to the numbering of the input types.
            if (type == IPT_DIPSWITCH || type == IPT_CONFIG)
            {
                std::string &target = type == IPT_DIPSWITCH ? dip_text : conf_text;
                ++(type == IPT_DIPSWITCH ? dips : confs);
                // Stays null when no setting has the field's default value; the line then shows
                // the name alone.
                ioport_setting const *found = nullptr;
                for (ioport_setting const &setting : field->settings())
                {
                    if (setting.value() == field->defvalue())
                    {
                        found = &setting;
                        break;
                    }
                }
                // The card's ports belong to no running machine: the field's own name only.
                char const *const name = field->specific_name() ? field->specific_name() : "";
                if (found)
                    target += util::string_format("  %1$s    [default: %2$s]\n", name, found->name());
                else
                    target += util::string_format("  %1$s\n", name);
            }
            else if (type == IPT_KEYPAD)
                ++counts[6];
            else if (type == IPT_KEYBOARD)
                ++counts[7];
            else if (type >= IPT_MAHJONG_FIRST && type <= 109)
                ++counts[1];
            else if (type >= IPT_HANAFUDA_FIRST && type <= 121)
                ++counts[2];
            else if (type >= IPT_GAMBLING_FIRST && type <= 148)
                ++counts[3];
            else if (type >= IPT_ANALOG_FIRST && type <= 170)
                ++counts[4];
            else if (type == IPT_ADJUSTER)
                ++counts[5];
            else if (type >= IPT_START1 && type <= IPT_ADJUSTER)
                ++counts[0];
        }
    }
    // Switches and configuration fields may be mixed within the ports, so their lines were
    // gathered in two strings and are written out here, each under its heading.
    if (dips)
        out += lang_translate("* DIP switch settings:\n") + dip_text;
    if (confs)
        out += lang_translate("* Configuration settings:\n") + conf_text;
    int inputs = 0;
    for (int count : counts)
        inputs += count;
    if (inputs)
    {
        out += lang_translate("* Input device(s):\n");
        char const *const formats[8] = {"  User inputs    [%1$d inputs]\n",     "  Mahjong inputs    [%1$d inputs]\n",
                                        "  Hanafuda inputs    [%1$d inputs]\n", "  Gambling inputs    [%1$d inputs]\n",
                                        "  Analog inputs    [%1$d inputs]\n",   "  Adjuster inputs    [%1$d inputs]\n",
                                        "  Keypad inputs    [%1$d inputs]\n",   "  Keyboard inputs    [%1$d inputs]\n"};
        // Kinds with no inputs are left out.
        for (int i = 0; i < 8; ++i)
            if (counts[i])
                out += util::string_format(lang_translate(formats[i]), counts[i]);
    }

    // Media and slots.
    int media = 0;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(card))
    {
        // The counter doubles as the test for the first device, which writes the heading once; it
        // is read again for the "[None]" line.
        if (!media++)
            out += lang_translate("* Media Options:\n");
        out += util::string_format(lang_translate("  %1$s    [tag: %2$s]\n"), image.image_type_name(),
                                   image.device().tag());
    }
    int slots = 0;
    for (device_slot_interface &slot : device_interface_enumerator<device_slot_interface>(card))
    {
        if (!slots++)
            out += lang_translate("* Slot Options:\n");
        // A slot without a default option gives null here, shown as dashes.
        char const *const def = slot.default_option();
        out +=
            util::string_format(lang_translate("  %1$s    [default: %2$s]\n"), slot.device().tag(), def ? def : "----");
    }

    // Each section above has its term in this test; a new section needs one too, or "[None]" would
    // follow its text.
    if (cpus.empty() && screens.empty() && sounds.empty() && !media && !slots && !bios_count && !dips && !confs &&
        !inputs)
        out += lang_translate("[None]\n");
    return out;
}

} // namespace ui
