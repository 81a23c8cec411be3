#include "schedule.h"

#include "diexec.h"
#include "emucore.h"
#include "machine.h"
#include "mconfig.h"

#include <algorithm>

namespace
{

// 1/60 s: the longest a device runs before the others get a turn, unless configured shorter.
constexpr attotime DEFAULT_MAXIMUM_QUANTUM(0, 16'666'666'666'666'666);
constexpr attoseconds_t NO_QUANTUM = ATTOSECONDS_PER_SECOND - 1;

bool expires_never_or_zero(attotime const &period) noexcept
{
    return period.is_zero() || period.is_never();
}

} // namespace

//-------------------------------------------------
// emu_timer
//-------------------------------------------------

bool emu_timer::enable(bool enable) noexcept
{
    bool const old = m_enabled;
    if (old != enable)
    {
        m_enabled = enable;
        m_scheduler->timer_list_remove(*this);
        m_scheduler->timer_list_insert(*this);
    }
    return old;
}

void emu_timer::adjust(attotime start_delay, s32 param, attotime const &period) noexcept
{
    device_scheduler &scheduler = *m_scheduler;
    if (scheduler.m_callback_timer == this)
        scheduler.m_callback_timer_modified = true;

    m_param = param;
    m_enabled = true;
    if (start_delay.seconds() < 0)
        start_delay = attotime::zero;
    m_start = scheduler.time();
    m_expire = m_start + start_delay;
    m_period = period;

    scheduler.timer_list_remove(*this);
    scheduler.timer_list_insert(*this);

    // Due before the executing device would have stopped: stop it now.
    if (scheduler.m_timer_list == this)
        scheduler.abort_timeslice();
}

attotime emu_timer::elapsed() const noexcept
{
    return m_scheduler->time() - m_start;
}

attotime emu_timer::remaining() const noexcept
{
    attotime const now = m_scheduler->time();
    if (m_expire <= now)
        return attotime::zero;
    if (m_expire.is_never())
        return attotime::never;
    return m_expire - now;
}

void emu_timer::schedule_next_period() noexcept
{
    m_start = m_expire;
    m_expire += m_period;
    m_scheduler->timer_list_remove(*this);
    m_scheduler->timer_list_insert(*this);
}

//-------------------------------------------------
// device_scheduler
//-------------------------------------------------

device_scheduler::device_scheduler(running_machine &machine) : m_machine(machine)
{
    // The list's last timer never expires, so the list is never empty.
    emu_timer &sentinel = timer_take();
    sentinel.m_temporary = true;
    sentinel.m_start = m_basetime;
    m_timer_list = &sentinel;
}

device_scheduler::~device_scheduler() = default;

attotime device_scheduler::time() const noexcept
{
    if (m_callback_timer)
        return m_callback_timer_expire_time;
    if (m_executing_device)
        return m_executing_device->local_time();
    return m_basetime;
}

void device_scheduler::abort_timeslice() noexcept
{
    if (m_executing_device)
        m_executing_device->abort_timeslice();
}

void device_scheduler::trigger(int trigid, attotime const &after)
{
    if (!m_execute_list)
        rebuild_execute_list();

    if (!after.is_zero())
    {
        timer_set(after, timer_expired_delegate(&device_scheduler::timed_trigger, "device_scheduler::timed_trigger", this),
                  trigid);
        return;
    }
    for (device_execute_interface *exec = m_execute_list; exec; exec = exec->m_next_execute)
        exec->trigger(trigid);
}

void device_scheduler::timed_trigger(s32 param)
{
    trigger(param);
}

emu_timer *device_scheduler::timer_alloc(timer_expired_delegate callback)
{
    emu_timer &timer = timer_take();
    timer.m_callback = std::move(callback);
    timer.m_start = time();
    timer_list_insert(timer);
    return &timer;
}

void device_scheduler::timer_set(attotime const &duration, timer_expired_delegate callback, s32 param)
{
    emu_timer &timer = timer_take();
    timer.m_callback = std::move(callback);
    timer.m_param = param;
    timer.m_temporary = true;
    timer.m_start = time();
    timer.m_expire = timer.m_start + duration;
    timer.m_enabled = !timer.m_expire.is_never();
    timer_list_insert(timer);
    if (m_timer_list == &timer)
        abort_timeslice();
}

emu_timer &device_scheduler::timer_take()
{
    emu_timer *timer = m_free_head;
    if (timer)
    {
        m_free_head = timer->m_next;
        if (!m_free_head)
            m_free_tail = nullptr;
    }
    else
    {
        m_timers.emplace_back(new emu_timer());
        timer = m_timers.back().get();
    }
    timer->m_scheduler = this;
    timer->m_next = timer->m_prev = nullptr;
    timer->m_param = 0;
    timer->m_enabled = false;
    timer->m_temporary = false;
    timer->m_period = attotime::never;
    timer->m_start = attotime::zero;
    timer->m_expire = attotime::never;
    return *timer;
}

void device_scheduler::timer_release(emu_timer &timer) noexcept
{
    timer.m_callback.reset();
    timer.m_prev = nullptr;
    timer.m_next = nullptr;
    if (m_free_tail)
        m_free_tail->m_next = &timer;
    else
        m_free_head = &timer;
    m_free_tail = &timer;
}

void device_scheduler::timer_list_insert(emu_timer &timer) noexcept
{
    if (timer.m_enabled && !timer.m_expire.is_never())
    {
        // After every timer of the same expiry, so that those fire in insertion order. The last
        // timer never expires, so the walk always stops on one.
        emu_timer *prev = nullptr;
        emu_timer *cur = m_timer_list;
        while (cur->m_expire <= timer.m_expire)
        {
            prev = cur;
            cur = cur->m_next;
        }
        timer.m_prev = prev;
        timer.m_next = cur;
        cur->m_prev = &timer;
        if (prev)
            prev->m_next = &timer;
        else
            m_timer_list = &timer;
    }
    else
    {
        timer.m_prev = nullptr;
        timer.m_next = m_inactive_timers;
        if (m_inactive_timers)
            m_inactive_timers->m_prev = &timer;
        m_inactive_timers = &timer;
    }
}

void device_scheduler::timer_list_remove(emu_timer &timer) noexcept
{
    if (timer.m_prev)
        timer.m_prev->m_next = timer.m_next;
    else if (m_timer_list == &timer)
        m_timer_list = timer.m_next;
    else if (m_inactive_timers == &timer)
        m_inactive_timers = timer.m_next;
    if (timer.m_next)
        timer.m_next->m_prev = timer.m_prev;
    timer.m_prev = timer.m_next = nullptr;
}

void device_scheduler::rebuild_execute_list()
{
    running_machine &machine = m_machine;
    if (!m_quantum_set)
    {
        attotime quantum = machine.config().maximum_quantum(DEFAULT_MAXIMUM_QUANTUM);
        if (device_execute_interface *const perfect = machine.config().perfect_quantum_device())
            quantum = std::min(quantum, attotime(0, perfect->minimum_quantum()));
        m_quantum_requested = quantum.attoseconds();
        m_quantum_actual = std::max(m_quantum_requested, m_quantum_minimum);
        m_quantum_set = true;
    }

    // Running devices first, then the suspended ones, each part in tree order.
    device_execute_interface *running = nullptr;
    device_execute_interface **running_tail = &running;
    device_execute_interface *suspended = nullptr;
    device_execute_interface **suspended_tail = &suspended;
    for (device_t &device : device_enumerator(machine.root_device()))
    {
        device_execute_interface *const exec = device.interfaces().execute();
        if (!exec)
            continue;
        exec->m_next_execute = nullptr;
        if (exec->m_suspend == 0)
        {
            *running_tail = exec;
            running_tail = &exec->m_next_execute;
        }
        else
        {
            *suspended_tail = exec;
            suspended_tail = &exec->m_next_execute;
        }
    }
    *running_tail = suspended;
    m_execute_list = running;
}

void device_scheduler::apply_suspend_changes() noexcept
{
    u32 changed = 0;
    for (device_execute_interface *exec = m_execute_list; exec; exec = exec->m_next_execute)
    {
        changed |= exec->m_suspend ^ exec->m_nextsuspend;
        exec->m_suspend = exec->m_nextsuspend;
        exec->m_nextsuspend &= ~SUSPEND_REASON_TIMESLICE;
        exec->m_eatcycles = exec->m_nexteatcycles;
    }
    // A changed list is applied once more at the next slice, which then clears the flag.
    if (changed)
        rebuild_execute_list();
    else
        m_suspend_changes_pending = false;
}

void device_scheduler::compute_perfect_interleave()
{
    if (!m_execute_list)
        rebuild_execute_list();
    if (!m_execute_list)
        return;

    attoseconds_t smallest = m_execute_list->minimum_quantum();
    attoseconds_t perfect = NO_QUANTUM;
    for (device_execute_interface *exec = m_execute_list->m_next_execute; exec; exec = exec->m_next_execute)
    {
        attoseconds_t const quantum = exec->minimum_quantum();
        if (quantum < smallest)
        {
            perfect = smallest;
            smallest = quantum;
        }
        else if (quantum < perfect)
            perfect = quantum;
    }
    if (perfect != m_quantum_minimum)
    {
        m_quantum_minimum = perfect;
        m_quantum_actual = std::max(m_quantum_requested, m_quantum_minimum);
    }
}

void device_scheduler::timeslice()
{
    if (!m_execute_list)
        rebuild_execute_list();

    while (m_basetime < m_timer_list->m_expire)
    {
        attotime target = m_basetime + attotime(0, m_quantum_actual);
        if (m_timer_list->m_expire < target)
            target = m_timer_list->m_expire;

        if (m_suspend_changes_pending)
            apply_suspend_changes();

        for (device_execute_interface *exec = m_execute_list; exec; exec = exec->m_next_execute)
        {
            if (exec->m_suspend != 0 && !exec->m_eatcycles)
                continue;
            if (target.seconds() < exec->m_localtime.seconds())
                continue;

            // Only the attosecond difference: a device a second or more behind catches up in steps.
            attoseconds_t delta = target.attoseconds() - exec->m_localtime.attoseconds();
            if (exec->m_localtime.seconds() < target.seconds() && delta < 0)
                delta += ATTOSECONDS_PER_SECOND;

            if (exec->m_attoseconds_per_cycle == 0)
            {
                exec->m_localtime = target;
                continue;
            }
            if (delta < exec->m_attoseconds_per_cycle)
                continue;

            u64 const granted = (u64(delta) >> exec->m_divshift) / exec->m_divisor;
            exec->m_cycles_running = int(granted);
            s64 ran = s64(granted);
            if (exec->m_suspend == 0)
            {
                exec->m_cycles_stolen = 0;
                m_executing_device = exec;
                *exec->m_icountptr = exec->m_cycles_running;

                exec->execute_run();

                ran = s64(granted) - (s64(*exec->m_icountptr) + exec->m_cycles_stolen);
            }

            exec->m_totalcycles += u64(ran);

            // The time of the cycles run, whole seconds first when they come to one or more.
            attotime &local = exec->m_localtime;
            if (!local.is_never())
            {
                u64 const uran = u64(ran);
                s64 secs = 0;
                u64 rest = uran;
                if (uran >= exec->m_cycles_per_second)
                {
                    secs = s64(uran / exec->m_cycles_per_second);
                    rest = uran % exec->m_cycles_per_second;
                }
                if (secs > ATTOTIME_MAX_SECONDS - 1)
                    local = attotime::never;
                else
                {
                    attoseconds_t attos = local.m_attoseconds + attoseconds_t(rest) * exec->m_attoseconds_per_cycle;
                    secs += local.m_seconds;
                    if (attos >= ATTOSECONDS_PER_SECOND)
                    {
                        secs += attos / ATTOSECONDS_PER_SECOND;
                        attos %= ATTOSECONDS_PER_SECOND;
                    }
                    local = (secs >= ATTOTIME_MAX_SECONDS) ? attotime::never : attotime(seconds_t(secs), attos);
                }
            }

            // Stopped short: the devices after it run only as far.
            if (local < target)
                target = std::max(local, m_basetime);
        }

        m_executing_device = nullptr;
        m_basetime = target;

        // With no timer that will ever expire, the loop would never end: hand back to the
        // caller after each quantum, so that it can stop the machine.
        if (m_timer_list->m_expire.is_never())
            break;
    }

    execute_timers();
}

void device_scheduler::execute_timers()
{
    while (m_timer_list->m_expire <= m_basetime)
    {
        emu_timer &timer = *m_timer_list;
        bool const was_enabled = timer.m_enabled;
        if (expires_never_or_zero(timer.m_period))
            timer.m_enabled = false;

        m_callback_timer_modified = false;
        m_callback_timer = &timer;
        m_callback_timer_expire_time = timer.m_expire;

        if (was_enabled && !timer.m_callback.isnull())
            timer.m_callback(timer.m_param);

        if (!m_callback_timer_modified)
        {
            if (timer.m_temporary)
            {
                timer_list_remove(timer);
                timer_release(timer);
            }
            else
                timer.schedule_next_period();
        }
    }
    m_callback_timer = nullptr;
}
