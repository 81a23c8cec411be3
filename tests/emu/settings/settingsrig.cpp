/*
 * Supplies small systems for the settings tests: five drivers that share one state class, and a
 * device with saved data of a chosen size. A driver's configuration function only calls the
 * callback held in settings_state::s_configure, so the device tree comes from the test that is
 * building a machine at the time. The blob device allocates and registers its data when it starts,
 * which means that its public size fields must be set during configuration.
 */
#include "settingsrig.h"

#include "emu/mconfig.h"
#include "emu/romentry.h"

#include <cstring>

namespace zelk::test
{

settings_state::settings_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void settings_state::settings_config(machine_config &config)
{
    // With no callback set the system gets no extra devices; calling an empty std::function would
    // throw.
    if (s_configure)
        s_configure(config);
}

state_blob_device::state_blob_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, STATE_BLOB, tag, owner, clock)
{
}

void state_blob_device::device_start()
{
    // The last block takes the remainder: 1003 bytes in 4 entries become 250, 250, 250 and 253.
    // m_entries must not be 0, since it is the divisor.
    std::size_t const each = m_size / m_entries;
    for (std::size_t i = 0; i < m_entries; ++i)
        m_blocks.emplace_back(i + 1 == m_entries ? m_size - each * (m_entries - 1) : each, u8(0));
    // Registration waits until all blocks exist, so the outer vector no longer grows once save
    // items refer to its elements.
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        save_item(m_blocks[i], "m_block", int(i));
    save_item(m_word, "m_word");
    save_item(m_halves, "m_halves");
}

void state_blob_device::fill(u8 seed)
{
    // The value runs on from block to block and wraps after 255: seed 254 gives 254, 255, 0, 1.
    u8 value = seed;
    for (auto &block : m_blocks)
        for (u8 &byte : block)
            byte = value++;
    // The multiplication repeats the seed in all four bytes: seed 2 gives 0x02020202.
    m_word = 0x01010101u * seed;
    // 257 puts the seed in both bytes and the index is added: seed 2 gives 0x0202, 0x0203, 0x0204
    // and 0x0205.
    for (u16 &half : m_halves)
        half = u16(seed * 257 + (&half - m_halves));
}

std::vector<u8> state_blob_device::snapshot() const
{
    std::vector<u8> bytes;
    for (auto const &block : m_blocks)
        bytes.insert(bytes.end(), block.begin(), block.end());
    // The values are copied in the host's byte order, which is enough for comparing snapshots
    // within one run.
    u8 const *word = reinterpret_cast<u8 const *>(&m_word);
    bytes.insert(bytes.end(), word, word + sizeof(m_word));
    u8 const *halves = reinterpret_cast<u8 const *>(m_halves);
    bytes.insert(bytes.end(), halves, halves + sizeof(m_halves));
    return bytes;
}

namespace
{

// Only the end marker, so these systems ask for no ROM files.
tiny_rom_entry const no_roms[] = {rom_end()};

constexpr auto settings_creator =
    &emu::detail::driver_machine_creator<settings_state, &settings_state::settings_config>;

} // anonymous namespace

} // namespace zelk::test

using zelk::test::settings_state;

DEFINE_DEVICE_TYPE(STATE_BLOB, zelk::test::state_blob_device, "state_blob", "State Blob");

DEFINE_DRIVER_TYPE(CFGSYS_TYPE, settings_state, "cfgsys", "Settings System");
DEFINE_DRIVER_TYPE(CFGBIOS_TYPE, settings_state, "cfgbios", "Settings BIOS");
DEFINE_DRIVER_TYPE(CFGROOT_TYPE, settings_state, "cfgroot", "Settings Root");
DEFINE_DRIVER_TYPE(CFGOTHER_TYPE, settings_state, "cfgother", "Settings Other");
DEFINE_DRIVER_TYPE(CFGSAVE_TYPE, settings_state, "cfgsave", "Settings Saving System");

// The short name is made from the first argument, so driver_cfgsys is called "cfgsys", the form in
// which parents are named below.
#define SETTINGS_SYSTEM(Name, Type, Parent, Flags)                                                                     \
    game_driver const driver_##Name                                                                                    \
    {                                                                                                                  \
        Type, Parent, "2025", "Settings", zelk::test::settings_creator, nullptr, nullptr, zelk::test::no_roms,         \
            nullptr, nullptr, Flags, #Name                                                                             \
    }

SETTINGS_SYSTEM(cfgsys, CFGSYS_TYPE, "cfgbios", machine_flags::TYPE_OTHER);
SETTINGS_SYSTEM(cfgbios, CFGBIOS_TYPE, "cfgroot", machine_flags::TYPE_OTHER | machine_flags::IS_BIOS_ROOT);
SETTINGS_SYSTEM(cfgroot, CFGROOT_TYPE, "0", machine_flags::TYPE_OTHER);
SETTINGS_SYSTEM(cfgother, CFGOTHER_TYPE, "0", machine_flags::TYPE_OTHER);
SETTINGS_SYSTEM(cfgsave, CFGSAVE_TYPE, "0", machine_flags::TYPE_OTHER | machine_flags::SUPPORTS_SAVE);
