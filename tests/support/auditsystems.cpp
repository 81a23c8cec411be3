/*
 * Defines a small family of emulated systems whose ROMs, disks, devices, samples and software
 * lists cover the cases an audit or a listing has to tell apart. Hash strings are shared between
 * the ROM tables and the table of audit files, so both describe the same contents. Configuration
 * methods of one driver class build the machines, and a macro at the end joins each with a ROM
 * table and a parent. The software list texts come last, and their file names must match the list
 * names the configurations use.
 */
#include "auditsystems.h"

#include "imagedevices.h"
#include "slotdevices.h"

#include "emu/driver.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "devices/sound/samples/samples.h"
#include "emu/softlist_dev.h"

#include <stdexcept>

namespace zelk::test
{

namespace
{

// Hashes in the emulator's compact text form: R is followed by a CRC-32 in eight hex digits, S by
// a SHA-1 in forty. The names here are used both by the ROM tables and by audit_files, so a change
// of contents means changing one constant.
constexpr char HA[] = "Rf923f321Sea4e5a663773bbd02369df3264d95bf64c8c7d63";
constexpr char HB[] = "R7aa2617cSe6bd9cb52de4e9f8405f13fc8522d3c0a09fd4f2";
constexpr char HOPT[] = "Re2dcde2fS8cc8d9e0197078c95267681b450e0b2fb88a0658";
constexpr char HC[] = "R8d6fe761S7c99da1d148a30edc28c33f6f7f24b1628c50c03";
constexpr char HC2[] = "R2bb90ef5S7714a113af7d4a57c0fb88f7d06592480f90b886";
constexpr char HDEV[] = "R42c8199cSb8cb8874fffe10855392e5c1c52550cdca4a9605";
// The trailing ^ is part of the string and marks the dump as bad, while the hashes before it still
// apply.
constexpr char HBD[] = "R911e69d0S485575534bae33b083cd71fac9b12fe321ce87cd^";
constexpr char HDEV2[] = "R0ab00122Saa8baba765df46761573f26b762e75424ab1e765";
// Disk images are identified by SHA-1 alone, so there is no R part.
constexpr char HDISK[] = "S0123456789abcdef0123456789abcdef01234567";
// The binary fuse map of a 16-fuse JEDEC file: count 16, then 0x05 0x0f.
constexpr char HPAL[] = "R402ceb07S47ceff31a4131b555d28eb9c60ee918ec9361f25";
// Has no CRC, so a file can be matched to this entry by SHA-1 but not by CRC.
constexpr char HSONLY[] = "S4388505b9b097027938c2fd64562dc7ef273cb2e";
constexpr char HG[] = "R54ade13bS9c606d44c33645c360a1b057d0d4ff606a90dec0";

// A device with a ROM of its own, and one without.
class audit_romdev_device : public device_t
{
public:
    audit_romdev_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    // device_start is pure virtual in device_t, so even a device with nothing to start has to
    // override it.
    void device_start() override {}
    tiny_rom_entry const *device_rom_region() const override;
};

class audit_romdev2_device : public device_t
{
public:
    audit_romdev2_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
    tiny_rom_entry const *device_rom_region() const override;
};

class audit_plain_device : public device_t
{
public:
    // Does not override device_rom_region, so it adds no ROMs to a system.
    audit_plain_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

} // namespace

} // namespace zelk::test

// The types are defined between the classes, which the macros name, and the constructors, which
// pass the type objects to device_t. The macros stand at global scope, and the qualified names
// still reach the classes because members of an unnamed namespace are visible in the namespace
// around it.
DEFINE_DEVICE_TYPE(AUDIT_ROMDEV, zelk::test::audit_romdev_device, "arom", "Audit ROM Device")
DEFINE_DEVICE_TYPE(AUDIT_ROMDEV2, zelk::test::audit_romdev2_device, "arom2", "Audit Second ROM Device")
DEFINE_DEVICE_TYPE(AUDIT_PLAIN, zelk::test::audit_plain_device, "aplain", "Audit Plain Device")

namespace zelk::test
{

namespace
{

// One file fills the whole region: 0x40 bytes at offset 0. The region belongs to the device, so
// each system containing the device needs dev.bin besides its own ROMs.
tiny_rom_entry const romdev_roms[] = {rom_region("dev", 0x40), rom_load("dev.bin", 0, 0x40, HDEV), rom_end()};

audit_romdev_device::audit_romdev_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, AUDIT_ROMDEV, tag, owner, clock)
{
}

tiny_rom_entry const *audit_romdev_device::device_rom_region() const
{
    return romdev_roms;
}

// Same region name and size as the first device's table but another file and hash, so the two
// devices' needs stay distinguishable.
tiny_rom_entry const romdev2_roms[] = {rom_region("dev", 0x40), rom_load("dev2.bin", 0, 0x40, HDEV2), rom_end()};

audit_romdev2_device::audit_romdev2_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, AUDIT_ROMDEV2, tag, owner, clock)
{
}

tiny_rom_entry const *audit_romdev2_device::device_rom_region() const
{
    return romdev2_roms;
}

// A media device for files ending ".bin" or ".rom".
class audit_image_device : public test_image_device
{
public:
    using test_image_device::test_image_device;
    char const *file_extensions() const noexcept override { return "bin,rom"; }
};

audit_plain_device::audit_plain_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, AUDIT_PLAIN, tag, owner, clock)
{
}

// The entry with the asterisk names an alternative sample set, not a sample, so the list holds two
// samples, s1 and s2. The null pointer ends it.
char const *const sample_names[] = {"*ashared", "s1", "s2", nullptr};

// One driver class serves all the systems. Each public method is a complete machine configuration
// that AUDIT_SYSTEM can name.
class audit_state : public driver_device
{
public:
    using driver_device::driver_device;

    void plain(machine_config &) {}
    void with_device(machine_config &config) { config.add_device(AUDIT_ROMDEV.create(config, "arom", this, 0), this); }
    // The parent holds the shared list "alist" and the compatible "clist"; its clone "alist" too.
    void parent_lists(machine_config &config)
    {
        // Parent and clones all start from this device, so dev.bin is needed by the whole family.
        with_device(config);
        add_list(config, "list", "alist", true);
        add_list(config, "compat", "clist", false);
    }
    void clone_lists(machine_config &config)
    {
        with_device(config);
        add_list(config, "list", "alist", true);
    }
    // A list of that name has no file: it is empty.
    void empty_list(machine_config &config) { add_list(config, "list", "elist", true); }
    // Adds a second ROM device beside the first, so a system using this needs both dev.bin and
    // dev2.bin, and it has no software list.
    void two_devices(machine_config &config)
    {
        with_device(config);
        config.add_device(AUDIT_ROMDEV2.create(config, "arom2", this, 0), this);
    }
    // Clocks, a slot and a media device, for the listings.
    void gadgets(machine_config &config)
    {
        // The owner is given both on creation and to add_device, and the two must agree. Passing
        // &outer for "sub" nests it, giving the full tag ":clk1:sub", while "zero" sits directly
        // under the driver and covers a clock of 0.
        device_t &outer = config.add_device(AUDIT_PLAIN.create(config, "clk1", this, 14'318'181), this);
        config.add_device(AUDIT_PLAIN.create(config, "sub", &outer, 1'500'000), &outer);
        config.add_device(AUDIT_PLAIN.create(config, "zero", this, 0), this);
        test_slot_device::add(config, "slot", nullptr);
        config.add_device(std::make_unique<audit_image_device>(config, "cart", this, 0), this);
    }
    void with_samples(machine_config &config)
    {
        // add_device returns a plain device_t reference, hence the cast before the setters. A cast
        // to the wrong class would throw std::bad_cast.
        dynamic_cast<samples_device &>(config.add_device(SAMPLES.create(config, "samples", this, 0), this))
            .set_channel_count(1)
            .set_sample_names(sample_names);
        // The name holds characters that XML must escape, so a listing that writes it raw would be
        // malformed. It matches the file "a&<l.xml" below.
        add_list(config, "list", "a&<l", true);
    }

private:
    // The tag names the device within the machine, while the name selects the list file: "alist"
    // goes with alist.xml. Two lists in one machine therefore need different tags, as "list" and
    // "compat" have.
    void add_list(machine_config &config, char const *tag, char const *name, bool original)
    {
        auto &list =
            dynamic_cast<software_list_device &>(config.add_device(SOFTWARE_LIST.create(config, tag, this, 0), this));
        if (original)
            list.set_original(name);
        else
            list.set_compatible(name);
    }
};

// The end marker alone is a valid table that asks for no files.
tiny_rom_entry const no_roms[] = {rom_end()};
// The files lie end to end: a.bin at 0 to 0x3ff, b.bin at 0x400 to 0x4ff, and opt.bin at 0x500 to
// 0x53f. The last is optional, so its absence should not count against the set.
tiny_rom_entry const aparent_roms[] = {rom_region("main", 0x1000), rom_load("a.bin", 0, 0x400, HA),
                                       rom_load("b.bin", 0x400, 0x100, HB),
                                       rom_load("opt.bin", 0x500, 0x40, HOPT, ROM_OPTIONAL), rom_end()};
// b.bin has the parent's name and hash, so it is shared with it. c.bin is new in this clone.
tiny_rom_entry const aclone_roms[] = {rom_region("main", 0x1000), rom_load("b.bin", 0x400, 0x100, HB),
                                      rom_load("c.bin", 0x500, 0x100, HC), rom_end()};
// c.bin is shared with aclone, c2.bin is its own, and the disk sits in a region without a size.
// Nothing here repeats a ROM of aparent directly.
tiny_rom_entry const aclone2_roms[] = {rom_region("main", 0x1000),           rom_load("c.bin", 0x500, 0x100, HC),
                                       rom_load("c2.bin", 0x600, 0x80, HC2), disk_region("ide"),
                                       disk_image("adisk", 0, HDISK),        rom_end()};
// The "!" means that no dump exists, so nd.bin has no hash to compare. bd.bin has hashes but
// carries the bad-dump mark.
tiny_rom_entry const adump_roms[] = {rom_region("main", 0x100), rom_load("nd.bin", 0, 0x20, "!"),
                                     rom_load("bd.bin", 0x20, 0x20, HBD), rom_end()};
// The 6 bytes of pal.jed are the size of the binary fuse map, a four-byte count and two bytes of
// fuses, and not that of the JEDEC text. sonly.bin has a SHA-1 but no CRC.
tiny_rom_entry const abios_roms[] = {rom_region("main", 0x100), rom_load("g.bin", 0, 0x40, HG),
                                     rom_load("pal.jed", 0x40, 6, HPAL), rom_load("sonly.bin", 0x80, 0x20, HSONLY),
                                     rom_end()};

// Turns a configuration method into the plain function pointer that a game_driver stores. Each
// method gives its own instantiation, chosen at compile time.
template <void (audit_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<audit_state, Config>;

} // namespace

// Built on the first call and kept until the program ends, so references to its entries stay
// valid. The lengths equal those in the ROM tables. nd.bin, pal.jed, sonly.bin and the disk have
// no entry, so a test wanting them has to supply them itself.
std::vector<audit_file> const &audit_files()
{
    static std::vector<audit_file> const files{{"a.bin", 0x400, HA},  {"b.bin", 0x100, HB},  {"opt.bin", 0x40, HOPT},
                                               {"c.bin", 0x100, HC},  {"c2.bin", 0x80, HC2}, {"dev.bin", 0x40, HDEV},
                                               {"bd.bin", 0x20, HBD}, {"g.bin", 0x40, HG},   {"dev2.bin", 0x40, HDEV2}};
    return files;
}

// The match is exact and case-sensitive. An unknown name throws, so a misspelt name stops the test
// at once instead of yielding an empty entry.
audit_file const &audit_file_named(std::string const &name)
{
    for (audit_file const &file : audit_files())
        if (name == file.name)
            return file;
    throw std::invalid_argument("no audit file " + name);
}

} // namespace zelk::test

using zelk::test::audit_state;
using zelk::test::creator;

// Name serves as an identifier, in the type and driver_ variable, and as the system's short name
// text. Config must be a method of audit_state and Roms a table in zelk::test, since the macro
// adds those qualifiers itself. Flags are combined with the arcade type.
#define AUDIT_SYSTEM(Name, Parent, FullName, Config, Roms, Flags)                                                      \
    DEFINE_DRIVER_TYPE(AUDIT_##Name##_TYPE, audit_state, #Name, FullName);                                             \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        AUDIT_##Name##_TYPE, Parent, "2024", "Audit", creator<&audit_state::Config>, nullptr, nullptr,                 \
            zelk::test::Roms, nullptr, nullptr, machine_flags::type(u32(machine_flags::TYPE_ARCADE) | u32(Flags)),     \
            #Name                                                                                                      \
    }

// A parent of "0" means none. The first three form a chain, aclone2 to aclone to aparent, so a
// search for shared files has more than one level to follow.
AUDIT_SYSTEM(aparent, "0", "Audit Parent", parent_lists, aparent_roms, 0);
AUDIT_SYSTEM(aclone, "aparent", "Audit Clone", clone_lists, aclone_roms, 0);
AUDIT_SYSTEM(aclone2, "aclone", "Audit Clone Of Clone", two_devices, aclone2_roms, 0);
AUDIT_SYSTEM(adump, "0", "Audit Dumps", empty_list, adump_roms, 0);
AUDIT_SYSTEM(anoroms, "0", "Audit No ROMs", gadgets, no_roms, 0);
AUDIT_SYSTEM(asamples, "0", "Audit Samples", with_samples, no_roms, 0);
// The clone uses the same ROM table as its BIOS parent, so all its files are also the parent's.
// The root alone carries the BIOS flag.
AUDIT_SYSTEM(abios, "0", "Audit BIOS", plain, abios_roms, machine_flags::IS_BIOS_ROOT);
AUDIT_SYSTEM(abiosc, "abios", "Audit BIOS Clone", plain, abios_roms, 0);

namespace zelk::test
{

// Pairs a file name with the full text to write into it. There is deliberately no elist.xml, which
// is what makes the list of adump empty.
std::vector<std::pair<std::string, std::string>> const &audit_list_files()
{
    // Each text starts right after the opening parenthesis because nothing, not even a newline,
    // may precede an XML declaration. In item1, i1.bin fills 0 to 0x3f and is reloaded at 0x40.
    // The 0x20 bytes of i2.bin go to every second address from 0x80, the last at 0xbe, so the fill
    // can begin at 0xc0. The reload and fill entries have no name or hash, so they ask for no
    // file. In clist, two parts share s1.bin with different load flags.
    static std::vector<std::pair<std::string, std::string>> const files{
        {"alist.xml",
         R"(<?xml version="1.0"?>
<softwarelist name="alist" description="Audit &amp; List">
	<software name="item1">
		<description>Item &lt;One&gt;</description>
		<year>2024</year>
		<publisher>Pub &amp; Co</publisher>
		<info name="serial" value="A&amp;1"/>
		<sharedfeat name="compat" value="x"/>
		<part name="cart" interface="acart">
			<feature name="pcb" value="p&lt;1"/>
			<dataarea name="rom" size="0x100">
				<rom name="i1.bin" size="0x40" crc="e9ae8dc7" sha1="6c54cf3e711f8a0dc222cc954a74e4edd4acbdd7" offset="0"/>
				<rom size="0x40" offset="0x40" loadflag="reload"/>
				<rom name="i2.bin" size="0x20" crc="aa438864" sha1="7e8d615e7e1735c07e0bc255c92e0ea4ec995b30" offset="0x80" loadflag="load16_byte"/>
				<rom size="0x10" offset="0xc0" loadflag="fill" value="0xff"/>
			</dataarea>
			<diskarea name="cdrom">
				<disk name="idisk" sha1="0123456789abcdef0123456789abcdef01234567" writeable="no"/>
			</diskarea>
		</part>
	</software>
	<software name="item2" cloneof="item1" supported="partial">
		<description>Item Two</description>
		<year>2025</year>
		<publisher>Pub</publisher>
		<part name="cart" interface="acart">
			<dataarea name="rom" size="0x40">
				<rom name="nd.bin" size="0x40" status="nodump"/>
			</dataarea>
		</part>
	</software>
</softwarelist>
)"},
        {"clist.xml",
         R"(<?xml version="1.0"?>
<softwarelist name="clist" description="Compatible">
	<software name="citem" supported="no">
		<description>Disks First</description>
		<year>2024</year>
		<publisher>Pub</publisher>
		<part name="blank" interface="">
			<dataarea name="rom" size="0x20">
				<rom name="s1.bin" size="0x20" crc="d79871f2" sha1="9e7a1b0ffc11b34d48263d6861b94fed6c2fbe75"/>
			</dataarea>
		</part>
		<part name="disk" interface="acart">
			<diskarea name="hd">
				<disk name="cdisk" sha1="0123456789abcdef0123456789abcdef01234567" writeable="yes"/>
			</diskarea>
			<dataarea name="rom" size="0x20">
				<rom name="s1.bin" size="0x20" crc="d79871f2" sha1="9e7a1b0ffc11b34d48263d6861b94fed6c2fbe75" loadflag="load16_word_swap"/>
			</dataarea>
		</part>
	</software>
</softwarelist>
)"},
        {"a&<l.xml",
         R"(<?xml version="1.0"?>
<softwarelist name="a&amp;&lt;l" description="Markup">
	<software name="m1">
		<description>M &amp; 1</description>
		<year>2024</year>
		<publisher>P</publisher>
		<info name="i&lt;n" value="v"/>
		<sharedfeat name="s&amp;f" value="v"/>
		<part name="p" interface="acart">
			<feature name="f&amp;1" value="v"/>
		</part>
	</software>
</softwarelist>
)"},
    };
    return files;
}

} // namespace zelk::test
