/*
 * Defines a family of small emulated systems, and the device types they need, for checking how odd
 * cases come out in a machine listing. The XML_SYSTEM lines at the end tie together a driver type,
 * a configuration method of xml_state, a ROM table and, for some, a port constructor. Building a
 * system runs its configuration method, which adds screens and devices to the machine_config; the
 * ROM tables and port constructors are plain constants and functions that the driver or device
 * hands over when asked. Device classes come first, then their type definitions, then the code
 * that names those types, and that order has to stay.
 */
#include "xmlsystems.h"

#include "imagedevices.h"
#include "rigcpu.h"
#include "slotdevices.h"
#include "runsystems.h"

#include "emu/disound.h"
#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "devices/machine/ram/ram.h"
#include "emu/romentry.h"
#include "devices/sound/samples/samples.h"
#include "emu/screen.h"
#include "emu/softlist_dev.h"
#include "emu/speaker.h"

#include "lib/util/bitmap.h"
#include "lib/util/strformat.h"

#include <utility>

namespace zelk::test
{

// A sound device that listings do not count as a sound chip.
class xml_silent_device : public device_t, public device_sound_interface
{
public:
    // The type is fetched through a static function because this inline constructor is compiled
    // before XML_SILENT is defined; the function's body follows that definition. The other devices
    // here solve the same problem by defining their public constructors further down.
    xml_silent_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, XML_SILENT_TYPE(), tag, owner, clock), device_sound_interface(mconfig, *this)
    {
    }
    // The class does carry device_sound_interface, so a search by interface alone would find it;
    // this answer is what keeps it from counting as a sound chip.
    bool issound() override { return false; }
    static device_type XML_SILENT_TYPE();

protected:
    void device_start() override {}
};

// A device whose own sound is missing.
class xml_mute_device : public device_t
{
public:
    xml_mute_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

// A controller numbering its own players from the first: a joystick and a keyboard key.
class xml_pad_device : public device_t
{
public:
    xml_pad_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
    // The lambda captures nothing, so it converts to the plain function pointer a port constructor
    // is. No field sets a player, so two pads in one machine carry the same player numbers and
    // differ just by the device that owns the port.
    ioport_constructor device_input_ports() const override
    {
        return [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("PAD")
                .field_alloc(IPT_JOYSTICK_UP, 0, 0x01)
                .field_alloc(IPT_JOYSTICK_DOWN, 0, 0x02)
                .field_alloc(IPT_BUTTON1, 0, 0x04)
                .field_alloc(IPT_KEYBOARD, 0, 0x08, "Key");
        };
    }
};

// A device with a ROM of its own, and one that shares it under another name.
class xml_romdev_device : public device_t
{
public:
    xml_romdev_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    // Takes the type as an argument so that a derived device can register under its own type;
    // xml_shared_device passes XML_SHARED through here.
    xml_romdev_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, type, tag, owner, clock)
    {
    }
    void device_start() override {}
    tiny_rom_entry const *device_rom_region() const override;
};

// Deriving from xml_romdev_device gives the class relation, while the type relation is stated
// separately by the &XML_ROMDEV argument of its DEFINE_DEVICE_TYPE. Keep the two in step.
class xml_shared_device : public xml_romdev_device
{
public:
    xml_shared_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    tiny_rom_entry const *device_rom_region() const override;
};

} // namespace zelk::test

// These definitions stand outside the namespace and need the complete classes above them, while
// the constructors below need the type names. The optional feature arguments are the missing
// features, then the imperfect ones, then the parent type, which is why XML_SHARED has to spell
// out two NONE values to reach the last.
DEFINE_DEVICE_TYPE(XML_SILENT, zelk::test::xml_silent_device, "xml_silent", "Silent Sound Device")
DEFINE_DEVICE_TYPE(XML_MUTE, zelk::test::xml_mute_device, "xml_mute", "Mute Device", device_feature::SOUND)
DEFINE_DEVICE_TYPE(XML_PAD, zelk::test::xml_pad_device, "xml_pad", "Pad Device")
DEFINE_DEVICE_TYPE(XML_ROMDEV, zelk::test::xml_romdev_device, "xml_romdev", "ROM Device")
DEFINE_DEVICE_TYPE(XML_SHARED, zelk::test::xml_shared_device, "xml_shared", "Shared ROM Device", device_feature::NONE,
                   device_feature::NONE, &XML_ROMDEV)

namespace zelk::test
{

namespace
{

// Joins adjacent string literals, so the argument must itself be a literal of eight hex digits.
// The S part is then 32 fixed digits plus those eight, 40 in all: XH("11111111") starts with
// R11111111S and ends in 11111111. Different arguments therefore give different values in both
// parts.
#define XH(crc) "R" crc "S0123456789abcdef0123456789abcdef" crc
constexpr char const H1[] = XH("11111111");
constexpr char const H2[] = XH("22222222");
// The trailing ^ marks a bad dump, while nodump.bin in the xmroms table has just "!" in place of a
// hash.
constexpr char const H3[] = XH("33333333") "^";
constexpr char const H4[] = XH("44444444");
constexpr char const H5[] = XH("55555555");
constexpr char const H6[] = XH("66666666");
// Has an S part and no R part, because it belongs to the disk entry "hd" and not to a ROM file.
constexpr char const H7[] = "S77777777777777777777777777777777777777777";
// Used by own.bin in xmclone and again.bin in xmclone2 but not in xmroms, so this match exists
// between the two clones alone.
constexpr char const H8[] = XH("88888888");

// Region, length and hash agree with shared_roms below and the file name alone differs. Changing
// H6 in one of them would end the sharing that the xmshared system is there to show.
tiny_rom_entry const romdev_roms[] = {rom_region("dev", 0x100), rom_load("devrom.bin", 0, 0x100, H6), rom_end()};
tiny_rom_entry const shared_roms[] = {rom_region("dev", 0x100), rom_load("shared.bin", 0, 0x100, H6), rom_end()};

} // namespace

device_type xml_silent_device::XML_SILENT_TYPE()
{
    return XML_SILENT;
}

xml_mute_device::xml_mute_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, XML_MUTE, tag, owner, clock)
{
}

xml_pad_device::xml_pad_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, XML_PAD, tag, owner, clock)
{
}

xml_romdev_device::xml_romdev_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, XML_ROMDEV, tag, owner, clock)
{
}

tiny_rom_entry const *xml_romdev_device::device_rom_region() const
{
    return romdev_roms;
}

xml_shared_device::xml_shared_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : xml_romdev_device(mconfig, XML_SHARED, tag, owner, clock)
{
}

tiny_rom_entry const *xml_shared_device::device_rom_region() const
{
    return shared_roms;
}

namespace
{

// A media device whose extension list has an empty piece.
class xml_image_device : public test_image_device
{
public:
    using test_image_device::test_image_device;
    char const *file_extensions() const noexcept override { return "bin,,rom"; }
};

// One driver class serves all the systems here. Its public methods taking a machine_config are
// passed as template arguments to creator, so a system picks its hardware by naming one of them.
class xml_state : public run_state
{
public:
    using run_state::run_state;

    void raster(machine_config &config) { add_screen(config, "screen", 64, 48).set_refresh_hz(60); }
    void feat(machine_config &config) { config.add_device(XML_MUTE.create(config, "mute", this, 0), this); }
    // Five screens that differ in timing or type. The order of adding is the order in the device
    // tree.
    void display(machine_config &config)
    {
        add_screen(config, "main", 384, 264).set_refresh_hz(60).set_orientation(5);
        add_screen(config, "zero", 64, 48).set_refresh(0);
        // 70000 x 70000 is 4,900,000,000 pixels a frame, more than an unsigned 32-bit number
        // holds, so a pixel clock worked out from it needs wider arithmetic. The visible area
        // stays 64 x 48.
        add_screen(config, "huge", 70000, 70000).set_refresh_hz(60);
        add_screen(config, "vbl", 64, 48).set_refresh_hz(60).set_vblank_time(1000);
        // add_screen has already set the raster type, so set_type has to come after it to make
        // this a vector screen.
        add_screen(config, "vec", 64, 48).set_refresh_hz(50).set_type(SCREEN_TYPE_VECTOR);
    }
    // Speakers stand before and after the CPU and the silent device, so a listing that gathers
    // chips by kind instead of walking the tree would show a different order.
    void chips(machine_config &config)
    {
        config.add_device(SPEAKER.create(config, "aspk", this, 0), this);
        config.add_device(RIG_EXEC.create(config, "maincpu", this, 1000000), this);
        config.add_device(XML_SILENT.create(config, "silent", this, 0), this);
        config.add_device(SPEAKER.create(config, "spk2", this, 0), this);
    }
    void slots(machine_config &config)
    {
        test_slot_device::add(config, "slot", "card");
        test_slot_device::add(config, "fixed", "bus", true);
        // xml_image_device has no device type of its own and inherits its base's constructors, so
        // it is built directly with make_unique instead of through a type's create. The cast to a
        // reference throws if the device is of another class.
        auto &cart = dynamic_cast<test_image_device &>(
            config.add_device(std::make_unique<xml_image_device>(config, "cart", this, 0), this));
        cart.set_interface("xm_cart");
        cart.set_must_be_loaded(true);
        dynamic_cast<test_image_device &>(*config.device_add("rom", TEST_IMAGE_DEVICE, 0)).set_user_loadable(false);
        // The ampersand in the filter is a markup character, so it has to be escaped when written
        // to XML.
        dynamic_cast<software_list_device &>(*config.device_add("swlist", SOFTWARE_LIST, 0))
            .set_original("xmlist")
            .set_filter("a&b");
        dynamic_cast<software_list_device &>(*config.device_add("compat", SOFTWARE_LIST, 0)).set_compatible("other");
    }
    // Two pads after the system's own player-1 button.
    void pads(machine_config &config)
    {
        // The system's button and both pads' fields are all numbered for the first player, so
        // telling the players apart takes the owning device as well as the field.
        raster(config);
        config.add_device(XML_PAD.create(config, "pad1", this, 0), this);
        config.add_device(XML_PAD.create(config, "pad2", this, 0), this);
    }
    // Twelve pads and no port of the system's own: more players than the summary's table holds.
    void cards(machine_config &config)
    {
        raster(config);
        // The tags run from card0 to card11; they must differ because all twelve devices have the
        // same owner.
        for (int i = 0; i < 12; ++i)
            config.add_device(XML_PAD.create(config, util::string_format("card%d", i).c_str(), this, 0), this);
    }
    // RAM whose default is one of the extras, and RAM whose default is not; a second RAM device
    // not tagged "ram" is not listed.
    void ramlisted(machine_config &config)
    {
        raster(config);
        // The default is spelled "1M" and the matching extra "1024K". They are equal as sizes
        // (1024 x 1024 bytes) but not as text, so finding the default among the extras means
        // comparing parsed values.
        dynamic_cast<ram_device &>(config.add_device(RAM.create(config, "ram", this, 0), this))
            .set_default_size("1M")
            .set_extra_options("512K,1024K,2M");
        dynamic_cast<ram_device &>(config.add_device(RAM.create(config, "vram", this, 0), this))
            .set_default_size("64K");
    }
    void ramlast(machine_config &config)
    {
        raster(config);
        // The default is in neither of the extras, and its text holds <, & and >, so it also
        // exercises escaping. The tag has to be "ram" for the device to be listed.
        dynamic_cast<ram_device &>(config.add_device(RAM.create(config, "ram", this, 0), this))
            .set_default_size("4M <&>")
            .set_extra_options("1M,2M");
    }
    // Adds just the derived device. No configuration here adds an XML_ROMDEV, so that type is
    // reached through the parent link of XML_SHARED.
    void shared(machine_config &config) { config.add_device(XML_SHARED.create(config, "shared", this, 0), this); }
    // Three samples devices: own names with a repeat, a shared set with repeats that differ in
    // case, and a second shared set that has no names of its own.
    void samplesets(machine_config &config)
    {
        // The arrays are static so that the pointers given to the devices outlive this call, and
        // each ends in nullptr to mark its length. A first entry starting with * names the shared
        // set and is not a sample: "later" therefore has a set name and no samples.
        static char const *const own[] = {"hit", "boom", "boom", nullptr};
        static char const *const shared[] = {"*shared", "hit", "miss", "hit", "Hit", nullptr};
        static char const *const later[] = {"*other", nullptr};
        // std::pair's deduction turns the arrays into pointers. Without that, their lengths of 4,
        // 6 and 2 would give three different pair types and the braced list would not compile.
        for (auto [tag, names] : {std::pair{"own", own}, std::pair{"shared", shared}, std::pair{"later", later}})
            dynamic_cast<samples_device &>(config.add_device(SAMPLES.create(config, tag, this, 0), this))
                .set_sample_names(names);
    }

    u32 screen_update(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        bitmap.fill(0, cliprect);
        return 0;
    }

private:
    // Sets everything but the refresh rate, which callers must set on the returned screen. Width
    // and height are the total size; the visible area is capped at 64 x 48 with inclusive bounds,
    // so 384 x 264 shows columns 0 to 63 and rows 0 to 47.
    screen_device &add_screen(machine_config &config, char const *tag, int width, int height)
    {
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, tag, this, 0), this));
        screen.set_type(SCREEN_TYPE_RASTER);
        screen.set_screen_update(*this, &xml_state::screen_update, "xml_state::screen_update");
        screen.set_size(width, height);
        screen.set_visarea(0, std::min(width, 64) - 1, 0, std::min(height, 48) - 1);
        return screen;
    }
};

tiny_rom_entry const no_roms[] = {rom_end()};

// Plain files before the BIOS-bound ones; the second BIOS is named after its file.
tiny_rom_entry const xmroms_roms[] = {rom_region("maincpu", 0x20000),
                                      rom_load("plain.bin", 0, 0x8000, H1),
                                      rom_continue(0x8000, 0x8000),
                                      rom_load("twice.bin", 0x10000, 0x4000, H2),
                                      rom_reload(0x14000, 0x4000),
                                      rom_load("nodump.bin", 0x18000, 0x100, "!"),
                                      rom_load("bad.bin", 0x18100, 0x100, H3),
                                      rom_system_bios(1, "b1", "BIOS One"),
                                      rom_load("bios1.bin", 0x19000, 0x100, H4, ROM_BIOS(1)),
                                      rom_load("bios2.bin", 0x19000, 0x100, H5, ROM_BIOS(2)),
                                      rom_system_bios(2, "b2", "BIOS \"Two\""),
                                      rom_default_bios("b2"),
                                      rom_region("a&<b", 0x100),
                                      rom_load("reg.bin", 0, 0x100, H6, ROM_OPTIONAL),
                                      disk_region("disks"),
                                      disk_image("hd", 0, H7, DISK_READONLY),
                                      rom_end()};

// H1 is also the hash of plain.bin in the parent, which is loaded as 0x8000 bytes and continued
// for 0x8000 more. The total is the 0x10000 loaded here in one piece, so the two entries describe
// one file under two names.
tiny_rom_entry const xmclone_roms[] = {rom_region("maincpu", 0x10000), rom_load("renamed.bin", 0, 0x10000, H1),
                                       rom_load("own.bin", 0, 0x100, H8), rom_end()};
// deep.bin has the hash and length of twice.bin, found two levels up in xmroms and not in the
// direct parent xmclone. again.bin matches own.bin, one level up.
tiny_rom_entry const xmclone2_roms[] = {rom_region("maincpu", 0x10000), rom_load("deep.bin", 0, 0x4000, H2),
                                        rom_load("again.bin", 0, 0x100, H8), rom_end()};

// A digital port, and one of two analog fields whose tag holds markup.
void xmports_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // Fields go to the port allocated last, so the order of this chain decides ownership. The two
    // analog fields share a port on separate bytes, masks 0xff and 0xff00, each with its default
    // at the middle of its byte.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("IN0")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01, "Button")
        .port_alloc("AN&<1")
        .field_alloc(IPT_PADDLE, 0x80, 0xff, "Paddle")
        .field_alloc(IPT_AD_STICK_X, 0x8000, 0xff00, "Stick");
}

void xmpads_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf).port_alloc("IN0").field_alloc(IPT_BUTTON1, 0, 0x01, "Fire");
}

// Three players' controls, coins, service and tilt, switches with conditions, an adjuster.
void xminput_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer c(owner, portlist, errorbuf);
    // Adds to whichever port was allocated last, so port_alloc must come first. Players count from
    // 0 here. The directions take masks 0x01 to 0x08, which is why the buttons beside them start
    // at 0x10.
    auto joystick = [&c](u8 player, u8 way, bool horizontal)
    {
        c.field_alloc(IPT_JOYSTICK_UP, 0, 0x01).field_set_player(player).field_set_way(way);
        c.field_alloc(IPT_JOYSTICK_DOWN, 0, 0x02).field_set_player(player).field_set_way(way);
        if (horizontal)
        {
            c.field_alloc(IPT_JOYSTICK_LEFT, 0, 0x04).field_set_player(player).field_set_way(way);
            c.field_alloc(IPT_JOYSTICK_RIGHT, 0, 0x08).field_set_player(player).field_set_way(way);
        }
    };
    c.port_alloc("ADJ").field_alloc(IPT_ADJUSTER, 50, 0xff, "Volume");
    c.port_alloc("AN")
        .field_alloc(IPT_PADDLE, 0x80, 0xff, "Paddle")
        .field_set_min_max(0, 255)
        .field_set_sensitivity(30)
        .field_set_delta(10)
        .field_set_flags(ioport_field::ANALOG_FLAG_REVERSE);
    c.port_alloc("CFG").field_alloc(IPT_CONFIG, 0, 0x01, "Mode").setting_alloc(0, "A").setting_alloc(1, "B");
    // Value 2 has two names, "3" and "3 Again", and is also the default, so a lookup by value
    // matches twice. The first condition holds while CFG bit 0 is not 1, the second while the
    // Lives bits equal 2; with the defaults (CFG 0, DSW 0x02) both are true. Conditions refer to
    // ports by tag, so renaming CFG or DSW means changing them too.
    c.port_alloc("DSW")
        .field_alloc(IPT_DIPSWITCH, 0x02, 0x03, "Lives")
        .field_set_diplocation("SW1:1,!2")
        .setting_alloc(0, "1")
        .setting_alloc(1, "2")
        .setting_alloc(2, "3")
        .setting_alloc(2, "3 Again")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x0c, "Bonus")
        .set_condition(ioport_condition::NOTEQUALS, "CFG", 0x01, 0x01)
        .setting_alloc(0x00, "None")
        .setting_alloc(0x04, "Some")
        .set_condition(ioport_condition::EQUALS, "DSW", 0x03, 0x02);
    c.port_alloc("P1");
    joystick(0, 8, true);
    c.field_alloc(IPT_BUTTON1, 0, 0x10).field_alloc(IPT_BUTTON2, 0, 0x20);
    c.port_alloc("P2");
    joystick(1, 4, true);
    c.field_alloc(IPT_BUTTON1, 0, 0x10).field_set_player(1);
    c.field_alloc(IPT_BUTTON2, 0, 0x20).field_set_player(1);
    c.field_alloc(IPT_BUTTON3, 0, 0x40).field_set_player(1).field_set_flags(ioport_field::FIELD_FLAG_OPTIONAL);
    // The third player's controls are spread over two ports with the buttons first, so they have
    // to be gathered by player and not by port. Both ports can start at mask 0x01 because masks
    // matter just within a port.
    c.port_alloc("P3BTN");
    c.field_alloc(IPT_BUTTON1, 0, 0x01).field_set_player(2);
    c.field_alloc(IPT_BUTTON2, 0, 0x02).field_set_player(2);
    c.port_alloc("P3JOY");
    // Up and down alone, though the way value is still 8.
    joystick(2, 8, false);
    // Coin 1 and coin 3 without coin 2: the number of coin fields is two while the highest coin
    // number is three.
    c.port_alloc("SYS")
        .field_alloc(IPT_COIN1, 0, 0x01)
        .field_alloc(IPT_COIN3, 0, 0x02)
        .field_alloc(IPT_SERVICE, 0, 0x04)
        .field_alloc(IPT_TILT, 0, 0x08);
}

// Turns a configuration method into the plain function pointer that game_driver stores, with one
// instantiation per method.
template <void (xml_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<xml_state, Config>;

} // namespace

} // namespace zelk::test

using zelk::test::creator;
using zelk::test::xml_state;

namespace
{
constexpr machine_flags::type ARCADE = machine_flags::TYPE_ARCADE;
}

// Name becomes part of two identifiers and, as a string, the short name. Roms gets the
// zelk::test:: prefix here, but Ports is passed whole because it may be nullptr. Trailing
// arguments are the missing and then the imperfect features, and __VA_OPT__ adds the comma when
// there are some. A const object at namespace scope is local to its file unless declared extern
// before, so a new system also needs its line in xmlsystems.h.
#define XML_SYSTEM_PORTS(Name, Parent, Year, FullName, Config, Ports, Roms, Flags, ...)                                \
    DEFINE_DRIVER_TYPE(XML_##Name##_TYPE, xml_state, #Name, FullName __VA_OPT__(, ) __VA_ARGS__);                      \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        XML_##Name##_TYPE, Parent, Year, "Test", creator<&xml_state::Config>, Ports, nullptr, zelk::test::Roms,        \
            nullptr, nullptr, Flags, #Name                                                                             \
    }
#define XML_SYSTEM(Name, Parent, Year, FullName, Config, Roms, Flags, ...)                                             \
    XML_SYSTEM_PORTS(Name, Parent, Year, FullName, Config, nullptr, Roms, Flags __VA_OPT__(, ) __VA_ARGS__)

XML_SYSTEM(xmyear1, "0", "199?", "Year With Question Mark", raster, no_roms, ARCADE);
XML_SYSTEM(xmyear2, "0", "1990s", "Year With Letter", raster, no_roms, ARCADE);
XML_SYSTEM(xmyear3, "0", "", "Empty Year", raster, no_roms, ARCADE);
XML_SYSTEM(xmmech, "0", "2024", "Mechanical", raster, no_roms, ARCADE | machine_flags::MECHANICAL);
XML_SYSTEM(xmsound, "0", "2024", "Imperfect Sound", raster, no_roms, ARCADE | machine_flags::SUPPORTS_SAVE,
           device_feature::NONE, device_feature::SOUND);
XML_SYSTEM(xmprot, "0", "2024", "Imperfect Protection", raster, no_roms, ARCADE, device_feature::NONE,
           device_feature::PROTECTION);
// Sound counts twice here: the mute device declares it missing, while the system itself declares
// it imperfect along with timing. A listing has to keep the device's own features apart from the
// system's overall state.
XML_SYSTEM(xmfeat, "0", "2024", "Own And Overall Features", feat, no_roms,
           ARCADE | machine_flags::NOT_WORKING | machine_flags::NO_COCKTAIL | machine_flags::UNOFFICIAL,
           device_feature::NONE, device_feature::SOUND | device_feature::TIMING);
XML_SYSTEM(xmroms, "0", "2024", "ROM List", raster, xmroms_roms, ARCADE);
// The parent is given by short name, and "0" stands for none. xmclone2 names xmclone, itself a
// clone, which makes a chain of three.
XML_SYSTEM(xmclone, "xmroms", "2024", "ROM List Clone", raster, xmclone_roms, ARCADE);
XML_SYSTEM(xmclone2, "xmclone", "2024", "ROM List Clone Of Clone", raster, xmclone2_roms, ARCADE);
XML_SYSTEM(xmdisplay, "0", "2024", "Screens", display, no_roms, ARCADE);
XML_SYSTEM(xmchips, "0", "2024", "Chips", chips, no_roms, ARCADE);
XML_SYSTEM_PORTS(xmports, "0", "2024", "Ports", raster, zelk::test::xmports_ports, no_roms, ARCADE);
XML_SYSTEM(xmslots, "0", "2024", "Slots And Media", slots, no_roms, ARCADE);
XML_SYSTEM(xmshared, "0", "2024", "Shared Device ROMs", shared, no_roms, ARCADE);
XML_SYSTEM_PORTS(xminput, "0", "2024", "Input Summary", raster, zelk::test::xminput_ports, no_roms, ARCADE);
XML_SYSTEM_PORTS(xmpads, "0", "2024", "Pads", pads, zelk::test::xmpads_ports, no_roms, ARCADE);
XML_SYSTEM(xmcards, "0", "2024", "Twelve Cards", cards, no_roms, ARCADE);
XML_SYSTEM(xmram, "0", "2024", "RAM Options", ramlisted, no_roms, ARCADE);
XML_SYSTEM(xmramlast, "0", "2024", "RAM Default Last", ramlast, no_roms, ARCADE);
XML_SYSTEM(xmsamples, "0", "2024", "Samples", samplesets, no_roms, ARCADE);
// The full name contains &, <, > and double quotes, so it needs escaping wherever it is written.
XML_SYSTEM(xm_amp, "0", "2024", "Marks & <\"Quotes\">", raster, no_roms, ARCADE);
