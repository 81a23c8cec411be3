#include "auditsystems.h"

#include "driver.h"
#include "mconfig.h"
#include "romentry.h"
#include "samples.h"

#include <stdexcept>

namespace zelk::test
{

namespace
{

constexpr char HA[] = "Rf923f321Sea4e5a663773bbd02369df3264d95bf64c8c7d63";
constexpr char HB[] = "R7aa2617cSe6bd9cb52de4e9f8405f13fc8522d3c0a09fd4f2";
constexpr char HOPT[] = "Re2dcde2fS8cc8d9e0197078c95267681b450e0b2fb88a0658";
constexpr char HC[] = "R8d6fe761S7c99da1d148a30edc28c33f6f7f24b1628c50c03";
constexpr char HC2[] = "R2bb90ef5S7714a113af7d4a57c0fb88f7d06592480f90b886";
constexpr char HDEV[] = "R42c8199cSb8cb8874fffe10855392e5c1c52550cdca4a9605";
constexpr char HBD[] = "R911e69d0S485575534bae33b083cd71fac9b12fe321ce87cd^";
constexpr char HG[] = "R54ade13bS9c606d44c33645c360a1b057d0d4ff606a90dec0";

// A device with a ROM of its own, and one without.
class audit_romdev_device : public device_t
{
public:
    audit_romdev_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
    tiny_rom_entry const *device_rom_region() const override;
};

class audit_plain_device : public device_t
{
public:
    audit_plain_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
};

} // namespace

} // namespace zelk::test

DEFINE_DEVICE_TYPE(AUDIT_ROMDEV, zelk::test::audit_romdev_device, "arom", "Audit ROM Device")
DEFINE_DEVICE_TYPE(AUDIT_PLAIN, zelk::test::audit_plain_device, "aplain", "Audit Plain Device")

namespace zelk::test
{

namespace
{

tiny_rom_entry const romdev_roms[] = {rom_region("dev", 0x40), rom_load("dev.bin", 0, 0x40, HDEV), rom_end()};

audit_romdev_device::audit_romdev_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, AUDIT_ROMDEV, tag, owner, clock)
{
}

tiny_rom_entry const *audit_romdev_device::device_rom_region() const { return romdev_roms; }

audit_plain_device::audit_plain_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, AUDIT_PLAIN, tag, owner, clock)
{
}

char const *const sample_names[] = {"*ashared", "s1", "s2", nullptr};

class audit_state : public driver_device
{
public:
    using driver_device::driver_device;

    void plain(machine_config &) {}
    void with_device(machine_config &config) { config.add_device(AUDIT_ROMDEV.create(config, "arom", this, 0), this); }
    void with_samples(machine_config &config)
    {
        dynamic_cast<samples_device &>(config.add_device(SAMPLES.create(config, "samples", this, 0), this))
                .set_channel_count(1)
                .set_sample_names(sample_names);
    }
};

tiny_rom_entry const no_roms[] = {rom_end()};
tiny_rom_entry const aparent_roms[] = {rom_region("main", 0x1000),
                                       rom_load("a.bin", 0, 0x400, HA),
                                       rom_load("b.bin", 0x400, 0x100, HB),
                                       rom_load("opt.bin", 0x500, 0x40, HOPT, ROM_OPTIONAL),
                                       rom_end()};
tiny_rom_entry const aclone_roms[] = {rom_region("main", 0x1000), rom_load("b.bin", 0x400, 0x100, HB),
                                      rom_load("c.bin", 0x500, 0x100, HC), rom_end()};
tiny_rom_entry const aclone2_roms[] = {rom_region("main", 0x1000), rom_load("c.bin", 0x500, 0x100, HC),
                                       rom_load("c2.bin", 0x600, 0x80, HC2), rom_end()};
tiny_rom_entry const adump_roms[] = {rom_region("main", 0x100), rom_load("nd.bin", 0, 0x20, "!"),
                                     rom_load("bd.bin", 0x20, 0x20, HBD), rom_end()};
tiny_rom_entry const abios_roms[] = {rom_region("main", 0x100), rom_load("g.bin", 0, 0x40, HG), rom_end()};

template <void (audit_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<audit_state, Config>;

} // namespace

std::vector<audit_file> const &audit_files()
{
    static std::vector<audit_file> const files{{"a.bin", 0x400, HA},  {"b.bin", 0x100, HB},    {"opt.bin", 0x40, HOPT},
                                               {"c.bin", 0x100, HC},  {"c2.bin", 0x80, HC2},   {"dev.bin", 0x40, HDEV},
                                               {"bd.bin", 0x20, HBD}, {"g.bin", 0x40, HG}};
    return files;
}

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

#define AUDIT_SYSTEM(Name, Parent, FullName, Config, Roms, Flags)                                                     \
    DEFINE_DRIVER_TYPE(AUDIT_##Name##_TYPE, audit_state, #Name, FullName);                                              \
    game_driver const driver_##Name{AUDIT_##Name##_TYPE, Parent,  "2024",          "Audit",                             \
                                    creator<&audit_state::Config>, nullptr, nullptr, zelk::test::Roms,                  \
                                    nullptr, nullptr, machine_flags::type(u32(machine_flags::TYPE_ARCADE) | u32(Flags)), #Name}

AUDIT_SYSTEM(aparent, "0", "Audit Parent", with_device, aparent_roms, 0);
AUDIT_SYSTEM(aclone, "aparent", "Audit Clone", with_device, aclone_roms, 0);
AUDIT_SYSTEM(aclone2, "aclone", "Audit Clone Of Clone", with_device, aclone2_roms, 0);
AUDIT_SYSTEM(adump, "0", "Audit Dumps", plain, adump_roms, 0);
AUDIT_SYSTEM(anoroms, "0", "Audit No ROMs", plain, no_roms, 0);
AUDIT_SYSTEM(asamples, "0", "Audit Samples", with_samples, no_roms, 0);
AUDIT_SYSTEM(abios, "0", "Audit BIOS", plain, abios_roms, machine_flags::IS_BIOS_ROOT);
AUDIT_SYSTEM(abiosc, "abios", "Audit BIOS Clone", plain, abios_roms, 0);
