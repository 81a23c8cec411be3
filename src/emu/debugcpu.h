// The debugger's per-device state.
#ifndef ZELK_EMU_DEBUGCPU_H
#define ZELK_EMU_DEBUGCPU_H

#include "attotime.h"
#include "coretypes.h"

#include <array>
#include <utility>

class device_t;

// Made when a device starts on a machine with the debugger enabled, released when it stops.
class device_debug
{
public:
    // Run-control flags.
    static constexpr u32 DF_STOP_IRQ = 0x400; // stop when the device takes m_stop_irq

    explicit device_debug(device_t &device) noexcept : m_device(device) {}
    device_debug(device_debug const &) = delete;
    device_debug &operator=(device_debug const &) = delete;

    device_t &device() const noexcept { return m_device; }
    u32 flags() const noexcept { return m_flags; }

    // Stop when the device takes an interrupt on the line (-1: on any line).
    void go_interrupt(int irqline = -1) noexcept;

    // The device has taken an interrupt on the line.
    void interrupt_hook(int irqline);

    // The device is about to execute the instruction at pc. A first version that keeps the PC
    // history: the debugger's stepping and breakpoints will stop here and may change the
    // device's registers.
    void instruction_hook(offs_t pc) noexcept
    {
        m_pc_history[m_pc_history_index] = pc;
        m_pc_history_index = (m_pc_history_index + 1) & 0xFF;
        if (m_pc_history_count <= 255)
            ++m_pc_history_count;
    }

    // Index 0 is the latest instruction, -1 the one before, down to -(count - 1); any other
    // index gives (0, false).
    std::pair<offs_t, bool> history_pc(int index) const noexcept
    {
        if (index > 0 || -s64(index) >= s64(m_pc_history_count))
            return {0, false};
        return {m_pc_history[(m_pc_history_index + u32(index) - 1) & 0xFF], true};
    }

    // Around each run of the device under the scheduler; the run is to end at endtime.
    void start_hook(attotime const &endtime) noexcept
    {
        m_endexectime = endtime;
        m_in_run = true;
    }
    void stop_hook() noexcept { m_in_run = false; }
    attotime const &end_exec_time() const noexcept { return m_endexectime; }
    bool in_run() const noexcept { return m_in_run; }

private:
    device_t &m_device;
    u32 m_flags = 0;
    int m_stop_irq = 0;
    attotime m_endexectime;
    bool m_in_run = false;
    std::array<offs_t, 256> m_pc_history{};
    u32 m_pc_history_index = 0;
    u32 m_pc_history_count = 0;
};

#endif
