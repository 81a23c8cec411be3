// The EPIC12 on a test machine: a processor with a 64-bit big-endian program space, RAM at
// 0x0c000000 as the share "mainram", a screen, the test port "DSW" and the device "blitter" with
// its registers at 0x18000000. Lists are written through the program space, 16 bits at a time,
// the processor's road, so the RAM word order is the real memory system's.
#ifndef ZELK_TESTS_DEVICES_VIDEO_EPIC12_EPIC12_RIG_H
#define ZELK_TESTS_DEVICES_VIDEO_EPIC12_EPIC12_RIG_H

#include "devices/video/epic12/epic12.h"

#include "tests/support/bus64cpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <functional>
#include <memory>
#include <vector>

namespace zelk::test
{

constexpr u32 EPIC12_RAM = 0x0c000000;
constexpr u32 EPIC12_REGS = 0x18000000;
constexpr u32 EPIC12_REGS_END = 0x18000057;

struct epic12_rig_options
{
    u64 ram_size = 0x800000;
    bool bind_dsw = false;
    // Runs after the devices start and before their first reset, which makes the queue.
    std::function<void()> before_reset = {};
};

class epic12_rig
{
public:
    explicit epic12_rig(epic12_rig_options const &options = {});

    test_machine &tm() noexcept { return *m_machine; }
    running_machine &machine() noexcept { return m_machine->machine(); }
    epic12_device &blitter() noexcept { return *m_blitter; }
    address_space &program() noexcept { return m_cpu->program(); }
    u16 *ram() noexcept { return m_ram; }
    u64 ram_size() const noexcept { return m_ram_size; }

    // Register access through the program space.
    u32 reg_r(offs_t offset) { return program().read_dword(EPIC12_REGS + offset); }
    void reg_w(offs_t offset, u32 data, u32 mask = 0xffffffff)
    {
        program().write_dword(EPIC12_REGS + offset, data, mask);
    }
    // Writes the list's address and starts it.
    void start_list(u32 address, u32 scroll1_x = 0, u32 scroll1_y = 0);
    // The list's last busy period: the delay timer's expiry minus now.
    attotime busy_left() const;
    attotime now() const;
    void run_for(attotime const &delta);

private:
    std::unique_ptr<rig_configuration> m_configuration;
    std::unique_ptr<test_machine> m_machine;
    epic12_device *m_blitter = nullptr;
    bus64_cpu_device *m_cpu = nullptr;
    u16 *m_ram = nullptr;
    u64 m_ram_size = 0;
};

// Command words written at an address through the program space.
class list_builder
{
public:
    list_builder(address_space &space, u32 address) : m_space(space), m_start(address), m_addr(address) {}
    u32 start() const noexcept { return m_start; }
    u32 here() const noexcept { return m_addr; }

    list_builder &word(u16 w);
    list_builder &end() { return word(0xf000); }
    list_builder &clip(u16 window) { return word(0xc000).word(window); }
    list_builder &upload(u32 x, u32 y, u32 w, u32 h, std::vector<u16> const &colours);
    // An upload of one colour.
    list_builder &fill(u32 x, u32 y, u32 w, u32 h, u16 colour);
    struct draw_cmd
    {
        u16 attr = 0; // word 0's low 12 bits: flips, blend, transparent, modes
        u8 sa = 0, da = 0;
        u16 src_x = 0, src_y = 0;
        u16 dst_x = 0, dst_y = 0;
        u32 w = 1, h = 1;
        u8 tr = 32, tg = 32, tb = 32;
    };
    list_builder &draw(draw_cmd const &d);

private:
    address_space &m_space;
    u32 m_start;
    u32 m_addr;
};

} // namespace zelk::test

#endif
