// The information document written into memory for 600 board-shaped systems, against xmllint
// parsing the same document from a file.
#include "frontend/infoxml.h"

#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/ioport.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"
#include "emu/speaker.h"

#include "tests/support/rigcpu.h"
#include "tests/support/testsystems.h"

#include "bench/support/benchfiles.h"
#include "bench/support/benchsupport.h"

#include "lib/util/bitmap.h"

#include <fstream>
#include <sstream>

namespace
{

// A board-shaped machine for the document to describe: config adds a CPU, a raster screen and a
// mono speaker, and each driver made by BENCH_SYSTEM below goes through it by way of creator.
class bench_state : public zelk::test::rig_state
{
public:
    using rig_state::rig_state;

    void config(machine_config &config)
    {
        config.add_device(RIG_EXEC.create(config, "maincpu", this, 50'000'000), this);
        // The cast to a reference throws std::bad_cast if the created device is not a screen, so
        // the setters below can't run on a wrong type.
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, "screen", this, 0), this));
        screen.set_type(SCREEN_TYPE_RASTER);
        screen.set_screen_update(*this, &bench_state::screen_update, "bench_state::screen_update");
        screen.set_size(384, 264);
        // The limits name the last visible pixel, not the size: 0 to 319 by 0 to 239 is a 320 by
        // 240 picture inside the 384 by 264 total.
        screen.set_visarea(0, 319, 0, 239);
        screen.set_refresh_hz(60);
        config.add_device(SPEAKER.create(config, "mono", this, 0), this);
    }

    // Draws nothing; it is here so that set_screen_update has a member function to bind.
    u32 screen_update(screen_device &, bitmap_rgb32 &, rectangle const &) { return 0; }
};

// Gives each system two ports of 30 fields, 60 fields in all.
void bench_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer ports(owner, portlist, errorbuf);
    for (char const *tag : {"P1", "DSW"})
    {
        ports.port_alloc(tag);
        // The 1 is converted before the shift, so the mask is computed in the port's own value
        // type. Bits 0 to 29 give each field of a port its own mask, from 1 to 0x20000000. The
        // first letter of the tag picks the kind: "DSW" gets switches, "P1" buttons.
        for (int bit = 0; bit < 30; ++bit)
            ports.field_alloc(tag[0] == 'D' ? IPT_DIPSWITCH : IPT_BUTTON1, 0, ioport_value(1) << bit, "Field");
    }
}

// The files fill their regions exactly: the last region takes two of 0x400000 bytes, at 0 and at
// 0x400000, for its 0x800000. rom_end closes the list and must stay last.
tiny_rom_entry const bench_roms[] = {
    rom_region("maincpu", 0x200000),
    rom_load("u4", 0, 0x200000, "R1234abcdS0123456789abcdef0123456789abcdef01234567"),
    rom_region("game", 0x8400000),
    rom_load("u2", 0, 0x8400000, "R2234abcdS1123456789abcdef0123456789abcdef01234567"),
    rom_region("ymz770", 0x800000),
    rom_load("u23", 0, 0x400000, "R3234abcdS2123456789abcdef0123456789abcdef01234567"),
    rom_load("u24", 0x400000, 0x400000, "R4234abcdS3123456789abcdef0123456789abcdef01234567"),
    rom_end()};

constexpr auto creator = &emu::detail::driver_machine_creator<bench_state, &bench_state::config>;

} // namespace

DEFINE_DRIVER_TYPE(BENCH_SYSTEM_TYPE, bench_state, "benchsys", "Benchmark Board System");

// A const object at namespace scope has internal linkage unless it was first declared extern, so
// the declaration lets other source files refer to the driver. BENCH_SYSTEM(abc) would define
// driver_abc with the name string "abc". The macro must be defined before the include below, which
// expands it.
#define BENCH_SYSTEM(Name)                                                                                             \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name{BENCH_SYSTEM_TYPE,                                                                 \
                                    "0",                                                                               \
                                    "2004",                                                                            \
                                    "Bench",                                                                           \
                                    creator,                                                                           \
                                    bench_ports,                                                                       \
                                    nullptr,                                                                           \
                                    bench_roms,                                                                        \
                                    nullptr,                                                                           \
                                    nullptr,                                                                           \
                                    machine_flags::TYPE_ARCADE,                                                        \
                                    #Name};
#include "bench_systems.inc"

namespace
{

// Options and creator are built anew on each call, so their cost is part of the time in
// BM_listxml_memory. BM_xmllint_parse calls the same function for its input.
std::string write_document()
{
    emu_options options;
    info_xml_creator creator(options, true);
    std::ostringstream out;
    creator.output(out, {}, true);
    return out.str();
}

void BM_listxml_memory(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::string const doc = zelk::bench::manual_time(state, write_document);
        benchmark::DoNotOptimize(doc.data());
        // Assigned rather than added, so the counter shows the size of the last document and not a
        // sum over the iterations.
        state.counters["bytes"] = double(doc.size());
    }
}
// The fixed iteration count and the manual time become part of the reported name, which the ratio
// at the end has to spell out in full.
BENCHMARK(BM_listxml_memory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_xmllint_parse(benchmark::State &state)
{
    zelk::bench::scratch_folder folder("zelk_listxml_bench");
    if (!folder.problem.empty())
    {
        state.SkipWithError(folder.problem.c_str());
        return;
    }
    std::string const path = (folder.path / "doc.xml").string();
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // xmllint opens the file. Writing the document stays outside the timed part.
        std::ofstream(path, std::ios::binary) << write_document();
    }
    for (auto _ : state)
    {
        // The time covers starting the process as well as reading and parsing the file; --noout
        // keeps xmllint from printing the tree back.
        int const code =
            zelk::bench::manual_time(state,
                                     [&] {
                                         return zelk::bench::run_program({"xmllint", "--noout", path}, true);
                                     });
        // A non-zero exit code, as for a document that is not well formed, ends the benchmark with
        // an error instead of a time.
        if (code != 0)
        {
            state.SkipWithError("xmllint failed");
            return;
        }
    }
}
BENCHMARK(BM_xmllint_parse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

ZELK_BENCH_RATIO("BM_listxml_memory/iterations:3/manual_time", "BM_xmllint_parse/iterations:3/manual_time", 2.0);

} // namespace
