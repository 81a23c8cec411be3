/*
 * Defines a driver whose machine start fetches two disks from the ROM loader by tag and prints a
 * digest of each, after an optional write to the hard disk. The ROM rows ask for the disks by hash
 * strings built just above them. The write comes before the digests, so the line printed for the
 * hard disk reflects the changed sector.
 */
#include "chdsystems.h"

#include "romsystems.h"

#include "lib/util/chd.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/romload.h"

#include <algorithm>
#include <vector>

namespace zelk::test
{

char const CHDSYS_HD_SHA1[] = "001274070e528f70ce728256224fcb3b24354ef6";
char const CHDSYS_CD_SHA1[] = "b6c342aca762c78f56ad9a93e963e0f716de7839";

options_entry const chdsys_options[] = {
    {nullptr, nullptr, core_options::option_type::HEADER, "CHDSYS OPTIONS"},
    {"chdsys_write", "0", core_options::option_type::BOOLEAN, "write sector 100 of chdsys's hard disk"},
    {nullptr, nullptr, core_options::option_type::INVALID, nullptr}};

namespace
{

class chd_state : public rom_state
{
public:
    using rom_state::rom_state;

    void chd_config(machine_config &config) { rom_config(config); }

protected:
    void machine_start() override
    {
        rom_state::machine_start();
        auto const entry = machine().options().get_entry("chdsys_write");
        // An option that isn't registered or has no value counts as off, as does any text other
        // than "1".
        if (entry && entry->value() && std::string_view(entry->value()) == "1")
        {
            chd_file *const disk = machine().rom_load().get_disk_handle(":hd");
            if (!disk)
                throw emu_fatalerror("chdsys: no disk hd");
            std::vector<std::uint8_t> sector(512);
            // The pattern repeats every 256 bytes, because the cast keeps the low eight bits:
            // bytes 0 and 256 are both 0xa5, and byte 1 is 0xa4.
            for (std::size_t i = 0; i < sector.size(); ++i)
                sector[i] = std::uint8_t(0xa5 ^ i);
            if (std::error_condition const err = disk->write_bytes(100 * 512, sector.data(), 512); err)
                throw emu_fatalerror("chdsys: %s", err.message());
        }
        for (char const *tag : {"hd", "cd"})
            osd_printf_info("chdsys %s %s\n", tag, data_sha1(tag).as_string());
    }

private:
    // Hashes the data as the disk presents it, hunk by hunk, so one hunk is held in memory at a
    // time.
    util::sha1_t data_sha1(char const *tag)
    {
        chd_file *const disk = machine().rom_load().get_disk_handle(std::string(":") + tag);
        if (!disk)
            throw emu_fatalerror("chdsys: no disk %s", tag);
        util::sha1_creator sha;
        std::vector<std::uint8_t> hunk(disk->hunk_size());
        std::uint64_t remaining = disk->logical_size();
        for (std::uint32_t h = 0; h < disk->hunk_count(); ++h)
        {
            if (std::error_condition const err = disk->read_hunk(h, hunk.data()); err)
                throw emu_fatalerror("chdsys: %s", err.message());
            // The last hunk may reach past the logical end, and that excess stays out of the
            // digest. With 4,096-byte hunks and 10,000 bytes of data, the appends take 4,096,
            // 4,096 and 1,808 bytes.
            std::uint32_t const bytes = std::uint32_t(std::min<std::uint64_t>(remaining, hunk.size()));
            sha.append(hunk.data(), bytes);
            remaining -= bytes;
        }
        return sha.finish();
    }
};

// The rows below are given pointers into these two strings, so the strings must be defined above
// them, as objects in one file are initialised in order, and must not change afterwards.
std::string const hd_hash = std::string("S") + CHDSYS_HD_SHA1;
std::string const cd_hash = std::string("S") + CHDSYS_CD_SHA1;

tiny_rom_entry const chdsys_rows[] = {disk_region("hd"), disk_image("hd", 0, hd_hash.c_str()), disk_region("cd"),
                                      disk_image("cd", 0, cd_hash.c_str(), DISK_READONLY), rom_end()};

constexpr auto chd_creator = &emu::detail::driver_machine_creator<chd_state, &chd_state::chd_config>;

} // anonymous namespace

} // namespace zelk::test

DEFINE_DRIVER_TYPE(CHDSYS_TYPE, zelk::test::chd_state, "chdsys", "CHD Test System");

game_driver const driver_chdsys{CHDSYS_TYPE,
                                "0",
                                "2024",
                                "Rig",
                                zelk::test::chd_creator,
                                nullptr,
                                nullptr,
                                zelk::test::chdsys_rows,
                                nullptr,
                                nullptr,
                                machine_flags::TYPE_OTHER,
                                "chdsys"};
