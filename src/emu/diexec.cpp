/*
 * Gives a device its execution side: suspension and triggers, clock figures for the scheduler,
 * periodic and VBLANK interrupts, and input lines. A line change is packed into that line's queue
 * by set_state_synced, applied by empty_event_queue, and ends as a suspend, a reset or a call to
 * execute_set_input; acknowledging through standard_irq_callback then supplies the vector.
 * interface_pre_start must run before timed pulses, as it allocates their timers, and m_icountptr
 * must be set before interface_post_start.
 */
#include "diexec.h"

#include "emu/debug/debugcpu.h"
#include "emucore.h"
#include "machine.h"
#include "mconfig.h"
#include "schedule.h"
#include "screen.h"
#include "validity.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>

int device_execute_interface::s_timetrig = 0;

device_execute_interface::device_execute_interface(machine_config const &, device_t &device)
    : device_interface(device, "execute"), m_vblank_callback(device), m_periodic_callback(device),
      m_irq_ack_callback(device)
{
    device.m_interfaces.m_execute = this;
    // Lines reached before the device starts still know their owner.
    for (int line = 0; line < INPUT_LINE_COUNT; ++line)
    {
        m_input[line].m_execute = this;
        m_input[line].m_linenum = line;
    }
}

device_execute_interface::~device_execute_interface() = default;

//-------------------------------------------------
// defaults of the device's own operations
//-------------------------------------------------

u64 device_execute_interface::execute_clocks_to_cycles(u64 clocks) const noexcept
{
    // One clock is one cycle unless the device says otherwise. A core that divides its clock has
    // to override this and its inverse together, since the cycle rate and m_attoseconds_per_cycle
    // are derived from here.
    return clocks;
}

u64 device_execute_interface::execute_cycles_to_clocks(u64 cycles) const noexcept
{
    return cycles;
}

u32 device_execute_interface::execute_min_cycles() const noexcept
{
    return 1;
}

u32 device_execute_interface::execute_max_cycles() const noexcept
{
    return 1;
}

u32 device_execute_interface::execute_input_lines() const noexcept
{
    return 0;
}

u32 device_execute_interface::execute_default_irq_vector(int) const noexcept
{
    return 0;
}

bool device_execute_interface::execute_input_edge_triggered(int) const noexcept
{
    // With false, pulse_input_line refuses a zero-width pulse on any line but LINE_RESET.
    return false;
}

void device_execute_interface::execute_burn(s32) {}

void device_execute_interface::execute_set_input(int, int) {}

//-------------------------------------------------
// suspension, triggers and time
//-------------------------------------------------

device_scheduler &device_execute_interface::scheduler() const noexcept
{
    return m_scheduler ? *m_scheduler : device().machine().scheduler();
}

void device_execute_interface::suspend_until_trigger(int trigid, bool eatcycles) noexcept
{
    suspend(SUSPEND_REASON_TRIGGER, eatcycles);
    m_trigger = trigid;
}

void device_execute_interface::spin_until_time(attotime const &duration) noexcept
{
    // The wait is set up first because the timer takes its id from m_trigger, which that call
    // fills in. The counter is shared by all devices and runs from 0 to 255, so after 255 comes 0
    // and an id repeats only after 256 spins.
    suspend_until_trigger(SPIN_TRIGGER_BASE + s_timetrig, true);
    if (m_spin_timer)
        m_spin_timer->adjust(duration, m_trigger);
    s_timetrig = (s_timetrig + 1) % 256;
}

void device_execute_interface::trigger(int trigid) noexcept
{
    if (executing())
        abort_timeslice();
    // Only the trigger bit is cleared, so a device that is also halted stays halted. A trigger
    // with another id leaves the wait in place.
    if ((m_nextsuspend & SUSPEND_REASON_TRIGGER) && m_trigger == trigid)
    {
        m_nextsuspend &= ~SUSPEND_REASON_TRIGGER;
        announce();
        m_trigger = 0;
    }
}

attoseconds_t device_execute_interface::minimum_quantum() const
{
    u32 const clock = device().clock();
    if (clock == 0)
        return ATTOSECONDS_PER_SECOND - 1;
    attoseconds_t basetick = m_attoseconds_per_cycle;
    // Without a cached cycle length the tick is worked out from the clock. At 4 MHz with one cycle
    // per clock it is 250000000000 attoseconds, and a minimum of 2 cycles doubles the result.
    if (basetick == 0)
    {
        u64 const cycles = execute_clocks_to_cycles(clock);
        basetick = cycles ? attoseconds_t(u64(ATTOSECONDS_PER_SECOND) / cycles) : ATTOSECONDS_PER_SECOND - 1;
    }
    return basetick * attoseconds_t(execute_min_cycles());
}

//-------------------------------------------------
// interrupt sources
//-------------------------------------------------

void device_execute_interface::on_vblank(screen_device &, bool vblank_state)
{
    if (!vblank_state || m_vblank_callback.isnull())
        return;
    // SUSPEND_REASON_TRIGGER is absent from the mask: a device sleeping until an interrupt still
    // needs its callback, since that may raise the very line that wakes it.
    if (m_nextsuspend & (SUSPEND_REASON_HALT | SUSPEND_REASON_RESET | SUSPEND_REASON_DISABLE | SUSPEND_REASON_CLOCK))
        return;
    m_vblank_callback(device());
}

void device_execute_interface::trigger_periodic_interrupt(s32)
{
    if (m_periodic_callback.isnull())
        return;
    // Ticks that fall in one of these suspensions are skipped, not queued for later.
    if (m_nextsuspend & (SUSPEND_REASON_HALT | SUSPEND_REASON_RESET | SUSPEND_REASON_DISABLE | SUSPEND_REASON_CLOCK))
        return;
    m_periodic_callback(device());
}

//-------------------------------------------------
// lifecycle
//-------------------------------------------------

void device_execute_interface::interface_validity_check(validity_checker &) const
{
    if (!m_vblank_callback.isnull())
    {
        device_t &root = device().mconfig().root_device();
        if (device_type_enumerator<screen_device>(root).count() == 0)
            osd_printf_error("VBLANK interrupt specified, but the driver is screenless\n");
        else if (m_vblank_screen && !dynamic_cast<screen_device *>(device().siblingdevice(m_vblank_screen)))
            osd_printf_error("VBLANK interrupt references a nonexistent screen tag '%s'\n", m_vblank_screen);
    }
    // Handler and period are valid only as a pair: neither of them, or a handler with a nonzero
    // period.
    if (!m_periodic_callback.isnull() && m_periodic_period.is_zero())
        osd_printf_error("Timed interrupt handler specified with 0 period\n");
    else if (m_periodic_callback.isnull() && !m_periodic_period.is_zero())
        osd_printf_error("No timer interrupt handler specified, but has a non-0 period given\n");
}

void device_execute_interface::interface_pre_start()
{
    // A device retried after missing dependencies passes here again: allocate once.
    bool const first = (m_scheduler == nullptr);
    m_scheduler = &device().machine().scheduler();

    if (!m_vblank_callback.isnull())
        m_vblank_callback.resolve();
    if (!m_periodic_callback.isnull())
        m_periodic_callback.resolve();
    if (!m_irq_ack_callback.isnull())
        m_irq_ack_callback.resolve();

    // The position in the enumeration from the root gives each device its own interrupt trigger:
    // index 3 yields INTERRUPT_TRIGGER_BASE + 3.
    int const index = device_enumerator(device().mconfig().root_device()).indexof(device());
    m_interrupt_trigger = INTERRUPT_TRIGGER_BASE + index;

    // The device starts out held in reset; interface_pre_reset asks for its release if it is
    // enabled and has a clock.
    m_suspend = SUSPEND_REASON_RESET;

    if (!first)
        return;
    if (!m_periodic_period.is_zero())
        m_periodic_timer = m_scheduler->timer_alloc(
            timer_expired_delegate(&device_execute_interface::trigger_periodic_interrupt,
                                   "device_execute_interface::trigger_periodic_interrupt", this));
    m_spin_timer = m_scheduler->timer_alloc(timer_expired_delegate(
        &device_execute_interface::timed_trigger_callback, "device_execute_interface::timed_trigger_callback", this));
    for (int line = 0; line < INPUT_LINE_COUNT; ++line)
        m_pulse_end_timers[line] = m_scheduler->timer_alloc(timer_expired_delegate(
            &device_execute_interface::irq_pulse_clear, "device_execute_interface::irq_pulse_clear", this));
}

void device_execute_interface::interface_post_start()
{
    if (!m_icountptr)
        throw emu_fatalerror("m_icountptr never initialized!");

    device_t &dev = device();
    dev.save_item(m_suspend, "m_suspend");
    dev.save_item(m_nextsuspend, "m_nextsuspend");
    dev.save_item(m_eatcycles, "m_eatcycles");
    dev.save_item(m_nexteatcycles, "m_nexteatcycles");
    dev.save_item(m_trigger, "m_trigger");
    dev.save_item(m_totalcycles, "m_totalcycles");
    dev.save_item(m_localtime, "m_localtime");
    dev.save_item(m_input, &device_input::m_stored_vector, "m_input.m_stored_vector");
    dev.save_item(m_input, &device_input::m_curvector, "m_input.m_curvector");
    dev.save_item(m_input, &device_input::m_curstate, "m_input.m_curstate");

    for (int line = 0; line < INPUT_LINE_COUNT; ++line)
        m_input[line].start(*this, line);
}

void device_execute_interface::interface_pre_reset()
{
    m_totalcycles = 0;
    // A disabled device is suspended again at each reset. One without a clock is not resumed,
    // because SUSPEND_ANY_REASON would also lift its CLOCK suspension.
    if (m_disabled)
        suspend(SUSPEND_REASON_DISABLE, true);
    else if (device().clock() != 0)
        resume(SUSPEND_ANY_REASON);
}

void device_execute_interface::interface_post_reset()
{
    for (device_input &input : m_input)
        input.reset();

    if (m_vblank_screen)
    {
        screen_device *const screen = dynamic_cast<screen_device *>(device().siblingdevice(m_vblank_screen));
        if (!screen)
            throw emu_fatalerror("VBLANK interrupt references a nonexistent screen tag '%s'\n", m_vblank_screen);
        screen->register_vblank_callback(vblank_notify_callback(&device_execute_interface::on_vblank, this));
    }

    if (!m_periodic_period.is_zero() && m_periodic_timer)
        m_periodic_timer->adjust(m_periodic_period, 0, m_periodic_period);
}

void device_execute_interface::interface_post_load()
{
    // The local time comes from a file: one the time arithmetic cannot take is replaced.
    if (m_localtime.m_attoseconds < 0 || m_localtime.m_attoseconds >= ATTOSECONDS_PER_SECOND ||
        m_localtime.m_seconds < 0 || m_localtime.m_seconds > ATTOTIME_MAX_SECONDS)
    {
        osd_printf_warning("Device '%s': invalid local time in saved state replaced\n", device().tag());
        m_localtime = scheduler().time();
    }
}

void device_execute_interface::interface_clock_changed(bool sync_on_new_clock_domain)
{
    u32 const clock = device().clock();
    if (clock == 0)
    {
        // Leaving here keeps the divisions below away from a zero clock; the cycle figures hold
        // their previous values meanwhile.
        suspend(SUSPEND_REASON_CLOCK, true);
        return;
    }
    if (m_nextsuspend & SUSPEND_REASON_CLOCK)
        resume(SUSPEND_REASON_CLOCK);

    m_cycles_per_second = u32(execute_clocks_to_cycles(clock));
    m_attoseconds_per_cycle = m_cycles_per_second ? ATTOSECONDS_PER_SECOND / m_cycles_per_second : 0;

    if (sync_on_new_clock_domain && !m_localtime.is_never())
    {
        // The next edge of the new clock at or after the local time.
        u64 const c = clock;
        u64 const whole = u64(m_localtime.m_seconds) * c;
        // The product needs 128 bits, as a fraction near 10^18 times a clock in the MHz range does
        // not fit in 64. The count is rounded down and then stepped by one: at 4 Hz a local time
        // of 0.3 s gives part 1 and ticks 2, so 0.5 s.
        u64 const part = u64((unsigned __int128)(m_localtime.m_attoseconds) * c / u64(ATTOSECONDS_PER_SECOND));
        u64 const ticks = whole + part + 1;
        u64 const secs = ticks / c;
        attoseconds_t const attos = attoseconds_t(ticks % c) * (ATTOSECONDS_PER_SECOND / attoseconds_t(c));
        m_localtime = (secs >= u64(ATTOTIME_MAX_SECONDS)) ? attotime::never : attotime(seconds_t(secs), attos);
    }

    // A divisor below 2^31, so that the scheduler divides by a 32-bit value.
    attoseconds_t attos = m_attoseconds_per_cycle;
    // At 1 MHz with one cycle per clock, 10^12 attoseconds are halved 9 times to 1953125000. The
    // divisor means nothing without the 9 kept in m_divshift, so the two must change together.
    u8 shift = 0;
    while (attos >= (attoseconds_t(1) << 31))
    {
        attos >>= 1;
        ++shift;
    }
    m_divshift = shift;
    m_divisor = u32(attos);

    if (m_scheduler)
        m_scheduler->compute_perfect_interleave();
}

//-------------------------------------------------
// input lines
//-------------------------------------------------

device_execute_interface::device_input &device_execute_interface::input_checked(int linenum)
{
    if (linenum < 0 || linenum >= INPUT_LINE_COUNT)
        throw emu_fatalerror("device '%s': input line %d does not exist\n", device().tag(), linenum);
    return m_input[linenum];
}

void device_execute_interface::pulse_input_line(int linenum, attotime const &duration)
{
    device_input &input = input_checked(linenum);
    // No time passes between assert and clear, so a core that samples the level could miss the
    // pulse. Hence only edge-triggered lines are allowed, and LINE_RESET, which does its work on
    // the clear.
    if (duration.is_zero())
    {
        if (linenum != LINE_RESET && !execute_input_edge_triggered(linenum))
            throw emu_fatalerror("device '%s': zero-width pulse is not allowed for input line %d\n", device().tag(),
                                 linenum);
        input.set_state_synced(LINE_ASSERT);
        input.set_state_synced(LINE_CLEAR);
        return;
    }

    input.set_state_synced(LINE_ASSERT);
    // The pulse is measured from the device's local time, but the timer counts from the
    // scheduler's. If the device is 3 us ahead, a 10 us pulse sets the timer to 13 us.
    attotime const end = local_time() + duration;
    m_pulse_end_timers[linenum]->adjust(end - scheduler().time(), linenum);
}

int device_execute_interface::standard_irq_callback(int irqline)
{
    device_input &input = input_checked(irqline);
    int vector = input.m_curvector;
    // LINE_HOLD drops by itself once acknowledged, while LINE_ASSERT stays until a clear is
    // queued.
    if (input.m_curstate == LINE_HOLD)
    {
        execute_set_input(irqline, LINE_CLEAR);
        input.m_curstate = LINE_CLEAR;
    }
    if (!m_irq_ack_callback.isnull())
        vector = m_irq_ack_callback(device(), irqline);
    if ((device().machine().debug_flags & DEBUG_FLAG_ENABLED) && device().debug())
        device().debug()->interrupt_hook(irqline);
    return vector;
}

void device_execute_interface::debugger_slice_cut() noexcept
{
    // The debug object is used unchecked, so call this only while the device has one.
    device().debug()->slice_cut();
}

int device_execute_interface::standard_irq_callback_member(device_t &device, int irqline)
{
    device_execute_interface *const exec = device.interfaces().execute();
    if (!exec)
        throw emu_fatalerror("device '%s': no execution interface to acknowledge an interrupt\n", device.tag());
    return exec->standard_irq_callback(irqline);
}

void device_execute_interface::device_input::start(device_execute_interface &execute, int linenum) noexcept
{
    m_execute = &execute;
    m_linenum = linenum;
    reset();
}

void device_execute_interface::device_input::reset() noexcept
{
    m_stored_vector = m_curvector = int(m_execute->execute_default_irq_vector(m_linenum));
}

void device_execute_interface::device_input::set_state_synced(int state, int vector)
{
    // A full queue is applied at once, ahead of its timer, so that the new event has room and the
    // waiting ones keep their order.
    if (m_queue_count == MAX_EVENTS)
    {
        empty_event_queue(0);
        m_execute->device().logerror("Exceeded pending input line event queue on device '%s'!\n",
                                     m_execute->device().tag());
    }

    // The stored vector is read when the event is queued, so changing it later does not affect
    // events already waiting.
    if (vector == STORED_VECTOR_SENTINEL)
        vector = m_stored_vector;

    // The state takes the low 8 bits and the vector the rest: state 1 with vector 0x40 packs to
    // 0x4001. Negative vectors survive because unpacking shifts a signed value, but a vector must
    // fit in 24 signed bits.
    m_queue[m_queue_count++] = s32((u32(vector) << 8) | u32(state & 0xff));
    // Only an event that enters an empty queue asks for the emptying; those that follow are
    // covered by the same request.
    if (m_queue_count == 1)
        m_execute->scheduler().synchronize(
            timer_expired_delegate(&device_input::empty_event_queue,
                                   "device_execute_interface::device_input::empty_event_queue", this),
            0);
}

void device_execute_interface::device_input::empty_event_queue(s32)
{
    device_execute_interface &exec = *m_execute;
    // Each event leaves the queue before it is applied. Events that the core queues on this line
    // while it is told of a change are applied in the same pass, and when they overflow the
    // queue, the emptying that the overflow forces sees only the events not yet applied. An
    // emptying asked for by an event that this pass then applies finds nothing left to do.
    while (m_queue_count > 0)
    {
        s32 const event = m_queue[0];
        --m_queue_count;
        std::copy(m_queue + 1, m_queue + 1 + m_queue_count, m_queue);
        m_curstate = u8(event & 0xff);
        m_curvector = event >> 8;

        if (m_linenum == LINE_RESET)
        {
            // Asserting only suspends. The reset itself happens on release, for any state but
            // LINE_ASSERT, and a release that finds no RESET suspension does nothing.
            if (m_curstate == LINE_ASSERT)
                exec.suspend(SUSPEND_REASON_RESET, true);
            else if (exec.m_nextsuspend & SUSPEND_REASON_RESET)
            {
                // Reset comes before resume, so that the device is not released with its old
                // state.
                exec.device().reset();
                exec.resume(SUSPEND_REASON_RESET);
            }
        }
        else if (m_linenum == LINE_HALT)
        {
            if (m_curstate == LINE_ASSERT)
                exec.suspend(SUSPEND_REASON_HALT, true);
            else if (m_curstate == LINE_CLEAR)
                exec.resume(SUSPEND_REASON_HALT);
        }
        else
        {
            switch (m_curstate)
            {
            case LINE_CLEAR:
                exec.execute_set_input(m_linenum, LINE_CLEAR);
                break;
            // The core is told only of asserted or clear; the hold is remembered in m_curstate,
            // where the acknowledge looks for it.
            case LINE_ASSERT:
            case LINE_HOLD:
                exec.execute_set_input(m_linenum, LINE_ASSERT);
                break;
            default:
                exec.device().logerror("empty_event_queue device '%s', line %d, unknown state %d\n",
                                       exec.device().tag(), m_linenum, m_curstate);
                break;
            }
            // Wakes a device that waits for its interrupt. This follows execute_set_input, so the
            // core already knows of the line when it runs again.
            if (m_curstate != LINE_CLEAR)
                exec.trigger(exec.m_interrupt_trigger);
        }
    }
}

int device_execute_interface::device_input::default_irq_callback()
{
    // Releases a held line as standard_irq_callback does, but involves neither the configured
    // callback nor the debugger: the line's own vector is the answer.
    if (m_curstate == LINE_HOLD)
    {
        m_execute->execute_set_input(m_linenum, LINE_CLEAR);
        m_curstate = LINE_CLEAR;
    }
    return m_curvector;
}
