// The scheduler: shares emulated time among the executing devices and the timers.
//
// One timeslice lets every executing device run up to the earliest timer's expiry (or the end
// of the quantum, if earlier), then fires every timer that has come due. Devices keep their
// own local times, which may run ahead of the base time by up to one slice.
#ifndef ZELK_EMU_SCHEDULE_H
#define ZELK_EMU_SCHEDULE_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "devdelegate.h"

#include <memory>
#include <vector>

class device_execute_interface;
class device_scheduler;
class running_machine;
class save_manager;

// A timer's callback; it receives the timer's parameter.
using timer_expired_delegate = emu::named_delegate<void(s32)>;

// A callback due at a time, owned by the scheduler. Callers keep the pointer; they never free it.
class emu_timer
{
public:
    emu_timer(emu_timer const &) = delete;
    emu_timer &operator=(emu_timer const &) = delete;

    bool enabled() const noexcept { return m_enabled; }
    s32 param() const noexcept { return m_param; }
    void set_param(s32 param) noexcept { m_param = param; }
    attotime const &start() const noexcept { return m_start; }
    attotime const &expire() const noexcept { return m_expire; }
    attotime const &period() const noexcept { return m_period; }
    bool temporary() const noexcept { return m_temporary; }
    char const *name() const noexcept { return m_callback.name(); }

    // Returns the previous state; the timeslice goes on either way.
    bool enable(bool enable = true) noexcept;

    // Fires start_delay after the current time, then every period; a period of "never" (or
    // zero) fires once. A negative delay counts as zero. Replaces any earlier schedule.
    void adjust(attotime start_delay, s32 param = 0, attotime const &period = attotime::never) noexcept;
    // The same schedule again from now, with the parameter and period kept.
    void reset(attotime const &duration = attotime::never) noexcept { adjust(duration, m_param, m_period); }

    attotime elapsed() const noexcept;
    attotime remaining() const noexcept;

    // One line of the timer dump in the machine's log.
    void dump() const;

private:
    friend class device_scheduler;

    emu_timer() noexcept = default;

    // Fresh state for a timer taken from the pool.
    void init(device_scheduler &scheduler, timer_expired_delegate &&callback, s32 param, bool temporary) noexcept;
    void register_save(save_manager &manager);
    void schedule_next_period() noexcept;

    device_scheduler *m_scheduler = nullptr;
    emu_timer *m_next = nullptr;
    emu_timer *m_prev = nullptr;
    timer_expired_delegate m_callback;
    s32 m_param = 0;
    bool m_enabled = false;
    bool m_temporary = false;
    attotime m_period = attotime::never;
    attotime m_start;
    attotime m_expire = attotime::never;
};

class device_scheduler
{
    friend class emu_timer;
    friend class device_execute_interface;

public:
    explicit device_scheduler(running_machine &machine);
    ~device_scheduler();
    device_scheduler(device_scheduler const &) = delete;
    device_scheduler &operator=(device_scheduler const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Inside a timer callback, that timer's expiry; while a device runs, its local time;
    // otherwise the base time.
    attotime time() const noexcept;
    attotime const &basetime() const noexcept { return m_basetime; }
    emu_timer *first_timer() const noexcept { return m_timer_list; }
    device_execute_interface *currently_executing() const noexcept { return m_executing_device; }

    // One pass of the main loop: run the devices to the next due time, then fire the timers.
    // With no timer armed it returns after one quantum.
    void timeslice();
    // Makes the executing device, if any, return at once.
    void abort_timeslice() noexcept;

    // Wakes every device waiting for the trigger, now or after a delay.
    void trigger(int trigid, attotime const &after = attotime::zero);
    void suspend_resume_changed() noexcept { m_suspend_changes_pending = true; }

    // Idle until adjusted.
    emu_timer *timer_alloc(timer_expired_delegate callback);
    // A one-shot anonymous timer, freed after it fires.
    void timer_set(attotime const &duration, timer_expired_delegate callback, s32 param = 0);
    // Calls back at the current time, after the executing device stops.
    void synchronize(timer_expired_delegate callback = timer_expired_delegate(), s32 param = 0)
    {
        timer_set(attotime::zero, std::move(callback), param);
    }

    // Runs the devices at least this finely (but never below the minimum quantum) from now for
    // the duration. Equal requests share one slot, which lasts to the later of their ends.
    void add_quantum(attotime const &quantum, attotime const &duration);
    // The finest interleave the devices allow, for the duration.
    void perfect_quantum(attotime const &duration) { add_quantum(attotime::zero, duration); }

    // The executing device gives up the rest of its slice (up to 10^9 cycles) as if it ran it.
    void eat_all_cycles() noexcept;

    // False while an anonymous timer is pending: a state could not restore it. Logs why.
    bool can_save() const;
    void dump_timers() const;

    // The finest quantum the devices need: the second smallest of their minimum quanta.
    void compute_perfect_interleave();
    attoseconds_t quantum_minimum() const noexcept { return m_quantum_minimum; }
    // The quantum in force (0 before the first slice or list rebuild).
    attoseconds_t quantum() const noexcept { return m_quantum_list ? m_quantum_list->m_actual : 0; }
    // Slots of the quantum list, the one in force first.
    std::size_t quantum_slots() const noexcept;
    // Timers made so far, idle ones included.
    std::size_t timers_allocated() const noexcept { return m_timers.size(); }
    // Quantum slots made so far, idle ones included.
    std::size_t quantum_slots_allocated() const noexcept { return m_quantum_slots.size(); }

    // Registered with the save manager: before a save nothing is to be done; after a load the
    // anonymous timers are dropped and the others sorted by their loaded expiries.
    void presave() {}
    void postload();

    // The execution interface whose execute_run is in progress, or null.
    device_execute_interface *m_executing_device = nullptr;
    // A device's pending suspend reasons may differ from those in force.
    bool m_suspend_changes_pending = true;

private:
    struct quantum_slot
    {
        quantum_slot *m_next = nullptr;
        attoseconds_t m_actual = 0;    // in use, never below the minimum quantum
        attoseconds_t m_requested = 0; // asked for
        attotime m_expire;             // when the slot lapses
    };

    void rebuild_execute_list();
    void apply_suspend_changes() noexcept;
    void timer_list_insert(emu_timer &timer) noexcept;
    void timer_list_remove(emu_timer &timer) noexcept;
    void execute_timers();
    void timed_trigger(s32 param);
    emu_timer &timer_take();
    void timer_release(emu_timer &timer) noexcept;
    quantum_slot &quantum_take();
    void quantum_release(quantum_slot &slot) noexcept;
    // Adds the cycles a device ran to its local time.
    static void advance_local_time(device_execute_interface &exec, u64 cycles) noexcept;

    running_machine &m_machine;
    device_execute_interface *m_execute_list = nullptr;
    attotime m_basetime;
    emu_timer *m_timer_list = nullptr;                // active timers in expiry order; the last never expires
    emu_timer *m_inactive_timers = nullptr;           // disabled or never-expiring, newest first
    std::vector<std::unique_ptr<emu_timer>> m_timers; // every timer ever made
    emu_timer *m_free_head = nullptr;                 // idle timers, reused first in first out
    emu_timer *m_free_tail = nullptr;
    emu_timer *m_callback_timer = nullptr;
    bool m_callback_timer_modified = false;
    attotime m_callback_timer_expire_time;

    // Devices were looked up once; a machine without any has an empty list for good.
    bool m_execute_list_built = false;
    // Every executing device in tree order, gathered at the first build: a rebuild only sorts.
    std::vector<device_execute_interface *> m_executors;

    // Ascending requested quantum; the first is in force. The base quantum never lapses.
    quantum_slot *m_quantum_list = nullptr;
    std::vector<std::unique_ptr<quantum_slot>> m_quantum_slots; // every slot ever made
    quantum_slot *m_quantum_free_head = nullptr;                // idle slots, reused first in first out
    quantum_slot *m_quantum_free_tail = nullptr;
    attoseconds_t m_quantum_minimum = ATTOSECONDS_PER_NANOSECOND / 1000;
};

#endif
