// The broken front-end systems: each configuration throws a different kind of exception, and
// one system carries a device whose own check always reports an error.
#include "fesystems.h"

#include "runsystems.h"

#include "emu/emucore.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "lib/osdcore/osdoutput.h"

#include <stdexcept>

namespace zelk::test
{

namespace
{

// Starts without doing anything, so its one effect is the error printed by its validity check. The
// class comes first, then its device type at global scope, then the constructor, which needs that
// type's name.
class fe_invalid_device : public device_t
{
public:
    fe_invalid_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_start() override {}
    void device_validity_check(validity_checker &) const override { osd_printf_error("always invalid\n"); }
};

} // namespace

} // namespace zelk::test

DEFINE_DEVICE_TYPE(FE_INVALID_DEVICE, zelk::test::fe_invalid_device, "fe_invalid", "FE Invalid Device")

namespace zelk::test
{

namespace
{

fe_invalid_device::fe_invalid_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, FE_INVALID_DEVICE, tag, owner, clock)
{
}

// Each method is one system's configuration step. All but invalid throw from it, so no machine
// configuration is completed for those systems.
class fb_state : public run_state
{
public:
    using run_state::run_state;

    // The message is padded with blank lines and spaces, so trimmed and untrimmed output can be
    // told apart.
    void fatal(machine_config &) { throw emu_fatalerror(0, "\n\n  broken configuration  \n\n"); }
    void emu(machine_config &) { throw emu_exception(); }
    void tag(machine_config &) { throw tag_add_exception("p1"); }
    void runtime(machine_config &) { throw std::runtime_error("boom"); }
    // An int is not a std::exception, so a handler for that base class doesn't catch it.
    void other(machine_config &) { throw 42; }
    // Configuration succeeds here; the error appears only when the device's validity check runs.
    void invalid(machine_config &config) { config.add_device(FE_INVALID_DEVICE.create(config, "bad", this, 0), this); }
};

tiny_rom_entry const no_roms[] = {rom_end()};

// The method is a template argument, so each configuration gets its own plain creator function.
template <void (fb_state::*Config)(machine_config &)>
constexpr auto creator = &emu::detail::driver_machine_creator<fb_state, Config>;

} // namespace

} // namespace zelk::test

using zelk::test::creator;
using zelk::test::fb_state;

// Name supplies the type's identifier, the short name and the driver_ variable. The extern
// declarations in fesystems.h give these const objects external linkage.
#define FB_SYSTEM(Name, FullName, Config)                                                                              \
    DEFINE_DRIVER_TYPE(FB_##Name##_TYPE, fb_state, #Name, FullName);                                                   \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        FB_##Name##_TYPE, "0", "2024", "Test", creator<&fb_state::Config>, nullptr, nullptr, zelk::test::no_roms,      \
            nullptr, nullptr, machine_flags::TYPE_ARCADE | machine_flags::NO_SOUND_HW, #Name                           \
    }

FB_SYSTEM(fbfatal, "Broken Fatal", fatal);
FB_SYSTEM(fbemu, "Broken Emulator Exception", emu);
FB_SYSTEM(fbtag, "Broken Tag", tag);
FB_SYSTEM(fbruntime, "Broken Runtime", runtime);
FB_SYSTEM(fbint, "Broken Int", other);
FB_SYSTEM(fbinvalid, "Broken Invalid Device", invalid);
