/*
 * Defines four small systems, a parent and clone with ROM tables and a parent and clone with disk
 * tables, all run by one driver state. Static settings on that state can replace the ROM table or
 * add to the configuration, and they affect all four systems alike. Once started, a machine ends
 * its own run through a timer. The byte generator and the file lists supply contents, names and
 * sizes for files that the ROM tables load.
 */
#include "romsystems.h"

#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"

namespace zelk::test
{

// Not owned: a table set here must stay alive for as long as a machine may read its rows. Null
// selects the table of the driver itself.
tiny_rom_entry const *rom_state::s_rom_override = nullptr;
std::function<void(machine_config &, device_t &)> rom_state::s_configure;

rom_state::rom_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void rom_state::rom_config(machine_config &config)
{
    if (s_configure)
        s_configure(config, *this);
}

tiny_rom_entry const *rom_state::device_rom_region() const
{
    return s_rom_override ? s_rom_override : driver_device::device_rom_region();
}

void rom_state::machine_start()
{
    // The timer is armed at machine start, so the run asks to exit after one millisecond of
    // emulated time without outside help.
    machine()
        .scheduler()
        .timer_alloc(timer_expired_delegate(&rom_state::exit_expired, "rom_state::exit_expired", this))
        ->adjust(attotime::from_msec(1));
}

void rom_state::exit_expired(s32)
{
    machine().schedule_exit();
}

std::vector<std::uint8_t> rom_file_bytes(std::string const &name, std::size_t size)
{
    // The seed is the plain sum of the characters, so names made of the same characters in another
    // order yield the same bytes.
    unsigned seed = 0;
    for (char const c : name)
        seed += std::uint8_t(c);
    std::vector<std::uint8_t> result(size);
    // The name "a" has seed 97, so byte 0 is 97, byte 1 is 134, and byte 8 is 97 + 296 + 11 = 404,
    // cut to 148. Changing this formula changes the contents that the hashes in the tables are
    // compared with.
    for (std::size_t i = 0; i < size; ++i)
        result[i] = std::uint8_t(seed + i * 37 + (i >> 3) * 11);
    return result;
}

std::vector<std::pair<std::string, std::size_t>> const &tparent_files()
{
    // Sizes are those of the files, not of the regions. a.bin needs 0x50 bytes: 0x20 loaded, 0x20
    // continued and 0x10 ignored; the reload reads the same file again and adds nothing.
    static std::vector<std::pair<std::string, std::size_t>> const files{
        {"p64.bin", 0x20}, {"p16.bin", 0x20}, {"p32.bin", 0x20}, {"w16.bin", 0x40},
        {"ev.bin", 0x20},  {"od.bin", 0x20},  {"a.bin", 0x50}};
    return files;
}

std::vector<std::pair<std::string, std::size_t>> const &tclone_files()
{
    // Holds only the files the clone adds to the parent's rows. n.bin, whose row has "!" in place
    // of hashes, has no entry.
    static std::vector<std::pair<std::string, std::size_t>> const files{
        {"c.bin", 0x20}, {"x.bin", 0x20}, {"o.bin", 0x20}, {"b1.bin", 0x20}, {"b2.bin", 0x20}};
    return files;
}

// Both disk tables use this hash, so the parent's and the clone's disk differ in name only.
char const TDISK_SHA1[] = "S0123456789abcdef0123456789abcdef01234567";

namespace
{

// Rows common to parent and clone, without an end marker so that each table can go on after them.
// In "misc", a.bin lands at 0x00 and 0x40, its first 0x20 bytes again at 0x80, then come the fill
// at 0xc0 and the copy from "maincpu" at 0xd0; the gaps keep the 0xff erase value. In "inter",
// ev.bin takes the even bytes and od.bin the odd ones.
#define PARENT_ROWS                                                                                                    \
    rom_region("maincpu", 0x20, ROMREGION_64BIT | ROMREGION_BE),                                                       \
        rom_load("p64.bin", 0, 0x20, "R285415a1Sf7e47fd071de35c38caad3b885151e62bfbf3bf2"),                            \
        rom_region("r16", 0x20, ROMREGION_16BIT | ROMREGION_BE),                                                       \
        rom_load("p16.bin", 0, 0x20, "R2306612cS9f7a189c73fced9c46cb6d398f5265d49021336f"),                            \
        rom_region("r32", 0x20, ROMREGION_32BIT | ROMREGION_BE),                                                       \
        rom_load("p32.bin", 0, 0x20, "R25ce34c1Sc9940207cdd8c54e304c567d6e864797f22bdccd"), rom_region("swab", 0x40),  \
        rom_load("w16.bin", 0, 0x40, "Rc42adc68S2b0c7575250b02876c83eb98d9c7cfa7b3e92dc5", 0x140),                     \
        rom_region("inter", 0x40),                                                                                     \
        rom_load16_byte("ev.bin", 0, 0x20, "R0eee19f2Sc5fa21f6ea1c4225d99761e6caca36ccd5d10d60"),                      \
        rom_load16_byte("od.bin", 1, 0x20, "R2aff4de7S64e0ad7e462e7a6f2be554c6d8499e20d88582c9"),                      \
        rom_region("misc", 0x100, ROMREGION_ERASEFF),                                                                  \
        rom_load("a.bin", 0, 0x20, "Rbee68a24Sdfd90fe5ca1dbbfc4c620fd68f4e62787d579aad"), rom_continue(0x40, 0x20),    \
        rom_ignore(0x10), rom_reload(0x80, 0x20), rom_fill(0xc0, 0x10, 0x5a), rom_copy("maincpu", 0x8, 0xd0, 0x10)

tiny_rom_entry const tparent_rows[] = {PARENT_ROWS, rom_end()};

// b1.bin and b2.bin share offset 0 of "bios", so the chosen BIOS decides which one is loaded. The
// default "v1" takes b1.bin alone; "v2" takes b2.bin and the n.bin row behind it.
tiny_rom_entry const tclone_rows[] = {
    rom_system_bios(1, "v1", "Version 1"),
    rom_system_bios(2, "v2", "Version 2"),
    rom_default_bios("v1"),
    PARENT_ROWS,
    rom_region("cl", 0x20),
    rom_load("c.bin", 0, 0x20, "Rd956c755Se98c6b3b2076bf5a0a8da87124edff03f63449b7"),
    rom_region("req", 0x20),
    rom_load("x.bin", 0, 0x20, "R5191925aSc65ed73411791e4638d7453b22380326b4030f9d"),
    rom_region("opt", 0x20),
    rom_load("o.bin", 0, 0x20, "R658590c2S3802d0149b4706effdd7c9ccbeb7130dcf8c7c98", ROM_OPTIONAL),
    rom_region("bios", 0x40),
    rom_load("b1.bin", 0, 0x20, "Ra7a07979Sec7d8870e6345c507ebab305fa2f4fa6988694f7", ROM_BIOS(1)),
    rom_load("b2.bin", 0, 0x20, "Rcc52c3deS83244cc3912c9044b9f18db55ed4311a7cdf94c8", ROM_BIOS(2)),
    rom_load("n.bin", 0x20, 0x20, "!", ROM_BIOS(2)),
    rom_end()};

tiny_rom_entry const tdiskp_rows[] = {disk_region("ide"), disk_image("pdisk", 0, TDISK_SHA1), rom_end()};
tiny_rom_entry const tdiskc_rows[] = {disk_region("ide"), disk_image("cdisk", 0, TDISK_SHA1), rom_end()};

constexpr auto rom_creator = &emu::detail::driver_machine_creator<rom_state, &rom_state::rom_config>;

} // anonymous namespace

} // namespace zelk::test

using zelk::test::rom_state;

DEFINE_DRIVER_TYPE(TPARENT_TYPE, rom_state, "tparent", "ROM Test Parent");
DEFINE_DRIVER_TYPE(TCLONE_TYPE, rom_state, "tclone", "ROM Test Clone");
DEFINE_DRIVER_TYPE(TDISKP_TYPE, rom_state, "tdiskp", "Disk Test Parent");
DEFINE_DRIVER_TYPE(TDISKC_TYPE, rom_state, "tdiskc", "Disk Test Clone");

// The object name and the short name at the end both come from Name, so they cannot drift apart.
// Parent is the short name of another system, or "0" for none.
#define ROM_SYSTEM(Name, Type, Parent, Rows)                                                                           \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, Parent, "2024", "Rig", zelk::test::rom_creator, nullptr, nullptr, zelk::test::Rows, nullptr, nullptr,    \
            machine_flags::TYPE_OTHER | machine_flags::NO_SOUND_HW, #Name                                              \
    }

ROM_SYSTEM(tparent, TPARENT_TYPE, "0", tparent_rows);
ROM_SYSTEM(tclone, TCLONE_TYPE, "tparent", tclone_rows);
ROM_SYSTEM(tdiskp, TDISKP_TYPE, "0", tdiskp_rows);
ROM_SYSTEM(tdiskc, TDISKC_TYPE, "tdiskp", tdiskc_rows);
