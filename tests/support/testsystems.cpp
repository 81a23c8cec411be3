/*
 * One driver class stands behind a family of small game records that differ in parent, flags and
 * layout. Each record names the same creator and initialiser callbacks, which lead to rig_config
 * for the device tree and rig_init for the first trace entry. The start and reset overrides append
 * their names to m_hooks, so a test can compare the order in which the framework ran them. The
 * device tree can be replaced through a static function shared by all the records, which must be
 * installed before the machine configuration is built.
 */
#include "testsystems.h"

#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/romentry.h"
#include "testrig.h"

namespace zelk::test
{

rig_state::rig_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void rig_state::rig_config(machine_config &config)
{
    // An installed function replaces the standing tree completely, so it has to add every device
    // it wants. rig_configuration resets it to null at the end of its scope rather than to an
    // earlier function, so nested scopes don't restore the outer one.
    if (s_configure)
    {
        s_configure(config, *this);
        return;
    }
    // The standing tree of the rig systems.
    config.device_add("parent", RIG_PARENT, 8'000'000);
    config.device_add("trace", RIG_TRACE, 1'000'000);
    config.device_add("bios", RIG_BIOS, 0);
}

// Recorded as "driver_init", the role it plays in the game records, not under its own name.
void rig_state::rig_init()
{
    m_hooks.emplace_back("driver_init");
}

// Like the other hooks below, this records its name and calls no base version.
void rig_state::driver_start()
{
    m_hooks.emplace_back("driver_start");
}

void rig_state::machine_start()
{
    m_hooks.emplace_back("machine_start");
}

void rig_state::sound_start()
{
    m_hooks.emplace_back("sound_start");
}

void rig_state::video_start()
{
    m_hooks.emplace_back("video_start");
}

void rig_state::driver_reset()
{
    m_hooks.emplace_back("driver_reset");
}

void rig_state::machine_reset()
{
    m_hooks.emplace_back("machine_reset");
}

void rig_state::sound_reset()
{
    m_hooks.emplace_back("sound_reset");
}

void rig_state::video_reset()
{
    m_hooks.emplace_back("video_reset");
}

namespace
{

// The list holds nothing but its end marker, so the rig systems ask for no ROMs.
tiny_rom_entry const no_roms[] = {rom_end()};

// The member functions are template arguments, which turns them into plain callbacks that all the
// records can share.
constexpr auto rig_creator = &emu::detail::driver_machine_creator<rig_state, &rig_state::rig_config>;
constexpr auto rig_initialiser = &emu::detail::driver_init_function<rig_state, &rig_state::rig_init>;

} // anonymous namespace

} // namespace zelk::test

using zelk::test::rig_state;

// The short name given to each type is the same text as the name of its game record further down;
// keep the two equal when adding a system.
DEFINE_DRIVER_TYPE(RIGPLAIN_TYPE, rig_state, "rigplain", "Rig Plain System");
DEFINE_DRIVER_TYPE(RIGCLONE1_TYPE, rig_state, "rigclone1", "Rig Clone");
DEFINE_DRIVER_TYPE(RIGCLONE2_TYPE, rig_state, "rigclone2", "Rig Clone of a Clone");
DEFINE_DRIVER_TYPE(RIGLOOPA_TYPE, rig_state, "rigloopa", "Rig Loop A");
DEFINE_DRIVER_TYPE(RIGLOOPB_TYPE, rig_state, "rigloopb", "Rig Loop B");
DEFINE_DRIVER_TYPE(RIGSAVE_TYPE, rig_state, "rigsave", "Rig Saving System");
DEFINE_DRIVER_TYPE(RIGABSENT_TYPE, rig_state, "rigabsent", "Rig Unlisted System");
DEFINE_DRIVER_TYPE(RIGSIXTEEN_TYPE, rig_state, "rigsixteenletter", "Rig System of the Longest Short Name");
DEFINE_DRIVER_TYPE(RIGROT270_TYPE, rig_state, "rigrot270", "Rig Vertical System");
DEFINE_DRIVER_TYPE(RIGBIOS_TYPE, rig_state, "rigbios", "Rig BIOS");
DEFINE_DRIVER_TYPE(RIGBIOSGAME_TYPE, rig_state, "rigbiosgame", "Rig BIOS Game");
DEFINE_DRIVER_TYPE(RIGBIOSCLONE_TYPE, rig_state, "rigbiosclone", "Rig BIOS Game Clone");
DEFINE_DRIVER_TYPE(RIGLAYOUT_TYPE, rig_state, "riglayout", "Rig System with a Layout");

// Name supplies both the variable, driver_Name, and the short name as a string. The layout slot is
// null here.
#define RIG_SYSTEM(Name, Type, Parent, Flags)                                                                          \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, Parent, "2024", "Rig", zelk::test::rig_creator, nullptr, zelk::test::rig_initialiser,                    \
            zelk::test::no_roms, nullptr, nullptr, Flags, #Name                                                        \
    }

// A parent of "0" stands for no parent.
RIG_SYSTEM(rigplain, RIGPLAIN_TYPE, "0", machine_flags::TYPE_OTHER);
RIG_SYSTEM(rigclone1, RIGCLONE1_TYPE, "rigplain", machine_flags::TYPE_OTHER);
// Two steps from the root: rigclone2 leads to rigclone1, and that to rigplain.
RIG_SYSTEM(rigclone2, RIGCLONE2_TYPE, "rigclone1", machine_flags::TYPE_OTHER);
// Following parents from either of these two never reaches "0", so code that walks the chain needs
// its own stop.
RIG_SYSTEM(rigloopa, RIGLOOPA_TYPE, "rigloopb", machine_flags::TYPE_OTHER);
RIG_SYSTEM(rigloopb, RIGLOOPB_TYPE, "rigloopa", machine_flags::TYPE_OTHER);
RIG_SYSTEM(rigsave, RIGSAVE_TYPE, "0", machine_flags::TYPE_OTHER | machine_flags::SUPPORTS_SAVE);
RIG_SYSTEM(rigabsent, RIGABSENT_TYPE, "0", machine_flags::TYPE_OTHER);
RIG_SYSTEM(rigsixteenletter, RIGSIXTEEN_TYPE, "0", machine_flags::TYPE_OTHER);
RIG_SYSTEM(rigrot270, RIGROT270_TYPE, "0", machine_flags::TYPE_ARCADE | machine_flags::ROT270);
// The chain below runs from rigbiosclone through rigbiosgame to this record, the only one flagged
// as a BIOS root.
RIG_SYSTEM(rigbios, RIGBIOS_TYPE, "0", machine_flags::TYPE_OTHER | machine_flags::IS_BIOS_ROOT);
RIG_SYSTEM(rigbiosgame, RIGBIOSGAME_TYPE, "rigbios", machine_flags::TYPE_OTHER);
RIG_SYSTEM(rigbiosclone, RIGBIOSCLONE_TYPE, "rigbiosgame", machine_flags::TYPE_OTHER);
// Written out in full because RIG_SYSTEM has no parameter for the layout.
game_driver const driver_riglayout{RIGLAYOUT_TYPE,
                                   "0",
                                   "2024",
                                   "Rig",
                                   zelk::test::rig_creator,
                                   nullptr,
                                   zelk::test::rig_initialiser,
                                   zelk::test::no_roms,
                                   nullptr,
                                   &layout_dualhsxs,
                                   machine_flags::TYPE_OTHER,
                                   "riglayout"};
