/*
 * Paces the emulated machine against the host clock, decides which frames are drawn, and turns the
 * screens into snapshots and movies. Control enters through frame_update, which finishes the
 * screens, waits in update_throttle, hands the frame to the host layer, then picks the next
 * frame's skip state and measures speed. Snapshots, movies and pixels share one render target and
 * one bitmap, made at first use and redrawn through create_snapshot_bitmap. Machine exit ends the
 * recordings before it frees that target, and a state load restarts the speed measurement because
 * emulated time has moved.
 */
#include "video.h"

#include "crosshair.h"
#include "emu/debug/debugger.h"
#include "dipalette.h"
#include "diimage.h"
#include "fileio.h"
#include "gamedrv.h"
#include "emuinfo.h"
#include "emuopts.h"
#include "machine.h"
#include "output.h"
#include "emu/render/render.h"
#include "emu/render/rendersw.h"
#include "save.h"
#include "schedule.h"
#include "screen.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/png.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{

// The host's own clock.
class system_host_clock : public video_manager::host_clock
{
public:
    osd_ticks_t ticks() override { return osd_ticks(); }
    osd_ticks_t ticks_per_second() override { return osd_ticks_per_second(); }
    void sleep(osd_ticks_t duration) override { osd_sleep(duration); }
};

// Shared by the managers as their default clock; m_clock points at it from construction, so the
// timing code reaches host time through that pointer alone.
system_host_clock s_system_clock;

// A non-negative count of attoseconds as a normalised time.
attotime from_attoseconds(attoseconds_t attos) noexcept
{
    // For example, 2,500,000,000,000,000,000 attoseconds become 2 seconds and
    // 500,000,000,000,000,000 attoseconds. A negative count would give a negative remainder, so
    // callers must pass zero or more.
    return attotime(seconds_t(attos / ATTOSECONDS_PER_SECOND), attos % ATTOSECONDS_PER_SECOND);
}

// Ticks times attoseconds per tick, limited to the largest count (a huge throttle rate).
attoseconds_t ticks_to_attoseconds(osd_ticks_t ticks, attoseconds_t attoseconds_per_tick) noexcept
{
    attoseconds_t result;
    // The range test comes first because the cast to a signed count is valid only up to INT64_MAX;
    // the builtin then reports an overflowing product instead of wrapping it.
    if (ticks > osd_ticks_t(INT64_MAX) || __builtin_mul_overflow(attoseconds_t(ticks), attoseconds_per_tick, &result))
        return INT64_MAX;
    return result;
}

bool update_in_pause(running_machine &machine)
{
    return machine.options().int_value("update_in_pause") != 0;
}

} // anonymous namespace

// Row: the level; column: the position in the 12-frame cycle; true: skipped.
bool const video_manager::s_skiptable[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};

video_manager::video_manager(running_machine &machine)
    : m_machine(machine), m_seconds_to_run(u32(machine.options().int_value(emu_options::OPTION_SECONDS_TO_RUN))),
      m_auto_frameskip(machine.options().int_value("autoframeskip") != 0),
      m_speed(u32(machine.options().float_value("speed") * 1000.0f + 0.5f)),
      m_low_latency(machine.options().int_value("lowlatency") != 0), m_clock(&s_system_clock)
{
    // The same option has two meanings: with automatic skipping it is the ceiling for the level,
    // where 0 stands for MAX_FRAMESKIP, and otherwise it is the fixed level itself.
    int const frameskip = machine.options().int_value("frameskip");
    if (m_auto_frameskip)
        m_frameskip_max = u8(frameskip);
    else
        m_frameskip_level = u8(frameskip);

    // The interim machine (the host's stand-in, made already initialising) has no system: no
    // screens, render system, frame timer or exit of its own.
    if (!machine.has_config())
        return;

    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&video_manager::exit, this));
    machine.save().register_postload(save_prepost_delegate(&video_manager::postload, "video_manager::postload", this));

    // May lower m_speed at once, so it has to follow the initialiser that reads the configured
    // speed.
    update_refresh_speed();

    // Without a screen there is no screen to drive frames, so a repeating timer calls frame_update
    // at the default frame period. Changes of output values then tell finish_screen_updates that
    // there is something new to show.
    if (screen_device_enumerator(machine.root_device()).count() == 0)
    {
        m_screenless_frame_timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            &video_manager::screenless_update_callback, "video_manager::screenless_update_callback", this));
        m_screenless_frame_timer->adjust(screen_device::DEFAULT_FRAME_PERIOD, 0, screen_device::DEFAULT_FRAME_PERIOD);
        machine.output().set_global_notifier(&video_manager::video_notifier_callback, this);
    }

    // Reads the snapshot options only; the render target itself is allocated later by
    // snapshot_target.
    create_snapshot_target();
}

// Ignores zero, negative, infinite and NaN rates and keeps the old one. update_frameskip divides
// by the rate and update_throttle scales ticks with it, so it has to stay finite and above zero.
void video_manager::set_throttle_rate(float throttle_rate) noexcept
{
    if (std::isfinite(throttle_rate) && throttle_rate > 0.0f)
        m_throttle_rate = throttle_rate;
}

// A pause without updates is throttled even during fast forward or with throttling switched off.
// In the other cases fast forward wins over the throttle setting.
bool video_manager::effective_throttle() const noexcept
{
    if (m_machine.paused() && !update_in_pause(m_machine))
        return true;
    if (m_fastforward)
        return false;
    return m_throttled;
}

// Fast forward and pause suspend automatic skipping without changing the setting, so it resumes
// afterwards with the level it had.
bool video_manager::effective_autoframeskip() const noexcept
{
    if (m_fastforward || m_machine.paused())
        return false;
    return m_auto_frameskip;
}

//-------------------------------------------------------------------------------------------------
// The frame
//-------------------------------------------------------------------------------------------------

void video_manager::frame_update(bool from_debugger)
{
    // A hook that asks for a frame from inside one would recurse without end.
    if (m_in_frame_update)
    {
        // Logged once for the life of the manager, so a hook that recurses on each frame doesn't
        // flood the log.
        if (!m_reported_recursion)
        {
            m_reported_recursion = true;
            m_machine.logerror("frame_update called recursively; ignored\n");
        }
        return;
    }
    // Clears the flag on every way out, including an exception from a hook; a flag left set would
    // make later frames return at the top.
    struct in_frame
    {
        bool &flag;
        explicit in_frame(bool &f) noexcept : flag(f) { flag = true; }
        ~in_frame() { flag = false; }
    } const guard(m_in_frame_update);

    machine_phase const phase = m_machine.phase();
    // This was decided at the end of the previous frame by update_frameskip. The empty-frame test
    // below can still turn a drawn frame into a skipped one.
    bool skipped = m_skipping_this_frame;
    bool const past_init = phase > machine_phase::INIT;

    bool changed = false;
    if (phase == machine_phase::RUNNING && (!m_machine.paused() || update_in_pause(m_machine)))
        changed = finish_screen_updates();

    // Drawn on skipped and paused frames as well, and after the screens have been finished.
    emulator_info::draw_user_interface(m_machine);
    if (emulator_info::frame_hook())
        changed = true;

    // With skipping off, a frame that changed nothing is mostly not redrawn: the counter runs 0,
    // 1, 2 for three skipped frames, and on 3 the frame goes through and the counter restarts. An
    // unchanged picture is thus still refreshed on one frame in four. A change or an active skip
    // level resets the count.
    if (!changed && !m_auto_frameskip && m_frameskip_level == 0)
    {
        u8 const previous = m_empty_skip_count++;
        if (previous < 3)
            skipped = true;
        else
            m_empty_skip_count = 0;
    }
    else
    {
        m_empty_skip_count = 0;
    }

    attotime const now = m_machine.time();
    // Skipped frames don't wait; their time is made up at the next drawn frame, because
    // update_throttle measures from its own last call. Frames asked for by the debugger and frames
    // during initialisation don't wait either.
    bool const throttle = !from_debugger && !skipped && past_init && effective_throttle();
    // Normally the wait comes before the picture is handed over, so it appears on time. In low
    // latency mode the picture goes out first and the wait follows. Input is polled after the wait
    // in both modes.
    if (throttle && !m_low_latency)
        update_throttle(now);
    m_machine.osd().update(!from_debugger && skipped);
    if (throttle && m_low_latency)
        update_throttle(now);
    m_machine.osd().input_update();
    emulator_info::periodic_check();

    // A debugger frame leaves the frame notifiers, the skip cycle and the speed figure alone, so
    // that stepping doesn't disturb them.
    if (!from_debugger)
    {
        m_machine.call_notifiers(MACHINE_NOTIFY_FRAME);
        // Sets the skip state for the next frame. The local copy taken at the start still
        // describes this one, which is why the speed test below uses that copy.
        if (past_init)
            update_frameskip();
        if (past_init && !skipped)
            recompute_speed(now);
    }

    // Uses the phase read at the start of the frame, even if a hook or notifier has changed it
    // since.
    if (phase == machine_phase::RUNNING && m_machine.has_config())
    {
        screen_device *const screen = screen_device_enumerator(m_machine.root_device()).first();
        bool const in_hook = m_machine.debug_enabled() && m_machine.debugger().within_instruction_hook();
        // Applies to the first screen alone, and just when the frame was produced while paused
        // with updates on, for the debugger, or from inside an instruction hook.
        if (screen && ((m_machine.paused() && update_in_pause(m_machine)) || from_debugger || in_hook))
            screen->reset_partial_updates();
    }
}

// Returns whether there is something new to display, which the empty-frame test in frame_update
// uses. The order matters: pixels are completed first, then the quads are built from them, and
// recording comes after that so the movie gets this frame's picture.
bool video_manager::finish_screen_updates()
{
    // Reports a change so that the empty-frame test doesn't hold back frames of a machine that has
    // no screens of its own.
    if (!m_machine.has_config())
        return true;
    screen_device_enumerator const screens(m_machine.root_device());
    render_manager &render = m_machine.render();
    bool any_live = false;
    for (screen_device &screen : screens)
    {
        // A screen stopped part way along a scanline is brought up to date at that point before
        // the rest is drawn down to the last visible line.
        if (screen.partial_scan_x() > 0)
            screen.update_now();
        screen.update_partial(screen.visible_area().max_y);
        any_live = any_live || render.is_live(screen);
    }

    // With no live screen there is no screen content to compare, so the frame counts as changed.
    // The output flag is consumed here: one notification accounts for one changed frame, however
    // many outputs were set.
    bool changed = !any_live || m_output_changed;
    m_output_changed = false;

    for (screen_device &screen : screens)
    {
        // Called for every screen, even after a change has been found, because the call itself
        // prepares that screen's picture.
        if (screen.update_quads())
            changed = true;
    }

    // While paused the same picture comes round again and again, so it is neither added to the
    // movie nor counted towards burn-in.
    if (!m_machine.paused())
    {
        if (!m_movie_recordings.empty())
            record_frame();
        for (screen_device &screen : screens)
            screen.update_burnin();
    }

    for (screen_device &screen : screens)
        m_machine.crosshair().render(screen);
    return changed;
}

void video_manager::screenless_update_callback(s32 param)
{
    (void)param;
    frame_update(false);
}

void video_manager::video_notifier_callback(char const *outname, s32 value, void *param)
{
    (void)outname;
    (void)value;
    // The parameter is the manager that registered this callback in the constructor. Just a flag
    // is set, so many changes between two frames cost no more than one.
    static_cast<video_manager *>(param)->m_output_changed = true;
}

//-------------------------------------------------------------------------------------------------
// Throttling
//-------------------------------------------------------------------------------------------------

void video_manager::update_throttle(attotime emutime)
{
    // The step since the last call, scaled by the speed; at full speed the time itself.
    attotime const machine_now = emutime;
    // The step is measured on the machine's own time, before scaling. A step below zero or above a
    // tenth of a second counts as a jump, such as a loaded state, and leads to a resync below.
    attoseconds_t const unscaled_step =
        attoseconds_within_second(machine_now.is_never() ? attotime::never : machine_now - m_throttle_last_emutime);
    bool const step_valid = unscaled_step >= 0 && unscaled_step <= ATTOSECONDS_PER_SECOND / 10;
    m_throttle_last_emutime = machine_now;
    // Speeds of 0 and 1000 both use the machine time unchanged; treating 0 this way also keeps it
    // out of the division below.
    bool const scaled = m_speed != 0 && m_speed != 1000;
    if (scaled)
    {
        // At half speed (500) a step of 16 ms becomes 16 * 1000 / 500 = 32 ms, so the throttle
        // waits twice as long for it. From here on emutime is a time line of its own that grows by
        // scaled steps, not the machine's time.
        attotime step = step_valid ? attotime(0, unscaled_step) : attotime::zero;
        step *= 1000;
        step /= m_speed;
        emutime = m_throttle_emutime + step;
    }

    osd_ticks_t const ticks_per_second = m_clock->ticks_per_second();
    // Attoseconds credited for one host tick. With 1,000,000 ticks a second this is
    // 1,000,000,000,000, and a throttle rate of 2 doubles it, so real time seems to pass twice as
    // fast and the waits halve.
    float const product = float(u64(ATTOSECONDS_PER_SECOND) / ticks_per_second) * m_throttle_rate;
    // The negated comparison also catches NaN. The lower limit of 1 keeps the later division by
    // this value valid, and the upper limit stops before 2 to the power 63, which doesn't fit the
    // signed type.
    attoseconds_t const attoseconds_per_tick = !(product >= 1.0f)                  ? 1
                                               : product >= 9223372036854775808.0f ? INT64_MAX
                                                                                   : attoseconds_t(product);

    // Emulated time stands still in a pause, so both time lines are set back by one paused refresh
    // period. The code below then sees exactly that period to wait for, less the real time already
    // spent.
    if (m_machine.paused())
    {
        attotime const back(0, ATTOSECONDS_PER_SECOND / PAUSED_REFRESH_RATE);
        m_throttle_emutime = m_throttle_realtime = emutime.is_never() ? attotime::never : emutime - back;
    }

    // Drops the difference between the two time lines and starts afresh from the current time, so
    // that no long wait or burst of catching up follows.
    auto const resync = [&] { m_throttle_realtime = m_throttle_emutime = emutime; };

    attoseconds_t const emu_delta = attoseconds_within_second(emutime - m_throttle_emutime);
    // The upper limit on the delta applies to unscaled time alone: at speed 100 a normal 16 ms
    // step is stretched to 160 ms, which is no jump.
    if (!step_valid || emu_delta < 0 || (!scaled && emu_delta > ATTOSECONDS_PER_SECOND / 10))
        return resync();

    osd_ticks_t const reading = m_clock->ticks();
    osd_ticks_t const diff_ticks = reading - m_throttle_last_ticks;
    m_throttle_last_ticks = reading;
    // A second or more of real time since the last reading means the host was held up, for
    // instance by a suspended process. Making that up would run the game too fast, so it is
    // forgotten.
    if (diff_ticks >= ticks_per_second)
        return resync();

    attoseconds_t const real_delta = ticks_to_attoseconds(diff_ticks, attoseconds_per_tick);
    m_throttle_emutime = emutime;
    m_throttle_realtime += from_attoseconds(real_delta);

    // One bit per throttled frame, newest lowest: 1 when emulated time advanced further than real
    // time, so the host was fast enough for that frame.
    m_throttle_history = (m_throttle_history << 1) | (emu_delta > real_delta ? 1 : 0);

    // Above zero means emulation is ahead and has to wait. If 16 ms were emulated in 10 ms of real
    // time from equal starts, this is 6 ms.
    attoseconds_t const ahead = attoseconds_within_second(m_throttle_emutime - m_throttle_realtime);
    // More than a tenth of a second behind is too much to make up.
    if (ahead < -ATTOSECONDS_PER_SECOND / 10)
        return resync();
    if (ahead < 0)
    {
        // While slightly behind, the debt is kept only if at least six of the last eight frames
        // were fast, since such a host can catch up. Otherwise it is dropped. Neither case waits.
        if (std::popcount(m_throttle_history & 0xff) < 6)
            resync();
        return;
    }

    // Turns the lead back into host ticks: 6 ms at 1,000,000,000,000 attoseconds per tick is 6000
    // ticks after the last reading.
    osd_ticks_t const target = m_throttle_last_ticks + osd_ticks_t(ahead / attoseconds_per_tick);
    osd_ticks_t const final_ticks = throttle_until_ticks(target);
    // Adds the time that really passed, not the time asked for, so waking late is charged to the
    // next frame and the error doesn't build up.
    m_throttle_realtime +=
        from_attoseconds(ticks_to_attoseconds(final_ticks - m_throttle_last_ticks, attoseconds_per_tick));
    m_throttle_last_ticks = final_ticks;
}

// Returns the first clock reading at or past the target, which can lie beyond it. A target already
// passed returns at once without sleeping.
osd_ticks_t video_manager::throttle_until_ticks(osd_ticks_t target_ticks)
{
    // Sleeping needs the sleep option, except in a pause. It is also held back while automatic
    // skipping has raised the level above 0, because the machine is then short of time and a late
    // wake-up would cost more frames.
    bool const allowed_to_sleep = m_machine.paused() || (m_machine.options().sleep() &&
                                                         (!effective_autoframeskip() || effective_frameskip() == 0));

    osd_ticks_t current = m_clock->ticks();
    while (current < target_ticks)
    {
        osd_ticks_t delta = target_ticks - current;
        // The average is kept in thousandths of a tick, and the sleep is cut short by it. With an
        // average of 200,000 and 6000 ticks to go, the sleep is 6000 - 200 = 5800 ticks.
        osd_ticks_t const early = m_average_oversleep / 1000;
        delta = delta > early ? delta - early : 0;

        // Once the rest is no longer than the expected oversleep, the loop reads the clock over
        // and over until the target is reached.
        bool const slept = allowed_to_sleep && delta > 0;
        if (slept)
            m_clock->sleep(delta);

        osd_ticks_t const next = m_clock->ticks();
        // Moves the average by one hundredth towards the new excess. If 5800 ticks were asked for
        // and 5900 passed, 200,000 becomes (200,000 * 99 + 1000 * 100) / 100 = 199,000. Sleeps
        // that end on time or early don't count.
        if (slept && next - current > delta)
            m_average_oversleep = (m_average_oversleep * 99 + 1000 * (next - current - delta)) / 100;
        current = next;
    }
    return current;
}

//-------------------------------------------------------------------------------------------------
// Frame skipping and speed
//-------------------------------------------------------------------------------------------------

void video_manager::set_frameskip(int frameskip) noexcept
{
    // A negative value selects automatic skipping. Its level starts from 0 when coming from a
    // fixed setting, but is kept if automatic skipping was already on. Larger values than
    // MAX_FRAMESKIP are cut down to it, which keeps the skip table index in range.
    if (frameskip < 0)
    {
        if (!m_auto_frameskip)
            m_frameskip_level = 0;
        m_auto_frameskip = true;
    }
    else
    {
        m_auto_frameskip = false;
        m_frameskip_level = u8(std::min(frameskip, MAX_FRAMESKIP));
    }
}

void video_manager::update_frameskip()
{
    // The level is reconsidered once per 12-frame cycle, at position 0, so one pattern runs to its
    // end before the next is chosen.
    if (effective_throttle() && effective_autoframeskip() && m_frameskip_counter == 0)
    {
        // Dividing by the throttle rate makes the figure comparable with the target: at rate 2 a
        // measured speed of 2.0 is just on time.
        double const adjusted = m_speed_percent / double(m_throttle_rate);
        double const target = double(m_speed) * 0.001;
        // Within half a percent of the target counts as keeping up. Three such cycles are needed
        // to lower the level by one, while two slow ones raise it, so the level doesn't flutter.
        if (adjusted >= 0.995 * target)
        {
            m_frameskip_adjust = s8(u8(m_frameskip_adjust + 1));
            if (m_frameskip_adjust >= 3)
            {
                m_frameskip_adjust = 0;
                if (m_frameskip_level > 0)
                    --m_frameskip_level;
            }
        }
        else
        {
            if (adjusted < 0.8 * target)
            {
                // Well below the target, several votes are cast at once. With a target of 1.0 and
                // a speed of 0.7 this is (0.9 - 0.7) / 0.05 = 4 votes; starting from 0 the
                // adjustment becomes -4 and the loop below raises the level by two.
                double const votes = (0.9 * target - m_speed_percent) / 0.05;
                double const result = double(m_frameskip_adjust) - votes;
                // Truncated toward zero to 32 bits; only the low 8 bits are kept.
                s64 const wide = std::isfinite(result) ? s64(std::clamp(result, -2147483648.0, 2147483647.0)) : 0;
                m_frameskip_adjust = s8(u8(u32(s32(wide))));
            }
            else if (m_frameskip_level < 8)
            {
                m_frameskip_adjust = s8(u8(m_frameskip_adjust - 1));
            }

            // A configured maximum of 0 means no limit of its own.
            u8 const ceiling = m_frameskip_max ? m_frameskip_max : u8(MAX_FRAMESKIP);
            while (m_frameskip_adjust <= -2)
            {
                // Two votes pay for one level. They are used up at the ceiling too, so they don't
                // pile up and delay a later drop in level.
                m_frameskip_adjust += 2;
                if (m_frameskip_level < ceiling)
                    ++m_frameskip_level;
            }
        }
    }

    // The cycle advances on each call, whether or not automatic skipping is on, because fixed
    // levels use the same table.
    m_frameskip_counter = u8((m_frameskip_counter + 1) % FRAMESKIP_LEVELS);
    // Row n skips n of the 12 positions, and position 0 is drawn at every level. Level 6, for
    // example, draws the even positions and skips the odd ones.
    m_skipping_this_frame = s_skiptable[effective_frameskip()][m_frameskip_counter];
}

// Slows the machine so that its fastest screen stays just under the host's refresh rate. Does
// nothing unless the option is on and the host rate is known, that is, not 0.
void video_manager::update_refresh_speed()
{
    if (!m_machine.options().refresh_speed() || !m_machine.has_config())
        return;
    float const host_rate = m_machine.render().max_update_rate();
    if (host_rate == 0.0f)
        return;

    // Starting at one second gives a game rate of 1 Hz when no screen reports a shorter period.
    // Zero periods are passed over, as they would end in a division by zero.
    attoseconds_t min_period = ATTOSECONDS_PER_SECOND;
    for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
    {
        attoseconds_t const period = screen.frame_period();
        if (period != 0 && period < min_period)
            min_period = period;
    }

    double const game_rate = double(ATTOSECONDS_PER_SECOND) / double(min_period);
    // Aims a quarter hertz below the host. A host at 60 Hz and a game at 60.6 Hz give 59.75 * 1000
    // / 60.6, rounded down to 985, or 98.5 percent.
    double const target_speed = std::floor((double(host_rate) - 0.25) * 1000.0 / game_rate);
    // Read from the option again rather than taken from m_speed, so that a value lowered by an
    // earlier call doesn't limit this one.
    u32 const configured = u32(m_machine.options().float_value("speed") * 1000.0f + 0.5f);
    s64 const target_wide =
        std::isfinite(target_speed) ? s64(std::clamp(target_speed, -9.2e18, 9.2e18)) : s64(configured);
    u32 speed = std::min(u32(u64(target_wide)), configured);
    // A host barely above a quarter hertz would otherwise choose a speed of 0.
    if (speed == 0)
        speed = 1;

    if (speed != m_speed)
    {
        osd_printf_verbose("Adjusting target speed to %.1f%% (hw=%.2fHz, game=%.2fHz, adjusted=%.2fHz)\n",
                           double(speed) / 10.0, double(host_rate), game_rate,
                           double(ATTOSECONDS_PER_SECOND) / double(s64(double(min_period) * 1000.0 / speed)));
        m_speed = speed;
    }
}

void video_manager::recompute_speed(attotime const &emutime)
{
    // A start point of 0 means none has been taken yet. During a pause the start point moves along
    // with the clock, so paused time doesn't count in the speed.
    if (m_speed_last_realtime == 0 || m_machine.paused())
    {
        m_speed_last_realtime = m_clock->ticks();
        m_speed_last_emutime = emutime;
    }

    attotime const delta_emu = emutime - m_speed_last_emutime;
    // The figure is renewed after more than ATTOSECONDS_PER_SPEED_UPDATE of emulated time, which
    // evens out the differences between single frames.
    if (delta_emu.seconds() > 0 || (delta_emu.seconds() == 0 && delta_emu.attoseconds() > ATTOSECONDS_PER_SPEED_UPDATE))
    {
        osd_ticks_t const now = m_clock->ticks();
        osd_ticks_t const delta_real = now - m_speed_last_realtime;
        osd_ticks_t const ticks_per_second = m_clock->ticks_per_second();
        // No real time passed: keep the start point and the figure.
        if (delta_real != 0)
        {
            // A ratio, with 1.0 for full speed: a quarter of a second emulated in half a second of
            // real time gives 0.5. speed_text multiplies it by 100, and update_frameskip compares
            // it with the target.
            m_speed_percent = delta_emu.as_double() * double(ticks_per_second) / double(delta_real);
            m_speed_last_realtime = now;
            m_speed_last_emutime = emutime;

            // Fast forward is left out of the overall average. The first three intervals after it,
            // and after the start, are left out as well, so the average begins with the fourth.
            if (m_fastforward)
            {
                m_overall_valid_counter = 0;
            }
            else if (++m_overall_valid_counter > 3)
            {
                m_overall_real_ticks += delta_real;
                // Whole seconds are moved out of the tick count, which therefore stays below one
                // second's worth however long the machine runs.
                while (m_overall_real_ticks >= ticks_per_second)
                {
                    m_overall_real_ticks -= ticks_per_second;
                    ++m_overall_real_seconds;
                }
                m_overall_emutime += delta_emu;
            }
        }
    }

    // A limit of 0 means run without end. Emulated time is compared, not real time.
    if (m_seconds_to_run != 0 && u32(emutime.seconds()) >= m_seconds_to_run)
    {
        // Once: the exit takes effect at the end of the timeslice, after more frames.
        if (!m_final_snapshot_taken && m_snap_target_wanted)
        {
            m_final_snapshot_taken = true;
            // In native mode each screen gets a file of its own, live or not, unlike
            // save_active_screen_snapshots, which takes live ones alone.
            if (m_snap_native)
            {
                for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
                    snapshot_to_new_file(&screen);
            }
            else
            {
                snapshot_to_new_file(nullptr);
            }
        }
        m_machine.schedule_exit();
    }
}

std::string video_manager::speed_text() const
{
    // Drawn every frame while the counter shows: formatted straight into a buffer, which holds
    // the longest text (every number at eleven characters) with room to spare.
    char buffer[128];
    int length;
    if (m_machine.paused())
    {
        length = std::snprintf(buffer, sizeof(buffer), "paused");
    }
    else
    {
        if (m_fastforward)
            length = std::snprintf(buffer, sizeof(buffer), "fast ");
        else if (m_auto_frameskip)
            length = std::snprintf(buffer, sizeof(buffer), "auto%2d/%d", m_frameskip_level,
                                   m_frameskip_max ? m_frameskip_max : MAX_FRAMESKIP);
        else
            length = std::snprintf(buffer, sizeof(buffer), "skip %d/%d", m_frameskip_level, MAX_FRAMESKIP);
        double const percent = m_speed_percent * 100.0 + 0.5;
        // Written so that NaN fails the first comparison and shows INT_MAX; the limits keep the
        // conversion to int valid. A ratio of 0.987 gives 99.2 with the added half and shows as
        // 99.
        int const shown = !(percent < double(INT_MAX)) ? INT_MAX : percent <= double(INT_MIN) ? INT_MIN : int(percent);
        length += std::snprintf(buffer + length, sizeof(buffer) - std::size_t(length), " %3d%%", shown);
    }

    if (m_machine.has_config())
    {
        int partials = 0;
        for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
            partials += screen.partial_updates();
        // The counts of all screens are added together, and a total of 0 or 1 is the ordinary case
        // that isn't worth a line.
        if (partials > 1)
            length +=
                std::snprintf(buffer + length, sizeof(buffer) - std::size_t(length), "\n%d partial updates", partials);
    }
    return std::string(buffer, std::size_t(length));
}

//-------------------------------------------------------------------------------------------------
// Load and exit
//-------------------------------------------------------------------------------------------------

void video_manager::postload()
{
    // Loading a state can move emulated time either way. The speed figure is measured from here,
    // and each recording is told the new time, so neither sees the jump as elapsed time.
    m_speed_last_realtime = m_clock->ticks();
    m_speed_last_emutime = m_machine.time();
    for (auto const &recording : m_movie_recordings)
        recording->set_next_frame_time(m_machine.time());
}

void video_manager::exit()
{
    // Recordings go first, while the snapshot target and bitmap they use still exist.
    end_recording();
    if (m_snap_target)
        m_machine.render().target_free(m_snap_target);
    m_snap_target = nullptr;
    // Without this, a later call to snapshot_target would allocate the target again after exit.
    m_snap_target_wanted = false;
    m_snap_bitmap.reset();

    // Under one second of counted emulated time there is too little for a useful average. Because
    // that time leaves out fast forward and the first intervals, a short run can print nothing.
    if (emulator_info::standalone() || m_overall_emutime.seconds() < 1)
        return;
    osd_ticks_t const ticks_per_second = m_clock->ticks_per_second();
    double const real = double(m_overall_real_seconds) + double(m_overall_real_ticks) / double(ticks_per_second);
    if (real == 0.0)
        return;
    osd_printf_info("Average speed: %.2f%% (%d seconds)\n", 100.0 * m_overall_emutime.as_double() / real,
                    int((m_overall_emutime + attotime(0, ATTOSECONDS_PER_SECOND / 2)).seconds()));
}

//-------------------------------------------------------------------------------------------------
// Snapshots
//-------------------------------------------------------------------------------------------------

namespace
{

std::time_t host_wall_clock()
{
    return std::time(nullptr);
}

// These two apply to the whole process, not to one manager.
video_manager::wall_clock s_wall_clock = &host_wall_clock;
video_manager::open_next_hook s_open_next_hook = nullptr;

// A piece of a file name: pattern text, where tokens are expanded, or text taken literally
// (image base names, the extension).
struct name_piece
{
    std::string text;
    bool literal;
};

// Every occurrence of from in the pattern pieces becomes to.
void replace_tokens(std::vector<name_piece> &pieces, std::string const &from, std::string const &to)
{
    for (name_piece &piece : pieces)
    {
        if (!piece.literal)
            strreplace(piece.text, from, to);
    }
}

bool has_token(std::vector<name_piece> const &pieces, std::string_view token)
{
    return std::any_of(pieces.begin(), pieces.end(),
                       [token](name_piece const &p) { return !p.literal && p.text.find(token) != std::string::npos; });
}

// The pieces joined into result, whose storage is reused; "%i" in the pieces made from the user's
// text becomes index when one is given.
void join_pieces(std::vector<name_piece> const &pieces, std::string_view index, bool with_index, std::string &result)
{
    result.clear();
    for (name_piece const &piece : pieces)
    {
        if (piece.literal || !with_index)
        {
            result += piece.text;
            continue;
        }
        // The view moves past each token as it is replaced, so the inserted index isn't searched
        // again.
        std::string_view text = piece.text;
        for (std::string_view::size_type at; (at = text.find("%i")) != std::string_view::npos;
             text.remove_prefix(at + 2))
        {
            result.append(text.substr(0, at));
            result.append(index);
        }
        result.append(text);
    }
}

std::string join_pieces(std::vector<name_piece> const &pieces)
{
    std::string result;
    join_pieces(pieces, {}, false, result);
    return result;
}

// seq as "%04d" (0 to 99,999).
std::string_view index_text(int seq, char (&buffer)[8]) noexcept
{
    // Fills the buffer from the right: 42 gives "0042" and 12345 gives "12345". The result points
    // into the caller's buffer and has no closing zero, so the buffer has to outlive it.
    int const digits = seq >= 10'000 ? 5 : 4;
    for (int i = digits - 1; i >= 0; --i, seq /= 10)
        buffer[i] = char('0' + seq % 10);
    return {buffer, std::size_t(digits)};
}

// The error's category, value and text, as the messages print them.
struct error_parts
{
    char const *category;
    int value;
    std::string message;
};
error_parts parts(std::error_condition const &err)
{
    return {err.category().name(), err.value(), err.message()};
}

// A probe's outcome that names an existing file: it never creates, so these errors come from a
// file that is there (not_regular: a FIFO that nobody reads, for which the probe never waits).
bool name_taken(std::error_condition const &err) noexcept
{
    // Success counts as taken too, since the probe then opened a file that exists.
    return !err || err == std::errc::permission_denied || err == std::errc::is_a_directory ||
           err == std::errc::read_only_file_system || err == std::errc::text_file_busy ||
           err == osd::file_error::not_regular;
}

} // anonymous namespace

void video_manager::set_wall_clock(wall_clock clock) noexcept
{
    // Null brings back the host's clock, so the pointer can be called without a test.
    s_wall_clock = clock ? clock : &host_wall_clock;
}

void video_manager::set_open_next_hook(open_next_hook hook) noexcept
{
    // Called by open_next with the chosen name, between finding it free and opening it. Null
    // switches it off.
    s_open_next_hook = hook;
}

std::string video_manager::software_text()
{
    return util::string_format("%s %s", emulator_info::get_appname(), emulator_info::get_build_version());
}

std::string video_manager::system_text() const
{
    game_driver const &system = m_machine.system();
    return util::string_format("%s %s", system.manufacturer ? system.manufacturer : "", system.type.fullname());
}

// Only settles what snapshots will look like; nothing is allocated. The native view needs at least
// one screen, since each of its views shows one.
void video_manager::create_snapshot_target()
{
    screen_device_enumerator const screens(m_machine.root_device());
    char const *const view = m_machine.options().value("snapview");
    m_snap_viewname = view ? view : "";
    m_snap_native = screens.count() > 0 && m_snap_viewname == "native";

    // Both numbers, both above 0; anything else is automatic.
    m_snap_width = m_snap_height = 0;
    char const *const snapsize = m_machine.options().value(emu_options::OPTION_SNAPSIZE);
    int width = 0, height = 0;
    // "640x480" is accepted, while "640" or "640x0" leaves both at 0, which makes
    // compute_snapshot_size measure the view instead.
    if (snapsize && std::sscanf(snapsize, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
    {
        m_snap_width = width;
        m_snap_height = height;
    }
    m_snap_target_wanted = true;
}

// Returns null before snapshots are set up and after exit. Callers have to test for that.
render_target *video_manager::snapshot_target()
{
    // Made at first use, only when snapshots are wanted.
    if (m_snap_target || !m_snap_target_wanted)
        return m_snap_target;
    render_manager &render = m_machine.render();
    if (m_snap_native)
    {
        // Every screen alone in a view of its own, in screen order.
        util::xml::file::ptr const root = util::xml::file::create();
        if (!root)
            throw emu_fatalerror("Couldn't create XML document??");
        util::xml::data_node *const layoutnode = root->add_child("zelklayout", nullptr);
        if (!layoutnode)
            throw emu_fatalerror("Couldn't create XML node??");
        layoutnode->set_attribute_int("version", 2);
        unsigned index = 0;
        for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
        {
            (void)screen;
            util::xml::data_node *const viewnode = layoutnode->add_child("view", nullptr);
            if (!viewnode)
                throw emu_fatalerror("Couldn't create XML node??");
            // View number n shows screen number n. create_snapshot_bitmap depends on this order
            // when it selects a view by the screen's position.
            viewnode->set_attribute("name", util::string_format("s%1$u", index).c_str());
            util::xml::data_node *const screennode = viewnode->add_child("screen", nullptr);
            if (!screennode)
                throw emu_fatalerror("Couldn't create XML node??");
            screennode->set_attribute_int("index", index);
            util::xml::data_node *const boundsnode = screennode->add_child("bounds", nullptr);
            if (!boundsnode)
                throw emu_fatalerror("Couldn't create XML node??");
            // A unit square is enough here, because the screen is alone in its view and the output
            // size is set separately.
            boundsnode->set_attribute_int("left", 0);
            boundsnode->set_attribute_int("top", 0);
            boundsnode->set_attribute_int("right", 1);
            boundsnode->set_attribute_int("bottom", 1);
            ++index;
        }
        m_snap_target = render.target_alloc(*root, TARGET_HIDDEN | TARGET_SINGLE_FILE);
        m_snap_target->set_screen_overlay_enabled(false);
        m_snap_target->set_zoom_to_screen(false);
    }
    else
    {
        m_snap_target = render.target_alloc(nullptr, TARGET_HIDDEN);
        m_snap_target->set_view(m_snap_target->configured_view(m_snap_viewname.c_str(), 0, 1));
        m_snap_target->set_screen_overlay_enabled(false);
    }
    return m_snap_target;
}

// A configured size is used as it stands. Otherwise the currently selected view is measured, so a
// caller that wants a certain screen has to select its view first.
void video_manager::compute_snapshot_size(s32 &width, s32 &height)
{
    width = m_snap_width;
    height = m_snap_height;
    if (width != 0 && height != 0)
        return;
    // A machine without screens has no view to measure.
    if (!snapshot_target() || m_snap_target->view_count() == 0)
    {
        width = 640;
        height = 480;
        return;
    }
    m_snap_target->compute_minimum_size(width, height);
}

// Draws the current picture into the shared m_snap_bitmap, overwriting the previous one. Returns
// false when no target is available or the bitmap couldn't be allocated. In native mode a null
// screen keeps the view selected last.
bool video_manager::create_snapshot_bitmap(screen_device *screen)
{
    if (!snapshot_target())
    {
        m_snap_bitmap.reset();
        return false;
    }

    if (m_snap_native && screen)
    {
        unsigned position = 0;
        for (screen_device &each : screen_device_enumerator(m_machine.root_device()))
        {
            if (&each == screen)
                break;
            ++position;
        }
        m_snap_target->set_view(position);
    }
    s32 width, height;
    compute_snapshot_size(width, height);
    m_snap_target->set_bounds(width, height, 0.0f);
    // Memory is allocated again only on a change of size, so recording at a steady size reuses the
    // bitmap for each frame.
    if (m_snap_bitmap.width() != width || m_snap_bitmap.height() != height)
        m_snap_bitmap.resize(width, height);
    // Never drawn into when it could not be allocated.
    if (!m_snap_bitmap.valid())
        return false;

    // The list's lock is held while drawing and released on every way out.
    render_primitive_list &primitives = m_snap_target->get_primitives();
    struct list_lock
    {
        render_primitive_list &list;
        explicit list_lock(render_primitive_list &l) : list(l) { list.acquire_lock(); }
        ~list_lock() { list.release_lock(); }
    } const lock(primitives);
    if (m_machine.options().int_value("snapbilinear"))
        software_renderer<u32, 0, 0, 0, 16, 8, 0, false, true>::draw_primitive_list(
            primitives, m_snap_bitmap.pix(0), width, height, u32(m_snap_bitmap.rowpixels()));
    else
        software_renderer<u32, 0, 0, 0, 16, 8, 0, false, false>::draw_primitive_list(
            primitives, m_snap_bitmap.pix(0), width, height, u32(m_snap_bitmap.rowpixels()));
    return true;
}

bool video_manager::pixels(u32 *buffer, std::size_t count)
{
    if (!buffer)
        return false;
    s32 width, height;
    compute_snapshot_size(width, height);
    // The count is in pixels, not bytes: a 640 by 480 picture needs 307,200. A smaller buffer is
    // refused before anything is drawn.
    if (count < std::size_t(width) * std::size_t(height))
        return false;
    if (!create_snapshot_bitmap(nullptr))
        return false;
    // Copied row by row because rows in the bitmap can be longer than its width, while the
    // caller's buffer is packed.
    for (s32 y = 0; y < m_snap_bitmap.height(); ++y)
    {
        u32 const *const row = m_snap_bitmap.pix(y);
        buffer = std::copy(row, row + m_snap_bitmap.width(), buffer);
    }
    return true;
}

// Each step runs only if the ones before it succeeded, and the first error is the one printed. A
// failed drawing is reported as lack of memory, whatever the reason.
void video_manager::save_snapshot(screen_device *screen, util::core_file &file)
{
    std::error_condition err;
    if (!create_snapshot_bitmap(screen))
    {
        err = std::errc::not_enough_memory;
    }
    else
    {
        util::png_info info;
        err = info.add_text("Software", software_text());
        if (!err)
            err = info.add_text("System", system_text());

        int entries = 0;
        rgb_t const *palette = nullptr;
        if (screen && screen->has_palette() && screen->palette()->palette())
        {
            entries = int(screen->palette()->entries());
            palette = screen->palette()->palette()->adjusted_colors();
        }
        if (!err)
            err = util::png_write_bitmap(file, &info, m_snap_bitmap, entries, palette);
        // Flushed here so that an error in writing out buffered data is still reported; the caller
        // has no status to look at.
        if (!err)
            err = file.flush();
    }
    if (err)
    {
        auto const [category, value, message] = parts(err);
        osd_printf_error("Error generating PNG for snapshot (%s:%d %s)\n", category, value, message);
    }
}

void video_manager::snapshot_to_new_file(screen_device *screen)
{
    // The file belongs to this function and is closed when it goes out of scope, after
    // save_snapshot has written it.
    emu_file file(m_machine.options().value(emu_options::OPTION_SNAPSHOT_DIRECTORY),
                  OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    std::error_condition const err = open_next(file, "png");
    if (err)
    {
        auto const [category, value, message] = parts(err);
        osd_printf_error("Error creating snapshot, %s:%d %s\n", category, value, message);
        return;
    }
    save_snapshot(screen, file);
}

void video_manager::save_active_screen_snapshots()
{
    if (!m_snap_target_wanted)
        return;
    if (m_snap_native)
    {
        for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
        {
            if (m_machine.render().is_live(screen))
                snapshot_to_new_file(&screen);
        }
    }
    else
    {
        snapshot_to_new_file(nullptr);
    }
}

// Builds a file name from the snapshot pattern and opens it. The pattern is cut into pieces, so
// that text from image names and the extension isn't mistaken for tokens. The tokens are then
// expanded, and "%i" is tried with rising numbers until a free name turns up. The file's own open
// flags are put back before each return.
std::error_condition video_manager::open_next(emu_file &file, char const *extension, u32 index)
{
    (void)index;
    u32 const origflags = file.openflags();

    char const *const snapname = m_machine.options().value(emu_options::OPTION_SNAPNAME);
    std::string pattern = snapname && *snapname ? snapname : "%g/%i";
    std::string const default_pattern = "%g/%i";

    std::string ext = std::string(".") + (extension ? extension : "");
    if (core_filename_ends_with(pattern, ext))
    {
        // Cut off and added again at the end, keeping the user's own spelling, so a pattern that
        // already names the extension doesn't get it twice.
        ext = pattern.substr(pattern.length() - ext.length());
        pattern.resize(pattern.length() - ext.length());
    }

    std::vector<name_piece> pieces;
    std::string::size_type const token = pattern.find("%d_");
    // A pattern with more than one device token falls back to the default, as does one whose
    // device isn't found.
    if (token != std::string::npos && pattern.find("%d_", token + 3) != std::string::npos)
    {
        pieces.push_back({default_pattern, false});
    }
    else if (token != std::string::npos)
    {
        static constexpr char NAME_CHARS[] = "abcdefghijklmnopqrstuvwxyz1234567890";
        // The device name runs up to the first character that isn't a lower-case letter or digit:
        // in "%d_cart/%i" it is "cart".
        std::string::size_type end = pattern.find_first_not_of(NAME_CHARS, token + 3);
        if (end == std::string::npos)
            end = pattern.length();
        std::string const device = pattern.substr(token + 3, end - token - 3);

        std::string base;
        bool found = false;
        if (m_machine.has_config() && !device.empty())
        {
            for (device_image_interface &image :
                 device_interface_enumerator<device_image_interface>(m_machine.root_device()))
            {
                // The first image with this name and a loaded file wins. Its last extension is
                // dropped, so "game.bin" gives "game".
                if (image.brief_instance_name() == device && image.basename())
                {
                    base = image.basename();
                    std::string::size_type const dot = base.find_last_of('.');
                    if (dot != std::string::npos)
                        base.resize(dot);
                    found = true;
                    break;
                }
            }
        }
        if (!found)
        {
            pieces.push_back({default_pattern, false});
        }
        else
        {
            // The base name is taken literally: a '%' in it is no token.
            pattern.erase(token, 3);
            // With the token gone, "cart/%i" is left, and each place where the device name stands
            // is replaced: the result is the literal "game" followed by the pattern text "/%i".
            std::string::size_type start = 0;
            for (std::string::size_type at; (at = pattern.find(device, start)) != std::string::npos;
                 start = at + device.length())
            {
                pieces.push_back({pattern.substr(start, at - start), false});
                pieces.push_back({base, true});
            }
            pieces.push_back({pattern.substr(start), false});
        }
    }
    else
    {
        pieces.push_back({pattern, false});
    }

    if (has_token(pieces, "%t"))
    {
        // Read once and only when asked for, so several "%t" tokens in a name show the same time.
        // If the conversion to local time fails, the token becomes empty text.
        std::time_t const now = s_wall_clock();
        std::tm local{};
        char stamp[32] = "";
        if (localtime_r(&now, &local))
            std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
        replace_tokens(pieces, "%t", stamp);
    }
    // Added as literal text, so the machine name and index replacements that follow leave it
    // alone.
    pieces.push_back({ext, true});
    replace_tokens(pieces, "%g", m_machine.basename());

    // Without an index there is one possible name, opened directly with the caller's flags and no
    // probing.
    if (!has_token(pieces, "%i"))
    {
        file.set_openflags(origflags);
        return file.open(join_pieces(pieces));
    }

    // The first free index. The final open creates only a file that is not there, so a file made
    // by someone else after the probe moves the search on instead of being replaced.
    bool const creates = (origflags & OPEN_FLAG_WRITE) && (origflags & OPEN_FLAG_CREATE);
    std::string name;
    for (int seq = 0; seq < 100'000; ++seq)
    {
        char index[8];
        join_pieces(pieces, index_text(seq, index), true, name);
        // Opened without the create flag, so that testing a name doesn't leave an empty file
        // behind.
        file.set_openflags(OPEN_FLAG_WRITE);
        std::error_condition const probe = file.probe(name);
        if (name_taken(probe))
            continue;
        // Errors other than a missing file, such as a fault of the device, wouldn't go away with
        // the next number, so the search ends with that error.
        if (probe != std::errc::no_such_file_or_directory)
        {
            file.set_openflags(origflags);
            return probe;
        }

        if (s_open_next_hook)
            s_open_next_hook(name);
        file.set_openflags(creates ? (origflags | OPEN_FLAG_EXCLUSIVE) : origflags);
        std::error_condition const err = file.open(name);
        file.set_openflags(origflags);
        // Someone else took the name after the probe, so the next number is tried. Success and
        // other errors go back to the caller.
        if (err != std::errc::file_exists || !creates)
            return err;
    }
    file.set_openflags(origflags);
    // Reached when all 100,000 names were taken.
    return std::errc::file_exists;
}

//-------------------------------------------------------------------------------------------------
// Movies
//-------------------------------------------------------------------------------------------------

void video_manager::begin_recording(char const *name, movie_recording::format format)
{
    if (!m_snap_target_wanted)
        return;
    screen_device_enumerator const screens(m_machine.root_device());
    int const count = screens.count();
    // Earlier recordings are closed before new files are opened, so a new recording can reuse a
    // name.
    end_recording();

    std::string base, ext;
    if (name)
    {
        // The name is split so that a number can go before the extension: with two screens,
        // "clip.avi" recorded as AVI gives "clip0.avi" and "clip1.avi". A single screen keeps the
        // name without a number.
        base = name;
        ext = std::string(".") + movie_recording::format_file_extension(format);
        if (core_filename_ends_with(base, ext))
        {
            ext = base.substr(base.length() - ext.length());
            base.resize(base.length() - ext.length());
        }
    }

    if (m_snap_native)
    {
        int index = 0;
        for (screen_device &screen : screens)
        {
            // Drawn before the recording is created, because that call is handed the shared
            // bitmap, which has to show this screen at its size.
            create_snapshot_bitmap(&screen);
            std::string filename;
            if (name)
                filename = count > 1 ? util::string_format("%s%d%s", base, index, ext) : base + ext;
            begin_recording_screen(filename, u32(index), &screen, format);
            ++index;
        }
    }
    else
    {
        create_snapshot_bitmap(nullptr);
        // Without a name both parts are empty, which makes open_movie_file choose one from the
        // snapshot pattern. The screen is null on a machine without screens.
        begin_recording_screen(base + ext, 0, screens.first(), format);
    }
}

std::unique_ptr<emu_file> video_manager::open_movie_file(std::string const &name, char const *extension)
{
    u32 const flags = OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS;
    std::unique_ptr<emu_file> file;
    // An absolute path is opened as given, without the snapshot directory; other names, and chosen
    // ones, go under that directory.
    if (!name.empty() && osd_is_absolute_path(name))
        file = std::make_unique<emu_file>(flags);
    else
        file = std::make_unique<emu_file>(m_machine.options().value(emu_options::OPTION_SNAPSHOT_DIRECTORY), flags);

    // A chosen name avoids existing files through open_next, whereas a given name is opened
    // directly.
    std::error_condition const err = name.empty() ? open_next(*file, extension) : file->open(name);
    if (err)
    {
        auto const [category, value, message] = parts(err);
        osd_printf_error("Error creating movie, %s:%d %s\n", category, value, message);
        return nullptr;
    }
    return file;
}

void video_manager::begin_recording_screen(std::string const &name, u32 index, screen_device *screen,
                                           movie_recording::format format)
{
    (void)index;
    std::unique_ptr<emu_file> file = open_movie_file(name, movie_recording::format_file_extension(format));
    if (!file)
        return;

    // The file is handed over to the recording. If no recording comes back, nothing is added to
    // the list and is_recording can tell the caller so.
    movie_recording::ptr recording = movie_recording::create(m_machine, screen, format, std::move(file), m_snap_bitmap);
    if (recording)
        m_movie_recordings.push_back(std::move(recording));
}

// Does nothing when the list is empty, so begin_recording and exit can call it without asking
// first.
void video_manager::end_recording()
{
    // Each recording finishes and closes its file as it goes.
    while (!m_movie_recordings.empty())
        m_movie_recordings.pop_back();
}

void video_manager::toggle_record_movie(movie_recording::format format)
{
    if (!is_recording())
    {
        // No name is passed, so the files are numbered by the snapshot pattern and don't replace
        // earlier ones.
        begin_recording(nullptr, format);
        // The error channel has already said why nothing records.
        if (is_recording())
            m_machine.popup_message(
                util::string_format("REC START (%s)", format == movie_recording::format::AVI ? "AVI" : "MNG"));
    }
    else
    {
        end_recording();
        m_machine.popup_message(std::string("REC STOP"));
    }
}

// The time is read once, so the recordings of several screens get the same time for this frame.
void video_manager::record_frame()
{
    attotime const now = m_machine.time();
    for (auto const &recording : m_movie_recordings)
    {
        // The bitmap is shared, so it is drawn again for each recording just before the frame is
        // appended.
        create_snapshot_bitmap(recording->screen());
        if (!recording->append_video_frame(m_snap_bitmap, now))
        {
            // One failed recording stops them all. This empties the list the loop is walking
            // through, so the function has to return at once.
            end_recording();
            m_machine.popup_message(std::string("REC STOP"));
            return;
        }
    }
}

// Each recording receives the same block of samples, so in native mode every screen's movie has
// the full sound. Without recordings the block is ignored.
void video_manager::add_sound_to_recording(s16 const *sound, int numsamples)
{
    // A lost block is reported once by its recording, which goes on.
    for (auto const &recording : m_movie_recordings)
        (void)recording->add_sound_to_recording(sound, numsamples);
}
