/*
 * Defines a family of small game drivers that differ in parent, screen type, machine flags and
 * name. Each FE_SYSTEM line ties one fe_state configuration method to a driver, with creator
 * turning the method into the function that builds the machine. The methods add their screens
 * through add_screen, which gives them the same size, refresh rate and drawing callback. The one
 * piece of shared state is the build counter, raised whenever the counted configuration runs.
 */
#include "fesystems.h"

#include "debugrig.h"
#include "runsystems.h"

#include "emu/memory/addrmap.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/screen.h"

#include "lib/util/bitmap.h"

namespace zelk::test
{

// Returns a reference to one process-wide count, so a caller can reset it as well as read it.
int &fecount_builds()
{
    static int count = 0;
    return count;
}

namespace
{

class fe_state : public run_state
{
public:
    using run_state::run_state;

    void raster(machine_config &config) { add_screen(config, "screen", SCREEN_TYPE_RASTER); }
    void vector(machine_config &config) { add_screen(config, "screen", SCREEN_TYPE_VECTOR); }
    void lcd(machine_config &config) { add_screen(config, "screen", SCREEN_TYPE_LCD); }
    // The order matters: the SVG screen is added first, so code that takes the first screen it
    // finds doesn't get the raster one.
    void svg_then_raster(machine_config &config)
    {
        add_screen(config, "svg", SCREEN_TYPE_SVG);
        add_screen(config, "screen", SCREEN_TYPE_RASTER);
    }
    void noscreen(machine_config &) {}
    // The debugger's rig processor over 64 KiB of RAM (all nops), beside a raster screen.
    void debugrig(machine_config &config)
    {
        raster(config);
        // add_device returns a general device; casting to a reference throws std::bad_cast if the
        // type is wrong, rather than yielding a null pointer.
        auto &cpu = dynamic_cast<debug_cpu_device &>(
            config.add_device(DEBUG_CPU.create(config, "maincpu", this, 1'000'000), this));
        // Space 0 alone gets a map; for any other space number the callback adds nothing.
        cpu.m_internal = [](address_map &map, int spacenum)
        {
            if (spacenum == 0)
                map(0, 0xffff).ram();
        };
    }
    // Adds no devices, so counting the builds is its whole effect.
    void counted(machine_config &) { ++fecount_builds(); }

    // Clears just the clip rectangle, leaving the pixels outside it untouched.
    u32 screen_update(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        bitmap.fill(0, cliprect);
        return 0;
    }

private:
    // The visible area's bounds are inclusive, so 0 to 63 and 0 to 47 cover the whole 64 by 48
    // size. Vector, LCD and SVG screens get these settings too.
    void add_screen(machine_config &config, char const *tag, screen_type_enum type)
    {
        auto &screen = dynamic_cast<screen_device &>(config.add_device(SCREEN.create(config, tag, this, 0), this));
        screen.set_type(type);
        screen.set_screen_update(*this, &fe_state::screen_update, "fe_state::screen_update");
        screen.set_size(64, 48);
        screen.set_visarea(0, 63, 0, 47);
        screen.set_refresh_hz(60);
    }
};

// A list holding just the end marker: these systems need no ROM files.
tiny_rom_entry const no_roms[] = {rom_end()};

template <void (fe_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<fe_state, Config>;

} // namespace

} // namespace zelk::test

using zelk::test::creator;
using zelk::test::fe_state;

namespace
{
// Declared outside zelk::test so that the FE_SYSTEM lines, which expand at global scope, can use
// the short name.
constexpr machine_flags::type ARCADE = machine_flags::TYPE_ARCADE;
}

// None has sound hardware. A clone of a clone is valid only through a BIOS root: feclone2's chain
// of parents is febiosc, then febios.
#define FE_SYSTEM(Name, Parent, FullName, Config, Flags)                                                               \
    DEFINE_DRIVER_TYPE(FE_##Name##_TYPE, fe_state, #Name, FullName);                                                   \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        FE_##Name##_TYPE, Parent, "2024", "Test", creator<&fe_state::Config>, nullptr, nullptr, zelk::test::no_roms,   \
            nullptr, nullptr, machine_flags::NO_SOUND_HW | (Flags), #Name                                              \
    }

// A parent of "0" means the system has none; otherwise the string is the parent's short name.
FE_SYSTEM(feparent, "0", "Front End Parent", raster, ARCADE);
FE_SYSTEM(feclone, "feparent", "Front End Clone", raster, ARCADE);
FE_SYSTEM(feclone2, "febiosc", "Front End Clone Of Clone", raster, ARCADE);
// IS_BIOS_ROOT is what makes the chain from feclone2 through febiosc acceptable, so removing it
// would invalidate feclone2.
FE_SYSTEM(febios, "0", "Front End BIOS", raster, ARCADE | machine_flags::IS_BIOS_ROOT);
FE_SYSTEM(febiosc, "febios", "Front End BIOS Clone", raster, ARCADE);
FE_SYSTEM(fevert, "0", "Front End Vertical", raster, ARCADE | machine_flags::ROT90);
FE_SYSTEM(feconsole, "0", "Front End Console", raster, machine_flags::TYPE_CONSOLE);
FE_SYSTEM(fecomputer, "0", "Front End Computer", raster, machine_flags::TYPE_COMPUTER);
FE_SYSTEM(feother, "0", "Front End Other", raster, machine_flags::TYPE_OTHER);
// Passes an orientation but no TYPE_ flag, which is how it differs from feother, whose type is
// given explicitly as TYPE_OTHER.
FE_SYSTEM(fenotype, "0", "Front End Without Type", raster, machine_flags::ROT0);
FE_SYSTEM(fevector, "0", "Front End Vector", vector, ARCADE);
FE_SYSTEM(felcd, "0", "Front End LCD", lcd, ARCADE);
FE_SYSTEM(fesvgrast, "0", "Front End SVG Then Raster", svg_then_raster, ARCADE);
FE_SYSTEM(fenoscreen, "0", "Front End Without Screen", noscreen, ARCADE);
FE_SYSTEM(fecount, "0", "Front End Counted", counted, ARCADE);
// The quotes, ampersand and angle brackets must be escaped when this name is written as XML.
FE_SYSTEM(fespecial, "0", "Front End \"Special\" & <Marks>", raster, ARCADE);
FE_SYSTEM(fedebug, "0", "Front End Debugger Rig", debugrig, ARCADE);
