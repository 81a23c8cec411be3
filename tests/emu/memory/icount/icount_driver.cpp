// Counts instructions, not time: a million aligned dword reads and then a million writes
// through address_space&, each loop alone under callgrind's collection, beside the same loops
// over a plain array, and a million reads of RAM in a view's selected slot.
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <random>
#include <vector>

namespace
{

class icount_device : public device_t, public device_memory_interface
{
public:
    icount_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, ICOUNT_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
    {
    }

    static emu::detail::device_type_impl_base const ICOUNT_DEVICE;
    address_space_config m_config{"program", endianness_t::big, 32, 32, 0};

protected:
    space_config_vector memory_space_config() const override { return {{0, &m_config}}; }
    void device_start() override {}
};

emu::detail::device_type_impl_base const icount_device::ICOUNT_DEVICE(std::type_identity<icount_device>(),
                                                                      "icount_device", "Instruction Count Device",
                                                                      __FILE__);

constexpr int LOOPS = 1000000;

} // namespace

int main()
{
    zelk::test::rig_configuration const config(
        [](machine_config &config, zelk::test::rig_state &)
        {
            config.device_add("dev", icount_device::ICOUNT_DEVICE, 0);
            config.device_add("vdev", icount_device::ICOUNT_DEVICE, 0);
        });
    zelk::test::test_machine machine(driver_rigplain);
    icount_device &dev = machine.device<icount_device>("dev");
    machine.machine().memory().allocate(dev);
    address_space &space = *dev.space_ptr(0);
    std::vector<u32> ram(0x1000);
    space.install_ram_generic(0, 0x3fff, 0, 0, read_or_write::READWRITE, ram.data());

    std::vector<offs_t> list(4096);
    std::mt19937 random(1);
    for (offs_t &a : list)
        a = (random() % 0x1000) * 4;
    std::vector<u32> array(0x1000);

    u32 sum = 0;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < LOOPS; i++)
        sum += space.read_dword(list[i & 4095]);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("read_dword");

    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < LOOPS; i++)
        space.write_dword(list[i & 4095], u32(i));
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("write_dword");

    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < LOOPS; i++)
        sum += array[list[i & 4095] >> 2];
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("array_read");

    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < LOOPS; i++)
        array[list[i & 4095] >> 2] = u32(i);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("array_write");

    // The same RAM one node further down, in the selected slot of a view over the block, on a
    // space of its own so its paths match the plain one's.
    icount_device &vdev = machine.device<icount_device>("vdev");
    machine.machine().memory().allocate(vdev);
    address_space &vspace = *vdev.space_ptr(0);
    std::vector<u32> vram(0x1000);
    memory_view view(vdev, "view");
    vspace.install_view(0, 0x3fff, 0, view);
    view[0].install_ram_generic(0, 0x3fff, 0, 0, read_or_write::READWRITE, vram.data());
    view.select(0);

    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < LOOPS; i++)
        sum += vspace.read_dword(list[i & 4095]);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("view_read_dword");

    std::printf("checksum %u %u %u %u\n", sum, ram[5], array[5], vram[5]);
    return 0;
}
