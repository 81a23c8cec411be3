/*
 * Defines the game drivers that the media tests run. They share one driver class and one creator,
 * so building a machine_config for any of them ends in media_config, which runs whatever callback
 * s_configure holds at that moment. A test therefore has to install its callback before it
 * constructs the machine_config. The parent and compatible names in the records form the chains,
 * and the one loop, that a walk along the hash path follows.
 */
#include "mediasystems.h"

#include "emu/mconfig.h"
#include "emu/romentry.h"

namespace zelk::test
{

media_state::media_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void media_state::media_config(machine_config &config)
{
    // Calling an empty std::function throws std::bad_function_call, so a system built with no
    // callback installed just gets no extra devices.
    if (s_configure)
        s_configure(config, *this);
}

namespace
{

tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto media_creator = &emu::detail::driver_machine_creator<media_state, &media_state::media_config>;

} // namespace

} // namespace zelk::test

using zelk::test::media_state;

DEFINE_DRIVER_TYPE(MEDSYS_TYPE, media_state, "medsys", "Media Test System");
DEFINE_DRIVER_TYPE(HSPARENT_TYPE, media_state, "hsparent", "Hash Parent");
DEFINE_DRIVER_TYPE(HSCLONE_TYPE, media_state, "hsclone", "Hash Clone");
DEFINE_DRIVER_TYPE(HSCOMPAT_TYPE, media_state, "hscompat", "Hash Compatible");
DEFINE_DRIVER_TYPE(HSCOMPAT2_TYPE, media_state, "hscompat2", "Hash Compatible 2");
DEFINE_DRIVER_TYPE(HSLOOPA_TYPE, media_state, "hsloopa", "Hash Loop A");
DEFINE_DRIVER_TYPE(HSLOOPB_TYPE, media_state, "hsloopb", "Hash Loop B");

// A record without a parent passes "0", while one without a compatible system passes a null
// pointer.
#define MEDIA_SYSTEM(Name, Type, Parent, Compatible)                                                                   \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, Parent, "2024", "Test", zelk::test::media_creator, nullptr, nullptr, zelk::test::no_roms, Compatible,    \
            nullptr, machine_flags::TYPE_OTHER | machine_flags::NO_SOUND_HW, #Name                                     \
    }

MEDIA_SYSTEM(medsys, MEDSYS_TYPE, "0", nullptr);
MEDIA_SYSTEM(hsparent, HSPARENT_TYPE, "0", nullptr);
MEDIA_SYSTEM(hsclone, HSCLONE_TYPE, "hsparent", "hscompat");
MEDIA_SYSTEM(hscompat, HSCOMPAT_TYPE, "0", "hscompat2");
MEDIA_SYSTEM(hscompat2, HSCOMPAT2_TYPE, "0", nullptr);
MEDIA_SYSTEM(hsloopa, HSLOOPA_TYPE, "0", "hsloopb");
MEDIA_SYSTEM(hsloopb, HSLOOPB_TYPE, "0", "hsloopa");
