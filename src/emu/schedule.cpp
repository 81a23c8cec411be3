/*
 * Runs a machine's devices in short turns against one shared base time and fires timers as that
 * time reaches them. A call to timeslice picks a target no later than the first timer's expiry,
 * lets each device run up to it, moves m_basetime there and repeats until a timer is due, then
 * hands over to execute_timers. Armed timers sit in a list sorted by expiry, the others in an
 * inactive list, and released anonymous ones wait on a free list. A change to a timer's flag or
 * expiry must therefore be followed by a remove and an insert, and loading a state rebuilds both
 * lists.
 */
#include "schedule.h"

#include "emu/debug/debugcpu.h"
#include "diexec.h"
#include "emucore.h"
#include "machine.h"
#include "mconfig.h"
#include "save.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{

// 1/60 s: the longest a device runs before the others get a turn, unless configured shorter.
constexpr attotime DEFAULT_MAXIMUM_QUANTUM(0, 16'666'666'666'666'666);
// The largest attosecond part a time can hold, just under one second. It is the result of
// compute_perfect_interleave when there is only one device.
constexpr attoseconds_t NO_QUANTUM = ATTOSECONDS_PER_SECOND - 1;

// Marks the periods of a one-shot timer. Repeating a zero period would leave the expiry where it
// is, and the loop in execute_timers would not end.
bool expires_never_or_zero(attotime const &period) noexcept
{
    return period.is_zero() || period.is_never();
}

// The nine-digit form the timer dump prints ("(never)" padded to nine characters).
std::string dump_time(attotime const &time)
{
    if (time.is_never())
        return util::string_format("%-*s", 9, "(never)");
    // The division drops what is below a nanosecond: 1 s and 500,000,000,999,999,999 attoseconds
    // print as 1.500000000.
    return util::string_format("%d.%09d", time.seconds(), int(time.attoseconds() / ATTOSECONDS_PER_NANOSECOND));
}

template <typename... Params> void log_line(running_machine &machine, char const *format, Params &&...args)
{
    // Formatting is skipped when logging is off, but the caller's arguments have been evaluated by
    // then.
    if (machine.allow_logging())
        machine.strlog(util::string_format(format, std::forward<Params>(args)...).c_str());
}

// Timers share save entry indices by the tag their entries get.
char const *save_tag(timer_expired_delegate const &callback) noexcept
{
    char const *const name = callback.name();
    // A null or empty name becomes a fixed tag, so that std::strcmp in register_save has a string
    // to compare and nameless timers are numbered together.
    return (name && *name) ? name : "unnamed";
}

// A loaded time that is not a valid time never comes due.
void sanitize_loaded(attotime &time) noexcept
{
    // A seconds count equal to ATTOTIME_MAX_SECONDS passes, since only larger ones are out of
    // range; the attoseconds must lie from 0 up to, but not including, a full second.
    if (time.m_attoseconds < 0 || time.m_attoseconds >= ATTOSECONDS_PER_SECOND || time.m_seconds < 0 ||
        time.m_seconds > ATTOTIME_MAX_SECONDS)
        time = attotime::never;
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
        // The flag changes before the timer is relinked because timer_list_insert picks the list
        // from it. Removal goes by the links alone, so it still finds the timer in its old list.
        // The expiry is kept.
        m_enabled = enable;
        m_scheduler->timer_list_remove(*this);
        m_scheduler->timer_list_insert(*this);
    }
    return old;
}

// Arms the timer afresh, replacing its parameter, period and start even if it was already running.
// Inside a timer callback time() is the expiry being handled, so a delay of 10 us set by a
// callback due at 2.000000 s ends at 2.000010 s, even if the base time is already past that.
void emu_timer::adjust(attotime start_delay, s32 param, attotime const &period) noexcept
{
    device_scheduler &scheduler = *m_scheduler;
    // Tells execute_timers that the callback has rearmed its own timer. Without it the period
    // would be added on top of the new expiry.
    if (scheduler.m_callback_timer == this)
        scheduler.m_callback_timer_modified = true;

    m_param = param;
    m_enabled = true;
    // A negative delay would put the expiry before the present, so it counts as due now.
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

// Measured from the last adjust or, for a periodic timer, from its latest scheduled expiry,
// because schedule_next_period moves m_start.
attotime emu_timer::elapsed() const noexcept
{
    return m_scheduler->time() - m_start;
}

attotime emu_timer::remaining() const noexcept
{
    attotime const now = m_scheduler->time();
    if (m_expire <= now)
        return attotime::zero;
    // Tested before the subtraction, so that an unarmed timer reports never and not a very long
    // finite time.
    if (m_expire.is_never())
        return attotime::never;
    return m_expire - now;
}

// Sets every field a recycled timer could still hold from its previous use. The timer comes out
// disabled and in no list; the caller links it.
void emu_timer::init(device_scheduler &scheduler, timer_expired_delegate &&callback, s32 param, bool temporary) noexcept
{
    m_scheduler = &scheduler;
    m_next = m_prev = nullptr;
    m_callback = std::move(callback);
    m_param = param;
    m_enabled = false;
    m_temporary = temporary;
    m_period = attotime::never;
    m_start = scheduler.time();
    m_expire = attotime::never;
}

// Saves the fields that decide when the timer fires and with what parameter. The callback and the
// links are not saved: the callback stays the one given at allocation, and postload makes the
// links again. Two timers named "x" get indices 0 and 1 in order of allocation, so timers sharing
// a name must be allocated in the same order for their saved values to return to the right ones.
void emu_timer::register_save(save_manager &manager)
{
    // Counted before this timer is linked, so the first of a name gets index 0.
    char const *const tag = save_tag(m_callback);
    u32 index = 0;
    for (emu_timer const *timer = m_scheduler->m_timer_list; timer; timer = timer->m_next)
        if (!timer->m_temporary && !std::strcmp(save_tag(timer->m_callback), tag))
            ++index;
    for (emu_timer const *timer = m_scheduler->m_inactive_timers; timer; timer = timer->m_next)
        if (!std::strcmp(save_tag(timer->m_callback), tag))
            ++index;

    manager.save_item(nullptr, "timer", tag, index, m_param, "m_param");
    manager.save_item(nullptr, "timer", tag, index, m_enabled, "m_enabled");
    manager.save_item(nullptr, "timer", tag, index, m_period, "m_period");
    manager.save_item(nullptr, "timer", tag, index, m_start, "m_start");
    manager.save_item(nullptr, "timer", tag, index, m_expire, "m_expire");
}

void emu_timer::dump() const
{
    running_machine &machine = m_scheduler->machine();
    if (!machine.allow_logging())
        return;
    std::string line = util::string_format("%p: en=%d temp=%d exp=%15s start=%15s per=%15s param=%d",
                                           static_cast<void const *>(this), int(m_enabled), int(m_temporary),
                                           dump_time(m_expire), dump_time(m_start), dump_time(m_period), m_param);
    if (m_callback.name())
        line += util::string_format(" cb=%s\n", m_callback.name());
    else
        line += " cb=NULL\n";
    machine.strlog(line.c_str());
}

// Counts the next period from the due time, not from the present, so lateness does not add up:
// with a 10 ms period, a timer due at 30 ms but handled at 30.2 ms is next due at 40 ms. For a
// one-shot timer execute_timers has already cleared m_enabled, so the insert files it as inactive.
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
    // The list's last timer never expires, so the list is never empty; every other timer is
    // inserted before it.
    emu_timer &sentinel = timer_take();
    // Marked temporary so that register_save does not count it. It is linked by hand because
    // timer_list_insert needs a last timer to stop on and would file a disabled one as inactive.
    sentinel.init(*this, timer_expired_delegate(), 0, true);
    m_timer_list = &sentinel;

    save_manager &save = machine.save();
    save.save_item(nullptr, "global", nullptr, 0, m_basetime, "m_basetime");
    save.register_presave(save_prepost_delegate(&device_scheduler::presave, "device_scheduler::presave", this));
    save.register_postload(save_prepost_delegate(&device_scheduler::postload, "device_scheduler::postload", this));
}

// The timers and slots are owned by their storage; the lists only link them.
device_scheduler::~device_scheduler() = default;

// The present depends on who asks: a timer callback sees the expiry it was called for, a running
// device its own local time, and other callers the base time. Times taken in one context can thus
// be later than those taken next in another.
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
    // Between device runs there is nothing to stop, so a timer set from a callback needs no
    // further action: the next pass reads the list again.
    if (m_executing_device)
        m_executing_device->abort_timeslice();
}

void device_scheduler::trigger(int trigid, attotime const &after)
{
    if (!m_execute_list_built)
        rebuild_execute_list();

    if (!after.is_zero())
    {
        // The id travels as the timer's parameter to timed_trigger. This is an anonymous timer, so
        // can_save refuses until the trigger has gone off.
        timer_set(after,
                  timer_expired_delegate(&device_scheduler::timed_trigger, "device_scheduler::timed_trigger", this),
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

// Makes a timer that lasts as long as the scheduler, which keeps ownership; the returned pointer
// is only for use. It starts inactive and fires only after adjust. Registering comes before
// linking, or the timer would count itself and its index would be one too high.
emu_timer *device_scheduler::timer_alloc(timer_expired_delegate callback)
{
    emu_timer &timer = timer_take();
    timer.init(*this, std::move(callback), 0, false);
    timer.register_save(m_machine.save());
    timer_list_insert(timer);
    return &timer;
}

// Makes an anonymous one-shot timer that execute_timers releases after its callback. It has no
// save entries, and the caller gets no pointer with which to change it.
void device_scheduler::timer_set(attotime const &duration, timer_expired_delegate callback, s32 param)
{
    emu_timer &timer = timer_take();
    timer.init(*this, std::move(callback), param, true);
    timer.m_expire = timer.m_start + duration;
    timer.m_enabled = !timer.m_expire.is_never();
    timer_list_insert(timer);
    if (m_timer_list == &timer)
        abort_timeslice();
}

// Reuses the timer that has been free longest, or makes a new one. The result is in no list and,
// if recycled, still holds old values until init runs.
emu_timer &device_scheduler::timer_take()
{
    emu_timer *timer = m_free_head;
    if (timer)
    {
        m_free_head = timer->m_next;
        // An emptied free list must lose its tail too, or the next release would append to a timer
        // now in use and leave the head null.
        if (!m_free_head)
            m_free_tail = nullptr;
    }
    else
    {
        m_timers.emplace_back(new emu_timer());
        timer = m_timers.back().get();
    }
    timer->m_next = timer->m_prev = nullptr;
    return *timer;
}

// The timer must already be out of the active and inactive lists, since its links are overwritten
// here and its neighbours would go on pointing at it.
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

// Links a timer that is in neither list; m_enabled and m_expire must be final, as they decide the
// list and the place. With timers due at 5, 5 and 9, another due at 5 goes third.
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
        // The inactive list has no order, so the timer simply goes to the front.
        timer.m_prev = nullptr;
        timer.m_next = m_inactive_timers;
        if (m_inactive_timers)
            m_inactive_timers->m_prev = &timer;
        m_inactive_timers = &timer;
    }
}

// A timer without a predecessor is either the head of one of the two lists or in none of them,
// hence the two comparisons. For an unlinked timer the call changes nothing.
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

// The fields of a recycled slot other than the link are stale, and the caller must fill them in.
device_scheduler::quantum_slot &device_scheduler::quantum_take()
{
    quantum_slot *slot = m_quantum_free_head;
    if (slot)
    {
        m_quantum_free_head = slot->m_next;
        if (!m_quantum_free_head)
            m_quantum_free_tail = nullptr;
    }
    else
    {
        m_quantum_slots.push_back(std::make_unique<quantum_slot>());
        slot = m_quantum_slots.back().get();
    }
    slot->m_next = nullptr;
    return *slot;
}

void device_scheduler::quantum_release(quantum_slot &slot) noexcept
{
    slot.m_next = nullptr;
    if (m_quantum_free_tail)
        m_quantum_free_tail->m_next = &slot;
    else
        m_quantum_free_head = &slot;
    m_quantum_free_tail = &slot;
}

// Slots that have lapsed but not yet been dropped are counted as well.
std::size_t device_scheduler::quantum_slots() const noexcept
{
    std::size_t count = 0;
    for (quantum_slot const *slot = m_quantum_list; slot; slot = slot->m_next)
        ++count;
    return count;
}

void device_scheduler::rebuild_execute_list()
{
    running_machine &machine = m_machine;
    // A machine made without a configuration (the host's own tests) has no devices to run.
    if (!machine.has_config())
    {
        // This path leaves m_execute_list_built false, so it is taken again on later calls; the
        // test keeps it from adding the base quantum each time.
        if (!m_quantum_list)
            add_quantum(DEFAULT_MAXIMUM_QUANTUM, attotime::never);
        return;
    }
    if (!m_quantum_list)
    {
        attotime quantum = machine.config().maximum_quantum(DEFAULT_MAXIMUM_QUANTUM);
        // A device chosen for perfect timing can only shorten the base quantum: a minimum of 1 us
        // replaces 1/60 s, while a longer one changes nothing.
        if (device_execute_interface *const perfect = machine.config().perfect_quantum_device())
            quantum = std::min(quantum, attotime(0, perfect->minimum_quantum()));
        add_quantum(quantum, attotime::never);
    }

    // Running devices first, then the suspended ones, each part in tree order.
    device_execute_interface *running = nullptr;
    // Each tail points at the link to fill next, at first the list's head itself, so appending
    // needs no case for an empty list.
    device_execute_interface **running_tail = &running;
    device_execute_interface *suspended = nullptr;
    device_execute_interface **suspended_tail = &suspended;
    // The device tree is walked only for the first build. Later calls just regroup the devices
    // already gathered.
    if (!m_execute_list_built)
    {
        m_executors.clear();
        for (device_t &device : device_enumerator(machine.root_device()))
            if (device_execute_interface *const exec = device.interfaces().execute())
                m_executors.push_back(exec);
    }
    for (device_execute_interface *const exec : m_executors)
    {
        // The old link goes first; the device that ends up last would otherwise still point into
        // the previous order and could close a loop.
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
    // Read only after the two parts are joined: with no running device, the join has set this head
    // to the first suspended one.
    m_execute_list = running;
    m_execute_list_built = true;
}

// Takes over the suspend state requested for each device. A timeslice suspension is removed from
// the request as it is applied, so it is lifted by the next pass: the first pass suspends, the
// second resumes, and the third finds no change and clears the pending flag. The list is rebuilt
// only after the walk, because rebuilding rewrites the links being followed.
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

// Keeps the slots in rising order of requested length, so the head is the shortest and the one
// timeslice uses. With 100 us and 16 ms in the list, a request for 1 ms goes between them and
// takes effect once the 100 us slot lapses.
void device_scheduler::add_quantum(attotime const &quantum, attotime const &duration)
{
    attotime const now = time();
    attotime const expire = now + duration;
    attoseconds_t const requested = quantum.attoseconds();

    // Lapsed slots go; the new one goes after the last that asked for no more than it.
    quantum_slot *insert_after = nullptr;
    quantum_slot *prev = nullptr;
    for (quantum_slot *slot = m_quantum_list; slot;)
    {
        quantum_slot *const next = slot->m_next;
        if (slot->m_expire <= now)
        {
            (prev ? prev->m_next : m_quantum_list) = next;
            quantum_release(*slot);
        }
        else
        {
            if (slot->m_requested <= requested)
                insert_after = slot;
            prev = slot;
        }
        slot = next;
    }

    if (insert_after && insert_after->m_requested == requested)
    {
        // A repeated request extends the slot it matches and can never shorten it.
        insert_after->m_expire = std::max(insert_after->m_expire, expire);
        return;
    }

    quantum_slot &slot = quantum_take();
    slot.m_requested = requested;
    // The request is kept beside the raised value so that compute_perfect_interleave can work the
    // latter out again when the minimum changes.
    slot.m_actual = std::max(requested, m_quantum_minimum);
    slot.m_expire = expire;
    quantum_slot *&link = insert_after ? insert_after->m_next : m_quantum_list;
    slot.m_next = link;
    link = &slot;
}

// Finds the second smallest of the devices' minimum quanta and makes it the floor for every slot.
// For 500, 200 and 300, the 200 pushes 500 into second place and 300 then replaces it, giving 300.
// Two equal smallest values give that value. Suspended devices take part, as they are in the list
// too.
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
        for (quantum_slot *slot = m_quantum_list; slot; slot = slot->m_next)
            slot->m_actual = std::max(slot->m_requested, m_quantum_minimum);
    }
}

// Takes up to 1,000,000,000 cycles from what the running device has left: 5,000 becomes 0, and
// 1,500,000,000 becomes 500,000,000.
void device_scheduler::eat_all_cycles() noexcept
{
    device_execute_interface *const exec = m_executing_device;
    if (!exec || !exec->m_icountptr)
        return;
    int &icount = *exec->m_icountptr;
    if (icount <= 999'999'999)
        icount = 0;
    else
        icount -= 1'000'000'000;
}

// A pending anonymous timer is in no save entry and postload releases such timers, so a state
// taken now would lose its callback. The list's own last timer is temporary as well but passes, as
// it never expires.
bool device_scheduler::can_save() const
{
    for (emu_timer const *timer = m_timer_list; timer; timer = timer->m_next)
    {
        if (timer->m_temporary && !timer->m_expire.is_never())
        {
            log_line(m_machine, "Failed save state attempt due to anonymous timers:\n");
            dump_timers();
            return false;
        }
    }
    return true;
}

void device_scheduler::dump_timers() const
{
    if (!m_machine.allow_logging())
        return;
    log_line(m_machine, "=============================================\n");
    log_line(m_machine, "Timer Dump: Time = %15s\n", dump_time(time()));
    for (emu_timer const *timer = m_timer_list; timer; timer = timer->m_next)
        timer->dump();
    for (emu_timer const *timer = m_inactive_timers; timer; timer = timer->m_next)
        timer->dump();
    log_line(m_machine, "=============================================\n");
}

void device_scheduler::postload()
{
    // The loaded bytes are not trusted: a flag is a flag, and a time out of range never fires.
    for (std::unique_ptr<emu_timer> const &timer : m_timers)
    {
        // The flag is read and written as a byte because a bool holding anything but 0 or 1 must
        // not be read as a bool.
        u8 raw;
        std::memcpy(&raw, &timer->m_enabled, 1);
        raw = raw ? 1 : 0;
        std::memcpy(&timer->m_enabled, &raw, 1);
        sanitize_loaded(timer->m_period);
        sanitize_loaded(timer->m_start);
        sanitize_loaded(timer->m_expire);
    }
    sanitize_loaded(m_basetime);

    // Gather every timer but the list's own never timer; anonymous ones do not survive a load.
    emu_timer *gathered = nullptr;
    // A load writes flags and expiries straight into the timers, so their list and position may no
    // longer fit. Removal uses only the links, which a load does not touch, and inserting each
    // timer again puts it where its new values belong.
    while (emu_timer *const timer = m_inactive_timers)
    {
        timer_list_remove(*timer);
        timer->m_next = gathered;
        gathered = timer;
    }
    // Stops when only the never timer is left, the one without a successor.
    while (m_timer_list->m_next)
    {
        emu_timer &timer = *m_timer_list;
        timer_list_remove(timer);
        if (timer.m_temporary)
            timer_release(timer);
        else
        {
            timer.m_next = gathered;
            gathered = &timer;
        }
    }
    while (emu_timer *const timer = gathered)
    {
        gathered = timer->m_next;
        timer->m_next = nullptr;
        timer_list_insert(*timer);
    }

    // Set so that the next pass of timeslice takes over the requested suspend states before any
    // device runs.
    m_suspend_changes_pending = true;
    rebuild_execute_list();
}

// Turns cycles into time, whole seconds apart from the rest, because a direct product could
// overflow 64 bits. At 1,000,000 cycles per second, 2,500,000 cycles are 2 s and 500,000 cycles of
// 10^12 attoseconds, half a second more. A result beyond the range becomes never, and a local time
// of never stays so.
void device_scheduler::advance_local_time(device_execute_interface &exec, u64 cycles) noexcept
{
    attotime &local = exec.m_localtime;
    if (local.is_never())
        return;
    u64 secs = 0;
    u64 rest = cycles;
    if (cycles >= exec.m_cycles_per_second)
    {
        secs = cycles / exec.m_cycles_per_second;
        rest = cycles % exec.m_cycles_per_second;
    }
    if (secs > u64(ATTOTIME_MAX_SECONDS - 1))
    {
        local = attotime::never;
        return;
    }
    attoseconds_t attos = local.m_attoseconds + attoseconds_t(rest) * exec.m_attoseconds_per_cycle;
    secs += u64(local.m_seconds);
    if (attos >= ATTOSECONDS_PER_SECOND)
    {
        secs += u64(attos / ATTOSECONDS_PER_SECOND);
        attos %= ATTOSECONDS_PER_SECOND;
    }
    local = (secs >= u64(ATTOTIME_MAX_SECONDS)) ? attotime::never : attotime(seconds_t(secs), attos);
}

void device_scheduler::timeslice()
{
    bool const call_debugger = (m_machine.debug_flags & DEBUG_FLAG_ENABLED) != 0;

    if (!m_execute_list_built)
        rebuild_execute_list();

    // Lapsed quanta go only here, once per call; the base quantum never lapses.
    while (m_quantum_list && m_quantum_list->m_expire <= m_basetime)
    {
        // Only the head is examined. A lapsed slot behind a live one has no effect, since only the
        // head's length is used, and it goes when it reaches the front or when add_quantum runs.
        quantum_slot &slot = *m_quantum_list;
        m_quantum_list = slot.m_next;
        quantum_release(slot);
    }
    attoseconds_t const quantum = m_quantum_list ? m_quantum_list->m_actual : DEFAULT_MAXIMUM_QUANTUM.attoseconds();

    while (m_basetime < m_timer_list->m_expire)
    {
        // The target stops at the first expiry: from 1.000 s with a quantum of 16 ms and a timer
        // due at 1.005 s, it is 1.005 s. It is worked out on every pass because devices may set
        // timers while they run.
        attotime target = m_basetime + attotime(0, quantum);
        if (m_timer_list->m_expire < target)
            target = m_timer_list->m_expire;

        // Applied only between passes, as it may relink the list that the loop below walks.
        if (m_suspend_changes_pending)
            apply_suspend_changes();

        for (device_execute_interface *exec = m_execute_list; exec; exec = exec->m_next_execute)
        {
            if (exec->m_suspend != 0 && !exec->m_eatcycles)
                continue;
            attotime &local = exec->m_localtime;
            if (target.m_seconds < local.m_seconds)
                continue;

            if (exec->m_attoseconds_per_cycle == 0)
            {
                // Without a cycle length there is nothing to divide by, so the device just keeps
                // up with the target and does not hold the others back.
                local = target;
                continue;
            }

            // The whole distance, seconds included: a device left behind by a second or more
            // catches up over the following slices, one capped grant at a time.
            s64 const whole = s64(target.m_seconds) - local.m_seconds;
            // Can be negative: from 1.9 s to 2.1 s, whole is 1 and this is -0.8 s, which together
            // make 0.2 s.
            attoseconds_t const part = target.m_attoseconds - local.m_attoseconds;
            u64 granted;
            // Up to 8 whole seconds the sum stays below 9 x 10^18 attoseconds, which fits a signed
            // 64-bit value; with 9 it could pass the limit of about 9.22 x 10^18, so the other
            // branch uses 128 bits.
            if (whole <= 8)
            {
                attoseconds_t const delta = whole * ATTOSECONDS_PER_SECOND + part;
                // Less than one cycle remains, or the device is already ahead of the target, so it
                // sits this pass out.
                if (delta < exec->m_attoseconds_per_cycle)
                    continue;
                granted = (u64(delta) >> exec->m_divshift) / exec->m_divisor;
            }
            else
            {
                __int128 const delta = __int128(whole) * ATTOSECONDS_PER_SECOND + part;
                granted = u64(std::min<unsigned __int128>(
                    (static_cast<unsigned __int128>(delta) >> exec->m_divshift) / exec->m_divisor, INT_MAX));
            }
            // The grant has to fit the int cycle counter. A device held to the cap ends short of
            // the target and gets the rest in later passes.
            if (granted > u64(INT_MAX))
                granted = INT_MAX;
            exec->m_cycles_running = int(granted);

            // A suspended device that eats cycles spends its grant without running.
            s64 ran = s64(granted);
            if (exec->m_suspend == 0)
            {
                // Stolen cycles are taken off the grant after the run, so they start from zero:
                // 1000 granted with 0 left and 300 stolen means 700 were run, and 1000 granted
                // with -4 left means 1004.
                exec->m_cycles_stolen = 0;
                // From here on time() and abort_timeslice refer to this device, so timers it sets
                // count from its own local time and can cut its run short.
                m_executing_device = exec;
                *exec->m_icountptr = exec->m_cycles_running;

                device_debug *const debug = call_debugger ? exec->device().debug() : nullptr;
                if (debug && (m_machine.debug_flags & DEBUG_FLAG_ENABLED))
                    debug->start_hook(target);
                exec->execute_run();
                // The flag is tested again because the run itself may have switched debugging off.
                if (debug && (m_machine.debug_flags & DEBUG_FLAG_ENABLED))
                    debug->stop_hook();

                // Below zero left means it ran over.
                ran = s64(granted) - (s64(*exec->m_icountptr) + exec->m_cycles_stolen);
            }

            exec->m_totalcycles += u64(ran);
            // Negative counts are kept out, since as u64 they would read as an enormous number of
            // cycles.
            if (ran > 0)
                advance_local_time(*exec, u64(ran));

            // Stopped short: the devices after it run only as far.
            if (local < target)
                target = std::max(local, m_basetime);
        }

        m_executing_device = nullptr;
        // The base time follows the shortened target: if a device stops at 1.004 s on the way to
        // 1.010 s, the base becomes 1.004 s. Devices that had already gone further wait until the
        // target passes them.
        m_basetime = target;

        // With nothing armed that will ever expire, the loop would never end: hand back to
        // the caller after each pass, so that it can stop the machine.
        if (m_timer_list->m_expire.is_never())
            break;
    }

    execute_timers();
}

// Fires the timers due by the base time in order of expiry. The head is read afresh each time, so
// a timer that a callback sets for the present, or a periodic one several periods behind, still
// fires in this call.
void device_scheduler::execute_timers()
{
    while (m_timer_list->m_expire <= m_basetime)
    {
        emu_timer &timer = *m_timer_list;
        bool const was_enabled = timer.m_enabled;
        // Cleared before the callback so that an adjust inside it can set the flag again and have
        // the last word; was_enabled keeps the earlier value for the test below.
        if (expires_never_or_zero(timer.m_period))
            timer.m_enabled = false;

        m_callback_timer_modified = false;
        m_callback_timer = &timer;
        // Copied because the callback may move m_expire, while time() has to stay the same until
        // it returns.
        m_callback_timer_expire_time = timer.m_expire;

        if (was_enabled && !timer.m_callback.isnull())
            timer.m_callback(timer.m_param);

        if (!m_callback_timer_modified)
        {
            if (timer.m_temporary)
            {
                // Unlinked first, because timer_release reuses the link that joins the list.
                timer_list_remove(timer);
                timer_release(timer);
            }
            else
                timer.schedule_next_period();
        }
    }
    // From here time() gives the base time again.
    m_callback_timer = nullptr;
}
