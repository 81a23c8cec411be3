// The SH rig: one test system per SH device type, with RAM at 0x0C000000-0x0CFFFFFF and a test
// port at 0x10000000, and a machine around it that loads flat images, sets PC, VBR and SR through
// the state entries after reset, and runs with a cycle cap.
//
// The port: guest writes of 32-bit words at +0, +4 and +8 hold a call's number and first two
// arguments; the write at +0xC is the third argument and performs the call. Call 4 (write) appends
// the bytes at the second argument's address to the captured output and answers the count; call 1
// (exit) records the code and ends the run. A read at +0x10 returns the last answer.
#ifndef ZELK_TESTS_SUPPORT_SH_SHRIG_H
#define ZELK_TESTS_SUPPORT_SH_SHRIG_H

#include "devices/cpu/sh/sh4.h"

#include "emu/driver.h"
#include "emu/gamedrv.h"
#include "tests/support/testmachine.h"

#include <optional>
#include <string>
#include <vector>

extern game_driver const driver_shrig3le;
extern game_driver const driver_shrig3be;
extern game_driver const driver_shrig4le;
extern game_driver const driver_shrig4be;

namespace zelk::test
{

constexpr u32 SH_RIG_RAM = 0x0c000000;
constexpr u32 SH_RIG_RAM_END = 0x0cffffff;
constexpr u32 SH_RIG_PORT = 0x10000000;
constexpr u32 SH_RIG_CLOCK = 102'400'000;

class sh_rig_state : public driver_device
{
public:
    sh_rig_state(machine_config const &mconfig, device_type type, char const *tag);

    void rig_config(machine_config &config);
    void program_map(address_map &map);
    void io_map(address_map &map);

    u32 port_r(offs_t offset);
    void port_w(offs_t offset, u32 data);

    sh34_base_device &cpu() const noexcept { return *m_cpu; }

    // Runs on the processor as the configuration adds it (mode pins, clock), when set.
    static inline std::function<void(sh34_base_device &)> s_configure_cpu;
    // A flat image booted at every reset (PC and VBR at the start of RAM), for programs that run
    // the machine the way the front end does: the guest's output goes to standard output and its
    // exit call ends the run.
    static inline std::vector<u8> s_boot_image;

    std::string m_stdout;
    std::optional<u32> m_exit_code;
    u32 m_args[4]{};
    u32 m_result = 0;
    std::vector<u8> m_io_bytes = std::vector<u8>(256, 0);

protected:
    void machine_start() override;
    void machine_reset() override;

private:
    sh34_base_device *m_cpu = nullptr;
};

// The four systems by device type.
game_driver const &sh_rig_system(device_type type);

class sh_rig
{
public:
    // start: start and reset the machine at once (else call start()).
    explicit sh_rig(device_type type, std::function<void(emu_options &)> const &setup = {}, bool start = true);
    void start();

    test_machine &machine() noexcept { return m_machine; }
    sh34_base_device &cpu() noexcept { return m_state.cpu(); }
    sh_state_record &state() noexcept { return *cpu().state(); }
    sh_rig_state &rig() noexcept { return m_state; }
    address_space &program() noexcept { return *cpu().space_ptr(0); }

    // Places bytes in guest memory through the program space.
    void load(u32 address, std::vector<u8> const &bytes);
    // Big-endian or little-endian 16-bit opcodes by the device's byte order.
    void load_opcodes(u32 address, std::vector<u16> const &opcodes);
    // Sets PC, VBR and SR through the state entries.
    void start_at(u32 pc, u32 vbr = SH_RIG_RAM, u32 sr = 0);

    // Runs the device's interpreter once for a slice of the given cycles, outside the scheduler;
    // returns the cycles used.
    int run_slice(int cycles);
    // Runs instructions one slice of one cycle at a time.
    void step(int count = 1);
    // Calls the device's input handler directly.
    void set_input(int line, int state);

    // Runs the scheduler until the guest exits or the cap passes; false on the cap, with the
    // reason in `failure`.
    bool run_to_exit(u64 cycle_cap, std::string *failure = nullptr);

private:
    test_machine m_machine;
    sh_rig_state &m_state;
};

} // namespace zelk::test

#endif
