// A program built like zelk over one system, "flashprobe": a full-size serial flash ":game"
// over a 138,412,032-byte "game" region and an RTC9701 ":eeprom". The NVRAM scripts run it as a
// real process, so the files are loaded, kept and written as the program does it.
//
// flash_probe IMAGE OPS [options...]
//   IMAGE  a file of the region's size copied into the region before the NVRAM files load
//          ("-": the region keeps its 0xFF fill)
//   OPS    operations separated by ",", one per millisecond of emulated time from 1 ms after
//          the reset, then the run exits ("-": none):
//            pN=FILE   program page N with the file's 2,112 bytes
//            eN        erase page N
//            wN=HEX    write EEPROM word N
//            dump=FILE write the region to the file
//            save, load   save or load the state "slot"
#include "osd/sdl/winentry.h"

#include "devices/machine/serflash/serflash.h"
#include "devices/machine/rtc9701/rtc9701.h"

#include "emu/driver.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/memory/memdelegate.h"
#include "emu/romentry.h"
#include "emu/schedule.h"
#include "frontend/zelkmgr.h"

#include "tests/support/probemain.h"
#include "tests/support/rtcbang.h"

#include "lib/osdcore/osdoutput.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr u32 REGION_BYTES = 0x8400000;
constexpr u32 PAGE_BYTES = 2112;

std::string s_image;
std::vector<std::string> s_ops;

std::vector<u8> read_whole(std::string const &path, std::size_t expected)
{
    std::vector<u8> bytes(expected);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || std::fread(bytes.data(), 1, expected, file.get()) != expected || std::fgetc(file.get()) != EOF)
        throw emu_fatalerror("flash_probe: %s is not a file of %u bytes\n", path, unsigned(expected));
    return bytes;
}

class probe_state : public driver_device
{
public:
    probe_state(machine_config const &mconfig, device_type type, char const *tag) : driver_device(mconfig, type, tag) {}

    void probe_config(machine_config &config)
    {
        config.device_add("game", SERFLASH, 0);
        config.device_add("eeprom", RTC9701, 32768);
    }
    void probe_init() {}

protected:
    // After every device started, before the NVRAM files load: the ROM image.
    void machine_start() override
    {
        memory_region &region = *memregion("game");
        if (s_image != "-")
        {
            std::vector<u8> const image = read_whole(s_image, region.bytes());
            std::copy(image.begin(), image.end(), region.base());
        }
        m_timer = machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(probe_state::step), this));
        m_timer->adjust(attotime::from_msec(1), 0, attotime::from_msec(1));
    }

private:
    void step(s32)
    {
        if (m_next == s_ops.size())
        {
            m_timer->adjust(attotime::never);
            machine().schedule_exit();
            return;
        }
        run(s_ops[m_next++]);
    }

    void run(std::string const &op)
    {
        serflash_device &flash = *dynamic_cast<serflash_device *>(subdevice("game"));
        rtc9701_device &rtc = *dynamic_cast<rtc9701_device *>(subdevice("eeprom"));
        std::string::size_type const equals = op.find('=');
        std::string const value = equals == std::string::npos ? std::string() : op.substr(equals + 1);
        flash.flash_enab_w(1);
        if (op[0] == 'p' || op[0] == 'e')
        {
            u32 const page =
                u32(std::stoul(op.substr(1, equals == std::string::npos ? std::string::npos : equals - 1)));
            if (op[0] == 'p')
            {
                std::vector<u8> const bytes = read_whole(value, PAGE_BYTES);
                flash.flash_cmd_w(0x80);
                for (u8 b : {u8(0), u8(0), u8(page), u8(page >> 8)})
                    flash.flash_addr_w(b);
                for (u8 b : bytes)
                    flash.flash_data_w(b);
                flash.flash_cmd_w(0x10);
            }
            else
            {
                flash.flash_cmd_w(0x60);
                flash.flash_addr_w(u8(page));
                flash.flash_addr_w(u8(page >> 8));
                flash.flash_cmd_w(0xd0);
            }
        }
        else if (op[0] == 'w')
        {
            zelk::test::rtc_bitbang bang(
                {[&rtc](int level) { rtc.write_bit(level); }, [&rtc](int level) { rtc.set_clock_line(level); },
                 [&rtc](int level) { rtc.set_cs_line(level); }, [&rtc] { return rtc.read_bit(); }});
            bang.eeprom_write(unsigned(std::stoul(op.substr(1, equals - 1))), u16(std::stoul(value, nullptr, 16)));
        }
        else if (op.starts_with("dump="))
        {
            memory_region &region = *memregion("game");
            std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(value.c_str(), "wb"), &std::fclose);
            if (!file || std::fwrite(region.base(), 1, region.bytes(), file.get()) != region.bytes())
                throw emu_fatalerror("flash_probe: cannot write %s\n", value);
        }
        else if (op == "save")
            machine().schedule_save("slot");
        else if (op == "load")
            machine().schedule_load("slot");
        else
            throw emu_fatalerror("flash_probe: unknown operation %s\n", op);
    }

    emu_timer *m_timer = nullptr;
    std::size_t m_next = 0;
};

tiny_rom_entry const probe_roms[] = {rom_region("game", REGION_BYTES, ROMREGION_ERASEFF), rom_end()};
constexpr auto probe_creator = &emu::detail::driver_machine_creator<probe_state, &probe_state::probe_config>;
constexpr auto probe_initialiser = &emu::detail::driver_init_function<probe_state, &probe_state::probe_init>;

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    std::optional<std::string> const image = zelk::test::take_probe_argument(args, "flash_probe", "IMAGE OPS");
    std::optional<std::string> const ops =
        image ? zelk::test::take_probe_argument(args, "flash_probe", "IMAGE OPS") : std::nullopt;
    if (!ops)
        return 1;
    s_image = *image;
    s_ops.clear();
    if (*ops != "-")
    {
        std::istringstream list(*ops);
        for (std::string op; std::getline(list, op, ',');)
            if (!op.empty())
                s_ops.push_back(op);
    }
    return zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name("flashprobe");
            return zelk::test::execute_machine_manager(options, osd);
        },
        true);
}

} // namespace

DEFINE_DRIVER_TYPE(FLASHPROBE_TYPE, probe_state, "flashprobe", "Serial Flash Probe");
extern game_driver const driver_flashprobe;
game_driver const driver_flashprobe{FLASHPROBE_TYPE,
                                    "0",
                                    "2024",
                                    "Rig",
                                    probe_creator,
                                    nullptr,
                                    probe_initialiser,
                                    probe_roms,
                                    nullptr,
                                    nullptr,
                                    machine_flags::TYPE_OTHER | machine_flags::SUPPORTS_SAVE,
                                    "flashprobe"};

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
