// The interface of devices that execute on their own clock: cycle counting, local time,
// suspension for reasons, triggers, the three interrupt sources of a configuration, and the
// 67 input lines through which other devices interrupt, reset and halt the device.
#ifndef ZELK_EMU_DIEXEC_H
#define ZELK_EMU_DIEXEC_H

#include "attotime.h"
#include "devdelegate.h"
#include "device.h"
#include "schedule.h"

class screen_device;

// Suspend reasons, bits of the reasons in force and pending.
constexpr u32 SUSPEND_REASON_HALT = 0x0001;
constexpr u32 SUSPEND_REASON_RESET = 0x0002;
constexpr u32 SUSPEND_REASON_SPIN = 0x0004;
constexpr u32 SUSPEND_REASON_TRIGGER = 0x0008;
constexpr u32 SUSPEND_REASON_DISABLE = 0x0010;
constexpr u32 SUSPEND_REASON_TIMESLICE = 0x0020;
constexpr u32 SUSPEND_REASON_CLOCK = 0x0040;
constexpr u32 SUSPEND_ANY_REASON = ~u32(0);

// Input lines: 0 to 63 are the core's own; the queue handles reset and halt itself.
enum
{
    MAX_INPUT_LINES = 64 + 3,
    INPUT_LINE_IRQ0 = 0,
    INPUT_LINE_IRQ1,
    INPUT_LINE_IRQ2,
    INPUT_LINE_IRQ3,
    INPUT_LINE_IRQ4,
    INPUT_LINE_IRQ5,
    INPUT_LINE_IRQ6,
    INPUT_LINE_IRQ7,
    INPUT_LINE_NMI = MAX_INPUT_LINES - 3,
    INPUT_LINE_RESET = MAX_INPUT_LINES - 2,
    INPUT_LINE_HALT = MAX_INPUT_LINES - 1
};

constexpr int LINE_NMI = INPUT_LINE_NMI;
constexpr int LINE_RESET = INPUT_LINE_RESET;
constexpr int LINE_HALT = INPUT_LINE_HALT;
constexpr int INPUT_LINE_COUNT = MAX_INPUT_LINES;

// Line states; only the low 8 bits are stored.
constexpr int LINE_CLEAR = 0;
constexpr int LINE_ASSERT = 1;
constexpr int LINE_HOLD = 2;
constexpr int CLEAR_LINE = LINE_CLEAR;
constexpr int ASSERT_LINE = LINE_ASSERT;
constexpr int HOLD_LINE = LINE_HOLD;

// As an event's vector: the line's stored vector.
constexpr int STORED_VECTOR_SENTINEL = int(0xff000000);

constexpr int INTERRUPT_TRIGGER_BASE = -2000;
constexpr int SPIN_TRIGGER_BASE = -4000;

// Interrupt sources that a machine configuration attaches to an executing device.
using device_interrupt_delegate = emu::device_delegate<void(device_t &)>;
using device_irq_acknowledge_delegate = emu::device_delegate<int(device_t &, int)>;

class device_execute_interface : public device_interface
{
    friend class device_scheduler;

public:
    device_execute_interface(machine_config const &mconfig, device_t &device);
    ~device_execute_interface() override;

    // Configuration.
    void set_disable() noexcept { m_disabled = true; }
    void set_vblank_int(device_interrupt_delegate function, char const *tag)
    {
        m_vblank_callback = std::move(function);
        m_vblank_screen = tag;
    }
    // The VBLANK interrupt as configured: its function's name (null when none) and screen tag.
    char const *vblank_int_name() const noexcept
    {
        return m_vblank_callback.isnull() ? nullptr : m_vblank_callback.name();
    }
    char const *vblank_int_screen() const noexcept { return m_vblank_screen; }
    void set_periodic_int(device_interrupt_delegate function, attotime const &rate)
    {
        m_periodic_callback = std::move(function);
        m_periodic_period = rate;
    }
    void set_irq_acknowledge_callback(device_irq_acknowledge_delegate callback)
    {
        m_irq_ack_callback = std::move(callback);
    }
    // The device's cycle counter; set before its start ends.
    void set_icountptr(int &icount) noexcept { m_icountptr = &icount; }

    bool disabled() const noexcept { return m_disabled; }
    char const *vblank_screen() const noexcept { return m_vblank_screen; }
    attotime const &periodic_period() const noexcept { return m_periodic_period; }

    // Rates.
    u64 clocks_to_cycles(u64 clocks) const { return execute_clocks_to_cycles(clocks); }
    u64 cycles_to_clocks(u64 cycles) const { return execute_cycles_to_clocks(cycles); }
    u32 cycles_per_second() const noexcept { return m_cycles_per_second; }
    attoseconds_t attoseconds_per_cycle() const noexcept { return m_attoseconds_per_cycle; }
    u32 divisor() const noexcept { return m_divisor; }
    u8 divshift() const noexcept { return m_divshift; }
    u32 min_cycles() const { return execute_min_cycles(); }
    u32 max_cycles() const { return execute_max_cycles(); }
    u32 input_lines() const { return execute_input_lines(); }
    u32 default_irq_vector(int linenum) const { return execute_default_irq_vector(linenum); }
    bool input_edge_triggered(int linenum) const { return execute_input_edge_triggered(linenum); }

    // Suspension.
    void suspend(u32 reason, bool eatcycles) noexcept
    {
        m_nextsuspend |= reason;
        m_nexteatcycles = eatcycles;
        announce();
    }
    void resume(u32 reason) noexcept
    {
        m_nextsuspend &= ~reason;
        announce();
    }
    void suspend_resume_changed() noexcept { announce(); }
    bool suspended(u32 reason = SUSPEND_ANY_REASON) const noexcept { return (m_nextsuspend & reason) != 0; }
    void suspend_until_trigger(int trigid, bool eatcycles) noexcept;
    void spin_until_time(attotime const &duration) noexcept;
    void spin_until_interrupt() noexcept { suspend_until_trigger(m_interrupt_trigger, true); }
    void trigger(int trigid) noexcept;
    // Withdraws the rest of the cycle counter, so that the running device returns at once.
    void abort_timeslice() noexcept
    {
        if (!executing())
            return;
        int const remaining = *m_icountptr;
        m_cycles_stolen += remaining;
        m_cycles_running -= remaining;
        *m_icountptr -= remaining;
        if (device().debug()) [[unlikely]]
            debugger_slice_cut();
    }

    // Time and cycles; while the device runs, they include the cycles run so far.
    attotime local_time() const noexcept
    {
        if (!executing())
            return m_localtime;
        s64 const ran = s64(m_cycles_running) - *m_icountptr;
        return m_localtime + device().clocks_to_attotime(execute_cycles_to_clocks(u64(ran)));
    }
    u64 total_cycles() const noexcept { return executing() ? executing_total_cycles() : m_totalcycles; }
    // The same for the device the scheduler is running now.
    u64 executing_total_cycles() const noexcept { return m_totalcycles + u64(s64(m_cycles_running) - *m_icountptr); }
    attoseconds_t minimum_quantum() const;
    int cycles_remaining() const noexcept { return m_icountptr ? *m_icountptr : 0; }
    int const *icount_pointer() const noexcept { return m_icountptr; }
    int interrupt_trigger() const noexcept { return m_interrupt_trigger; }
    // The trigger the device waits for; 0 when none.
    int waiting_trigger() const noexcept { return m_trigger; }

    // Input lines, through the queue. A line outside 0 to 66 is a fatal error.
    void set_input_line(int linenum, int state) { input_checked(linenum).set_state_synced(state); }
    void set_input_line_and_vector(int linenum, int state, int vector)
    {
        input_checked(linenum).set_state_synced(state, vector);
    }
    void set_input_line_vector(int linenum, int vector) { input_checked(linenum).m_stored_vector = vector; }
    int input_line_state(int linenum) { return input_checked(linenum).m_curstate; }
    int input_line_vector(int linenum) { return input_checked(linenum).m_curvector; }
    void pulse_input_line(int linenum, attotime const &duration);

    // The interrupt acknowledge: drops a held line and returns the vector.
    int standard_irq_callback(int irqline);
    static int standard_irq_callback_member(device_t &device, int irqline);

    // The screen's VBLANK and the periodic timer.
    void on_vblank(screen_device &screen, bool vblank_state);
    void trigger_periodic_interrupt(s32 param);

    // How many lines every device has.
    static constexpr int input_line_count() noexcept { return INPUT_LINE_COUNT; }

protected:
    virtual u64 execute_clocks_to_cycles(u64 clocks) const noexcept;
    virtual u64 execute_cycles_to_clocks(u64 cycles) const noexcept;
    virtual u32 execute_min_cycles() const noexcept;
    virtual u32 execute_max_cycles() const noexcept;
    virtual u32 execute_input_lines() const noexcept;
    virtual u32 execute_default_irq_vector(int linenum) const noexcept;
    virtual bool execute_input_edge_triggered(int linenum) const noexcept;
    virtual void execute_run() = 0;
    virtual void execute_burn(s32 cycles);
    virtual void execute_set_input(int linenum, int state);

    void interface_validity_check(validity_checker &valid) const override;
    void interface_pre_start() override;
    void interface_post_start() override;
    void interface_pre_reset() override;
    void interface_post_reset() override;
    void interface_post_load() override;
    void interface_clock_changed(bool sync_on_new_clock_domain) override;

public:
    // One input line: its vectors, its state, and the changes waiting to be applied.
    class device_input
    {
    public:
        static constexpr int MAX_EVENTS = 32;

        device_input() noexcept = default;

        void start(device_execute_interface &execute, int linenum) noexcept;
        void reset() noexcept;
        void set_state_synced(int state, int vector = STORED_VECTOR_SENTINEL);
        void empty_event_queue(s32 param);
        int default_irq_callback();

        int queue_count() const noexcept { return m_queue_count; }
        s32 queued_event(int index) const noexcept { return m_queue[index]; }

        device_execute_interface *m_execute = nullptr;
        int m_linenum = 0;
        int m_stored_vector = 0;
        int m_curvector = 0;
        u8 m_curstate = 0;
        s32 m_queue[MAX_EVENTS] = {};
        int m_queue_count = 0;
    };

    device_input const &input(int linenum) const noexcept { return m_input[linenum]; }

private:
    // The debugger's totals count from the slice's start, which a cut moves.
    void debugger_slice_cut() noexcept;
    // Every change of the pending reasons is announced to the scheduler and stops a running device.
    void announce() noexcept
    {
        if (m_scheduler)
        {
            m_scheduler->m_suspend_changes_pending = true;
            abort_timeslice();
        }
    }
    void timed_trigger_callback(s32 param) { trigger(param); }
    void irq_pulse_clear(s32 irqline) { m_input[irqline].set_state_synced(LINE_CLEAR); }
    device_input &input_checked(int linenum);
    device_scheduler &scheduler() const noexcept;
    // The scheduler runs only a device whose counter is set, so a running device has one.
    bool executing() const noexcept { return m_scheduler && m_scheduler->m_executing_device == this; }

    device_scheduler *m_scheduler = nullptr;
    bool m_disabled = false;
    device_interrupt_delegate m_vblank_callback;
    char const *m_vblank_screen = nullptr;
    device_interrupt_delegate m_periodic_callback;
    attotime m_periodic_period;
    device_execute_interface *m_next_execute = nullptr;
    device_irq_acknowledge_delegate m_irq_ack_callback;
    device_input m_input[INPUT_LINE_COUNT];
    emu_timer *m_periodic_timer = nullptr;
    int *m_icountptr = nullptr;
    int m_cycles_running = 0;
    int m_cycles_stolen = 0;
    u32 m_suspend = 0;
    u32 m_nextsuspend = 0;
    bool m_eatcycles = false;
    bool m_nexteatcycles = false;
    int m_trigger = 0;
    int m_interrupt_trigger = 0;
    u64 m_totalcycles = 0;
    attotime m_localtime;
    u32 m_divisor = 0;
    u8 m_divshift = 0;
    u32 m_cycles_per_second = 0;
    attoseconds_t m_attoseconds_per_cycle = 0;
    emu_timer *m_spin_timer = nullptr;
    emu_timer *m_pulse_end_timers[INPUT_LINE_COUNT] = {};

    // Process-wide, so that two devices spinning at once wait for different triggers.
    static int s_timetrig;
};

#endif
