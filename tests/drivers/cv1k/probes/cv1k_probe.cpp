// The CV1000 board's probe: a program built like zelk over the homebrew test records, running one
// of them with the zelk options it is given until N frames have passed.
//
//   cv1k_probe SYSTEM FRAMES OUTDIR [options...]
//
// At frame N it writes OUTDIR/screen.ppm (the visible area, RGB from bits 23-0),
// OUTDIR/target.ppm (the host's first target's latest primitive list, drawn by the software
// renderer at the target's size; under -video none the target is at its minimum size) and
// OUTDIR/mailbox.txt (the mailbox as key=value lines, read through the program space), then ends
// the run. "-seconds_to_run" stays a backstop only. With ZELK_PROBE_SILENT_DEBUGGER set, the
// host's debugger front end is off: under -debug the machine stops at its first instruction and
// nothing ever resumes it. The clock starts at the board tests' base time, 2024-02-29 23:59:58
// UTC (run it with TZ=UTC). A file it cannot write, a run that ends before frame N and an
// exception end it with a non-zero code and a line on standard error.
#include "osd/sdl/winentry.h"
#include "osd/sdl/winmain.h"

#include "tests/drivers/cv1k/cv1ktest_sets.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendersw.h"
#include "emu/screen.h"
#include "frontend/zelkmgr.h"

#include "tests/support/probemain.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr std::time_t BASE_TIME = 1709251198;

// Each file written, or a line on standard error.
bool written(std::ofstream &file, std::string const &path)
{
    file.close();
    if (file)
        return true;
    osd_printf_error("cv1k_probe: cannot write %s\n", path);
    return false;
}

bool write_ppm(std::string const &path, std::vector<u32> const &pixels, int width, int height)
{
    std::ofstream ppm(path, std::ios::binary);
    ppm << "P6\n" << width << ' ' << height << "\n255\n";
    for (u32 const pixel : pixels)
    {
        char const rgb[3] = {char((pixel >> 16) & 0xff), char((pixel >> 8) & 0xff), char(pixel & 0xff)};
        ppm.write(rgb, 3);
    }
    return written(ppm, path);
}

bool write_target(osd_interface &osd, std::string const &folder)
{
    auto *const host = dynamic_cast<windows_osd_interface *>(&osd);
    if (!host || host->targets().empty() || !host->latest_list(0))
    {
        osd_printf_error("cv1k_probe: the host's first target has no list to draw\n");
        return false;
    }
    render_target const &target = *host->targets()[0];
    render_primitive_list &list = *host->latest_list(0);
    int const width = target.width(), height = target.height();
    std::vector<u32> pixels(std::size_t(width) * height, 0);
    list.acquire_lock();
    software_renderer_nearest::draw_primitive_list(list, pixels.data(), width, height, u32(width));
    list.release_lock();
    return write_ppm(folder + "/target.ppm", pixels, width, height);
}

bool write_outputs(running_machine &machine, std::string const &folder)
{
    bool ok = true;
    screen_device *screen = nullptr;
    for (device_t &device : device_enumerator(machine.root_device()))
        if (auto *const s = dynamic_cast<screen_device *>(&device); s && !screen)
            screen = s;
    if (screen)
    {
        rectangle const &area = screen->visible_area();
        int const width = area.width(), height = area.height();
        std::vector<u32> pixels(std::size_t(width) * height);
        if (screen->pixels(pixels.data(), pixels.size()))
            ok = write_ppm(folder + "/screen.ppm", pixels, width, height);
        else
        {
            osd_printf_error("cv1k_probe: the screen's pixels cannot be read\n");
            ok = false;
        }
    }
    address_space &program =
        *dynamic_cast<device_memory_interface &>(*machine.root_device().subdevice("maincpu")).space_ptr(0);
    std::string const mailbox_path = folder + "/mailbox.txt";
    std::ofstream mailbox(mailbox_path);
    for (unsigned i = 0; i < cv1ktest::mailbox_entry_count; ++i)
    {
        cv1ktest::mailbox_entry const &entry = cv1ktest::mailbox_entries[i];
        mailbox << entry.name << '='
                << util::string_format("%08x", program.read_dword(cv1ktest::mailbox_base + entry.offset)) << '\n';
    }
    return written(mailbox, mailbox_path) && ok;
}

int probe_frontend(emu_options &options, osd_interface &osd, std::vector<std::string> &args)
{
    std::optional<std::string> const system =
        zelk::test::take_probe_argument(args, "cv1k_probe", "SYSTEM FRAMES OUTDIR");
    std::optional<std::string> const frames_text =
        system ? zelk::test::take_probe_argument(args, "cv1k_probe", "SYSTEM FRAMES OUTDIR") : std::nullopt;
    std::optional<std::string> const folder =
        frames_text ? zelk::test::take_probe_argument(args, "cv1k_probe", "SYSTEM FRAMES OUTDIR") : std::nullopt;
    if (!folder)
        return 1;
    long const frames = std::strtol(frames_text->c_str(), nullptr, 10);
    if (frames <= 0)
    {
        osd_printf_error("cv1k_probe: FRAMES must be a positive count\n");
        return 1;
    }

    running_machine::set_base_time_override(BASE_TIME);
    long seen = 0;
    bool outputs_written = false;
    // A host whose debugger front end never runs: a machine stopped in the debugger stays so.
    bool const silent_debugger = std::getenv("ZELK_PROBE_SILENT_DEBUGGER") != nullptr;
    zelk_machine_manager::set_machine_hook(
        [&](running_machine &machine)
        {
            seen = 0;
            if (silent_debugger)
                machine.debug_flags &= ~DEBUG_FLAG_OSD_ENABLED;
            machine.add_notifier(MACHINE_NOTIFY_FRAME,
                                 machine_notify_delegate(
                                     [&machine, &osd, &seen, &outputs_written, frames, &folder]
                                     {
                                         // Frames of the running machine: the interface draws a few while
                                         // the machine starts.
                                         if (machine.phase() == machine_phase::RUNNING && ++seen == frames)
                                         {
                                             bool const outputs = write_outputs(machine, *folder);
                                             outputs_written = write_target(osd, *folder) && outputs;
                                             machine.schedule_exit();
                                         }
                                     }));
        });
    int const result = zelk::test::run_probe_body(
        [&]
        {
            options.parse_command_line(args, OPTION_PRIORITY_CMDLINE);
            options.set_system_name(*system);
            return zelk::test::execute_machine_manager(options, osd);
        },
        true);
    zelk_machine_manager::set_machine_hook(nullptr);
    if (result != 0)
        return result;
    if (seen < frames)
    {
        osd_printf_error("cv1k_probe: the run ended after %d of %d frames\n", seen, frames);
        return 1;
    }
    return outputs_written ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, probe_frontend);
}
